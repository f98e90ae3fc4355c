// props.cpp -- the small per-tick processes of finisher scripts, each holding its objects by weak
// handle and dying on the tick one is gone: the fake bone matcher, the facing process, the ground
// bounce, the scale over time and the position follower; materials hidden by id, the bone
// matcher's bone tweaks.

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "scene/limbs/limbs.h"
#include "scene/render/render.h"

namespace {

// Runs small processes that move, turn or resize finisher objects tick by tick. A starter function
// checks its pointers, takes a zeroed payload from start and fills it with weak handles and
// settings; the matching p_ function then reads that payload through apdata. Returning 1.0f asks
// for the next tick and -1.0f ends the process. The bone matcher's payload is shared, since the
// facing process writes the angles that the matcher turns its object by. The remaining functions
// work at once, without a process, on materials, bone matchers and the active moveset.
#define SVC(entry) SERVICE(endstrike_services, entry)

// Payloads, after the managed header.
struct face_obj {
  rvhdr hdr;
  item matcher;  // the fake bone matcher's process: its payload is what is turned
  item a;
  item b;
  s32 bone_a;
  s32 bone_b;
};

struct grnd_bounce {
  rvhdr hdr;
  item obj;
  f32 landing_height;
  s32 bounces;
  f32 factor;
};
static_assert(sizeof(grnd_bounce) == 8 + 20);

struct obj_scalar {
  rvhdr hdr;
  u8 flags;
  u8 unused[3];
  item obj;
  RVVECTOR scale;
  RVVECTOR target;
  RVVECTOR step;
};
// After the header come 4 bytes of flags and padding, an 8-byte handle and three 12-byte vectors:
// 4 + 8 + 36 = 48.
static_assert(sizeof(obj_scalar) == 8 + 48);

struct pos_matcher {
  rvhdr hdr;
  item leader;
  item follower;
  f32 rate;
};
static_assert(sizeof(pos_matcher) == 8 + 20);

// T must begin with its rvhdr, because the block made with the process is cast to T whole. The
// payload is zeroed before the caller sees it, so flags can be ORed in and fields left alone count
// as 0. Null means no process was made, and the starters then give up before touching their
// objects.
template <class T>
T* start(s32 pid, s32 priority, rvproc_entry* body, rvproc** process_out = nullptr) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(pid, priority, body, sizeof(T), &data);
  if (!p) return nullptr;
  zero_pdata_payload(sizeof(T), data);
  if (process_out) *process_out = p;
  return reinterpret_cast<T*>(data);
}

template <class T>
T* payload() {
  return reinterpret_cast<T*>(apdata);
}

rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }

// Sets the flag together with the value, and leaves both alone for null. On a fresh payload null
// thus means the feature is off; on a running one it keeps the earlier setting.
void copy_if(const RVVECTOR* from, RVVECTOR* to, u8* flags, u8 flag) {
  if (!from) return;
  *to = *from;
  *flags |= flag;
}

// The bone's world matrix, or the object's matrix for a negative or missing bone.
const RVMATRIX* bone_or_object_matrix(const rvobj* obj, s32 bone) {
  const rvbone* b = obj_bone(obj, bone);
  return b ? &b->world : obj->matrix.get();
}

// The moving object's bone world position, or its position for BONE_OBJECT.
void point_of(const rvobj* obj, s32 bone, RVVECTOR* out) {
  if (bone == BONE_OBJECT)
    *out = obj->pos;
  else
    get_bone_world_pos(obj, bone, out);
}

}  // namespace

// ---- The fake bone matcher -----------------------------------------------------------------

