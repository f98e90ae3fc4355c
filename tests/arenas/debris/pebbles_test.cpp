// pebbles_test.cpp -- debris sets: creation and its refusals, bursts over ranges, the bounces,
// slide and end behaviour of the burst monitor, the path monitor's launch timers and script calls,
// the behaviour sentinels, the current pebble's fields, the pauses of the monitors, the matrices,
// the value randomising, and the fence's gathering and throw.

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/arenas/debris/debris_fixture.h"

namespace {

using Pebbles = DebrisTest;

// The sentinels are defined as bit patterns; the cast lets them travel through f32 parameters
// without a numeric conversion.
constexpr f32 kKeepBehavior = std::bit_cast<f32>(PEBBLE_KEEP_BEHAVIOR_BITS);
constexpr f32 kKeepValue = std::bit_cast<f32>(PEBBLE_KEEP_VALUE_BITS);

// Reads both matrices as sixteen consecutive floats starting at right.x. Indices 3, 7, 11 and 15
// are skipped, so just the x, y and z of the four vectors are compared.
void expect_matrix_eq(const RVMATRIX& a, const RVMATRIX& b) {
  const f32* x = &a.right.x;
  const f32* y = &b.right.x;
  for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) EXPECT_NEAR(x[k], y[k], 1e-5f) << k;
}

TEST_F(Pebbles, CreationMarksTheSubObjectResetsThePebblesAndStartsItsMonitor) {
  rvsobj* s = sobj(5);
  // A value other than zero, so that the reset by the creation shows.
  s->z_offset = 3.0f;
  pebble_info* p = make_set(2, PEBBLE_BURST, 4);
  ASSERT_TRUE(p);
  EXPECT_EQ(g_pebbles[2], get_sobj_pebble_obj(s));
  EXPECT_EQ(get_general_pebble_data(g_pebbles[2]), p);
  EXPECT_TRUE(s->motion & RVOBJ_POS_SET);
  EXPECT_EQ(s->z_offset, 0.0f);
  EXPECT_EQ(s->render & (RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL),
            RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL);
  EXPECT_TRUE(is_sobj_hidden(s));
  for (s32 m = 0; m < 4; ++m) {
    EXPECT_EQ(p[m].state, PEBBLE_HIDDEN);
    EXPECT_EQ(p[m].restitution, 0.5f);
    EXPECT_EQ(p[m].scale.y, 1.0f);
    EXPECT_EQ(pebble_matrix(g_pebbles[2], m)->right.x, 1.0f);
  }
  rvproc* proc = find_rvproc_pid(PID_PEBBLE_MONITOR);
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->priority, PEBBLE_MONITOR_PRIORITY);
  EXPECT_TRUE(proc->flags & RVPROC_SCRIPTABLE);
  // Hanging on the background object's list ties the monitor to it: destroying the object takes
  // the monitor along.
  EXPECT_TRUE(find_in_rvlist(as_rvhdr(proc), &bg_->further_list));
  // item_check gives null when no live monitor data stands behind the entry, as the refusal test
  // relies on for an empty set.
  auto* d = reinterpret_cast<pebble_monitor_data*>(item_check(&g_pebbles_pdata[2]));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->sobj.get(), s);
  EXPECT_EQ(d->count, 4u);
  EXPECT_EQ(d->kind, PEBBLE_BURST);
  pebble_turn_culling_on(2);
  EXPECT_FALSE(s->render & RVSOBJ_DEBRIS_NO_CULL);
  pebble_turn_culling_off(2);
  EXPECT_TRUE(s->render & RVSOBJ_DEBRIS_NO_CULL);
}

TEST_F(Pebbles, CreationRefusesASetNumberOrKindOutsideItsRangeAndLeavesTheSetEmpty) {
  // Twenty and -1 lie just outside the set numbers, and 3 is just past the last kind. A refusal
  // must happen before anything is stored or any monitor started.
  EXPECT_FALSE(bgnd_create_pebbles_with_sobj(sobj(5), 20, PEBBLE_BURST, 4));
  EXPECT_FALSE(bgnd_create_pebbles_with_sobj(sobj(5), -1, PEBBLE_BURST, 4));
  EXPECT_FALSE(bgnd_create_pebbles_with_sobj(sobj(5), 1, 3, 4));
  EXPECT_FALSE(g_pebbles[1]);
  EXPECT_FALSE(item_check(&g_pebbles_pdata[1]));
  EXPECT_FALSE(find_rvproc_pid(PID_PEBBLE_MONITOR));
  // Commands on the empty set do nothing.
  const RVVECTOR v = {1, 2, 3};
  pebble_set_pos(1, 0, &v);
  bgnd_pebble_burst_at_pos(1, 0, 1, 0, 0, 0);
  bgnd_hide_pebbles(1);
  EXPECT_FALSE(bgnd_create_pebbles(PEBBLE_BGND_MODEL, 42, 1, PEBBLE_BURST, 4));  // no such id
  EXPECT_TRUE(bgnd_create_pebbles(PEBBLE_BGND_MODEL, 7, 1, PEBBLE_PATH, 2));
  EXPECT_TRUE(get_sobj_pebble_obj(sobj(7)));
}

