// framework_test.cpp -- the hazard's phases driven by the small fighters' events through a match,
// a kind with nothing to load, a missing controller, the random push into the grinder, the
// director's count and the clean-up.

#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/hazards/hazards.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

pz_event_record ev(s32 player, s32 kind, f32 a = 0.0f) { return {player, kind, a, 0.0f}; }

void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

class PzHazards : public PzFighters {
 protected:
  void SetUp() override {
    PzFighters::SetUp();
    cleanup_pz_endstrike_stuff();
  }
  void TearDown() override {
    cleanup_pz_endstrike_stuff();
    PzFighters::TearDown();
  }
  // The grinder loaded inside player 0's process (its sound bank's load sleeps).
  pz_hazard_controller* load_grinder() {
    hold(1);
    EXPECT_GE(run_loading(0, [] { pz_fighter_event_kind_19(0.0f); }), 0);
    hold(0);
    return pz_hazard_ctrl();
  }
  static void pz_fighter_event_kind_19(f32 kind) {
    pz_event_record e = ev(0, 19, kind);
    pz_fighter_event(&e);
  }
};

}  // namespace

TEST_F(PzHazards, PhaseFlagsFollowTheMatch) {
  pz_hazard_controller* c = load_grinder();
  ASSERT_TRUE(c);
  EXPECT_EQ(E.hazard_kind, PZ_HAZARD_GRINDER);
  rvproc* controller = find_rvproc_pid(PID_PZ_HAZARD);
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->entry.get(), p_grinder_controller);
  EXPECT_EQ(c->unload | c->round_over | c->finishing | c->entering | c->fighting | c->pre_round,
            0u);

  pz_event_record pre = ev(0, 18), start = ev(0, 0), end = ev(0, 2), won = ev(1, 10);
  pz_fighter_event(&pre);
  EXPECT_EQ(c->pre_round, 1u);
  EXPECT_EQ(c->preround_ticks, 120);
  EXPECT_FLOAT_EQ(c->volume, 0.3f);
  pz_fighter_event(&start);
  EXPECT_EQ(c->fighting, 1u);
  EXPECT_EQ(c->pre_round, 0u);  // the round's start ends the opening display
  pz_fighter_event(&end);
  EXPECT_EQ(c->fighting, 0u);
  pz_fighters_endstrike_round_over();
  EXPECT_EQ(c->round_over, 1u);

  pz_fighter_event(&won);  // player 1 wins the match
  EXPECT_EQ(c->winner, 1u);
  EXPECT_EQ(c->loser, 0u);
  EXPECT_EQ(c->entering, 1u);
  EXPECT_EQ(c->round_over, 0u);
  EXPECT_FLOAT_EQ(c->volume, 0.6f);

  // In progress: finishing comes with 12 ticks left, not before.
  E.hazard_countdown = 13;
  c->entering = 1;
  pz_fighters_endstrike_in_progress();
  EXPECT_EQ(c->finishing, 0u);
  E.hazard_countdown = 12;
  pz_fighters_endstrike_in_progress();
  EXPECT_EQ(c->finishing, 1u);
  EXPECT_EQ(c->entering, 0u);

  pz_event_record unload = ev(0, 3);
  pz_fighter_event(&unload);
  EXPECT_EQ(c->unload, 1u);
  EXPECT_EQ(pz_hazard_ctrl(), nullptr);  // its record goes with the process: no phase reaches it
  step(1);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD) == controller, false);
}

TEST_F(PzHazards, AKindWithNothingToLoadLeavesNoHazardAndTheFinishEndsAtOnce) {
  // Table 10's kind as the event carries it: beyond the seven kinds, or not a whole kind.
  for (f32 kind : {7.0f, 9.0f, 14.0f, 99.0f, -1.0f, 1e20f}) {
    cleanup_pz_endstrike_stuff();
    E.endstrike_phase = 0;
    pz_fighter_event_kind_19(kind);
    EXPECT_EQ(pz_hazard_kind_in_play(), -1) << kind;
    EXPECT_EQ(pz_hazard_ctrl(), nullptr) << kind;
    pz_fighters_endstrike_preround_event();
    pz_fighters_endstrike_normal_fighting(1);
    pz_fighters_endstrike_round_over();
    pz_fighters_endstrike_unload();
    // The match ends: the loser is left where he is and the director ends the next tick.
    pz_event_record won = ev(0, 10);
    pz_fighter_event(&won);
    EXPECT_EQ(pz_fighter_check_endstrike_random_event(), 0) << kind;
    EXPECT_GT(pz_director_tick(), 0.0f) << kind;  // the preparation: nothing to prepare
    EXPECT_EQ(E.endstrike_in_progress, 1u) << kind;
    EXPECT_EQ(body_of(0), pz_test_hold) << kind;
    EXPECT_EQ(body_of(1), pz_test_hold) << kind;
    EXPECT_LT(pz_director_tick(), 0.0f) << kind;
    EXPECT_EQ(pz_fighter_endstrike_over(), 1) << kind;
  }
}

TEST_F(PzHazards, HandlersWithoutAControllerDoNothing) {
  E.hazard_kind = PZ_HAZARD_GRINDER;  // the loader ran but could not make its controller
  ASSERT_EQ(pz_hazard_ctrl(), nullptr);
  pz_fighters_endstrike_preround_event();
  pz_fighters_endstrike_normal_fighting(1);
  pz_fighters_endstrike_round_over();
  pz_fighters_endstrike_start(0, 1);
  E.hazard_countdown = 12;
  pz_fighters_endstrike_in_progress();
  pz_fighters_endstrike_unload();
  EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD), nullptr);  // no meat thrown either
  pz_endstrike_engine zero = {};
  EXPECT_EQ(std::memcmp(&H, &zero, sizeof H), 0);
}

