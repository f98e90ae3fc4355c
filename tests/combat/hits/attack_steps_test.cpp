// attack_steps_test.cpp -- the attack verbs between the two fighters of the sample stage: player
// 1 attacks from his own process, a frame a tick, with attack spheres large enough to reach player
// 2 whenever he stands within half a unit; the test steps the frames and decides, tick by tick,
// whether player 2 can be hit (his collision-disable word) and what state he is in. The reactions
// the blows send him into are bound to markers, so the test reads where his process was sent.

#include <gtest/gtest.h>

#include <functional>

#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/morph/morph.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

// Markers for the entries the test watches.
template <int N>
f32 marker() {
  return 1000.0f;
}
rvproc_entry* const kStumble = marker<1>;       // reaction 21's handler
rvproc_entry* const kBlockP3 = marker<2>;       // the block reaction of power 3
rvproc_entry* const kCounterCatch = marker<3>;  // reaction 190's handler
rvproc_entry* const kCounterCaught = marker<4>;
rvproc_entry* const kPushedAway = marker<5>;  // reaction 309's handler

constexpr s32 STUMBLE = 21;  // power 3, a C handler
constexpr s32 REGION = 10;   // both arms
constexpr f32 SIZE = 3.0f;   // spheres of about a third of a unit
constexpr f32 END = 10.0f;
constexpr f32 DAMAGE = 0.1f;

// What the attacker's verb left.
s32 result = -1;
s32 returned_at = -1;  // exec_tick_ctr when the verb returned
std::function<s32()> verb;

f32 p_attack() {
  result = verb();
  returned_at = exec_tick_ctr;
  return 1000.0f;
}

class Attacks : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.flags[0] |= GI0_FIGHTING;
    for (s32 n = 0; n < 2; ++n) {
      init_player_collision(&g_game_info.players[n]);
      ASSERT_TRUE(plyr_collision_of(&g_game_info.players[n]));
      record[n]->damage_multiplier = 1.0f;
      record[n]->bgnd_reaction_override = -1;
      record[n]->own_attack_reaction = NO_REACTION;
      record[n]->collision_result = COLLISION_NONE;
      g_game_info.players[n].life = 1.0f;
      item_set(&record[n]->his_proc, as_rvhdr(proc[1 - n]));
    }
    f_endstrike_was_done = 0;
    place_victim(0.3f);
    for (auto [name, entry] : kBound) reaction_handler_bind(name, entry);
    hits_services.j_counter_caught = kCounterCaught;
    result = returned_at = -1;
    play(0, move, 0.0f, 1.0f);
  }
  void TearDown() override {
    for (auto [name, entry] : kBound) reaction_handler_bind(name, nullptr);
    StanceTest::TearDown();
  }

  // Player 2 stands `distance` in front of player 1.
  void place_victim(f32 distance) {
    obj[0]->pos.x = -0.5f * distance;
    obj[1]->pos.x = 0.5f * distance;
  }
  // Player 1's process runs the verb from the next frame on.
  void attack(std::function<s32()> call) {
    verb = std::move(call);
    start(0, p_attack);
  }
  // One frame, the fighters' bones and collision nodes where their objects stand.
  void tick() {
    for (rvobj* o : obj) {
      update_rvobj(o);
      update_bone_hierarchy(o);
    }
    update_players_collision_nodes();
    frame();
  }
  void ticks(s32 n) {
    for (s32 i = 0; i < n; ++i) tick();
  }
  f32 life(s32 n) const { return g_game_info.players[n].life; }

  static constexpr std::pair<const char*, rvproc_entry*> kBound[] = {
      {"r_chest2_stumble", kStumble},
      {"r_block_hit_p3", kBlockP3},
      {"r_counter_catch_med", kCounterCatch},
      {"r_corner_repell_ani", kPushedAway}};
};

