// insects_test.cpp -- the insect-swarm arena's insects on a background object with their
// sub-object: both floors' layouts, the brain's personalities, movements and hop, and the squash
// test against the fighters' bones (placed by the test).

#include <cmath>
#include <cstring>
#include <map>

#include "fight/loading/loading.h"
#include "tests/arenas/setpieces/hivewarren_fixture.h"

// Drives the insect brain against two stand-still fighters whose bones come from a table the tests
// fill. SetUp builds the fighters and a two-row level table; start_upper then creates the insects
// and their brain, and go_lower lays the same records out again for the second floor, so it comes
// after start_upper. From there a test either calls tick, which runs the brain once directly, or
// run_frames, which lets the process system run it. The tests read and overwrite the insect
// records in place, and sounds and splats are recorded in world.
std::map<std::pair<const rvobj*, s32>, RVVECTOR> g_bones;
bool g_loading = false;

// The __wrap_ prefix is the linker's --wrap naming, so calls to the real bone lookup land here. A
// bone missing from the table sits at its object's position, which lets a test place a whole
// fighter with stand alone. Using find rather than operator[] keeps a lookup from adding a zero
// vector for a missing bone.
extern "C" void __wrap__Z18get_bone_world_posPK5rvobjiP8RVVECTOR(const rvobj* obj, s32 n,
                                                                 RVVECTOR* out) {
  auto it = g_bones.find({obj, n});
  *out = it != g_bones.end() ? it->second : obj->pos;
}
extern "C" s32 __wrap__Z20is_load_meter_activev() { return g_loading; }

void HiveWarrenTest::SetUp() {
  SetPieceTest::SetUp();
  init_rvpdata_plyrs();
  g_bones.clear();
  g_loading = false;
  // Globals outlive a test, so both counters get fixed values here. The squash sound's interval is
  // measured against exec_tick_ctr, which one test advances by hand.
  exec_tick_ctr = 1000;
  next_beetle_exec_tick_cntr = 0;
  for (s32 n = 0; n < 2; ++n) {
    records_[n] = get_rvpdata_plyr();
    ASSERT_NE(records_[n], nullptr);
    records_[n]->plyr_num = n;
    // Any fighter whose state is 0 is passed over by the squash test, so both start with a
    // non-zero one.
    records_[n]->state = 0x100;
    fighters_[n] = get_rvobj(RVOBJ_ID_PLAYER_1 + n, make_clump({1}));
    insert_fgnd_rvobj(fighters_[n]);
    item_set(&records_[n]->obj, &fighters_[n]->hdr);
    g_game_info.players[n].pdata = records_[n];
    g_game_info.players[n].obj = fighters_[n];
    g_game_info.players[n].life = 1.0f;
    stand(n, {n ? 30.0f : -30.0f, 0.0f, -30.0f});  // far from every insect
  }
  levels_ = reinterpret_cast<bgnd_level_row*>(get_mem(2 * sizeof(bgnd_level_row)));
  ASSERT_NE(levels_, nullptr);
  // Row 0 is the upper floor and row 1 the lower. Clearing them first leaves the fields not set
  // below at zero.
  levels_[0] = {};
  levels_[1] = {};
  levels_[0].change_point = {3.0f, 0.0f, -4.0f};
  levels_[1].ground_height = -10.0f;
  levels_[1].change_point = {0.0f, -10.0f, 30.0f};
  g_game_info.bgnd.bgnd_level = &levels_[0];
}

// Undoes SetUp in reverse dependence: the player entries and object links go before the records
// they refer to, and the level pointer is cleared before its rows are freed. The base class comes
// last.
void HiveWarrenTest::TearDown() {
  for (s32 n = 0; n < 2; ++n) {
    g_game_info.players[n] = {};
    item_clear(&records_[n]->obj);
    destroy_rvpdata_plyr(records_[n]);
  }
  // One test sets the broken-case bit here, and it must not carry over into the next.
  g_game_info.bgnd.floor_bytes[0] = 0;
  g_game_info.bgnd.bgnd_level = nullptr;
  g_game_info.bgnd.ground_height = 0.0f;
  free_mem(levels_);
  exec_tick_ctr = 0;
  SetPieceTest::TearDown();
}

