// loops_test.cpp -- the fight scripts' collision loops and frame stepper in a fighter process with
// a stack of its own: the tick limits, the miss registered at the end, the test height and the
// frame stepper's last frame and abort check.

#include <gtest/gtest.h>

#include "finishers/scriptutil/scriptutil.h"
#include "scene/anim/anim_block.h"
#include "scene/anim/rv_anim.h"
#include "tests/combat/states/two_fighters.h"

class FightScriptLoops : public TwoFighters {
 public:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n = 0; n < 2; ++n) {
      item_set(&r[n]->his_proc, &proc[1 - n]->hdr);
      r[n]->collision_result = 1;  // not pending: shows that the loop reset it
    }
    g_game_info.bgnd.ground_height = 0.0f;
  }
  // Runs `body` in player 1's process and counts the ticks it sleeps before it returns.
  s32 ticks_of(std::function<void()> body) {
    static bool done;
    done = false;
    as_fighter(0, [body] {
      body();
      done = true;
    });
    s32 ticks = 0;
    while (!done && ticks < 100) {
      proc[0]->sleep = 0.0f;
      rvproc_dispatch();
      ++ticks;
    }
    return ticks;
  }
};

TEST_F(FightScriptLoops, TheAreaLoopRunsItsTicksAndRegistersTheMiss) {
  for (const auto& [ticks, slept] : {std::pair{0.0f, 0}, std::pair{3.0f, 3}}) {
    r[0]->collision_result = 1;
    EXPECT_EQ(ticks_of([t = ticks] { player_area_collision_ticks(0.1f, 1.0f, 0, 0.1f, 0, t); }),
              slept);
    EXPECT_EQ(r[0]->collision_result, 0) << ticks;  // far apart: a miss
  }
}

TEST_F(FightScriptLoops, TheFlyingLoopEndsOnTheGroundOrByItsTickLimit) {
  obj[0]->pos.y = 0.2f;  // not above the land height: no tick at all
  EXPECT_EQ(ticks_of([] { flying_collision(0, 0.1f, 0.0f, 0, 0, 0.1f, 0.5f, 2.0f, 99.0f, 10.0f); }),
            0);
  EXPECT_EQ(r[0]->collision_result, 0);
  obj[0]->pos.y = 1.0f;  // hangs in the air: the limit ends it
  EXPECT_EQ(ticks_of([] { flying_collision(0, 0.1f, 0.0f, 0, 0, 0.1f, 0.5f, 2.0f, 99.0f, 4.0f); }),
            4);
  EXPECT_EQ(r[0]->collision_result, 0);
}

TEST_F(FightScriptLoops, TheFrameStepperStopsAtTheLastFrameAndAbortsBeforeStepping) {
  static struct {
    anim_script script;
    anim_channel_keyed end;
  } four = {};
  four.script.frame_count = 4;
  set_anim_script(anim[0], &four.script, 0);
  anim[0]->cur.speed = 1.0f;
  rvpdata_anim* a = anim[0];
  rvscripts_set_anim_check_flag(5, 1);
  EXPECT_EQ(ticks_of([a] { animpdata_ani_to_frame_x_with_flag_check(a, 50.0f, 5, 2); }), 0);
  EXPECT_EQ(a->cur.frame, 0.0f);
  const s32 ticks = ticks_of([a] { animpdata_ani_to_frame_x_with_flag_check(a, 50.0f, 5, 1); });
  EXPECT_EQ(a->cur.frame, a->cur.high_frame);  // stopped at the last frame
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, 4);
  rvscripts_set_anim_check_flag(0, 0);
}
