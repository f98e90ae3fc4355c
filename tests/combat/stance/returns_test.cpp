// returns_test.cpp -- the stance returns and the exits: the blend and lockouts the exit words
// give, the wait for a move's last frames, the snap of an animation that has (or, at speed 0,
// would never play) less than a frame left, the crouch chosen with down held, the in-x blends,
// where j_exit hands the fighter, the fixed exits and the landing of the animation process.

#include <algorithm>
#include <cmath>
#include <functional>

#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/script/script_functions.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

using StanceReturns = StanceTest;

// A verb run once in a fighter's process, which then idles.
std::function<void()> verb;
f32 p_run_verb() {
  std::function<void()> v = std::move(verb);
  verb = nullptr;
  if (v) v();
  return 1000.0f;
}

// Entries that mark where j_exit sent the fighter.
const char* went = nullptr;
f32 p_marked_finisher() {
  went = "finisher";
  return 1000.0f;
}
f32 p_marked_puzzle() {
  went = "puzzle";
  return 1000.0f;
}
f32 p_marked_computer() {
  went = "computer";
  return 1000.0f;
}

void exit_words(rvpdata_plyr* r, s32 blend, s32 lockout, s32 no_input, s32 no_block, s32 w3,
                s32 kind) {
  const u32 words[6] = {u32(blend), u32(lockout), u32(no_input), u32(no_block), u32(w3), u32(kind)};
  plyr_pdata = r;
  set_exit_params(words, false);
  plyr_pdata = nullptr;
}

TEST_F(StanceReturns, TheExitWordsGiveTheBlendFramesAndTheAttackLockout) {
  struct exit_case {
    f32 game_speed;
    s32 blend, lockout;
    f32 rate;           // 1 / the blend frames used
    s32 lockout_ticks;  // -1: none set
  };
  const exit_case cases[] = {
      {1.0f, 0, 0, 1.0f / 20, -1},
      {1.0f, 101, 1, 1.0f / 20, 2},
      {1.0f, 3, 61, 1.0f / 3, 2},
      {1.0f, 100, 60, 1.0f / 100, 60},
      // At 50 Hz a lockout of 30 ticks of 60 Hz lasts 25 frames.
      {1.2f, 20, 30, 1.0f / 20, 25},
  };
  for (const exit_case& c : cases) {
    set_game_speed(c.game_speed);
    play(0, move, 59.0f, 1.0f);  // one frame left: no wait
    record[0]->no_attack_until = 0;
    exit_words(record[0], c.blend, c.lockout, 0, 0, 0, EXIT_KIND_STANCE);
    start(0, j_exit_react);
    frame();
    const s32 tick = game_tick_ctr;
    const std::string what = std::to_string(c.blend) + ", " + std::to_string(c.lockout);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance) << what;
    EXPECT_NEAR(anim[0]->blend_rate, c.rate, 1e-6f) << what;
    EXPECT_EQ(record[0]->no_attack_until, c.lockout_ticks < 0 ? 0 : tick + c.lockout_ticks) << what;
    // The stance return posed the skeleton: j_exit sleeps a tick before the stance loop.
    EXPECT_EQ(where(0), j_exit) << what;
    frame();
    EXPECT_EQ(where(0), p_joy_loop) << what;
  }
}

