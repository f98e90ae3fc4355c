// watchers_test.cpp -- the small watchers of the computer opponent with the random draws scripted:
// the reversal, the airborne opponent, the knocked-off opponent, the charge-up and taunt answers,
// the push allowance, the block while being hit and the external requests.

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "tests/ai/watcher/watcher_fixture.h"

namespace {

class Watchers : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    if (HasFatalFailure()) return;
    FaceOffAtSkill4(2);
    // Actions replaced by recorders of their names.
    watcher_services.drone_ai_perform_push = [] { return 0.0f; };
  }
  rvproc_entry* started() { return proc[1]->entry.get(); }
};

TEST_F(Watchers, ReversalChoosesComboOrCounter) {
  struct {
    s32 ladder, skill;
    std::initializer_list<draw> rolls;
    s32 combo, counter;
  } const cases[] = {
      {7, 4, {{100, 79}}, 1, 0},             // high rung: combo at 80 %
      {7, 2, {{100, 80}}, 0, 1},             // else weak skill counters
      {3, 5, {{100, 19}}, 0, 1},             // the 20 % counter
      {3, 5, {{100, 20}, {100, 19}}, 0, 1},  // skill below 6: another 20 %
      {3, 5, {{100, 20}, {100, 20}}, 1, 0},  // else the combo
      {3, 6, {{100, 20}}, 1, 0},             // skill 6 has no second chance
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ladder * 10 + c.skill);
    ai().ladder_level = c.ladder;
    ai().skill = c.skill;
    ai().combo_request = ai().counter_request = ai().busy = 0;
    r[1]->state = 0x4000;
    draws(c.rolls);
    EXPECT_EQ(drone_ai_reversal_watcher(), 1);
    EXPECT_EQ(ai().combo_request, c.combo);
    EXPECT_EQ(ai().counter_request, c.counter);
    EXPECT_EQ(ai().busy, 1);
    EXPECT_EQ(started(), j_exit);
  }
  r[1]->state = 0;
  EXPECT_EQ(drone_ai_reversal_watcher(), 0);
}

TEST_F(Watchers, AirborneOpponentNeedsHeightAndTheChance) {
  // He is in the air high enough; no move is found, so a passing chance still starts nothing.
  r[0]->state = STATE_JUMP_AIRBORNE;
  obj[0]->pos.y = 1.0668f;
  ai().option_difficulty = 0;
  ai().skill = 8;  // the table's 95 % is not used at option 0
  draws({{100, 5}});
  EXPECT_EQ(drone_ai_opponent_inair_watcher(), 0);
  EXPECT_EQ(ai().chosen_move_source, 0) << "not tried: 5 is not below 5";
  ai().chosen_move_source = 9;
  draws({{100, 4}});
  EXPECT_EQ(drone_ai_opponent_inair_watcher(), 0);
  EXPECT_EQ(ai().chosen_move_source, 0) << "tried and found nothing";
  ai().chosen_move_source = 9;
  obj[0]->pos.y = 1.06f;
  draws({{100, 0}});
  EXPECT_EQ(drone_ai_opponent_inair_watcher(), 0);
  EXPECT_EQ(ai().chosen_move_source, 9) << "too low to be attacked";
}

TEST_F(Watchers, KnockedOffOpponentTakesTheTickInTheAttackState) {
  r[0]->state = STATE_HIT_GROUND;
  ai().ai_state = DRONE_DEFEND;
  EXPECT_EQ(drone_ai_attacker_reacting_watcher(), 0);
  ai().ai_state = DRONE_ATTACK;
  r[1]->no_attack_until = game_tick_ctr + 10;  // locked: nothing started, the tick still taken
  EXPECT_EQ(drone_ai_attacker_reacting_watcher(), 1);
  EXPECT_EQ(ai().busy, 0);
  r[1]->no_attack_until = 0;
  ai().skill = 8;  // 25 %
  draws({{100, 25}});
  EXPECT_EQ(drone_ai_attacker_reacting_watcher(), 1);
  EXPECT_EQ(ai().busy, 0);
  draws({{100, 24}});
  EXPECT_EQ(drone_ai_attacker_reacting_watcher(), 1);
  EXPECT_EQ(ai().busy, 1);
  EXPECT_EQ(started(), drone_ai_special_attack_now);
}

