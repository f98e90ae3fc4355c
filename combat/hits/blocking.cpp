// blocking.cpp -- the attack timing that move scripts start their attacks with (published for the
// opponent's block and the computer opponent), the block button, the block's starts and the two
// block loops with the computer blocker's timing.

#include <initializer_list>
#include <utility>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/buttons/buttons.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/pads/pads.h"
#include "fight/specials/specials.h"
#include "scene/cmds/script_cmds.h"

// Handles both sides of a block: an attacker publishes when his attack ends and what stops it, and
// a defender runs his block until it is released or broken off. share_my_attack_info raises the
// attacker's counter, and the loops spot a new attack when that counter differs from the copy in
// the defender's block words. x_block picks standing or ducking, a start routine plays the
// animation, records the counter and sets this tick, and a loop then polls once a tick. Stages
// never return to each other; each replaces the running routine. This global is the tick up to
// which a computer blocker stays in his block.
s32 g_min_time_in_block_for_drone = 0;

namespace {

constexpr s32 TRIAL_COUNT_BLOCK_STANDING = 6, TRIAL_COUNT_BLOCK_OTHER = 7;
constexpr s32 HIT_ROW_BLOCK = 7;    // the swing of the block
constexpr s32 VOICE_ROW_BLOCK = 9;  // the block's grunt
constexpr s32 BLOCK_TALLY_FAKE_DROP = 10;
constexpr s32 BLOCK_TALLY_DUCK_KEEP = 4;
constexpr f32 BLOCK_NUDGE = 0.2f;
constexpr s32 SECONDARY_SPECIAL_MOVE = 0x100;  // the opponent's special move under way

// Replaces the running routine at once, with no delay, and does not come back, so a caller must
// have set its state and block words before this call.
[[noreturn]] void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }

void trial_count(s32 counter) {
  if (plyr_pdata)
    SERVICE(stance_services, trial_increment_state_value)(plyr_pdata->plyr_num, counter, 0);
}

// ---- Attack events ------------------------------------------------------------------------------

struct attack_event {
  f32 frame;
  bool swing;
  s32 id;
};

// An event word packs two values: the frame in the upper 16 bits and the sound id in the lower 16.
// 0x00050003 means id 3 at frame 5. The unsigned shift keeps frames from 0x8000 up positive.
f32 event_frame(s32 word) { return f32(u32(word) >> 16); }
s32 event_id(s32 word) { return s32(u32(word) & 0xFFFF); }

void fire(const attack_event& e) {
  if (e.swing) {
    SERVICE(combat_cmds_services, whoosh_fx)(e.id);
    return;
  }
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  // A reference into the record, so the assignment at the end stores the tick. It is stored only
  // when a voice is really requested; a suppressed one does not lengthen the gap.
  s32& last = me->attack_info[ATTACK_INFO_VOICE_TICK];
  if (exec_tick_ctr - last <= ATTACK_VOICE_GAP) return;
  random_voice(e.id);
  last = exec_tick_ctr;
}

// ---- Blocking -----------------------------------------------------------------------------------

bool computer(const rvpdata_plyr* r) { return r->computer_controlled != 0; }
bool holds(const rvpdata_plyr* r, s32 row) { return check_switch(r->switch_record, row) != 0; }
s32 his_requirement() { return his_pdata ? his_pdata->block_requirement : 0; }
s32 his_attacks() { return his_pdata ? his_pdata->attack_info[ATTACK_INFO_COUNTER] : 0; }
bool one_of(s32 v, std::initializer_list<s32> values) {
  for (s32 x : values)
    if (v == x) return true;
  return false;
}
// BLOCK_ANY counts as low here, so a computer pressing block against it ducks. The standing loop
// tests a narrower set and stays up against BLOCK_ANY.
bool needs_duck_block(s32 r) { return one_of(r, {BLOCK_DUCKING, BLOCK_ANY, BLOCK_DUCKING_8}); }
bool faked_out() { return g_drone_faked_out != 0; }

// Returns a reference, so callers both read and write the record's words through it.
s32& block_word(rvpdata_plyr* r, s32 w) { return r->block_loop_words[w]; }

anim_script* shared(s32 i) { return shared_ani[i].get(); }
// Null without a record or an active moveset; the block starts then skip the animation and still
// go on to their loop.
anim_script* style_anim(s32 slot) {
  const moveset* style = plyr_pdata ? plyr_pdata->active_moveset : nullptr;
  return style ? style->anims[slot].get() : nullptr;
}

