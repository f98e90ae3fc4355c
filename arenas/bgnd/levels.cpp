// levels.cpp -- what an arena script does with its levels' floors and its fighters: the move to a
// level's start places, the ground planes, the current fighter's gravity, and the floor switches.

#include "arenas/bgnd/bgnd.h"

#include "combat/motion/motion.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "scene/shadow/shadow.h"

namespace {

// The number is not checked here, so callers must pass 0 or 1.
plyr_info_struct& player(s32 n) { return g_game_info.players[n]; }

}  // namespace

// Holds both fighters by a flag, places them, sleeps 4 ticks and lifts the hold again. It sleeps,
// so it must be called from a process. Without a level row the placing is skipped, but the hold
// and the sleep still happen.
void bgnd_move_plyrs_to_initial_pos() {
  const bgnd_level_row* level = bgnd_level();
  u8 saved[2] = {};
  for (s32 n = 0; n < 2; ++n) {
    if (rvpdata_plyr* record = player(n).pdata.get()) {
      // The whole flag byte is kept, so a fighter who was already held before the move is still
      // held after it.
      saved[n] = record->flags;
      record->flags |= PLYR_HELD_BY_HAZARD;
    }
    if (rvobj* obj = player(n).obj.get()) {
      // These two object bits are not put back at the end of the move; bgnd_restore_player is what
      // clears RVOBJ_OFF_LINE.
      obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
      obj->extra |= RVOBJ_OFF_LINE;
    }
  }
  // The fighters face each other along the level's fighting line, on its floor.
  constexpr f32 HEADING[2] = {RV_PI * 0.5f, -RV_PI * 0.5f};
  for (s32 n = 0; n < 2 && level; ++n)
    if (rvobj* obj = player(n).obj.get()) {
      RVVECTOR pos = level->start[n].pos;
      // The row's own height is replaced by the current ground height, so a script that changes
      // the floor has to call bgnd_force_ground_to before this move.
      pos.y = g_game_info.bgnd.ground_height;
      const RVVECTOR angles = {0.0f, HEADING[n], 0.0f};
      move_player(obj, &pos, &angles);
    }
  force_midpoint_calculation_update = 1;
  rvproc_sleep(4.0f);
  for (s32 n = 0; n < 2; ++n)
    if (rvpdata_plyr* record = player(n).pdata.get()) record->flags = saved[n];
}

// Moves the shadow along with the ground height and ignores numbers other than 0 and 1.
// bgnd_force_plyr_ground_plane differs on both points: it leaves the shadow alone and takes any
// number but 1 as player 0.
void bgnd_set_player_shadow_ground_plane(s32 n, f32 h) {
  if (n != 0 && n != 1) return;
  rvobj* obj = player(n).obj.get();
  if (!obj) return;
  obj->ground_y = h;
  shadow_set_new_ground_plane(player(n).pdata.get(), obj, h);
}

void bgnd_force_plyr_ground_plane(s32 n, f32 h) {
  if (rvobj* obj = player(n == 1 ? 1 : 0).obj.get()) obj->ground_y = h;
}

void bgnd_force_ground_to(f32 h) { g_game_info.bgnd.ground_height = h; }

// Works on the fighter whose process is running, not on a player number.
void bgnd_set_plyr_gravity(f32 g) {
  rvobj* obj = plyr_pdata ? as_rvobj(item_check(&plyr_pdata->obj)) : nullptr;
  if (!obj) return;
  obj->gravity = g;
  obj->motion |= RVOBJ_GRAVITY;
}

// The bit means clean, so dirt is allowed by clearing it.
void bgnd_allow_dirty_floor() { g_game_info.bgnd.floor_bytes[0] &= u8(~BGND_FLOOR_CLEAN); }
void bgnd_clean_up_floor() { g_game_info.bgnd.floor_bytes[0] |= BGND_FLOOR_CLEAN; }

// ---- Launching a fighter -----------------------------------------------------------------------

void bgnd_launch_plyr_up_and_forward(s32 force, f32 ground, f32 gravity, f32 vy, f32 speed,
                                     f32 decay, s32 decay_ticks) {
  rvobj* obj = plyr_pdata ? as_rvobj(item_check(&plyr_pdata->obj)) : nullptr;
  if (!obj) return;
  obj->ground_y = ground;
  obj->gravity = gravity;
  obj->motion |= RVOBJ_GRAVITY | RVOBJ_POS_VEL;
  // Only the vertical velocity is replaced here; forward motion comes from force_forward, and only
  // when both force and speed are nonzero.
  obj->pos_vel.y = vy;
  if (force && speed != 0.0f) force_forward(0, decay_ticks, speed, decay);
}

// Answers 1 while the opponent of the recorded collider still has a movement process, or while the
// other object still has its gravity bit set, as a launch sets it.
s32 bgnd_launch_plyr_up_and_forward_running() {
  const bgnd_collision_info& c = g_game_info.bgnd.collision_info;
  const rvpdata_plyr* collider = c.collider_pdata.get();
  rvpdata_plyr* opp = collider ? collider->his_pdata : nullptr;
  if (opp && item_check(&opp->movement)) return 1;
  const rvobj* other = c.other_obj.get();
  return other && (other->motion & RVOBJ_GRAVITY) ? 1 : 0;
}

void bgnd_restore_player() {
  if (!plyr_pdata) return;
  SERVICE(stance_services, back_to_normal)();
  if (rvobj* obj = as_rvobj(item_check(&plyr_pdata->obj))) {
    obj->behaviour &= u8(~RVOBJ_TIGHTROPE);
    obj->extra &= u8(~RVOBJ_OFF_LINE);
  }
  plyr_pdata->flags &= u8(~PLYR_HELD_BY_HAZARD);
}
