// obstacles_test.cpp -- collision data read into obstacles and world objects (corrupt items
// refused), the background obstacle list and its segment test, and the world collision list with
// its tests and shadow exclusion lists.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "fight/collision/collision_local.h"
#include "kernel/proc/services.h"
#include "tests/fight/collision/list_members.h"
#include "tests/scene/art/art_fixture.h"

namespace {

// Builds a big-endian collision item.
struct cdf_writer {
  std::vector<u8> bytes;
  void word(u32 v) {
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(u8(v >> s));
  }
  void real(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    word(v);
  }
  void block(u32 polygons, u32 id) {
    word(polygons);
    word(id);
  }
  void polygon(std::initializer_list<RVVECTOR> vertices) {
    word(u32(vertices.size()));
    for (const RVVECTOR& v : vertices) {
      real(v.x);
      real(v.y);
      real(v.z);
    }
  }
};

// The box x 0..2, z 0..4 up to y = 3, as a quad A B C D.
constexpr RVVECTOR kBoxQuad[4] = {{0, 3, 4}, {2, 3, 4}, {2, 0, 0}, {0, 3, 0}};

void box_polygon(cdf_writer& w, f32 dx = 0, f32 top = 3) {
  w.polygon({{kBoxQuad[0].x + dx, top, kBoxQuad[0].z},
             {kBoxQuad[1].x + dx, top, kBoxQuad[1].z},
             {kBoxQuad[2].x + dx, 0, kBoxQuad[2].z},
             {kBoxQuad[3].x + dx, top, kBoxQuad[3].z}});
}

void expect_near(const RVVECTOR& v, f32 x, f32 y, f32 z, f32 tol = 1e-3f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

class ObstacleTest : public ArtTest {
 protected:
  void SetUp() override {
    ArtTest::SetUp();
    reset_obstacle_internal_id();
    constrain_info = {};
    global_collision_list = nullptr;
    global_collision_callback = nullptr;
    tarvel_shadow_collision_lists = nullptr;
  }
  void TearDown() override {
    terminate_bgnd_collisions();
    destroy_list(&global_collision_list);
    destroy_tarvel_shadow_collision_lists();
    ArtTest::TearDown();
  }

  // Puts the item into the fighting art slot as the only item of a section of file id 1.
  void load_item(const std::vector<u8>& item) {
    sec_file f;
    f.file_id = 1;
    f.items.push_back({SEC_KIND_COLLISION, "coll", item});
    load(FIGHTINGART, f);
  }

  static col_shape box_shape() {
    col_shape s{};
    const RVVECTOR at = {1, 0, 2};
    build_col_shape_vertical_box(&s, &at, 2, 3, 4, 0);
    return s;
  }
};

TEST_F(ObstacleTest, TypesById) {
  const std::pair<u32, s32> cases[] = {{0, 8},   {1, 0},   {10, 0},  {11, 1},  {40, 3},
                                       {41, 4},  {60, 4},  {61, 5},  {160, 5}, {161, 6},
                                       {255, 6}, {256, 7}, {511, 7}, {512, 8}, {0xFFFFFFFF, 8}};
  for (const auto& [id, type] : cases) EXPECT_EQ(get_obstacle_type_from_id(id), type) << id;
}

TEST_F(ObstacleTest, ObstaclesFromCollisionData) {
  cdf_writer w;
  w.word(5);
  // Type 5: a quad (a box), a triangle (a cylinder) and a five-sided polygon (skipped).
  w.block(3, 61);
  box_polygon(w);
  w.polygon({{5, 0, 5}, {6, 0, 5}, {5, 2, 5}});
  w.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}});
  // Type 6: a box whose top lies below 0.
  w.block(1, 200);
  box_polygon(w, 10, -1);
  // Type 1: a triangle (ignored) and a quad, kept as it is.
  w.block(2, 11);
  w.polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  w.polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // Ids 0 and 512: type 8, nothing made.
  w.block(1, 0);
  box_polygon(w);
  w.block(1, 512);
  box_polygon(w);
  load_item(w.bytes);
  generate_obstacles(FIGHTINGART, "coll", &constrain_info.obstacles);

  // Obstacles and their objects go in at the front of their lists.
  const std::vector<obstacle*> obstacles = members<obstacle>(&constrain_info.obstacles);
  ASSERT_EQ(obstacles.size(), 5u);
  const u32 ids[] = {512, 0, 11, 200, 61};
  const s32 types[] = {8, 8, 1, 6, 5};
  const size_t objects[] = {0, 0, 1, 1, 2};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(obstacles[i]->id, ids[i]);
    EXPECT_EQ(obstacles[i]->type, types[i]);
    EXPECT_EQ(obstacles[i]->flags, 0);
    EXPECT_EQ(obstacles[i]->internal_id, (4 - i) << 2);  // serials in file order
    EXPECT_EQ(members<collision_obj>(&obstacles[i]->objects).size(), objects[i]) << ids[i];
  }

  const std::vector<collision_obj*> solids = members<collision_obj>(&obstacles[4]->objects);
  const col_shape& cyl = solids[0]->shape;
  EXPECT_EQ(cyl.kind, COL_CYLINDER);
  expect_near(cyl.cyl.base.p, 5, 0, 5);
  EXPECT_NEAR(cyl.cyl.radius, 1, 1e-4f);
  EXPECT_EQ(cyl.cyl.height, 2);
  const col_shape& box = solids[1]->shape;
  EXPECT_EQ(box.kind, COL_BOX);
  EXPECT_NEAR(box.box.u_min, 0, 1e-4f);
  EXPECT_NEAR(box.box.u_max, 4, 1e-4f);
  EXPECT_NEAR(box.box.v_min, -2, 1e-4f);
  EXPECT_NEAR(box.box.v_max, 0, 1e-4f);
  EXPECT_EQ(box.box.up_max, 3);
  EXPECT_NEAR(box.box.radius, std::sqrt(5.0f), 1e-4f);  // middle (1, 2) to a corner
  EXPECT_EQ(solids[1]->id, 0u);

  const col_shape& low = members<collision_obj>(&obstacles[3]->objects)[0]->shape;
  EXPECT_EQ(low.box.up_max, 0.001f);
  EXPECT_EQ(low.box.up_min, 0);

  const col_shape& quad = members<collision_obj>(&obstacles[2]->objects)[0]->shape;
  EXPECT_EQ(quad.kind, COL_QUAD);
  expect_near(quad.quad.corner[2].p, 1, 1, 0, 0);

  // A missing item makes nothing.
  rvlist none = nullptr;
  generate_obstacles(FIGHTINGART, "absent", &none);
  EXPECT_EQ(none.get(), nullptr);
}

