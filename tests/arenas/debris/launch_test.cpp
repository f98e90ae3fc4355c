// launch_test.cpp -- launched sub-objects under the launch monitor: a launch from no pads, the
// ground plane's one call, the kill plane before the collision plane, the distance test, the
// unwatched 26th launch, a level swap; chunks that explode, stay, or end their monitor far out;
// and the launch-velocity helpers.

#include <numbers>

#include "tests/arenas/debris/debris_fixture.h"

namespace {

class Launches : public DebrisTest {
 protected:
  // The monitor is started after the fixture has built the background object whose sub-objects it
  // will watch. Tests read its slots directly, so a missing monitor stops the test here.
  void SetUp() override {
    DebrisTest::SetUp();
    start_sobj_launch_monitor();
    ASSERT_TRUE(g_sobj_launch_monitor_pdata);
  }
  // Sub-object id at the position (pad 0) with the velocity (pad 1), launched without gravity.
  void launch(u32 id, RVVECTOR pos, RVVECTOR vel, f32 gravity = 0.0f) {
    g_bgnd_scratch_pad_vectors[0] = pos;
    g_bgnd_scratch_pad_vectors[1] = vel;
    bgnd_launch_sobj(PEBBLE_BGND_MODEL, s32(id), 0, 1, LAUNCH_PAD_NONE, LAUNCH_PAD_NONE, gravity,
                     LAUNCH_PAD_NONE);
  }
  s32 active_slots() {
    s32 n = 0;
    for (const launch_slot& s : g_sobj_launch_monitor_pdata->slot) n += s.active ? 1 : 0;
    return n;
  }
};

// With each pad index at 0xFF the launch takes over what the sub-object already holds. Sub-object
// and background object are both hidden beforehand, so that the launch has to show both.
TEST_F(Launches, ALaunchWithoutPadsReappliesPositionAndAnglesShowsAndWatchesUnderGravity) {
  rvsobj* s = sobj(5);
  hide_sobj(s);
  hide_obj(bg_);
  s->pos = {1, 2, 3};
  s->ang = {0.1f, 0.2f, 0.3f};
  bgnd_launch_sobj(PEBBLE_BGND_MODEL, 5, 0xFF, 0xFF, 0xFF, 0xFF, -0.01f, 0xFF);
  // The mask includes the velocity and scale flags, so the check also proves that those stay clear
  // when no pad supplies a velocity.
  EXPECT_EQ(
      s->motion & (RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_POS_VEL | RVOBJ_ANG_VEL | RVOBJ_SCALE),
      RVOBJ_POS_SET | RVOBJ_ANG_SET);
  EXPECT_FALSE(is_sobj_hidden(s));
  EXPECT_FALSE(bg_->frame_flags & RVOBJ_HIDDEN);
  ASSERT_EQ(g_active_launched_sobj_pdata, &g_sobj_launch_monitor_pdata->slot[0]);
  EXPECT_EQ(g_active_launched_sobj_pdata->sobj.get(), s);
  run_frames(3);
  // Three ticks at -0.01 give -0.03. The monitor adds gravity to the velocity even though no flag
  // makes the velocity move the sub-object.
  EXPECT_FLOAT_EQ(s->pos_vel.y, -0.03f);
  EXPECT_EQ(s->pos.y, 2.0f);  // no velocity flag: the sub-object stays
  EXPECT_EQ(active_slots(), 1);
  // Pad indices outside the pad are refused.
  bgnd_launch_sobj(PEBBLE_BGND_MODEL, 7, 9, 0xFF, 0xFF, 0xFF, 0.0f, 0xFF);
  EXPECT_EQ(active_slots(), 1);
  EXPECT_FALSE(sobj(7)->motion & RVOBJ_POS_SET);
}

TEST_F(Launches, AGroundPlaneRunsItsFunctionOnceAtTheFloorAndHides) {
  rvsobj* crossing = nullptr;
  // The crossing pointer is set just while the plane's function runs, so it has to be captured
  // inside the hook. After the frame it is null again, as checked below.
  on_script_call = [&](s32) {
    crossing = g_launched_sobj_crossing_plane_pdata
                   ? g_launched_sobj_crossing_plane_pdata->sobj.get()
                   : nullptr;
  };
  launch(5, {0, 1, 0}, {0, -0.1f, 0});
  // Plane kind 0 is the ground, 77 the function to call. The launch must come first, because the
  // plane goes to the launch that is active at that moment.
  bgnd_set_collision_plane_for_launched_sobj(0, 77, 0);
  // The launch's own update moved it to 0.9: at the floor after nine ticks.
  run_frames(8);
  EXPECT_TRUE(script_calls.empty());
  frame();
  ASSERT_EQ(script_calls.size(), 1u);
  EXPECT_EQ(script_calls[0].fn, 77);
  EXPECT_TRUE(script_calls[0].had_interpreter);
  EXPECT_EQ(crossing, sobj(5));
  EXPECT_FALSE(g_launched_sobj_crossing_plane_pdata);
  EXPECT_TRUE(is_sobj_hidden(sobj(5)));
  EXPECT_EQ(active_slots(), 0);
  // More frames show that the freed slot does not call the function a second time.
  run_frames(3);
  EXPECT_EQ(script_calls.size(), 1u);
}

// Both planes are set at the ground and the sub-object starts on it, so both conditions hold in
// the same frame. The kill plane wins: the sub-object is hidden and its slot freed without
// function 77 being called.
TEST_F(Launches, TheKillPlaneIsTestedBeforeTheCollisionPlane) {
  launch(5, {0, 0, 0}, {});
  bgnd_set_collision_plane_for_launched_sobj(0, 77, 0);
  bgnd_set_kill_plane_for_launched_sobj(0);
  frame();
  EXPECT_TRUE(script_calls.empty());
  EXPECT_TRUE(is_sobj_hidden(sobj(5)));
  EXPECT_EQ(active_slots(), 0);
  // No function: no collision plane.
  launch(7, {0, 0, 0}, {});
  bgnd_set_collision_plane_for_launched_sobj(0, 0, 0);
  EXPECT_FALSE(g_active_launched_sobj_pdata->collision_on);
}

TEST_F(Launches, TheDistanceTestComparesTheSquaredHorizontalDistance) {
  // The limit of 100 is already squared, so the sub-object crosses at a distance of 10: 9.9 gives
  // 98.01 and stays below, 10.1 gives 102.01 and fires. The height of 5 does not count; with it,
  // 9.9 would give 123.01 and fire too.
  for (const auto& [x, fires] : {std::pair{9.9f, false}, std::pair{10.1f, true}}) {
    script_calls.clear();
    launch(5, {x, 5, 0}, {});
    bgnd_set_collision_plane_for_launched_sobj(1, 12, 100);
    frame();
    EXPECT_EQ(script_calls.size(), fires ? 1u : 0u) << x;
    // Frees the slot of the case that did not fire, so the next case starts without a watched
    // launch.
    bgnd_kill_all_launched_sobjs();
  }
  // Kill plane kind 2 takes a height of -25 as fallen out of the arena. The test does not pin the
  // exact limit.
  launch(7, {0, -25, 0}, {});
  bgnd_set_kill_plane_for_launched_sobj(2);
  frame();
  EXPECT_TRUE(is_sobj_hidden(sobj(7)));
}

TEST_F(Launches, TheTwentySixthLaunchMovesUnwatched) {
  // Fills the slots with launches of the same sub-object; each launch takes a slot of its own even
  // when the sub-object is already being watched.
  for (int k = 0; k < LAUNCH_SLOTS; ++k) launch(7, {0, 5, 0}, {});
  launch_slot* last = g_active_launched_sobj_pdata;
  launch(9, {0, 5, 0}, {0.1f, 0, 0}, -0.01f);
  // With no slot free the active pointer stays on the last watched launch. A plane set now would
  // therefore go to sub-object 7, not to the one just launched.
  EXPECT_EQ(g_active_launched_sobj_pdata, last);
  EXPECT_EQ(last->sobj.get(), sobj(7));
  run_frames(2);
  EXPECT_NEAR(sobj(9)->pos.x, 0.3f, 1e-6f);  // the launch's own update and two ticks
  EXPECT_EQ(sobj(9)->pos_vel.y, 0.0f);       // no gravity from the monitor
  // Killing walks the slots, so the unwatched sub-object 9 stays visible.
  bgnd_kill_all_launched_sobjs();
  EXPECT_TRUE(is_sobj_hidden(sobj(7)));
  EXPECT_FALSE(is_sobj_hidden(sobj(9)));
}

TEST_F(Launches, ALevelSwapHidesAndFreesEveryLaunch) {
  launch(5, {0, 5, 0}, {});
  launch(7, {0, 5, 0}, {});
  frame();
  EXPECT_EQ(active_slots(), 2);
  // A changed ground height is what the monitor takes as a level swap. Both sub-objects are at
  // height 5 with no velocity, so no plane could have ended them.
  g_game_info.bgnd.ground_height = 1.0f;
  frame();
  EXPECT_EQ(active_slots(), 0);
  EXPECT_TRUE(is_sobj_hidden(sobj(5)) && is_sobj_hidden(sobj(7)));
}

// Runs three chunks side by side: one on the ground that explodes, one on the ground that stays,
// and one in the air that keeps falling. A fourth, far out, then ends the whole monitor.
TEST_F(Launches, ChunksExplodeStayOrEndTheirMonitorFarOut) {
  start_chunk_launch_monitor();
  launch_monitor_data* chunks = g_chunk_launch_monitor_pdata;
  ASSERT_TRUE(chunks);
  const RVVECTOR near = {0, 0, 0}, far = {0, 0, 61}, high = {0, 1, 0};
  EXPECT_EQ(bgnd_launch_chunk(sobj(5), &near, nullptr, nullptr, nullptr, 0, nullptr, 1, 2, 0),
            0.0f);
  // The 1 after the null pointers is what makes this chunk stay. It lies at the same point as the
  // first, so that argument decides between hiding with a sound and being let go.
  bgnd_launch_chunk(sobj(7), &near, nullptr, nullptr, nullptr, 1, nullptr, 0, 0, 0);
  bgnd_launch_chunk(sobj(11), &high, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, -0.01f);
  EXPECT_EQ(chunks->slot[0].value_b, 2u);
  frame();
  EXPECT_TRUE(is_sobj_hidden(sobj(5)));
  ASSERT_EQ(sounds.size(), 1u);
  // The sound is picked from two, so the test accepts either.
  EXPECT_TRUE(sounds[0] == CHUNK_SOUND_A || sounds[0] == CHUNK_SOUND_B);
  EXPECT_FALSE(is_sobj_hidden(sobj(7)));  // let go where it lies
  EXPECT_FALSE(chunks->slot[1].active);
  EXPECT_FLOAT_EQ(sobj(11)->pos_vel.y, -0.01f);

  bgnd_launch_chunk(sobj(9), &far, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0);
  // At a distance of 61 the chunk is not merely dropped: the monitor process ends and its global
  // pointer is cleared, while the chunk itself stays visible.
  frame();
  EXPECT_FALSE(find_rvproc_pid(PID_CHUNK_LAUNCH_MONITOR));
  EXPECT_FALSE(g_chunk_launch_monitor_pdata);
  EXPECT_FALSE(is_sobj_hidden(sobj(9)));
  // Later chunks find no monitor and do nothing.
  hide_sobj(sobj(7));
  bgnd_launch_chunk(sobj(7), &near, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 0);
  EXPECT_TRUE(is_sobj_hidden(sobj(7)));
}

TEST_F(Launches, LaunchVelocitiesComeFromTheImpactOrTheSubObjects) {
  f32* impact = g_game_info.bgnd.collision_info.impact;
  impact[0] = 1.0f;
  impact[1] = 0.3f;
  impact[2] = 0.0f;
  // The horizontal impact (1, 0) times the speed 2, turned by a quarter turn, gives (0, -2) in x
  // and z. The impact's own height of 0.3 is ignored; the 0.5 argument becomes the vertical speed.
  // Pad 2 receives the velocity and pad 3 the angular velocity.
  bgnd_set_sobj_launch_params_exact(2, 3, 2.0f, 0.1f, 0.2f, 0.3f, 0.5f,
                                    std::numbers::pi_v<f32> / 2);
  const RVVECTOR& v = g_bgnd_scratch_pad_vectors[2];
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_EQ(v.y, 0.5f);
  EXPECT_NEAR(v.z, -2.0f, 1e-3f);
  EXPECT_EQ(g_bgnd_scratch_pad_vectors[3].y, 0.2f);

  const u16 zeros[6] = {};
  // Draws of zero pick the bottom of each random range, which makes the spread a fixed
  // subtraction.
  random_script(zeros, 6);
  g_bgnd_scratch_pad_vectors[6] = {1, 1, 1};
  bgnd_set_sobj_launch_params(4, 5, 6, 1.0f, 2.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f);
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[5].x, 1.5f, 1e-6f);  // 2 - 0.5
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[4].x, 1.0f, 1e-6f);
  // LAUNCH_PAD_IMPACT takes the impact vector as source instead of a pad, and here its height does
  // count: 0.3 times 2 is 0.6.
  bgnd_set_sobj_launch_params(4, 5, LAUNCH_PAD_IMPACT, 1.0f, 2.0f, 0, 0, 0, 0.0f, 0.0f);
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[5].y, 0.6f, 1e-6f);
  // Pad 9 does not exist, so neither output is written. Had the call gone through, pad 5 would
  // hold 1 times 2, not the earlier 0.6.
  bgnd_set_sobj_launch_params(9, 5, 6, 1.0f, 2.0f, 0, 0, 0, 0.0f, 0.0f);  // refused
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[5].y, 0.6f, 1e-6f);

  sobj(5)->pos = {0, 0, 0};
  sobj(7)->pos = {3, 9, 4};
  sobj(5)->motion |= RVOBJ_POS_SET;
  sobj(7)->motion |= RVOBJ_POS_SET;
  frame();
  // The horizontal offset from 5 to 7 is (3, 4), of length 5; normalised and multiplied by 10 it
  // is (6, 8). The height difference of 9 is left out, and the vertical speed is the 0.25
  // argument.
  bgnd_set_launch_velocity_based_on_sobj_pos(8, 5, 7, 10.0f, 0.25f);
  const RVVECTOR& d = g_bgnd_scratch_pad_vectors[8];
  EXPECT_NEAR(d.x, 6.0f, 1e-3f);
  EXPECT_EQ(d.y, 0.25f);
  EXPECT_NEAR(d.z, 8.0f, 1e-3f);
  // Two equal sub-objects have no direction between them. The horizontal velocity must then be
  // zero, not the result of a division by zero.
  bgnd_set_launch_velocity_based_on_sobj_pos(8, 5, 5, 10.0f, 0.5f);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.5f);
}

