// cloth.cpp -- cloth records and their parameter tables, the per-tick update (dynamics, stretch,
// force bindings, write-back into the bones), the cloth process and the module's installation.

#include "scene/cloth/cloth_local.h"

#include <algorithm>
#include <cmath>

#include "kernel/proc/rv_mem.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

rvlist cloth_rvobj_list = nullptr;
f32 cloth_ground_plane = 0.0f;
rvlist weapon_trail_rvobj_list = nullptr;
cloth_tick_state cloth_tick = {};
SERVICE_TABLE_DEFINE(cloth_services, CLOTH_SERVICES, scene_cloth);

namespace {

// The point a bone's children hang from: where the cloth puts it this tick when the cloth drives
// the bone, else its world position.
const RVVECTOR& hang_point(const rvbone* bone) {
  const cloth_bone* record = bone->cloth;
  return record && (bone->flags & RVBONE_SKIP) ? record->pos : bone->world.pos;
}

bool is_fighter_obj(const rvobj* obj) {
  rvobj* (*fighter)(s32) = SERVICE(cmd_fighter_services, get_plyr_obj_plyr_num);
  return fighter(0) == obj || fighter(1) == obj;
}

// An inactive record for the bone: hung at its modelled offset, ground limit on, spring 1.
void init_record(cloth_bone* record, rvbone* bone) {
  *record = {};
  record->bone = bone;
  bone->cloth = record;
  record->flags = CLOTH_GROUND_LIMIT;
  record->ground_offset = 0.1f;
  record->spring = 1.0f;
  record->rest_offset = bone->offset;
  record->rest_dir = bone->offset;
  record->rest_length = normalize_v3_length(&record->rest_dir);
}

// Hands the records to the cloth bones in parent-first order: the search moves on through the
// table, and a bone whose parent is a cloth bone without a record yet gives way to that parent.
// Returns the number of records assigned.
s32 assign_records(rvobj* obj, cloth_bone* records, s32 count) {
  s32 search = 0, assigned = 0;
  for (; assigned < count; ++assigned) {
    rvbone* bone = nullptr;
    for (; search < obj->bone_count; ++search) {
      bone = obj_bone(obj, search);
      if (bone && (bone->flags & RVBONE_CLOTH) && !bone->cloth) break;
    }
    if (search == obj->bone_count) break;
    for (rvbone* p = bone->parent; p && (p->flags & RVBONE_CLOTH) && !p->cloth; p = p->parent)
      bone = p;
    init_record(&records[assigned], bone);
  }
  return assigned;
}

void update_trail(rvhdr* trail) {
  SERVICE(cloth_services, rvobj_update_weapon_trail)(as_rvobj(trail));
}

}  // namespace

// ---- Set-up -------------------------------------------------------------------------------

void start_cloth_proc() {
  // The objects on the list went with the reset; their nodes are rebuilt by it.
  cloth_rvobj_list = nullptr;
  cloth_ground_plane = 0.0f;
  clear_cloth_selections();
  create_rvproc(PRIORITY_CLOTH, get_rvproc_nostack(nullptr), PID_CLOTH, p_cloth, nullptr);
}

void init_weapon_trails() { weapon_trail_rvobj_list = nullptr; }

void start_cloth_bones(rvobj* obj) {
  for (f32* c : {&obj->pos.x, &obj->pos.y, &obj->pos.z})
    if (std::isnan(*c)) *c = 0.0f;
  s32 count = 0;
  for (s32 i = 0; i < obj->bone_count; ++i) {
    rvbone* bone = obj_bone(obj, i);
    if (!bone || !(bone->flags & RVBONE_CLOTH)) continue;
    ++count;
    bone->flags |= RVBONE_CALC_WORLD;
    if (rvbone* parent = bone->parent) parent->flags |= RVBONE_CALC_WORLD;
  }
  if (count == 0) return;
  // A second start keeps the records the bones already point at.
  if (!obj->cloth_bones) {
    auto* records = static_cast<cloth_bone*>(get_mem(u32(count) * sizeof(cloth_bone)));
    obj->cloth_bones = records;
    obj->cloth_bone_count = records ? assign_records(obj, records, count) : count;
  }
  obj->ground_pass |= RVOBJ_CLOTH_ON;
  if (!find_in_rvlist(as_rvhdr(obj), &cloth_rvobj_list))
    rv_insert(as_rvhdr(obj), &cloth_rvobj_list);
}