void HiveWarrenTest::stand(s32 n, RVVECTOR at) { obj_set_pos(fighters_[n], &at); }

// Returns null when the background has no insect set, so callers assert on the result before
// indexing it.
beetle_rec* HiveWarrenTest::start_upper() {
  start_hw_beetles_live_top_floor();
  pebble* set = hw_beetles();
  return set ? hw_beetle_recs(set) : nullptr;
}

// The level row and ground height are switched before the layout call, so that the insects are
// placed with the lower floor already current.
void HiveWarrenTest::go_lower() {
  levels_[1].ground_height = -10.0f;
  g_game_info.bgnd.bgnd_level = &levels_[1];
  g_game_info.bgnd.ground_height = -10.0f;
  hw_init_beetle_pebbles_second_floor(g_hw_beetles_pdata);
}

namespace {

class Insects : public HiveWarrenTest {
 protected:
  // No frame passes here, so a test that depends on the squash sound's interval moves
  // exec_tick_ctr itself.
  static void tick() { p_hw_beetle_brains(); }
  static f32 d2(const RVVECTOR& a, const RVVECTOR& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
  }
};

TEST_F(Insects, TheUpperFloorHasThirtyOneInsectsInTheirGroups) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  pebble* set = hw_beetles();
  EXPECT_EQ(set->count, 31);
  rvsobj* s = sobj(HW_BEETLE_SOBJ);
  EXPECT_EQ(s->z_offset, 50.0f);
  EXPECT_EQ(s->render & (RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL),
            RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL);
  rvproc* brain = find_rvproc_pid(PID_HW_BEETLES);
  ASSERT_NE(brain, nullptr);
  EXPECT_EQ(brain->priority, PRIORITY_HW_BEETLES);
  // Spread is the half-width of a square about the centre: insects 0 to 5 may lie at x from -1.8
  // to -0.2 and z from 1.19 to 2.79. The ranges add up to 31.
  const struct {
    s32 first, last, personality, movement, surface;
    RVVECTOR centre;
    f32 spread, radius;
  } groups[] = {
      {0, 5, BEETLE_TRAVELLER, BEETLE_IDLE, 0, {-1.0f, 0, 1.99f}, 0.8f, 1.0f},
      {6, 8, BEETLE_RUNAWAY, BEETLE_IDLE, 0, {-4.0f, 0, 5.0f}, 0.15f, 1.0f},
      {9, 20, BEETLE_UNDER_GLASS, BEETLE_IDLE, 0, {-1.0f, 0, 1.99f}, 0.25f, 0.55f},
      {21, 22, BEETLE_NONE, BEETLE_IDLE, 0, {0, 0, 0}, 7.0f, 9.0f},
      {23, 26, BEETLE_NONE, BEETLE_BACK_WALL, BEETLE_BACK, {0, 2.0f, 15.17f}, 2.5f, 9.0f},
      {27, 30, BEETLE_FOLLOWER, BEETLE_IDLE, 0, {0, 0, 0}, 7.0f, 9.0f},
  };
  for (const auto& g : groups)
    for (s32 i = g.first; i <= g.last; ++i) {
      const beetle_rec& b = r[i];
      EXPECT_EQ(b.personality, g.personality) << i;
      EXPECT_EQ(b.movement, g.movement) << i;
      EXPECT_EQ(b.surface, g.surface) << i;
      EXPECT_EQ(b.radius, g.radius) << i;
      EXPECT_LE(std::fabs(b.pos.x - g.centre.x), g.spread + 1e-4f) << i;
      EXPECT_LE(std::fabs(b.pos.z - g.centre.z), g.spread + 1e-4f) << i;
      EXPECT_TRUE(b.scale.x >= 1.0f && b.scale.x <= 1.45f && b.scale.y == b.scale.x) << i;
      EXPECT_EQ(b.heading, std::floor(b.heading)) << i;
      EXPECT_EQ(b.hop_step, -0.003f);
      EXPECT_EQ(b.hop_period, 3);
      // The drawn matrix has to agree with the record straight after the layout, before the brain
      // has run.
      EXPECT_EQ(pebble_matrix(set, i)->pos.x, b.pos.x) << i;
      if (g.personality == BEETLE_FOLLOWER)
        EXPECT_LT(b.timer, 60) << i;
      else
        EXPECT_GE(b.timer, 180) << i;
    }
  // The brain dies with the background object's clean-up list.
  destroy_list(&bg_->further_list);
  EXPECT_EQ(find_rvproc_pid(PID_HW_BEETLES), nullptr);
}

