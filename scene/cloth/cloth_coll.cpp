// cloth_coll.cpp -- the colliders of cloth: cylinders riding on bones with their four tests, planes
// on one bone or through four, their collision pass, and the force bindings, scales and aims
// that the set-up commands make.

#include "scene/cloth/cloth_local.h"

#include <algorithm>

#include "kernel/proc/rv_pdata.h"

const rv_vtbl vtbl_cloth_coll = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                 vdestroy_cloth_coll};
const rv_vtbl vtbl_cloth_coll_plane = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                       vdestroy_cloth_coll_plane};

cloth_cyl_state cloth_cyl = {};

void vdestroy_cloth_coll(rvhdr* coll) {
  coll->instance = 0;
  rvhdr_memfree(coll);
}

void vdestroy_cloth_coll_plane(rvhdr* plane) {
  plane->instance = 0;
  rvhdr_memfree(plane);
}

namespace {

constexpr u8 COLLAPSED = RVBONE2_COLLAPSED | RVBONE2_COLLAPSED_ABOVE;

// Puts a new collider first on the object's colliders; destroys it when no node can be had.
template <class T>
T* insert_collider(rvobj* obj, const rv_vtbl* table) {
  rvhdr* h = get_rvhdr(table, sizeof(T));
  if (!h) return nullptr;
  if (!rv_insert(h, &obj->cloth_colliders)) {
    rvhdr_destroy(h);
    return nullptr;
  }
  const rvhdr hdr = *h;
  T* collider = reinterpret_cast<T*>(h);
  *collider = {};
  collider->hdr = hdr;
  return collider;
}

// ---- Cylinder terms -----------------------------------------------------------------------

// Where a point lies against the cylinder being tested: its offset from O, its squared distance
// from the axis and its axial coordinate.
struct axial {
  RVVECTOR r;
  f32 q;
  f32 s;
};

axial measure(const RVVECTOR& x) {
  axial t;
  v3_sub_v3(&t.r, &x, &cloth_cyl.origin);
  RVVECTOR across;
  v3_cross_v3(&across, &cloth_cyl.axis, &t.r);
  t.q = v3_dot_v3(&across, &across);
  t.s = v3_dot_v3(&t.r, &cloth_cyl.axis);
  return t;
}

bool in_range(f32 s) { return cloth_cyl.coll->lower < s && s <= cloth_cyl.coll->upper; }

// The point of the axis at axial coordinate s.
RVVECTOR on_axis(f32 s) {
  RVVECTOR q;
  v3_add_v3_scaled(&q, &cloth_cyl.origin, &cloth_cyl.axis, s);
  return q;
}

// The unit vector from the axis point toward the point offset from x by the record's collision
// offset: the side of the cylinder the record is pushed to.
RVVECTOR push_side(const cloth_bone* record, const RVVECTOR& q, const RVVECTOR& x) {
  RVVECTOR w, dir;
  gxMatV3MatAddV3(&w, &record->coll_offset, &record->bone->world, &x);
  uv_v3_to_v3(&dir, &q, &w);
  return dir;
}

// The push that puts x on the surface, on the side of dir from the axis point q.
RVVECTOR to_surface(const RVVECTOR& q, const RVVECTOR& dir, const RVVECTOR& x) {
  RVVECTOR on_surface, push;
  v3_add_v3_scaled(&on_surface, &q, &dir, cloth_cyl.coll->radius);
  v3_sub_v3(&push, &on_surface, &x);
  return push;
}

// Runs a point test on the record's position and then on each of its collision points (placed
// from the position as pushed so far). A push of the position moves it whole; a collision
// point's push moves the position by the share that is not soft.
template <class Test>
void test_points(cloth_bone* record, Test push_for) {
  RVVECTOR push;
  if (push_for(record->pos, &push)) v3_add_v3(&record->pos, &record->pos, &push);
  for (s32 j = 0; j < record->coll_point_count; ++j) {
    RVVECTOR x;
    gxMatV3MatAddV3(&x, &record->coll_points[j], &record->bone->world, &record->pos);
    if (push_for(x, &push)) v3_x_v_add_v3(&record->pos, &push, 1.0f - record->point_softness);
  }
}

void collide_cylinder(cloth_coll* coll) {
  const rvbone* bone = coll->bone;
  const rvbone* parent = bone->parent;
  if ((bone->flags2 & COLLAPSED) || !parent) return;
  cloth_cyl.coll = coll;
  cloth_cyl.origin = parent->world.pos;
  v3_sub_v3(&cloth_cyl.axis, &bone->world.pos, &cloth_cyl.origin);
  scale_v3(&cloth_cyl.axis, &cloth_cyl.axis, bone->inv_length);
  cloth_cyl.radius2 = coll->radius * coll->radius;
  if (coll->test.get() == cloth_coll_vector_cyl) {
    cloth_cyl.parent_world = &parent->world;
    if (!RwMatrixInvert(rw_matrix(&cloth_cyl.parent_inv), rw_matrix(&parent->world))) return;
  }
  cloth_coll_test* test = coll->test;
  for (s32 i = 0; i < coll->bone_count; ++i)
    if (cloth_bone* record = coll->bones[i]; record->active != 0) test(record);
}

// ---- Planes -------------------------------------------------------------------------------

void collide_plane_1_bone(cloth_coll_plane* plane) {
  const rvbone* bone = plane->plane_bones[0];
  if (bone->flags2 & COLLAPSED) return;
  RVVECTOR normal, offset, p0;
  gxMat33Tx31(&normal, &plane->normal, &bone->world);
  scale_v3(&offset, &plane->normal, plane->offset);
  gxMatV3MatAddV3(&p0, &offset, &bone->world, &bone->world.pos);
  const f32 h0 = v3_dot_v3(&normal, &p0);
  for (s32 i = 0; i < plane->bone_count; ++i) {
    cloth_bone* record = plane->bones[i];
    const f32 h = v3_dot_v3(&normal, &record->pos);
    if (h < h0) v3_x_v_add_v3(&record->pos, &normal, h0 - h);
  }
}

// The unit normal of the plane through a, b and c.
RVVECTOR plane_normal(const RVVECTOR& a, const RVVECTOR& b, const RVVECTOR& c) {
  RVVECTOR cb, ca, n;
  v3_sub_v3(&cb, &b, &c);
  v3_sub_v3(&ca, &a, &c);
  v3_cross_v3(&n, &cb, &ca);
  return cloth_unit(n);
}

void collide_plane_4_points(cloth_coll_plane* plane) {
  const f32* off = plane->point_offsets;
  RVVECTOR a = plane->plane_bones[0]->world.pos;
  RVVECTOR b = plane->plane_bones[1]->world.pos;
  RVVECTOR c;
  midpoint_v3(&c, &plane->plane_bones[2]->world.pos, &plane->plane_bones[3]->world.pos);
  const RVVECTOR n = plane_normal(a, b, c);
  v3_x_v_add_v3(&a, &n, off[0]);
  v3_x_v_add_v3(&b, &n, off[1]);
  v3_x_v_add_v3(&c, &n, off[2] + 0.5f * (off[3] - off[2]));
  plane->normal = plane_normal(a, b, c);
  for (s32 i = 0; i < plane->bone_count; ++i) {
    cloth_bone* record = plane->bones[i];
    RVVECTOR from_a;
    v3_sub_v3(&from_a, &record->pos, &a);
    const f32 h = v3_dot_v3(&from_a, &plane->normal);
    if (h < 0.0f) v3_x_v_add_v3(&record->pos, &plane->normal, -h);
  }
}

// Finds a plane's bones and has the hierarchy update keep their world matrices; false (and no
// bone marked) when one is missing.
bool mark_world_bones(rvobj* obj, const s32* indexes, s32 count, rvbone** out) {
  for (s32 i = 0; i < count; ++i)
    if (!(out[i] = obj_bone(obj, indexes[i]))) return false;
  for (s32 i = 0; i < count; ++i) out[i]->flags |= RVBONE_CALC_WORLD;
  return true;
}

}  // namespace