TEST_F(Pebbles, PebbleNumbersCountsAndTheCurrentPebbleAreChecked) {
  pebble_info* p = make_set(0, PEBBLE_MANUAL, 3);
  const RVVECTOR v = {1, 2, 3};
  // The set has pebbles 0 to 2, so 3 is the first number past the end. Ranges are checked against
  // the count as well: an end of 4 is refused as a whole.
  pebble_set_pos(0, 3, &v);
  pebble_set_vel(0, -1, &v);
  bgnd_init_pebbles(0, 0, 4);  // end beyond the set
  bgnd_pebble_set_current_pebble(0, 3);
  // A refused choice leaves no current pebble. The calls that work on the current one then do
  // nothing, and reading a field gives 0.
  EXPECT_FALSE(g_current_pebble);
  bgnd_pebble_set_current_info(0, 5.0f);
  bgnd_pebble_change_current_behavior(1, 1, 1, 1, 1, 1, 5, 7);
  EXPECT_EQ(bgnd_pebble_fetch_current_info(0), 0.0f);
  cloudspire_set_fence_pebble_vel(0, 4, 1, 1, 1);
  for (s32 m = 0; m < 3; ++m) {
    EXPECT_EQ(p[m].pos.x, 0.0f);
    EXPECT_EQ(p[m].vel.x, 0.0f);
    EXPECT_EQ(p[m].gravity, 0.0f);
  }
  EXPECT_EQ(bgnd_fetch_obj(15), nullptr);
  EXPECT_EQ(bgnd_fetch_sobj(15, 0), nullptr);
}

TEST_F(Pebbles, ABurstNeedsARangeInsideTheSet) {
  const struct {
    s32 first, end;
    bool bursts;
  } cases[] = {{0, 8, true}, {0, 9, false}, {3, 3, false}, {8, 8, false}, {-1, 4, false}};
  // The end is exclusive: {0, 8} covers the whole set, while {0, 9} reaches past it. Empty and
  // negative ranges are refused too. A bad range is not clipped: no pebble flies and the
  // sub-object stays hidden. Set 0 is made anew for each case, which hides it again.
  for (const auto& c : cases) {
    pebble_info* p = make_set(0, PEBBLE_BURST, 8);
    bgnd_pebble_burst_at_pos(0, c.first, c.end, 1.0f, 2.0f, 3.0f);
    for (s32 m = 0; m < 8; ++m)
      EXPECT_EQ(p[m].state, c.bursts ? PEBBLE_FLYING : PEBBLE_HIDDEN) << c.first << " " << c.end;
    EXPECT_EQ(!is_sobj_hidden(sobj(5)), c.bursts);
  }
}

