// fighter_fixture.h -- the program started once on the sample disc, and a fresh fight mode with
// both player-info records reset before each test of the fighter records and processes.
#pragma once

#include <gtest/gtest.h>

#include "fight/fighter/fighter.h"
#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "platform/dvd.h"
#include "platform/sdl/vi.h"
#include "tests/game_started.h"

class FighterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);  // a fresh mode: the pool and the globals reset
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
  }
  static inline bool started_ = false;
  service_guard services_;
};
