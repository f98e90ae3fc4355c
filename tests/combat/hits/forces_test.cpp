// forces_test.cpp -- the velocity verbs, the movement process, the charge-up, the damage
// multipliers and the wall monitor on the two fighters of the sample stage: player 1 (facing +x)
// runs the verbs in his own process, and the test steps the frames and reads his object.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

std::function<void()> action;
s32 answer = -1;

f32 p_action() {
  action();
  return 1000.0f;
}

f32 p_wall_hit() { return 1000.0f; }

class Forces : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    answer = -1;
    for (s32 n = 0; n < 2; ++n) {
      obj[n]->pos_vel = {0.0f, 0.0f, 0.0f};
      record[n]->damage_multiplier = 1.0f;
      record[n]->charge_state = 0;
    }
  }
  void TearDown() override {
    action = nullptr;
    StanceTest::TearDown();
  }

  // Player 1 runs the action in his process at the next frame.
  void run(std::function<void()> a) {
    action = std::move(a);
    start(0, p_action);
    frame();
  }
  // His X velocity after each of `count` frames.
  std::vector<f32> x_velocities(s32 count) {
    std::vector<f32> v;
    for (s32 i = 0; i < count; ++i) {
      frame();
      v.push_back(obj[0]->pos_vel.x);
    }
    return v;
  }
  static s32 pushes(s32 pid) {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (auto* p = reinterpret_cast<rvproc*>(node->target.get()); p && p->pid == pid) ++n;
    return n;
  }
};

void expect_velocities(const std::vector<f32>& got, const std::vector<f32>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "tick " << i;
}

TEST(ForcesAngle, TheAngleWrapsToOneTurnInTwentyBitSteps) {
  constexpr f32 step = RV_TWO_PI / 1048576.0f;
  EXPECT_NEAR(wrap_velocity_angle(0.5f), 0.5f, step);
  EXPECT_NEAR(wrap_velocity_angle(RV_TWO_PI + 0.5f), 0.5f, 4 * step);
  EXPECT_NEAR(wrap_velocity_angle(-0.5f), RV_TWO_PI - 0.5f, 4 * step);
  EXPECT_LT(wrap_velocity_angle(0.5f), 0.5f + 1e-7f);  // cut toward zero, never rounded up
}

// Five ticks at full speed, then three decay ticks, then the push stops.
TEST_F(Forces, ForceForwardHoldsTheDelayThenDecaysThenStops) {
  run([] { force_forward(5, 3, 0.1f, 0.5f); });
  EXPECT_NEAR(obj[0]->pos_vel.x, 0.1f, 1e-6f);  // along his heading, +x
  EXPECT_NEAR(obj[0]->pos_vel.z, 0.0f, 1e-6f);
  EXPECT_EQ(pushes(PID_FORCE_P1), 1);
  expect_velocities(x_velocities(8), {0.1f, 0.1f, 0.1f, 0.1f, 0.05f, 0.025f, 0.0125f, 0.0f});
  EXPECT_EQ(pushes(PID_FORCE_P1), 0);
  EXPECT_EQ(item_check(&record[0]->movement), nullptr);
  // The process's context is gone with it: the fighter process's own comes back at its turn.
  EXPECT_EQ(plyr_force_pdata, nullptr);
}

TEST_F(Forces, DecayTicksOutsideOneTo59StopThePushAfterTheDelay) {
  for (s32 decay_ticks : {0, 60}) {
    SCOPED_TRACE(decay_ticks);
    run([decay_ticks] { force_away(10, decay_ticks, 0.1f, 0.5f); });
    EXPECT_NEAR(obj[0]->pos_vel.x, -0.1f, 1e-3f);  // backward
    const std::vector<f32> v = x_velocities(11);
    for (s32 i = 0; i < 9; ++i) EXPECT_NEAR(v[i], -0.1f, 1e-3f) << i;
    EXPECT_EQ(v[9], 0.0f);
    EXPECT_EQ(pushes(PID_FORCE_P1), 0);
  }
}

