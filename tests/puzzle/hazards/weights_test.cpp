// weights_test.cpp -- the falling weights: the swing's bounds and speeds, the hoist and its stop,
// the preparation's step back, pointing and wait, the weight's fall onto the loser and the
// loader's fresh prep flags.

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "puzzle/hazards/hazards.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/hazards/hazard_fixture.h"

namespace {

// Drives the falling-weights hazard by hand, calling its entry points tick by tick and checking
// speeds, heights, stages and fighter bodies after them. A controller from controller() holds the
// swing and hoist state, while H.stage carries an end strike along: preparation goes 0, 1, 4, then
// 2 as the weight drops, and 3 once it has hit. The preparation flags are read apart from the
// controller, so they can outlast a match. The tests make the controller before they call the
// hazard, and its parts before the calls that move them.
class PzWeights : public PzHazard {
 protected:
  PzWeights() : PzHazard(PZ_HAZARD_OBJECTS_FALLING) {}
  pz_hazard_controller* controller() {
    pz_hazard_controller* c = pz_hazard_make_controller(p_objects_falling_controller2);
    // These are the values the last test expects from the real loader, set by hand so the other
    // tests can skip loading.
    if (c) {
      c->weights.hoist[0] = c->weights.hoist[1] = 1;
      c->weights.first_fight = 1;
    }
    return c;
  }
};

}  // namespace

TEST_F(PzWeights, TheSwingStaysInItsBoundsFastestInTheMiddle) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  rvsobj* p[2] = {part(0, 2, 1.7f, 2.0f), part(1, 2, -1.7f, 2.0f)};
  ASSERT_TRUE(p[0] && p[1]);
  pz_weights_swing(c);
  EXPECT_EQ(c->weights.first_fight, 0u);
  // The limits start outside the swing's range, so the first sample replaces them.
  f32 lo[2] = {10, 10}, hi[2] = {-10, -10}, fastest_x[2] = {}, fastest[2] = {};
  // Crossing the 1.7 between the bounds at the slowest speed, 0.004, takes 425 ticks, so 3000
  // ticks cover several full swings. Nothing else moves the parts here: the swing call itself has
  // to change pos.x.
  for (s32 t = 0; t < 3000; ++t) {
    pz_weights_swing(c);
    for (s32 s = 0; s < 2; ++s) {
      const f32 v = std::fabs(c->weights.swing[s]);
      ASSERT_GE(v, 0.004f - 1e-7f) << t;
      ASSERT_LE(v, 0.03f + 1e-7f) << t;
      lo[s] = std::min(lo[s], p[s]->pos.x);
      hi[s] = std::max(hi[s], p[s]->pos.x);
      if (v > fastest[s]) fastest[s] = v, fastest_x[s] = p[s]->pos.x;
    }
  }
  // The 0.05 leaves room for one step of up to 0.03 past a bound.
  EXPECT_NEAR(lo[0], 0.5f, 0.05f);
  EXPECT_NEAR(hi[0], 2.2f, 0.05f);
  EXPECT_NEAR(lo[1], -2.2f, 0.05f);
  EXPECT_NEAR(hi[1], -0.5f, 0.05f);
  EXPECT_GT(fastest[0], 0.015f);          // well above the 0.004 at its ends
  EXPECT_NEAR(fastest_x[0], 1.3f, 0.2f);  // in the band of 1.2 to 1.4, about
  EXPECT_NEAR(fastest_x[1], -1.3f, 0.2f);
}

