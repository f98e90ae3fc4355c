// walk.cpp -- the computer opponent's walks toward or away from the opponent and its side-steps,
// tick by tick in the fighter process until a stop test says enough or the time runs out, and the
// action entries that walk, step, dash and jump and then return to the stance loop.

#include "ai/watcher/watcher.h"
#include "audio/game/game_sound.h"
#include "combat/buttons/buttons.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "kernel/math/mtrand2.h"
#include "scene/anim/rv_anim.h"

namespace {

// Moves a computer-controlled fighter by playing step and walk animations inside its own process,
// one tick per loop pass. Two shared routines do the walking and the side-stepping: each plays a
// start animation, then a looping one while its stop test and time limit allow, and blends back to
// a stance. The process entries pick the test, duration and direction, or a style and a move, and
// then leave through jump_sleep. That call does not come back, so the DroneAI record has to be
// updated before it.
constexpr f32 REACH_SQ = 1.4864486455917358f, REACH2_SQ = 3.3445093631744385f, CLOSE_SQ = 1.0f;
constexpr f32 FACING = -0.86f;
constexpr s32 CHAR_VOICE = 16, VOICE_SOUND = 635;
constexpr u8 PLYR_INFO_QUIET = 0x40;
constexpr s32 WALK_TICKS_CAP = 200;
constexpr s32 MOVE_SIDE_STEP = 0x6004;
constexpr s32 SIDE_STEP_LOCK = 40, BOSS_SIDE_STEP_LOCK = 120;
constexpr f32 LOOP_END_FRAMES = 13.0f;

f32 distance_sq() { return xz_distance_between_players(); }

anim_script* style_anim(s32 slot) {
  const moveset* m = plyr_pdata ? plyr_pdata->active_moveset : nullptr;
  return m ? m->anims[slot].get() : nullptr;
}
const style_table_row* style() {
  const moveset* m = plyr_pdata ? plyr_pdata->active_moveset : nullptr;
  return m ? m->style_table.get() : nullptr;
}
// Without animation data both frame readers give 0, so the start loop of a walk, which needs
// frame() <= last_frame() - 13, ends at once.
f32 frame() { return plyr_anim_pdata ? plyr_anim_pdata->cur.frame : 0.0f; }
f32 last_frame() { return plyr_anim_pdata ? plyr_anim_pdata->cur.high_frame : 0.0f; }

// Character 16's voice now and then as he sets off.
void voice() {
  const plyr_info_struct* info = plyr_pdata->plyr_info;
  if (plyr_pdata->character != CHAR_VOICE || !info || (info->flags[0] & PLYR_INFO_QUIET)) return;
  // A 15 in 100 chance; the sound is one of five from 635 to 639, delayed by 1 to 20.
  if (randu0(100) < 15) snd_req_delay(VOICE_SOUND + s32(randu0(5)), 1 + s32(randu0(20)));
}

void footstep() {
  if (is_big_boss(plyr_pdata))
    random_wz_foot();
  else
    random_foot(1);
}
void boss_footstep_between(f32 lo, f32 hi) {
  // The bounds are exclusive and tested once per tick, so how often a step sounds depends on how
  // far the animation advances each tick.
  if (is_big_boss(plyr_pdata) && frame() > lo && frame() < hi) random_wz_foot();
}

// One tick of a walk's animation: facing him, the pose advanced, a tick slept.
void walk_tick(bool face) {
  if (face) face_opponent_now();
  ani_1_frame();
  rvproc_sleep(1.0f);
}

}  // namespace

s32 InAttackRange() { return distance_sq() < REACH_SQ ? 1 : 0; }
s32 InAttackRange2() { return distance_sq() < REACH2_SQ ? 1 : 0; }
s32 InAttackRange_close() { return distance_sq() < CLOSE_SQ ? 1 : 0; }
// The dot is near 1 when he looks straight at me. Negated, 0.95 becomes -0.95, not above -0.86, so
// he is facing; 0.5 becomes -0.5 and counts as turned away.
s32 HeIsNotFacing() { return -drone_ai_facing_dot(his_obj, plyr_obj) > FACING ? 1 : 0; }

