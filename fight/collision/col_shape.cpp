// col_shape.cpp -- the shape builders, overlap and point tests, centres and directions, ray tests
// and the repulsion of a moving cylinder out of a cylinder, quad or box.

#include "fight/collision/collision.h"

#include "kernel/math/gxmath.h"

namespace {

// Builds collision shapes and answers the geometric questions asked of them: overlap, containment,
// centre, ray distance and push-out. The kind word picks the branch in each dispatcher, and a kind
// it does not handle gives 0, no hit or an untouched output. Bounds and corners are kept in world
// coordinates, so a test needs dot products and no change of frame. Repulsion takes a moving shape
// already standing at the end of its motion; the record passed to the pair routines says which
// side moves, and the quad routine reports back through it. The box routine is built on the quad
// one, run against four walls made on the stack.
constexpr RVVECTOR kUp = {0.0f, 1.0f, 0.0f};
// Has static storage because moving_motion hands out a reference to it when the record carries no
// motion.
const RVVECTOR kNoMotion = {0.0f, 0.0f, 0.0f};

// The normal of a quad: normalise((c1 - c0) x (c3 - c0)).
RVVECTOR quad_normal(const col_quad& q) {
  RVVECTOR e1, e3, n;
  v3_sub_v3(&e1, &q.corner[1].p, &q.corner[0].p);
  // Corner 2 takes no part, so the quad is taken to be flat. Reversing the winding turns the
  // normal round, and with it the side the wall pushes toward.
  v3_sub_v3(&e3, &q.corner[3].p, &q.corner[0].p);
  v3_cross_v3(&n, &e1, &e3);
  normalize_v3(&n);
  return n;
}

// The point inside every edge of the quad with normal n: m·P <= m·c(i) for each edge's outward
// m = normalise((c(i+1) - c(i)) x n).
bool inside_quad_edges(const col_quad& q, const RVVECTOR& n, const RVVECTOR& p) {
  // With c0 = (0,0,0), c1 = (1,0,0), c3 = (0,1,0) the normal is +z and the first edge gives m =
  // (0,-1,0): a point at y = -0.5 scores 0.5 > 0 and is out. Each m is perpendicular to n, so the
  // point's height off the plane does not matter.
  for (int i = 0; i < 4; ++i) {
    const RVVECTOR& a = q.corner[i].p;
    RVVECTOR edge, m;
    v3_sub_v3(&edge, &q.corner[(i + 1) & 3].p, &a);
    v3_cross_v3(&m, &edge, &n);
    normalize_v3(&m);
    if (v3_dot_v3(&m, &p) > v3_dot_v3(&m, &a)) return false;
  }
  return true;
}

// Strictly inside the box's three axis ranges, each grown by the margin.
bool inside_box(const col_box& b, const RVVECTOR& p, f32 margin) {
  const f32 u = v3_dot_v3(&b.u, &p), v = v3_dot_v3(&b.v, &p), up = v3_dot_v3(&b.up, &p);
  // The comparisons are strict, so with margin 0 a point exactly on a face is outside.
  return u > b.u_min - margin && u < b.u_max + margin && v > b.v_min - margin &&
         v < b.v_max + margin && up > b.up_min - margin && up < b.up_max + margin;
}

// The horizontal distance along dir (normalised horizontally here) from the origin to where the
// ray enters the circle of the radius about centre; COL_NO_HIT when it misses, starts inside or
// points away.
f32 ray_into_circle(const RVVECTOR& origin, const RVVECTOR& dir, const RVVECTOR& centre,
                    f32 radius) {
  RVVECTOR d = dir;
  normalize_xz(&d);
  const RVVECTOR n = {d.z, 0.0f, -d.x};
  RVVECTOR rel;
  v3_sub_v3(&rel, &origin, &centre);
  // p is the sideways offset of the centre from the ray's line, and a below is the distance to the
  // closest approach. With radius 1, p = 0.6 and a = 5, half the chord is 0.8, so the ray enters
  // at 4.2. From inside the circle a is less than half the chord, t comes out negative and the
  // answer is no hit.
  const f32 p = xz_dot_xz(&n, &rel);
  if (p >= radius || -p >= radius) return COL_NO_HIT;
  const f32 a = -xz_dot_xz(&d, &rel);
  if (a <= 0.0f) return COL_NO_HIT;
  const f32 t = a - gxMathTableSqrt(radius * radius - p * p);
  return t > 0.0f ? t : COL_NO_HIT;
}

// Of the two motions of a record, the moving shape's (none: a zero motion).
const RVVECTOR& moving_motion(const repel_record& r) {
  const RVVECTOR* m = r.moving_side == 2 ? r.motion_first : r.motion_second;
  return m ? *m : kNoMotion;
}

// Leaves y alone, so the cylinder repulsion that ends here cannot lift or sink the base.
void set_xz(RVVECTOR* p, f32 x, f32 z) {
  p->x = x;
  p->z = z;
}

}  // namespace

