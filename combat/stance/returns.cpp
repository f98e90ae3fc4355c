// returns.cpp -- the stance returns, the exits that end every move and the animation process's
// landing.

#include <cstring>

#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance_local.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_services.h"
#include "scene/light/light.h"

// Brings a fighter from the end of a move back into his stance. Exit bodies play out or shorten
// the current animation, call one of the four stance returns, then continue in j_exit, which picks
// the loop that runs next. The returns meet in stance_return, which picks crouch or stance and
// grounds the fighter. Parameters travel through the fighter's record: set_exit_params or
// set_exit_float_int must fill the words before the exit that reads them is entered. aniproc_land
// does the similar work for a landing, but inside the animation process.
SERVICE_TABLE_DEFINE(stance_services, STANCE_SERVICES, combat_stance);

// The spare words are shared storage, so the float's bits are copied out unchanged, not converted
// from an integer; memcpy keeps this clear of the aliasing rules.
f32 anim_scratch_float(const rvpdata_anim* state, s32 word) {
  f32 value;
  std::memcpy(&value, &state->further[word], sizeof value);
  return value;
}

void set_anim_scratch_float(rvpdata_anim* state, s32 word, f32 value) {
  std::memcpy(&state->further[word], &value, sizeof value);
}

// Null without a record or an active style. The slot is not range-checked, so callers pass the
// STYLE_ANIM_ constants.
anim_script* style_anim(const rvpdata_plyr* record, s32 slot) {
  const moveset* style = record ? record->active_moveset : nullptr;
  return style ? style->anims[slot].get() : nullptr;
}

