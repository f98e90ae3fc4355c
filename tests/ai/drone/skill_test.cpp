// skill_test.cpp -- the skill tables against their published values, the skill level worked out
// from the match and the players, its refresh, and the difficulty calculators (blocking, the
// minimum block time, the fake-out, the combo breaker, the boss's stages, damage and phases), each
// against values worked out by hand from scripted draws.

#include <cstring>

#include "combat/hits/hits.h"
#include "frontend/client/client.h"
#include "tests/ai/drone/drone_fixture.h"

namespace {

TEST(SkillTables, HoldThePublishedValues) {
  // clang-format off
  const s32 expected[SKILL_TABLE_COUNT][SKILL_LEVELS] = {
      {1, 1, 2, 4, 7, 7, 10, 10, 15},               // combo breaker
      {0, 0, 0, 10, 20, 30, 40, 50, 60},            // combo breakout
      {300, 300, 240, 180, 120, 120, 60, 60, 50},   // min block held time
      {15, 15, 20, 25, 28, 33, 38, 40, 45},         // throw
      {300, 300, 240, 180, 180, 180, 120, 120, 90}, // min extreme block held time
      {5, 5, 10, 10, 20, 20, 25, 30, 35},           // aggressive throw
      {4, 3, 2, 2, 2, 2, 1, 1, 1},                  // min decision wait
      {4, 3, 2, 2, 2, 2, 2, 1, 1},                  // random decision wait
      {5, 10, 30, 40, 65, 65, 75, 90, 90},          // block counter
      {15, 15, 15, 10, 5, 5, 3, 1, 1},              // min time in block
      {75, 75, 65, 60, 60, 45, 35, 25, 15},         // block fake-out
      {60, 60, 60, 60, 60, 70, 80, 90, 100},        // rolling
      {5, 5, 10, 10, 13, 13, 13, 15, 17},           // super defence
      {30, 40, 60, 70, 70, 70, 80, 85, 85},         // super move blocking
      {1, 2, 5, 8, 10, 12, 15, 20, 25},             // react attack
      {2, 2, 3, 3, 3, 3, 4, 4, 5},                  // blocks in a row
      {5, 5, 5, 5, 5, 5, 10, 10, 15},               // big boss block adjuster
      {1, 2, 7, 12, 14, 15, 18, 28, 32},            // blocking
      {15, 20, 25, 35, 55, 60, 65, 80, 90},         // blocking in reaction
      {1, 2, 5, 6, 10, 12, 14, 15, 20},             // duck counter
      {120, 120, 80, 60, 30, 30, 30, 30, 20},       // min opponent ducking
      {240, 240, 120, 120, 120, 100, 80, 80, 70},   // max opponent ducking
      {7, 14, 36, 44, 50, 62, 70, 79, 88},          // attacking
      {0, 0, 0, 3, 5, 7, 11, 20, 30},               // combo attacking
      {0, 0, 1, 2, 3, 4, 4, 5, 5},                  // pop-up attacking
      {3, 4, 4, 5, 6, 7, 7, 8, 8},                  // special attacking
      {50, 50, 100, 150, 150, 150, 175, 225, 300},  // evade attacking
      {0, 15, 30, 40, 60, 60, 75, 75, 80},          // not facing attacking
      {300, 300, 240, 180, 120, 120, 60, 50, 40},   // min block hi held time
      {0, -40, -25, 15, 0, -15, 5, 0, 0},           // block counter adjustor
      {8, 7, 6, 5, 4, 3, 4, 4, 4},                  // base special move wait
      {6, 5, 4, 4, 3, 3, 3, 2, 2},                  // random special move wait
      {5, 10, 20, 40, 50, 60, 70, 80, 95},          // in-air attack
      {90, 80, 70, 60, 50, 40, 30, 20, 10},         // passive switch
  };
  // clang-format on
  for (s32 t = 0; t < SKILL_TABLE_COUNT; ++t)
    for (s32 i = 0; i < SKILL_LEVELS; ++i)
      EXPECT_EQ(g_skill_tables[t][i], expected[t][i]) << "table " << t << " entry " << i;
  EXPECT_EQ(skill_value(ST_LIKELIHOOD_OF_BLOCKING, -3), 1);
  EXPECT_EQ(skill_value(ST_LIKELIHOOD_OF_BLOCKING, 12), 32);
}

using Difficulty = DroneTest;

TEST_F(Difficulty, FromTheMatchAndThePlayers) {
  struct row {
    s32 ladder, option, round;
    f32 lead;
    s32 losses, streak, strong;
    u32 roll;
    s32 expected;
  };
  const row rows[] = {
      {0, 2, 2, 0.0f, 0, 0, 0, 50, 1},   // 20 - 10
      {8, 0, 3, 0.0f, 0, 0, 0, 5, 4},    // 70 - 25 + 10 + 10 = 65, option 0 caps at 4
      {8, 1, 3, 0.0f, 0, 4, 1, 5, 5},    // 70 - 20 + 10 + 10 (strong only below 70) + 20, caps at 5
      {3, 4, 2, 0.0f, 9, 0, 0, 50, 8},   // 85: option 4 ignores the continues
      {3, 3, 2, 0.0f, 9, 0, 0, 50, 0},   // 55 gives 5; nine continues: 0
      {7, 3, 2, 0.0f, 9, 0, 0, 50, 1},   // 85 gives 8; nine continues: 1
      {2, 2, 2, 0.0f, 2, 0, 0, 50, 0},   // 20 gives 2; two continues: 0
      {2, 3, 2, 0.0f, 3, 0, 0, 50, 3},   // 50 gives 5; three continues: 5 - 2
      {6, 2, 2, 0.0f, 4, 0, 0, 50, 3},   // 60 gives 6; four continues: 6 - 3
      {6, 2, 2, 0.0f, 6, 0, 0, 50, 2},   // six continues: 6 - 4
      {4, 2, 2, -0.5f, 0, 0, 0, 50, 4},  // 30 + 5 x 2 + 5
      {8, 4, 2, 0.5f, 0, 0, 0, 50, 4},   // 120 - 10, at most 40
      {8, 4, 2, 0.5f, 0, 0, 0, 5, 5},    // 40 + 10
      {0, 3, 2, 0.5f, 0, 0, 0, 50, 4},   // 40 - 10 = 30, option 3 raises it to 40
      {5, 2, 1, 0.0f, 0, 0, 0, 50, 3},   // 45 - 10 in round 1
      {4, 2, 2, 0.0f, 0, 0, 1, 50, 4},   // 30 + 10 for a strong opponent
      {5, 2, 2, 0.0f, 0, 2, 0, 50, 5},   // 45 + 10
      {5, 2, 2, 0.0f, 0, 3, 0, 50, 6},   // 45 + 15
      {0, 0, 1, 0.0f, 0, 0, 0, 50, 0},   // 20 - 25 - 10, below 0
  };
  for (const row& c : rows) {
    DroneAI& ai = g_DroneAI2;
    ai.ladder_level = c.ladder;
    ai.option_difficulty = c.option;
    ai.round_number = c.round;
    ai.life_lead = c.lead;
    ai.losses_in_a_row = c.losses;
    ai.strong_opponent = c.strong;
    ai.skill = 3;
    g_game_info.players[0].wins_in_a_row = c.streak;
    draws({{100, c.roll}});
    EXPECT_EQ(handicap_get_current_difficulty(&ai), c.expected)
        << "ladder " << c.ladder << " option " << c.option << " round " << c.round << " lead "
        << c.lead << " losses " << c.losses << " streak " << c.streak;
    EXPECT_EQ(ai.skill, 3) << "only the attract demo stores the skill";
  }
}

TEST_F(Difficulty, TheAttractDemoStoresTheTopLevel) {
  attract_demo();
  DroneAI& ai = g_DroneAI1;
  ai.ladder_level = 3;
  ai.option_difficulty = 2;
  draws({{100, 50}});
  EXPECT_EQ(handicap_get_current_difficulty(&ai), 2);  // 35 - 10
  EXPECT_EQ(ai.skill, 8);
  EXPECT_EQ(ai.ladder_level, 8);
}

TEST_F(Difficulty, RefreshedAfterMoreThanSixtyExecTicks) {
  DroneAI& ai = g_DroneAI2;
  ai.ladder_level = 8;
  ai.option_difficulty = 4;
  ai.skill = 1;
  ai.skill_refresh_tick = 0xFFFFFFF0u;  // the counter wraps in between
  exec_tick_ctr = 0x2C;                 // 60 ticks on
  drone_ai_refresh_skill(&ai);
  EXPECT_EQ(ai.skill, 1);
  EXPECT_EQ(ai.skill_refresh_tick, 0xFFFFFFF0u);
  exec_tick_ctr = 0x2D;
  draws({{100, 50}});
  drone_ai_refresh_skill(&ai);
  EXPECT_EQ(ai.skill, 8);  // 70 + 10 + 50
  EXPECT_EQ(ai.skill_refresh_tick, 0x2Du);

  // The attract demo: 8 whatever the working out gave.
  attract_demo();
  ai.option_difficulty = 0;
  exec_tick_ctr += 61;
  draws({{100, 50}});
  drone_ai_refresh_skill(&ai);
  EXPECT_EQ(ai.skill, 8);
}

TEST_F(Difficulty, CaptureFightsTakeTheBoardGamesLevel) {
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  static s32 asked_for = -1;
  ai_services.rv_chess_get_current_difficulty_for_ai = [](s32 player) {
    asked_for = player;
    return 6;
  };
  const s32 saved_option = game_settings.boardgame_difficulty;
  const struct { s32 option, ladder; } rows[] = {{0, 2}, {1, 2}, {2, 4}, {3, 6}, {4, 8}};
  for (const auto& c : rows) {
    game_settings.boardgame_difficulty = c.option;
    DroneAI& ai = g_DroneAI1;
    ai.skill_refresh_tick = 0;
    exec_tick_ctr = 100;
    drone_ai_refresh_skill(&ai);
    EXPECT_EQ(ai.skill, 6);
    EXPECT_EQ(asked_for, 0);
    EXPECT_EQ(ai.option_difficulty, c.option);
    EXPECT_EQ(ai.ladder_level, c.ladder) << "option " << c.option;
  }
  game_settings.boardgame_difficulty = saved_option;
}

using Blocking = DroneTest;

TEST_F(Blocking, LikelihoodOfBlocking) {
  DroneAI& ai = g_DroneAI2;
  ai.skill = 4;
  ai.ai_state = DRONE_DEFEND;
  ai.ladder_level = 4;
  ai.option_difficulty = 2;
  draws({{100, 10}, {5, 3}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 37u);  // 14 + 20 + 3

  r[0]->state = 0x1219;  // his state that raises it: at skill 4 and up, 90
  draws({{100, 10}, {5, 3}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 90u);
  r[0]->state = 0;

  hide_him(1);  // halved
  draws({{100, 60}, {5, 4}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 15u);  // (34 - 4) / 2

  obj[0]->frame_flags &= u8(~RVOBJ_HIDDEN);
  g_DroneOverrideInfo.block_scale = 0.5f;
  draws({{100, 10}, {5, 3}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 18u);  // 37 x 0.5
}

TEST_F(Blocking, ABossAndAWeakStart) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  DroneAI& ai = g_DroneAI2;
  ai.skill = 8;
  ai.ai_state = DRONE_ATTACK;
  ai.ladder_level = 5;
  ai.option_difficulty = 4;
  ai.my_life = 0.3f;
  draws({{100, 70}, {5, 2}});
  // 32 - 5 + 15 - 5 - 2 + 8 for option 4, + 3 for a boss low on life.
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 46u);
  ai.passive_phase = 1;
  draws({{100, 70}, {5, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 31u);  // 27 - 5 - 2 + 8 + 3
  r[1]->char_record = nullptr;

  // Ladder 0 below skill 3 never blocks; in the attract demo it would be -6, which is none
  // rather than a wrapped certainty.
  ai = {};
  ai.fighter = r[1];
  attract_demo();
  draws({{100, 10}, {5, 4}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking(&ai), 0u);
}

TEST_F(Blocking, LikelihoodOfBlockingInReaction) {
  DroneAI& ai = g_DroneAI2;
  ai.skill = 3;
  ai.ai_state = DRONE_EVADE;
  ai.ladder_level = 4;
  ai.option_difficulty = 2;
  draws({{100, 10}, {3, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking_in_reaction(&ai), 40u);  // 35 + 3 + 2
  r[0]->state = 0x1219;
  draws({{100, 10}, {3, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking_in_reaction(&ai), 75u);  // + 35 below skill 4
  ai.ladder_level = 1;
  draws({{100, 10}, {3, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking_in_reaction(&ai), 44u);  // + 2 x 2
  ai.option_difficulty = 0;
  draws({{100, 10}, {3, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking_in_reaction(&ai), 2u);
  ai.ladder_level = 0;
  ai.skill = 2;
  attract_demo();  // 5 at ladder 0 below skill 3, + 5 in the demo
  draws({{100, 10}, {3, 2}});
  EXPECT_EQ(handicap_calc_likelihood_of_blocking_in_reaction(&ai), 10u);
}

TEST_F(Blocking, MinimumTimeInBlock) {
  DroneAI& ai = g_DroneAI2;
  ai.skill = 4;
  ai.option_difficulty = 0;
  ai.ladder_level = 4;
  ai.ai_state = DRONE_ATTACK;
  draws({{100, 20}, {100, 10}, {20, 7}, {8, 2}});
  EXPECT_EQ(handicap_calc_min_time_in_block(&ai), 48);  // 5 + 37 + 6

  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  ai.skill = 7;
  ai.option_difficulty = 3;
  ai.ladder_level = 6;
  ai.ai_state = DRONE_DEFEND;
  draws({{100, 40}, {3, 1}, {4, 0}});
  EXPECT_EQ(handicap_calc_min_time_in_block(&ai), 23);  // 1 + 6 + 8 = 15, x 0.75 = 11, + 12
  r[1]->char_record = nullptr;

  ai.skill = 8;
  ai.option_difficulty = 2;
  ai.ladder_level = 3;
  ai.ai_state = DRONE_ATTACK;
  draws({{100, 90}, {100, 5}, {10, 9}});
  EXPECT_EQ(handicap_calc_min_time_in_block(&ai), 30);  // 1 + 29

  // The current fighter's own record answers for him.
  become(1);
  draws({{100, 90}, {100, 5}, {10, 9}});
  EXPECT_EQ(drone_ai_get_min_time_in_block(), 30);
}

TEST_F(Blocking, FakeOut) {
  become(1);
  DroneAI& ai = g_DroneAI2;
  const struct {
    s32 tally, skill, state, option;
    std::vector<draw> rolls;  // before the last
    s32 odds;                 // the last roll below it fakes out
  } rows[] = {
      {2, 5, DRONE_ATTACK, 0, {}, 20},
      {2, 1, DRONE_ATTACK, 2, {}, 5},
      {2, 2, DRONE_ATTACK, 2, {}, 0},
      {9, 3, DRONE_DEFEND, 2, {{100, 10}, {10, 4}}, 99},  // 60 + 25 + 10 + 4
      {7, 8, DRONE_ATTACK, 4, {{100, 60}}, 5},
      {8, 8, DRONE_ATTACK, 3, {{100, 70}}, 20},  // 15 + 15 - 10
  };
  for (const auto& c : rows) {
    r[1]->block_tally = c.tally;
    ai.skill = c.skill;
    ai.ai_state = c.state;
    ai.option_difficulty = c.option;
    for (s32 last : {c.odds - 1, c.odds}) {
      if (last < 0) continue;
      std::vector<u16> values;
      for (const draw& d : c.rolls) values.push_back(randu0_draw(d.n, d.k));
      values.push_back(randu0_draw(100, u32(last)));
      random_script(values.data(), u32(values.size()));
      EXPECT_EQ(drone_ai_check_block_fakeout(), last < c.odds ? 1 : 0)
          << "tally " << c.tally << " skill " << c.skill << " roll " << last;
    }
  }
}

using ComboBreaker = DroneTest;

TEST_F(ComboBreaker, Likelihood) {
  DroneAI& ai = g_DroneAI2;
  ai.option_difficulty = 1;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 1);
  ai.option_difficulty = 2;
  ai.ladder_level = 0;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 0);
  ai.ladder_level = 2;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 2);

  ai.ladder_level = 5;
  ai.skill = 8;
  ai.life_lead = 0.5f;
  ai.round_seconds_left = 40;
  ai.ai_state = DRONE_DEFEND;
  ai.strong_opponent = 1;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 26);  // 15 / 2 / 2 + 3 + 20
  hide_him(1);
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 36);

  // The first round never spends the last breaker, hidden opponent or not.
  ai.round_number = 1;
  r[1]->combo_breakers_left = 1;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 0);
  become(1);
  for (u32 roll : {0u, 50u}) {
    draws({{100, roll}});
    EXPECT_EQ(drone_ai_check_combo_breaker(), 0);
  }
  r[1]->combo_breakers_left = 2;
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 36);
  draws({{100, 35}});
  EXPECT_EQ(drone_ai_check_combo_breaker(), 1);
  draws({{100, 36}});
  EXPECT_EQ(drone_ai_check_combo_breaker(), 0);

  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  for (const auto& [option, odds] : {std::pair{2, 20}, {3, 35}, {4, 50}}) {
    ai.option_difficulty = option;
    EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), odds);
  }
  attract_demo();
  EXPECT_EQ(handicap_likelihood_for_combo_breaker(&ai), 1);
}

using Boss = DroneTest;

TEST_F(Boss, StagesOpenDamageWindowsAndTheSixthNeverCloses) {
  static rvpdata_plyr* struck = nullptr;
  ai_services.boss_stage_strike = [](rvpdata_plyr* target) { struck = target; };
  r[1]->character = 29;
  r[1]->computer_controlled = 1;
  DroneAI& ai = g_DroneAI2;
  ai.option_difficulty = 2;
  game_tick_ctr = 1000;
  drone_ai_increase_big_boss_stage(r[1]);
  EXPECT_EQ(ai.boss_stage, 1);
  EXPECT_EQ(ai.boss_window_end_tick, 1240u);
  EXPECT_EQ(struck, r[0]);
  EXPECT_EQ(requested_sounds(), std::vector<s32>{207}) << "the strike's sound";
  EXPECT_EQ(g_DroneAI1.boss_stage, 0);

  game_tick_ctr = 1240;
  EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[1]), 0.75f);
  game_tick_ctr = 1241;
  EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[1]), 0.42f);

  for (s32 stage = 2; stage <= 5; ++stage) drone_ai_increase_big_boss_stage(r[1]);
  EXPECT_EQ(ai.boss_window_end_tick, 1481u);
  drone_ai_increase_big_boss_stage(r[1]);
  EXPECT_EQ(ai.boss_stage, 6);
  for (s32 tick : {1241, 600001, 0x7FFFFFFF}) {
    game_tick_ctr = tick;
    EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[1]), 0.75f) << "tick " << tick;
  }

  // A record of neither player changes the stage but strikes no one.
  struck = nullptr;
  rvpdata_plyr stranger{};
  requested_sounds().clear();
  drone_ai_increase_big_boss_stage(&stranger);
  EXPECT_EQ(ai.boss_stage, 7);
  EXPECT_EQ(struck, nullptr);
  EXPECT_TRUE(requested_sounds().empty());
}

