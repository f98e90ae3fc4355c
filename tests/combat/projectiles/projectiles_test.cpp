// projectiles_test.cpp -- projectiles thrown by player 1 at player 2 in the started program, each
// process stepped a pass at a time: the lifetime, contact and reactions, ducking, reflection,
// the floor, lodging counts, the ground trap and the upward attack. The thrower's script
// functions, and the sounds, are caught at link time (cmdscript_setup_execution, snd_req).

#include <gtest/gtest.h>

#include <vector>

#include "combat/hits/hits.h"
#include "combat/projectiles/projectiles.h"
#include "fight/collision/collision.h"
#include "kernel/script/rv_cmdscript.h"
#include "tests/combat/states/two_fighters.h"

namespace {

// A script function the thrower's runner started, with what the queries told it.
struct script_call {
  // The number handed to cmdscript_setup_execution. The other fields are asked for within that
  // same call, because the two player queries answer 3 once no runner is current.
  s32 function;
  s32 owner;   // get_projectile_script_plyr_num
  s32 target;  // get_projectile_his_plyr_num
  RVVECTOR pos;
};
// In the order they happened, so a test can check that a hit script ran before an end script.
// SetUp empties both lists for each test.
std::vector<script_call> calls;
std::vector<s32> sounds;

}  // namespace

// The name is the mangled symbol with the linker's wrap prefix, so a changed signature needs a
// changed name here. The queries have to run inside this call, while the runner is still the
// current process.
extern "C" void __wrap__Z25cmdscript_setup_executionP3cmoi(cmo*, s32 f) {
  script_call c{f, get_projectile_script_plyr_num(), get_projectile_his_plyr_num(), {}};
  get_projectile_script_last_pos(&c.pos);
  calls.push_back(c);
}
// Left empty so that a started function runs no commands; g_script can then stay blank.
extern "C" void __wrap__Z17cmdscript_executeP3cmo(cmo*) {}
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0;
}

namespace {

// Player 2's process does no work of its own, so the state and flags a test writes are not
// overwritten by a stance loop.
f32 parked() { return 1000.0f; }

constexpr s32 HIT = 30;  // a reaction of the shared script: a hit the victim takes
// The values only have to differ from one another, since the wrapper records the number without
// looking it up in a script.
constexpr s32 HIT_FN = 5, END_FN = 6, BLOCK_FN = 7, GROUND_FN = 8;
constexpr s32 HIT_SOUND = 101, BLOCK_SOUND = 102, DOWN_SOUND = 103;
alignas(8) cmo g_script;  // never run: the runners' calls are caught

class Projectiles : public TwoFighters {
 protected:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only; without this check the
    // code below would go on with fighters that may not exist.
    if (HasFatalFailure()) return;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    // With the floor at 0, the y values in the tests are heights above the floor.
    g_game_info.bgnd.ground_height = 0.0f;
    for (s32 n = 0; n < 2; ++n) {
      // Each record points at the opponent's process: record 0 gets proc[1] and record 1 gets
      // proc[0].
      item_set(&r[n]->his_proc, &proc[1 - n]->hdr);
      // A neutral multiplier keeps the expected losses simple: 0.25 damage costs 0.25 * 0.8 = 0.2
      // life and leaves 0.8.
      r[n]->damage_multiplier = 1.0f;
      r[n]->bgnd_reaction_override = -1;
      r[n]->own_attack_reaction = NO_REACTION;
      r[n]->collision_result = COLLISION_NONE;
      r[n]->script = &g_script;
      g_game_info.players[n].life = 1.0f;
      update_rvobj(obj[n]);  // the throw starts from the object's matrix
      g_game_info.players[n].obj = obj[n];
      g_game_info.players[n].pdata = r[n];
      // One body sphere at chest height, placed by the test (no bones carry it).
      init_player_collision(&g_game_info.players[n]);
      plyr_collision* c = plyr_collision_of(&g_game_info.players[n]);
      ASSERT_TRUE(c);
      c->body_count = 1;
      c->body[0].bone = nullptr;
      // Radius 0.3 plus the projectile's default 0.2 gives contact once the centres are 0.5 apart,
      // for a throw at the same height of 1.0.
      body(n, {obj[n]->pos.x, 1.0f, 0.0f}, 0.3f);
    }
    f_endstrike_was_done = 0;
    xfer_proc(proc[1], parked);
    // Emptied last, so that nothing started during the set-up is counted as a test's own call.
    calls.clear();
    sounds.clear();
  }

