// rv_math.h -- the game's vector, ground-plane, angle, matrix and quaternion functions over
// single-precision floats, and the 64-byte renderer matrix record they work on.
//
// Conventions: y is up and the ground plane is xz. Angles are radians; heading 0 faces +z and
// heading pi/2 faces +x; a positive pitch turns the forward direction down. Euler-angle vectors
// hold (x = pitch, y = heading, z = roll). Vectors are rows multiplied by a matrix's rotation
// rows (right, up, at), with pos added where a point is transformed; a product A·B applies A
// first. Interpolations weight the FIRST operand by t. Output pointers come first. An output
// may alias an input only for component-wise operations, interp_quat, the normalisations and
// where an entry says so; no function allocates, locks or keeps state.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <numbers>

// Pi as the nearest float, and its half and double (both exact in float).
constexpr f32 RV_PI = std::numbers::pi_v<f32>;
constexpr f32 RV_HALF_PI = RV_PI / 2.0f;
constexpr f32 RV_TWO_PI = RV_PI * 2.0f;

// Truncates toward zero to a 32-bit integer, saturating beyond the range (NaN gives INT_MIN), as
// the console's float-to-integer conversion does; a bare cast would be undefined there.
inline s32 trunc_s32_sat(f32 v) {
  if (!(v > -2147483648.0f)) return -0x7FFFFFFF - 1;
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  return static_cast<s32>(v);
}

// Three floats; layout-compatible with the renderer's 3-vector.
struct RVVECTOR {
  f32 x, y, z;
};

// Four floats, w last; the identity is (0, 0, 0, 1).
struct RVQUAT {
  f32 x, y, z, w;
};

// The renderer's matrix record. Rows are the images of the x, y and z axes; pos is the
// translation. flags holds the renderer's matrix type bits (RV_MATRIX_*).
struct RVMATRIX {
  RVVECTOR right;
  u32 flags;
  RVVECTOR up;
  u32 pad1;
  RVVECTOR at;
  u32 pad2;
  RVVECTOR pos;
  u32 pad3;
};

static_assert(sizeof(RVVECTOR) == 12 && sizeof(RVQUAT) == 16);
static_assert(sizeof(RVMATRIX) == 64);
static_assert(offsetof(RVMATRIX, flags) == 12 && offsetof(RVMATRIX, up) == 16);
static_assert(offsetof(RVMATRIX, at) == 32 && offsetof(RVMATRIX, pos) == 48);

// Matrix type bits of RVMATRIX::flags.
constexpr u32 RV_MATRIX_NORMAL = 0x1;
constexpr u32 RV_MATRIX_ORTHOGONAL = 0x2;
constexpr u32 RV_MATRIX_ORTHONORMAL = 0x3;
constexpr u32 RV_MATRIX_IDENTITY = 0x20000;

// How a new transform combines with a matrix (the renderer's combine operations): replace it,
// put the new transform in front (applied first: M = T·M), or behind (applied last: M = M·T).
enum : s32 {
  RV_COMBINE_REPLACE = 0,
  RV_COMBINE_PRECONCAT = 1,
  RV_COMBINE_POSTCONCAT = 2,
};

// ---- Vectors -------------------------------------------------------------------------------
// "table sqrt" is the fast square root of gxmath.h (gxMathTableSqrt), "rsqrt" its fast
// reciprocal square root (gxMathFastRSqrt, 0 for non-positive input).

void zero_v3(RVVECTOR* v);
void v3_add_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b);                // d = a + b
void v3_sub_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b);                // d = a - b
RVVECTOR* scale_v3(RVVECTOR* d, const RVVECTOR* a, f32 s);                        // d = a·s; d
void v3_add_v3_scaled(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b, f32 s);  // d = a + b·s
RVVECTOR* v3_x_v_add_v3(RVVECTOR* d, const RVVECTOR* b, f32 s);                   // d += b·s; d
void parametric_ray_to_point(RVVECTOR* d, const RVVECTOR* origin, const RVVECTOR* dir, f32 t);
// d = a·t + b·(1 - t): t = 1 gives a.
void interp_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b, f32 t);
void midpoint_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b);
// d = w.x·a + w.y·b + w.z·c; d must not be w.
void v3_blend3(RVVECTOR* d, const RVVECTOR* w, const RVVECTOR* a, const RVVECTOR* b,
               const RVVECTOR* c);
