// anim_start_test.cpp -- starting animations: set and its result, transitions with their ramps,
// snapshots and phase carry, cursor arrays, the root-heading transfer, and hand and face poses
// chosen by pose channels and played by their processes.

#include "tests/scene/anim/anim_fixture.h"

#include <numbers>

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

class StartTest : public AnimTest {
 protected:
  // A one-channel animation turning bone 1 about y by the angle, over `frames` frames.
  anim_script* turn(f32 angle, u32 frames = 1) {
    const RVQUAT q = quat_y(angle);
    const std::string key = std::to_string(q.x) + " " + std::to_string(q.y) + " " +
                            std::to_string(q.z) + " " + std::to_string(q.w) + "\n";
    std::string text = "frames " + std::to_string(frames) + "\nchannel quat bone 1\n0 " + key;
    if (frames > 1) text += std::to_string(frames - 1) + " " + key;
    return load(text);
  }
  void tick(rvpdata_anim* s) {
    ++ticks;
    advance_anim(s);
    pose_anim(s, 1);
  }
};

TEST_F(StartTest, SettingTheCurrentAnimationRestartsItAndAnswersOne) {
  anim_script* a = turn(0, 20);
  anim_script* b = turn(1, 20);
  rvpdata_anim* s = state_on(skeleton(2));
  EXPECT_EQ(set_anim_script_frame(s, nullptr, 0, 0), 0);
  EXPECT_EQ(set_anim_script_frame(s, a, ANIM_MODE_HOLD, 12), 0);
  EXPECT_EQ(s->prev.anim.get(), a);  // the first animation also fills the previous slot
  EXPECT_EQ(s->prev.frame, 12.0f);
  EXPECT_EQ(s->cur.high_frame, 19.0f);
  anim_set_hiframe(s, 25);
  EXPECT_EQ(s->cur.high_frame, 19.0f);
  anim_set_hiframe(s, 0.5f);
  EXPECT_EQ(s->cur.high_frame, 1.0f);
  s->cur.frame = 17;
  EXPECT_EQ(set_anim_script_frame(s, a, ANIM_MODE_HOLD, 3), 1);
  EXPECT_EQ(s->cur.frame, 3.0f);
  EXPECT_EQ(s->cur.prev_frame, 3.0f);
  EXPECT_EQ(set_anim_script(s, b, 0), 0);
  EXPECT_EQ(s->cur.anim.get(), b);
  EXPECT_EQ(s->blend, 1.0f);

  // In the adventure mode a fresh previous slot starts at frame 0.
  mode_of_play = 7;
  rvpdata_anim* t = state_on(skeleton(2));
  set_anim_script_frame(t, a, 0, 12);
  EXPECT_EQ(t->prev.frame, 0.0f);
  EXPECT_EQ(t->cur.frame, 12.0f);
}

TEST_F(StartTest, ATransitionAtRateOneTenthCompletesInTenTicks) {
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, turn(0, 30), ANIM_MODE_LOOP);
  s->cur.speed = 1;
  EXPECT_EQ(transition_to_anim_script_frame(s, turn(kPi / 2, 30), ANIM_MODE_LOOP, 0.1f, 5), 1);
  // The transition's own tick: the blend and the blended-out animation move on, the new one
  // stands at its frame with its own speed.
  EXPECT_NEAR(s->blend, 0.1f, 1e-6f);
  EXPECT_EQ(s->cur.frame, 5.0f);
  EXPECT_EQ(s->prev.frame, 1.0f);
  EXPECT_EQ(s->prev.speed, 1.0f);
  for (int i = 0; i < 8; ++i) tick(s);
  EXPECT_LT(s->blend, 1.0f);
  tick(s);
  EXPECT_EQ(s->blend, 1.0f);
  EXPECT_EQ(s->blend_rate, 0.0f);
  expect_quat(obj_bone(obj, 1)->local_rot, quat_y(kPi / 2));

  // Without a current animation a transition is a set at frame 0.
  rvpdata_anim* fresh = state_on(obj);
  EXPECT_EQ(transition_to_anim_script_frame(fresh, turn(0, 30), 0, 0.1f, 9), 0);
  EXPECT_EQ(fresh->cur.frame, 0.0f);
  EXPECT_EQ(fresh->blend, 1.0f);
}

