// watchers_test.cpp -- the crumbling-cliff watcher (its block, countdown, stages and the damage
// test) and the shadow watcher.

#include <cmath>
#include <functional>

#include "frontend/client/client.h"
#include "scene/shadow/shadow.h"
#include "tests/arenas/setpieces/setpieces_fixture.h"

namespace {

class CliffWatcher : public SetPieceTest {
 protected:
  void SetUp() override {
    SetPieceTest::SetUp();
    saved_ = game_settings;
    live();
  }
  // A live round: fighting, controllers on, both alive, death traps on.
  static void live() {
    game_settings.blood_level = 3;
    game_settings.death_traps = 1;
    g_game_info.flags[0] = GI0_FIGHTING;
    g_game_info.flags[1] = 0;
    for (plyr_info_struct& p : g_game_info.players) p.life = 1.0f;
  }
  void TearDown() override {
    game_settings = saved_;
    g_game_info.flags[1] = 0;
    SetPieceTest::TearDown();
  }
  // The routines run during n frames: 37 at once in a fresh interpreter, 41 in its process.
  std::vector<s32> routines_over(int n) {
    world.routines.clear();
    run_frames(n);
    return world.routines;
  }

  gsettings saved_;
};

TEST_F(CliffWatcher, StartsOnceAndAnswersNothingWithoutAWatcher) {
  EXPECT_EQ(get_cliff_data(), nullptr);
  EXPECT_EQ(get_cliff_watcher_round(), 0);
  set_cliff_watcher_round(3);
  clear_cliff_data();
  EXPECT_EQ(check_damage_valid_yq(0, 0.1f), 0);
  start_cliff_watcher(120.0f);
  cliff_data* c = get_cliff_data();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->countdown, 120.0f);
  EXPECT_EQ(get_cliff_watcher_round(), -1);
  EXPECT_EQ(find_rvproc_pid(PID_CLIFF_WATCHER)->priority, PRIORITY_WATCHER);
  start_cliff_watcher(5.0f);  // a second start changes nothing, not even the countdown
  EXPECT_EQ(procs_with_pid(PID_CLIFF_WATCHER), 1);
  EXPECT_FLOAT_EQ(get_cliff_data()->countdown, 120.0f);
  set_cliff_watcher_round(2);
  EXPECT_EQ(get_cliff_watcher_round(), 2);
  // The arena script writes the block by byte offset.
  auto* bytes = reinterpret_cast<u8*>(c);
  const s32 stage = 4;
  std::memcpy(bytes + 4, &stage, 4);
  std::memcpy(bytes + 40, &stage, 4);
  EXPECT_EQ(c->stage, 4);
  EXPECT_EQ(c->script_words[4], 4);
  clear_cliff_data();
  EXPECT_FLOAT_EQ(c->countdown, 0.0f);
  EXPECT_EQ(c->stage, 0);
  EXPECT_EQ(get_cliff_watcher_round(), 2);  // the round lies outside the block
}

TEST_F(CliffWatcher, ExpiriesRunRoutine37TwiceThenFire41AndStagesOneAndFiveDiffer) {
  struct {
    s32 stage;
    std::vector<s32> routines;  // over 906 frames from a countdown of 0: four expiries
  } const cases[] = {
      {2, {37, 37, 41, 37}},
      {1, {41, 41, 41, 41}},
      {5, {}},
  };
  for (const auto& c : cases) {
    destroy_rvprocs_pid(PID_CLIFF_WATCHER);
    start_cliff_watcher(0.0f);
    get_cliff_data()->stage = c.stage;
    const std::vector<s32> first = routines_over(1);  // 0 expires on the first live frame
    std::vector<s32> all = first;
    const std::vector<s32> rest = routines_over(905);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(all, c.routines) << "stage " << c.stage;
    if (c.stage == 2) {  // 0 expires at once
      EXPECT_EQ(first, std::vector<s32>{37});
    }
    for (bool fresh : world.routine_had_interpreter) EXPECT_TRUE(fresh);
  }
}