// ---- The cylinder tests -------------------------------------------------------------------

void cloth_coll_point_cyl_rel(cloth_bone* record) {
  test_points(record, [record](const RVVECTOR& x, RVVECTOR* push) {
    const axial t = measure(x);
    if (!(t.q < cloth_cyl.radius2 && in_range(t.s))) return false;
    const RVVECTOR q = on_axis(t.s);
    const RVVECTOR dir = push_side(record, q, x);
    const f32 pen = (cloth_cyl.radius2 - t.q) / cloth_cyl.coll->radius;
    record->contact_depth = std::max(record->contact_depth, pen);
    scale_v3(push, &dir, pen);
    return true;
  });
}

void cloth_coll_point_cyl_abs(cloth_bone* record) {
  test_points(record, [record](const RVVECTOR& x, RVVECTOR* push) {
    const axial t = measure(x);
    if (!(t.q < cloth_cyl.radius2 && in_range(t.s))) return false;
    const RVVECTOR q = on_axis(t.s);
    *push = to_surface(q, push_side(record, q, x), x);
    record->contact_depth = std::max(record->contact_depth, length_v3(push));
    return true;
  });
}

void cloth_coll_point_cyl_inside(cloth_bone* record) {
  test_points(record, [](const RVVECTOR& x, RVVECTOR* push) {
    const axial t = measure(x);
    if (!(t.q > cloth_cyl.radius2)) return false;
    const RVVECTOR q = on_axis(std::max(t.s, cloth_cyl.coll->lower));
    RVVECTOR dir;
    uv_v3_to_v3(&dir, &q, &x);
    *push = to_surface(q, dir, x);
    return true;
  });
}