// Corrupt items: the reader hands out only the blocks that lie wholly inside the item. Each item
// is read from a vector of its exact size, so a read beyond it is caught by the sanitizer.
TEST_F(ObstacleTest, CorruptCollisionDataIsRefused) {
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    u32 blocks;  // handed out before the reader stops
  };
  auto item = [](auto&& fill) {
    cdf_writer w;
    fill(w);
    return w.bytes;
  };
  const Case cases[] = {
      {"two bytes", {0, 1}, 0},
      {"a count and no block", item([](cdf_writer& w) { w.word(1); }), 0},
      {"a block head cut short", item([](cdf_writer& w) {
         w.word(1);
         w.word(1);
       }),
       0},
      {"a huge count after one good block", item([](cdf_writer& w) {
         w.word(0xFFFFFFFF);
         w.block(1, 61);
         box_polygon(w);
       }),
       1},
      {"more polygons than the block holds", item([](cdf_writer& w) {
         w.word(1);
         w.block(1000, 61);
         box_polygon(w);
       }),
       0},
      {"a vertex count whose size wraps in 32 bits", item([](cdf_writer& w) {
         w.word(1);
         w.block(1, 61);
         w.word(0x40000000);
         w.word(0);
       }),
       0},
      {"four vertices announced, three given", item([](cdf_writer& w) {
         w.word(1);
         w.block(1, 61);
         w.polygon({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
         w.bytes[15] = 4;
       }),
       0},
      {"a good block, then one cut short", item([](cdf_writer& w) {
         w.word(2);
         w.block(1, 61);
         box_polygon(w);
         w.block(1, 62);
         w.word(4);
       }),
       1},
  };
  for (const Case& c : cases) {
    std::vector<u8> exact = c.bytes;
    exact.shrink_to_fit();
    cdf_reader cdf(exact.data(), u32(exact.size()), c.what);
    u32 id, blocks = 0;
    while (cdf.next_block(&id)) {
      ++blocks;
      u32 n;
      RVVECTOR v[4];
      while (cdf.next_polygon(&n, v)) {
      }
    }
    EXPECT_EQ(blocks, c.blocks) << c.what;
  }

  // Through the slot: the good block stands, the cut one and any after it are not made.
  cdf_writer w;
  w.word(3);
  w.block(1, 61);
  box_polygon(w);
  w.block(2, 62);
  box_polygon(w);
  load_item(w.bytes);
  generate_obstacles(FIGHTINGART, "coll", &constrain_info.obstacles);
  const std::vector<obstacle*> made = members<obstacle>(&constrain_info.obstacles);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->id, 61u);
}