fake_bone_matcher* es_fake_bone_matcher(rvobj* moved, rvobj* target, s32 bone,
                                        const RVVECTOR* angles, const RVVECTOR* scale,
                                        const RVVECTOR* offset, s32 follow_rotation,
                                        f32 blend_ticks) {
  if (!moved || !target) return nullptr;
  rvproc* process = nullptr;
  auto* m = start<fake_bone_matcher>(PID_FAKE_BONE_MATCHER, PRIORITY_ENDSTRIKE_PROPS,
                                     p_fake_bone_matcher_proc, &process);
  if (!m) return nullptr;
  item_set(&m->process, as_rvhdr(process));
  item_set(&m->moved, as_rvhdr(moved));
  item_set(&m->target, as_rvhdr(target));
  copy_if(angles, &m->angles, &m->flags, FKBM_USE_ANGLES);
  copy_if(scale, &m->scale, &m->flags, FKBM_USE_SCALE);
  copy_if(offset, &m->offset, &m->flags, FKBM_USE_OFFSET);
  if (follow_rotation & 1) m->flags |= FKBM_FOLLOW_ROTATION;
  m->bone = bone;
  // A negative bone follows the object's own matrix and needs no lookup. For a real bone, the flag
  // asks for the world matrix that p_fake_bone_matcher_proc reads every tick.
  if (bone >= 0) {
    rvbone* b = obj_bone(target, bone);
    if (!b) {
      // The moved object is not yet on the process's owned list here, so a missing bone ends only
      // the new process and leaves the object with the caller.
      rvhdr_destroy(as_rvhdr(process));
      return nullptr;
    }
    b->flags |= RVBONE_CALC_WORLD;
  }
  // With 0 ticks blend_left stays 0 from the zeroed payload, and the object takes the target's
  // position on the first tick.
  if (blend_ticks != 0.0f) {
    m->blend_left = m->blend_total = blend_ticks;
    m->blend_start = moved->pos;
  }
  rv_insert(as_rvhdr(moved), &process->owned_list);
  return m;
}

// Gives a running matcher a new target and restarts its blend, keeping the same process. Vectors
// passed as null keep their old values and flags, and whether the rotation is followed stays as
// chosen at creation. Nothing changes when the moved object is gone or no target is given.
void reset_fake_bone_matcher(fake_bone_matcher* m, const RVVECTOR* angles, const RVVECTOR* scale,
                             const RVVECTOR* offset, s32 bone, rvobj* target, f32 blend_ticks) {
  rvobj* moved = m ? live(m->moved) : nullptr;
  if (!moved || !target) return;
  m->blend_left = m->blend_total = blend_ticks;
  item_set(&m->target, as_rvhdr(target));
  copy_if(angles, &m->angles, &m->flags, FKBM_USE_ANGLES);
  copy_if(scale, &m->scale, &m->flags, FKBM_USE_SCALE);
  copy_if(offset, &m->offset, &m->flags, FKBM_USE_OFFSET);
  m->bone = bone;
  if (rvbone* b = obj_bone(target, bone)) {
    b->flags |= RVBONE_CALC_WORLD;
    if (blend_ticks != 0.0f) m->blend_start = moved->matrix->pos;
  }
}

rvproc* get_fake_bone_matcher_proc(fake_bone_matcher* m) {
  return m ? reinterpret_cast<rvproc*>(item_check(&m->process)) : nullptr;
}

