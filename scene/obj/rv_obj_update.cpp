// rv_obj_update.cpp -- the object process and the per-tick update that turns an object's motion
// state into its renderer matrix, and the scale process.

#include "scene/obj/rv_obj_local.h"

#include <cmath>

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_pdata.h"

// Runs the object process and works out where objects stand in each tick. p_obj first calls the
// camera matrix service, then walks the two global lists; update_rvobj updates an object's
// sub-objects, adds velocities to angles and position, and writes rotation, position and scale
// into the object's matrix in that order. A changed matrix is passed on to the RenderWare frame
// and a second clump's frame, and further limbs get a copy. The scale process only edits an
// object's scale and its flag, which update_rvobj then applies. start_obj_proc empties both lists,
// so objects must be inserted after it has run.
rvlist fgnd_rvobj_list = nullptr;
rvlist particle_rvobj_list = nullptr;
f32 obj_game_speed = 1.0f;
RVMATRIX camera_facing_matrix_ay = {
    {1, 0, 0}, RV_MATRIX_ORTHONORMAL, {0, 1, 0}, 0, {0, 0, 1}, 0, {0, 0, 0}, 0};

limbset* obj_limbset(rvobj* obj) {
  rvsobj* first = obj_first_sobj(obj);
  return first ? first->limbs.get() : nullptr;
}

namespace {

void update_rvobj_hdr(rvhdr* obj) { update_rvobj(as_rvobj(obj)); }

// The limb numbers listed after the object's own (the first entry), for the limb matrices
// that follow the object.
template <class F>
void for_each_further_limb(rvobj* obj, F fn) {
  if (obj->limb_slot_count < 2) return;
  limbset* limbs = obj_limbset(obj);
  if (!limbs) return;
  const s32* slots = obj->limb_slots;
  // Entry 0 is the object's own limb, so a count of 3 visits entries 1 and 2. An entry out of
  // range is skipped and does not end the walk.
  const s32 count = std::min(obj->limb_slot_count, RVOBJ_MAX_LIMB_SLOTS);
  for (s32 i = 1; i < count; ++i)
    if (valid_limb(slots[i])) fn(&limbs->limb[slots[i]]);
}

// Clump slot 1 hangs on a frame of its own that copies the main matrix.
RwFrame* second_clump_frame(const rvobj* obj) {
  return obj->clump_count == 2 && obj->clump[1] ? RpClumpGetFrame(obj->clump[1]) : nullptr;
}

}  // namespace

// ---- The object process -----------------------------------------------------------------

void start_obj_proc() {
  fgnd_rvobj_list = nullptr;
  particle_rvobj_list = nullptr;
  SERVICE(rvobj_services, init_light_lists)();
  SERVICE(rvobj_services, init_effect_render_lists)();
  create_rvproc(PRIORITY_OBJ, get_rvproc_nostack(nullptr), PID_OBJ, p_obj, nullptr);
}

f32 p_obj() {
  SERVICE(rvobj_services, update_camera_facing_matrix)();
  apply_to_rvlist(update_rvobj_hdr, &fgnd_rvobj_list);
  apply_to_rvlist(update_rvobj_hdr, &particle_rvobj_list);
  return 1.0f;
}

void insert_fgnd_rvobj(rvobj* obj) { rv_insert(as_rvhdr(obj), &fgnd_rvobj_list); }
void insert_particle_rvobj(rvobj* obj) { rv_insert(as_rvhdr(obj), &particle_rvobj_list); }
void remove_fgnd_rvobj(rvobj* obj) { rv_pull_discard(as_rvhdr(obj), &fgnd_rvobj_list); }

