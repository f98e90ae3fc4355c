// anim_pose_test.cpp -- posing: the key search and its cursors, the frame layout, the frame
// modes and the frame step, weighted states, root positions and root motion, mirroring, blend
// shaping, tags, the special channels, and corrupt blocks posed at every frame.

#include "tests/scene/anim/anim_fixture.h"

#include <cstring>
#include <numbers>

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

class PoseTest : public AnimTest {
 protected:
  // Poses the state at the frame in a tick of its own.
  void pose_at(rvpdata_anim* s, f32 frame) {
    ++ticks;
    s->cur.frame = s->cur.prev_frame = frame;
    pose_anim(s, 0);
  }
};

TEST_F(PoseTest, KeyedChannelsInterpolateBetweenTheKeysAroundTheFrame) {
  anim_script* a = load(R"(
frames 11
channel pos bone 1
  0 0 0 0
  5 1 0 0
  10 3 0 0
channel quat bone 1
  0 0 0 0 1
  5 0 0 0 1
  10 0 1 0 0
channel rot_idle bone 2
  0
  10
)");
  rvobj* obj = skeleton(3);
  obj_bone(obj, 2)->local_rot = quat_y(1);
  rvpdata_anim* s = state_on(obj);
  ASSERT_EQ(set_anim_script_frame(s, a, 0, 7.0f), 0);
  // Frame 7 lies between the keys at 5 and 10: the key at 5 has the share 0.6.
  rvbone* b = obj_bone(obj, 1);
  EXPECT_NEAR(b->offset.x, 1.0f * 0.6f + 3.0f * 0.4f, 1e-5f);
  expect_quat(b->local_rot, quat_y(0.4f * kPi));
  EXPECT_EQ(b->last_pose_tick, ticks);
  // A rotation channel that is never evaluated changes nothing.
  expect_quat(obj_bone(obj, 2)->local_rot, quat_y(1));
}

TEST_F(PoseTest, CursorsFindTheSameKeysWhateverTheOrderOfFrames) {
  const std::vector<std::pair<u32, f32>> keys = {{0, 0},  {2, 4},  {3, -1}, {7, 2},
                                                 {12, 8}, {20, 5}, {29, 7}};
  std::string text = "frames 30\nchannel pos bone 1\n";
  for (auto [f, x] : keys) text += std::to_string(f) + " " + std::to_string(x) + " 0 0\n";
  anim_script* a = load(text);
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, a, ANIM_MODE_HOLD);
  auto expected = [&](f32 f) {
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
      const f32 f0 = f32(keys[i].first), f1 = f32(keys[i + 1].first);
      if (f >= f0 && f <= f1)
        return keys[i].second + (f - f0) / (f1 - f0) * (keys[i + 1].second - keys[i].second);
    }
    return keys.back().second;
  };
  for (f32 f : {0.0f, 1.0f, 2.5f, 3.0f, 6.9f, 29.0f, 28.5f, 1.5f, 0.0f, 19.0f, 12.0f, 11.0f, 25.0f,
                4.0f, 29.0f, 0.25f}) {
    pose_at(s, f);
    EXPECT_NEAR(obj_bone(obj, 1)->offset.x, expected(f), 1e-3f) << "frame " << f;
  }
}

TEST_F(PoseTest, FrameLayoutReadsTheRoundedFrame) {
  anim_script* a = load(R"(
layout frame
frames 4
channel pos bone 1
  0 0 0 0
  1 1 0 0
  2 2 0 0
  3 3 0 0
)");
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, a, ANIM_MODE_HOLD);
  EXPECT_EQ(s->cur.flags & ANIM_FRAME_LAYOUT, ANIM_FRAME_LAYOUT);
  for (auto [f, x] :
       std::vector<std::pair<f32, f32>>{{1.4f, 1}, {1.6f, 2}, {2.5f, 3}, {0.49f, 0}}) {
    pose_at(s, f);
    EXPECT_EQ(obj_bone(obj, 1)->offset.x, x) << "frame " << f;
  }
}

// ---- Frame modes and the step -----------------------------------------------------------------