void drone_walk_FB_true(drone_stop_test* stop, s32 ticks, s32 forward, s32 keep_going) {
  init_ground_move_no_aniproc();
  rotate_towards_him(0.2f);
  voice();
  // With no time, or the stop test already met, the walk ends before any walking state or
  // animation is set.
  if (ticks == 0 || stop()) {
    blend_to_stance(0.1f);
    return;
  }
  const style_table_row* table = style();
  const f32 limit = f32(ticks);
  f32 t = 0.0f;
  set_my_state(forward ? STATE_STEP_FORWARD : STATE_STEP_BACKWARD);
  if (anim_script* start =
          style_anim(forward ? STYLE_ANIM_STEP_FORWARD : STYLE_ANIM_STEP_BACKWARD)) {
    blend_to_ani(start, ANIM_MODE_HOLD | ANIM_ROOT_WEIGHTED | ANIM_ROOT_STILL, 0.2f);
    if (table) set_ani_speed(forward ? table->step_forward[0] : table->step_backward[0]);
    if (!forward) {
      ani_to_frame_x_call(face_opponent_now, last_frame() - 14.0f);
      face_opponent_now();
    }
    // keep_going waives only the time limit, letting the first step reach its end; the stop test
    // still cuts it short.
    while (!stop() && (t < limit || keep_going) && frame() <= last_frame() - LOOP_END_FRAMES) {
      walk_tick(true);
      // Time is counted in game_speed units, so at speed 0.5 a limit of 60 lasts 120 passes.
      t += game_speed;
    }
    // A start stopped within its first five frames makes no footstep.
    if (frame() > 5.0f) footstep();
  }
  // Both conditions are asked again, since the start may have used up the time: a 10-tick walk
  // with keep_going can finish its first step and never enter the loop.
  if (!stop() && t < limit) {
    if (anim_script* loop =
            style_anim(forward ? STYLE_ANIM_WALK_FORWARD : STYLE_ANIM_WALK_BACKWARD)) {
      blend_to_ani(loop, ANIM_MODE_LOOP, 0.2f);
      if (table) set_ani_speed(forward ? table->walk_forward_speed : table->walk_backward_speed);
    }
    while (!stop() && t < limit) {
      boss_footstep_between(15.8f, 16.5f);
      boss_footstep_between(36.8f, 37.5f);
      walk_tick(true);
      t += game_speed;
    }
  }
  if (is_big_boss(plyr_pdata)) random_wz_foot();
  blend_to_stance(0.1f);
}

void drone_step_LR_true(drone_stop_test* stop, s32 ticks, s32 side) {
  rotate_towards_him(0.2f);
  voice();
  init_3d_move_no_aniproc();
  set_my_state(0);
  const u32 start_tick = u32(exec_tick_ctr);
  // The unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ticks. Unlike the walk's clock, this one is not scaled by game_speed.
  const auto elapsed = [&] { return s32(u32(exec_tick_ctr) - start_tick); };
  // Side 1 is the left step unless the fighter is flipped.
  const bool left = (side == 1) == (am_i_flipped() != 0);
  const style_table_row* table = style();
  if (anim_script* start =
          style_anim(left ? STYLE_ANIM_SIDE_STEP_LEFT : STYLE_ANIM_SIDE_STEP_RIGHT)) {
    blend_to_ani(start, ANIM_MODE_HOLD, 0.2f);
    if (table) set_ani_speed(table->side_step[1]);
  }
  // Cleared before the loop below, whose scan runs on each tick of the start, so nothing left from
  // an earlier dodge carries over.
  plyr_pdata->dodge = 0;
  // The table gives the frame where the start hands over to the loop; without a table it is 0 and
  // the start loop is skipped.
  const f32 start_end = table ? table->side_step[0] : 0.0f;
  while (!stop() && frame() < start_end) {
    dodge_3d_scan();
    walk_tick(false);
  }
  // The lock is set even when the stop test cut the start short, and before the walking loop
  // begins.
  disable_this_move_exec(MOVE_SIDE_STEP,
                         is_big_boss(plyr_pdata) ? BOSS_SIDE_STEP_LOCK : SIDE_STEP_LOCK);
  footstep();
  // STATE_SIDESTEP covers only the sustained walk; during the start the state is 0. A side-step
  // that ends here takes the other branch, which goes on from the start animation instead of a
  // loop.
  if (!stop() && elapsed() < ticks) {
    set_my_state(STATE_SIDESTEP);
    if (anim_script* loop = style_anim(left ? STYLE_ANIM_WALK_LEFT : STYLE_ANIM_WALK_RIGHT)) {
      blend_to_ani(loop, ANIM_MODE_LOOP, 0.1f);
      set_ani_speed(0.9f);
    }
    while (!stop() && elapsed() < ticks) {
      boss_footstep_between(11.8f, 12.5f);
      boss_footstep_between(32.8f, 33.5f);
      walk_tick(false);
    }
  } else {
    ani_to_blend_frame(10.0f);
    set_ani_speed(1.0f);
  }
  plyr_pdata->walk_word = 0;
  set_my_state(0);
  if (table && table->turned_stance)
    blend_to_fstance(0.05f);
  else
    blend_to_stance(0.05f);
}