  // Writes the collision sphere alone; the fighter's object stays where it is. Tests may call it
  // again in mid-flight to bring the body into or out of reach.
  void body(s32 n, RVVECTOR centre, f32 radius) {
    col_shape& s = plyr_collision_of(&g_game_info.players[n])->body[0].world;
    s = {};
    s.kind = COL_SPHERE;
    s.sphere.center = centre;
    s.sphere.radius = radius;
  }

  // Player 1 throws from his object's position lifted by `height`, at `speed`, then `setup`.
  rvobj* launch(f32 height, f32 speed, const std::function<void()>& setup = {}) {
    rvobj* thrown = nullptr;
    // The set_active_projectile calls act on the projectile being set up, so `setup` has to run
    // between the start and active_projectile_setup_done. After that they change nothing, as the
    // last test shows. The returned object may be read only while projectile() still finds the
    // process.
    as_fighter(0, [&] {
      const RVVECTOR lift = {0.0f, height, 0.0f};
      thrown = start_projectile_from_plyr_bone(-1, nullptr, nullptr, &lift, speed, 360.0f);
      if (thrown && setup) setup();
      active_projectile_setup_done();
    });
    return thrown;
  }
  // Looks up by process id alone, so a test that throws again must first let the earlier
  // projectile end or destroy it.
  static rvproc* projectile() { return find_rvproc_pid(PID_PROJECTILE); }
  // Null once the process is gone. Fetch it again after a pass rather than keeping the pointer.
  static projectile_pdata* data() {
    rvproc* p = projectile();
    return p ? reinterpret_cast<projectile_pdata*>(pdata_of_proc(p)) : nullptr;
  }
  // Passes until the projectile's process ends (at most `limit`); the passes it took.
  s32 run_out(s32 limit) {
    s32 n = 0;
    while (projectile() && n < limit) {
      rvproc_dispatch();
      ++n;
    }
    return n;
  }
  // Often called with 1 after run_out, to give a script runner started in the projectile's last
  // turn its own turn before the recorded calls are checked.
  void passes(s32 n) {
    for (s32 i = 0; i < n; ++i) rvproc_dispatch();
  }
  static bool called(s32 f) {
    for (const script_call& c : calls)
      if (c.function == f) return true;
    return false;
  }
  static bool played(s32 id) {
    for (s32 s : sounds)
      if (s == id) return true;
    return false;
  }
  f32 life(s32 n) const { return g_game_info.players[n].life; }
};

