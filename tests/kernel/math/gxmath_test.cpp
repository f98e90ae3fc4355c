// gxmath_test.cpp -- the fast scalar math against its definitions and the C library: the square
// root table and the table root, the reciprocal root, sine and cosine with their turn reduction,
// and the arctangent and arccosine over all their bands.

#include "kernel/math/gxmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const f32 kPiF = static_cast<f32>(kPi);

// Inputs spanning the normal float range: a geometric sweep plus the exponent boundaries.
std::vector<f32> wide_inputs() {
  std::vector<f32> in;
  for (double e = -37.0; e < 38.0; e += 0.0013) in.push_back(static_cast<f32>(std::pow(10.0, e)));
  for (f32 b : {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 1024.0f}) {
    in.push_back(b);
    in.push_back(std::nextafter(b, 0.0f));
    in.push_back(std::nextafter(b, 1e30f));
  }
  return in;
}

TEST(GxMathSqrtTable, EntriesAreTheRoundedRootMantissas) {
  // Entry 4096·q + m: x = 1 + m/4096, doubled for q = 0; mantissa bits 10..22 of the single
  // precision root, shifted left by 2.
  for (u32 i = 0; i < 8192; ++i) {
    const u32 m = i & 4095;
    const double x = (1.0 + m / 4096.0) * ((i >> 12) == 0 ? 2.0 : 1.0);
    const u32 mant = std::bit_cast<u32>(static_cast<f32>(std::sqrt(x))) & 0x7FFFFF;
    ASSERT_EQ(GXMathSqrtTable[i], (mant >> 10) << 2) << "entry " << i;
  }
  EXPECT_EQ(GXMathSqrtTable[4096], 0);                    // sqrt(1) = 1.0
  EXPECT_EQ(GXMathSqrtTable[0], (0x3504F3u >> 10) << 2);  // sqrt(2) = 1.41421354
}

TEST(GxMathTableSqrt, MatchesTheRootAcrossEveryExponent) {
  for (f32 a : wide_inputs()) {
    const double r = std::sqrt(static_cast<double>(a));
    ASSERT_NEAR(gxMathTableSqrt(a), r, r * 2e-7) << a;
  }
}

TEST(GxMathTableSqrt, ExactSquaresAndNonPositiveInputs) {
  struct Case {
    f32 a, expect;
  } cases[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {-4.0f, 0.0f}, {1.0f, 1.0f},
               {4.0f, 2.0f}, {0.25f, 0.5f}, {16.0f, 4.0f}, {1048576.0f, 1024.0f}};
  for (const Case& c : cases) EXPECT_EQ(gxMathTableSqrt(c.a), c.expect) << c.a;
}

TEST(GxMathFastRSqrt, TwoNewtonStepsFromTheIntegerEstimate) {
  for (f32 a : wide_inputs()) {
    const double r = 1.0 / std::sqrt(static_cast<double>(a));
    ASSERT_NEAR(gxMathFastRSqrt(a), r, r * 5e-6) << a;
  }
  // The estimate is the float with bits 0x5F375A00 - (bits(a) >> 1), refined twice.
  const f32 a = 3.0f;
  const f32 g = std::bit_cast<f32>(0x5F375A00u - (std::bit_cast<u32>(a) >> 1));
  f32 r = 0.5f * g * (3.0f - a * g * g);
  r = 0.5f * r * (3.0f - a * r * r);
  EXPECT_NEAR(gxMathFastRSqrt(a), r, 2e-7f);
  for (f32 bad : {0.0f, -0.0f, -1.0f, -1e30f}) EXPECT_EQ(gxMathFastRSqrt(bad), 0.0f) << bad;
}

TEST(GxMathSinCos, FollowTheCLibraryOverManyTurns) {
  for (f32 a = -40.0f; a < 40.0f; a += 0.00097f) {
    ASSERT_NEAR(gxMathSin(a), std::sin(static_cast<double>(a)), 2e-5) << a;
    ASSERT_NEAR(gxMathCos(a), std::cos(static_cast<double>(a)), 1e-4) << a;
    f32 c, s;
    gxMathCosSin(&c, &s, a);
    ASSERT_EQ(c, gxMathCos(a));
    ASSERT_EQ(s, gxMathSin(a));
  }
}

