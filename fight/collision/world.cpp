// world.cpp -- the adventure map's world collision list and shadow exclusion lists, and the
// segment, point and character tests run against them.

#include "fight/collision/collision_local.h"

#include <cstdio>

#include "scene/art/art.h"

// Fills a shared list with collision shapes made from art polygons, then tests segments, points
// and character cylinders against it. The segment tests and the point test go through nearest_hit,
// which casts a ray and keeps the closest accepted hit; the character tests push a cylinder out of
// boxes and other cylinders instead. An object's id doubles as a flag word, which the mask
// arguments read to skip objects. The shadow exclusion lists stand apart: they refer to holders
// without owning them, and the point-in-zone test walks them.
rvlist global_collision_list;
world_collision_callback global_collision_callback;
rvlist tarvel_shadow_collision_lists;
col_shape tarvel_hero_collision_shape;

namespace {

// Most pushes one pass records; further ones are not counted.
constexpr int kMaxPushes = 20;
constexpr int kMaxPasses = 5;

constexpr f32 kCharacterRadius = 0.35f;
constexpr f32 kCharacterHeight = 2.4f;

// Quads fail this test, so the character tests pass straight through them; they are met by the
// quad segment test instead.
bool is_solid(const collision_obj* o) {
  const u32 kind = col_kind(&o->shape);
  return kind == COL_CYLINDER || kind == COL_BOX;
}

// Calls fn on every live object of the world list.
template <class Fn>
void for_world(Fn fn) {
  for (rvptr* node = first_rvptr(&global_collision_list); node; node = next_rvptr(node))
    fn(collision_obj_of(node));
}

// The nearest t > 0 at which the ray from origin along dir meets a chosen object: COL_NO_HIT
// when none does.
template <class Choose>
f32 nearest_hit(const RVVECTOR* origin, const RVVECTOR* dir, Choose choose) {
  f32 best = COL_NO_HIT;
  for_world([&](collision_obj* o) {
    if (!choose(o)) return;
    const f32 t = ray_intersection_with_shape(&o->shape, origin, dir);
    // A best of zero or less means nothing has been found yet, so COL_NO_HIT must not be positive.
    // Hits at -1, 3 and 2 give 2: the first is behind the origin, and 2 then replaces 3.
    if (t > 0.0f && (best <= 0.0f || t < best)) best = t;
  });
  return best;
}

// The segment test over the chosen world objects.
template <class Choose>
s32 segment_against_world(const RVVECTOR* start, const RVVECTOR* end, RVVECTOR* out,
                          Choose choose) {
  if (!start || !end || !out) return 0;
  RVVECTOR dir;
  const f32 length = uv_v3_to_v3_dist(&dir, start, end);
  const f32 t = nearest_hit(start, &dir, choose);
  // t is compared with the segment's length, so a hit exactly at the end point counts as a miss:
  // with length 5, a t of 5 returns 0. On a miss out keeps its old contents.
  if (t <= 0.0f || t >= length) return 0;
  parametric_ray_to_point(out, start, &dir, t);
  return 1;
}

// The character's cylinder at the end of the step (out = position + motion), based `drop` below.
void character_cylinder(col_shape* cylinder, const RVVECTOR* position, const RVVECTOR* motion,
                        RVVECTOR* out, f32 drop) {
  // out takes the whole step before any test runs, so a caller who is not pushed still gets the
  // new position.
  v3_add_v3(out, position, motion);
  const RVVECTOR base = {out->x, out->y - drop, out->z};
  build_col_shape_vertical_cylinder(cylinder, &base, kCharacterRadius, kCharacterHeight);
}

// Calls fn(block id, vertex count, vertices) on every polygon of the collision item of the art
// id; a missing item calls nothing.
template <class Fn>
void for_each_polygon(sec_slot_handle slot, artid id, Fn fn) {
  u32 size = 0;
  const void* data = load_binary_block(slot, id, &size);
  if (!data) return;
  char what[64];
  std::snprintf(what, sizeof what, "collision item 0x%08x", id);
  cdf_reader cdf(data, size, what);
  u32 block_id;
  while (cdf.next_block(&block_id)) {
    u32 n;
    RVVECTOR v[4];
    while (cdf.next_polygon(&n, v)) fn(block_id, n, v);
  }
}

}  // namespace