TEST_F(Projectiles, ABareFrameProjectileLives241TurnsAndRunsItsEndScript) {
  rvobj* thrown = launch(1.0f, 0.0f, [] { set_active_projectile_end_script(END_FN); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->id, PROJECTILE_OBJECT_ID);
  EXPECT_EQ(proj_pdata, nullptr);
  ASSERT_TRUE(data());
  // Its first turn came in the pass of the throw.
  EXPECT_EQ(data()->ticks_left, 239.0f);
  EXPECT_EQ(data()->reaction, -1);
  EXPECT_FLOAT_EQ(data()->radius, 0.2f);
  EXPECT_EQ(data()->far_range, 100.0f);
  EXPECT_EQ(data()->target.his_pdata, r[1]);
  // The added 1 is the turn taken in the pass of the throw. The count goes from 240 to 239 in that
  // turn, reaches 0 in turn 240, and the projectile ends as it drops below 0 in turn 241.
  EXPECT_EQ(1 + run_out(1000), 241);
  passes(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, END_FN);
  EXPECT_EQ(calls[0].owner, 0);
  EXPECT_EQ(calls[0].target, 1);
  EXPECT_EQ(r[0]->projectile_word, 0);
  EXPECT_EQ(get_projectile_script_plyr_num(), 3);  // outside a runner
  EXPECT_EQ(get_projectile_his_plyr_num(), 3);
}

TEST_F(Projectiles, AStartFromABoneTheThrowerLacksThrowsNothing) {
  rvobj* thrown = nullptr;
  // Calls the start directly because launch passes bone -1, which asks for no bone. A failed start
  // must leave neither an active projectile nor a process behind.
  as_fighter(0, [&] {
    thrown = start_projectile_from_plyr_bone(58, nullptr, nullptr, nullptr, 0.1f, 30.0f);
    EXPECT_EQ(proj_pdata, nullptr);
  });
  EXPECT_EQ(thrown, nullptr);
  EXPECT_EQ(projectile(), nullptr);
}

TEST_F(Projectiles, AHitTakesLifeAndPlaysTheHitSound) {
  ASSERT_TRUE(launch(1.0f, 0.1f, [] {
    set_active_projectile_rx_info(HIT, 0.25f, BLOCK_STANDING);
    set_active_projectile_sound(0, HIT_SOUND, BLOCK_SOUND);
    set_active_projectile_hit_script(HIT_FN);
  }));
  rvproc_dispatch();
  EXPECT_EQ(r[0]->projectile_word, 1);  // on its way
  // Far fewer than the 240 ticks of the default lifetime, so it was the contact that ended it.
  EXPECT_LT(run_out(100), 100);
  passes(1);
  EXPECT_NEAR(life(1), 1.0f - 0.25f * 0.8f, 1e-6f);
  EXPECT_EQ(r[0]->collision_result, 1);
  EXPECT_EQ(r[0]->projectile_word, 0);
  EXPECT_TRUE(played(HIT_SOUND));
  EXPECT_FALSE(played(BLOCK_SOUND));
  EXPECT_TRUE(called(HIT_FN));
}

// With no reaction given, the field keeps its -1: the contact is still found and its script runs,
// but life, collision result and hit sound are left alone.
TEST_F(Projectiles, WithoutAReactionOnlyTheHitScriptRuns) {
  ASSERT_TRUE(launch(1.0f, 0.1f, [] {
    set_active_projectile_sound(0, HIT_SOUND, 0);
    set_active_projectile_hit_script(HIT_FN);
    set_active_projectile_end_script(END_FN);
  }));
  EXPECT_LT(run_out(100), 100);
  passes(1);
  EXPECT_EQ(life(1), 1.0f);
  EXPECT_EQ(r[0]->collision_result, COLLISION_NONE);
  EXPECT_FALSE(played(HIT_SOUND));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].function, HIT_FN);
  // The throw starts near x = -1 and the body is near x = 1, so contact begins at about 1 - 0.5 =
  // 0.5; the bound leaves one step of 0.1.
  EXPECT_GT(calls[0].pos.x, 0.4f);  // where it met him
  EXPECT_EQ(calls[1].function, END_FN);
}

TEST_F(Projectiles, DuckingTargetsArePassedOverUnlessTheProjectileCannotBeDucked) {
  struct row {
    s32 state;
    bool not_duckable;
    s32 requirement;
    bool hits;
  };
  // The first four rows are states that pass under a standing-block projectile. The next two show
  // what cancels that, the not-duckable flag or a ducking block requirement, and the last is a
  // plain standing target.
  for (row c : {row{0x101, false, BLOCK_STANDING, false}, row{0x302, false, BLOCK_STANDING, false},
                row{0x900, false, BLOCK_STANDING, false}, row{0x1300, false, BLOCK_STANDING, false},
                row{0x101, true, BLOCK_STANDING, true}, row{0x900, false, BLOCK_DUCKING, true},
                row{0, false, BLOCK_STANDING, true}}) {
    r[1]->state = c.state;
    // called() searches the whole list, so a hit left from the row before would count for this
    // one.
    calls.clear();
    ASSERT_TRUE(launch(1.0f, 0.1f, [&] {
      set_active_projectile_hit_script(HIT_FN);
      // The far range of 16 replaces the default 100, so that a miss ends by distance within 200
      // passes, before the 240-tick lifetime could end it.
      set_active_projectile_collision_info(0.2f, 0, 0.0f, 16.0f);
      if (c.not_duckable) set_active_projectile_not_duckable();
      // Reaction -1 sets the block requirement without hurting him, which leaves the hit script as
      // the sign of contact and the target undisturbed for the next row.
      set_active_projectile_rx_info(-1, 0.0f, c.requirement);
    }));
    EXPECT_LT(run_out(200), 200) << c.state;  // past him it ends beyond the far range
    passes(1);
    EXPECT_EQ(called(HIT_FN), c.hits) << std::hex << c.state << " " << c.not_duckable;
  }
}

