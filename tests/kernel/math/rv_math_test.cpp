// rv_math_test.cpp -- the game's vector, angle, matrix and quaternion functions: conventions,
// round trips between Euler angles, matrices and quaternions, slerp, the combine operations,
// and the line and cylinder tests.

#include "kernel/math/gxmath.h"
#include "kernel/math/rv_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr f32 kPi = 3.14159274f;

void expect_v3_near(const RVVECTOR& a, const RVVECTOR& b, f32 tol, const char* what = "") {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

void expect_rot_near(const RVMATRIX& a, const RVMATRIX& b, f32 tol, const char* what = "") {
  expect_v3_near(a.right, b.right, tol, what);
  expect_v3_near(a.up, b.up, tol, what);
  expect_v3_near(a.at, b.at, tol, what);
}

// q and -q are the same rotation.
void expect_same_rotation(const RVQUAT& a, const RVQUAT& b, f32 tol) {
  const f32 s = (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
  EXPECT_NEAR(a.w, s * b.w, tol);
}

RVMATRIX blank_matrix() {
  RVMATRIX m;
  std::memset(&m, 0xA5, sizeof m);  // pads and pos must survive where promised
  return m;
}

const RVVECTOR kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

const RVVECTOR kAngleCases[] = {
    {0, 0, 0},           {0.3f, 0, 0},        {0, 1.2f, 0},        {0, 0, -0.7f},
    {0.4f, 2.5f, -1.1f}, {-1.3f, 4.0f, 0.2f}, {1.5f, -3.0f, 2.9f}, {0.01f, 6.0f, -0.01f},
};

TEST(RvMathVectors, BasicOperationsAndAliasing) {
  const RVVECTOR a = {1, 2, 3}, b = {-4, 5, 0.5f};
  RVVECTOR d;
  v3_add_v3(&d, &a, &b);
  expect_v3_near(d, {-3, 7, 3.5f}, 0);
  v3_sub_v3(&d, &a, &b);
  expect_v3_near(d, {5, -3, 2.5f}, 0);
  EXPECT_EQ(scale_v3(&d, &a, 2), &d);
  expect_v3_near(d, {2, 4, 6}, 0);
  v3_add_v3_scaled(&d, &a, &b, 2);
  expect_v3_near(d, {-7, 12, 4}, 0);
  d = a;
  EXPECT_EQ(v3_x_v_add_v3(&d, &b, -1), &d);
  expect_v3_near(d, {5, -3, 2.5f}, 0);
  parametric_ray_to_point(&d, &a, &b, 0.5f);
  expect_v3_near(d, {-1, 4.5f, 3.25f}, 0);
  interp_v3(&d, &a, &b, 1);  // t weights the first operand
  expect_v3_near(d, a, 0);
  interp_v3(&d, &a, &b, 0.25f);
  expect_v3_near(d, {-2.75f, 4.25f, 1.125f}, 1e-6f);
  midpoint_v3(&d, &a, &b);
  expect_v3_near(d, {-1.5f, 3.5f, 1.75f}, 0);
  const RVVECTOR w = {0.5f, 2, -1}, c = {0, 0, 1};
  v3_blend3(&d, &w, &a, &b, &c);
  expect_v3_near(d, {-7.5f, 11, 1.5f}, 0);
  EXPECT_EQ(v3_dot_v3(&a, &b), 7.5f);
  v3_cross_v3(&d, &kX, &kY);
  expect_v3_near(d, kZ, 0);
  v3_cross_v3(&d, &a, &b);
  expect_v3_near(d, {2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4}, 0);
  d = a;
  v3_add_v3(&d, &d, &d);  // component-wise operations may write over their inputs
  expect_v3_near(d, {2, 4, 6}, 0);
  zero_v3(&d);
  expect_v3_near(d, {0, 0, 0}, 0);
}

TEST(RvMathVectors, LengthsAndNormalisations) {
  const RVVECTOR a = {3, 4, 12};
  const RVVECTOR o = {0, 0, 0};
  EXPECT_NEAR(length_v3(&a), 13, 2e-6f);
  EXPECT_NEAR(dist_v3_to_v3(&a, &o), 13, 2e-6f);
  EXPECT_EQ(dist2_v3_to_v3(&a, &o), 169);
  RVVECTOR v = a;
  normalize_v3(&v);
  expect_v3_near(v, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}, 5e-6f);
  v = a;
  EXPECT_NEAR(normalize_v3_length(&v), 13, 2e-6f);
  expect_v3_near(v, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}, 1e-6f);
  RVVECTOR d;
  uv_v3_to_v3(&d, &o, &a);
  expect_v3_near(d, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}, 5e-6f);
  EXPECT_NEAR(uv_v3_to_v3_dist(&d, &a, &o), 13, 2e-6f);
  expect_v3_near(d, {-3 / 13.0f, -4 / 13.0f, -12 / 13.0f}, 1e-6f);
  gxVectUVV3ToV3(&d, &o, &a);
  expect_v3_near(d, {3 / 13.0f, 4 / 13.0f, 12 / 13.0f}, 1e-6f);

  // Zero vectors and coincident points stay zero and report zero.
  RVVECTOR z = {0, 0, 0};
  normalize_v3(&z);
  expect_v3_near(z, o, 0);
  EXPECT_EQ(normalize_v3_length(&z), 0);
  expect_v3_near(z, o, 0);
  EXPECT_EQ(length_v3(&z), 0);
  d = {9, 9, 9};
  uv_v3_to_v3(&d, &a, &a);
  expect_v3_near(d, o, 0);
  d = {9, 9, 9};
  EXPECT_EQ(uv_v3_to_v3_dist(&d, &a, &a), 0);
  expect_v3_near(d, o, 0);
  d = {9, 9, 9};
  gxVectUVV3ToV3(&d, &a, &a);
  expect_v3_near(d, o, 0);
}

