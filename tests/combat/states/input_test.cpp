// input_test.cpp -- the stick tests, the presses consumed from the input log at the fighter's
// cursor (a human's, a mission's and the computer's), the lockouts at 60 and 50 Hz, the disabled
// moves, the announced attack, and the entries the combat verbs fill.

#include <gtest/gtest.h>

#include <vector>

#include "scene/cmds/script_cmds.h"
#include "tests/combat/states/two_fighters.h"

namespace {

class Input : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    init_switch_log();
    p1_log_index = p2_log_index = -1;
    p1_current_log_index = p2_current_log_index = -1;
  }
  // A press of the row by player n, logged with the stick he holds.
  void press(s32 n, s32 row, std::initializer_list<s32> stick = {}) {
    hold(n, stick);
    log_switch(n, row, exec_tick_ctr, "press", row);
  }
};

constexpr s32 ATTACK_1 = 7, ATTACK_2 = 4;  // switch rows

TEST_F(Input, TheStickReadsUpDownTowardAwayInThatOrder) {
  struct {
    std::initializer_list<s32> rows;
    s32 state;
    s32 player1, player2;  // player 1 stands on the right of the screen, player 2 on the left
  } cases[] = {
      {{}, 0, 0, 0},
      {{ROW_UP, ROW_DOWN, ROW_RIGHT}, 0, 1, 1},
      {{ROW_DOWN, ROW_LEFT}, 0, 2, 2},
      {{ROW_DOWN}, 0x0100, 0, 0},  // the crouch's first state
      {{ROW_DOWN}, 0x0101, 2, 2},
      {{ROW_RIGHT}, 0, 4, 3},
      {{ROW_LEFT}, 0, 3, 4},
      {{ROW_RIGHT, ROW_LEFT}, 0, 4, 3},
  };
  for (const auto& c : cases) {
    for (s32 n = 0; n < 2; ++n) {
      hold(n, c.rows);
      r[n]->state = c.state;
    }
    EXPECT_EQ(joypad_state_5(r[0]), c.player1) << std::hex << c.state;
    EXPECT_EQ(joypad_state_5(r[1]), c.player2) << std::hex << c.state;
    become(1);
    EXPECT_EQ(my_joypad_state_5(), c.player2);
  }
  r[1]->computer_controlled = 1;
  EXPECT_EQ(joypad_state_5(r[1]), 0);
  EXPECT_EQ(my_joypad_state_5(), 0);
}

TEST_F(Input, ThePadPositionTestsLeftRightUpDown) {
  struct {
    std::initializer_list<s32> rows;
    s32 position;
  } cases[] = {
      {{}, 0},          {{ROW_LEFT, ROW_RIGHT}, 1}, {{ROW_LEFT, ROW_DOWN}, 5},
      {{ROW_RIGHT}, 2}, {{ROW_RIGHT, ROW_DOWN}, 5}, {{ROW_UP, ROW_DOWN}, 3},
      {{ROW_DOWN}, 4},
  };
  become(0);
  for (const auto& c : cases) {
    hold(0, c.rows);
    EXPECT_EQ(my_pad_position(), c.position);
  }
  r[0]->computer_controlled = 1;
  EXPECT_EQ(my_pad_position(), 0);
}

TEST_F(Input, WhichWayIsTowardsIsTheScreenSide) {
  become(0);
  EXPECT_EQ(which_way_is_towards(), 10.0f);
  become(1);
  EXPECT_EQ(which_way_is_towards(), -10.0f);
  r[1]->computer_controlled = 1;
  EXPECT_EQ(which_way_is_towards(), 0.0f);
}

TEST_F(Input, APressIsConsumedOnce) {
  press(0, ATTACK_1);
  become(0);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 0);
  EXPECT_EQ(r[0]->pad_words[0], 1);
  EXPECT_EQ(p1_current_log_index, 0);
  EXPECT_EQ(p1_current_switch_bit, ATTACK_1);
  EXPECT_EQ(p1_current_switch_time, exec_tick_ctr);
  press(0, ATTACK_2);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 0);  // another button's press stays unread
  EXPECT_EQ(p1_current_log_index, 0);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 1);
  become(1);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 0);  // player 2's log is his own
}

TEST_F(Input, APressWithADirectionMustMatchTheStickLogged) {
  press(1, ATTACK_1, {ROW_DOWN});
  become(1);
  EXPECT_EQ(was_button_and_direction(ATTACK_1, STICK_TOWARD), 0);
  EXPECT_EQ(was_button_and_direction(ATTACK_1, STICK_DOWN), 1);
  press(1, ATTACK_1, {ROW_RIGHT});                              // toward for player 2
  EXPECT_EQ(check_button_and_pad(ATTACK_1, STICK_AWAY, 0), 1);  // the stick is not compared
  EXPECT_EQ(r[1]->pad_words[0], 2);
}

