// director_test.cpp -- the director's tick: the centre-position rules on crafted distances, the
// delayed immediate request, the idle alternation, the round-end scenes and a scripted stream of
// events carried out tick by tick.

#include "combat/motion/motion.h"
#include "puzzle/fighters/fighters_local.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

pz_event_record ev(s32 player, s32 kind, f32 a = 0.0f, f32 b = 0.0f) {
  return {player, kind, a, b};
}

}  // namespace

TEST_F(PzFighters, CentreRulesOnCraftedDistances) {
  // Desired points at -0.5 and +0.5; home posts at +1.6 (player 0) and -1.6 (player 1).
  struct Row {
    f32 x0, x1;
    u32 centre_moved;
    s32 started;
    u32 player;
    rvproc_entry* actor_body;
  };
  const Row rows[] = {
      // Both more than 0.8 from their points, closer than 2.0, player 0 out on his side and far
      // (9.0) from his home post: the off-wall attack.
      {-1.4f, -0.4f, 0, 1, 0, pz_fighter_perform_off_wall_attack},
      // Both out, 9.0 apart, player 0 out on his side: his range attack.
      {-1.5f, 1.5f, 0, 1, 0, pz_fighter_perform_center_pos_range_attack},
      // The same with player 0 in toward the opponent: player 1's.
      {0.4f, 1.9f, 0, 1, 1, pz_fighter_perform_center_pos_range_attack},
      // Only player 0 far from his point (1.69), far apart: single range move.
      {-1.8f, 0.5f, 0, 1, 0, pz_fighter_perform_center_pos_single_range_move},
      // Player 0 as far from it on the inside, close together: single close move.
      {0.8f, 0.5f, 0, 1, 0, pz_fighter_perform_center_pos_single_close_move},
      // Only player 1 far: his single range move.
      {-0.5f, 1.8f, 0, 1, 1, pz_fighter_perform_center_pos_single_range_move},
      // Neither far; player 1 0.49 out with the centre moved: minor adjustment for player 1.
      {-0.5f, 1.2f, 1, 1, 1, pz_fighter_perform_center_pos_minor_adjustement},
      // The same for player 0.
      {-1.2f, 0.5f, 1, 1, 0, pz_fighter_perform_center_pos_minor_adjustement},
      // Without the centre moved: nothing.
      {-0.5f, 1.2f, 0, 0, 0, nullptr},
      // Both a little out: the dual off-centre move with player 0 acting (roll 10: propels).
      {-0.85f, 0.95f, 0, 1, 0, pz_fighter_light_propell},
      // On the points: nothing.
      {-0.5f, 0.5f, 1, 0, 0, nullptr},
  };
  for (const Row& r : rows) {
    hold(0);
    hold(1);
    E.activity[0] = E.activity[1] = PZ_ACT_FREE;
    E.current = {};
    E.centre_moved = r.centre_moved;
    place(0, r.x0);
    place(1, r.x1);
    rolls({10});
    const s32 started = pz_fighter_check_for_player_to_center_position_control();
    random_script(nullptr, 0);
    EXPECT_EQ(started, r.started) << r.x0 << " " << r.x1;
    if (!started) continue;
    EXPECT_EQ(E.current.player, r.player) << r.x0 << " " << r.x1;
    EXPECT_EQ(E.activity[r.player], PZ_ACT_ACTING);
    EXPECT_EQ(E.activity[1 - r.player], PZ_ACT_WATCHING);
    EXPECT_EQ(E.current.landing, PZ_LANDS);
    if (r.actor_body) {
      EXPECT_EQ(body_of(s32(r.player)), r.actor_body) << r.x0 << " " << r.x1;
    }
    if (r.centre_moved) {
      EXPECT_EQ(E.centre_moved, 0u);
    }
  }
  // Nothing while either fighter is in a super-breaker reaction, a warm-up or a nearly full bar.
  place(0, -1.8f);
  place(1, 0.5f);
  E.activity[0] = E.activity[1] = PZ_ACT_FREE;
  record[1]->state = 0x605;
  EXPECT_EQ(pz_fighter_check_for_player_to_center_position_control(), 0);
  record[1]->state = 0;
  E.activity[1] = PZ_ACT_WARMUP;
  EXPECT_EQ(pz_fighter_check_for_player_to_center_position_control(), 0);
  E.activity[1] = PZ_ACT_FREE;
  bar(0, 0.99f);
  EXPECT_EQ(pz_fighter_check_for_player_to_center_position_control(), 0);
  bar(0, 0.0f);
  EXPECT_EQ(pz_fighter_check_for_player_to_center_position_control(), 1);
}

