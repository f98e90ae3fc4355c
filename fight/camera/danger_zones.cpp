// danger_zones.cpp -- the camera's danger zones: volumes of the arena that lift the wanted camera
// position over a sphere, or make the scenery they stand for translucent or hidden while the
// camera is inside them or they stand between it and the fighters; and their debug drawing.

#include <cmath>

#include "fight/camera/camera.h"
#include "fight/game/game_info.h"

// Applies a fixed table of volumes to the wanted camera position. Zones are registered through
// add_background_danger_zone, directly or by the sub-object wrappers, which then replace its
// bounding sphere with a box or cylinder. Each pass of keep_camera_out_of_danger_zones tests the
// used records in table order and edits the position in place, so a zone sees the height that an
// earlier lift left. A record's timer holds its effect between passes and also picks its debug
// colour.
danger_zone background_danger_zones[MAX_DANGER_ZONES];
// Records below this count are in use. Nothing here removes a single record, so an index stays
// valid until the table is initialized again.
s32 number_of_danger_zones = 0;

namespace {

constexpr f32 LINE_MARGIN = 1.0f;  // how far behind the fighters' line a zone still counts
constexpr RwRGBA ZONE_ACTIVE = {255, 0, 0, 255};
constexpr RwRGBA ZONE_IDLE = {0, 255, 0, 255};

RVVECTOR horizontal(const RVVECTOR& a, const RVVECTOR& b) { return {a.x - b.x, 0.0f, a.z - b.z}; }

// The horizontal unit vector of v; a vector without length stays zero.
RVVECTOR unit_xz(RVVECTOR v) {
  const f32 length = std::sqrt(v.x * v.x + v.z * v.z);
  return length > 0.0f ? RVVECTOR{v.x / length, 0.0f, v.z / length} : RVVECTOR{};
}

// The next free record with the atomic, effect and test; null when the table is full or a
// scenery effect has no atomic.
danger_zone* new_zone(RpAtomic* atomic, s32 effect, s32 test) {
  if (number_of_danger_zones >= MAX_DANGER_ZONES) return nullptr;
  // Both refusals come before the count is raised, so a failed call uses up no record.
  if ((effect == DANGER_ZONE_TRANSLUCENT || effect == DANGER_ZONE_HIDE) && !atomic) return nullptr;
  danger_zone* zone = &background_danger_zones[number_of_danger_zones++];
  *zone = danger_zone{};
  // Only the pointer is stored and later passes work through it, so the atomic must live as long
  // as the record is in use.
  zone->atomic = atomic;
  zone->effect = effect;
  zone->test = test;
  return zone;
}

// The sub-object's atomic registered as a zone with the inside test and an upright shape made
// by `build`.
template <class Build>
danger_zone* add_sobj_zone(rvsobj* sobj, s32 effect, Build build) {
  RpAtomic* atomic = sobj ? sobj->atomic.get() : nullptr;
  if (!atomic) return nullptr;
  danger_zone* zone = add_background_danger_zone(atomic, effect, DANGER_ZONE_INSIDE);
  // Runs after registration because that writes the bounding sphere into the same shape. The
  // builders capture their arguments by reference, which holds since they are called before this
  // returns.
  if (zone) build(&zone->shape);
  return zone;
}

void set_alpha_of_all_materials(RpAtomic* atomic, u8 alpha) {
  RpGeometry* g = atomic ? RpAtomicGetGeometry(atomic) : nullptr;
  if (!g) return;
  for (s32 i = 0; i < g->matList.numMaterials; ++i)
    set_material_alpha(g->matList.materials[i], alpha);
}

void set_sobj_translucent_flag(RpAtomic* atomic, bool on) {
  rvsobj* sobj = atomic_get_sobj(atomic);
  if (!sobj) return;
  sobj->id = on ? sobj->id | RVSOBJ_TRANSLUCENT : sobj->id & ~RVSOBJ_TRANSLUCENT;
}

// Whether the zone acts on the wanted camera position; a lift sphere's height goes to *lift.
bool triggered(danger_zone* zone, const RVVECTOR* pos, f32* lift) {
  const col_shape& shape = zone->shape;
  switch (col_kind(&shape)) {
    case COL_SPHERE: {
      const col_sphere& s = shape.sphere;
      // Squared radius less squared distance: with radius 5 and the camera 3 from the centre, room
      // is 16 and the lift height is the centre's plus 4. A between hit from outside the sphere
      // has no positive room, so it lifts to the centre's height and the square root never gets a
      // negative number.
      const f32 room = s.radius * s.radius - dist2_v3_to_v3(pos, &s.center);
      const bool inside = room > 0.0f;
      const bool hit =
          inside || (zone->test == DANGER_ZONE_BETWEEN && is_shape_in_frustum(pos, zone));
      if (hit && zone->effect == DANGER_ZONE_LIFT)
        *lift = s.center.y + (room > 0.0f ? std::sqrt(room) : 0.0f);
      return hit;
    }
    // Unlike a sphere, a between cylinder does not trigger merely because the camera is inside it.
    case COL_CYLINDER:
      return zone->test == DANGER_ZONE_BETWEEN ? is_shape_in_frustum(pos, zone)
                                               : is_point_inside_shape(&shape, pos);
    case COL_BOX: return zone->test == DANGER_ZONE_INSIDE && is_point_inside_shape(&shape, pos);
    default: return false;
  }
}

}  // namespace

