// states_test.cpp -- the choice of the computer opponent's next AI state: the weight tables, the
// weighted walk by scripted rolls, the decision waits, the late-round hurry and the rules that
// override the draw.

#include "tests/ai/drone/drone_fixture.h"

namespace {

using NextState = DroneTest;

// Scripts the random rolls through the fixture and checks which state the computer opponent picks
// and when it decides again. A roll of 0 to 99 walks the weights of a row in state order, and
// further rolls build the wait that is added to the tick counter. The tests share the fixture's
// fighter 1 and g_DroneAI2, so each sets the ladder level, skill, clock and tick its case depends
// on. Choosing a state and overriding it are separate calls, tested apart.
TEST_F(NextState, CharacterWeightsSumToAHundredButOne) {
  for (const drone_character_weights& row : g_likelihoodOfPCHRChangingState)
    for (s32 half = 0; half < 2; ++half) {
      s32 sum = 0;
      for (s32 w : row.weights[half]) sum += w;
      EXPECT_EQ(sum, row.character == 9 && half == 1 ? 110 : 100)
          << "character " << row.character << " half " << half;
    }
  // The order is part of the check: 13 sits between 2 and 3, 28 to 32 have no row, and -1 closes
  // the table as the default row.
  const s32 ids[DRONE_CHARACTER_WEIGHT_ROWS] = {
      0,  1,  2,  13, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15, 16, 17, 18, 19,
      20, 21, 22, 23, 24, 25, 26, 27, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, -1};
  for (s32 i = 0; i < DRONE_CHARACTER_WEIGHT_ROWS; ++i)
    EXPECT_EQ(g_likelihoodOfPCHRChangingState[i].character, ids[i]);
}

// The cases show which rule wins. Ladder level 0 gives the beginner weights even at skill 8 and
// difficulty 4, and at skill 5 difficulty 4 replaces the character's own row, which difficulty 3
// still uses.
TEST_F(NextState, WeightsBySkillDifficultyAndCharacter) {
  DroneAI& ai = g_DroneAI2;
  r[1]->character = 6;
  const struct {
    s32 ladder, skill, option;
    s32 weights[DRONE_STATE_COUNT];
  } rows[] = {
      {0, 8, 4, {70, 30, 0, 0, 0, 0, 0, 0, 0}},     // beginner
      {3, 0, 2, {45, 25, 30, 0, 0, 0, 0, 0, 0}},    // skill 0
      {3, 2, 2, {30, 35, 35, 0, 0, 0, 0, 0, 0}},    // skill 1-2
      {3, 5, 4, {0, 0, 10, 0, 0, 40, 30, 20, 0}},   // the strongest
      {3, 5, 3, {15, 20, 25, 0, 0, 30, 0, 10, 0}},  // character 6 below skill 6
      {3, 6, 3, {0, 20, 20, 0, 0, 50, 0, 10, 0}},   // and from 6 on
  };
  for (const auto& c : rows) {
    ai.ladder_level = c.ladder;
    ai.skill = c.skill;
    ai.option_difficulty = c.option;
    const s32* w = drone_ai_state_weights(&ai);
    for (s32 s = 0; s < DRONE_STATE_COUNT; ++s)
      EXPECT_EQ(w[s], c.weights[s])
          << "ladder " << c.ladder << " skill " << c.skill << " state " << s;
  }
  r[1]->character = 31;  // no row of his own: the default
  ai.skill = 7;
  EXPECT_EQ(drone_ai_state_weights(&ai)[4], 5);
}

TEST_F(NextState, BeginnersDrawOnlyPassiveOrAttack) {
  DroneAI& ai = g_DroneAI2;
  ai.ladder_level = 0;
  ai.round_seconds_left = 60;
  exec_tick_ctr = 1000;
  for (s32 character : {0, 6, 40})
    for (const auto& [roll, state] : {std::pair{0u, DRONE_PASSIVE},
                                      {69u, DRONE_PASSIVE},
                                      {70u, DRONE_ATTACK},
                                      {99u, DRONE_ATTACK}}) {
      r[1]->character = character;
      ai.skill = 8;
      // Equal to the tick counter, so a decision is due; set on every pass because a decision
      // moves it on.
      ai.next_decision_tick = 1000;
      draws({{100, roll}});
      EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), state) << "roll " << roll;
    }
}

TEST_F(NextState, DecisionWaits) {
  DroneAI& ai = g_DroneAI2;
  r[1]->character = 0;
  ai.ladder_level = 3;
  ai.round_seconds_left = 60;
  exec_tick_ctr = 1000;

  // An attack at skill 6 and up waits longest: 120 + 120 + 60 + 59 + 30 + 60.
  ai.skill = 6;
  ai.next_decision_tick = 900;
  draws({{100, 10}, {3, 2}, {60, 59}, {2, 1}});
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_ATTACK);
  EXPECT_EQ(ai.next_decision_tick, 1449u);

  // Before its tick the state stays.
  ai.ai_state = DRONE_EVADE;
  // One tick early nothing is drawn and the current state comes back. The next case runs at
  // exactly 1449 and does draw, so the limit is inclusive.
  exec_tick_ctr = 1448;
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_EVADE);

  // A passive state from skill 3 waits less, but never below 60.
  exec_tick_ctr = 1449;
  ai.skill = 3;
  // The result equals 120 less the 59 rolled, 61, one above the floor.
  draws({{100, 2}, {3, 0}, {60, 59}});
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_PASSIVE);
  EXPECT_EQ(ai.next_decision_tick, 1449u + 61);

  // Knockdown: 120 + 60 + 60 + 10.
  ai.next_decision_tick = 0;
  draws({{100, 95}, {3, 1}, {60, 10}});
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_KNOCKDOWN);
  EXPECT_EQ(ai.next_decision_tick, 1449u + 250);
}