TEST_F(Pebbles, ABurstAroundAPointScattersAndABurstWithoutOneOnlyLifts) {
  pebble_info* p = make_set(0, PEBBLE_BURST, 2);
  p[0].pos = {4, 5, 6};
  p[0].ang = {10, 20, 30};
  // Every draw at its middle, then every draw at its top.
  // Each helper takes two draws.
  std::vector<u16> mid(22, 32768);
  random_script(mid.data(), u32(mid.size()));
  bgnd_pebble_burst_at_pos(0, 1, 2, 1.0f, 2.0f, 3.0f);
  const f32 half = 32768.0f / 65535.0f;
  EXPECT_NEAR(p[1].pos.x, 1.0f + (0.2f * half - 0.1f), 1e-6f);
  // The speed is the pebble's own offset from the burst point times a factor between 0.35 and
  // 0.85, so pebbles fly outwards. With middle draws the offset is almost zero, and so is this
  // speed.
  EXPECT_NEAR(p[1].vel.x, (p[1].pos.x - 1.0f) * (0.35f + 0.5f * half), 1e-6f);
  EXPECT_NEAR(p[1].vel.y, 0.05f + 0.1f * half, 1e-6f);
  EXPECT_NEAR(p[1].ang_vel.y, 4.0f + 6.0f * half, 1e-5f);
  EXPECT_EQ(p[1].bounces, 3);
  EXPECT_EQ(p[1].end_behavior, PEBBLE_POSED);

  // The lowest and highest draws bracket the lift: 0.05 and 0.05 + 0.1 = 0.15. Position, angles
  // and sideways speed must not depend on the draw, since this burst has no point to scatter
  // around.
  for (u16 draw : {u16(0), u16(65535)}) {
    const std::vector<u16> all(6, draw);
    random_script(all.data(), u32(all.size()));
    bgnd_pebble_burst_at_pebble_pos(0, 0, 1);
    EXPECT_EQ(p[0].pos.x, 4.0f);
    EXPECT_EQ(p[0].ang.y, 20.0f);
    EXPECT_EQ(p[0].vel.x, 0.0f);
    EXPECT_EQ(p[0].vel.z, 0.0f);
    EXPECT_NEAR(p[0].vel.y, draw ? 0.15f : 0.05f, 1e-6f);
  }
}

TEST_F(Pebbles, ThreeBouncesReboundTwiceThenSlideIntoTheEndBehaviour) {
  pebble_info* p = make_set(0, PEBBLE_BURST, 1);
  unhide_sobj(sobj(5));
  // The record is filled by hand instead of by a burst, so no random value takes part in the
  // bounces.
  p[0] = {};
  p[0].scale = {1, 1, 1};
  p[0].pos = {0, 0.5f, 0};
  p[0].vel = {0.2f, 0, 0};
  p[0].restitution = 0.8f;
  p[0].bounces = 3;
  p[0].state = PEBBLE_FLYING;
  p[0].end_behavior = PEBBLE_AT_REST;
  int rebounds = 0;
  f32 last_vy = 0.0f;
  int frames = 0;
  // The monitor ends by itself once the pebble rests; the frame limit keeps a pebble that never
  // settles from hanging the test.
  while (find_rvproc_pid(PID_PEBBLE_MONITOR) && frames < 2000) {
    frame();
    ++frames;
    // A rebound is a change from falling to rising between two frames. Of the three bounces two
    // rebound, and the third starts the slide, in which the vertical speed no longer turns
    // upwards.
    if (last_vy < 0.0f && p[0].vel.y > 0.0f) ++rebounds;
    last_vy = p[0].vel.y;
  }
  EXPECT_EQ(rebounds, 2);
  EXPECT_EQ(p[0].bounces, 0);
  EXPECT_EQ(p[0].state, PEBBLE_AT_REST);
  EXPECT_LT(v3_dot_v3(&p[0].vel, &p[0].vel), 0.001f);
  // The pebble comes to rest at 0.025, slightly above the ground.
  EXPECT_NEAR(p[0].pos.y, 0.025f, 1e-6f);
  EXPECT_FALSE(find_rvproc_pid(PID_PEBBLE_MONITOR));  // all at rest: the monitor ended
  EXPECT_FALSE(sobj(5)->render & RVSOBJ_NO_ZWRITE);
}

TEST_F(Pebbles, EndBehaviourThirteenTurnsDepthWritesOffWhenTheSetComesToRest) {
  pebble_info* p = make_set(0, PEBBLE_BURST, 2);
  unhide_sobj(sobj(5));
  p[0].end_behavior = PEBBLE_TURNING;
  p[0].state = PEBBLE_TURNING;
  p[0].ang = {5, 0, 5};
  // The second pebble needs a single pose and then rests. The monitor can end, and the depth flag
  // be set, when both pebbles are at rest.
  p[1].state = PEBBLE_POSE_ONCE;
  // Three frames are enough for the first pebble to turn its angles of 5 degrees back to zero.
  run_frames(3);
  EXPECT_EQ(p[0].state, PEBBLE_AT_REST);
  EXPECT_EQ(p[0].ang.x, 0.0f);
  EXPECT_TRUE(sobj(5)->render & RVSOBJ_NO_ZWRITE);
  EXPECT_FALSE(find_rvproc_pid(PID_PEBBLE_MONITOR));
}