TEST(RvMathGroundPlane, OnlyXAndZAreTouched) {
  const RVVECTOR a = {3, 100, 4}, b = {-1, -50, 2};
  EXPECT_EQ(xz_dot_xz(&a, &b), 5);
  EXPECT_NEAR(length_xz(&a), 5, 1e-6f);
  EXPECT_EQ(dist2_xz_to_xz(&a, &b), 20);
  EXPECT_NEAR(dist_xz_to_xz(&a, &b), std::sqrt(20.0f), 2e-6f);
  RVVECTOR d = {0, 7, 0};
  scale_xz(&d, &a, 2);
  expect_v3_near(d, {6, 7, 8}, 0);
  EXPECT_EQ(xz_x_v_add_xz(&d, &b, 2), &d);
  expect_v3_near(d, {4, 7, 12}, 0);
  d = a;
  EXPECT_EQ(normalize_xz(&d), &d);
  expect_v3_near(d, {0.6f, 100, 0.8f}, 5e-6f);

  d = {1, 1, 1};
  xz_unit_vector(&d, &b, &a);
  expect_v3_near(d, {4 / std::sqrt(20.0f), 0, 2 / std::sqrt(20.0f)}, 5e-6f);
  EXPECT_NEAR(xz_unit_vector_recip(&d, &b, &a), 1 / std::sqrt(20.0f), 1e-6f);
  d = {1, 1, 1};
  EXPECT_EQ(xz_unit_vector_recip(&d, &a, &a), 0);
  expect_v3_near(d, {0, 0, 0}, 0);

  // rotate_xz: x' = x·cos + z·sin, z' = z·cos - x·sin; in place, y untouched.
  d = {1, 5, 0};
  rotate_xz(&d, &d, kPi / 2);
  expect_v3_near(d, {0, 5, -1}, 1e-4f);
  d = {0, 5, 1};
  rotate_xz(&d, &d, 0.5f);
  expect_v3_near(d, {std::sin(0.5f), 5, std::cos(0.5f)}, 1e-4f);
}

TEST(RvMathGroundPlane, HeadingConventions) {
  // Heading 0 faces +z, pi/2 faces +x.
  RVVECTOR d;
  uv_from_angle_y(&d, 0);
  expect_v3_near(d, kZ, 1e-6f);
  uv_from_angle_y(&d, kPi / 2);
  expect_v3_near(d, kX, 1e-6f);
  EXPECT_FLOAT_EQ(xz_to_y_ang(&kX), kPi / 2);
  EXPECT_FLOAT_EQ(xz_to_y_ang(&kZ), 0);
  // A positive pitch turns the forward direction down.
  uv_from_angles_xy(&d, 0.4f, 0.3f);
  expect_v3_near(
      d, {std::cos(0.4f) * std::sin(0.3f), -std::sin(0.4f), std::cos(0.4f) * std::cos(0.3f)},
      1e-4f);
  EXPECT_LT(d.y, 0);
}

TEST(RvMathGroundPlane, IntersectLines) {
  // x = 3 and z = 2 cross at (3, 2); the result's y is zero.
  RVVECTOR d = {9, 9, 9};
  ASSERT_EQ(intersect_xz_lines(&kX, &kZ, &d, 3, 2), 1);
  expect_v3_near(d, {3, 0, 2}, 1e-6f);
  // An oblique pair: x + z = 4 and the unit-normal line (x - z)/sqrt2 = 0 cross at (2, 2).
  const RVVECTOR na = {1, 0, 1}, nb = {0.70710678f, 0, -0.70710678f};
  ASSERT_EQ(intersect_xz_lines(&na, &nb, &d, 4, 0), 1);
  expect_v3_near(d, {2, 0, 2}, 1e-5f);
  // Parallel lines: 0, and d is left alone.
  const RVVECTOR na2 = {2, 0, 0};
  d = {9, 9, 9};
  EXPECT_EQ(intersect_xz_lines(&na2, &kX, &d, 1, 3), 0);
  expect_v3_near(d, {9, 9, 9}, 0);
}

