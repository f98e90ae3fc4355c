// obstacles.cpp -- collision objects and their holders, the collision-data reader and its
// conversions into shapes, the arena's background obstacles and the fighters' steps and attacks
// against them.

#include "fight/collision/collision_local.h"

#include <cstdio>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/art/art.h"

// Turns big-endian collision data into obstacles made of shapes, and tests fighters' steps,
// attacks and line segments against them. generate_obstacles pulls blocks and polygons from a
// cdf_reader; each obstacle's id picks its type, which decides what shapes its polygons become.
// The arena's obstacles hang on constrain_info, the shared record that also carries the arena's
// callback, and that callback can have an obstacle destroyed while the list is being walked. An
// obstacle owns its shapes, and destroying it takes its shape list with it.
SERVICE_TABLE_DEFINE(collision_services, COLLISION_SERVICES, fight_collision);

// ---- Collision objects ----------------------------------------------------------------------

namespace {

void vdestroy_collision_obj_list(rvhdr* object) {
  object->instance = 0;
  destroy_list(&reinterpret_cast<collision_obj_list*>(object)->list);
  rvhdr_memfree(object);
}

const rv_vtbl collision_obj_list_vtbl = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                         vdestroy_collision_obj_list};

}  // namespace

collision_obj* get_collision_obj() {
  auto* object =
      reinterpret_cast<collision_obj*>(get_rvhdr(&vtbl_rvhdr_generic, sizeof(collision_obj)));
  if (object) object->id = 0;
  return object;
}

void collision_obj_set_shape(collision_obj* object, const col_shape* shape) {
  object->shape = *shape;
}

// Only a cylinder can be moved this way; for a quad or a box the call does nothing.
void update_collision_obj_pos(collision_obj* object, const RVVECTOR* position) {
  if (col_kind(&object->shape) == COL_CYLINDER) object->shape.cyl.base.p = *position;
}

collision_obj_list* get_collision_obj_list() {
  auto* holder = reinterpret_cast<collision_obj_list*>(
      get_rvhdr(&collision_obj_list_vtbl, sizeof(collision_obj_list)));
  if (holder) holder->list = nullptr;
  return holder;
}

// On failure the object is left to the caller, whereas keep_on_list destroys it.
rvptr* insert_on_collision_obj_list(collision_obj* object, collision_obj_list* holder) {
  return rv_insert(as_rvhdr(object), &holder->list);
}

// Takes over the object: one that can't be linked is destroyed and null comes back, so it doesn't
// leak. A null object passes straight through, which lets callers hand in the result of a failed
// allocation unchecked.
collision_obj* keep_on_list(collision_obj* object, rvlist* list) {
  if (object && !rv_insert(as_rvhdr(object), list)) {
    rvhdr_destroy(as_rvhdr(object));
    return nullptr;
  }
  return object;
}

collision_obj* new_collision_obj(const col_shape* shape, u32 id) {
  collision_obj* object = get_collision_obj();
  if (!object) return nullptr;
  object->id = id;
  collision_obj_set_shape(object, shape);
  return object;
}

collision_obj* collision_obj_of(rvptr* node) {
  return node && rvptr_is_live(node) ? reinterpret_cast<collision_obj*>(node->target.get())
                                     : nullptr;
}

// ---- The collision-data reader --------------------------------------------------------------

cdf_reader::cdf_reader(const void* data, u32 size, const char* what)
    : data_(static_cast<const u8*>(data)), size_(size), what_(what) {
  // The item begins with a four-byte block count; with less than that the reader reports the fault
  // and acts as if there were no blocks.
  if (size_ < 4) {
    OSReport("%s: %u bytes hold no obstacle count\n", what_, size);
    blocks_left_ = 0;
  } else {
    blocks_left_ = word(0);
  }
}

