// bone_matcher.cpp -- the bone matcher: each tick it moves a child object so that a point on its
// bone meets a point on a parent object's bone, optionally over several ticks, sharing the move
// with the parent, turning the child bone and copying angles or the parent bone's matrix.

#include "scene/morph/morph.h"

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

// The angles whose rotation turns the captured rows into the mirrored ones.
constexpr RVVECTOR ani_flip_angs = {0.0f, 0.0f, RV_PI};

// A bone without a local matrix counts as absent, so callers may use local without checking it
// again.
rvbone* posed_bone(const rvobj* obj, s32 n) {
  rvbone* bone = obj_bone(obj, n);
  return bone && bone->local ? bone : nullptr;
}

bool mirrored(const rvobj* obj) { return (obj->frame_flags & RVOBJ_FLIPPED) != 0; }

// The bone that mirrors bone n, or n when the object has no map for it.
s32 flipped(const rvobj* obj, s32 n) {
  const flip_bone_table* table = obj->flip_bones;
  return table && n >= 0 && n < table->count ? flip_bone(table, u32(n)) : n;
}

// The position row is left alone, so a bone turned this way keeps its joint where it was.
void set_rotation_rows(RVMATRIX* m, const RVMATRIX& rows) {
  m->right = rows.right;
  m->up = rows.up;
  m->at = rows.at;
}

void take_parent_angles(rvobj* child, const rvobj* parent, f32 turn) {
  child->ang = parent->ang;
  child->ang.y += turn;
  update_rvobj(child);
}

}  // namespace

// The child bone's rotation at this moment is captured and held on later ticks, so pose the child
// before the call. Returns null when either bone is not posed or the process cannot be created.
bone_matcher* start_bone_matcher(rvobj* parent, s32 parent_bone, rvobj* child, s32 child_bone,
                                 f32 approach_time) {
  rvbone* pb = posed_bone(parent, parent_bone);
  rvbone* cb = posed_bone(child, child_bone);
  if (!pb || !cb) return nullptr;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_BONE_MATCHER, PRIORITY_BONE_MATCHER, p_bone_matcher,
                                      sizeof(bone_matcher), &data))
    return nullptr;
  // Zeroing makes every flag, offset and share start at 0; callers set what they need on the
  // returned data afterwards.
  zero_pdata_payload(sizeof(bone_matcher), data);
  auto* m = reinterpret_cast<bone_matcher*>(data);
  item_set(&m->parent, as_rvhdr(parent));
  m->parent_bone = parent_bone;
  item_set(&m->child, as_rvhdr(child));
  m->child_bone = child_bone;
  m->approach_time = approach_time;
  pb->flags |= RVBONE_CALC_WORLD;

  m->start_rot = cb->local_rot;
  // Negating y and z mirrors the rotation across the x axis: 30 degrees about y becomes -30, while
  // a turn about x is unchanged. This matches the negated x of the offsets in the tick.
  m->mirrored_start_rot = {cb->local_rot.x, -cb->local_rot.y, -cb->local_rot.z, cb->local_rot.w};
  m->captured_rot = *cb->local;
  RVMATRIX flip;
  YXZ_angles_to_RVMATRIX(&ani_flip_angs, &flip);
  mat_x_mat(&m->mirrored_rot, &m->captured_rot, &flip);
  return m;
}

void bone_matcher_parent_set_offset(bone_matcher* m, const RVVECTOR* offset) {
  m->parent_offset = *offset;
}
void bone_matcher_child_set_offset(bone_matcher* m, const RVVECTOR* offset) {
  m->child_offset = *offset;
}
// The number is not checked here; if it names no posed bone, the next unpaused tick returns -1.0f.
void bm_force_fake_child_bid(bone_matcher* m, s32 bone) { m->child_bone = bone; }