TEST_F(PzWeights, TheHoistStopsAboveFour) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  rvsobj* w[2] = {part(0, 0, 0.0f, 3.0f), part(1, 0, 0.0f, 3.0f)};
  rvsobj* p3 = part(0, 1, 0.0f, 2.0f);
  ASSERT_TRUE(w[0] && w[1] && p3);
  pz_fighters_endstrike_preround_event();
  EXPECT_EQ(c->pre_round, 1u);
  EXPECT_EQ(c->weights.sound_played, 1u);
  s32 ticks = 0;
  // A hoist value of 1 is waiting, 0 rising and 2 stopped. From 3.0 at 0.02 a tick the climb to 4
  // takes about 50 ticks; the cap of 200 turns a stuck hoist into a failure instead of a hang.
  while (c->weights.hoist[1] != 2 && ticks < 200) {
    step(1);
    // The move follows the step, so the hoist judges the height reached on the tick before. One
    // step past 4 gives at most 4.02, and the check below adds 0.001 for rounding.
    move_parts();
    ++ticks;
    if (c->weights.hoist[0] == 0) {
      EXPECT_FLOAT_EQ(w[0]->pos_vel.y, 0.02f);
      EXPECT_FLOAT_EQ(p3->pos_vel.y, 0.02f);
    }
  }
  EXPECT_LT(ticks, 200);
  EXPECT_FLOAT_EQ(w[0]->pos.x, pz_screen_factor() > 1.0f ? 2.1f : 1.7f);
  EXPECT_FLOAT_EQ(w[1]->pos.x, -w[0]->pos.x);
  for (rvsobj* s : w) {
    EXPECT_GT(s->pos.y, 4.0f);
    EXPECT_LT(s->pos.y, 4.0f + 0.021f);  // stopped at the first turn above 4
    EXPECT_FLOAT_EQ(s->pos_vel.y, 0.0f);
  }
  // A round that starts before the hoist is over leaves the weight rising.
  pz_fighters_endstrike_normal_fighting(1);
  // Rearms one weight below the stop height. The parts are not moved from here on, so it stays at
  // 3.0 and reaching 4 cannot be what changes its speed.
  c->weights.hoist[0] = 1;
  w[0]->pos.y = 3.0f;
  c->pre_round = 1;
  step(2);
  pz_fighters_endstrike_normal_fighting(1);
  EXPECT_EQ(c->pre_round, 0u);
  step(5);
  EXPECT_FLOAT_EQ(w[0]->pos_vel.y, 0.02f);
}

TEST_F(PzWeights, PreparationStepsBackPointsAndDropsTheWeight) {
  E.endstrike_winner = 0;
  E.endstrike_loser = 1;
  struct Row {
    f32 winner_x, loser_x;
    rvproc_entry* first;  // the winner's body after the first tick
  };
  // The winner's spot is his post at -1.6 moved 0.05 inward: -1.55.
  const Row rows[] = {
      {0.0f, 1.0f, pz_fighter_dash_back},  // close, 1.55 inside his spot (2.4 squared)
      {-1.0f, -0.2f, pz_fighter_shove},    // close, 0.55 inside (0.3)
      {-1.5f, 0.0f, pz_test_hold},         // 1.5 apart: 2.25 squared, neither
  };
  for (const Row& r : rows) {
    cleanup_pz_endstrike_stuff();
    ASSERT_TRUE(controller());
    idle_fighters();
    place(0, r.winner_x);
    place(1, r.loser_x);
    H.stage = 0;
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), r.first) << r.winner_x;
    EXPECT_EQ(pz_weights_prep_flags(), 1);  // one last hit done, pointing next
    // Puts both fighters back in the hold, as if the step back or shove had ended, before the call
    // that starts the pointing.
    idle_fighters();
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), pz_fighter_execute_point_no_space_check);
    EXPECT_EQ(pz_weights_prep_flags(), 0);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(1), pz_fighter_execute_R_coming_down);
    // The flags run 1, 0 and back to 3: a set bit is a step still to do, and handing over to stage
    // 1 sets both again for the next end strike.
    EXPECT_EQ(pz_weights_prep_flags(), 3);
    EXPECT_EQ(H.stage, 1);
    pz_hazard_ctrl()->unload = 1;
  }
  // Then 63 ticks and the weight is over the loser.
  rvsobj* weight = part(0, 0, 1.7f, 4.0f);
  ASSERT_TRUE(weight);
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(H.stage, 4);
  // The call above that entered stage 4 is not counted among the 63.
  s32 ticks = 0;
  while (H.stage == 4 && ticks < 100) {
    pz_fighters_endstrike_prep_chores();
    ++ticks;
  }
  EXPECT_EQ(ticks, 63);
  EXPECT_EQ(H.stage, 2);
  EXPECT_EQ(E.endstrike_in_progress, 1u);
  EXPECT_EQ(E.hazard_countdown, PZ_WEIGHTS_KILL_TICKS);
  EXPECT_FLOAT_EQ(weight->pos.x, obj[1]->pos.x);
  EXPECT_FLOAT_EQ(weight->pos.y, 3.2f);
  EXPECT_FLOAT_EQ(weight->pos_vel.y, -0.052f);
}

