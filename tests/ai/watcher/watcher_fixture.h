// watcher_fixture.h -- player 2's fighter driven by the computer, with an auxiliary process of
// his own that runs one watcher tick each time the test asks, the defence's steps and the actions
// replaced by recorders, and his opponent standing still.
#pragma once

#include <string>
#include <vector>

#include "ai/watcher/watcher.h"
#include "combat/buttons/buttons.h"
#include "tests/ai/drone/drone_fixture.h"

class WatcherTest : public DroneTest {
 protected:
  void SetUp() override {
    DroneTest::SetUp();
    if (HasFatalFailure()) return;
    calls.clear();
    r[1]->computer_controlled = 1;
    g_game_info.players[0].life = g_game_info.players[1].life = 1.0f;
    g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
    aux = create_rvproc(8, get_rvproc_nostack(nullptr), PID_PLYR_AUX_PROC + 1, one_tick,
                        as_rvhdr(r[1]));
    ASSERT_TRUE(aux);
    aux->wake_hook = pw_plyr_hook;
    aux->sleep_hook = ps_plyr_hook;
    item_set(&r[1]->aux_proc, as_rvhdr(aux));
    g_game_info.players[1].proc = proc[1];
    g_game_info.players[0].proc = proc[0];
    exit_plyr_proc();
    // Recorders in the defence's and the actions' places.
    watcher_services.drone_ai_check_for_special_move_reaction = [](DroneAI*) {
      calls.push_back("special reaction");
      return 0;
    };
    watcher_services.drone_ai_check_for_normal_blocking = [](DroneAI*) {
      calls.push_back("normal blocking");
      return 0;
    };
  }
  void TearDown() override {
    if (plyr_pdata) exit_plyr_proc();
    DroneTest::TearDown();
  }
  // One watcher tick of player 2 in his auxiliary process; its sleep.
  f32 tick() {
    if (plyr_pdata) exit_plyr_proc();
    aux->sleep = 0.0f;
    rvproc_dispatch();
    return slept;
  }
  // The distance and life the perception would find are marked so that a tick that ran it shows.
  DroneAI& ai() { return g_DroneAI2; }
  // Both fighters facing each other 2 apart, player 2 current, at skill 4 on ladder level 3 with
  // full life and the given difficulty option.
  void FaceOffAtSkill4(s32 option_difficulty) {
    for (s32 n = 0; n < 2; ++n) {
      become(n);
      face_opponent_now();
    }
    become(1);
    ai().distance_sq = 4.0f;
    ai().skill = 4;
    ai().ladder_level = 3;
    ai().option_difficulty = option_difficulty;
    ai().my_life = 1.0f;
  }

  // The draws of an attack decision that attacks at once and takes the pop-up's row.
  static void pop_up_attack_draws() {
    draws({{100, 0},
           {10, 0},
           {1000, 999},  // the attack roll, forced
           {100, 0},
           {2, 0},
           {100, 99},  // no combo
           {100, 0},
           {2, 0},
           {100, 0},  // the pop-up
           {100, 0},
           {3, 0},
           {100, 99},  // no special
           {100, 99},  // no low preference
           {1, 0}});   // the row
  }

  service_guard guard;
  rvproc* aux = nullptr;
  static inline f32 slept = -1.0f;
  static inline std::vector<std::string> calls;

 private:
  static f32 one_tick() {
    slept = drone_ai_watcher();
    return 1000.0f;
  }
};