TEST_F(StartTest, ATransitionDuringATransitionFadesOutOfASnapshot) {
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  set_anim_script(s, turn(0), 0);
  transition_to_anim_script(s, turn(kPi / 2), 0, 0.25f);
  ++ticks;
  s->blend = 0.5f;
  pose_anim(s, 0);  // half way: a quarter turn of pi/2
  const RVQUAT snapshot = obj_bone(obj, 1)->local_rot;
  expect_quat(snapshot, quat_y(kPi / 4));

  transition_to_anim_script(s, turn(-kPi / 2), 0, 0.25f);
  EXPECT_TRUE(s->cur.flags & ANIM_FROM_SNAPSHOT);
  expect_quat(obj_bone(obj, 1)->held_rot, quat_y(kPi / 4));
  // At blend 0.5 the pose lies half way between the snapshot and the new animation, not
  // between the interrupted animations.
  ++ticks;
  s->blend = 0.5f;
  pose_anim(s, 0);
  expect_quat(obj_bone(obj, 1)->local_rot, quat_y(-kPi / 8));
  // The snapshot flag goes when the blend completes.
  for (int i = 0; i < 4; ++i) tick(s);
  EXPECT_EQ(s->blend, 1.0f);
  EXPECT_FALSE(s->cur.flags & ANIM_FROM_SNAPSHOT);
}

TEST_F(StartTest, PhaseCarryStartsAtTheSameShareOfTheNewAnimation) {
  rvpdata_anim* s = state_on(skeleton(2));
  set_anim_script_frame(s, turn(0, 31), ANIM_MODE_LOOP, 15);
  transition_to_anim_script(s, turn(0, 61), ANIM_MODE_LOOP | ANIM_PHASE, 0.2f);
  EXPECT_EQ(s->cur.frame, 30.0f);
  EXPECT_EQ(s->cur.prev_frame, 30.0f);
  // A previous animation of one frame has no phase to carry.
  rvpdata_anim* t = state_on(skeleton(2));
  set_anim_script(t, turn(0, 1), 0);
  transition_to_anim_script_frame(t, turn(0, 61), ANIM_PHASE, 0.2f, 4);
  EXPECT_EQ(t->cur.frame, 4.0f);
}

TEST_F(StartTest, CursorArraysGrowWithTheChannelCountAndKeepThePreviousSlots) {
  anim_script* two = load(
      "frames 11\nchannel pos bone 1\n0 0 0 0\n10 1 0 0\n"
      "channel pos bone 0\n0 0 0 0\n10 1 0 0\n");
  anim_script* three = load(
      "frames 11\nchannel pos bone 1\n0 0 0 0\n10 1 0 0\n"
      "channel pos bone 0\n0 0 0 0\n10 1 0 0\nchannel empty\n");
  rvpdata_anim* s = state_on(skeleton(2));
  set_anim_script(s, two, 0);
  EXPECT_EQ(s->cursor_capacity, 2u);
  const auto* first_key = anim_bytes(two) + anim_keyed_channels(two)[0].key_offset;
  EXPECT_EQ(s->cursors.get()[0].get(), first_key);
  transition_to_anim_script(s, three, 0, 0.5f);
  EXPECT_EQ(s->cursor_capacity, 3u);
  EXPECT_EQ(s->cursors.get()[3].get(), first_key);  // the previous slot's cursors follow
  EXPECT_EQ(s->cursors.get()[0].get(),
            anim_bytes(three) + anim_keyed_channels(three)[0].key_offset);
  EXPECT_EQ(s->tag_cursor.get(), nullptr);
}

TEST_F(StartTest, TheRootHeadingPassesToTheObject) {
  rvobj* obj = skeleton(2);
  rvpdata_anim* s = state_on(obj);
  anim_script* a = load(
      "frames 1\nchannel quat bone 0\n0 0 0.3827 0 0.9239\n"
      "channel pos bone 0\n0 0 0 1\n");  // a root turned by pi/4, 1 along z
  anim_script* still = load("frames 1\nchannel pos bone 0\n0 0 0 1\n");
  set_anim_script(s, a, ANIM_REREAD_HEADING);
  EXPECT_TRUE(obj->frame_flags & RVOBJ_REREAD_ROOT_HEADING);
  update_bone_hierarchy(obj);  // re-reads the heading: both floats pi/4
  ASSERT_TRUE(obj->extra & RVOBJ_ROOT_HEADING_READ);
  obj->root_heading[0] = 0;
  set_anim_script(s, still, 0);
  EXPECT_FALSE(obj->extra & RVOBJ_ROOT_HEADING_READ);
  // h is the root's heading as the math module reads it (about pi/4).
  const RVQUAT root_turn = quat_y(kPi / 4);
  const f32 h = quat_extract_ang_y(&root_turn);
  EXPECT_NEAR(obj->ang.y, 0.0f, 1e-5f);  // h minus the h already read
  EXPECT_EQ(obj->root_heading[1], h);
  // The object moved back by the root's offset turned by the heading.
  expect_v3(obj->pos, -std::sin(h), 0, -std::cos(h), 1e-3f);
  // The root keeps the first heading float less the new one in front of its own turn (the
  // animation that starts does not turn the root again).
  expect_quat(obj_bone(obj, 0)->local_rot, quat_y(kPi / 4 - h));
}

// ---- Hand and face poses ----------------------------------------------------------------------

class HandPoseTest : public StartTest {
 protected:
  rvobj* body = nullptr;
  rvpdata_anim* main_state = nullptr;
  rvpdata_anim* hand = nullptr;
  rvproc* hand_proc = nullptr;

