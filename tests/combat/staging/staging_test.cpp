// staging_test.cpp -- the special-move staging on two bare fighters of the started program: the
// placements and the swap of places, the sky drop's collision switch, the teleport scale process,
// the blast's fade, and the level swap's cycle.

#include <gtest/gtest.h>

#include <vector>

#include "combat/staging/staging.h"
#include "fight/collision/collision.h"
#include "tests/combat/states/two_fighters.h"

namespace {

// Fixture for the move-staging tests. Each test sets the two fighters' positions, angles or state
// by hand, calls one staging function and checks the objects and records. Functions that act on
// the current fighter run between become(0) and exit_plyr_proc(); those that start a process are
// then stepped with rvproc_dispatch().
class Staging : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.bgnd.ground_height = 0.5f;
    g_game_info.bgnd.bgnd_row = 0;
    for (s32 n = 0; n < 2; ++n) g_game_info.players[n].obj = obj[n];
  }
  // Walks the active process list, so a result of zero tells the scale tests that the process they
  // started has ended.
  static s32 count_pid(s32 pid) {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (reinterpret_cast<rvproc*>(node->target.get())->pid == pid) ++n;
    return n;
  }
};

// With player 2 at x = 1, the expected x values put player 1 2 units past him (3), 3 past him (4),
// 1.25 in front (-0.25) and 3 in front (-2).
TEST_F(Staging, PlacementsGoBehindInFrontOfAndAboveTheOpponent) {
  struct Case {
    void (*place)();
    f32 x, y;
  };
  // Player 1 at x -1 (y 0.3), player 2 at x +1: u points from player 2 toward player 1 (-x).
  const Case cases[] = {
      {zephrin_teleport_position, 3.0f, 0.3f},
      {vexmire_teleport_position, 4.0f, 2.7f},
      {talvio_teleport_position, -0.25f, 0.3f},
      {ysvarra_sky_set_position, -2.0f, 4.5f},
  };
  for (const Case& c : cases) {
    // Reset for each case, because the previous placement has moved player 1.
    obj[0]->pos = {-1.0f, 0.3f, 0.0f};
    obj[1]->pos = {1.0f, 0.0f, 0.0f};
    become(0);
    c.place();
    exit_plyr_proc();
    EXPECT_FLOAT_EQ(obj[0]->pos.x, c.x);
    EXPECT_FLOAT_EQ(obj[0]->pos.y, c.y);
    EXPECT_FLOAT_EQ(obj[0]->pos.z, 0.0f);
  }
}

