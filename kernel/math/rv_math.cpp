// rv_math.cpp -- the game's vector, ground-plane, angle, matrix and quaternion functions, the
// renderer's matrix transforms with their combine operations, and the ray-cylinder test.

#include "kernel/math/rv_math.h"

#include "kernel/math/gxmath.h"
#include "kernel/math/gxmath_local.h"
#include "platform/os.h"

#include <cmath>
#include <cstring>

using namespace gxmath_local;

// ---- Vectors -------------------------------------------------------------------------------

void zero_v3(RVVECTOR* v) { v->x = v->y = v->z = 0.0f; }

// Works component by component, so d may be a, b or both; the same holds for the subtraction,
// scaling and scaled-add calls below.
void v3_add_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b) {
  d->x = a->x + b->x;
  d->y = a->y + b->y;
  d->z = a->z + b->z;
}

void v3_sub_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b) {
  d->x = a->x - b->x;
  d->y = a->y - b->y;
  d->z = a->z - b->z;
}

RVVECTOR* scale_v3(RVVECTOR* d, const RVVECTOR* a, f32 s) {
  d->x = a->x * s;
  d->y = a->y * s;
  d->z = a->z * s;
  return d;
}

void v3_add_v3_scaled(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b, f32 s) {
  d->x = a->x + b->x * s;
  d->y = a->y + b->y * s;
  d->z = a->z + b->z * s;
}

// Accumulates into d: its old value is an input, so it must be set before the first call.
RVVECTOR* v3_x_v_add_v3(RVVECTOR* d, const RVVECTOR* b, f32 s) {
  d->x += b->x * s;
  d->y += b->y * s;
  d->z += b->z * s;
  return d;
}

void parametric_ray_to_point(RVVECTOR* d, const RVVECTOR* origin, const RVVECTOR* dir, f32 t) {
  v3_add_v3_scaled(d, origin, dir, t);
}

// The weight t belongs to a, not b: t = 1 gives a and t = 0 gives b. With a.x = 10, b.x = 20 and t
// = 0.25 the result is 2.5 + 15 = 17.5. t is not clamped, so values outside 0..1 extrapolate.
void interp_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b, f32 t) {
  const f32 u = 1.0f - t;
  d->x = a->x * t + b->x * u;
  d->y = a->y * t + b->y * u;
  d->z = a->z * t + b->z * u;
}

void midpoint_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b) {
  d->x = (a->x + b->x) * 0.5f;
  d->y = (a->y + b->y) * 0.5f;
  d->z = (a->z + b->z) * 0.5f;
}

// The components of w serve as the three weights, and nothing makes them sum to 1. d may be a, b
// or c, but not w: w->x is read again after d->x has been written.
void v3_blend3(RVVECTOR* d, const RVVECTOR* w, const RVVECTOR* a, const RVVECTOR* b,
               const RVVECTOR* c) {
  d->x = w->x * a->x + w->y * b->x + w->z * c->x;
  d->y = w->x * a->y + w->y * b->y + w->z * c->y;
  d->z = w->x * a->z + w->y * b->z + w->z * c->z;
}

f32 v3_dot_v3(const RVVECTOR* a, const RVVECTOR* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}

// d must be neither a nor b, because d->x is stored before the later lines read a->x and b->x.
void v3_cross_v3(RVVECTOR* d, const RVVECTOR* a, const RVVECTOR* b) {
  d->x = a->y * b->z - a->z * b->y;
  d->y = a->z * b->x - a->x * b->z;
  d->z = a->x * b->y - a->y * b->x;
}

f32 length_v3(const RVVECTOR* a) { return gxMathTableSqrt(v3_dot_v3(a, a)); }

f32 dist2_v3_to_v3(const RVVECTOR* a, const RVVECTOR* b) {
  const f32 dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dx * dx + dy * dy + dz * dz;
}

f32 dist_v3_to_v3(const RVVECTOR* a, const RVVECTOR* b) {
  return gxMathTableSqrt(dist2_v3_to_v3(a, b));
}

// A zero vector stays zero: the reciprocal root returns 0 for it, so the scale is 0 and not
// infinity.
void normalize_v3(RVVECTOR* a) { scale_v3(a, a, gxMathFastRSqrt(v3_dot_v3(a, a))); }

// Divides by the table square root instead of using the fast reciprocal root, since the length is
// needed as the result anyway. A zero vector is left as it is and 0 is returned, which callers can
// use to detect it.
f32 normalize_v3_length(RVVECTOR* a) {
  const f32 len = length_v3(a);
  if (len > 0.0f) scale_v3(a, a, 1.0f / len);
  return len;
}

