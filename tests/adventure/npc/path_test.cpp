// path_test.cpp -- paths of hidden NPCs: start codes, the waypoint orders of the travel modes,
// stop points, arrival radii, the speed factor's truncation, short world trips, the way through
// the navigation areas, headings on the 20-bit circle and the turn rates.
#include <cmath>

#include "npc_fixture.h"

namespace {

constexpr f32 PI_F = 3.14159265358979f;

// Four waypoints 1 unit apart along x from (10, 0, 10); waypoints 1 and 3 are stop points.
npc_waypoint wps[4] = {
    {{10, 0, 10}, 0.5f, 0, 0},
    {{11, 0, 10}, 1.0f, WAYPOINT_STOP, 7},
    {{12, 0, 10}, 1.5f, 0, 0},
    {{13, 0, 10}, 2.0f, WAYPOINT_STOP, 0},
};

class Path : public NpcFixture {
 protected:
  tarvel_npc_struct* npc_on_path(s32 start = 0, s32 keep = 0) {
    tarvel_npc_struct* npc = add_npc(row(0, 0));
    npc_set_path(npc, wps, 3, 4, start, keep);
    return npc;
  }
  // The waypoints reached in order while a hidden NPC walks in `mode`, at most `count`.
  static std::vector<s32> walk(tarvel_npc_struct* npc, u32 mode, s32 value, size_t count) {
    std::vector<s32> seen{npc->path.current};
    for (int frame = 0; frame < 5000 && seen.size() < count; ++frame) {
      const s32 done = npc_update_pos_on_path(npc, mode, value);
      if (npc->path.current != seen.back()) seen.push_back(npc->path.current);
      if (done) break;
    }
    return seen;
  }
};

TEST_F(Path, StartCodesPlaceOrKeepTheNpc) {
  tarvel_npc_struct* npc = npc_on_path(2);
  EXPECT_EQ(npc->row->pos[0], 12.0f);
  EXPECT_EQ(npc->path.current, 2);
  EXPECT_EQ(npc->path.speed, 1.0f);
  npc->row->pos[0] = 13.4f;
  npc_set_path(npc, nullptr, 0, 0, 0, 1);  // another table, kept in place: walks there later
  EXPECT_EQ(npc->path.current, -1);
  EXPECT_EQ(npc->path.target, 0);
  EXPECT_EQ(npc->row->pos[0], 13.4f);
  npc_set_path(npc, wps, 3, 4, PATH_START_NEAREST, 0);
  EXPECT_EQ(npc->path.current, 3);
  EXPECT_EQ(npc->row->pos[0], 13.0f);
  npc_set_path(npc, wps, 3, 4, 99, 0);  // beyond the rows: the last waypoint; same as current
  EXPECT_EQ(npc->path.current, 3);
  npc_set_path(npc, wps, 3, 4, PATH_START_FIRST, 0);
  EXPECT_EQ(npc->path.current, 0);
  npc_set_path(npc, wps, 3, 4, 1, 0);  // placed on a waypoint with a script: it runs
  ASSERT_EQ(scripts_run.size(), 1u);
  EXPECT_EQ(scripts_run[0].second, 7);
  npc_set_path(npc, wps, 3, 4, -5, 0);
  EXPECT_EQ(npc->path.current, 0);
}

TEST_F(Path, TravelModesWalkTheirOrders) {
  tarvel_npc_struct* npc = npc_on_path();
  EXPECT_EQ(walk(npc, 2, 0, 8), (std::vector<s32>{0, 1, 2, 3, 2, 1, 0, 1}));
  npc_set_path(npc, wps, 3, 4, PATH_START_FIRST, 0);
  npc->path.current = 1;  // a different start so that the set-up does not return early
  npc_set_path(npc, wps, 3, 4, 0, 0);
  EXPECT_EQ(walk(npc, 6, 0, 6), (std::vector<s32>{0, 1, 2, 3, 0, 1}));
}

TEST_F(Path, ArrivalByModeAndValue) {
  struct {
    u32 mode;
    s32 value;
    s32 stop;
    f32 heading;
  } cases[] = {
      {0, TRAVEL_VALUE_LAST, 3, 2.0f},
      {0, 2, 2, 1.5f},
      {1, 0, 1, 1.0f},  // the first stop point
      {1, 1, 3, 2.0f},  // one stop point lies before waypoint 3
      {3, 0, 1, 1.0f},  // the next waypoint
      {4, 0, 1, 1.0f},  // the next stop point
  };
  for (const auto& c : cases) {
    tarvel_npc_struct* npc = npc_on_path();
    const std::vector<s32> seen = walk(npc, c.mode, c.value, 20);
    EXPECT_EQ(seen.back(), c.stop) << c.mode << " " << c.value;
    EXPECT_EQ(npc->path.reached, c.stop);
    EXPECT_FLOAT_EQ(npc->row->heading, c.heading);
    EXPECT_EQ(npc->row->pos[0], wps[c.stop].pos[0]);
    npc_list_reset();
  }
}

TEST_F(Path, HiddenNpcArrivesWithinATenthPlusItsStep) {
  tarvel_npc_struct* npc = npc_on_path();
  npc->path.target = 1;
  npc->row->pos[0] = 11.0f - (0.1f + NPC_WALK_STEP) + 0.001f;
  EXPECT_EQ(npc_update_pos_on_path(npc, 0, 1), 1);
  EXPECT_EQ(npc->row->pos[0], 11.0f);
  npc_set_path(npc, wps, 3, 4, 0, 0);
  npc->path.target = 1;
  npc->row->pos[0] = 11.0f - (0.1f + NPC_WALK_STEP) - 0.01f;
  EXPECT_EQ(npc_update_pos_on_path(npc, 0, 1), 0);
  EXPECT_NEAR(npc->row->pos[0], 11.0f - 0.1f - 0.01f, 1e-5f);
  EXPECT_NEAR(npc->row->heading, PI_F / 2.0f, 1e-5f);  // facing +x
  EXPECT_EQ(npc->path.current, 0);
}

TEST_F(Path, SpeedFactorIsTruncated) {
  tarvel_npc_struct* npc = npc_on_path();
  for (auto [in, out] : {std::pair{1.5f, 1.0f}, {2.9f, 2.0f}, {0.5f, 0.0f}}) {
    npc_change_path_speed(npc, in);
    EXPECT_EQ(npc->path.speed, out);
  }
  npc_change_path_speed(npc, 2.0f);
  npc->path.run = 1;
  npc->path.target = 1;
  npc_update_pos_on_path(npc, 0, 1);
  EXPECT_NEAR(npc->row->pos[0], 10.0f + 2.0f * NPC_RUN_STEP, 1e-5f);
  npc_change_path_speed(npc, 0.5f);  // speed 0: the NPC stands (and the debug build says so)
  const f32 x = npc->row->pos[0];
  EXPECT_EQ(npc_update_pos_on_path(npc, 0, 1), 0);
  EXPECT_EQ(npc->row->pos[0], x);
}

TEST_F(Path, WorldTripsUnderTheSquareRootOfTwoDoNotMove) {
  tarvel_npc_struct* npc = npc_on_path();
  const f32 near_[3] = {11.2f, 0.0f, 10.0f};
  EXPECT_EQ(npc_world_trip_step(npc, near_, 0), 1);
  EXPECT_EQ(npc->row->pos[0], 10.0f);
  EXPECT_EQ(npc->path.path_number, PATH_WORLD_TRIP);
  // Each manager frame runs the command again from its start: the trip ends once the NPC is
  // within the square root of 2 of the target.
  const f32 far_[3] = {10.0f, 0.0f, 13.0f};
  s32 frames = 1;
  while (!npc_world_trip_step(npc, far_, 0) && frames < 1000) ++frames;
  EXPECT_EQ(frames, 54);  // 53 steps of 0.03 bring it within 1.4142
  EXPECT_NEAR(npc->row->pos[2], 10.0f + 53 * NPC_WALK_STEP, 1e-4f);
  EXPECT_EQ(npc->row->pos[0], 10.0f);
  EXPECT_EQ(npc->path.path_number, PATH_WORLD_TRIP);
}

TEST_F(Path, HeadingsWrapOnTheTwentyBitCircle) {
  EXPECT_NEAR(npc_heading_reduce(-0.1f), 2.0f * PI_F - 0.1f, 1e-5f);
  EXPECT_NEAR(npc_heading_reduce(2.0f * PI_F + 0.25f), 0.25f, 1e-5f);
  EXPECT_NEAR(npc_steer_heading(0.1f, 2.0f * PI_F - 0.1f, 0.5f), 0.0f, 1e-5f);  // the short way
  EXPECT_NEAR(npc_steer_heading(0.0f, 1.0f, 0.25f), 0.25f, 1e-5f);
  tarvel_npc_struct* npc = npc_on_path();
  EXPECT_FLOAT_EQ(npc_turn_rate(npc, 5.0f), NPC_WALK_TURN);
  EXPECT_FLOAT_EQ(npc_turn_rate(npc, 1.5f), 2.0f * NPC_WALK_TURN);
  EXPECT_FLOAT_EQ(npc_turn_rate(npc, 0.5f), 4.0f * NPC_WALK_TURN);
  npc->path.run = 1;
  npc->path.speed = 2.0f;
  EXPECT_FLOAT_EQ(npc_turn_rate(npc, 0.5f), 1.0f);  // capped
  EXPECT_FLOAT_EQ(npc_turn_rate(npc, -1.0f), 2.0f * NPC_RUN_TURN);
}

}  // namespace
