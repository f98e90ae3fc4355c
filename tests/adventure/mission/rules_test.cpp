// rules_test.cpp -- the mission's rule set on a fake fight: conditions and their watches, required
// move sequences, the combo rule, the restrictions on damage, blocking and style changes, the
// round's decision, the record's limits and a stale record.
#include <array>

#include "tests/adventure/mission/mission_fixture.h"

std::vector<s32> recorded_sounds;
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  recorded_sounds.push_back(id);
  return 0;
}

namespace {

using MissionRules = MissionFixture;

TEST_F(MissionRules, ATypeZeroMissionWithoutConditionsSucceedsAtTheFirstLiveCheck) {
  m->trial_type = TRIAL_CONDITIONS;
  g_game_info.flags[0] = 0;
  EXPECT_EQ(trial_check_state(), 0);  // not live yet
  g_game_info.flags[0] = GI0_FIGHTING;
  m->next_setup_function = 4;
  EXPECT_EQ(trial_check_state(), 1);
  EXPECT_EQ(m->setup_function, 4);  // the next part becomes the set-up
  EXPECT_EQ(m->next_setup_function, 0);
}

TEST_F(MissionRules, KindThreeCountsABlockedDroneAttackAndALandedOneLeavesTheWatch) {
  conditions({{{7, WATCH_HERO_MISSED, 2}}});
  EXPECT_EQ(m->required, 2);
  trial_increment_state_value(1, 7, 2);  // the drone attacks
  EXPECT_EQ(m->watch_pending, 1);
  trial_state_collision_check(1, 0);  // it lands on the hero
  EXPECT_EQ(m->payload.conditions[7].count, 0);
  EXPECT_EQ(m->watch_pending, 1);
  trial_state_collision_check(0, 0);  // blocked
  EXPECT_EQ(m->payload.conditions[7].count, 1);
  EXPECT_EQ(m->progress, 1);
  EXPECT_EQ(m->watch_pending, 0);
  EXPECT_EQ(recorded_sounds, std::vector<s32>{PROGRESS_SOUND});
  EXPECT_EQ(trial_check_state(), 0);  // one of two
}

// Who counts, and what the collision test must show for each watch kind.
TEST_F(MissionRules, EachWatchKindCountsOnlyItsOwnOutcome) {
  struct row {
    s32 kind, doer, who, hit, victim, airborne, charged, counts;
  };
  const row rows[] = {
      {WATCH_AT_ONCE, 0, 0, 0, 0, 0, 0, 1},             // counts when registered
      {WATCH_AT_ONCE, 1, 0, 0, 0, 0, 0, 0},             // only the human counts
      {WATCH_AT_ONCE, 0, 1, 0, 0, 0, 0, 0},             // only the other counts
      {WATCH_HERO_HIT, 1, 2, 1, 0, 0, 0, 1},            // the hero is hit
      {WATCH_HERO_HIT, 1, 2, 1, 1, 0, 0, 0},            // the wrong victim
      {WATCH_DRONE_HIT, 0, 2, 1, 1, 0, 0, 1},           // the drone is hit
      {WATCH_DRONE_HIT, 0, 2, 0, 1, 0, 0, 0},           // a miss
      {WATCH_DRONE_AIRBORNE_HIT, 0, 2, 1, 1, 1, 0, 1},  // in the air
      {WATCH_DRONE_AIRBORNE_HIT, 0, 2, 1, 1, 0, 0, 0},  // on the ground
      {WATCH_DRONE_CHARGED_HIT, 0, 2, 1, 1, 0, 1, 1},   // the hero's power-up runs
      {WATCH_DRONE_CHARGED_HIT, 0, 2, 1, 1, 0, 0, 0},
      {6, 0, 2, 1, 1, 0, 0, 0},  // not a kind
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " doer " << r.doer << " who " << r.who
                                    << " hit " << r.hit << " victim " << r.victim);
    std::memset(&m->payload, 0, sizeof m->payload);
    m->progress = m->required = 0;
    m->watch_pending = 0;
    conditions({{{3, r.kind, 1}}});
    airborne_[1] = r.airborne;
    game_tick_ctr = 100;
    fighter[0]->boost_until = r.charged ? 200 : 50;
    trial_increment_state_value(r.doer, 3, r.who);
    if (r.kind != WATCH_AT_ONCE) trial_state_collision_check(r.hit, r.victim);
    EXPECT_EQ(m->payload.conditions[3].count, r.counts);
  }
}