TEST_F(Watchers, TauntAnsweredInHalfTheTicksAtLowSkill) {
  r[0]->state = 0x420A;
  ai().skill = 2;
  draws({{100, 50}});
  EXPECT_EQ(drone_ai_taunt_watcher_defense(&ai()), 0);
  EXPECT_EQ(r[0]->state, 0x420A) << "not answered";
  draws({{100, 49}});
  EXPECT_EQ(drone_ai_taunt_watcher_defense(&ai()), 0);
  EXPECT_EQ(r[0]->state, STATE_LIFTED) << "answered: he may be punished as helpless";
  // A charge-up is answered the same way.
  r[0]->state = 0x4209;
  ai().skill = 5;
  EXPECT_EQ(drone_ai_charge_up_watcher_defense(&ai()), 0);
  EXPECT_EQ(r[0]->state, STATE_LIFTED);
}

TEST_F(Watchers, PushAllowanceOnlyForTheLeadRoll) {
  r[1]->character = 0;  // the pushing character
  ai().life_lead = 0.65f;
  ai().pushes_left = 1;
  ai().his_block_ticks = 0;
  draws({{100, 14}});
  EXPECT_EQ(drone_ai_push_watcher(&ai()), 1);
  EXPECT_EQ(ai().pushes_left, 0);
  draws({{100, 0}});
  EXPECT_EQ(drone_ai_push_watcher(&ai()), 0) << "the allowance is spent";
  // Against a long block the push spends nothing.
  ai().his_block_ticks = 121;  // above skill 4's 120
  draws({{100, 59}});
  EXPECT_EQ(drone_ai_push_watcher(&ai()), 1);
  EXPECT_EQ(ai().pushes_left, 0);
  // Another character never pushes.
  r[1]->character = 3;
  draws({{100, 0}});
  EXPECT_EQ(drone_ai_push_watcher(&ai()), 0);
}

TEST_F(Watchers, BlockWhileBeingHit) {
  ai().ai_state = DRONE_ATTACK;
  r[0]->attack_info[ATTACK_INFO_COUNTER] = 6;
  g_DroneOverrideInfo.block_scale = 0.0f;
  EXPECT_EQ(drone_ai_check_block_at_reactions(), 0);
  g_DroneOverrideInfo.block_scale = 1.0f;
  // He repeats a move: at option 2 and rung 3 that is always blocked.
  r[0]->announced_attack[1] = 5;
  draws({{3, 2}});
  EXPECT_EQ(drone_ai_check_block_at_reactions(), 1);
  // Otherwise the likelihood's roll, and an attack already handled is not blocked again.
  r[0]->announced_attack[1] = 0;
  draws({{3, 0}, {100, 0}});
  r[1]->ai_words[AI_WORD_BLOCKED_ATTACK] = 6;
  EXPECT_EQ(drone_ai_check_block_at_reactions(), 0);
  r[1]->ai_words[AI_WORD_BLOCKED_ATTACK] = 5;
  ai().busy = ai().evading = 0;
  draws({{3, 0}, {100, 0}});
  EXPECT_EQ(drone_ai_check_block_at_reactions(), 1);
  EXPECT_EQ(ai().evading, 1);
  EXPECT_EQ(ai().busy, 1);
  draws({{3, 0}, {100, 99}});
  EXPECT_EQ(drone_ai_check_block_at_reactions(), 0);
}

TEST_F(Watchers, ExternalRequestsInTwoSteps) {
  ai().avoid_danger_request = 1;
  ai().busy = 1;  // an action runs: broken off first
  EXPECT_EQ(drone_ai_check_external_request_breakouts(&ai()), 1);
  EXPECT_EQ(ai().avoid_danger_acknowledged, 1);
  EXPECT_EQ(started(), j_exit);
  ai().busy = 0;
  EXPECT_EQ(drone_ai_check_external_request_breakouts(&ai()), 0);
  EXPECT_EQ(drone_ai_check_external_requests(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_avoid_danger_area_now);
  EXPECT_EQ(ai().avoid_danger_request, 0);

  // A point: reached while standing within 1.5 (squared) of it, then left.
  ai().busy = 0;
  ai().avoid_position_request = 1;
  ai().avoid_position_x = obj[1]->pos.x + 1.3f;
  ai().avoid_position_z = obj[1]->pos.z;
  EXPECT_EQ(drone_ai_check_external_request_breakouts(&ai()), 0);
  EXPECT_EQ(ai().avoid_position_reached, 0);
  ai().avoid_position_x = obj[1]->pos.x + 1.2f;
  EXPECT_EQ(drone_ai_check_external_request_breakouts(&ai()), 0);
  EXPECT_EQ(ai().avoid_position_reached, 1);
  EXPECT_EQ(drone_ai_check_external_requests(&ai()), 1);
  EXPECT_EQ(started(), drone_ai_avoid_position_now);
  EXPECT_EQ(ai().avoid_position_request, 0);
}

}  // namespace