f32 v3_dot_v3(const RVVECTOR* a, const RVVECTOR* b);
// d = a x b (right-handed); d must be neither a nor b.
void v3_cross_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b);
f32 length_v3(const RVVECTOR* a);                         // table sqrt of a·a, 0 if a·a <= 0
f32 dist_v3_to_v3(const RVVECTOR* a, const RVVECTOR* b);  // table sqrt
f32 dist2_v3_to_v3(const RVVECTOR* a, const RVVECTOR* b);
// a *= rsqrt(a·a) in place; a zero vector stays zero.
void normalize_v3(RVVECTOR* a);
// a /= length (table sqrt) in place; returns the length. A zero vector stays zero, returns 0.
f32 normalize_v3_length(RVVECTOR* a);
// d = unit vector from `from` to `to` (rsqrt); zero when they coincide.
void uv_v3_to_v3(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to);
// The same with the table sqrt; returns the distance (0, with d zero, when they coincide).
f32 uv_v3_to_v3_dist(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to);

// ---- Ground plane (x and z only; y is neither read nor written unless said) ----------------

f32 xz_dot_xz(const RVVECTOR* a, const RVVECTOR* b);
f32 length_xz(const RVVECTOR* a);
f32 dist_xz_to_xz(const RVVECTOR* a, const RVVECTOR* b);
f32 dist2_xz_to_xz(const RVVECTOR* a, const RVVECTOR* b);
void scale_xz(RVVECTOR* d, const RVVECTOR* a, f32 s);
RVVECTOR* xz_x_v_add_xz(RVVECTOR* d, const RVVECTOR* b, f32 s);  // d.xz += b.xz·s; d
RVVECTOR* normalize_xz(RVVECTOR* a);  // x and z scaled by their rsqrt in place; a
// d = planar unit vector from `from` to `to`, d.y = 0 (zero when they coincide).
void xz_unit_vector(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to);
// The same; returns 1 / planar distance (0 when they coincide).
f32 xz_unit_vector_recip(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to);
// d.x = a.x·cos + a.z·sin, d.z = a.z·cos - a.x·sin (fast sine and cosine); d may be a.
void rotate_xz(RVVECTOR* d, const RVVECTOR* a, f32 angle);
f32 xz_to_y_ang(const RVVECTOR* a);              // heading of a: gxMathArcTanYX(a.x, a.z)
void uv_from_angle_y(RVVECTOR* d, f32 heading);  // (sin h, 0, cos h)
void uv_from_angles_xy(RVVECTOR* d, f32 pitch, f32 heading);  // (cp·sh, -sp, cp·ch)
// Crossing point d of the planar lines na·p = ca and nb·p = cb (nb of unit length), d.y = 0.
// Returns 1, or 0 for parallel lines (d untouched).
s32 intersect_xz_lines(const RVVECTOR* na, const RVVECTOR* nb, RVVECTOR* d, f32 ca, f32 cb);

// ---- Angles --------------------------------------------------------------------------------

f32 norm_angle(f32 a);             // a wrapped into [0, 2pi) in 2^20 steps a turn
void norm_angles_v3(RVVECTOR* v);  // norm_angle of x, y and z in place
f32 ang_sub_ang(f32 a, f32 b);     // a - b brought once into [-pi, pi]
// d = (pitch, heading, 0) of direction v (fast arctangent, table sqrt); d must not be v.
void v3_to_xy_ang(RVVECTOR* d, const RVVECTOR* v);
// The same with the C library's double-precision atan2.
void v3_to_xy_ang_high_freq(RVVECTOR* d, const RVVECTOR* v);
// d = (atanYX(v.z, |v.xy|), 0, atanYX(v.y, v.x)); d must not be v.
void v3_to_xz_ang(RVVECTOR* d, const RVVECTOR* v);

// ---- Matrices ------------------------------------------------------------------------------

