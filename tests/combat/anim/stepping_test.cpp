// stepping_test.cpp -- the verbs that step the fighter's animation by hand: where each ends and
// after how many ticks at 60 and 50 Hz, the end of a held animation, the speeds the slow-motion
// verbs leave, the animation changes and the mirror modes.

#include <cmath>

#include "fight/game/game_info.h"
#include "tests/combat/anim/anim_fixture.h"

namespace {

using StepVerbs = MoveVerbs;

struct step_case {
  const char* what;
  f32 game_speed;
  f32 start_frame;
  f32 speed;
  void (*verb)();
  s32 ticks;
  f32 frame;
};

// On the 30-frame held animation (frames 0 to 29). The ticks and frames follow from advancing by
// speed x game speed a tick and stopping before the next advance would pass the target.
const step_case kSteps[] = {
    {"to frame 10 at 60 Hz", 1.0f, 0.0f, 1.0f, [] { ani_to_frame_x(10.0f); }, 10, 10.0f},
    // 1.2 a tick: 9.6 after eight ticks, and a ninth advance would reach 10.8.
    {"to frame 10 at 50 Hz", 1.2f, 0.0f, 1.0f, [] { ani_to_frame_x(10.0f); }, 8, 9.6f},
    {"to frame 50 of 30", 1.0f, 0.0f, 1.0f, [] { ani_to_frame_x(50.0f); }, 29, 29.0f},
    {"already past the target", 1.0f, 12.0f, 1.0f, [] { ani_to_frame_x(10.0f); }, 0, 12.0f},
    {"to 10 frames before the end", 1.0f, 0.0f, 1.0f, [] { ani_to_blend_frame(10.0f); }, 19, 19.0f},
    // Half frames: 19.5 would pass 19, so it stops on 19.
    {"to 10 before the end at half speed", 1.0f, 0.0f, 0.5f, [] { ani_to_blend_frame(10.0f); }, 38,
     19.0f},
    {"a negative count: the end", 1.0f, 0.0f, 1.0f, [] { ani_to_blend_frame(-1.0f); }, 29, 29.0f},
    {"5 more frames from 3", 1.0f, 3.0f, 1.0f, [] { ani_x_more_frames(5.0f); }, 5, 8.0f},
    {"to the end", 1.0f, 20.0f, 1.0f, ani_to_end, 9, 29.0f},
    {"to the end at speed 1 first", 1.0f, 20.0f, 0.25f,
     [] { animpdata_ani_to_end_at1(plyr_anim_pdata); }, 9, 29.0f},
    // 2.5, 1.5, 0.5: three ticks.
    {"2.5 loop frames", 1.0f, 0.0f, 1.0f, [] { ani_loop_more_frames(2.5f); }, 3, 3.0f},
    {"one frame, no sleep", 1.0f, 4.0f, 1.0f, ani_1_frame, 0, 5.0f},
    // a <= b: the sound at once, then to frame a only.
    {"sound, then to 5", 1.0f, 0.0f, 1.0f, [] { ani_to_frame_sound(3441, 5.0f, 8.0f); }, 5, 5.0f},
    {"to 5, sound, to 8", 1.0f, 0.0f, 1.0f, [] { ani_to_frame_sound(3441, 8.0f, 5.0f); }, 8, 8.0f},
};

TEST_F(StepVerbs, EachVerbEndsOnTheLastFrameNotBeyondItsTarget) {
  for (const step_case& c : kSteps) {
    set_game_speed(c.game_speed);
    set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, c.start_frame);
    anim[0]->cur.speed = c.speed;
    EXPECT_EQ(run(c.verb), c.ticks) << c.what;
    EXPECT_NEAR(anim[0]->cur.frame, c.frame, 1e-4f) << c.what;
  }
}