// The difference is stored in d and normalised in place, so d may be from or to. Equal points give
// the zero vector.
void uv_v3_to_v3(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to) {
  v3_sub_v3(d, to, from);
  normalize_v3(d);
}

f32 uv_v3_to_v3_dist(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to) {
  v3_sub_v3(d, to, from);
  return normalize_v3_length(d);
}

// ---- Ground plane --------------------------------------------------------------------------

f32 xz_dot_xz(const RVVECTOR* a, const RVVECTOR* b) { return a->x * b->x + a->z * b->z; }

f32 length_xz(const RVVECTOR* a) { return gxMathTableSqrt(xz_dot_xz(a, a)); }

f32 dist2_xz_to_xz(const RVVECTOR* a, const RVVECTOR* b) {
  const f32 dx = a->x - b->x, dz = a->z - b->z;
  return dx * dx + dz * dz;
}

f32 dist_xz_to_xz(const RVVECTOR* a, const RVVECTOR* b) {
  return gxMathTableSqrt(dist2_xz_to_xz(a, b));
}

// d->y is never written: in place the height survives, and with a separate d it keeps whatever d
// held before.
void scale_xz(RVVECTOR* d, const RVVECTOR* a, f32 s) {
  d->x = a->x * s;
  d->z = a->z * s;
}

RVVECTOR* xz_x_v_add_xz(RVVECTOR* d, const RVVECTOR* b, f32 s) {
  d->x += b->x * s;
  d->z += b->z * s;
  return d;
}

RVVECTOR* normalize_xz(RVVECTOR* a) {
  scale_xz(a, a, gxMathFastRSqrt(xz_dot_xz(a, a)));
  return a;
}

// Returns 1 / distance beside the direction, sparing the caller a second root. From (0, 0) to (3,
// 4) on the plane gives about 0.2 and d = (0.6, 0, 0.8). Coincident points give a zero d and a
// return of 0, so a caller that inverts the result must test for that.
f32 xz_unit_vector_recip(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to) {
  const f32 dx = to->x - from->x, dz = to->z - from->z;
  const f32 recip = gxMathFastRSqrt(dx * dx + dz * dz);
  d->x = dx * recip;
  d->y = 0.0f;
  d->z = dz * recip;
  return recip;
}

void xz_unit_vector(RVVECTOR* d, const RVVECTOR* from, const RVVECTOR* to) {
  xz_unit_vector_recip(d, from, to);
}

// A positive angle adds to the heading measured by xz_to_y_ang: (0, 1) in x, z becomes (sin, cos).
// d->y is not written.
void rotate_xz(RVVECTOR* d, const RVVECTOR* a, f32 angle) {
  f32 c, s;
  gxMathCosSin(&c, &s, angle);
  // Both inputs are read before either output is stored, which lets d be a.
  const f32 x = a->x, z = a->z;
  d->x = x * c + z * s;
  d->z = z * c - x * s;
}

// x is passed as the first argument because headings run from +z towards +x: +z is 0 and +x is
// pi/2. This is the inverse of uv_from_angle_y; a vector with no planar part gives 0.
f32 xz_to_y_ang(const RVVECTOR* a) { return gxMathArcTanYX(a->x, a->z); }

void uv_from_angle_y(RVVECTOR* d, f32 heading) {
  f32 c, s;
  gxMathCosSin(&c, &s, heading);
  d->x = s;
  d->y = 0.0f;
  d->z = c;
}

// Positive pitch points down, hence the minus on y. The result equals the at row that
// YXZ_angles_to_RVMATRIX builds for the same pitch and heading.
void uv_from_angles_xy(RVVECTOR* d, f32 pitch, f32 heading) {
  f32 cp, sp, ch, sh;
  gxMathCosSin(&cp, &sp, pitch);
  gxMathCosSin(&ch, &sh, heading);
  d->x = cp * sh;
  d->y = -sp;
  d->z = cp * ch;
}

// Each line is the set of points with n·p = c on the plane. nb must have unit length, since nb·cb
// is taken as a point on line b, and d must not be nb. Example: na = (1, 0), ca = 3 and nb = (0,
// 1), cb = 5 give det = 1, t = 3 and the point x = 3, z = 5.
s32 intersect_xz_lines(const RVVECTOR* na, const RVVECTOR* nb, RVVECTOR* d, f32 ca, f32 cb) {
  const f32 det = na->x * nb->z - na->z * nb->x;
  // The test is for exactly zero, so nearly parallel lines still report a crossing, possibly very
  // far away. On a return of 0, d is untouched.
  if (det == 0.0f) return 0;
  // The crossing lies on line b at signed distance t along b's direction (nb.z, -nb.x).
  const f32 t = (ca - cb * (na->x * nb->x + na->z * nb->z)) / det;
  d->x = nb->x * cb + nb->z * t;
  d->y = 0.0f;
  d->z = nb->z * cb - nb->x * t;
  return 1;
}