TEST_F(Input, TheCursorOnTheLastEntryComparesTheFirst) {
  for (s32 i = 0; i < SWITCH_LOG_ENTRIES; ++i) press(0, ATTACK_2);
  press(0, ATTACK_1);  // the 31st press: entry 0
  ASSERT_EQ(p1_log_index, 0);
  p1_current_log_index = 29;
  become(0);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 0);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
  EXPECT_EQ(p1_current_log_index, 0);
}

// A cursor two or more entries behind: the press it consumes is followed directly by the newest,
// the ones between dropped, here across the ring's wrap.
TEST_F(Input, PressesBetweenTheConsumedOneAndTheNewestAreDropped) {
  for (s32 i = 0; i < 28; ++i) press(0, ATTACK_2);  // entries 0 to 27
  p1_current_log_index = 27;
  press(0, ATTACK_1);              // 28
  press(0, 0);                     // 29, dropped
  press(0, 2);                     // 0, dropped
  press(0, ATTACK_2, {ROW_DOWN});  // 1, the newest
  ASSERT_EQ(p1_log_index, 1);
  become(0);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
  EXPECT_EQ(p1_current_log_index, 28);
  EXPECT_EQ(p1_log_index, 29);
  EXPECT_EQ(p1_switch_log[29].row, ATTACK_2);
  EXPECT_EQ(p1_switch_log[29].stick_state, STICK_DOWN);
  EXPECT_EQ(was_button_pressed(0), 0);
  EXPECT_EQ(was_button_and_direction(ATTACK_2, STICK_DOWN), 1);
  EXPECT_EQ(p1_current_log_index, 29);
  advance_my_current_switch();  // on the newest: nothing moves
  EXPECT_EQ(p1_current_log_index, 29);
}

TEST_F(Input, UpdatingTheLastSwitchConsumesEveryPressMadeSoFar) {
  press(1, ATTACK_1);
  press(1, ATTACK_2, {ROW_DOWN});
  become(1);
  update_my_last_switch();
  EXPECT_EQ(p2_current_log_index, 1);
  EXPECT_EQ(p2_current_switch_bit, ATTACK_2);
  EXPECT_EQ(p2_current_switch_time, exec_tick_ctr);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 0);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 0);
  EXPECT_EQ(p1_current_log_index, -1);  // player 1's cursor stays
  press(1, ATTACK_1);                   // a later press is read
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
}

TEST_F(Input, AMissionsFighterAnswersFromTheMissionsSwitchWord) {
  static std::vector<s32> asked;
  asked.clear();
  pads_services.get_tarvel_drone_switch_state = [](s32 player) {
    asked.push_back(player);
    return (1u << ATTACK_1) | 0x80000000u;
  };
  g_game_info.players[1].control_state = PLYR_CONTROL_SCRIPTED;
  become(1);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
  EXPECT_EQ(was_button_and_direction(ATTACK_1, STICK_AWAY), 1);
  EXPECT_EQ(was_button_pressed(31), 1);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 0);
  EXPECT_EQ(was_button_pressed(32), 0);  // no bit
  EXPECT_EQ(was_button_pressed(-1), 0);
  EXPECT_EQ(r[1]->pad_words[0], 3);
  EXPECT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[1], 1);
}

TEST_F(Input, AComputerFighterAnswersFromItsCommandStream) {
  static s32 button_pressed, direction_held, advanced;
  advanced = 0;
  states_services.drone_ai_check_button_press = [](s32 b) { return s32(b == button_pressed); };
  states_services.drone_ai_check_button_direction = [](s32 d) { return s32(d == direction_held); };
  states_services.advance_cur_cmd_idx = [] { ++advanced; };
  button_pressed = ATTACK_1;
  direction_held = STICK_DOWN;
  press(0, ATTACK_2);  // a press in the log does not count for the computer
  r[0]->computer_controlled = 1;
  become(0);
  EXPECT_EQ(was_button_pressed(ATTACK_2), 0);
  EXPECT_EQ(was_button_pressed(ATTACK_1), 1);
  EXPECT_EQ(was_button_and_direction(ATTACK_1, STICK_UP), 0);
  EXPECT_EQ(was_button_and_direction(ATTACK_1, STICK_DOWN), 1);
  EXPECT_EQ(advanced, 2);
  EXPECT_EQ(p1_current_log_index, -1);
}

TEST_F(Input, LockoutsLastTheSameTimeAt50And60Hz) {
  become(0);
  disable_joy_temp(30);
  disable_my_attacks(48);
  EXPECT_EQ(r[0]->no_input_until, 1030);
  EXPECT_EQ(r[0]->no_attack_until, 1048);
  set_game_speed(1.2f);  // 50 Hz: 30 ticks of 60 Hz are 25 frames
  disable_joy_temp(30);
  disable_my_attacks(48);
  EXPECT_EQ(r[0]->no_input_until, 1025);
  EXPECT_EQ(r[0]->no_attack_until, 1040);
  disable_supercharge();
  EXPECT_EQ(r[0]->style_lockout_until[0], 0);  // no style yet
  r[0]->active_style = 0;
  disable_supercharge();
  EXPECT_EQ(r[0]->style_lockout_until[0], 1100);
  r[0]->active_style = 1;
  disable_attack5(60);
  EXPECT_EQ(r[0]->style_lockout_until[1], 1050);
  r[0]->active_style = 2;
  disable_attack5(600);
  EXPECT_EQ(r[0]->style_lockout_until[0], 1100);
  EXPECT_EQ(r[0]->style_lockout_until[1], 1050);
}

