// motion.cpp -- the velocity verbs, the launch timed to its land frame, the wait for the landing
// and the landing chores.

#include "combat/motion/motion.h"

#include <cfloat>
#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "scene/anim/rv_anim.h"

SERVICE_TABLE_DEFINE(motion_services, MOTION_SERVICES, combat_motion);

namespace {

// The footstep and the voice of a landing on the feet.
constexpr s32 LAND_FOOT = 1;
constexpr s32 VOICE_GROUP_LAND = 10;

void kill_movement() { SERVICE(combat_anim_services, kill_movement_proc)(plyr_pdata); }

void zero_velocity(rvobj* obj) {
  obj->pos_vel = {0.0f, 0.0f, 0.0f};
  obj->gravity = 0.0f;
}

}  // namespace

void stop_me() {
  kill_movement();
  if (plyr_obj) zero_velocity(plyr_obj);
}

f32 xz_distance_between_players() {
  const rvobj* a = g_game_info.players[0].obj;
  const rvobj* b = g_game_info.players[1].obj;
  if (!a || !b) return FLT_MAX;
  const f32 dx = b->pos.x - a->pos.x, dz = b->pos.z - a->pos.z;
  return dx * dx + dz * dz;
}

void set_jump_towards_velocities() {
  RVVECTOR toward = {0.0f, 0.0f, 0.0f};
  uv_to_opponent(&toward);
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  rvobj* obj = plyr_obj;
  if (!obj) return;
  obj->pos_vel.x = JUMP_TOWARDS_SPEED * toward.x;
  obj->pos_vel.z = JUMP_TOWARDS_SPEED * toward.z;
  obj->pos_vel.y = JUMP_TOWARDS_VELOCITY_Y;
  obj->gravity = JUMP_TOWARDS_GRAVITY;
}

f32 flight_ticks(f32 velocity_y, f32 gravity) {
  const f32 t = gravity != 0.0f ? std::fabs(2.0f * velocity_y / gravity) : 0.0f;
  return t < 1.0f ? 1.0f : t;
}

void setup_to_match_land_frame(f32 velocity_y, f32 gravity, f32 frames) {
  if (rvobj* obj = plyr_obj) {
    obj->pos_vel.y = velocity_y;
    obj->gravity = gravity;
  }
  if (plyr_anim_pdata) plyr_anim_pdata->cur.speed = frames / flight_ticks(velocity_y, gravity);
}

void wait_to_land() {
  if (plyr_obj) plyr_obj->behaviour |= RVOBJ_GROUNDED;
  // The current fighter is read afresh after every sleep: the object may go while he waits.
  while (plyr_obj && (plyr_obj->motion & RVOBJ_GRAVITY) && plyr_obj->gravity != 0.0f)
    rvproc_sleep(1.0f);
  kill_movement();
  if (rvobj* obj = plyr_obj) {
    zero_velocity(obj);
    obj->behaviour |= RVOBJ_GROUNDED;
  }
}

void player_feet_land_chores() {
  SERVICE(motion_services, dead_fighter_snd_chain_check)(plyr_pdata, 0, 4, 50);
  random_foot(LAND_FOOT);
  SERVICE(motion_services, check_bgnd_effect)();
  random_voice(VOICE_GROUP_LAND);
  SERVICE(motion_services, small_ground_fx)();
}