TEST(RvMathAngles, WrappingAndDifferences) {
  EXPECT_NEAR(norm_angle(-0.1f), 2 * kPi - 0.1f, 1e-5f);
  EXPECT_EQ(norm_angle(2 * kPi), 0);
  EXPECT_EQ(norm_angle(0), 0);
  EXPECT_NEAR(norm_angle(7), 7 - 2 * kPi, 1e-5f);
  EXPECT_NEAR(norm_angle(-20), -20 + 8 * kPi, 1e-4f);
  for (f32 a : {1e12f, -1e12f, INFINITY, NAN}) {  // saturate, never undefined
    const f32 n = norm_angle(a);
    EXPECT_TRUE(n >= 0 && n < 2 * kPi) << a;
  }
  RVVECTOR v = {-0.1f, 7, 1};
  norm_angles_v3(&v);
  expect_v3_near(v, {2 * kPi - 0.1f, 7 - 2 * kPi, 1}, 1e-5f);

  struct Case {
    f32 a, b, expect;
  } cases[] = {{1, 0.5f, 0.5f},
               {0.1f, 6.2f, 0.1f - 6.2f + 2 * kPi},
               {6.2f, 0.1f, 6.1f - 2 * kPi},
               {-3, 3, -6 + 2 * kPi},
               {20, 0, 20 - 2 * kPi}};  // one correction only
  for (const Case& c : cases)
    EXPECT_NEAR(ang_sub_ang(c.a, c.b), c.expect, 1e-5f) << c.a << "-" << c.b;
}

TEST(RvMathAngles, DirectionsToAngles) {
  RVVECTOR d;
  const RVVECTOR down_ahead = {0, -0.5f, 1};
  v3_to_xy_ang(&d, &down_ahead);
  EXPECT_NEAR(d.x, std::atan(0.5f), 1e-5f);  // looking down is a positive pitch
  EXPECT_NEAR(d.y, 0, 1e-6f);
  EXPECT_EQ(d.z, 0);
  const RVVECTOR right_up = {2, 0.4f, 0};
  v3_to_xy_ang(&d, &right_up);
  EXPECT_NEAR(d.x, -std::atan(0.2f), 1e-5f);
  EXPECT_NEAR(d.y, kPi / 2, 1e-6f);
  const RVVECTOR v = {0.3f, -0.7f, -0.6f};
  v3_to_xy_ang_high_freq(&d, &v);
  EXPECT_NEAR(d.x, -std::atan2(-0.7, std::hypot(0.3, 0.6)), 1e-6);
  EXPECT_NEAR(d.y, std::atan2(0.3, -0.6), 1e-6);
  // The angles point back along the direction.
  RVVECTOR back;
  uv_from_angles_xy(&back, d.x, d.y);
  RVVECTOR unit = v;
  normalize_v3(&unit);
  expect_v3_near(back, unit, 1e-4f);

  const RVVECTOR w = {0.2f, 0.1f, 1};
  v3_to_xz_ang(&d, &w);
  EXPECT_NEAR(d.z, std::atan2(0.1, 0.2), 2e-3);
  EXPECT_EQ(d.y, 0);
  EXPECT_NEAR(d.x, std::atan2(1.0, std::hypot(0.2, 0.1)), 2e-3);

  EXPECT_FLOAT_EQ(gxVectAngleZX(&kY), kPi / 2);  // no planar part
  EXPECT_NEAR(gxVectAngleZX(&kZ), 0, 1e-4f);     // the steep last arccosine piece
  const RVVECTOR left = {-1, 3, 0.2f};
  EXPECT_NEAR(gxVectAngleZX(&left), -std::acos(0.2 / std::hypot(1.0, 0.2)), 2e-3);
  const RVVECTOR back_right = {0.3f, 0, -1};
  EXPECT_NEAR(gxVectAngleZX(&back_right), std::acos(-1 / std::hypot(1.0, 0.3)), 0.05);
}

// The Euler rotation built from single-axis rotations: roll z first, then pitch x, then
// heading y.
RVMATRIX yxz_by_composition(const RVVECTOR& a) {
  RVMATRIX rz = blank_matrix(), rx = blank_matrix(), ry = blank_matrix(), t = blank_matrix(),
           out = blank_matrix();
  RVMatrixRotate(&rz, &kZ, a.z * 57.2957795f, RV_COMBINE_REPLACE);
  RVMatrixRotate(&rx, &kX, a.x * 57.2957795f, RV_COMBINE_REPLACE);
  RVMatrixRotate(&ry, &kY, a.y * 57.2957795f, RV_COMBINE_REPLACE);
  mat_x_mat(&t, &rz, &rx);
  mat_x_mat(&out, &t, &ry);
  return out;
}