TEST_F(PzFighters, DelayedImmediateRequest) {
  E.fighting = 1;
  E.centre_countdown = 1000;
  record[0]->state = 0x10;  // busy
  pz_event_record special = ev(0, 7);
  pz_fighter_event(&special);
  for (s32 tick = 1; tick < 6; ++tick) {
    pz_director_tick();
    EXPECT_EQ(E.immediate_pending, 1u) << tick;
  }
  pz_director_tick();
  EXPECT_EQ(E.immediate_pending, 0u);
  EXPECT_EQ(E.current.move_kind, 1u);
  // With both fighters in state 0 it is served at once.
  record[0]->state = 0;
  E.move_in_progress = 0;
  pz_fighter_event(&special);
  pz_director_tick();
  EXPECT_EQ(E.immediate_pending, 0u);
}

TEST_F(PzFighters, IdleStepAlternates) {
  E.fighting = 1;
  E.centre_countdown = 1000;
  E.taunt_timer = 500;
  // On the points: the check and the random-event step on successive free ticks.
  pz_director_tick();
  EXPECT_EQ(E.at_rest, 1u);
  EXPECT_EQ(E.repositioning_issued, 0u);
  // Player 1 misplaced but near (not a centre rule): he walks home, then the toggle alternates.
  place(1, 0.9f);
  pz_director_tick();
  EXPECT_EQ(E.activity[1], PZ_ACT_WALKING_HOME);
  EXPECT_EQ(body_of(1), pz_fighter_move_into_desired_position);
  EXPECT_EQ(E.repositioning_issued, 1u);
  EXPECT_EQ(E.at_rest, 0u);
  E.activity[1] = PZ_ACT_FREE;
  pz_director_tick();
  EXPECT_EQ(E.repositioning_issued, 0u);
  EXPECT_EQ(E.at_rest, 1u);
  // A free fighter may taunt once the timer has fallen to 60 while the other walks home (the
  // walker's state is busy).
  place(0, -1.1f);  // 0.36 out, 2.56 from player 1
  place(1, 0.5f);
  E.activity[1] = PZ_ACT_WALKING_HOME;
  record[1]->state = 0x10;
  E.taunt_timer = 62;
  hold(0);
  pz_director_tick();  // the timer to 61: player 0 walks home instead
  EXPECT_EQ(body_of(0), pz_fighter_move_into_desired_position);
  E.activity[0] = PZ_ACT_FREE;
  hold(0);
  pz_director_tick();  // 60
  EXPECT_EQ(body_of(0), pz_fighter_random_taunt);
  EXPECT_EQ(E.taunt_timer, 300);
}