// SetUp builds its background from this virtual list, so overriding it is enough to leave the
// insects' sub-object out.
class NoInsects : public Insects {
 protected:
  std::initializer_list<u32> background_ids() const override { return kGrinderIds; }
};

TEST_F(NoInsects, AnArenaWithoutTheSubObjectHasNoSetAndNoBrain) {
  start_hw_beetles_live_top_floor();
  EXPECT_EQ(hw_beetles(), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_HW_BEETLES), nullptr);
  // With no set to work on, these two calls only have to return; there is nothing to check
  // afterwards.
  hw_init_beetle_pebbles_second_floor(g_hw_beetles_pdata);  // the level change skips them
  hw_set_beetle_count(HW_BEETLES_LOWER);
}

TEST_F(Insects, TheCleanUpEndsTheBrainAtItsNextTurn) {
  ASSERT_NE(start_upper(), nullptr);
  bgnd_clean_hivewarren();
  run_frames(1);
  EXPECT_EQ(find_rvproc_pid(PID_HW_BEETLES), nullptr);
}

TEST_F(Insects, TheBrainWaitsForBothFightersAndMovesOnlyTheActiveCopies) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  go_lower();
  pebble* set = hw_beetles();
  // The layout fills 28 records, but only the first 10 are active until hw_set_beetle_count raises
  // the count. Record 7 therefore stands for the moving ones and record 20 for the waiting ones.
  EXPECT_EQ(set->count, 10);
  const struct {
    s32 first, last, personality, movement, surface;
  } groups[] = {{0, 4, BEETLE_NEWCOMER, BEETLE_IDLE, 0},
                {5, 9, BEETLE_NONE, BEETLE_IDLE, 0},
                {10, 15, BEETLE_NONE, BEETLE_BACK_WALL, 1},
                {16, 18, BEETLE_NONE, 6, 0},
                {19, 20, BEETLE_NONE, 7, BEETLE_RIGHT},
                {21, 21, BEETLE_NONE, 7, BEETLE_LEFT},
                {22, 23, BEETLE_NONE, 7, BEETLE_RIGHT},
                {24, 24, BEETLE_NONE, 7, BEETLE_LEFT},
                {25, 27, BEETLE_NONE, 6, 0}};
  for (const auto& g : groups)
    for (s32 i = g.first; i <= g.last; ++i) {
      EXPECT_EQ(r[i].personality, g.personality) << i;
      EXPECT_EQ(r[i].movement, g.movement) << i;
      EXPECT_EQ(r[i].surface, g.surface) << i;
      EXPECT_LT(r[i].pos.y, -5.0f) << i;
      EXPECT_GT(r[i].pos.z, 20.0f) << i;
    }
  for (s32 i = 0; i <= 4; ++i) EXPECT_EQ(r[i].settle_countdown, 310);
  EXPECT_TRUE(r[16].speed >= 0.5f && r[16].speed <= 0.75f);
  const beetle_rec before = r[20];
  const beetle_rec early = r[7];
  g_game_info.players[1].obj = nullptr;
  run_frames(5);  // one fighter missing: nothing moves
  EXPECT_EQ(std::memcmp(&r[7], &early, sizeof early), 0);
  g_game_info.players[1].obj = fighters_[1];
  run_frames(60);
  EXPECT_EQ(std::memcmp(&r[20], &before, sizeof before), 0);  // inactive: untouched
  EXPECT_NE(std::memcmp(&r[7], &early, sizeof early), 0);
  hw_set_beetle_count(HW_BEETLES_LOWER);
  run_frames(60);
  EXPECT_NE(std::memcmp(&r[20], &before, sizeof before), 0);
  EXPECT_NEAR(r[20].pos.x, 14.3f, 1e-4f);  // a side-wall insect stays on its wall
}

