// jumps_test.cpp -- the jumps on two fighters: the early flying attacks a press during the launch
// asks for, the close boost, the flight's time counted by the game speed, the jump away and the
// shared landing; the flight time of a launch without gravity; the script's step forward, the
// wall dodge by chest side and the rollups.

#include <bit>
#include <string>
#include <vector>

#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

// The continuations the moves went into, by name, and whether a jump came back.
std::vector<std::string> marks;
bool landed;

template <const char* Name>
f32 p_mark() {
  marks.push_back(Name);
  return 1000.0f;
}
constexpr char kKick1[] = "kick 1", kKick2[] = "kick 2", kPunch[] = "punch";

f32 p_jump_towards() {
  jump_towards_opponent();
  landed = true;
  return 1000.0f;
}
f32 p_jump_away() {
  jump_away_opponent();
  landed = true;
  return 1000.0f;
}
f32 p_jump_transition() {
  jump_towards_opponent_bgnd_transition();
  landed = true;
  return 1000.0f;
}
f32 p_forced_step() {
  forced_step_forward();
  landed = true;  // came back at once
  return 1000.0f;
}

class Jumps : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    marks.clear();
    landed = false;
    jump = animation(60);  // last frame 59
    roll = animation(50);  // last frame 49
    step = animation(40);
    ASSERT_TRUE(jump && roll && step);
    for (s32 i : {SHARED_ANI_JUMP_TOWARDS, SHARED_ANI_JUMP_AWAY, SHARED_ANI_WALL_DODGE,
                  SHARED_ANI_WALL_DODGE_OTHER_SIDE, SHARED_ANI_SEATED_ROLLUP,
                  SHARED_ANI_FRONT_ROLL_LEFT, SHARED_ANI_FRONT_ROLL_RIGHT,
                  SHARED_ANI_BACK_ROLL_LEFT, SHARED_ANI_BACK_ROLL_RIGHT, SHARED_ANI_FRONT_ROLLUP}) {
      saved_.push_back({i, shared_ani[i]});
      // Each its own animation, so the test can tell which one plays.
      shared_ani[i] =
          i == SHARED_ANI_JUMP_TOWARDS || i == SHARED_ANI_JUMP_AWAY ? jump : animation(50);
    }
    flying_kick_bound = stance_services.j_flying_kick2_early;
    stance_services.j_flying_kick1_early = p_mark<kKick1>;
    stance_services.j_flying_kick2_early = p_mark<kKick2>;
    stance_services.j_flying_punch_early = p_mark<kPunch>;
    for (s32 n = 0; n < 2; ++n) {
      style[n].anims[STYLE_ANIM_STEP_FORWARD] = step;
      record[n]->style_table = &table_;
      item_set(&anim[n]->fighter, as_rvhdr(record[n]));  // the landing's animation process reads it
    }
  }
  void TearDown() override {
    for (const auto& [i, anim] : saved_) shared_ani[i] = anim;
    StanceTest::TearDown();
  }

  // The two fighters `apart` along x, facing each other.
  void stand_apart(f32 apart) {
    obj[0]->pos.x = -apart / 2;
    obj[1]->pos.x = apart / 2;
  }
  // Player n back on the ground in his stance where he started, his animation process idle.
  void stop_and_ground(s32 n) {
    obj[n]->pos = {n == 0 ? -1.0f : 1.0f, obj[n]->pos.y, 0.0f};
    obj[n]->pos_vel = {0.0f, 0.0f, 0.0f};
    obj[n]->gravity = 0.0f;
    obj[n]->motion &= u8(~RVOBJ_GRAVITY);
    obj[n]->ang.y = n == 0 ? RV_PI / 2 : -RV_PI / 2;
    obj[n]->frame_flags &= u8(~RVOBJ_FLIPPED);
    record[n]->state = STATE_STANCE;
    xfer_proc(reinterpret_cast<rvproc*>(item_check(&anim[n]->process)), p_anim_idle);
    set_anim_script(anim[n], stance, ANIM_ROOT_WEIGHTED);
    anim[n]->cur.speed = 1.0f;
  }
  // Frames until player 1's jump came back (or his process left it), at most `limit`.
  s32 until_landed(s32 limit = 400) {
    s32 n = 0;
    while (!landed && marks.empty() && n < limit) {
      frame();
      ++n;
    }
    return n;
  }
  // Frames until player 1's process runs `entry`, at most `limit`.
  s32 until(rvproc_entry* entry, s32 limit = 300) {
    s32 n = 0;
    while (where(0) != entry && n < limit) {
      frame();
      ++n;
    }
    return n;
  }
  // Frames until player 1's state is `state`, at most `limit`.
  s32 until_state(s32 state, s32 limit = 60) {
    s32 n = 0;
    while (record[0]->state != state && n < limit) {
      frame();
      ++n;
    }
    return n;
  }

  rvproc_entry* flying_kick_bound = nullptr;  // what the game has in the table
  anim_script* jump = nullptr;
  anim_script* roll = nullptr;
  anim_script* step = nullptr;
  style_table_row table_ = {};

 private:
  std::vector<std::pair<s32, addr32<anim_script>>> saved_;
};