// Gives three kinds of set the same flying pebble, moving 0.1 per tick in x, so pos.x counts the
// ticks in which each monitor ran.
TEST_F(Pebbles, AHiddenSetAndMissingFightersPauseTheMonitorsExceptInTheBoardGame) {
  pebble_info* burst = make_set(0, PEBBLE_BURST, 1, 5);
  pebble_info* path = make_set(1, PEBBLE_PATH, 1, 7);
  pebble_info* manual = make_set(2, PEBBLE_MANUAL, 1, 9);
  for (pebble_info* p : {burst, path, manual}) {
    p->pos = {0, 5, 0};
    p->vel = {0.1f, 0, 0};
    p->state = PEBBLE_FLYING;
    // Long enough that the path pebble's timer does not run out during the test.
    p->behavior_timer = 100;
    p->bounces = 3;  // in the air: no slide
  }
  run_frames(2);  // the burst set's sub-object is hidden
  EXPECT_EQ(burst->pos.x, 0.0f);
  EXPECT_NEAR(path->pos.x, 0.2f, 1e-6f);
  EXPECT_NEAR(manual->pos.x, 0.2f, 1e-6f);
  bgnd_unhide_pebbles(0);
  frame();
  EXPECT_NEAR(burst->pos.x, 0.1f, 1e-6f);

  // One missing fighter is enough to stop all three monitors, so the positions stay where the
  // previous frame left them.
  g_game_info.players[1].obj = nullptr;
  run_frames(2);
  EXPECT_NEAR(burst->pos.x, 0.1f, 1e-6f);
  EXPECT_NEAR(path->pos.x, 0.3f, 1e-6f);
  EXPECT_NEAR(manual->pos.x, 0.3f, 1e-6f);

  // The fighter is still missing. In the board game the burst and manual sets run again and gain
  // two ticks, 0.2 each.
  mode_of_play = MODE_OF_PLAY_BOARD_GAME;
  run_frames(2);
  EXPECT_NEAR(burst->pos.x, 0.3f, 1e-6f);
  EXPECT_NEAR(path->pos.x, 0.3f, 1e-6f);  // the path set waits for the fighters
  EXPECT_NEAR(manual->pos.x, 0.5f, 1e-6f);
}

TEST_F(Pebbles, LaunchTimersFireAfterTheirTicksAtTheGameSpeed) {
  const struct {
    f32 speed;
    s32 ticks;
    // The timer runs down by the game speed: 60 ticks at speed 1.2 take 60 / 1.2 = 50 frames. A
    // delay of 0 fires on the first frame, not within the launch call.
    int fires_on;
  } cases[] = {{1.0f, 0, 1}, {1.0f, 60, 60}, {1.2f, 60, 50}};
  for (const auto& c : cases) {
    set_game_speed(c.speed);
    script_calls.clear();
    make_set(0, PEBBLE_PATH, 1);
    bgnd_pebble_launch_at_time(0, 0, 1, 2, 3, 1, 1, 1, 0, 90, 0, c.ticks, 33);
    EXPECT_FALSE(is_sobj_hidden(sobj(5)));
    int frames = 0;
    while (script_calls.empty() && frames < 200) {
      frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.fires_on) << c.speed << " " << c.ticks;
    ASSERT_EQ(script_calls.size(), 1u);
    EXPECT_EQ(script_calls[0].fn, 33);
    EXPECT_TRUE(script_calls[0].had_interpreter);  // the monitor is scriptable
    // The monitor makes the launching pebble current before the call, so that the script function
    // can act on it. Pebble 0 is the first record of the set.
    EXPECT_EQ(g_current_pebble, get_general_pebble_data(g_pebbles[0]));
    // Ends this case's monitor, so the next case runs with its own one alone.
    destroy_rvprocs_pid(PID_PEBBLE_MONITOR);
  }
}