void cloth_coll_vector_cyl(cloth_bone* record) {
  // Works in the space of the cylinder bone's parent, whose -y axis is the cylinder's axis.
  const auto in_parent_space = [](const RVVECTOR& x) {
    RVVECTOR r, c;
    v3_sub_v3(&r, &x, &cloth_cyl.origin);
    gxMat33Tx31(&c, &r, &cloth_cyl.parent_inv);
    return c;
  };
  record->prev_cyl_point = record->cyl_point;
  record->cyl_point = in_parent_space(record->pos);
  test_points(record, [record, &in_parent_space](const RVVECTOR& x, RVVECTOR* push) {
    const RVVECTOR c = in_parent_space(x);
    const f32 depth = -c.y;
    const cloth_coll* coll = cloth_cyl.coll;
    if (!(c.x * c.x + c.z * c.z < cloth_cyl.radius2 && coll->lower < depth && depth <= coll->upper))
      return false;
    // Out through the side the point came from, at the height it had the tick before.
    const RVVECTOR& prev = record->prev_cyl_point;
    RVVECTOR m;
    interp_v3(&m, &c, &prev, 0.5f);
    m.y = 0.0f;
    v3_add_v3(&m, &m, &record->coll_offset);
    m = cloth_unit(m);
    RVVECTOR target;
    scale_v3(&target, &m, coll->radius + 0.01f);
    target.y = prev.y;
    RVVECTOR correction, world;
    v3_sub_v3(&correction, &target, &c);
    v3_add_v3(&record->cyl_point, &record->cyl_point, &correction);
    gxMatV3MatAddV3(&world, &record->cyl_point, cloth_cyl.parent_world, &cloth_cyl.origin);
    v3_sub_v3(push, &world, &record->pos);
    return true;
  });
}

// ---- The collision pass -------------------------------------------------------------------

void do_cloth_colls(rvhdr* collider) {
  const rv_vtbl* table = collider->vtbl;
  if (table == &vtbl_cloth_coll) {
    collide_cylinder(reinterpret_cast<cloth_coll*>(collider));
  } else if (table == &vtbl_cloth_coll_plane) {
    auto* plane = reinterpret_cast<cloth_coll_plane*>(collider);
    if (plane->flags & CLOTH_PLANE_4_POINTS)
      collide_plane_4_points(plane);
    else
      collide_plane_1_bone(plane);
  }
}

// ---- Making colliders and bindings --------------------------------------------------------