// Copies the bytes because the offset may be unaligned for a u32, then swaps them from the data's
// big-endian order. The range isn't checked here, so callers must know that four bytes exist at
// the offset.
u32 cdf_reader::word(u64 at) const {
  u32 v;
  std::memcpy(&v, data_ + at, 4);
  return __builtin_bswap32(v);
}

f32 cdf_reader::real(u64 at) const {
  const u32 bits = word(at);
  f32 v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// Measures the whole block before handing out its id, so that next_polygon can read without range
// checks of its own. A block that overruns ends the reading altogether, because the start of the
// one after it can't be known.
bool cdf_reader::next_block(u32* id) {
  // Skip what the caller left of the block before.
  while (polygons_left_) {
    u32 n;
    RVVECTOR v[4];
    next_polygon(&n, v);
  }
  if (!blocks_left_) return false;
  const u32 index = block_index_++;
  --blocks_left_;
  // The whole block must lie within the item: its head, then each polygon's count and vertices.
  u64 end = at_ + 8;
  if (end > size_) {
    OSReport("%s: obstacle block %u of %u starts beyond the item's %llu bytes\n", what_, index,
             index + blocks_left_ + 1, static_cast<unsigned long long>(size_));
    blocks_left_ = 0;
    return false;
  }
  const u32 polygons = word(at_);
  for (u32 p = 0; p < polygons; ++p) {
    // One quad takes 4 + 12 * 4 = 52 bytes, so a block holding just that spans 60 with its head.
    // The 64-bit sums keep a huge vertex count from wrapping past the check, and a huge polygon
    // count stops at the item's end because each polygon takes at least 4 bytes.
    if (end + 4 > size_ || end + 4 + 12ull * word(end) > size_) {
      OSReport("%s: polygon %u of obstacle block %u overruns the item's %llu bytes\n", what_, p,
               index, static_cast<unsigned long long>(size_));
      blocks_left_ = 0;
      return false;
    }
    end += 4 + 12ull * word(end);
  }
  *id = word(at_ + 4);
  polygons_left_ = polygons;
  at_ += 8;
  return true;
}

// Reports the real vertex count but stores at most four vertices, so callers must check the count
// before using v; entries past a smaller count keep their old contents. The read position still
// moves past every vertex, ready for the next polygon.
bool cdf_reader::next_polygon(u32* vertex_count, RVVECTOR v[4]) {
  if (!polygons_left_) return false;
  --polygons_left_;
  const u32 n = word(at_);
  for (u32 i = 0; i < n && i < 4; ++i) {
    const u64 at = at_ + 4 + 12ull * i;
    v[i] = {real(at), real(at + 4), real(at + 8)};
  }
  *vertex_count = n;
  at_ += 4 + 12ull * n;
  return true;
}

// ---- Conversions ----------------------------------------------------------------------------

namespace {

// Turns the point by the angles (about y, then x, then z) and then offsets it, each when given.
void place(RVVECTOR* p, const RVMATRIX* turn, const RVVECTOR* offset) {
  if (turn) {
    const RVVECTOR q = *p;
    v3_x_mat(p, &q, turn);
  }
  if (offset) v3_add_v3(p, p, offset);
}

const RVMATRIX* turn_of(const RVVECTOR* angles, RVMATRIX* m) {
  if (!angles) return nullptr;
  YXZ_angles_to_RVMATRIX(angles, m);
  return m;
}

}  // namespace

collision_obj* convert_cdf_quad_to_collision_box(const RVVECTOR vertices[4], const RVVECTOR* angles,
                                                 const RVVECTOR* offset) {
  // The box stands on y = 0 of the data and reaches up to A's height, at least 0.001.
  RVVECTOR p3 = vertices[0], p2 = vertices[1], p4 = vertices[3];
  RVVECTOR p1 = {vertices[2].x, 0.0f, vertices[2].z};
  // A height of zero or less would leave the box flat, so it is raised. This comes before the turn
  // and offset because heights are measured in the data's own space.
  for (RVVECTOR* p : {&p3, &p2, &p4})
    if (p->y <= 0.0f) p->y = 0.001f;
  RVMATRIX m;
  const RVMATRIX* turn = turn_of(angles, &m);
  for (RVVECTOR* p : {&p1, &p2, &p3, &p4}) place(p, turn, offset);

  collision_obj* object = get_collision_obj();
  if (!object) return nullptr;
  col_shape& shape = object->shape;
  build_col_shape_vertical_box_from_corners(&shape, &p1, &p2, &p3, &p4);
  RVVECTOR middle;
  get_center_for_shape(&shape, &middle);
  // The radius reaches the horizontally farthest corner; comparing squares leaves a single square
  // root to take.
  f32 radius2 = 0.0f;
  for (const col_slot& c : shape.box.corner) {
    const f32 d2 = dist2_xz_to_xz(&middle, &c.p);
    radius2 = d2 > radius2 ? d2 : radius2;
  }
  shape.box.radius = gxMathTableSqrt(radius2);
  return object;
}

// Reads a cylinder from three points: the highest marks the top, the lower one horizontally nearer
// to it is the base, and the horizontal distance between the two lower ones is the radius. A top
// at (0, 2, 0) with (0, 0, 0) and (1.5, 0, 0) gives base (0, 0, 0), radius 1.5 and height 2.
collision_obj* convert_cdf_triangle_to_collision_cylinder(const RVVECTOR vertices[3],
                                                          const RVVECTOR* angles,
                                                          const RVVECTOR* offset) {
  int top = 0;
  for (int i = 1; i < 3; ++i)
    if (vertices[i].y > vertices[top].y) top = i;
  const RVVECTOR& t = vertices[top];
  const RVVECTOR& j = vertices[(top + 1) % 3];
  const RVVECTOR& k = vertices[(top + 2) % 3];
  RVVECTOR base = dist2_xz_to_xz(&j, &t) < dist2_xz_to_xz(&k, &t) ? j : k;
  RVMATRIX m;
  place(&base, turn_of(angles, &m), offset);

  collision_obj* object = get_collision_obj();
  if (!object) return nullptr;
  build_col_shape_vertical_cylinder(&object->shape, &base, dist_xz_to_xz(&j, &k), t.y - j.y);
  return object;
}

// ---- Background obstacles -------------------------------------------------------------------

struct constrain_info constrain_info;

namespace {

u16 next_internal_id;

struct obstacle_range {
  s32 type;
  u32 lowest, highest;
};
// Inclusive ranges that meet without gaps from 1 to 511; an id of 0 or above 511 falls through to
// OBSTACLE_TYPE_NONE.
constexpr obstacle_range obstacle_info_table[8] = {
    {0, 1, 10},  {1, 11, 20},  {2, 21, 30},   {3, 31, 40},
    {4, 41, 60}, {5, 61, 160}, {6, 161, 255}, {7, 256, 511},
};
constexpr s32 OBSTACLE_TYPE_NONE = 8;

void vdestroy_obstacle(rvhdr* object) {
  object->instance = 0;
  destroy_list(&reinterpret_cast<obstacle*>(object)->objects);
  rvhdr_memfree(object);
}

const rv_vtbl obstacle_vtbl = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                               vdestroy_obstacle};

// The first live background obstacle with the id from `node` on, or null.
obstacle* find_obstacle(rvptr* node, u32 id, rvptr** at) {
  for (; node; node = next_rvptr(node)) {
    obstacle* o = obstacle_of(node);
    if (o->id == id) {
      *at = node;
      return o;
    }
  }
  return nullptr;
}

// Calls fn on every live background obstacle with the id.
template <class Fn>
void for_obstacles_with_id(u32 id, Fn fn) {
  rvptr* node = first_rvptr(&constrain_info.obstacles);
  while (obstacle* o = find_obstacle(node, id, &node)) {
    fn(o);
    // Steps on from the list node, not from the obstacle, so fn may destroy the obstacle it is
    // given.
    node = next_rvptr(node);
  }
}

}  // namespace