void initialize_background_danger_zones() {
  for (danger_zone& zone : background_danger_zones) zone = danger_zone{};
  number_of_danger_zones = 0;
}

danger_zone* add_background_danger_zone(RpAtomic* atomic, s32 effect, s32 test) {
  danger_zone* zone = new_zone(atomic, effect, test);
  if (!zone || !atomic) return zone;
  // The bound is copied once, so the zone does not follow an atomic that moves later.
  const RwSphere* bound = RpAtomicGetWorldBoundingSphere(atomic);
  zone->shape.kind = COL_SPHERE;
  zone->shape.sphere.center = {bound->center.x, bound->center.y, bound->center.z};
  zone->shape.sphere.radius = bound->radius;
  if (effect == DANGER_ZONE_TRANSLUCENT) {
    // RenderWare applies the material colour, and with it the alpha, only to geometry that has
    // this flag.
    if (RpGeometry* g = RpAtomicGetGeometry(atomic)) g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
    atomic_set_transl_flag(atomic);
  }
  return zone;
}

danger_zone* hide_sobj_if_camera_is_in_rectangle(rvsobj* sobj, const RVVECTOR* centre, f32 a, f32 b,
                                                 f32 c, f32 d) {
  return add_sobj_zone(sobj, DANGER_ZONE_TRANSLUCENT, [&](col_shape* shape) {
    build_col_shape_vertical_box(shape, centre, a, b, c, d);
  });
}

danger_zone* turn_off_sobj_if_camera_is_in_rectangle(rvsobj* sobj, const RVVECTOR* centre, f32 a,
                                                     f32 b, f32 c, f32 d) {
  return add_sobj_zone(sobj, DANGER_ZONE_HIDE, [&](col_shape* shape) {
    build_col_shape_vertical_box(shape, centre, a, b, c, d);
  });
}

danger_zone* hide_sobj_if_camera_is_in_cylinder(rvsobj* sobj, f32 radius, f32 height) {
  return add_sobj_zone(sobj, DANGER_ZONE_TRANSLUCENT, [&](col_shape* shape) {
    // add_sobj_zone calls this only once it has found the sub-object and its atomic, so the
    // position is not asked of a null sub-object.
    build_col_shape_vertical_cylinder(shape, sobj_get_world_pos(sobj), radius, height);
  });
}

danger_zone* turn_off_sobj_if_camera_is_in_cylinder(rvsobj* sobj, f32 radius, f32 height) {
  return add_sobj_zone(sobj, DANGER_ZONE_HIDE, [&](col_shape* shape) {
    build_col_shape_vertical_cylinder(shape, sobj_get_world_pos(sobj), radius, height);
  });
}

// Changes build on the present shape: scaling by 1.5 twice gives 2.25 times the radius. Boxes are
// left as they are.
void set_danger_zone_properties(danger_zone* zone, f32 radius_scale, f32 height_offset) {
  if (!zone) return;
  col_shape& shape = zone->shape;
  switch (col_kind(&shape)) {
    case COL_SPHERE:
      shape.sphere.radius *= radius_scale;
      shape.sphere.center.y += height_offset;
      break;
    case COL_CYLINDER:
      shape.cyl.radius *= radius_scale;
      shape.cyl.base.p.y += height_offset;
      break;
    default: break;
  }
}

void toggle_danger_zone(s32 n) {
  if (n < 0 || n >= number_of_danger_zones) return;
  background_danger_zones[n].disabled ^= 1;
}

void set_material_alpha(RpMaterial* material, u8 alpha) {
  if (material) material->color.alpha = alpha;
}