TEST_F(MissionRules, ASecondEventReplacesThePendingWatchAndAFullConditionStops) {
  conditions({{{1, WATCH_HERO_HIT, 1}}, {{2, WATCH_DRONE_AIRBORNE_HIT, 1}}});
  trial_increment_state_value(1, 1, 2);
  trial_increment_state_value(0, 2, 2);
  EXPECT_EQ(m->watched_index, 2);
  EXPECT_EQ(m->watched_victim, 1);
  EXPECT_EQ(m->watch_test, TEST_LAND_AIRBORNE);
  trial_state_collision_check(1, 0);  // the replaced watch no longer counts
  EXPECT_EQ(m->payload.conditions[1].count, 0);
  airborne_[1] = 1;
  trial_state_collision_check(1, 1);
  EXPECT_EQ(m->payload.conditions[2].count, 1);
  trial_increment_state_value(0, 2, 2);  // reached its target: no new watch
  EXPECT_EQ(m->watch_pending, 0);
}

TEST_F(MissionRules, SequencesWrapAfterTheLastAndProgressStopsAtTheRequiredCount) {
  m->trial_type = TRIAL_REQUIRED_MOVES;
  trial_add_required_sequence("Rising Palm", "<F> <P>");
  trial_add_required_attack(1, 2, 0);
  trial_add_required_attack(MISSION_NODE_ANY, 5, 0);
  trial_add_required_sequence("Low Sweep", "<D> <K>");
  trial_add_required_attack(0, 7, 0);
  m->flags = 0;
  trial_round_init_rules();  // without a pending set-up: the sequences restart
  EXPECT_EQ(m->required, 2);
  EXPECT_STREQ(m->move_name.get(), "Rising Palm");

  trial_register_attack(0, 1, 3);  // wrong id
  trial_register_attack(1, 1, 2);  // the drone's attack
  EXPECT_EQ(m->progress, 0);
  trial_register_attack(0, 1, 2);
  trial_register_attack(0, 9, 5);  // any kind
  EXPECT_EQ(m->progress, 1);
  EXPECT_EQ(m->payload.moves.current, 1);
  EXPECT_STREQ(m->move_name.get(), "Low Sweep");
  trial_register_attack(0, 0, 7);
  EXPECT_EQ(m->progress, 2);
  EXPECT_EQ(m->payload.moves.current, 0);  // wrapped
  EXPECT_EQ(m->move_name.get(), nullptr);
  EXPECT_EQ(trial_check_state(), 1);
  trial_register_attack(0, 1, 2);
  trial_register_attack(0, 1, 5);
  EXPECT_EQ(m->progress, 2);  // never above the required count
}

TEST_F(MissionRules, ARequiredHitWaitsForItsContactAndAMissRestartsTheSequence) {
  m->trial_type = TRIAL_REQUIRED_MOVES;
  trial_add_required_sequence("Two Hits", "<P> <P>");
  trial_add_required_attack(1, 1, 2);
  trial_add_required_attack(1, 2, 2);
  m->flags = 0;
  trial_round_init_rules();
  trial_register_attack(0, 1, 1);
  EXPECT_EQ(m->watch_pending, 1);
  EXPECT_EQ(m->watch_countdown, 1);  // no command script: one test may pass
  trial_state_collision_check(1, 1);
  EXPECT_EQ(m->payload.moves.sequences[0].current, 2);
  trial_register_attack(0, 1, 2);
  trial_state_collision_check(0, 1);  // countdown 1 -> 0, then the miss restarts
  EXPECT_EQ(m->payload.moves.sequences[0].current, 1);
  EXPECT_EQ(m->watch_pending, 0);
  EXPECT_EQ(m->progress, 0);
  // A finished combo of the hero also restarts the current sequence.
  trial_register_attack(0, 1, 1);
  trial_state_collision_check(1, 1);
  trial_register_combo(1, 3, 0.2f);
  EXPECT_EQ(m->payload.moves.sequences[0].current, 1);
}