// ---- Builders -------------------------------------------------------------------------------

f32 build_col_shape_vertical_box(col_shape* shape, const RVVECTOR* position, f32 width, f32 height,
                                 f32 depth, f32 angle) {
  if (!shape) return 0.0f;
  const f32 s = gxMathSin(angle), c = gxMathCos(angle);
  col_box& b = shape->box;
  // At angle 0, u is +z and v is -x. The corner order and the outward walls in
  // repel_cylinder_and_box rest on this handedness.
  b.u = {s, 0.0f, c};
  b.v = {-c, 0.0f, s};
  b.up = kUp;
  b.u_min = -depth / 2.0f;
  b.u_max = depth / 2.0f;
  b.v_min = -width / 2.0f;
  b.v_max = width / 2.0f;
  b.up_min = 0.0f;
  b.up_max = height;
  if (position) {
    // The bounds become absolute projections: depth 4 at z = 10 with angle 0 gives u from 8 to 12.
    // A world point can then be compared directly, without subtracting the position.
    const f32 pu = xz_dot_xz(&b.u, position), pv = xz_dot_xz(&b.v, position);
    b.u_min += pu;
    b.u_max += pu;
    b.v_min += pv;
    b.v_max += pv;
    b.up_min += position->y;
    b.up_max += position->y;
  }
  // The axes are perpendicular unit vectors, so adding up each axis times its bound gives the
  // world point back. Only the top face is stored; users reach the bottom by moving along up by
  // up_min - up_max.
  const f32 us[4] = {b.u_max, b.u_max, b.u_min, b.u_min};
  const f32 vs[4] = {b.v_max, b.v_min, b.v_min, b.v_max};
  for (int i = 0; i < 4; ++i) {
    RVVECTOR& p = b.corner[i].p;
    scale_v3(&p, &b.u, us[i]);
    v3_x_v_add_v3(&p, &b.v, vs[i]);
    v3_x_v_add_v3(&p, &b.up, b.up_max);
  }
  // Zero switches off the early distance cut in repel_cylinder_and_box, which runs only for a
  // radius above 0.
  b.radius = 0.0f;
  shape->kind = COL_BOX;
  return 1.0f;
}

void build_col_shape_vertical_box_from_corners(col_shape* shape, const RVVECTOR* p1,
                                               const RVVECTOR* p2, const RVVECTOR* p3,
                                               const RVVECTOR* p4) {
  if (!shape || !p1 || !p2 || !p3 || !p4) return;
  col_box& b = shape->box;
  // The edge from p2 to p3 turned a quarter, so the order of the points sets the sign. With p3 =
  // (-1,h,2), p2 = (1,h,2) and p1 = (1,0,-2), u is +z with range -2 to 2 and v is -x with range -1
  // to 1. Exchanging p2 and p3 would turn u to -z and put u_max below u_min, and then no point
  // tests as inside.
  b.u = {p3->z - p2->z, 0.0f, -(p3->x - p2->x)};
  normalize_xz(&b.u);
  b.u_max = xz_dot_xz(&b.u, p3);
  b.u_min = xz_dot_xz(&b.u, p1);
  b.v = {p1->z - p2->z, 0.0f, -(p1->x - p2->x)};
  normalize_xz(&b.v);
  b.v_min = xz_dot_xz(&b.v, p2);
  b.v_max = xz_dot_xz(&b.v, p3);
  b.up = kUp;
  b.up_max = p3->y;
  b.up_min = p1->y;
  b.corner[0].p = *p3;
  b.corner[1].p = *p2;
  // p1 is a bottom point, so it is lifted to p4's height to keep all four corners in the top face.
  b.corner[2].p = {p1->x, p4->y, p1->z};
  b.corner[3].p = *p4;
  b.radius = 0.0f;
  shape->kind = COL_BOX;
}