void remember_his_attack() {
  // After this copy the loops see no new attack until the opponent's counter changes again.
  if (plyr_pdata) block_word(plyr_pdata, BLOCK_WORD_SEEN_ATTACK) = his_attacks();
}

void renew_drone_block_time() {
  // An absolute tick, counted from now, so calling it again pushes the end of the block further
  // away.
  g_min_time_in_block_for_drone =
      exec_tick_ctr + SERVICE(hits_services, drone_ai_get_min_time_in_block)();
}

// Plays a block start to its end at speed 1.0.
void play_start(anim_script* start, f32 blend) {
  if (!start) return;
  blend_to_ani(start, ANIM_MODE_HOLD, blend);
  set_ani_speed(1.0f);
  ani_to_end();
}

// A computer blocker's block ends: the count of a standing block's attacks restarts, the end tick
// is kept and the computer opponent takes over.
[[noreturn]] void drone_block_over(rvpdata_plyr* me, bool standing) {
  // The count restarts only from STATE_BLOCK itself. A block that play_impact has moved on to
  // STATE_BLOCK + 1, + 2 or + 3 keeps its count.
  if (standing && me->state == STATE_BLOCK) block_word(me, BLOCK_WORD_IN_A_ROW) = 0;
  if (!standing) set_my_state(STATE_CROUCHED);
  // x_block compares this tick with the current one to decide whether the next block continues the
  // same series.
  block_word(me, BLOCK_WORD_END_TICK) = exec_tick_ctr;
  continue_in(SERVICE(hits_services, drone_blocking_done));
}

// The standing block's impact for a new attack: the next block state, its impact played over the
// ticks the attack has left (never faster than 1.0), then its hold.
void play_impact(rvpdata_plyr* me) {
  const s32 index = me->state - STATE_BLOCK;
  if (index < 0 || index > 3) return;
  // The four block states form a ring, so successive attacks show different impacts: index 0 goes
  // to 1, and index 3 goes back to 0.
  const s32 next = (index + 1) % 4;
  set_my_state(STATE_BLOCK + next);
  // Recorded before the sleeps below, so an attack that starts while this impact plays still
  // differs from the copy when the loop resumes.
  remember_his_attack();
  anim_script* impact = shared(SHARED_ANI_BLOCK_IMPACT[next]);
  if (!impact) return;
  blend_to_ani(impact, ANIM_MODE_HOLD, 0.5f);
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) return;
  const f32 end = s->cur.high_frame;
  const s32 left = (his_pdata ? his_pdata->attack_info[ATTACK_INFO_END_TICK] : 0) - exec_tick_ctr;
  // Spreads the remaining frames over the remaining ticks: 12 frames with 24 ticks left gives 0.5,
  // while 12 frames with 6 ticks left gives 2.0 and is cut to 1.0. An end tick that is now or
  // already past gives zero or a negative value, which also becomes 1.0.
  f32 speed = left != 0 ? (end - s->cur.frame) / f32(left) : 0.0f;
  if (speed > 1.0f || speed <= 0.0f) speed = 1.0f;
  set_ani_speed(speed);
  while (am_i_blocking() && plyr_anim_pdata && plyr_anim_pdata->cur.frame < end) rvproc_sleep(1.0f);
  // Read again because the animation record may have changed during the sleeps. The pose is put
  // exactly on the end frame, whether the loop overshot it or stopped early.
  if ((s = plyr_anim_pdata)) {
    rvh_animpdata_set_cur_frame(s, end);
    s->cur.speed = 1.0f;
  }
  if (anim_script* hold = shared(SHARED_ANI_BLOCK_IMPACT_HOLD[next]))
    blend_to_ani(hold, ANIM_MODE_LOOP, 0.5f);
}

[[noreturn]] void standing_block_from_duck() {
  random_hit(HIT_ROW_BLOCK);
  random_voice(VOICE_ROW_BLOCK);
  init_ground_move();
  // The version without an intro cuts straight to the standing hold, since he is already guarding;
  // a weapon block still plays its own start.
  continue_in(should_i_weapon_block() ? weapon_block : block_a_intro_glitch);
}

// The caller sets the state first, STATE_STANCE or STATE_CROUCHED; this only blends the pose,
// clears the trial provision and exits.
[[noreturn]] void leave_block() {
  blend_to_stance(0.1f);
  SERVICE(stance_services, trial_clear_provision)();
  continue_in(j_exit);
}

}  // namespace

// ---- Attack timing ------------------------------------------------------------------------------