void reset_obstacle_internal_id() { next_internal_id = 0; }

s32 get_obstacle_type_from_id(u32 id) {
  for (const obstacle_range& r : obstacle_info_table)
    if (id >= r.lowest && id <= r.highest) return r.type;
  return OBSTACLE_TYPE_NONE;
}

obstacle* get_obstacle() {
  auto* o = reinterpret_cast<obstacle*>(get_rvhdr(&obstacle_vtbl, sizeof(obstacle)));
  if (!o) return nullptr;
  o->id = 0;
  // Internal ids step by 4 (0, 4, 8 and so on), leaving the low two bits clear; the 16-bit result
  // repeats after 16384 obstacles.
  o->internal_id = static_cast<u16>(next_internal_id++ << 2);
  o->flags = 0;
  o->type = OBSTACLE_TYPE_NONE;
  o->objects = nullptr;
  return o;
}

void generate_obstacles(sec_slot_handle slot, const char* name, rvlist* list) {
  u32 size = 0;
  const void* data = load_named_binary_block(slot, name, &size);
  if (!data) return;
  char what[96];
  std::snprintf(what, sizeof what, "collision item %s", name);
  cdf_reader cdf(data, size, what);
  u32 id;
  while (cdf.next_block(&id)) {
    obstacle* o = get_obstacle();
    if (!o) continue;
    o->id = id;
    o->type = get_obstacle_type_from_id(id);
    // Linked before its polygons are read. If that fails, moving on is enough, because next_block
    // skips the polygons left unread.
    if (!rv_insert(as_rvhdr(o), list)) {
      rvhdr_destroy(as_rvhdr(o));
      continue;
    }
    // The type decides which polygons count: id 45 is type 4 and keeps its quads as they are,
    // while id 100 is type 5 and turns quads into boxes and triangles into cylinders. Any other
    // pairing of type and vertex count adds no shape.
    const bool quads_only = o->type == 1 || o->type == 3 || o->type == 4;
    const bool solids = o->type == 5 || o->type == 6;
    u32 n;
    RVVECTOR v[4];
    while (cdf.next_polygon(&n, v)) {
      collision_obj* object = nullptr;
      if (n == 4 && quads_only) {
        object = get_collision_obj();
        if (object) {
          object->shape.kind = COL_QUAD;
          for (int i = 0; i < 4; ++i) object->shape.quad.corner[i].p = v[i];
        }
      } else if (n == 4 && solids) {
        object = convert_cdf_quad_to_collision_box(v, nullptr, nullptr);
      } else if (n == 3 && solids) {
        object = convert_cdf_triangle_to_collision_cylinder(v, nullptr, nullptr);
      }
      keep_on_list(object, &o->objects);
    }
  }
}

