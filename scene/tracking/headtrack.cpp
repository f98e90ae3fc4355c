// headtrack.cpp -- head tracking: a fighter's head turned toward the opponent or the camera with a
// weight that fades in and out, within limits per tick and around the chest.

#include "scene/tracking/tracking_local.h"

#include <cmath>

#include "kernel/math/gxmath.h"
#include "renderkit/rwcore.h"

headtrack_data* pdata_headtracking = nullptr;

namespace {

constexpr f32 kWeightStep = 0.06f;
constexpr f32 kCameraMinWeight = 0.4f;
constexpr f32 kChestReach = 1.0f;   // radians of heading and pitch away from the chest
constexpr f32 kHeadingStep = 0.2f;  // radians a tick
constexpr f32 kPitchStep = 0.035f;
constexpr s32 kStyleNoTracking = 0x33;  // a fighting style that never tracks

f32 clampf(f32 x, f32 lo, f32 hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The fighter states during which the head fades back to the animation.
bool state_forbids_tracking(s32 state) {
  if ((state >= 0x6000 && state <= 0x6003) || state == 0x6200 || state == 0x6201) return true;
  const s32 bits = rv_mode_of_play() == MODE_OF_PLAY_PUZZLE ? 0x400 : 0x400 | 0x200;
  return (state & bits) != 0;
}

// The head goes back to the animation (the hierarchy update computes it again).
void release_head(rvbone* head) { head->flags &= u8(~RVBONE_LOCAL_ELSEWHERE); }

// The weight moves one step in or out; false when it ran out and tracking stops for now.
bool step_weight(headtrack_data* d, rvobj* obj, bool camera) {
  bool fade_in = (obj->behaviour & RVOBJ_HEAD_TRACK) != 0;
  rvpdata_plyr* record = d->fighter;
  if (record && (obj->id == RVOBJ_ID_PLAYER_1 || obj->id == RVOBJ_ID_PLAYER_2) &&
      state_forbids_tracking(SERVICE(tracking_services, fighter_state)(record)))
    fade_in = false;
  if (fade_in) {
    d->weight = std::fmin(d->weight + kWeightStep, 1.0f);
    return true;
  }
  d->weight -= kWeightStep;
  if (camera) {
    d->weight = std::fmax(d->weight, kCameraMinWeight);
    return true;
  }
  if (d->weight > 0.0f) return true;
  d->weight = 0.0f;
  return false;
}

// Pitch and heading toward the opponent, measured in the object's space and kept within reach of
// the chest and within a step of the angles last applied.
RVVECTOR angles_toward(headtrack_data* d, rvobj* obj, const RVVECTOR& head_world,
                       const rvobj* opponent, const rvbone* chest) {
  RVVECTOR target, chest_pos;
  get_bone_world_pos(opponent, FIGHTER_BONE_HEAD, &target);
  get_bone_world_pos(opponent, FIGHTER_BONE_CHEST, &chest_pos);
  if (chest_pos.y > target.y) target = chest_pos;
  RVVECTOR dir, to, facing, chest_ang;
  v3_sub_v3(&dir, &target, &head_world);
  normalize_v3(&dir);
  v3_to_xy_ang(&to, &dir);
  const RVVECTOR at = rv_matrix(RwFrameGetLTM(obj->frame))->at;
  v3_to_xy_ang(&facing, &at);
  v3_to_xy_ang(&chest_ang, &chest->local->at);

  f32 heading = std::remainder(to.y - facing.y - chest_ang.y, RV_TWO_PI);
  heading = clampf(heading, -kChestReach, kChestReach) + chest_ang.y;
  f32 pitch = clampf(to.x - facing.x, chest_ang.x - kChestReach, chest_ang.x + kChestReach);
  heading = clampf(heading, d->heading - kHeadingStep, d->heading + kHeadingStep);
  pitch = clampf(pitch, d->pitch - kPitchStep, d->pitch + kPitchStep);
  d->heading = heading;
  d->pitch = pitch;
  return {pitch, heading, 0.0f};
}

}  // namespace

rvproc* create_rvproc_headtracking(s32 pid, rvobj* obj, rvpdata_plyr* fighter) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(pid, PRIORITY_HEADTRACK, p_plyr_head_tracking,
                                             sizeof(headtrack_data), &data);
  if (!p) return nullptr;
  zero_pdata_payload(sizeof(headtrack_data), data);
  auto* d = reinterpret_cast<headtrack_data*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->fighter = fighter;
  p->wake_hook = trackhead_prewake;
  p->sleep_hook = trackhead_postsleep;
  obj->behaviour |= RVOBJ_HEAD_TRACK;
  return p;
}

