// finisher_run_test.cpp -- the computer finishes a dizzy human, in the sample fight run headless:
// player 1 a human (character 2) who never touches his pad, player 2 the computer (character 0).
// The human loses both rounds and stands dizzy; the computer's dizzy handler, whose finisher odds
// are open, walks into the finisher's window and performs finisher 1 on him.

#include <gtest/gtest.h>

#include <cmath>

#include "ai/drone/drone.h"
#include "ai/watcher/watcher.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/neighbours/neighbours_local.h"
#include "fight/round/round.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/math/mtrand2.h"
#include "tests/game_started.h"

namespace {

constexpr s32 HUMAN = 0, COMPUTER = 1;
constexpr s32 SECONDS = 120;  // a round under the sanitizers on a loaded machine

plyr_info_struct& info(s32 p) { return g_game_info.players[p]; }
rvpdata_plyr* record(s32 p) { return get_plyr_pdata_plyr_num(p); }
DroneAI* computer_ai() { return drone_ai_of(info(COMPUTER).obj.get()); }

bool fighting() {
  return (g_game_info.flags[0] & GI0_FIGHTING) && !(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
}

// The sample fight with a human on the first port in character 2's costume against the computer
// in character 0's, whose finisher record the finishing move reads.
f32 human_against_computer() {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  sample_stage_configure(0, false);
  standin_set_up_players(1);
  info(HUMAN).character = 2;
  info(COMPUTER).character = 0;
  g_game_info.bgnd.bgnd_row = 0;
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  return -1.0f;  // never reached from the turn: the jump ends it
}

TEST(ComputerFinisher, TheComputerWalksIntoTheWindowAndFinishesTheDizzyHuman) {
  ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
  ASSERT_TRUE(start_game_on_sample_disc());
  gamelogic_jump(JUMP_SELECT, human_against_computer);
  ASSERT_TRUE(run_game_frames_until(fighting, SECONDS));
  ASSERT_EQ(info(HUMAN).control_state, PLYR_CONTROL_HUMAN);
  ASSERT_EQ(info(COMPUTER).control_state, PLYR_CONTROL_COMPUTER);
  sgenrand(5);
  // The computer has fought seven fights since it last chose a finisher: its odds are open.
  g_endstrike_game_number = 0;
  g_game_number = 7;

  // The human is beaten in both rounds: hurt, then down.
  for (s32 round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(run_game_frames_until(
        [&] { return fighting() && g_game_info.round_number == round; }, SECONDS));
    info(HUMAN).life = 0.3f;
    info(HUMAN).life = 0.0f;
    ASSERT_TRUE(run_game_frames_until([] { return !fighting(); }, SECONDS));
  }
  ASSERT_EQ(winner, ROUND_WINNER_P2);

  // The human reels; the computer's watcher hands him to the dizzy handler, which decides once:
  // past the 80 in 100 that beat him, a finisher is open to it and due at 30 in 100, finisher 1
  // at 95 in 100.
  ASSERT_TRUE(run_game_frames_until(
      [] { return computer_ai()->victim_handler == drone_ai_victim_dizzy; }, SECONDS));
  ASSERT_EQ(record(HUMAN)->state, STATE_DIZZY);
  ASSERT_EQ(computer_ai()->dizzy_state, 0);
  const u16 rolls[] = {randu0_draw(100, 85), randu0_draw(100, 10), randu0_draw(100, 10)};
  random_script(rolls, 3);
  run_game_frames(1);
  random_script(nullptr, 0);
  EXPECT_EQ(g_endstrike_game_number, g_game_number) << "the finisher was not chosen";

  // It closes in or backs off into the window and starts finisher 1 there.
  ASSERT_TRUE(
      run_game_frames_until([] { return get_game_state() == GAME_STATE_FINISHER; }, SECONDS));
  EXPECT_EQ(g_game_info.endstrike_kind, 1);
  const endstrike_state* state = get_endstrike_state_ptr();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->performer.get(), record(COMPUTER));
  EXPECT_EQ(state->victim.get(), record(HUMAN));
  const rvobj *a = info(HUMAN).obj.get(), *b = info(COMPUTER).obj.get();
  const f32 apart_sq =
      (a->pos.x - b->pos.x) * (a->pos.x - b->pos.x) + (a->pos.z - b->pos.z) * (a->pos.z - b->pos.z);
  EXPECT_GT(apart_sq, 2.0f);
  EXPECT_LT(apart_sq, 6.0f);

  // It plays to its end and leaves the finisher's game state.
  ASSERT_TRUE(run_game_frames_until([] { return f_endstrike_finished != 0; }, SECONDS));
  EXPECT_TRUE(
      run_game_frames_until([] { return get_game_state() != GAME_STATE_FINISHER; }, SECONDS));
}

}  // namespace
