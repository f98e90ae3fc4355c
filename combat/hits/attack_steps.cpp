// attack_steps.cpp -- the attack verbs: an attack's animation stepped a frame a tick with the
// attack region tested against the opponent each frame, the contact handed to hit resolution, the
// miss registered at the end; the one-frame and area tests; the counter stance; the two-fighter
// animations of throws and grabs and the step throw.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/morph/morph.h"

namespace {

constexpr s32 STATE_HIT_FROZEN = 0xC601;
constexpr s32 STATE_PUSHED_AWAY = 0x1210, STATE_PUSHED_AWAY_2 = 0x1211;
constexpr s32 STATE_FLYING_HOLD = 0x3204, STATE_FLYING_HOLD_2 = 0x3205;
constexpr s32 STATE_STEP_THROW_RETRACT = 0xD201;
constexpr s32 SHARED_ANI_STEP_THROW = 12, SHARED_ANI_STEP_THROW_RETRACT = 13;
constexpr u32 TWO_FIGHTER_ANIM_FLAGS = ANIM_MODE_HOLD;
constexpr f32 FADE_STEP = 0.1f;  // per tick: his animation fades out, the attacker's in
constexpr s32 TRIAL_COUNT_STYLE_ATTACK = 8;

rvproc* proc_of(const item* it) { return reinterpret_cast<rvproc*>(item_check(it)); }

// Until an attack's first contact or miss its result is pending; "don't care" counts as pending.
bool pending(const rvpdata_plyr* me) {
  return me->collision_result == COLLISION_NONE || me->collision_result == COLLISION_DONT_CARE;
}

void tell_statistics(s32 hit, bool player_1) {
  SERVICE(hits_services, trial_state_collision_check)(hit, player_1 ? 1 : 0);
}

bool running_is_player_1() { return aproc && aproc->pid == PID_PLYR_PROC; }

// T: one test of the region against the opponent's body.
bool attack_contact(s32 region, f32 size, f32 extend) {
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_plyr* him = his_pdata;
  me->attack_region_word = region;
  if (!him || him->collision_disable != 0) return false;
  set_plyr_attack_region(region, size, extend);
  if (collide_plyr_vs_plyr() != 1) return false;
  tell_statistics(1, running_is_player_1());
  return true;
}

// H step 1: the contact decides hit or block.
void mark_contact() {
  plyr_pdata->collision_result =
      his_pdata && is_plyr_blocking(his_pdata) ? COLLISION_BLOCKED : COLLISION_HIT;
}

// H step 2: the blow lands; refused or blocked by the computer's decision it counts as blocked.
void land_blow(s32 reaction, s32 block, f32 damage) {
  if (reaction_xfer_him(reaction, block, damage) == 0)
    plyr_pdata->collision_result = COLLISION_BLOCKED;
}

// M without the attack phase: a pending result becomes a miss.
void register_miss() {
  rvpdata_plyr* me = plyr_pdata;
  if (!pending(me) || !local_collision_allowed()) return;
  me->collision_result = COLLISION_MISSED;
  tell_statistics(0, me->plyr_num == 0);
}

// M: the attack window is over.
void end_attack_window() {
  plyr_pdata->attack_phase = ATTACK_PHASE_OVER;
  register_miss();
}

void start_attack(s32 region, s32 block, f32 attack) {
  plyr_pdata->block_requirement = block;
  plyr_pdata->attack_region_word = region;
  start_plyr_attack(attack);
}

// A contact in the stepping loop with an opponent in the counter stance: he gets his counter
// reaction and the attacker's process leaves the attack. False when the contact is not countered.
bool countered(s32 region) {
  rvpdata_plyr* me = plyr_pdata;
  if (!his_pdata || his_pdata->state != STATE_COUNTER_STANCE) return false;
  switch (me->state) {
    case STATE_SHOVED:
    case STATE_STEP_THROW:
    case STATE_PUSHED_AWAY:
    case STATE_PUSHED_AWAY_2:
    case STATE_FLYING_HOLD:
    case STATE_FLYING_HOLD_2: return false;
    default: break;
  }
  if (SERVICE(states_services, is_weapon_style)(me->active_moveset)) return false;
  // The verb callback table's counter hook would run here; no move sets it.
  reaction_xfer_him(REACTION_COUNTER_CATCH, BLOCK_NONE, 0.0f);
  me->exit_words[0] = region;
  jump_sleep(SERVICE(hits_services, j_counter_caught), 0.0f);
}

// The throw rules: whether the opponent cannot be taken now. Later rules override earlier ones.
bool throw_skipped(rvpdata_plyr* him) {
  bool skip = false;
  if (him->state & STATE_ATTACKING) {
    const bool window_over = him->attack_phase == ATTACK_PHASE_OVER;
    const bool just_started = game_tick_ctr - him->attack_start_tick < THROW_EARLY_ATTACK_TICKS;
    skip = !(window_over || just_started);
  }
  if (him->state == STATE_STEP_THROW) skip = false;
  rvobj* his = as_rvobj(item_check(&him->obj));
  if ((his && is_plyr_airborn(his, him)) || is_big_boss(him) || him->state == STATE_CROUCHED ||
      him->state == STATE_PASSED_OVER || him->state == STATE_DUCK_BLOCK ||
      him->state == STATE_DUCK_BLOCK_START)
    skip = true;
  if ((him->state & STATE_HIT) && him->state != STATE_FROZEN && him->state != STATE_HIT_FROZEN)
    skip = true;
  return skip;
}

// The skip rules of ani_to_frame_x_col by block requirement. A skipped throw is a miss at once,
// which ends the stepping (throw_missed).
bool test_skipped(s32 block, bool* throw_missed) {
  rvpdata_plyr* him = his_pdata;
  if (!him) return true;
  const s32 s = him->state;
  switch (block) {
    case BLOCK_STANDING:
      return s == STATE_CROUCH || s == STATE_CROUCHED || s == STATE_PASSED_OVER ||
             s == STATE_DUCK_BLOCK || s == STATE_DUCK_BLOCK_START || s == STATE_ATTACK_DOWN;
    case BLOCK_ANY: return s == STATE_CROUCHED || s == STATE_PASSED_OVER || s == STATE_DUCK_BLOCK;
    case BLOCK_STANDING_7: return s == STATE_DUCK_BLOCK_START;
    case BLOCK_THROW:
      if (!throw_skipped(him)) return false;
      plyr_pdata->collision_result = COLLISION_MISSED;
      tell_statistics(0, plyr_pdata->plyr_num == 0);
      *throw_missed = true;
      return true;
    default: return false;
  }
}

// One tick of the loops: advance and pose, then sleep. True while the frame stayed in the
// playable range.
bool step_tick(rvpdata_anim* s) {
  const bool inside = advance_anim(s) != 0;
  pose_anim(s, 1);
  rvproc_sleep(1.0f);
  return inside;
}

// The frame reached the end frame: it stays there.
bool clamp_to_end(rvpdata_anim* s, f32 end_frame) {
  if (s->cur.frame < end_frame) return false;
  s->cur.frame = end_frame;
  return true;
}

}  // namespace

