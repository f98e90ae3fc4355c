// threats_test.cpp -- the computer opponent's answers to special moves (the shared roll and its
// lockout, the two-phase threats with their delays and rewritten codes), its throws, the victim
// handlers (the finisher choice and window, the throw attempt's block chances, the area to avoid)
// and the obstacle and arena-edge tests, with the random draws scripted.

#include "ai/watcher/watcher.h"
#include "combat/buttons/buttons.h"
#include "fight/collision/collision.h"
#include "tests/ai/watcher/defence_fixture.h"

namespace {

using Threats = Defence;

// ---- Special-move reactions ---------------------------------------------------------------------

TEST_F(Threats, SpecialMoveRollAndItsRefusals) {
  // An undodgeable attack aimed at me, 2 apart and facing: the roll decides a block.
  struct {
    const char* name;
    s32 ladder, skill, option, bits, repeats;
    f32 scale;
    u32 lockout;
    std::vector<draw> rolls;
    s32 reacts, armed;
  } const cases[] = {
      {"skill 4 in attack: 70 %", 3, 4, 3, 0, 0, 1.0f, 0, {{3, 0}, {100, 69}}, 1, 1},
      {"skill 4 in attack: not 71 %", 3, 4, 3, 0, 0, 1.0f, 0, {{3, 0}, {100, 70}}, 0, 1},
      {"half the block scale", 3, 4, 3, 0, 0, 0.5f, 0, {{3, 0}, {100, 35}}, 0, 1},
      {"novice: 1 %", 1, 2, 3, 0, 0, 1.0f, 0, {{3, 0}, {100, 0}}, 1, 1},
      {"novice: not 2 %", 1, 2, 3, 0, 0, 1.0f, 0, {{3, 0}, {100, 1}}, 0, 1},
      {"a repeated special: always", 1, 0, 3, 0, 5, 1.0f, 0, {{3, 2}}, 1, 1},
      {"no special defence", 3, 8, 3, 0x08, 5, 1.0f, 0, {}, 0, 1},
      {"block scale 0: nothing at all", 3, 8, 3, 0, 5, 0.0f, 0, {}, 0, 0},
      {"lockout: nothing at all", 3, 8, 3, 0, 5, 1.0f, 800, {}, 0, 0},
      {"lockout ignored at option 4", 3, 8, 4, 0, 5, 1.0f, 800, {{3, 2}}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_action();
    r[0]->secondary_state = 0x10C;
    r[0]->announced_attack[1] = c.repeats;
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    ai().option_difficulty = c.option;
    ai().reaction_armed = 0;
    ai().next_block_tick = c.lockout ? u32(game_tick_ctr) + c.lockout : 0;
    g_DroneOverrideInfo = {c.scale, c.bits};
    play(c.rolls);
    EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), c.reacts);
    EXPECT_EQ(started() == drone_ai_perform_block, c.reacts == 1);
    EXPECT_EQ(ai().reaction_armed, c.armed);
  }
}

TEST_F(Threats, LockoutAfterReactingToAnInputSpecial) {
  r[0]->secondary_state = 0x10C;
  r[0]->sequence_word = 1;
  ai().skill = 2;
  play({{3, 0}, {100, 0}});
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
  EXPECT_EQ(ai().next_block_tick, u32(game_tick_ctr) + 800);
  EXPECT_EQ(ai().evading, 1);
  // 800 ticks later the threat test answers again.
  reset_action();
  ai().reaction_armed = 0;
  EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 1), 0);
  game_tick_ctr += 800;
  EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 1), 1);
}

TEST_F(Threats, AttackFromAboveBlocksAfterItsDelay) {
  r[0]->secondary_state = 0x111;
  draws({{10, 4}});
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
  EXPECT_EQ(ai().reaction_countdown, 9);
  EXPECT_EQ(ai().reaction_secondary_state, 0x110);
  EXPECT_EQ(ai().reaction_kind, 0x201);
  EXPECT_EQ(ai().reaction_armed, 1);
  // The watcher counts the delay down and gives me 0x110; then the block's roll.
  ai().reaction_armed = 0;
  r[1]->secondary_state = 0x110;
  play({{3, 0}, {100, 0}});
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_perform_block);
}