// The stage's strike as the hit reactions build it: the opponent's two block flags set, his
// reaction clean-up run, and his fighter process moved into function 111 of the reactions script.
// An opponent whose process runs no script keeps the flags and stays where he is.
class BossStrike : public DroneTest {
 protected:
  void SetUp() override {
    with_stacks = true;
    DroneTest::SetUp();
  }
};

TEST_F(BossStrike, TheStageStrikesTheOpponentIntoTheReactionsFunction) {
  ai_install();
  static rvpdata_plyr* cleaned = nullptr;
  cleaned = nullptr;
  hits_services.run_reaction_cleanup_function = [](rvpdata_plyr* record) { cleaned = record; };
  exit_plyr_proc();
  r[1]->character = 29;
  r[1]->computer_controlled = 1;
  for (const bool scriptable : {true, false}) {
    SCOPED_TRACE(scriptable ? "his process runs scripts" : "no process");
    item_set(&r[0]->own_proc, scriptable ? as_rvhdr(proc[0]) : nullptr);
    r[0]->block_disabled = r[0]->launched = 0;
    cleaned = nullptr;
    rvproc_entry* before = proc[0]->entry.get();
    drone_ai_increase_big_boss_stage(r[1]);
    EXPECT_EQ(r[0]->block_disabled, 1);
    EXPECT_EQ(r[0]->launched, 1);
    EXPECT_EQ(cleaned, r[0]);
    EXPECT_EQ(r[1]->launched, 0) << "the boss himself is not struck";
    if (scriptable) {
      EXPECT_EQ(proc[0]->entry.get(), r_call_script_function);
      cmdscript* state = get_cmdscript_for_proc(proc[0]);
      ASSERT_TRUE(state);
      EXPECT_EQ(state->next_function, BOSS_STAGE_STRIKE_FUNCTION);
      xfer_proc(proc[0], before);
    } else {
      EXPECT_EQ(proc[0]->entry.get(), before);
    }
  }
}