// ---- The attack verbs -------------------------------------------------------------------------

s32 ani_col_abort(s32 region, s32 reaction, s32 block, f32 end_frame, f32 size, f32 attack,
                  f32 damage) {
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_anim* s = plyr_anim_pdata;
  if (!me || !s) return 0;
  start_attack(region, block, attack);
  if (s->cur.frame >= end_frame && attack_contact(region, size, 0.0f)) {
    mark_contact();
    land_blow(reaction, block, damage);
  }
  bool end_reached = false;
  while (s->cur.frame <= end_frame && !end_reached && pending(me)) {
    step_tick(s);
    end_reached = clamp_to_end(s, end_frame);
    if (!pending(me)) continue;
    const bool passes_over =
        block == BLOCK_ANY && his_pdata &&
        (his_pdata->state == STATE_CROUCHED || his_pdata->state == STATE_PASSED_OVER);
    if (passes_over || is_big_boss(me) || !attack_contact(region, size, 0.0f)) continue;
    mark_contact();
    if (!countered(region)) land_blow(reaction, block, damage);
  }
  end_attack_window();
  return me->collision_result == COLLISION_HIT || me->collision_result == COLLISION_BLOCKED;
}

void ani_to_frame_x_col(s32 region, s32 reaction, s32 block, f32 end_frame, f32 size, f32 attack,
                        f32 damage) {
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_anim* s = plyr_anim_pdata;
  if (!me || !s) return;
  me->own_attack_reaction = reaction;
  start_attack(region, block, attack);
  if (s->cur.frame >= end_frame && attack_contact(region, size, 0.0f)) {
    mark_contact();
    land_blow(reaction, block, damage);
  }
  // A contact does not end the stepping; a throw's miss does.
  bool in_range = true, end_reached = false, throw_missed = false;
  while (in_range && s->cur.frame <= end_frame && !end_reached && !throw_missed) {
    in_range = step_tick(s);
    end_reached = clamp_to_end(s, end_frame);
    if (!pending(me) || test_skipped(block, &throw_missed) || !attack_contact(region, size, 0.0f))
      continue;
    mark_contact();
    if (me->secondary_state & SECONDARY_STOP_AT_CONTACT) end_reached = true;
    if (!countered(region)) land_blow(reaction, block, damage);
  }
  end_attack_window();
}

