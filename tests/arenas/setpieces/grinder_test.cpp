// grinder_test.cpp -- the grinder arena: the record and its models, the level switches and their
// loops, the blood fall, and the grinder finisher with the flying body parts.

#include <cmath>

#include "combat/hits/hits.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "tests/arenas/setpieces/setpieces_fixture.h"

namespace {

// Plays the grinder arena against a recording world: the tests switch levels, run frames or call
// the update functions directly, then compare the record, the running processes, the sounds and
// the splats. The upper level has to come first, because it makes g_marrowmill_pdata, and a lower
// level without that record starts no blood fall. The finisher tests build on that state and add a
// victim, who reaches the finisher's process through globals. Where chance decides, a test scripts
// the random draws or overwrites a delay or timer, so that the frame counts can be worked out.
constexpr artid kArtD = 0x013F000B, kArtE = 0x00020006, kArtA = 0x013F000C;

class Grinder : public SetPieceTest {
 protected:
  static bool hidden(rvobj* o) { return o->frame_flags & RVOBJ_HIDDEN; }
  // Null when the model did not load, which is how the tests tell a missing model from a hidden
  // one. The record itself must exist before this is called.
  static rvobj* model(s32 m) { return as_rvobj(item_check(&g_marrowmill_pdata->model[m])); }
  static pebble* set(s32 s) {
    return reinterpret_cast<pebble*>(item_check(&g_marrowmill_pdata->set[s]));
  }
  // The user data is read as an array of gw_copy, one for each copy of the pebble, so an index
  // must stay below p->count.
  static gw_copy* copies(pebble* p) { return reinterpret_cast<gw_copy*>(p->user_data.get()); }
};

TEST_F(Grinder, TheFirstUpperLevelMakesTheRecordOnceWithItsModelsHidden) {
  bgnd_gw_level_1();
  ASSERT_NE(g_marrowmill_pdata, nullptr);
  marrowmill_pdata* first = g_marrowmill_pdata;
  for (s32 m = 0; m < GW_MODELS; ++m) {
    ASSERT_NE(model(m), nullptr) << m;
    EXPECT_TRUE(hidden(model(m))) << m;
    EXPECT_EQ(model(m)->light_flags, 4u);
  }
  for (s32 s = 0; s < GW_SETS; ++s) {
    ASSERT_NE(set(s), nullptr) << s;
    EXPECT_EQ(set(s)->count, GW_SET_COPIES[s]);
  }
  EXPECT_FALSE(is_sobj_hidden(sobj(40)));
  EXPECT_TRUE(is_sobj_hidden(sobj(30)));
  EXPECT_EQ(world.count(SND_GW_LEVEL_1), 1);
  // Taken before the second call to show that it keeps the same object, and read again at the end,
  // after the record is gone.
  rvobj* a = model(GW_MODEL_A);
  bgnd_gw_level_1();
  EXPECT_EQ(g_marrowmill_pdata, first);
  EXPECT_EQ(model(GW_MODEL_A), a);            // nothing loaded again
  EXPECT_EQ(world.count(SND_GW_LEVEL_1), 1);  // the loop still plays: not restarted
  // The record dies with the background object's clean-up list, and its models with it.
  destroy_list(&bg_->further_list);
  EXPECT_EQ(g_marrowmill_pdata, nullptr);
  // An instance of 0 marks the object as destroyed, so this shows that the record took its models
  // with it.
  EXPECT_EQ(rv_read_instance(&a->hdr), 0u);
}

// Each case runs the level functions in turn with models missing, so a step that used a missing
// model without checking would fail here.
TEST_F(Grinder, ModelsThatDoNotLoadAreSkippedEverywhere) {
  struct {
    std::vector<artid> failing;
    std::vector<s32> missing;
  } const cases[] = {{{kArtD, kArtE}, {GW_MODEL_D, GW_MODEL_E}}, {{kArtA}, {GW_MODEL_A}}};
  for (const auto& c : cases) {
    // Has to be set before the upper level, which loads the models as it makes the record.
    world.failing = c.failing;
    bgnd_gw_level_1();
    ASSERT_NE(g_marrowmill_pdata, nullptr);
    for (s32 m : c.missing) EXPECT_EQ(model(m), nullptr) << m;
    // The set depends on model A, so losing that one model loses the set too. Reading missing[0]
    // means a case must list at least one model.
    if (c.missing[0] == GW_MODEL_A) {
      EXPECT_EQ(set(GW_SET_1), nullptr);
    }
    bgnd_gw_level_2();
    gw_lower_level_pebble_hide();
    bgnd_gw_level_1();
    destroy_all_rvprocs();
    // The next case needs a new record: while one exists, the upper level keeps it and loads
    // nothing, so the next list of failing models would have no effect.
    destroy_list(&bg_->further_list);
    EXPECT_EQ(g_marrowmill_pdata, nullptr);
  }
}

TEST_F(Grinder, LevelsSwapTheLoopsWithoutRestartingOnesThatPlay) {
  bgnd_gw_level_1();
  // Copied because the lower level sets the field to 0 when it stops the loop, and the old handle
  // is still needed to ask whether it plays.
  const hsl_sound_handle upper = g_marrowmill_pdata->level_1_loop;
  EXPECT_TRUE(world.plays(upper));
  bgnd_gw_level_2();
  EXPECT_FALSE(world.plays(upper));
  EXPECT_EQ(g_marrowmill_pdata->level_1_loop, 0u);
  EXPECT_TRUE(world.plays(g_marrowmill_pdata->level_2_loop_a));
  EXPECT_TRUE(world.plays(g_marrowmill_pdata->level_2_loop_b));
  bgnd_gw_level_2();
  EXPECT_EQ(world.count(SND_GW_LEVEL_2A), 1);
  EXPECT_EQ(world.count(SND_GW_LEVEL_2B), 1);
  EXPECT_FALSE(hidden(model(GW_MODEL_A)));
  EXPECT_TRUE(hidden(model(GW_MODEL_D)));
  bgnd_gw_level_1();
  // Both lower loops have stopped and the upper one has started, which leaves a single sound.
  EXPECT_EQ(world.playing.size(), 1u);
  // The count is of starts, not of sounds still playing: one from the first visit and one from
  // this return.
  EXPECT_EQ(world.count(SND_GW_LEVEL_1), 2);
  EXPECT_TRUE(hidden(model(GW_MODEL_A)));
  // A lower loop that ended on its own is started again.
  bgnd_gw_level_2();
  // Ends the sounds while the record keeps their handles, so the next call has to ask whether a
  // handle still plays, not just whether it is set.
  world.playing.clear();
  bgnd_gw_level_2();
  // Three starts: the first visit, the return from the upper level, and the restart after the
  // sounds ended. The repeated call during the first visit added none.
  EXPECT_EQ(world.count(SND_GW_LEVEL_2A), 3);
}

TEST_F(Grinder, EachLowerLevelStartsABloodFallAndTheUpperLevelEndsThemAll) {
  bgnd_gw_level_2();  // no record yet: no blood fall
  EXPECT_EQ(procs_with_pid(PID_GW_BLOOD_FALL), 0);
  bgnd_gw_level_1();
  bgnd_gw_level_2();
  bgnd_gw_level_2();
  // Three calls of the lower level but two processes, since the first call came before there was a
  // record.
  EXPECT_EQ(procs_with_pid(PID_GW_BLOOD_FALL), 2);
  rvproc* fall = find_rvproc_pid(PID_GW_BLOOD_FALL);
  EXPECT_EQ(fall->priority, PRIORITY_GW_BLOOD_FALL);
  // Every copy starts in the column around the source.
  for (s32 s = 0; s < GW_SETS; ++s)
    for (s32 i = 0; i < set(s)->count; ++i) {
      const gw_copy& c = copies(set(s))[i];
      EXPECT_EQ(c.phase, 0);
      // The bounds are centred on the origin, so they rely on the source being there. With the
      // source at y 10, as in the spill test, the top is 10 + 9.15 = 19.15.
      EXPECT_LE(std::fabs(c.pos.y), 9.15f + 1e-4f);
      EXPECT_LE(std::hypot(c.pos.x, c.pos.z), 0.795f * 2.5f + 1e-4f);
    }
  run_frames(3);
  bgnd_gw_level_1();
  EXPECT_EQ(procs_with_pid(PID_GW_BLOOD_FALL), 0);
  EXPECT_TRUE(is_sobj_hidden(sobj(20)));
  EXPECT_TRUE(is_sobj_hidden(sobj(21)));
}

TEST_F(Grinder, AtMostThreeCopiesSpillAndEachBouncesThreeTimesBeforeLyingStill) {
  bgnd_gw_level_1();
  pebble* p = create_pebble_userdata(sobj(9), 6, sizeof(gw_copy));
  ASSERT_NE(p, nullptr);
  // Filled in by hand so that the update can be called directly, one call to a tick, with no
  // process running.
  gw_blood_fall_data d = {};
  d.source = {0.0f, 10.0f, 0.0f};
  d.accel = -0.001f;
  // Identical copies with identical draws: only the limit on spills can make their results differ.
  for (s32 i = 0; i < p->count; ++i)
    copies(p)[i] = {{0.2f, 0.5f, 0.3f}, {}, {0, -0.1f, 0}, {}, 0.0f, 0.0f, 0.0f, 0};
  // Every draw makes randu0(100) answer 99: each copy at the bottom asks to spill.
  std::vector<u16> all_99(RANDOM_SCRIPT_MAX, randu0_draw(100, 99));
  random_script(all_99.data(), RANDOM_SCRIPT_MAX);
  gw_update_blood_fall_pebbles(&d, p);
  EXPECT_EQ(d.spills, 3);
  s32 spilled = 0;
  for (s32 i = 0; i < p->count; ++i) {
    const gw_copy& c = copies(p)[i];
    if (c.phase == 2) {
      ++spilled;
      EXPECT_FLOAT_EQ(c.scale.x, 1.2f);
      EXPECT_FLOAT_EQ(c.timer, 3.0f);
    } else {
      EXPECT_EQ(c.phase, 0);  // the others start again at the top
      EXPECT_FLOAT_EQ(c.pos.y, 19.15f);
    }
  }
  EXPECT_EQ(spilled, 3);
  for (int t = 0; t < 400; ++t) gw_update_blood_fall_pebbles(&d, p);
  // The limit is on the total, not on a single update: 400 more updates with copies still falling
  // add no fourth spill.
  EXPECT_EQ(d.spills, 3);
  s32 still = 0;
  for (s32 i = 0; i < p->count; ++i) {
    const gw_copy& c = copies(p)[i];
    if (c.phase != 2) continue;
    ++still;
    EXPECT_FLOAT_EQ(c.pos.y, 0.15f);
    EXPECT_FLOAT_EQ(c.vel.x, 0.0f);
    EXPECT_FLOAT_EQ(c.spin, 0.0f);
  }
  EXPECT_EQ(still, 3);
  // Three spilled copies with three bounces each make nine splats. A copy that went on bouncing,
  // or a fourth spill, would add more.
  EXPECT_EQ(world.splats.size(), 9u);
  for (const splat_record& s : world.splats) {
    EXPECT_EQ(s.effect, "blsplat");
    EXPECT_FLOAT_EQ(s.at.y, 0.0f);
  }
}

TEST_F(Grinder, AFloatingCopyReturnsToTheColumnWhenItsTimeRunsOut) {
  bgnd_gw_level_1();
  pebble* p = create_pebble_userdata(sobj(9), 1, sizeof(gw_copy));
  gw_blood_fall_data d = {};
  d.source = {0.0f, 10.0f, 0.0f};
  d.accel = -0.001f;
  gw_copy& c = copies(p)[0];
  c.phase = 1;
  // With the source at y 10 the bounce height is 10 - 9.1 = 0.9, so a copy at y 0 that is falling
  // turns upward on the first update.
  c.pos = {1.0f, 0.0f, 0.0f};
  c.vel = {0.1f, -0.05f, 0.0f};
  // Two ticks: after the first update the copy still floats, and the second uses up the time and
  // sends it back to phase 0.
  c.timer = 2.0f;
  gw_update_blood_fall_pebbles(&d, p);
  EXPECT_EQ(c.phase, 1);
  EXPECT_FLOAT_EQ(c.vel.y, 0.02f);     // below src.y - 9.1 and falling: bounced
  EXPECT_FLOAT_EQ(c.vel.z, -0.0002f);  // the river carries it toward -z
  gw_update_blood_fall_pebbles(&d, p);
  EXPECT_EQ(c.phase, 0);
}

// ---- The grinder finisher ---------------------------------------------------------------------

struct victim_ctx {
  // Carries the victim from the fixture to p_victim, which as a process entry takes no arguments.
  rvpdata_plyr* record;
  rvobj* obj;
};
victim_ctx g_victim;

// The finisher finds its fighter in plyr_pdata and plyr_obj, so they are set inside the new
// process just before it is entered. Its result is passed on as the process's own.
f32 p_victim() {
  plyr_pdata = g_victim.record;
  plyr_obj = g_victim.obj;
  return p_gw_throw_plyr_in_grinder();
}

// Adds a victim as player index 1 to an arena already on the lower level, with the record made,
// the models shown and a blood fall running, as the finisher expects to find it.
class GrinderFinisher : public Grinder {
 protected:
  void SetUp() override {
    Grinder::SetUp();
    init_rvpdata_plyrs();
    // Sub-objects 1 and 2 stand at x 0 and x 2, both at z 0. The tests expect the victim on the
    // rollers at x 1, z 0, halfway between them.
    place(1, {0.0f, 5.0f, 0.0f});
    place(2, {2.0f, 5.0f, 0.0f});
    bgnd_gw_level_1();
    bgnd_gw_level_2();
    victim_ = get_rvpdata_plyr();
    ASSERT_NE(victim_, nullptr);
    // Must match the index used in g_game_info.players below, which is also the player number
    // expected in the life change.
    victim_->plyr_num = 1;
    obj_ = get_rvobj(RVOBJ_ID_PLAYER_2, make_clump({1}));
    insert_fgnd_rvobj(obj_);
    item_set(&victim_->obj, &obj_->hdr);
    g_game_info.players[1].pdata = victim_;
    g_game_info.players[1].obj = obj_;
    g_victim = {victim_, obj_};
  }
  // The player slot, the current-fighter globals and the record's link to its object are cleared
  // before the record is destroyed, so none of them is left pointing at it.
  void TearDown() override {
    g_game_info.players[1].pdata = nullptr;
    g_game_info.players[1].obj = nullptr;
    plyr_pdata = nullptr;
    plyr_obj = nullptr;
    item_clear(&victim_->obj);
    destroy_rvpdata_plyr(victim_);
    Grinder::TearDown();
  }
  // Returns void because ASSERT_NE leaves the function without a value.
  void start(RVVECTOR at) {
    obj_set_pos(obj_, &at);
    ASSERT_NE(create_rvproc(8, get_rvproc_bigstack(nullptr), RVOBJ_ID_PLAYER_2, p_victim, nullptr),
              nullptr);
  }
  // Frames until the move exits (at most `limit`).
  int until_exit(int limit) {
    int n = 0;
    while (world.exits == 0 && n < limit) {
      frame();
      ++n;
    }
    return n;
  }