s32 abort_attack(s32 block = BLOCK_STANDING) {
  return ani_col_abort(REGION, STUMBLE, block, END, SIZE, 0.0f, DAMAGE);
}
s32 stepped_attack(s32 block = BLOCK_STANDING, s32 reaction = STUMBLE) {
  ani_to_frame_x_col(REGION, reaction, block, END, SIZE, 0.0f, DAMAGE);
  return 0;
}

// ---- ani_col_abort -----------------------------------------------------------------------------

TEST_F(Attacks, AbortConnectingOnItsThirdFrameReturnsOneAndStaysThere) {
  record[1]->collision_disable = 1;
  const s32 start = exec_tick_ctr;
  attack([] { return abort_attack(); });
  ticks(3);  // frames 1 and 2 tested without contact
  EXPECT_EQ(returned_at, -1);
  record[1]->collision_disable = 0;
  tick();  // frame 3 connects
  EXPECT_EQ(result, 1);
  EXPECT_EQ(returned_at - start, 4);  // three sleeps, returned in the fourth turn
  EXPECT_EQ(anim[0]->cur.frame, 3.0f);
  EXPECT_EQ(record[0]->collision_result, COLLISION_HIT);
  EXPECT_EQ(record[0]->attack_phase, ATTACK_PHASE_OVER);
  EXPECT_NEAR(life(1), 1.0f - 0.08f, 1e-6f);  // 0.1 x the standard 0.8
  EXPECT_EQ(where(1), kStumble);
  ticks(2);
  EXPECT_EQ(anim[0]->cur.frame, 3.0f);  // the attack is over: nothing steps it
}

TEST_F(Attacks, AbortOutOfReachMissesAtTheEndFrame) {
  place_victim(4.0f);
  attack([] { return abort_attack(); });
  ticks(12);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(anim[0]->cur.frame, END);
  EXPECT_EQ(record[0]->collision_result, COLLISION_MISSED);
  EXPECT_EQ(record[0]->attack_phase, ATTACK_PHASE_OVER);
  EXPECT_EQ(life(1), 1.0f);
}

TEST_F(Attacks, ABlockedBlowCostsTheBlockedShare) {
  hold(1, {ROW_R2});
  attack([] { return abort_attack(BLOCK_ANY); });
  ticks(2);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(record[0]->collision_result, COLLISION_BLOCKED);
  EXPECT_NEAR(life(1), 1.0f - 0.008f, 1e-6f);  // 0.1 x 0.1 blocked x 0.8
  EXPECT_EQ(where(1), kBlockP3);
}

TEST_F(Attacks, AnAttackAlreadyPastItsEndTestsOnceWithoutSleeping) {
  play(0, move, 20.0f, 1.0f);
  const s32 start = exec_tick_ctr;
  attack([] { return abort_attack(); });
  tick();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(returned_at - start, 1);
  EXPECT_EQ(anim[0]->cur.frame, 20.0f);
}

TEST_F(Attacks, AnOpponentWhoCannotBeHitIsMissed) {
  record[1]->collision_disable = 1;
  attack([] { return stepped_attack(); });
  ticks(12);
  EXPECT_EQ(record[0]->collision_result, COLLISION_MISSED);
  EXPECT_EQ(anim[0]->cur.frame, END);
  EXPECT_EQ(life(1), 1.0f);
}

// ---- ani_to_frame_x_col ------------------------------------------------------------------------

TEST_F(Attacks, SteppedAttackLandsOnceAndPlaysToItsEnd) {
  record[1]->collision_disable = 1;
  attack([] { return stepped_attack(); });
  ticks(3);
  record[1]->collision_disable = 0;
  tick();
  EXPECT_EQ(record[0]->collision_result, COLLISION_HIT);
  EXPECT_EQ(returned_at, -1);
  EXPECT_EQ(anim[0]->cur.frame, 4.0f);  // stepping on
  start(1, p_idle);                     // the victim out of his reaction: not tested again
  ticks(8);
  EXPECT_NE(returned_at, -1);
  EXPECT_EQ(anim[0]->cur.frame, END);
  EXPECT_EQ(record[1]->hit_count, 1);
  EXPECT_NEAR(life(1), 0.92f, 1e-6f);
  EXPECT_EQ(record[0]->own_attack_reaction, STUMBLE);
}