s32 wraps = 0;
void count_wrap(rvpdata_anim*, f32*) { ++wraps; }

TEST_F(PoseTest, FrameModesWrapBounceHoldAndReport) {
  anim_script* a = load(R"(
frames 11
loop 1 0 2
channel quat bone 1
  0 0 0 0 1
  10 0 0 0 1
)");
  rvobj* obj = skeleton(2);
  struct Case {
    const char* what;
    u32 flags;
    f32 frame, speed;
    f32 frame_after, speed_after;
    s32 result, wraps;
    RVVECTOR root;
  };
  const Case cases[] = {
      {"loop past high + 1", ANIM_MODE_LOOP, 11.5f, 1, 0.5f, 1, 0, 1, {-1, 0, -2}},
      {"loop below low", 1, -0.5f, -1, 9.5f, -1, 0, 1, {1, 0, 2}},
      {"loop between high and high + 1", ANIM_MODE_LOOP, 10.5f, 1, 10.5f, 1, 1, 0, {0, 0, 0}},
      {"mirrored loop", ANIM_MODE_LOOP | ANIM_MIRROR, 11.5f, 1, 0.5f, 1, 0, 1, {1, 0, -2}},
      {"ping-pong past high", ANIM_MODE_PING_PONG, 10.5f, 1, 9.5f, -1, 0, 1, {0, 0, 0}},
      {"ping-pong below low", ANIM_MODE_PING_PONG, -0.5f, -1, 0.5f, 1, 0, 1, {0, 0, 0}},
      {"hold past high", ANIM_MODE_HOLD, 12, 1, 10, 1, 0, 1, {0, 0, 0}},
      {"hold below low", ANIM_MODE_HOLD, -3, -1, 0, -1, 0, 1, {0, 0, 0}},
      {"report inside", ANIM_MODE_REPORT, 5, 1, 5, 1, 0, 1, {0, 0, 0}},
      {"free running past high", 5, 12, 1, 12, 1, 1, 0, {0, 0, 0}},
      {"free running below low", 7, -1, -1, -1, -1, 0, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rvpdata_anim* s = state_on(obj);
    set_anim_script(s, a, c.flags);
    s->cur.wrap = count_wrap;
    s->cur.speed = s->cur.extra_speed = c.speed;
    wraps = 0;
    ++ticks;
    s->cur.frame = c.frame;
    EXPECT_EQ(pose_anim(s, 0), c.result);
    EXPECT_FLOAT_EQ(s->cur.frame, c.frame_after);
    EXPECT_EQ(s->cur.speed, c.speed_after);
    EXPECT_EQ(s->cur.extra_speed, c.speed_after);
    EXPECT_EQ(wraps, c.wraps);
    expect_v3(s->cur.root_acc, c.root.x, c.root.y, c.root.z);
  }
}

TEST_F(PoseTest, SlowLoopsPassTheLastFrameAndPoseInsideTheKeys) {
  // Bone 1's keys end on the last frame and bone 2's follow them, so a search past the last
  // frame would read bone 2's keys (and what follows them) as bone 1's.
  anim_script* a = load(R"(
frames 11
loop 1 0 0
channel pos bone 1
  0 0 0 0
  10 10 0 0
channel pos bone 2
  0 0 0 0
  10 0 0 0
)");
  rvobj* obj = skeleton(3);
  rvpdata_anim* s = state_on(obj);
  set_anim_script_frame(s, a, ANIM_MODE_LOOP, 9);
  s->cur.speed = 0.5f;
  struct Tick {
    f32 frame, x;
    s32 result;
  };
  for (const Tick& t : {Tick{9.5f, 9.5f, 1}, Tick{10, 10, 1}, Tick{10.5f, 10, 1}, Tick{0, 0, 0},
                        Tick{0.5f, 0.5f, 1}}) {
    ++ticks;
    advance_anim(s);
    EXPECT_EQ(pose_anim(s, 0), t.result) << "frame " << t.frame;
    EXPECT_EQ(s->cur.frame, t.frame);
    EXPECT_NEAR(obj_bone(obj, 1)->offset.x, t.x, 1e-5f) << "frame " << t.frame;
  }
  expect_v3(s->cur.root_acc, -1, 0, 0);

  // Free running at the same pace leaves the animation, which move code reads as its end.
  set_anim_script_frame(s, a, 5, 9.5f);
  s->cur.speed = 0.5f;
  s32 inside = 0;
  for (int i = 0; i < 4; ++i) {
    ++ticks;
    inside += advance_anim(s);
    pose_anim(s, 0);
  }
  EXPECT_EQ(inside, 2);  // 10 and 10.5, then 11 and 11.5 lie past high + 1
  EXPECT_EQ(obj_bone(obj, 1)->offset.x, 10);
}

TEST_F(PoseTest, HoldCallsTheWrapCallbackEveryTickWhileHeld) {
  anim_script* a = load("frames 5\nchannel quat bone 1\n0 0 0 0 1\n4 0 0 0 1\n");
  rvpdata_anim* s = state_on(skeleton(2));
  set_anim_script(s, a, ANIM_MODE_HOLD);
  s->cur.wrap = count_wrap;
  s->cur.speed = 1;
  wraps = 0;
  for (int i = 0; i < 8; ++i) {
    ++ticks;
    advance_anim(s);
    pose_anim(s, 1);
  }
  EXPECT_EQ(s->cur.frame, 4.0f);
  EXPECT_EQ(wraps, 4);  // frames 5, 5, 5, 5 after 1, 2, 3, 4
}

TEST_F(PoseTest, AFrameStepIsAtMostAThirdOfTheFrameCount) {
  anim_script* a = load("frames 31\nchannel quat bone 1\n0 0 0 0 1\n30 0 0 0 1\n");
  rvpdata_anim* s = state_on(skeleton(2));
  set_anim_script_frame(s, a, ANIM_MODE_HOLD, 15);
  s->cur.speed = 100;
  EXPECT_EQ(advance_anim(s), 1);
  EXPECT_EQ(s->cur.frame, 25.0f);
  EXPECT_EQ(s->cur.prev_frame, 15.0f);
  EXPECT_EQ(advance_anim(s), 0);  // 35 lies past high + 1
  s->cur.frame = 15;
  s->cur.speed = -100;
  EXPECT_EQ(advance_anim(s), 1);
  EXPECT_EQ(s->cur.frame, 5.0f);
  speed = 1.2f;
  s->cur.speed = 2.5f;
  advance_anim(s);
  EXPECT_FLOAT_EQ(s->cur.frame, 8.0f);
}

// ---- Weights ----------------------------------------------------------------------------------

TEST_F(PoseTest, StatesPosingOneBoneInATickShareItByWeight) {
  auto turn = [&](f32 angle) {
    const RVQUAT q = quat_y(angle);
    return load("frames 1\nchannel quat bone 1\n0 " + std::to_string(q.x) + " " +
                std::to_string(q.y) + " " + std::to_string(q.z) + " " + std::to_string(q.w) + "\n");
  };
  rvobj* obj = skeleton(2);
  rvpdata_anim* s1 = state_on(obj);
  rvpdata_anim* s2 = state_on(obj);
  rvpdata_anim* s3 = state_on(obj);
  set_anim_script(s1, turn(0), 0);
  set_anim_script(s2, turn(kPi / 2), 0);
  set_anim_script(s3, turn(3 * kPi / 4), 0);
  s3->weight = 2;
  ++ticks;
  pose_anim(s1, 0);
  pose_anim(s2, 0);
  expect_quat(obj_bone(obj, 1)->local_rot, quat_y(kPi / 4));
  EXPECT_EQ(obj_bone(obj, 1)->rot_weight, 2.0f);
  pose_anim(s3, 0);  // weight 2 against the 2 gathered so far: half
  expect_quat(obj_bone(obj, 1)->local_rot, quat_y(kPi / 2));
  ++ticks;
  pose_anim(s2, 0);  // a new tick starts the sum again
  expect_quat(obj_bone(obj, 1)->local_rot, quat_y(kPi / 2));
  EXPECT_EQ(obj_bone(obj, 1)->rot_weight, 1.0f);
}

TEST_F(PoseTest, TheRootPositionIgnoresTheChannelWeightUnlessAsked) {
  anim_script* low = load("frames 1\nchannel pos bone 0\n0 0 1 0\nchannel pos bone 1\n0 0 1 0\n");
  anim_script* high = load("frames 1\nchannel pos bone 0\n0 0 3 0\nchannel pos bone 1\n0 0 3 0\n");
  rvobj* obj = skeleton(2);
  const struct {
    u32 flags_low, flags_high;
    f32 root_y;
  } cases[] = {
      {0, 0, 2.0f},                                    // both weigh 1 on the root
      {ANIM_ROOT_WEIGHTED, ANIM_ROOT_WEIGHTED, 2.5f},  // 0.25 and 0.75
      {ANIM_ROOT_STILL, 0, 3.0f},                      // the first weighs nothing
  };
  for (const auto& c : cases) {
    rvpdata_anim* a = state_on(obj);
    rvpdata_anim* b = state_on(obj);
    set_anim_script(a, low, c.flags_low);
    set_anim_script(b, high, c.flags_high);
    a->weight = 0.25f;
    b->weight = 0.75f;
    ++ticks;
    pose_anim(a, 0);
    pose_anim(b, 0);
    EXPECT_NEAR(obj_bone(obj, 0)->offset.y, c.root_y, 1e-5f) << c.flags_low;
    EXPECT_NEAR(obj_bone(obj, 1)->offset.y, 2.5f, 1e-5f);  // other bones always weigh
  }
}

TEST_F(PoseTest, RootMotionMovesTheObjectAndWeightChangesKeepTheRootInPlace) {
  anim_script* a = load("frames 11\nchannel pos bone 0\n0 0 0 0\n10 0 0 5\n");
  rvobj* obj = skeleton(2);
  obj->ang.y = kPi / 2;  // heading +x
  obj->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  update_rvobj(obj);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, a, ANIM_MODE_HOLD);
  set_root_and_obj_movement_weights(s, 0, 1);
  s->cur.speed = 2;
  ++ticks;
  advance_anim(s);
  pose_anim(s, 1);
  // The root went 1 unit along z of the object, which faces +x; the bone keeps none of it.
  expect_v3(obj->pos, 1, 0, 0);
  expect_v3(obj_bone(obj, 0)->offset, 0, 0, 0);
  expect_v3(s->cur.root_acc, 0, 0, 1);
  // Not moving the object: the accumulator follows, the object stays.
  ++ticks;
  advance_anim(s);
  pose_anim(s, 0);
  expect_v3(obj->pos, 1, 0, 0);
  expect_v3(s->cur.root_acc, 0, 0, 2);

  // Keeping half in the root moves the object back by half the accumulated root, and the root
  // stays where it was seen, now and after the next pose.
  update_bone_hierarchy(obj);
  RVVECTOR before, after;
  get_bone_world_pos(obj, 0, &before);
  expect_v3(before, 1, 0, 0);
  set_root_and_obj_movement_weights(s, 0.5f, 1);
  expect_v3(obj->pos, 0, 0, 0);
  get_bone_world_pos(obj, 0, &after);
  expect_v3(after, 1, 0, 0);
  ++ticks;
  pose_anim(s, 1);
  update_bone_hierarchy(obj);
  get_bone_world_pos(obj, 0, &after);
  expect_v3(after, 1, 0, 0);
}