TEST_F(StepVerbs, TheLoopOfAnExplicitStateStepsThatState) {
  set_anim_script_frame(anim[1], held30, MOVE_ANIM_FLAGS, 0.0f);
  anim[1]->cur.speed = 2.0f;
  EXPECT_EQ(run([this] { animpdata_ani_to_frame_x(anim[1], 7.0f); }), 3);  // 2, 4, 6
  EXPECT_EQ(anim[1]->cur.frame, 6.0f);
  EXPECT_EQ(anim[0]->cur.frame, 0.0f);
  EXPECT_EQ(run([this] { rvh_animpdata_set_cur_frame(anim[1], 12.5f); }), 0);
  EXPECT_EQ(anim[1]->cur.frame, 12.5f);
}

TEST_F(StepVerbs, APlayToAFrameWithACallStopsOnTheFrameOrAtTheEndOfAHeldAnimation) {
  static s32 calls;
  calls = 0;
  // On the frame itself: ten ticks, one call each.
  EXPECT_EQ(run([] { ani_to_frame_x_call([] { ++calls; }, 10.0f); }), 10);
  EXPECT_EQ(anim[0]->cur.frame, 10.0f);
  EXPECT_EQ(calls, 10);
  // A frame the held animation never reaches: it ends standing on its last frame.
  calls = 0;
  EXPECT_EQ(run([] { ani_to_frame_x_call([] { ++calls; }, 40.0f); }), 19);
  EXPECT_EQ(anim[0]->cur.frame, 29.0f);
  EXPECT_EQ(calls, 19);
  // At 0.75 a tick the frame never lands on the target: it passes it.
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
  anim[0]->cur.speed = 0.75f;
  EXPECT_EQ(run([] { ani_to_frame_x_call(nullptr, 2.0f); }), 3);
  EXPECT_EQ(anim[0]->cur.frame, 2.25f);
}

TEST_F(StepVerbs, TheSlowMotionVerbsPutTheSpeedBack) {
  anim[0]->cur.speed = 0.8f;
  EXPECT_EQ(run([] { slow_ani_x(0.5f, 10.0f); }), 20);
  EXPECT_EQ(anim[0]->cur.frame, 10.0f);
  EXPECT_EQ(anim[0]->cur.speed, 0.8f);

  // After a miss the speed given applies only to slow_ani_x_if_miss's miss speed.
  record[0]->collision_result = 0;
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
  anim[0]->cur.speed = 1.0f;
  EXPECT_EQ(run([] { if_collision_slow_ani_x(0.5f, 4.0f); }), 4) << "a miss: the speed stays";
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
  EXPECT_EQ(run([] { slow_ani_x_if_miss(0.5f, 2.0f, 4.0f); }), 8);
  record[0]->collision_result = 1;
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
  EXPECT_EQ(run([] { if_collision_slow_ani_x(0.5f, 4.0f); }), 8);
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
  EXPECT_EQ(run([] { slow_ani_x_if_miss(0.5f, 2.0f, 4.0f); }), 2);
  set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 20.0f);
  EXPECT_EQ(run([] { slow_ani_end(3.0f); }), 3);  // 23, 26, 29
  EXPECT_EQ(anim[0]->cur.frame, 29.0f);
  EXPECT_EQ(anim[0]->cur.speed, 1.0f);
}

TEST_F(StepVerbs, TheSpeedAfterAnAttackFollowsItsResult) {
  const struct {
    s32 result;
    f32 miss, hit, speed;
  } cases[] = {
      {1, 0.5f, -1.0f, 0.8f},              // a hit keeps the speed
      {2, 0.5f, -1.0f, 0.5f},              // a block counts as a miss
      {0, 0.5f, 2.0f, 0.5f},               // a miss
      {COLLISION_NONE, 0.5f, 2.0f, 2.0f},  // no result yet: the hit speed
  };
  for (const auto& c : cases) {
    record[0]->collision_result = c.result;
    anim[0]->cur.speed = 0.8f;
    run([&c] { set_ani_speed_miss_hit(c.miss, c.hit); });
    EXPECT_EQ(anim[0]->cur.speed, c.speed) << c.result;
  }
}