// Rebuilds the moved object's matrix from the target each tick: first the rotation, then the
// scale, last the position. The order matters, because writing the rotation rows after scaling
// would wipe the scale out.
f32 p_fake_bone_matcher_proc() {
  auto* m = payload<fake_bone_matcher>();
  rvobj* moved = m ? live(m->moved) : nullptr;
  if (!moved) return -1.0f;
  rvobj* target = live(m->target);
  // Losing the target takes the moved object with it, so no prop is left hanging where the bone
  // last was.
  if (!target) {
    rvhdr_destroy(as_rvhdr(moved));
    return -1.0f;
  }
  const RVMATRIX* b = bone_or_object_matrix(target, m->bone);
  RVMATRIX* mat = moved->matrix.get();
  const bool angles = m->flags & FKBM_USE_ANGLES, follow = m->flags & FKBM_FOLLOW_ROTATION;
  if (angles) {
    RVMATRIX turn;
    YXZ_angles_to_RVMATRIX(&m->angles, &turn);
    if (follow) {
      // The product goes to a temporary and only its three rotation rows are taken over; the
      // position is worked out separately below.
      RVMATRIX rows;
      mat_x_mat(&rows, &turn, b);
      mat->right = rows.right, mat->up = rows.up, mat->at = rows.at;
    } else {
      mat->right = turn.right, mat->up = turn.up, mat->at = turn.at;
    }
  } else if (follow) {
    mat->right = b->right, mat->up = b->up, mat->at = b->at;
  }
  if (m->flags & FKBM_USE_SCALE) mat_scaled_by_v3(mat, mat, &m->scale);
  // Without an offset the object sits on the bone's origin. With one, the offset is a point in the
  // bone's space, so it swings round as the bone turns.
  RVVECTOR p = b->pos;
  if (m->flags & FKBM_USE_OFFSET) p3_x_mat(&p, &m->offset, b);
  if (m->blend_left > 0.0f) {
    const f32 t = rv_game_speed() * (m->blend_total - m->blend_left) / m->blend_total;
    p = {m->blend_start.x + (p.x - m->blend_start.x) * t,
         m->blend_start.y + (p.y - m->blend_start.y) * t,
         m->blend_start.z + (p.z - m->blend_start.z) * t};
    // The countdown runs in game speed, not in calls: a blend of 10 ticks takes 20 updates at
    // speed 0.5.
    m->blend_left -= rv_game_speed();
  }
  // The matrix and the object's own position are kept equal. The frame is then told of the change,
  // since its matrix was written directly.
  mat->pos = p;
  moved->pos = p;
  RwFrameUpdateObjects(moved->frame);
  return 1.0f;
}

// ---- Facing ------------------------------------------------------------------------------

void fkbm_obj_face_obj(fake_bone_matcher* m, rvobj* a, s32 bone_a, rvobj* b, s32 bone_b) {
  rvproc* matcher = get_fake_bone_matcher_proc(m);
  if (!matcher || !a || !b) return;
  auto* f = start<face_obj>(PID_FACE_OBJ, PRIORITY_FACE_OBJ, p_face_obj);
  if (!f) return;
  // The handle is to the matcher's process and not to its payload, because the payload lives only
  // as long as the process. It is fetched anew each tick.
  item_set(&f->matcher, as_rvhdr(matcher));
  item_set(&f->a, as_rvhdr(a));
  item_set(&f->b, as_rvhdr(b));
  f->bone_a = bone_a;
  f->bone_b = bone_b;
}

