// lightning_test.cpp -- the lightning: strikes during a round by draw and side, the opening
// strikes, the kill's start; and the preparation it shares with the falling weights: the step back
// by distance, the pointing, the wait and the kill's length, and the flags a loader puts back.

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/hazards/hazards.h"
#include "tests/puzzle/hazards/hazard_fixture.h"

namespace {

class PzLightning : public PzHazard {
 protected:
  // A strike under way takes up to 30 ticks to end.
  PzLightning() : PzHazard(PZ_HAZARD_LIGHTNING, 30) {}
  pz_hazard_controller* controller() {
    return fresh_controller(PZ_HAZARD_LIGHTNING, p_lightning_controller);
  }
  // Draws that strike nothing, for the turns after a strike.
  std::vector<u16> calm_ = std::vector<u16>(64, randu0_draw(10000, 9999));
};

}  // namespace

TEST_F(PzLightning, StrikesDuringARoundByDrawAndSide) {
  const f32 x = pz_lightning_strike_x(1);
  struct Row {
    u32 draw, mirror;
    s32 struck;
    f32 at;
  };
  const Row rows[] = {{14, 49, 1, x}, {0, 50, 1, -x}, {15, 0, 0, 0.0f}, {9999, 0, 0, 0.0f}};
  for (const Row& r : rows) {
    pz_hazard_controller* c = controller();
    ASSERT_TRUE(c);
    pz_fighters_endstrike_normal_fighting(1);
    const s32 before = pz_lightning_strikes();
    std::vector<u16> draws = {randu0_draw(10000, r.draw), randu0_draw(100, r.mirror)};
    if (!r.struck) draws.pop_back();
    draws.insert(draws.end(), calm_.begin(), calm_.end());
    random_script(draws.data(), u32(draws.size()));
    step(1);
    EXPECT_EQ(pz_lightning_strikes() - before, r.struck) << r.draw << " " << r.mirror;
    if (r.struck) {
      EXPECT_FLOAT_EQ(pz_lightning_last_strike_x(), r.at) << r.draw << " " << r.mirror;
    }
    step(30);  // the strike's bolt and fumes are over; calm turns follow
    EXPECT_EQ(pz_lightning_strikes() - before, r.struck);
    random_script(nullptr, 0);
  }
}

TEST_F(PzLightning, TheOpeningStrikesEachSideOnce) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  pz_fighters_endstrike_preround_event();
  EXPECT_EQ(c->pre_round, 1u);
  const s32 before = pz_lightning_strikes();
  std::vector<f32> xs;
  s32 ticks = 0;
  while (c->pre_round == 1 && ticks < 400) {
    step(1);
    ++ticks;
    if (pz_lightning_strikes() - before > s32(xs.size()))
      xs.push_back(pz_lightning_last_strike_x());
  }
  EXPECT_EQ(xs, (std::vector<f32>{pz_lightning_strike_x(0), pz_lightning_strike_x(1)}));
  EXPECT_GE(ticks, 120 + 2 * 23 - 2);  // two 60-tick pauses and two strikes of 23 ticks
  EXPECT_LE(ticks, 120 + 2 * 23 + 2);
}