TEST_F(Attacks, SecondaryBitStopsTheSteppedAttackAtItsContact) {
  record[0]->secondary_state = SECONDARY_STOP_AT_CONTACT;
  record[1]->collision_disable = 1;
  attack([] { return stepped_attack(); });
  ticks(3);
  record[1]->collision_disable = 0;
  tick();
  EXPECT_NE(returned_at, -1);
  EXPECT_EQ(anim[0]->cur.frame, 3.0f);
  EXPECT_EQ(record[0]->collision_result, COLLISION_HIT);
}

TEST_F(Attacks, LowAndDuckingVictimsPassUnderByRequirement) {
  struct row {
    s32 block, his_state;
    bool tested;
  };
  const row rows[] = {
      {BLOCK_STANDING, STATE_CROUCH, false},
      {BLOCK_STANDING, STATE_CROUCHED, false},
      {BLOCK_STANDING, STATE_ATTACK_DOWN, false},
      {BLOCK_STANDING, STATE_DUCK_BLOCK_START, false},
      {BLOCK_ANY, STATE_DUCK_BLOCK, false},
      {BLOCK_ANY, STATE_DUCK_BLOCK_START, true},
      {BLOCK_STANDING_7, STATE_DUCK_BLOCK_START, false},
      {BLOCK_STANDING_7, STATE_CROUCHED, true},
      {BLOCK_NONE, STATE_CROUCHED, true},
      {BLOCK_DUCKING, STATE_PASSED_OVER, true},
  };
  for (const row& c : rows) {
    record[0]->collision_result = COLLISION_NONE;
    record[1]->state = c.his_state;
    start(1, p_idle);
    play(0, move, 0.0f, 1.0f);
    returned_at = -1;
    const s32 block = c.block;
    attack([block] { return stepped_attack(block); });
    ticks(12);
    EXPECT_NE(returned_at, -1);
    EXPECT_EQ(record[0]->collision_result, c.tested ? COLLISION_HIT : COLLISION_MISSED)
        << "requirement " << c.block << " against state 0x" << std::hex << c.his_state;
  }
}

TEST_F(Attacks, AThrowOfAJumpingOpponentMissesOnItsFirstFrame) {
  record[1]->state = STATE_JUMP_AIRBORNE;
  const s32 start = exec_tick_ctr;
  attack([] { return stepped_attack(BLOCK_THROW, REACTION_STEP_THROW); });
  tick();
  EXPECT_EQ(returned_at, -1);
  tick();
  EXPECT_EQ(returned_at - start, 2);
  EXPECT_EQ(record[0]->collision_result, COLLISION_MISSED);
  EXPECT_EQ(anim[0]->cur.frame, 1.0f);
}

TEST_F(Attacks, ThrowRulesByTheOpponentsAttackAndState) {
  struct row {
    const char* what;
    s32 his_state, his_phase, ticks_since_start;
    bool taken;
  };
  const row rows[] = {
      {"mid-attack", STATE_ATTACK, ATTACK_PHASE_RUNNING, 30, false},
      {"past his window", STATE_ATTACK, ATTACK_PHASE_OVER, 30, true},
      {"within 10 ticks of his start", STATE_ATTACK, ATTACK_PHASE_RUNNING, 8, true},
      {"in his own step throw", STATE_STEP_THROW, ATTACK_PHASE_RUNNING, 30, true},
      {"crouched", STATE_CROUCHED, 0, 30, false},
      {"in a hit reaction", STATE_HIT_GROUND, 0, 30, false},
      {"frozen", STATE_FROZEN, 0, 30, true},
      {"standing", STATE_STANCE, 0, 30, true},
  };
  for (const row& c : rows) {
    record[0]->collision_result = COLLISION_NONE;
    record[1]->state = c.his_state;
    record[1]->attack_phase = c.his_phase;
    // The attack starts in the next turn: its ticks since his start are counted from then.
    record[1]->attack_start_tick = game_tick_ctr + 1 - c.ticks_since_start;
    start(1, p_idle);
    play(0, move, 0.0f, 1.0f);
    returned_at = -1;
    attack([] { return stepped_attack(BLOCK_THROW, REACTION_STEP_THROW); });
    tick();
    tick();  // the first frame's test
    EXPECT_EQ(record[0]->collision_result, c.taken ? COLLISION_HIT : COLLISION_MISSED) << c.what;
    ticks(10);
  }
}

