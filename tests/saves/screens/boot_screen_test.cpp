// boot_screen_test.cpp -- the memory-card boot screen run by the started game on the sample disc:
// its process from the entry to the jump into the attract loop, drawn headless against a
// reference picture, confirmed with A, and left by its time-out.

#include <gtest/gtest.h>

#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "kernel/proc/rv_services.h"
#include "platform/sdl/ax.h"
#include "saves/screens/screens.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

f32 fake_atm_loop() { return 1000.0f; }

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class BootScreen : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    round_services.p_atm_loop = fake_atm_loop;
    boot_space_check_done = 1;
  }

  static void Frames(s32 n, bool drawn = false) { run_game_frames(n, drawn); }
  // Frames until the attract loop runs; false after `limit`.
  static bool UntilAttract(s32 limit) {
    for (s32 i = 0; i < limit; ++i) {
      if (top_level_entry() == &fake_atm_loop) return true;
      Frames(1);
    }
    return top_level_entry() == &fake_atm_loop;
  }

  service_guard services_;
};

// The panes of both slots (slot A holds the card made at start, which lacks no space; slot B is
// empty), then the confirmation.
TEST_F(BootScreen, ThePanesShowBothSlotsAndAConfirmsIntoTheAttractLoop) {
  gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
  Frames(30, true);
  gxtest::expect_ref("boot_screen", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
  EXPECT_EQ(ppwls_input_done, 0);
  set_ppwls_input_done();  // what A does through action 8006
  EXPECT_TRUE(UntilAttract(200));
}

TEST_F(BootScreen, WithoutInputTheTimeOutEndsItAfterSixHundredTicks) {
  gamelogic_jump(JUMP_MENUS, p_player_profile_boot_screen_entry_point);
  Frames(500);
  EXPECT_NE(top_level_entry(), &fake_atm_loop);
  EXPECT_TRUE(UntilAttract(300));
}

}  // namespace