s32 build_col_shape_vertical_cylinder(col_shape* shape, const RVVECTOR* base, f32 radius,
                                      f32 height) {
  // The shape must not be null; only the base may be. Floats of the union that a cylinder does not
  // use keep what they held.
  col_cylinder& c = shape->cyl;
  c.axis.p = kUp;
  c.base.p = base ? *base : RVVECTOR{0.0f, 0.0f, 0.0f};
  c.radius = radius;
  c.height = height;
  shape->kind = COL_CYLINDER;
  return 1;
}

// ---- Overlap and point tests ----------------------------------------------------------------

s32 test_collision(const col_shape* a, const col_shape* b) {
  // The pair is swapped when needed so that a is the sphere from here on; the caller's shapes are
  // not touched.
  if (col_kind(a) != COL_SPHERE) {
    if (col_kind(b) != COL_SPHERE) return 0;
    const col_shape* t = a;
    a = b;
    b = t;
  }
  const col_sphere& s = a->sphere;
  switch (col_kind(b)) {
    case COL_SPHERE: {
      const f32 r = s.radius + b->sphere.radius;
      return dist2_v3_to_v3(&s.center, &b->sphere.center) <= r * r;
    }
    case COL_CYLINDER: {
      const col_cylinder& c = b->cyl;
      RVVECTOR l, off_axis;
      v3_sub_v3(&l, &s.center, &c.base.p);
      // The axis is a unit vector, so the length of this cross product is the centre's distance
      // from the axis, and t is its position along it. Both work for a tilted cylinder. The
      // sphere's radius widens the side and lengthens both ends, which keeps the grown shape a
      // flat-ended cylinder.
      v3_cross_v3(&off_axis, &l, &c.axis.p);
      const f32 r = s.radius + c.radius;
      const f32 t = v3_dot_v3(&l, &c.axis.p);
      return v3_dot_v3(&off_axis, &off_axis) <= r * r && t >= -s.radius && t <= c.height + s.radius;
    }
    case COL_BOX: return collide_sphere_and_box(a, b);
    case COL_QUAD: return collide_sphere_and_quad(a, b);
    default: return 0;
  }
}

s32 collide_sphere_and_box(const col_shape* sphere, const col_shape* shape) {
  return is_point_inside_shape(shape, &sphere->sphere.center);
}

s32 is_point_inside_shape(const col_shape* shape, const RVVECTOR* point) {
  switch (col_kind(shape)) {
    case COL_BOX: return inside_box(shape->box, *point, 0.0f);
    case COL_CYLINDER: {
      const f32 r = shape->cyl.radius;
      return dist2_xz_to_xz(point, &shape->cyl.base.p) < r * r;
    }
    default: return 0;
  }
}

s32 collide_sphere_and_quad(const col_shape* sphere, const col_shape* quad) {
  const col_quad& q = quad->quad;
  const RVVECTOR& c = sphere->sphere.center;
  const RVVECTOR n = quad_normal(q);
  RVVECTOR rel;
  v3_sub_v3(&rel, &c, &q.corner[0].p);
  const f32 d = v3_dot_v3(&n, &rel);
  if (d > sphere->sphere.radius || -d > sphere->sphere.radius) return 0;
  // The centre need not be projected onto the plane first, because the edge test ignores distance
  // along n.
  return inside_quad_edges(q, n, c);
}

s32 is_point_inside_quad(const col_shape* quad, const RVVECTOR* point) {
  return inside_quad_edges(quad->quad, quad_normal(quad->quad), *point);
}

// ---- Centres and directions -----------------------------------------------------------------