TEST_F(PzHazards, RandomPushOnlyIntoTheGrinderBeyondTheEdges) {
  struct Row {
    u32 kind;
    f32 stage;
    f32 bar0, bar1;
    s32 started;
    u32 request_kind;  // after the check (7 before)
    s32 pusher;
  };
  const Row rows[] = {
      {PZ_HAZARD_GRINDER, -0.66f, 0.0f, 0.0f, 1, PZ_REQ_MOVE, 0},
      {PZ_HAZARD_GRINDER, 0.66f, 0.0f, 0.0f, 1, PZ_REQ_MOVE, 1},
      {PZ_HAZARD_GRINDER, -0.65f, 0.0f, 0.0f, 0, PZ_REQ_MOVE, -1},
      {PZ_HAZARD_GRINDER, 0.65f, 0.0f, 0.0f, 0, PZ_REQ_MOVE, -1},
      {PZ_HAZARD_GRINDER, 0.0f, 0.0f, 0.0f, 0, PZ_REQ_MOVE, -1},
      {PZ_HAZARD_BURN, -0.9f, 0.0f, 0.0f, 0, PZ_REQ_MOVE, -1},
      {PZ_HAZARD_SNAKE, 0.9f, 0.0f, 0.0f, 0, PZ_REQ_MOVE, -1},
      // Near a full bar: nothing, and the request is left as it was.
      {PZ_HAZARD_GRINDER, -0.9f, 0.96f, 0.0f, 0, PZ_REQ_OHNO, -1},
      {PZ_HAZARD_GRINDER, 0.9f, 0.0f, 0.96f, 0, PZ_REQ_OHNO, -1},
  };
  for (const Row& r : rows) {
    hold(0);
    hold(1);
    record[0]->state = record[1]->state = 0;
    E.current = {};
    E.current.request_kind = PZ_REQ_OHNO;
    E.move_in_progress = 0;
    E.hazard_kind = r.kind;
    E.centre_weight = r.stage;
    bar(0, r.bar0);
    bar(1, r.bar1);
    const u16 draw = randu0_draw(120, 37);
    random_script(&draw, 1);
    EXPECT_EQ(pz_fighter_check_endstrike_random_event(), r.started) << r.stage;
    EXPECT_EQ(E.current.request_kind, r.request_kind) << r.stage;
    if (r.pusher < 0) {
      EXPECT_EQ(body_of(0), pz_test_hold) << r.stage;
      EXPECT_EQ(body_of(1), pz_test_hold) << r.stage;
      continue;
    }
    EXPECT_EQ(E.current.player, u32(r.pusher));
    EXPECT_EQ(E.move_in_progress, 1u);
    EXPECT_EQ(body_of(r.pusher), pz_fighter_attempt_push_into_grinder);
    EXPECT_EQ(body_of(1 - r.pusher), pz_test_hold);
    EXPECT_EQ(E.hazard_words[1], 217u);  // the pause drawn after the push
  }
}

TEST_F(PzHazards, ASecondPushFollowsAtTheFirstIdleCheck) {
  E.hazard_kind = PZ_HAZARD_GRINDER;
  E.centre_weight = 0.8f;
  ASSERT_EQ(pz_fighter_check_endstrike_random_event(), 1);
  EXPECT_EQ(body_of(1), pz_fighter_attempt_push_into_grinder);
  EXPECT_GE(E.hazard_words[1], 180u);
  // The push is over: both idle again. The pause is cleared before it is looked at.
  hold(1);
  record[0]->state = record[1]->state = 0;
  E.move_in_progress = 0;
  EXPECT_EQ(pz_fighter_check_endstrike_random_event(), 1);
  EXPECT_EQ(body_of(1), pz_fighter_attempt_push_into_grinder);
}

namespace {
s32 in_progress_calls = 0;
void count_in_progress() { ++in_progress_calls; }
}  // namespace

TEST_F(PzHazards, ACountReachingZeroEndsTheDirectorWithoutTheKindsHandler) {
  pz_hazard_services.endstrike_in_progress = count_in_progress;
  in_progress_calls = 0;
  E.fighting = 0;
  E.endstrike_phase = 1;
  E.endstrike_in_progress = 1;
  E.hazard_countdown = 3;
  EXPECT_GT(pz_director_tick(), 0.0f);
  EXPECT_GT(pz_director_tick(), 0.0f);
  EXPECT_EQ(in_progress_calls, 2);
  EXPECT_LT(pz_director_tick(), 0.0f);
  EXPECT_EQ(in_progress_calls, 2);
  EXPECT_EQ(E.endstrike_phase, 0u);
}

TEST_F(PzHazards, TheCleanUpZeroesEverything) {
  ASSERT_TRUE(load_grinder());
  std::memset(&H.side, 0x5a, sizeof H.side);
  H.stage = 3;
  for (u32& w : H.words) w = 0xa5a5a5a5u;
  pdata_fleshchunk = reinterpret_cast<pz_fleshchunk_record*>(&H);
  fleshchunk_obj = obj[0];
  SERVICE(puzzle_services, fighters_cleanup)();  // the mode's teardown
  pz_endstrike_engine zero = {};
  EXPECT_EQ(std::memcmp(&H, &zero, sizeof H), 0);
  EXPECT_EQ(pdata_fleshchunk, nullptr);
  EXPECT_EQ(fleshchunk_obj, nullptr);
  EXPECT_EQ(pz_hazard_ctrl(), nullptr);  // a new match must load again
}
