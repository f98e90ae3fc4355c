// nav_test.cpp -- navigation areas: the block checked and read, the tolerance of the point
// query, tiles listing the areas that overlap them, the breadth-first next area, the portal's
// normal against its midpoint, the way back into the nearest area, and blocks refused.
#include <cmath>

#include "npc_fixture.h"

namespace {

// Builds a NAV block as the art loader leaves it: the count and the areas' addresses native, the
// areas big-endian. Areas are axis-aligned rectangles, their sides left, top, right, bottom.
struct nav_builder {
  struct portal {
    s32 to;
    f32 x, z, length, dx, dz;
  };
  struct rect {
    f32 minx, maxx, minz, maxz;
    std::vector<portal> portals;
    s32 edges = 4;  // more repeats the last side
  };
  std::vector<rect> areas;

  s32 add(f32 minx, f32 maxx, f32 minz, f32 maxz) {
    areas.push_back({minx, maxx, minz, maxz, {}});
    return s32(areas.size()) - 1;
  }
  // A portal on the side that a shares with b (b to the right of a, or above it).
  void join_x(s32 a, s32 b) {
    const rect& r = areas[size_t(a)];
    areas[size_t(a)].portals.push_back({b, r.maxx, r.minz, r.maxz - r.minz, 0.0f, 1.0f});
    areas[size_t(b)].portals.push_back({a, r.maxx, r.maxz, r.maxz - r.minz, 0.0f, -1.0f});
  }
  void join_z(s32 a, s32 b) {
    const rect& r = areas[size_t(a)];
    areas[size_t(a)].portals.push_back({b, r.maxx, r.maxz, r.maxx - r.minx, -1.0f, 0.0f});
    areas[size_t(b)].portals.push_back({a, r.minx, r.maxz, r.maxx - r.minx, 1.0f, 0.0f});
  }
  static void be(std::vector<u8>& out, u32 w) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(u8(w >> s));
  }
  static void bef(std::vector<u8>& out, f32 f) {
    u32 w;
    std::memcpy(&w, &f, 4);
    be(out, w);
  }
  // Writes the block into `buf` and returns its size.
  u32 write(u8* buf, u32 cap) const {
    std::vector<u8> body;
    std::vector<u32> offsets;
    const u32 head = 4 + 4 * u32(areas.size());
    for (const rect& r : areas) {
      offsets.push_back(head + u32(body.size()));
      be(body, u32(r.edges));
      const f32 planes[4][3] = {{-1.0f, 0.0f, -r.minx},
                                {0.0f, 1.0f, r.maxz},
                                {1.0f, 0.0f, r.maxx},
                                {0.0f, -1.0f, -r.minz}};
      for (s32 k = 0; k < r.edges; ++k)
        for (f32 v : planes[k < 4 ? k : 3]) bef(body, v);
      be(body, u32(r.portals.size()));
      for (const portal& p : r.portals) {
        be(body, u32(p.to));
        for (f32 v : {p.x, p.z, p.length, p.dx, p.dz}) bef(body, v);
      }
    }
    const u32 size = head + u32(body.size());
    EXPECT_LE(size, cap);
    u32* words = reinterpret_cast<u32*>(buf);
    words[0] = u32(areas.size());
    for (size_t i = 0; i < offsets.size(); ++i) words[1 + i] = addr_to_word(buf + offsets[i]);
    std::memcpy(buf + head, body.data(), body.size());
    return size;
  }
};

alignas(16) u8 block[16384];

class Nav : public NpcFixture {
 protected:
  bool load(const nav_builder& b) { return nav_load_block(block, b.write(block, sizeof block)); }
  static s32 area_at(f32 x, f32 z, s32 hint = -1) {
    const f32 p[3] = {x, 0.0f, z};
    return nav_what_area_is_point_in(p, hint);
  }
};

TEST_F(Nav, PointQueryKeepsTheToleranceAndUsesHintNeighboursAndTiles) {
  nav_builder b;
  const s32 a = b.add(0, 10, 0, 10), c = b.add(10, 20, 0, 10);
  b.add(-100, -90, -100, -90);
  b.join_x(a, c);
  ASSERT_TRUE(load(b));
  EXPECT_EQ(area_at(-0.3f, 5.0f), a);  // 0.3 outside still inside
  EXPECT_EQ(area_at(-0.4f, 5.0f), -1);
  EXPECT_EQ(area_at(15.0f, 5.0f, a), c);  // through the hint's portal
  EXPECT_EQ(area_at(15.0f, 5.0f), c);     // through the tile's list
  EXPECT_EQ(area_at(-95.0f, -95.0f, a), 2);
  EXPECT_EQ(area_at(50.0f, 50.0f, c), -1);
}

TEST_F(Nav, TilesListOnlyTheAreasThatOverlapThem) {
  nav_builder b;
  b.add(-10, 10, -10, 10);      // inside tile 12 (centre 0, 0)
  b.add(-100, 100, -100, 100);  // covers the middle nine tiles and reaches into the outer ring
  b.add(-140, -130, 130, 140);  // tile 20, the top-left corner
  ASSERT_TRUE(load(b));
  auto list = [](s32 tile) {
    s32 n = 0;
    const s32* l = nav_tile_areas(tile, &n);
    return std::vector<s32>(l, l + n);
  };
  EXPECT_EQ(list(12), (std::vector<s32>{0, 1}));
  EXPECT_EQ(list(20), (std::vector<s32>{1, 2}));
  EXPECT_EQ(list(6), (std::vector<s32>{1}));
  EXPECT_EQ(list(0), (std::vector<s32>{1}));
  EXPECT_TRUE(list(99).empty());
}