TEST_F(MissionRules, TheComboRuleTakesTheHitsOverTheDamage) {
  m->trial_type = TRIAL_COMBO;
  trial_set_combo_requirement(0, 0.25f);
  trial_register_combo(1, 2, 0.3f);
  EXPECT_EQ(m->payload.combo.met, 1);
  trial_register_combo(1, 9, 0.1f);  // every combo overwrites
  EXPECT_EQ(m->payload.combo.met, 0);
  trial_register_combo(0, 9, 0.9f);  // the hero's own combo taken: ignored
  EXPECT_EQ(m->payload.combo.met, 0);
  trial_set_combo_requirement(4, 0.25f);
  trial_register_combo(1, 4, 0.1f);
  EXPECT_EQ(m->payload.combo.met, 1);
  EXPECT_EQ(trial_check_state(), 1);
}

TEST_F(MissionRules, TheDamageGateOpensOnTheOpeningStateAndClosesOnAStandingDrone) {
  trial_set_special_restrictions(MR_DAMAGE_GATE);
  fighter[1]->state = 0x0201;
  EXPECT_EQ(trial_damage_callback(1, 0, 0.1f), 0.0f);
  fighter[0]->state = GATE_OPENING_STATE;
  EXPECT_FLOAT_EQ(trial_damage_callback(1, 0, 0.1f), 0.1f);
  fighter[0]->state = 0x0100;
  EXPECT_FLOAT_EQ(trial_damage_callback(1, 0, 0.1f), 0.1f);  // open
  fighter[1]->state = 0;
  EXPECT_EQ(trial_damage_callback(1, 0, 0.1f), 0.0f);  // closes
  fighter[1]->state = 0x0201;
  EXPECT_EQ(trial_damage_callback(1, 0, 0.1f), 0.0f);
  EXPECT_FLOAT_EQ(trial_damage_callback(0, 0, 0.1f), 0.1f);  // the drone's hits pass
}

TEST_F(MissionRules, MultipliersAndTheOtherRestrictionsApplyToTheirSide) {
  drone_set_damage_multiplier(1, 2.0f);  // the drone's side takes double
  EXPECT_FLOAT_EQ(trial_damage_callback(1, 0, 0.1f), 0.2f);
  EXPECT_FLOAT_EQ(trial_damage_callback(0, 0, 0.1f), 0.1f);
  trial_set_special_restrictions(MR_KIND_1_DAMAGE_ONLY);
  EXPECT_EQ(trial_damage_callback(1, 0, 0.1f), 0.0f);
  EXPECT_FLOAT_EQ(trial_damage_callback(1, 1, 0.1f), 0.2f);
  trial_set_special_restrictions(MR_WEAPON_DAMAGE_ONLY | MR_KIND_1_DAMAGE_ONLY);
  EXPECT_EQ(trial_damage_callback(1, 1, 0.1f), 0.0f);  // no weapon style: bit 2 decides first
  trial_set_special_restrictions(MR_NO_BLOCK | MR_NO_STYLE_CHANGE | MR_DRONE_INVISIBLE);
  EXPECT_EQ(trial_block_callback(0), 0);
  EXPECT_EQ(trial_block_callback(1), 1);
  EXPECT_EQ(trial_change_style_callback(0), 0);
  EXPECT_EQ(trial_change_style_callback(1), 1);
  EXPECT_EQ(trial_invisible_callback(fighter[1]), 0);
  EXPECT_EQ(trial_invisible_callback(fighter[0]), 1);
  trial_set_special_restrictions(0);
  EXPECT_EQ(trial_block_callback(0), 1);
}