TEST_F(Pebbles, ALaunchWithoutAFunctionRunsNothingAndTheFunctionsBehaviourStartsAtOnce) {
  pebble_info* p = make_set(0, PEBBLE_PATH, 2);
  // Function 0 means none: when the timer runs out the pebble simply becomes PEBBLE_POSED.
  bgnd_pebble_simple_launch_at_time(0, 0, 0, 0);
  bgnd_pebble_simple_launch_at_time(0, 1, 0, 12);
  on_script_call = [](s32) {
    bgnd_pebble_change_current_behavior(0.5f, kKeepBehavior, 0, 0, 0, 0, 3, 14);
  };
  frame();
  ASSERT_EQ(script_calls.size(), 1u);
  EXPECT_EQ(script_calls[0].fn, 12);
  EXPECT_EQ(p[0].state, PEBBLE_POSED);
  EXPECT_EQ(p[1].state, PEBBLE_TIMED);
  // The behaviour set by function 12 lasts 3 ticks and takes its first step at once: x moves by
  // 0.5 and the timer drops to 2. Two more frames use it up and call function 14.
  EXPECT_NEAR(p[1].pos.x, 0.5f, 1e-6f);  // the first flight step ran in the same tick
  EXPECT_EQ(p[1].behavior_timer, 2u);
  // Without the hook function 14 sets no new behaviour, so the pebble falls back to PEBBLE_POSED
  // instead of starting over.
  on_script_call = nullptr;
  run_frames(2);
  ASSERT_EQ(script_calls.size(), 2u);
  EXPECT_EQ(script_calls[1].fn, 14);
  EXPECT_EQ(p[1].state, PEBBLE_POSED);
}

TEST_F(Pebbles, AnAllSentinelBehaviourChangesOnlyStateTimerFunctionAndEndBehaviour) {
  pebble_info* p = make_set(0, PEBBLE_PATH, 1);
  p->vel = {1, 2, 3};
  p->ang_vel = {4, 5, 6};
  p->pos = {7, 8, 9};
  // Zero bounces tell the two calls apart: the plain behaviour leaves the count alone, the
  // bouncing one sets it to 3.
  p->bounces = 0;
  p->end_behavior = 9;
  bgnd_pebble_set_current_pebble(0, 0);
  const f32 k = kKeepBehavior;
  const pebble_info before = *p;
  bgnd_pebble_change_current_behavior(k, k, k, k, k, k, 10, 21);
  // Position, angles, scale, velocities, spreads, restitution and bounces are as they were.
  EXPECT_EQ(std::memcmp(p, &before, offsetof(pebble_info, end_behavior)), 0);
  EXPECT_EQ(p->state, PEBBLE_TIMED);
  EXPECT_EQ(p->behavior_timer, 10u);
  EXPECT_EQ(p->script_fn, 21);
  EXPECT_EQ(p->end_behavior, PEBBLE_POSED);
  EXPECT_EQ(p->bounces, 0);
  // The burst value sentinel is no behaviour sentinel, and the other way round.
  bgnd_pebble_change_current_behavior_to_bounce(kKeepValue, k, k, k, k, k, 0, 0);
  EXPECT_EQ(p->vel.x, kKeepValue);
  EXPECT_EQ(p->state, PEBBLE_BOUNCING);
  EXPECT_EQ(p->bounces, 3);
  EXPECT_EQ(p->behavior_timer, 1u);  // 0 ticks become 1
}

TEST_F(Pebbles, TheCurrentPebblesFieldsReadAndWrite) {
  pebble_info* p = make_set(0, PEBBLE_PATH, 2);
  bgnd_pebble_set_current_pebble(0, 1);
  // Writes field number plus one, which makes each value name its field. In threes the fields are
  // velocity, angular velocity, angles, position and scale, so field 10 is pos.y and holds 11.
  for (s32 field = 0; field < 15; ++field) bgnd_pebble_set_current_info(field, f32(field + 1));
  EXPECT_EQ(p[1].vel.x, 1.0f);
  EXPECT_EQ(p[1].ang_vel.z, 6.0f);
  EXPECT_EQ(p[1].ang.x, 7.0f);
  EXPECT_EQ(p[1].pos.y, 11.0f);
  EXPECT_EQ(p[1].scale.z, 15.0f);
  EXPECT_EQ(bgnd_pebble_fetch_current_info(10), 11.0f);
  EXPECT_EQ(bgnd_pebble_fetch_current_info(15), 0.0f);  // hidden
  EXPECT_EQ(bgnd_pebble_fetch_current_info(16), 0.0f);
  // Field 16 does not exist, so the write is dropped; reading it gives 0.
  bgnd_pebble_set_current_info(16, 3.0f);
  // Field 15 is the state. The fraction is cut off, so 7.9 becomes 7, and a negative value becomes
  // 0 instead of wrapping around to a huge unsigned number.
  bgnd_pebble_set_current_info(15, 7.9f);
  EXPECT_EQ(p[1].state, 7u);
  EXPECT_EQ(bgnd_pebble_fetch_current_info(15), 7.0f);
  bgnd_pebble_set_current_info(15, -2.0f);
  EXPECT_EQ(p[1].state, 0u);
  bgnd_pebble_change_current_end_behavior(13);
  EXPECT_EQ(p[1].end_behavior, 13u);
  EXPECT_EQ(p[0].end_behavior, PEBBLE_POSED);
}