// The case is near (-1, 1.99). From the fixture's usual point (3, -4) that is about 52 squared
// units, inside the 100 limit; moving the point to z -14 makes it about 272, so the insects really
// run.
TEST_F(Insects, UnderGlassInsectsStayHomeUntilTheCaseBreaksThenRunThreeHundredTicks) {
  // The level's point more than ten units away: within ten (a squared radius of 100) a
  // scattering insect only wanders.
  levels_[0].change_point = {3.0f, 0.0f, -14.0f};
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  const RVVECTOR home = r[12].target;
  for (int n = 0; n < 600; ++n) tick();
  EXPECT_EQ(r[12].movement, BEETLE_IDLE);
  EXPECT_EQ(r[12].personality, BEETLE_UNDER_GLASS);
  EXPECT_LT(std::hypot(r[12].pos.x - home.x, r[12].pos.z - home.z), 1.0f);
  // The brain polls this bit, so the change shows at the next tick.
  g_game_info.bgnd.floor_bytes[0] |= BGND_FLOOR_CASE_BROKEN;
  tick();
  EXPECT_EQ(r[12].movement, BEETLE_SCATTER);
  EXPECT_EQ(r[12].speed, 1.5f);
  const f32 start = d2(r[12].pos, levels_[0].change_point);
  for (int n = 0; n < 60; ++n) tick();
  EXPECT_LT(d2(r[12].pos, levels_[0].change_point), start);  // toward the level's point
  EXPECT_LE(r[12].pos.y, 0.03f);
  // The tick that started the run is not counted: 60 + 239 = 299 ticks leave it still scattering.
  for (int n = 0; n < 239; ++n) tick();
  EXPECT_EQ(r[12].movement, BEETLE_SCATTER);
  tick();  // the 300th tick of the run
  EXPECT_EQ(r[12].movement, BEETLE_IDLE);
  EXPECT_NE(r[12].personality, BEETLE_UNDER_GLASS);
  EXPECT_GE(r[12].timer, 180);
}

TEST_F(Insects, TheSquashTestReadsTheFeetAndHandsByThresholdBehindTheBoneZeroGate) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  // A copy is enough, since the squash test is called directly and not through the brain.
  beetle_rec b = r[21];
  b.pos = {0.0f, 0.0f, 0.0f};
  stand(0, {0.0f, 0.0f, 0.5f});  // bone 0 half a unit away horizontally
  const struct {
    s32 bone;
    f32 dist;
    s32 squashed;
  } cases[] = {{11, 0.2f, 1}, {10, 0.2f, 1}, {11, 0.3f, 0}, {3, 0.5f, 1},
               {9, 0.5f, 1},  {9, 0.56f, 0}, {3, 0.56f, 0}};
  for (const auto& c : cases) {
    g_bones.clear();
    // The four bones start five units up, out of reach, and one is then lowered to the case's
    // distance. Bone 0 is not in the table, so it follows stand. With the insect at the origin, a
    // bone's height is its distance.
    for (s32 bone : {3, 9, 10, 11}) g_bones[{fighters_[0], bone}] = {0.0f, 5.0f, 0.0f};
    g_bones[{fighters_[0], c.bone}] = {0.0f, c.dist, 0.0f};
    plyr_info_struct* out = nullptr;
    EXPECT_EQ(beetle_squashed(&b, &out), c.squashed) << c.bone << " at " << c.dist;
    // The out pointer is filled even when nothing was squashed, so only the return value tells
    // whether there was a hit.
    EXPECT_NE(out, nullptr);
  }
  // A foot on the insect: no squash when bone 0 is a unit or more away, the fighter has no
  // state, or the loading meter shows.
  g_bones[{fighters_[0], 11}] = {0.0f, 0.0f, 0.0f};
  stand(0, {0.0f, 0.0f, 1.0f});
  EXPECT_EQ(beetle_squashed(&b, nullptr), 0);
  // Each gate is restored before the next is tried, so a zero can come only from the one under
  // test. The last call, with them all open, confirms that the foot does squash.
  stand(0, {0.0f, 0.0f, 0.5f});
  records_[0]->state = 0;
  EXPECT_EQ(beetle_squashed(&b, nullptr), 0);
  records_[0]->state = 0x100;
  g_loading = true;
  EXPECT_EQ(beetle_squashed(&b, nullptr), 0);
  g_loading = false;
  plyr_info_struct* out = nullptr;
  EXPECT_EQ(beetle_squashed(&b, &out), 1);
  EXPECT_EQ(out, &g_game_info.players[0]);
}

