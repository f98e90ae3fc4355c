// drone_fixture.h -- the two fighters of the started program with both computer opponent records
// cleared and driving them, the random draws scripted by the test, the game state and mode of play
// chosen per test, an opponent's object that can be hidden, and the sounds requested.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ai/drone/drone.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "tests/combat/states/two_fighters.h"

// The sounds requested since the list was last cleared (snd_req is caught at link time).
std::vector<s32>& requested_sounds();

class DroneTest : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    g_DroneAI1 = {};
    g_DroneAI2 = {};
    g_DroneAI1.fighter = r[0];
    g_DroneAI2.fighter = r[1];
    g_DroneOverrideInfo = {1.0f, 0};
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    reset_game_state();
    push_game_state(GAME_STATE_FIGHT);
    g_game_info.round_number = 2;
    requested_sounds().clear();
  }
  void TearDown() override {
    random_script(nullptr, 0);
    TwoFighters::TearDown();
  }

  // The next draws of randu0 give these results (each for its own n).
  struct draw {
    u32 n, k;
  };
  static void draws(const std::vector<draw>& list) {
    std::vector<u16> values;
    for (const draw& d : list) values.push_back(randu0_draw(d.n, d.k));
    random_script(values.data(), u32(values.size()));
  }
  static void attract_demo() { push_game_state(GAME_STATE_ATTRACT); }
  void hide_him(s32 n) { obj[n ^ 1]->frame_flags |= RVOBJ_HIDDEN; }
};