// ---- Angles --------------------------------------------------------------------------------

f32 norm_angle(f32 a) {
  // A turn is 2^20 steps, so masking with 0xFFFFF wraps to one turn, and two's complement makes it
  // work for negative angles too. For -pi/2 the count is -262144, masked to 786432, which converts
  // back to about 4.7124 (3pi/2). The result lies in [0, 2pi), quantised to one step.
  const u32 steps = static_cast<u32>(trunc_s32_sat(a * 166886.09375f)) & 0xFFFFFu;
  return static_cast<f32>(steps) * 5.99211216e-06f;
}

void norm_angles_v3(RVVECTOR* v) {
  v->x = norm_angle(v->x);
  v->y = norm_angle(v->y);
  v->z = norm_angle(v->z);
}

f32 ang_sub_ang(f32 a, f32 b) {
  f32 d = a - b;
  // One correction is enough when the difference lies within three half turns, as it does for two
  // angles from norm_angle. Example: 0.1 - 6.2 = -6.1 becomes about 0.183. Differences further out
  // stay outside -pi..pi.
  if (d > RV_PI)
    d -= RV_TWO_PI;
  else if (d < -RV_PI)
    d += RV_TWO_PI;
  return d;
}

// Gives the pitch and heading that uv_from_angles_xy turns back into v's direction, with the pitch
// negated because positive means down. d must not be v: d->x is stored before v->x is read for the
// heading.
void v3_to_xy_ang(RVVECTOR* d, const RVVECTOR* v) {
  const f32 planar = gxMathTableSqrt(v->x * v->x + v->z * v->z);
  d->x = -gxMathArcTanYX(v->y, planar);
  d->y = gxMathArcTanYX(v->x, v->z);
  d->z = 0.0f;
}

// Same angles as v3_to_xy_ang, but through the library's double-precision arctangent, which avoids
// the coarseness of the series near 45 degrees. The planar length still comes from the table root,
// and d must not be v here either.
void v3_to_xy_ang_high_freq(RVVECTOR* d, const RVVECTOR* v) {
  const f32 planar = gxMathTableSqrt(v->x * v->x + v->z * v->z);
  d->x = static_cast<f32>(-std::atan2(static_cast<double>(v->y), static_cast<double>(planar)));
  d->y = static_cast<f32>(std::atan2(static_cast<double>(v->x), static_cast<double>(v->z)));
  d->z = 0.0f;
}

// Here the angle about z is measured from +x towards +y, and d->x is the elevation of v out of the
// xy plane. d must not be v, as d->z is written before v->z is read.
void v3_to_xz_ang(RVVECTOR* d, const RVVECTOR* v) {
  d->z = gxMathArcTanYX(v->y, v->x);
  d->y = 0.0f;
  d->x = gxMathArcTanYX(v->z, gxMathTableSqrt(v->x * v->x + v->y * v->y));
}

// ---- Matrices ------------------------------------------------------------------------------

namespace {

// Row r of a 3x3 rotation part: right, up, at.
inline RVVECTOR* row(RVMATRIX* m, int r) { return r == 0 ? &m->right : r == 1 ? &m->up : &m->at; }

// d = v transformed by m's 3x3 part, written through locals so d may be v.
inline void rotate_row(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m) {
  // Vectors are rows multiplied from the left: the result is the sum of m's rows weighted by v's
  // components. In a product a·b, therefore, a acts first and b second.
  const RVVECTOR r = {v->x * m->right.x + v->y * m->up.x + v->z * m->at.x,
                      v->x * m->right.y + v->y * m->up.y + v->z * m->at.y,
                      v->x * m->right.z + v->y * m->up.z + v->z * m->at.z};
  *d = r;
}

// m's 3x3 part := t·m (t applied first) or m·t (t applied last, pos transformed too).
void combine_3x3(RVMATRIX* m, const RVMATRIX* t, s32 combine) {
  if (combine == RV_COMBINE_PRECONCAT) {
    // The product is built in a copy because m's rows must stay intact until all three rows of t
    // have passed through them. m->pos does not change: a rotation applied before m does not move
    // m's origin.
    RVMATRIX r = *t;
    for (int i = 0; i < 3; ++i) rotate_row(row(&r, i), row(&r, i), m);
    m->right = r.right;
    m->up = r.up;
    m->at = r.at;
  } else {
    // Each row depends on itself and t alone, so m can be updated in place, provided t is not m.
    for (int i = 0; i < 3; ++i) rotate_row(row(m, i), row(m, i), t);
    rotate_row(&m->pos, &m->pos, t);
  }
}

void set_3x3_identity(RVMATRIX* m) {
  m->right = {1.0f, 0.0f, 0.0f};
  m->up = {0.0f, 1.0f, 0.0f};
  m->at = {0.0f, 0.0f, 1.0f};
}

constexpr f32 kDegreesPerRadian = 57.2957802f;

// Scripts pass the combine operation as a number: anything else leaves the matrix alone.
bool valid_combine(const char* who, s32 combine) {
  // Callers must test this before touching the matrix, so that a bad operation really leaves it
  // unchanged.
  if (combine == RV_COMBINE_REPLACE || combine == RV_COMBINE_PRECONCAT ||
      combine == RV_COMBINE_POSTCONCAT)
    return true;
  OSReport("%s: combine operation %d is not 0 (replace), 1 (pre) or 2 (post); matrix unchanged\n",
           who, static_cast<int>(combine));
  return false;
}

}  // namespace