TEST_F(Forces, ASecondPushEndsTheFirst) {
  run([] { force_forward(20, 3, 0.1f, 0.5f); });
  item first = record[0]->movement;
  ASSERT_TRUE(item_check(&first));
  run([] { force_forward(2, 0, 0.2f, 0.5f); });
  EXPECT_EQ(pushes(PID_FORCE_P1), 1);
  EXPECT_EQ(item_check(&first), nullptr);  // destroyed; the new one is named
  EXPECT_TRUE(item_check(&record[0]->movement));
  expect_velocities(x_velocities(4), {0.2f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(pushes(PID_FORCE_P1), 0);
}

TEST_F(Forces, StopMeAndTheVelocityVerbsEndThePush) {
  for (auto verb : {+[] { stop_me(); }, +[] { myvel_my_angle_y(0.0f, 0.3f, 0.3f); }}) {
    run([] { force_forward(20, 3, 0.1f, 0.5f); });
    ASSERT_EQ(pushes(PID_FORCE_P1), 1);
    run(verb);
    EXPECT_EQ(pushes(PID_FORCE_P1), 0);
  }
  EXPECT_NEAR(obj[0]->pos_vel.x, 0.3f, 1e-6f);  // the last verb's velocity stays
}

// The offset turns the other way while the opponent is mirrored.
TEST_F(Forces, TheOffsetFollowsTheOpponentsMirroring) {
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    if (mirrored) obj[1]->frame_flags |= RVOBJ_FLIPPED;
    run([] { myvel_my_angle_y(0.5f, 1.0f, 1.0f); });
    const f32 t = RV_PI / 2 + (mirrored ? -0.5f : 0.5f);
    EXPECT_NEAR(obj[0]->pos_vel.x, std::sin(t), 1e-3f);
    EXPECT_NEAR(obj[0]->pos_vel.z, std::cos(t), 1e-3f);
    // From the other player's heading (-pi/2), the movement left alone.
    run([] { myvel_his_angle_y(0.5f, 1.0f, 2.0f); });
    const f32 h = -RV_PI / 2 + (mirrored ? -0.5f : 0.5f);
    EXPECT_NEAR(obj[0]->pos_vel.x, std::sin(h), 1e-3f);
    EXPECT_NEAR(obj[0]->pos_vel.z, 2.0f * std::cos(h), 1e-3f);
  }
}

TEST_F(Forces, AChargeUpIsRefusedWithinItsLockout) {
  struct lockout_case {
    f32 speed;
    s32 lockout;
  };
  for (const lockout_case c : {lockout_case{1.0f, 660}, lockout_case{1.2f, 550}}) {
    SCOPED_TRACE(c.lockout);
    set_game_speed(c.speed);
    record[0]->charge_state = 0;
    const s32 start = game_tick_ctr + 1;  // the tick of the action's turn
    run([] { answer = super_charge_me(); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(record[0]->charge_state, start + c.lockout);
    EXPECT_FLOAT_EQ(record[0]->boost_multiplier, 1.3f);
    EXPECT_EQ(record[0]->boost_until, start + (c.speed == 1.0f ? 60 : 50));
    EXPECT_TRUE(item_check(&record[0]->charge_obj));  // the look's scale process
    frames(c.lockout - 1);
    run([] { answer = super_charge_me(); });
    EXPECT_EQ(answer, 0);  // on the lockout's last tick
    EXPECT_EQ(record[0]->charge_state, start + c.lockout);
    run([] { answer = super_charge_me(); });
    EXPECT_EQ(answer, 1);
    reset_game_speed();
  }
}

TEST_F(Forces, DamageMultipliersAreFlooredAtOneHundredth) {
  run([] {
    adjust_his_damage_multiplier(0.001f);
    adjust_my_damage_multiplier(0.5f);
  });
  EXPECT_FLOAT_EQ(record[1]->damage_multiplier, 0.01f);
  EXPECT_FLOAT_EQ(record[0]->damage_multiplier, 0.5f);
  run([] { adjust_my_damage_multiplier(0.0f); });
  EXPECT_FLOAT_EQ(record[0]->damage_multiplier, 0.01f);
  // Player 1's process sets player 2's; player 2's sets player 1's.
  run([] { set_his_damage_multiplier(2.0f); });
  EXPECT_FLOAT_EQ(record[1]->damage_multiplier, 2.0f);
  action = [] { set_his_damage_multiplier(3.0f); };
  start(1, p_action);
  frame();
  EXPECT_FLOAT_EQ(record[0]->damage_multiplier, 3.0f);
}

TEST_F(Forces, TheWallStatesClearTheTouchAndKeepThePreviousState) {
  record[0]->state = STATE_STANCE;
  obj[0]->behaviour |= RVOBJ_WALL_TOUCH;
  run([] { wall_eligible_on(); });
  EXPECT_EQ(record[0]->state, STATE_WALL_ELIGIBLE);
  EXPECT_EQ(record[0]->previous_state, STATE_STANCE);
  EXPECT_EQ(obj[0]->behaviour & RVOBJ_WALL_TOUCH, 0);
  obj[0]->behaviour |= RVOBJ_WALL_TOUCH;
  run([] { wall_eligible_off(); });
  EXPECT_EQ(record[0]->state, STATE_HIT_GROUND);
  EXPECT_EQ(obj[0]->behaviour & RVOBJ_WALL_TOUCH, 0);
  record[0]->state = 0x1200;
  run([] { wall_eligible_off(); });
  EXPECT_EQ(record[0]->state, 0x1200);
}

// A fighter flying toward a wall is marked by the obstacle he touches and goes into the wall hit
// on the monitor's next tick; one in the ground reaction is neither marked nor sent.
TEST_F(Forces, AFighterFlyingIntoAWallGoesIntoTheWallHit) {
  hits_services.r_hit_wall = p_wall_hit;
  col_shape post;
  const RVVECTOR base = {0.0f, -1.0f, -3.0f};
  ASSERT_TRUE(build_col_shape_vertical_cylinder(&post, &base, 0.5f, 4.0f));
  constexpr u32 kPost = 250;
  ASSERT_TRUE(add_shape_to_background_obstacle_list(&post, kPost));
  create_wall_monitor();
  create_wall_monitor();  // one is enough
  EXPECT_EQ(pushes(PID_WALL_MONITOR), 1);
  for (s32 state : {STATE_HIT_GROUND, STATE_WALL_ELIGIBLE}) {
    SCOPED_TRACE(state);
    start(0, p_idle);
    frame();
    record[0]->state = state;
    const RVVECTOR from = {0.0f, obj[0]->pos.y, -2.0f};
    const RVVECTOR motion = {0.0f, 0.0f, -0.6f};
    RVVECTOR to = {0.0f, obj[0]->pos.y, -2.6f};
    repel_against_obstacle_list(&g_game_info.players[0], &from, &motion, &to, &constrain_info);
    EXPECT_GT(to.z, -2.25f);  // pushed back out of the post
    const bool flying = state == STATE_WALL_ELIGIBLE;
    EXPECT_EQ((obj[0]->behaviour & RVOBJ_WALL_TOUCH) != 0, flying);
    frame();
    EXPECT_EQ(where(0) == p_wall_hit, flying);
    EXPECT_EQ(obj[0]->behaviour & RVOBJ_WALL_TOUCH, 0);
  }
  delete_obstacle_from_background_by_id(kPost);
}

// The bit alone, as a script may set it, sends only a fighter in the wall-eligible state.
TEST_F(Forces, TheMonitorSendsOnlyAWallEligibleFighter) {
  hits_services.r_hit_wall = p_wall_hit;
  create_wall_monitor();
  for (s32 n = 0; n < 2; ++n) {
    start(n, p_idle);
    obj[n]->behaviour |= RVOBJ_WALL_TOUCH;
  }
  frame();
  record[0]->state = STATE_HIT_GROUND;
  record[1]->state = STATE_WALL_ELIGIBLE;
  frame();
  EXPECT_NE(where(0), p_wall_hit);
  EXPECT_EQ(where(1), p_wall_hit);
  EXPECT_NE(obj[0]->behaviour & RVOBJ_WALL_TOUCH, 0);
}

}  // namespace