rvobj* cloth_bones_init_by_tbl(rvobj* obj, const cloth_param_row* rows, s32 count) {
  if (!obj || !rows) return obj;
  // The fighters' cloth takes no wind; the rows stay as they are for every other user.
  const bool fighter = is_fighter_obj(obj);
  for (s32 i = 0; i < count; ++i) {
    const cloth_param_row& row = rows[i];
    cloth_bone* record = find_cloth_bone_from_tag(obj, row.tag);
    if (!record) continue;
    record->active = 1;
    record->bone->flags |= RVBONE_SKIP;
    record->spring = row.spring_root * row.spring_root;
    record->force_weight = row.retention;
    record->retention = row.retention > 0.0f ? gxMathTableSqrt(row.retention) : 0.0f;
    record->gravity = -row.gravity / 50.0f;
    record->contact_keep = 1.0f - row.contact_damping * row.contact_damping;
    record->wind_base = fighter ? 0.0f : row.wind_base;
    record->wind_factor = fighter ? 0.0f : row.wind_factor;
    record->point_softness = row.point_softness;
  }
  return obj;
}

cloth_bone* find_cloth_bone_from_tag(const rvobj* obj, s32 tag) {
  cloth_bone* records = obj->cloth_bones;
  if (!records) return nullptr;
  for (s32 i = 0; i < obj->cloth_bone_count; ++i)
    if (((records[i].bone->tag ^ tag) & 0xfff) == 0) return &records[i];
  return nullptr;
}

s32 find_cloth_bone_id_from_tag(const rvobj* obj, s32 tag) {
  const cloth_bone* record = find_cloth_bone_from_tag(obj, tag);
  return record ? record->bone->index : -1;
}

void obj_translate_cloth(rvobj* obj, const RVVECTOR* delta) {
  cloth_bone* records = obj->cloth_bones;
  if (!records) return;
  for (s32 i = 0; i < obj->cloth_bone_count; ++i) {
    RVVECTOR& pos = records[i].bone->world.pos;
    v3_add_v3(&pos, &pos, delta);
  }
}

void cloth_change_ground_plane_for(f32 height) { cloth_ground_plane = height; }

// ---- The update ---------------------------------------------------------------------------

void rvobj_update_cloth(rvobj* obj) {
  cloth_bone* records = obj->cloth_bones;
  if (!(obj->ground_pass & RVOBJ_CLOTH_ON) || !records) return;
  RVMATRIX* m = rv_matrix(RwFrameGetMatrix(obj->frame));
  // An object scaled to nothing has no space to put its cloth back into: it waits.
  if (!RwMatrixInvert(rw_matrix(&cloth_tick.obj_mat_inv), rw_matrix(m))) return;
  cloth_tick.obj_mat = m;
  cloth_tick.speed = rv_game_speed();
  cloth_tick.sqrt_speed = gxMathTableSqrt(cloth_tick.speed);
  cloth_tick.exec_tick = rv_exec_tick();

  const s32 n = obj->cloth_bone_count;
  for (s32 i = 0; i < n; ++i)
    if (records[i].active == 1 && cloth_bone_movable(&records[i])) calc_cloth_dwp(&records[i]);
  for (s32 i = 0; i < n; ++i)
    if (records[i].active == 1 && cloth_bone_movable(&records[i])) calc_cloth_stretch(&records[i]);
  apply_to_rvlist(do_cloth_force, &obj->cloth_force_bones);
  for (s32 i = 0; i < n; ++i) records[i].contact_depth = 0.0f;
  apply_to_rvlist(do_cloth_colls, &obj->cloth_colliders);
  for (s32 i = 0; i < n; ++i)
    if (records[i].active != 0 && cloth_bone_movable(&records[i])) set_cloth_pos(&records[i]);
}

void calc_cloth_dwp(cloth_bone* record) {
  const rvbone* bone = record->bone;
  const RVMATRIX* m = cloth_tick.obj_mat;
  const f32 gs = cloth_tick.speed, rs = cloth_tick.sqrt_speed;
  const RVVECTOR& p = bone->world.pos;

  RVVECTOR v;
  scale_v3(&v, &record->vel, 1.0f - (1.0f - record->retention) * rs);
  if (record->contact_depth != 0.0f) {
    const f32 k = std::min(record->contact_depth * 50.0f * rs, 1.0f);
    v3_x_v_add_v3(&v, &v, -(1.0f - record->contact_keep) * k);
  }
  v.y += record->gravity * gs;

  if (const rvbone* parent = bone->parent) {
    // Hung from the parent's point, turned by the parent; by the grandparent while that one
    // aims at another record.
    const rvbone* grand = parent->parent;
    const bool grand_aims = grand && grand->cloth && grand->cloth->aim_target;
    const RVMATRIX& frame = grand_aims ? grand->world : parent->world;
    gxMatV3MatAddV3(&record->rest_target, &record->rest_offset, &frame, &hang_point(parent));
  } else {
    p3_x_mat(&record->rest_target, &record->rest_offset, m);
  }
  RVVECTOR to_rest;
  v3_sub_v3(&to_rest, &record->rest_target, &p);
  v3_x_v_add_v3(&v, &to_rest, record->spring * (gs < 1.0f ? rs : 1.0f));

  if (record->wind_factor != 0.0f) {
    RVVECTOR in_obj, normal, against;
    gxMat33Tx31(&in_obj, &record->wind_normal, bone->local);
    gxMat33Tx31(&normal, &in_obj, m);
    v3_sub_v3(&against, &wind_v3, &v);
    const f32 f = std::fabs(v3_dot_v3(&against, &normal)) * record->wind_factor + record->wind_base;
    v3_x_v_add_v3(&v, &wind_v3, f);
  }

  v3_add_v3(&record->pos, &p, &v);
  const f32 floor = record->ground_offset + cloth_ground_plane;
  if ((record->flags & CLOTH_GROUND_LIMIT) && record->pos.y < floor) record->pos.y = floor;
}