TEST_F(PzFighters, RoundEndScenesByRoll) {
  struct Row {
    f32 apart;
    u32 roll;
    rvproc_entry* winner;
    rvproc_entry* loser;
  };
  const Row rows[] = {
      {1.0f, 19, pz_fighter_round_victory, pz_fighter_round_failure},
      {1.0f, 20, r_pz_call_script_function, pz_test_hold},  // close: the scripted scene
      {1.0f, 64, r_pz_call_script_function, pz_test_hold},
      {1.2f, 20, pz_fighter_round_whew, pz_fighter_round_ground_pound},  // 1.44 apart
      {1.0f, 65, pz_fighter_round_whew, pz_fighter_round_ground_pound},
      {1.0f, 85, pz_fighter_big_time_happy, pz_fighter_disbelief},
  };
  for (const Row& r : rows) {
    hold(0);
    hold(1);
    record[0]->state = record[1]->state = 0;
    place(0, -r.apart / 2);
    place(1, r.apart / 2);
    E.fighting = 1;
    E.pending_count = 0;
    E.activity[0] = E.activity[1] = PZ_ACT_FREE;
    E.centre_weight = 0.5f;
    pz_event_record won = ev(1, 11);
    rolls({0, r.roll});  // the super scenario's roll, then the scene's
    pz_fighter_event(&won);
    EXPECT_EQ(E.round_over, 1u);
    pz_fighters_handle_next_pending_move();
    EXPECT_EQ(body_of(1), r.winner) << r.apart << " " << r.roll;
    EXPECT_EQ(body_of(0), r.loser) << r.apart << " " << r.roll;
    EXPECT_EQ(E.fighting, 0u);
    EXPECT_EQ(E.centre_weight, 0.0f);
    if (r.loser != pz_test_hold) {
      EXPECT_EQ(E.activity[1], PZ_ACT_ROUND_WINNER);
      EXPECT_EQ(E.activity[0], PZ_ACT_ROUND_LOSER);
      EXPECT_EQ(record[0]->state & 0x4201, 0x4201);
    }
  }
}

TEST_F(PzFighters, EventStreamCarriedOutTickByTick) {
  // The round starts, a chain of player 1 is buffered and started on the next free tick; while it
  // runs, a much bigger request of player 0 cuts it short, and player 0's move starts on the next
  // tick.
  pz_event_record start = ev(0, 0);
  pz_fighter_event(&start);
  E.taunt_timer = 500;
  EXPECT_EQ(E.fighting, 1u);
  pz_event_record chain = ev(1, 6, 5.0f, 1.0f);  // kind 5, priority 5
  pz_fighter_event(&chain);
  ASSERT_EQ(E.pending_count, 1u);
  pz_director_tick();
  EXPECT_EQ(E.move_in_progress, 1u);
  EXPECT_EQ(E.current.player, 1u);
  EXPECT_EQ(E.activity[1], PZ_ACT_ACTING);
  EXPECT_EQ(body_of(1), pz_fighter_perform_scripted_move);
  EXPECT_EQ(E.current.distance_class, 2u);  // 4.41 from his home post
  EXPECT_EQ(record[1]->state & 0x1200, 0x1200);
  pz_director_tick();  // busy: nothing new
  EXPECT_EQ(E.move_in_progress, 1u);
  pz_event_record big = ev(0, 6, 0.0f, 4.0f);  // kind 10, priority 12
  pz_fighter_event(&big);
  EXPECT_EQ(E.move_in_progress, 0u);  // cut short
  EXPECT_EQ(E.activity[1], PZ_ACT_FREE);
  ASSERT_EQ(E.pending_count, 1u);
  pz_director_tick();  // a free tick: the next move
  EXPECT_EQ(E.current.player, 0u);
  EXPECT_EQ(E.current.move_kind, 10u);
  EXPECT_EQ(E.breakout, 0u);
  EXPECT_EQ(body_of(0), pz_fighter_perform_scripted_move);
  // The match ends: with no hazard loaded the finish ends at once and the director dies.
  E.hazard_kind = 0xFFFFFFFFu;
  pz_event_record over = ev(0, 10);
  pz_fighter_event(&over);
  EXPECT_EQ(pz_fighter_endstrike_over(), 0);
  s32 ticks = 0;
  while (pz_director_tick() > 0.0f && ticks < 1000) ++ticks;
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(pz_fighter_endstrike_over(), 1);
}