s32 collision_2(s32 region, f32 size, f32 extend) {
  if (!plyr_pdata) return 0;
  return attack_contact(region, size, extend) ? 1 : 0;
}

void set_collision_made_flag() {
  if (plyr_pdata) mark_contact();
}

void check_to_register_miss() {
  if (plyr_pdata) register_miss();
}

s32 player_area_collision_check(s32 reaction, s32 block, f32 radius, f32 height, f32 damage) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !plyr_obj || !his_pdata || !his_pdata->plyr_info) return 0;
  if (!collide_cylinder_vs_plyr(his_pdata->plyr_info, &plyr_obj->pos, &plyr_obj->ang, radius,
                                height))
    return 0;
  tell_statistics(1, me->plyr_num == 0);
  mark_contact();
  reaction_xfer_him(reaction, block, damage);
  return 1;
}

void vexmire_summon_read() {
  if (!plyr_pdata || !his_obj) return;
  plyr_pdata->script_floats[0] = his_obj->pos.x;
  plyr_pdata->script_floats[1] = his_obj->pos.z;
}

void vexmire_summon_collide() {
  constexpr s32 REACTION_SUMMONED_STRIKE = 0xB3;
  constexpr f32 STRIKE_RADIUS_SQUARED = 0.25f, STRIKE_DAMAGE = 0.13f;
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_plyr* him = his_pdata;
  if (!me || !him || !his_obj || (him->flags & PLYR_NO_PROJECTILE_HITS)) return;
  const f32 dx = his_obj->pos.x - me->script_floats[0];
  const f32 dz = his_obj->pos.z - me->script_floats[1];
  const bool struck = dx * dx + dz * dz < STRIKE_RADIUS_SQUARED;
  tell_statistics(struck ? 1 : 0, him->plyr_num == 0);
  if (struck) reaction_xfer_him(REACTION_SUMMONED_STRIKE, BLOCK_NONE, STRIKE_DAMAGE);
}

void quake_collision_check() {
  constexpr s32 REACTION_QUAKE = 0xB1;
  constexpr f32 QUAKE_DAMAGE = 0.13f;
  if (!plyr_pdata || !his_pdata || !his_obj) return;
  const bool grounded = !is_plyr_airborn(his_obj, his_pdata);
  tell_statistics(grounded ? 1 : 0, running_is_player_1());
  if (grounded) reaction_xfer_him(REACTION_QUAKE, BLOCK_NONE, QUAKE_DAMAGE);
}

void frimmel_propell_collision() {
  constexpr s32 REACTION_PROPELLED = 8, PROPELL_TICKS = 20, PROPELL_REGION = 7;
  constexpr f32 PROPELL_DAMAGE = 0.12f;
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  start_plyr_attack(0.0f);
  for (s32 tick = 0; tick < PROPELL_TICKS && me->collision_result == COLLISION_NONE; ++tick) {
    if (attack_contact(PROPELL_REGION, 1.0f, 0.0f)) {
      me->collision_result = COLLISION_HIT;
      reaction_xfer_him(REACTION_PROPELLED, BLOCK_STANDING_4, PROPELL_DAMAGE);
      break;
    }
    rvproc_sleep(1.0f);
  }
  register_miss();
  if (rvproc* animation = proc_of(&me->anim_proc)) xfer_proc(animation, p_anim_idle);
}