TEST_F(Jumps, APressDuringTheLaunchLeadsToTheEarlyFlyingAttack) {
  struct press_case {
    s32 character;
    s32 pressed;  // the state the attack buttons leave, 0 for none
    const char* attack;
  };
  const press_case cases[] = {
      {CHAR_BIG_1, STATE_JUMP_KICK_EARLY, kKick1}, {CHAR_BIG_2, STATE_JUMP_KICK_EARLY, kKick1},
      {5, STATE_JUMP_KICK_EARLY, kKick2},          {CHAR_BIG_1, STATE_JUMP_PUNCH_EARLY, kPunch},
      {5, STATE_JUMP_PUNCH_EARLY, kPunch},         {5, 0, nullptr},
  };
  for (const press_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.character << " " << c.pressed);
    marks.clear();
    landed = false;
    record[0]->character = c.character;
    start(0, p_jump_towards);
    frames(2);
    ASSERT_EQ(record[0]->state, STATE_JUMP_LAUNCH);
    EXPECT_EQ(anim[0]->cur.anim.get(), jump);
    if (c.pressed) record[0]->state = c.pressed;
    until_landed();
    if (c.attack) {
      ASSERT_EQ(marks.size(), 1u);
      EXPECT_EQ(marks[0], c.attack);
      EXPECT_FALSE(landed);
      EXPECT_NE(obj[0]->motion & RVOBJ_GRAVITY, 0);  // taken over in the air
    } else {
      EXPECT_TRUE(landed);
      EXPECT_TRUE(marks.empty());
    }
    stop_and_ground(0);
  }
}

// The early kick that the game binds lets the fighter fall back to the ground and return to the
// stance loop in his stance.
TEST_F(Jumps, TheEarlyFlyingKickLandsInTheStance) {
  ASSERT_TRUE(flying_kick_bound);
  stance_services.j_flying_kick2_early = flying_kick_bound;
  record[0]->character = 5;  // not a big character: the second kick
  start(0, p_jump_towards);
  frames(2);
  record[0]->state = STATE_JUMP_KICK_EARLY;
  EXPECT_LT(until(p_joy_loop), 300);
  EXPECT_FALSE(landed);
  EXPECT_EQ(obj[0]->motion & RVOBJ_GRAVITY, 0);
  EXPECT_EQ(obj[0]->gravity, 0.0f);
  frames(20);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
}

