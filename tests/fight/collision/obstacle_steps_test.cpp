// obstacle_steps_test.cpp -- a fighter's movement against the background obstacles (sub-steps,
// summed pushes, the arena's callback and its declines, inverted and non-repelling obstacles, the
// dragged grab partner) and an attack against them.

#include "tests/fight/collision/fighter_collision_fixture.h"

namespace {

using ObstacleSteps = FighterCollisionTest;

constexpr f32 kEps = 1e-4f;

// Player 1 walks from P by M; the position starts where his animation put him (P + M).
RVVECTOR walk(RVVECTOR p, RVVECTOR m) {
  RVVECTOR x = {p.x + m.x, p.y + m.y, p.z + m.z};
  repel_against_obstacle_list(&g_game_info.players[0], &p, &m, &x, &constrain_info);
  return x;
}

// Walking (0.9, 0, 0.9) from (0, 1, 0) takes five sub-steps of 0.18 each way; the fourth ends 0.28
// from each wall, inside the 0.3 cylinder, and is held 0.301 in front of it: 0.699.
TEST_F(ObstacleSteps, ACornerPushesByBothWallsFromOneStart) {
  wall_x(11);
  wall_z(12);
  const RVVECTOR x = walk({0, 1, 0}, {0.9f, 0, 0.9f});
  EXPECT_NEAR(x.x, 0.699f, kEps);
  EXPECT_NEAR(x.z, 0.699f, kEps);
  EXPECT_EQ(x.y, 1.0f);
  EXPECT_EQ(record[0]->f_constrained, 1);
}

// Two walls in one plane both push 0.021 from the same start: the sum, 0.042, is applied once
// (one after the other, the second would find the cylinder already clear).
TEST_F(ObstacleSteps, PushesAreMeasuredFromTheSameStartAndSummed) {
  wall_x(11);
  wall_x(12);
  const RVVECTOR x = walk({0, 1, 0}, {0.9f, 0, 0.9f});
  EXPECT_NEAR(x.x, 0.72f - 0.042f, kEps);
}

TEST_F(ObstacleSteps, NothingInTheWayLeavesTheAnimatedPositionAndTheFlag) {
  wall_x(11);
  const RVVECTOR x = walk({0, 1, 0}, {0.5f, 0.2f, 0});  // ends 0.5 from the wall
  EXPECT_EQ(x.x, 0.5f);
  EXPECT_EQ(x.y, 1.2f);
  EXPECT_EQ(record[0]->f_constrained, 0);
}

TEST_F(ObstacleSteps, DisabledAndNonRepellingObstacles) {
  set_arena_obstacle_callback(arena_callback);
  wall_x(11);
  set_background_obstacle_disable_flag(11, 1);
  EXPECT_EQ(walk({0, 1, 0}, {0.9f, 0, 0}).x, 0.9f);
  EXPECT_TRUE(heard.empty());

  set_background_obstacle_disable_flag(11, 0);
  set_background_obstacle_repel_flag(11, 0);
  EXPECT_EQ(walk({0, 1, 0}, {0.9f, 0, 0}).x, 0.9f);  // reported, never pushes
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(record[0]->f_constrained, 0);
}

// The touch is reported with the sub-step's motion (y 0); a decline holds for the rest of the
// movement step and is forgotten by the next one's first sub-step.
TEST_F(ObstacleSteps, TheCallbackHearsATouchOnceAMovementStep) {
  set_arena_obstacle_callback(arena_callback);
  wall_x(11);
  wall_z(12);
  set_background_obstacle_repel_flag(11, 0);  // touched on every sub-step from the fourth
  set_background_obstacle_repel_flag(12, 0);
  walk({0, 1, 0}, {0.9f, 0.5f, 0.9f});
  ASSERT_EQ(heard.size(), 2u);
  for (const heard_event& e : heard) {
    EXPECT_EQ(e.fighter, record[0]);
    EXPECT_EQ(e.flags, OBSTACLE_EVENT_TOUCH);
    EXPECT_NEAR(e.direction.x, 0.72f, kEps);  // the fourth sub-step's motion
    EXPECT_EQ(e.direction.y, 0.0f);
  }
  EXPECT_EQ(heard[0].id + heard[1].id, 23u);
  EXPECT_EQ(heard[0].type, 1u);  // ids 11 to 20
  walk({0, 1, 0}, {0.9f, 0.5f, 0.9f});
  EXPECT_EQ(heard.size(), 4u);
}

// An inverted obstacle is touched while the fighter is outside it, from the first sub-step, and
// never moves him; inside it he is not touched.
TEST_F(ObstacleSteps, AnInvertedObstacleIsTouchedFromOutsideAndNeverPushes) {
  set_arena_obstacle_callback(arena_callback);
  obstacle* o = add_cylinder(70, {0, -5, 0}, 5, 20);
  o->flags |= OBSTACLE_INVERTED;
  EXPECT_EQ(walk({1, 1, 0}, {0.6f, 0, 0}).x, 1.6f);  // inside
  EXPECT_TRUE(heard.empty());

  const RVVECTOR x = walk({8, 1, 0}, {0.6f, 0, 0});  // three sub-steps of 0.2
  EXPECT_EQ(x.x, 8.6f);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].direction.x, 0.2f, kEps);
  EXPECT_EQ(record[0]->f_constrained, 0);
}