TEST_F(Nav, NextAreaSearchesBreadthFirst) {
  nav_builder b;
  const s32 a = b.add(0, 10, 0, 10), c1 = b.add(10, 20, 0, 10), c2 = b.add(20, 30, 0, 10);
  const s32 up = b.add(0, 10, 10, 20), lone = b.add(50, 60, 50, 60);
  b.join_x(a, c1);
  b.join_x(c1, c2);
  b.join_z(a, up);
  ASSERT_TRUE(load(b));
  EXPECT_EQ(nav_which_area_is_next(a, c1), c1);
  EXPECT_EQ(nav_which_area_is_next(a, c2), c1);
  EXPECT_EQ(nav_which_area_is_next(c2, up), c1);
  EXPECT_EQ(nav_which_area_is_next(up, c2), a);
  EXPECT_EQ(nav_which_area_is_next(a, a), a);
  EXPECT_EQ(nav_which_area_is_next(a, lone), -1);
  EXPECT_EQ(nav_which_area_is_next(a, 99), -1);
  EXPECT_EQ(nav_which_area_is_next(-1, a), -1);
}

TEST_F(Nav, PortalGivesItsNormalWhenLinedUpElseItsMidpoint) {
  nav_builder b;
  const s32 a = b.add(0, 4, 0, 4), c = b.add(4, 8, 0, 4);
  b.join_x(a, c);  // portal x = 4, z 0 to 4, normal +x
  ASSERT_TRUE(load(b));
  f32 out[3] = {9, 9, 9};
  const f32 lined[3] = {2.0f, 0.0f, 2.5f};  // half a unit to the side of the middle
  nav_get_unit_vector_to_nav_portal(out, lined, a, c);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  const f32 aside[3] = {2.0f, 0.0f, 5.0f};  // 3 units to the side: toward the midpoint (4, 2)
  nav_get_unit_vector_to_nav_portal(out, aside, a, c);
  EXPECT_NEAR(out[0], 2.0f / std::sqrt(13.0f), 1e-6f);
  EXPECT_NEAR(out[2], -3.0f / std::sqrt(13.0f), 1e-6f);
  const f32 keep[3] = {7, 7, 7};
  std::memcpy(out, keep, sizeof out);
  nav_get_unit_vector_to_nav_portal(out, lined, c, 5);  // no such portal
  EXPECT_EQ(out[0], 7.0f);
}

TEST_F(Nav, BackIntoTheAreaTheWalkerIsLeastFarOutside) {
  nav_builder b;
  for (int i = 0; i < 5; ++i) b.add(-100.0f + 20 * i, -90.0f + 20 * i, 60, 70);
  b.add(0, 10, 0, 10);  // area 5: the point below lies 2 beyond its right side
  ASSERT_TRUE(load(b));
  const f32 p[3] = {12.0f, 0.0f, 5.0f};
  f32 out[3] = {};
  ASSERT_EQ(nav_get_unit_vector_to_closest_area(out, p), 1);
  EXPECT_FLOAT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  // Beyond two sides: a blend of both normals, pointing back in.
  const f32 corner[3] = {12.0f, 0.0f, 13.0f};
  ASSERT_EQ(nav_get_unit_vector_to_area(5, out, corner), 1);
  EXPECT_LT(out[0], 0.0f);
  EXPECT_LT(out[2], 0.0f);
  EXPECT_NEAR(out[0] * out[0] + out[2] * out[2], 1.0f, 1e-5f);
  const f32 in[3] = {5.0f, 0.0f, 5.0f};
  EXPECT_EQ(nav_get_unit_vector_to_area(5, out, in), 0);
  EXPECT_EQ(nav_get_unit_vector_to_closest_area(out, in), 0);
  EXPECT_EQ(nav_get_unit_vector_to_area(6, out, p), 0);
}

TEST_F(Nav, BadBlocksMeanNoNavigation) {
  struct {
    const char* what;
    void (*spoil)(nav_builder&);
  } cases[] = {
      {"16 half-planes", [](nav_builder& b) { b.areas[1].edges = 16; }},
      {"a portal to area 7", [](nav_builder& b) { b.areas[0].portals[0].to = 7; }},
      {"a negative portal", [](nav_builder& b) { b.areas[1].portals[0].to = -1; }},
  };
  for (const auto& c : cases) {
    nav_builder b;
    b.add(0, 10, 0, 10);
    b.add(10, 20, 0, 10);
    b.join_x(0, 1);
    c.spoil(b);
    EXPECT_FALSE(load(b)) << c.what;
    EXPECT_EQ(nav_area_count(), 0) << c.what;
    EXPECT_EQ(area_at(5, 5), -1) << c.what;
  }
  nav_builder b;
  b.add(0, 10, 0, 10);
  const u32 size = b.write(block, sizeof block);
  reinterpret_cast<u32*>(block)[1] = addr_to_word(block + size);  // the area past the end
  EXPECT_FALSE(nav_load_block(block, size));
  b.write(block, sizeof block);
  EXPECT_FALSE(nav_load_block(block, size - 4));  // the last word cut off
  reinterpret_cast<u32*>(block)[0] = 100000;      // more areas than the block holds
  EXPECT_FALSE(nav_load_block(block, size));
  EXPECT_FALSE(nav_load_block(block, 2));
  EXPECT_TRUE(load(b));
  EXPECT_EQ(nav_area_count(), 1);
}

}  // namespace
