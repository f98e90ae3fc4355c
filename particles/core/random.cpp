// random.cpp -- random ranges, points and directions for particle spawning, built the cheap way
// from independent uniform components.

#include "particles/core/random.h"

#include "kernel/math/gxmath.h"
#include "kernel/math/mtrand2.h"

#include <cmath>

namespace {

// Three independent components in [-1, 1]: cheap, and deliberately not uniform over the
// sphere (directions towards the cube's corners are more likely).
RVVECTOR rnd_cube_direction() {
  RVVECTOR d;
  d.x = rnd_between(-1.0f, 1.0f);
  d.y = rnd_between(-1.0f, 1.0f);
  d.z = rnd_between(-1.0f, 1.0f);
  return d;
}

// a x b scaled to unit length; the zero vector when the product is zero.
RVVECTOR unit_cross(const RVVECTOR& a, const RVVECTOR& b) {
  RVVECTOR w;
  v3_cross_v3(&w, &a, &b);
  normalize_v3(&w);
  return w;
}

}  // namespace

f32 rnd_between(f32 a, f32 b) {
  const f32 lo = a < b ? a : b;
  return lo + frand(1.0f) * std::fabs(b - a);
}

u32 rnd_int(u32 n) {
  // A zero range has only its low bound; the remainder by zero would trap.
  const u32 r = rv_random();
  return n == 0 ? 0 : r % n;
}

void rnd_line_1i(s32 low, s32 high, s32* out) {
  // The span is taken in 64 bits so the widest ranges cannot overflow. A top draw (exactly 1)
  // would land one past high, so the result is kept at high.
  const s64 span = static_cast<s64>(high) - low + 1;
  const f32 offset = static_cast<f32>(span) * frand(1.0f);
  s64 v = low + static_cast<s64>(offset);
  if (span > 0 && v > high) v = high;
  *out = static_cast<s32>(v);
}

void rnd_sphere(RVVECTOR* out, const RVVECTOR* centre, s32 distribution, f32 inner, f32 outer) {
  f32 r;
  if (distribution != 0) {
    const f32 u = frand(1.0f);
    r = inner + u * u * (outer - inner);
  } else {
    r = rnd_between(inner, outer);
  }
  RVVECTOR d = rnd_cube_direction();
  normalize_v3(&d);
  v3_add_v3_scaled(out, centre, &d, r);
}

void rnd_point_in_disc(RVVECTOR* out, const RVVECTOR* axis, f32 inner, f32 outer) {
  const RVVECTOR d = rnd_cube_direction();
  const RVVECTOR w = unit_cross(*axis, d);
  scale_v3(out, &w, rnd_between(inner, outer));
}

void rnd_point_in_cylinder(RVVECTOR* out, const RVVECTOR* axis, f32 radius, f32 radius_spread,
                           f32 height, f32 height_spread) {
  const f32 r = rnd_between(radius - radius_spread, radius + radius_spread);
  const f32 h = rnd_between(height - height_spread, height + height_spread);
  const RVVECTOR w = unit_cross(*axis, rnd_cube_direction());
  RVVECTOR up = *axis;
  normalize_v3(&up);
  scale_v3(out, &up, h);
  v3_x_v_add_v3(out, &w, r);
}

void rnd_point_in_sphere_section(RVVECTOR* out, const RVVECTOR* axis, f32 radius, f32 radius_spread,
                                 f32 angle, f32 angle_spread) {
  const f32 t = angle + rnd_between(-angle_spread, angle_spread);
  RVVECTOR a;
  a.x = axis->x * (radius + rnd_between(-radius_spread, radius_spread));
  a.y = axis->y * (radius + rnd_between(-radius_spread, radius_spread));
  a.z = axis->z * (radius + rnd_between(-radius_spread, radius_spread));
  // Perpendicular to the axis itself; with unequal component scales a leans off it slightly.
  const RVVECTOR w = unit_cross(rnd_cube_direction(), *axis);
  f32 c, s;
  gxMathCosSin(&c, &s, t);
  scale_v3(out, &a, c);
  v3_x_v_add_v3(out, &w, length_v3(&a) * s);
}

void rnd_vector_from_point(RVVECTOR* out, const RVVECTOR* from, const RVVECTOR* to, f32 speed,
                           f32 spread) {
  uv_v3_to_v3(out, from, to);
  scale_v3(out, out, rnd_between(speed, speed + spread));
}

void rnd_bend_vector(RVVECTOR* v, f32 angle, f32 spread) {
  const f32 t = angle + rnd_between(-spread, spread);
  RVVECTOR w = unit_cross(rnd_cube_direction(), *v);
  f32 c, s;
  gxMathCosSin(&c, &s, t);
  scale_v3(&w, &w, length_v3(v) * s);
  scale_v3(v, v, c);
  v3_add_v3(v, v, &w);
}

void pfx_spawn_box(RVVECTOR* out, f32 x, f32 y, f32 z, f32 w, f32 h, f32 d) {
  out->x = rnd_between(x, x + w);
  out->y = rnd_between(y, y + h);
  out->z = rnd_between(z, z + d);
}