void air_collision_pause(s32 ticks, f32 frame, f32 gravity) {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* obj = plyr_obj;
  if (!me || !obj || me->collision_result == COLLISION_NONE) return;
  obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
  SERVICE(combat_anim_services, kill_movement_proc)(me);
  obj->pos_vel = {0.0f, 0.0f, 0.0f};
  obj->gravity = 0.0f;
  rvpdata_anim* s = plyr_anim_pdata;
  if (s && ticks != 0 && frame > s->cur.frame) {
    const f32 speed = s->cur.speed;
    s->cur.speed = (frame - s->cur.frame) / f32(ticks);
    ani_to_frame_x(frame);
    s->cur.speed = speed;
  } else {
    rvproc_sleep(f32(ticks));
  }
  obj->motion |= RVOBJ_GRAVITY;
  obj->gravity = gravity;
}

// ---- Two-fighter animations -------------------------------------------------------------------

void idle_victim() {
  rvpdata_plyr* him = his_pdata;
  if (!plyr_pdata || !him) return;
  if (rvproc* process = proc_of(&plyr_pdata->his_proc)) {
    xfer_player_proc(process, p_idle);
    him->previous_state = him->state;
    him->state = STATE_HELD_VICTIM;
  }
  if (rvproc* animation = proc_of(&him->anim_proc)) xfer_proc(animation, p_anim_idle);
  if (rvobj* obj = as_rvobj(item_check(&him->obj))) {
    SERVICE(combat_anim_services, kill_movement_proc)(him);
    obj->pos_vel = {0.0f, 0.0f, 0.0f};
    obj->gravity = 0.0f;
  }
}

namespace {

// How the common tail treats the victim's own animation.
enum class his_animation { FADE_OUT, KEEP };

// The grab: flips as given; the bone matcher it started, or null when it started none (a grab
// was already held).
bone_matcher* grab(s32 my_flip, s32 his_flip) {
  const bool held_before = item_check(&plyr_pdata->held_opponent) != nullptr;
  plyr_grab_other_flip_states(my_flip, his_flip);
  if (held_before) return nullptr;
  return reinterpret_cast<bone_matcher*>(item_check(&plyr_pdata->held_opponent));
}

// The common tail after the grab: the victim's animation fades out (or his grab holds him
// loosely), the attacker's animation fades in.
void two_fighter_tail(anim_script* anim, his_animation his, bone_matcher* matcher, f32 speed,
                      f32 frame) {
  rvpdata_plyr* me = plyr_pdata;
  rvpdata_plyr* him = his_pdata;
  if (plyr_obj) plyr_obj->frame_flags &= u8(~RVOBJ_STILL);
  if (him && plyr_obj && !item_check(&him->attached[PLYR_ATTACHED - 1]))
    item_set(&him->attached[PLYR_ATTACHED - 1], as_rvhdr(plyr_obj));
  rvproc* his_process = him ? proc_of(&him->anim_proc) : nullptr;
  rvpdata_anim* his_state = his_process ? fighter_anim_state(him) : nullptr;
  if (his == his_animation::FADE_OUT && his_state) {
    xfer_proc(his_process, p_animate);
    his_state->weight = 1.0f;
    his_state->weight_rate = -FADE_STEP;
  } else if (his == his_animation::KEEP && matcher) {
    matcher->parent_share = 0.0f;
    matcher->approach_time = 0.0f;
  }
  rvpdata_anim* s = plyr_anim_pdata;
  if (!me || !s) return;
  s->weight = FADE_STEP;
  s->weight_rate = FADE_STEP;
  s->max_weight = 1.0f;
  if (his == his_animation::FADE_OUT) {
    transition_to_anim_script(s, anim, TWO_FIGHTER_ANIM_FLAGS, 0.5f);
    rvproc_sleep(1.0f);
    s->cur.speed = speed;
  } else {
    s->weight = 1.0f;
    s->cur.speed = speed;
    set_anim_script_frame(s, anim, TWO_FIGHTER_ANIM_FLAGS, frame);
  }
}

}  // namespace

