// props_test.cpp -- the processes of finisher props on bare objects, stepped frame by frame: the
// fake bone matcher's blend at 60 and 50 Hz and its refusal of a missing bone, the ground bounce's
// sounds and resting height, the scale over time and the position follower.

#include <gtest/gtest.h>

#include <vector>

#include "finishers/endstrike/endstrike.h"
#include "tests/fight/fighter/fighter_fixture.h"
#include "tests/finishers/endstrike/recorded_sounds.h"

namespace {

class Props : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    reset_game_speed();
    g_game_info.bgnd.ground_height = 0.0f;
  }
  void TearDown() override { reset_game_speed(); }

  rvobj* object(f32 x) {
    rvobj* o = get_rvobj_frame(0x7001, nullptr);
    EXPECT_TRUE(o);
    o->pos = {x, 0.0f, 0.0f};
    update_rvobj(o);
    return o;
  }
  static void step() { rvproc_dispatch(); }
};

TEST_F(Props, FakeBoneMatcherBlendsInOverItsTicks) {
  struct run {
    f32 game_speed;
    std::vector<f32> xs;  // the moved object's x after each tick, the target at x 10
  };
  const run runs[] = {
      {1.0f, {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 10.0f}},
      {1.2f, {0.0f, 1.44f, 2.88f, 4.32f}},
  };
  for (const run& r : runs) {
    set_game_speed(r.game_speed);
    rvobj* moved = object(0.0f);
    rvobj* target = object(10.0f);
    fake_bone_matcher* m =
        es_fake_bone_matcher(moved, target, -1, nullptr, nullptr, nullptr, 0, 10.0f);
    ASSERT_TRUE(m);
    rvproc* process = get_fake_bone_matcher_proc(m);
    ASSERT_TRUE(process);
    for (size_t t = 0; t < r.xs.size(); ++t) {
      step();
      EXPECT_NEAR(moved->pos.x, r.xs[t], 1e-4f) << "tick " << t << " at speed " << r.game_speed;
    }
    destroy_rvobj(target);
    step();  // the target gone: the matcher destroys what it moves and dies
    EXPECT_FALSE(rvproc_lives(process));
    EXPECT_EQ(rv_read_instance(as_rvhdr(moved)), 0u);
  }
}

TEST_F(Props, FakeBoneMatcherRefusesAMissingBone) {
  rvobj* moved = object(0.0f);
  rvobj* target = object(10.0f);
  EXPECT_EQ(es_fake_bone_matcher(moved, target, 3, nullptr, nullptr, nullptr, 1, 0.0f), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_FAKE_BONE_MATCHER), nullptr);
  EXPECT_NE(rv_read_instance(as_rvhdr(moved)), 0u);
}

TEST_F(Props, GroundBounceSoundsAndRestingHeight) {
  rvobj* o = object(0.0f);
  const RVVECTOR falling = {0.0f, -1.0f, 0.0f};
  obj_grnd_bounce(o, &falling, 0.0f, 0.5f, 3, 0.5f);
  requested_sounds.clear();
  // Each landing: the sound, and the fall turned upward scaled by the bounces left and the factor.
  const f32 rebound[] = {1.5f, 1.0f, 0.5f};
  for (f32 up : rebound) {
    o->pos.y = 0.4f;
    o->pos_vel.y = -1.0f;
    step();
    EXPECT_FLOAT_EQ(o->pos_vel.y, up);
  }
  ASSERT_EQ(requested_sounds.size(), 3u);
  EXPECT_TRUE(requested_sounds[0] == SND_BOUNCE_A || requested_sounds[0] == SND_BOUNCE_B);
  EXPECT_EQ(requested_sounds[1], SND_BOUNCE_LAST);
  EXPECT_EQ(requested_sounds[2], SND_BOUNCE_LAST);
  o->pos.y = 0.2f;
  o->pos_vel.y = -1.0f;
  step();  // the fourth landing: at rest on the landing height
  EXPECT_EQ(requested_sounds.size(), 3u);
  EXPECT_FLOAT_EQ(o->pos.y, 0.5f);
  EXPECT_EQ(o->motion & (RVOBJ_POS_VEL | RVOBJ_GRAVITY | RVOBJ_ANG_VEL), 0);
  EXPECT_NE(o->behaviour & RVOBJ_GROUNDED, 0);
  EXPECT_EQ(find_rvproc_pid(PID_GRND_BOUNCE), nullptr);
  // Rising or above the floor: nothing happens.
  obj_grnd_bounce(o, &falling, 0.0f, 0.5f, 3, 0.5f);
  o->pos.y = 2.0f;
  step();
  EXPECT_EQ(requested_sounds.size(), 3u);
}

TEST_F(Props, ScaleOverTime) {
  rvobj* o = object(0.0f);
  const RVVECTOR one = {1.0f, 1.0f, 1.0f}, step_up = {0.4f, 0.0f, -0.4f};
  start_obj_scalar_proc(o, &one, &one, &step_up);
  step();
  EXPECT_EQ(find_rvproc_pid(PID_OBJ_SCALAR), nullptr);

  const RVVECTOR target = {2.0f, 1.0f, 0.0f};
  start_obj_scalar_proc(o, &one, &target, &step_up);
  const RVVECTOR expected[] = {{1.4f, 1.0f, 0.6f}, {1.8f, 1.0f, 0.2f}, {2.0f, 1.0f, 0.0f}};
  for (const RVVECTOR& e : expected) {
    step();
    EXPECT_NEAR(o->scale.x, e.x, 1e-5f);
    EXPECT_NEAR(o->scale.y, e.y, 1e-5f);
    EXPECT_NEAR(o->scale.z, e.z, 1e-5f);
  }
  EXPECT_NE(find_rvproc_pid(PID_OBJ_SCALAR), nullptr);
  step();  // nothing differs any more
  EXPECT_EQ(find_rvproc_pid(PID_OBJ_SCALAR), nullptr);
}

TEST_F(Props, PositionFollowerClosesTheGapAtItsRate) {
  rvobj* leader = object(8.0f);
  rvobj* follower = object(0.0f);
  obj_match_obj_pos(leader, follower, 0.5f, 0);
  for (f32 x : {4.0f, 6.0f, 7.0f}) {
    step();
    EXPECT_FLOAT_EQ(follower->pos.x, x);
  }
  destroy_rvobj(leader);
  step();
  EXPECT_EQ(find_rvproc_pid(PID_OBJ_POS_MATCHER), nullptr);

  rvobj* snap = object(3.0f);
  obj_match_obj_pos(snap, follower, 1.0f, 1);
  EXPECT_FLOAT_EQ(follower->pos.x, 3.0f);
}

}  // namespace
