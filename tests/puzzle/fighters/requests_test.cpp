// requests_test.cpp -- the boards' events turned into move requests: the classification, the
// buffer, the fight request's steps, the swing and winning-big checks and the immediate requests.

#include "puzzle/fighters/fighters_local.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

pz_event_record ev(s32 player, s32 kind, f32 a = 0.0f, f32 b = 0.0f) {
  return {player, kind, a, b};
}

}  // namespace

TEST_F(PzFighters, ClassificationByTypeAmountAndRolls) {
  struct Row {
    u32 amount, type;
    s32 code;
    std::vector<u32> rolls;
    u32 kind, priority;
  };
  const Row rows[] = {
      {0, 0, 0, {}, 0, 1},      {3, 0, 0, {29}, 2, 2},      {3, 0, 0, {59}, 3, 2},
      {3, 0, 0, {60}, 1, 2},    {8, 0, 0, {30}, 4, 3},      {11, 0, 0, {99}, 1, 4},
      {12, 0, 0, {59}, 4, 6},   {12, 0, 0, {60, 24}, 9, 6}, {12, 0, 0, {60, 25}, 8, 6},
      {20, 0, 0, {24}, 9, 8},   {21, 0, 0, {39}, 11, 9},    {30, 0, 0, {40}, 10, 9},
      {31, 0, 0, {69}, 12, 13}, {31, 0, 0, {70}, 11, 13},   {5, 1, 1, {}, 5, 5},
      {7, 1, 1, {}, 5, 6},      {9, 1, 1, {}, 6, 7},        {10, 1, 1, {}, 7, 10},
      {8, 2, 1, {}, 7, 8},      {10, 2, 1, {}, 8, 8},       {11, 2, 1, {}, 9, 11},
      {11, 3, 1, {}, 9, 9},     {12, 3, 1, {}, 10, 10},     {0, 4, 1, {}, 10, 12},
      {0, 5, 1, {}, 11, 13},    {0, 9, 1, {}, 12, 15},      {0, 0, 2, {}, 13, 16},
      {40, 3, 5, {}, 0, 15},    {0, 0, 9, {}, 0, 15},
  };
  for (const Row& r : rows) {
    std::vector<u16> draws;
    for (u32 v : r.rolls) draws.push_back(randu0_draw(100, v));
    random_script(draws.data(), u32(draws.size()));
    u32 kind = 99, priority = 99;
    pz_fighter_classify_move(r.amount, r.type, &kind, &priority, r.code);
    EXPECT_EQ(kind, r.kind) << "amount " << r.amount << " type " << r.type << " code " << r.code;
    EXPECT_EQ(priority, r.priority) << "amount " << r.amount << " type " << r.type;
  }
}

TEST_F(PzFighters, BufferKeepsTheTwoHighestInArrivalOrder) {
  // Two chains of priority 5, then one of priority 8, in one tick.
  pz_fighter_fight_request(0, 2, 1, PZ_CODE_CHAIN);
  pz_fighter_fight_request(1, 3, 1, PZ_CODE_CHAIN);
  pz_fighter_fight_request(0, 8, 2, PZ_CODE_CHAIN);
  ASSERT_EQ(E.pending_count, 2u);
  EXPECT_EQ(E.pending[0].priority, 8u);
  EXPECT_EQ(E.pending[1].priority, 5u);
  EXPECT_EQ(E.pending[1].player, 0u);  // the first 5
  EXPECT_EQ(E.pending[0].request_kind, u32(PZ_REQ_MOVE));
  // A priority 15 (a relief) empties the buffer and becomes its only entry.
  pz_fighter_fight_request(1, 0, 0, PZ_CODE_RELIEF);
  ASSERT_EQ(E.pending_count, 1u);
  EXPECT_EQ(E.pending[0].request_kind, u32(PZ_REQ_RELIEF));
  EXPECT_EQ(E.pending[0].priority, 15u);
  // A priority-1 entry goes when any other request comes.
  E.pending_count = 0;
  pz_fighter_fight_request(0, 0, 0, PZ_CODE_BREAK);
  EXPECT_EQ(E.pending_count, 1u);
  pz_fighter_fight_request(0, 0, 1, PZ_CODE_CHAIN);
  ASSERT_EQ(E.pending_count, 1u);
  EXPECT_EQ(E.pending[0].priority, 5u);
}