void get_center_for_shape(const col_shape* shape, RVVECTOR* out) {
  switch (col_kind(shape)) {
    case COL_SPHERE: *out = shape->sphere.center; break;
    case COL_CYLINDER:
      v3_add_v3_scaled(out, &shape->cyl.base.p, &shape->cyl.axis.p, shape->cyl.height / 2.0f);
      break;
    case COL_BOX: {
      const col_box& b = shape->box;
      // Corners 0 and 2 are diagonal in the top face, so their midpoint is its centre; the next
      // step lowers it by half the height, by 1.5 for a box from 0 to 3.
      midpoint_v3(out, &b.corner[0].p, &b.corner[2].p);
      v3_x_v_add_v3(out, &b.up, (b.up_min - b.up_max) / 2.0f);
      break;
    }
    case COL_QUAD: {
      const col_quad& q = shape->quad;
      RVVECTOR sum;
      v3_add_v3(&sum, &q.corner[0].p, &q.corner[1].p);
      v3_add_v3(&sum, &sum, &q.corner[2].p);
      v3_add_v3(&sum, &sum, &q.corner[3].p);
      scale_v3(out, &sum, 0.25f);
      break;
    }
    default: break;
  }
}

void xz_unit_vector_to_shape(RVVECTOR* out, const col_shape* shape, const RVVECTOR* point) {
  RVVECTOR d;
  switch (col_kind(shape)) {
    case COL_CYLINDER: v3_sub_v3(&d, &shape->cyl.base.p, point); break;
    case COL_BOX: {
      RVVECTOR centre;
      get_center_for_shape(shape, &centre);
      v3_sub_v3(&d, &centre, point);
      break;
    }
    case COL_QUAD: {
      d = quad_normal(shape->quad);
      RVVECTOR to_quad;
      v3_sub_v3(&to_quad, &shape->quad.corner[0].p, point);
      // For a wall at z = 0 facing +z and a point at z = 5, the vector to the quad has z = -5, the
      // dot product is negative and the normal is turned to -z, toward the wall.
      if (xz_dot_xz(&d, &to_quad) < 0.0f) scale_v3(&d, &d, -1.0f);
      break;
    }
    default: return;
  }
  d.y = 0.0f;
  *out = *normalize_xz(&d);
}

// ---- Rays -----------------------------------------------------------------------------------

f32 ray_intersection_with_shape(const col_shape* shape, const RVVECTOR* origin,
                                const RVVECTOR* direction) {
  switch (col_kind(shape)) {
    case COL_BOX: {
      const col_box& b = shape->box;
      // The six face planes: the axis, its bound, and the other two axes' ranges.
      struct face {
        const RVVECTOR* axis;
        f32 bound;
        int other1, other2;
      };
      const RVVECTOR* axes[3] = {&b.u, &b.v, &b.up};
      const f32 lo[3] = {b.u_min, b.v_min, b.up_min};
      const f32 hi[3] = {b.u_max, b.v_max, b.up_max};
      // The last two numbers index axes, lo and hi. A hit lies on its own face's plane by
      // construction, so only the other two ranges are tested.
      const face faces[6] = {{&b.u, b.u_max, 1, 2},   {&b.u, b.u_min, 1, 2},
                             {&b.v, b.v_max, 0, 2},   {&b.v, b.v_min, 0, 2},
                             {&b.up, b.up_max, 0, 1}, {&b.up, b.up_min, 0, 1}};
      f32 best = COL_NO_HIT;
      for (const face& f : faces) {
        const f32 along = v3_dot_v3(f.axis, direction);
        // A direction parallel to the face never meets its plane, and the division below would be
        // by zero.
        if (along == 0.0f) continue;
        const f32 t = -(v3_dot_v3(f.axis, origin) - f.bound) / along;
        // best starts as the negative COL_NO_HIT, so best > 0 also means that a face has already
        // been hit.
        if (t <= 0.0f || (best > 0.0f && t >= best)) continue;
        RVVECTOR hit;
        parametric_ray_to_point(&hit, origin, direction, t);
        const f32 p1 = v3_dot_v3(axes[f.other1], &hit), p2 = v3_dot_v3(axes[f.other2], &hit);
        if (p1 > lo[f.other1] && p1 < hi[f.other1] && p2 > lo[f.other2] && p2 < hi[f.other2])
          best = t;
      }
      return best;
    }
    case COL_CYLINDER:
      // This distance is horizontal world units, since the direction is normalised there. For a
      // box or quad t counts multiples of the direction as given, so the two agree only for a
      // horizontal unit direction.
      return ray_into_circle(*origin, *direction, shape->cyl.base.p, shape->cyl.radius);
    case COL_QUAD: return ray_intersection_with_quad(origin, direction, shape);
    default: return COL_NO_HIT;
  }
}

