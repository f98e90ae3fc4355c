// morph_test.cpp -- morph-target animation: starting a morph on an atomic, the blend between
// keys, the frame modes with their wrap callback, refused animations and the morph process.

#include "scene/cmds/script_cmds.h"
#include "scene/morph/morph.h"
#include "tests/scene/obj/obj_fixture.h"

namespace {

class MorphTest : public ObjTest {
 protected:
  void SetUp() override {
    ObjTest::SetUp();
    morph_install();
    rv_system_reset();  // the kernel reset now starts the morph process
    wraps = 0;
  }

  // An object whose one atomic (sub-object id 7) has a geometry of `targets` morph targets.
  rvobj* morph_obj(s32 targets = 3) {
    rvobj* obj = get_rvobj(1, make_clump({7}));
    RpGeometry* g = RpAtomicGetGeometry(obj_get_1st_atomic(obj));
    EXPECT_EQ(RpGeometryAddMorphTargets(g, targets - 1), 1);
    return obj;
  }
  static RpInterpolator* interp(rvobj* obj) {
    return RpAtomicGetInterpolator(obj_get_1st_atomic(obj));
  }

  static inline s32 wraps = 0;
  static void count_wrap(rv_morph*, f32*) { ++wraps; }
};

// Key 1 blends targets 1 and 2; the end key (frame 20) closes the animation.
morph_key keys_new_pair[] = {{0, 0, 1, 0.8f}, {10, 1, 2, 0.5f}, {20, 1, 2, 0.5f}};
morph_key keys_same_end[] = {{0, 0, 1, 0.8f}, {10, 2, 1, 0.4f}, {20, 2, 1, 0.4f}};
const morph_anim anim_new_pair = {2, keys_new_pair};
const morph_anim anim_same_end = {2, keys_same_end};

TEST_F(MorphTest, ANewPairOfTargetsFadesInFromZeroAndTheSamePairBlendsOn) {
  rvobj* obj = morph_obj();
  rv_morph* m = obj_start_morph(obj, 0, &anim_new_pair, MORPH_MODE_LOOP);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->high_frame, 10.0f);
  EXPECT_EQ(m->target_count, 3);
  // Posed once at frame 0: key 0 alone.
  EXPECT_FLOAT_EQ(interp(obj)->position, 0.8f);
  EXPECT_EQ(interp(obj)->startMorphTarget, 0);
  EXPECT_EQ(interp(obj)->endMorphTarget, 1);
  EXPECT_EQ(interp(obj)->flags & 3, 3);

  m->frame = 5.0f;  // half way: the next key's targets, the old position counting as 0
  pose_morph(m);
  EXPECT_EQ(interp(obj)->startMorphTarget, 1);
  EXPECT_EQ(interp(obj)->endMorphTarget, 2);
  EXPECT_FLOAT_EQ(interp(obj)->position, 0.25f);

  rvobj* other = morph_obj();
  rv_morph* same = obj_start_morph(other, 0, &anim_same_end, MORPH_MODE_LOOP);
  same->frame = 5.0f;
  pose_morph(same);
  EXPECT_EQ(interp(other)->startMorphTarget, 2);
  EXPECT_FLOAT_EQ(interp(other)->position, 0.8f * 0.5f + 0.4f * 0.5f);
}

