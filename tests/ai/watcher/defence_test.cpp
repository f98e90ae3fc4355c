// defence_test.cpp -- the computer opponent's blocking with the random draws scripted: the threat
// test and its refusals, the repeated-move rule, the limit of blocks in a row, the block loop's
// early end, the counter chance, the roll on getting up, and the normal blocking decision (the
// super defence once a threat, the answers by block requirement, the ducker's crouch blocks and
// the lockout after a move entered by input).

#include "tests/ai/watcher/defence_fixture.h"

namespace {

TEST_F(Defence, ThreatTestRefusals) {
  struct {
    const char* name;
    void (*arrange)(Defence*);
    s32 force_1;
  } const cases[] = {
      {"he attacks", [](Defence*) {}, 1},
      {"he recovers", [](Defence* t) { t->r[0]->attack_phase = ATTACK_PHASE_OVER; }, 0},
      {"he stands", [](Defence* t) { t->r[0]->state = 0; }, 0},
      {"a special move comes",
       [](Defence* t) {
         t->r[0]->state = 0;
         t->r[0]->secondary_state = 0x101;
       },
       1},
      {"block scale 0", [](Defence*) { g_DroneOverrideInfo.block_scale = 0.0f; }, 0},
      {"my blocks held off", [](Defence* t) { t->r[1]->no_block_until[1] = game_tick_ctr + 5; }, 0},
      {"my block disabled", [](Defence* t) { t->r[1]->block_disabled = 1; }, 0},
      {"in a move", [](Defence* t) { t->r[1]->state = 0x200; }, 0},
      {"lockout below option 4",
       [](Defence* t) { g_DroneAI2.next_block_tick = u32(game_tick_ctr) + 800; }, 0},
      {"lockout at option 4",
       [](Defence* t) {
         g_DroneAI2.next_block_tick = u32(game_tick_ctr) + 800;
         g_DroneAI2.option_difficulty = 4;
       },
       1},
      {"he is turned away", [](Defence* t) { t->obj[0]->ang.y += 3.0f; }, 0},
      {"too far to see him face me", [](Defence* t) { g_DroneAI2.distance_sq = 9.5f; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    he_attacks();
    const f32 angle = obj[0]->ang.y;
    c.arrange(this);
    r[1]->ai_words[AI_WORD_BLOCKED_ATTACK] = r[1]->ai_words[AI_WORD_BLOCKED_ATTACK_2] = 0;
    EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 1), c.force_1);
    if (c.force_1) {
      EXPECT_EQ(r[1]->ai_words[AI_WORD_BLOCKED_ATTACK_2], 17);
    }
    // Never blocks what the threat test refuses, whatever the rolls.
    if (!c.force_1) {
      play(pass_then());
      EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 0), 0);
    }
    g_DroneOverrideInfo = {1.0f, 0};
    r[1]->no_block_until[1] = r[1]->block_disabled = r[1]->state = 0;
    ai().next_block_tick = 0;
    ai().option_difficulty = 3;
    ai().distance_sq = 4.0f;
    obj[0]->ang.y = angle;
  }
}

TEST_F(Defence, RepeatedMoveIsBlockedNinetyFivePercent) {
  r[0]->announced_attack[1] = 5;  // above 2 + randu0(3) whatever it draws
  struct {
    s32 option, ladder, skill;
    std::vector<draw> rolls;
    s32 block;
  } const cases[] = {
      {3, 3, 2, {{3, 2}, {100, 89}}, 1},                      // 90 %
      {3, 3, 2, {{3, 2}, {100, 90}, {100, 49}}, 1},           // then half the rest
      {4, 3, 2, refused({{3, 2}, {100, 90}, {100, 50}}), 0},  // else the likelihood
      {3, 3, 1, {{3, 2}, {100, 49}}, 1},                      // below skill 2: 50 %
      {3, 3, 1, refused({{3, 2}, {100, 50}}), 0},
      {1, 2, 4, {{3, 2}, {100, 29}}, 1},  // option 1 or 2 low on the ladder: 30 %
      {1, 2, 4, refused({{3, 2}, {100, 30}}), 0},
      {1, 3, 2, {{3, 2}, {100, 89}}, 1},  // from ladder 3 the 90 % again
      {0, 6, 4, {{3, 2}, {100, 49}}, 1},  // option 0: only above ladder 5, 50 %
      {0, 5, 8, refused({{3, 2}}), 0},    // ... else straight to the likelihood
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << c.ladder << c.skill);
    ai().option_difficulty = c.option;
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    ai().blocks_in_a_row = 0;
    play(c.rolls);
    EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 0), c.block);
  }
}