// ---- Mirroring and blending -------------------------------------------------------------------

TEST_F(PoseTest, MirroredPosesNegateAndDriveTheMirroredBone) {
  anim_script* a =
      load("frames 1\nchannel pos bone 1\n0 1 2 3\nchannel quat bone 1\n0 0.6 0.8 0 0\n");
  static const s32 flip_table[] = {3, 0, 2, 1};
  for (const bool by_object : {true, false}) {
    SCOPED_TRACE(by_object ? "flipped object" : "mirrored animation");
    rvobj* obj = skeleton(3);
    obj->flip_bones = reinterpret_cast<const flip_bone_table*>(flip_table);
    if (by_object) obj->frame_flags |= RVOBJ_FLIPPED;
    rvpdata_anim* s = state_on(obj);
    set_anim_script(s, a, by_object ? 0 : ANIM_MIRROR);
    rvbone* mirrored = obj_bone(obj, 2);
    EXPECT_EQ(mirrored->last_pose_tick, ticks);
    EXPECT_NE(obj_bone(obj, 1)->last_pose_tick, ticks);
    expect_v3(mirrored->offset, -1, 2, 3);
    expect_quat(mirrored->local_rot, {0.6f, -0.8f, 0, 0});
  }
}

TEST_F(PoseTest, BlendSharesAreShaped) {
  anim_script* from = load("frames 1\nchannel pos bone 1\n0 0 0 0\n");
  anim_script* to = load("frames 1\nchannel pos bone 1\n0 1 0 0\n");
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, from, 0);
  transition_to_anim_script(s, to, 0, 0.0f);
  for (auto [blend, share] :
       std::vector<std::pair<f32, f32>>{{0.25f, 0.1982f}, {0.5f, 0.5f}, {0.75f, 0.8018f}}) {
    s->blend = blend;
    ++ticks;
    pose_anim(s, 0);
    EXPECT_NEAR(obj_bone(obj, 1)->offset.x, share, 1e-4f) << "blend " << blend;
  }
}