// Walking 0.72 takes three sub-steps; only the last reaches the walls. The first wall met is
// destroyed by the callback and pushes nothing; the second is then tried from the sub-step's start
// and holds the fighter 0.301 in front.
TEST_F(ObstacleSteps, AnObstacleTheCallbackDestroysPushesNothingAndTheNextStartsAfresh) {
  set_arena_obstacle_callback(arena_callback);
  wall_x(12);
  wall_x(11);  // met first: the list holds the newest first
  destroy_id = 11;
  const RVVECTOR x = walk({0, 1, 0}, {0.72f, 0, 0});
  EXPECT_NEAR(x.x, 0.699f, kEps);
  RVVECTOR centre;
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(11, &centre), 0);
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(12, &centre), 1);
}

TEST_F(ObstacleSteps, TheGrabPartnerIsDraggedByTheSameDisplacement) {
  wall_x(11);
  obj[1]->pos = {2, 1, 3};
  item_set(&record[0]->grab_partner, as_rvhdr(obj[1]));
  walk({0, 1, 0}, {0.9f, 0, 0});  // 0.9 -> 0.699
  EXPECT_NEAR(obj[1]->pos.x, 2.0f - 0.201f, kEps);
  EXPECT_EQ(obj[1]->pos.y, 1.0f);
  EXPECT_EQ(obj[1]->pos.z, 3.0f);

  rvhdr_destroy(as_rvhdr(obj[1]));  // a dead partner is left alone
  walk({0, 1, 0}, {0.9f, 0, 0});
}

// The attack sphere at (1.6, 1, 0), radius 0.2, reaches the cylinder at (2, 0, 0), radius 0.5;
// the callback hears the way from the fighter at the origin to it, +x, without the touch bit.
TEST_F(ObstacleSteps, AnAttackHitsObstaclesAndTheCallbackMayDestroyThem) {
  set_arena_obstacle_callback(arena_callback);
  add_cylinder(61, {2, 0, 0}, 0.5f, 2);
  add_cylinder(62, {-2, 0, 0}, 0.5f, 2);  // out of reach
  obj[0]->pos = {0, 1, 0};
  col_shape sphere{};
  sphere.kind = COL_SPHERE;
  sphere.sphere = {{1.6f, 1, 0}, 0.2f};
  EXPECT_EQ(test_collision_vs_obstacles(&g_game_info.players[0], &sphere), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, 61u);
  EXPECT_EQ(heard[0].type, 5u);
  EXPECT_EQ(heard[0].flags, 0);
  EXPECT_NEAR(heard[0].direction.x, 1.0f, kEps);
  EXPECT_NEAR(heard[0].direction.z, 0.0f, kEps);

  set_background_obstacle_disable_flag(61, 1);
  EXPECT_EQ(test_collision_vs_obstacles(&g_game_info.players[0], &sphere), 0);
  set_background_obstacle_disable_flag(61, 0);
  destroy_id = 61;
  EXPECT_EQ(test_collision_vs_obstacles(&g_game_info.players[0], &sphere), 1);
  EXPECT_EQ(test_collision_vs_obstacles(&g_game_info.players[0], &sphere), 0);
}

}  // namespace