TEST_F(Defence, BlocksInARowStopUntilHit) {
  const s32 most = skill_value(ST_MAXIMUM_NUM_BLOCKS_IN_A_ROW, 4);
  ai().blocks_in_a_row = most;
  play(pass_then());  // the limit drawn one higher: still room
  EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 0), 1);
  EXPECT_EQ(ai().blocks_in_a_row, most + 1);
  play(pass_then());
  EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 0), 0);
  drone_ai_hit();
  play({{3, 0}, {100, 0}, {5, 4}, {100, 0}, {2, 0}});
  EXPECT_EQ(drone_ai_should_be_blocking(&ai(), 0), 1);
}

TEST_F(Defence, BlockEndsEarlyForACounter) {
  struct {
    const char* name;
    f32 turn;
    s32 option, skill;
    f32 distance_sq;
    u32 roll;
    s32 ends;
  } const cases[] = {
      {"facing: 76 % let go at skill 3", 0.0f, 2, 3, 4.0f, 75, 0},
      {"facing: else the block ends", 0.0f, 2, 3, 4.0f, 76, 1},
      {"facing at option 4 never ends", 0.0f, 4, 3, 4.0f, 99, 0},
      {"facing at skill 1: 20 less", 0.0f, 2, 1, 4.0f, 50, 1},
      {"turned away: 55 % at skill 4", 3.0f, 2, 4, 4.0f, 54, 1},
      {"turned away: else it holds", 3.0f, 2, 4, 4.0f, 55, 0},
      {"turned away far off: 20 more", 3.0f, 2, 4, 15.0f, 74, 1},
      {"turned away at option 4: 70 %", 3.0f, 4, 0, 4.0f, 69, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    obj[0]->ang.y += c.turn;
    ai().option_difficulty = c.option;
    ai().skill = c.skill;
    ai().distance_sq = c.distance_sq;
    ai().block_extended = 0;
    r[1]->no_block_until[0] = 0;
    draws({{100, c.roll}});
    EXPECT_EQ(drone_ai_check_next_block_state(), c.ends);
    EXPECT_EQ(ai().block_extended, c.ends);
    EXPECT_EQ(r[1]->no_block_until[0], c.ends ? game_tick_ctr + 10 : 0);
    obj[0]->ang.y -= c.turn;
  }
  // A human's block loop is never answered.
  r[1]->computer_controlled = 0;
  EXPECT_EQ(drone_ai_check_next_block_state(), 0);
}

TEST_F(Defence, CounterChance) {
  struct {
    s32 skill, state, extended, bits;
    std::initializer_list<draw> rolls;
    s32 chance;
  } const cases[] = {
      {0, DRONE_PASSIVE, 0, 0, {}, 5},           // skill 0 and 1: no spread
      {1, DRONE_EVADE, 1, 0, {}, 10 + 10 + 15},  // extended and the evade state
      {8, DRONE_ATTACK, 0, 0, {{100, 49}, {15, 14}}, 90 - 40 + 14},
      {8, DRONE_ATTACK, 0, 0, {{100, 50}, {5, 4}}, 90 - 40 - 4},
      {2, DRONE_ATTACK, 0, 0, {{100, 50}, {5, 4}}, 0},  // never below 0
      {8, DRONE_EVADE, 1, 0x20, {}, 0},                 // the override: no counters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chance);
    ai().skill = c.skill;
    ai().ai_state = c.state;
    ai().block_extended = c.extended;
    g_DroneOverrideInfo.override_bits = c.bits;
    draws(c.rolls);
    EXPECT_EQ(drone_ai_counter_chance(&ai()), c.chance);
  }
}

TEST_F(Defence, RollOnGettingUp) {
  // Skill 8 asked: 100 + 10, then at worst 19 less: at least 91 in 100.
  ai().skill = 8;
  ai().ai_state = DRONE_ATTACK;
  draws({{100, 50}, {20, 19}, {100, 90}});
  EXPECT_EQ(drone_ai_should_roll(1), 1);
  draws({{100, 50}, {20, 19}, {100, 91}});
  EXPECT_EQ(drone_ai_should_roll(1), 0);
  // A human always rolls.
  r[1]->computer_controlled = 0;
  EXPECT_EQ(drone_ai_should_roll(0), 1);
}

TEST_F(Defence, SuperDefenceOnceAThreat) {
  give_reversals();
  struct {
    const char* name;
    s32 ladder, skill, bits;
    f32 scale;
    u32 roll;
    s32 reversal;
  } const cases[] = {
      {"ladder 0: 1 %", 0, 8, 0, 1.0f, 0, 1},
      {"ladder 0: not 2 %", 0, 8, 0, 1.0f, 1, 0},
      {"skill 8 in attack: 17 %", 3, 8, 0, 1.0f, 16, 1},
      {"skill 8 in attack: not 18 %", 3, 8, 0, 1.0f, 17, 0},
      {"half the block scale", 3, 8, 0, 0.5f, 8, 0},
      {"half the block scale", 3, 8, 0, 0.5f, 7, 1},
      {"no special defence", 3, 8, 0x08, 1.0f, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_action();
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    g_DroneOverrideInfo = {c.scale, c.bits};
    ai().block_started_in_reaction = 1;
    // The super defence's roll; when it fails, the normal block is refused by its likelihood.
    // (A reversal draws its second roll from the first of these.)
    play(refused({{100, c.roll}, {3, 0}}));
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), c.reversal);
    EXPECT_EQ(ai().block_started_in_reaction, 0);  // spent either way
    EXPECT_EQ(started() == drone_ai_perform_reversal, c.reversal == 1);
  }
  // Spent, the next tick of the same threat does not roll it again.
  reset_action();
  g_DroneOverrideInfo = {1.0f, 0};
  ai().ladder_level = 0;
  play(refused({{3, 0}}));
  EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 0);
  // A tick without a threat arms it again.
  r[0]->state = 0;
  EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 0);
  EXPECT_EQ(ai().block_started_in_reaction, 1);
}

