// bone_matcher_test.cpp -- the bone matcher: the approach over several ticks, the parent's share,
// mirrored parents, turning the child bone, copied angles, and the ends of its process.

#include <cmath>
#include <numbers>

#include "scene/cmds/script_cmds.h"
#include "scene/morph/morph.h"
#include "tests/scene/obj/obj_fixture.h"

namespace {

// Drives the matcher through the kernel's own ticks. Two identical chains are placed on the x
// axis, a matcher is started between a parent bone and a child bone, and its flags and offsets are
// set on the returned record before the next frame() acts on them. Positions are read back through
// bone world matrices, so each expected value is simple arithmetic along x.
constexpr f32 kPi = std::numbers::pi_v<f32>;

// A chain of three bones along x, one unit apart: root (0), a (1), b (2).
const std::vector<test_node> kChain = {{10, 0}, {11, 0}, {12, rpHANIMPOPPARENTMATRIX}};
// With the parent at 0 its bone 2 stands at x = 2, so a child root placed at 5 starts with a gap
// of 3.
const std::vector<RVVECTOR> kChainBinds = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
// Mirrors bones a and b onto each other.
const s32 kFlipChain[] = {3, 0, 2, 1};

class BoneMatcherTest : public ObjTest {
 protected:
  // The tag order fixes the bone numbers: root 0, a 1, b 2. The closing update_rvobj brings the
  // object matrix to the new position before a matcher reads it.
  rvobj* chain_at(f32 x) {
    rvobj* obj = get_rvobj(1, make_skeleton(kChain, kChainBinds));
    const s32 tags[] = {10, 11, 12, 0};
    EXPECT_EQ(build_bones_tbl(obj, tags), 1);
    const RVVECTOR pos = {x, 0, 0};
    obj_set_pos(obj, &pos);
    update_rvobj(obj);
    return obj;
  }
  RVVECTOR bone_pos(rvobj* obj, s32 n) {
    RVVECTOR p;
    const RVVECTOR zero = {0, 0, 0};
    get_bone_offset_world_pos(obj, n, &zero, &p);
    return p;
  }
};

TEST_F(BoneMatcherTest, AnApproachOfNineTicksClosesATenthFirstAndTheWholeGapAtTheEnd) {
  rvobj* parent = chain_at(0);
  rvobj* child = chain_at(5);
  bone_matcher* m = start_bone_matcher(parent, 2, child, 0, 9.0f);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(obj_bone(parent, 2)->flags & RVBONE_CALC_WORLD);
  rvproc* p = find_rvproc_pid(PID_BONE_MATCHER);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_BONE_MATCHER);

  frame();
  // One tick closes a tenth of the gap of 3, which is 0.3. Nine such steps make 2.7 and leave the
  // child at 2.3.
  EXPECT_NEAR(child->pos.x, 5.0f - 0.3f, 1e-5f);
  EXPECT_FLOAT_EQ(child->matrix->pos.x, child->pos.x);
  run_frames(8);
  EXPECT_NEAR(child->pos.x, 2.3f, 1e-4f);  // a tenth of the gap left with the time run out
  frame();
  EXPECT_NEAR(child->pos.x, 2.0f, 1e-4f);
  expect_v3(bone_pos(child, 0), 2, 0, 0);
  EXPECT_FLOAT_EQ(parent->pos.x, 0.0f);
}

TEST_F(BoneMatcherTest, AShareOfOneHalfMovesEachSideHalfTheGapAndCanEndWithTheApproach) {
  rvobj* parent = chain_at(0);
  rvobj* child = chain_at(5);
  // No approach time: the whole gap closes in the first tick. Split in half, 3 gives 1.5 to each
  // side.
  bone_matcher* m = start_bone_matcher(parent, 2, child, 0, 0.0f);
  m->parent_share = 0.5f;
  frame();
  EXPECT_NEAR(parent->pos.x, 1.5f, 1e-5f);
  EXPECT_NEAR(child->pos.x, 3.5f, 1e-5f);
  frame();  // the bone process composes the parent's bones where it now stands: they meet
  expect_v3(bone_pos(parent, 2), 3.5f, 0, 0);
  expect_v3(bone_pos(child, 0), 3.5f, 0, 0);

  // With BM_SHARE_ENDS the parent stops moving once no approach time is left.
  m->flags_a |= BM_SHARE_ENDS;
  const RVVECTOR away = {10, 0, 0};
  obj_set_pos(child, &away);
  update_obj_pos(child);
  frame();
  EXPECT_EQ(m->parent_share, 0.0f);
  // The share has dropped to zero, so the child alone covers the way back from 10 to the parent's
  // bone at 1.5 + 2 = 3.5.
  EXPECT_NEAR(parent->pos.x, 1.5f, 1e-5f);
  expect_v3(bone_pos(child, 0), 3.5f, 0, 0);
}

