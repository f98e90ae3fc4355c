// stream_test.cpp -- the command stream played by the watcher (waits at either television rate,
// conditions, the end of the stream) and the answers the move scripts get from it.

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "tests/ai/watcher/watcher_fixture.h"

namespace {

class Stream : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    if (HasFatalFailure()) return;
    ai().first_lock_pending = 0;
    ai().next_decision_tick = 0xFFFFFFFFu;
    ai().skill_refresh_tick = u32(exec_tick_ctr);
    for (s32 n = 0; n < 2; ++n) {
      become(n);
      face_opponent_now();
    }
    exit_plyr_proc();
  }
  void play(const s32* row) {
    ai().cmd_row = row;
    ai().cmd_index = 0;
    ai().cmd_wait = 0.0f;
  }
  // The ticks until the stream moves on from the word at `index`.
  s32 ticks_past(s32 index) {
    for (s32 n = 1; n <= 100; ++n) {
      tick();
      if (ai().cmd_index != index) return n;
    }
    return -1;
  }
};

TEST_F(Stream, WaitWordHoldsTheStreamByGameSpeed) {
  static const s32 row[CMD_ROW_WORDS] = {s32(CMD_WAIT | 30), s32(CMD_WAIT | 4), s32(CMD_WAIT | 1),
                                         -1};
  struct {
    f32 speed;
    s32 ticks;
  } const cases[] = {{1.0f, 30}, {1.2f, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    set_game_speed(c.speed);
    play(row);
    tick();  // the first wait word
    EXPECT_EQ(ai().cmd_wait, 30.0f);
    EXPECT_EQ(ai().cmd_index, 1);
    EXPECT_EQ(ticks_past(1), c.ticks);
    EXPECT_EQ(ai().cmd_wait, 4.0f) << "the second wait word played";
  }
  reset_game_speed();
}

TEST_F(Stream, CharacterMarkAfterTheFirstWordEndsTheStream) {
  static const s32 row[CMD_ROW_WORDS] = {s32(CMD_NEEDS_MOVE | 9), s32(CMD_CHARACTER | 3),
                                         s32(CMD_WAIT | 4), -1};
  play(row);
  EXPECT_EQ(tick(), 1.0f);
  EXPECT_EQ(ai().cmd_needs_move, 9);
  EXPECT_EQ(ai().cmd_index, 1);
  tick();
  EXPECT_EQ(ai().cmd_row, nullptr);
  EXPECT_EQ(ai().cmd_needs_move, 0);
}

// A button word without a style table to name its move still starts the scripted attack (which
// only blends to the stance) and moves the stream on; the tick ends there.
TEST_F(Stream, AButtonWordWithoutAStyleTableStartsAnEmptyAttack) {
  static const s32 row[CMD_ROW_WORDS] = {7, s32(CMD_WAIT | 4), -1};
  ai().skill = 8;
  ai().option_difficulty = 4;
  ai().ladder_level = 5;
  ai().my_life = 1.0f;
  ai().distance_sq = 4.0f;
  ai().air_follow_up_done = 1;
  ai().chosen_move = reinterpret_cast<const drone_move_entry*>(row);
  play(row);
  draws({{100, 50}, {100, 50}});  // the chain goes on: its roll and the bail
  EXPECT_EQ(tick(), 1.0f);
  EXPECT_EQ(proc[1]->entry.get(), drone_ai_scripted_attack);
  EXPECT_EQ(ai().busy, 1);
  EXPECT_EQ(ai().chosen_move, nullptr);
  EXPECT_EQ(ai().cmd_row, row);
  EXPECT_EQ(ai().cmd_index, 1);
}

TEST_F(Stream, OnlyTheAuxiliaryProcessesPlayIt) {
  static const s32 row[CMD_ROW_WORDS] = {s32(CMD_WAIT | 4), -1};
  play(row);
  become(1);  // the test's own process, not an auxiliary one
  EXPECT_EQ(drone_ai_process_scripted_cmd(), 0);
  EXPECT_EQ(ai().cmd_row, nullptr);
}

TEST_F(Stream, SixteenthWordEndsIt) {
  static s32 row[CMD_ROW_WORDS];
  for (s32& w : row) w = s32(CMD_NEEDS_MOVE | 1);
  play(row);
  become(1);
  for (s32 n = 0; n < CMD_ROW_WORDS - 1; ++n) advance_cur_cmd_idx();
  EXPECT_EQ(ai().cmd_index, CMD_ROW_WORDS - 1);
  advance_cur_cmd_idx();
  EXPECT_EQ(ai().cmd_row, nullptr);
}

// ---- The answers to the move scripts ------------------------------------------------------------

class Buttons : public Stream {
 protected:
  void SetUp() override {
    Stream::SetUp();
    if (HasFatalFailure()) return;
    ai().skill = 8;
    ai().option_difficulty = 4;
    ai().ladder_level = 5;
    ai().my_life = 1.0f;
    ai().distance_sq = 4.0f;
    become(1);
  }
};

// Word 7: slot 1 (logical button 4) with stick state 2 (down).
const s32 kButtonRow[CMD_ROW_WORDS] = {7, s32(CMD_WAIT | 3), -1};

TEST_F(Buttons, ButtonAndDirectionOfTheCurrentWord) {
  struct {
    s32 button, direction;
    s32 answer;
  } const cases[] = {{4, 2, 1}, {4, 0, 0}, {7, 2, 0}, {8, 2, 0}, {3, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button * 10 + c.direction);
    play(kButtonRow);
    draws({{100, 50}, {100, 50}, {100, 50}, {100, 50}});  // continue: roll, bail, twice
    EXPECT_EQ(was_button_and_direction(c.button, c.direction), c.answer);
    EXPECT_EQ(ai().cmd_row, kButtonRow) << "an unanswered question leaves the stream";
    EXPECT_EQ(ai().cmd_index, c.answer);
  }
}

TEST_F(Buttons, ButtonEightNeverMatches) {
  static const s32 row[CMD_ROW_WORDS] = {0, 5, 10, 15, 20, -1};
  for (s32 index = 0; index < 5; ++index) {
    play(row);
    ai().cmd_index = index;
    EXPECT_EQ(drone_ai_check_button_press(8), 0);
    EXPECT_EQ(ai().cmd_row, row);
    EXPECT_EQ(ai().cmd_index, index);
  }
}

TEST_F(Buttons, ContinueComboBySkill) {
  // Skill 8 at option 4: on but for the 5 % bail.
  draws({{100, 99}, {100, 5}});
  EXPECT_EQ(drone_ai_check_continue_combo(), 1);
  draws({{100, 0}, {100, 4}});
  EXPECT_EQ(drone_ai_check_continue_combo(), 0);
  // Skill 0: never, whatever the rolls.
  ai().skill = 0;
  for (const u32 roll : {0u, 50u, 99u}) {
    draws({{100, roll}, {100, 99}});
    EXPECT_EQ(drone_ai_check_continue_combo(), 0);
  }
  // Skill 3 below option 4: roll below 80.
  ai().skill = 3;
  ai().option_difficulty = 2;
  draws({{100, 79}, {100, 5}});
  EXPECT_EQ(drone_ai_check_continue_combo(), 1);
  draws({{100, 80}, {100, 5}});
  EXPECT_EQ(drone_ai_check_continue_combo(), 0);
  // Far apart, the break-out's roll below its likelihood + 30 stops the chain.
  ai().skill = 8;
  ai().option_difficulty = 4;
  ai().distance_sq = 6.0f;
  draws({{100, 0}, {100, 0}});
  EXPECT_EQ(drone_ai_check_continue_combo(), 0);
}

TEST_F(Buttons, SwitchingToTheStyleOfTheCurrentWord) {
  static const s32 row[CMD_ROW_WORDS] = {s32(CMD_CHANGE_STYLE | 12), -1};
  play(row);
  ai().super_combo_in_progress = 1;
  EXPECT_EQ(drone_ai_check_switching_to(11), 0);
  EXPECT_EQ(ai().super_combo_in_progress, 1);
  EXPECT_EQ(drone_ai_check_switching_to(12), 1);
  EXPECT_EQ(ai().super_combo_in_progress, 0);
  EXPECT_EQ(ai().cmd_row, nullptr) << "moved on to the -1 word";
  play(row);
  g_DroneOverrideInfo.override_bits = DRONE_OVERRIDE_NO_STYLE_CHANGE;
  EXPECT_EQ(drone_ai_check_switching_to(12), 0);
  EXPECT_EQ(ai().cmd_row, nullptr);
}

TEST_F(Buttons, ControllersOffAbandonTheStream) {
  play(kButtonRow);
  g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;
  EXPECT_EQ(drone_ai_check_button_press(4), 0);
  EXPECT_EQ(ai().cmd_row, nullptr);
  g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
}

}  // namespace