TEST_F(Projectiles, AnInvulnerableTargetIsFlownPast) {
  r[1]->flags |= PLYR_NO_PROJECTILE_HITS;
  rvobj* thrown = launch(1.0f, 0.1f, [] {
    set_active_projectile_hit_script(HIT_FN);
    set_active_projectile_collision_info(0.2f, 0, 0.0f, 16.0f);
  });
  ASSERT_TRUE(thrown);
  bool passed_him = false;
  while (projectile()) {
    rvproc_dispatch();
    // The process may have ended in the pass just made, so it is looked up again before the object
    // is read.
    if (projectile() && thrown->pos.x > 1.0f) {
      passed_him = true;
      // The word drops to 0 once the projectile is behind him, although it is still flying.
      EXPECT_EQ(r[0]->projectile_word, 0);
    }
  }
  // Without this, the check inside the loop could pass by not being reached.
  EXPECT_TRUE(passed_him);
  EXPECT_FALSE(called(HIT_FN));
}

TEST_F(Projectiles, AReflectingTargetTurnsItBackOnTheThrowerWhoseScriptsStillRun) {
  r[1]->state = STATE_REFLECTING;
  rvobj* thrown = launch(1.0f, 0.1f, [] { set_active_projectile_hit_script(HIT_FN); });
  ASSERT_TRUE(thrown);
  while (projectile() && data()->target.his_pdata == r[1]) rvproc_dispatch();
  ASSERT_TRUE(data());
  EXPECT_EQ(data()->target.his_pdata, r[0]);
  EXPECT_EQ(data()->target.his_obj, obj[0]);
  // Turning back gives it a fresh lifetime of 300 instead of what was left of the first 240.
  EXPECT_EQ(data()->ticks_left, 300.0f);
  EXPECT_NEAR(thrown->pos_vel.x, -0.1f, 1e-3f);
  EXPECT_EQ(thrown->pos_vel.y, 0.0f);
  EXPECT_FALSE(called(HIT_FN));
  EXPECT_LT(run_out(100), 100);
  passes(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, HIT_FN);
  // Reflection changes the target but not the owner, so both queries name player 0.
  EXPECT_EQ(calls[0].owner, 0);   // the thrower's script
  EXPECT_EQ(calls[0].target, 0);  // on the thrower
}

TEST_F(Projectiles, BelowTheFloorMarginItEndsInFrontOfTheTarget) {
  rvobj* thrown = launch(1.0f, 0.0f, [] {
    // From height 1.0 at 0.1 a pass it is down in about 10 passes, having gone only about 0.2
    // forward, well short of the target.
    const RVVECTOR down = {0.02f, -0.1f, 0.0f};
    set_active_projectile_velocity(&down);
    set_active_projectile_sound(0, HIT_SOUND, 0);
    set_active_projectile_hit_gnd_script(GROUND_FN);
    set_active_projectile_hit_script(HIT_FN);
  });
  ASSERT_TRUE(thrown);
  EXPECT_LT(run_out(50), 12);
  passes(1);
  EXPECT_TRUE(called(GROUND_FN));
  EXPECT_FALSE(called(HIT_FN));
  // The hit sound serves for the floor as well, though nobody was hit.
  EXPECT_TRUE(played(HIT_SOUND));
}

TEST_F(Projectiles, AFourthLodgingGoesThroughAndALodgedOneLowersTheCountAtItsEnd) {
  // Static, so the captureless lambdas below can name it and its address stays good after they
  // return.
  static const projectile_impale_info info = {16, {}, 0, {}, {}};
  // Three is the most that can lodge: the next hit still lands, but the projectile flies on and
  // the count stays at 3.
  r[1]->lodged_projectiles = 3;
  ASSERT_TRUE(launch(1.0f, 0.1f, [] {
    set_active_projectile_rx_info(HIT, 0.1f, BLOCK_STANDING);
    set_active_projectile_impale_info(&info, nullptr);
    set_active_projectile_continue_thru_hit();
  }));
  while (projectile() && r[0]->collision_result != 1) rvproc_dispatch();
  // The collision result is set before the process has moved on, so one more pass is needed to see
  // its next entry.
  rvproc_dispatch();
  ASSERT_TRUE(projectile());
  EXPECT_EQ(projectile()->entry.get(), p_projectile_continue);
  EXPECT_EQ(r[1]->lodged_projectiles, 3);
  destroy_rvprocs_pid(PID_PROJECTILE);

  r[1]->lodged_projectiles = 2;
  // Cleared because the wait loop below stops at 1, which the first throw left behind.
  r[0]->collision_result = COLLISION_NONE;
  ASSERT_TRUE(launch(1.0f, 0.1f, [] {
    set_active_projectile_rx_info(HIT, 0.1f, BLOCK_STANDING);
    set_active_projectile_impale_info(&info, nullptr);
    set_active_projectile_max_ticks(30);
  }));
  while (projectile() && r[0]->collision_result != 1) rvproc_dispatch();
  rvproc_dispatch();
  ASSERT_TRUE(projectile());
  EXPECT_EQ(projectile()->entry.get(), p_projectile_impaled);
  EXPECT_EQ(r[1]->lodged_projectiles, 3);
  // The bare objects carry no bones to lodge on: it keeps the rest of its lifetime.
  EXPECT_LT(run_out(100), 30);
  EXPECT_EQ(r[1]->lodged_projectiles, 2);
}

