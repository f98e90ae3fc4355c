// hero_test.cpp -- the hero's entry rule, the meditation presses and ramps, the seven-day limit,
// the age guard, the first collision tick after a placement; the main stick's dead
// zone and run threshold, the second pad, START's refusals, the camera latch that keeps him
// standing, the save-progress flag.
#include <gtest/gtest.h>

#include <cmath>

#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"
#include "saves/card/memcard.h"

namespace {

class TarvelHero : public testing::Test {
 protected:
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    record_.port = 0;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
    saved_refresh_ = rv_services.refresh_rate;
  }
  void TearDown() override {
    rv_services.refresh_rate = saved_refresh_;
    tarvel_pdata = nullptr;
    reset_game_state();
  }
  tarvel_pdata_t record_;
  decltype(rv_services.refresh_rate) saved_refresh_;
};

TEST_F(TarvelHero, TheEntryRuleIgnoresLowerPriorities) {
  EXPECT_EQ(request_hero_state(HERO_WALK), 1);
  EXPECT_EQ(request_hero_state(HERO_WALK), 0);   // the same state
  EXPECT_EQ(request_hero_state(HERO_PUNCH), 1);  // a punch interrupts walking
  EXPECT_EQ(request_hero_state(HERO_WALK), 0);   // no walking out of a punch
  EXPECT_EQ(get_hero_state(), HERO_PUNCH);
  record_.hero_state = HERO_MEDITATE;
  EXPECT_EQ(request_hero_state(HERO_STAND), 0);
  EXPECT_EQ(request_hero_state(HERO_RISE), 1);
  EXPECT_EQ(request_hero_state(99), 0);
  // Rows past the table's fourteen are empty.
  EXPECT_EQ(monk_state_data[HERO_STATES].priority, 0);
  EXPECT_EQ(monk_state_data[HERO_RUN].footfall_frames[1], 37);
}

TEST_F(TarvelHero, MeditationPresses) {
  // Standing: sit down.
  EXPECT_EQ(tarvel_meditate_press(0), 1);
  EXPECT_EQ(record_.hero_state, HERO_SIT_DOWN);
  // During the sit-down: straight to rising.
  EXPECT_EQ(tarvel_meditate_press(0), 1);
  EXPECT_EQ(record_.hero_state, HERO_RISE);
  // Rising: nothing.
  EXPECT_EQ(tarvel_meditate_press(0), 0);
  // Meditating while the ramp still runs: nothing.
  record_.hero_state = HERO_MEDITATE;
  record_.time_ramp = 1;
  EXPECT_EQ(tarvel_meditate_press(0), 0);
  EXPECT_EQ(record_.hero_state, HERO_MEDITATE);
  record_.time_ramp = 0;
  EXPECT_EQ(tarvel_meditate_press(0), 1);  // ends the meditation (here without a hero: no change)
  EXPECT_EQ(record_.hero_state, HERO_MEDITATE);
  // The second pad and the inside of a building.
  record_.hero_state = HERO_STAND;
  EXPECT_EQ(tarvel_meditate_press(1), 0);
  push_game_state(GAME_STATE_ADVENTURE_INTERIOR);
  EXPECT_EQ(tarvel_meditate_press(0), 0);
}

TEST_F(TarvelHero, TheSequencesChainAndPopTheHitReaction) {
  struct {
    s32 from, hours, to;
  } cases[] = {
      {HERO_HEAD_TURN, 0, HERO_HEAD_HOLD}, {HERO_HEAD_TURN_OTHER, 0, HERO_HEAD_HOLD_OTHER},
      {HERO_RISE, 0, HERO_STAND},          {HERO_PUNCH, 0, HERO_STAND},
      {HERO_PUNCHED, 0, HERO_GET_UP},      {HERO_PUNCHED, 3, HERO_UNCONSCIOUS},
  };
  for (const auto& c : cases) {
    record_.hero_state = c.from;
    record_.unconscious_hours = c.hours;
    hero_state_sequence_ended(c.from);
    EXPECT_EQ(record_.hero_state, c.to) << c.from;
  }
  // Getting up and waking up both leave the hit-reaction mode.
  for (s32 state : {HERO_GET_UP, HERO_UNCONSCIOUS}) {
    tarvel_push_game_mode(TGM_PUNCHED);
    record_.hero_state = state;
    hero_state_sequence_ended(state);
    EXPECT_EQ(record_.hero_state, HERO_STAND);
    EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM) << state;
  }
  // Waking up pops only the hit-reaction mode.
  tarvel_push_game_mode(TGM_CUT_SCENE);
  hero_state_sequence_ended(HERO_UNCONSCIOUS);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_CUT_SCENE);
}