TEST_F(ObstacleTest, BackgroundListAndSegments) {
  const col_shape box = box_shape();
  obstacle* a = add_shape_to_background_obstacle_list(&box, 61);
  obstacle* b = add_shape_to_background_obstacle_list(&box, 61);
  col_shape far = box;
  far.box.u_min += 100;  // out of every segment's way
  far.box.u_max += 100;
  obstacle* c = add_shape_to_background_obstacle_list(&far, 300);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->type, 5);
  EXPECT_EQ(c->type, 7);

  set_background_obstacle_repel_flag(61, 0);
  set_background_obstacle_disable_flag(300, 3);
  EXPECT_EQ(a->flags, OBSTACLE_NO_REPULSION);
  EXPECT_EQ(b->flags, OBSTACLE_NO_REPULSION);
  EXPECT_EQ(c->flags, OBSTACLE_DISABLED);
  set_background_obstacle_repel_flag(61, 1);
  set_background_obstacle_disable_flag(300, 2);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(c->flags, 0);

  RVVECTOR centre;
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(61, &centre), 1);
  expect_near(centre, 1, 1.5f, 2);
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(62, &centre), 0);
  EXPECT_EQ(get_shape_center_for_collision_obstacle(first_rvptr(&c->objects), &centre), 1);
  EXPECT_EQ(get_shape_center_for_collision_obstacle(nullptr, &centre), 0);

  // Segments: the nearest face crossed, none beyond the end, none through passed-by objects.
  const RVVECTOR from = {-3, 1, 2}, to = {5, 1, 2}, short_end = {-1, 1, 2};
  RVVECTOR hit = {};
  EXPECT_EQ(segment_against_obstacle_list(&from, &to, &hit, &constrain_info), 1);
  expect_near(hit, 0, 1, 2);
  EXPECT_EQ(segment_against_obstacle_list(&from, &short_end, &hit, &constrain_info), 0);
  EXPECT_EQ(segment_against_obstacle_list(&from, &to, nullptr, &constrain_info), 0);
  EXPECT_EQ(segment_against_obstacle_list(&from, &to, &hit, nullptr), 0);
  a->flags = OBSTACLE_DANGER_ZONE;
  b->flags = OBSTACLE_DISABLED;
  EXPECT_EQ(segment_against_obstacle_list(&from, &to, &hit, &constrain_info), 0);
  b->flags = 0;
  members<collision_obj>(&b->objects)[0]->id |= COLLISION_OBJ_NO_SEGMENT;
  EXPECT_EQ(segment_against_obstacle_list(&from, &to, &hit, &constrain_info), 0);

  delete_obstacle_from_background_by_id(61);
  const std::vector<obstacle*> left = members<obstacle>(&constrain_info.obstacles);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], c);
  terminate_bgnd_collisions();
  EXPECT_EQ(constrain_info.obstacles.get(), nullptr);
}

TEST_F(ObstacleTest, WorldObjectsFromCollisionData) {
  cdf_writer w;
  w.word(2);
  w.block(2, 1);  // id 1: quads stay quads, turned and offset
  w.polygon({{1, 0, 2}, {2, 0, 2}, {2, 1, 2}, {1, 1, 2}});
  w.polygon({{5, 0, 5}, {6, 0, 5}, {5, 2, 5}});
  w.block(1, 7);  // other ids: quads become boxes
  box_polygon(w);
  load_item(w.bytes);
  rvlist extra = nullptr;
  const RVVECTOR half_turn = {0, RV_PI, 0}, offset = {10, 0, 0};
  generate_collision_objects(FIGHTINGART, 1u << 16, &offset, &half_turn, &extra);

  const std::vector<collision_obj*> world = members<collision_obj>(&global_collision_list);
  ASSERT_EQ(world.size(), 3u);
  EXPECT_EQ(world[0]->shape.kind, COL_BOX);
  EXPECT_EQ(world[0]->id, 7u);
  EXPECT_EQ(world[1]->shape.kind, COL_CYLINDER);
  EXPECT_EQ(world[1]->id, 1u);
  expect_near(world[1]->shape.cyl.base.p, 10 - 5, 0, -5);
  EXPECT_EQ(world[2]->shape.kind, COL_QUAD);
  expect_near(world[2]->shape.quad.corner[0].p, 10 - 1, 0, -2);
  EXPECT_EQ(members<collision_obj>(&extra).size(), 3u);
  // The extra list does not own them.
  destroy_list(&global_collision_list);
  EXPECT_EQ(members<collision_obj>(&extra).size(), 0u);
}