f32 ray_intersection_with_quad(const RVVECTOR* origin, const RVVECTOR* direction,
                               const col_shape* quad) {
  const RVVECTOR n = quad_normal(quad->quad);
  // The sign is not looked at, so a ray meets the quad from either side, unlike the one-sided
  // push.
  const f32 along = v3_dot_v3(&n, direction);
  if (along == 0.0f) return COL_NO_HIT;
  const f32 t = -(v3_dot_v3(&n, origin) - v3_dot_v3(&n, &quad->quad.corner[0].p)) / along;
  if (t <= 0.0f) return COL_NO_HIT;
  RVVECTOR hit;
  parametric_ray_to_point(&hit, origin, direction, t);
  return inside_quad_edges(quad->quad, n, hit) ? t : COL_NO_HIT;
}

// ---- Repulsion ------------------------------------------------------------------------------

s32 repel_a_from_b(col_shape* moving, col_shape* fixed, const RVVECTOR* motion) {
  const u32 fixed_kind = col_kind(fixed);
  if (fixed_kind == COL_SPHERE) return 0;
  if (col_kind(moving) == COL_CYLINDER) {
    // The record lives on the stack and borrows the motion pointer, which need only last for this
    // call.
    repel_record r = {2, motion, nullptr, 0};
    switch (fixed_kind) {
      case COL_CYLINDER: return repel_cylinders(moving, fixed, &r);
      case COL_BOX: return repel_cylinder_and_box(moving, fixed, &r);
      case COL_QUAD: return repel_cylinder_and_quad(moving, fixed, &r);
      default: return 0;
    }
  }
  if (fixed_kind != COL_CYLINDER) return 0;
  // A moving box or quad: the routine takes the cylinder first and is told the second moves.
  repel_record r = {1, nullptr, motion, 0};
  switch (col_kind(moving)) {
    case COL_BOX: return repel_cylinder_and_box(fixed, moving, &r);
    case COL_QUAD: return repel_cylinder_and_quad(fixed, moving, &r);
    default: return 0;
  }
}