TEST_F(TarvelHero, SevenGameDaysEndAMeditation) {
  const tarvel_time start{2, 11, 27, 3, 22, 15};
  tarvel_time now = start;
  add_days_to_time(&now, 6);
  add_hours_to_time(&now, 23);
  EXPECT_EQ(meditation_time_is_up(&start, &now), 0);
  add_hours_to_time(&now, 1);
  EXPECT_EQ(meditation_time_is_up(&start, &now), 1);  // across the year's end
}

TEST_F(TarvelHero, TheRampsEndExactlyOnTheirTargets) {
  f32 steps[16];
  rv_services.refresh_rate = [] { return s32(50); };
  const speed_ramp up = hero_speed_up_ramp();
  EXPECT_FLOAT_EQ(up.factor, 1.928f);
  const f32 base = 1.2f;
  const s32 n = ramp_game_speed_steps(up, base, base, steps, 16);
  // Five 20-tick steps, then the target set exactly over whatever the products drifted to.
  EXPECT_EQ(n, 6);
  EXPECT_NEAR(steps[4], std::pow(1.928f, 5.0f) * base, 0.01f);
  EXPECT_EQ(steps[n - 1], std::pow(1.928f, 5.0f) * base);
  EXPECT_FLOAT_EQ(steps[0], base * 1.928f);
  const s32 m = ramp_game_speed_steps(hero_slow_down_ramp(), steps[n - 1], base, steps, 16);
  EXPECT_EQ(steps[m - 1], base);
  rv_services.refresh_rate = [] { return s32(60); };
  const s32 k = ramp_game_speed_steps(hero_speed_up_ramp(), 1.0f, 1.0f, steps, 16);
  EXPECT_EQ(k, 6);
  EXPECT_EQ(steps[k - 1], 32.0f);
  EXPECT_EQ(steps[2], 8.0f);
}

TEST_F(TarvelHero, AgesOutsideZeroToFourChangeNothing) {
  set_monk_age(2);
  change_monk_age(5);
  change_monk_age(-1);
  EXPECT_EQ(get_monk_age(), 2);
  change_monk_age(4);
  EXPECT_EQ(get_monk_age(), 4);
  set_monk_age(0);
}

TEST_F(TarvelHero, NoCollisionMotionOnTheFirstTickAfterAPlacement) {
  start_hero_collisions();
  const RVVECTOR far{40.0f, 0.0f, -40.0f};
  const RVVECTOR m = hero_collision_motion(&far);
  EXPECT_EQ(m.x, 0.0f);
  EXPECT_EQ(m.z, 0.0f);
  old_hero_position = RVVECTOR{39.0f, 0.0f, -40.0f};
  EXPECT_FLOAT_EQ(hero_collision_motion(&far).x, 1.0f);
}

