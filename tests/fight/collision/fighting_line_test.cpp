// fighting_line_test.cpp -- the fighting line's process and tick: the line aimed and held, the
// fighters pushed apart and held within the spacing walls, the obstacles, and the distances along
// the line and to the arena's edge.

#include <cmath>

#include "kernel/math/rv_math.h"
#include "tests/fight/collision/fighter_collision_fixture.h"

namespace {

constexpr f32 kEps = 1e-4f;

class FightingLine : public FighterCollisionTest {
 protected:
  void SetUp() override {
    FighterCollisionTest::SetUp();
    constrain_state = {};
    tightrope_uv = {1, 0, 0};
    tightrope_perp_uv = {0, 0, -1};
    tightrope_dist = 0;
    tightrope_set = 1;
    tightrope_set_this_tick = 0;
    left_wall = right_wall = left_wall_player_dist = right_wall_player_dist = 0;
  }
  // Both fighters on the x axis at these along-line coordinates.
  void stand(f32 a1, f32 a2) {
    obj[0]->pos = {a1, 0, 0};
    obj[1]->pos = {a2, 0, 0};
  }
  void flags(u8 behaviour) { obj[0]->behaviour = obj[1]->behaviour = behaviour; }
};

TEST_F(FightingLine, TheProcessStartsOnceWithTheLineCleared) {
  start_constrain_proc();
  rvproc* p = find_rvproc_pid(PID_CONSTRAIN_PLAYERS);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, 26);
  EXPECT_FALSE(rvproc_has_stack(p));
  EXPECT_EQ(tightrope_set, 0);
  EXPECT_EQ(tightrope_uv.x, 0.0f);

  tightrope_set = 1;
  start_constrain_proc();  // running: its state stays
  EXPECT_EQ(tightrope_set, 1);

  const RVVECTOR placed = {4, 0, 2};
  set_constrain_last_pos(1, &placed);
  EXPECT_EQ(tightrope_set, 0);
  EXPECT_EQ(constrain_state.pos2.z, 2.0f);
}

TEST_F(FightingLine, PlacingAFighterWithoutTheProcessChangesNothing) {
  const RVVECTOR placed = {4, 0, 2};
  set_constrain_last_pos(0, &placed);
  EXPECT_EQ(tightrope_set, 1);
  EXPECT_EQ(constrain_state.pos1.x, 0.0f);
}

// Player 2 at (3, 0, 0) from player 1 at the origin: headings pi/2 and -pi/2, the line (1, 0, 0)
// aimed (nobody holds it), the positions and along-line coordinates kept.
TEST_F(FightingLine, ATickTurnsTheFightersAimsTheLineAndRecordsWhereTheyStand) {
  tightrope_set = 0;
  flags(RVOBJ_FACE_OPPONENT);
  stand(0, 3);
  EXPECT_EQ(p_constrain_players(), 1.0f);
  EXPECT_NEAR(obj[0]->ang.y, RV_HALF_PI, kEps);
  EXPECT_NEAR(obj[1]->ang.y, -RV_HALF_PI, kEps);
  EXPECT_EQ(tightrope_set_this_tick, 1);
  EXPECT_NEAR(tightrope_uv.x, 1.0f, kEps);
  EXPECT_NEAR(constrain_state.along2, 3.0f, kEps);
  EXPECT_EQ(constrain_state.pos2.x, 3.0f);
  EXPECT_NEAR(get_constrain_player_distance(), 3.0f, kEps);
}

// The line along x through the origin: 0.1 off stays, 0.3 off comes back to 0.1.
TEST_F(FightingLine, FightersOnTheLineStrayAtMostATenth) {
  flags(RVOBJ_TIGHTROPE);
  obj[0]->pos = {0, 0, -0.1f};
  obj[1]->pos = {3, 0, 0.3f};
  keep_players_on_tightrope();
  EXPECT_EQ(obj[0]->pos.z, -0.1f);
  EXPECT_NEAR(obj[1]->pos.z, 0.1f, kEps);
  EXPECT_EQ(obj[1]->pos.x, 3.0f);
  EXPECT_EQ(tightrope_set_this_tick, 0);
}

