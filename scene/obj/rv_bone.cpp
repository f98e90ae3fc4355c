// rv_bone.cpp -- bones: world-position queries, pins and state setters, the breadth-first
// hierarchy update, the limb bones that follow their object, and the bone process.

#include "scene/obj/rv_obj_local.h"

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_pdata.h"

// Builds the bones' matrices from their rotations once a tick and answers where a bone is. A
// bone's local matrix is relative to the object, not to its parent, so one product with the
// object's matrix gives the world matrix. p_bone_hierarchy updates the listed objects first, then
// the limb entries, then grounds the objects on the third list, so the later steps come after this
// tick's local matrices are built. The flag setters change no matrix themselves;
// update_bone_hierarchy acts on the flags when it next runs.
rvlist bone_hierarchy_rvobj_list = nullptr;
rvlist limb_bone_list = nullptr;
rvlist ground_me_rvobj_list = nullptr;

namespace {

// The bone n when it has a local matrix, else null.
rvbone* posed_bone(const rvobj* obj, s32 n) {
  rvbone* bone = obj_bone(obj, n);
  return bone && bone->local ? bone : nullptr;
}

// World matrix = local matrix x object matrix.
void compose_world(rvbone* bone, const RVMATRIX* m) {
  const RVMATRIX* local = bone->local;
  gxMat33x33(&bone->world, local, m);
  gxMatV3MatAddV3(&bone->world.pos, &local->pos, m, &m->pos);
}

// A limb bone entry: its object and the bone whose world position follows the object.
struct limb_bone_entry {
  rvhdr hdr;
  item obj;
  s32 bone;
};

}  // namespace

// ---- Queries ----------------------------------------------------------------------------

void get_bone_world_pos(const rvobj* obj, s32 n, RVVECTOR* out) {
  // The translation comes from obj->pos, not from obj->matrix, so a position just written to the
  // object counts at once.
  if (rvbone* bone = posed_bone(obj, n))
    gxMatV3MatAddV3(out, &bone->local->pos, obj->matrix, &obj->pos);
  else
    *out = obj->pos;
}

void get_bone_relative_pos(const rvobj* obj, s32 n, RVVECTOR* out) {
  rvbone* bone = posed_bone(obj, n);
  *out = bone ? bone->local->pos : obj->pos;
}

void get_bone_offset_world_pos(const rvobj* obj, s32 n, const RVVECTOR* offset, RVVECTOR* out) {
  if (n >= obj->bone_count) {
    *out = obj->pos;
  } else if (rvbone* bone = posed_bone(obj, n)) {
    calc_bone_world_mat(obj, n);
    p3_x_mat(out, offset, &bone->world);
  } else {
    p3_x_mat(out, offset, obj->matrix);
  }
}

// The pointer leads into the bone itself, so writing through it changes the rotation the next
// update reads. A missing bone gives the root's rotation instead.
RVQUAT* obj_get_bone_rot_quat(const rvobj* obj, s32 n) {
  rvbone* bone = obj_bone(obj, n);
  if (!bone) bone = obj_bone(obj, obj->root_bone);
  return bone ? &bone->local_rot : nullptr;
}

rvbone* get_bone_with_tag(const rvobj* obj, s32 tag) {
  for (s32 i = 0; i < obj->bone_count; ++i)
    if (rvbone* bone = obj_bone(obj, i); bone && bone->tag == tag) return bone;
  return nullptr;
}

void calc_bone_world_mat(const rvobj* obj, s32 n) {
  rvbone* bone = posed_bone(obj, n);
  if (bone && !(bone->flags & RVBONE_CALC_WORLD)) compose_world(bone, obj->matrix);
}

rvbone* force_calc_bone_world_mat(const rvobj* obj, s32 n) {
  rvbone* bone = posed_bone(obj, n);
  if (bone) compose_world(bone, obj->matrix);
  return bone;
}

// ---- Setters ----------------------------------------------------------------------------

void obj_set_bone_collapse_flag(rvobj* obj, s32 n) {
  if (rvbone* bone = obj_bone(obj, n)) bone->flags2 |= RVBONE2_COLLAPSED;
}
void obj_clear_bone_collapse_flag(rvobj* obj, s32 n) {
  if (rvbone* bone = obj_bone(obj, n)) bone->flags2 &= u8(~RVBONE2_COLLAPSED);
}
void obj_set_bone_calc_world_mat_flag(rvobj* obj, s32 n) {
  if (rvbone* bone = obj_bone(obj, n)) bone->flags |= RVBONE_CALC_WORLD;
}