void initialize_bgnd_collisions(const char* collision_name) {
  // The old list head is overwritten, not destroyed, so terminate_bgnd_collisions must run before
  // a second call. A null or empty name loads no obstacles.
  constrain_info.obstacles = nullptr;
  constrain_info.callback = nullptr;
  if (!collision_name || !*collision_name) return;
  const sec_slot_handle slot = rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT
                                   ? BGND_COLLISION_SLOT_CAPTURE
                                   : BGND_COLLISION_SLOT;
  generate_obstacles(slot, collision_name, &constrain_info.obstacles);
}

void terminate_bgnd_collisions() {
  constrain_info.callback = nullptr;
  destroy_list(&constrain_info.obstacles);
}

void set_arena_obstacle_callback(obstacle_callback callback) { constrain_info.callback = callback; }

obstacle* add_shape_to_background_obstacle_list(const col_shape* shape, u32 id) {
  obstacle* o = get_obstacle();
  if (!o) return nullptr;
  o->id = id;
  o->type = get_obstacle_type_from_id(id);
  if (!rv_insert(as_rvhdr(o), &constrain_info.obstacles)) {
    rvhdr_destroy(as_rvhdr(o));
    return nullptr;
  }
  if (!keep_on_list(new_collision_obj(shape, 0), &o->objects)) {
    rvhdr_destroy(as_rvhdr(o));  // its node goes stale and the next walk drops it
    return nullptr;
  }
  return o;
}