TEST_F(ObstacleTest, WorldTests) {
  const col_shape box = box_shape();
  col_shape quad{};
  quad.kind = COL_QUAD;
  quad.quad.corner[0].p = {-1, 0, 0};
  quad.quad.corner[1].p = {-1, 0, 4};
  quad.quad.corner[2].p = {-1, 2, 4};
  quad.quad.corner[3].p = {-1, 2, 0};
  ASSERT_TRUE(add_shape_to_global_collision_list(&box, 0x4));
  ASSERT_TRUE(add_shape_to_global_collision_list(&quad, 0));

  const RVVECTOR from = {-3, 1, 2}, to = {5, 1, 2};
  RVVECTOR hit;
  EXPECT_EQ(collide_segment_against_global_collision_list(&from, &to, &hit, 0), 1);
  expect_near(hit, 0, 1, 2);  // the box; the quad in front of it is not a solid
  EXPECT_EQ(collide_segment_against_global_collision_list(&from, &to, &hit, 0x4), 0);
  EXPECT_EQ(collide_segment_against_global_collision_list_quads(&from, &to, &hit), 1);
  expect_near(hit, -1, 1, 2);

  // A point inside the box goes back toward its target to the face crossed.
  const RVVECTOR inside = {1, 1, 2}, outside = {-0.5f, 1, 2};
  EXPECT_EQ(repel_point_against_global_collision_list_toward_target(&inside, &from, &hit, 0), 1);
  expect_near(hit, 0, 1, 2);
  EXPECT_EQ(repel_point_against_global_collision_list_toward_target(&outside, &from, &hit, 0), 0);
  EXPECT_EQ(repel_point_against_global_collision_list_toward_target(&inside, &from, &hit, 4), 0);

  // A character stepping into the box's face x = 0 is held 0.351 in front of it, unless masked.
  const RVVECTOR at = {-0.5f, 1.2f, 2}, step = {0.3f, 0, 0};
  RVVECTOR out;
  EXPECT_EQ(npc_repel_against_global_collision_list(&at, &step, &out, 0x4), 0);
  expect_near(out, -0.2f, 1.2f, 2);
  EXPECT_EQ(npc_repel_against_global_collision_list(&at, &step, &out, 0), 1);
  expect_near(out, -0.351f, 1.2f, 2);

  // Flags of a holder's objects.
  collision_obj_list* holder = get_collision_obj_list();
  ASSERT_TRUE(holder);
  collision_obj* o = get_collision_obj();
  ASSERT_TRUE(o && insert_on_collision_obj_list(o, holder));
  set_flag_for_all_collisions(holder, 0x30);
  exclusive_or_flags_for_all_collisions(holder, 0x11);
  EXPECT_EQ(o->id, 0x21u);
  set_flag_for_all_collisions(nullptr, 1);
  rvhdr_destroy(as_rvhdr(holder));
}

TEST_F(ObstacleTest, HeroRelaxation) {
  std::vector<u32> heard;
  static std::vector<u32>* sink;
  sink = &heard;
  set_global_collision_callback([](world_collision_event* e) { sink->push_back(e->id); });
  col_shape post{};
  const RVVECTOR left = {-0.6f, 0, 0}, right = {0.6f, 0, 0};
  build_col_shape_vertical_cylinder(&post, &left, 0.4f, 2);
  ASSERT_TRUE(add_shape_to_global_collision_list(&post, 21));

  // One post: pushed straight out to 0.75 from it, in one pass.
  const RVVECTOR at = {-0.1f, 1, 0}, still = {0, 0, 0};
  RVVECTOR out;
  EXPECT_EQ(repel_against_global_collision_list(&at, &still, &out), 1);
  expect_near(out, 0.15f, 1, 0);
  EXPECT_EQ(heard, std::vector<u32>{21});
  expect_near(tarvel_hero_collision_shape.cyl.base.p, 0.15f, 0, 0);

  // Squeezed between two posts, he is pushed by both in every pass; after the fifth the step
  // is cancelled.
  build_col_shape_vertical_cylinder(&post, &right, 0.4f, 2);
  ASSERT_TRUE(add_shape_to_global_collision_list(&post, 22));
  heard.clear();
  const RVVECTOR start = {0, 1, 0}, step = {0, 0, 0.1f};
  EXPECT_EQ(repel_against_global_collision_list(&start, &step, &out), 1);
  expect_near(out, 0, 1, 0);
  EXPECT_EQ(heard.size(), 10u);
}

