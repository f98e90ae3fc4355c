// flying.cpp -- the six flying attacks of a jump: the wind-up, the attack frames tested against the
// opponent, the pause in the air after a contact, the fall and the landing into the stance.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "scene/light/light.h"

namespace {

constexpr s32 TRIAL_COUNT_FLYING_ATTACK = 22, TRIAL_COUNT_ATTACK = 5;
constexpr u32 FLYING_ANIM_FLAGS = ANIM_MODE_HOLD | ANIM_ROOT_STILL;
constexpr f32 FLYING_BLEND = 0.1f;
constexpr f32 FLYING_DAMAGE = 0.1f;
constexpr s32 AIR_PAUSE_TICKS = 5;
constexpr f32 AIR_PAUSE_SPEED = 0.5f;
constexpr f32 LANDING_HEIGHT = 1.0f;  // the object's height over the floor below which he lands
constexpr f32 LANDING_SPEED = 1.33f, LANDING_FRAME = 15.0f;
constexpr s32 VOICE_ROW_ATTACK = 0;

// One flying attack's values.
struct flying_attack {
  bool early;
  rvproc_entry* late;  // the late form an early one falls back to
  s32 animation;       // shared_ani index
  s32 reaction;
  s32 region;
  f32 speed;
  bool voice;
  s32 swing;  // hit row
  f32 wind_up_frame, attack_frame;
  f32 pause_frame, pause_gravity;
  f32 after_pause_speed;  // 0: left as it is
  s32 after_pause_hold;   // ticks the pose is held after the pause
  f32 follow_frame;       // 0: none
  f32 end_frame;          // 0: the animation's own
  f32 fall_speed;
};

bool alive() { return plyr_pdata && plyr_obj; }

bool has_gravity(const rvobj* obj) { return (obj->motion & RVOBJ_GRAVITY) && obj->gravity != 0.0f; }

f32 height_over_floor(const rvobj* obj) { return obj->pos.y - g_game_info.bgnd.ground_height; }

bool should_land() {
  const rvobj* obj = plyr_obj;
  return !obj || height_over_floor(obj) < LANDING_HEIGHT || !(obj->motion & RVOBJ_GRAVITY);
}

f32 frame_now() { return plyr_anim_pdata ? plyr_anim_pdata->cur.frame : 0.0f; }

// One frame: advance and pose, then a tick's sleep.
void step_frame() {
  ani_1_frame();
  rvproc_sleep(1.0f);
}

[[noreturn]] void land() {
  player_feet_land_chores();
  init_ground_move();
  stop_me();
  if (anim_script* landing = shared_ani[SHARED_ANI_FLYING_LANDING].get()) {
    blend_to_ani(landing, ANIM_MODE_HOLD, FLYING_BLEND);
    set_ani_speed(LANDING_SPEED);
    ani_to_frame_x(LANDING_FRAME);
  }
  if (rvobj* obj = plyr_obj) {
    obj->motion |= RVOBJ_POS_CHANGED;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
  set_my_state(STATE_STANCE);
  jump_sleep(p_blend_to_stance_in_10, 0.0f);
}

// Steps to the frame a tick at a time, landing at once whenever he is low or without gravity.
void step_to_with_landing(f32 frame) {
  while (alive() && frame_now() < frame) {
    step_frame();
    if (should_land()) land();
  }
}

[[noreturn]] void run(const flying_attack& a) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) rvproc_die();
  if (a.early && his_pdata && (his_pdata->state & STATE_HIT)) jump_sleep(a.late, 0.0f);

  me->own_attack_reaction = a.reaction;
  init_air_move_no_aniproc();
  SERVICE(stance_services, trial_increment_state_value)
  (me->plyr_num, TRIAL_COUNT_FLYING_ATTACK, 0);
  SERVICE(stance_services, trial_increment_state_value)(me->plyr_num, TRIAL_COUNT_ATTACK, 0);
  set_my_state(STATE_FLYING_ATTACK);
  set_my_current_switch_to_newest();