TEST_F(Insects, TwentySquashesInOneTickPlayOneSoundAndParkTheInsectsForGood) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  for (s32 i = 0; i < 20; ++i) r[i].pos = {0.0f, 0.0f, 0.0f};
  // No bones are set, so they are all at this position, 0.2 from the insects.
  stand(1, {0.2f, 0.0f, 0.0f});  // bones on the fighter's position: within every threshold
  tick();
  EXPECT_EQ(world.count(SND_HW_SQUASH), 1);
  s32 squashed = 0;
  for (s32 i = 0; i < 31; ++i) squashed += r[i].personality == BEETLE_SQUASHED;
  // Other insects are laid out at random up to 7 units from the origin and may fall under the
  // fighter too, hence at least 20.
  EXPECT_GE(squashed, 20);
  EXPECT_EQ(world.splats.size(), size_t(squashed));
  EXPECT_EQ(world.splats[0].effect, "beetlesplat");
  EXPECT_NEAR(world.splats[0].at.y, 0.005f, 1e-6f);
  const beetle_rec parked = r[0];
  EXPECT_EQ(parked.pos.y, HW_PARKED_Y);
  EXPECT_EQ(pebble_matrix(hw_beetles(), 0)->pos.y, HW_PARKED_Y);
  // Another squash within ten frames plays nothing; at the tenth it plays.
  r[21].pos = {0.2f, 0.0f, 0.0f};
  // The interval runs from the last sound played, not the last squash: the silent squash at 1009
  // does not delay the one at 1010.
  exec_tick_ctr += 9;
  tick();
  EXPECT_EQ(world.count(SND_HW_SQUASH), 1);
  r[22].pos = {0.2f, 0.0f, 0.0f};
  exec_tick_ctr += 1;
  tick();
  EXPECT_EQ(world.count(SND_HW_SQUASH), 2);
  for (int n = 0; n < 100; ++n) tick();
  // A byte comparison, so a squashed insect may not have any field changed by later ticks.
  EXPECT_EQ(std::memcmp(&r[0], &parked, sizeof parked), 0);
}

TEST_F(Insects, TheHopCeilingIsAnAbsoluteHeight) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  // A fast floor wanderer on each floor: the upper one is cut at 0.03, the lower one never is.
  for (f32 floor : {0.0f, -10.0f}) {
    // Only the ground height changes, which keeps the upper layout and its active count.
    g_game_info.bgnd.ground_height = floor;
    beetle_rec& b = r[21];
    b.movement = BEETLE_FLOOR_WANDER;
    b.speed = 1.0f;  // fast
    b.pos = {0.0f, floor, 0.0f};
    b.target = b.pos;
    b.hop_countdown = 0;
    f32 top = floor - 1.0f;
    for (int n = 0; n < 40; ++n) {
      tick();
      top = std::max(top, b.pos.y);
      EXPECT_GE(b.pos.y, floor - 0.01f);
    }
    if (floor == 0.0f)
      EXPECT_LE(top, 0.03f);
    else
      EXPECT_NEAR(top, floor + 4 * 0.008f, 1e-4f);
  }
}