TEST_F(StepVerbs, TheSettersChangeTheStateWithoutSleeping) {
  EXPECT_EQ(run([] {
              set_ani_speed(1.5f);
              set_ani_weight(0.25f);
              set_anim_hiframe(12.0f);
              ani_no_pos();
            }),
            0);
  EXPECT_EQ(anim[0]->cur.speed, 1.5f);
  EXPECT_EQ(anim[0]->cur.move_weight, 0.25f);
  EXPECT_EQ(anim[0]->cur.high_frame, 12.0f);
  EXPECT_TRUE(anim[0]->cur.flags & ANIM_ROOT_STILL);
  run(ani_with_pos);
  EXPECT_FALSE(anim[0]->cur.flags & ANIM_ROOT_STILL);
  anim[0]->cur.speed = 1.0f;
  EXPECT_EQ(run(ani_to_end), 12) << "the lowered last frame";
  EXPECT_EQ(anim[0]->cur.frame, 12.0f);
}

TEST_F(StepVerbs, AnimationChangesSleepATickExceptTheNoSleepForm) {
  anim_script* other = animation(20);
  ASSERT_TRUE(other);
  struct change {
    const char* what;
    std::function<void()> verb;
    s32 ticks;
    f32 frame;
  };
  const change changes[] = {
      {"blend", [other] { blend_to_ani(other, MOVE_ANIM_FLAGS, 0.1f); }, 1, 0.0f},
      {"blend, no sleep", [other] { blend_to_ani_nosleep(other, MOVE_ANIM_FLAGS, 0.1f); }, 0, 0.0f},
      {"blend at a frame", [other] { blend_to_ani_frame(other, MOVE_ANIM_FLAGS, 0.1f, 6.0f); }, 1,
       6.0f},
      {"glitch", [other] { glitch_to_ani(other, MOVE_ANIM_FLAGS); }, 1, 0.0f},
      {"glitch at a frame", [other] { glitch_to_ani_frame(other, MOVE_ANIM_FLAGS, 7.0f); }, 1,
       7.0f},
  };
  for (const change& c : changes) {
    set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 3.0f);
    EXPECT_EQ(run(c.verb), c.ticks) << c.what;
    EXPECT_EQ(anim[0]->cur.anim.get(), other) << c.what;
    EXPECT_EQ(anim[0]->cur.frame, c.frame) << c.what;
  }
}

TEST_F(StepVerbs, InOrOutByTheChestsFacingTheScreen) {
  anim_script* in = animation(20);
  anim_script* out = animation(25);
  ASSERT_TRUE(in && out);
  static bool mine, his;
  combat_anim_services.is_my_chest_to_screen = [] { return s32(mine); };
  combat_anim_services.is_his_chest_to_screen = [] { return s32(his); };
  const struct {
    bool his, mine, in;
  } cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    his = c.his;
    mine = c.mine;
    EXPECT_EQ(run([in, out] { blend_to_ani_INOUT(in, out, 0.2f, 0.7f, 1.3f); }), 1);
    EXPECT_EQ(anim[0]->cur.anim.get(), c.in ? in : out) << c.his << c.mine;
    EXPECT_EQ(anim[0]->cur.speed, c.in ? 0.7f : 1.3f);
    EXPECT_EQ(anim[0]->cur.flags & ANIM_MODE_MASK, ANIM_MODE_HOLD);
  }
}