void calc_cloth_stretch(cloth_bone* record) {
  const rvbone* parent = record->bone->parent;
  if (!parent) return;
  RVVECTOR d;
  v3_sub_v3(&d, &record->pos, &hang_point(parent));
  const f32 length = normalize_v3_length(&d);
  // Back on the same line at the rest length: pulled in when stretched, out when compressed.
  v3_x_v_add_v3(&record->pos, &d, record->rest_length - length);
}

void do_cloth_force(rvhdr* binding) {
  const auto* f = reinterpret_cast<const cloth_force*>(binding);
  cloth_bone* a = f->a;
  cloth_bone* b = f->b;
  RVVECTOR u;
  v3_sub_v3(&u, &b->pos, &a->pos);
  const f32 length = normalize_v3_length(&u);
  const f32 c = f->stiffness * (f->rest_distance - length);
  // B takes A's weight's share of the correction; two weightless records share it equally.
  const f32 weights = a->force_weight + b->force_weight;
  const f32 share = weights != 0.0f ? c * a->force_weight / weights : c * 0.5f;
  v3_x_v_add_v3(&b->pos, &u, share);
  v3_x_v_add_v3(&a->pos, &u, -(c - share));
}

void set_cloth_pos(cloth_bone* record) {
  rvbone* bone = record->bone;
  RVMATRIX* local = bone->local;
  const RVMATRIX* m = cloth_tick.obj_mat;

  v3_sub_v3(&record->vel, &record->pos, &bone->world.pos);
  bone->world.pos = record->pos;
  RVVECTOR in_obj;
  v3_sub_v3(&in_obj, &record->pos, &m->pos);
  gxMat33Tx31(&local->pos, &in_obj, &cloth_tick.obj_mat_inv);

  // The bone turns in its parent's space; a parentless bone, a bone without a rest direction or
  // a parent scaled to nothing keeps its rotation.
  const rvbone* parent = bone->parent;
  const RVVECTOR& rest = record->rest_dir;
  if (!parent || !parent->local || (rest.x == 0.0f && rest.y == 0.0f && rest.z == 0.0f)) return;
  const RVMATRIX* parent_local = parent->local;
  RVMATRIX parent_inv;
  if (!RwMatrixInvert(rw_matrix(&parent_inv), rw_matrix(parent_local))) return;

  RVVECTOR d;
  if (const cloth_bone* target = record->aim_target) {
    RVVECTOR to_target;
    v3_sub_v3(&to_target, &target->pos, &record->pos);
    gxMat33Tx31(&in_obj, &to_target, &cloth_tick.obj_mat_inv);
  } else {
    v3_sub_v3(&in_obj, &local->pos, &parent_local->pos);
  }
  gxMat33Tx31(&d, &in_obj, &parent_inv);
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d.z = 0.00001f;
  normalize_v3(&d);

  RVQUAT q;
  gxVectV3V3ToQuat(&q, &rest, &d);
  // An animation that posed the bone this tick overrides the cloth by its weight.
  if (bone->last_pose_tick == cloth_tick.exec_tick && bone->rot_weight > 0.0f) {
    const RVQUAT cloth_rot = q;
    gxQuatInterpQuat(&q, &bone->local_rot, &cloth_rot, std::min(bone->rot_weight, 1.0f));
  }
  RVMATRIX turn;
  gxQuatQuatToMat(&turn, &q);
  gxMat33x33(local, &turn, parent_local);
  gxMat33x33_Check(&bone->world, local, m);
}

// ---- The process --------------------------------------------------------------------------

f32 p_cloth() {
  apply_to_rvlist([](rvhdr* obj) { rvobj_update_cloth(as_rvobj(obj)); }, &cloth_rvobj_list);
  apply_to_rvlist(update_trail, &weapon_trail_rvobj_list);
  return 1.0f;
}

void cloth_install() {
  rv_services.start_cloth_proc = start_cloth_proc;
  rv_services.init_weapon_trails = init_weapon_trails;
  rvobj_services.cloth_bone_index_for_tag = find_cloth_bone_id_from_tag;
  cloth_bind_commands();
}
