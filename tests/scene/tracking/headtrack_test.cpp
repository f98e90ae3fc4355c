// headtrack_test.cpp -- head tracking: the weight's fades, the states and styles that stop it, the
// per-tick limits and the chest's reach, the camera mode, the blend with the animation, the bones
// below the head, and its ends.

#include <cmath>
#include <numbers>

#include "tests/scene/tracking/tracking_fixture.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

class HeadTrackTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    body = fighter();
    opponent = get_rvobj_frame(RVOBJ_ID_PLAYER_2, nullptr);
    place(opponent, {0, 1.6f, 5});
    record = {};
    record.opponent = opponent;
  }
  void place(rvobj* obj, RVVECTOR at) {
    obj_set_pos(obj, &at);
    update_rvobj(obj);
  }
  rvproc* track(s32 pid = PID_HEADTRACK_OPPONENT) {
    rvproc* p = create_rvproc_headtracking(pid, body, as_plyr(&record));
    data = reinterpret_cast<headtrack_data*>(pdata_of_proc(p));
    return p;
  }
  rvbone* head() { return obj_bone(body, FIGHTER_BONE_HEAD); }

  rvobj* body = nullptr;
  rvobj* opponent = nullptr;
  static inline test_record record;  // static: records keep its address in a 32-bit word
  headtrack_data* data = nullptr;
};

TEST_F(HeadTrackTest, TheWeightFadesInAndOutAndTrackingStopsAtZero) {
  rvproc* p = track();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_HEADTRACK);
  EXPECT_TRUE(body->behaviour & RVOBJ_HEAD_TRACK);
  frame();
  EXPECT_FLOAT_EQ(data->weight, 0.06f);
  EXPECT_TRUE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  run_frames(20);
  EXPECT_FLOAT_EQ(data->weight, 1.0f);

  body->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  frame();
  EXPECT_FLOAT_EQ(data->weight, 0.94f);
  run_frames(15);
  EXPECT_NEAR(data->weight, 0.04f, 1e-5f);
  EXPECT_TRUE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  frame();
  EXPECT_EQ(data->weight, 0.0f);
  EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);  // the animation has the head again
  EXPECT_NE(find_rvproc_pid(PID_HEADTRACK_OPPONENT), nullptr);
}

TEST_F(HeadTrackTest, InCameraModeTheWeightNeverDropsBelowFourTenths) {
  track(PID_HEADTRACK_CAMERA);
  data->weight = 1.0f;
  body->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  record.opponent = nullptr;  // the camera mode needs no opponent
  run_frames(30);
  EXPECT_FLOAT_EQ(data->weight, 0.4f);
  EXPECT_TRUE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  // The head looks along at + up / 10 - right of the object's frame: toward -x, a little up.
  RVVECTOR want;
  RVVECTOR dir = {-1, 0.1f, 1};
  normalize_v3(&dir);
  v3_to_xy_ang(&want, &dir);
  RVMATRIX expected;
  YXZ_angles_to_RVMATRIX(&want, &expected);
  expect_v3(head()->local->at, expected.at.x, expected.at.y, expected.at.z);
}

TEST_F(HeadTrackTest, FighterStatesAndStylesStopTracking) {
  struct Case {
    s32 mode, state, style;
    bool fades_in;
  };
  const Case cases[] = {
      {0, 0, 1, true},      {0, 0x6002, 1, false}, {0, 0x6201, 1, false}, {0, 0x6004, 1, true},
      {0, 0x200, 1, false}, {6, 0x200, 1, true},   {6, 0x400, 1, false},  {0, 0, 0x33, false},
  };
  track();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state 0x" << std::hex << c.state);
    mode = c.mode;
    record.state = c.state;
    record.style = c.style;
    data->weight = 0.5f;
    frame();
    if (c.style == 0x33) {
      EXPECT_FLOAT_EQ(data->weight, 0.5f);  // stopped before the weight moves
      EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
    } else {
      EXPECT_FLOAT_EQ(data->weight, c.fades_in ? 0.56f : 0.44f);
    }
  }
}

TEST_F(HeadTrackTest, ACollapsedHeadStopsTrackingAndFollowsTheAnimationAgain) {
  track();
  run_frames(3);
  ASSERT_TRUE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  const f32 weight = data->weight;
  obj_set_bone_collapse_flag(body, FIGHTER_BONE_HEAD);
  frame();
  EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  EXPECT_EQ(data->weight, weight);
  // The severed head has no local matrix in the body any more: the same.
  obj_clear_bone_collapse_flag(body, FIGHTER_BONE_HEAD);
  frame();
  ASSERT_TRUE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  head()->local = nullptr;
  frame();
  EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
}

