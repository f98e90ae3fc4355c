// vector_pad.cpp -- the active sub-object that arena scripts move, turn, scale, hide and show,
// and the nine-vector pad they fill from the scene, combine and read back by component.

#include <bit>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/gxmath.h"
#include "scene/obj/rv_obj.h"

// Arena scripts work here on two pieces of shared state: one weak reference to a chosen
// sub-object, and this array of vectors addressed by index. A script picks the sub-object first;
// the verbs for it then write its fields and raise the matching motion or render bits, or do
// nothing when none is picked. Pad verbs pass their indices through one bounds check and write
// nothing when it refuses. Values enter the pad from the scene or from arguments, are combined in
// place, and leave as single components or as a fighter's new position and angles.
RVVECTOR g_bgnd_scratch_pad_vectors[SPAD_VECTOR_COUNT];

namespace {

// Held weakly: a sub-object that died with its object reads as none.
item active_sobj;

// A null stores no item, so a failed pick clears the earlier choice and later verbs cannot act on
// the wrong sub-object.
void set_active(rvsobj* sobj) { item_set(&active_sobj, sobj ? &sobj->hdr : nullptr); }

// The active sub-object, or null with a report naming the operation.
rvsobj* active(const char* op) {
  rvsobj* s = bgnd_active_sobj();
  if (!s) DEBUG_REPORT_ONCE("%s: no active sub-object\n", op);
  return s;
}

// Pad vector v, or null with a report when v lies outside the pad.
RVVECTOR* pad(s32 v, const char* op) {
  // The index is signed, so both ends are tested: with nine vectors, 0 and 8 pass while -1 and 9
  // are refused.
  if (v >= 0 && v < SPAD_VECTOR_COUNT) return &g_bgnd_scratch_pad_vectors[v];
  DEBUG_REPORT_ONCE("%s: pad vector %d outside 0 to %d\n", op, v, SPAD_VECTOR_COUNT - 1);
  return nullptr;
}

// Compares bits, not numbers: a float comparison could never match a NaN pattern and would take
// 0.0 and -0.0 for the same value.
bool keep(f32 value) { return std::bit_cast<u32>(value) == BGND_KEEP_VALUE_BITS; }

const bgnd_collision_info& collision() { return g_game_info.bgnd.collision_info; }

}  // namespace

void forget_vector_pad() { item_clear(&active_sobj); }

// The item holds the address of the sub-object's hdr, so this cast needs hdr to stay the first
// member of rvsobj.
rvsobj* bgnd_active_sobj() { return reinterpret_cast<rvsobj*>(item_check(&active_sobj)); }

void bgnd_set_active_sobj(s32 id) {
  rvobj* bg = retrieve_bgnd_obj();
  // No records are made before this lookup, unlike bgnd_sobj with create set, so an id without a
  // record leaves nothing active.
  set_active(bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr);
}

void bgnd_set_active_sobj_in_obj(u32 slot, s32 id) {
  if (slot == BGND_OBJ_SLOT) return bgnd_set_active_sobj(id);
  rvobj* obj = bgnd_get_preload_obj(s32(slot));
  if (!obj) return set_active(nullptr);
  // The object is shown before the id is looked up, so it appears even when the id is not found.
  unhide_obj(obj);
  rvsobj* s = obj_find_sobj_by_id(obj, u32(id));
  // An unknown id falls back to the object's first sub-object here, while the background path
  // above ends with none.
  set_active(s ? s : obj_first_sobj(obj));
}

void bgnd_set_active_sobj_pos(f32 x, f32 y, f32 z) {
  if (rvsobj* s = active("bgnd_set_active_sobj_pos")) {
    s->pos = {x, y, z};
    s->motion |= RVOBJ_POS_SET;
  }
}

void bgnd_set_active_sobj_ang(f32 x, f32 y, f32 z) {
  if (rvsobj* s = active("bgnd_set_active_sobj_ang")) {
    s->ang = {x, y, z};
    s->motion |= RVOBJ_ANG_SET;
  }
}

