// random_test.cpp -- random particle values and shapes: ranges and their edges, the shapes
// staying inside their bounds, and the cheap direction construction drawn in its fixed order.

#include "particles/core/random.h"

#include "kernel/math/mtrand2.h"
#include "tests/kernel/math/mt_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kSamples = 3000;

f32 length(const RVVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
f32 dot(const RVVECTOR& a, const RVVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Seeds the generator and a model of it alike.
MtReference seed_both(u32 seed) {
  sgenrand(seed);
  reload_rnd_tbl();
  sgenrand(seed);
  MtReference ref;
  ref.seed(seed);
  return ref;
}

// Positions the generator so that the next 16-bit value is `wanted`.
void seed_at_u16(u32 seed, u32 wanted) {
  MtReference ref = seed_both(seed);
  for (u32 n = ref.draws_until_u16(wanted); n > 0; --n) rv_random();
}

f32 unit(u32 u16) { return static_cast<f32>(u16) / 65535.0f; }

TEST(PfxRandom, RangesAndTheirEdges) {
  sgenrand(11);
  for (int i = 0; i < kSamples; ++i) {
    const f32 f = rnd_between(5, 2);
    ASSERT_TRUE(f >= 2 && f <= 5) << f;
    s32 n = -1;
    rnd_line_1i(3, 3, &n);
    ASSERT_EQ(n, 3);
    rnd_line_1i(-4, 9, &n);
    ASSERT_TRUE(n >= -4 && n <= 9) << n;
    ASSERT_LT(rnd_int(7), 7u);
    ASSERT_EQ(rnd_int(0), 0u);  // a zero range gives its low bound instead of trapping
    if (reseed_rnd_tbl) reload_rnd_tbl();
  }
  seed_at_u16(12, 0);
  EXPECT_EQ(rnd_between(5, 2), 2);
  seed_at_u16(12, 65535);
  EXPECT_EQ(rnd_between(5, 2), 5);
  s32 n = -1;
  seed_at_u16(13, 0);
  rnd_line_1i(0, 9, &n);
  EXPECT_EQ(n, 0);
  seed_at_u16(13, 65535);  // the top draw stays on high rather than one past it
  rnd_line_1i(0, 9, &n);
  EXPECT_EQ(n, 9);
  seed_at_u16(13, 65535);
  rnd_line_1i(INT32_MIN, INT32_MAX, &n);
  EXPECT_EQ(n, INT32_MAX);

  // Every value from low to high comes up.
  sgenrand(14);
  bool seen[10] = {};
  for (int i = 0; i < 500; ++i) {
    rnd_line_1i(0, 9, &n);
    seen[n] = true;
  }
  for (bool s : seen) EXPECT_TRUE(s);

  // rnd_int is one raw draw modulo n, and still takes its draw for n = 0.
  MtReference ref = seed_both(15);
  EXPECT_EQ(rnd_int(1000), ref.draw() % 1000);
  EXPECT_EQ(rnd_int(0), 0u);
  ref.draw();
  EXPECT_EQ(rnd_int(0xFFFFFFFFu), ref.draw() % 0xFFFFFFFFu);

  seed_at_u16(16, 65535);
  RVVECTOR box;
  pfx_spawn_box(&box, 1, 2, 3, 10, -20, 0);
  EXPECT_EQ(box.x, 11);  // each coordinate between corner and corner + extent
  EXPECT_TRUE(box.y >= -18 && box.y <= 2);
  EXPECT_EQ(box.z, 3);
}

TEST(PfxRandom, SphereIsTheCheapCubeDirection) {
  // The radius first, then three independent components in [-1, 1], normalised.
  MtReference ref = seed_both(21);
  const RVVECTOR centre = {10, 20, 30};
  for (int i = 0; i < 50; ++i) {
    RVVECTOR out;
    rnd_sphere(&out, &centre, 0, 2, 4);
    const f32 r = 2 + unit(ref.draw_u16()) * 2;
    RVVECTOR d = {-1 + unit(ref.draw_u16()) * 2, -1 + unit(ref.draw_u16()) * 2,
                  -1 + unit(ref.draw_u16()) * 2};
    const f32 k = r / length(d);
    EXPECT_NEAR(out.x, centre.x + d.x * k, 1e-4f);
    EXPECT_NEAR(out.y, centre.y + d.y * k, 1e-4f);
    EXPECT_NEAR(out.z, centre.z + d.z * k, 1e-4f);
  }
}

TEST(PfxRandom, ShapesStayInsideTheirBounds) {
  sgenrand(22);
  const RVVECTOR centre = {1, -2, 3};
  const RVVECTOR axis = {0, 3, 4};  // length 5
  const RVVECTOR unit_axis = {0, 0.6f, 0.8f};
  for (int i = 0; i < kSamples; ++i) {
    if (reseed_rnd_tbl) reload_rnd_tbl();
    RVVECTOR out, off;

    rnd_sphere(&out, &centre, 0, 3, 3);  // inner = outer: exactly that far
    off = {out.x - centre.x, out.y - centre.y, out.z - centre.z};
    ASSERT_NEAR(length(off), 3, 1e-4f);
    rnd_sphere(&out, &centre, 1, 1, 2);  // the squared distribution stays in the shell
    off = {out.x - centre.x, out.y - centre.y, out.z - centre.z};
    ASSERT_TRUE(length(off) >= 1 - 1e-4f && length(off) <= 2 + 1e-4f) << length(off);

    rnd_point_in_disc(&out, &axis, 2, 3);  // a ring perpendicular to the axis
    ASSERT_NEAR(dot(out, unit_axis), 0, 1e-4f);
    ASSERT_TRUE(length(out) >= 2 - 1e-4f && length(out) <= 3 + 1e-4f) << length(out);

    rnd_point_in_cylinder(&out, &axis, 2, 0.5f, 4, 1);
    const f32 h = dot(out, unit_axis);
    ASSERT_TRUE(h >= 3 - 1e-4f && h <= 5 + 1e-4f) << h;
    const RVVECTOR radial = {out.x - unit_axis.x * h, out.y - unit_axis.y * h,
                             out.z - unit_axis.z * h};
    ASSERT_TRUE(length(radial) >= 1.5f - 1e-4f && length(radial) <= 2.5f + 1e-4f) << length(radial);

    rnd_point_in_sphere_section(&out, &unit_axis, 2, 0, 0.5f, 0.25f);
    ASSERT_NEAR(length(out), 2, 1e-4f);
    const f32 angle = std::acos(std::fmin(1.0f, dot(out, unit_axis) / length(out)));
    ASSERT_TRUE(angle >= 0.25f - 1e-3f && angle <= 0.75f + 1e-3f) << angle;

    const RVVECTOR from = {1, 1, 1}, to = {4, 5, 1};
    rnd_vector_from_point(&out, &from, &to, 2, 3);
    const f32 speed = length(out);
    ASSERT_TRUE(speed >= 2 - 1e-4f && speed <= 5 + 1e-4f) << speed;
    ASSERT_NEAR(out.x / speed, 0.6f, 1e-4f);
    ASSERT_NEAR(out.y / speed, 0.8f, 1e-4f);

    RVVECTOR v = {0, 0, 2};
    rnd_bend_vector(&v, 0.6f, 0.2f);
    ASSERT_NEAR(length(v), 2, 1e-3f);
    const f32 bent = std::acos(std::fmin(1.0f, v.z / length(v)));
    ASSERT_TRUE(bent >= 0.4f - 1e-3f && bent <= 0.8f + 1e-3f) << bent;
  }
}

TEST(PfxRandom, DegenerateShapes) {
  sgenrand(23);
  const RVVECTOR zero = {0, 0, 0};
  for (int i = 0; i < 100; ++i) {
    RVVECTOR out;
    rnd_point_in_disc(&out, &zero, 1, 2);
    ASSERT_EQ(length(out), 0);
    rnd_point_in_cylinder(&out, &zero, 1, 0, 3, 0);
    ASSERT_EQ(length(out), 0);
    rnd_vector_from_point(&out, &zero, &zero, 1, 1);
    ASSERT_EQ(length(out), 0);
    RVVECTOR v = {0.3f, -0.4f, 1.2f};
    rnd_bend_vector(&v, 0, 0);  // no bend leaves the vector exactly as it was
    ASSERT_EQ(v.x, 0.3f);
    ASSERT_EQ(v.y, -0.4f);
    ASSERT_EQ(v.z, 1.2f);
    RVVECTOR z = zero;
    rnd_bend_vector(&z, 1, 1);
    ASSERT_EQ(length(z), 0);
  }
}

}  // namespace