TEST_F(StanceReturns, TheExitLockoutsBecomeTicksAndWordThreeFreesTheLaunchedOpponent) {
  play(0, move, 59.0f, 1.0f);
  record[1]->launched = 1;
  exit_words(record[0], 20, 0, 12, 8, 1, EXIT_KIND_STANCE);
  start(0, j_exit_6);
  frame();
  // The no-input lockout is waited out on the way back into stance.
  EXPECT_EQ(record[0]->no_input_until, game_tick_ctr + 12);
  EXPECT_EQ(record[0]->no_block_until[0], game_tick_ctr + 8);
  EXPECT_EQ(record[0]->no_block_until[1], 0);
  EXPECT_EQ(record[1]->launched, 0);

  // Against an airborne opponent hit at least once, the attack exit's lockout of 15 reads 6.
  for (const s32 hits : {1, 0}) {
    play(0, move, 59.0f, 1.0f);
    record[1]->state = STATE_JUMP_AIRBORNE;
    record[1]->hit_count = hits;
    exit_words(record[0], 20, 15, 0, 0, 0, EXIT_KIND_STANCE);
    start(0, j_exit_6);
    frame();
    EXPECT_EQ(record[0]->no_attack_until, game_tick_ctr + (hits ? 6 : 15)) << hits;
  }
  // The reaction exit keeps it.
  play(0, move, 59.0f, 1.0f);
  record[1]->hit_count = 1;
  const u32 react_words[6] = {20, 15, 0, 0, 0, 0};
  plyr_pdata = record[0];
  set_exit_params(react_words, true);
  plyr_pdata = nullptr;
  start(0, j_exit_react);
  frame();
  EXPECT_EQ(record[0]->no_attack_until, game_tick_ctr + 15);
  record[1]->state = STATE_STANCE;

  // The reaction exit stores the launches' no-block word.
  play(0, move, 59.0f, 1.0f);
  const u32 words[6] = {20, 0, 0, 9, 0, 0};
  plyr_pdata = record[0];
  set_exit_params(words, true);
  plyr_pdata = nullptr;
  start(0, j_exit_react);
  frame();
  EXPECT_EQ(record[0]->no_block_until[1], game_tick_ctr + 9);
}

TEST_F(StanceReturns, FortyFramesLeftWithABlendOfTwentyWaitTwentyTicksThenPlayWhileBlending) {
  play(0, move, 20.0f, 1.0f);
  exit_words(record[0], 20, 0, 0, 0, 0, EXIT_KIND_STANCE);
  start(0, j_exit_6);
  s32 ticks = 0;
  while (anim[0]->cur.anim.get() == move && ticks < 100) {
    frame();
    ++ticks;
  }
  // The first tick starts the wait of 20 ticks; the stance return comes on the tick after it.
  EXPECT_EQ(ticks, 21);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  // The move's last 20 frames go on at speed 1.0 while the stance blends in over 20 ticks.
  EXPECT_EQ(anim[0]->prev.anim.get(), move);
  EXPECT_FLOAT_EQ(anim[0]->prev.speed, 1.0f);
  EXPECT_NEAR(anim[0]->blend_rate, 0.05f, 1e-6f);
  frame();
  EXPECT_EQ(where(0), p_joy_loop);
}

TEST_F(StanceReturns, LessThanAFrameLeftOrASpeedOfZeroSnapsToTheLastFrameAndSleepsATick) {
  struct snap_case {
    const char* what;
    f32 frame, speed;
  };
  const snap_case cases[] = {{"half a frame left", 59.5f, 1.0f}, {"speed 0", 10.0f, 0.0f}};
  for (const snap_case& c : cases) {
    play(0, move, c.frame, c.speed);
    exit_words(record[0], 20, 0, 0, 0, 0, EXIT_KIND_STANCE);
    start(0, j_exit_6);
    frame();
    EXPECT_EQ(anim[0]->cur.anim.get(), move) << c.what;
    EXPECT_EQ(anim[0]->cur.frame, 60.0f) << c.what;
    frame();
    EXPECT_EQ(anim[0]->cur.anim.get(), stance) << c.what;
    frame();
    EXPECT_EQ(where(0), p_joy_loop) << c.what;
  }
}

TEST_F(StanceReturns, TheDuckCounterChoosesTheStanceTheTurnedStanceOrNone) {
  struct kind_case {
    s32 kind;
    bool stance_now, turned;
  };
  const kind_case cases[] = {
      {EXIT_KIND_STANCE, true, false},
      {EXIT_KIND_BLEND_TURNED, true, true},
      {EXIT_KIND_GLITCH_TURNED, true, true},
      {7, false, false},
  };
  for (const kind_case& c : cases) {
    obj[0]->frame_flags &= u8(~RVOBJ_FLIPPED);
    play(0, move, 59.0f, 1.0f);
    exit_words(record[0], 10, 0, 0, 0, 0, c.kind);
    start(0, j_exit_6);
    frame();
    EXPECT_EQ(anim[0]->cur.anim.get() == stance, c.stance_now) << c.kind;
    EXPECT_EQ((obj[0]->frame_flags & RVOBJ_FLIPPED) != 0, c.turned) << c.kind;
    if (c.kind == EXIT_KIND_BLEND_TURNED) {
      EXPECT_NEAR(anim[0]->blend_rate, 0.1f, 1e-6f);
    }
  }
}