TEST_F(Attacks, TheCounterStanceCatchesAnUnarmedAttacker) {
  record[0]->state = STATE_ATTACK;
  record[1]->state = STATE_COUNTER_STANCE;
  attack([] { return abort_attack(); });
  ticks(2);
  EXPECT_EQ(where(1), kCounterCatch);
  EXPECT_EQ(where(0), kCounterCaught);
  EXPECT_EQ(returned_at, -1);  // the verb never returned
  EXPECT_EQ(record[0]->exit_words[0], REGION);
  EXPECT_EQ(life(1), 1.0f);
  // In his own step throw the attacker is not countered.
  record[0]->state = STATE_STEP_THROW;
  record[1]->state = STATE_COUNTER_STANCE;
  record[0]->collision_result = COLLISION_NONE;
  play(0, move, 0.0f, 1.0f);
  attack([] { return abort_attack(); });
  ticks(2);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(where(1), kStumble);
}

// ---- Single tests and the miss -----------------------------------------------------------------

TEST_F(Attacks, OneFrameTestsAndTheMissRegistration) {
  s32 near = -1, far = -1;
  attack([&] {
    near = collision_2(REGION, SIZE, 0.0f);
    return 0;
  });
  tick();
  place_victim(4.0f);
  attack([&] {
    far = collision_2(REGION, SIZE, 0.0f);
    return 0;
  });
  tick();
  EXPECT_EQ(near, 1);
  EXPECT_EQ(far, 0);
  EXPECT_EQ(record[0]->collision_result, COLLISION_NONE);  // no hit applied
  EXPECT_EQ(life(1), 1.0f);

  for (s32 pending_result : {COLLISION_NONE, COLLISION_DONT_CARE}) {
    record[0]->collision_result = pending_result;
    attack([] {
      check_to_register_miss();
      return 0;
    });
    tick();
    EXPECT_EQ(record[0]->collision_result, COLLISION_MISSED) << pending_result;
  }
  record[0]->collision_result = COLLISION_BLOCKED;
  attack([] {
    check_to_register_miss();
    return 0;
  });
  tick();
  EXPECT_EQ(record[0]->collision_result, COLLISION_BLOCKED);
}

// ---- Two-fighter animations --------------------------------------------------------------------

TEST_F(Attacks, TheAttackersAnimationTakesTheVictim) {
  record[1]->state = STATE_STANCE;
  attack([this] {
    two_player_animation(move, 0.75f);
    return 0;
  });
  tick();
  EXPECT_EQ(record[1]->state, STATE_HELD_VICTIM);
  EXPECT_EQ(where(1), p_idle);
  EXPECT_TRUE(item_check(&record[0]->held_opponent));
  EXPECT_EQ(as_rvobj(item_check(&record[1]->attached[PLYR_ATTACHED - 1])), obj[0]);
  EXPECT_EQ(anim[1]->weight_rate, -0.1f);  // his own animation fades out
  EXPECT_EQ(anim[0]->weight_rate, 0.1f);   // the attacker's in
  tick();
  EXPECT_EQ(anim[0]->cur.speed, 0.75f);
}

TEST_F(Attacks, TheBlendWithoutHisAnimationHoldsHimLoosely) {
  attack([this] {
    two_player_animation_blend(move, 0, 0, 0.5f, 12.0f);
    return 0;
  });
  tick();
  auto* matcher = reinterpret_cast<bone_matcher*>(item_check(&record[0]->held_opponent));
  ASSERT_TRUE(matcher);
  EXPECT_EQ(matcher->parent_share, 0.0f);
  EXPECT_EQ(matcher->approach_time, 0.0f);
  EXPECT_EQ(anim[0]->weight, 1.0f);
  EXPECT_EQ(anim[0]->cur.frame, 12.0f);
  EXPECT_EQ(anim[0]->cur.speed, 0.5f);
  EXPECT_NE(returned_at, -1);  // no sleep
}