TEST_F(Threats, GroundCoveringAttackInTwoPhases) {
  struct {
    s32 code, skill;
    std::vector<draw> rolls;
    rvproc_entry* action;
    s32 countdown;
  } const cases[] = {
      {0x108, 4, {{3, 0}, {100, 0}, {100, 20}}, nullptr, 10},  // announced early
      {0x10F, 4, {{3, 0}, {100, 0}, {100, 20}}, nullptr, 5},   // announced late
      {0x108, 4, {{3, 0}, {100, 0}, {100, 19}}, drone_ai_counter_attack_now, 0},
      {0x108, 6, {{3, 0}, {100, 0}}, drone_ai_counter_attack_now, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    reset_action();
    r[0]->secondary_state = c.code;
    ai().skill = c.skill;
    ai().reaction_armed = ai().reaction_kind = ai().reaction_countdown = 0;
    play(c.rolls);
    EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(started(), c.action);
    } else {
      EXPECT_EQ(ai().reaction_countdown, c.countdown);
      EXPECT_EQ(ai().reaction_secondary_state, 0x109);
      EXPECT_EQ(ai().reaction_kind, 0x201);
      EXPECT_EQ(ai().evading, 0);
    }
  }
}

TEST_F(Threats, GroundCoveringAttackNow) {
  struct {
    f32 distance_sq;
    s32 skill;
    u32 roll;
    rvproc_entry* action;
  } const cases[] = {
      {2.0f, 4, 49, drone_ai_counter_attack_now},
      {2.0f, 4, 50, jump_away_opponent_with_j_exit},
      {4.0f, 4, 49, jump_towards_opponent_with_j_exit},
      {4.0f, 4, 50, jump_away_opponent_with_j_exit},
      {8.0f, 4, 49, jump_away_opponent_with_j_exit},
      {8.0f, 2, 74, jump_away_opponent_with_j_exit},
      {8.0f, 3, 74, jump_towards_opponent_with_j_exit},
      {8.0f, 2, 75, jump_towards_opponent_with_j_exit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance_sq << " " << c.skill << " " << c.roll);
    reset_action();
    r[0]->secondary_state = 0;
    r[1]->secondary_state = 0x109;  // the delayed second phase, mine
    ai().distance_sq = c.distance_sq;
    ai().skill = c.skill;
    ai().reaction_armed = 0;
    draws({{100, c.roll}});
    EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
    EXPECT_EQ(started(), c.action);
    EXPECT_EQ(ai().evading, 1);
  }
}

TEST_F(Threats, AttackFromTheGroundInTwoPhases) {
  ai().skill = 4;
  // The first phase, up close: the roll comes up (70 % at skill 4), the counter's 20 % does not.
  r[0]->secondary_state = 0x105;
  play({{3, 0}, {100, 0}, {100, 20}});
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
  EXPECT_EQ(ai().reaction_kind, 0x107);
  EXPECT_EQ(ai().reaction_armed, 0);
  EXPECT_EQ(ai().busy, 0);
  // Seen once, the first phase is not answered again.
  ai().evading = 0;  // the watcher's, once his attack is over
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
  EXPECT_EQ(ai().reaction_kind, 0x107);
  // The second phase, by distance, with no roll; the kind is cleared on every path.
  struct {
    f32 distance_sq;
    s32 skill;
    std::vector<draw> rolls;
    rvproc_entry* action;
  } const cases[] = {
      {2.0f, 4, {{100, 74}}, drone_ai_dodge_3d_with_counter},
      {2.0f, 4, {{100, 75}}, nullptr},  // near but not dodged: nothing
      {4.0f, 4, {{100, 49}}, jump_towards_opponent_with_j_exit},
      {4.0f, 2, {{100, 74}}, jump_towards_opponent_with_j_exit},
      {4.0f, 4, {{100, 50}}, jump_towards_opponent_with_jexit},  // the jump attack
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance_sq << " " << c.rolls.back().k);
    reset_action();
    r[0]->secondary_state = 0x106;
    ai().reaction_kind = 0x107;
    ai().reaction_armed = 0;
    ai().distance_sq = c.distance_sq;
    ai().skill = c.skill;
    play(c.rolls);
    EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(started(), c.action);
    }
    EXPECT_EQ(ai().reaction_kind, 0);
  }
  // Without the first phase seen, the second is not answered.
  reset_action();
  ai().reaction_kind = 0;
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
  EXPECT_EQ(ai().busy, 0);
}