void bgnd_set_active_sobj_scale(f32 x, f32 y, f32 z) {
  if (rvsobj* s = active("bgnd_set_active_sobj_scale")) {
    s->scale = {x, y, z};
    s->motion |= RVOBJ_SCALE;
  }
}

void bgnd_set_active_sobj_pos_vel(f32 vx, f32 vy, f32 vz) {
  rvsobj* s = active("bgnd_set_active_sobj_pos_vel");
  if (!s) return;
  s->motion |= RVOBJ_POS_VEL;
  // Each axis is kept or replaced by itself: velocity (1, 2, 3) with arguments (keep, 5, keep)
  // becomes (1, 5, 3). Arithmetic on the keep value before the call would break the match.
  if (!keep(vx)) s->pos_vel.x = vx;
  if (!keep(vy)) s->pos_vel.y = vy;
  if (!keep(vz)) s->pos_vel.z = vz;
}

void bgnd_apply_active_sobj_pos_vel_drag(f32 fx, f32 fy, f32 fz) {
  // The factors apply once per call, with no time step: 0.5 on a velocity of 8 gives 4, then 2 on
  // the next call.
  if (rvsobj* s = active("bgnd_apply_active_sobj_pos_vel_drag"))
    s->pos_vel = {s->pos_vel.x * fx, s->pos_vel.y * fy, s->pos_vel.z * fz};
}

void bgnd_rotate_xz_about_orgin_active_sobj(f32 angle) {
  rvsobj* s = active("bgnd_rotate_xz_about_orgin_active_sobj");
  if (!s) return;
  s->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  // The position turns from where it now stands, so repeated calls add up, while ang.y is
  // overwritten with the last angle.
  rotate_xz(&s->pos, &s->pos, angle);
  s->ang.y = angle;
  update_rvsobj(s);
}

void bgnd_get_active_sobj_pos(RVVECTOR* out) {
  rvsobj* s = active("bgnd_get_active_sobj_pos");
  if (s && out) *out = s->pos;
}

void bgnd_hide_active_sobj() {
  if (rvsobj* s = active("bgnd_hide_active_sobj")) hide_sobj(s);
}

void bgnd_unhide_active_sobj() {
  if (rvsobj* s = active("bgnd_unhide_active_sobj")) unhide_sobj(s);
}

s32 bgnd_is_active_sobj_hidden() {
  rvsobj* s = active("bgnd_is_active_sobj_hidden");
  // No active sub-object also gives 0, so a script cannot tell that from a visible one.
  return s && is_sobj_hidden(s) ? 1 : 0;
}

void bgnd_set_active_sobj_rop(s32 priority) {
  if (rvsobj* s = active("bgnd_set_active_sobj_rop")) sobj_set_priority(s, priority);
}

void bgnd_set_active_sobj_zoffset(f32 z) {
  if (rvsobj* s = active("bgnd_set_active_sobj_zoffset")) s->z_offset = z;
}

void bgnd_active_sobj_no_ztest() {
  // Render bits are only ever added by these verbs; none of them takes the bit away again.
  if (rvsobj* s = active("bgnd_active_sobj_no_ztest")) s->render |= RVSOBJ_NO_ZTEST;
}

void bgnd_active_sobj_no_zwrite() {
  if (rvsobj* s = active("bgnd_active_sobj_no_zwrite")) s->render |= RVSOBJ_NO_ZWRITE;
}

void bgnd_update_active_rvsobj() {
  if (rvsobj* s = active("bgnd_update_active_rvsobj")) update_rvsobj(s);
}

f32 bgnd_process_active_sobj_info(s32 index, f32 a1, f32 a2) {
  if (index != 6) return 0.0f;
  if (rvsobj* s = active("bgnd_process_active_sobj_info")) {
    s->motion |= RVOBJ_ANG_SET;
    // a1 is a cosine and a2 an offset added to its angle: a1 = 1 and a2 = 0.5 give y = 0.5. The x
    // and z angles are zeroed.
    s->ang = {0.0f, gxMathArcCos(a1) + a2, 0.0f};
  }
  return 0.0f;
}