TEST_F(Input, DisabledMovesAreKeptNewestFirst) {
  constexpr s32 A = 0x6004, B = 0x6208, C = 0x0101, D = 0x0102;
  become(0);
  disable_this_move_exec(A, 30);
  disable_this_move_exec(B, 30);
  disable_this_move_exec(A, 30);
  auto moves = [&] {
    std::vector<s32> m;
    for (const auto& slot : r[0]->disabled_moves) m.push_back(slot.move);
    return m;
  };
  EXPECT_EQ(moves(), (std::vector<s32>{A, B, A, 0}));
  game_tick_ctr += 10;
  disable_this_move_exec(A, 5);  // the newest: only its tick
  EXPECT_EQ(moves(), (std::vector<s32>{A, B, A, 0}));
  EXPECT_EQ(r[0]->disabled_moves[0].tick, 1015);
  // Disabled while game_tick_ctr is below a slot's tick: the older A's 1030 outlasts the newer.
  game_tick_ctr = 1020;
  EXPECT_EQ(is_this_move_disabled_exec(A), 1);
  disable_this_move_exec(C, 30);
  disable_this_move_exec(D, 30);  // the oldest goes
  EXPECT_EQ(moves(), (std::vector<s32>{D, C, A, B}));
  EXPECT_EQ(is_this_move_disabled_exec(A), 0);
  game_tick_ctr = 1029;
  EXPECT_EQ(is_this_move_disabled_exec(B), 1);
  game_tick_ctr = 1030;
  EXPECT_EQ(is_this_move_disabled_exec(B), 0);
  enable_this_move_exec(B);
  EXPECT_EQ(moves(), (std::vector<s32>{D, C, A, 0}));
  EXPECT_EQ(r[0]->disabled_moves[3].tick, 0);
  // Compared unsigned: a tick stored negative lies far ahead.
  r[0]->disabled_moves[0].tick = -5;
  EXPECT_EQ(is_this_move_disabled_exec(D), 1);
  // A move the hero has not unlocked is disabled whatever the slots hold.
  r[0]->character = CHAR_HERO;
  EXPECT_EQ(is_this_move_disabled_exec(4611), 1);
  fighter_services.is_mark_as_unlocked = [](s32, s32, s32) { return 1; };
  EXPECT_EQ(is_this_move_disabled_exec(4611), 0);
}

TEST_F(Input, TheAnnouncedAttackCountsItsRepeats) {
  become(0);
  plyr_going_to_attack_with_action(5);
  EXPECT_EQ(r[0]->announced_attack[0], 5);
  EXPECT_EQ(r[0]->announced_attack[1], 0);
  const s32 entry[2] = {0, 5};  // {kind, value}
  plyr_going_to_attack_with(entry);
  plyr_going_to_attack_with_action(5);
  EXPECT_EQ(r[0]->announced_attack[1], 2);
  plyr_going_to_attack_with_action(6);
  EXPECT_EQ(r[0]->announced_attack[0], 6);
  EXPECT_EQ(r[0]->announced_attack[1], 0);
}

// The pads and the script commands reach the verbs through the entries the install fills.
TEST_F(Input, TheInstalledEntriesAnswerForTheirCallers) {
  hold(1, {ROW_RIGHT});
  EXPECT_EQ(SERVICE(pads_services, joypad_state_5)(&g_game_info.players[1]), STICK_TOWARD);
  g_game_info.players[1].pdata = nullptr;
  EXPECT_EQ(SERVICE(pads_services, joypad_state_5)(&g_game_info.players[1]), 0);
  become(0);
  EXPECT_EQ(SERVICE(pads_services, which_way_is_towards)(), 10.0f);
  disable_this_move_exec(0x6208, 40);
  EXPECT_EQ(SERVICE(pads_services, is_this_move_disabled_exec)(0x6208), 1);
  auto on_the_left2 = SERVICE(cmd_combat_services, am_i_on_the_left2);
  EXPECT_EQ(on_the_left2(s32(addr_to_word(obj[1])), s32(addr_to_word(obj[0]))), 1);
  EXPECT_EQ(on_the_left2(s32(addr_to_word(obj[0])), s32(addr_to_word(obj[1]))), 0);
  EXPECT_EQ(on_the_left2(0, s32(addr_to_word(obj[1]))), 0);
}

}  // namespace