void share_my_attack_info(f32 frames, f32 speed) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  // A speed of 0, or one that makes the attack longer than any fight, ends it now or at the
  // longest (a script's words, never converted out of range).
  constexpr f32 LONGEST = 1.0e8f;
  // Adding 0.5 before the cut to an integer rounds to the nearest tick: 10 frames at speed 0.6 are
  // 16.67 ticks, which becomes 17.17 and then 17.
  f32 ticks = speed != 0.0f ? frames / speed + 0.5f : 0.0f;
  // Written as a negated comparison so that a NaN, for which each comparison is false, also ends
  // up as 0.
  if (!(ticks > -LONGEST)) ticks = 0.0f;
  if (ticks > LONGEST) ticks = LONGEST;
  me->attack_info[ATTACK_INFO_END_TICK] = exec_tick_ctr + s32(ticks);
  // This step is what the opponent's block loops notice; a new end tick alone would not register
  // as a new attack.
  ++me->attack_info[ATTACK_INFO_COUNTER];
}

void set_block_requirement(s32 requirement) {
  if (!plyr_pdata) return;
  trial_count(requirement == 0 ? TRIAL_COUNT_BLOCK_STANDING : TRIAL_COUNT_BLOCK_OTHER);
  plyr_pdata->block_requirement = requirement;
}

void attack_to_frame_x(anim_script* anim, s32 voice, s32 swing, u32 mode, f32 x, f32 blend,
                       f32 speed, f32 weight) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  me->attack_start_tick = game_tick_ctr;
  me->attack_phase = ATTACK_PHASE_RUNNING;
  me->collision_result = COLLISION_NONE;
  // Published before the first animation step, so the opponent can react to the whole length of
  // the attack.
  share_my_attack_info(x, speed);
  ani_no_pos();
  if (anim) blend_to_ani(anim, mode, blend);
  set_ani_speed(speed);
  set_ani_weight(weight);

  // The swing first: on a tie it stays ahead of the voice.
  attack_event events[2] = {{event_frame(swing), true, event_id(swing)},
                            {event_frame(voice), false, event_id(voice)}};
  if (events[1].frame < events[0].frame) std::swap(events[0], events[1]);
  for (const attack_event& e : events) {
    // Frame 0 means no event, and one at or past x is dropped. With x = 10, a swing at 4 and a
    // voice at 12, the animation runs to 4, the swing sounds, and it runs on to 10 without the
    // voice.
    if (e.frame == 0.0f || e.frame >= x) continue;
    ani_to_frame_x(e.frame);
    fire(e);
  }
  ani_to_frame_x(x);
}

// ---- The block button ---------------------------------------------------------------------------

f32 x_block() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) rvproc_die();
  init_ground_move_no_aniproc();
  stop_me();
  random_hit(HIT_ROW_BLOCK);
  SERVICE(motion_services, dead_fighter_snd_chain_check)(me, 4, 8, 50);
  // A block that starts soon enough after the kept end tick continues the series; after a longer
  // pause the count of attacks in a row begins again.
  if (exec_tick_ctr - block_word(me, BLOCK_WORD_END_TICK) > BLOCK_CHAIN_TICKS)
    block_word(me, BLOCK_WORD_IN_A_ROW) = 0;
  random_voice(VOICE_ROW_BLOCK);
  renew_drone_block_time();
  g_drone_faked_out = 0;

  const bool low = needs_duck_block(his_requirement());
  if (computer(me) && low) {
    // The fake-out is rolled only for a block he chose himself. When reaction_xfer_him has already
    // decided that he blocks, the flag is set and the roll is skipped.
    if (!me->ai_words[AI_WORD_BLOCKING_IN_REACTION] &&
        SERVICE(hits_services, drone_ai_check_block_fakeout)() == 1)
      g_drone_faked_out = 1;
    // Lowers the tally by 10 without going below zero: 14 becomes 4, while 10 or less becomes 0.
    me->block_tally =
        me->block_tally > BLOCK_TALLY_FAKE_DROP ? me->block_tally - BLOCK_TALLY_FAKE_DROP : 0;
  }
  // The flag serves one block only; left set, it would spare the next one the fake-out roll too.
  me->ai_words[AI_WORD_BLOCKING_IN_REACTION] = 0;

  // A computer ducks when the attack calls for it, and a fooled one stays standing against a low
  // attack. A human's choice depends only on the down direction.
  if (computer(me) ? low && !faked_out() : holds(me, ROW_DOWN)) continue_in(blend_to_duck_block);
  set_my_state(STATE_BLOCK);
  continue_in(should_i_weapon_block() ? weapon_block : block_a_intro);
}