void set_mat(RVMATRIX* d, const RVMATRIX* s);  // all 64 bytes
// 3x3 identity, pos zero, pads untouched, flags |= RV_MATRIX_IDENTITY | RV_MATRIX_ORTHONORMAL.
void RVMatrixSetIdentity(RVMATRIX* m);
// d = v.x·right + v.y·up + v.z·at (+ pos for p3_x_mat); d must not be v.
void v3_x_mat(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m);
void p3_x_mat(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m);
// Direction transform plus (minus) o; d must be neither v nor o.
void v3_x_mat_add_v3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o);
void v3_x_mat_sub_v3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o);
// 3x3 product a·b; d.flags = a.flags & b.flags; pos and pads of d untouched; d must be neither
// a nor b.
void mat_x_mat(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b);
// d's rows = s's rows scaled by k.x, k.y, k.z; clears RV_MATRIX_NORMAL in d's own flags; pos
// untouched. d may be s.
void mat_scaled_by_v3(RVMATRIX* d, const RVMATRIX* s, const RVVECTOR* k);
// Rotation from Euler angles (pitch x, heading y, roll z): roll first, then pitch, then
// heading. Flags = orthonormal; pos and pads untouched.
void YXZ_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m);
// Rotation about y by the heading; flags = orthonormal; pos untouched.
void y_angle_to_RVMATRIX(RVMATRIX* m, f32 heading);
// Rotations built with the combine operations, keeping the position: XYZ applies z first, then
// y, then x; ZYX applies x first, then y, then z (a zero y or z angle adds no rotation).
void XYZ_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m);
void ZYX_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m);
// The renderer's matrix transforms (angles in degrees, right-handed about the axis, combine op
// last). Rotate and scale with replace also reset pos to zero. Each returns m; an unknown
// combine operation is reported and leaves m unchanged.
RVMATRIX* RVMatrixRotate(RVMATRIX* m, const RVVECTOR* axis, f32 degrees, s32 combine);
RVMATRIX* RVMatrixScale(RVMATRIX* m, const RVVECTOR* scale, s32 combine);
RVMATRIX* RVMatrixTranslate(RVMATRIX* m, const RVVECTOR* translation, s32 combine);
// m = rotation about axis (replace), then scale, then translation (both post-concatenated).
RVMATRIX* RVMatrixRotateScaleTranslate(RVMATRIX* m, const RVVECTOR* axis, f32 degrees,
                                       const RVVECTOR* scale, const RVVECTOR* translation);
// m = scale, then rotation about y, then z, then x, then translation (built as: x replace, z
// and y and scale pre-concatenated, translation post-concatenated).
RVMATRIX* RVMatrixRotatXZYScaleTranslate(RVMATRIX* m, const RVVECTOR* scale,
                                         const RVVECTOR* translation, f32 x_deg, f32 z_deg,
                                         f32 y_deg);

// ---- Quaternions ---------------------------------------------------------------------------

// d = a·b (Hamilton); both read before d is written, so d may be a or b.
void quat_x_quat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b);
// Rotation rows of q into m; flags = orthonormal; pos and pads untouched.
void quat_to_mat(RVMATRIX* m, const RVQUAT* q);
// The unit quaternion of m's rotation (the inverse of quat_to_mat for rotations).
void mat_to_quat(RVQUAT* q, const RVMATRIX* m);
void YXZ_angles_to_quat(const RVVECTOR* angles, RVQUAT* q);
// Heading of q's rotation (of the rotated +z axis) in [0, 2pi).
f32 quat_extract_ang_y(const RVQUAT* q);
// Spherical interpolation along the shorter arc; t is clamped to [0, 1] and weights a: t = 1
// gives a, t = 0 gives b. Nearly equal inputs are blended linearly, not renormalised. d may be
// a or b.
void interp_quat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t);
// Shortest rotation turning unit direction a onto unit direction b (a half turn about an axis
// perpendicular to a when they are opposite).
void v3_v3_to_quat(RVQUAT* q, const RVVECTOR* a, const RVVECTOR* b);

// ---- Intersections -------------------------------------------------------------------------

// Whether the ray origin + t·dir meets the infinite cylinder of the given radius around the
// line through base along the unit axis; when it does, *t_in and *t_out are where it enters and
// leaves. A ray parallel to the axis writes -1e21 and 1e21 and returns whether it runs inside;
// a missed non-parallel ray leaves the outputs alone.
s32 ray_cyl_intersection(const RVVECTOR* origin, const RVVECTOR* dir, const RVVECTOR* base,
                         const RVVECTOR* axis, f32* t_in, f32* t_out, f32 radius);
