// burn_test.cpp -- the flame pit: its roars during a round and before it, the preparation by the
// loser's distance from his flame mark, and the flag a match left in mid-finish would carry over.

#include <vector>

#include "audio/game/game_sound.h"
#include "fight/loop/main_loop.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/hazards/hazards.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

class PzBurn : public PzFighters {
 protected:
  void SetUp() override {
    PzFighters::SetUp();
    cleanup_pz_endstrike_stuff();
    E.hazard_kind = PZ_HAZARD_BURN;
  }
  void TearDown() override {
    if (pz_hazard_controller* c = pz_hazard_ctrl()) c->unload = 1;
    step(1);
    cleanup_pz_endstrike_stuff();
    PzFighters::TearDown();
  }
};

}  // namespace

TEST_F(PzBurn, RoarsOnOneSideAreAtLeast200TicksApart) {
  pz_hazard_controller* c = pz_hazard_make_controller(p_burn_controller);
  ASSERT_TRUE(c);
  pz_fighters_endstrike_normal_fighting(1);
  // Every draw 0 (the left's), then every draw 1 (the right's): each side roars as soon as its
  // cool-down allows, the other side taking the draw meanwhile.
  std::vector<s32> roars[2];
  for (s32 tick = 1; tick <= 600; ++tick) {
    const u16 draw = randu0_draw(1000, tick <= 300 ? 0 : 1);
    random_script(&draw, 1);
    step(1);
    for (s32 side = 0; side < 2; ++side)
      if (c->burn.cooldown[side] == 199) roars[side].push_back(tick);
  }
  EXPECT_EQ(roars[0], (std::vector<s32>{1, 201, 401}));
  EXPECT_EQ(roars[1], (std::vector<s32>{2, 202, 402}));
  // Not fighting: no roar.
  pz_fighters_endstrike_normal_fighting(0);
  for (s32 tick = 0; tick < 250; ++tick) {
    const u16 draw = randu0_draw(1000, 0);
    random_script(&draw, 1);
    step(1);
  }
  EXPECT_EQ(c->burn.cooldown[0], 0);
  EXPECT_EQ(c->burn.cooldown[1], 0);
}

TEST_F(PzBurn, PreRoundRoarsBothSidesThenEnds) {
  pz_hazard_controller* c = pz_hazard_make_controller(p_burn_controller);
  ASSERT_TRUE(c);
  pz_fighters_endstrike_preround_event();
  EXPECT_EQ(c->pre_round, 1u);
  EXPECT_EQ(c->preround_ticks, 120);
  step(60);
  EXPECT_EQ(c->burn.cooldown[0], 0);
  step(1);  // the roars
  EXPECT_EQ(c->burn.cooldown[0], 120);
  EXPECT_EQ(c->burn.cooldown[1], 120);
  step(10);
  EXPECT_EQ(c->pre_round, 0u);
  EXPECT_EQ(c->burn.cooldown[0], 119);
}

TEST_F(PzBurn, PreparationByDistanceFromTheFlameMark) {
  E.endstrike_loser = 1;
  E.endstrike_winner = 0;
  const f32 mark = pz_burn_mark_x(1);
  EXPECT_GT(mark, 0.0f);
  EXPECT_LT(pz_burn_mark_x(0), 0.0f);
  struct Row {
    f32 from_mark;  // the loser's x is the mark minus this (negative: beyond the mark)
    u32 blow_landed;
    rvproc_entry* winner_body;
    rvproc_entry* loser_body;
  };
  const Row rows[] = {
      {0.43f, 0, pz_fighter_endstrike_good_solid_kick, pz_test_hold},  // 0.1849
      {0.44f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold},     // 0.1936
      {1.13f, 0, pz_fighter_endstrike_medium_shove, pz_test_hold},     // 1.2769
      {1.15f, 0, pz_fighter_endstrike_huge_shove, pz_test_hold},       // 1.3225
      {0.11f, 0, pz_fighter_endstrike_good_solid_kick, pz_test_hold},  // 0.0121, no blow
      {0.11f, 1, r_pz_fighter_summon_burn, r_pz_fighter_burn},         // done
      {0.12f, 1, pz_fighter_endstrike_good_solid_kick, pz_test_hold},  // 0.0144
      {-0.5f, 1, r_pz_fighter_summon_burn, r_pz_fighter_burn},         // beyond: at once
  };
  for (const Row& r : rows) {
    hold(0);
    hold(1);
    record[0]->state = record[1]->state = 0;
    E.endstrike_in_progress = 0;
    E.hazard_countdown = 0;
    E.hazard_words[0] = r.blow_landed;
    place(1, mark - r.from_mark);
    pz_fighters_endstrike_prep_chores();
    EXPECT_EQ(body_of(0), r.winner_body) << r.from_mark;
    EXPECT_EQ(body_of(1), r.loser_body) << r.from_mark;
    const bool done = r.loser_body == r_pz_fighter_burn;
    EXPECT_EQ(E.endstrike_in_progress, done ? 1u : 0u) << r.from_mark;
    EXPECT_EQ(E.hazard_countdown, done ? PZ_BURN_KILL_TICKS : 0) << r.from_mark;
    // The super roar once per finish: raised by the first call, lowered when the kill starts.
    EXPECT_EQ(pz_burn_started(), done ? 0 : 1) << r.from_mark;
  }
  // Either fighter busy: no blow.
  hold(0);
  record[1]->state = 0x600;
  E.hazard_words[0] = 0;
  place(1, 0.5f);
  pz_fighters_endstrike_prep_chores();
  EXPECT_EQ(body_of(0), pz_test_hold);
}

TEST_F(PzBurn, TheLoaderForgetsAFinishLeftHalfway) {
  record[0]->state = 0x600;  // busy: the first call only launches the super roar
  E.endstrike_loser = 1;
  pz_fighters_endstrike_prep_chores();
  ASSERT_EQ(pz_burn_started(), 1);
  // The match is left here; the next one loads the flame pit again.
  record[0]->state = 0;
  hold(1);
  ASSERT_GE(run_loading(0, [] { pz_fighter_load_place_endstrike_elements(PZ_HAZARD_BURN); }), 0);
  EXPECT_EQ(pz_burn_started(), 0);
  EXPECT_EQ(E.hazard_kind, PZ_HAZARD_BURN);
  pz_hazard_controller* c = pz_hazard_ctrl();
  ASSERT_TRUE(c);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_HAZARD)->entry.get(), p_burn_controller);
  EXPECT_EQ(c->burn.cooldown[0] | c->burn.cooldown[1], 0);
}