// update_bone_hierarchy then keeps the local matrices as it finds them, except on collapsed bones,
// until rvobj_zero_bone_rots clears the flag.
void rvobj_bones_dest_mat_no_update(rvobj* obj) {
  for (s32 i = 0; i < obj->bone_count; ++i)
    if (rvbone* bone = obj_bone(obj, i)) bone->flags |= RVBONE_LOCAL_ELSEWHERE;
}

void rvobj_zero_bone_rots(rvobj* obj) {
  constexpr RVQUAT kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
  for (s32 i = 0; i < obj->bone_count; ++i) {
    rvbone* bone = obj_bone(obj, i);
    if (!bone) continue;
    bone->local_rot = bone->held_rot = bone->accum_rot = kIdentity;
    if (RVMATRIX* local = bone->local) RVMatrixSetIdentity(local);
    bone->flags &= u8(~RVBONE_LOCAL_ELSEWHERE);
  }
  update_rvobj(obj);
}

// Moving the object without turning it moves the bone by the same amount: a bone at x 1 with a
// target at x 4 shifts the object by 3. When the bone has no matrix, the object itself lands on
// the target.
void set_bone_world_pos(rvobj* obj, s32 n, const RVVECTOR* target) {
  RVVECTOR current, delta;
  get_bone_world_pos(obj, n, &current);
  v3_sub_v3(&delta, target, &current);
  v3_add_v3(&obj->pos, &obj->pos, &delta);
  obj->motion |= RVOBJ_POS_CHANGED;
  update_obj_pos(obj);
}

void set_bone_world_pos_xz(rvobj* obj, s32 n, const RVVECTOR* target) {
  RVVECTOR current;
  get_bone_world_pos(obj, n, &current);
  obj->pos.x += target->x - current.x;
  obj->pos.z += target->z - current.z;
  obj->motion |= RVOBJ_POS_CHANGED;
  update_obj_pos(obj);
}

void auto_calc_limbobj_bone_world_pos(rvobj* obj, s32 n) {
  rvhdr* h = get_rvpdata_generic(sizeof(limb_bone_entry));
  if (!h) return;
  auto* entry = reinterpret_cast<limb_bone_entry*>(h);
  item_set(&entry->obj, as_rvhdr(obj));
  entry->bone = n;
  if (!rv_insert(h, &limb_bone_list)) rvhdr_destroy(h);
}

void limb_bone_calc_world_pos(rvhdr* h) {
  auto* entry = reinterpret_cast<limb_bone_entry*>(h);
  rvobj* obj = as_rvobj(item_check(&entry->obj));
  if (!obj) {
    rvhdr_destroy(h);
    return;
  }
  rvbone* bone = obj_bone(obj, entry->bone);
  // The entry stays when only the bone is missing, and is tried again next tick; it goes when its
  // object does.
  if (!bone) return;
  if (const RVMATRIX* local = bone->local)
    gxMatV3MatAddV3(&bone->world.pos, &local->pos, obj->matrix, &obj->pos);
  else
    bone->world.pos = obj->pos;
}

// ---- The hierarchy update ---------------------------------------------------------------