TEST(GxMathSinCos, QuadrantsSignsAndExactValues) {
  EXPECT_EQ(gxMathSin(0.0f), 0.0f);
  EXPECT_EQ(gxMathCos(0.0f), 1.0f);
  EXPECT_EQ(gxMathSin(kPiF / 2), 0.99999988f);
  EXPECT_EQ(gxMathSin(kPiF), 0.0f);
  EXPECT_TRUE(std::signbit(gxMathSin(kPiF)));  // the half-turn bit negates a zero
  EXPECT_EQ(gxMathCos(kPiF), -1.0f);

  struct Case {
    f32 a;
    int sin_sign, cos_sign;
  } cases[] = {
      {0.4f, 1, 1},   {2.0f, 1, -1},   {3.6f, -1, -1}, {5.5f, -1, 1},
      {-0.4f, -1, 1}, {-2.0f, -1, -1}, {-3.6f, 1, -1}, {-5.5f, 1, 1},
      {1e-4f, 1, 1},  {-1e-4f, -1, 1},  // a few turn steps either side of zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gxMathSin(c.a) > 0 ? 1 : -1, c.sin_sign) << c.a;
    EXPECT_EQ(gxMathCos(c.a) > 0 ? 1 : -1, c.cos_sign) << c.a;
  }
  // A full turn later gives the same value up to the 2^20-step turn.
  for (f32 a : {0.3f, 1.9f, -2.7f, 4.4f}) {
    EXPECT_NEAR(gxMathSin(a + 2 * kPiF), gxMathSin(a), 2e-5) << a;
    EXPECT_NEAR(gxMathCos(a + 2 * kPiF), gxMathCos(a), 2e-5) << a;
  }
  EXPECT_NEAR(gxMathTan(0.5f), std::tan(0.5), 1e-4);
}

TEST(GxMathSinCos, AbsurdAnglesStayDefined) {
  // Beyond the 32-bit turn counter the reduction saturates instead of overflowing.
  for (f32 a : {1e9f, -1e9f, 3e38f, -3e38f, INFINITY, -INFINITY, NAN}) {
    const f32 s = gxMathSin(a), c = gxMathCos(a);
    EXPECT_LE(std::fabs(s), 1.0f) << a;
    EXPECT_LE(std::fabs(c), 1.0f) << a;
  }
}

// The arctangent series, summed term by term in double precision.
double atan_reference(double a) {
  auto series = [](double x, int terms) {
    double sum = 0.0;
    for (int k = 0; k < terms; ++k)
      sum += (k % 2 ? -1.0 : 1.0) * std::pow(x, 2 * k + 1) / (2 * k + 1);
    return sum;
  };
  if (a == 0.0) return 0.0;
  if (a >= -1.0 && a <= 1.0) return series(a, 14);
  const double s = -series(1.0 / a, 8);
  return a > 1.0 ? s + kPi / 2 : s - kPi / 2;
}

TEST(GxMathArcTan, TruncatedSeriesOnBothBands) {
  for (f32 a = -60.0f; a < 60.0f; a += 0.0031f)
    ASSERT_NEAR(gxMathArcTan(a), atan_reference(a), 2e-6) << a;
  const f32 one_up = std::nextafter(1.0f, 2.0f);
  const f32 edges[] = {0.0f, 1e-30f, -1e-30f, 1.0f, -1.0f, one_up, -one_up, 1e30f, -1e30f};
  for (f32 a : edges) EXPECT_NEAR(gxMathArcTan(a), atan_reference(a), 2e-6) << a;
  // Coarse near 1, and the two bands do not meet.
  EXPECT_NEAR(gxMathArcTan(1.0f), 0.7675636, 1e-6);
  EXPECT_NEAR(gxMathArcTan(one_up), 0.8165284, 1e-6);
  // Accurate away from 1.
  for (f32 a : {0.1f, 0.4f, -0.3f, 3.0f, -8.0f, 100.0f})
    EXPECT_NEAR(gxMathArcTan(a), std::atan(a), 1e-4) << a;
}