void bgnd_reset_sobj(s32 id) {
  rvobj* bg = retrieve_bgnd_obj();
  rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr;
  if (!s) return;
  // Works by id and leaves the active choice alone. Position and angles stay as they are; only the
  // movement stops.
  s->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
  s->pos_vel = {};
  s->ang_vel = {};
}

// ---- The pad ----------------------------------------------------------------------------------

void spad_set_vector_setting(s32 v, f32 x, f32 y, f32 z) {
  if (RVVECTOR* d = pad(v, "spad_set_vector_setting")) *d = {x, y, z};
}

void spad_set_vector(s32 v, s32 source) {
  RVVECTOR* d = pad(v, "spad_set_vector");
  if (!d) return;
  const bgnd_collision_info& c = collision();
  // Asked for without the reporting helper, because many sources need no sub-object. A source
  // whose object is missing leaves the vector's old contents in place.
  rvsobj* s = bgnd_active_sobj();
  rvobj* me = get_my_plyr_obj();
  switch (source) {
    case 1:
      if (const rvobj* o = c.collider_obj.get()) *d = {o->pos.x, 0.0f, o->pos.z};
      break;
    case 2:
      if (s) *d = s->pos;
      break;
    case 11:
      if (s && me) {
        // The horizontal offset from the player to the sub-object; y keeps its old value.
        // Sub-object (5, 2, 1) and player (2, 0, 4) give x = 3, z = -3.
        d->x = s->pos.x - me->pos.x;
        d->z = s->pos.z - me->pos.z;
      }
      break;
    case 12:
      if (me) *d = me->pos;
      break;
    case 16:
      if (const rvobj* o = c.other_obj.get()) *d = o->pos;
      break;
    case 17:
      if (const rvobj* o = c.other_obj.get()) *d = o->ang;
      break;
    case 23:
      if (s) *d = s->ang;
      break;
    case 49:
      if (const rvobj* o = c.collider_obj.get()) *d = o->pos;
      break;
    case 54:
      if (const rvobj* o = c.collider_obj.get()) *d = o->ang;
      break;
    default:
      // Source 23 was handled above, so the service sees the other values from 18 to 30; anything
      // else leaves the vector unchanged.
      if (source >= 18 && source <= 30) SERVICE(bgnd_services, spad_event_source)(source, d);
      break;
  }
}

void spad_add_vector(s32 v, f32 x, f32 y, f32 z) {
  if (RVVECTOR* d = pad(v, "spad_add_vector")) *d = {d->x + x, d->y + y, d->z + z};
}

void spad_sub_vectors(s32 dst, s32 a, s32 b) {
  RVVECTOR* d = pad(dst, "spad_sub_vectors");
  const RVVECTOR* va = pad(a, "spad_sub_vectors");
  const RVVECTOR* vb = pad(b, "spad_sub_vectors");
  if (d && va && vb) v3_sub_v3(d, va, vb);
}

void spad_scale_vector(s32 dst, s32 src, f32 s) {
  RVVECTOR from;
  // Tested before pad() so that this special source is not bounds-checked as an index. The copy in
  // from also lets dst and src be the same vector.
  if (src == SPAD_SOURCE_IMPACT) {
    const f32* impact = collision().impact;
    from = {impact[0], impact[1], impact[2]};
  } else if (const RVVECTOR* p = pad(src, "spad_scale_vector")) {
    from = *p;
  } else {
    return;
  }
  if (RVVECTOR* d = pad(dst, "spad_scale_vector")) scale_v3(d, &from, s);
}

void spad_set_vector_y(s32 v, f32 y) {
  if (RVVECTOR* d = pad(v, "spad_set_vector_y")) d->y = y;
}