TEST_F(Projectiles, AGroundTrapLandsOnTheFloorLiesThereAndHurtsOnce) {
  body(1, {1.0f, 0.2f, 3.0f}, 0.3f);  // out of the trap's reach at first
  rvobj* thrown = launch(1.0f, 0.1f, [] {
    set_active_projectile_rx_info(HIT, 0.25f, BLOCK_NONE);
    set_active_projectile_sound(0, HIT_SOUND, 0);
    set_active_projectile_hit_script(HIT_FN);
    set_active_projectile_target_ground(2.0f, 100.0f, 0.3f);
  });
  ASSERT_TRUE(thrown);
  EXPECT_LT(thrown->pos_vel.y, 0.0f);
  while (projectile() && projectile()->entry.get() == p_ground_target) {
    EXPECT_GE(thrown->pos.y, -0.1f);
    rvproc_dispatch();
  }
  ASSERT_TRUE(projectile());
  EXPECT_EQ(projectile()->entry.get(), p_ground_target_collide);
  EXPECT_LT(thrown->pos.y, 0.0f);  // no margin for the trap
  // It moves at most 0.1 a pass, so the step that crosses the floor cannot carry it deeper than
  // that.
  EXPECT_GT(thrown->pos.y, -0.1f);
  EXPECT_NEAR(thrown->pos.x, 1.0f, 0.1f);  // the floor point 2.0 ahead of the throw
  // Landing itself runs the hit script and sound, while the body is still out of reach and his
  // life untouched.
  EXPECT_TRUE(called(HIT_FN));
  EXPECT_TRUE(played(HIT_SOUND));
  const RVVECTOR landed = thrown->pos;
  passes(20);
  ASSERT_TRUE(projectile());
  EXPECT_EQ(thrown->pos.x, landed.x);  // lying still
  EXPECT_EQ(thrown->pos.y, landed.y);
  EXPECT_EQ(r[0]->projectile_word, 1);
  EXPECT_EQ(life(1), 1.0f);
  body(1, {1.0f, 0.2f, 0.0f}, 0.3f);
  // The trap strikes in the first pass after the body comes into reach and ends in the same pass,
  // so it cannot hurt twice.
  EXPECT_EQ(run_out(10), 1);
  EXPECT_NEAR(life(1), 1.0f - 0.25f * 0.8f, 1e-6f);
}

TEST_F(Projectiles, AnUntouchedTrapEndsAfterItsGroundLifetime) {
  body(1, {1.0f, 0.2f, 3.0f}, 0.3f);
  ASSERT_TRUE(launch(1.0f, 0.1f, [] {
    set_active_projectile_rx_info(HIT, 0.25f, BLOCK_NONE);
    set_active_projectile_target_ground(2.0f, 50.0f, 0.3f);
  }));
  s32 falling = 0;
  while (projectile() && projectile()->entry.get() == p_ground_target) {
    rvproc_dispatch();
    ++falling;
  }
  // 50 ticks on the floor, ending as the count goes below 0; the first came in the landing turn.
  EXPECT_EQ(1 + run_out(100), 51);
  EXPECT_GT(falling, 10);
  EXPECT_EQ(life(1), 1.0f);
}