TEST_F(Pebbles, MatricesFollowTheRecordsAndParkingTranslatesOnly) {
  pebble_info* p = make_set(0, PEBBLE_PATH, 2);
  const RVVECTOR pos = {1, 2, 3}, ang = {30, 60, 90}, scale = {2, 3, 4};
  pebble_set_pos(0, 0, &pos);
  pebble_set_ang(0, 0, &ang);
  pebble_set_scale(0, 0, &scale);
  p[0].state = PEBBLE_POSE_ONCE;
  frame();
  RVMATRIX expect;
  // The angles go in the order x, z, y, as the function's name says, so 90 comes before 60
  // although the record holds 30, 60, 90.
  RVMatrixRotatXZYScaleTranslate(&expect, &scale, &pos, 30, 90, 60);
  expect_matrix_eq(*pebble_matrix(g_pebbles[0], 0), expect);
  EXPECT_EQ(p[0].state, PEBBLE_AT_REST);
  // Pebble 1 is hidden: parked far below by the path monitor.
  EXPECT_EQ(pebble_matrix(g_pebbles[0], 1)->pos.y, -20000.0f);
  EXPECT_EQ(pebble_matrix(g_pebbles[0], 1)->right.x, 1.0f);
  const RVVECTOR rad = {1, 0, 0};
  // The setter takes radians while the record keeps degrees, so one radian is stored as the
  // conversion factor.
  pebble_set_ang_vel(0, 1, &rad);
  EXPECT_FLOAT_EQ(p[1].ang_vel.x, PEBBLE_RADIANS_TO_DEGREES);
  RVVECTOR out;
  pebble_get_pos(0, 0, &out);
  EXPECT_EQ(out.z, 3.0f);
  // Hiding lowers the record's y to -200 and keeps x. The matrix loses its rotation and scale:
  // right.x is 1 again, although the pebble has a scale of 2 there.
  bgnd_hide_pebbles(0);
  EXPECT_EQ(p[0].pos.y, -200.0f);
  EXPECT_EQ(p[0].pos.x, 1.0f);
  EXPECT_EQ(pebble_matrix(g_pebbles[0], 0)->pos.x, 1.0f);
  EXPECT_EQ(pebble_matrix(g_pebbles[0], 0)->right.x, 1.0f);
  EXPECT_TRUE(is_sobj_hidden(sobj(5)));
}

TEST_F(Pebbles, ValueRandomisingKeepsSentinelAxesAndCentresNegativeRanges) {
  pebble_info* p = make_set(0, PEBBLE_BURST, 3);
  p[0].vel = {9, 9, 9};
  const std::vector<u16> top(8, 65535);
  random_script(top.data(), u32(top.size()));
  // Field 1 is the velocity, for pebbles 0 and 1. With draws at the top a positive range adds its
  // full width, 1 + 0.5 = 1.5. The sentinel keeps y at 9, and the negative range is centred on the
  // value.
  bgnd_pebble_burst_set_value(0, 0, 2, 1, 1.0f, kKeepValue, 2.0f, 0.5f, 0.5f, -1.0f);
  EXPECT_FLOAT_EQ(p[0].vel.x, 1.5f);
  EXPECT_EQ(p[0].vel.y, 9.0f);
  EXPECT_FLOAT_EQ(p[0].vel.z, 2.5f);  // 2 + 1 - 1/2
  EXPECT_EQ(p[2].vel.x, 0.0f);
  // Field 3 packs three unrelated values into the axes: x is spread_x, y the restitution and z
  // spread_z.
  bgnd_pebble_burst_set_value(0, 0, 3, 3, 0.2f, 0.7f, 0.3f, 0, 0, 0);
  EXPECT_FLOAT_EQ(p[2].restitution, 0.7f);
  EXPECT_FLOAT_EQ(p[2].spread_z, 0.3f);
  bgnd_pebble_burst_set_value(0, 0, 3, 7, 5, 5, 5, 0, 0, 0);  // no such field
  EXPECT_FLOAT_EQ(p[2].spread_x, 0.2f);
  // The minimum and maximum bound the length of a horizontal vector, not each axis, so the test
  // measures the distance in x and z and expects y to be zero.
  bgnd_pebble_burst_set_value_min_max(0, 0, 3, 0, 2.0f, 3.0f);
  for (s32 m = 0; m < 3; ++m) {
    const f32 len = std::sqrt(p[m].pos.x * p[m].pos.x + p[m].pos.z * p[m].pos.z);
    EXPECT_GE(len, 2.0f - 1e-5f);
    EXPECT_LE(len, 3.0f + 1e-5f);
    EXPECT_EQ(p[m].pos.y, 0.0f);
  }
  const RVVECTOR before = p[0].pos;
  // A minimum above the maximum is refused and the positions stay as they were.
  bgnd_pebble_burst_set_value_min_max(0, 0, 3, 0, 3.0f, 2.0f);
  EXPECT_EQ(p[0].pos.x, before.x);
  bgnd_pebble_burst_set_end_state(0, 1, 3, 13);
  EXPECT_EQ(p[0].end_behavior, PEBBLE_POSED);
  EXPECT_EQ(p[2].end_behavior, 13u);
}