void update_bone_hierarchy(rvobj* obj) {
  if (obj->frame_flags & RVOBJ_REREAD_ROOT_HEADING) {
    obj->frame_flags &= u8(~RVOBJ_REREAD_ROOT_HEADING);
    obj->extra |= RVOBJ_ROOT_HEADING_READ;
    if (rvbone* root = obj_bone(obj, obj->root_bone))
      obj->root_heading[0] = obj->root_heading[1] = quat_extract_ang_y(&root->local_rot);
  }
  rvbone* root = obj_bone(obj, obj->root_bone);
  if (!root) return;

  // Breadth first, so that every parent is composed before its children. The queue is bounded:
  // bone tables are refused beyond its size, and neither a bone met twice (a copy that is also a
  // child) nor a copy chain that loops can run it over.
  rvbone* queue[RVBONE_MAX_BONES];
  s32 queued = 0;
  const auto enqueue = [&](rvbone* bone) {
    if (queued < RVBONE_MAX_BONES) queue[queued++] = bone;
  };
  for (rvbone* bone = root; bone && queued < RVBONE_MAX_BONES; bone = bone->next_copy)
    enqueue(bone);

  const RVMATRIX* m = obj->matrix;
  for (s32 q = 0; q < queued; ++q) {
    rvbone* bone = queue[q];
    RVMATRIX* local = bone->local;
    // Leaving before the children are queued cuts off the branch below a bone without a matrix.
    if (!local) continue;
    for (rvbone* child = bone->first_child; child; child = child->next_sibling) enqueue(child);

    // A copy takes over finished results instead of composing its own. A source that stands later
    // in the queue hands over the previous update's values.
    if (rvbone* src = bone->copy_source; src && src->local) {
      bone->world_vel = src->world_vel;
      bone->smooth_vel = src->smooth_vel;
      bone->accum_rot = src->accum_rot;
      bone->world = src->world;
      if (src->local.get() != local) *local = *src->local;
      continue;
    }
    const RVVECTOR last_world_pos = bone->world.pos;
    rvbone* parent = bone->parent;
    if (parent && !parent->local) parent = nullptr;
    // The mark passes from parent to child, and since parents come first, a whole branch collapses
    // in one pass and recovers in one pass once the flag is cleared.
    const bool collapsed = (bone->flags2 & RVBONE2_COLLAPSED) ||
                           (parent && (parent->flags2 & RVBONE2_COLLAPSED_ABOVE));
    bone->flags2 = collapsed ? u8(bone->flags2 | RVBONE2_COLLAPSED_ABOVE)
                             : u8(bone->flags2 & ~RVBONE2_COLLAPSED_ABOVE);
    if (!collapsed && (bone->flags & RVBONE_SKIP)) continue;

    if (collapsed || !(bone->flags & RVBONE_LOCAL_ELSEWHERE)) {
      if (!parent) {
        bone->accum_rot = bone->local_rot;
        local->pos = bone->offset;
      } else if (collapsed) {
        bone->accum_rot = {0.0f, 0.0f, 0.0f, 0.0f};
        // Each bone of a collapsed branch takes its parent's position, so a branch collapsed at a
        // hand whose forearm sits at (0, 1, 0) ends up wholly at that point.
        local->pos = parent->local->pos;
      } else {
        gxQuatMul(&bone->accum_rot, &parent->accum_rot, &bone->local_rot);
        gxMatV3MatAddV3(&local->pos, &bone->offset, parent->local, &parent->local->pos);
      }
      if (collapsed) {
        // The bone's part of the skin shrinks to its position.
        local->right = local->up = local->at = {0.0f, 0.0f, 0.0f};
        local->flags = 0;
      } else {
        RVQUAT& q = bone->accum_rot;
        // A zero quaternion describes no rotation and would spread, since a product with it is
        // zero again. It can come from a copy of a collapsed bone, which takes over the zero
        // rotation but not the collapse mark. q is a reference, so children inherit the identity.
        if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) q.w = 1.0f;
        gxQuatQuatToMat(local, &q);
        // Only the matrix is scaled, not accum_rot, so children keep their own size, but their
        // offsets pass through it: at scale 2 an offset of 1 places the child 2 away.
        if (bone->flags2 & RVBONE2_SCALED) gxMatScaledByV3(local, local, &bone->scale);
      }
    }
    if (bone->flags & RVBONE_CALC_WORLD) compose_world(bone, m);
    // Measured against the position saved before compose_world. Without RVBONE_CALC_WORLD this
    // pass leaves world.pos alone and the velocity is 0. The smoothed value closes a fifth of the
    // gap each update: from 0, a steady 1 gives 0.2, 0.36, 0.488.
    if (bone->flags & RVBONE_TRACK_VEL) {
      v3_sub_v3(&bone->world_vel, &bone->world.pos, &last_world_pos);
      bone->smooth_vel = {bone->smooth_vel.x * 0.8f + bone->world_vel.x * 0.2f,
                          bone->smooth_vel.y * 0.8f + bone->world_vel.y * 0.2f,
                          bone->smooth_vel.z * 0.8f + bone->world_vel.z * 0.2f};
    }
  }
}

// ---- The bone process -------------------------------------------------------------------

void start_bone_hierarchy_proc() {
  bone_hierarchy_rvobj_list = nullptr;
  limb_bone_list = nullptr;
  ground_me_rvobj_list = nullptr;
  create_rvproc(PRIORITY_BONE_HIERARCHY, get_rvproc_nostack(nullptr), PID_BONE_HIERARCHY,
                p_bone_hierarchy, nullptr);
}

f32 p_bone_hierarchy() {
  apply_to_rvlist([](rvhdr* obj) { update_bone_hierarchy(as_rvobj(obj)); },
                  &bone_hierarchy_rvobj_list);
  apply_to_rvlist(limb_bone_calc_world_pos, &limb_bone_list);
  apply_to_rvlist(
      [](rvhdr* obj) {
        // Looked up for each object, so an empty list never asks for the service.
        void (*ground)(rvobj*) = SERVICE(rvobj_services, ground_me);
        ground(as_rvobj(obj));
      },
      &ground_me_rvobj_list);
  return 1.0f;
}

void insert_bone_hierarchy_rvobj(rvobj* obj) {
  rv_insert(as_rvhdr(obj), &bone_hierarchy_rvobj_list);
}
void pull_bone_hierarchy_rvobj(rvobj* obj) {
  rv_pull_discard(as_rvhdr(obj), &bone_hierarchy_rvobj_list);
}