// The glass-shard effect the last crossing started (its process), or null.
const glass_shards_data* shards_started() {
  rvproc* process = find_rvproc_pid(GLASS_SHARD_PID);
  pfx* p = process ? as_pfx(first_rvhdr(&process->data_list)) : nullptr;
  return p ? static_cast<const glass_shards_data*>(pfx_user_data(p)) : nullptr;
}

TEST_F(Launches, TheCrossingSubObjectBurstsDebrisAndStartsGlassShards) {
  pebble_info* p = make_set(0, PEBBLE_BURST, 2, 9);
  RVVECTOR world{};
  f32 centre_x = 0.0f;
  RVVECTOR burst_at{};
  // The positions are read inside the routine, because the sub-object is hidden and its slot freed
  // once the routine returns, and the pebble goes on flying in later ticks.
  on_script_call = [&](s32) {
    world = *sobj_get_world_pos(sobj(5));
    centre_x = sobj(5)->pos.x;
    bgnd_pebble_burst_at_chunk_pos(0, 0, 2);
    burst_at = p[0].pos;
    bgnd_chunk_explosion_match_velocity_with_params(2.0f, 0.1f, 0.0f, nullptr, 5, 1, 2, 3);
  };
  launch(5, {4, 0.02f, 6}, {0.5f, 0, 0.25f});
  bgnd_set_collision_plane_for_launched_sobj(0, 40, 0);
  frame();
  ASSERT_EQ(script_calls.size(), 1u);
  // The four words after the name go to the effect unchanged: bounces, shards, size, spread.
  const glass_shards_data* shards = shards_started();
  ASSERT_TRUE(shards);
  EXPECT_EQ(shards->max_bounces, 5);
  EXPECT_EQ(shards->spawn_kind, 3);
  EXPECT_FLOAT_EQ(shards->min_size, 0.05f);
  // The launch velocity (0.5, 0, 0.25) times the factor 2 gives 1.0 and 0.5 in x and z; the 0.1
  // argument supplies the upward part.
  EXPECT_FLOAT_EQ(shards->base_vel.x, 1.0f);
  EXPECT_FLOAT_EQ(shards->base_vel.y, 0.1f);
  EXPECT_FLOAT_EQ(shards->base_vel.z, 0.5f);
  rvproc* process = find_rvproc_pid(GLASS_SHARD_PID);
  const rvobj* emitter = as_rvobj(pfx_get_emitter_obj(as_pfx(first_rvhdr(&process->data_list)), 0));
  ASSERT_TRUE(emitter);
  EXPECT_FLOAT_EQ(emitter->pos.y, world.y + 0.1f);
  EXPECT_FLOAT_EQ(emitter->pos.x, world.x);
  EXPECT_EQ(p[0].state, PEBBLE_FLYING);
  EXPECT_NEAR(burst_at.x, centre_x, 0.1f + 1e-6f);
  EXPECT_NEAR(burst_at.y, 0.11f, 0.05f + 1e-6f);
  // Outside a crossing both do nothing.
  rvhdr_destroy(&process->hdr);
  p[0].state = PEBBLE_AT_REST;
  bgnd_pebble_burst_at_chunk_pos(0, 0, 2);
  bgnd_chunk_explosion_match_velocity_with_params(2.0f, 0.1f, 0.0f, nullptr, 5, 1, 2, 3);
  EXPECT_EQ(find_rvproc_pid(GLASS_SHARD_PID), nullptr);
  EXPECT_EQ(p[0].state, PEBBLE_AT_REST);
}