// ---- The action entries that move ---------------------------------------------------------------

f32 walk_forward_attackdist_with_jexit() {
  drone_walk_FB_true(InAttackRange, 60, 1, 1);
  // jump_sleep leaves this function for good, which is why the entries have no return statement.
  jump_sleep(j_exit, 0.0f);
}

f32 walk_forward_attackdist_close_with_jexit() {
  drone_walk_FB_true(InAttackRange_close, 60, 1, 1);
  jump_sleep(j_exit, 0.0f);
}

f32 walk_backward_walk_ticks_jexit() {
  DroneAI* ai = my_drone_ai();
  const s32 n = s32(ai->walk_ticks);
  // The conversion drops the fraction, so 0.7 gives 0: no walk, and walk_ticks keeps its value.
  // After a walk it is zeroed, so one request is used once.
  if (n > 0) {
    drone_walk_FB_true(InAttackRange, std::min(n, WALK_TICKS_CAP), 0, 0);
    ai->walk_ticks = 0.0f;
  }
  jump_sleep(j_exit, 0.0f);
}

f32 side_step_to_center_with_jexit() {
  drone_step_LR_true(always_false, 25 * (1 + s32(randu0(3))), drone_ai_clearer_side());
  jump_sleep(j_exit, 0.0f);
}

f32 dash_back_with_jexit() {
  // Cleared first, because nothing after the jump would run.
  my_drone_ai()->evading = 0;
  jump_sleep(is_big_boss(plyr_pdata) ? step_backward : joy_dash_back, 0.0f);
}

f32 jump_towards_opponent_with_jexit() {
  jump_towards_opponent();
  jump_sleep(j_exit, 0.0f);
}

f32 step_forward_with_jexit() { jump_sleep(step_forward, 0.0f); }
f32 step_backward_with_jexit() { jump_sleep(step_backward, 0.0f); }

f32 jump_away_opponent_with_jexit() {
  jump_away_opponent();
  my_drone_ai()->evading = 0;
  jump_sleep(j_exit, 0.0f);
}

f32 side_step_to_center_long_with_jexit() {
  drone_step_LR_true(always_false, 60 * (1 + s32(randu0(3))), drone_ai_clearer_side());
  jump_sleep(j_exit, 0.0f);
}

f32 side_step_to_center_attack_with_jexit() {
  drone_step_LR_true(HeIsNotFacing, 30 * (1 + s32(randu0(3))), drone_ai_clearer_side());
  jump_sleep(j_exit, 0.0f);
}

f32 catch_opponent() {
  DroneAI* ai = my_drone_ai();
  // Without a long-range row for the character the record stays untouched and the fighter just
  // goes to j_exit.
  if (const drone_move_entry* move = drone_ai_character_row(AI_CAT_LONG_RANGE)) {
    ai->chosen_move = move;
    ai->chosen_move_source = 1;
    drone_ai_perform_script_attack();
  }
  jump_sleep(j_exit, 0.0f);
}

f32 drone_ai_avoid_position_now() { jump_sleep(side_step_to_center_with_jexit, 0.0f); }

f32 drone_ai_special_attack_now() {
  DroneAI* ai = my_drone_ai();
  ai->special_request = 1;
  drone_ai_check_attack(ai, 1, 1);
  ai->special_request = 0;
  jump_sleep(j_exit, 0.0f);
}

// ---- Switch style and act -----------------------------------------------------------------------

namespace {

constexpr s32 CAT_TAUNT = 7, CAT_CHARGE_UP = 8, CAT_KNOCKDOWN = 9;
constexpr f32 ROOM_TO_BACK_OFF = 1.524f;
constexpr f32 DANGER_NEAR_SQ = 14.6f;
constexpr u32 CHARGE_UP_COMMITS = 240;

// The first of my styles with rows of the category (its restriction allowing), -1 for none.
s32 first_style_with(s32 category) {
  // A refused restriction gives the same -1 as having no rows, so callers need only one test.
  if (category == CAT_TAUNT && !drone_ai_check_taunt_restrictions()) return -1;
  if (category == CAT_CHARGE_UP && !drone_ai_check_charge_up_restrictions()) return -1;
  for (s32 index = 0; index < 3; ++index) {
    const moveset* m = plyr_pdata->styles[index];
    const style_table_row* table = m ? m->style_table.get() : nullptr;
    if (table && table->ai[category].rows > 0) return index;
  }
  return -1;
}

// Into the first style with the category's moves; j_exit when there is none or the change is
// refused.
void switch_to_style_with(DroneAI* ai, s32 category) {
  const s32 index = first_style_with(category);
  if (index < 0) jump_sleep(j_exit, 0.0f);
  drone_ai_force_change_style(ai, index);
  // The active style is checked instead of the call's result, because that result is also 0 when
  // the wanted style was already active. Past this line the active moveset is sure to be the
  // chosen one.
  if (plyr_pdata->active_style != index) jump_sleep(j_exit, 0.0f);
}

}  // namespace