TEST_F(PzFighters, FightRequestStepsWhileAMoveRuns) {
  auto running = [&](u32 player, u32 priority, u32 kind = 5) {
    E.pending_count = 0;
    E.breakout = 0;
    E.move_in_progress = 1;
    E.current = {};
    E.current.player = player;
    E.current.priority = priority;
    E.current.move_kind = kind;
    E.current.interruptible = 0;
    E.immediate_pending = 0;
  };
  // A continuation: same player, the window open, a chain.
  running(0, 5);
  E.current.cont[1] = PZ_CONT_OPEN;
  pz_fighter_fight_request(0, 8, 1, PZ_CODE_CHAIN);
  EXPECT_TRUE(E.current.cont[0] & PZ_CONT_REQUESTED);
  EXPECT_EQ(E.current.cont_kind, 6u);
  EXPECT_EQ(E.current.cont_priority, 7u);
  EXPECT_EQ(E.pending_count, 0u);
  EXPECT_EQ(pz_fighter_should_continue_move(), 1);
  // The window closed by a nearly full super bar: no continuation, buffered instead.
  running(0, 5);
  E.current.cont[0] = PZ_CONT_ALLOWED;
  E.current.cont[1] = PZ_CONT_OPEN;
  bar(1, 0.96f);
  pz_fighter_fight_request(0, 8, 1, PZ_CODE_CHAIN);
  EXPECT_FALSE(E.current.cont[0] & (PZ_CONT_REQUESTED | PZ_CONT_ALLOWED));
  EXPECT_FALSE(E.current.cont[1] & PZ_CONT_OPEN);
  EXPECT_EQ(E.pending_count, 1u);
  bar(1, 0.0f);
  // A second stir is refused while one runs or waits.
  running(1, 16, 13);
  pz_fighter_fight_request(0, 0, 0, PZ_CODE_STIR);
  EXPECT_EQ(E.pending_count, 0u);
  E.move_in_progress = 0;
  pz_fighter_fight_request(0, 0, 0, PZ_CODE_STIR);
  pz_fighter_fight_request(1, 0, 0, PZ_CODE_STIR);
  EXPECT_EQ(E.pending_count, 1u);
  // Refused when the running move is more than 3 above.
  running(1, 9);
  pz_fighter_fight_request(0, 0, 1, PZ_CODE_CHAIN);  // priority 5
  EXPECT_EQ(E.pending_count, 0u);
  running(1, 8);
  pz_fighter_fight_request(0, 0, 1, PZ_CODE_CHAIN);
  EXPECT_EQ(E.pending_count, 1u);
  // Cut short: another player's request two above an interruptible move.
  running(1, 5);
  E.current.interruptible = 1;
  E.activity[0] = E.activity[1] = PZ_ACT_ACTING;
  pz_fighter_fight_request(0, 9, 1, PZ_CODE_CHAIN);  // priority 7
  EXPECT_EQ(E.move_in_progress, 0u);
  EXPECT_EQ(E.activity[0], PZ_ACT_FREE);
  EXPECT_EQ(E.pending_count, 1u);
  running(1, 6);
  E.current.interruptible = 1;
  pz_fighter_fight_request(0, 9, 1, PZ_CODE_CHAIN);  // 7 is only one above 6
  EXPECT_EQ(E.move_in_progress, 1u);
  // Codes 5 to 9 are dropped while a move runs (not interruptible here).
  for (s32 code : {5, 6, 7, 8, 9}) {
    running(1, 13);
    pz_fighter_fight_request(0, 0, 0, code);
    EXPECT_EQ(E.pending_count, 0u) << code;
  }
}

TEST_F(PzFighters, BreakoutThresholds) {
  struct Row {
    u32 running_player, running_priority;
    u32 amount, type;  // the new request's chain
    u32 breakout;
  };
  const Row rows[] = {
      {1, 9, 11, 2, 1}, {1, 10, 11, 2, 0},  // priority 11 from the other player
      {1, 11, 0, 4, 1}, {1, 12, 0, 4, 0},   // 12
      {1, 11, 0, 5, 1}, {1, 12, 0, 5, 0},   // 13
      {1, 13, 0, 6, 1}, {0, 13, 0, 6, 1},   // 15, either player
      {0, 9, 11, 2, 0}, {0, 11, 0, 4, 0},   // the same player only at 14 and 15
  };
  for (const Row& r : rows) {
    E = {};
    E.move_in_progress = 1;
    E.current.player = r.running_player;
    E.current.priority = r.running_priority;
    pz_fighter_fight_request(0, r.amount, r.type, PZ_CODE_CHAIN);
    EXPECT_EQ(E.breakout, r.breakout)
        << r.running_player << " " << r.running_priority << " type " << r.type;
  }
}