TEST_F(Staging, ATeleportOntoTheOpponentsSpotLeavesTheMoverOnTopOfHim) {
  obj[0]->pos = {1.0f, 0.0f, 2.0f};
  obj[1]->pos = {1.0f, 0.0f, 2.0f};
  // Equal positions give no direction to normalise; the result must be zero, not NaN, so that a
  // placement scaled by it adds nothing.
  const RVVECTOR u = unit_from_him(&obj[0]->pos, &obj[1]->pos);
  EXPECT_EQ(u.x, 0.0f);
  EXPECT_EQ(u.z, 0.0f);
  become(0);
  zephrin_teleport_position();
  exit_plyr_proc();
  EXPECT_FLOAT_EQ(obj[0]->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(obj[0]->pos.z, 2.0f);
}

TEST_F(Staging, TheSwapOfPlacesKeepsEachFightersHeightAndAngles) {
  obj[0]->pos = {-1.0f, 0.5f, 1.0f};
  obj[0]->ang = {0.0f, 1.5f, 0.0f};
  obj[1]->pos = {2.0f, 0.0f, -3.0f};
  obj[1]->ang = {0.0f, 4.5f, 0.0f};
  // Exchanges only x and z; it needs no become(), since it moves both fighters.
  switch_plyr_positions();
  EXPECT_FLOAT_EQ(obj[0]->pos.x, 2.0f);
  EXPECT_FLOAT_EQ(obj[0]->pos.y, 0.5f);
  EXPECT_FLOAT_EQ(obj[0]->pos.z, -3.0f);
  EXPECT_NEAR(obj[0]->ang.y, 1.5f, 1e-5f);
  EXPECT_FLOAT_EQ(obj[1]->pos.x, -1.0f);
  EXPECT_FLOAT_EQ(obj[1]->pos.y, 0.0f);
  EXPECT_FLOAT_EQ(obj[1]->pos.z, 1.0f);
  EXPECT_NEAR(obj[1]->ang.y, 4.5f, 1e-5f);
}

TEST_F(Staging, OnlyTheSkyDroppersTurnTheirCollisionsOff) {
  obj[0]->behaviour = RVOBJ_TIGHTROPE | RVOBJ_GROUNDED | RVOBJ_FACE_OPPONENT;
  r[0]->character = 3;
  become(0);
  disable_ysvarra_collisions(1);
  EXPECT_EQ(r[0]->collision_disable, 0);
  r[0]->character = CHAR_SKY_DROP;
  disable_ysvarra_collisions(1);
  EXPECT_EQ(r[0]->collision_disable, 1);
  EXPECT_EQ(obj[0]->behaviour, RVOBJ_FACE_OPPONENT);
  // A value other than 1 undoes the switch: collisions return and both cleared behaviour bits are
  // set again.
  disable_ysvarra_collisions(7);
  EXPECT_EQ(r[0]->collision_disable, 0);
  EXPECT_EQ(obj[0]->behaviour, RVOBJ_TIGHTROPE | RVOBJ_GROUNDED | RVOBJ_FACE_OPPONENT);
  exit_plyr_proc();
}

TEST_F(Staging, TheTeleportScaleShrinksGrowsAndEndsUnscaled) {
  become(0);
  start_vexmire_teleport_scale(0.25f, 2.0f);
  exit_plyr_proc();
  EXPECT_TRUE(obj[0]->motion & RVOBJ_SCALE);
  std::vector<f32> scales;
  // Each sample follows a dispatch, so the last one comes from the tick that ended the process.
  // Steps of 0.25 are exact in binary, which lets the vectors be compared for equality.
  for (s32 i = 0; i < 20 && count_pid(PID_TELEPORT_SCALE); ++i) {
    rvproc_dispatch();
    scales.push_back(obj[0]->scale.x);
  }
  // Shrinking for 2 ticks (the third turns to growing, leaving the scale), then growing past 1.
  EXPECT_EQ(scales, (std::vector<f32>{0.75f, 0.5f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f}));
  EXPECT_FALSE(obj[0]->motion & RVOBJ_SCALE);
}

TEST_F(Staging, AShrinkOutlastingTheCountdownEndsStillShrunkButUnscaled) {
  become(0);
  start_vexmire_teleport_scale(0.01f, 100.0f);
  exit_plyr_proc();
  s32 turns = 0;
  // The cap of 100 only keeps a process that never ends from hanging the test.
  while (count_pid(PID_TELEPORT_SCALE) && turns < 100) {
    rvproc_dispatch();
    ++turns;
  }
  EXPECT_EQ(turns, 61);
  EXPECT_LT(obj[0]->scale.x, 1.0f);
  EXPECT_FALSE(obj[0]->motion & RVOBJ_SCALE);
}

// The expected values fit 128 * left / (36 - left), truncated and capped at 128: 12 left gives 128
// * 12 / 24 = 64, and 1 left gives 128 / 35 = 3. A straight fade from the midpoint would give 85
// at 12.
TEST(Blast, TheAlphaHoldsForTheFirstHalfThenFallsToZero) {
  EXPECT_EQ(blast_alpha(36, 36, 128, 0), 128);
  EXPECT_EQ(blast_alpha(35, 36, 128, 0), 128);
  EXPECT_EQ(blast_alpha(18, 36, 128, 0), 128);
  EXPECT_EQ(blast_alpha(12, 36, 128, 0), 64);
  EXPECT_EQ(blast_alpha(1, 36, 128, 0), 3);
  EXPECT_EQ(blast_alpha(0, 36, 128, 0), 0);
}

// The cycle is one shorter than the row count: 4 rows give levels 0 to 2, and 2 rows leave only
// level 0.
TEST(LevelSwap, TheLevelsCycleOverTheTablesUsableRows) {
  std::vector<s32> four, two;
  // Each result is fed back as the next input, so the list starts with the level after 0.
  for (s32 level = 0, i = 0; i < 6; ++i) four.push_back(level = next_swap_level(level, 4));
  for (s32 level = 0, i = 0; i < 3; ++i) two.push_back(level = next_swap_level(level, 2));
  EXPECT_EQ(four, (std::vector<s32>{1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(two, (std::vector<s32>{0, 0, 0}));
}

}  // namespace