TEST_F(MorphTest, TheFrameModesKeepTheFrameInRangeAndReportEveryEnd) {
  struct Case {
    u32 mode;
    f32 frame, speed;
    f32 want_frame, want_speed;
    s32 want_wraps;
  };
  // Low 2, high 10.
  const Case cases[] = {
      {MORPH_MODE_LOOP, 11.5f, 1, 2.5f, 1, 1},       // past high + 1: back by the range + 1
      {MORPH_MODE_LOOP, 10.5f, 1, 10.5f, 1, 0},      // inside [low, high + 1)
      {MORPH_MODE_LOOP, 1.0f, -1, 9.0f, -1, 1},      // below low: forward by the range
      {MORPH_MODE_LOOP + 1, 1.0f, -1, 1.0f, -1, 1},  // mode 1 loops at the high end only
      {MORPH_MODE_PING_PONG, 11.0f, 1, 9.0f, -1, 1},
      {MORPH_MODE_PING_PONG, 1.5f, -1, 2.5f, 1, 1},
      {MORPH_MODE_HOLD, 12.0f, 1, 10.0f, 0, 1},  // stops at the high frame
      {MORPH_MODE_HOLD, 0.5f, -1, 2.0f, -1, 1},
      {MORPH_MODE_REPORT, 5.0f, 1, 5.0f, 1, 1},  // reported every pose
      {5, 30.0f, 1, 30.0f, 1, 0},                // free running, past the end key
  };
  morph_key keys[] = {{0, 0, 1, 0}, {10, 0, 1, 1}, {12, 0, 1, 1}};
  const morph_anim anim = {2, keys};
  rvobj* obj = morph_obj();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " frame " << c.frame);
    rv_morph* m = obj_start_morph(obj, 0, &anim, c.mode);
    ASSERT_NE(m, nullptr);
    m->low_frame = 2.0f;
    m->frame = c.frame;
    m->speed = c.speed;
    m->wrap = count_wrap;
    wraps = 0;
    pose_morph(m);
    EXPECT_FLOAT_EQ(m->frame, c.want_frame);
    EXPECT_FLOAT_EQ(m->speed, c.want_speed);
    EXPECT_EQ(wraps, c.want_wraps);
  }
  // The free-running frame past the end reads the end key.
  EXPECT_FLOAT_EQ(interp(obj)->position, 1.0f);
}

TEST_F(MorphTest, TheProcessAdvancesEachMorphAndAHeldOneStopsAtItsHighFrame) {
  rvobj* obj = morph_obj();
  rv_morph* m = obj_start_morph(obj, 7, &anim_new_pair, MORPH_MODE_HOLD);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(morph_proc, nullptr);
  EXPECT_EQ(morph_proc->pid, PID_MORPH);
  EXPECT_EQ(morph_proc->priority, PRIORITY_MORPH);
  EXPECT_NE(find_in_rvlist(as_rvhdr(m), &morph_proc->data_list), nullptr);
  EXPECT_NE(find_in_rvlist(as_rvhdr(m), &obj->attachments), nullptr);

  speed = 2.0f;  // the morph's speed is not scaled by the game speed
  run_frames(4);
  EXPECT_FLOAT_EQ(m->frame, 4.0f);
  run_frames(10);
  EXPECT_FLOAT_EQ(m->frame, 10.0f);
  EXPECT_EQ(m->speed, 0.0f);
  EXPECT_FLOAT_EQ(interp(obj)->position, 0.5f);

  // The morph dies with its object; the process goes on without it.
  destroy_rvobj(obj);
  frame();
  EXPECT_EQ(first_rvhdr(&morph_proc->data_list), nullptr);
  EXPECT_TRUE(rvproc_lives(morph_proc));
}

TEST_F(MorphTest, AnimationsThatDoNotFitTheGeometryAreRefused) {
  rvobj* obj = morph_obj(2);
  morph_key unsorted[] = {{0, 0, 1, 0}, {10, 0, 1, 1}, {5, 0, 1, 1}};
  morph_key late_start[] = {{3, 0, 1, 0}, {10, 0, 1, 1}};
  morph_key third_target[] = {{0, 0, 1, 0}, {10, 0, 2, 1}};
  const morph_anim unsorted_anim = {2, unsorted};
  const morph_anim late_anim = {1, late_start};
  const morph_anim target_anim = {1, third_target};
  const morph_anim no_keys = {0, unsorted};
  for (const morph_anim* a : {&unsorted_anim, &late_anim, &target_anim, &no_keys})
    EXPECT_EQ(obj_start_morph(obj, 0, a, MORPH_MODE_LOOP), nullptr);
  EXPECT_EQ(first_rvhdr(&obj->attachments), nullptr);
  // A sub-object id that names no atomic; an object without an atomic gets a bare record.
  EXPECT_EQ(obj_start_morph(obj, 9, &anim_new_pair, MORPH_MODE_LOOP), nullptr);
  rvobj* bare = get_rvobj_frame(1, nullptr);
  rv_morph* m = obj_start_morph(bare, 0, nullptr, MORPH_MODE_LOOP);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->atomic.get(), nullptr);
  EXPECT_EQ(first_rvhdr(&bare->attachments), nullptr);
  rvhdr_destroy(as_rvhdr(m));
}

}  // namespace