void set_background_obstacle_disable_flag(u32 id, s32 on) {
  for_obstacles_with_id(id, [on](obstacle* o) {
    // Only the lowest bit of on counts, so 2 enables the obstacles just as 0 does.
    o->flags = static_cast<u8>((o->flags & ~OBSTACLE_DISABLED) | (on & 1 ? OBSTACLE_DISABLED : 0));
  });
}

// The flag is stored in the opposite sense: on == 0 sets OBSTACLE_NO_REPULSION and any other value
// clears it. Touches of an obstacle that doesn't repel are still marked and reported.
void set_background_obstacle_repel_flag(u32 id, s32 on) {
  for_obstacles_with_id(id, [on](obstacle* o) {
    o->flags = static_cast<u8>((o->flags & ~OBSTACLE_NO_REPULSION) |
                               (on == 0 ? OBSTACLE_NO_REPULSION : 0));
  });
}

void delete_obstacle_from_background_by_id(u32 id) {
  for_obstacles_with_id(id, [](obstacle* o) { rvhdr_destroy(as_rvhdr(o)); });
}

s32 get_first_shape_center_for_obstacle_id(u32 id, RVVECTOR* out) {
  rvptr* node = nullptr;
  obstacle* o = find_obstacle(first_rvptr(&constrain_info.obstacles), id, &node);
  if (!o) return 0;
  collision_obj* object = collision_obj_of(first_rvptr(&o->objects));
  if (!object) return 0;
  get_center_for_shape(&object->shape, out);
  return 1;
}

// Expects a node from an obstacle's shape list, not from the list of obstacles.
s32 get_shape_center_for_collision_obstacle(rvptr* node, RVVECTOR* out) {
  collision_obj* object = collision_obj_of(node);
  if (!object) return 0;
  get_center_for_shape(&object->shape, out);
  return 1;
}

// Keeps the nearest hit over all shapes and accepts it only strictly between the ends: on a
// segment 5 long, hits at 3 and 2 give the point at 2, while a lone hit at 5 gives 0. Disabled
// obstacles and danger zones don't block the segment.
s32 segment_against_obstacle_list(const RVVECTOR* start, const RVVECTOR* end, RVVECTOR* out,
                                  struct constrain_info* record) {
  if (!start || !end || !out || !record) return 0;
  RVVECTOR dir;
  const f32 length = uv_v3_to_v3_dist(&dir, start, end);
  f32 best = COL_NO_HIT;
  for (rvptr* node = first_rvptr(&record->obstacles); node; node = next_rvptr(node)) {
    obstacle* o = obstacle_of(node);
    if (o->flags & (OBSTACLE_DISABLED | OBSTACLE_DANGER_ZONE)) continue;
    for (rvptr* n = first_rvptr(&o->objects); n; n = next_rvptr(n)) {
      collision_obj* object = collision_obj_of(n);
      if (!object || object->id & COLLISION_OBJ_NO_SEGMENT) continue;
      const f32 t = ray_intersection_with_shape(&object->shape, start, &dir);
      if (t > 0.0f && (best <= 0.0f || t < best)) best = t;
    }
  }
  if (best <= 0.0f || best >= length) return 0;
  parametric_ray_to_point(out, start, &dir, best);
  return 1;
}

// ---- A fighter against the obstacles ----------------------------------------------------------