TEST_F(Jumps, TheCloseBoostOnlyAgainstAGroundedOpponentCloserThanOnePointFive) {
  struct boost_case {
    f32 apart;
    bool he_airborne;
    bool boosted;
  };
  const boost_case cases[] = {
      {1.4f, false, true}, {1.5f, false, false}, {1.4f, true, false}, {2.0f, false, false}};
  for (const boost_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.apart << " " << c.he_airborne);
    landed = false;
    stand_apart(c.apart);
    record[1]->state = c.he_airborne ? STATE_JUMP_AIRBORNE : STATE_STANCE;
    obj[0]->behaviour |= RVOBJ_FACE_OPPONENT;
    start(0, p_jump_towards);
    ASSERT_LT(until_state(STATE_JUMP_AIRBORNE), 60);
    // The gravity stays as the launch left it through the flight.
    EXPECT_FLOAT_EQ(obj[0]->gravity, c.boosted ? -0.007f * 1.1f : -0.007f);
    EXPECT_EQ((obj[0]->behaviour & RVOBJ_FACE_OPPONENT) == 0, c.boosted);
    until_landed();
    EXPECT_TRUE(landed);
    record[1]->state = STATE_STANCE;
    stop_and_ground(0);
  }
}

TEST_F(Jumps, TheFlightLastsTwiceTheRiseCountedByTheGameSpeed) {
  struct flight_case {
    f32 apart;
    f32 game_speed;
    s32 frames;      // from the take-off to the landing
    f32 anim_speed;  // 18 frames over the flight
  };
  // Without the boost t = 2 x 0.11 / 0.007 = 31.43 ticks: 31 sleeps after the take-off; with it
  // t = 2 x 0.143 / 0.0077 = 37.14. At half speed every sleep lasts two frames.
  const flight_case cases[] = {
      {2.0f, 1.0f, 31, 18.0f / 31.428571f},
      {2.0f, 0.5f, 62, 18.0f / 31.428571f},
      {1.4f, 1.0f, 37, 18.0f / 37.142857f},
  };
  for (const flight_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.apart << " " << c.game_speed);
    landed = false;
    stand_apart(c.apart);
    set_game_speed(c.game_speed);
    start(0, p_jump_towards);
    ASSERT_LT(until_state(STATE_JUMP_AIRBORNE, 120), 120);
    EXPECT_NEAR(anim[0]->cur.speed, c.anim_speed, 1e-4f);
    EXPECT_EQ(until_landed(), c.frames);
    EXPECT_EQ(proc[0]->flags & RVPROC_GAME_SPEED, 0u);  // the mark cleared after the flight
    reset_game_speed();
    stop_and_ground(0);
  }
}

TEST_F(Jumps, TheLandingStopsTheFighterAndHandsTheRestToTheAnimationProcess) {
  for (rvproc_entry* entry : {p_jump_towards, p_jump_away, p_jump_transition}) {
    landed = false;
    start(0, entry);
    ASSERT_LT(until_landed(), 400);
    ASSERT_TRUE(landed);
    EXPECT_EQ(obj[0]->gravity, 0.0f);
    EXPECT_EQ(obj[0]->motion & RVOBJ_GRAVITY, 0);
    EXPECT_EQ(obj[0]->pos_vel.x, 0.0f);
    EXPECT_EQ(obj[0]->pos_vel.y, 0.0f);
    EXPECT_EQ(obj[0]->pos_vel.z, 0.0f);
    EXPECT_NE(obj[0]->behaviour & RVOBJ_GROUNDED, 0);
    rvproc* animation_process = reinterpret_cast<rvproc*>(item_check(&anim[0]->process));
    EXPECT_EQ(animation_process->entry.get(), aniproc_land);
    EXPECT_EQ(anim_scratch_float(anim[0], ANIM_SCRATCH_LAND_FRAME), 49.0f);
    EXPECT_EQ(anim_scratch_float(anim[0], ANIM_SCRATCH_LAST_FRAME), 59.0f);
    frames(120);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);  // the animation process blended into stance
    stop_and_ground(0);
  }
}

