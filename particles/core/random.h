// random.h -- random values and shapes for the particle spawn and initial instructions, drawn
// from the game's generator (kernel/math/mtrand2.h). Shapes are built cheaply: a random direction
// is three independent uniform components in [-1, 1], normalised when needed, so directions are not
// uniform over the sphere.
#pragma once

#include "kernel/math/rv_math.h"

// min(a, b) + frand(1)·|b - a|: a float between a and b, in either order.
f32 rnd_between(f32 a, f32 b);
// rv_random() modulo n; 0 when n is 0.
u32 rnd_int(u32 n);
// *out = an integer from low to high inclusive (low + (high - low + 1)·frand(1), truncated,
// and never past high).
void rnd_line_1i(s32 low, s32 high, s32* out);
// out = centre + a random direction · r, r = rnd_between(inner, outer) or, with a non-zero
// distribution switch, inner + u·u·(outer - inner) (denser towards inner).
void rnd_sphere(RVVECTOR* out, const RVVECTOR* centre, s32 distribution, f32 inner, f32 outer);
// out = a random unit vector perpendicular to axis, times rnd_between(inner, outer): a point on
// a ring around the origin. A zero axis gives the zero vector.
void rnd_point_in_disc(RVVECTOR* out, const RVVECTOR* axis, f32 inner, f32 outer);
// out = unit axis · h + a random unit perpendicular · r, r within radius ± radius_spread, h
// within height ± height_spread.
void rnd_point_in_cylinder(RVVECTOR* out, const RVVECTOR* axis, f32 radius, f32 radius_spread,
                           f32 height, f32 height_spread);
// a·cos t + w·|a|·sin t: a point at polar angle t = angle ± angle_spread from a, where a is axis
// with each component scaled by its own radius ± radius_spread and w a random unit vector
// perpendicular to the axis (exactly at angle t and at distance |a| when the scales agree).
void rnd_point_in_sphere_section(RVVECTOR* out, const RVVECTOR* axis, f32 radius, f32 radius_spread,
                                 f32 angle, f32 angle_spread);
// out = unit(to - from) · rnd_between(speed, speed + spread); zero when from and to coincide.
void rnd_vector_from_point(RVVECTOR* out, const RVVECTOR* from, const RVVECTOR* to, f32 speed,
                           f32 spread);
// v turned in place by angle ± spread about a random axis perpendicular to it, length kept.
void rnd_bend_vector(RVVECTOR* v, f32 angle, f32 spread);
// Each coordinate rnd_between(corner, corner + extent).
void pfx_spawn_box(RVVECTOR* out, f32 x, f32 y, f32 z, f32 w, f32 h, f32 d);