// Player 2 gone round to (0, 0, -3) of player 1 at (3, 0, 0): the way between them,
// (-0.7071, 0, -0.7071), turned to keep the line's sense; its offset 3 * 0.7071.
TEST_F(FightingLine, AFreeFighterReaimsTheLineKeepingItsSense) {
  obj[0]->behaviour = RVOBJ_TIGHTROPE;
  obj[0]->pos = {3, 0, 0};
  obj[1]->pos = {0, 0, -3};
  keep_players_on_tightrope();
  EXPECT_NEAR(tightrope_uv.x, 0.70711f, kEps);
  EXPECT_NEAR(tightrope_uv.z, 0.70711f, kEps);
  EXPECT_NEAR(tightrope_perp_uv.x, 0.70711f, kEps);
  EXPECT_NEAR(tightrope_perp_uv.z, -0.70711f, kEps);
  EXPECT_NEAR(tightrope_dist, 2.12132f, kEps);
  EXPECT_EQ(tightrope_set_this_tick, 1);

  tightrope_set_this_tick = 0;
  obj[1]->pos = {3, 5, 0};  // on top of each other: the line stays
  keep_players_on_tightrope();
  EXPECT_NEAR(tightrope_uv.x, 0.70711f, kEps);
  EXPECT_EQ(tightrope_set_this_tick, 0);
}

// An overlap of 0.2 moves each fighter with the push-apart bit 0.75 * 0.04 = 0.03 away from the
// other, off the line or not.
TEST_F(FightingLine, OverlappingFightersArePushedApart) {
  collision_services.repel_check_plyrs = [] { return 0.2f; };
  flags(RVOBJ_PUSH_APART);
  obj[0]->extra = obj[1]->extra = RVOBJ_OFF_LINE;
  stand(2, 0);
  repel_players();
  EXPECT_NEAR(obj[0]->pos.x, 2.03f, kEps);
  EXPECT_NEAR(obj[1]->pos.x, -0.03f, kEps);

  obj[1]->behaviour = 0;
  stand(0, 2);
  repel_players();
  EXPECT_NEAR(obj[0]->pos.x, -0.03f, kEps);
  EXPECT_EQ(obj[1]->pos.x, 2.0f);
}

// 5.4 apart the walls float at the midpoint 2.7 +- 3.25; between 5.5 and 6.5 they stay, and a
// fighter walking out is stopped at his wall.
TEST_F(FightingLine, WallsSetBelowFiveAndAHalfStopAFighterWalkingAway) {
  flags(RVOBJ_PUSH_APART);
  stand(0, 5.4f);
  repel_players();
  EXPECT_NEAR(left_wall, -0.55f, kEps);
  EXPECT_NEAR(right_wall, 5.95f, kEps);
  EXPECT_NEAR(left_wall_player_dist, 0.55f, kEps);
  EXPECT_NEAR(right_wall_player_dist, 0.55f, kEps);

  stand(0, 6.2f);
  repel_players();
  EXPECT_NEAR(right_wall, 5.95f, kEps);
  EXPECT_NEAR(obj[1]->pos.x, 5.95f, kEps);
  EXPECT_EQ(obj[0]->pos.x, 0.0f);
  EXPECT_EQ(right_wall_player_dist, 0.0f);

  flags(0);  // nobody pushed apart: the walls hold nobody
  stand(0, 6.2f);
  repel_players();
  EXPECT_EQ(obj[1]->pos.x, 6.2f);
}

TEST_F(FightingLine, BeyondSixAndAHalfTheWallsFreezeWhereTheFightersWere) {
  flags(RVOBJ_PUSH_APART);
  stand(0, 7);
  repel_players();
  EXPECT_EQ(constrain_state.walls_latched, 1);
  stand(-0.4f, 7.5f);
  repel_players();
  EXPECT_NEAR(obj[0]->pos.x, 0.0f, kEps);
  EXPECT_NEAR(obj[1]->pos.x, 7.0f, kEps);

  obj[1]->extra = RVOBJ_OFF_LINE;  // a winner's pose: the walls let both go
  stand(-0.4f, 7.5f);
  repel_players();
  EXPECT_EQ(obj[0]->pos.x, -0.4f);
  EXPECT_EQ(obj[1]->pos.x, 7.5f);
}

// With the line aimed this tick, 6 apart, the walls follow the one fighter standing still, at the
// depth kept for his side: on the right 6 + 0.25; after the fighters change sides, on the left
// 0 - 0.5. The depths are then stored by side again.
TEST_F(FightingLine, WallsFollowAStationaryFighterAtHisSidesDepth) {
  tightrope_set_this_tick = 1;
  left_wall_player_dist = 0.5f;
  right_wall_player_dist = 0.25f;
  collision_services.player_is_stationary = [](rvpdata_plyr* r) { return s32(r->plyr_num == 1); };
  record[0]->plyr_num = 0;
  record[1]->plyr_num = 1;
  stand(0, 6);
  repel_players();
  EXPECT_NEAR(right_wall, 6.25f, kEps);
  EXPECT_NEAR(left_wall, -0.25f, kEps);

  left_wall_player_dist = 0.5f;
  right_wall_player_dist = 0.25f;
  stand(6, 0);
  repel_players();
  EXPECT_NEAR(left_wall, -0.5f, kEps);
  EXPECT_NEAR(right_wall, 6.0f, kEps);
  EXPECT_NEAR(left_wall_player_dist, 0.5f, kEps);  // player 2, on the left
  EXPECT_NEAR(right_wall_player_dist, 0.0f, kEps);

  collision_services.player_is_stationary = [](rvpdata_plyr*) { return 1; };  // both: walls stay
  stand(6, 0.3f);
  repel_players();
  EXPECT_NEAR(left_wall, -0.5f, kEps);
}