RpAtomic* AtomicFaceCamera(RpAtomic* atomic, void*) {
  if (RwFrame* frame = RpAtomicGetFrame(atomic)) {
    frame->object.privateFlags |= 0x20;
    RVMATRIX* m = frame_matrix(frame);
    // Only the three axes are replaced: the frame keeps its position, while a rotation or scale it
    // held is lost.
    m->right = camera_facing_matrix_ay.right;
    m->up = camera_facing_matrix_ay.up;
    m->at = camera_facing_matrix_ay.at;
    RwFrameUpdateObjects(frame);
  }
  return atomic;
}

void update_rvobj(rvobj* obj) {
  // The sub-objects move with their own object's speed, so it is set before they update.
  obj_game_speed = (obj->extra & RVOBJ_FIXED_SPEED) ? 1.0f : rv_game_speed();
  apply_to_rvlist(update_rvhdr_sobj, &obj->sobjs);
  RVMATRIX* m = obj->matrix;
  bool changed = false;

  if (obj->motion & RVOBJ_ANG_VEL)
    v3_add_v3_scaled(&obj->ang, &obj->ang, &obj->ang_vel, obj_game_speed);
  // RVOBJ_SCALE forces a rebuild from the angles because the scale below multiplies the matrix in
  // place. Without it a scale of 2 would grow to 4 and 8 over the next two ticks.
  if (obj->motion & (RVOBJ_ANG_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED | RVOBJ_SCALE)) {
    obj->motion &= u8(~RVOBJ_ANG_CHANGED);
    norm_angles_v3(&obj->ang);
    YXZ_angles_to_RVMATRIX(&obj->ang, m);
    changed = true;
  }
  if ((obj->behaviour & RVOBJ_FACE_CAMERA) && obj->clump[0])
    RpClumpForAllAtomics(obj->clump[0], AtomicFaceCamera, nullptr);
  // Velocity is changed before the position step, so gravity acts in the same tick: from rest with
  // gravity -1 and speed 1, y moves by -1, then by -2.
  if (obj->motion & RVOBJ_GRAVITY) {
    obj->motion |= RVOBJ_POS_VEL;
    obj->pos_vel.y += obj->gravity * obj_game_speed;
  }
  if (obj->motion & RVOBJ_POS_VEL)
    v3_add_v3_scaled(&obj->pos, &obj->pos, &obj->pos_vel, obj_game_speed);
  // With a pivot, pos is where the pivot point lands and not the object's origin. For pos (10,0,0)
  // and pivot (2,0,0), a half turn about Y gives (-2,0,0), so the matrix position becomes
  // (12,0,0).
  if (obj->extra & RVOBJ_PIVOT) {
    RVVECTOR turned;
    gxMat33Tx31(&turned, &obj->pivot, m);
    v3_sub_v3(&m->pos, &obj->pos, &turned);
    changed = true;
  } else if (obj->motion & (RVOBJ_POS_VEL | RVOBJ_POS_SET | RVOBJ_POS_CHANGED)) {
    obj->motion &= u8(~RVOBJ_POS_CHANGED);
    m->pos = obj->pos;
    changed = true;
  }
  if (obj->motion & RVOBJ_SCALE) {
    gxMatScaledByV3(m, m, &obj->scale);
    changed = true;
  }
  if (changed) {
    m->flags &= ~RV_MATRIX_IDENTITY;
    if (!(obj->frame_flags & RVOBJ_BARE_FRAME)) {
      RwFrameUpdateObjects(obj->frame);
      if (RwFrame* second = second_clump_frame(obj)) {
        *frame_matrix(second) = *m;
        RwFrameUpdateObjects(second);
      }
    }
  }
  // This stands outside the changed test, so further limbs are overwritten with the matrix even in
  // a tick that did not alter it.
  if (obj->limb_slot_count != 0) for_each_further_limb(obj, [m](RVMATRIX* limb) { *limb = *m; });
}