// A collision-plane routine that destroys the background object (and with it the launched
// sub-objects and the monitor) ends the monitor before it touches a slot again.
TEST_F(Launches, ACrossingRoutineThatTearsTheArenaDownEndsTheLaunchMonitor) {
  on_script_call = [this](s32) {
    if (bg_) {
      // The global pointer is cleared before the object is destroyed, so nothing can reach it
      // during destruction. Nulling bg_ makes a second call of the hook harmless.
      g_game_info.bgnd.bgnd_obj = nullptr;
      rvhdr_destroy(&bg_->hdr);
      bg_ = nullptr;
    }
  };
  launch(5, {0, 0, 0}, {0, 0, 0});
  bgnd_set_collision_plane_for_launched_sobj(0, 40, 0);
  launch(7, {0, 0, 0}, {0, 0, 0});
  bgnd_set_collision_plane_for_launched_sobj(0, 41, 0);
  frame();
  // Both launches are on the ground in the same frame, so function 41 would be called next if the
  // monitor went on. A second frame would expose a monitor that had survived.
  frame();
  EXPECT_EQ(script_calls.size(), 1u);
  EXPECT_FALSE(g_sobj_launch_monitor_pdata);
  EXPECT_FALSE(find_rvproc_pid(PID_SOBJ_LAUNCH_MONITOR));
}

}  // namespace
