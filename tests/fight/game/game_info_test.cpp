// game_info_test.cpp -- the game-state stack's push and pop rules, the record's initialisers (what
// a mode switch clears and what it keeps), the player-control test and the game speed at 50 and
// 60 Hz.

#include "fight/game/game_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Copies the live entries only. The depth is the index of the top entry, so depth + 1 is the
// count, and the empty stack's depth of -1 gives an empty vector.
std::vector<s32> stack() {
  return std::vector<s32>(game_state_stack, game_state_stack + game_state_depth + 1);
}

class GameStateStack : public testing::Test {
 protected:
  // The stack is global, so each test has to start from a reset or it would see the states the
  // test before it pushed.
  void SetUp() override { reset_game_state(); }
};

TEST_F(GameStateStack, AStateIsNeverPushedTwiceInARowAndPopReturnsBelowIt) {
  push_game_state(1);
  push_game_state(7);
  push_game_state(7);
  EXPECT_EQ(stack(), (std::vector<s32>{1, 7}));
  EXPECT_EQ(get_game_state(), 7);
  pop_game_state();
  EXPECT_EQ(get_game_state(), 1);
  push_game_state(7);
  push_game_state(9);
  push_game_state(7);  // not the top: pushed again
  EXPECT_EQ(stack(), (std::vector<s32>{1, 7, 9, 7}));
  EXPECT_EQ(is_game_state_in_stack(9), 1);
  EXPECT_EQ(is_game_state_in_stack(4), 0);
}

TEST_F(GameStateStack, AnEmptyStackReadsZeroAndStaysEmptyWhenPopped) {
  EXPECT_EQ(game_state_depth, -1);
  EXPECT_EQ(get_game_state(), 0);
  EXPECT_EQ(is_game_state_in_stack(0), 0);  // the entries below the depth do not count
  pop_game_state();
  EXPECT_EQ(game_state_depth, -1);
  push_game_state(4);
  pop_game_state();
  // One pop more than there were pushes: the depth has to stop at -1, since at -2 the next push
  // would land in front of the array.
  pop_game_state();
  EXPECT_EQ(game_state_depth, -1);
  EXPECT_EQ(get_game_state(), 0);
}

TEST_F(GameStateStack, StatesOutsideTheTableAndANinthPushAreRefused) {
  // 29 is refused here while 28 is accepted below, and -1 is refused while 0 is accepted, so both
  // edges of the range 0..28 are tested.
  for (s32 state : {-1, 29, 1000}) push_game_state(state);
  EXPECT_EQ(game_state_depth, -1);
  const std::vector<s32> eight = {0, 1, 3, 4, 5, 6, 7, 28};
  for (s32 state : eight) push_game_state(state);
  push_game_state(9);  // a ninth
  EXPECT_EQ(stack(), eight);
  reset_game_state();
  // This walks the whole array, not just the part up to the depth: a reset has to zero the entries
  // as well as lower the depth.
  for (s32 entry : game_state_stack) EXPECT_EQ(entry, 0);
}