void generate_collision_objects(sec_slot_handle slot, artid id, const RVVECTOR* offset,
                                const RVVECTOR* angles, rvlist* extra) {
  RVMATRIX turn;
  if (angles) YXZ_angles_to_RVMATRIX(angles, &turn);
  for_each_polygon(slot, id, [&](u32 block_id, u32 n, const RVVECTOR v[4]) {
    collision_obj* object = nullptr;
    // The vertex count and block id choose the shape: a triangle becomes a cylinder, a four-sided
    // polygon of block 1 stays a quad, and one of another block becomes a box. Other counts leave
    // object null and are skipped below.
    if (n == 3) {
      object = convert_cdf_triangle_to_collision_cylinder(v, angles, offset);
    } else if (n == 4 && block_id == 1) {
      object = get_collision_obj();
      if (object) {
        object->shape.kind = COL_QUAD;
        for (int i = 0; i < 4; ++i) {
          RVVECTOR& c = object->shape.quad.corner[i].p;
          // The corner is turned first and moved afterwards, so that the offset itself is not
          // rotated. turn is filled only when angles is given, hence the same test here.
          if (angles)
            v3_x_mat(&c, &v[i], &turn);
          else
            c = v[i];
          if (offset) v3_add_v3(&c, &c, offset);
        }
      }
    } else if (n == 4) {
      object = convert_cdf_quad_to_collision_box(v, angles, offset);
    }
    if (!object) return;
    object->id = block_id;
    // extra gets a second, non-owning reference, and only when the world list has accepted the
    // object.
    if (keep_on_list(object, &global_collision_list) && extra)
      rv_insert_no_own(as_rvhdr(object), extra);
  });
}

void generate_shadow_collision_objects(sec_slot_handle slot, artid id) {
  for_each_polygon(slot, id, [](u32 block_id, u32 n, const RVVECTOR v[4]) {
    if (n != 4) return;
    collision_obj* box = convert_cdf_quad_to_collision_box(v, nullptr, nullptr);
    if (!box) return;
    box->id = block_id;
    // A box no tile list holds would be owned by nothing.
    if (!SERVICE(collision_services, insert_collision_on_proper_tile_list)(box))
      rvhdr_destroy(as_rvhdr(box));
  });
}

collision_obj* add_shape_to_global_collision_list(const col_shape* shape, u32 id) {
  return keep_on_list(new_collision_obj(shape, id), &global_collision_list);
}

void purge_global_collision_list() {
  // The function passed in does nothing to the objects; the call is made for the walk over the
  // list itself.
  apply_to_rvlist([](rvhdr*) {}, &global_collision_list);
}

void set_flag_for_all_collisions(collision_obj_list* holder, u32 bits) {
  if (!holder) return;
  // The id starts as the polygon's block id, and the bits are merged into it. With id 1 and bits
  // 0x100 it becomes 0x101, which a test with mask 0x100 then skips.
  for (rvptr* node = first_rvptr(&holder->list); node; node = next_rvptr(node))
    collision_obj_of(node)->id |= bits;
}

void exclusive_or_flags_for_all_collisions(collision_obj_list* holder, u32 bits) {
  if (!holder) return;
  // Applying the same bits twice restores the ids, so calls must be paired if the flags are to
  // return to their earlier state.
  for (rvptr* node = first_rvptr(&holder->list); node; node = next_rvptr(node))
    collision_obj_of(node)->id ^= bits;
}

void set_global_collision_callback(world_collision_callback callback) {
  global_collision_callback = callback;
}

// ---- Shadow exclusion lists -----------------------------------------------------------------

void insert_collision_list_on_tarvel_shadow_lists(collision_obj_list* holder) {
  rv_insert_no_own(as_rvhdr(holder), &tarvel_shadow_collision_lists);
}

void remove_collision_list_from_tarvel_shadow_lists(collision_obj_list* holder) {
  rv_pull_discard(as_rvhdr(holder), &tarvel_shadow_collision_lists);
}

void destroy_tarvel_shadow_collision_lists() { destroy_list(&tarvel_shadow_collision_lists); }

s32 is_point_inside_shadow_exclusion_zone(const RVVECTOR* point, f32 margin) {
  for (rvptr* l = first_rvptr(&tarvel_shadow_collision_lists); l; l = next_rvptr(l)) {
    auto* holder = reinterpret_cast<collision_obj_list*>(l->target.get());
    for (rvptr* node = first_rvptr(&holder->list); node; node = next_rvptr(node)) {
      const col_shape& s = collision_obj_of(node)->shape;
      if (col_kind(&s) == COL_BOX) {
        const col_box& b = s.box;
        const f32 u = v3_dot_v3(&b.u, point), v = v3_dot_v3(&b.v, point);
        const f32 up = v3_dot_v3(&b.up, point);
        // The point is projected on the box's three axes and must lie strictly inside the limits,
        // widened on both sides by margin. With u_min 2 and margin 0.5, u must exceed 1.5.
        if (u > b.u_min - margin && u < b.u_max + margin && v > b.v_min - margin &&
            v < b.v_max + margin && up > b.up_min - margin && up < b.up_max + margin)
          return 1;
      } else if (col_kind(&s) == COL_CYLINDER) {
        // Only the horizontal distance counts, so the zone reaches to any height above or below
        // the cylinder.
        if (dist_xz_to_xz(point, &s.cyl.base.p) < s.cyl.radius + margin) return 1;
      }
    }
  }
  return 0;
}