TEST_F(Pebbles, TheFenceGathersAroundThePointAndThrowsItsPiecesWithTheirOwnFall) {
  pebble_info* p = make_set(3, PEBBLE_MANUAL, 6);
  const RVVECTOR centre = {10, 2, -4};
  // Works on the first 5 of 6 pebbles; the last one stays as a witness that the count is kept.
  cloudspire_arrange_fence_pebbles_around_pos(3, 5, &centre);
  for (s32 m = 0; m < 5; ++m) {
    EXPECT_LE(std::fabs(p[m].pos.x - centre.x), 2.0f);
    EXPECT_LE(std::fabs(p[m].pos.y - centre.y), 2.0f);
    EXPECT_LE(std::fabs(p[m].pos.z - centre.z), 2.0f);
    EXPECT_GE(p[m].vel.z, 0.0f);
    EXPECT_LE(p[m].vel.z, 0.02f);
    EXPECT_LE(std::fabs(p[m].vel.x), 0.05f);
  }
  // The given velocity is a base with a random part: x gains up to 0.05, y varies by up to 0.06
  // either way. The spin is random as well, while gravity is the fixed -0.002.
  cloudspire_set_fence_pebble_vel(3, 5, 0.1f, 0.2f, 0.3f);
  for (s32 m = 0; m < 5; ++m) {
    EXPECT_GE(p[m].vel.x, 0.1f);
    EXPECT_LE(p[m].vel.x, 0.15f + 1e-6f);
    EXPECT_LE(std::fabs(p[m].vel.y - 0.2f), 0.06f + 1e-6f);
    EXPECT_LE(std::fabs(p[m].ang_vel.x), 15.0f);
    EXPECT_EQ(p[m].gravity, -0.002f);
  }
  EXPECT_EQ(p[5].pos.x, 0.0f);  // beyond the count: untouched
  EXPECT_EQ(p[5].gravity, 0.0f);
  // Read after the throw because the start speed is random. Ten ticks at -0.002 must then take
  // exactly 0.02 off it.
  const f32 vy = p[0].vel.y;
  run_frames(10);
  EXPECT_NEAR(p[0].vel.y, vy - 0.02f, 1e-5f);
}

// A pebble's function that destroys the background object (and with it the set) ends the
// monitor before it reads the pebbles again.
TEST_F(Pebbles, AFunctionThatTearsTheArenaDownEndsThePathMonitor) {
  make_set(0, PEBBLE_PATH, 2);
  // Both timers run out in the same frame. The first call destroys the set, so a second recorded
  // call would mean that the monitor went on to pebble 1 after its memory was gone.
  bgnd_pebble_simple_launch_at_time(0, 0, 0, 12);
  bgnd_pebble_simple_launch_at_time(0, 1, 0, 12);
  on_script_call = [this](s32) {
    if (bg_) {
      g_game_info.bgnd.bgnd_obj = nullptr;
      rvhdr_destroy(&bg_->hdr);
      bg_ = nullptr;
    }
  };
  frame();
  frame();
  EXPECT_EQ(script_calls.size(), 1u);
  EXPECT_FALSE(find_rvproc_pid(PID_PEBBLE_MONITOR));
}

}  // namespace