// ---- Block starts -------------------------------------------------------------------------------

f32 block_a_intro() {
  set_my_state(STATE_BLOCK);
  play_start(shared(SHARED_ANI_BLOCK_START), 0.1f);
  // Taken after the start has played, so an attack published during the start counts as seen and
  // triggers no impact in the loop.
  remember_his_attack();
  if (anim_script* hold = shared(SHARED_ANI_BLOCK_HOLD)) blend_to_ani(hold, ANIM_MODE_LOOP, 0.5f);
  renew_drone_block_time();
  continue_in(j_block_loop);
}

// Goes into the hold pose without the start animation, for a fighter who rises from a duck block.
f32 block_a_intro_glitch() {
  set_my_state(STATE_BLOCK);
  remember_his_attack();
  if (anim_script* hold = shared(SHARED_ANI_BLOCK_HOLD)) glitch_to_ani(hold, ANIM_MODE_LOOP);
  renew_drone_block_time();
  continue_in(j_block_loop);
}

f32 weapon_block() {
  set_my_state(STATE_BLOCK);
  play_start(style_anim(STYLE_ANIM_WEAPON_BLOCK_START), 0.1f);
  remember_his_attack();
  if (anim_script* hold = style_anim(STYLE_ANIM_WEAPON_BLOCK_HOLD))
    glitch_to_ani(hold, ANIM_MODE_LOOP);
  renew_drone_block_time();
  continue_in(j_block_loop);
}

f32 blend_to_duck_block() {
  // Decided once, before the start animation sleeps, so the start and the hold come from the same
  // set even if the answer would change meanwhile.
  const bool weapon = should_i_weapon_block() != 0;
  set_my_state(STATE_DUCK_BLOCK_START);
  play_start(
      weapon ? style_anim(STYLE_ANIM_WEAPON_DUCK_BLOCK_START) : shared(SHARED_ANI_DUCK_BLOCK_START),
      0.1f);
  if (anim_script* hold = weapon ? style_anim(STYLE_ANIM_WEAPON_DUCK_BLOCK_HOLD)
                                 : shared(SHARED_ANI_DUCK_BLOCK_HOLD))
    glitch_to_ani(hold, ANIM_MODE_LOOP);
  remember_his_attack();
  set_my_state(STATE_DUCK_BLOCK);
  renew_drone_block_time();
  continue_in(j_duck_block_loop);
}

// ---- Block loops --------------------------------------------------------------------------------

f32 j_block_loop() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) rvproc_die();
  ++me->block_tally;
  // The longest this block may last for a computer without a new attack; a human's block ignores
  // it.
  s32 deadline = exec_tick_ctr + BLOCK_FIRST_DEADLINE;
  // Gives the animation process to p_animate, which keeps the hold running while this process
  // sleeps between polls.
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  set_ani_speed(1.0f);

  while (am_i_blocking()) {
    nudge_towards_him(BLOCK_NUDGE);
    rvproc_sleep(1.0f);
    // The record is fetched again after each sleep, because the fighter may have gone in the
    // meantime.
    if (!(me = plyr_pdata)) rvproc_die();
    rvpdata_plyr* him = his_pdata;

    if (computer(me)) {
      // While the opponent is attacking, in a special move or holding, the minimum time keeps
      // moving ahead of the clock, so only the deadline can then end the computer's block.
      if (him && (((him->state & STATE_ATTACKING) && him->attack_phase != ATTACK_PHASE_OVER) ||
                  (him->secondary_state & SECONDARY_SPECIAL_MOVE) || him->hold))
        renew_drone_block_time();
      const bool past_deadline = exec_tick_ctr - deadline > 0;
      // Clears the opponent's hold once the deadline has passed, so that it does not outlast the
      // block that was waiting on it.
      if (past_deadline && him) him->hold = 0;
      if (exec_tick_ctr - g_min_time_in_block_for_drone > 0 || past_deadline)
        drone_block_over(me, true);
    }

    if (his_attacks() != block_word(me, BLOCK_WORD_SEEN_ATTACK)) {
      ++block_word(me, BLOCK_WORD_IN_A_ROW);
      // Each new attack grants more time. The duck loop has no such extension; its deadline is
      // fixed on entry.
      deadline = exec_tick_ctr + BLOCK_NEXT_DEADLINE;
      if (computer(me) && SERVICE(hits_services, drone_ai_check_next_block_state)() == 1)
        drone_block_over(me, true);
      // Weapon blocks only mark the attack as seen, with no impact animation. play_impact does its
      // own marking.
      if (should_i_weapon_block())
        remember_his_attack();
      else
        play_impact(me);
      // play_impact sleeps, so the record has to be fetched again before the tests below.
      if (!(me = plyr_pdata)) rvproc_die();
    }

    // BLOCK_ANY is left out because a standing block already stops it, so there is no reason to
    // duck.
    const bool duck =
        computer(me) ? one_of(his_requirement(), {BLOCK_DUCKING, BLOCK_DUCKING_8}) && !faked_out()
                     : holds(me, ROW_DOWN);
    if (duck) {
      random_hit(HIT_ROW_BLOCK);
      random_voice(VOICE_ROW_BLOCK);
      init_ground_move();
      set_my_state(STATE_DUCK_BLOCK_START);
      continue_in(blend_to_duck_block);
    }
  }
  set_my_state(STATE_STANCE);
  leave_block();
}