// The delayed code a two-phase threat schedules reaches me after its countdown of watcher ticks.
TEST_F(Threats, DelayedCodeComesAfterItsCountdown) {
  // His ground-covering attack announced early, its first phase answered by the schedule.
  r[0]->state = 0;
  r[0]->secondary_state = 0x108;
  r[1]->secondary_state = 0;
  ai().reaction_kind = 0x201;
  ai().reaction_countdown = 3;
  ai().reaction_secondary_state = 0x109;
  ai().reaction_armed = 1;
  tick();
  tick();
  EXPECT_EQ(r[1]->secondary_state, 0);
  EXPECT_EQ(ai().reaction_armed, 1);
  tick();
  EXPECT_EQ(r[1]->secondary_state, 0x109);
  EXPECT_EQ(ai().reaction_armed, 0);
}

TEST_F(Threats, DoNotTouchAttackRewritesHisCode) {
  // Close with room behind: the dash back (95 %) marks it in its second phase; the 5 % low attack
  // marks it answered, and an answered code takes the tick without acting.
  struct {
    u32 room_roll;
    rvproc_entry* action;
    s32 code;
  } const cases[] = {{5, dash_back_with_jexit, 0x10A}, {4, drone_ai_perform_low_attack, 0x10B}};
  for (const auto& c : cases) {
    reset_action();
    r[0]->secondary_state = 0x103;
    ai().reaction_armed = 0;
    play({{3, 0}, {100, 0}, {100, c.room_roll}});
    EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
    EXPECT_EQ(started(), c.action);
    EXPECT_EQ(r[0]->secondary_state, c.code);
  }
  reset_action();
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
  EXPECT_EQ(ai().busy, 0);
  // Nothing to do: the tick goes on.
  r[0]->secondary_state = 0x104;
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
}

TEST_F(Threats, HeadOnProjectileOnlyOnceNear) {
  r[0]->secondary_state = 0x101;
  r[0]->projectile_word = 1;
  // 3.1 from me: no reaction and no roll.
  r[0]->projectile_floats[0] = 1.0f - 3.1f;
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 0);
  EXPECT_EQ(ai().busy, 0);
  // 2.9 from me: the roll at once; a near one is blocked.
  ai().reaction_armed = 0;
  r[0]->projectile_floats[0] = 1.0f - 2.9f;
  play({{100, 49}, {3, 0}, {100, 0}, {100, 99}});
  EXPECT_EQ(drone_ai_check_for_special_move_reaction(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_perform_block);
  r[0]->projectile_word = 0;
}

TEST_F(Threats, MoveScriptQuestions) {
  // 2 apart: within close range. Each question draws only the rolls it reaches.
  EXPECT_EQ((draws({{100, 29}}), drone_ai_should_pallux_fly_kick()), 1);
  EXPECT_EQ((draws({{100, 30}, {100, 9}}), drone_ai_should_pallux_fly_kick()), 1);
  EXPECT_EQ((draws({{100, 30}, {100, 10}}), drone_ai_should_pallux_fly_kick()), 0);
  EXPECT_EQ((draws({{100, 29}}), drone_ai_should_pallux_ground_slam()), 0);
  EXPECT_EQ((draws({{100, 30}, {100, 9}}), drone_ai_should_pallux_ground_slam()), 1);
  obj[1]->pos.x = 4.0f;  // 5 apart: beyond close range
  EXPECT_EQ((draws({{100, 29}}), drone_ai_should_pallux_fly_kick()), 0);
  EXPECT_EQ((draws({{100, 29}}), drone_ai_should_pallux_ground_slam()), 1);
  obj[1]->pos.x = 1.0f;
}

// ---- Throws -------------------------------------------------------------------------------------