TEST_F(Attacks, ReleaseAndPushAway) {
  attack([] {
    qov_too_close_repell();
    return 0;
  });
  tick();
  EXPECT_EQ(where(1), kPushedAway);  // 0.3 apart
  start(1, p_idle);
  place_victim(1.5f);
  attack([] {
    qov_too_close_repell();
    return 0;
  });
  tick();
  EXPECT_EQ(where(1), p_idle);

  attack([this] {
    two_player_animation(move, 1.0f);
    qov_release_other_player(STUMBLE);
    return 0;
  });
  ticks(2);
  EXPECT_FALSE(item_check(&record[0]->held_opponent));
  EXPECT_EQ(where(1), kStumble);
  EXPECT_FALSE(obj[1]->behaviour & RVOBJ_FACE_OPPONENT);
}

// ---- The pause of a blow in the air -------------------------------------------------------------

// What the attacker's object and animation held when the pause returned.
struct air_pause_seen {
  f32 frame, speed, gravity, vel_y;
  bool gravity_on, pulled_down;
};

TEST_F(Attacks, TheAirPauseHoldsTheAttackerOnlyAfterAContact) {
  constexpr f32 GRAVITY = -0.004f;
  const struct {
    const char* what;
    s32 result, ticks;
    f32 frame;
    bool paused;
    s32 took;  // the turn in which the verb returned
    f32 end_frame;
  } cases[] = {
      {"no contact: nothing", COLLISION_NONE, 4, 6.0f, false, 1, 2.0f},
      {"a contact plays to the frame over the ticks", COLLISION_HIT, 4, 6.0f, true, 5, 6.0f},
      {"a blocked one too", COLLISION_BLOCKED, 2, 4.0f, true, 3, 4.0f},
      {"a frame behind: the ticks slept", COLLISION_MISSED, 3, 1.0f, true, 4, 2.0f},
      {"no ticks: a sleep of none", COLLISION_HIT, 0, 6.0f, true, 2, 2.0f},
  };
  static s32 pause_ticks;
  static f32 pause_frame;
  static air_pause_seen seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    play(0, move, 2.0f, 0.5f);
    obj[0]->pos_vel = {0.1f, 0.2f, 0.0f};
    obj[0]->gravity = -0.02f;
    obj[0]->motion &= u8(~RVOBJ_GRAVITY);
    obj[0]->behaviour |= RVOBJ_PULL_DOWN;
    record[0]->collision_result = c.result;
    pause_ticks = c.ticks;
    pause_frame = c.frame;
    returned_at = -1;
    const s32 start_tick = exec_tick_ctr;
    attack([] {
      air_collision_pause(pause_ticks, pause_frame, GRAVITY);
      seen = {plyr_anim_pdata->cur.frame,
              plyr_anim_pdata->cur.speed,
              plyr_obj->gravity,
              plyr_obj->pos_vel.y,
              (plyr_obj->motion & RVOBJ_GRAVITY) != 0,
              (plyr_obj->behaviour & RVOBJ_PULL_DOWN) != 0};
      return 0;
    });
    ticks(c.took + 2);
    EXPECT_EQ(returned_at - start_tick, c.took);
    EXPECT_EQ(seen.frame, c.end_frame);
    EXPECT_EQ(seen.speed, 0.5f);
    EXPECT_EQ(seen.gravity, c.paused ? GRAVITY : -0.02f);
    EXPECT_EQ(seen.gravity_on, c.paused);
    EXPECT_EQ(seen.vel_y, c.paused ? 0.0f : 0.2f);
    EXPECT_EQ(seen.pulled_down, !c.paused);
  }
}

}  // namespace
