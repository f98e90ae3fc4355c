// grinder_test.cpp -- the grinder: its spins by stage position and at the finish, the preparation's
// blow by distance and its end, the meat thrown into a grinder and the kill's last chunk, and the
// grinding noise.

#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/hazards/hazards.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

// A tick of a flying chunk: its process, then its object's own motion.
void fly(rvobj* chunk) {
  game_frame_logic();
  update_rvobj(chunk);
}

class PzGrinder : public PzFighters {
 protected:
  void SetUp() override {
    PzFighters::SetUp();
    cleanup_pz_endstrike_stuff();
    E.hazard_kind = PZ_HAZARD_GRINDER;
    // The grinder posts at -1.6 (player 0) and 1.6 (player 1), whatever the screen.
    E.home_post[0] = {1.6f, 0.0f, 0.0f};
    E.home_post[1] = {-1.6f, 0.0f, 0.0f};
  }
  void TearDown() override {
    cleanup_pz_endstrike_stuff();
    PzFighters::TearDown();
  }
  // A controller without the loader's art; its spins at rest at `spin`.
  pz_hazard_controller* controller(f32 spin = 0.05f) {
    pz_hazard_controller* c = pz_hazard_make_controller(p_grinder_controller);
    if (c)
      for (s32 s = 0; s < 2; ++s) c->grinder.spin[s] = c->grinder.target[s] = spin;
    return c;
  }
  rvobj* chunk(s32 prop) {
    rvobj* o = get_rvobj_frame(0x7e61 + prop, nullptr);
    if (o) item_set(&E.props[prop], as_rvhdr(o));
    return o;
  }
};

}  // namespace

TEST_F(PzGrinder, PostsStandOnTheirPlayersSides) {
  RVVECTOR p0 = {}, p1 = {};
  pz_fighter_get_grinder_post(0, &p0);
  pz_fighter_get_grinder_post(1, &p1);
  EXPECT_FLOAT_EQ(p0.x, -1.6f);
  EXPECT_FLOAT_EQ(p1.x, 1.6f);
}

TEST_F(PzGrinder, SpinsFollowTheStagePosition) {
  struct Row {
    f32 stage;
    f32 first, second;  // the targets after a turn
  };
  const Row rows[] = {
      {0.0f, 0.18f, 0.18f},  {0.09f, 0.18f, 0.18f}, {-0.09f, 0.18f, 0.18f},
      {-0.6f, 0.18f, 0.25f}, {0.6f, 0.25f, 0.18f},  {-0.3f, 0.18f, 0.05f},
      {0.3f, 0.05f, 0.18f},  {-0.5f, 0.18f, 0.05f}, {0.5f, 0.05f, 0.18f},
  };
  for (const Row& r : rows) {
    cleanup_pz_endstrike_stuff();
    step(1);  // the last controller goes
    pz_hazard_controller* c = controller();
    ASSERT_TRUE(c);
    c->fighting = 1;
    E.centre_weight = r.stage;
    step(1);
    EXPECT_FLOAT_EQ(c->grinder.target[0], r.first) << r.stage;
    EXPECT_FLOAT_EQ(c->grinder.target[1], r.second) << r.stage;
    c->unload = 1;
  }
}