// Copies the whole structure, position and flags included, unlike the rotation-only calls such as
// mat_x_mat.
void set_mat(RVMATRIX* d, const RVMATRIX* s) { std::memcpy(d, s, sizeof *d); }

void RVMatrixSetIdentity(RVMATRIX* m) {
  set_3x3_identity(m);
  m->pos = {0.0f, 0.0f, 0.0f};
  // Sets the two bits on top of the flags already there, where the replace operations below assign
  // the flags outright.
  m->flags |= RV_MATRIX_IDENTITY | RV_MATRIX_ORTHONORMAL;
}

void v3_x_mat(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m) { rotate_row(d, v, m); }

// d may be v, but it must not be m's own pos, which is read after d has been overwritten.
void p3_x_mat(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m) {
  rotate_row(d, v, m);
  d->x += m->pos.x;
  d->y += m->pos.y;
  d->z += m->pos.z;
}

// o must not be d: the rotated vector lands in d before o is read, so the offset would be lost. v
// may be d. The same applies to v3_x_mat_sub_v3.
void v3_x_mat_add_v3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o) {
  rotate_row(d, v, m);
  d->x += o->x;
  d->y += o->y;
  d->z += o->z;
}

void v3_x_mat_sub_v3(RVVECTOR* d, const RVVECTOR* v, const RVMATRIX* m, const RVVECTOR* o) {
  rotate_row(d, v, m);
  d->x -= o->x;
  d->y -= o->y;
  d->z -= o->z;
}

// Multiplies the rotation parts alone, leaving d->pos as it was. d may be a, since each row is
// read before it is replaced, but not b, whose rows are needed to the end.
void mat_x_mat(RVMATRIX* d, const RVMATRIX* a, const RVMATRIX* b) {
  rotate_row(&d->right, &a->right, b);
  rotate_row(&d->up, &a->up, b);
  rotate_row(&d->at, &a->at, b);
  // A property bit survives the product only if both factors have it.
  d->flags = a->flags & b->flags;
}

// Scaling whole rows equals applying the scale before s, along the object's own axes. Position is
// neither scaled nor copied from s.
void mat_scaled_by_v3(RVMATRIX* d, const RVMATRIX* s, const RVVECTOR* k) {
  scale_v3(&d->right, &s->right, k->x);
  scale_v3(&d->up, &s->up, k->y);
  scale_v3(&d->at, &s->at, k->z);
  d->flags &= ~RV_MATRIX_NORMAL;
}

// Closed form of a turn about z first, then x, then y. Only the 3x3 part and the flags are
// written, so a position already in m is kept.
void YXZ_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m) {
  f32 cx, sx, cy, sy, cz, sz;
  gxMathCosSin(&cx, &sx, angles->x);
  gxMathCosSin(&cy, &sy, angles->y);
  gxMathCosSin(&cz, &sz, angles->z);
  m->right = {sx * sy * sz + cy * cz, cx * sz, sx * cy * sz - sy * cz};
  m->up = {sx * sy * cz - cy * sz, cx * cz, sx * cy * cz + sy * sz};
  m->at = {cx * sy, -sx, cx * cy};
  m->flags = RV_MATRIX_ORTHONORMAL;
}

void y_angle_to_RVMATRIX(RVMATRIX* m, f32 heading) {
  f32 c, s;
  gxMathCosSin(&c, &s, heading);
  m->right = {c, 0.0f, -s};
  m->up = {0.0f, 1.0f, 0.0f};
  // The at row matches uv_from_angle_y(heading), so +z is carried onto the heading direction.
  m->at = {s, 0.0f, c};
  m->flags = RV_MATRIX_ORTHONORMAL;
}

