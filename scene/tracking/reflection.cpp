// reflection.cpp -- the extra arms of the four-armed character, the reflection copy that takes a
// fighter's pose every tick, and the mirror pass that flips it under a reflective floor.

#include "scene/tracking/tracking_local.h"

#include "renderkit/rwcore.h"
#include "scene/render/render.h"

// Two passes work on the same reflection copy in turn. A process set up by create_shadow_proc
// first overwrites the copy's mapped bones, its matrix and its weapon copies with the fighter's
// current ones; mirror_guy, reached through the render services, then flips those bones and weapon
// matrices in place. Since the flip is in place, a second call without a fresh pose between would
// turn them upright again. The spare-arm process is independent of both and works on rotations
// within one object.
SERVICE_TABLE_DEFINE(tracking_services, TRACKING_SERVICES, scene_tracking);

const bone_pair thulgar_arms_fixup_map[12] = {{12, 67}, {15, 68}, {18, 69}, {20, 70},
                                              {22, 71}, {24, 72}, {14, 80}, {17, 81},
                                              {19, 82}, {21, 83}, {23, 84}, {25, 85}};

namespace {

// The spare arm keeps this share of its own rotation each tick.
constexpr f32 kSpareArmLag = 0.9f;

// Negating the y of the rows and of the position mirrors the matrix's result about height 0: a
// point it took to height 1.5 lands at -1.5. Applying it twice restores the matrix.
void negate_y_of_rows(RVMATRIX* m) {
  m->right.y = -m->right.y;
  m->up.y = -m->up.y;
  m->at.y = -m->at.y;
  m->pos.y = -m->pos.y;
}

void update_frame(rvobj* obj) { RwFrameUpdateObjects(obj->frame); }

// The live object of a weapon pair's item; a null item (no weapons) is none.
rvobj* live(const item* it) { return it ? as_rvobj(item_check(it)) : nullptr; }

// The pairs of the record's bone map whose bones both objects have, posed.
template <class F>
void for_each_mapped_bone(rvpdata_plyr* record, rvobj* fighter, rvobj* copy, F fn) {
  const reflection_bone_pair* pairs = nullptr;
  const s32 count = SERVICE(tracking_services, reflection_bone_map)(record, &pairs);
  for (s32 i = 0; i < count; ++i) {
    // With a null fighter only the copy's bone is tested, and fn receives a null first argument
    // that it must not read.
    rvbone* from = fighter ? obj_bone(fighter, pairs[i].fighter_bone) : nullptr;
    rvbone* to = obj_bone(copy, pairs[i].copy_bone);
    if (to && to->local && (!fighter || (from && from->local))) fn(from, to);
  }
}

}  // namespace

// ---- Extra arms ---------------------------------------------------------------------------------

rvproc* rvh_start_thulgar_arms_fixup() {
  rvobj* obj = SERVICE(rvobj_services, plyr_obj);
  if (!obj) return nullptr;
  rvproc* p = create_rvproc(PRIORITY_THULGAR_ARMS, get_rvproc_nostack(nullptr), PID_THULGAR_ARMS,
                            p_thulgar_arms_fixup, nullptr);
  if (!p) return nullptr;
  // The object is the process's data without being owned by it; the process ends with it.
  if (rv_insert_no_own(as_rvhdr(obj), &p->data_list)) p->flags |= RVPROC_DIES_WITH_DATA;
  SERVICE(tracking_services, rvh_start_thulgar_xtra_weapons)();
  return p;
}

f32 p_thulgar_arms_fixup() {
  rvobj* obj = as_rvobj(apdata);
  if (!obj) return 1.0f;
  const s32 tick = rv_exec_tick();
  for (const bone_pair& pair : thulgar_arms_fixup_map) {
    rvbone* source = obj_bone(obj, pair.source);
    rvbone* arm = obj_bone(obj, pair.destination);
    // An arm bone already stamped with this tick keeps the rotation it has.
    if (!source || !arm || arm->last_pose_tick == tick) continue;
    // The result feeds the next tick, so the arm trails its source: with a still source, about 35%
    // of the gap is left after ten ticks (0.9 to the tenth power).
    interp_quat(&arm->local_rot, &arm->local_rot, &source->local_rot, kSpareArmLag);
    arm->flags2 |= RVBONE2_BLENDED;
    arm->held_rot = arm->local_rot;
  }
  return 1.0f;
}

// ---- Reflection copies ------------------------------------------------------------------------