namespace {

// Shorter than the fighter's radius, so cylinders at successive sub-steps overlap and a thin wall
// can't be stepped over.
constexpr f32 SUB_STEP_LENGTH = 0.27f;
constexpr f32 FIGHTER_REPEL_RADIUS = 0.3f;
constexpr f32 FIGHTER_REPEL_HEIGHT = 2.5f;
constexpr f32 FIGHTER_REPEL_DROP = 1.0f;  // the cylinder's base below the fighter's position
constexpr int MAX_PUSHES = 20;

// A fighter flying toward a wall (the wall-eligible state) marks his object when he touches an
// obstacle, for the wall monitor.
constexpr s32 STATE_FLYING_TO_WALL = 0x0602;

void mark_wall_touch(plyr_info_struct* info) {
  rvpdata_plyr* fighter = info ? info->pdata.get() : nullptr;
  rvobj* obj = info ? info->obj.get() : nullptr;
  if (fighter && obj && fighter->state == STATE_FLYING_TO_WALL) obj->behaviour |= RVOBJ_WALL_TOUCH;
}

bool pushes_fighters(u32 kind) {
  return kind == COL_QUAD || kind == COL_CYLINDER || kind == COL_BOX;
}

rvpdata_plyr* record_of(plyr_info_struct* info) { return info ? info->pdata.get() : nullptr; }

// Tells the arena's callback of a touch or a hit: 1 when it had the obstacle destroyed.
bool report_to_arena(struct constrain_info* record, obstacle* o, RVVECTOR* direction,
                     plyr_info_struct* info, u8 flags) {
  if (!local_obstacle_callback(o)) return false;
  obstacle_event event = {o->id, static_cast<u32>(o->type), direction, record_of(info), flags};
  // A nonzero answer destroys the obstacle, so o must not be touched after true; both callers
  // leave its shape loop at once. They also check beforehand that a callback is set.
  if (!record->callback(&event)) return false;
  rvhdr_destroy(as_rvhdr(o));
  return true;
}

}  // namespace

// These three answer 1 unconditionally, so the checks that call them hold nothing back.
s32 local_collision_allowed() { return 1; }
s32 local_collision_allowed_plyr_pdata() { return 1; }
s32 local_obstacle_callback(obstacle*) { return 1; }

// Tests the shape against each obstacle from the same starting point and adds the pushes up
// afterwards, so one push doesn't alter the next test: pushes of (0.1, 0, 0) and (0, 0, 0.2) move
// it by (0.1, 0, 0.2). anchor must point at the shape's own position, since its change measures a
// push and resetting it undoes one. Only x and z of out are written, and only when something
// pushed.
s32 repel_shape_against_obstacle_list(plyr_info_struct* info, col_shape* shape, RVVECTOR* motion,
                                      RVVECTOR* out, struct constrain_info* record,
                                      RVVECTOR* anchor, s32 index) {
  const RVVECTOR start = *anchor;
  RVVECTOR pushes[MAX_PUSHES];
  int count = 0;
  for (rvptr* node = first_rvptr(&record->obstacles); node; node = next_rvptr(node)) {
    obstacle* o = obstacle_of(node);
    // A refusal from the callback lasts for one sweep: the first sub-step clears it, and later
    // sub-steps don't ask again.
    if (index == 0) o->flags &= static_cast<u8>(~OBSTACLE_CALLBACK_DECLINED);
    if (o->flags & OBSTACLE_DISABLED) continue;
    for (rvptr* n = first_rvptr(&o->objects); n; n = next_rvptr(n)) {
      collision_obj* object = collision_obj_of(n);
      if (!object || !pushes_fighters(col_kind(&object->shape))) continue;
      const bool pushed = repel_a_from_b(shape, &object->shape, motion) != 0;
      const bool inverted = (o->flags & OBSTACLE_INVERTED) != 0;
      // An inverted obstacle counts as touched when it does not push the shape; it can report a
      // touch but never adds a push.
      const bool touched = inverted ? !pushed : pushed;
      if (inverted) *anchor = start;
      if (touched) mark_wall_touch(info);
      if (touched && record->callback && !(o->flags & OBSTACLE_CALLBACK_DECLINED)) {
        motion->y = 0.0f;
        if (report_to_arena(record, o, motion, info, OBSTACLE_EVENT_TOUCH)) {
          // A destroyed obstacle pushes nothing: the next one starts from the same point.
          *anchor = start;
          break;
        }
        o->flags |= OBSTACLE_CALLBACK_DECLINED;
      }
      if (touched && !inverted && !(o->flags & OBSTACLE_NO_REPULSION)) {
        if (rvpdata_plyr* fighter = record_of(info)) fighter->f_constrained = 1;
        if (count < MAX_PUSHES) v3_sub_v3(&pushes[count++], anchor, &start);
      }
      *anchor = start;
    }
  }
  if (!count) return 0;
  for (int i = 0; i < count; ++i) v3_add_v3(anchor, anchor, &pushes[i]);
  out->x = anchor->x;
  out->z = anchor->z;
  return 1;
}