f32 drone_ai_perform_taunt() {
  DroneAI* ai = my_drone_ai();
  switch_to_style_with(ai, CAT_TAUNT);
  ai->attack_category = CAT_TAUNT;
  jump_sleep(drone_ai_perform_attack, 0.0f);
}

f32 drone_ai_perform_charge_up() {
  DroneAI* ai = my_drone_ai();
  switch_to_style_with(ai, CAT_CHARGE_UP);
  ai->counter_request = 1;
  ai->next_decision_tick = u32(rv_exec_tick()) + CHARGE_UP_COMMITS;
  // Berserk is kept as it is; other states become attack.
  if (ai->ai_state != DRONE_ATTACK && ai->ai_state != DRONE_BERSERK) ai->ai_state = DRONE_ATTACK;
  ai->attack_category = CAT_CHARGE_UP;
  jump_sleep(drone_ai_perform_attack, 0.0f);
}

f32 drone_ai_perform_push() {
  DroneAI* ai = my_drone_ai();
  s32 index = 0;
  while (index < 2 &&
         !(plyr_pdata->styles[index] && plyr_pdata->styles[index]->style_word == STYLE_WORD_PUSH))
    ++index;
  // Only styles 0 and 1 are searched, so an index of 2 means neither has the push word.
  if (index == 2) jump_sleep(j_exit, 0.0f);
  drone_ai_force_change_style(ai, index);
  if (plyr_pdata->active_style != index) jump_sleep(j_exit, 0.0f);
  const style_table_row* table = plyr_pdata->active_moveset->style_table.get();
  // This points into the active style's table and is no copy, so it must be taken after the style
  // change.
  ai->chosen_move = table ? &table->push : nullptr;
  jump_sleep(drone_ai_perform_script_attack, 0.0f);
}

f32 drone_ai_perform_knockdown() {
  DroneAI* ai = my_drone_ai();
  if (!drone_ai_fighter_ready(plyr_pdata)) jump_sleep(j_exit, 0.0f);
  switch_to_style_with(ai, CAT_KNOCKDOWN);
  // Drawn from the active moveset, so the switch above has to come first.
  const drone_move_entry* move =
      get_random_fightstyle_attack(plyr_pdata->active_moveset, CAT_KNOCKDOWN, 0);
  if (!move) jump_sleep(j_exit, 0.0f);
  // The move runs to its end in this process, so the record is done with first.
  ai->evading = 0;
  if (!am_i_airborn()) {
    pre_attack_chores();
    // The low-attack state has to be in place before the dispatch starts the move.
    if (is_low_attack_entry(plyr_pdata->active_moveset, move)) set_my_state(STATE_ATTACK_DOWN);
    if (move->kind != STYLE_KIND_HIS_SCRIPT) dispatch_style_entry(plyr_pdata, *move);
  }
  jump_sleep(j_exit, 0.0f);
}

f32 drone_walk_backwards_with_jexit() {
  // keep_going is 1, so even the 10-tick choice may play its first step to the end.
  drone_walk_FB_true(always_false, 10 * (1 + s32(randu0(3))), 0, 1);
  jump_sleep(j_exit, 0.0f);
}

f32 drone_ai_avoid_danger_area_now() {
  DroneAI* ai = my_drone_ai();
  // Cleared up front, since the paths below leave by a jump.
  ai->avoid_danger_request = 0;
  if (drone_ai_clearance_behind() > ROOM_TO_BACK_OFF) {
    if (ai->distance_sq < DANGER_NEAR_SQ) {
      // The second roll is made only when the first fails: 35% side-step, then 40% of the other
      // 65%, or 26%, dash back, and the remaining 39% walk back.
      if (randu0(100) < 35) jump_sleep(side_step_to_center_with_jexit, 0.0f);
      if (randu0(100) < 40) jump_sleep(dash_back_with_jexit, 0.0f);
      jump_sleep(drone_walk_backwards_with_jexit, 0.0f);
    }
    // Farther off than about 3.8 units there is no need to back away: 85% side-step, and the other
    // 15% fall through to the jump at him.
    if (randu0(100) >= 15) jump_sleep(side_step_to_center_with_jexit, 0.0f);
  } else if (ai->danger_zone == 1) {
    jump_sleep(side_step_to_center_with_jexit, 0.0f);
  }
  jump_towards_opponent();
  jump_sleep(j_exit, 0.0f);
}