  void SetUp() override {
    StartTest::SetUp();
    body = skeleton(90);  // pose channels name the hand and head bones 0x10 to 0x55
    main_state = state_on(body);
    make_fighter(main_state);
    hand_proc = create_rvproc_hand_anim(0x5003, p_anim_idle, &hand);
    ASSERT_NE(hand_proc, nullptr);
    EXPECT_EQ(hand->hand_face, 1u);
    EXPECT_EQ(hand_proc->priority, PRIORITY_HAND_ANIM);
    item_set(&hand->obj, as_rvhdr(body));
    fighter.pose_procs[1][0] = hand_proc;  // the first hand, driven by the current animation
    shared_ani[SHARED_ANI_HAND_BASE + 2] = turn(0);
    shared_ani[SHARED_ANI_HAND_BASE + 5] = turn(kPi / 2);
  }
};

TEST_F(HandPoseTest, APoseMixPlaysAtTheGameSpeed) {
  anim_script* a = load("frames 11\nchannel pose slot 0x18\n0 2\n10 5\n");
  for (const f32 game_speed : {1.0f, 1.2f}) {
    SCOPED_TRACE(game_speed);
    speed = game_speed;
    set_anim_script_frame(main_state, a, ANIM_MODE_HOLD, 6);  // the key at 0 has the share 0.4
    EXPECT_EQ(hand_proc->entry.get(), &p_pose_handanim);
    EXPECT_NEAR(hand->hand_pose_mix, 0.6f, 1e-6f);
    EXPECT_EQ(hand->prev_hand_pose.get(), shared_ani[SHARED_ANI_HAND_BASE + 2].get());
    EXPECT_EQ(hand->next_hand_pose.get(), shared_ani[SHARED_ANI_HAND_BASE + 5].get());
    set_anim_script_frame(main_state, a, ANIM_MODE_HOLD, 4);  // now 0.6: the mix is 0.4
    hand->cur.anim = nullptr;                                 // a hand that plays nothing yet
    hand->prev.anim = nullptr;
    frame();
    EXPECT_EQ(hand_proc->entry.get(), &p_anim_idle);
    EXPECT_NEAR(hand->blend, 0.4f * game_speed, 1e-5f);
    EXPECT_EQ(hand->cur.anim.get(), shared_ani[SHARED_ANI_HAND_BASE + 5].get());
    EXPECT_EQ(hand->prev.anim.get(), shared_ani[SHARED_ANI_HAND_BASE + 2].get());
    // The shaped share of the next pose: about 0.373 and 0.474.
    const f32 share = game_speed == 1.0f ? 0.3727f : 0.4743f;
    expect_quat(obj_bone(body, 1)->local_rot, quat_y(share * kPi / 2));
  }
}

TEST_F(HandPoseTest, EqualPosesOnBothSidesDoNotRestartTheHandBlend) {
  anim_script* a = load("frames 11\nchannel pose slot 0x18\n0 5\n10 5\n");
  hand->cur.anim = shared_ani[SHARED_ANI_HAND_BASE + 5];
  set_anim_script_frame(main_state, a, ANIM_MODE_HOLD, 4);
  EXPECT_EQ(hand->hand_pose_mix, 1.0f);
  frame();
  EXPECT_EQ(hand->blend, 1.0f);  // the pose it already plays, posed at once
  expect_quat(obj_bone(body, 1)->local_rot, quat_y(kPi / 2));
}

TEST_F(HandPoseTest, NoPoseMirroredHandsAndTheFaceSwitch) {
  anim_script* a = load(R"(
frames 11
channel pose slot 0x18
  0 none
  10 none
channel pose slot 0x19
  0 5
  10 5
channel pose slot 0x10
  0 1
  10 1
)");
  rvpdata_anim* right = nullptr;
  rvpdata_anim* face = nullptr;
  fighter.pose_procs[2][0] = create_rvproc_hand_anim(0x5004, p_anim_idle, &right);
  fighter.pose_procs[0][0] = create_rvproc_face_anim(0x5005, p_anim_idle, &face);
  fighter.face_poses[1] = turn(1);
  set_anim_script(main_state, a, ANIM_MODE_HOLD | ANIM_NO_FACE);
  EXPECT_EQ(hand_proc->entry.get(), &p_anim_idle);  // no pose: the hand is left alone
  EXPECT_EQ(fighter.pose_procs[2][0]->entry.get(), &p_pose_handanim);
  EXPECT_EQ(right->hand_pose_flags, ANIM_MIRROR);
  EXPECT_EQ(fighter.pose_procs[0][0]->entry.get(), &p_anim_idle);  // the face is switched off
  set_anim_script(main_state, a, ANIM_MODE_HOLD);
  EXPECT_EQ(fighter.pose_procs[0][0]->entry.get(), &p_pose_handanim);
  EXPECT_EQ(face->next_hand_pose.get(), fighter.face_poses[1].get());
}

}  // namespace