// Sweeps the fighter's cylinder from the previous position in equal sub-steps and stops at the
// first one that gets pushed, so he ends there and not at the far end of his motion. His height is
// left alone.
void repel_against_obstacle_list(plyr_info_struct* info, const RVVECTOR* previous,
                                 const RVVECTOR* motion, RVVECTOR* position,
                                 struct constrain_info* record) {
  const RVVECTOR start = *position;
  // Rounding down and adding 1 keeps each sub-step under 0.27 and still gives a motionless fighter
  // one test: a motion of 0.6 takes 2 + 1 = 3 steps of 0.2.
  const s32 steps = static_cast<s32>(length_xz(motion) / SUB_STEP_LENGTH) + 1;
  for (s32 i = 0; i < steps; ++i) {
    RVVECTOR m, q;
    scale_v3(&m, motion, static_cast<f32>(i + 1) / static_cast<f32>(steps));
    v3_add_v3(&q, previous, &m);
    col_shape cylinder;
    const RVVECTOR base = {q.x, q.y - FIGHTER_REPEL_DROP, q.z};
    build_col_shape_vertical_cylinder(&cylinder, &base, FIGHTER_REPEL_RADIUS, FIGHTER_REPEL_HEIGHT);
    if (repel_shape_against_obstacle_list(info, &cylinder, &m, &q, record, &cylinder.cyl.base.p,
                                          i)) {
      position->x = q.x;
      position->z = q.z;
      break;
    }
  }
  rvpdata_plyr* fighter = record_of(info);
  // A grabbed partner is shifted by the same correction, so the pair keeps its relative placement;
  // with no push the shift is zero.
  if (rvhdr* partner = fighter ? item_check(&fighter->grab_partner) : nullptr) {
    RVVECTOR moved;
    v3_sub_v3(&moved, position, &start);
    v3_add_v3(&as_rvobj(partner)->pos, &as_rvobj(partner)->pos, &moved);
  }
}

// Tests every enabled obstacle, danger zones included, and counts each at most once, so one shape
// can hit several obstacles in a call. A hit gives 1 whether or not a callback is set or has the
// obstacle destroyed.
s32 test_collision_vs_obstacles(plyr_info_struct* info, const col_shape* shape) {
  if (!local_collision_allowed() || !local_collision_allowed_plyr_pdata()) return 0;
  s32 hit = 0;
  for (rvptr* node = first_rvptr(&constrain_info.obstacles); node; node = next_rvptr(node)) {
    obstacle* o = obstacle_of(node);
    if (o->flags & OBSTACLE_DISABLED) continue;
    for (rvptr* n = first_rvptr(&o->objects); n; n = next_rvptr(n)) {
      collision_obj* object = collision_obj_of(n);
      if (!object || test_collision(shape, &object->shape) != 1) continue;
      if (constrain_info.callback) {
        RVVECTOR toward = {0.0f, 0.0f, 0.0f};
        rvobj* obj = info ? info->obj.get() : nullptr;
        if (obj) xz_unit_vector_to_shape(&toward, &object->shape, &obj->pos);
        report_to_arena(&constrain_info, o, &toward, info, 0);
      }
      hit = 1;
      break;
    }
  }
  return hit;
}