TEST_F(PzGrinder, ASpinWithinAThousandthOfItsTargetHolds) {
  pz_hazard_controller* c = controller();
  ASSERT_TRUE(c);
  pz_grinder_spins& g = c->grinder;
  g.spin[0] = 0.1795f, g.target[0] = 0.18f, g.accel[0] = 0.001f;
  g.spin[1] = 0.17f, g.target[1] = 0.18f, g.accel[1] = 0.001f;
  step(1);
  EXPECT_FLOAT_EQ(g.spin[0], 0.1795f);
  EXPECT_FLOAT_EQ(g.spin[1], 0.171f);
  // Above its target with a positive acceleration: a change turns the acceleration round.
  g.spin[1] = 0.3f;
  c->entering = 1;
  c->loser = 0;
  step(1);
  EXPECT_FLOAT_EQ(g.target[0], 0.3f);  // the loser's
  EXPECT_FLOAT_EQ(g.target[1], 0.2f);
  EXPECT_FLOAT_EQ(g.accel[1], -0.001f);
  EXPECT_FLOAT_EQ(g.spin[1], 0.299f);
  // The last ticks wind both down to 0.05.
  c->finishing = 1;
  step(1);
  EXPECT_EQ(c->word, 1u);
  EXPECT_FLOAT_EQ(g.target[0], 0.05f);
  EXPECT_FLOAT_EQ(g.target[1], 0.05f);
  EXPECT_LT(g.accel[0], 0.0f);
  EXPECT_LT(g.accel[1], 0.0f);
  EXPECT_EQ(c->finishing, 0u);
}

TEST_F(PzGrinder, PreRoundSpinsUpThenSettles) {
  pz_hazard_controller* c = controller(0.1f);
  ASSERT_TRUE(c);
  pz_fighters_endstrike_preround_event();
  EXPECT_EQ(c->pre_round, 1u);
  step(1);
  EXPECT_FLOAT_EQ(c->grinder.target[0], 0.25f);
  EXPECT_FLOAT_EQ(c->grinder.accel[1], 0.002f);
  EXPECT_EQ(c->preround_ticks, 119);
  EXPECT_NEAR(c->volume, 0.31f, 1e-6f);
  step(119);
  EXPECT_EQ(c->preround_ticks, 0);
  EXPECT_FLOAT_EQ(c->grinder.target[0], 0.25f);
  step(1);
  EXPECT_FLOAT_EQ(c->grinder.target[0], 0.1f);
  EXPECT_FLOAT_EQ(c->grinder.target[1], 0.1f);
  EXPECT_FLOAT_EQ(c->grinder.accel[0], -0.0012f);  // turned round: spun above 0.1
}

TEST_F(PzGrinder, PreparationBlowByDistanceAndItsEnd) {
  // Player 0 wins; player 1 is brought to his grinder post at x 1.6.
  E.endstrike_loser = 1;
  E.endstrike_winner = 0;
  struct Row {
    f32 loser_x;  // squared distance (1.6 - x)^2, negative beyond the post
    u32 blow_landed;
    rvproc_entry* winner_body;
    rvproc_entry* loser_body;
  };
  const Row rows[] = {
      {1.6f - 0.4f, 0, pz_fighter_endstrike_good_solid_kick, pz_test_hold},         // 0.16
      {1.6f - 0.45f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold},           // 0.2025
      {1.6f - 1.1f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold},            // 1.21
      {1.6f - 1.2f, 0, pz_fighter_endstrike_huge_shove, pz_test_hold},              // 1.44
      {1.6f - 0.1f, 0, pz_fighter_endstrike_good_solid_kick, pz_test_hold},         // 0.01, no blow
      {1.6f - 0.1f, 1, pz_fighter_disgusted_with_grinding, r_pz_fighter_grinding},  // done
      {1.6f - 0.12f, 1, pz_fighter_endstrike_good_solid_kick, pz_test_hold},        // 0.0144
      {1.9f, 1, pz_fighter_disgusted_with_grinding, r_pz_fighter_grinding},         // beyond
  };
  for (const Row& r : rows) {
    hold(0);
    hold(1);
    record[0]->state = record[1]->state = 0;
    E.endstrike_in_progress = 0;
    E.hazard_countdown = 0;
    E.move_in_progress = 0;
    E.breakout = 1;
    E.hazard_words[0] = r.blow_landed;
    place(1, r.loser_x);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), r.winner_body) << r.loser_x;
    EXPECT_EQ(body_of(1), r.loser_body) << r.loser_x;
    if (r.loser_body == r_pz_fighter_grinding) {
      EXPECT_EQ(E.endstrike_in_progress, 1u);
      EXPECT_EQ(E.hazard_countdown, PZ_GRINDER_KILL_TICKS);
    } else {
      EXPECT_EQ(E.endstrike_in_progress, 0u);
      EXPECT_EQ(E.move_in_progress, 1u);
      EXPECT_EQ(E.breakout, 0u);
    }
  }
  // A fighter still busy: no new blow.
  hold(0);
  record[0]->state = 0x1200;
  E.hazard_words[0] = 0;
  place(1, 0.5f);
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(body_of(0), pz_test_hold);
}