void spad_norm_vector(s32 v) {
  RVVECTOR* d = pad(v, "spad_norm_vector");
  if (!d) return;
  const f32 sq = v3_dot_v3(d, d);
  // Written as a negation so that NaN is turned away along with zero; a zero vector stays zero.
  // For (3, 0, 4), sq is 25 and the result is about (0.6, 0, 0.8).
  if (!(sq > 0.0f)) return;
  scale_v3(d, d, gxMathFastRSqrt(sq));
}

void spad_rotate_xz_vector(s32 v, f32 angle) {
  if (RVVECTOR* d = pad(v, "spad_rotate_xz_vector")) rotate_xz(d, d, angle);
}

f32 spad_get_pos(s32 v, s32 axis) {
  const RVVECTOR* d = pad(v, "spad_get_pos");
  if (!d) return 0.0f;
  // Any axis other than 1 or 2 reads x, and a refused index reads as 0.
  return axis == 1 ? d->y : axis == 2 ? d->z : d->x;
}

f32 spad_xz_dot_xz(s32 a, s32 b) {
  const RVVECTOR* va = pad(a, "spad_xz_dot_xz");
  const RVVECTOR* vb = pad(b, "spad_xz_dot_xz");
  return va && vb ? v3_dot_v3(va, vb) : 0.0f;
}

f32 spad_xz_length_vector(s32 v) {
  const RVVECTOR* d = pad(v, "spad_xz_length_vector");
  return d ? gxMathTableSqrt(d->x * d->x + d->z * d->z) : 0.0f;
}

f32 spad_xz_cos_two_vectors(s32 a, s32 b) {
  const RVVECTOR* va = pad(a, "spad_xz_cos_two_vectors");
  const RVVECTOR* vb = pad(b, "spad_xz_cos_two_vectors");
  if (!va || !vb) return 0.0f;
  const f32 lengths = gxMathTableSqrt(va->x * va->x + va->z * va->z) *
                      gxMathTableSqrt(vb->x * vb->x + vb->z * vb->z);
  // A vector without a horizontal part has no angle to the other: 0, not a division by zero.
  return lengths > 0.0f ? (va->x * vb->x + va->z * vb->z) / lengths : 0.0f;
}

void spad_set_heading_vector_to(s32 v, f32 a, f32 b) {
  RVVECTOR* d = pad(v, "spad_set_heading_vector_to");
  if (!d) return;
  // Angle 0 points along +z and a quarter turn along +x, with y at 0.
  const f32 t = norm_angle(a + b);
  *d = {gxMathSin(t), 0.0f, gxMathCos(t)};
}

void spad_set_y_angle_plus_offset_from_xz_vector(s32 v, f32 x, f32 z, f32 offset) {
  RVVECTOR* d = pad(v, "spad_set_y_angle_plus_offset_from_xz_vector");
  if (!d) return;
  // The pad vector ends up holding angles, not a direction, which is the form bgnd_move_player
  // takes for its ang index.
  const RVVECTOR dir{x, 0.0f, z};
  RVVECTOR angles;
  v3_to_xy_ang(&angles, &dir);
  *d = {0.0f, norm_angle(angles.y + offset), 0.0f};
}

void bgnd_move_player(s32 fighter, s32 pos, s32 ang) {
  const RVVECTOR* p = pad(pos, "bgnd_move_player");
  const RVVECTOR* a = pad(ang, "bgnd_move_player");
  // Any fighter value but 1 means player 0.
  rvobj* obj = get_plyr_obj_plyr_num(fighter == 1 ? 1 : 0);
  if (p && a && obj) move_player(obj, p, a);
}

s32 bgnd_get_first_shape_center_for_obstacle_id(u32 id, s32 v) {
  RVVECTOR* d = pad(v, "bgnd_get_first_shape_center_for_obstacle_id");
  return d ? get_first_shape_center_for_obstacle_id(id, d) : 0;
}