namespace {

const RVVECTOR kAxisX = {1.0f, 0.0f, 0.0f};
const RVVECTOR kAxisY = {0.0f, 1.0f, 0.0f};
const RVVECTOR kAxisZ = {0.0f, 0.0f, 1.0f};

// Rotation about the first axis (replace), then the second and third in front of it unless
// their angle is exactly zero, then the saved position put back.
void angles_to_matrix(RVMATRIX* m, const RVVECTOR* first_axis, f32 first, f32 y,
                      const RVVECTOR* third_axis, f32 third) {
  // The replace rotation below zeroes m->pos, so the position has to be saved first.
  const RVVECTOR pos = m->pos;
  RVMatrixRotate(m, first_axis, first * kDegreesPerRadian, RV_COMBINE_REPLACE);
  if (y != 0.0f) RVMatrixRotate(m, &kAxisY, y * kDegreesPerRadian, RV_COMBINE_PRECONCAT);
  if (third != 0.0f) RVMatrixRotate(m, third_axis, third * kDegreesPerRadian, RV_COMBINE_PRECONCAT);
  // pos is still zero here, because the two pre-concatenated turns change just the 3x3 part;
  // adding the saved position therefore restores it exactly.
  RVMatrixTranslate(m, &pos, RV_COMBINE_POSTCONCAT);
}

}  // namespace

// Each pre-concatenated turn acts before those already in m, so a vector is turned about z, then
// y, then x: the reverse of the order in the name.
void XYZ_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m) {
  angles_to_matrix(m, &kAxisX, angles->x, angles->y, &kAxisZ, angles->z);
}

// By the same rule a vector is turned about x, then y, then z.
void ZYX_angles_to_RVMATRIX(const RVVECTOR* angles, RVMATRIX* m) {
  angles_to_matrix(m, &kAxisZ, angles->z, angles->y, &kAxisX, angles->x);
}

RVMATRIX* RVMatrixRotate(RVMATRIX* m, const RVVECTOR* axis, f32 degrees, s32 combine) {
  if (!valid_combine("RVMatrixRotate", combine)) return m;
  // Right-handed rotation about the unit axis: row i is the image of axis i,
  // v·c + (u x v)·s + u·(u·v)·(1 - c). A zero axis gives no rotation.
  const double len2 =
      double(axis->x) * axis->x + double(axis->y) * axis->y + double(axis->z) * axis->z;
  // The axis may have any length, as it is normalised here in double precision.
  const double k = len2 > 0.0 ? 1.0 / std::sqrt(len2) : 0.0;
  const double ux = axis->x * k, uy = axis->y * k, uz = axis->z * k;
  const double radians = double(degrees) * (3.14159265358979323846 / 180.0);
  const double c = len2 > 0.0 ? std::cos(radians) : 1.0;
  const double s = len2 > 0.0 ? std::sin(radians) : 0.0;
  const double t = 1.0 - c;

  RVMATRIX r;
  // Check with 90 degrees about +y: c = 0, s = 1, t = 1 give right = (0, 0, -1) and at = (1, 0,
  // 0), so +z turns to +x, in agreement with y_angle_to_RVMATRIX.
  r.right = {f32(c + ux * ux * t), f32(uz * s + ux * uy * t), f32(-uy * s + ux * uz * t)};
  r.up = {f32(-uz * s + ux * uy * t), f32(c + uy * uy * t), f32(ux * s + uy * uz * t)};
  r.at = {f32(uy * s + ux * uz * t), f32(-ux * s + uy * uz * t), f32(c + uz * uz * t)};

  if (combine == RV_COMBINE_REPLACE) {
    m->right = r.right;
    m->up = r.up;
    m->at = r.at;
    m->pos = {0.0f, 0.0f, 0.0f};
    m->flags = RV_MATRIX_ORTHONORMAL;
  } else {
    combine_3x3(m, &r, combine);
    // A rotation keeps orthonormal rows orthonormal, so only the identity bit has to go.
    m->flags &= ~RV_MATRIX_IDENTITY;
  }
  return m;
}