// Pushes pos out at once, without velocities, angles or pivot. The motion flags stay as they are,
// so pending changes are still applied by the next update_rvobj.
void update_obj_pos(rvobj* obj) {
  RVMATRIX* m = obj->matrix;
  m->pos = obj->pos;
  m->flags &= ~RV_MATRIX_IDENTITY;
  if (!(obj->frame_flags & RVOBJ_BARE_FRAME)) RwFrameUpdateObjects(obj->frame);
  if (RwFrame* second = second_clump_frame(obj)) {
    frame_matrix(second)->pos = obj->pos;
    RwFrameUpdateObjects(second);
  }
  for_each_further_limb(obj, [obj](RVMATRIX* limb) { limb->pos = obj->pos; });
}

void obj_match_pos_ang_to_src_obj(rvobj* obj, const rvobj* src) {
  // The first flag word is the four flag bytes from motion to extra; the object keeps its own
  // frame's ownership and bareness, which describe its frame and not its motion.
  constexpr u8 kOwnFrameBits = RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME;
  const auto take_flag_word = [obj, src] {
    const u8 own = obj->frame_flags & kOwnFrameBits;
    obj->motion = src->motion;
    obj->behaviour = src->behaviour;
    obj->frame_flags = u8((src->frame_flags & ~kOwnFrameBits) | own);
    obj->extra = src->extra;
  };
  obj->pos = src->pos;
  obj->pos_vel = src->pos_vel;
  obj->ang = src->ang;
  obj->ang_vel = src->ang_vel;
  obj->scale = src->scale;
  take_flag_word();
  // The velocity bits come off for this one update, and the changed bits force rotation and
  // position into the matrix even when src had no change pending.
  obj->motion =
      u8((obj->motion & ~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL)) | RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED);
  update_rvobj(obj);
  // Taken a second time to bring back the source's velocity bits and drop the bits set just for
  // the update.
  take_flag_word();
  obj->light_flags = src->light_flags;
}

// ---- The scale process ------------------------------------------------------------------

scale_proc_data* start_scale_proc(rvobj* obj, const scale_step* table) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_SCALE, 32, p_scale, sizeof(scale_proc_data), &data))
    return nullptr;
  auto* d = reinterpret_cast<scale_proc_data*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->table = table;
  d->step = table;
  d->start_scale = {1.0f, 1.0f, 1.0f};
  d->time = 0.0f;
  return d;
}

f32 p_scale() {
  if (aproc->pid != PID_SCALE || !apdata) return -1.0f;
  auto* d = reinterpret_cast<scale_proc_data*>(apdata);
  rvobj* obj = as_rvobj(item_check(&d->obj));
  if (!obj) return -1.0f;
  const scale_step* step = d->step;
  if (step->flags & SCALE_STEP_END) return -1.0f;

  d->time += rv_game_speed();
  // A step of duration 0 is done at once (t = 1), also while the game speed is 0.
  f32 t = d->time >= step->duration ? 1.0f : d->time / step->duration;
  // Halfway through a step (t = 0.5), easing out gives about 0.71 and easing in about 0.29.
  if (step->flags & SCALE_STEP_EASE_OUT)
    t = std::sin(t * RV_HALF_PI);
  else if (step->flags & SCALE_STEP_EASE_IN)
    t = 1.0f - std::cos(t * RV_HALF_PI);

  // A step without this flag leaves the object alone and only takes up time, yet its target still
  // becomes the start of the next step.
  if (step->flags & SCALE_STEP_DRIVES) {
    obj->motion |= RVOBJ_SCALE;
    interp_v3(&obj->scale, &step->target, &d->start_scale, t);
    if (obj->scale.x == 1.0f && obj->scale.y == 1.0f && obj->scale.z == 1.0f)
      obj->motion &= u8(~RVOBJ_SCALE);
  }
  if (d->time >= step->duration) {
    // The overshoot is carried over: at time 10.5 a step of 10 ends and the next begins at 0.5. At
    // most one step is finished per tick.
    d->time -= step->duration;
    d->start_scale = step->target;
    d->step = step + 1;
  }
  return 1.0f;
}
