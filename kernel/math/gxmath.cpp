// gxmath.cpp -- the fast scalar math: the square-root table and the table square root, the
// integer-estimate reciprocal square root, turn-reduced polynomial sine and cosine, and the
// series arctangent and banded arccosine.

#include "kernel/math/gxmath.h"

#include "kernel/math/gxmath_local.h"

#include <array>

using namespace gxmath_local;

namespace {

// The integer square root (floor) of v < 2^50, by Newton's iteration from above.
constexpr u64 isqrt(u64 v) {
  u64 r = u64{1} << 25;
  for (u64 y = (r + v / r) / 2; y < r; y = (r + v / r) / 2) r = y;
  return r;
}

// Entry 4096·q + m: mantissa of sqrt(x) for x = 1 + m/4096, doubled when q = 0, rounded to
// single precision, keeping mantissa bits 10..22 shifted left by 2. The root lies in [1, 2), so
// its 24 significant bits are sqrt(x)·2^23 rounded to nearest (never a tie: an exact root has
// few bits), computed in integers so that every compiler evaluates it at compile time.
constexpr std::array<u16, 8192> make_sqrt_table() {
  std::array<u16, 8192> table{};
  for (u32 i = 0; i < 8192; ++i) {
    const u32 q = i >> 12;
    const u32 m = i & 4095;
    const u64 scaled = u64{4096 + m} << (q == 0 ? 35 : 34);  // x·2^46
    const u64 root = (isqrt(4 * scaled) + 1) >> 1;           // sqrt(x)·2^23, rounded
    table[i] = static_cast<u16>(((root & 0x7FFFFFu) >> 10) << 2);
  }
  return table;
}

// 2^20 / 2pi, and 2pi / 2^20: the turn fixed point of the sine and cosine.
constexpr f32 kStepsPerRadian = 166886.046875f;
constexpr f32 kRadiansPerStep = 5.99211262e-06f;

// The angle reduced to t in [0, pi/2] on the first quarter, with the quarter and half bits.
struct TurnReduction {
  f32 t;
  u32 quarter;  // bit 0x40000: second or fourth quarter
  u32 half;     // bit 0x80000: second half turn
};

inline TurnReduction reduce_turn(f32 a) {
  const u32 n = static_cast<u32>(trunc_s32_sat(a * kStepsPerRadian));
  u32 q = n & 0x3FFFFu;
  const u32 quarter = n & 0x40000u;
  if (quarter) q = 0x40000u - q;  // mirror within the half turn
  return {static_cast<f32>(q) * kRadiansPerStep, quarter, n & 0x80000u};
}

inline f32 sin_poly(const TurnReduction& r) {
  const f32 t = r.half ? -r.t : r.t;
  const f32 t2 = t * t;
  return t * (1.0f + t2 * (-0.166666672f + t2 * (0.00833333377f + t2 * -0.000191763334f)));
}

inline f32 cos_poly(const TurnReduction& r) {
  const f32 t2 = r.t * r.t;
  const f32 c = 1.0f + t2 * (-0.5f + t2 * (0.0416666679f + t2 * -0.00132934016f));
  return (r.quarter != 0) != (r.half != 0) ? -c : c;
}

// Sum over k < terms of (-1)^k a^(2k+1) / (2k+1), in Horner form on a^2.
constexpr f32 kAtanCoeff[14] = {
    1.0f,          -1.0f / 3.0f,  1.0f / 5.0f,   -1.0f / 7.0f,  1.0f / 9.0f,
    -1.0f / 11.0f, 1.0f / 13.0f,  -1.0f / 15.0f, 1.0f / 17.0f,  -1.0f / 19.0f,
    1.0f / 21.0f,  -1.0f / 23.0f, 1.0f / 25.0f,  -1.0f / 27.0f,
};

inline f32 atan_series(f32 a, int terms) {
  const f32 t = a * a;
  f32 sum = kAtanCoeff[terms - 1];
  for (int k = terms - 2; k >= 0; --k) sum = kAtanCoeff[k] + t * sum;
  return a * sum;
}

}  // namespace

// Built at compile time, so it lies in the program's constant data.
constexpr std::array<u16, 8192> GXMathSqrtTable = make_sqrt_table();

f32 gxMathTableSqrt(f32 a) {
  if (a <= 0.0f) return 0.0f;
  const u32 bits = f32_bits(a);
  const u32 index = (bits >> 11) & 0x1FFFu;
  const u32 exponent = (((bits & 0x7F800000u) + 0x3F800000u) >> 1) & 0x7F800000u;
  const f32 s = bits_f32(exponent | (static_cast<u32>(GXMathSqrtTable[index]) << 8));
  return s * (3.0f - s * s / a) * 0.5f;
}

f32 gxMathFastRSqrt(f32 a) {
  if (a <= 0.0f) return 0.0f;
  const f32 g = bits_f32(0x5F375A00u - (f32_bits(a) >> 1));
  const f32 y = a * (g * g);
  const f32 d = 3.0f - y;
  return 0.0625f * g * d * (12.0f - y * (d * d));
}

f32 gxMathSin(f32 a) { return sin_poly(reduce_turn(a)); }

f32 gxMathCos(f32 a) { return cos_poly(reduce_turn(a)); }

void gxMathCosSin(f32* c, f32* s, f32 a) {
  const TurnReduction r = reduce_turn(a);
  *c = cos_poly(r);
  *s = sin_poly(r);
}

f32 gxMathTan(f32 a) {
  f32 c, s;
  gxMathCosSin(&c, &s, a);
  return s / c;
}

f32 gxMathArcTan(f32 a) {
  if (a == 0.0f) return 0.0f;
  if (a >= -1.0f && a <= 1.0f) return atan_series(a, 14);
  const f32 s = -atan_series(1.0f / a, 8);
  return a > 1.0f ? s + RV_HALF_PI : s - RV_HALF_PI;
}

f32 gxMathArcTanYX(f32 y, f32 x) {
  if (y == 0.0f) return x >= 0.0f ? 0.0f : RV_PI;
  if (x == 0.0f) return y > 0.0f ? RV_HALF_PI : -RV_HALF_PI;
  const f32 r = gxMathArcTan(y / x);
  if (x < 0.0f) return y >= 0.0f ? r + RV_PI : r - RV_PI;
  return r;
}

f32 gxMathArcCos(f32 a) {
  // Straight-line pieces towards -1 and 1, where the series converges too slowly; each half
  // keeps its own fitted coefficients.
  if (a <= -1.0f) return RV_PI;
  if (a < -0.986f) return -8.8221674f - 11.9637604f * a;
  if (a < -0.95f) return -1.13697672f - 4.16944933f * a;
  if (a < -0.911f) return 0.205412388f - 2.75640798f * a;
  if (a < -0.825f) return 0.857423425f - 2.04069877f * a;
  if (a <= 0.825f) {
    const f32 t = a * a;
    return RV_HALF_PI -
           a * (1.0f + t * (0.166666672f +
                            t * (0.075f + t * (0.0446428582f +
                                               t * (0.030381944f +
                                                    t * (0.0223721582f + t * 0.0173527636f))))));
  }
  if (a <= 0.911f) return 2.28417492f - 2.0406971f * a;
  if (a <= 0.95f) return 2.93619132f - 2.75641179f * a;
  if (a <= 0.986f) return 4.27857113f - 4.16944313f * a;
  if (a < 1.0f) return 11.9642868f - 11.9642868f * a;
  return 0.0f;
}
