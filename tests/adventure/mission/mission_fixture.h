// mission_fixture.h -- a fake fight runtime for the mission's rules and flow: two fighter records
// on the game record's players (player 0 the human), a live round with 60 seconds on the clock in
// an adventure fight, a fresh mission record, the mission script's functions recorded instead of
// run, the sounds recorded (snd_req wrapped at link time).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/services.h"
#include "saves/card/memcard.h"

extern std::vector<s32> recorded_sounds;

class MissionFixture : public testing::Test {
 protected:
  void SetUp() override {
    game_heaps_init();
    std::memset(&p1_profile, 0, sizeof p1_profile);
    p1_profile_tarvel = &p1_profile.tarvel;
    rv_services.mode_of_play = &mode_;
    mode_ = MODE_OF_PLAY_ADVENTURE_FIGHT;
    g_game_info = {};
    static rvpdata_plyr records[2];
    for (s32 p = 0; p < 2; ++p) {
      records[p] = {};
      records[p].plyr_num = p;
      plyr_info_struct& info = g_game_info.players[p];
      info.plyr_num = p;
      info.life = info.start_life = 1.0f;
      info.pdata = &records[p];
      records[p].plyr_info = &info;
      fighter[p] = &records[p];
    }
    g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
    g_game_info.flags[0] = GI0_FIGHTING;
    g_game_info.round_clock = 60;
    g_game_info.round_number = 1;
    round_winner = 0;
    airborne_[0] = airborne_[1] = 0;
    self = this;
    mission_fight.airborne = [](s32 p) { return self->airborne_[p]; };
    mission_fight.reset_fight = [](s32 full) { self->resets.push_back(full); };
    mission_fight.right_of_other = [](s32 p) { return self->right_[p]; };
    mission_fight.redraw_medals = [] { self->results_shown.push_back('m'); };
    mission_fight.win_effect = [] { self->results_shown.push_back('w'); };
    mission_script_runner = [](s32 fn) {
      self->ran.push_back(fn);
      if (self->script_function) self->script_function(fn);
    };
    recorded_sounds.clear();
    text_window_state = 0;
    m = trial_game_init_record();
    ASSERT_NE(m, nullptr);
  }
  void TearDown() override {
    if (mission_state) rvhdr_destroy(as_rvhdr(mission_state));
    cleanup_mission_state();
  }
  // The script's set-up: a condition of the given kind and target.
  void conditions(std::initializer_list<std::array<s32, 3>> rows) {
    m->trial_type = TRIAL_CONDITIONS;
    for (const auto& r : rows) trial_add_success_condition(r[0], r[1], r[2]);
  }

  static inline MissionFixture* self = nullptr;
  service_guard guard_;
  s32 mode_ = 0;
  s32 airborne_[2] = {};
  s32 right_[2] = {};
  rvpdata_plyr* fighter[2] = {};
  mission_state_t* m = nullptr;
  std::vector<s32> ran;       // mission-script functions run, in order
  std::vector<s32> resets;    // fight resets between rounds: 1 full, 0 plain
  std::string results_shown;  // the fight's result shown: 'm' medals redrawn, 'w' the win effect
  std::function<void(s32)> script_function;
};