s32 repel_cylinders(col_shape* a, col_shape* b, repel_record* record) {
  col_cylinder& ca = a->cyl;
  col_cylinder& cb = b->cyl;
  const f32 reach = ca.radius + cb.radius;
  // Both tests let exact contact count as apart, so a cylinder standing on top of another is not
  // pushed sideways.
  if (dist2_xz_to_xz(&ca.base.p, &cb.base.p) >= reach * reach ||
      ca.base.p.y + ca.height <= cb.base.p.y || cb.base.p.y + cb.height <= ca.base.p.y)
    return 0;
  if (record->moving_side != 1 && record->moving_side != 2) return 1;
  // References into the shape itself: writing base moves the caller's cylinder.
  RVVECTOR& base = record->moving_side == 2 ? ca.base.p : cb.base.p;
  const RVVECTOR& centre = record->moving_side == 2 ? cb.base.p : ca.base.p;
  const RVVECTOR& motion = moving_motion(*record);
  RVVECTOR dir = motion;
  normalize_xz(&dir);

  // Back the moving base up to before the step and come in again along the motion.
  RVVECTOR start;
  // Slightly more than the full motion, so a cylinder that began the step just touching starts a
  // little outside and head-on motion still gives an entry distance above 0.
  v3_add_v3_scaled(&start, &base, &motion, -1.01f);
  // The mover is shrunk to a point and the other circle grown to the sum of the radii.
  const f32 t = ray_into_circle(start, dir, centre, reach);
  if (t <= 0.0f) {
    // Not brought in by the motion: straight out, to exactly ra + rb.
    RVVECTOR w;
    v3_sub_v3(&w, &base, &centre);
    const f32 len = length_xz(&w);
    if (len == 0.0f)
      w = {0.0f, 0.0f, reach};
    else
      scale_xz(&w, &w, reach / len);
    set_xz(&base, centre.x + w.x, centre.z + w.z);
    return 1;
  }
  // Stop at the entry point and spend the rest of the motion sliding round the circle.
  parametric_ray_to_point(&base, &start, &dir, t);
  RVVECTOR rest;
  scale_v3(&rest, &dir, length_v3(&motion) - t);
  RVVECTOR w, w_unit;
  v3_sub_v3(&w, &centre, &base);
  w_unit = w;
  normalize_xz(&w_unit);
  // The rest of the motion is split into a part toward the centre, which is dropped, and a
  // tangential part, which becomes the slide. With reach 1, a side offset of 0.6 and 0.295 left to
  // go, the slide is 0.177.
  const f32 along = xz_dot_xz(&w_unit, &rest);
  const f32 tangential2 = xz_dot_xz(&rest, &rest) - along * along;
  // Rounding can bring the squared value slightly below 0 in head-on motion, so the root is taken
  // only above it.
  const f32 tangential = tangential2 > 0.0f ? gxMathTableSqrt(tangential2) : 0.0f;
  // Turning the spoke w instead of stepping along the tangent keeps the base at distance reach;
  // the arctangent also keeps the turn under a quarter circle. The cross product in the next step
  // picks the side.
  const f32 turn = gxMathArcTan(tangential / reach);
  rotate_xz(&w, &w, w.z * dir.x - w.x * dir.z >= 0.0f ? -turn : turn);
  set_xz(&base, centre.x - w.x, centre.z - w.z);
  return 1;
}

s32 repel_cylinder_and_quad(col_shape* cylinder, const col_shape* quad, repel_record* record) {
  col_cylinder& c = cylinder->cyl;
  const col_quad& q = quad->quad;
  const RVVECTOR n = quad_normal(q);
  const f32 dc = v3_dot_v3(&n, &c.base.p), dq = v3_dot_v3(&n, &q.corner[0].p);
  // dc - dq is the signed distance from the wall's plane, positive in front. A cylinder up to one
  // radius behind still counts, and is brought to the front.
  if (!(dc - c.radius < dq && dq < dc + c.radius)) return 0;

  // A cylinder wholly behind the wall before the step, moving along its normal, passes.
  const RVVECTOR& motion = moving_motion(*record);
  RVVECTOR before;
  v3_sub_v3(&before, &c.base.p, &motion);
  if (dq >= v3_dot_v3(&n, &before) + c.radius && xz_dot_xz(&n, &motion) >= 0.0f) return 0;

  // The wall's extent along itself and upward.
  RVVECTOR along_wall = {n.z, 0.0f, -n.x};  // up x n
  normalize_v3(&along_wall);
  // Corner 0 seeds the ranges, so the loop starts at 1.
  f32 s_min = v3_dot_v3(&along_wall, &q.corner[0].p), s_max = s_min;
  f32 y_min = q.corner[0].p.y, y_max = y_min;
  for (int i = 1; i < 4; ++i) {
    const f32 s = v3_dot_v3(&along_wall, &q.corner[i].p), y = q.corner[i].p.y;
    s_min = s < s_min ? s : s_min;
    s_max = s > s_max ? s : s_max;
    y_min = y < y_min ? y : y_min;
    y_max = y > y_max ? y : y_max;
  }
  // A base level with the wall's top, or a head level with its bottom, is clear of it.
  if (c.base.p.y >= y_max || c.base.p.y + c.height <= y_min) return 0;

  const f32 s = v3_dot_v3(&along_wall, &c.base.p);
  const f32 gap = dc - dq;
  f32 push;
  if (s >= s_min && s <= s_max) {
    // For radius 0.3, a gap of 0.1 pushes 0.2, and a gap of -0.1 pushes 0.4, through to the front.
    push = c.radius - gap;
  } else {
    // Beyond an end: only the wall's edge line can reach the cylinder.
    if (gap <= 0.0f) return 0;
    const f32 e = s > s_max ? s - s_max : s_min - s;
    // Distance to the wall's end: gap 0.1 and 0.2 beyond the end give about 0.224, so radius 0.3
    // is pushed 0.076, still along the normal.
    const f32 d = gxMathTableSqrt(gap * gap + e * e);
    if (d >= c.radius) return 0;
    push = c.radius - d;
  }
  RVVECTOR dir = {n.x, 0.0f, n.z};
  normalize_xz(&dir);
  // Read by repel_cylinder_and_box after each wall. A zero motion gives 0, the same as a push
  // against the motion.
  record->side_flag = xz_dot_xz(&dir, &motion) > 0.0f;
  // The extra 0.001 leaves the cylinder clear of the strict plane test, so rounding does not make
  // it touch again at once.
  xz_x_v_add_xz(&c.base.p, &dir, push + 0.001f);
  return 1;
}

