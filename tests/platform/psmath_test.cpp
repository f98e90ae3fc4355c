// psmath_test.cpp -- the paired-single vector, quaternion and matrix calls: their results,
// outputs written over inputs, and degenerate inputs that must not produce NaNs.

#include "platform/psmath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PsVec, OperationsAndAliasedOutputs) {
  const Vec a = {1, 2, 3}, b = {-4, 5, 0.5f};
  Vec d;
  PSVECAdd(&a, &b, &d);
  EXPECT_EQ(d.x, -3);
  EXPECT_EQ(d.y, 7);
  EXPECT_EQ(d.z, 3.5f);
  PSVECSubtract(&a, &b, &d);
  EXPECT_EQ(d.x, 5);
  EXPECT_EQ(d.y, -3);
  EXPECT_EQ(d.z, 2.5f);
  PSVECScale(&a, &d, -2);
  EXPECT_EQ(d.x, -2);
  EXPECT_EQ(d.z, -6);
  EXPECT_EQ(PSVECDotProduct(&a, &b), 7.5f);
  EXPECT_FLOAT_EQ(PSVECMag(&a), std::sqrt(14.0f));

  // The cross product may write over an operand: it reads both first.
  Vec c = a;
  PSVECCrossProduct(&c, &b, &c);
  EXPECT_EQ(c.x, 2 * 0.5f - 3 * 5);
  EXPECT_EQ(c.y, 3 * -4 - 1 * 0.5f);
  EXPECT_EQ(c.z, 1 * 5 - 2 * -4);
  const Vec x = {1, 0, 0}, y = {0, 1, 0};
  PSVECCrossProduct(&x, &y, &d);
  EXPECT_EQ(d.z, 1);

  Vec n = {3, 0, 4};
  PSVECNormalize(&n, &n);
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  Vec zero = {0, 0, 0};
  PSVECNormalize(&zero, &d);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.z, 0);
}

TEST(PsQuat, HamiltonProductAndNormalise) {
  const f32 h = std::sqrt(0.5f);
  Quaternion p = {h, 0, 0, h};        // quarter turn about x
  const Quaternion q = {0, h, 0, h};  // quarter turn about y
  PSQUATMultiply(&p, &q, &p);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.5f);
  EXPECT_FLOAT_EQ(p.z, 0.5f);
  EXPECT_FLOAT_EQ(p.w, 0.5f);
  // i·j = k, j·i = -k.
  const Quaternion i = {1, 0, 0, 0}, j = {0, 1, 0, 0};
  Quaternion k;
  PSQUATMultiply(&i, &j, &k);
  EXPECT_EQ(k.z, 1);
  PSQUATMultiply(&j, &i, &k);
  EXPECT_EQ(k.z, -1);

  Quaternion n = {0, 0, 3, 4};
  PSQUATNormalize(&n, &n);
  EXPECT_FLOAT_EQ(n.z, 0.6f);
  EXPECT_FLOAT_EQ(n.w, 0.8f);
  Quaternion zero = {0, 0, 0, 0};
  PSQUATNormalize(&zero, &n);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.w, 0);
}

TEST(PsMtx, QuaternionRotationForColumnVectors) {
  // A quarter turn about z takes x to y: column 0 is (0, 1, 0).
  const f32 h = std::sqrt(0.5f);
  const Quaternion qz = {0, 0, h, h};
  Mtx m;
  PSMTXQuat(m, &qz);
  const f32 expect[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[r][c], expect[r][c], 1e-6f) << r << "," << c;

  // A general unit quaternion gives an orthonormal matrix with determinant 1.
  const Quaternion q = {0.1f, -0.5f, 0.3f, 0.806226f};
  PSMTXQuat(m, &q);
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2], 1, 1e-5f);
    EXPECT_NEAR(
        m[r][0] * m[(r + 1) % 3][0] + m[r][1] * m[(r + 1) % 3][1] + m[r][2] * m[(r + 1) % 3][2], 0,
        1e-5f);
  }
  const f32 det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                  m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                  m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  EXPECT_NEAR(det, 1, 1e-5f);

  const Quaternion zero = {0, 0, 0, 0};  // no NaNs: the identity
  PSMTXQuat(m, &zero);
  EXPECT_EQ(m[0][0], 1);
  EXPECT_EQ(m[1][1], 1);
  EXPECT_EQ(m[0][1], 0);
}

TEST(PsMtx, OrthographicProjection) {
  // The 2D screen: top 0, bottom 480, left 0, right 640, near 0, far 1.
  Mtx44 m;
  C_MTXOrtho(m, 0, 480, 0, 640, 0, 1);
  auto apply = [&](f32 x, f32 y, f32 z, int row) {
    return m[row][0] * x + m[row][1] * y + m[row][2] * z + m[row][3];
  };
  EXPECT_FLOAT_EQ(apply(0, 0, 0, 0), -1);
  EXPECT_FLOAT_EQ(apply(640, 0, 0, 0), 1);
  EXPECT_FLOAT_EQ(apply(0, 0, 0, 1), 1);  // top maps to +1
  EXPECT_FLOAT_EQ(apply(0, 480, 0, 1), -1);
  EXPECT_FLOAT_EQ(apply(0, 0, 0, 2), -1);  // near
  EXPECT_FLOAT_EQ(apply(0, 0, -1, 2), 0);  // far
  EXPECT_EQ(m[3][0], 0);
  EXPECT_EQ(m[3][3], 1);
}

}  // namespace