TEST_F(StanceReturns, DownHeldInACrouchingStateCrouchesInEveryStanceReturn) {
  struct return_case {
    const char* what;
    void (*run)(f32 rate);
    bool blends_stance;
  };
  const return_case cases[] = {
      {"blend_to_stance", [](f32 r) { blend_to_stance(r); }, true},
      {"glitch_to_stance", glitch_to_stance, false},
      {"blend_to_fstance", [](f32 r) { blend_to_fstance(r); }, true},
      {"glitch_to_fstance", glitch_to_fstance, false},
  };
  for (const return_case& c : cases) {
    for (const bool down : {true, false}) {
      for (const s32 state : {STATE_CROUCHED, STATE_ATTACK}) {
        hold(0, down ? std::initializer_list<s32>{ROW_DOWN} : std::initializer_list<s32>{});
        record[0]->state = state;
        play(0, move, 30.0f, 0.5f);
        verb = [&c] { c.run(0.25f); };
        start(0, p_run_verb);
        frame();
        const bool crouched = down && state == STATE_CROUCHED;
        const std::string what =
            std::string(c.what) + (down ? ", down" : "") + ", state " + std::to_string(state);
        EXPECT_EQ(anim[0]->cur.anim.get(), crouched ? crouch : stance) << what;
        // The crouch always blends; the stance blends in the blend forms only.
        if (crouched || c.blends_stance) {
          EXPECT_EQ(anim[0]->prev.anim.get(), move) << what;
          EXPECT_NEAR(anim[0]->blend_rate, 0.25f, 1e-6f) << what;
        }
        // The blend forms play the new animation at speed 1.0; the glitch forms keep the move's.
        EXPECT_FLOAT_EQ(anim[0]->cur.speed, c.blends_stance ? 1.0f : 0.5f) << what;
        EXPECT_TRUE(obj[0]->behaviour & RVOBJ_GROUNDED) << what;
      }
    }
  }
}

TEST_F(StanceReturns, TheInXBlendsClampScriptFloatOneToThreeFrames) {
  struct in_x_case {
    f32 float1, used;
  };
  const in_x_case cases[] = {{40.0f, 3.0f}, {2.0f, 3.0f}, {12.0f, 12.0f}, {30.0f, 30.0f}};
  for (const in_x_case& c : cases) {
    play(0, move, 56.0f, 1.0f);
    record[0]->script_floats[0] = c.float1;
    start(0, j_blend_to_stance_in_x);
    s32 ticks = 0;
    while (anim[0]->cur.anim.get() != stance && ticks < 10) {
      frame();
      ++ticks;
    }
    // Four frames left: to B = 3 before the last in a tick first, otherwise at once.
    EXPECT_EQ(ticks, c.used < 4.0f ? 2 : 1) << c.float1;
    EXPECT_EQ(record[0]->script_floats[0], c.used) << c.float1;
    EXPECT_NEAR(anim[0]->blend_rate, 1.0f / c.used, 1e-6f) << c.float1;
    // The rest of the move plays in B ticks.
    EXPECT_NEAR(anim[0]->prev.speed, std::min(4.0f, c.used) / c.used, 1e-6f) << c.float1;
    frame();
    EXPECT_EQ(where(0), p_joy_loop) << c.float1;
  }
  // More than B frames left: played by hand to B frames before the last, which then play at
  // frames left / B.
  play(0, move, 50.0f, 1.0f);
  record[0]->script_floats[0] = 4.0f;
  start(0, j_blend_to_fstance_in_x);
  frames(8);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  EXPECT_EQ(anim[0]->prev.anim.get(), move);
  EXPECT_TRUE(obj[0]->frame_flags & RVOBJ_FLIPPED);
}

