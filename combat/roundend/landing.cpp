// landing.cpp -- the launch timed to land on a frame, the waits for the landing, the chores of a
// hit's start and of a landing, and the combo message that closes a combo.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend_local.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/round/round.h"

namespace {

// The fall of wait_for_backland.
constexpr f32 BACKLAND_GRAVITY = -0.01f, BACKLAND_VELOCITY_Y = -0.1f;

void kill_movement() { SERVICE(combat_anim_services, kill_movement_proc)(plyr_pdata); }

void zero_motion() {
  if (rvobj* obj = plyr_obj) {
    obj->pos_vel = {0.0f, 0.0f, 0.0f};
    obj->gravity = 0.0f;
  }
}

void sounds_and_shake(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude) {
  if (sound_1 != 0) snd_req(sound_1);
  if (sound_2 != 0) snd_req(sound_2);
  if (shake_ticks != 0.0f) shake_camera(s32(shake_ticks), amplitude);
}

}  // namespace

void launch_me_up(f32 velocity_y, f32 gravity) {
  rvobj* obj = plyr_obj;
  if (!obj) return;
  obj->pos_vel.y = velocity_y;
  obj->gravity = gravity;
  obj->motion |= RVOBJ_GRAVITY;
  obj->behaviour |= RVOBJ_GROUNDED;
}

f32 launch_land_ticks(f32 v, f32 g, f32 h) {
  // Without gravity the fall never ends: the shortest time, as a time below a tick gives.
  if (g == 0.0f) return 1.0f;
  f32 d = v * v - 2.0f * g * h;
  if (d < LAUNCH_MIN_DISCRIMINANT) d = LAUNCH_MIN_DISCRIMINANT;
  const f32 s = std::sqrt(d);
  const f32 t1 = (s - v) / g, t2 = (-s - v) / g;
  return t1 < 0.0f || (t2 > 0.0f && t2 < t1) ? t2 : t1;
}

void launch_n_land_ani(anim_script* anim, s32 sound, f32 launch_frame, f32 launch_speed,
                       f32 land_frame, f32 velocity_y, f32 gravity, f32 blend) {
  if (rvpdata_anim* s = plyr_anim_pdata) {
    s->cur.flags |= ANIM_ROOT_STILL;
    transition_to_anim_script(s, anim, ANIM_ROOT_STILL | ANIM_MODE_HOLD, blend);
  }
  sleep_ticks(1);
  if (launch_frame != 0.0f) {
    set_ani_speed(launch_speed);
    ani_to_frame_x(launch_frame);
    set_ani_speed(1.0f);
  }
  launch_me_up(velocity_y, gravity);
  if (rvobj* obj = plyr_obj) {
    const f32 h = obj->pos.y - LAUNCH_FEET_OFFSET - obj->ground_y;
    f32 t = launch_land_ticks(velocity_y, gravity, h);
    if (t < 1.0f) t = 1.0f;
    set_ani_speed((land_frame - launch_frame) / t);
  }
  ani_to_frame_x(land_frame);
  wait_to_land();
  land_chores(sound, 0, 0.0f, 0.0f);
}

void wait_for_backland() {
  if (rvobj* obj = plyr_obj) {
    obj->motion |= RVOBJ_GRAVITY;
    obj->gravity = BACKLAND_GRAVITY;
    obj->pos_vel.y = BACKLAND_VELOCITY_Y;
  }
  // The object is read afresh after every sleep: it may go while he falls.
  while (plyr_obj && (plyr_obj->motion & RVOBJ_GRAVITY)) sleep_ticks(1);
  kill_movement();
  zero_motion();
  init_ground_move();
}

void match_my_ypos_with_his() {
  if (plyr_obj && his_obj) plyr_obj->pos.y = his_obj->pos.y;
}

void hit_START_chores(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude) {
  kill_movement();
  zero_motion();
  sounds_and_shake(sound_1, sound_2, shake_ticks, amplitude);
}

void land_chores(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude) {
  SERVICE(combat_cmds_services, wall_eligible_off)();
  tightrope_restrictions_on();
  kill_movement();
  zero_motion();
  if (plyr_obj) plyr_obj->behaviour |= RVOBJ_PULL_DOWN | RVOBJ_GROUNDED;
  sounds_and_shake(sound_1, sound_2, shake_ticks, amplitude);
  check_for_combo_message();
}

void check_for_combo_message() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  if (me->combo_count >= COMBO_TEXT_HITS ||
      (me->combo_count == 2 && me->combo_damage > COMBO_TEXT_TWO_HIT_DAMAGE))
    show_damage_text(running_p1() ? 1 : 0, me->combo_count, s32(me->combo_damage * 100.5f));
  SERVICE(roundend_services, trial_register_combo)(me->plyr_num, me->combo_count, me->combo_damage);
  me->hit_count = me->air_hit_count = me->combo_count = 0;
  me->combo_damage = 0.0f;
}