  rvpdata_plyr* victim_ = nullptr;
  rvobj* obj_ = nullptr;
};

TEST_F(GrinderFinisher, IsBoundAsReaction229WithTheCommandsAndTheDamageTest) {
  setpieces_install();
  EXPECT_EQ(reaction_handler_entry(RH_p_gw_throw_plyr_in_grinder), p_gw_throw_plyr_in_grinder);
  EXPECT_EQ(hits_services.check_damage_valid_yq, check_damage_valid_yq);
  EXPECT_EQ(cmd_mode_services.deep_quarry_ani_to_point, deep_quarry_ani_to_point);
  for (u32 n : {686u, 822u, 823u, 824u, 825u, 942u, 968u, 969u, 1129u, 1130u, 1131u, 1132u, 1133u,
                1134u, 1140u, 1152u})
    EXPECT_TRUE(script_command_is_bound(n)) << n;
}

TEST_F(GrinderFinisher, AVictimBeyondTheRollersIsPlacedOnThemCrushedAndScattered) {
  start({4.0f, 0.0f, 3.0f});  // z beyond the target's 0
  run_frames(3);
  EXPECT_FLOAT_EQ(obj_->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(obj_->pos.z, 0.0f);
  EXPECT_EQ(g_game_info.endstrike_kind, GW_FINISHER_KIND);
  EXPECT_TRUE(g_game_info.flags[0] & GI0_ARENA_FINISHER);
  EXPECT_TRUE(victim_->flags & PLYR_HELD_BY_HAZARD);
  EXPECT_FALSE(obj_->behaviour & RVOBJ_TIGHTROPE);
  EXPECT_EQ(procs_with_pid(PID_GW_BLOOD_FALL), 0);
  EXPECT_EQ(world.count(326), 1);
  EXPECT_EQ(world.count(-3), 1);
  EXPECT_FALSE(world.plays(g_marrowmill_pdata->level_2_loop_b));  // the grinder's own loop stops
  // The pieces may not fly while the victim is still being crushed; their process is looked for
  // again after the crushes.
  EXPECT_EQ(find_rvproc_pid(PID_GW_BODY_PARTS), nullptr);
  // Two crushes of 80 ticks, 5 between them, and each crush's five ticks of blood bursts.
  const int crushes = until_exit(80 + 5 + 80 + 2 * 5);
  EXPECT_NEAR(crushes, 175, 2);
  EXPECT_EQ(world.count(327), 1);
  EXPECT_EQ(world.count(325), 1);
  EXPECT_EQ(world.count(328), 1);  // into the emptied slot
  EXPECT_TRUE(obj_->frame_flags & RVOBJ_HIDDEN);
  rvproc* parts = find_rvproc_pid(PID_GW_BODY_PARTS);
  ASSERT_NE(parts, nullptr);
  auto* d = reinterpret_cast<gw_body_parts_data*>(pdata_of_proc(parts));
  EXPECT_GE(d->delay, 29.0f);
  EXPECT_LE(d->delay, 90.0f);
  // The life is still untouched after the crushes. It goes in the last stage, as one change of -1
  // for player 1.
  EXPECT_TRUE(world.life_changes.empty());
  // Counts on from the end of the crushes, so the exit comes about 175 + 240 = 415 frames after
  // the first three.
  const int drain = until_exit(300);
  EXPECT_NEAR(drain, 240, 2);
  EXPECT_EQ(world.exits, 1);
  ASSERT_EQ(world.life_changes.size(), 1u);
  EXPECT_EQ(world.life_changes[0].first, 1);
  EXPECT_FLOAT_EQ(world.life_changes[0].second, -1.0f);
  EXPECT_TRUE(g_game_info.flags[0] & GI0_ARENA_FINISHER_DONE);
  EXPECT_FALSE(g_game_info.flags[0] & GI0_ARENA_FINISHER);
}

TEST_F(GrinderFinisher, AVictimInFrontIsCarriedIntoTheRollers) {
  start({1.0f, 0.0f, -3.0f});
  run_frames(2);
  EXPECT_NEAR(obj_->pos_vel.z, 0.16f, 1e-5f);
  EXPECT_NEAR(obj_->pos_vel.y, 0.2f / 3.0f, 1e-4f);
  int n = 0;
  // Sound 326 marks the arrival: the test above counts it as soon as the victim has been placed on
  // the rollers.
  while (world.count(326) == 0 && n < 60) {
    frame();
    ++n;
  }
  EXPECT_NEAR(n, 18, 2);  // 3 units at 0.16 a tick, stopping within 0.21
  EXPECT_FLOAT_EQ(obj_->pos.z, 0.0f);
  EXPECT_FLOAT_EQ(obj_->pos_vel.y, 0.0f);
}

TEST_F(GrinderFinisher, PiecesWaitThenChunksStickSlideAndDropIntoTheRiver) {
  destroy_rvprocs_pid(PID_GW_BLOOD_FALL);  // as the finisher does before the pieces fly
  gw_start_endstrike_body_parts(victim_);
  rvproc* parts = find_rvproc_pid(PID_GW_BODY_PARTS);
  ASSERT_NE(parts, nullptr);
  auto* d = reinterpret_cast<gw_body_parts_data*>(pdata_of_proc(parts));
  pebble* chunks = set(GW_SET_1);
  const RVVECTOR before = copies(chunks)[0].pos;
  // Replaces the random start delay, so that exactly five frames of waiting can be checked.
  d->delay = 5.0f;
  // With its own timer at 0, only the start delay can be holding this chunk.
  copies(chunks)[0].timer = 0.0f;
  run_frames(5);
  EXPECT_FLOAT_EQ(copies(chunks)[0].pos.z, before.z);  // the start delay holds every piece
  // Parks the other chunks, so that neither the scripted draw nor the splats counted below can be
  // theirs.
  for (s32 i = 1; i < chunks->count; ++i) copies(chunks)[i].timer = 1e6f;
  gw_copy& c = copies(chunks)[0];
  // Just short of the wall and moving toward it at 0.1 a tick, so the next frame reaches it. The
  // chunk is then held at 21.6 and its splat drawn at 21.65.
  c.pos = {0.0f, -15.0f, 21.64f};
  c.vel = {0.1f, 0.0f, 0.1f};
  c.phase = 0;
  const u16 stick = randu0_draw(10, 2);
  // A single draw that makes randu0(10) answer 2, set right before the frame so that nothing
  // earlier can use it up.
  random_script(&stick, 1);
  frame();
  EXPECT_EQ(c.phase, 2);
  EXPECT_FLOAT_EQ(c.pos.z, 21.6f);
  ASSERT_EQ(world.splats.size(), 1u);
  EXPECT_EQ(world.splats[0].effect, "gw_bloodsplat");
  EXPECT_FLOAT_EQ(world.splats[0].at.z, 21.65f);
  run_frames(90);
  EXPECT_EQ(world.splats.size(), 2u);  // a splat every 90 ticks while sliding
  run_frames(200);
  EXPECT_EQ(c.phase, 1);  // past -15.4: in the river
  EXPECT_GE(c.pos.y, -15.6f);
  // The head, one copy, hits the wall and falls slowly.
  pebble* head = set(GW_SET_3);
  EXPECT_EQ(head->count, 1);
  EXPECT_EQ(copies(head)[0].phase, 1);
}

TEST_F(GrinderFinisher, ASecondFinisherKeepsTheOneCopyHead) {
  for (int round = 0; round < 2; ++round) {
    // Without this reset the second until_exit would return at once on the first round's exit.
    world.exits = 0;
    start({1.0f, 0.0f, 0.5f});
    until_exit(600);
    ASSERT_EQ(world.exits, 1) << round;
    EXPECT_EQ(set(GW_SET_3)->count, 1);
    // After the second round this shows that the new pieces process took the place of the old one
    // instead of running beside it.
    EXPECT_EQ(procs_with_pid(PID_GW_BODY_PARTS), 1);
  }
}

TEST_F(GrinderFinisher, WholePiecesThatDidNotLoadAreSkipped) {
  // SetUp has already loaded the models, so the record is taken down and made again with the two
  // loads failing.
  destroy_all_rvprocs();
  destroy_list(&bg_->further_list);
  world.failing = {kArtD, kArtE};
  bgnd_gw_level_1();
  gw_start_endstrike_body_parts(victim_);
  rvproc* parts = find_rvproc_pid(PID_GW_BODY_PARTS);
  ASSERT_NE(parts, nullptr);
  // Lets the pieces go at once, so that the three frames really reach the missing models.
  reinterpret_cast<gw_body_parts_data*>(pdata_of_proc(parts))->delay = 0.0f;
  run_frames(3);
  EXPECT_NE(find_rvproc_pid(PID_GW_BODY_PARTS), nullptr);
}

TEST_F(GrinderFinisher, AWholePieceBouncesOffTheWallAndFloats) {
  rvobj* o = model(GW_MODEL_D);
  o->pos = {0.0f, 0.0f, 22.0f};
  o->pos_vel = {0.1f, 0.0f, 0.2f};
  o->ang_vel = {0.04f, 0.0f, 0.0f};
  obj_set_gravity(o, -0.003f);
  // One hit on the wall: z goes back from 22 to 21.65, speed along the wall falls from 0.1 to
  // 0.03, speed into it turns from 0.2 to -0.02, and the spin halves.
  gw_update_endstrike_body_part(o);
  EXPECT_FLOAT_EQ(o->pos.z, 21.65f);
  EXPECT_FLOAT_EQ(o->pos_vel.x, 0.03f);
  EXPECT_FLOAT_EQ(o->pos_vel.z, -0.02f);
  EXPECT_FLOAT_EQ(o->ang_vel.x, 0.02f);
  // Below the river's floor of -15.6. The piece is lifted to it, sent upward and freed from
  // gravity, and the next step goes on with the same object in that state.
  o->pos.y = -15.7f;
  gw_update_endstrike_body_part(o);
  EXPECT_FALSE(o->motion & RVOBJ_GRAVITY);
  EXPECT_FLOAT_EQ(o->pos.y, -15.6f);
  EXPECT_GE(o->pos_vel.y, 0.03f);
  o->pos.y = -15.2f;
  o->pos_vel.y = 0.05f;
  gw_update_endstrike_body_part(o);
  EXPECT_FLOAT_EQ(o->pos_vel.y, -0.02f);  // above the band and rising: turned back
}

}  // namespace