TEST(RvMathEuler, YXZOrderAndConventions) {
  for (const RVVECTOR& a : kAngleCases) {
    RVMATRIX m = blank_matrix();
    const RVMATRIX before = m;
    YXZ_angles_to_RVMATRIX(&a, &m);
    expect_rot_near(m, yxz_by_composition(a), 5e-4f);  // fast trigonometry
    EXPECT_EQ(m.flags, RV_MATRIX_ORTHONORMAL);
    EXPECT_EQ(m.pad1, before.pad1);
    EXPECT_EQ(m.pad2, before.pad2);
    EXPECT_EQ(std::memcmp(&m.pos, &before.pos, 16), 0);  // pos and its pad untouched
  }
  RVMATRIX m;
  const RVVECTOR heading = {0, kPi / 2, 0}, pitch = {0.5f, 0, 0}, roll = {0, 0, 0.5f};
  YXZ_angles_to_RVMATRIX(&heading, &m);
  expect_v3_near(m.at, kX, 1e-5f);  // heading pi/2 faces +x
  YXZ_angles_to_RVMATRIX(&pitch, &m);
  EXPECT_LT(m.at.y, -0.4f);  // a positive pitch looks down
  YXZ_angles_to_RVMATRIX(&roll, &m);
  EXPECT_GT(m.right.y, 0.4f);

  RVMATRIX y = blank_matrix(), yxz;
  y_angle_to_RVMATRIX(&y, 0.8f);
  const RVVECTOR only_heading = {0, 0.8f, 0};
  YXZ_angles_to_RVMATRIX(&only_heading, &yxz);
  expect_rot_near(y, yxz, 1e-6f);
  EXPECT_EQ(y.flags, RV_MATRIX_ORTHONORMAL);
}

TEST(RvMathEuler, RendererBuiltOrdersKeepThePosition) {
  const RVVECTOR a = {0.4f, -1.1f, 2.0f};
  RVMATRIX rx, ry, rz, t, expect = blank_matrix();
  RVMatrixRotate(&rx, &kX, a.x * 57.2957802f, RV_COMBINE_REPLACE);
  RVMatrixRotate(&ry, &kY, a.y * 57.2957802f, RV_COMBINE_REPLACE);
  RVMatrixRotate(&rz, &kZ, a.z * 57.2957802f, RV_COMBINE_REPLACE);

  RVMATRIX m = blank_matrix();
  m.pos = {1, 2, 3};
  XYZ_angles_to_RVMATRIX(&a, &m);  // z first, then y, then x
  mat_x_mat(&t, &rz, &ry);
  mat_x_mat(&expect, &t, &rx);
  expect_rot_near(m, expect, 1e-5f);
  expect_v3_near(m.pos, {1, 2, 3}, 0);

  ZYX_angles_to_RVMATRIX(&a, &m);  // x first, then y, then z
  mat_x_mat(&t, &rx, &ry);
  mat_x_mat(&expect, &t, &rz);
  expect_rot_near(m, expect, 1e-5f);
  expect_v3_near(m.pos, {1, 2, 3}, 0);

  const RVVECTOR only_x = {0.7f, 0, 0};
  ZYX_angles_to_RVMATRIX(&only_x, &m);
  RVMatrixRotate(&rx, &kX, 0.7f * 57.2957802f, RV_COMBINE_REPLACE);
  expect_rot_near(m, rx, 1e-6f);
}