rvproc* create_shadow_proc(s32 pid, rvpdata_plyr* record, rvobj* fighter, rvobj* copy) {
  auto set_field = SERVICE(tracking_services, set_reflection_proc);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(pid, PRIORITY_SHADOW_OBJ, p_shadow_obj,
                                             sizeof(shadow_obj_data), &data);
  // Runs before the null check, so the record's setter is also told of a failed creation.
  set_field(record, p);
  if (!p) return nullptr;
  auto* d = reinterpret_cast<shadow_obj_data*>(data);
  item_set(&d->fighter, as_rvhdr(fighter));
  item_set(&d->copy, as_rvhdr(copy));
  d->record = record;
  p->flags |= RVPROC_RUN_PAUSED;
  return p;
}

f32 p_shadow_obj() {
  auto* d = reinterpret_cast<shadow_obj_data*>(apdata);
  rvobj* fighter = as_rvobj(item_check(&d->fighter));
  rvobj* copy = as_rvobj(item_check(&d->copy));
  // Either object being gone ends the process.
  if (!fighter || !copy) return -1.0f;
  rvpdata_plyr* record = d->record;
  // Whole matrices are copied, so the copy needs no hierarchy update of its own; bones outside the
  // map are not touched.
  for_each_mapped_bone(record, fighter, copy,
                       [](rvbone* from, rvbone* to) { *to->local = *from->local; });
  *copy->matrix = *fighter->matrix;
  update_frame(copy);

  auto pair_of = SERVICE(tracking_services, weapon_pair);
  for (s32 k = 0; k < FIGHTER_WEAPON_PAIRS; ++k) {
    const weapon_copy_pair pair = pair_of(record, k);
    rvobj* weapon = live(pair.weapon);
    rvobj* weapon_copy = live(pair.copy);
    if (!weapon_copy) continue;
    // A copy must not outlive its weapon, or it would stay behind at its last place.
    if (!weapon) {
      item_destroy(pair.copy);
      continue;
    }
    if (rvbone* first = obj_bone(weapon, 0)) {
      *weapon_copy->matrix = first->world;
      update_frame(weapon_copy);
    }
  }
  return 1.0f;
}

void mirror_guy(rvobj* fighter, rvobj* copy, rvpdata_plyr* record) {
  const f32 floor = SERVICE(tracking_services, floor_height);
  if (copy) {
    for_each_mapped_bone(record, nullptr, copy,
                         [](rvbone*, rvbone* to) { negate_y_of_rows(to->local); });
    RVMATRIX* m = copy->matrix;
    // Only the rotation is rebuilt, and unmirrored, because the bones already carry the flip in
    // the object's space. The x and z of the position stay as p_shadow_obj left them.
    YXZ_angles_to_RVMATRIX(&fighter->ang, m);
    const f32 offsets = SERVICE(tracking_services, reflection_height_offset)(record) +
                        SERVICE(tracking_services, arena_reflection_offset)();
    // With the floor at 0.5, the fighter at 2.0 and offsets of 0.1, the copy goes to 0.5 - (1.5 +
    // 0.1) = -1.1; a positive offset sinks it further.
    m->pos.y = floor - ((fighter->pos.y - floor) + offsets);
    update_frame(copy);
  }
  auto pair_of = SERVICE(tracking_services, weapon_pair);
  for (s32 k = 0; k < FIGHTER_WEAPON_PAIRS; ++k) {
    rvobj* weapon_copy = live(pair_of(record, k).copy);
    if (!weapon_copy || (weapon_copy->frame_flags & RVOBJ_HIDDEN)) continue;
    RVMATRIX* m = weapon_copy->matrix;
    negate_y_of_rows(m);
    // Moves the mirror plane from height 0 to the floor: with the floor at 0.5, a weapon at 1.2
    // becomes -1.2 + 1.0 = -0.2.
    m->pos.y += 2.0f * floor;
    // RenderWare must be told when a matrix's fields are written directly, since it keeps flags
    // about the contents.
    RwMatrixUpdate(reinterpret_cast<RwMatrix*>(m));
    update_frame(weapon_copy);
  }
}

void tracking_install() {
  // The render side passes the record as a plain header, so whatever it hands over must really be
  // a fighter record.
  render_services.mirror_guy = [](rvobj* fighter, rvobj* copy, rvhdr* record) {
    mirror_guy(fighter, copy, reinterpret_cast<rvpdata_plyr*>(record));
  };
}
