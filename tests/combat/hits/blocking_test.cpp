// blocking_test.cpp -- the attack timing, the block and the flying attacks on the two fighters of
// the sample stage, with the block's and the flying attacks' shared animations replaced by held
// animations of known lengths: player 1 attacks, player 2 (a human on port 1) blocks; the test
// steps the frames and plays the attacker's published attacks by hand.

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

std::function<void()> action;
bool done = false;

f32 p_action() {
  action();
  done = true;
  return 1000.0f;
}

// The swings heard, each with the attacker's last voice tick at that moment.
std::vector<std::pair<s32, s32>> swings;
rvpdata_plyr* attacker = nullptr;

s32 word(s32 frame, s32 id) { return (frame << 16) | id; }

class Blocking : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.flags[0] |= GI0_FIGHTING;
    done = false;
    swings.clear();
    attacker = record[0];
    combat_cmds_services.whoosh_fx = [](s32 id) {
      swings.push_back({id, attacker->attack_info[ATTACK_INFO_VOICE_TICK]});
    };
    // Each animation its own, so the test can tell which one plays.
    for (s32 i : {SHARED_ANI_BLOCK_START, SHARED_ANI_BLOCK_HOLD, SHARED_ANI_DUCK_BLOCK_START,
                  SHARED_ANI_DUCK_BLOCK_HOLD, SHARED_ANI_FLYING_PUNCH, SHARED_ANI_FLYING_KICK,
                  SHARED_ANI_FLYING_KICK_BIG, SHARED_ANI_FLYING_LANDING})
      replace(i,
              animation(i == SHARED_ANI_BLOCK_START || i == SHARED_ANI_DUCK_BLOCK_START ? 10 : 30));
    for (s32 k = 0; k < 4; ++k) {
      replace(SHARED_ANI_BLOCK_IMPACT[k], animation(9));  // frames 0 to 8
      if (k) replace(SHARED_ANI_BLOCK_IMPACT_HOLD[k], animation(30));
    }
    for (s32 n = 0; n < 2; ++n) {
      record[n]->collision_result = COLLISION_NONE;
      record[n]->damage_multiplier = 1.0f;
      record[n]->own_attack_reaction = NO_REACTION;
    }
  }
  void TearDown() override {
    for (const auto& [i, anim] : saved_) shared_ani[i] = anim;
    action = nullptr;
    StanceTest::TearDown();
  }

  void replace(s32 i, anim_script* a) {
    saved_.push_back({i, shared_ani[i]});
    shared_ani[i] = a;
  }
  // Player n runs the action in his process; the frames until it returned (at most `limit`).
  s32 run(s32 n, std::function<void()> a, s32 limit = 200) {
    action = std::move(a);
    done = false;
    start(n, p_action);
    s32 ticks = 0;
    while (!done && ticks < limit) {
      frame();
      ++ticks;
    }
    return ticks;
  }
  // Player 1 publishes an attack ending `ticks` from the next frame.
  void his_attack(s32 ticks) {
    ++record[0]->attack_info[ATTACK_INFO_COUNTER];
    record[0]->attack_info[ATTACK_INFO_END_TICK] = exec_tick_ctr + 1 + ticks;
  }
  s32 frames_until(const std::function<bool()>& cond, s32 limit = 300) {
    for (s32 i = 0; i < limit; ++i) {
      if (cond()) return i;
      frame();
    }
    return limit;
  }

 private:
  std::vector<std::pair<s32, addr32<anim_script>>> saved_;
};

TEST_F(Blocking, TheAttackIsPublishedAndItsBlockRequirementSet) {
  run(0, [] {
    share_my_attack_info(10.0f, 0.75f);  // 13.33 + 0.5 ticks
    set_block_requirement(BLOCK_DUCKING_8);
  });
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_COUNTER], 1);
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_END_TICK], exec_tick_ctr + 13);
  EXPECT_EQ(record[0]->block_requirement, BLOCK_DUCKING_8);
  // A speed of 0 publishes an attack that ends now rather than dividing by it.
  run(0, [] { share_my_attack_info(10.0f, 0.0f); });
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_END_TICK], exec_tick_ctr);
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_COUNTER], 2);
}