// Returns 1.0f to run again next tick, and -1.0f to stop once an object is gone or a bone is not
// posed. Rotations and matrices are settled first, because the gap between the two points is
// measured from them at the end.
f32 p_bone_matcher() {
  auto* m = reinterpret_cast<bone_matcher*>(apdata);
  rvobj* parent = m ? as_rvobj(item_check(&m->parent)) : nullptr;
  rvobj* child = m ? as_rvobj(item_check(&m->child)) : nullptr;
  if (!parent || !child) return -1.0f;
  if (m->flags_a & BM_PAUSED) return 1.0f;

  // Done before the child's mirroring is read below, so a flip taken from the parent counts on
  // this same tick.
  if (m->flags_b & BM_FOLLOW_FLIP)
    child->frame_flags =
        u8((child->frame_flags & ~RVOBJ_FLIPPED) | (parent->frame_flags & RVOBJ_FLIPPED));

  const bool child_mirrored = mirrored(child);
  RVVECTOR child_offset = m->child_offset;
  s32 child_n = m->child_bone;
  if (child_mirrored) {
    child_offset.x = -child_offset.x;
    child_n = flipped(child, child_n);
  }
  rvbone* cb = posed_bone(child, child_n);

  RVVECTOR parent_offset = m->parent_offset;
  s32 parent_n = m->parent_bone;
  // Null rows mean the child bone's local rotation is not overwritten.
  const RVMATRIX* child_rows = (m->flags_a & BM_KEEP_CHILD_ROT) ? nullptr : &m->captured_rot;
  // For a mirrored parent, an offset x of 2 becomes -2 and the bone is swapped for its
  // counterpart; if that is a different bone, the mirrored rows replace the captured ones.
  if (!(m->flags_b & BM_IGNORE_PARENT_FLIP) && mirrored(parent)) {
    parent_offset.x = -parent_offset.x;
    const s32 mapped = flipped(parent, parent_n);
    // A bone that mirrors onto itself keeps the child's rows as they are.
    child_rows = mapped != parent_n && child_rows ? &m->mirrored_rot : nullptr;
    parent_n = mapped;
  }
  rvbone* pb = posed_bone(parent, parent_n);
  if (!cb || !pb) return -1.0f;
  if (child_rows) set_rotation_rows(cb->local, *child_rows);

  if (m->flags_a & BM_ATTACHED_FOLLOWS) {
    rvobj* attached = as_rvobj(item_check(&m->attached));
    // Losing the attached object ends the whole matcher, not just this step.
    if (!attached) return -1.0f;
    RVMATRIX* fm = rv_matrix(RwFrameGetMatrix(attached->frame));
    set_rotation_rows(fm, pb->world);
    fm->pos = pb->world.pos;
    RwFrameUpdateObjects(attached->frame);
  }
  if (m->flags_a & BM_COPY_ANGLES) take_parent_angles(child, parent, 0.0f);
  if (m->flags_a & BM_FACE_AWAY) take_parent_angles(child, parent, RV_PI);
  if (m->flags_a & BM_CHILD_ON_PARENT_BONE) {
    // Replaces the whole matrix, including what the angle steps above produced; the final move
    // then shifts the child from here.
    RVMATRIX* cm = child->matrix;
    *cm = pb->world;
    if (pb->flags & RVBONE_NODE_1000) cm->right.x = cm->up.y = cm->at.z = 0.0001f;
    RwFrameUpdateObjects(child->frame);
  }

  const bool turn_fully = (m->flags_b & BM_TURN_CHILD_BONE_FULLY) != 0;
  // A bone already posed on this tick is left as it is.
  if ((turn_fully || (m->flags_a & BM_TURN_CHILD_BONE)) && cb->last_pose_tick != rv_exec_tick()) {
    // At 0.2 each tick closes a fifth of what remains, so with a fixed target about half (0.8
    // cubed, 0.512) is left after three ticks.
    const f32 share = turn_fully ? 1.0f : 0.2f;
    RVQUAT target;
    quat_x_quat(&target, &pb->accum_rot, child_mirrored ? &m->mirrored_start_rot : &m->start_rot);
    interp_quat(&cb->local_rot, &target, &cb->local_rot, share);
    // This tick's measurement uses the offset copied earlier, so the blended value first counts on
    // the next tick.
    interp_v3(&m->child_offset,
              child_mirrored ? &m->mirrored_target_child_offset : &m->target_child_offset,
              &m->child_offset, share);
    // Brings the child's bones up to date with the new rotation before their world position is
    // read.
    update_bone_hierarchy(child);
  }
  if (child->motion & RVOBJ_SCALE) {
    gxMatScaledByV3(child->matrix, child->matrix, &child->scale);
    RwFrameUpdateObjects(child->frame);
  }

  RVVECTOR p, c, d;
  get_bone_offset_world_pos(parent, parent_n, &parent_offset, &p);
  get_bone_offset_world_pos(child, child_n, &child_offset, &c);
  v3_sub_v3(&d, &p, &c);
  if (m->approach_time > 0.0f) {
    // At game speed 1 and approach time 3 the steps are 1/4, 1/3 and 1/2 of the remaining gap,
    // then all of it: four equal moves if the parent stands still.
    scale_v3(&d, &d, rv_game_speed() / (1.0f + m->approach_time));
    m->approach_time -= rv_game_speed();
  } else if (m->flags_a & BM_SHARE_ENDS) {
    // Reached only once the approach has run out; from then on the child alone closes the gap.
    m->parent_share = 0.0f;
  }
  const f32 s = m->parent_share;
  if (s != 0.0f) {
    // The parent moves against the gap and the child along it: with a share of 0.25 and a gap of
    // 4, the parent goes back 1 and the child forward 3, so the points still meet.
    v3_add_v3_scaled(&parent->pos, &parent->pos, &d, -s);
    update_obj_pos(parent);
    v3_add_v3_scaled(&child->pos, &child->pos, &d, 1.0f - s);
  } else {
    v3_add_v3(&child->pos, &child->pos, &d);
  }
  // Carries the new position into the child's frame and then its bones, so later readers this tick
  // see the matched pose.
  update_obj_pos(child);
  update_bone_hierarchy(child);
  return 1.0f;
}