void trackhead_prewake(rvproc* p) {
  rvhdr* data = pdata_of_proc(p);
  if ((p->pid != PID_HEADTRACK_OPPONENT && p->pid != PID_HEADTRACK_CAMERA) || !data) {
    trackhead_postsleep(p);
    rvhdr_destroy(&p->hdr);
    return;
  }
  pdata_headtracking = reinterpret_cast<headtrack_data*>(data);
}

void trackhead_postsleep(rvproc*) { pdata_headtracking = nullptr; }

f32 p_plyr_head_tracking() {
  headtrack_data* d = pdata_headtracking;
  rvobj* obj = as_rvobj(item_check(&d->obj));
  if (!obj) return -1.0f;
  rvbone* head = obj_bone(obj, FIGHTER_BONE_HEAD);
  if (!head) return 1.0f;
  rvpdata_plyr* record = d->fighter;
  rvobj* opponent = record ? SERVICE(tracking_services, opponent_object)(record) : nullptr;
  if (opponent && opponent->id == 0) return 1.0f;

  rvbone* parent = head->parent;
  const bool collapsed = (head->flags2 & (RVBONE2_COLLAPSED | RVBONE2_COLLAPSED_ABOVE)) != 0;
  if (collapsed || !head->local || !parent || !parent->local ||
      (record && SERVICE(tracking_services, active_style_id)(record) == kStyleNoTracking)) {
    release_head(head);
    return 1.0f;
  }
  const bool camera = aproc->pid == PID_HEADTRACK_CAMERA;
  if (!step_weight(d, obj, camera)) {
    release_head(head);
    return 1.0f;
  }

  head->flags |= RVBONE_LOCAL_ELSEWHERE;
  if (!opponent && !camera) return -1.0f;
  rvbone* chest = obj_bone(obj, FIGHTER_BONE_CHEST);
  if (!chest) return 1.0f;

  // The head's joint follows the neck: the hierarchy update no longer places it.
  RVMATRIX* local = head->local;
  gxMatV3MatAddV3(&local->pos, &head->offset, parent->local, &parent->local->pos);
  RVVECTOR head_world;
  gxMatV3MatAddV3(&head_world, &local->pos, obj->matrix, &obj->pos);

  RVVECTOR angles;
  if (camera) {
    const RVMATRIX* frame = rv_matrix(RwFrameGetLTM(obj->frame));
    RVVECTOR dir = frame->at;
    v3_add_v3_scaled(&dir, &dir, &frame->up, 0.1f);
    v3_sub_v3(&dir, &dir, &frame->right);
    normalize_v3(&dir);
    v3_to_xy_ang(&angles, &dir);
    angles.z = 0.0f;
  } else {
    angles = angles_toward(d, obj, head_world, opponent, chest);
  }

  if (d->weight < 1.0f && !camera) {
    RVQUAT target, animated;
    YXZ_angles_to_quat(&angles, &target);
    const rvbone* neck = obj_bone(obj, FIGHTER_BONE_NECK);
    gxQuatMul(&animated, &head->local_rot, &(neck ? neck : parent)->accum_rot);
    gxQuatInterpQuat(&head->accum_rot, &target, &animated, d->weight);
    gxQuatQuatToMat(local, &head->accum_rot);
  } else {
    YXZ_angles_to_RVMATRIX(&angles, local);
    mat_to_quat(&head->accum_rot, local);
  }

  if (head->flags2 & RVBONE2_SCALED) gxMatScaledByV3(local, local, &head->scale);
  if (head->flags & RVBONE_CALC_WORLD) force_calc_bone_world_mat(obj, FIGHTER_BONE_HEAD);
  if (head->first_child) {
    const s32 root = obj->root_bone;
    obj->root_bone = FIGHTER_BONE_HEAD;
    update_bone_hierarchy(obj);
    obj->root_bone = root;
  }
  return 1.0f;
}

void kill_head_tracking() {
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
    auto* p = reinterpret_cast<rvproc*>(n->target.get());
    if (p->pid == PID_HEADTRACK_OPPONENT) xfer_proc(p, p_headtracking_die);
  }
}

f32 p_headtracking_die() {
  if (headtrack_data* d = pdata_headtracking)
    if (rvobj* obj = as_rvobj(item_check(&d->obj)))
      if (rvbone* head = obj_bone(obj, FIGHTER_BONE_HEAD)) release_head(head);
  return -1.0f;
}