// Voice and swing on one frame: the swing first. A second attack within 30 ticks has no voice; a
// frame of 0 names no event.
TEST_F(Blocking, TheSwingComesBeforeTheVoiceAndVoicesAreSpacedOut) {
  record[0]->attack_info[ATTACK_INFO_VOICE_TICK] = -1000;
  play(0, move, 0.0f, 1.0f);
  const auto attack = [](s32 voice, s32 swing) {
    return [voice, swing] {
      attack_to_frame_x(nullptr, voice, swing, ANIM_MODE_HOLD, 10.0f, 0.1f, 1.0f, 1.0f);
    };
  };
  const s32 first = exec_tick_ctr + 1;
  EXPECT_LT(run(0, attack(word(5, 1), word(5, 2))), 20);
  ASSERT_EQ(swings.size(), 1u);
  EXPECT_EQ(swings[0], (std::pair<s32, s32>{2, -1000}));  // no voice yet when the swing came
  const s32 voiced = record[0]->attack_info[ATTACK_INFO_VOICE_TICK];
  EXPECT_GT(voiced, first);
  EXPECT_EQ(record[0]->attack_phase, ATTACK_PHASE_RUNNING);
  EXPECT_EQ(record[0]->attack_start_tick, first);
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_END_TICK], first + 10);
  EXPECT_GE(anim[0]->cur.frame, 9.0f);

  play(0, move, 0.0f, 1.0f);
  run(0, attack(word(3, 1), word(6, 2)));
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_VOICE_TICK], voiced);  // within 30 ticks
  EXPECT_EQ(swings.size(), 2u);
  frames(31);
  play(0, move, 0.0f, 1.0f);
  run(0, attack(word(0, 1), word(0, 2)));
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_VOICE_TICK], voiced);
  EXPECT_EQ(swings.size(), 2u);
  play(0, move, 0.0f, 1.0f);
  run(0, attack(word(3, 1), word(12, 2)));  // the swing beyond frame x: only the voice
  EXPECT_GT(record[0]->attack_info[ATTACK_INFO_VOICE_TICK], voiced);
  EXPECT_EQ(swings.size(), 2u);
  EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_COUNTER], 4);
}

TEST_F(Blocking, TheBlockButtonStandsOrDucksByTheStick) {
  struct stick_case {
    std::vector<s32> rows;
    s32 state;
    rvproc_entry* loop;
  };
  const stick_case cases[] = {{{ROW_R2}, STATE_BLOCK, j_block_loop},
                              {{ROW_R2, ROW_DOWN}, STATE_DUCK_BLOCK, j_duck_block_loop}};
  for (const stick_case& c : cases) {
    SCOPED_TRACE(c.state);
    g_game_info.ports[1].held = 0;
    for (s32 row : c.rows) g_game_info.ports[1].held |= default_switch_map.rows[row].switch_bit;
    start(1, x_block);
    EXPECT_LT(frames_until([&] { return where(1) == c.loop; }), 30);
    frames(3);
    EXPECT_EQ(record[1]->state, c.state);
    EXPECT_EQ(where(1), c.loop);
    hold(1, {});
    EXPECT_LT(frames_until([&] { return where(1) != c.loop; }), 5);
    EXPECT_EQ(record[1]->state & ~STATE_CROUCHING, STATE_STANCE);
  }
}

f32 p_block_done() { return 1000.0f; }

// A computer blocker facing a low attack ducks unless it fakes; it holds the block for its
// minimum time, then the computer opponent takes over.
TEST_F(Blocking, AComputerBlockerDucksUnlessItFakesAndLetsGoAfterItsMinimumTime) {
  static s32 fake;
  hits_services.drone_ai_check_block_fakeout = [] { return fake; };
  hits_services.drone_ai_get_min_time_in_block = [] { return 20; };
  hits_services.drone_blocking_done = p_block_done;
  record[1]->computer_controlled = 1;
  record[0]->block_requirement = BLOCK_DUCKING;
  for (s32 f : {0, 1}) {
    SCOPED_TRACE(f);
    fake = f;
    record[1]->block_tally = 4;
    record[1]->block_loop_words[BLOCK_WORD_IN_A_ROW] = 3;
    start(1, x_block);
    rvproc_entry* loop = f ? j_block_loop : j_duck_block_loop;
    EXPECT_LT(frames_until([&] { return where(1) == loop; }), 30);
    EXPECT_EQ(record[1]->state, f ? STATE_BLOCK : STATE_DUCK_BLOCK);
    EXPECT_EQ(record[1]->block_tally, f ? 1 : 0);  // 4 - 10 held at 0, then the loop's count
    // Counted on only when the last block ended within 10 ticks: the second follows the first.
    EXPECT_EQ(record[1]->block_loop_words[BLOCK_WORD_IN_A_ROW], f ? 3 : 0);
    const s32 ticks = frames_until([&] { return where(1) == p_block_done; });
    EXPECT_GT(ticks, 5);
    EXPECT_LT(ticks, 25);
    EXPECT_EQ(record[1]->state, f ? STATE_BLOCK : STATE_CROUCHED);
    EXPECT_EQ(record[1]->block_loop_words[BLOCK_WORD_END_TICK], exec_tick_ctr);
    EXPECT_EQ(g_drone_faked_out, f);
  }
}