TEST_F(Threats, ThrowTestsByOptionAndGuard) {
  give_rows(11);
  he_attacks();
  r[0]->state = 0;
  ai().distance_sq = 3.0f;
  ai().skill = 0;
  struct {
    const char* name;
    s32 (*test)(DroneAI*);
    s32 option, block_ticks;
    std::vector<draw> rolls;
    s32 throws;
  } const cases[] = {
      {"plain: option 0 never", drone_ai_check_for_throw, 0, 1000, {{100, 99}}, 0},
      {"plain: the 30 %", drone_ai_check_for_throw, 2, 0, {{100, 70}, {100, 14}}, 1},
      {"plain: the 70 % refusal", drone_ai_check_for_throw, 2, 1000, {{100, 69}}, 0},
      {"plain: a long guard", drone_ai_check_for_throw, 2, 301, {{100, 70}}, 1},
      {"extreme: option 0 still", drone_ai_check_for_extreme_throw, 0, 301, {}, 1},
      {"extreme: not at 300", drone_ai_check_for_extreme_throw, 0, 300, {}, 0},
      {"aggressive: option 0 never", drone_ai_check_for_aggressive_throw, 0, 1000, {{100, 70}}, 0},
      {"aggressive: a long guard",
       drone_ai_check_for_aggressive_throw,
       2,
       301,
       {{100, 70}, {100, 79}},
       1},
      {"aggressive: its 5 %",
       drone_ai_check_for_aggressive_throw,
       2,
       0,
       {{100, 70}, {100, 0}, {100, 4}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_action();
    ai().chosen_move = nullptr;
    ai().option_difficulty = c.option;
    ai().his_block_ticks = c.block_ticks;
    play(c.rolls);
    EXPECT_EQ(c.test(&ai()), c.throws);
    EXPECT_EQ(started() == drone_ai_perform_script_attack, c.throws == 1);
    if (c.throws) {
      EXPECT_EQ(ai().chosen_move, the_move());
    }
  }
  // An unthrowable opponent: knocked down, recovering, or the override.
  ai().option_difficulty = 2;
  ai().his_block_ticks = 1000;
  const struct {
    s32 state, phase, bits;
  } refusals[] = {{0x400, 0, 0}, {0, ATTACK_PHASE_OVER, 0}, {0x101, 0, 0}, {0, 0, 0x40}};
  for (const auto& c : refusals) {
    r[0]->state = c.state;
    r[0]->attack_phase = c.phase;
    g_DroneOverrideInfo.override_bits = c.bits;
    EXPECT_EQ(drone_ai_check_for_extreme_throw(&ai()), 0);
  }
  // Out of reach.
  r[0]->state = r[0]->attack_phase = g_DroneOverrideInfo.override_bits = 0;
  ai().distance_sq = 3.2f;
  EXPECT_EQ(drone_ai_check_for_extreme_throw(&ai()), 0);
}

TEST_F(Threats, SideStepCounterArmedOnlyAgainstATurnedBack) {
  struct {
    f32 turn;
    s32 bits;
    s32 armed;
  } const cases[] = {{3.0f, 0, 1}, {0.0f, 0, 0}, {3.0f, 0x20, 0}};
  for (const auto& c : cases) {
    reset_action();
    ai().counter_request = 0;
    ai().skill = 8;
    ai().ai_state = DRONE_EVADE;  // 90 + 15 and the spread: the roll below comes up
    obj[0]->ang.y += c.turn;
    g_DroneOverrideInfo.override_bits = c.bits;
    draws({{100, 0}, {15, 0}, {100, 99}});
    EXPECT_EQ(drone_ai_check_for_side_step_counter_attack(&ai()), 1);
    EXPECT_EQ(started(), side_step_to_center_attack_with_jexit);
    EXPECT_EQ(ai().counter_request, c.armed);
    obj[0]->ang.y -= c.turn;
  }
}

TEST_F(Threats, EvadeAttackFarOffNeverSideSteps) {
  ai().distance_sq = 6.0f;
  draws({{2, 0}});
  EXPECT_EQ(drone_ai_check_for_evade_attack(&ai()), 0);
  EXPECT_EQ(ai().busy, 0);
}

// ---- Victim handlers ----------------------------------------------------------------------------

class Victims : public Defence {
 protected:
  void SetUp() override {
    Defence::SetUp();
    if (HasFatalFailure()) return;
    r[0]->state = STATE_DIZZY;
    f_endstrike_available = 1;
    f_endstrike_was_done = 0;
    g_endstrike_game_number = 0;
    g_game_number = 7;
    ai().dizzy_state = 0;
    // A finisher is open to the computer (player 2): the match is decided and he won the round.
    g_game_info.flags[1] |= GI1_MATCH_DECIDED;
    g_game_info.players[0].life = 0.0f;
    g_game_info.players[1].life = 1.0f;
  }
  void TearDown() override {
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    f_endstrike_available = 0;
    g_game_number = g_endstrike_game_number = 0;
    set_mode_of_play(MODE_OF_PLAY_ARCADE);
    Defence::TearDown();
  }
};

TEST_F(Victims, DizzyOpponentFinishedAtMostOnceInSevenFights) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  struct {
    const char* name;
    s32 game, last, available, mode;
    character_record* character;
    std::vector<draw> rolls;
    s32 state;
  } const cases[] = {
      {"80 % beat him", 7, 0, 1, MODE_OF_PLAY_ARCADE, nullptr, {{100, 79}}, 1},
      {"then 30 %", 7, 0, 1, MODE_OF_PLAY_ARCADE, nullptr, {{100, 80}, {100, 29}}, 2},
      {"not 31 %", 7, 0, 1, MODE_OF_PLAY_ARCADE, nullptr, {{100, 80}, {100, 30}}, 1},
      {"six fights on: too soon", 6, 0, 1, MODE_OF_PLAY_ARCADE, nullptr, {{100, 80}}, 1},
      {"no finisher open", 7, 0, 0, MODE_OF_PLAY_ARCADE, nullptr, {{100, 80}}, 1},
      {"a boss throws", 7, 0, 1, MODE_OF_PLAY_ARCADE, &boss, {{100, 79}}, 4},
      {"capture fights stay", 7, 0, 1, MODE_OF_PLAY_BOARD_GAME_FIGHT, nullptr, {{100, 79}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_game_number = c.game;
    g_endstrike_game_number = c.last;
    f_endstrike_available = c.available;
    set_mode_of_play(c.mode);
    r[1]->char_record = c.character;
    ai().dizzy_state = 0;
    play(c.rolls);
    EXPECT_EQ(drone_ai_victim_dizzy(&ai()), 1);
    EXPECT_EQ(ai().dizzy_state, c.state);
    EXPECT_EQ(g_endstrike_game_number, c.state == 2 ? c.game : c.last);
  }
  r[1]->char_record = nullptr;
  // He recovers, or a finisher was done: the handler removes itself.
  ai().victim_handler = drone_ai_victim_dizzy;
  f_endstrike_was_done = 1;
  EXPECT_EQ(drone_ai_victim_dizzy(&ai()), 0);
  EXPECT_EQ(ai().victim_handler, nullptr);
}

// A boss walks up to a dizzy opponent and throws him (or hits him, from a pop-up row).
TEST_F(Victims, ABossWalksInAndThrows) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  give_rows(11);
  ai().dizzy_state = 4;
  ai().victim_handler = drone_ai_victim_dizzy;
  // 2 apart: he walks in.
  EXPECT_EQ(drone_ai_victim_dizzy(&ai()), 1);
  EXPECT_EQ(started(), walk_forward_attackdist2_with_jexit);
  // 1 apart: the throwing handler takes over.
  reset_action();
  obj[1]->pos.x = 0.0f;
  EXPECT_EQ(drone_ai_victim_dizzy(&ai()), 1);
  EXPECT_EQ(ai().victim_handler, drone_ai_victim_dizzy_3);
  EXPECT_EQ(ai().busy, 0);
  // The throw's pick (its window roll and row), then the choice: below 80 the throw; else a
  // pop-up row of the style, of which there is none.
  const struct {
    u32 roll;
    s32 result;
  } cases[] = {{0, 1}, {79, 1}, {80, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roll);
    reset_action();
    ai().chosen_move = nullptr;
    play({{100, 0}, {1, 0}, {100, c.roll}});
    EXPECT_EQ(drone_ai_victim_dizzy_3(&ai()), c.result);
    EXPECT_EQ(started() == drone_ai_perform_script_attack, c.result == 1);
    if (c.result) {
      EXPECT_EQ(ai().chosen_move, the_move());
      EXPECT_EQ(ai().chosen_move_source, 2);
    }
    random_script(nullptr, 0);
  }
  // He recovers: the handler removes itself.
  r[0]->state = 0;
  EXPECT_EQ(drone_ai_victim_dizzy_3(&ai()), 0);
  EXPECT_EQ(ai().victim_handler, nullptr);
  obj[1]->pos.x = 1.0f;
  r[1]->char_record = nullptr;
}

TEST_F(Victims, FinisherWindowAndTheSecondFinisher) {
  struct {
    f32 distance_sq;
    std::vector<draw> rolls;
    rvproc_entry* action;
  } const cases[] = {
      {2.0f, {}, step_backward_with_jexit},      {2.01f, {{100, 94}}, do_my_endstrike},
      {5.99f, {{100, 95}}, do_my_2nd_endstrike}, {6.0f, {}, step_forward_with_jexit},
      {9.94f, {}, step_forward_with_jexit},      {9.95f, {}, jump_towards_opponent_with_jexit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance_sq);
    reset_action();
    ai().dizzy_state = 2;
    ai().distance_sq = c.distance_sq;
    play(c.rolls);
    EXPECT_EQ(drone_ai_victim_dizzy(&ai()), 1);
    EXPECT_EQ(started(), c.action);
    EXPECT_EQ(ai().dizzy_state,
              c.action == do_my_endstrike || c.action == do_my_2nd_endstrike ? 3 : 2);
  }
}

TEST_F(Victims, ThrowAttemptBlockChances) {
  struct {
    s32 option, ladder, skill, chance;
  } const table[] = {
      {0, 0, 8, 100}, {1, 3, 3, 60}, {1, 3, 4, 30}, {2, 0, 8, 100}, {2, 3, 2, 40}, {2, 3, 4, 30},
      {2, 3, 5, 18},  {2, 3, 6, 3},  {3, 0, 8, 40}, {3, 3, 2, 24},  {4, 3, 5, 12}, {3, 3, 6, 3},
  };
  for (const auto& c : table) {
    ai().option_difficulty = c.option;
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    EXPECT_EQ(drone_ai_throw_block_chance(&ai()), c.chance)
        << c.option << " " << c.ladder << " " << c.skill;
  }
  // Option 3, skill 6: the first attempt of a series is blocked with 50 to 79 %, later ones 3 %.
  r[0]->state = STATE_STEP_THROW;
  ai().option_difficulty = 3;
  ai().ladder_level = 3;
  ai().skill = 6;
  ai().throw_attempt_state = 0;
  draws({{100, 59}, {30, 10}, {100, 10}});
  EXPECT_EQ(drone_ai_victim_throw_attempt(&ai()), 0);
  EXPECT_EQ(ai().throw_attempt_state, 1);
  EXPECT_EQ(ai().may_react, 1);
  EXPECT_EQ(ai().victim_handler, nullptr);
  // The next attempt: 3 %, so a roll of 3 is not blocked; 2 apart he is ducked under.
  reset_action();
  draws({{100, 3}, {100, 7}, {100, 33}});
  EXPECT_EQ(drone_ai_victim_throw_attempt(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_duck_attack);
  EXPECT_EQ(ai().throw_attempt_state, 1);
  // Blocked outright, one time in ten with a block started.
  reset_action();
  draws({{100, 2}, {100, 9}});
  EXPECT_EQ(drone_ai_victim_throw_attempt(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_perform_block);
  EXPECT_EQ(ai().evading, 1);
  EXPECT_EQ(ai().throw_attempt_state, 2);
}

// A frozen, slipping or speared opponent is closed in on, by a jump from afar or a walk into reach;
// once he is himself again the handler removes itself.
TEST_F(Victims, HelplessOpponentsAreClosedIn) {
  struct {
    const char* name;
    s32 state;
    drone_victim_handler* handler;
  } const cases[] = {
      {"frozen", 0xC600, drone_ai_victim_frozen},
      {"frozen otherwise", 0x421A, drone_ai_victim_frozen},
      {"slipping", 0x4207, drone_ai_victim_slipping_on_vomit},
      {"speared", 0x4204, drone_ai_victim_speared_2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r[0]->state = c.state;
    ai().victim_handler = c.handler;
    reset_action();
    ai().distance_sq = 13.4f;
    EXPECT_EQ(c.handler(&ai()), 1);
    EXPECT_EQ(started(), jump_towards_opponent_with_jexit);
    reset_action();
    ai().distance_sq = 4.0f;  // and 2 apart as measured
    EXPECT_EQ(c.handler(&ai()), 1);
    EXPECT_EQ(started(), walk_forward_attackdist_with_jexit);
    EXPECT_EQ(ai().victim_handler, c.handler);
    r[0]->state = 0;
    EXPECT_EQ(c.handler(&ai()), 0);
    EXPECT_EQ(ai().victim_handler, nullptr);
  }
  // A speared opponent: one time in three the weapon style first, then the closing handler.
  r[0]->state = 0x4204;
  for (u32 k : {0u, 1u}) {
    reset_action();
    ai().victim_handler = drone_ai_victim_speared;
    draws({{3, k}});
    EXPECT_EQ(drone_ai_victim_speared(&ai()), 1);
    EXPECT_EQ(ai().victim_handler, drone_ai_victim_speared_2);
    EXPECT_EQ(ai().busy, k == 0 ? 1 : 0);
    if (k == 0) {
      EXPECT_EQ(started(), change_to_weapon_style_with_j_exit);
    }
  }
}

TEST_F(Victims, DuckingOpponent) {
  r[0]->state = STATE_CROUCHING;
  // Within 2.7 to 3.8 a quarter of the time he backs off, room behind him.
  reset_action();
  ai().victim_handler = drone_ai_victim_ducking;
  ai().distance_sq = 10.0f;
  draws({{100, 24}});
  EXPECT_EQ(drone_ai_victim_ducking(&ai()), 1);
  EXPECT_EQ(started(), drone_walk_backwards_further_with_jexit);
  // Up close without an escape row: the handler removes itself.
  reset_action();
  ai().distance_sq = 4.0f;
  EXPECT_EQ(drone_ai_victim_ducking(&ai()), 0);
  EXPECT_EQ(ai().victim_handler, nullptr);
  // Up close with one: it runs as a scripted attack.
  give_rows(6);
  reset_action();
  ai().victim_handler = drone_ai_victim_ducking;
  EXPECT_EQ(drone_ai_victim_ducking(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_perform_script_attack);
  EXPECT_EQ(ai().chosen_move, the_move());
  // He stands up: the duck's start is forgotten and the handler removes itself.
  r[0]->state = 0;
  ai().his_duck_start_tick = 5;
  EXPECT_EQ(drone_ai_victim_ducking(&ai()), 0);
  EXPECT_EQ(ai().his_duck_start_tick, 0u);
  EXPECT_EQ(ai().victim_handler, nullptr);
}

TEST_F(Victims, AreaToAvoidBetweenUs) {
  r[0]->state = 0;
  struct {
    f32 ticks, x, z;
    s32 result;
    rvproc_entry* action;
    bool stays;
  } const cases[] = {
      {10.0f, 0.0f, 1.0f, 1, side_step_to_center_with_jexit, true},  // 1 off the line
      {10.0f, 0.0f, 1.3f, 0, nullptr, false},                        // 1.3 off the line
      {10.0f, -4.0f, 0.0f, 0, nullptr, true},                        // he is nearer
      {0.0f, 0.0f, 0.0f, 0, nullptr, false},                         // the time is over
  };
  for (const auto& c : cases) {
    reset_action();
    ai().victim_handler = drone_ai_victim_avoid;
    ai().avoid_area_ticks = c.ticks;
    ai().avoid_area_x = c.x;
    ai().avoid_area_z = c.z;
    EXPECT_EQ(drone_ai_victim_avoid(&ai()), c.result);
    if (c.action) {
      EXPECT_EQ(started(), c.action);
    }
    EXPECT_EQ(ai().victim_handler != nullptr, c.stays);
  }
}

TEST_F(Victims, DizzyComputerItself) {
  r[0]->state = 0;
  r[1]->state = STATE_DIZZY;
  ai().dizzy_state = 0;
  draws({{100, 29}});
  EXPECT_EQ(drone_ai_im_dizzy(), 1);
  EXPECT_EQ(ai().dizzy_state, 2);
  EXPECT_EQ(drone_ai_im_dizzy(), 1);
  EXPECT_EQ(started(), do_my_suicide);
  // Without finishers the state stays undecided.
  f_endstrike_available = 0;
  ai().dizzy_state = 0;
  EXPECT_EQ(drone_ai_im_dizzy(), 1);
  EXPECT_EQ(ai().dizzy_state, 0);
  r[1]->state = 0;
}

// ---- Obstacles and the arena edge ---------------------------------------------------------------

TEST_F(Threats, ObstacleBetweenUsByType) {
  // A small sphere halfway between the fighters.
  col_shape shape{};
  shape.sphere = {{0.0f, 0.0f, 0.0f}, 0.1f};
  shape.kind = COL_SPHERE;
  struct {
    u32 id;
    rvproc_entry* action;
  } const cases[] = {{35, nullptr},                         // type 3: ignored
                     {70, drone_ai_attack_obstacle_now},    // type 5: attacked
                     {5, side_step_to_center_with_jexit}};  // any other: passed
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    reset_action();
    ASSERT_TRUE(add_shape_to_background_obstacle_list(&shape, c.id));
    EXPECT_EQ(drone_ai_check_obstacles(&ai()), c.action ? 1 : 0);
    if (c.action) {
      EXPECT_EQ(started(), c.action);
    }
    // Not between us: behind me it changes nothing.
    delete_obstacle_from_background_by_id(c.id);
  }
  // Disabled, it is passed over.
  ASSERT_TRUE(add_shape_to_background_obstacle_list(&shape, 5));
  set_background_obstacle_disable_flag(5, 1);
  reset_action();
  EXPECT_EQ(drone_ai_check_obstacles(&ai()), 0);
  delete_obstacle_from_background_by_id(5);
  // The nodes of the obstacles destroyed so far are dropped by the next walk.
  const auto listed = [] {
    s32 n = 0;
    for (rvptr* node = constrain_info.obstacles.get(); node; node = node->next.get()) ++n;
    return n;
  };
  EXPECT_EQ(drone_ai_check_obstacles(&ai()), 0);
  EXPECT_EQ(listed(), 0);
  // One that has died (listed first) is unlinked on the way, and the walk goes on to the next.
  ASSERT_TRUE(add_shape_to_background_obstacle_list(&shape, 5));
  obstacle* dead = add_shape_to_background_obstacle_list(&shape, 70);
  ASSERT_TRUE(dead);
  rvhdr_destroy(as_rvhdr(dead));
  EXPECT_EQ(listed(), 2);
  reset_action();
  EXPECT_EQ(drone_ai_check_obstacles(&ai()), 1);
  EXPECT_EQ(started(), side_step_to_center_with_jexit);
  EXPECT_EQ(listed(), 1);
  delete_obstacle_from_background_by_id(5);
  shape.sphere.center = {2.0f, 0.0f, 0.0f};
  ASSERT_TRUE(add_shape_to_background_obstacle_list(&shape, 70));
  reset_action();
  EXPECT_EQ(drone_ai_check_obstacles(&ai()), 0);
  delete_obstacle_from_background_by_id(70);
}

TEST_F(Threats, ArenaEdgeStopsTheWalkAndSideSteps) {
  r[0]->state = 0;
  ai().ai_state = DRONE_ATTACK;
  r[1]->state = 0x2000;  // walking
  const auto contact = [&](bool on) {
    obj[1]->extra = on ? u8(obj[1]->extra | 0x10) : u8(obj[1]->extra & ~0x10);
    return drone_ai_handle_arena_collisions(&ai());
  };
  // A contact tick, 8 free and 23 more: 24 of 32. The next contact pushes the first out of the
  // window, so the count stays at 24.
  EXPECT_EQ(contact(true), 0);
  for (s32 n = 0; n < 8; ++n) EXPECT_EQ(contact(false), 0);
  for (s32 n = 0; n < 23; ++n) EXPECT_EQ(contact(true), 0);
  EXPECT_EQ(ai().arena_collision_data, 24);
  EXPECT_EQ(contact(true), 0);
  EXPECT_EQ(ai().arena_collision_data, 24);
  // The next pushes out a free tick: 25 of the last 32 breaks the walk off.
  EXPECT_EQ(contact(true), 1);
  EXPECT_EQ(started(), j_exit);
  EXPECT_EQ(ai().arena_evade_state, 1);
  EXPECT_EQ(ai().arena_collision_data, 0);
  // The next free tick side-steps; the one after watches again.
  reset_action();
  EXPECT_EQ(drone_ai_check_evade_arena(&ai()), 1);
  EXPECT_EQ(started(), side_step_to_center_with_jexit);
  EXPECT_EQ(drone_ai_check_evade_arena(&ai()), 0);
  EXPECT_EQ(ai().arena_evade_state, 0);
  // In the evade state the edge is never counted.
  ai().ai_state = DRONE_EVADE;
  for (s32 n = 0; n < 40; ++n) EXPECT_EQ(contact(true), 0);
  EXPECT_EQ(ai().arena_collision_data, 0);
  obj[1]->extra = 0;
}

}  // namespace