TEST_F(PzWeights, TheWeightFallsFasterUntilItPassesTheHeadThenStops) {
  ASSERT_TRUE(controller());
  E.endstrike_winner = 1;
  E.endstrike_loser = 0;
  idle_fighters();
  rvsobj* weight = part(0, 0, 0.0f, 3.2f);
  ASSERT_TRUE(weight);
  // Height 3.2 and speed -0.052 are what the preparation leaves behind, so the fall can be tested
  // without running it.
  weight->pos_vel.y = -0.052f;
  H.stage = 2;
  RVVECTOR head = {};
  get_bone_world_pos(obj[0], 16, &head);
  s32 ticks = 0;
  while (H.stage == 2 && ticks < 100) {
    pz_fighters_endstrike_in_progress();
    if (H.stage == 2) {
      EXPECT_GT(weight->pos.y, head.y + 0.6f);
      // The test moves the weight itself, after the call has raised the speed. The first call
      // makes it -0.069, taking 3.2 to 3.131; the second makes it -0.086, taking it to 3.045.
      weight->pos.y += weight->pos_vel.y;
    }
    ++ticks;
  }
  EXPECT_EQ(H.stage, 3);
  EXPECT_LE(weight->pos.y, head.y + 0.6f);
  // The last call finds the weight past the head and adds no speed, hence ticks - 1: a hit on call
  // 5 would leave -0.052 - 4 * 0.017 = -0.12.
  EXPECT_NEAR(weight->pos_vel.y, -0.052f - 0.017f * f32(ticks - 1), 1e-4f);
  EXPECT_EQ(body_of(0), pz_fighter_objects_falling_victim_crushed);
  // The winner still holds at the moment of the hit; his win begins on the next call, while the
  // weight is still falling.
  EXPECT_EQ(body_of(1), pz_test_hold);
  weight->pos.y = 0.3f;
  pz_fighters_endstrike_in_progress();
  EXPECT_NE(weight->pos_vel.y, 0.0f);
  EXPECT_EQ(body_of(1), pz_fighter_won2);
  weight->pos.y = 0.24f;
  pz_fighters_endstrike_in_progress();
  EXPECT_FLOAT_EQ(weight->pos_vel.y, 0.0f);
  EXPECT_EQ(weight->motion & RVOBJ_POS_VEL, 0);
}

TEST_F(PzWeights, TheLoaderForgetsAPreparationLeftHalfway) {
  ASSERT_TRUE(controller());
  E.endstrike_loser = 1;
  idle_fighters();
  // At 1.5 apart the winner neither steps back nor shoves, so two calls in a row use up both flags
  // without idling the fighters in between.
  place(0, -1.5f);
  place(1, 0.0f);
  H.stage = 0;
  pz_fighters_endstrike_prep_chores();
  pz_fighters_endstrike_prep_chores();
  ASSERT_EQ(pz_weights_prep_flags(), 0);  // the match is left here
  pz_hazard_ctrl()->unload = 1;
  cleanup_pz_endstrike_stuff();
  hold(1);
  ASSERT_GE(run_loading(0,
                        [] {
                          const pz_endstrike_row& row =
                              g_endstrikeTable.rows[PZ_HAZARD_OBJECTS_FALLING];
                          row.loader(&row);
                        }),
            0);
  // Flags left at 0 would make the next preparation skip its step back and pointing, so loading
  // has to set both again.
  EXPECT_EQ(pz_weights_prep_flags(), 3);
  ASSERT_TRUE(pz_hazard_ctrl());
  EXPECT_EQ(pz_hazard_ctrl()->weights.hoist[0], 1u);
  EXPECT_EQ(pz_hazard_ctrl()->weights.first_fight, 1u);
}