TEST_F(Jumps, TheJumpAwayFliesEighteenFramesBackFromTheOpponent) {
  start(0, p_jump_away);
  ASSERT_LT(until_state(STATE_JUMP_AWAY), 60);
  frame();
  EXPECT_EQ(anim[0]->cur.anim.get(), jump);
  EXPECT_NE(anim[0]->cur.flags & ANIM_MIRROR, 0u);
  EXPECT_GE(anim[0]->cur.frame, 8.0f);
  EXPECT_FLOAT_EQ(anim[0]->cur.speed, 18.0f / 40.0f);  // t = 2 x 0.07 / 0.0035
  EXPECT_FLOAT_EQ(obj[0]->gravity, -0.0035f);
  // Away from the opponent, who stands toward +x.
  EXPECT_LE(obj[0]->pos_vel.x, 0.0f);
  until_landed();
  EXPECT_TRUE(landed);
}

TEST_F(Jumps, AFlightWithoutGravityLastsOneTick) {
  struct ticks_case {
    f32 velocity_y, gravity, ticks;
  };
  const ticks_case cases[] = {
      {0.11f, -0.007f, 31.428571f}, {-0.11f, -0.007f, 31.428571f}, {0.07f, -0.0035f, 40.0f},
      {0.11f, 0.0f, 1.0f},          {0.0f, -0.007f, 1.0f},         {0.001f, -1.0f, 1.0f},
  };
  for (const ticks_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.velocity_y << " " << c.gravity);
    EXPECT_NEAR(flight_ticks(c.velocity_y, c.gravity), c.ticks, 1e-4f);
  }
  ASSERT_TRUE(become_plyr1_proc());
  setup_to_match_land_frame(0.07f, 0.0f, 18.0f);
  EXPECT_EQ(anim[0]->cur.speed, 18.0f);
  EXPECT_EQ(obj[0]->pos_vel.y, 0.07f);
  EXPECT_EQ(obj[0]->gravity, 0.0f);
  exit_plyr_proc();
}

TEST_F(Jumps, TheScriptsStepForwardStartsTheStepAndReturns) {
  reinterpret_cast<u32*>(&table_)[0x28 / 4] = std::bit_cast<u32>(1.25f);
  reinterpret_cast<u32*>(&table_)[0x2c / 4] = std::bit_cast<u32>(0.5f);
  obj[0]->ang.y = 0.0f;
  start(0, p_forced_step);
  frames(3);
  EXPECT_TRUE(landed);
  EXPECT_EQ(anim[0]->cur.anim.get(), step);
  EXPECT_EQ(anim[0]->cur.speed, 1.25f);
  EXPECT_EQ(anim[0]->cur.move_weight, 0.5f);
  EXPECT_FLOAT_EQ(obj[0]->ang.y, RV_PI / 2);  // faced the opponent at once
}

s32 roll_answer;  // the computer's roll test

TEST_F(Jumps, TheWallDodgeTakesItsSideFromTheStickAndTheChest) {
  struct dodge_case {
    s32 choice;  // 1 up, 2 down
    bool chest_away;
    s32 roll;
    s32 animation;  // -1: no dodge
    bool turned;
  };
  const dodge_case cases[] = {
      {1, false, 1, SHARED_ANI_WALL_DODGE, false},
      {2, false, 1, SHARED_ANI_WALL_DODGE_OTHER_SIDE, true},
      {1, true, 1, SHARED_ANI_WALL_DODGE_OTHER_SIDE, true},
      {2, true, 1, SHARED_ANI_WALL_DODGE, false},
      {1, false, 0, -1, false},
  };
  service_guard guard;
  stance_services.drone_ai_should_roll = [](s32) { return roll_answer; };
  for (const dodge_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.choice << " " << c.chest_away << " " << c.roll);
    roll_answer = c.roll;
    if (c.chest_away) obj[0]->frame_flags |= RVOBJ_FLIPPED;
    const s32 mirrored = plyr_mirrored(record[0]);
    record[0]->exit_words[0] = c.choice;
    start(0, wall_dodge);
    frames(3);
    if (c.animation >= 0) {
      EXPECT_EQ(anim[0]->cur.anim.get(), shared_ani[c.animation].get());
      EXPECT_EQ(anim[0]->cur.speed, 0.8f);
      EXPECT_EQ(record[0]->collision_disable, 1);
    } else {
      EXPECT_NE(anim[0]->cur.anim.get(), shared_ani[SHARED_ANI_WALL_DODGE].get());
      EXPECT_NE(anim[0]->cur.anim.get(), shared_ani[SHARED_ANI_WALL_DODGE_OTHER_SIDE].get());
    }
    EXPECT_LT(until(p_joy_loop), 300);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    EXPECT_EQ(plyr_mirrored(record[0]) != mirrored, c.turned);
    stop_and_ground(0);
  }
}