TEST_F(MissionRules, TheDecisionByClockLifeAndResultState) {
  m->trial_type = TRIAL_DEFEAT;
  EXPECT_EQ(trial_check_state(), 0);
  g_game_info.players[1].life = 0.0f;
  EXPECT_EQ(trial_check_state(), 1);  // a knock-out with time left
  g_game_info.round_clock = 0;
  EXPECT_EQ(trial_check_state(), 2);  // after the clock ran out it is no success
  g_game_info.players[1].life = 0.5f;
  EXPECT_EQ(trial_check_state(), 2);  // time out without success
  m->result_state = 2;
  g_game_info.round_clock = 30;
  g_game_info.players[0].life = 0.0f;
  EXPECT_EQ(trial_check_state(), 0);  // a final failure waits for the clock
  m->trial_type = 7;                  // never succeeds
  g_game_info.players[0].life = 1.0f;
  g_game_info.round_clock = 0;
  EXPECT_EQ(trial_check_state(), 2);
}

TEST_F(MissionRules, TheHumanOnTheSecondRecordTurnsRolesAndAnswers) {
  g_game_info.players[0].control_state = PLYR_CONTROL_COMPUTER;
  g_game_info.players[1].control_state = PLYR_CONTROL_HUMAN;
  TearDown();
  m = trial_game_init_record();
  EXPECT_EQ(mission_player_of_role(0), 1);
  EXPECT_EQ(mission_player_of_role(1), 0);
  m->trial_type = TRIAL_CONDITIONS;
  EXPECT_EQ(trial_check_state(), 2);
  trial_set_special_restrictions(MR_NO_BLOCK);
  EXPECT_EQ(trial_block_callback(1), 0);
  EXPECT_EQ(trial_block_callback(0), 1);
}

TEST_F(MissionRules, SetUpsBeyondTheRecordsLimitsAreRefused) {
  m->trial_type = TRIAL_CONDITIONS;
  trial_add_success_condition(MISSION_CONDITIONS, 0, 1);
  trial_add_success_condition(-1, 0, 1);
  EXPECT_EQ(m->required, 0);
  std::memset(&m->payload, 0, sizeof m->payload);
  trial_add_required_attack(1, 1, 0);  // before any sequence
  EXPECT_EQ(m->payload.moves.node_count, 0);
  for (s32 i = 0; i < MISSION_SEQUENCES + 1; ++i) trial_add_required_sequence("S", "I");
  EXPECT_EQ(m->payload.moves.count, MISSION_SEQUENCES);
  for (s32 i = 0; i < MISSION_NODES + 1; ++i) trial_add_required_attack(1, u8(i), 0);
  EXPECT_EQ(m->payload.moves.node_count, MISSION_NODES);
  EXPECT_EQ(m->payload.moves.sequences[MISSION_SEQUENCES - 1].current, MISSION_NODES);
}

TEST_F(MissionRules, AStaleRecordIsNoMission) {
  conditions({{{0, WATCH_AT_ONCE, 1}}});
  rvhdr_destroy(as_rvhdr(m));
  EXPECT_EQ(current_mission(), nullptr);
  trial_increment_state_value(0, 0, 2);
  EXPECT_EQ(trial_check_state(), 0);
  EXPECT_FLOAT_EQ(trial_damage_callback(1, 0, 0.3f), 0.3f);
  EXPECT_EQ(trial_block_callback(0), 1);
  EXPECT_EQ(trial_get_drone_difficulty(), 0);
  EXPECT_EQ(trial_get_drone_info(), nullptr);
  EXPECT_EQ(get_tarvel_drone_switch_state(1), 0u);
}

TEST_F(MissionRules, OutsideAMissionFightNothingCounts) {
  conditions({{{0, WATCH_AT_ONCE, 1}}});
  mode_ = MODE_OF_PLAY_ADVENTURE;
  trial_increment_state_value(0, 0, 2);
  EXPECT_EQ(m->payload.conditions[0].count, 0);
}

TEST_F(MissionRules, ProgressStepsRefillTheDroneWithTheFlag) {
  m->flags |= MF_REFILL_DRONE;
  m->required = 3;
  g_game_info.players[1].life = 0.4f;
  increment_progress_count(0);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 0.4f);
  EXPECT_TRUE(recorded_sounds.empty());
  increment_progress_count(1);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 1.0f);
  increment_progress_count(5);
  EXPECT_EQ(m->progress, 3);
}

}  // namespace