TEST_F(HeadTrackTest, TheHeadTurnsWithinItsStepsAndTheChestsReach) {
  place(opponent, {20, 1.6f, 0.5f});  // far off to +x: nearly a quarter turn
  track();
  data->weight = 1.0f;
  const f32 headings[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
  for (f32 h : headings) {
    frame();
    EXPECT_NEAR(data->heading, h, 1e-5f);
  }
  RVVECTOR want_at;
  uv_from_angles_xy(&want_at, data->pitch, 1.0f);
  expect_v3(head()->local->at, want_at.x, want_at.y, want_at.z);

  place(opponent, {0, 40, 1});  // high above: pitch steps of 0.035 up to the chest's reach
  data->heading = data->pitch = 0.0f;
  frame();
  EXPECT_NEAR(data->pitch, -0.035f, 1e-5f);
  run_frames(40);
  EXPECT_NEAR(data->pitch, -1.0f, 1e-4f);
}

TEST_F(HeadTrackTest, BelowFullWeightTheTrackedHeadBlendsWithTheAnimatedOne) {
  place(opponent, {20, 1.6f, 0});
  track();
  data->weight = 0.44f;  // one step in: 0.5
  data->heading = 0.3f;
  const RVQUAT animated = {0, std::sin(-0.25f), 0, std::cos(-0.25f)};  // -0.5 about y
  head()->local_rot = animated;
  frame();
  EXPECT_NEAR(data->heading, 0.5f, 1e-5f);
  // Half way between the tracked 0.5 and the animated -0.5.
  const RVQUAT& q = head()->accum_rot;
  EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), 0.0f, 1e-3f);
}

TEST_F(HeadTrackTest, TheBonesBelowTheHeadFollowItAndTheHeadFollowsTheNeck) {
  place(opponent, {20, 1.6f, 0});
  track();
  data->weight = 1.0f;
  data->heading = 0.9f;
  frame();  // heading 1 radian
  rvbone* jaw = obj_bone(body, 17);
  const RVVECTOR& h = head()->local->pos;
  expect_v3(h, 0, 1.6f, 0);
  // The jaw's offset (0, 0.1, 0.1) turned by the head's heading.
  expect_v3(jaw->local->pos, 0.1f * std::sin(1.0f), 1.7f, 0.1f * std::cos(1.0f));

  obj_bone(body, FIGHTER_BONE_NECK)->offset.y += 0.25f;  // the neck stretches
  frame();
  expect_v3(head()->local->pos, 0, 1.85f, 0);
}

TEST_F(HeadTrackTest, TrackingEndsWithoutAnOpponentOrWhenKilledAndWaitsOnANamelessOne) {
  opponent->id = 0;
  track();
  frame();
  EXPECT_EQ(data->weight, 0.0f);  // an opponent of id 0 is not yet one: nothing happens
  opponent->id = RVOBJ_ID_PLAYER_2;
  frame();
  EXPECT_FLOAT_EQ(data->weight, 0.06f);

  kill_head_tracking();
  frame();
  EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
  EXPECT_EQ(find_rvproc_pid(PID_HEADTRACK_OPPONENT), nullptr);

  track();
  record.opponent = nullptr;
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_HEADTRACK_OPPONENT), nullptr);
  EXPECT_EQ(pdata_headtracking, nullptr);
}

TEST_F(HeadTrackTest, TheFightersDeathEndsTrackingWithoutTouchingItsObject) {
  rvproc* p = track();
  frame();
  ASSERT_FLOAT_EQ(data->weight, 0.06f);
  destroy_rvobj(body);
  // A new object may take the dead one's place; the process holds its own by handle, not by
  // address, and does not take the newcomer for it.
  body = fighter();
  frame();
  EXPECT_FALSE(rvproc_lives(p));
  EXPECT_FALSE(head()->flags & RVBONE_LOCAL_ELSEWHERE);
}

TEST_F(HeadTrackTest, AProcessThatIsNotHeadTrackingIsEndedByTheWakeHook) {
  rvproc* p = track();
  p->pid = 0x1234;
  frame();
  EXPECT_FALSE(rvproc_lives(p));
}

}  // namespace