f32 j_duck_block_loop() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) rvproc_die();
  // Ducking wears the tally down: 5 becomes 4 and 4 becomes 3, but 3 or less drops straight to 0.
  me->block_tally = me->block_tally >= BLOCK_TALLY_DUCK_KEEP ? me->block_tally - 1 : 0;
  const s32 deadline = exec_tick_ctr + BLOCK_FIRST_DEADLINE;
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  set_ani_speed(0.5f);

  while (am_i_duck_blocking()) {
    init_ground_move();
    set_my_state(STATE_DUCK_BLOCK);
    nudge_towards_him(BLOCK_NUDGE);
    rvproc_sleep(1.0f);
    if (!(me = plyr_pdata)) rvproc_die();
    if (his_attacks() != block_word(me, BLOCK_WORD_SEEN_ATTACK)) {
      ++block_word(me, BLOCK_WORD_IN_A_ROW);
      remember_his_attack();
    }
    if (!computer(me)) continue;
    const rvpdata_plyr* him = his_pdata;
    // An opponent's hold keeps the computer down past the minimum time, though not past the
    // deadline.
    const bool held = him && him->hold;
    if ((exec_tick_ctr - g_min_time_in_block_for_drone > 0 && !held) ||
        exec_tick_ctr - deadline > 0)
      drone_block_over(me, false);
    // A duck block does not stop these attacks, so the computer leaves the loop and rises into a
    // standing block below.
    if (one_of(his_requirement(), {BLOCK_STANDING, BLOCK_STANDING_7})) break;
  }

  // The block is over but down is still held, so a human stays crouched instead of standing up.
  if (!computer(me) && holds(me, ROW_DOWN)) {
    set_my_state(STATE_CROUCHED);
    leave_block();
  }
  // The computer rises if the attack must be blocked standing, a human if R2 is still held;
  // otherwise the block ends in the stance.
  if (computer(me) ? one_of(his_requirement(), {BLOCK_STANDING, BLOCK_STANDING_7})
                   : holds(me, ROW_R2))
    standing_block_from_duck();
  // Out of the block altogether: the duck block's state does not outlive it.
  set_my_state(STATE_STANCE);
  leave_block();
}

f32 block_released() {
  set_my_state(STATE_STANCE);
  leave_block();
}

// ---- Install ------------------------------------------------------------------------------------

void block_install() {
  // Other modules reach these routines through the service tables, so they must be filled before a
  // block or an attack starts. The flying attacks are bound here as well.
  specials_services.share_my_attack_info = share_my_attack_info;
  combat_cmds_services.set_block_requirement = set_block_requirement;
  // The script's words: the animation, then its floats (frame x, blend, speed, weight), then its
  // ints (voice word, swing word, blend mode).
  cmd_combat_services.attack_to_frame_x = [](anim_script* anim, f32 x, f32 blend, f32 speed,
                                             f32 weight, s32 voice, s32 swing, s32 mode) {
    attack_to_frame_x(anim, voice, swing, u32(mode), x, blend, speed, weight);
  };
  stance_services.x_block = x_block;
  stance_services.j_duck_block_loop = j_duck_block_loop;
  buttons_services.j_flying_punch = j_flying_punch;
  buttons_services.j_flying_kick = j_flying_kick;
  buttons_services.j_flying_kick2 = j_flying_kick2;
  stance_services.j_flying_punch_early = j_flying_punch_early;
  stance_services.j_flying_kick1_early = j_flying_kick1_early;
  stance_services.j_flying_kick2_early = j_flying_kick2_early;
}