TEST_F(StanceReturns, JExitGoesToTheFinisherThePuzzleTheComputerOrTheStanceLoopInThatOrder) {
  stance_services.x_advance_endstrike = p_marked_finisher;
  stance_services.p_plyr_pz_fighter_entry = p_marked_puzzle;
  stance_services.drone_entry = p_marked_computer;
  struct route_case {
    s32 finisher_style, window, mode, computer;
    const char* expected;  // null: the human stance loop
  };
  const route_case cases[] = {
      {0, 0, MODE_OF_PLAY_VERSUS, 0, nullptr},
      {0, 0, MODE_OF_PLAY_VERSUS, 1, "computer"},
      {0, 0, MODE_OF_PLAY_PUZZLE, 1, "puzzle"},
      {0, 0, MODE_OF_PLAY_PUZZLE, 0, "puzzle"},
      {1, 1, MODE_OF_PLAY_PUZZLE, 1, "finisher"},
      {1, 0, MODE_OF_PLAY_VERSUS, 0, nullptr},  // the window is closed
      {0, 1, MODE_OF_PLAY_VERSUS, 0, nullptr},  // no finisher style
  };
  for (const route_case& c : cases) {
    went = nullptr;
    record[0]->finisher_style = c.finisher_style;
    f_endstrike_available = c.window;
    set_mode_of_play(c.mode);
    record[0]->computer_controlled = c.computer;
    start(0, j_exit);
    frame();
    if (c.expected)
      EXPECT_STREQ(went, c.expected);
    else
      EXPECT_EQ(where(0), p_joy_loop);
  }
  f_endstrike_available = 0;
}

TEST_F(StanceReturns, TheFixedExitsPlayTheirAnimationsIntoTheStance) {
  anim_script* chamber = animation(12);
  const addr32<anim_script> saved[3] = {shared_ani[SHARED_ANI_CHAMBER],
                                        shared_ani[SHARED_ANI_CHAMBER_2],
                                        shared_ani[SHARED_ANI_REVERSE]};
  shared_ani[SHARED_ANI_CHAMBER] = chamber;
  shared_ani[SHARED_ANI_CHAMBER_2] = chamber;
  shared_ani[SHARED_ANI_REVERSE] = chamber;
  struct fixed_case {
    const char* what;
    rvproc_entry* exit;
    f32 frame, speed;
    s32 ticks;  // until the stance return
    anim_script* through;
  };
  const fixed_case cases[] = {
      // Ten frames before the last: 50 from 45.
      {"in 10", p_blend_to_stance_in_10, 45.0f, 1.0f, 5, move},
      // The blend and its tick, then frames 1 to 6 of the chamber.
      {"chamber", p_chamber_to_stance, 45.0f, 1.0f, 7, chamber},
      // The reverse to frame 11 (of 11), then its own ten frames before the last: none left.
      {"reverse", p_reverse_to_stance_in_10, 45.0f, 1.0f, 12, chamber},
      {"glitch", p_glitch_to_stance, 45.0f, 0.5f, 0, move},
      {"blend", j_exit_blend_stance, 45.0f, 1.0f, 0, move},
  };
  // A move steps its animation by hand: the animation process idles until the stance return.
  rvproc* animation_process = reinterpret_cast<rvproc*>(item_check(&record[0]->anim_proc));
  ASSERT_TRUE(animation_process);
  for (const fixed_case& c : cases) {
    play(0, move, c.frame, c.speed);
    xfer_proc(animation_process, p_anim_idle);
    start(0, c.exit);
    s32 ticks = 0;
    while (anim[0]->cur.anim.get() != stance && ticks < 50) {
      frame();
      ++ticks;
    }
    EXPECT_EQ(ticks - 1, c.ticks) << c.what;
    frame();
    EXPECT_EQ(where(0), p_joy_loop) << c.what;
    if (c.exit == p_glitch_to_stance)
      EXPECT_EQ(anim[0]->blend, 1.0f) << c.what;  // at once
    else
      EXPECT_EQ(anim[0]->prev.anim.get(), c.through) << c.what;
  }
  // The combo exit: script float 1's speed to script float 2's frame.
  play(0, move, 40.0f, 1.0f);
  xfer_proc(animation_process, p_anim_idle);
  record[0]->script_floats[0] = 2.0f;
  record[0]->script_floats[1] = 50.0f;
  start(0, p_comboexit_to_stance);
  frames(5);  // 42, 44, 46, 48, 50
  EXPECT_EQ(anim[0]->cur.anim.get(), move);
  EXPECT_EQ(anim[0]->cur.frame, 50.0f);
  EXPECT_EQ(anim[0]->cur.speed, 2.0f);
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  for (s32 i = 0; i < 3; ++i)
    shared_ani[i == 0   ? SHARED_ANI_CHAMBER
               : i == 1 ? SHARED_ANI_CHAMBER_2
                        : SHARED_ANI_REVERSE] = saved[i];
}

