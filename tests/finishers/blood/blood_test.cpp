// blood_test.cpp -- the blood level's gate against each consumer, the gusher's rhythm, the splat
// memory, drops landing, the decal cap, footprints, resetting the decals, the round reset, glops
// (and where they start in the puzzle mode), pools; the blood-path item read from a byte-level
// fixture and refused when corrupt; bleeding's gate and patterns; trickles crossing a bone and
// dripping off.

#include <algorithm>
#include <array>
#include <cmath>

#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/finishers/blood/blood_fixture.h"

namespace {

const RVVECTOR kOrigin = {0.0f, 0.0f, 0.0f};

// Six vertices on two bones (tags 0x10 and 0x11, the second a child of the first), four
// triangles in a strip down the body, path 0 along the strip and path 1 on its last triangle.
path_item strip() {
  path_item it;
  it.vertices = {{0x10, {0.0f, 1.2f, 0.0f}}, {0x10, {0.2f, 1.2f, 0.0f}},
                 {0x10, {0.0f, 1.0f, 0.0f}}, {0x11, {0.2f, 1.0f, 0.0f}},
                 {0x11, {0.0f, 0.8f, 0.0f}}, {0x11, {0.2f, 0.8f, 0.0f}}};
  it.triangles = {{0, 2, 1}, {1, 2, 3}, {2, 4, 3}, {3, 4, 5}};
  it.paths = {{0, 1, 2, 3}, {3}};
  return it;
}

const std::vector<bone_spec> kTwoBones = {{0x10, -1, {0.0f, 1.0f, 0.0f}},
                                          {0x11, 0, {0.0f, 0.5f, 0.0f}}};

class Blood : public BloodTest {};

TEST_F(Blood, TheGateTableAgainstEachConsumer) {
  for (const char* name : {"bltrsh", "bltrlg", "bltrin", "bdexsw", "bdexfs", "bdgp", "bdgpdn",
                           "bdgpup", "blsplat", "swtrsh", "swexsw", "swexfs"})
    fake_fx::add(name);
  start_decal_emitter_watcher();
  struct row {
    s32 level;
    bool footprints, decals, gushers, paths;
    std::vector<const char*> particles;  // started by types 0 to 10
  };
  const row rows[] = {
      {0, false, false, false, false, {}},
      {1, true, false, false, false, {"bdexsw", "bdexfs"}},
      {2, true, true, false, false, {"bdexsw", "bdexfs", "bdgp", "bdgpdn", "bdgpup"}},
      {3,
       true,
       true,
       true,
       true,
       {"bltrsh", "bltrlg", "bltrin", "bdexsw", "bdexfs", "bdgp", "bdgpdn", "bdgpup"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.level);
    game_settings.blood_level = r.level;
    exec_tick_ctr += 100;  // past the glops' gap
    rvobj* obj = skeleton(0x7001 + r.level, kTwoBones);
    rvpdata_plyr* record = fighter(0, obj);
    EXPECT_EQ(is_blood_disabled(), r.level < 2 ? 1 : 0);
    EXPECT_EQ(start_footprints(record, obj) != nullptr, r.footprints);
    EXPECT_EQ(start_gusher(heart_beat, record, obj, 0, &kOrigin, &kOrigin) != nullptr, r.gushers);
    EXPECT_EQ(blood_level_reaches(BLOOD_ROW_PATHS), r.paths);
    fake_fx::calls.clear();
    spawn_bld_splat("blsplat", record, &kOrigin);
    EXPECT_EQ(fake_fx::count("next", "blsplat"), r.decals ? 1 : 0);
    spawn_bld_splat("blsplat", nullptr, &kOrigin);  // without an owner: not gated
    EXPECT_EQ(fake_fx::count("next", "blsplat"), r.decals ? 2 : 1);
    run(p_decal_emitter_watcher, pdata_of_proc(procs(PID_DECAL_WATCHER)[0]));
    fake_fx::calls.clear();
    start_blood_particles(0x7FF, 1, record, obj);
    std::vector<std::string> started;
    for (const fake_fx::call& c : fake_fx::calls)
      if (c.what == "next" && (started.empty() || started.back() != c.name))
        started.push_back(c.name);
    EXPECT_EQ(started, std::vector<std::string>(r.particles.begin(), r.particles.end()));
    fake_fx::calls.clear();
    start_sweat_particles(7, 1, record, obj);
    EXPECT_EQ(fake_fx::count("bind_bone"), 3);
    destroy_rvpdata_plyr(record);
    g_game_info.players[0].pdata = nullptr;
  }
}

TEST_F(Blood, AGusherBeatsTheHeartRhythm) {
  rvobj* obj = skeleton(0x7001, {{0x10, -1, {0.0f, 1.0f, 0.0f}}});
  // The bone number of the object itself needs no bone of that number, and pulses from bone 0.
  gusher_rec* g = start_gusher(heart_beat, nullptr, obj, BLD_BONE_SELF, &kOrigin, &kOrigin);
  ASSERT_TRUE(g);
  EXPECT_EQ(start_gusher(heart_beat, nullptr, obj, 5, &kOrigin, &kOrigin), nullptr);
  struct wake {
    std::vector<std::string> fired;
    f32 sleep;
  };
  const wake wakes[] = {
      {{"gusher0"}, 0.99f},
      {{"gusher0", "gusher0"}, 0.99f},
      {{"gusher0"}, 7.99f},
      {{"gusher0", "gusher1"}, 0.99f},
      {{"gusher1", "gusher1"}, 29.99f},
      {{"gusher1", "gusher0"}, 0.99f},
  };
  for (size_t i = 0; i < std::size(wakes); ++i) {
    fake_fx::calls.clear();
    const f32 sleep = run(p_gusher, &g->hdr);
    std::vector<std::string> fired;
    for (const fake_fx::call& c : fake_fx::calls)
      if (c.what == "find") fired.push_back(c.name);
    EXPECT_EQ(fired, wakes[i].fired) << "wake " << i;
    EXPECT_NEAR(sleep, wakes[i].sleep, 1e-4f) << "wake " << i;
  }
  // One full cycle pulled the spreads toward their floors.
  EXPECT_NEAR(g->upper_spread, 0.01f + 0.98f * 0.17f, 1e-6f);
  EXPECT_NEAR(g->lower_spread, 0.0075f + 0.98f * 0.1425f, 1e-6f);
  destroy_rvobj(obj);
  EXPECT_EQ(run(p_gusher, &g->hdr), -1.0f);
}

// One drop of the effect at the position: whether it is marked to leave a splat.
bool drop_splats(const char* effect, const RVVECTOR& at) {
  const std::vector<rvproc*> before = BloodTest::procs(PID_DROP_WATCHER);
  spawn_bld_fall(effect, nullptr, &at, &kOrigin, nullptr);
  for (rvproc* p : BloodTest::procs(PID_DROP_WATCHER))
    if (std::find(before.begin(), before.end(), p) == before.end())
      return reinterpret_cast<drop_watch_rec*>(pdata_of_proc(p))->flags & BLD_DROP_SPLATS;
  ADD_FAILURE() << "no drop was made";
  return false;
}

TEST_F(Blood, TheSplatMemoryCapsASpotAndForgetsIt) {
  fake_fx::add("drop");
  fake_fx::add("bleedfall");
  clear_splat_memory();
  const RVVECTOR a = {1.0f, 0.5f, 0.0f}, near = {1.5f, 0.5f, 0.0f}, far = {5.0f, 0.5f, 0.0f};
  // Ordinary drops: six within 0.9 of one spot, the seventh makes no splat; another spot is free.
  std::vector<bool> marks;
  for (s32 i = 0; i < 4; ++i) marks.push_back(drop_splats("drop", a));
  for (s32 i = 0; i < 3; ++i) marks.push_back(drop_splats("drop", near));
  marks.push_back(drop_splats("drop", far));
  EXPECT_EQ(marks, (std::vector<bool>{true, true, true, true, true, true, false, true}));
  // After 180 ticks the spot is forgotten and takes drops again from one.
  exec_tick_ctr += 181;
  EXPECT_TRUE(drop_splats("drop", a));
  s32 count_at_a = 0;
  for (const splat_memory_entry& e : zov_blood_splat_list)
    if (e.pos.x == a.x && e.expiry == u32(exec_tick_ctr) + SPLAT_MEMORY_TICKS) count_at_a = e.count;
  EXPECT_EQ(count_at_a, 1);
  // Drips from the body: three within 1.8.
  clear_splat_memory();
  marks.clear();
  for (s32 i = 0; i < 4; ++i) marks.push_back(drop_splats("bleedfall", a));
  EXPECT_EQ(marks, (std::vector<bool>{true, true, true, false}));
  // Every entry live and none near: the drop makes no splat.
  clear_splat_memory();
  for (s32 i = 0; i < SPLAT_MEMORY_ENTRIES; ++i)
    EXPECT_TRUE(drop_splats("drop", {f32(i) * 3.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(drop_splats("drop", {-50.0f, 0.0f, 0.0f}));
}

TEST_F(Blood, ADropSplatsOnlyWhereItLands) {
  fake_fx::add("drop");
  fake_fx::add("blsplat");
  start_decal_emitter_watcher();
  struct row {
    f32 height;  // where the drop is found at its turn
    bool falls_on, splats;
  };
  const row rows[] = {{2.0f, true, false}, {-0.5f, false, true}, {-1.5f, false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.height);
    clear_splat_memory();
    const RVVECTOR at = {0.0f, 3.0f, 0.0f};
    const std::vector<rvproc*> before = procs(PID_DROP_WATCHER);
    spawn_bld_fall("drop", nullptr, &at, &kOrigin, nullptr);
    rvproc* watcher = nullptr;
    for (rvproc* p : procs(PID_DROP_WATCHER))
      if (std::find(before.begin(), before.end(), p) == before.end()) watcher = p;
    ASSERT_TRUE(watcher);
    auto* w = reinterpret_cast<drop_watch_rec*>(pdata_of_proc(watcher));
    rvobj* drop = reinterpret_cast<rvobj*>(item_check(&w->obj));
    ASSERT_TRUE(drop);
    drop->pos.y = r.height;
    fake_fx::calls.clear();
    EXPECT_EQ(run(p_watch_bleed_obj_for_gnd_coll, &w->hdr), r.falls_on ? 1.0f : -1.0f);
    EXPECT_EQ(fake_fx::count("next", "blsplat"), r.splats ? 1 : 0);
    // A drop that is done stops its emitter and lets go of its object's matrix, which dies
    // with it (a stopped emitter still reads its matrix every frame).
    EXPECT_EQ(fake_fx::count("reset_emit", "drop"), r.falls_on ? 0 : 1);
    EXPECT_EQ(fake_fx::count("matrix", "drop"), r.falls_on ? 0 : 1);
    rvhdr_destroy(&watcher->hdr);
  }
}

TEST_F(Blood, TheEleventhDecalOfATickIsNotPlaced) {
  fake_fx::add("blsplat");
  start_decal_emitter_watcher();
  for (s32 i = 0; i < 11; ++i) spawn_bld_splat("blsplat", nullptr, &kOrigin);
  EXPECT_EQ(fake_fx::count("next", "blsplat"), DECALS_PER_TICK);
  rvproc* watcher = procs(PID_DECAL_WATCHER).front();
  EXPECT_EQ(run(p_decal_emitter_watcher, pdata_of_proc(watcher)), 1.0f);
  spawn_bld_splat("blsplat", nullptr, &kOrigin);
  EXPECT_EQ(fake_fx::count("next", "blsplat"), DECALS_PER_TICK + 1);
  // With the watcher gone the reference is cleared and nothing is placed.
  rvhdr_destroy(&watcher->hdr);
  spawn_bld_splat("blsplat", nullptr, &kOrigin);
  EXPECT_EQ(fake_fx::count("next", "blsplat"), DECALS_PER_TICK + 1);
  EXPECT_EQ(item_check(&zov_pfx_decal_emitter_proc), nullptr);
}

TEST_F(Blood, ARoundResetKeepsTheSplatWatchers) {
  fake_fx::add("bltrsh");
  fake_fx::add("blsplat");
  rvobj* obj = skeleton(0x7001, kTwoBones);
  fighter(0, obj);
  bleed_init();
  bleed_startup();
  ASSERT_EQ(procs(PID_DECAL_WATCHER).size(), 1u);
  rvproc* decals = procs(PID_DECAL_WATCHER).front();
  EXPECT_EQ(fake_fx::count("transfer", "bltrsh>blsplat"), 2);  // both players' banks
  start_gusher(heart_beat, nullptr, obj, 0, &kOrigin, &kOrigin);
  bleed_restart();
  EXPECT_EQ(procs(PID_DECAL_WATCHER), std::vector<rvproc*>{decals});
  EXPECT_EQ(fake_fx::count("transfer"), 2);
  EXPECT_TRUE(procs(PID_GUSHER).empty());
  EXPECT_EQ(procs(PID_BLEED).size(), 1u);
  EXPECT_EQ(procs(PID_PFX_BLEED).size(), 1u);
  EXPECT_EQ(procs(PID_FOOTPRINT).size(), 1u);  // the fighter's, made again
}

TEST_F(Blood, TwoGlopRequestsWithin30TicksMakeOneSet) {
  fake_fx::add("bdgp");
  start_decal_emitter_watcher();
  rvobj* obj = skeleton(0x7001, kTwoBones);
  rvpdata_plyr* record = fighter(0, obj);
  start_blood_particles(0x1E0, 1, record, obj);  // types 5 to 8: one set, the rest refused
  EXPECT_EQ(fake_fx::count("next", "bdgp"), 3);
  exec_tick_ctr += 29;
  trigger_blood_glops(record, 1, obj, 5);
  EXPECT_EQ(fake_fx::count("next", "bdgp"), 3);
  exec_tick_ctr += 2;
  trigger_blood_glops(record, 1, obj, 5);
  EXPECT_EQ(fake_fx::count("next", "bdgp"), 6);
  // A glop that reaches the ground leaves a splat owned by the fighter.
  rvproc* watcher = procs(PID_DROP_WATCHER).front();
  auto* w = reinterpret_cast<glop_watch_rec*>(pdata_of_proc(watcher));
  EXPECT_EQ(w->owner.get(), record);
  rvobj* glop = reinterpret_cast<rvobj*>(item_check(&w->glops[0]));
  ASSERT_TRUE(glop);
  glop->pos.y = -0.1f;
  fake_fx::calls.clear();
  EXPECT_EQ(run(p_watch_obj_for_gnd_coll, &w->hdr), 1.0f);
  EXPECT_EQ(fake_fx::count("find", "blsplat"), 1);
  EXPECT_EQ(item_check(&w->glops[0]), nullptr);
  EXPECT_EQ(fake_fx::count("matrix", "bdgp"), 1);
  // A glop destroyed another way lets go of its emitter too.
  rvhdr_destroy(item_check(&w->glops[1]));
  EXPECT_EQ(run(p_watch_obj_for_gnd_coll, &w->hdr), 1.0f);
  EXPECT_EQ(fake_fx::count("matrix", "bdgp"), 2);
  EXPECT_EQ(w->emitters[1], 0u);
}

// The footprint process prints each foot in turn (bone 10, then bone 11) where it is within 0.1 of
// the fighter's ground and at least sqrt(0.5) across from that foot's last print, turned a
// quarter from the foot's facing, one way for each foot.
TEST_F(Blood, FootprintsFollowTheFeetOnTheGround) {
  fake_fx::add("blfoot");
  start_decal_emitter_watcher();
  auto* decals = reinterpret_cast<decal_watch_rec*>(pdata_of_proc(procs(PID_DECAL_WATCHER)[0]));
  std::vector<bone_spec> bones(12, {0x20, -1, {0.0f, 1.0f, 0.0f}});
  bones[10] = {0x21, -1, {-0.1f, 0.05f, 0.0f}};
  bones[11] = {0x22, -1, {0.1f, 0.05f, 0.0f}};
  rvobj* obj = skeleton(0x7001, bones);
  obj->ground_y = 0.0f;
  rvpdata_plyr* record = fighter(0, obj);
  rvproc* feet = start_footprints(record, obj);
  ASSERT_TRUE(feet);
  auto* f = reinterpret_cast<footprint_rec*>(pdata_of_proc(feet));
  // The fighter at x with his right foot at the height: the feet's world matrices follow, as the
  // hierarchy keeps them each frame.
  auto pose = [&](f32 x, f32 foot_11_height) {
    obj->pos.x = x;
    obj->motion |= RVOBJ_POS_CHANGED;
    update_rvobj(obj);
    obj_bone(obj, 11)->local->pos.y = foot_11_height;
    for (s32 foot : {10, 11}) force_calc_bone_world_mat(obj, foot);
  };
  struct turn {
    const char* what;
    f32 obj_x, foot_11_height;
    bool prints;
    f32 x;  // of the print
  };
  const turn turns[] = {
      {"left foot", 0.0f, 0.05f, true, -0.1f},
      {"right foot", 0.0f, 0.05f, true, 0.1f},
      {"left foot, same spot", 0.0f, 0.05f, false, 0.0f},
      {"right foot, 0.6 across", 0.6f, 0.05f, false, 0.0f},
      {"left foot, 0.8 across", 0.8f, 0.05f, true, 0.7f},
      {"right foot lifted", 0.8f, 0.2f, false, 0.0f},
  };
  for (size_t i = 0; i < std::size(turns); ++i) {
    const turn& t = turns[i];
    SCOPED_TRACE(t.what);
    pose(t.obj_x, t.foot_11_height);
    const s32 slot = decals->count;
    EXPECT_EQ(run(p_foot_print, &f->hdr), 20.0f);
    EXPECT_EQ(f->toggle, s32((i + 1) % 2));
    ASSERT_EQ(decals->count, slot + (t.prints ? 1 : 0));
    if (!t.prints) continue;
    const RVVECTOR& at = decals->slots[slot].pos;
    EXPECT_NEAR(at.x, t.x, 1e-5f);
    EXPECT_NEAR(at.y, 0.005f, 1e-6f);
    EXPECT_NEAR(at.z, -0.03f, 1e-5f);
  }
  EXPECT_EQ(fake_fx::count("next", "blfoot"), 3);
  // The two feet's prints are turned opposite ways, across the foot's facing.
  EXPECT_NEAR(std::fabs(decals->slots[0].at.x), 1.0f, 1e-5f);
  EXPECT_NEAR(decals->slots[0].at.x, -decals->slots[1].at.x, 1e-5f);
  // With the fighter gone it waits.
  destroy_rvobj(obj);
  EXPECT_EQ(run(p_foot_print, &f->hdr), 60.0f);
}

// Resetting the decals clears every decal effect of both players' banks and the splat memory.
TEST_F(Blood, ResettingTheDecalsClearsBothPlayersBanksAndTheMemory) {
  for (const char* name : rvpfx_zov_decal_array) fake_fx::add(name);
  fake_fx::add("drop");
  clear_splat_memory();
  spawn_bld_fall("drop", nullptr, &kOrigin, &kOrigin, nullptr);
  ASSERT_EQ(zov_blood_splat_list[0].count, 1);
  fake_fx::calls.clear();
  reset_blood_decals();
  for (const char* name : rvpfx_zov_decal_array)
    EXPECT_EQ(fake_fx::count("reset", name), 2) << name;
  for (const fake_fx::call& c : fake_fx::calls)
    if (c.what == "find") EXPECT_TRUE(c.bits == FX_OWNER_PLAYER_1 || c.bits == FX_OWNER_PLAYER_2);
  for (const splat_memory_entry& e : zov_blood_splat_list) {
    EXPECT_EQ(e.count, 0);
    EXPECT_EQ(e.pos.y, -10000.0f);
  }
}

// A pool lies on the arena ground under the bone (or the object itself), a large one "blpuddle2",
// in the player's own bank; it is a decal of the fighter, so it obeys the blood level.
TEST_F(Blood, APoolLiesOnTheGroundUnderTheBone) {
  fake_fx::add("blpuddle");
  fake_fx::add("blpuddle2");
  start_decal_emitter_watcher();
  auto* decals = reinterpret_cast<decal_watch_rec*>(pdata_of_proc(procs(PID_DECAL_WATCHER)[0]));
  g_game_info.bgnd.ground_height = 0.25f;
  rvobj* body = skeleton(0x7001, {{0x10, -1, {0.0f, 1.0f, 0.0f}}, {0x11, 0, {0.3f, 0.5f, -0.2f}}});
  body->pos = {2.0f, 0.0f, 3.0f};
  body->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(body);
  rvobj* prop = get_rvobj_frame(0x7002, nullptr);
  prop->pos = {-4.0f, 2.0f, 1.5f};
  update_rvobj(prop);
  fighter(1, body);
  plyr_info_struct* second = &g_game_info.players[1];
  struct row {
    const char* what;
    rvobj* obj;  // null: the player's fighter
    s32 bone, large;
    const char* effect;
    RVVECTOR at;
  };
  const row rows[] = {
      {"under bone 1", nullptr, 1, 0, "blpuddle", {2.3f, 0.26f, 2.8f}},
      {"a large one", nullptr, 1, 1, "blpuddle2", {2.3f, 0.26f, 2.8f}},
      {"under the fighter himself", nullptr, BLD_BONE_SELF, 0, "blpuddle", {2.0f, 0.26f, 3.0f}},
      {"under another object", prop, BLD_BONE_SELF, 1, "blpuddle2", {-4.0f, 0.26f, 1.5f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fake_fx::calls.clear();
    const s32 slot = decals->count;
    if (r.obj)
      rvh_spawn_blood_pool_at_bid(second, r.obj, r.bone, r.large);
    else
      spawn_blood_pool_at_bid(second, r.bone, r.large);
    ASSERT_EQ(decals->count, slot + 1);
    EXPECT_EQ(fake_fx::count("next", r.effect), 1);
    ASSERT_EQ(fake_fx::calls.front().what, "find");
    EXPECT_EQ(fake_fx::calls.front().bits, FX_OWNER_PLAYER_2);
    EXPECT_EQ(fake_fx::count("bind", r.effect), 1);
    const RVVECTOR& at = decals->slots[slot].pos;
    EXPECT_NEAR(at.x, r.at.x, 1e-5f);
    EXPECT_NEAR(at.y, r.at.y, 1e-5f);
    EXPECT_NEAR(at.z, r.at.z, 1e-5f);
  }
  // Nothing without a player, under a bone the object lacks, for a player without a fighter, or
  // below blood level 2.
  fake_fx::calls.clear();
  spawn_blood_pool_at_bid(nullptr, 1, 0);
  spawn_blood_pool_at_bid(second, 5, 0);
  spawn_blood_pool_at_bid(&g_game_info.players[0], 1, 0);
  rvh_spawn_blood_pool_at_bid(second, prop, 1, 0);
  game_settings.blood_level = 1;
  spawn_blood_pool_at_bid(second, 1, 1);
  EXPECT_TRUE(fake_fx::calls.empty());
  game_settings.blood_level = 2;
  spawn_blood_pool_at_bid(second, 1, 1);
  EXPECT_EQ(fake_fx::count("next", "blpuddle2"), 1);
}

// Glops fly from the bone pushed back along the fighter's facing (0.7, or 0.2 back and 0.3 up
// while he is in the air), but from the bone itself in the puzzle mode or while he is
// constrained; each falls under gravity from there.
TEST_F(Blood, GlopsStartAtTheBoneItselfInThePuzzleMode) {
  fake_fx::add("bdgp");
  const s32 saved_mode = mode_of_play;
  rvobj* obj = skeleton(0x7001, kTwoBones);
  obj->pos = {1.0f, 0.0f, -2.0f};
  obj->ang.y = 0.6f;
  obj->motion |= RVOBJ_ANG_CHANGED | RVOBJ_POS_CHANGED;
  update_rvobj(obj);
  rvpdata_plyr* record = fighter(0, obj);
  RVVECTOR at, bone;
  rvobj_get_matrix_at(obj, &at);
  ASSERT_GT(std::fabs(at.x), 0.1f);  // facing off the axes
  get_bone_world_pos(obj, 1, &bone);
  struct row {
    const char* what;
    s32 mode;
    bool constrained, airborne;
    f32 back, up;
  };
  const row rows[] = {
      {"standing", MODE_OF_PLAY_VERSUS, false, false, 0.7f, 0.0f},
      {"in the air", MODE_OF_PLAY_VERSUS, false, true, 0.2f, 0.3f},
      {"constrained", MODE_OF_PLAY_VERSUS, true, true, 0.0f, 0.0f},
      {"puzzle", MODE_OF_PLAY_PUZZLE, false, false, 0.0f, 0.0f},
      {"puzzle, in the air", MODE_OF_PLAY_PUZZLE, false, true, 0.0f, 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    mode_of_play = r.mode;
    record->f_constrained = r.constrained;
    obj->motion = r.airborne ? u8(obj->motion | RVOBJ_GRAVITY) : u8(obj->motion & ~RVOBJ_GRAVITY);
    exec_tick_ctr += GLOP_GAP_TICKS + 1;
    const std::vector<rvproc*> before = procs(PID_DROP_WATCHER);
    trigger_blood_glops(record, 1, obj, 6);
    glop_watch_rec* w = nullptr;
    for (rvproc* p : procs(PID_DROP_WATCHER))
      if (std::find(before.begin(), before.end(), p) == before.end())
        w = reinterpret_cast<glop_watch_rec*>(pdata_of_proc(p));
    ASSERT_TRUE(w);
    for (s32 g = 0; g < 3; ++g) {
      SCOPED_TRACE(g);
      rvobj* glop = reinterpret_cast<rvobj*>(item_check(&w->glops[g]));
      ASSERT_TRUE(glop);
      EXPECT_TRUE(glop->motion & RVOBJ_GRAVITY);
      EXPECT_EQ(glop->gravity, -0.002f);
      // It has made its first move: where it started is one step back.
      const RVVECTOR start = {glop->pos.x - glop->pos_vel.x, glop->pos.y - glop->pos_vel.y,
                              glop->pos.z - glop->pos_vel.z};
      EXPECT_NEAR(start.x, bone.x - r.back * at.x, 1e-5f);
      EXPECT_NEAR(start.y, bone.y - r.back * at.y + r.up, 1e-5f);
      EXPECT_NEAR(start.z, bone.z - r.back * at.z, 1e-5f);
      EXPECT_LE(std::hypot(glop->pos_vel.x, glop->pos_vel.z), 0.05f * std::sqrt(2.0f));
    }
  }
  mode_of_play = saved_mode;
}

// Runs command n with the argument words; its result (R0).
u32 run_command(u32 n, std::initializer_list<u32> args) {
  static u32 words[10];
  u32 k = 0;
  words[k++] = u32(args.size());
  for (u32 a : args) words[k++] = a;
  current_args = words;
  static cmdscript state;
  cmdscript_clear(&state);
  state.reg[0] = 0xfeedu;
  active_cmdscript = &state;
  script_callable_function_table[n - 1].get()();
  active_cmdscript = nullptr;
  return state.reg[0];
}

// The commands reach the pools and particles with the script's references; a word that is no
// aligned address in console memory makes the command do nothing (result 0).
TEST_F(Blood, CommandsReadOnlyReferencesTheyMayUse) {
  fake_fx::add("blpuddle");
  fake_fx::add("bdexsw");
  start_decal_emitter_watcher();
  rvobj* obj = skeleton(0x7001, kTwoBones);
  rvpdata_plyr* record = fighter(0, obj);
  const u32 info = addr_to_word(&g_game_info.players[0]);
  const u32 bad[] = {addr_to_word(obj) + 2, 0xFFFFFFF0u};
  run_command(1460, {info, 1, 0});
  EXPECT_EQ(fake_fx::count("next", "blpuddle"), 1);
  EXPECT_EQ(run_command(1462, {1 << 3, 1, addr_to_word(record), addr_to_word(obj)}),
            fake_fx::effects["bdexsw"] | 0x10000u);
  for (u32 word : bad) {
    SCOPED_TRACE(word);
    fake_fx::calls.clear();
    run_command(1460, {word, 1, 0});
    run_command(1461, {info, word, BLD_BONE_SELF, 0});
    EXPECT_EQ(run_command(1462, {1 << 3, 1, addr_to_word(record), word}), 0u);
    run_command(1463, {1, 1, word, addr_to_word(obj)});
    run_command(1466, {word});
    EXPECT_TRUE(fake_fx::calls.empty()) << fake_fx::calls.front().what;
  }
}

// ---- Blood paths --------------------------------------------------------------------------------

TEST_F(Blood, TheFixtureItemGivesPolygonsNeighboursAndEdgePlanes) {
  const std::vector<u8> bytes = write_item(strip());
  rvobj* obj = skeleton(0x7001, kTwoBones);
  rvpdata_plyr* record = fighter(0, obj);
  plyr_obj_load_bld_data(record, obj, bytes.data(), u32(bytes.size()), "BLOODPATH");
  plyr_bld_data* block = plyr_bld_block(record);
  bld_poly* polys = bld_polys(block);
  ASSERT_TRUE(polys);
  ASSERT_EQ(block->poly_count, 4);
  const s32 bones[4] = {0, 0, 1, 1};
  const std::array<s32, 3> neighbours[4] = {{-1, 1, -1}, {0, 2, -1}, {-1, 3, 1}, {2, -1, -1}};
  for (s32 t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(polys[t].bone, bones[t]);
    EXPECT_EQ(
        (std::array<s32, 3>{polys[t].neighbour[0], polys[t].neighbour[1], polys[t].neighbour[2]}),
        neighbours[t]);
    RVVECTOR centre = {};
    for (const RVVECTOR& v : polys[t].v) v3_add_v3_scaled(&centre, &centre, &v, 1.0f / 3.0f);
    for (s32 k = 0; k < 3; ++k) {
      // Each edge plane holds its edge and has the triangle behind it.
      const auto& e = polys[t].edge[k];
      EXPECT_NEAR(v3_dot_v3(&e.normal, &polys[t].v[k]), e.dist, 1e-5f);
      EXPECT_NEAR(v3_dot_v3(&e.normal, &polys[t].v[(k + 1) % 3]), e.dist, 1e-5f);
      EXPECT_LT(v3_dot_v3(&e.normal, &centre), e.dist);
    }
  }
  // Vertices are kept relative to their bone's bind-pose origin.
  EXPECT_NEAR(polys[0].v[0].y, 0.2f, 1e-6f);
  EXPECT_NEAR(polys[3].v[2].y, 0.3f, 1e-6f);
  EXPECT_NEAR(polys[0].edge[0].normal.x, -0.70710677f, 1e-5f);
  EXPECT_EQ(polys[0].bone, 0);
  // Exit edges along path 0, none at its end; path 1 has one target.
  for (s32 u = 0; u < 4; ++u) EXPECT_EQ(bld_path_edge(block, 0, u), u < 3 ? 1 : -1);
  EXPECT_EQ(block->paths[1].target_count, 1);
  EXPECT_EQ(block->paths[2].target_count, 0);
  EXPECT_TRUE(obj_bone(obj, 1)->flags & RVBONE_CALC_WORLD);
  // A second fighter with the same item shares the parsed form; the bytes stay as they were.
  const std::vector<u8> before = bytes;
  rvobj* obj2 = skeleton(0x7002, kTwoBones);
  rvpdata_plyr* record2 = fighter(1, obj2);
  plyr_obj_load_bld_data(record2, obj2, bytes.data(), u32(bytes.size()), "BLOODPATH");
  EXPECT_EQ(plyr_bld_block(record2)->blob, block->blob);
  EXPECT_EQ(bld_blob_live_count(), 1);
  EXPECT_EQ(bytes, before);
  EXPECT_EQ(std::memcmp(bld_polys(plyr_bld_block(record2)), polys, 4 * sizeof(bld_poly)), 0);
}

TEST_F(Blood, CorruptItemsAreRefused) {
  const std::vector<u8> good = write_item(strip());
  const u32 toff = 64 + 6 * 16, poff = toff + 4 * 12;
  struct row {
    const char* what;
    std::vector<u8> bytes;
  };
  auto with = [&](u32 at, u32 value) {
    std::vector<u8> b = good;
    put_be(b, at, value);
    return b;
  };
  const row rows[] = {
      {"shorter than its header", std::vector<u8>(good.begin(), good.begin() + 40)},
      {"cut inside the triangles", std::vector<u8>(good.begin(), good.begin() + toff + 20)},
      {"cut inside the path records", std::vector<u8>(good.begin(), good.begin() + poff + 30)},
      {"cut before the last targets", std::vector<u8>(good.begin(), good.end() - 12)},
      {"a vertex count past the item", with(0, 1000)},
      {"a huge triangle count", with(8, 0x7FFFFFFF)},
      {"a vertex offset past the item", with(4, 0xFFFFFFF0)},
      {"a misaligned triangle offset", with(12, toff + 2)},
      {"a triangle naming vertex 6", with(toff + 4, 6)},
      {"a negative vertex index", with(toff, 0xFFFFFFFF)},
      {"a path record past the item", with(6 * 4, u32(good.size()))},
      {"a path naming triangle 4", with(poff + 10 * 28, 4)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const char* why = nullptr;
    EXPECT_EQ(bld_blob_parse(r.bytes.data(), u32(r.bytes.size()), &why), nullptr);
    EXPECT_NE(why, nullptr);
    rvobj* obj = skeleton(0x7001, kTwoBones);
    rvpdata_plyr* record = fighter(0, obj);
    plyr_obj_load_bld_data(record, obj, r.bytes.data(), u32(r.bytes.size()), "BLOODPATH");
    EXPECT_EQ(bld_polys(plyr_bld_block(record)), nullptr);
    EXPECT_EQ(procs(PID_FOOTPRINT).size(), 1u);  // the footprints come all the same
    destroy_rvpdata_plyr(record);
    g_game_info.players[0].pdata = nullptr;
    destroy_rvprocs_pid(PID_FOOTPRINT);
  }
  // A bone tag the fighter does not have, and no item at all.
  rvobj* obj = skeleton(0x7001, {{0x10, -1, {0.0f, 1.0f, 0.0f}}});
  rvpdata_plyr* record = fighter(0, obj);
  plyr_obj_load_bld_data(record, obj, good.data(), u32(good.size()), "BLOODPATH");
  EXPECT_EQ(bld_polys(plyr_bld_block(record)), nullptr);
  plyr_obj_load_bld_data(record, obj, nullptr, 0, "BLOODPATH");
  EXPECT_EQ(bld_polys(plyr_bld_block(record)), nullptr);
  plyr_bleed_mouth(record);  // nothing to bleed along
}

class Bleeding : public BloodTest {
 protected:
  void SetUp() override {
    BloodTest::SetUp();
    item_ = write_item(strip());
    bleed_init();
    bleed_startup();
  }
  rvpdata_plyr* bleeder(s32 n) {
    rvobj* obj = skeleton(0x7001 + n, kTwoBones);
    obj->ground_y = -10.0f;
    rvpdata_plyr* record = fighter(n, obj);
    plyr_obj_load_bld_data(record, obj, item_.data(), u32(item_.size()), "BLOODPATH");
    return record;
  }
  static s32 jobs() {
    rvproc* p = procs(PID_BLEED).front();
    s32 n = 0;
    for (rvptr* node = first_rvptr(&p->data_list); node; node = next_rvptr(node)) ++n;
    return n;
  }
  std::vector<u8> item_;
};

TEST_F(Bleeding, ASecondBleedWithin45TicksDoesNothing) {
  rvpdata_plyr* r = bleeder(0);
  plyr_bleed_large_ext(r, 0, r);
  EXPECT_EQ(jobs(), 10);
  exec_tick_ctr += 44;
  plyr_bleed_large_ext(r, 0, r);
  plyr_bleed_medium_cycle(r, 0);
  plyr_bleed_small_cycle_ext(r, 0, r);
  EXPECT_EQ(jobs(), 10);
  exec_tick_ctr += 2;
  plyr_bleed_small_cycle_ext(r, 0, r);
  EXPECT_EQ(jobs(), 14);
  game_settings.blood_level = 2;
  exec_tick_ctr += 50;
  plyr_bleed_small_cycle_ext(r, 0, r);
  EXPECT_EQ(jobs(), 14);
}

TEST_F(Bleeding, MediumPatternsCycleWhicheverFighterBleeds) {
  rvpdata_plyr* a = bleeder(0);
  rvpdata_plyr* b = bleeder(1);
  const s32 expected[] = {1, 2, 0, 1};
  rvpdata_plyr* order[] = {a, b, a, b};
  for (s32 i = 0; i < 4; ++i) {
    plyr_bleed_medium_cycle(order[i], 0);
    EXPECT_EQ(bleed_medium_pattern, expected[i]) << i;
    exec_tick_ctr += 23;
  }
  EXPECT_EQ(jobs(), 28);
  EXPECT_EQ(bleed_small_pattern, 0);
}

TEST_F(Bleeding, JobsFindTheLocationsPathTargets) {
  rvpdata_plyr* r = bleeder(0);
  rvobj* obj = reinterpret_cast<rvobj*>(item_check(&r->obj));
  // Location 3 takes bones 0 to 2: path 0 starts at its first triangle; the paths without
  // targets end their jobs.
  plyr_bleed_large_ext(r, 3, r);
  rvproc* bleed = procs(PID_BLEED).front();
  aproc = bleed;
  p_bleed();  // countdown 1 reaches 0 for path 0's job
  aproc = nullptr;
  pfx* effect = find_bld_effect(obj, 0, 0);
  ASSERT_TRUE(effect);
  bld_effect* fx = bld_effect_of(effect);
  EXPECT_EQ(fx->count, 1);
  EXPECT_EQ(fx->part[0].target, 0);
  EXPECT_EQ(fx->part[0].seq, 0);
  EXPECT_EQ(jobs(), 10);
}

TEST_F(Bleeding, ATrickleCrossesIntoTheNextBonesEffect) {
  rvpdata_plyr* r = bleeder(0);
  rvobj* obj = reinterpret_cast<rvobj*>(item_check(&r->obj));
  ASSERT_EQ(obj_spawn_bld(r, nullptr, 1, 1, 0, 0, 1, nullptr, 0, r), 1);
  pfx* first = find_bld_effect(obj, 0, 0);
  ASSERT_TRUE(first);
  pfx* second = nullptr;
  rvproc* pfx_bleed = procs(PID_PFX_BLEED).front();
  for (s32 tick = 0; tick < 400 && !second; ++tick) {
    aproc = pfx_bleed;
    p_pfx_bleed();
    aproc = nullptr;
    second = find_bld_effect(obj, 1, 0);
  }
  ASSERT_TRUE(second);
  bld_effect* fx = bld_effect_of(second);
  ASSERT_GE(fx->count, 1);
  EXPECT_EQ(fx->part[0].target, 2);
  EXPECT_EQ(fx->part[0].seq, 0);
  // It started where the head left the first bone: on triangle 2's side of the shared edge.
  const bld_poly& t2 = bld_polys(plyr_bld_block(r))[2];
  EXPECT_LT(v3_dot_v3(&t2.edge[2].normal, &fx->pos[0]), t2.edge[2].dist + 0.01f);
}

TEST_F(Bleeding, AHeadNearTheGroundDripsAndWakesTheFootprintsOnce) {
  fake_fx::add("bleedfall");
  rvpdata_plyr* r = bleeder(0);
  rvobj* obj = reinterpret_cast<rvobj*>(item_check(&r->obj));
  obj->ground_y = 5.0f;  // every point of the body lies within 0.2 of it
  rvproc* feet = procs(PID_FOOTPRINT).front();
  ASSERT_EQ(feet->entry.get(), p_foot_print_wait);
  obj_spawn_bld(r, nullptr, 1, 1, 0, 0, 0, nullptr, 0, r);
  rvproc* pfx_bleed = procs(PID_PFX_BLEED).front();
  for (s32 tick = 0; tick < 4; ++tick) {
    aproc = pfx_bleed;
    p_pfx_bleed();
    aproc = nullptr;
  }
  EXPECT_GE(fake_fx::count("find", "bleedfall"), 1);
  EXPECT_EQ(feet->entry.get(), p_foot_print);
  EXPECT_EQ(feet->sleep, 0.0f);
  feet->sleep = 17.0f;  // running: later drips leave it as it is
  obj_spawn_bld(r, nullptr, 1, 1, 0, 0, 0, nullptr, 0, r);
  for (s32 tick = 0; tick < 4; ++tick) {
    aproc = pfx_bleed;
    p_pfx_bleed();
    aproc = nullptr;
  }
  EXPECT_GE(fake_fx::count("find", "bleedfall"), 2);
  EXPECT_EQ(feet->sleep, 17.0f);
  EXPECT_EQ(procs(PID_FOOTPRINT), std::vector<rvproc*>{feet});
}

}  // namespace