// ---- Tags -------------------------------------------------------------------------------------

TEST_F(PoseTest, TagsRunForwardOnlyAndAWrapAppliesTheTailThenTheHead) {
  anim_script* a = load(R"(
frames 10
channel quat bone 1
  0 0 0 0 1
  9 0 0 0 1
tag 1 0x500
tag 9 0x501
)");
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script_frame(s, a, ANIM_MODE_LOOP, 7.5f);
  s->cur.speed = 1.5f;
  auto tick = [&](u8 behaviour = 0) {
    obj->ground_pass = 0;
    obj->behaviour = behaviour;
    ++ticks;
    advance_anim(s);
    pose_anim(s, 1);
  };
  tick();  // 7.5 to 9: the tag at 9 turns the pull-down on
  EXPECT_EQ(obj->behaviour, RVOBJ_PULL_DOWN);
  EXPECT_EQ(obj->ground_pass, RVOBJ_GROUND_PASS_40);
  tick();  // 9 to 10.5, wrapped to 0.5: the tag at 9 again, then the one at 1
  EXPECT_FLOAT_EQ(s->cur.frame, 0.5f);
  EXPECT_EQ(obj->behaviour, RVOBJ_PULL_DOWN);
  EXPECT_EQ(obj->ground_pass, RVOBJ_GROUND_PASS_40 | RVOBJ_RELEASE_PULL_DOWN);
  tick(RVOBJ_PULL_DOWN);  // 0.5 to 2: the tag at 1 again (it lies on the last pose's frame)
  EXPECT_EQ(obj->behaviour, 0);
  s->cur.speed = -1;
  s->cur.frame = 9.6f;
  tick();  // backwards over the tag at 9: nothing
  EXPECT_EQ(obj->behaviour, 0);
  EXPECT_EQ(obj->ground_pass, 0);
}