s32 repel_cylinder_and_box(col_shape* cylinder, const col_shape* box, repel_record* record) {
  col_cylinder& c = cylinder->cyl;
  const col_box& b = box->box;
  if (b.radius > 0.0f) {
    RVVECTOR middle;
    midpoint_v3(&middle, &b.corner[0].p, &b.corner[2].p);
    if (dist_xz_to_xz(&c.base.p, &middle) >= b.radius + c.radius + 0.01f) return 0;
  }
  if (record->moving_side != 2) return 1;

  // The four side walls, facing out: each top edge and the same edge moved down to the bottom.
  RVVECTOR below[4];
  for (int i = 0; i < 4; ++i)
    v3_add_v3_scaled(&below[i], &b.corner[i].p, &b.up, b.up_min - b.up_max);
  // Corner pairs ordered so each wall's normal points out: {1, 0} runs along +v, and crossed with
  // the downward side edge it gives +u. Reversed pairs would push the cylinder into the box.
  static constexpr int kWalls[4][2] = {{1, 0}, {0, 3}, {3, 2}, {2, 1}};
  const RVVECTOR start = c.base.p;
  RVVECTOR kept = start;
  bool pushed = false, against_motion = false;
  for (const auto& edge : kWalls) {
    col_shape wall;
    wall.kind = COL_QUAD;
    wall.quad.corner[0].p = b.corner[edge[0]].p;
    wall.quad.corner[1].p = b.corner[edge[1]].p;
    wall.quad.corner[2].p = below[edge[1]];
    wall.quad.corner[3].p = below[edge[0]];
    // The cylinder is not put back between walls, so each wall sees it where the previous push
    // left it.
    if (!repel_cylinder_and_quad(cylinder, &wall, record)) continue;
    pushed = true;
    // Once a push against the motion is kept, later pushes no longer replace it.
    if (!against_motion) {
      kept = c.base.p;
      against_motion = record->side_flag == 0;
    }
  }
  // Drops the pushes made after the kept one; with no push at all this is the starting base.
  c.base.p = kept;

  // A middle that ended inside leaves through the nearest side face.
  RVVECTOR mid;
  v3_add_v3_scaled(&mid, &c.base.p, &kUp, c.height / 2.0f);
  if (inside_box(b, mid, 0.0f)) {
    const f32 pu = v3_dot_v3(&b.u, &mid), pv = v3_dot_v3(&b.v, &mid);
    // Top and bottom are left out, so the exit is always sideways. If u_max is nearest at 0.2, the
    // base moves 0.21 along +u; on a tie the earlier face wins.
    const f32 depth[4] = {b.u_max - pu, pu - b.u_min, b.v_max - pv, pv - b.v_min};
    const RVVECTOR* axis[4] = {&b.u, &b.u, &b.v, &b.v};
    const f32 sign[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    int nearest = 0;
    for (int i = 1; i < 4; ++i)
      if (depth[i] < depth[nearest]) nearest = i;
    xz_x_v_add_xz(&c.base.p, axis[nearest], sign[nearest] * (depth[nearest] + 0.01f));
    pushed = true;
  }
  return pushed;
}