// Each blocked attack moves the block on by one state and plays that state's impact, timed to
// the attack but never faster than 1.0; the fourth plays 0xA00's impact again.
TEST_F(Blocking, ImpactsCycleAndFollowTheAttacksEnd) {
  hold(1, {ROW_R2});
  start(1, block_a_intro_glitch);
  frames(2);
  ASSERT_EQ(where(1), j_block_loop);
  ASSERT_EQ(record[1]->state, STATE_BLOCK);
  struct impact_case {
    s32 ticks_left;  // of the attack, when the impact's speed is set
    s32 state;
    s32 impact;  // index into the impacts by the state moved into
  };
  const impact_case cases[] = {{4, 0xA01, 1}, {16, 0xA02, 2}, {-3, 0xA03, 3}, {30, 0xA00, 0}};
  s32 n = 0;
  for (const impact_case& c : cases) {
    SCOPED_TRACE(c.state);
    his_attack(c.ticks_left + 2);  // seen at the second frame, the speed set at the third
    frames(3);
    EXPECT_EQ(record[1]->state, c.state);
    EXPECT_EQ(record[1]->block_loop_words[BLOCK_WORD_IN_A_ROW], ++n);
    EXPECT_EQ(anim[1]->cur.anim.get(), shared_ani[SHARED_ANI_BLOCK_IMPACT[c.impact]].get());
    const f32 left = 8.0f - anim[1]->cur.frame;
    const f32 speed = anim[1]->cur.speed;
    if (c.ticks_left > 0 && left / f32(c.ticks_left) < 1.0f)
      EXPECT_NEAR(speed, left / f32(c.ticks_left), 0.07f);
    else
      EXPECT_FLOAT_EQ(speed, 1.0f);  // 8 frames in 4 ticks would be 2.0
    EXPECT_LT(frames_until([&] {
                return anim[1]->cur.anim.get() !=
                       shared_ani[SHARED_ANI_BLOCK_IMPACT[c.impact]].get();
              }),
              40);
    EXPECT_EQ(where(1), j_block_loop);
  }
}

// An early flying attack against an opponent in a hit reaction is played as the late one: its
// published length is the late form's.
TEST_F(Blocking, AnEarlyFlyingPunchAgainstAnAirborneVictimIsTheLateOne) {
  struct early_case {
    s32 his_state;
    s32 length;  // ticks to the published end
  };
  for (const early_case c : {early_case{STATE_STANCE, 16}, early_case{STATE_LAUNCHED, 9}}) {
    SCOPED_TRACE(c.his_state);
    record[1]->state = c.his_state;
    obj[0]->pos.y = g_game_info.bgnd.ground_height + 4.0f;
    obj[0]->pos_vel = {0.0f, 0.0f, 0.0f};
    obj[0]->motion |= RVOBJ_GRAVITY;
    obj[0]->gravity = -0.007f;
    start(0, j_flying_punch_early);
    frame();
    EXPECT_EQ(record[0]->attack_info[ATTACK_INFO_END_TICK] - exec_tick_ctr, c.length);
    EXPECT_EQ(record[0]->state, STATE_FLYING_ATTACK);
    EXPECT_EQ(record[0]->own_attack_reaction, 0x2b);
    // He falls, lands and goes back to his stance.
    EXPECT_LT(frames_until([&] { return record[0]->state == STATE_STANCE; }), 200);
    EXPECT_EQ(obj[0]->gravity, 0.0f);
    frames(30);
  }
}

}  // namespace