TEST_F(PoseTest, PinTagsPinTheBoneWhereItStands) {
  anim_script* a = load(R"(
frames 10
channel pos bone 1
  0 0 0 0
  9 0 0 0
tag 2 0x503 bone 1
tag 6 0x504
tag 7 0x503 bone 9
)");
  rvobj* obj = skeleton(2);
  obj->pos = {4, 0, 0};
  obj->motion |= RVOBJ_POS_SET;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  rvpdata_anim* s = state_on(obj);
  set_anim_script_frame(s, a, ANIM_MODE_HOLD, 1);
  s->cur.speed = 1;
  ++ticks;
  advance_anim(s);
  pose_anim(s, 1);
  EXPECT_TRUE(obj->frame_flags & RVOBJ_PIN_BONE);
  EXPECT_EQ(obj->pinned_bone, 1);
  EXPECT_TRUE(obj->ground_pass & RVOBJ_GROUND_PASS_10);
  expect_v3(obj->pin_pos, 4, 0, 0);
  for (int f = 3; f <= 7; ++f) {
    ++ticks;
    advance_anim(s);
    pose_anim(s, 1);
  }
  EXPECT_FALSE(obj->frame_flags & RVOBJ_PIN_BONE);  // released at 6; bone 9 does not exist
  EXPECT_EQ(obj->pinned_bone, 1);

  // With the pin tags switched off nothing is pinned.
  rvpdata_anim* off = state_on(skeleton(2));
  set_anim_script_frame(off, a, ANIM_MODE_HOLD | ANIM_NO_PIN_TAGS, 1);
  off->cur.speed = 1;
  ++ticks;
  advance_anim(off);
  pose_anim(off, 1);
  EXPECT_FALSE(as_rvobj(item_check(&off->obj))->frame_flags & RVOBJ_PIN_BONE);
}

}  // namespace