TEST_F(NextState, CharacterNinesStrongRowNeverKnocksDown) {
  DroneAI& ai = g_DroneAI2;
  r[1]->character = 9;
  ai.ladder_level = 3;
  ai.skill = 7;
  ai.round_seconds_left = 60;
  // 99 is the highest roll, but this row sums to 110, so the walk ends before the last ten points,
  // where knockdown lies.
  draws({{100, 99}, {3, 0}, {60, 0}, {2, 0}});
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_BERSERK);
}

TEST_F(NextState, LateInARoundTheComputerHurriesToAttack) {
  DroneAI& ai = g_DroneAI2;
  r[1]->character = 0;  // below skill 6: 5 30 35 20 0 0 0 10 0
  ai.ladder_level = 3;
  ai.skill = 3;
  ai.round_seconds_left = 9;
  ai.life_lead = 0.0f;
  exec_tick_ctr = 2000;
  // With the weights above, 0 to 4 is passive, 5 to 34 attack, 35 to 69 defend, 70 to 89 evade and
  // 90 to 99 knockdown. The number of wait rolls follows the state drawn, not the attack that
  // replaces it.
  const struct {
    u32 roll;
    std::vector<draw> waits;
    s32 state;
  } rows[] = {
      {50, {{3, 1}}, DRONE_ATTACK},              // defend drawn
      {80, {{3, 1}}, DRONE_ATTACK},              // evade
      {2, {{3, 1}, {60, 0}}, DRONE_ATTACK},      // passive
      {30, {{3, 1}, {60, 0}}, DRONE_ATTACK},     // attack
      {95, {{3, 1}, {60, 0}}, DRONE_KNOCKDOWN},  // stays
  };
  for (const auto& c : rows) {
    // Defend is not among the expected results, so a state merely kept would fail the test.
    ai.ai_state = DRONE_DEFEND;
    ai.next_decision_tick = 5000;  // decided at once all the same
    std::vector<u16> values = {randu0_draw(100, c.roll)};
    for (const draw& d : c.waits) values.push_back(randu0_draw(d.n, d.k));
    random_script(values.data(), u32(values.size()));
    EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), c.state) << "roll " << c.roll;
    // At least 60 ticks after 2000, and below 5000 to prove the old tick was replaced.
    EXPECT_GE(ai.next_decision_tick, 2060u);
    EXPECT_LT(ai.next_decision_tick, 5000u);
  }
  // A computer in the lead, or below skill 3, takes its time.
  ai.life_lead = 0.05f;
  ai.next_decision_tick = 5000;
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_DEFEND);
  // The lead is taken away again so that skill 2 alone explains the kept state.
  ai.life_lead = 0.0f;
  ai.skill = 2;
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_DEFEND);
}

TEST_F(NextState, TheAttractDemoNeverWaitsPassively) {
  attract_demo();
  DroneAI& ai = g_DroneAI2;
  ai.ladder_level = 0;
  ai.round_seconds_left = 60;
  // Roll 10 lies in the beginner's passive band, yet the demo attacks.
  draws({{100, 10}, {3, 0}});
  EXPECT_EQ(drone_ai_fetch_next_AIState(&ai), DRONE_ATTACK);
  ai.next_decision_tick = 0;
  draws({{100, 10}, {3, 0}});
  drone_ai_check_next_AIState(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_ATTACK);
}

TEST_F(NextState, OverridingRules) {
  DroneAI& ai = g_DroneAI2;
  // One past the last of the nine states, so the override resets the fighter's AI data.
  ai.ai_state = 9;  // initialised again
  ai.busy = 1;
  ai.ladder_level = 5;
  drone_ai_override_state(&ai);
  EXPECT_EQ(ai.busy, 0);
  EXPECT_EQ(ai.pushes_left, 4);
  EXPECT_LT(ai.ai_state, DRONE_STATE_COUNT);

  // Ladder rung 4 at difficulty 2 or more: a ducker, but in capture fights.
  ai.ai_state = DRONE_ATTACK;
  ai.ladder_level = 4;
  ai.option_difficulty = 2;
  drone_ai_override_state(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_DUCKER);
  ai.ai_state = DRONE_ATTACK;
  ai.option_difficulty = 1;
  drone_ai_override_state(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_ATTACK);
  // Difficulty 4 meets the ducker rule, so only the mode of play can hold it back here.
  ai.option_difficulty = 4;
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  drone_ai_override_state(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_ATTACK);
  set_mode_of_play(MODE_OF_PLAY_ARCADE);

  // The attract demo's ducker attacks.
  attract_demo();
  drone_ai_override_state(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_ATTACK);

  // A boss always masses attacks.
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  // The start state makes no difference, not even ducker with ladder level 4 still set.
  for (s32 state : {DRONE_PASSIVE, DRONE_DUCKER, DRONE_KNOCKDOWN}) {
    ai.ai_state = state;
    drone_ai_override_state(&ai);
    EXPECT_EQ(ai.ai_state, DRONE_MASS_ATTACK);
  }
  // The record lives on this test's stack, so the fighter must not keep pointing at it.
  r[1]->char_record = nullptr;
}

}  // namespace