f32 p_face_obj() {
  auto* f = payload<face_obj>();
  rvproc* matcher = f ? reinterpret_cast<rvproc*>(item_check(&f->matcher)) : nullptr;
  auto* m = matcher ? reinterpret_cast<fake_bone_matcher*>(pdata_of_proc(matcher)) : nullptr;
  rvobj* a = f ? live(f->a) : nullptr;
  rvobj* b = f ? live(f->b) : nullptr;
  if (!m || !a || !b || f->bone_a < 0) return -1.0f;
  RVVECTOR pa, pb;
  point_of(a, f->bone_a, &pa);
  point_of(b, f->bone_b, &pb);
  // The difference runs from b to a, so the angles follow that direction. Setting the flag makes
  // the matcher use them even if it was started without angles.
  const RVVECTOR d = {pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
  v3_to_xy_ang(&m->angles, &d);
  m->flags |= FKBM_USE_ANGLES;
  return 1.0f;
}

// ---- Ground bounce -----------------------------------------------------------------------

void obj_grnd_bounce(rvobj* obj, const RVVECTOR* velocity, f32 gravity, f32 landing_height,
                     s32 bounces, f32 factor) {
  if (!obj) return;
  auto* g = start<grnd_bounce>(PID_GRND_BOUNCE, PRIORITY_ENDSTRIKE_PROPS, p_obj_grnd_bounce);
  if (!g) return;
  item_set(&g->obj, as_rvhdr(obj));
  g->landing_height = landing_height;
  g->bounces = bounces;
  g->factor = factor;
  if (velocity) obj->pos_vel = *velocity;
  obj->motion |= RVOBJ_POS_VEL;
  obj->gravity = gravity;
  if (gravity != 0.0f) obj->motion |= RVOBJ_GRAVITY;
  update_rvobj(obj);
}

f32 p_obj_grnd_bounce() {
  auto* g = payload<grnd_bounce>();
  rvobj* obj = g ? live(g->obj) : nullptr;
  if (!obj) return -1.0f;
  const f32 floor = g_game_info.bgnd.ground_height + g->landing_height;
  // A landing counts only while the object is falling. Without the velocity test, an object still
  // below the floor just after a bounce would be turned round again on the next tick.
  if (obj->pos_vel.y >= 0.0f || obj->pos.y > floor) return 1.0f;
  // With no bounces left the motion bits are cleared before the process ends, so gravity cannot
  // pull the object on through the floor.
  if (g->bounces == 0) {
    obj->motion &= u8(~(RVOBJ_ANG_VEL | RVOBJ_POS_VEL | RVOBJ_GRAVITY));
    obj->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
    obj->pos.y = floor;
    obj->motion |= RVOBJ_POS_CHANGED;
    return -1.0f;
  }
  const bool last_ones = g->bounces <= 2;
  snd_req(last_ones ? SND_BOUNCE_LAST : (randu0(2) == 0 ? SND_BOUNCE_A : SND_BOUNCE_B));
  // The rebound uses the count before it is lowered, so each bounce keeps a smaller share. With 3
  // bounces and a factor of 0.25, landing at -8 gives 3 * 0.25 * 8 = 6; landing at -6 then gives 2
  // * 0.25 * 6 = 3, and landing at -3 gives 0.75.
  obj->pos_vel.y = f32(g->bounces) * g->factor * -obj->pos_vel.y;
  g->bounces -= 1;
  return 1.0f;
}

// ---- Scale over time ---------------------------------------------------------------------

void start_obj_scalar_proc(rvobj* obj, const RVVECTOR* start_scale, const RVVECTOR* target,
                           const RVVECTOR* step) {
  if (!obj || !start_scale || !target || !step) return;
  auto* s = start<obj_scalar>(PID_OBJ_SCALAR, PRIORITY_ENDSTRIKE_PROPS, p_obj_scalar_proc);
  if (!s) return;
  item_set(&s->obj, as_rvhdr(obj));
  s->scale = *start_scale;
  s->target = *target;
  s->step = *step;
  // The starting scale is applied at once, so the object is not seen at its old size before the
  // first tick.
  obj_set_scale(obj, start_scale);
  update_rvobj(obj);
}

f32 p_obj_scalar_proc() {
  auto* s = payload<obj_scalar>();
  rvobj* obj = s ? live(s->obj) : nullptr;
  if (!obj) return -1.0f;
  bool changed = false;
  f32* value[3] = {&s->scale.x, &s->scale.y, &s->scale.z};
  const f32 target[3] = {s->target.x, s->target.y, s->target.z};
  const f32 step[3] = {s->step.x, s->step.y, s->step.z};
  for (s32 i = 0; i < 3; ++i) {
    f32& v = *value[i];
    if (v == target[i]) continue;
    changed = true;
    v += step[i];
    // Stops an axis exactly on its target, which the equality test above relies on. From 1.0 to
    // 2.0 in steps of 0.3 the values are 1.3, 1.6, 1.9 and then 2.0 in place of 2.2.
    if ((step[i] > 0.0f && v > target[i]) || (step[i] < 0.0f && v < target[i])) v = target[i];
  }
  // The process ends one tick after the last axis arrives, when all three already equal their
  // targets.
  if (!changed) return -1.0f;
  obj_set_scale(obj, &s->scale);
  return 1.0f;
}

// ---- Position follower -------------------------------------------------------------------

void obj_match_obj_pos(rvobj* leader, rvobj* follower, f32 rate, s32 snap_now) {
  if (!leader || !follower) return;
  auto* p = start<pos_matcher>(PID_OBJ_POS_MATCHER, PRIORITY_ENDSTRIKE_PROPS, p_obj_pos_matcher);
  if (!p) return;
  item_set(&p->leader, as_rvhdr(leader));
  item_set(&p->follower, as_rvhdr(follower));
  p->rate = rate;
  if (snap_now) follower->pos = leader->pos;
  follower->motion |= RVOBJ_POS_CHANGED;
}

f32 p_obj_pos_matcher() {
  auto* p = payload<pos_matcher>();
  rvobj* leader = p ? live(p->leader) : nullptr;
  rvobj* follower = p ? live(p->follower) : nullptr;
  if (!leader || !follower) return -1.0f;
  RVVECTOR& f = follower->pos;
  const RVVECTOR& l = leader->pos;
  // A rate of 1 copies the position outright, which avoids rounding. Smaller rates close that
  // share of the gap each tick: at 0.25, a gap of 100 shrinks to 75 and then to 56.25.
  if (p->rate == 1.0f)
    f = l;
  else
    f = {f.x + (l.x - f.x) * p->rate, f.y + (l.y - f.y) * p->rate, f.z + (l.z - f.z) * p->rate};
  follower->motion |= RVOBJ_POS_CHANGED;
  return 1.0f;
}

// ---- Materials and bone matchers ---------------------------------------------------------

void obj_hide_material_by_id(rvobj* obj, s32 id) {
  if (RpMaterial* m = obj ? obj_find_material_by_id(obj, u32(id)) : nullptr) hide_material(m);
}

void obj_unhide_material_by_id(rvobj* obj, s32 id) {
  if (RpMaterial* m = obj ? obj_find_material_by_id(obj, u32(id)) : nullptr) show_material(m);
}

void bone_matcher_reset_dest_mat_rot(rvobj* obj, s32 bone) {
  rvbone* b = obj ? obj_bone(obj, bone) : nullptr;
  if (!b || !b->local) return;
  RVMatrixSetIdentity(b->local.get());
  // The quaternion has to describe the same rotation as the matrix just reset; 0, 0, 0, 1 is no
  // rotation.
  b->local_rot = {0.0f, 0.0f, 0.0f, 1.0f};
}

void bone_matcher_set_ang_pos(bone_matcher* m, rvobj* obj, s32 bone, const RVVECTOR* angles,
                              const RVVECTOR* offset, s32 offset_in_use) {
  if (!m) return;
  // Only this one bit is replaced, and it follows offset_in_use alone, whether or not an offset
  // vector is passed.
  m->flags_a =
      u8((m->flags_a & ~BM_CHILD_ON_PARENT_BONE) | (offset_in_use ? BM_CHILD_ON_PARENT_BONE : 0));
  rvbone* b = obj ? obj_bone(obj, bone) : nullptr;
  // Matrix and quaternion are both written from the same angles so that they agree. A bone without
  // a local matrix is skipped, but the offset below is still set.
  if (angles && b && b->local) {
    YXZ_angles_to_RVMATRIX(angles, b->local.get());
    YXZ_angles_to_quat(angles, &b->local_rot);
  }
  if (offset) bone_matcher_parent_set_offset(m, offset);
}

// ---- Weapons -------------------------------------------------------------------------------

void advance_to_weapon_style(rvpdata_plyr* record) {
  if (!record || record->character == CHAR_PARTNERS) return;
  // The test comes before each advance, so a fighter already in a weapon style stays there. The
  // limit of 3 ends the loop for one who has no such style.
  for (s32 n = 0; n < 3 && !SVC(is_weapon_style)(record->active_moveset); ++n)
    SVC(advance_active_moveset)(record);
}