TEST_F(PzLightning, PointingPreparationOfLightningAndWeights) {
  // Player 0 wins; his spot is his post at -1.6 moved inward (0.05; the lightning's 0.35 on a
  // wide screen).
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  const bool wide = pz_screen_factor() > 1.0f;
  struct Kind {
    u32 kind;
    rvproc_entry* controller;
    f32 offset, dash_above;
    rvproc_entry* reaction;
    s32 ticks;
  };
  const Kind lightning = {PZ_HAZARD_LIGHTNING,
                          p_lightning_controller,
                          wide ? 0.35f : 0.05f,
                          0.9f,
                          pz_fighter_execute_point_reaction_no_space,
                          PZ_LIGHTNING_KILL_TICKS};
  const Kind weights = {
      PZ_HAZARD_OBJECTS_FALLING,        p_objects_falling_controller2, 0.05f, 1.0f,
      pz_fighter_execute_R_coming_down, PZ_WEIGHTS_KILL_TICKS};
  struct Row {
    const Kind* kind;
    f32 inside;  // the winner's squared distance inside his spot
    f32 apart;   // the loser this far beyond the winner
    rvproc_entry* first;
  };
  const Row rows[] = {
      {&lightning, 0.95f, 0.9f, pz_fighter_dash_back},
      {&lightning, 0.85f, 0.9f, pz_fighter_shove},
      {&lightning, 0.95f, 1.3f, pz_test_hold},
      {&weights, 1.05f, 0.9f, pz_fighter_dash_back},
      {&weights, 0.95f, 0.9f, pz_fighter_shove},
      {&weights, 1.05f, 1.3f, pz_test_hold},
  };
  for (const Row& r : rows) {
    if (pz_hazard_controller* c = pz_hazard_ctrl()) c->unload = 1;
    cleanup_pz_endstrike_stuff();
    step(1);
    E.hazard_kind = r.kind->kind;
    ASSERT_TRUE(pz_hazard_make_controller(r.kind->controller));
    idle_fighters();
    const f32 winner_x = -1.6f + r.kind->offset + std::sqrt(r.inside);
    place(0, winner_x);
    place(1, winner_x + r.apart);
    H.stage = 0;
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), r.first) << r.kind->kind << " " << r.inside << " " << r.apart;
    idle_fighters();
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), pz_fighter_execute_point_no_space_check);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(1), r.kind->reaction);
    EXPECT_EQ(H.stage, 1);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(H.stage, 4);
    for (s32 i = 0; i < 62; ++i) pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(H.stage, 4);
    EXPECT_EQ(E.endstrike_in_progress, 0u);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(H.stage, 2);
    EXPECT_EQ(E.endstrike_in_progress, 1u);
    EXPECT_EQ(E.hazard_countdown, r.kind->ticks);
    E.endstrike_in_progress = 0;
  }
  // Busy fighters hold the first step back.
  ASSERT_TRUE(controller());
  idle_fighters();
  record[1]->state = 0x600;
  H.stage = 0;
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(pz_lightning_prep_flags(), 3);
  EXPECT_EQ(body_of(0), pz_test_hold);
}

TEST_F(PzLightning, TheKillStrikesTheLoserThenTheWinnerCelebrates) {
  ASSERT_TRUE(controller());
  E.endstrike_winner = 1;
  E.endstrike_loser = 0;
  idle_fighters();
  H.stage = 2;
  pz_fighters_endstrike_in_progress();
  EXPECT_EQ(H.stage, 3);
  EXPECT_EQ(body_of(0), pz_fighter_lightning_strike_victim_1);
  EXPECT_EQ(body_of(1), pz_test_hold);
  record[1]->state = 0x600;
  pz_fighters_endstrike_in_progress();
  EXPECT_EQ(body_of(1), pz_test_hold);
  record[1]->state = 0;
  pz_fighters_endstrike_in_progress();
  EXPECT_EQ(body_of(1), pz_fighter_won2);
  hold(0);
}

TEST_F(PzLightning, TheLoaderForgetsAPreparationLeftHalfway) {
  ASSERT_TRUE(controller());
  E.endstrike_loser = 1;
  idle_fighters();
  place(0, -1.5f);
  place(1, 0.5f);
  H.stage = 0;
  pz_fighters_endstrike_prep_chores();
  pz_fighters_endstrike_prep_chores();
  ASSERT_EQ(pz_lightning_prep_flags(), 0);  // the match is left here
  pz_hazard_ctrl()->unload = 1;
  cleanup_pz_endstrike_stuff();
  hold(1);
  ASSERT_GE(run_loading(0,
                        [] {
                          const pz_endstrike_row& row = g_endstrikeTable.rows[PZ_HAZARD_LIGHTNING];
                          row.loader(&row);
                        }),
            0);
  EXPECT_EQ(pz_lightning_prep_flags(), 3);
  ASSERT_TRUE(pz_hazard_ctrl());
  EXPECT_EQ(E.hazard_kind, PZ_HAZARD_LIGHTNING);
}