// From (0, 1, 0) to (0.9, 1, 0) into the wall at x = 1: held at 0.699; held by a hazard, or
// without a collision record, he is not.
TEST_F(FightingLine, TheFightersArePushedOutOfTheObstacles) {
  static rvpdata_plyr* cleared;
  collision_services.bgnd_clear_danger_zone_callback = [](rvpdata_plyr* r) { cleared = r; };
  obj[0]->extra = obj[1]->extra = RVOBJ_OFF_LINE;
  g_game_info.players[0].collision = record[0];  // any record will do
  wall_x(11);
  constrain_state.pos1 = {0, 1, 0};
  constrain_state.pos2 = obj[1]->pos = {-3, 0, 0};
  obj[0]->pos = {0.9f, 1, 0};
  repel_players();
  EXPECT_NEAR(obj[0]->pos.x, 0.699f, kEps);
  EXPECT_EQ(cleared, record[0]);

  record[0]->flags |= PLYR_HELD_BY_HAZARD;
  obj[0]->pos = {0.9f, 1, 0};
  repel_players();
  EXPECT_EQ(obj[0]->pos.x, 0.9f);

  record[0]->flags = 0;
  g_game_info.players[0].collision = nullptr;
  repel_players();
  EXPECT_EQ(obj[0]->pos.x, 0.9f);
}

TEST_F(FightingLine, TheWayToTheOpponentAlongTheLine) {
  constrain_state.along1 = 1;
  constrain_state.along2 = 4;
  RVVECTOR out = {9, 9, 9};
  uv_to_opponent(&out);  // outside a fighter: nothing
  EXPECT_EQ(out.x, 9.0f);
  ASSERT_TRUE(become_plyr1_proc());
  uv_to_opponent(&out);
  EXPECT_EQ(out.x, 1.0f);
  exit_plyr_proc();
  ASSERT_TRUE(become_plyr2_proc());
  uv_to_opponent(&out);
  EXPECT_EQ(out.x, -1.0f);
  constrain_state.along2 = 1;  // level: away for both
  uv_to_opponent(&out);
  EXPECT_EQ(out.x, -1.0f);
  exit_plyr_proc();
}

TEST_F(FightingLine, DistancesToTheArenasEdge) {
  struct row {
    RVVECTOR p, d;
    f32 edge;
  };
  const row rows[] = {
      {{0, 0, 0}, {0, 0, 1}, 12},       {{0, 3, 0}, {0.6f, 0, -0.8f}, 12},
      {{12, 0, 0}, {-1, 0, 0}, 0},      {{9, 0, 12}, {0, 0, 1}, 0},
      {{6, 0, 0}, {1, 0, 0}, -6},       {{6, 0, 0}, {-1, 0, 0}, 18},
      {{0, 0, 6}, {1, 0, 0}, 10.3923f},  // sqrt(144 - 36), across: not outward
  };
  for (const row& r : rows) {
    EXPECT_NEAR(dist_from_plyr_pos_to_arena_edge(&r.p, &r.d), r.edge, kEps)
        << r.p.x << " " << r.p.z;
    EXPECT_NEAR(xz_ray_circle_intersection_dist(&r.p, &r.d, 12), std::fabs(r.edge), kEps);
  }
  // 34 degrees either side of straight out count as outward: cos = 1 / 1.2.
  const f32 c = 1.0f / 1.2f, s = std::sqrt(1 - c * c);
  const RVVECTOR p = {6, 0, 0}, just_out = {c + 1e-3f, 0, s}, just_across = {c - 1e-3f, 0, s};
  EXPECT_LT(dist_from_plyr_pos_to_arena_edge(&p, &just_out), 0.0f);
  EXPECT_GT(dist_from_plyr_pos_to_arena_edge(&p, &just_across), 0.0f);

  obj[0]->pos = {6, 0, 0};
  obj[0]->ang.y = -RV_HALF_PI;  // facing -x: the edge behind him, 6 away
  ASSERT_TRUE(become_plyr1_proc());
  EXPECT_NEAR(dist_behind_me(), 6.0f, kEps);
  exit_plyr_proc();
  EXPECT_EQ(dist_behind_me(), 0.0f);
}

}  // namespace