namespace {

// Frames left to the animation's last frame.
f32 frames_left(const rvpdata_anim* s) { return s->cur.high_frame - s->cur.frame; }

// The stance return at `rate`: the crouch when down is held in a crouching state (always
// blended), else the stance blended or at once. True when the crouch was chosen.
bool stance_return(f32 rate, bool blended) {
  // This may sleep a tick, so the globals are read only afterwards.
  avoid_double_ani();
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_anim* s = plyr_anim_pdata;
  if (!me || !s) return false;
  // Both are needed: a crouching state whose stick has been let go returns to the stance.
  const bool crouch = (me->state & STATE_CROUCHING) && check_switch(me->switch_record, ROW_DOWN);
  if (crouch)
    transition_to_anim_script(s, style_anim(me, STYLE_ANIM_CROUCH), ANIM_ROOT_WEIGHTED, rate);
  else if (blended)
    transition_to_anim_script(s, style_anim(me, STYLE_ANIM_STANCE), ANIM_ROOT_WEIGHTED, rate);
  else
    set_anim_script(s, style_anim(me, STYLE_ANIM_STANCE), ANIM_ROOT_WEIGHTED);
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  if (rvobj* obj = plyr_obj) {
    obj->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
  return crouch;
}

// The fighter turned around: object and animation mirroring together, his weapons following.
void turn_around() {
  if (plyr_anim_pdata) toggle_obj_and_ani_flips(plyr_anim_pdata);
  SERVICE(combat_anim_services, plyr_match_weapon_flip_to_obj_flip)(plyr_pdata, plyr_obj);
}

// The exit words' lockout of `ticks` 60 Hz ticks, or 0 for none.
s32 lockout_tick(s32 ticks) { return ticks != 0 ? game_tick_after(ticks) : 0; }

// j_exit_react and j_exit_6; `react` chooses the launches' no-block word and leaves out the
// lockout's airborne case.
[[noreturn]] void exit_with_words(bool react) {
  // Every path ends in j_exit. The words arrive as durations and are turned into game ticks here.
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_anim* s = plyr_anim_pdata;
  if (!me || !s) continue_in(j_exit);
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);

  // A reference, so the corrected value is stored back in the record: 2 or 101 becomes 20.
  s32& blend = me->exit_words[0];
  if (blend < EXIT_BLEND_MIN || blend > EXIT_BLEND_MAX) blend = EXIT_BLEND_DEFAULT;
  s32& lockout = me->exit_words[1];
  if (lockout != 0) {
    if (lockout < EXIT_LOCKOUT_MIN || lockout > EXIT_LOCKOUT_MAX) lockout = EXIT_LOCKOUT_MIN;
    // Only j_exit_6 shortens a lockout, and only one of exactly 15, when the opponent has been hit
    // at least once and is airborne: 15 becomes 6 ticks.
    rvpdata_plyr* him = me->his_pdata;
    if (!react && him && lockout == 15 && him->hit_count >= 1 && is_plyr_airborn(his_obj, him))
      lockout = 6;
    me->no_attack_until = game_tick_after(lockout);
  }
  // Until here the word holds a duration; from here on it holds the tick at which the lockout
  // ends, with 0 still meaning none.
  me->no_input_until = lockout_tick(me->no_input_until);
  s32& no_block = me->no_block_until[react ? 1 : 0];
  no_block = lockout_tick(no_block);
  if (me->exit_words[2] != 0 && me->his_pdata) me->his_pdata->launched = 0;

  // A speed of 0 would never reach the last frame: it counts as less than one frame left.
  const f32 b = f32(blend);
  const bool stalled = s->cur.speed == 0.0f;
  // Frames left divided by speed gives ticks: 45 frames at speed 1.5 are 30 ticks, so with a blend
  // of 20 the fighter sleeps 10 and the last 20 ticks remain for the blend.
  f32 ticks_left = stalled ? 0.0f : frames_left(s) / s->cur.speed;
  if (!stalled && ticks_left > b) {
    if (const s32 wait = s32(ticks_left - b); wait > 0) sleep_ticks(wait);
    // The record and the animation state may have changed during the sleep, so both are fetched
    // and tested again.
    me = plyr_pdata;
    s = plyr_anim_pdata;
    if (!me || !s) continue_in(j_exit);
    ticks_left = frames_left(s) / s->cur.speed;
  }
  if (stalled || frames_left(s) < 1.0f) {
    s->cur.frame = s->cur.high_frame;
    sleep_ticks(1);
  } else {
    // Stretches or squeezes the rest into b ticks: 12 frames at speed 1 with b 20 scale the speed
    // by 12 / 20 to 0.6.
    s->cur.speed *= ticks_left / b;
  }

  // Here the duck counter carries the exit kind. A value outside the three kinds blends nothing
  // and goes straight to j_exit. The rate is the inverse of the blend length: 20 ticks give 0.05.
  switch (plyr_pdata ? plyr_pdata->duck_counter : -1) {
    case EXIT_KIND_STANCE: blend_to_stance(1.0f / b); break;
    case EXIT_KIND_BLEND_TURNED: blend_to_fstance(1.0f / b); break;
    case EXIT_KIND_GLITCH_TURNED: glitch_to_fstance(1.0f / b); break;
    default: break;
  }
  continue_in(j_exit);
}

// j_blend_to_stance_in_x and j_blend_to_fstance_in_x.
[[noreturn]] void blend_in_x(bool turned) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !plyr_anim_pdata) continue_in(j_exit);
  // Too long falls to the minimum as well, not to the maximum: 45 becomes 3.
  f32& blend = me->script_floats[0];
  if (blend > BLEND_IN_X_MAX || blend < BLEND_IN_X_MIN) blend = BLEND_IN_X_MIN;
  const f32 b = blend;
  if (frames_left(plyr_anim_pdata) > b) ani_to_blend_frame(b);
  rvpdata_anim* s = plyr_anim_pdata;
  if (!s) continue_in(j_exit);
  if (frames_left(s) < 1.0f) {
    s->cur.frame = s->cur.high_frame;
    pose_anim(s, 1);
  } else {
    // Sets the speed outright, whatever it was before: 12 frames left with b 30 give 0.4.
    s->cur.speed = frames_left(s) / b;
  }
  if (turned)
    blend_to_fstance(1.0f / b);
  else
    blend_to_stance(1.0f / b);
  continue_in(j_exit);
}

}  // namespace

// ---- Stance returns ----------------------------------------------------------------------------

s32 blend_to_stance(f32 rate) {
  const bool crouch = stance_return(rate, true);
  set_ani_speed(1.0f);
  return crouch ? 1 : 0;
}

// The rate matters only when the crouch is chosen, since that is blended even here.
void glitch_to_stance(f32 rate) { stance_return(rate, false); }

s32 blend_to_fstance(f32 rate) {
  // Mirroring comes first, so the stance is started on the fighter as already turned.
  turn_around();
  return blend_to_stance(rate);
}

void glitch_to_fstance(f32 rate) {
  turn_around();
  glitch_to_stance(rate);
}

// ---- Exits -------------------------------------------------------------------------------------