TEST(PlayerControl, OnlyInTheFightAndWhileNothingEatsTheButtons) {
  service_guard services;
  // Static, because a lambda stored as a plain function pointer cannot capture a local; the loop
  // changes the answer by writing here.
  static s32 eaten;
  game_info_services.ck_eat_online_switches = [] { return eaten; };
  const struct {
    s32 state;
    s32 eaten;
    s32 allowed;
  } cases[] = {{7, 0, 1}, {7, 1, 0}, {9, 0, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    // Every case stands on state 1. A state of -1 pushes nothing more, so that row tests control
    // with 1 on top.
    reset_game_state();
    push_game_state(1);
    if (c.state >= 0) push_game_state(c.state);
    eaten = c.eaten;
    EXPECT_EQ(player_control_allowed(), c.allowed) << c.state << " " << c.eaten;
  }
}

TEST(GameRecord, TheInitialisersSetTheirFieldsAndLeaveTheRest) {
  service_guard services;
  static u8 map_storage[64];
  game_info_services.default_switch_map = [] { return reinterpret_cast<switch_map*>(map_storage); };
  // Fills the record with a pattern that no initialiser writes, so a field that still reads 0xA5
  // in each byte was left alone and a changed one shows up.
  std::memset(static_cast<void*>(&g_game_info), 0xA5, sizeof g_game_info);

  init_game_info_struct();  // every mode switch: the first three flag bytes only
  EXPECT_EQ(g_game_info.flags[0] | g_game_info.flags[1] | g_game_info.flags[2], 0);
  EXPECT_EQ(g_game_info.flags[3], 0xA5);
  EXPECT_EQ(g_game_info.flags[4], 0xA5);
  EXPECT_EQ(g_game_info.bet_amount, s32(0xA5A5A5A5));

  plyr_info_struct& p = g_game_info.players[1];
  // Both fields get values other than the pattern and the defaults, to show that the player
  // initialiser keeps them.
  p.control_state = 2;
  p.start_life = 0.5f;
  init_plyr_info_struct(&p);
  EXPECT_EQ(p.port, -1);
  EXPECT_EQ(p.plyr_num, 3);
  EXPECT_EQ(p.control_state, 2);  // kept
  EXPECT_EQ(p.life, 1.0f);
  EXPECT_EQ(p.start_life, 0.5f);  // kept
  EXPECT_EQ(p.character, 44);
  EXPECT_EQ(p.rounds_won, 0);
  EXPECT_EQ(p.obj.get(), nullptr);
  EXPECT_EQ(p.ai.get(), nullptr);

  init_port_info_struct();
  for (const port_info_struct& port : g_game_info.ports) {
    EXPECT_EQ(port.flags, 0x20);
    EXPECT_EQ(static_cast<void*>(port.map.get()), map_storage);
    EXPECT_EQ(port.owner.get(), nullptr);
    EXPECT_EQ(port.previous | port.held | port.pressed | port.sticks, 0u);
  }
  EXPECT_EQ(g_game_info.bet_placed, s32(0xA5A5A5A5)) << "the ports end before the wager";

  init_bet_info_struct();
  EXPECT_EQ(g_game_info.bet_placed, 0);
  EXPECT_EQ(g_game_info.bet_currency_row, 0);
  EXPECT_EQ(g_game_info.bet_amount, 0);
  EXPECT_EQ(g_game_info.bet_paid, 0);
  EXPECT_EQ(g_game_info.bet_word, 1);
  EXPECT_EQ(g_game_info.award_kind, 6);
  EXPECT_EQ(g_game_info.award_amount, 0);
  EXPECT_EQ(g_game_info.last_award, 0);
  EXPECT_EQ(g_game_info.bet_step, s32(0xA5A5A5A5)) << "the wager code resets the step";
  // Only players[1] was initialised as a player, so the other player's pointers still hold the
  // pattern; the global record is zeroed before another test can follow them.
  std::memset(static_cast<void*>(&g_game_info), 0, sizeof g_game_info);
}

TEST(GameSpeed, FiftyHertzPlaysSixtyTicksInFiftyFramesAndSixtyHertzOneAFrame) {
  service_guard services;
  static s32 rate;
  rv_services.refresh_rate = [] { return rate; };
  rate = 50;
  reset_game_speed();
  // At 50 Hz the speed is 60 / 50 = 1.2, its inverse 50 / 60 = 0.8333333 and its root 1.0954451,
  // so 50 frames of 1.2 ticks make 60 ticks.
  EXPECT_EQ(get_game_speed(), 1.2f);
  EXPECT_EQ(get_inverse_game_speed(), 0.8333333f);
  EXPECT_NEAR(sqrt_game_speed, 1.0954451f, 1e-6f);
  rate = 60;
  reset_game_speed();
  EXPECT_EQ(get_game_speed(), 1.0f);
  EXPECT_EQ(get_inverse_game_speed(), 1.0f);
  EXPECT_EQ(sqrt_game_speed, 1.0f);
}

TEST(GameSpeed, AStoppedGameHasAFiniteInverseAndANegativeSpeedNoRoot) {
  // Speed 0 gets the inverse 1.0e9 in place of a division by zero. Speed -2 still has the inverse
  // -0.5, but its root is given as 0, not as a NaN.
  const struct {
    f32 speed, inverse, root;
  } cases[] = {{0.0f, 1.0e9f, 0.0f}, {0.25f, 4.0f, 0.5f}, {-2.0f, -0.5f, 0.0f}};
  for (const auto& c : cases) {
    set_game_speed(c.speed);
    EXPECT_EQ(get_game_speed(), c.speed);
    EXPECT_EQ(get_inverse_game_speed(), c.inverse) << c.speed;
    EXPECT_EQ(sqrt_game_speed, c.root) << c.speed;
  }
  // The speed is global, so normal speed is put back for the tests that follow.
  set_game_speed(1.0f);
}

}  // namespace

TEST(Language, TheMenusChoiceHoldsAndNamesItsTextSlotAndOtherValuesAreIgnored) {
  const s32 saved = language_setting;
  // The rows run in order on one setting, so an ignored choice shows the row before it: 5 and -1
  // leave language 0 and slot 5 from choosing 0. Language 0 is the one whose slot differs from its
  // number.
  struct {
    s32 chosen, language, slot;
  } const cases[] = {{3, 3, 3}, {0, 0, 5}, {5, 0, 5}, {-1, 0, 5}, {4, 4, 4}};
  for (const auto& c : cases) {
    set_language(c.chosen);
    EXPECT_EQ(get_language(), c.language) << "after choosing " << c.chosen;
    EXPECT_EQ(get_language_setting(), c.slot) << "after choosing " << c.chosen;
  }
  language_setting = saved;
}
