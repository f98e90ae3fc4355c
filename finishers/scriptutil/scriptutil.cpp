// scriptutil.cpp -- the fight-script utilities: counters and answers, the fighter's motion, the
// geometry about the arena's centre, gated effect resumes and gushers, the arena's landing routine.

#include "finishers/scriptutil/scriptutil.h"

#include <cmath>
#include <cstring>

#include "arenas/bgnd/bgnd.h"
#include "combat/motion/motion.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"

namespace {

// Shares the collision_result field with COLLISION_NONE, so get_collision_result can return it.
constexpr s32 COLLISION_DONT_CARE = 3;
constexpr pfx_field_id kEmitterPosition = pfx_field_id(0x202);

bool online() { return (g_game_info.flags[4] & GI4_ONLINE) != 0; }
// Any side other than 1 means the first fighter, so the index stays within 0 and 1.
rvobj* side_obj(s32 side) { return g_game_info.players[side == 1 ? 1 : 0].obj; }
rvpdata_plyr* side_record(s32 side) { return g_game_info.players[side == 1 ? 1 : 0].pdata; }

}  // namespace

// ---- Counters and answers ----------------------------------------------------------------------

void increment_taunts_performed() {
  if (plyr_pdata) ++plyr_pdata->taunt_count;
}
s32 get_taunts_performed() { return plyr_pdata ? plyr_pdata->taunt_count : 0; }
s32 is_reaction_xfer_him_allowed() { return online() ? 0 : 1; }
s32 is_local_plyr() { return 1; }
f32 get_adjusted_speed(f32 speed, f32) { return speed; }
s32 get_current_bgnd() { return g_game_info.bgnd.bgnd_row; }
s32 get_collision_result() { return plyr_pdata ? plyr_pdata->collision_result : COLLISION_NONE; }
void clear_collision_result() {
  if (plyr_pdata) plyr_pdata->collision_result = COLLISION_NONE;
}
void collision_result_dont_care() {
  if (plyr_pdata) plyr_pdata->collision_result = COLLISION_DONT_CARE;
}

// ---- Motion ------------------------------------------------------------------------------------

void plyr_set_vel_xz_y(f32 speed, f32 vy) {
  if (!plyr_obj) return;
  // Heading 0 points along +z, giving (0, vy, speed). vy is used as given, not scaled by speed.
  const RVVECTOR v = {std::sin(plyr_obj->ang.y) * speed, vy, std::cos(plyr_obj->ang.y) * speed};
  obj_set_pos_vel(plyr_obj, &v);
}

void plyr_scale_pos_vel(f32 x, f32 y, f32 z) {
  if (!plyr_obj) return;
  plyr_obj->pos_vel.x *= x;
  plyr_obj->pos_vel.y *= y;
  plyr_obj->pos_vel.z *= z;
}

void plyr_set_gravity(f32 g) {
  if (!plyr_obj) return;
  plyr_obj->gravity = g;
  plyr_obj->motion |= RVOBJ_GRAVITY;
  plyr_obj->behaviour |= RVOBJ_GROUNDED;
}

void rvh_plyr_stop(s32 side) {
  rvobj* obj = side_obj(side);
  if (!obj) return;
  // Only the gravity bit is cleared; RVOBJ_GROUNDED, which plyr_set_gravity sets, stays on.
  obj->motion &= u8(~RVOBJ_GRAVITY);
  obj->gravity = 0.0f;
  obj->pos_vel = {};
}

void rvh_set_plyr_to_center_ang_offset(s32 side, f32 offset) {
  rvobj* obj = side_obj(side);
  if (!obj || (obj->pos.x == 0.0f && obj->pos.z == 0.0f)) return;
  RVVECTOR u;
  unit_xz(&u, &obj->pos);
  // Negating the outward direction makes it point at the origin, in the same sin/cos heading
  // convention as plyr_set_vel_xz_y. At (5, 0, 0) with offset 0 the heading is about -pi/2, which
  // faces -x.
  obj->ang.y = norm_angle(std::atan2(-u.x, -u.z) + offset);
  obj->motion |= RVOBJ_ANG_CHANGED;
}

// ---- Geometry ----------------------------------------------------------------------------------

f32 fast_inv_sqrt(f32 x) {
  if (x <= 0.0f) return 0.0f;
  u32 bits;
  std::memcpy(&bits, &x, sizeof bits);
  // Halving and negating the exponent through the bits gives a first estimate: for x = 4 about
  // 0.483, where the exact answer is 0.5.
  bits = 0x5f3759dfu - (bits >> 1);
  f32 y;
  std::memcpy(&y, &bits, sizeof y);
  const f32 half = 0.5f * x;
  // Each Newton step shrinks the error: for x = 4 the estimate goes from 0.483 to about 0.4992,
  // then to about 0.5.
  y = y * (1.5f - half * y * y);
  y = y * (1.5f - half * y * y);
  return y;
}

