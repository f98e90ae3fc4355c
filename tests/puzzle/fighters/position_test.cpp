// position_test.cpp -- the start positions, the signed distances, the constraints, the snap and
// the distance checks of the small fighters.

#include <cmath>

#include "combat/motion/motion.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

TEST_F(PzFighters, StartPositionsFollowTheCentreWeight) {
  E.centre_weight = 0.4f;
  pz_fighter_calculate_start_pos();
  const f32 s = pz_screen_factor();
  EXPECT_FLOAT_EQ(s, 1.0f);            // the logical screen is 640 wide
  EXPECT_FLOAT_EQ(E.centre.x, -0.4f);  // toward player 0's side
  EXPECT_FLOAT_EQ(E.desired[0].x, -0.9f);
  EXPECT_FLOAT_EQ(E.desired[1].x, 0.1f);
  EXPECT_FLOAT_EQ(E.desired[0].y, obj[0]->pos.y);
  EXPECT_FLOAT_EQ(E.home_post[0].x, 1.6f);
  EXPECT_FLOAT_EQ(E.home_post[1].x, -1.6f);
  EXPECT_FLOAT_EQ(E.desired[1].x - E.desired[0].x, 1.0f);
}

TEST_F(PzFighters, SignedDistancesFromTheDesiredPoints) {
  f32 d0 = 1, d1 = 1, u0 = 0, u1 = 0;
  pz_fighters_calc_distance_to_desired_idle_pos_abs(&d0, &d1, &u0, &u1);
  EXPECT_EQ(d0, 0.0f);  // exactly on the point
  EXPECT_EQ(d1, 0.0f);
  place(0, -1.0f);  // out toward his own side
  place(1, 0.2f);   // in toward the opponent
  pz_fighters_calc_distance_to_desired_idle_pos_abs(&d0, &d1, &u0, &u1);
  EXPECT_FLOAT_EQ(d0, 0.25f);
  EXPECT_FLOAT_EQ(d1, -0.09f);
  EXPECT_FLOAT_EQ(u1, 0.09f);
  place(0, -0.2f);
  place(1, 1.1f);
  pz_fighters_calc_distance_to_desired_idle_pos(&d0, &d1);
  EXPECT_FLOAT_EQ(d0, -0.09f);
  EXPECT_FLOAT_EQ(d1, 0.36f);
  EXPECT_NEAR(pz_fighter_fetch_plyr_to_home_post_distance(0), 1.8f * 1.8f, 1e-5f);
}

TEST_F(PzFighters, ConstraintsKeepTheFightersOnTheLine) {
  struct Row {
    f32 z, after;
  };
  // The offset measured along the cross direction (-z) from the line is z here.
  const Row rows[] = {{0.5f, 0.0f}, {0.9f, 0.9f}, {1.5f, 1.2f}, {0.0f, 0.0f}, {-0.8f, 0.0f}};
  for (const Row& r : rows) {
    place(0, -0.5f, r.z);
    check_fighter_constraints();
    EXPECT_NEAR(obj[0]->pos.z, r.after, 1e-5f) << r.z;
  }
  // The height limit lowers a constrained fighter 0.02 a tick.
  place(0, -0.5f);
  RVVECTOR pos = obj[0]->pos, ang = obj[0]->ang;
  pos.y += 1.0f;
  move_player(obj[0], &pos, &ang);
  pz_fighter_set_y_constrain(obj[0], 1, pos.y - 0.5f);
  EXPECT_EQ(obj[0]->behaviour & RVOBJ_GROUNDED, 0);
  check_fighter_constraints();
  EXPECT_NEAR(obj[0]->pos.y, pos.y - 0.02f, 1e-5f);
  pz_fighter_set_y_constrain(obj[0], 0, 0.0f);
  EXPECT_NE(obj[0]->behaviour & RVOBJ_GROUNDED, 0);
  EXPECT_EQ(E.height_constraint_on[0], 0u);
  // Player 0 more than 1.0 right of player 1: they swap.
  place(0, 1.6f);
  place(1, 0.5f);
  check_fighter_constraints();
  EXPECT_FLOAT_EQ(obj[0]->pos.x, 0.5f);
  EXPECT_FLOAT_EQ(obj[1]->pos.x, 1.6f);
  place(0, 1.4f);
  place(1, 0.5f);
  check_fighter_constraints();
  EXPECT_FLOAT_EQ(obj[0]->pos.x, 1.4f);  // only 0.9 right of him: left alone
}

TEST_F(PzFighters, SnapToDistanceFacesThemAndWrapsTheAngles) {
  place(0, -1.0f);
  place(1, 1.0f);
  ASSERT_TRUE(become_plyr1_proc());
  const f32 got = pz_fighter_snap_to_distance(0.8f, xz_distance_between_players());
  exit_plyr_proc();
  EXPECT_NEAR(got, 0.8f, 1e-5f);
  EXPECT_NEAR(obj[1]->pos.x - obj[0]->pos.x, std::sqrt(0.8f), 1e-5f);
  EXPECT_NEAR(obj[0]->pos.x + obj[1]->pos.x, 0.0f, 1e-5f);
  // Player 0 faces +x (pi / 2); player 1 faces -x: pi / 2 + pi, inside 0..2 pi.
  EXPECT_NEAR(obj[0]->ang.y, 1.5707963f, 1e-4f);
  EXPECT_NEAR(obj[1]->ang.y, 4.7123890f, 1e-4f);
  // Toward -x the facing is -pi / 2, wrapped to 3 pi / 2.
  place(0, 1.0f);
  place(1, -1.0f);
  ASSERT_TRUE(become_plyr1_proc());
  pz_fighter_snap_to_distance(1.0f, xz_distance_between_players());
  exit_plyr_proc();
  EXPECT_NEAR(obj[0]->ang.y, 4.7123890f, 1e-4f);
  EXPECT_NEAR(obj[1]->ang.y, 1.5707963f, 1e-4f);
}

TEST_F(PzFighters, DistanceChecks) {
  ASSERT_TRUE(become_plyr1_proc());
  place(0, 1.0f);  // 0.36 from his home post
  EXPECT_EQ(pz_fighter_distance_check_wo_super_check(), 1);
  EXPECT_EQ(pz_fighter_distance_check(), 1);
  bar(1, 0.96f);
  EXPECT_EQ(pz_fighter_distance_check(), 0);
  bar(1, 0.95f);
  place(0, -0.5f);  // 4.41 from it
  EXPECT_EQ(pz_fighter_distance_check(), 2);
  exit_plyr_proc();
}
