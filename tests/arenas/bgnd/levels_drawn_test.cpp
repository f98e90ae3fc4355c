// levels_drawn_test.cpp -- the program's sample fight on the sample arena at the start of its
// first round, drawn headless on each of the arena's two levels against reference pictures. A
// test hook puts the fight on the level: it swaps to it as soon as the arena has loaded, so that
// the fighters are placed at its start places, and the round set-up's swap to level 0 goes to it
// instead. The program runs as a run meant to repeat, started with a seed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "arenas/bgnd/bgnd.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/round/round.h"
#include "kernel/proc/services.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

s32 level_wanted = 0;

s32 load_on_level(s32 row) {
  const s32 loaded = load_background(row);
  if (loaded && level_wanted) bgnd_swap_level(level_wanted);
  return loaded;
}

bool fighting() { return (g_game_info.flags[0] & GI0_FIGHTING) != 0; }

// Frames of the game's logic until the round's fight starts, for a minute of wall time at most.
bool until_fighting() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fighting() && game_exit_status() < 0 && std::chrono::steady_clock::now() < deadline)
    game_frame_logic();
  return fighting();
}

class ArenaLevels : public GameOnSampleDisc, public testing::WithParamInterface<s32> {
 protected:
  void SetUp() override { ASSERT_TRUE(started_); }
  void TearDown() override { level_wanted = 0; }
  service_guard services_;  // the hooks go with the test
};

TEST_P(ArenaLevels, TheRoundStartsOnTheLevelAsDrawn) {
  level_wanted = GetParam();
  gamelogic_services.load_background = load_on_level;
  round_services.bgnd_swap_level = [](s32) { bgnd_swap_level(level_wanted); };
  gamelogic_jump(JUMP_SELECT, standin_sample_fight);
  ASSERT_TRUE(until_fighting());
  EXPECT_EQ(g_game_info.bgnd.bgnd_level_num, u32(level_wanted));
  const bgnd_level_row* level = bgnd_level();
  ASSERT_NE(level, nullptr);
  EXPECT_FLOAT_EQ(g_game_info.bgnd.ground_height, level->ground_height);
  // Both fighters stand at the level's start places on its floor (their origin at the hips).
  for (s32 p = 0; p < 2; ++p) {
    const rvobj* obj = g_game_info.players[p].obj.get();
    ASSERT_NE(obj, nullptr);
    EXPECT_NEAR(obj->pos.z, level->start[p].pos.z, 0.5f) << p;
    EXPECT_GT(obj->pos.y, level->ground_height) << p;
    EXPECT_LT(obj->pos.y, level->ground_height + 1.5f) << p;
  }
  // The camera put where it frames the fighters on the level, as a level change does, and the
  // frame drawn twice as it stands, without a further tick of the fight.
  pos_cam_for_current_level();
  game_frame_render();
  game_frame_render();
  gxtest::expect_ref("arena_round_start_level_" + std::to_string(level_wanted),
                     gxtest::read_scaled(0, 0, 640, 480, 4), 160, 120, 8);
}

INSTANTIATE_TEST_SUITE_P(BothLevels, ArenaLevels, testing::Values(0, 1));

}  // namespace

// The program runs as a run meant to repeat, started with a seed.
int main(int argc, char** argv) { return run_tests_in_seeded_program(argc, argv, "52"); }