TEST(RvMathMatrices, ProductsTransformsAndFlags) {
  RVMATRIX a = blank_matrix(), b = blank_matrix(), d = blank_matrix();
  y_angle_to_RVMATRIX(&a, 0.3f);
  y_angle_to_RVMATRIX(&b, 0.5f);
  a.flags = 3;
  b.flags = 0x20003;
  mat_x_mat(&d, &a, &b);
  EXPECT_EQ(d.flags, 3u);
  RVMATRIX sum;
  y_angle_to_RVMATRIX(&sum, 0.8f);
  expect_rot_near(d, sum, 2e-5f);

  // A product applies the first matrix first.
  RVMATRIX rx, ry, xy = blank_matrix();
  RVMatrixRotate(&rx, &kX, 90, RV_COMBINE_REPLACE);
  RVMatrixRotate(&ry, &kY, 90, RV_COMBINE_REPLACE);
  mat_x_mat(&xy, &rx, &ry);
  RVVECTOR v;
  v3_x_mat(&v, &kY, &xy);  // y -> z under x, then z -> x under y
  expect_v3_near(v, kX, 1e-6f);

  // The fast product may write over an operand and then keeps d's flags.
  RVMATRIX in_place = rx;
  in_place.flags = 0x77;
  gxMat33x33(&in_place, &in_place, &ry);
  expect_rot_near(in_place, xy, 1e-6f);
  EXPECT_EQ(in_place.flags, 0x77u);
  RVMATRIX other = blank_matrix();
  gxMat33x33_Check(&other, &rx, &ry);
  expect_rot_near(other, xy, 0);
  EXPECT_EQ(other.flags, rx.flags & ry.flags);

  RVMATRIX m = xy;
  m.pos = {10, 20, 30};
  const RVVECTOR p = {1, 2, 3}, o = {0.5f, 0.5f, 0.5f};
  RVVECTOR r1, r2;
  v3_x_mat(&r1, &p, &m);
  gxMat33Tx31(&r2, &p, &m);
  expect_v3_near(r1, r2, 0);
  expect_v3_near(r1, {2, -3, -1}, 1e-5f);
  p3_x_mat(&r1, &p, &m);
  expect_v3_near(r1, {12, 17, 29}, 1e-5f);
  v3_x_mat_add_v3(&r1, &p, &m, &o);
  expect_v3_near(r1, {2.5f, -2.5f, -0.5f}, 1e-5f);
  gxMatV3MatAddV3(&r2, &p, &m, &o);
  expect_v3_near(r2, r1, 0);
  gxMatV3MatAddV3_Check(&r2, &p, &m, &o);
  expect_v3_near(r2, r1, 0);
  v3_x_mat_sub_v3(&r1, &p, &m, &o);
  expect_v3_near(r1, {1.5f, -3.5f, -1.5f}, 1e-5f);

  // Scaling rows clears the normal bit of d's own flags and leaves pos alone.
  RVMATRIX s = blank_matrix();
  s.flags = 0x20003;
  const RVVECTOR k = {2, 3, 4};
  mat_scaled_by_v3(&s, &m, &k);
  expect_v3_near(s.right, {0, 0, -2}, 1e-6f);
  expect_v3_near(s.up, {3 * m.up.x, 3 * m.up.y, 3 * m.up.z}, 0);
  expect_v3_near(s.at, {4 * m.at.x, 4 * m.at.y, 4 * m.at.z}, 0);
  EXPECT_EQ(s.flags, 0x20002u);
  RVMATRIX s2 = s;
  gxMatScaledByV3(&s2, &m, &k);
  EXPECT_EQ(std::memcmp(&s, &s2, sizeof s), 0);

  RVMATRIX id = blank_matrix();
  const RVMATRIX before = id;
  id.flags = 0x100;
  RVMatrixSetIdentity(&id);
  EXPECT_EQ(id.flags, 0x20103u);
  expect_v3_near(id.right, kX, 0);
  expect_v3_near(id.up, kY, 0);
  expect_v3_near(id.at, kZ, 0);
  expect_v3_near(id.pos, {0, 0, 0}, 0);
  EXPECT_EQ(id.pad1, before.pad1);
  EXPECT_EQ(id.pad3, before.pad3);

  RVMATRIX copy;
  set_mat(&copy, &m);
  EXPECT_EQ(std::memcmp(&copy, &m, sizeof m), 0);
}