TEST_F(Boss, DamageScaleByOption) {
  r[0]->computer_controlled = 1;
  DroneAI& ai = g_DroneAI1;
  game_tick_ctr = 500;
  const struct {
    s32 option;
    f32 inside, after;
  } rows[] = {{0, 0.75f, 0.42f}, {2, 0.75f, 0.42f}, {3, 0.65f, 0.32f}, {4, 0.55f, 0.25f}};
  for (const auto& c : rows) {
    ai.option_difficulty = c.option;
    ai.boss_window_end_tick = 500;
    EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[0]), c.inside);
    ai.boss_window_end_tick = 499;
    EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[0]), c.after);
  }
  r[0]->computer_controlled = 0;  // a human
  EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(r[0]), 1.0f);
  rvpdata_plyr stranger{};
  stranger.computer_controlled = 1;
  EXPECT_FLOAT_EQ(drone_ai_get_big_boss_damage_scale(&stranger), 1.0f);
}

TEST_F(Boss, PassivePhases) {
  DroneAI& ai = g_DroneAI2;
  ai.skill = 4;
  ai.phase_timer = 5;
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 0);
  EXPECT_EQ(ai.phase_timer, 4);

  // A passive phase ends into an active one.
  ai.phase_timer = 0;
  ai.passive_phase = 1;
  ai.may_react = 0;
  draws({{5, 2}});
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 1);
  EXPECT_EQ(ai.passive_phase, 0);
  EXPECT_EQ(ai.phase_timer, 210);
  EXPECT_EQ(ai.may_react, 1);

  // Far ahead: passive below the skill's odds (50 at skill 4), else active again.
  ai.life_lead = 0.5f;
  ai.phase_timer = 0;
  draws({{100, 49}, {5, 3}});
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 1);
  EXPECT_EQ(ai.passive_phase, 1);
  EXPECT_EQ(ai.phase_timer, 165);
  EXPECT_EQ(ai.may_react, 0);
  ai.phase_timer = 0;
  ai.passive_phase = 0;
  draws({{100, 50}, {5, 0}});
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 1);
  EXPECT_EQ(ai.passive_phase, 0);
  EXPECT_EQ(ai.phase_timer, 120);
  EXPECT_EQ(ai.may_react, 1);

  // Otherwise a short passive phase now and then, and the result says nothing changed.
  ai.life_lead = 0.0f;
  ai.my_life = 0.8f;
  ai.phase_timer = 0;
  draws({{100, 3}, {5, 4}});
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 0);
  EXPECT_EQ(ai.passive_phase, 1);
  EXPECT_EQ(ai.phase_timer, 140);
  ai.life_lead = -0.5f;
  ai.my_life = 0.3f;
  ai.passive_phase = 0;
  ai.phase_timer = 0;
  draws({{100, 2}, {5, 1}});
  EXPECT_EQ(drone_ai_should_passive_state_switch(&ai), 0);
  EXPECT_EQ(ai.passive_phase, 1);
  EXPECT_EQ(ai.phase_timer, 90);
}

}  // namespace