TEST_F(BoneMatcherTest, AMirroredParentMakesTheChildMeetTheMirroredBoneUnlessItIsIgnored) {
  rvobj* parent = chain_at(0);
  obj_set_flipped_bones(parent, reinterpret_cast<const flip_bone_table*>(kFlipChain));
  parent->frame_flags |= RVOBJ_FLIPPED;
  rvobj* child = chain_at(5);
  bone_matcher* m = start_bone_matcher(parent, 2, child, 0, 0.0f);
  const RVVECTOR offset = {0.25f, 0, 0};
  bone_matcher_parent_set_offset(m, &offset);  // its x is negated for the mirror
  frame();
  // Bone a at 1 plus the negated offset gives 1 - 0.25 = 0.75.
  expect_v3(bone_pos(child, 0), 0.75f, 0, 0);  // on bone a (x = 1), not b

  // The offset is not set again, yet it now counts unmirrored on bone b: 2 + 0.25 = 2.25.
  m->flags_b |= BM_IGNORE_PARENT_FLIP;
  frame();
  expect_v3(bone_pos(child, 0), 2.25f, 0, 0);
}

TEST_F(BoneMatcherTest, TheChildBoneTurnsAFifthOfTheWayUnlessPosedThisTickOrAllTheWay) {
  rvobj* parent = chain_at(0);
  rvobj* child = chain_at(5);
  obj_bone(parent, 0)->local_rot = {0, std::sin(kPi / 4), 0, std::cos(kPi / 4)};  // 90 deg
  // Composes the parent's new turn down to bone 2 before the matcher starts.
  update_bone_hierarchy(parent);
  bone_matcher* m = start_bone_matcher(parent, 2, child, 0, 0.0f);
  m->flags_a |= BM_TURN_CHILD_BONE | BM_KEEP_CHILD_ROT;
  m->target_child_offset = {1, 0, 0};
  frame();
  // A reference, so the later checks see the rotation as it stands after each frame.
  const RVQUAT& q = obj_bone(child, 0)->local_rot;
  // For a turn about y, twice atan2(y, w) recovers the angle: a fifth of 90 degrees is 18. The
  // child offset moves by the same fifth towards its target.
  EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), 0.2f * kPi / 2, 1e-3f);
  expect_v3(m->child_offset, 0.2f, 0, 0);

  obj_bone(child, 0)->last_pose_tick = ticks + 1;  // an animation poses it in the next tick
  frame();
  EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), 0.2f * kPi / 2, 1e-3f);

  // The pose tick set above is now past, so the bone may turn again, this time straight to 90
  // degrees.
  m->flags_b |= BM_TURN_CHILD_BONE_FULLY;
  frame();
  EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), kPi / 2, 1e-3f);
  expect_v3(m->child_offset, 1, 0, 0);
}

TEST_F(BoneMatcherTest, TheChildTakesTheParentsAnglesOrFacesAway) {
  struct Case {
    u8 flags;
    f32 want_heading;
  };
  for (const Case& c : {Case{BM_COPY_ANGLES, 0.5f}, Case{BM_FACE_AWAY, 0.5f + kPi}}) {
    rvobj* parent = chain_at(0);
    rvobj* child = chain_at(5);
    parent->ang = {0, 0.5f, 0};
    bone_matcher* m = start_bone_matcher(parent, 0, child, 0, 0.0f);
    m->flags_a |= c.flags;
    frame();
    EXPECT_NEAR(child->ang.y, c.want_heading, 1e-4f);
    destroy_rvobj(parent);
  }
}

TEST_F(BoneMatcherTest, TheProcessEndsWithItsChildAndStartsOnlyOnPosedBones) {
  rvobj* parent = chain_at(0);
  rvobj* child = chain_at(5);
  // The chain has bones 0 to 2, so bone 3 does not exist.
  EXPECT_EQ(start_bone_matcher(parent, 3, child, 0, 0.0f), nullptr);
  // A bone without a local matrix, as extra bones are, cannot be matched either.
  obj_bone(child, 1)->local = nullptr;
  EXPECT_EQ(start_bone_matcher(parent, 0, child, 1, 0.0f), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_BONE_MATCHER), nullptr);

  bone_matcher* m = start_bone_matcher(parent, 0, child, 0, 0.0f);
  ASSERT_NE(m, nullptr);
  m->flags_a |= BM_PAUSED;
  frame();
  // Unpaused, a zero approach time would have brought the child to 0 in this tick.
  EXPECT_FLOAT_EQ(child->pos.x, 5.0f);
  destroy_rvobj(child);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_BONE_MATCHER), nullptr);
}

TEST_F(BoneMatcherTest, ScriptCommandsReachTheMatcherThroughTheirServices) {
  morph_install();
  rvobj* parent = chain_at(0);
  rvobj* child = chain_at(5);
  rvhdr* m = cmd_scene_services.start_bone_matcher(parent, 2, child, 0, 0.0f);
  ASSERT_NE(m, nullptr);
  const RVVECTOR offset = {0.5f, 0, 0};
  cmd_scene_services.bone_matcher_child_set_offset(m, &offset);
  frame();
  RVVECTOR c;
  get_bone_offset_world_pos(child, 0, &offset, &c);
  // The offset point, not the bone itself, meets the parent's bone at 2.
  expect_v3(c, 2, 0, 0);
}

}  // namespace