TEST_F(Projectiles, AnUpwardAttackComesDownWithTheReversedVelocityAboveItsTarget) {
  rvobj* thrown = launch(1.0f, 0.0f, [] {
    const RVVECTOR up = {0.01f, 0.05f, 0.0f};
    set_active_projectile_velocity(&up);
    // Ten ticks at 0.05 lift it about 0.5, from 1.0 to roughly 1.5, which is why the top is
    // expected above 1.4.
    set_active_projectile_max_ticks(10);
    set_active_projectile_dn_sound(DOWN_SOUND);
    set_active_projectile_hit_gnd_script(GROUND_FN);
    const RVVECTOR target = {1.0f, 0.0f, 0.5f};
    set_active_projectile_upward_attack(&target);
  });
  ASSERT_TRUE(thrown);
  f32 height = 0.0f;
  while (projectile() && projectile()->entry.get() != p_projectile_downward) {
    // Read before the pass, so it holds the last height of the climb and not one from after the
    // change to the fall.
    height = thrown->pos.y;
    rvproc_dispatch();
  }
  ASSERT_TRUE(projectile());
  EXPECT_NEAR(thrown->pos.x, 1.0f, 0.011f);  // the object may have moved once since
  EXPECT_NEAR(thrown->pos.z, 0.5f, 1e-6f);
  EXPECT_GT(height, 1.4f);
  EXPECT_FLOAT_EQ(thrown->pos_vel.y, -0.05f);
  EXPECT_FLOAT_EQ(thrown->pos_vel.x, -0.01f);
  EXPECT_EQ(data()->ticks_left, 299.0f);  // its first fall came at once
  EXPECT_TRUE(played(DOWN_SOUND));
  EXPECT_LT(run_out(100), 100);
  passes(1);
  EXPECT_TRUE(called(GROUND_FN));
}

TEST_F(Projectiles, AnUpwardAttackEndsWhenTheFloorChangesLevel) {
  ASSERT_TRUE(launch(1.0f, 0.0f, [] {
    const RVVECTOR up = {0.0f, 0.05f, 0.0f};
    set_active_projectile_velocity(&up);
    set_active_projectile_max_ticks(5);
    set_active_projectile_hit_gnd_script(GROUND_FN);
    const RVVECTOR target = {1.0f, 0.0f, 0.0f};
    set_active_projectile_upward_attack(&target);
  }));
  while (projectile() && projectile()->entry.get() != p_projectile_downward) rvproc_dispatch();
  // Lowered during the fall: the projectile ends in the next pass without its ground script, as it
  // has not met the floor it was falling to.
  g_game_info.bgnd.ground_height = -2.0f;
  EXPECT_EQ(run_out(5), 1);
  passes(1);
  EXPECT_FALSE(called(GROUND_FN));
}

}  // namespace

namespace {

TEST_F(Projectiles, ATrackingLightFollowsTheProjectileAndEndsWithIt) {
  static light_def point = {};
  point.type = LIGHT_DEF_POINT;
  point.point.radius = 2.0f;
  rvobj* light = nullptr;
  rvobj* thrown = launch(1.0f, 0.1f, [&] {
    light = set_active_projectile_tracking_light(&point);
    set_active_projectile_collision_info(0.2f, 0, 0.0f, 4.0f);
  });
  ASSERT_TRUE(thrown);
  ASSERT_TRUE(light);
  // The item lets the test ask whether the light still exists after the projectile's end, without
  // reading an object that may be gone.
  item kept;
  item_set(&kept, as_rvhdr(light));
  passes(3);
  ASSERT_TRUE(item_check(&kept));
  EXPECT_NEAR(light->pos.x, thrown->pos.x, 0.11f);  // placed at the start of the tick
  EXPECT_EQ(light->pos.y, thrown->pos.y);
  r[1]->flags |= PLYR_NO_PROJECTILE_HITS;  // it flies on past him and ends beyond the far range
  EXPECT_LT(run_out(100), 100);
  passes(2);
  EXPECT_EQ(find_rvproc_pid(PID_PROJECTILE), nullptr);
  EXPECT_FALSE(item_check(&kept));
}

TEST_F(Projectiles, SetUpCallsWithoutAnActiveProjectileDoNothing) {
  ASSERT_TRUE(launch(1.0f, 0.0f));
  // A full copy taken with no pass in between, so any difference could come only from the calls
  // below.
  const projectile_pdata before = *data();
  set_active_projectile_rx_info(HIT, 1.0f, BLOCK_NONE);
  set_active_projectile_max_ticks(5);
  set_active_projectile_not_duckable();
  EXPECT_EQ(set_active_projectile_tracking_light(nullptr), nullptr);
  EXPECT_EQ(data()->reaction, before.reaction);
  EXPECT_EQ(data()->ticks_left, before.ticks_left);
  EXPECT_EQ(data()->flags_b, before.flags_b);
}

}  // namespace
