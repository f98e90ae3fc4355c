// minelift_test.cpp -- the mine lift's launch on a fighter of the stance tests, in his own fighter
// process: the animation's speed and the horizontal velocity chosen from the flight time, and the
// landing on the target as the animation reaches its frame.

#include <cmath>

#include "arenas/setpieces/setpieces.h"
#include "combat/roundend/roundend.h"
#include "fight/game/game_info.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

anim_script* g_anim = nullptr;
RVVECTOR g_target;
s32 g_margin = 0;
bool g_landed = false;
f32 g_frame_at_landing = 0.0f;

f32 p_lift() {
  deep_quarry_ani_to_point(g_anim, 5.0f, 1.0f, 45.0f, 0, 0.2f, -0.02f, 1.0f,
                           s32(addr_to_word(&g_target)), g_margin);
  g_landed = true;
  g_frame_at_landing = plyr_anim_pdata ? plyr_anim_pdata->cur.frame : -1.0f;
  return 1000.0f;
}

class MineLift : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    g_anim = move;  // 61 frames
    g_landed = false;
    on_the_lift();
  }
  // Standing on the lift a unit above his landing, held there until the launch.
  void on_the_lift() {
    obj[0]->behaviour &= u8(~(RVOBJ_GROUNDED | RVOBJ_PULL_DOWN));
    obj[0]->motion &= u8(~RVOBJ_GRAVITY);
    obj[0]->pos_vel = {0.0f, 0.0f, 0.0f};
    obj[0]->pos = {-1.0f, obj[0]->ground_y + 1.0f + LAUNCH_FEET_OFFSET, 0.0f};
  }
  // Frames until the launch (at most 30).
  void launch() {
    start(0, p_lift);
    for (int n = 0; n < 30 && !(obj[0]->motion & RVOBJ_GRAVITY); ++n) frame();
    ASSERT_TRUE(obj[0]->motion & RVOBJ_GRAVITY);
  }
  // Frames until he lands (at most 200).
  void fly() {
    for (int n = 0; n < 200 && !g_landed; ++n) frame();
    ASSERT_TRUE(g_landed);
  }
};

TEST_F(MineLift, AtMarginZeroTheFighterLandsOnTheTargetAsHisAnimationEnds) {
  g_target = {3.0f, 0.0f, 2.0f};
  g_margin = 0;
  launch();
  // A unit up at 0.2 under -0.02: 10 + 10 sqrt 2 ticks in the air.
  const f32 t = 10.0f + 10.0f * std::sqrt(2.0f);
  EXPECT_NEAR(anim[0]->cur.speed, 40.0f / t, 1e-3f);
  EXPECT_NEAR(obj[0]->pos_vel.x, 4.0f / t, 1e-4f);
  EXPECT_NEAR(obj[0]->pos_vel.z, 2.0f / t, 1e-4f);
  EXPECT_FALSE(obj[0]->behaviour & RVOBJ_PULL_DOWN);  // not held to the floor in the air
  fly();
  EXPECT_NEAR(obj[0]->pos.x, 3.0f, 0.05f);
  EXPECT_NEAR(obj[0]->pos.z, 2.0f, 0.05f);
  EXPECT_NEAR(g_frame_at_landing, 45.0f, 2.1f);
  EXPECT_TRUE(obj[0]->behaviour & RVOBJ_PULL_DOWN);
  EXPECT_EQ(obj[0]->pos_vel.x, 0.0f);  // landed: he stops there
}

TEST_F(MineLift, AMarginFinishesTheAnimationAndTheTravelThatManyTicksEarly) {
  g_target = {3.0f, 0.0f, 0.0f};
  g_margin = 10;
  launch();
  const f32 n = 10.0f * std::sqrt(2.0f);  // the flight less 10 ticks
  EXPECT_NEAR(anim[0]->cur.speed, 40.0f / n, 1e-3f);
  EXPECT_NEAR(obj[0]->pos_vel.x, 4.0f / n, 1e-4f);
  fly();
  EXPECT_NEAR(obj[0]->pos.x, 3.0f, 0.05f);  // there early, and he stays
  // A margin beyond the flight still plays over one tick at least.
  g_margin = 100;
  g_landed = false;
  on_the_lift();
  launch();
  EXPECT_NEAR(anim[0]->cur.speed, 40.0f, 1e-3f);
}

}  // namespace