TEST(GxMathArcTanYX, AxesAndQuadrants) {
  const f32 series_at_1 = gxMathArcTan(1.0f);
  struct Case {
    f32 y, x, expect;
  } cases[] = {
      {0.0f, 1.0f, 0.0f},
      {0.0f, 0.0f, 0.0f},
      {0.0f, -1.0f, kPiF},
      {1.0f, 0.0f, kPiF / 2},
      {-1.0f, 0.0f, -kPiF / 2},
      {1.0f, 1.0f, series_at_1},
      {-1.0f, -1.0f, series_at_1 - kPiF},
      {1.0f, -1.0f, kPiF - series_at_1},
      {-1.0f, 1.0f, -series_at_1},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(gxMathArcTanYX(c.y, c.x), c.expect) << c.y << "," << c.x;
  EXPECT_NEAR(gxMathArcTanYX(-1.0f, -1.0f), -2.374, 1e-3);
  // Away from the coarse diagonal it follows atan2 in all four quadrants.
  for (f32 ang = -3.1f; ang < 3.14f; ang += 0.01f) {
    const f32 y = std::sin(ang), x = std::cos(ang);
    if (std::fabs(std::fabs(y) - std::fabs(x)) < 0.5f) continue;
    ASSERT_NEAR(gxMathArcTanYX(y, x), ang, 2e-3) << ang;
  }
}

// The arccosine bands, each from its own line or the arcsine series.
double acos_reference(f32 a) {
  if (a <= -1.0f) return kPiF;
  if (a < -0.986f) return -8.8221674f - 11.9637604f * a;
  if (a < -0.95f) return -1.13697672f - 4.16944933f * a;
  if (a < -0.911f) return 0.205412388f - 2.75640798f * a;
  if (a < -0.825f) return 0.857423425f - 2.04069877f * a;
  if (a <= 0.825f) {
    const double t = double(a) * a;
    const double c[] = {1.0, 1.0 / 6, 0.075, 0.0446428582, 0.030381944, 0.0223721582, 0.0173527636};
    double sum = 0.0, p = 1.0;
    for (double k : c) sum += k * p, p *= t;
    return kPi / 2 - a * sum;
  }
  if (a <= 0.911f) return 2.28417492f - 2.0406971f * a;
  if (a <= 0.95f) return 2.93619132f - 2.75641179f * a;
  if (a <= 0.986f) return 4.27857113f - 4.16944313f * a;
  if (a < 1.0f) return 11.9642868f - 11.9642868f * a;
  return 0.0;
}

TEST(GxMathArcCos, EveryBandAndItsEdges) {
  for (f32 a = -1.2f; a < 1.2f; a += 0.00013f)
    ASSERT_NEAR(gxMathArcCos(a), acos_reference(a), 1e-6) << a;
  for (f32 edge : {-1.0f, -0.986f, -0.95f, -0.911f, -0.825f, 0.825f, 0.911f, 0.95f, 0.986f, 1.0f}) {
    for (f32 a : {std::nextafter(edge, -2.0f), edge, std::nextafter(edge, 2.0f)})
      EXPECT_NEAR(gxMathArcCos(a), acos_reference(a), 1e-6) << a;
  }
  EXPECT_NEAR(gxMathArcCos(-0.825f), 2.5392, 1e-4);                         // series
  EXPECT_NEAR(gxMathArcCos(std::nextafter(-0.825f, -1.0f)), 2.5410, 1e-4);  // first line
  EXPECT_EQ(gxMathArcCos(-1.0f), kPiF);
  EXPECT_EQ(gxMathArcCos(-7.0f), kPiF);
  EXPECT_EQ(gxMathArcCos(1.0f), 0.0f);
  EXPECT_EQ(gxMathArcCos(7.0f), 0.0f);
  // The pieces approximate the true arccosine: closely in the series band, roughly near +-1.
  for (f32 a = -0.825f; a <= 0.825f; a += 0.001f)
    ASSERT_NEAR(gxMathArcCos(a), std::acos(a), 2e-3) << a;
  for (f32 a = -0.999f; a < 1.0f; a += 0.001f)
    ASSERT_NEAR(gxMathArcCos(a), std::acos(a), 0.05) << a;
}

}  // namespace