s32 keep_camera_out_of_danger_zones(RVVECTOR* pos) {
  if (!pos || !intro_done()) return 0;
  s32 moved = 0;
  for (s32 i = 0; i < number_of_danger_zones; ++i) {
    danger_zone* zone = &background_danger_zones[i];
    // The countdown is skipped too, so a zone disabled while active keeps its timer and effect
    // until it is toggled back.
    if (zone->disabled) continue;
    f32 lift = 0.0f;
    if (triggered(zone, pos, &lift)) {
      switch (zone->effect) {
        case DANGER_ZONE_LIFT:
          if (pos->y < lift) {
            pos->y = lift;
            // Marks the lift as active; the first pass that misses the zone counts it back to 0,
            // with no scenery to restore.
            zone->timer = 1;
            moved = 1;
          }
          break;
        case DANGER_ZONE_TRANSLUCENT:
          // The effect is applied once, on the pass that finds the timer at 0. Further hits
          // neither reapply it nor refill the timer; they only pause the countdown, which runs on
          // passes that miss.
          if (zone->timer == 0) {
            set_alpha_of_all_materials(zone->atomic, DANGER_ZONE_ALPHA);
            zone->timer = DANGER_ZONE_HOLD_TICKS;
            set_sobj_translucent_flag(zone->atomic, true);
          }
          break;
        case DANGER_ZONE_HIDE:
          if (zone->timer == 0) {
            hide_atomic(zone->atomic);
            zone->timer = DANGER_ZONE_HOLD_TICKS;
          }
          break;
        default: break;
      }
    } else if (zone->timer != 0 && --zone->timer == 0) {
      if (zone->effect == DANGER_ZONE_TRANSLUCENT) {
        // Alpha goes back to 255 rather than to a saved value, so the scenery is taken to be
        // opaque at rest.
        set_alpha_of_all_materials(zone->atomic, 255);
        set_sobj_translucent_flag(zone->atomic, false);
      } else if (zone->effect == DANGER_ZONE_HIDE) {
        unhide_atomic(zone->atomic);
      }
    }
  }
  // Reports lifts only; adj_cam_pos uses it to aim the camera at the midpoint again.
  return moved;
}

// Works on the ground plane with the zone's centre alone; its radius and all heights play no part.
s32 is_shape_in_frustum(const RVVECTOR* pos, const danger_zone* zone) {
  const rvobj* p1 = get_plyr_obj_plyr_num(0);
  const rvobj* p2 = get_plyr_obj_plyr_num(1);
  if (!pos || !zone || !p1 || !p2) return 0;
  RVVECTOR c = {};
  switch (col_kind(&zone->shape)) {
    case COL_SPHERE: c = zone->shape.sphere.center; break;
    case COL_CYLINDER: c = zone->shape.cyl.base.p; break;
    default: break;
  }
  const RVVECTOR& f1 = p1->pos;
  const RVVECTOR& f2 = p2->pos;
  const RVVECTOR cam_from_zone = horizontal(*pos, c);
  const RVVECTOR cam_from_f1 = horizontal(*pos, f1);
  if (xz_dot_xz(&cam_from_zone, &cam_from_f1) <= 0.0f) return 0;
  // Where the zone's centre falls on the fighters' line, from player 1 (t 0) to player 2 (t 1).
  const RVVECTOR line = horizontal(f2, f1);
  const f32 line2 = xz_dot_xz(&line, &line);
  // Fighters on one spot give no line, and t would divide by zero.
  if (!(line2 > 0.0f)) return 0;
  const RVVECTOR zone_from_f1 = horizontal(c, f1);
  // With player 1 at (0, 0), player 2 at (4, 0) and the zone at (3, 2), t is 12 / 16 = 0.75 and q
  // is (3, 0). A negative t passes on to the angle test.
  const f32 t = xz_dot_xz(&zone_from_f1, &line) / line2;
  if (t > 1.0f) return 0;
  const RVVECTOR q = {f1.x + t * line.x, 0.0f, f1.z + t * line.z};
  const RVVECTOR off_line = horizontal(q, c);
  // The product is positive when the zone lies beyond the line as seen from the camera, negative
  // when it lies on the camera's side.
  if (xz_dot_xz(&off_line, &cam_from_f1) >= LINE_MARGIN) return 0;
  // Seen from the camera, the zone lies within the angle the two fighters span.
  const RVVECTOR a = unit_xz(cam_from_zone);
  const RVVECTOR b = unit_xz(cam_from_f1);
  const RVVECTOR e = unit_xz(horizontal(*pos, f2));
  const f32 be = xz_dot_xz(&b, &e);
  // A smaller cosine is a wider angle. With the fighters 60 degrees apart, be is 0.5; a zone 20
  // and 40 degrees from them gives 0.94 and 0.77 and passes, while one 10 degrees outside is 70
  // from the far fighter, 0.34, and fails. A centre within the margin of the line does not count
  // either.
  return be < xz_dot_xz(&b, &a) && be < xz_dot_xz(&e, &a) &&
                 xz_dot_xz(&off_line, &off_line) > LINE_MARGIN * LINE_MARGIN
             ? 1
             : 0;
}

void render_background_danger_areas() {
  for (s32 i = 0; i < number_of_danger_zones; ++i) {
    const danger_zone& zone = background_danger_zones[i];
    // Disabled zones are drawn as well, in the colour their timer gives.
    render_col_shape(&zone.shape, zone.timer != 0 ? ZONE_ACTIVE : ZONE_IDLE);
  }
}
