// navwriter_test.cpp -- "NAV" items from their areas' corners: the half-planes and the portals of
// two areas sharing a side, in either turning order, and faulty areas refused line by line.

#include "tools/navwriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

u32 word(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}
f32 real(const std::vector<u8>& b, size_t at) { return std::bit_cast<f32>(word(b, at)); }

// Area 0 is the unit square turning one way, area 1 the square to its right turning the other.
const char kTwo[] =
    "area 0 0  1 0  1 1  0 1   # counter-clockwise in x-z\n"
    "\n"
    "area 1 0  1 1  2 1  2 0   # clockwise\n";

TEST(NavWriter, HalfPlanesFaceOutwardAndPortalsNormalsPointIntoTheNeighbour) {
  std::vector<NavAreaDesc> areas;
  std::string errors;
  ASSERT_TRUE(nav_parse(kTwo, "t.txt", &areas, &errors)) << errors;
  std::string error;
  const std::vector<u8> item = nav_write(areas, &error);
  ASSERT_FALSE(item.empty()) << error;
  ASSERT_EQ(word(item, 0), 2u);
  const u32 first = word(item, 4), second = word(item, 8);
  EXPECT_EQ(first, 12u);
  // Four half-planes and one portal of 24 bytes each.
  EXPECT_EQ(second, first + 4 + 4 * 12 + 4 + 24);
  EXPECT_EQ(item.size(), size_t(second) + 4 + 4 * 12 + 4 + 24);
  for (u32 at : {first, second}) {
    ASSERT_EQ(word(item, at), 4u);
    const f32 cx = at == first ? 0.5f : 1.5f;
    for (u32 k = 0; k < 4; ++k) {
      const size_t h = at + 4 + 12 * k;
      const f32 nx = real(item, h), nz = real(item, h + 4), d = real(item, h + 8);
      EXPECT_NEAR(nx * nx + nz * nz, 1.0f, 1e-5f);
      EXPECT_LT(nx * cx + nz * 0.5f, d) << "the centre lies inside half-plane " << k;
      EXPECT_GT(nx * (cx + 2 * nx) + nz * (0.5f + 2 * nz), d) << "outside beyond it";
    }
  }
  // Area 0's portal into area 1 along x = 1, its normal (dz, -dx) pointing to +x.
  const size_t p0 = first + 4 + 48 + 4;
  ASSERT_EQ(word(item, first + 4 + 48), 1u);
  EXPECT_EQ(word(item, p0), 1u);
  EXPECT_FLOAT_EQ(real(item, p0 + 12), 1.0f);  // length
  const f32 dx0 = real(item, p0 + 16), dz0 = real(item, p0 + 20);
  EXPECT_NEAR(dz0, 1.0f, 1e-6f);
  EXPECT_NEAR(-dx0, 0.0f, 1e-6f);
  // Its first end and its direction reach the other end of the shared side.
  EXPECT_NEAR(real(item, p0 + 4) + dx0, 1.0f, 1e-6f);
  EXPECT_NEAR(real(item, p0 + 8) + dz0, 1.0f, 1e-6f);
  EXPECT_NEAR(real(item, p0 + 4), 1.0f, 1e-6f);
  EXPECT_NEAR(real(item, p0 + 8), 0.0f, 1e-6f);
  // Area 1's portal back, pointing to -x.
  const size_t p1 = second + 4 + 48 + 4;
  EXPECT_EQ(word(item, p1), 0u);
  EXPECT_NEAR(real(item, p1 + 20), -1.0f, 1e-6f);
  EXPECT_NEAR(real(item, p1 + 4), 1.0f, 1e-6f);
  EXPECT_NEAR(real(item, p1 + 8), 1.0f, 1e-6f);
}

TEST(NavWriter, RefusesFaultyAreasByLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"area 0 0 1 0\n", "t.txt:1: an area has 3 to 15 corners, not 2"},
      {"area 0 0 1 0 2 0 2 1 0 1\n", "t.txt:1: the polygon is not convex at corner 1"},
      {"area 0 0 2 0 1 1 2 2 0 2\n", "t.txt:1: the polygon is not convex at corner"},
      {"area 0 0 1 0 1 1 1 0\n", "t.txt:1: corners 1 and 3 are the same"},
      {"area 0 0 1 0 1\n", "t.txt:1: an area takes pairs of x z"},
      {"\narea 0 0 1 x 1 1\n", "t.txt:2: a corner's coordinates are numbers"},
      {"square 0 0 1 0 1 1\n", "t.txt:1: unknown line"},
      {"# nothing\n", "t.txt:0: there are no areas"},
  };
  for (const auto& c : cases) {
    std::vector<NavAreaDesc> areas;
    std::string errors;
    EXPECT_FALSE(nav_parse(c.text, "t.txt", &areas, &errors)) << c.text;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.text << " gave: " << errors;
  }
  // Sixteen corners: one more than the reader's corner computation holds.
  std::vector<NavAreaDesc> sixteen(1);
  for (int k = 0; k < 16; ++k)
    sixteen[0].corners.push_back(
        {std::cos(6.2831853f * f32(k) / 16.0f), std::sin(6.2831853f * f32(k) / 16.0f)});
  std::string error;
  EXPECT_TRUE(nav_write(sixteen, &error).empty());
  EXPECT_NE(error.find("3 to 15 corners, not 16"), std::string::npos) << error;
}

}  // namespace