TEST(RvMathMatrices, CombineOperations) {
  // Rotate 90 degrees about y: x -> -z. Scale (2,3,4), translate (1,1,1).
  const RVVECTOR scale = {2, 3, 4}, move = {1, 1, 1}, p = {1, 0, 0};
  RVMATRIX m = blank_matrix();
  RVMatrixRotateScaleTranslate(&m, &kY, 90, &scale, &move);  // rotate, then scale, then move
  RVVECTOR r;
  p3_x_mat(&r, &p, &m);
  expect_v3_near(r, {1, 1, -3}, 1e-5f);

  // Scale first, then y, then z, then x, then the translation.
  const RVVECTOR q = {0, 1, 0};
  RVMatrixRotatXZYScaleTranslate(&m, &scale, &move, 90, 90, 0);
  p3_x_mat(&r, &q, &m);  // (0,3,0) -> y: same -> z 90: (-3,0,0) -> x 90: same -> +1
  expect_v3_near(r, {-2, 1, 1}, 1e-5f);
  RVMatrixRotatXZYScaleTranslate(&m, &scale, &move, 0, 0, 90);
  p3_x_mat(&r, &p, &m);  // (2,0,0) -> y 90: (0,0,-2) -> +1
  expect_v3_near(r, {1, 1, -1}, 1e-5f);

  // Pre- and post-concatenation put the new transform before or after the matrix.
  RVMATRIX base = blank_matrix();
  RVMatrixTranslate(&base, &move, RV_COMBINE_REPLACE);
  EXPECT_EQ(base.flags, RV_MATRIX_ORTHONORMAL);
  RVMATRIX pre = base, post = base;
  RVMatrixRotate(&pre, &kY, 90, RV_COMBINE_PRECONCAT);    // rotate, then translate
  RVMatrixRotate(&post, &kY, 90, RV_COMBINE_POSTCONCAT);  // translate, then rotate
  p3_x_mat(&r, &p, &pre);
  expect_v3_near(r, {1, 1, 0}, 1e-5f);
  p3_x_mat(&r, &p, &post);
  expect_v3_near(r, {1, 1, -2}, 1e-5f);
  RVMatrixScale(&pre, &scale, RV_COMBINE_POSTCONCAT);
  p3_x_mat(&r, &p, &pre);
  expect_v3_near(r, {2, 3, 0}, 1e-5f);
  EXPECT_EQ(pre.flags & RV_MATRIX_ORTHONORMAL, 0u);
  RVMatrixTranslate(&post, &p, RV_COMBINE_PRECONCAT);  // move by p first
  p3_x_mat(&r, &p, &post);
  expect_v3_near(r, {1, 1, -3}, 1e-5f);
  RVMatrixScale(&post, &scale, RV_COMBINE_REPLACE);
  p3_x_mat(&r, &p, &post);
  expect_v3_near(r, {2, 0, 0}, 0);

  // An unknown combine operation (scripts pass it as a number) leaves the matrix alone.
  const RVMATRIX kept = post;
  EXPECT_EQ(RVMatrixRotate(&post, &kY, 30, 3), &post);
  EXPECT_EQ(RVMatrixScale(&post, &scale, -1), &post);
  EXPECT_EQ(RVMatrixTranslate(&post, &move, 99), &post);
  EXPECT_EQ(std::memcmp(&post, &kept, sizeof post), 0);

  // A zero axis rotates nothing rather than producing NaNs.
  const RVVECTOR zero = {0, 0, 0};
  RVMatrixRotate(&m, &zero, 45, RV_COMBINE_REPLACE);
  RVMATRIX id;
  RVMatrixSetIdentity(&id);
  expect_rot_near(m, id, 0);
}

TEST(RvMathQuaternions, ProductsAndMatrices) {
  // Quarter turns about x then y as quaternions match the matrix product.
  const f32 h = std::sqrt(0.5f);
  const RVQUAT qx = {h, 0, 0, h}, qy = {0, h, 0, h};
  RVQUAT p1, p2;
  quat_x_quat(&p1, &qx, &qy);
  gxQuatMul(&p2, &qx, &qy);
  expect_same_rotation(p1, p2, 0);
  EXPECT_NEAR(p1.w, 0.5f, 1e-6f);
  EXPECT_NEAR(p1.x, 0.5f, 1e-6f);
  EXPECT_NEAR(p1.y, 0.5f, 1e-6f);
  EXPECT_NEAR(p1.z, 0.5f, 1e-6f);
  RVQUAT alias = qx;
  quat_x_quat(&alias, &alias, &qy);  // both operands read before writing
  expect_same_rotation(alias, p1, 0);

  RVMATRIX mx, my, m = blank_matrix(), g = blank_matrix();
  quat_to_mat(&mx, &qx);
  RVMatrixRotate(&my, &kX, 90, RV_COMBINE_REPLACE);
  expect_rot_near(mx, my, 1e-6f);  // same handedness as the renderer's rotations
  const RVMATRIX before = g;
  g.pos = {7, 8, 9};
  gxQuatQuatToMat(&g, &p1);
  quat_to_mat(&m, &p1);
  expect_rot_near(g, m, 1e-6f);
  EXPECT_EQ(g.flags, RV_MATRIX_ORTHONORMAL);
  EXPECT_EQ(g.pad1, 0u);
  EXPECT_EQ(g.pad2, 0u);
  EXPECT_EQ(g.pad3, before.pad3);
  expect_v3_near(g.pos, {7, 8, 9}, 0);

  RVQUAT q = {0, 0, 3, 4};
  gxQuatNorm(&q);
  expect_same_rotation(q, {0, 0, 0.6f, 0.8f}, 1e-6f);
  RVQUAT c;
  gxQuatCopy(&c, &q);
  expect_same_rotation(c, q, 0);
  gxQuatSetZero(&c);
  expect_same_rotation(c, {0, 0, 0, 1}, 0);
}