RVMATRIX* RVMatrixScale(RVMATRIX* m, const RVVECTOR* scale, s32 combine) {
  if (!valid_combine("RVMatrixScale", combine)) return m;
  if (combine == RV_COMBINE_REPLACE) {
    m->right = {scale->x, 0.0f, 0.0f};
    m->up = {0.0f, scale->y, 0.0f};
    m->at = {0.0f, 0.0f, scale->z};
    m->pos = {0.0f, 0.0f, 0.0f};
    m->flags = 0;
  } else if (combine == RV_COMBINE_PRECONCAT) {
    // Scale first, then m: whole rows are multiplied and the position stays put.
    scale_v3(&m->right, &m->right, scale->x);
    scale_v3(&m->up, &m->up, scale->y);
    scale_v3(&m->at, &m->at, scale->z);
    m->flags &= ~(RV_MATRIX_ORTHONORMAL | RV_MATRIX_IDENTITY);
  } else {
    // Scale last: x, y and z of each row are multiplied by their own factors, and so is the
    // position. A pos of (1, 2, 3) under a scale of 2 becomes (2, 4, 6) here but stays the same in
    // the pre-concatenated case.
    for (RVVECTOR* v : {&m->right, &m->up, &m->at, &m->pos}) {
      v->x *= scale->x;
      v->y *= scale->y;
      v->z *= scale->z;
    }
    m->flags &= ~(RV_MATRIX_ORTHONORMAL | RV_MATRIX_IDENTITY);
  }
  return m;
}

RVMATRIX* RVMatrixTranslate(RVMATRIX* m, const RVVECTOR* translation, s32 combine) {
  if (!valid_combine("RVMatrixTranslate", combine)) return m;
  if (combine == RV_COMBINE_REPLACE) {
    set_3x3_identity(m);
    m->pos = *translation;
    // The identity bit is left clear even for a zero translation.
    m->flags = RV_MATRIX_ORTHONORMAL;
  } else if (combine == RV_COMBINE_PRECONCAT) {
    // The translation happens first, so it is carried through the 3x3 part.
    RVVECTOR moved;
    // For an m that turns +z to +x, a translation of (0, 0, 1) moves pos by (1, 0, 0).
    rotate_row(&moved, translation, m);
    v3_add_v3(&m->pos, &m->pos, &moved);
    m->flags &= ~RV_MATRIX_IDENTITY;
  } else {
    v3_add_v3(&m->pos, &m->pos, translation);
    m->flags &= ~RV_MATRIX_IDENTITY;
  }
  return m;
}

RVMATRIX* RVMatrixRotateScaleTranslate(RVMATRIX* m, const RVVECTOR* axis, f32 degrees,
                                       const RVVECTOR* scale, const RVVECTOR* translation) {
  RVMatrixRotate(m, axis, degrees, RV_COMBINE_REPLACE);
  // The scale acts after the rotation, along the outer axes. It has to come before the
  // translation, or the translation would be scaled as well.
  RVMatrixScale(m, scale, RV_COMBINE_POSTCONCAT);
  RVMatrixTranslate(m, translation, RV_COMBINE_POSTCONCAT);
  return m;
}

RVMATRIX* RVMatrixRotatXZYScaleTranslate(RVMATRIX* m, const RVVECTOR* scale,
                                         const RVVECTOR* translation, f32 x_deg, f32 z_deg,
                                         f32 y_deg) {
  // The turns are listed last to first: a vector is scaled along its own axes, turned about y,
  // then z, then x, and finally moved. Unlike RVMatrixRotateScaleTranslate, the scale here
  // precedes the rotation.
  RVMatrixRotate(m, &kAxisX, x_deg, RV_COMBINE_REPLACE);
  RVMatrixRotate(m, &kAxisZ, z_deg, RV_COMBINE_PRECONCAT);
  RVMatrixRotate(m, &kAxisY, y_deg, RV_COMBINE_PRECONCAT);
  RVMatrixScale(m, scale, RV_COMBINE_PRECONCAT);
  RVMatrixTranslate(m, translation, RV_COMBINE_POSTCONCAT);
  return m;
}

// ---- Quaternions ---------------------------------------------------------------------------

void quat_x_quat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b) {
  // Hamilton product: as rotations, b acts first and a second, the opposite of mat_x_mat(d, a, b).
  // The local result allows d to be a or b.
  const RVQUAT r = {
      a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y,
      a->w * b->y - a->x * b->z + a->y * b->w + a->z * b->x,
      a->w * b->z + a->x * b->y - a->y * b->x + a->z * b->w,
      a->w * b->w - a->x * b->x - a->y * b->y - a->z * b->z,
  };
  *d = r;
}

// q must be a unit quaternion, as nothing here normalises it. Example: q = (0, 0.7071, 0, 0.7071),
// a quarter turn about y, gives at = (1, 0, 0). m->pos is not written.
void quat_to_mat(RVMATRIX* m, const RVQUAT* q) {
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  m->right = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (z * x - w * y)};
  m->up = {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)};
  m->at = {2.0f * (z * x + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)};
  m->flags = RV_MATRIX_ORTHONORMAL;
}