TEST_F(PzGrinder, MeatLandsInTheGrinderItWasThrownAt) {
  for (u32 side : {0u, 1u}) {
    rvobj* a = chunk(PZ_CHUNK_PROPS[0]);
    ASSERT_TRUE(a);
    const u16 draw = randu0_draw(100, 10);  // below 20: chunk A
    random_script(&draw, 1);
    pz_meat_throw_record* r = pz_grinder_start_meat_throw(side, 2, 0, nullptr);
    ASSERT_TRUE(r);
    rvproc* p = find_rvproc_pid(PID_PZ_HAZARD);
    ASSERT_TRUE(p);
    for (s32 i = 0; i < 3; ++i) fly(a);            // the delay, then the throw
    ASSERT_EQ(find_rvproc_pid(PID_PZ_HAZARD), p);  // the record is still the process's
    ASSERT_EQ(r->chunk.get(), a);
    EXPECT_EQ(r->thrown, 1u);
    s32 ticks = 0;
    while (find_rvproc_pid(PID_PZ_HAZARD) == p && ticks < 200) {
      fly(a);
      ++ticks;
    }
    EXPECT_LT(ticks, 200) << side;
    if (side == 0)
      EXPECT_LT(a->pos.x, -1.8f);
    else
      EXPECT_GT(a->pos.x, 1.8f);
    EXPECT_LT(a->pos.y, 0.8f);
    cleanup_pz_endstrike_stuff();
    E.props[PZ_CHUNK_PROPS[0]] = {};
  }
}

TEST_F(PzGrinder, MeatOutOfReachKeepsItsProcess) {
  rvobj* a = chunk(PZ_CHUNK_PROPS[0]);
  ASSERT_TRUE(a);
  a->pos = {0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(pz_grinder_start_meat_throw(1, 0, 1, a));
  rvproc* p = find_rvproc_pid(PID_PZ_HAZARD);
  step(300);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD), p);
}

TEST_F(PzGrinder, TheLastChunkLandsInTheWinnersGrinder) {
  for (s32 victim : {0, 1}) {
    rvobj* e = chunk(PZ_CHUNK_PROPS[4]);
    ASSERT_TRUE(e);
    pz_meat_throw_record* r = pz_grinder_throw_last_chunk(victim);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->target_side, u32(1 - victim));
    EXPECT_FLOAT_EQ(e->pos.x, victim == 0 ? -2.05f : 2.05f);  // out of the loser's grinder
    rvproc* p = find_rvproc_pid(PID_PZ_HAZARD);
    s32 ticks = 0;
    while (find_rvproc_pid(PID_PZ_HAZARD) == p && ticks < 200) {
      fly(e);
      ++ticks;
    }
    EXPECT_LT(ticks, 200) << victim;
    EXPECT_GT(victim == 0 ? e->pos.x : -e->pos.x, 1.8f) << victim;
    EXPECT_LT(e->pos.y, 0.8f);
    E.props[PZ_CHUNK_PROPS[4]] = {};
  }
}

TEST_F(PzGrinder, NoiseRunsItsDurationUnderItsOwnPid) {
  rvproc* p = pz_grinder_start_noise(150);
  ASSERT_TRUE(p);
  EXPECT_NE(p->pid, 0x2001);  // not the mode process's
  step(149);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_GRINDER_NOISE), p);
  step(1);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_GRINDER_NOISE), nullptr);
}
