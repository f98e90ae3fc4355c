// collwriter_test.cpp -- collision items written from their text form: the bytes of a small one,
// the obstacles the collision reader makes of a larger one, and faulty text refused line by line.

#include "tools/collwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "fight/collision/collision.h"
#include "tests/fight/collision/list_members.h"
#include "tests/scene/art/art_fixture.h"

namespace {

// Turns short collision texts into item bytes and checks them from both sides: against a
// written-out hex string, and through the obstacles that the game's reader builds from them. This
// helper does the two steps, parse and then write, for both. A failed parse is reported but does
// not stop it, so the bytes returned then come from whatever the parser left. The last test calls
// the parser directly, because there the error text is the result.
std::vector<u8> item_of(const std::string& text) {
  std::vector<CollisionObstacleDesc> obstacles;
  std::string errors;
  EXPECT_TRUE(collision_parse(text, "t.coll", &obstacles, &errors)) << errors;
  return collision_write(obstacles);
}

TEST(CollisionWriter, WritesWordsAndFloatsBigEndian) {
  // Comments, indentation and blank lines leave no trace in the item. A polygon of one vertex is
  // accepted, so the writer sets no minimum of three.
  const std::vector<u8> item = item_of(
      "obstacle 0x105  # a comment\n"
      "  polygon 1 -2 0.5\n"
      "\n"
      "obstacle 4294967295\n");
  std::string hex;
  for (u8 b : item) {
    // Two digits and the terminating zero that snprintf adds.
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  // Counts come before what they count: the number of obstacles, then for each its polygon count
  // ahead of its id, then each polygon's vertex count ahead of its points. The largest id has all
  // bits set, so it must be held unsigned.
  EXPECT_EQ(hex,
            "00000002"                  // two obstacles
            "00000001"                  // one polygon
            "00000105"                  // id 0x105
            "00000001"                  // one vertex
            "3f800000c00000003f000000"  // 1 -2 0.5
            "00000000"                  // no polygon
            "ffffffff");                // the largest id
}

// Where a collision item's name is looked up: the fighting art slot, with the obstacle list.
class CollisionWriterReadBack : public ArtTest {
 protected:
  void SetUp() override {
    ArtTest::SetUp();
    // The id counter and constrain_info are globals that outlive a test; both are reset so that
    // the obstacle list starts empty.
    reset_obstacle_internal_id();
    constrain_info = {};
  }
  void TearDown() override {
    // The obstacles are ended before the base class takes the art down, the reverse of the order
    // in SetUp.
    terminate_bgnd_collisions();
    ArtTest::TearDown();
  }
};

TEST_F(CollisionWriterReadBack, MakesTheShapesTheTextDescribes) {
  sec_file f;
  f.file_id = 1;
  f.items.push_back({SEC_KIND_COLLISION, "wall",
                     item_of("# A box x 0..2, z 0..4, 3 high, and a post of radius 1, 2 high.\n"
                             "obstacle 61\n"
                             "polygon 0 3 4   2 3 4   2 0 0   0 3 0\n"
                             "polygon 5 0 5   6 0 5   5 2 5\n"
                             "obstacle 0      # makes nothing\n"
                             "polygon 0 3 4   2 3 4   2 0 0   0 3 0\n"
                             "obstacle 11     # a quad kept as it is; its triangle ignored\n"
                             "polygon 0 0 0   1 0 0   0 1 0\n"
                             "polygon 0 0 0   1 0 0   1 1 0   0 1 0\n")});
  // The item must be in the fighting art slot first, because generate_obstacles is given only the
  // slot and the name "wall" to find it by.
  load(FIGHTINGART, f);
  generate_obstacles(FIGHTINGART, "wall", &constrain_info.obstacles);

  // Obstacles and their objects go in at the front of their lists.
  const std::vector<obstacle*> obstacles = members<obstacle>(&constrain_info.obstacles);
  // The text gives 61, 0 and 11, so the list reads 11, 0, 61. The obstacle with id 0 is still in
  // the list; it just has no objects, although its polygon is the same as the box's.
  ASSERT_EQ(obstacles.size(), 3u);
  EXPECT_EQ(obstacles[0]->id, 11u);
  EXPECT_EQ(obstacles[1]->id, 0u);
  EXPECT_EQ(obstacles[2]->id, 61u);
  EXPECT_TRUE(members<collision_obj>(&obstacles[1]->objects).empty());

  const std::vector<collision_obj*> quads = members<collision_obj>(&obstacles[0]->objects);
  ASSERT_EQ(quads.size(), 1u);
  ASSERT_EQ(quads[0]->shape.kind, COL_QUAD);
  // The corners must keep the order of the text. Small whole numbers are exact in a float, so
  // plain equality is enough.
  const f32 corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(quads[0]->shape.quad.corner[i].p.x, corners[i][0]) << i;
    EXPECT_EQ(quads[0]->shape.quad.corner[i].p.y, corners[i][1]) << i;
    EXPECT_EQ(quads[0]->shape.quad.corner[i].p.z, corners[i][2]) << i;
  }

  // The box comes first in the text, so the post is at the front. Its three points are the middle
  // of the base, a point on the rim and the top: radius 6 - 5 = 1 and height 2 - 0 = 2.
  const std::vector<collision_obj*> solids = members<collision_obj>(&obstacles[2]->objects);
  ASSERT_EQ(solids.size(), 2u);
  const col_shape& post = solids[0]->shape;
  ASSERT_EQ(post.kind, COL_CYLINDER);
  EXPECT_EQ(post.cyl.base.p.x, 5);
  EXPECT_EQ(post.cyl.base.p.y, 0);
  EXPECT_EQ(post.cyl.base.p.z, 5);
  EXPECT_NEAR(post.cyl.radius, 1, 1e-5f);
  EXPECT_EQ(post.cyl.height, 2);
  const col_shape& box = solids[1]->shape;
  ASSERT_EQ(box.kind, COL_BOX);
  // The box is tested by asking about points, not by its fields. Two points lie inside, one in the
  // middle and one 0.1 from three faces. The others each pass one face by 0.1: the top, x = 2, z =
  // 4 and x = 0.
  const struct {
    RVVECTOR point;
    s32 inside;
  } points[] = {{{1, 1.5f, 2}, 1}, {{0.1f, 0.1f, 3.9f}, 1}, {{1, 3.1f, 2}, 0},
                {{2.1f, 1, 2}, 0}, {{1, 1, 4.1f}, 0},       {{-0.1f, 1, 2}, 0}};
  for (const auto& p : points)
    EXPECT_EQ(is_point_inside_shape(&box, &p.point), p.inside)
        << p.point.x << " " << p.point.y << " " << p.point.z;
}

TEST(CollisionWriter, RefusesFaultyTextByLine) {
  const struct {
    const char* text;
    const char* errors;
  } cases[] = {
      {"polygon 0 0 0  1 0 0  1 1 0\n", "t.coll:1: a polygon comes after an \"obstacle\" line\n"},
      {"obstacle\n", "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"},
      {"obstacle -1\n",
       "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"},
      {"obstacle 4294967296\n",
       "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"},
      {"obstacle 12x\n",
       "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"},
      {"obstacle 1 2\n",
       "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"},
      {"obstacle 1\npolygon\n", "t.coll:2: a polygon takes x y z for each of its vertices\n"},
      {"obstacle 1\npolygon 0 0 0  1 0\n",
       "t.coll:2: a polygon takes x y z for each of its vertices\n"},
      {"obstacle 1\n\npolygon 0 0 0  1 nan 0  1 1 0\n", "t.coll:3: \"nan\" is not a number\n"},
      {"obstacle 1\npolygon 0 0 0  1 1e39 0  1 1 0\n", "t.coll:2: \"1e39\" is not a number\n"},
      {"obstacle 1\npolygon 0 0 0  1 0,5 0  1 1 0\n", "t.coll:2: \"0,5\" is not a number\n"},
      {"obstacle 1\nwall 0 0 0\n",
       "t.coll:2: expected \"obstacle\" or \"polygon\", not \"wall\"\n"},
      {"# nothing but a comment\n", "t.coll: no obstacle\n"},
      {"", "t.coll: no obstacle\n"},
      // Every faulty line is named.
      {"obstacle x\nobstacle 2\npolygon 1\n",
       "t.coll:1: \"obstacle\" takes one id, 0 to 4294967295 (decimal or 0x hex)\n"
       "t.coll:3: a polygon takes x y z for each of its vertices\n"},
  };
  for (const auto& c : cases) {
    std::vector<CollisionObstacleDesc> obstacles;
    std::string errors;
    EXPECT_FALSE(collision_parse(c.text, "t.coll", &obstacles, &errors)) << c.text;
    EXPECT_EQ(errors, c.errors) << c.text;
  }
}

}  // namespace