TEST_F(StanceReturns, TheLandingPlaysToTheLandFrameRestoresTheLastFrameAndBlendsIntoTheStance) {
  item_set(&anim[0]->fighter, as_rvhdr(record[0]));
  play(0, move, 10.0f, 1.0f);
  anim_set_hiframe(anim[0], 50.0f);
  set_anim_scratch_float(anim[0], ANIM_SCRATCH_LAND_FRAME, 40.0f);
  set_anim_scratch_float(anim[0], ANIM_SCRATCH_LAST_FRAME, 60.0f);
  record[0]->saved_anim.anim = move;
  rvproc* animation = reinterpret_cast<rvproc*>(item_check(&record[0]->anim_proc));
  ASSERT_TRUE(animation);
  xfer_proc(animation, aniproc_land);
  s32 ticks = 0;
  while (anim[0]->cur.anim.get() == move && ticks < 100) {
    frame();
    ++ticks;
  }
  EXPECT_EQ(ticks, 31);  // frames 11 to 40, then the blend
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  EXPECT_EQ(anim[0]->prev.high_frame, 60.0f);
  EXPECT_NEAR(anim[0]->blend_rate, 0.1f, 1e-6f);
  EXPECT_EQ(record[0]->saved_anim.anim.get(), nullptr);
  frame();
  EXPECT_EQ(animation->entry.get(), p_animate);
}

TEST_F(StanceReturns, TheScriptExitsAreBoundAndTheirParametersStored) {
  const char* const names[] = {"p_blend_to_stance_in_10",
                               "p_reverse_to_stance_in_10",
                               "p_blend_to_fstance_in_10",
                               "p_chamber_to_stance",
                               "p_chamber_to_stance_2",
                               "p_comboexit_to_stance",
                               "j_exit",
                               "j_blend_to_stance_in_x",
                               "j_blend_to_fstance_in_x"};
  rvproc_entry* const entries[] = {p_blend_to_stance_in_10,
                                   p_reverse_to_stance_in_10,
                                   p_blend_to_fstance_in_10,
                                   p_chamber_to_stance,
                                   p_chamber_to_stance_2,
                                   p_comboexit_to_stance,
                                   j_exit,
                                   j_blend_to_stance_in_x,
                                   j_blend_to_fstance_in_x};
  for (s32 i = 0; i < 9; ++i) {
    const s32 index = i < 7 ? i : i + 8;  // 0 to 6, 15 and 16
    EXPECT_STREQ(script_exit_names[index], names[i]);
    EXPECT_EQ(script_exit_table[index].get(), entries[i]) << names[i];
  }
  EXPECT_EQ(script_exit_j_exit_6.get(), j_exit_6);
  EXPECT_EQ(script_exit_j_exit_react.get(), j_exit_react);

  // Exit 21 goes into the dash back, or holds the stance a tick while it is not built.
  static bool dashed;
  dashed = false;
  stance_services.joy_dash_back = [] {
    dashed = true;
    return 1000.0f;
  };
  start(0, script_exit_table[21].get());
  frame();
  EXPECT_TRUE(dashed);
  stance_services.joy_dash_back = nullptr;
  start(0, script_exit_table[21].get());
  frame();
  EXPECT_EQ(where(0), p_joy_loop);

  plyr_pdata = record[0];
  set_exit_float_int(7.5f, 12);
  plyr_pdata = nullptr;
  EXPECT_EQ(record[0]->script_floats[0], 7.5f);
  EXPECT_EQ(record[0]->exit_words[0], 12);
}

}  // namespace