TEST_F(ObstacleTest, ShadowExclusionZones) {
  collision_obj_list* holder = get_collision_obj_list();
  ASSERT_TRUE(holder);
  const col_shape box = box_shape();
  col_shape cyl{};
  const RVVECTOR base = {10, 0, 0};
  build_col_shape_vertical_cylinder(&cyl, &base, 1, 1);
  ASSERT_TRUE(insert_on_collision_obj_list(new_collision_obj(&box, 0), holder));
  ASSERT_TRUE(insert_on_collision_obj_list(new_collision_obj(&cyl, 0), holder));
  insert_collision_list_on_tarvel_shadow_lists(holder);

  const RVVECTOR near_box = {-0.05f, 1, 2}, near_cyl = {11.05f, 50, 0};
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&near_box, 0), 0);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&near_box, 0.1f), 1);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&near_cyl, 0), 0);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&near_cyl, 0.1f), 1);
  remove_collision_list_from_tarvel_shadow_lists(holder);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&near_box, 0.1f), 0);
  // The shadow lists do not own their holders.
  insert_collision_list_on_tarvel_shadow_lists(holder);
  destroy_tarvel_shadow_collision_lists();
  EXPECT_NE(holder->hdr.instance, 0u);
  rvhdr_destroy(as_rvhdr(holder));
}

// The map's tile lists as a holder that takes the boxes whose centre lies at x < 15.
collision_obj_list* tile_list;
std::vector<item> refused;  // the boxes no tile took, held by their stamps

s32 file_on_tile(collision_obj* box) {
  RVVECTOR centre;
  get_center_for_shape(&box->shape, &centre);
  if (centre.x < 15) return insert_on_collision_obj_list(box, tile_list) != nullptr;
  item it;
  item_set(&it, as_rvhdr(box));
  refused.push_back(it);
  return 0;
}

TEST_F(ObstacleTest, ShadowBoxesFiledOnTheirTiles) {
  cdf_writer w;
  w.word(3);
  w.block(2, 61);  // a quad and a triangle, which makes nothing
  box_polygon(w);
  w.polygon({{5, 0, 5}, {6, 0, 5}, {5, 2, 5}});
  w.block(1, 11);  // a quad of any id becomes a box
  box_polygon(w, 10);
  w.block(1, 0);  // a box no tile takes
  box_polygon(w, 20);
  load_item(w.bytes);
  service_guard guard;
  collision_services.insert_collision_on_proper_tile_list = file_on_tile;
  tile_list = get_collision_obj_list();
  ASSERT_TRUE(tile_list);
  refused.clear();
  generate_shadow_collision_objects(FIGHTINGART, 1u << 16);

  const std::vector<collision_obj*> filed = members<collision_obj>(&tile_list->list);
  ASSERT_EQ(filed.size(), 2u);
  EXPECT_EQ(filed[0]->id, 11u);
  EXPECT_EQ(filed[1]->id, 61u);
  for (collision_obj* box : filed) EXPECT_EQ(col_kind(&box->shape), COL_BOX);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(item_check(&refused[0]), nullptr) << "destroyed";
  EXPECT_EQ(members<collision_obj>(&global_collision_list).size(), 0u);

  insert_collision_list_on_tarvel_shadow_lists(tile_list);
  const RVVECTOR in_first = {1, 2.9f, 3.9f}, in_second = {11.9f, 0.1f, 0.1f};
  const RVVECTOR above = {1, 3.1f, 2}, at_post = {5, 1, 5}, in_refused = {21, 1, 2};
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&in_first, 0), 1);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&in_second, 0), 1);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&above, 0), 0);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&at_post, 0), 0);
  EXPECT_EQ(is_point_inside_shadow_exclusion_zone(&in_refused, 0), 0);
  destroy_tarvel_shadow_collision_lists();
  rvhdr_destroy(as_rvhdr(tile_list));
}

}  // namespace
