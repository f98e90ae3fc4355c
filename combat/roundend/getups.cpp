// getups.cpp -- a fighter on the floor: the stay-down rule, the ten get-ups by floor pose, the
// roll-up checks that scripts poll while he lies, and the crouch from the back.

#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/roundend/roundend_local.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/pads/pads.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"

namespace {

// One get-up: its floor pose, its shared animation (the second when the animation is mirrored, or
// -1 for none) and whether it gives a character the chance of a random sound.
struct getup {
  s32 pose;
  s32 anim, mirrored_anim;
  bool sound_check;
};

constexpr getup kBack6 = {1, SHARED_ANI_GETUP_BACK_6, -1, true};
constexpr getup kBack12 = {2, SHARED_ANI_GETUP_BACK_12, -1, true};
constexpr getup kBack3 = {3, SHARED_ANI_GETUP_BACK_3, SHARED_ANI_GETUP_BACK_9, false};
constexpr getup kFront12 = {4, SHARED_ANI_GETUP_FRONT_12, -1, true};
constexpr getup kSit6 = {5, SHARED_ANI_GETUP_SIT_6, -1, false};
constexpr getup kSit12 = {6, SHARED_ANI_GETUP_SIT_12, -1, false};
constexpr getup kFront4 = {7, SHARED_ANI_GETUP_FRONT_4, SHARED_ANI_GETUP_FRONT_10, false};
constexpr getup kFront6 = {8, SHARED_ANI_GETUP_FRONT_6, -1, true};
constexpr getup kFront10 = {9, SHARED_ANI_GETUP_FRONT_10, -1, false};

// The get-up's animation starts: blended in, a tick's sleep, the get-up's speed.
void start_getup_animation(s32 anim) {
  tightrope_restrictions_on();
  blend_to_ani(shared(anim), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(GETUP_SPEED);
}

[[noreturn]] void stay_down(s32 pose) {
  if (plyr_pdata) plyr_pdata->getup_word = pose;
  continue_in(j_stay_down_dead);
}

[[noreturn]] void get_up(const getup& g) {
  if (stay_down_check()) stay_down(g.pose);
  if (g.sound_check) SERVICE(roundend_services, in_fight_random_snd_check)();
  const bool mirrored = plyr_anim_pdata && (plyr_anim_pdata->cur.flags & ANIM_MIRROR);
  start_getup_animation(mirrored && g.mirrored_anim >= 0 ? g.mirrored_anim : g.anim);
  continue_in(p_blend_to_stance_in_10);
}

bool is_computer() { return plyr_pdata && plyr_pdata->computer_controlled; }

bool held(s32 row) { return plyr_pdata && check_switch(plyr_pdata->switch_record, row); }

// The stick away from the opponent on the screen.
bool back_held() { return held(screen_side(plyr_obj, his_obj) < 0.0f ? ROW_LEFT : ROW_RIGHT); }

// Step 1 and 2 of the roll-up checks: false when the fighter stays; for the computer, the roll it
// chooses (0 to 2), or -1 for none.
bool may_roll() { return !stay_down_check() && !i_am_dead(); }
s32 computer_roll() {
  if (SERVICE(stance_services, drone_ai_should_roll)(0) == 0) return -1;
  return s32(randu0(3));
}

[[noreturn]] void face_and_ass_rollup() {
  face_opponent_now();
  init_ground_move();
  continue_in(j_ass_rollup);
}

}  // namespace

s32 stay_down_check() {
  const bool dead = i_am_dead();
  if (match_decided()) {
    if (!dead) return 0;
    if (rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT &&
        SERVICE(roundend_services, rv_chess_should_i_fall_down)() == 1)
      return 1;
    if (plyr_pdata && plyr_pdata->state == STATE_DIZZY) return 1;
    return f_endstrike_finished ? 1 : 0;
  }
  if (!dead) return 0;
  if (plyr_obj) plyr_obj->pos_vel = {0.0f, 0.0f, 0.0f};
  return 1;
}

f32 j_getup_back_9() {
  if (i_am_dead()) stay_down(0);
  start_getup_animation(SHARED_ANI_GETUP_BACK_9);
  ani_to_blend_frame(10.0f);
  continue_in(p_blend_to_stance_in_10);
}
f32 j_getup_back_6() { get_up(kBack6); }
f32 j_getup_back_12() { get_up(kBack12); }
f32 j_getup_back_3() { get_up(kBack3); }
f32 j_getup_front_12() { get_up(kFront12); }
f32 j_getup_sit_6() { get_up(kSit6); }
f32 j_getup_sit_12() { get_up(kSit12); }
f32 j_getup_front_4() { get_up(kFront4); }
f32 j_getup_front_6() { get_up(kFront6); }
f32 j_getup_front_10() { get_up(kFront10); }

void front_rollup_check() {
  if (!may_roll()) return;
  if (is_computer()) {
    switch (computer_roll()) {
      case 0: continue_in(front_rollup);
      case 1: continue_in(j_front_roll_left);
      case 2: continue_in(j_front_roll_right);
      default: return;
    }
  }
  if (back_held()) continue_in(front_rollup);
  if (held(ROW_UP)) continue_in(j_front_roll_left);
  if (held(ROW_DOWN)) continue_in(j_front_roll_right);
}

void back_rollup_check() {
  if (!may_roll()) return;
  if (is_computer()) {
    switch (computer_roll()) {
      case 0: continue_in(j_ass_rollup);
      case 1: continue_in(j_back_rollup_IN);
      case 2: continue_in(j_back_rollup_OUT);
      default: return;
    }
  }
  if (held(ROW_DOWN)) {
    if (held(ROW_LEFT) || held(ROW_RIGHT)) continue_in(back_to_crouch);
    continue_in(j_back_rollup_OUT);
  }
  if (back_held()) continue_in(j_ass_rollup);
  if (held(ROW_UP)) continue_in(j_back_rollup_IN);
}

void back_rollup_check_reverse() {
  if (!may_roll()) return;
  if (is_computer()) {
    switch (computer_roll()) {
      case 0: face_and_ass_rollup();
      case 1: continue_in(j_back_rollup_IN);
      case 2: continue_in(j_back_rollup_OUT);
      default: return;
    }
  }
  if (back_held()) face_and_ass_rollup();
  if (held(ROW_UP)) continue_in(j_back_rollup_IN);
  if (held(ROW_DOWN)) continue_in(j_back_rollup_OUT);
}

s32 is_fast_getup() {
  if (i_am_dead()) return 0;
  if (is_computer()) return SERVICE(stance_services, drone_ai_should_roll)(0) == 1 ? 1 : 0;
  return back_held() || held(ROW_UP) ? 1 : 0;
}

f32 back_to_crouch() {
  SERVICE(combat_cmds_services, force_away)(10, 6, 0.05f, 0.8f);
  blend_to_ani(shared(SHARED_ANI_GETUP_BACK_6), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(1.5f);
  ani_to_frame_x(12.0f);
  anim_script* crouch = plyr_pdata && plyr_pdata->active_moveset
                            ? plyr_pdata->active_moveset->anims[STYLE_ANIM_CROUCH].get()
                            : nullptr;
  blend_to_ani(crouch, ANIM_MODE_LOOP, 0.1f);
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  init_ground_move();
  sleep_ticks(1);
  continue_in(joy_duck_loop);
}