TEST_F(PzFighters, SwingFiresOncePerApproach) {
  gems(0, 40);
  gems(1, 35);  // within 7: remembered
  pz_event_record e = ev(0, 6, 8.0f, 1.0f);
  pz_fighter_event(&e);
  EXPECT_EQ(block_line, 40);
  EXPECT_EQ(old_position_state_in_center, 1);
  E.pending_count = 0;
  gems(0, 20);
  gems(1, 32);  // 12 apart, player 0 leads (fewer gems)
  pz_fighter_event(&e);
  ASSERT_GE(E.pending_count, 1u);
  EXPECT_EQ(E.pending[0].request_kind, u32(PZ_REQ_OHYEAH));
  EXPECT_EQ(old_position_state_in_center, 0);
  E.pending_count = 0;
  pz_fighter_event(&e);  // still apart: no second swing
  for (u32 i = 0; i < E.pending_count; ++i)
    EXPECT_NE(E.pending[i].request_kind, u32(PZ_REQ_OHYEAH));
  // A break (kind 12) needs more than 6 gems cleared.
  gems(0, 40);
  gems(1, 40);
  pz_fighter_event(&e);
  gems(0, 20);
  gems(1, 33);
  E.pending_count = 0;
  pz_event_record small = ev(0, 12, 6.0f);
  rolls({0});
  pz_fighter_event(&small);
  for (u32 i = 0; i < E.pending_count; ++i)
    EXPECT_NE(E.pending[i].request_kind, u32(PZ_REQ_OHYEAH));
}

TEST_F(PzFighters, WinningBigOncePerMatchAndEmptyBreaks) {
  ctrl.scores[0] = 100;  // player 0 leads by more than 65 hundreds
  pz_event_record e = ev(0, 12, 4.0f);
  pz_fighter_event(&e);
  ASSERT_EQ(E.pending_count, 1u);
  EXPECT_EQ(E.pending[0].request_kind, u32(PZ_REQ_WINNING_BIG));
  EXPECT_TRUE(E.flags & PZ_WINNING_BIG_SENT_0);
  E.pending_count = 0;
  rolls({0});
  pz_fighter_event(&e);
  ASSERT_EQ(E.pending_count, 1u);
  EXPECT_EQ(E.pending[0].request_kind, u32(PZ_REQ_MOVE));
  // A break of no gems does nothing at all.
  E = {};
  pz_event_record none = ev(1, 12, 0.0f);
  pz_fighter_event(&none);
  EXPECT_EQ(E.pending_count, 0u);
  EXPECT_FALSE(E.flags & PZ_FIRST_MOVE_MADE);
}