void mat_to_quat(RVQUAT* q, const RVMATRIX* m) {
  // Row i of m is column i of the usual rotation matrix R, so R[i][j] = row j's component i.
  // The branch on the largest of w, x, y and z keeps the division well conditioned.
  const f32 trace = m->right.x + m->up.y + m->at.z;
  // For orthonormal rows trace + 1 = 4w², so s = 2w and k = 1 / (4w), while differences such as
  // up.z - at.y equal 4wx. The identity has trace 3, giving s = 2 and w = 1.
  if (trace > 0.0f) {
    const f32 s = std::sqrt(trace + 1.0f);
    const f32 k = 0.5f / s;
    *q = {(m->up.z - m->at.y) * k, (m->at.x - m->right.z) * k, (m->right.y - m->up.x) * k,
          0.5f * s};
  } else if (m->right.x >= m->up.y && m->right.x >= m->at.z) {
    // Here s = 2x. With w² at most 1/4, the largest of x², y² and z² is at least 1/4, so s is at
    // least 1 and the division stays stable. A half turn about x has diagonal (1, -1, -1), hence s
    // = 2, x = 1 and w = 0.
    const f32 s = std::sqrt(m->right.x - m->up.y - m->at.z + 1.0f);
    const f32 k = 0.5f / s;
    *q = {0.5f * s, (m->up.x + m->right.y) * k, (m->at.x + m->right.z) * k,
          (m->up.z - m->at.y) * k};
  } else if (m->up.y >= m->at.z) {
    const f32 s = std::sqrt(m->up.y - m->at.z - m->right.x + 1.0f);
    const f32 k = 0.5f / s;
    *q = {(m->up.x + m->right.y) * k, 0.5f * s, (m->at.y + m->up.z) * k,
          (m->at.x - m->right.z) * k};
  } else {
    const f32 s = std::sqrt(m->at.z - m->right.x - m->up.y + 1.0f);
    const f32 k = 0.5f / s;
    *q = {(m->right.z + m->at.x) * k, (m->up.z + m->at.y) * k, 0.5f * s,
          (m->right.y - m->up.x) * k};
  }
}

void YXZ_angles_to_quat(const RVVECTOR* angles, RVQUAT* q) {
  RVMATRIX m;
  // Going through the matrix guarantees the same order of turns as YXZ_angles_to_RVMATRIX.
  YXZ_angles_to_RVMATRIX(angles, &m);
  mat_to_quat(q, &m);
}

f32 quat_extract_ang_y(const RVQUAT* q) {
  // c and s are the z and x components of the rotated +z axis.
  const f32 c = 1.0f - 2.0f * (q->x * q->x + q->y * q->y);
  const f32 s = 2.0f * (q->z * q->x + q->w * q->y);
  // The arctangent alone covers a half turn. For c > 0 negative results are lifted by 2pi, and for
  // c < 0 pi is added, so headings fall in 0..2pi: s = -1, c = 1 gives about 7pi/4. The threshold
  // keeps the quotient away from division by almost zero.
  if (c >= 1e-5f) {
    const f32 h = gxMathArcTan(s / c);
    return h < 0.0f ? h + RV_TWO_PI : h;
  }
  if (c <= -1e-5f) return RV_PI + gxMathArcTan(s / c);
  // The forward axis points (almost) straight up or down: a quarter turn toward the side of s.
  return s < 0.0f ? RV_PI + RV_HALF_PI : RV_HALF_PI;
}

f32 gxmath_local::quat_slerp_blend(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  f32 c = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  f32 sign = 1.0f;
  if (c < 0.0f) {  // q and -q are the same rotation: take the shorter arc
    c = -c;
    sign = -1.0f;
  }
  f32 wa, wb;
  // The spherical weights divide by sin(theta), which goes to 0 as the inputs coincide, so close
  // pairs use plain linear weights.
  if (c < 0.999f) {
    const f32 theta = gxMathArcCos(c);
    const f32 sin_theta = gxMathSin(theta);
    wa = gxMathSin(t * theta) / sin_theta;
    wb = gxMathSin((1.0f - t) * theta) / sin_theta;
  } else {
    wa = t;
    wb = 1.0f - t;
  }
  // The flip goes onto b's weight, so the blend stays on a's side; at t = 0 a flipped pair yields
  // -b, which is the same rotation as b.
  wb *= sign;
  *d = {wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w};
  return c;
}

void interp_quat(RVQUAT* d, const RVQUAT* a, const RVQUAT* b, f32 t) {
  // For unit inputs |a·b| cannot exceed 1, so this branch is reached when the inputs have grown
  // too long. Two equal quaternions of length 1.01 give 1.0201 for both the cosine and n2, and are
  // scaled back by about 0.99.
  if (quat_slerp_blend(d, a, b, t) > 1.001f) {
    const f32 n2 = d->x * d->x + d->y * d->y + d->z * d->z + d->w * d->w;
    if (n2 < 0.999f || n2 > 1.001f) {
      const f32 k = gxMathFastRSqrt(n2);
      *d = {d->x * k, d->y * k, d->z * k, d->w * k};
    }
  }
}