f32 j_exit() {
  // The order of the tests is the priority: an open finisher wins over puzzle mode, and puzzle
  // mode over computer control. Without a fighter there is nothing to continue in, and the body
  // returns -1.
  avoid_double_ani();
  const rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  if (me->finisher_style != 0 && f_endstrike_available)
    continue_in(SERVICE(stance_services, x_advance_endstrike));
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE)
    continue_in(SERVICE(stance_services, p_plyr_pz_fighter_entry));
  if (me->computer_controlled) continue_in(SERVICE(stance_services, drone_entry));
  continue_in(p_joy_entry);
}

f32 j_exit_react() { exit_with_words(true); }
f32 j_exit_6() { exit_with_words(false); }

f32 j_exit_blend_stance() {
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

f32 j_blend_to_stance_in_x() { blend_in_x(false); }
f32 j_blend_to_fstance_in_x() { blend_in_x(true); }

// Ten frames and the rate 0.1 belong together: the blend takes one tenth per tick over the last
// ten frames.
f32 p_blend_to_stance_in_10() {
  avoid_double_ani();
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

f32 p_blend_to_fstance_in_10() {
  avoid_double_ani();
  ani_to_blend_frame(10.0f);
  blend_to_fstance(0.1f);
  continue_in(j_exit);
}

f32 p_glitch_to_stance() {
  // The glitch return leaves the speed alone, so the move's own speed is reset here first.
  set_ani_speed(1.0f);
  glitch_to_stance(0.5f);
  continue_in(j_exit);
}

f32 p_reverse_to_stance_in_10() {
  set_ani_speed(1.0f);
  blend_to_ani(shared_ani[SHARED_ANI_REVERSE], ANIM_MODE_HOLD, 0.1f);
  ani_to_frame_x(11.0f);
  continue_in(p_blend_to_stance_in_10);
}

f32 p_comboexit_to_stance() {
  if (const rvpdata_plyr* me = plyr_pdata) {
    set_ani_speed(me->script_floats[0]);
    ani_to_frame_x(me->script_floats[1]);
  }
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

f32 p_chamber_to_stance() {
  blend_to_ani(shared_ani[SHARED_ANI_CHAMBER], ANIM_MODE_HOLD, 0.2f);
  ani_to_frame_x(6.0f);
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

// The rate comes from the same spare word that aniproc_land reads as its land frame, so it must be
// written for this exit beforehand. It is read before the new animation starts; without an
// animation state it is 0.1.
f32 p_chamber_to_stance_2() {
  const f32 rate =
      plyr_anim_pdata ? anim_scratch_float(plyr_anim_pdata, ANIM_SCRATCH_LAND_FRAME) : 0.1f;
  blend_to_ani(shared_ani[SHARED_ANI_CHAMBER_2], ANIM_MODE_HOLD, rate);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

// Works on anim_pdata, the animation process's own state, and finds the fighter through it. The
// land frame must be reached before the last frame is restored and the stance blended in.
f32 aniproc_land() {
  if (rvpdata_anim* s = anim_pdata) {
    // The fighter whose animation this is: the state names him.
    rvpdata_plyr* fighter = as_rvpdata_plyr(item_check(&s->fighter));
    ani_to_frame_x_aniproc(anim_scratch_float(s, ANIM_SCRATCH_LAND_FRAME));
    anim_set_hiframe(s, anim_scratch_float(s, ANIM_SCRATCH_LAST_FRAME));
    transition_to_anim_script(s, style_anim(fighter, STYLE_ANIM_STANCE), 0, 0.1f);
    fighter = as_rvpdata_plyr(item_check(&s->fighter));
    if (fighter) fighter->saved_anim.anim = nullptr;
  }
  continue_in(p_animate);
}

// Lockouts are stored as plain durations, which exit_with_words later converts. `react` must match
// the exit that follows, because it selects the no-block word that exit reads: index 1 for
// j_exit_react, 0 for j_exit_6.
void set_exit_params(const u32 words[6], bool react) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  me->exit_words[0] = s32(words[0]);
  me->exit_words[1] = s32(words[1]);
  me->no_input_until = s32(words[2]);
  me->no_block_until[react ? 1 : 0] = s32(words[3]);
  me->exit_words[2] = s32(words[4]);
  me->duck_counter = s32(words[5]);
}

// The float shares its slot with the blend length of the in-x exits and the speed of
// p_comboexit_to_stance, so the last writer before the exit decides.
void set_exit_float_int(f32 value, u32 word1) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  me->script_floats[0] = value;
  me->exit_words[0] = s32(word1);
}