TEST(RvMathQuaternions, EulerMatrixQuaternionRoundTrips) {
  for (const RVVECTOR& a : kAngleCases) {
    RVMATRIX m, back;
    YXZ_angles_to_RVMATRIX(&a, &m);
    RVQUAT q, q2;
    YXZ_angles_to_quat(&a, &q);
    // The fast sine and cosine leave the Euler matrix orthonormal to about 1e-4.
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-3f);
    quat_to_mat(&back, &q);
    expect_rot_near(back, m, 5e-4f);
    mat_to_quat(&q2, &back);
    expect_same_rotation(q2, q, 5e-4f);
  }
  // Every branch of the conversion: w, x, y or z largest.
  const RVQUAT cases[] = {{0.1f, 0.2f, 0.3f, 0.927362f},
                          {0.927362f, 0.1f, -0.2f, 0.3f},
                          {0.2f, -0.927362f, 0.1f, 0.3f},
                          {-0.3f, 0.1f, 0.927362f, -0.2f},
                          {1, 0, 0, 0},
                          {0, 1, 0, 0},
                          {0, 0, 1, 0}};
  for (const RVQUAT& q : cases) {
    RVMATRIX m;
    quat_to_mat(&m, &q);
    RVQUAT back;
    mat_to_quat(&back, &m);
    expect_same_rotation(back, q, 2e-5f);
  }
}

TEST(RvMathQuaternions, HeadingExtraction) {
  for (f32 h : {0.0f, 0.3f, 2.0f, 3.5f, 5.9f, 1.1f}) {
    const RVVECTOR a = {0, h, 0};
    RVQUAT q;
    YXZ_angles_to_quat(&a, &q);
    const f32 got = quat_extract_ang_y(&q);
    EXPECT_GE(got, 0);
    EXPECT_LT(got, 2 * kPi);
    // The series arctangent is coarse near 45 degrees; these headings avoid it.
    EXPECT_NEAR(got, h, 2e-3f) << h;
  }
  // Pitch does not change the heading of the forward axis.
  const RVVECTOR pitched = {0.5f, 2.0f, 0};
  RVQUAT q;
  YXZ_angles_to_quat(&pitched, &q);
  EXPECT_NEAR(quat_extract_ang_y(&q), 2.0f, 2e-3f);
  // Facing along the x axis: a quarter turn either way.
  const f32 h = std::sqrt(0.5f);
  const RVQUAT left = {0, h, 0, h}, right = {0, -h, 0, h};
  EXPECT_FLOAT_EQ(quat_extract_ang_y(&left), kPi / 2);
  EXPECT_FLOAT_EQ(quat_extract_ang_y(&right), 3 * kPi / 2);
}

TEST(RvMathQuaternions, SlerpEndsClampingAndShortArc) {
  const f32 h = std::sqrt(0.5f);
  const RVQUAT a = {0, 0, 0, 1}, b = {0, h, 0, h};  // identity and a quarter turn about y
  RVQUAT d;
  for (f32 t : {1.0f, 2.0f}) {  // t weights the first operand; beyond 1 it clamps
    interp_quat(&d, &a, &b, t);
    expect_same_rotation(d, a, 1e-6f);
    gxQuatInterpQuat(&d, &a, &b, t);
    expect_same_rotation(d, a, 1e-6f);
  }
  for (f32 t : {0.0f, -1.0f}) {
    interp_quat(&d, &a, &b, t);
    expect_same_rotation(d, b, 1e-6f);
  }
  interp_quat(&d, &a, &b, 0.5f);  // halfway: an eighth turn about y
  expect_same_rotation(d, {0, std::sin(kPi / 8), 0, std::cos(kPi / 8)}, 2e-3f);
  EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w, 1, 2e-3f);
  RVQUAT g;
  gxQuatInterpQuat(&g, &a, &b, 0.5f);
  expect_same_rotation(g, d, 0);

  // b = -a is the same rotation: every t gives a.
  const RVQUAT na = {-a.x, -a.y, -a.z, -a.w};
  for (f32 t : {0.0f, 0.3f, 1.0f}) {
    interp_quat(&d, &a, &na, t);
    expect_same_rotation(d, a, 1e-6f);
    EXPECT_GT(d.w, 0);
  }
  // The shorter arc is taken when the dot product is negative.
  const RVQUAT nb = {-b.x, -b.y, -b.z, -b.w};
  RVQUAT d2;
  interp_quat(&d, &a, &b, 0.3f);
  interp_quat(&d2, &a, &nb, 0.3f);
  expect_same_rotation(d, d2, 1e-6f);

  // Nearly equal inputs blend linearly and are not renormalised.
  const RVQUAT c = {0, 0.02f, 0, 0.9998f};
  interp_quat(&d, &a, &c, 0.25f);
  EXPECT_EQ(d.y, 0.75f * 0.02f);
  EXPECT_EQ(d.w, 0.25f * 1 + 0.75f * 0.9998f);
  gxQuatInterpQuat(&g, &a, &c, 0.25f);
  expect_same_rotation(g, d, 0);

  // d may be an operand.
  d = a;
  interp_quat(&d, &d, &b, 0);
  expect_same_rotation(d, b, 1e-6f);

  // Inputs far from unit length (dot above 1.001) are brought back to unit length.
  const RVQUAT big = {0, 0, 0, 2};
  interp_quat(&d, &big, &big, 0.5f);
  EXPECT_NEAR(d.w, 1, 1e-5f);
  gxQuatInterpQuat(&g, &big, &big, 0.5f);
  EXPECT_NEAR(g.w, 1, 1e-6f);
}

