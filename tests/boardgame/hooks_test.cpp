// hooks_test.cpp -- the board game's hooks called from the fight's own round start and round end,
// on the two fighters of the stance tests with the board's entries installed as the program
// installs them: a capture fight's fighters get their pieces' combo breakers, a beaten leader is
// left standing dizzy and the winner's automatic finisher starts, a beaten plain piece falls dead.

#include <string>
#include <utility>
#include <vector>

#include "boardgame/boardgame.h"
#include "combat/buttons/buttons.h"
#include "combat/cmds/cmds.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

template <void (*Verb)()>
f32 p_run() {
  Verb();
  return 1000.0f;
}

s32 stays_down = -1;
void ask_stay_down() { stays_down = stay_down_check(); }

class BoardHooks : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    boardgame_install();
    for (s32 i : {SHARED_ANI_VICTORY_TURN, SHARED_ANI_FALL, SHARED_ANI_DIZZY}) {
      saved_.push_back({i, shared_ani[i]});
      shared_ani[i] = animation(60);
    }
    for (s32 n = 0; n < 2; ++n) {
      record[n]->char_record = &characters_[n];
      record[n]->life_raise_factor = 1.0f;
      g_game_info.players[n].life = 1.0f;
    }
    combat_cmds_services.wall_eligible_off = [] {};
    combat_cmds_services.force_away = [](s32, s32, f32, f32) {};
    round_services.endstrike_record_ready = [](rvpdata_plyr*, s32) { return 1; };
    saved_mode_ = get_mode_of_play();
    set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
    board_game_save_data = {};
    f_endstrike_finished = f_endstrike_was_done = f_endstrike_available = 0;
    round_winner = winner = 0;
  }
  void TearDown() override {
    for (const auto& [i, a] : saved_) shared_ani[i] = a;
    set_mode_of_play(saved_mode_);
    g_game_info.flags[0] &= u8(~(GI0_ROUND_OVER | GI0_FIGHTING));
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    f_endstrike_finished = f_endstrike_was_done = f_endstrike_available = 0;
    round_winner = winner = 0;
    board_game_save_data = {};
    StanceTest::TearDown();
  }

  // The snapshot's fight word: side 0's and side 1's class, a class 5 piece being a leader.
  static void fight_between(u32 class_0, u32 class_1) {
    board_game_save_data.fight_word =
        (u32(class_0 == 5) << 31) | (class_0 << 23) | (u32(class_1 == 5) << 22) | (class_1 << 14);
  }
  // The capture fight decided for player `w` (0 or 1), the loser at no life.
  void decided_for(s32 w) {
    g_game_info.flags[0] |= GI0_ROUND_OVER;
    g_game_info.flags[1] |= GI1_MATCH_DECIDED;
    round_winner = winner = w == 0 ? ROUND_WINNER_P1 : ROUND_WINNER_P2;
    g_game_info.players[1 - w].life = 0.0f;
  }

  character_record characters_[2] = {};
  std::vector<std::pair<s32, addr32<anim_script>>> saved_;
  s32 saved_mode_ = 0;
};

// Each fighter's round starts with the breakers of its own side's piece class; outside a capture
// fight, with the usual three.
TEST_F(BoardHooks, TheRoundStartGivesEachFighterItsPiecesBreakers) {
  struct row {
    u32 c0, c1;
    s32 mode, want0, want1;
  } rows[] = {
      {5, 1, MODE_OF_PLAY_BOARD_GAME_FIGHT, 3, 2},
      {0, 2, MODE_OF_PLAY_BOARD_GAME_FIGHT, 1, 2},
      {4, 3, MODE_OF_PLAY_BOARD_GAME_FIGHT, 1, 1},
      {0, 0, MODE_OF_PLAY_VERSUS, ROUND_COMBO_BREAKERS, ROUND_COMBO_BREAKERS},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.c0 << " " << r.c1 << " mode " << r.mode);
    set_mode_of_play(r.mode);
    fight_between(r.c0, r.c1);
    for (s32 n = 0; n < 2; ++n) {
      record[n]->combo_breakers_left = 9;
      start(n, p_run<player_initialize_chores>);
    }
    frames(1);
    EXPECT_EQ(record[0]->combo_breakers_left, r.want0);
    EXPECT_EQ(record[1]->combo_breakers_left, r.want1);
  }
}

// The round's end of a decided capture fight: a beaten plain piece falls dead; a beaten leader
// stands dizzy, and once he is, the board's finisher check hands the winner the finishing move.
TEST_F(BoardHooks, ABeatenLeaderStandsDizzyForTheWinnersFinisher) {
  fight_between(0, 2);
  decided_for(1);
  start(0, p_run<end_of_round_check>);
  frames(2);
  EXPECT_EQ(where(0), fall_dead);
  // Dead without a finisher to come, he may still get up: the board never keeps him down.
  record[0]->state = 0;
  start(0, p_run<ask_stay_down>);
  frames(1);
  EXPECT_EQ(stays_down, 0);

  fight_between(5, 2);
  decided_for(1);
  start(0, p_run<end_of_round_check>);
  frames(2);
  EXPECT_EQ(where(0), dizzy);
  for (s32 n = 0; n < 120 && record[0]->state != STATE_DIZZY; ++n) frame();
  ASSERT_EQ(record[0]->state, STATE_DIZZY);

  f_endstrike_available = 1;
  EXPECT_EQ(rv_chess_check_for_endstrike(), 1);
  EXPECT_EQ(f_endstrike_finished, 0);
  s32 waited = 0;
  while (where(1) != do_my_endstrike && waited < 200) {
    frame();
    ++waited;
  }
  EXPECT_EQ(where(1), do_my_endstrike);
  EXPECT_GE(waited, 80);  // after the board's pause
}

}  // namespace