TEST_F(Insects, ATrackerWandersWhenItsFighterIsNearAndTurnsToHimWhenFar) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  beetle_rec b = r[27];
  b.pos = {0.0f, 0.0f, 0.0f};
  b.movement = BEETLE_TRACK_1;
  b.speed = 1.0f;
  b.heading = 0.0f;
  // The same draws each time: r = 10 (a wander turns -(3 + frand 0) for 15 + 0 ticks), and a
  // turn toward the fighter of sfrand(30) = -30.
  const struct {
    f32 distance;
    s32 countdown;
    f32 turn;
  } cases[] = {{1.5f, 15, -3.0f}, {2.0f, 25, (-90.0f - 30.0f) / 25.0f}};
  // At 1.5 units the tracker wanders, turning -3 a tick for 15 ticks. At 2.0 it needs -90 to face
  // the fighter on +x, plus the drawn -30, spread over 25 ticks: -4.8 a tick.
  for (const auto& c : cases) {
    stand(0, {c.distance, 0.0f, 0.0f});
    // A countdown of 0 makes the call choose a new step, and the script is loaded again because
    // the previous case used up draws.
    b.step_countdown = 0;
    b.heading = 0.0f;
    b.pos = {0.0f, 0.0f, 0.0f};
    const u16 draws[] = {randu0_draw(100, 10), 0, 0, 0, 0, 0, 0, 0};
    random_script(draws, 8);
    hw_process_beetle_track_plyr(&b);
    EXPECT_EQ(b.step_countdown, c.countdown) << c.distance;
    EXPECT_NEAR(b.turn_rate, c.turn, 1e-4f) << c.distance;
  }
  random_script(nullptr, 0);
}

TEST_F(Insects, NewcomersScatterFromANearFighterAndSettleAfterTheirCountdown) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  go_lower();
  stand(0, {r[0].pos.x + 2.0f, 5.0f, r[0].pos.z});  // near in x and z: height is not measured
  tick();
  EXPECT_EQ(r[0].movement, BEETLE_SCATTER);
  // The settle countdown starts at 310 and this tick takes it to 309; the scatter timer is set 3
  // beyond that, so it outlasts the countdown.
  EXPECT_EQ(r[0].timer, 309 + 3);
  EXPECT_TRUE(r[0].speed >= 1.65f && r[0].speed <= 2.05f);
  stand(0, {-30.0f, 0.0f, -30.0f});
  // These 308 ticks bring the countdown from 309 to 1, so the insect is still a newcomer; the next
  // tick settles it.
  for (int n = 0; n < 308; ++n) tick();
  EXPECT_EQ(r[0].personality, BEETLE_NEWCOMER);
  tick();
  EXPECT_NE(r[0].personality, BEETLE_NEWCOMER);
  EXPECT_TRUE(r[0].scale.x >= 1.1f && r[0].scale.x <= 1.55f);
  EXPECT_EQ(r[0].fast, 0u);
}

TEST_F(Insects, AClimberWalksToTheWallClimbsItAndComesBackToTheCase) {
  beetle_rec* r = start_upper();
  ASSERT_NE(r, nullptr);
  // A reference this time, so the ticks below carry on the climb that the direct call begins.
  beetle_rec& b = r[0];
  b.movement = BEETLE_CLIMB;
  b.sub_phase = 0;
  b.wall_point = {1.0f, 0.0f, 15.17f};
  b.pos = {1.0f, 0.0f, 14.9f};
  // The insect starts 0.27 short of the wall point, near enough for one call to take it from
  // walking to climbing.
  hw_process_beetle_climb_a_wall(&b);
  EXPECT_EQ(b.sub_phase, 1);
  EXPECT_EQ(b.surface, BEETLE_BACK);
  EXPECT_EQ(b.pos.y, 0.05f);
  EXPECT_EQ(b.target.y, 4.5f);
  EXPECT_GE(b.wall_timer, 300);
  // On the wall it stays in the wall's plane; when its time is up it climbs down and walks back.
  for (int n = 0; n < 100; ++n) tick();
  EXPECT_EQ(b.pos.z, 15.17f);
  // Cuts the stay on the wall short instead of waiting out 300 ticks or more.
  b.wall_timer = 1;
  int n = 0;
  // The limit turns a climb that never ends into a failed check below rather than a hang.
  while (b.movement == BEETLE_CLIMB && n < 5000) {
    tick();
    ++n;
  }
  EXPECT_EQ(b.movement, BEETLE_IDLE);
  EXPECT_EQ(b.surface, BEETLE_FLOOR);
  EXPECT_LT(std::hypot(b.pos.x + 1.0f, b.pos.z - 1.99f), 1.5f);
}

}  // namespace