void gxmath_local::quat_half_turn(RVQUAT* q, const RVVECTOR* a) {
  // The axis (-a.y, a.x, 0) is perpendicular to a; near the z axis it degenerates, so
  // (-a.z, 0, a.x) takes over.
  const f32 planar = gxMathTableSqrt(a->x * a->x + a->y * a->y);
  RVVECTOR axis;
  // Dividing by a tiny planar length would blow up. For a = (0, 0, 1) the fallback axis is (-1, 0,
  // 0).
  if (planar < 0.001f) {
    axis = {-a->z, 0.0f, a->x};
    normalize_v3(&axis);
  } else {
    axis = {-a->y / planar, a->x / planar, 0.0f};
  }
  *q = {axis.x, axis.y, axis.z, 0.0f};
}

// The rotation that carries a onto b. Both must be unit vectors, because their dot product is used
// directly as the cosine of the angle.
void v3_v3_to_quat(RVQUAT* q, const RVVECTOR* a, const RVVECTOR* b) {
  const f32 d = v3_dot_v3(a, b);
  // Parallel and opposite directions are handled first because their cross product is almost zero
  // and gives no usable axis.
  if (d > 0.9999f) {
    *q = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  if (d < -0.9999f) {
    quat_half_turn(q, a);
    return;
  }
  RVVECTOR axis;
  v3_cross_v3(&axis, a, b);
  normalize_v3(&axis);
  // Half-angle formulas: sin(θ/2) = sqrt((1 - cos θ) / 2), with the cosine taking the plus sign.
  // Perpendicular inputs have d = 0, so both come to 0.7071, a quarter turn.
  const f32 s = gxMathTableSqrt(0.5f * (1.0f - d));
  *q = {axis.x * s, axis.y * s, axis.z * s, gxMathTableSqrt(0.5f * (1.0f + d))};
}

// ---- Intersections -------------------------------------------------------------------------

s32 ray_cyl_intersection(const RVVECTOR* origin, const RVVECTOR* dir, const RVVECTOR* base,
                         const RVVECTOR* axis, f32* t_in, f32* t_out, f32 radius) {
  // The cylinder is endless along its axis, which must be a unit vector; dir may have any length,
  // and the t values count in multiples of it. Example: origin (-10, 0, 3), dir +x, axis +y
  // through the base at 0 and radius 5 give dist = 3, t = 10, s = 4, hence t_in = 6 and t_out =
  // 14.
  RVVECTOR rc, n;
  v3_sub_v3(&rc, origin, base);
  v3_cross_v3(&n, dir, axis);
  const f32 ln = length_v3(&n);

  if (ln < 1e-5f) {  // parallel to the axis: inside everywhere or nowhere
    const f32 e = v3_dot_v3(&rc, axis);
    RVVECTOR off;
    // Removing the part of rc along the axis leaves the radial offset. The two t values are
    // written in this branch even when the result is 0.
    v3_add_v3_scaled(&off, &rc, axis, -e);
    *t_in = -1e21f;
    *t_out = 1e21f;
    return length_v3(&off) <= radius ? 1 : 0;
  }

  scale_v3(&n, &n, 1.0f / ln);
  const f32 dist = std::fabs(v3_dot_v3(&rc, &n));  // closest distance between the two lines
  // A miss returns with t_in and t_out unwritten. A ray that just touches passes on and gets t_in
  // equal to t_out.
  if (dist > radius) return 0;

  RVVECTOR rc_x_axis;
  v3_cross_v3(&rc_x_axis, &rc, axis);
  // Parameter of the closest approach, from requiring ((rc + t·dir) x axis)·n = 0, where (dir x
  // axis)·n is ln.
  const f32 t = -v3_dot_v3(&rc_x_axis, &n) / ln;

  RVVECTOR o;
  v3_cross_v3(&o, &n, axis);
  normalize_v3(&o);
  // Half the chord is sqrt(radius² - dist²); dividing by dir's component along o, which is square
  // to the axis and to n, converts it to ray parameter. fabs is needed because o may point against
  // dir.
  const f32 s = std::fabs(gxMathTableSqrt(radius * radius - dist * dist) / v3_dot_v3(dir, &o));
  *t_in = t - s;
  *t_out = t + s;
  // Hits behind the origin count too: t_in is negative when the ray starts inside, and both are
  // negative when the cylinder lies behind.
  return 1;
}