namespace {

// ---- Special channels -------------------------------------------------------------------------

TEST_F(PoseTest, ShapeFocalPinAndTransformChannels) {
  anim_script* a = load(R"(
frames 11
channel shape object 1
  0 5 0.5 0 0 6 0 1 0
  10 5 1.5 0 0 6 0 3 0
channel shape object 3
  0 1 0 0 0 2 0 0 0
  10 3 0 0 0 4 0 0 0
channel focal
  0 1
  10 2
channel pin bone 1
  0 1
  4 release
  10 release
)");
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  make_fighter(s);
  fighter.objects[1] = skeleton(1, 2);  // the first weapon slot's object
  fighter.objects[3] = skeleton(1, 3);  // the extra object
  set_anim_script_frame(s, a, ANIM_MODE_HOLD | ANIM_PIN_CHANNELS, 3);
  // Same bones in both keys: the offsets are interpolated (the key at 0 has the share 0.7).
  EXPECT_TRUE(fighter.shape_on[1]);
  EXPECT_EQ(fighter.shape[1].bone_a, 5);
  EXPECT_EQ(fighter.shape[1].bone_b, 6);
  EXPECT_NEAR(fighter.shape[1].offset_a.x, 0.8f, 1e-4f);
  EXPECT_NEAR(fighter.shape[1].offset_b.y, 1.6f, 1e-4f);
  // Different bones: the nearer key, here the one at 0.
  EXPECT_EQ(fighter.shape[3].bone_a, 1);
  EXPECT_EQ(fighter.shape[3].bone_b, 2);
  // Between keys the focal length is the mean of the two.
  ASSERT_FALSE(focal_lengths.empty());
  EXPECT_NEAR(focal_lengths.back(), 1.5f, 0.01f);
  EXPECT_TRUE(obj->frame_flags & RVOBJ_PIN_BONE);
  EXPECT_EQ(obj->pinned_bone, 1);

  pose_at(s, 7);
  EXPECT_EQ(fighter.shape[3].bone_a, 3);  // nearer to the key at 10 now
  EXPECT_FALSE(obj->frame_flags & RVOBJ_PIN_BONE);
  // The fighter's own shape goes off while the animation is blended out.
  s->blend = 0.5f;
  pose_at(s, 7);
  EXPECT_FALSE(fighter.shape_on[3]);
  EXPECT_TRUE(fighter.shape_on[1]);

  // Without the fighter's extra object, its shape channel is skipped with the object.
  fighter.objects[3] = nullptr;
  fighter.shape_on[3] = true;
  s->blend = 1;
  pose_at(s, 10);
  EXPECT_TRUE(fighter.shape_on[3]);
  EXPECT_EQ(fighter.shape[3].bone_a, 3);
}

TEST_F(PoseTest, TransformChannelsWriteTheObjectSpaceMatrix) {
  anim_script* a = load(R"(
layout frame
frames 1
channel xform bone 1
  0 1 2 3 0 0.7071 0 0.7071
)");
  rvobj* obj = skeleton(2);
  obj->frame_flags |= RVOBJ_FLIPPED;  // no flip table: only the signs change
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, a, 0);
  rvbone* b = obj_bone(obj, 1);
  EXPECT_TRUE(b->flags & RVBONE_LOCAL_ELSEWHERE);
  expect_v3(b->local->pos, -1, 2, 3);
  expect_quat(b->accum_rot, {0, -0.7071f, 0, 0.7071f});
  expect_v3(b->local->at, -1, 0, 0, 2e-3f);  // the mirrored quarter turn takes z to -x
}