// The direction a rotated by q.
RVVECTOR rotate_by(const RVQUAT& q, const RVVECTOR& a) {
  RVMATRIX m;
  quat_to_mat(&m, &q);
  RVVECTOR r;
  v3_x_mat(&r, &a, &m);
  return r;
}

TEST(RvMathQuaternions, ShortestArcBetweenDirections) {
  RVVECTOR dirs[] = {{1, 0, 0},       {0, 1, 0},         {0, 0, 1},
                     {0.6f, 0.8f, 0}, {0, -0.6f, -0.8f}, {0.48f, -0.6f, 0.64f},
                     {-0.8f, 0, 0.6f}};
  for (const RVVECTOR& a : dirs) {
    for (const RVVECTOR& b : dirs) {
      RVQUAT q, g;
      v3_v3_to_quat(&q, &a, &b);
      gxVectV3V3ToQuat(&g, &a, &b);
      expect_same_rotation(g, q, 1e-5f);
      expect_v3_near(rotate_by(q, a), b, 2e-4f, "a onto b");
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-4f);
    }
    // Equal directions: the identity.
    RVQUAT q;
    v3_v3_to_quat(&q, &a, &a);
    expect_same_rotation(q, {0, 0, 0, 1}, 0);
    // Opposite directions: a half turn about a unit axis perpendicular to a.
    const RVVECTOR na = {-a.x, -a.y, -a.z};
    for (auto* fn : {v3_v3_to_quat, gxVectV3V3ToQuat}) {
      fn(&q, &a, &na);
      EXPECT_EQ(q.w, 0);
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-5f);
      EXPECT_NEAR(q.x * a.x + q.y * a.y + q.z * a.z, 0, 1e-6f);
      expect_v3_near(rotate_by(q, a), na, 1e-4f, "a onto -a");
    }
  }
  // Near the z axis the fallback axis (-a.z, 0, a.x) is used.
  RVQUAT q;
  const RVVECTOR minus_z = {0, 0, -1};
  v3_v3_to_quat(&q, &kZ, &minus_z);
  expect_same_rotation(q, {-1, 0, 0, 0}, 1e-5f);
}

TEST(RvMathIntersections, RayAgainstCylinder) {
  const RVVECTOR base = {0, 0, 0};
  f32 tin = 5, tout = 5;
  // Across a unit cylinder around the y axis: enters at x = -1, leaves at x = 1.
  const RVVECTOR from = {-5, 3, 0}, along_x = {1, 0, 0}, twice = {2, 0, 0};
  ASSERT_EQ(ray_cyl_intersection(&from, &along_x, &base, &kY, &tin, &tout, 1), 1);
  EXPECT_NEAR(tin, 4, 1e-5f);
  EXPECT_NEAR(tout, 6, 1e-5f);
  // t is in units of the direction's length.
  ASSERT_EQ(ray_cyl_intersection(&from, &twice, &base, &kY, &tin, &tout, 1), 1);
  EXPECT_NEAR(tin, 2, 1e-5f);
  EXPECT_NEAR(tout, 3, 1e-5f);
  // An oblique ray through an offset base: |(x, z) - (0, 0)| = 2 along x at z = 1.
  const RVVECTOR from2 = {-10, 0, 1}, dir2 = {1, 5, 0};
  ASSERT_EQ(ray_cyl_intersection(&from2, &dir2, &base, &kY, &tin, &tout, 2), 1);
  EXPECT_NEAR(tin, 10 - std::sqrt(3.0f), 1e-4f);
  EXPECT_NEAR(tout, 10 + std::sqrt(3.0f), 1e-4f);
  // A miss leaves the outputs alone.
  tin = tout = 5;
  const RVVECTOR far = {-5, 0, 3};
  EXPECT_EQ(ray_cyl_intersection(&far, &along_x, &base, &kY, &tin, &tout, 1), 0);
  EXPECT_EQ(tin, 5);
  EXPECT_EQ(tout, 5);
  // Parallel to the axis: inside and outside both write the infinite span.
  const RVVECTOR inside = {0.5f, 0, 0}, outside = {1.5f, 0, 0};
  EXPECT_EQ(ray_cyl_intersection(&inside, &kY, &base, &kY, &tin, &tout, 1), 1);
  EXPECT_EQ(tin, -1e21f);
  EXPECT_EQ(tout, 1e21f);
  tin = tout = 5;
  EXPECT_EQ(ray_cyl_intersection(&outside, &kY, &base, &kY, &tin, &tout, 1), 0);
  EXPECT_EQ(tin, -1e21f);
  EXPECT_EQ(tout, 1e21f);
}

}  // namespace