TEST_F(StepVerbs, ANewAnimationIsMirroredByTheModeAndTheTwoFightersMirroring) {
  anim_script* next = animation(20);
  ASSERT_TRUE(next);
  // mode, his object mirrored, mine mirrored: the new animation mirrored.
  const struct {
    s32 mode;
    bool him, me, mirrored;
  } cases[] = {
      {0, true, false, false}, {1, false, false, false}, {1, true, false, true},
      {1, true, true, false},  {2, false, false, true},  {2, false, true, false},
  };
  for (const auto& c : cases) {
    set_anim_script_frame(anim[0], held30, MOVE_ANIM_FLAGS, 0.0f);
    set_anim_script_frame(anim[1], held30, MOVE_ANIM_FLAGS, 0.0f);
    for (s32 n : {0, 1}) {
      const bool flipped = n == 0 ? c.me : c.him;
      obj[n]->frame_flags =
          u8(flipped ? obj[n]->frame_flags | RVOBJ_FLIPPED : obj[n]->frame_flags & ~RVOBJ_FLIPPED);
    }
    anim[0]->cur.root_weight = 0.5f;
    // One tick for the change, then 1.5 a tick: 1.5, 3.0, 4.5 (6.0 would pass 5).
    EXPECT_EQ(run([next, &c] { newani_to_frame_x(next, c.mode, 5.0f, 1.5f, 0.75f, 1.0f); }), 4);
    EXPECT_EQ(anim[0]->cur.anim.get(), next);
    EXPECT_EQ((anim[0]->cur.flags & ANIM_MIRROR) != 0, c.mirrored)
        << "mode " << c.mode << ", him " << c.him << ", me " << c.me;
    EXPECT_EQ(anim[0]->cur.frame, 4.5f);
    EXPECT_EQ(anim[0]->cur.speed, 1.5f);
    EXPECT_EQ(anim[0]->cur.move_weight, 0.75f);
    EXPECT_EQ(anim[0]->cur.root_weight, 0.0f);
  }
}

TEST_F(StepVerbs, MirroringPicksTheSecondValueAndTurnsOverWithTheWeapons) {
  static s32 weapon_flips;
  weapon_flips = 0;
  combat_anim_services.plyr_match_weapon_flip_to_obj_flip = [](rvpdata_plyr* r, rvobj* o) {
    EXPECT_EQ(o, get_plyr_obj_plyr_num(0));
    EXPECT_EQ(r, get_plyr_pdata_plyr_num(0));
    ++weapon_flips;
  };
  static f32 picked;
  obj[0]->frame_flags &= u8(~RVOBJ_FLIPPED);
  anim[0]->cur.flags = MOVE_ANIM_FLAGS;
  run([] { picked = fpick_a_float(1.0f, 2.0f); });
  EXPECT_EQ(picked, 1.0f);
  run(setup_for_flip_ani);
  EXPECT_EQ(obj[0]->frame_flags & RVOBJ_FLIPPED, RVOBJ_FLIPPED);
  EXPECT_EQ(anim[0]->cur.flags & ANIM_MIRROR, ANIM_MIRROR);
  EXPECT_EQ(weapon_flips, 1);
  // Both turned over: the pose is the same, and so is the pick.
  run([] { picked = fpick_a_float(1.0f, 2.0f); });
  EXPECT_EQ(picked, 1.0f);
  anim[0]->cur.flags &= ~ANIM_MIRROR;
  run([] { picked = fpick_a_float(1.0f, 2.0f); });
  EXPECT_EQ(picked, 2.0f);
}

TEST_F(StepVerbs, AvoidingADoublePoseSleepsOnlyAfterAPoseThisTick) {
  EXPECT_EQ(run(avoid_double_ani), 0);
  EXPECT_EQ(run([] {
              ani_1_frame();
              avoid_double_ani();
            }),
            1);
}

TEST_F(StepVerbs, AFallGroundsTheFighterBetweenItsTwoFrames) {
  static std::vector<std::pair<s32, f32>> shakes;
  shakes.clear();
  combat_anim_services.shake_camera = [](s32 count, f32 amplitude) {
    shakes.push_back({count, amplitude});
    EXPECT_EQ(get_my_plyr_anim_pdata()->cur.frame, 4.0f);
  };
  obj[0]->behaviour &= u8(~RVOBJ_GROUNDED);
  EXPECT_EQ(run([] { ani_to_fall_to_frame(3441, 4.0f, 9.0f); }), 9);
  EXPECT_EQ(anim[0]->cur.frame, 9.0f);
  EXPECT_TRUE(obj[0]->behaviour & RVOBJ_GROUNDED);
  EXPECT_EQ(shakes, (std::vector<std::pair<s32, f32>>{{3, 0.03f}}));
}

}  // namespace