TEST_F(TarvelHero, TheSticksDeadZoneAndRunThreshold) {
  struct {
    f32 side, vertical;
    s32 state;
  } cases[] = {
      {0.25f, 0.0f, HERO_STAND}, {0.2f, -0.2f, HERO_STAND},
      {0.5f, 0.0f, HERO_WALK},   {0.71875f, 0.0f, HERO_RUN},  // exactly 0.625
      {0.71f, 0.0f, HERO_WALK},  {0.0f, -1.0f, HERO_RUN},
  };
  for (const auto& c : cases) {
    record_.hero_state = HERO_STAND;
    handle_monk_stick(c.side, c.vertical, 0, 0.0f);
    EXPECT_EQ(record_.hero_state, c.state) << c.side << ", " << c.vertical;
  }
  const stick_move mv = hero_stick_move(0.0f, 1.0f);  // pushed down: toward the camera
  EXPECT_FLOAT_EQ(mv.depth, -1.0f);
  handle_monk_stick(0.5f, 0.0f, 0, 0.0f);
  EXPECT_FLOAT_EQ(monk_state_data[HERO_WALK].speed, 0.5f + 1.0f / 3.0f);
  handle_monk_stick(1.0f, 0.0f, 1, 0.0f);
  EXPECT_FLOAT_EQ(monk_state_data[HERO_RUN].speed, 1.8f);
  handle_monk_stick(1.0f, 0.0f, 0, 0.0f);
  EXPECT_FLOAT_EQ(monk_state_data[HERO_RUN].speed, 1.5f);
  // Not while talking.
  record_.hero_state = HERO_STAND;
  tarvel_push_game_mode(TGM_NPC);
  handle_monk_stick(1.0f, 0.0f, 0, 0.0f);
  EXPECT_EQ(record_.hero_state, HERO_STAND);
}

TEST_F(TarvelHero, ATurningCameraKeepsHimStanding) {
  record_.hero_state = HERO_HEAD_HOLD;
  record_.camera_turned = 1;
  handle_monk_stick(0.0f, 0.0f, 0, 0.0f);
  EXPECT_EQ(record_.hero_state, HERO_HEAD_HOLD);  // the latch suppresses the stop
  record_.camera_turned = 0;
  handle_monk_stick(0.0f, 0.0f, 0, 0.0f);
  EXPECT_EQ(record_.hero_state, HERO_STAND);
  // Moving clears the latch.
  record_.camera_turned = 1;
  handle_monk_stick(0.0f, -1.0f, 0, 0.0f);
  EXPECT_EQ(record_.camera_turned, 0);
}

TEST_F(TarvelHero, ButtonsOfTheSecondPadAndStartRefusals) {
  EXPECT_EQ(tarvel_punch_press(1), 0);
  EXPECT_EQ(tarvel_act_press(1), 0);
  EXPECT_EQ(tarvel_start_allowed(1), 0);
  EXPECT_EQ(tarvel_start_allowed(0), 1);
  for (s32 mode : {TGM_NPC, TGM_CUT_SCENE, TGM_AWARD, TGM_CHEST, TGM_TELEPORT, TGM_PORTAL}) {
    tarvel_push_game_mode(mode);
    tarvel_push_game_mode(TGM_MAP);  // anywhere in the stack refuses
    EXPECT_EQ(tarvel_start_allowed(0), 0) << mode;
    tarvel_pop_game_mode();
    tarvel_pop_game_mode();
  }
  record_.hero_state = HERO_PUNCH;
  EXPECT_EQ(tarvel_start_allowed(0), 0);
  record_.hero_state = HERO_STAND;
  EXPECT_EQ(tarvel_punch_press(0), 1);
  // The act button pops a map mode.
  record_.hero_state = HERO_STAND;
  tarvel_push_game_mode(TGM_MAP);
  EXPECT_EQ(tarvel_act_press(0), 1);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
}

TEST_F(TarvelHero, TheSaveProgressFlag) {
  set_save_progress_flag(5);
  EXPECT_EQ(get_save_progress_flag(), 1);
  set_save_progress_flag(0);
  EXPECT_EQ(get_save_progress_flag(), 0);
  // The screens reach the same flag through their variable services.
  tarvel_hero_install();
  SERVICE(gamevar_services, set_save_progress_flag)(1);
  EXPECT_EQ(get_save_progress_flag(), 1);
  set_save_progress_flag(0);
  EXPECT_EQ(SERVICE(gamevar_services, get_save_progress_flag)(), 0);
  set_save_progress_flag(1);
}

}  // namespace