// The override that forbids special defences takes the super defence away, never the block.
TEST_F(Defence, NoSpecialDefenceStillBlocks) {
  give_reversals();
  g_DroneOverrideInfo = {1.0f, 0x08};
  ai().ladder_level = 0;
  ai().block_started_in_reaction = 1;
  r[0]->block_requirement = 6;
  // The super defence's roll would come up at 1 %; then the normal block passes.
  std::vector<draw> rolls = {{100, 0}};
  for (const draw& d : pass_then({{100, 0}})) rolls.push_back(d);
  play(rolls);
  EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_perform_block);
  EXPECT_EQ(ai().block_started_in_reaction, 0);
}

// At the end of a block the computer asks its next return for a counter or a combo, by the counter
// chance, its skill and the hits it blocked; with the override against counters for neither.
TEST_F(Defence, BlockDoneAsksForACounterOrACombo) {
  static std::string served;
  ai_services.drone_ai_check_attack = [](DroneAI*, s32, s32) {
    served = "counter";
    return 0;
  };
  ai_services.drone_ai_perform_combo_attack = []() -> f32 {
    served = "combo";
    return 1000.0f;
  };
  ai().ai_state = DRONE_PASSIVE;  // no adjustment of the counter chance
  ai().distance_sq = 4.0f;        // close enough for a combo
  // The chance's spread (skill 2 and up: 50 % up to 14 more, else up to 4 less), the counter roll,
  // then the choice's rolls.
  struct {
    const char* name;
    s32 skill, hits, bits;
    std::vector<draw> rolls;
    const char* request;
  } const cases[] = {
      {"skill 1: 10 %", 1, 9, 0, {{100, 9}}, "counter"},
      {"skill 1: not 11 %", 1, 9, 0, {{100, 10}}, ""},
      {"skill 3: 40 % with 5 hits", 3, 5, 0, {{100, 0}, {15, 0}, {100, 39}, {100, 39}}, "combo"},
      {"skill 3: then 15 % with 2",
       3,
       2,
       0,
       {{100, 0}, {15, 0}, {100, 0}, {100, 0}, {100, 14}},
       "combo"},
      {"skill 3: else a counter",
       3,
       2,
       0,
       {{100, 0}, {15, 0}, {100, 0}, {100, 0}, {100, 15}},
       "counter"},
      {"skill 5: 70 % with 4 hits", 5, 4, 0, {{100, 0}, {15, 0}, {100, 0}, {100, 69}}, "combo"},
      {"skill 5: 35 % with 2",
       5,
       2,
       0,
       {{100, 0}, {15, 0}, {100, 0}, {100, 0}, {100, 35}},
       "counter"},
      {"skill 7: 6 hits always", 7, 6, 0, {{100, 0}, {15, 0}, {100, 0}}, "combo"},
      {"skill 7: 4 hits 90 %", 7, 4, 0, {{100, 0}, {15, 0}, {100, 0}, {100, 89}}, "combo"},
      {"skill 7: 4 hits, else", 7, 4, 0, {{100, 0}, {15, 0}, {100, 0}, {100, 90}}, "counter"},
      {"skill 7: one hit", 7, 1, 0, {{100, 0}, {15, 0}, {100, 0}, {100, 0}}, "counter"},
      {"skill 8: the override", 8, 9, 0x20, {{100, 0}, {15, 14}, {100, 0}, {100, 0}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    served.clear();
    ai().skill = c.skill;
    ai().block_extended = 0;
    ai().evading = 1;
    ai().counter_request = ai().combo_request = 0;
    g_DroneOverrideInfo.override_bits = c.bits;
    r[1]->state = STATE_BLOCK;
    r[1]->block_loop_words[BLOCK_WORD_IN_A_ROW] = c.hits;
    play(c.rolls);
    // Only the fighter process takes its turn.
    proc[1]->entry = drone_blocking_done;
    proc[1]->sleep = 0.0f;
    proc[0]->sleep = aux->sleep = 1000.0f;
    if (plyr_pdata) exit_plyr_proc();
    rvproc_dispatch();
    EXPECT_EQ(served, c.request);
    EXPECT_EQ(ai().evading, 0);
    EXPECT_EQ(ai().counter_request + ai().combo_request, 0);  // served by the entry at once
    random_script(nullptr, 0);
  }
  g_DroneOverrideInfo.override_bits = 0;
}

TEST_F(Defence, AnswersByBlockRequirement) {
  struct {
    const char* name;
    s32 requirement, his_state, skill, ai_state;
    u32 r;
    rvproc_entry* action;
  } const cases[] = {
      {"1: block", 1, STATE_ATTACKING, 4, DRONE_ATTACK, 50, drone_ai_perform_block},
      {"1: dodge", 1, STATE_ATTACKING, 4, DRONE_ATTACK, 90, drone_ai_dodge_3d_with_counter},
      {"1: skill 1 blocks", 1, STATE_ATTACKING, 1, DRONE_ATTACK, 90, drone_ai_perform_block},
      {"1: evade dodges more", 1, STATE_ATTACKING, 4, DRONE_EVADE, 75,
       drone_ai_dodge_3d_with_counter},
      {"1: jump back", 1, STATE_ATTACKING, 4, DRONE_ATTACK, 10, jump_away_opponent_with_jexit},
      {"1: jump at a ducker", 1, STATE_ATTACKING | STATE_CROUCHING, 4, DRONE_ATTACK, 10,
       jump_towards_opponent_with_attack},
      {"1: skill 6 never jumps", 1, STATE_ATTACKING, 6, DRONE_ATTACK, 10, drone_ai_perform_block},
      {"2: dodge", 2, STATE_ATTACKING, 4, DRONE_ATTACK, 0, drone_ai_dodge_3d_with_counter},
      {"6: block", 6, STATE_ATTACKING, 4, DRONE_ATTACK, 99, drone_ai_perform_block},
      {"7: block", 7, STATE_ATTACKING, 4, DRONE_ATTACK, 99, drone_ai_perform_block},
      {"8: block", 8, STATE_ATTACKING, 4, DRONE_ATTACK, 99, drone_ai_perform_block},
      {"0: duck under", 0, STATE_ATTACKING, 4, DRONE_ATTACK, 19, drone_ai_duck_attack},
      {"0: block", 0, STATE_ATTACKING, 4, DRONE_ATTACK, 20, drone_ai_perform_block},
      {"5: duck under", 5, STATE_ATTACKING, 4, DRONE_ATTACK, 49, drone_ai_duck_attack},
      {"4: block", 4, STATE_ATTACKING, 4, DRONE_ATTACK, 74, drone_ai_perform_block},
      {"4: dodge", 4, STATE_ATTACKING, 4, DRONE_ATTACK, 75, drone_ai_dodge_3d_with_counter},
      {"4: skill 1 blocks", 4, STATE_ATTACKING, 1, DRONE_ATTACK, 99, drone_ai_perform_block},
      {"9: evade dodges more", 9, STATE_ATTACKING, 4, DRONE_EVADE, 65,
       drone_ai_dodge_3d_with_counter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_action();
    ai().skill = c.skill;
    ai().ai_state = c.ai_state;
    ai().blocks_in_a_row = 0;
    r[0]->state = c.his_state;
    r[0]->block_requirement = c.requirement;
    ai().distance_sq = 3.9f;
    play(pass_then({{100, c.r}}));
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 1);
    EXPECT_EQ(started(), c.action);
    EXPECT_EQ(ai().evading, 1);
    EXPECT_EQ(ai().busy, 1);
    // Decided once: no new decision while this answer runs.
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 0);
  }
}

TEST_F(Defence, LungeIsDodgedUpCloseOrBlocked) {
  r[0]->state = 0x1219;
  struct {
    f32 distance_sq;
    s32 skill;
    std::vector<draw> rolls;
    rvproc_entry* action;
  } const cases[] = {
      {2.0f, 4, pass_then({{100, 0}, {100, 49}}), drone_ai_dodge_3d_with_counter},
      {2.0f, 4, pass_then({{100, 0}, {100, 50}}), drone_ai_perform_block},
      {2.0f, 3, pass_then({{100, 0}}), drone_ai_perform_block},
      {4.0f, 8, pass_then({{100, 0}}), drone_ai_perform_block},
  };
  for (const auto& c : cases) {
    reset_action();
    ai().distance_sq = c.distance_sq;
    ai().skill = c.skill;
    ai().blocks_in_a_row = 0;
    play(c.rolls);
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 1);
    EXPECT_EQ(started(), c.action);
  }
}