TEST_F(CliffWatcher, AFiredFallRecordsItsStageAndStopsDamageInTheCliffArenaOnly) {
  start_cliff_watcher(0.0f);
  get_cliff_data()->stage = 1;
  run_frames(1);
  EXPECT_EQ(get_cliff_data()->fired_stage, 1);
  EXPECT_EQ(get_cliff_data()->fire_time, u32(exec_tick_ctr));
  EXPECT_EQ(get_cliff_data()->expiries, 0);
  struct {
    s32 row;
    s32 fired;
    s32 answer;
  } const cases[] = {{6, 1, 1}, {6, 0, 0}, {5, 1, 0}, {7, 3, 0}};
  for (const auto& c : cases) {
    g_game_info.bgnd.bgnd_row = c.row;
    get_cliff_data()->fired_stage = c.fired;
    EXPECT_EQ(check_damage_valid_yq(0, 0.2f), c.answer) << c.row << " " << c.fired;
    EXPECT_EQ(check_damage_valid_yq(1, 0.0f), c.answer);
  }
}

TEST_F(CliffWatcher, TheCountdownHoldsWhileTheFightIsNotLiveOrAFinisherRuns) {
  start_cliff_watcher(10.0f);
  get_cliff_data()->stage = 2;
  g_game_info.flags[0] |= GI0_ARENA_FINISHER;
  run_frames(20);
  EXPECT_FLOAT_EQ(get_cliff_data()->countdown, 10.0f);  // not advanced, not reset
  g_game_info.flags[0] &= u8(~GI0_ARENA_FINISHER);
  run_frames(4);
  EXPECT_FLOAT_EQ(get_cliff_data()->countdown, 6.0f);
  // Each failing condition of the may-fall test resets it to the full period.
  const std::function<void()> spoil[] = {
      [] { g_game_info.flags[1] |= GI1_CONTROLLERS_OFF; },
      [] { g_game_info.flags[0] &= u8(~GI0_FIGHTING); },
      [] { g_game_info.flags[0] |= GI0_ROUND_OVER; },
      [] { g_game_info.flags[1] |= GI1_MATCH_DECIDED; },
      [] { g_game_info.players[1].life = 0.0f; },
      [] { game_settings.death_traps = 0; },
  };
  for (const auto& s : spoil) {
    EXPECT_EQ(can_crumbledrop_fall(), 1);
    get_cliff_data()->countdown = 6.0f;
    s();
    EXPECT_EQ(can_crumbledrop_fall(), 0);
    run_frames(1);
    EXPECT_FLOAT_EQ(get_cliff_data()->countdown, CLIFF_PERIOD);
    live();
  }
  EXPECT_TRUE(world.routines.empty());
}

// ---- The shadow watcher ------------------------------------------------------------------------

class ShadowWatcher : public SetPieceTest {};

TEST_F(ShadowWatcher, TheLightTiltsWithTheFightersDepth) {
  struct {
    f32 z1, z2, angle;
  } const cases[] = {{-1.0f, -3.0f, 0.7854f},
                     {0.0f, 0.0f, 0.7854f},
                     {2.0f, 2.5f, 1.1781f},
                     {4.5f, 4.5f, 1.5708f},
                     {9.0f, 6.0f, 1.5708f}};
  for (const auto& c : cases)
    EXPECT_NEAR(shadow_watch_angle(c.z1, c.z2), c.angle, 1e-4f) << c.z1 << " " << c.z2;

  rvobj* f[2];
  for (int i = 0; i < 2; ++i) {
    f[i] = get_rvobj(RVOBJ_ID_PLAYER_1 + i, make_clump({1}));
    g_game_info.players[i].obj = f[i];
  }
  f[0]->pos.z = 4.5f;
  f[1]->pos.z = 4.5f;
  start_shadow_watcher();
  start_shadow_watcher();  // a second call makes a second watcher
  EXPECT_EQ(procs_with_pid(PID_SHADOW_WATCHER), 2);
  ShadowDirectionMatrix = {};
  frame();
  RVMATRIX expected;
  const RVVECTOR half_pi = {1.5708f, 0.0f, 0.0f};
  UpdateShadowCameraLightSource(&half_pi);
  expected = ShadowDirectionMatrix;
  g_game_info.players[1].obj = nullptr;  // without both fighters: nothing that tick
  ShadowDirectionMatrix = {};
  frame();
  EXPECT_FLOAT_EQ(ShadowDirectionMatrix.up.y, 0.0f);
  g_game_info.players[1].obj = f[1];
  frame();
  EXPECT_FLOAT_EQ(ShadowDirectionMatrix.up.y, expected.up.y);
  EXPECT_FLOAT_EQ(ShadowDirectionMatrix.up.z, expected.up.z);
  g_game_info.players[0].obj = nullptr;
  g_game_info.players[1].obj = nullptr;
}

}  // namespace