void two_player_animation_match_attacker(anim_script* anim, f32 speed) {
  if (!plyr_pdata) return;
  idle_victim();
  grab(0, is_mirrored(plyr_obj, nullptr) ? 2 : 1);
  two_fighter_tail(anim, his_animation::FADE_OUT, nullptr, speed, 0.0f);
}

void two_player_animation_flip(anim_script* anim, f32 speed) {
  if (!plyr_pdata) return;
  idle_victim();
  grab(2, 2);
  two_fighter_tail(anim, his_animation::FADE_OUT, nullptr, speed, 0.0f);
}

void two_player_animation_blend(anim_script* anim, s32 his_anim, s32 flip, f32 speed, f32 frame) {
  if (!plyr_pdata) return;
  idle_victim();
  bone_matcher* matcher = grab(1, flip ? 2 : 1);
  two_fighter_tail(anim, his_anim ? his_animation::FADE_OUT : his_animation::KEEP, matcher, speed,
                   frame);
}

void two_player_animation(anim_script* anim, f32 speed) {
  two_player_animation_blend(anim, 1, 0, speed, 0.0f);
}

void qov_release_other_player(s32 reaction) {
  if (!plyr_pdata) return;
  release_other_player();
  if (plyr_obj) plyr_obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  if (his_obj) his_obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  reaction_xfer_him(reaction, BLOCK_NONE, 0.0f);
}

void qov_too_close_repell() {
  if (!plyr_pdata || !plyr_obj || !his_obj) return;
  const f32 dx = his_obj->pos.x - plyr_obj->pos.x;
  const f32 dz = his_obj->pos.z - plyr_obj->pos.z;
  if (dx * dx + dz * dz < 1.0f) reaction_xfer_him(REACTION_TOO_CLOSE, BLOCK_NONE, 0.0f);
}

// ---- The step throw
// -------------------------------------------------------------------------------

namespace {

f32 j_step_throw_outof_retract() { step_throw_outof_retract(); }

}  // namespace

void step_throw_into_check() {
  constexpr s32 VOICE_ROW = 9, HIT_ROW = 14;
  constexpr f32 STEP_SPEED = 1.6f, STEP_FRAME = 8.0f, THROW_END_FRAME = 10.0f;
  constexpr s32 THROW_REGION = 9;
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  init_ground_move();
  me->block_disabled = 1;
  random_voice(VOICE_ROW);
  random_hit(HIT_ROW);
  set_my_state(STATE_STEP_THROW);
  SERVICE(stance_services, trial_increment_state_value)
  (me->plyr_num, TRIAL_COUNT_STYLE_ATTACK + me->active_style, 0);
  blend_to_ani(shared_ani[SHARED_ANI_STEP_THROW].get(), TWO_FIGHTER_ANIM_FLAGS, 0.1f);
  set_ani_speed(STEP_SPEED);
  ani_to_frame_x(STEP_FRAME);
  ani_to_frame_x_col(THROW_REGION, REACTION_STEP_THROW, BLOCK_THROW, THROW_END_FRAME, 1.0f, 0.0f,
                     0.0f);
  if (me->collision_result == COLLISION_MISSED ||
      (me->collision_result == COLLISION_BLOCKED && is_he_blocking_throw()))
    jump_sleep(j_step_throw_outof_retract, 0.0f);
  set_both_face_opponent_flags();
}

void step_throw_outof_retract() {
  set_my_state(STATE_STEP_THROW_RETRACT);
  set_ani_speed(0.8f);
  ani_to_end();
  blend_to_ani(shared_ani[SHARED_ANI_STEP_THROW_RETRACT].get(), TWO_FIGHTER_ANIM_FLAGS, 0.1f);
  set_ani_speed(0.5f);
  ani_to_frame_x(10.0f);
  jump_sleep(j_exit_blend_stance, 0.0f);
}