void unit_xz(RVVECTOR* d, const RVVECTOR* v) {
  // Height is left out of the length: (3, 9, 4) has k near 0.2 and gives about (0.6, 0, 0.8). A
  // zero length gives k = 0, so there is no division to guard.
  const f32 k = fast_inv_sqrt(v->x * v->x + v->z * v->z);
  *d = {v->x * k, 0.0f, v->z * k};
}

f32 rvh_get_victim_to_tr_dot(s32 which) {
  rvobj* victim = which == 0 ? side_obj(1) : side_obj(0);
  rvobj* attacker = which == 0 ? side_obj(0) : side_obj(1);
  if (!victim || !attacker) return 0.0f;
  RVVECTOR out, to, d;
  unit_xz(&out, &victim->pos);
  v3_sub_v3(&d, &attacker->pos, &victim->pos);
  unit_xz(&to, &d);
  // Near 1 when the attacker stands farther out on the victim's own line from the origin, near -1
  // when he stands on the origin's side. It is 0 if the victim is at the origin or both share a
  // ground position.
  return to.x * out.x + to.z * out.z;
}

f32 rvobj_pos_pos_dot_normal_xz(rvobj* a, rvobj* b, const RVVECTOR* v) {
  if (!a || !b || !v) return 0.0f;
  RVVECTOR d, u;
  v3_sub_v3(&d, &b->pos, &a->pos);
  unit_xz(&u, &d);
  // v is not normalised, so the result scales with its ground-plane length; v.y is ignored.
  return u.x * v->x + u.z * v->z;
}

void rvh_bgnd_cam_offset_away(f32 distance, f32 height) {
  rvobj* victim = camera_get_victim();
  if (!victim || (victim->pos.x == 0.0f && victim->pos.z == 0.0f)) return;
  RVVECTOR u;
  unit_xz(&u, &victim->pos);
  // A victim at (3, 0, 4) with distance 10 and height 2 gives an offset of about (6, 2, 8).
  camera_set_movement_offset_explicit(u.x * distance, height, u.z * distance);
}

// ---- Effects and blood -------------------------------------------------------------------------

void resume_effect_at_obj_bid(rvobj* obj, s32 bone, fx_handle handle, s32 mode, s32 gate) {
  // Any gate value other than 1 skips the blood check.
  if (gate == 1 && !blood_level_reaches(BLOOD_ROW_SCRIPTS)) return;
  pfx* effect = find_pfx_by_handle(handle);
  if (!effect || !obj) return;
  if (mode == 1) {
    // Mode 1 samples the bone once and binds nothing here, unlike the other modes.
    RVVECTOR at;
    get_bone_world_pos(obj, bone, &at);
    fx_set_param_v3(handle, kEmitterPosition, at.x, at.y, at.z);
  } else if (mode == 3) {
    pfx_bind_emitter_to_obj_bone(effect, obj, bone);
  } else {
    pfx_bind_emitter_to_obj(effect, obj, false);
  }
  // By now the emitter has its new place or binding, so the reset and resumed emission start from
  // there.
  fx_reset(handle);
  fx_resume_emit(handle);
}

void resume_effect_at_plyr_num_bid(s32 player, s32 bone, fx_handle handle, s32 mode, s32 gate) {
  const rvpdata_plyr* first = g_game_info.players[0].pdata;
  // A number that does not match the first record, or a missing first record, selects the second
  // fighter.
  rvobj* obj = first && player == first->plyr_num ? side_obj(0) : side_obj(1);
  resume_effect_at_obj_bid(obj, bone, handle, mode, gate);
}

gusher_rec* rvh_start_gusher(s32 side, s32 bone, f32 dx, f32 dy, f32 dz, f32 ox, f32 oy, f32 oz) {
  if (!blood_level_reaches(BLOOD_ROW_SCRIPTS)) return nullptr;
  const RVVECTOR direction = {dx, dy, dz}, offset = {ox, oy, oz};
  gusher_rec* g =
      start_gusher(heart_beat, side_record(side), side_obj(side), bone, &offset, &direction);
  // Linked without ownership, so being on gusher_list does not make the list the gusher's owner.
  if (g) rv_insert_no_own(&g->hdr, &gusher_list);
  return g;
}

void rvh_victim_bleed(s32 side, s32 location) {
  // The fighter's own record fills both record parameters; the opponent's is not passed.
  if (rvpdata_plyr* record = side_record(side)) plyr_bleed_large_ext(record, location, record);
}

// ---- The arena ---------------------------------------------------------------------------------

void check_bgnd_effect() {
  if (g_game_info.bgnd.bgnd_row != LANDING_EFFECT_ARENA ||
      get_mode_of_play() == LANDING_EFFECT_SKIPPED_MODE)
    return;
  cmo* script = g_game_info.bgnd.bgnd_script.get();
  if (!script) return;
  // Made only after the early exits, and kept in scope until the routine has run, because setup
  // and execution both need the fresh interpreter state.
  fresh_cmdscript fresh;
  if (!fresh.state) return;
  cmdscript_setup_execution(script, LANDING_EFFECT_ROUTINE);
  cmdscript_execute(script);
}