TEST_F(Jumps, TheRollupsTakeTheirSideFromTheChest) {
  struct roll_case {
    rvproc_entry* entry;
    bool chest_away;
    s32 animation;
  };
  const roll_case cases[] = {
      {j_front_roll_left, false, SHARED_ANI_FRONT_ROLL_LEFT},
      {j_front_roll_left, true, SHARED_ANI_FRONT_ROLL_RIGHT},
      {j_front_roll_right, false, SHARED_ANI_FRONT_ROLL_RIGHT},
      {j_front_roll_right, true, SHARED_ANI_FRONT_ROLL_LEFT},
      {j_back_rollup_OUT, false, SHARED_ANI_BACK_ROLL_RIGHT},
      {j_back_rollup_OUT, true, SHARED_ANI_BACK_ROLL_LEFT},
      {j_back_rollup_IN, false, SHARED_ANI_BACK_ROLL_LEFT},
      {j_back_rollup_IN, true, SHARED_ANI_BACK_ROLL_RIGHT},
  };
  for (const roll_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.animation << " " << c.chest_away);
    if (c.chest_away) obj[0]->frame_flags |= RVOBJ_FLIPPED;
    const s32 mirrored = plyr_mirrored(record[0]);
    start(0, c.entry);
    frames(3);
    EXPECT_EQ(anim[0]->cur.anim.get(), shared_ani[c.animation].get());
    EXPECT_EQ(anim[0]->cur.speed, 1.0f);
    // The exit's blend frames, until the reset to neutral on the way into the stance loop clears
    // them.
    bool blend_frames_set = false;
    for (s32 n = 0; where(0) != p_joy_loop && n < 300; ++n) {
      frame();
      blend_frames_set |= record[0]->script_floats[0] == 15.0f;
    }
    EXPECT_EQ(where(0), p_joy_loop);
    EXPECT_TRUE(blend_frames_set);
    EXPECT_NE(plyr_mirrored(record[0]), mirrored);  // the turned stance
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    stop_and_ground(0);
  }
}

TEST_F(Jumps, TheFrontAndSeatedRollups) {
  struct roll_case {
    rvproc_entry* entry;
    s32 animation;
    f32 speed;
    bool turned;
  };
  const roll_case cases[] = {
      {front_rollup, SHARED_ANI_FRONT_ROLLUP, 1.2f, false},
      {j_ass_rollup, SHARED_ANI_SEATED_ROLLUP, 0.75f, true},
  };
  for (const roll_case& c : cases) {
    SCOPED_TRACE(c.animation);
    const s32 mirrored = plyr_mirrored(record[0]);
    start(0, c.entry);
    frames(3);
    EXPECT_EQ(anim[0]->cur.anim.get(), shared_ani[c.animation].get());
    EXPECT_EQ(anim[0]->cur.speed, c.speed);
    EXPECT_LT(until(p_joy_loop), 300);
    EXPECT_EQ(plyr_mirrored(record[0]) != mirrored, c.turned);
    EXPECT_EQ(anim[0]->cur.anim.get(), stance);
    stop_and_ground(0);
  }
}

}  // namespace