TEST_F(Defence, DuckerAnswersFromTheCrouch) {
  ai().ai_state = DRONE_DUCKER;
  struct {
    s32 requirement;
    u32 roll;
    s32 acted, duck_mode;
  } const cases[] = {
      {1, 79, 1, 2}, {5, 79, 1, 2}, {8, 0, 1, 2}, {9, 79, 1, 2}, {1, 80, 0, 0},
      {4, 59, 1, 3}, {4, 60, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requirement << " " << c.roll);
    reset_action();
    r[1]->state = STATE_CROUCHING;
    r[1]->ai_duck_request = 0;
    ai().blocks_in_a_row = 0;
    r[0]->block_requirement = c.requirement;
    const bool rolls = c.requirement != 0 && c.requirement != 2;
    play(rolls ? pass_then({{100, 0}, {100, c.roll}}) : pass_then({{100, 0}}));
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), c.acted);
    EXPECT_EQ(r[1]->ai_duck_request, c.duck_mode);
    EXPECT_EQ(ai().busy, 0);  // the crouch turns into the block: no action started
  }
}

TEST_F(Defence, LockoutAfterAMoveEnteredByInput) {
  r[0]->sequence_word = 1;
  r[0]->block_requirement = 6;
  struct {
    s32 option, skill;
    std::vector<draw> rolls;
    bool locked;
  } const cases[] = {
      {3, 2, pass_then({{100, 0}}), true},              // skill 0-2 always
      {3, 3, pass_then({{100, 0}, {100, 49}}), false},  // 50 % from skill 3
      {3, 3, pass_then({{100, 0}, {100, 50}}), true},
      {3, 6, pass_then({{100, 0}, {100, 69}}), false},  // 70 % from skill 6
      {3, 6, pass_then({{100, 0}, {100, 70}, {100, 49}}), false},
      {4, 0, pass_then({{100, 0}}), false},  // option 4: never
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.option << c.skill);
    reset_action();
    ai().option_difficulty = c.option;
    ai().skill = c.skill;
    ai().blocks_in_a_row = 0;
    ai().next_block_tick = 0;
    ai().block_started_in_reaction = 0;  // the last case's refusal armed the super defence
    play(c.rolls);
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), 1);
    EXPECT_EQ(ai().next_block_tick, c.locked ? u32(game_tick_ctr) + 800 : 0u);
    // While locked the next attack is neither blocked nor reacted to.
    ai().evading = 0;
    reset_action();
    ai().blocks_in_a_row = 0;
    play(pass_then({{100, 0}, {100, 99}, {100, 99}}));
    EXPECT_EQ(drone_ai_check_for_normal_blocking(&ai()), c.locked ? 0 : 1);
  }
}

}  // namespace