// ---- Tests against the world ----------------------------------------------------------------

s32 collide_segment_against_global_collision_list(const RVVECTOR* start, const RVVECTOR* end,
                                                  RVVECTOR* out, u32 mask) {
  return segment_against_world(start, end, out, [mask](const collision_obj* o) {
    // One shared bit between id and mask is enough to skip the object; a mask of 0 skips none.
    return col_kind(&o->shape) != COL_QUAD && !(o->id & mask);
  });
}

s32 collide_segment_against_global_collision_list_quads(const RVVECTOR* start, const RVVECTOR* end,
                                                        RVVECTOR* out) {
  return segment_against_world(
      start, end, out, [](const collision_obj* o) { return col_kind(&o->shape) == COL_QUAD; });
}

s32 repel_point_against_global_collision_list_toward_target(const RVVECTOR* point,
                                                            const RVVECTOR* target, RVVECTOR* out,
                                                            u32 mask) {
  if (!point || !target || !out) return 0;
  RVVECTOR dir;
  // The ray runs from the target towards the point, and only shapes that hold the point are
  // considered. With the target at 0, the point at 10 and a shape from 8 to 12, t is 8, so out
  // lands on the face nearest the target.
  const f32 length = uv_v3_to_v3_dist(&dir, target, point);
  const f32 t = nearest_hit(target, &dir, [&](const collision_obj* o) {
    return col_kind(&o->shape) != COL_QUAD && !(o->id & mask) &&
           is_point_inside_shape(&o->shape, point);
  });
  if (t <= 0.0f || t >= length) return 0;
  parametric_ray_to_point(out, target, &dir, t);
  return 1;
}

s32 npc_repel_against_global_collision_list(const RVVECTOR* position, const RVVECTOR* motion,
                                            RVVECTOR* out, u32 mask) {
  col_shape cylinder;
  character_cylinder(&cylinder, position, motion, out, 1.2f);
  s32 pushed = 0;
  for_world([&](collision_obj* o) {
    if (!is_solid(o) || o->id & mask) return;
    // The cylinder keeps each push while the walk goes on, so later objects are tested from the
    // moved place. There is a single pass, and the result can depend on the order of the list.
    if (repel_a_from_b(&cylinder, &o->shape, motion)) {
      out->x = cylinder.cyl.base.p.x;
      out->z = cylinder.cyl.base.p.z;
      pushed = 1;
    }
  });
  return pushed;
}

s32 repel_against_global_collision_list(const RVVECTOR* position, const RVVECTOR* motion,
                                        RVVECTOR* out) {
  col_shape cylinder;
  character_cylinder(&cylinder, position, motion, out, 1.0f);
  const s32 pushed = repel_cylinder_against_global_collision_list(&cylinder, motion);
  if (pushed) {
    out->x = cylinder.cyl.base.p.x;
    out->z = cylinder.cyl.base.p.z;
  }
  // The shape is stored after the pushes, and also when there were none, so it matches the
  // position handed back in out.
  tarvel_hero_collision_shape = cylinder;
  return pushed;
}

s32 repel_cylinder_against_global_collision_list(col_shape* cylinder, const RVVECTOR* motion) {
  RVVECTOR& base = cylinder->cyl.base.p;
  RVVECTOR before;
  // Taking the motion off the end position gives the place where the step began, kept in case the
  // step must be cancelled.
  v3_sub_v3(&before, &base, motion);
  s32 pushed = 0;
  for (int pass = 1; pass <= kMaxPasses; ++pass) {
    // Every push of a pass is measured from the same start.
    const RVVECTOR start = base;
    RVVECTOR pushes[kMaxPushes];
    int count = 0;
    for_world([&](collision_obj* o) {
      if (!is_solid(o) || !repel_a_from_b(cylinder, &o->shape, motion)) return;
      if (count < kMaxPushes) v3_sub_v3(&pushes[count++], &base, &start);
      // The base goes back before the next object is tested, which makes the pushes independent of
      // list order. This happens even when the push array is full.
      base = start;
      // The callback runs for every contact of every pass, so one object can be reported up to
      // five times in a call.
      if (global_collision_callback) {
        world_collision_event event = {o->id, o};
        global_collision_callback(&event);
      }
    });
    if (!count) break;
    pushed = 1;
    // A single push left on the last pass is still applied; two or more cancel the step. pushed
    // stays 1 then, so the caller copies the restored base.
    if (count > 1 && pass == kMaxPasses) {
      base = before;  // blocked on several sides to the end: the step is cancelled
      break;
    }
    // The pushes are summed, not averaged: (0.1, 0, 0) and (0, 0, 0.2) move the base by (0.1, 0,
    // 0.2). The next pass checks the new place.
    for (int i = 0; i < count; ++i) v3_add_v3(&base, &base, &pushes[i]);
  }
  return pushed;
}