cloth_coll* insert_cloth_coll(rvobj* obj, s32 n, f32 radius) {
  rvbone* bone = obj_bone(obj, n);
  if (!bone) return nullptr;
  auto* coll = insert_collider<cloth_coll>(obj, &vtbl_cloth_coll);
  if (!coll) return nullptr;
  coll->bone = bone;
  coll->radius = radius;
  coll->lower = -radius;
  coll->upper = radius + (bone->inv_length > 0.0f ? 1.0f / bone->inv_length : 0.0f);
  coll->test = cloth_coll_point_cyl_rel;
  bone->flags |= RVBONE_CALC_WORLD;
  if (rvbone* parent = bone->parent) parent->flags |= RVBONE_CALC_WORLD;
  return coll;
}

cloth_coll_plane* insert_cloth_coll_plane(rvobj* obj, s32 n, f32 offset, const RVVECTOR* normal) {
  rvbone* bone;
  if (!mark_world_bones(obj, &n, 1, &bone)) return nullptr;
  auto* plane = insert_collider<cloth_coll_plane>(obj, &vtbl_cloth_coll_plane);
  if (!plane) return nullptr;
  plane->plane_bones[0] = bone;
  plane->offset = offset;
  plane->normal = cloth_unit(*normal);
  return plane;
}

cloth_coll_plane* insert_cloth_coll_plane_4_pts(rvobj* obj, const s32 bones[4],
                                                const f32 offsets[4]) {
  rvbone* found[4];
  if (!mark_world_bones(obj, bones, 4, found)) return nullptr;
  auto* plane = insert_collider<cloth_coll_plane>(obj, &vtbl_cloth_coll_plane);
  if (!plane) return nullptr;
  plane->flags = CLOTH_PLANE_4_POINTS | CLOTH_PLANE_RECOMPUTE;
  for (s32 i = 0; i < 4; ++i) {
    plane->plane_bones[i] = found[i];
    plane->point_offsets[i] = offsets[i];
  }
  return plane;
}

bool cloth_coll_insert_bone(cloth_coll* coll, cloth_bone* record) {
  if (coll->bone_count >= CLOTH_COLL_MAX_BONES) return false;
  coll->bones[coll->bone_count++] = record;
  return true;
}

bool cloth_coll_plane_insert_bone(cloth_coll_plane* plane, cloth_bone* record) {
  if (plane->bone_count >= CLOTH_COLL_MAX_BONES) return false;
  plane->bones[plane->bone_count++] = record;
  return true;
}

cloth_force* insert_cloth_force_bones(rvobj* obj, cloth_bone* a, cloth_bone* b, f32 rest_distance,
                                      f32 stiffness) {
  rvhdr* h = get_rvpdata_generic(sizeof(cloth_force));
  if (!h) return nullptr;
  auto* f = reinterpret_cast<cloth_force*>(h);
  f->a = a;
  f->b = b;
  f->rest_distance = rest_distance;
  f->stiffness = stiffness;
  if (!rv_insert(h, &obj->cloth_force_bones)) {
    rvhdr_destroy(h);
    return nullptr;
  }
  return f;
}

void cloth_bone_set_scale(cloth_bone* record, s32 chain, const RVVECTOR* scale) {
  for (rvbone* bone = record->bone; bone; bone = chain ? bone->first_child.get() : nullptr) {
    bone->flags2 |= RVBONE2_SCALED;
    bone->scale = *scale;
    if (cloth_bone* c = bone->cloth) {
      c->rest_offset = {c->rest_offset.x * scale->x, c->rest_offset.y * scale->y,
                        c->rest_offset.z * scale->z};
      c->rest_dir = c->rest_offset;
      c->rest_length = normalize_v3_length(&c->rest_dir);
    }
  }
}

void cloth_bone_set_target(cloth_bone* record, cloth_bone* target) {
  const RVMATRIX* from = record->bone->local;
  const RVMATRIX* to = target->bone->local;
  if (!from || !to) return;
  record->aim_target = target;
  RVVECTOR d;
  v3_sub_v3(&d, &to->pos, &from->pos);
  record->rest_dir = cloth_unit(d);
}