TEST_F(PoseTest, CorruptBlocksPoseInsideThemselvesAtEveryFrame) {
  rvobj* obj = skeleton(2);
  for (const anim_test::CorruptCase& c : anim_test::corrupt_cases()) {
    if (c.refused) continue;
    SCOPED_TRACE(c.what);
    std::vector<u8> v = anim_test::build_block(c.text);
    c.damage(v);
    // Game memory of exactly the block's size: reading past it trips the sanitizer.
    auto* block = static_cast<u8*>(get_mem(u32(v.size())));
    std::memcpy(block, v.data(), v.size());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(anim_block_load(block, u32(v.size()), "corrupt"));
    testing::internal::GetCapturedStderr();
    auto* a = reinterpret_cast<anim_script*>(block);
    rvpdata_anim* s = state_on(obj);
    set_anim_script(s, a, ANIM_MODE_LOOP);
    s->cur.speed = 0.5f;
    for (u32 f = 0; f < 3 * a->frame_count; ++f) {
      ++ticks;
      advance_anim(s);
      pose_anim(s, 1);
    }
    s->cur.speed = -3;
    for (u32 f = 0; f < 2 * a->frame_count; ++f) {
      ++ticks;
      advance_anim(s);
      pose_anim(s, 1);
    }
    free_mem(block);
  }
}

// ---- Processes --------------------------------------------------------------------------------

TEST_F(PoseTest, TheProcessPosesOncePerTickIdlesAtWeightZeroAndDiesWithItsObject) {
  anim_script* a = load("frames 30\nchannel pos bone 1\n0 0 0 0\n29 29 0 0\n");
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = nullptr;
  rvproc* p = create_rvproc_anim(0x5002, p_animate, &s);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_ANIM);
  EXPECT_EQ(s->process.object.get(), &p->hdr);
  item_set(&s->obj, as_rvhdr(obj));
  make_fighter(s);
  set_anim_script(s, a, ANIM_MODE_LOOP);
  s->cur.speed = 1;
  run_frames(3);
  EXPECT_EQ(s->cur.frame, 3.0f);
  EXPECT_NEAR(obj_bone(obj, 1)->offset.x, 3.0f, 1e-4f);
  EXPECT_EQ(anim_pdata, nullptr);  // the sleep hook cleared what the wake hook set
  EXPECT_EQ(current_fighter, nullptr);

  // Move code that poses first keeps the process from advancing in that tick.
  ++ticks;
  pose_anim(s, 1);
  --ticks;
  frame();
  EXPECT_EQ(s->cur.frame, 3.0f);

  // The weight runs out: the process idles with its weight restored and poses nothing.
  s->weight_rate = -0.5f;
  run_frames(2);
  EXPECT_EQ(p->entry.get(), &p_anim_idle);
  EXPECT_EQ(s->weight, 1.0f);
  EXPECT_EQ(s->weight_rate, 0.0f);
  const f32 frame_before = s->cur.frame;
  xfer_proc(p, p_animate);
  frame();
  EXPECT_EQ(s->cur.frame, frame_before + 1);

  // Its object gone, the process and its state die at its next turn.
  item state;
  item_set(&state, as_rvhdr(s));
  destroy_rvobj(obj);
  frame();
  EXPECT_EQ(find_rvproc_pid(0x5002), nullptr);
  EXPECT_EQ(item_check(&state), nullptr);
}

}  // namespace