  share_my_attack_info(a.wind_up_frame, a.speed);
  ani_no_pos();
  if (anim_script* anim = shared_ani[a.animation].get())
    blend_to_ani(anim, FLYING_ANIM_FLAGS, FLYING_BLEND);
  set_ani_speed(a.speed);
  set_ani_weight(1.0f);
  if (a.voice) random_voice(VOICE_ROW_ATTACK);
  random_hit(a.swing);

  // The wind-up: the late forms stop short when the fall ends.
  if (a.early) {
    ani_to_frame_x(a.wind_up_frame);
  } else {
    while (alive() && frame_now() < a.wind_up_frame && plyr_obj->gravity != 0.0f) step_frame();
  }
  if (!alive()) rvproc_die();

  start_plyr_attack(0.0f);
  while (alive() && frame_now() < a.attack_frame) {
    if (plyr_pdata->collision_result == COLLISION_NONE && collision_2(a.region, 1.0f, 0.0f)) {
      stop_me();
      set_collision_made_flag();
      reaction_xfer_him(a.reaction, BLOCK_STANDING, FLYING_DAMAGE);
    }
    step_frame();
    if (should_land()) land();
  }
  if (!alive()) rvproc_die();

  if (plyr_pdata->collision_result != COLLISION_NONE)
    air_collision_pause(AIR_PAUSE_TICKS, a.pause_frame, a.pause_gravity);
  if (a.after_pause_speed != 0.0f) set_ani_speed(a.after_pause_speed);
  if (a.after_pause_hold) rvproc_sleep(f32(a.after_pause_hold));
  if (a.follow_frame != 0.0f) step_to_with_landing(a.follow_frame);

  if (rvobj* obj = plyr_obj) obj->motion |= RVOBJ_GRAVITY;
  if (a.end_frame != 0.0f) set_anim_hiframe(a.end_frame);
  set_ani_speed(a.fall_speed);
  while (alive() && height_over_floor(plyr_obj) > LANDING_HEIGHT && has_gravity(plyr_obj))
    step_frame();
  if (!alive()) rvproc_die();
  land();
}

// clang-format off
const flying_attack kPunch = {false, nullptr, SHARED_ANI_FLYING_PUNCH, 0x2b, 7, 0.75f, true, 7,
                              7, 10, 12, -0.01f, AIR_PAUSE_SPEED, 2, 13, 0, 1.0f};
const flying_attack kPunchEarly = {true, j_flying_punch, SHARED_ANI_FLYING_PUNCH, 0x2b, 7, 0.5f,
                                   true, 7, 8, 11, 12, -0.01f, AIR_PAUSE_SPEED, 0, 0, 0, 0.5f};
const flying_attack kKick = {false, nullptr, SHARED_ANI_FLYING_KICK_BIG, 0x32, 13, 0.75f, true, 8,
                             7, 10, 12, -0.01f, AIR_PAUSE_SPEED, 0, 13, 20, 1.0f};
const flying_attack kKick1Early = {true, j_flying_kick, SHARED_ANI_FLYING_KICK_BIG, 0x32, 13, 0.5f,
                                   true, 8, 10, 12, 13, -0.02f, AIR_PAUSE_SPEED, 0, 0, 0, 0.5f};
const flying_attack kKick2 = {false, nullptr, SHARED_ANI_FLYING_KICK, 0x36, 8, 0.75f, false, 7,
                              8, 11, 12, -0.02f, 0.0f, 0, 14, 0, 0.75f};
const flying_attack kKick2Early = {true, j_flying_kick2, SHARED_ANI_FLYING_KICK, 0x36, 8, 0.5f,
                                   false, 7, 10, 12, 13, -0.02f, AIR_PAUSE_SPEED, 0, 0, 0, 0.5f};
// clang-format on

}  // namespace

f32 j_flying_punch() { run(kPunch); }
f32 j_flying_kick() { run(kKick); }
f32 j_flying_kick2() { run(kKick2); }
f32 j_flying_punch_early() { run(kPunchEarly); }
f32 j_flying_kick1_early() { run(kKick1Early); }
f32 j_flying_kick2_early() { run(kKick2Early); }