TEST_F(PzFighters, ImmediateRequests) {
  pz_event_record special = ev(1, 7);
  pz_fighter_event(&special);
  EXPECT_EQ(E.immediate_pending, 1u);
  EXPECT_EQ(E.immediate_code, u32(PZ_IMM_SPECIAL));
  EXPECT_EQ(E.immediate_delay, 6);
  EXPECT_EQ(E.breakout, 1u);
  // A second one while the first is pending is lost, breakout included.
  E.breakout = 0;
  pz_event_record breaker = ev(0, 21);
  pz_fighter_event(&breaker);
  EXPECT_EQ(E.immediate_code, u32(PZ_IMM_SPECIAL));
  EXPECT_EQ(E.breakout, 0u);
  // Served: the special move starts for player 1.
  pz_fighter_process_immediate_request();
  EXPECT_EQ(E.immediate_pending, 0u);
  EXPECT_EQ(E.move_in_progress, 1u);
  EXPECT_EQ(E.current.move_kind, 1u);
  EXPECT_EQ(E.current.priority, 15u);
  EXPECT_EQ(E.current.cont[0], PZ_CONT_IMMEDIATE_SPECIAL);
  EXPECT_EQ(E.activity[1], PZ_ACT_ACTING);
  EXPECT_NE(body_of(1), pz_test_hold);
  // The wind-up and end cues only mark the running move.
  for (s32 kind : {16, 17}) {
    pz_event_record cue = ev(1, kind);
    pz_fighter_event(&cue);
    pz_fighter_process_immediate_request();
  }
  EXPECT_EQ(E.current.cont[0] & (PZ_CONT_WINDUP_SEEN | PZ_CONT_END_SEEN),
            PZ_CONT_WINDUP_SEEN | PZ_CONT_END_SEEN);
  // A super breaker sends both fighters into the bomb reaction.
  hold(0);
  hold(1);
  pz_fighter_event(&breaker);
  pz_fighter_process_immediate_request();
  EXPECT_EQ(E.current.cont[0], PZ_CONT_SUPER_BREAKER);
  EXPECT_EQ(E.activity[0], PZ_ACT_WATCHING);
  EXPECT_EQ(E.activity[1], PZ_ACT_WATCHING);
  EXPECT_EQ(record[0]->state & 0x1200, 0x1200);
  EXPECT_NE(body_of(0), pz_test_hold);
  // While its reaction runs (state 0x605), another request waits; a breaker does not.
  record[0]->state = 0x605;
  pz_event_record available = ev(0, 25);
  pz_fighter_event(&available);
  pz_fighter_process_immediate_request();
  EXPECT_EQ(E.immediate_pending, 1u);
  record[0]->state = 0;
  pz_fighter_process_immediate_request();
  EXPECT_EQ(E.immediate_pending, 0u);
  EXPECT_EQ(E.current.priority, 6u);
}

TEST_F(PzFighters, SetUpAndTheRoundsWarmUps) {
  place(0, -2.0f);
  place(1, 2.0f);
  E.centre_weight = 0.7f;
  pz_event_record setup = ev(0, 1);
  pz_fighter_event(&setup);
  // No fighter script on the sample disc: the flag stays clear and the fighters only stand.
  EXPECT_EQ(E.flags & PZ_SCRIPT_LOADED, 0);
  EXPECT_NEAR(E.line_dir.x, -1.0f, 1e-4f);  // the fast unit vector
  EXPECT_NEAR(E.cross_dir.z, -1.0f, 1e-4f);
  EXPECT_EQ(E.centre_weight, 0.0f);
  // The sample stage has not loaded the fighting art: the first prop is missing, so the set-up
  // stops before the start positions (props_test.cpp loads them).
  EXPECT_NEAR(obj[0]->pos.x, -2.0f, 1e-4f);
  EXPECT_NEAR(obj[1]->pos.x, 2.0f, 1e-4f);
  EXPECT_EQ(E.taunt_timer, 180);
  EXPECT_EQ(E.centre_countdown, 180);
  EXPECT_EQ(E.super_scenario_allowed, 1u);
  EXPECT_EQ(E.fighting, 0u);
  EXPECT_TRUE(find_rvproc_pid(PID_PZ_DIRECTOR));
  // The active warm-up: each fighter 0.46 out along x, then each his own body.
  pz_event_record style = ev(0, 20, 1.0f);
  pz_fighter_event(&style);
  EXPECT_NEAR(obj[0]->pos.x, -2.46f, 1e-4f);
  EXPECT_NEAR(obj[1]->pos.x, 2.46f, 1e-4f);
  rolls({70});
  pz_event_record intro = ev(0, 13);
  pz_fighter_event(&intro);
  EXPECT_EQ(E.activity[0], PZ_ACT_WARMUP);
  EXPECT_EQ(E.activity[1], PZ_ACT_WARMUP);
  EXPECT_EQ(record[1]->state & 0x4201, 0x4201);
  EXPECT_EQ(body_of(0), pz_fighter_active_warmup2);
  EXPECT_EQ(body_of(1), pz_fighter_active_warmup1);
  // A big jump of the target weight re-evaluates the centre on the next tick.
  pz_event_record pair = ev(0, 4, 0.8f);
  pz_fighter_event(&pair);
  EXPECT_EQ(E.centre_countdown, 1);
  EXPECT_FLOAT_EQ(E.target_centre_weight, 0.8f);
  // The match's loser gets his dizzy request.
  pz_event_record won = ev(1, 14);
  pz_fighter_event(&won);
  EXPECT_EQ(E.endstrike_loser, 0u);
  EXPECT_EQ(record[0]->puzzle_word, 1);
  EXPECT_EQ(E.round_over, 1u);
}
