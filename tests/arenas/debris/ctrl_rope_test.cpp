// ctrl_rope_test.cpp -- the scene-object controller (removal countdowns, one-tick motions, the two
// slots in turn, groups, delays, the sine's change of offset, the drift, a controller made again
// after the old one went) and ropes (the missing middle bone, pinning, the stretch limit, length
// changes, coasting at game speed 0, one rope process, made again after the old one went).

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/arenas/debris/debris_fixture.h"

namespace {

// Two pieces carry the cases: piece 5 in group 1 at the origin and piece 7 in group 2 at (3, 0,
// 4).
class Controllers : public DebrisTest {
 protected:
  void SetUp() override {
    DebrisTest::SetUp();
    start_sobj_ctrl_proc();
    ASSERT_TRUE(item_check(&sobj_ctrl_proc_item));
    // Placed before its record is inserted, because the record keeps the distance from the origin
    // at that moment: 3 and 4 give the start_dist of 5 checked below.
    sobj(7)->pos = {3, 0, 4};
    bgnd_insert_obj_ctrl_section(5, 1);
    bgnd_insert_obj_ctrl_section(7, 2);
  }
  // Records come back in insertion order, so [0] is piece 5 and [1] is piece 7 while both live.
  // Without a live controller the result is empty. The pointers are raw, so the tests call this
  // again after a tick that may have dropped a record.
  std::vector<ctrl_record*> records() {
    std::vector<ctrl_record*> out;
    auto* proc = reinterpret_cast<rvproc*>(item_check(&sobj_ctrl_proc_item));
    for (rvptr* n = proc ? first_rvptr(&proc->data_list) : nullptr; n; n = next_rvptr(n))
      out.push_back(reinterpret_cast<ctrl_record*>(n->target.get()));
    return out;
  }
};

// A countdown of n hides the piece on tick n + 1: 0 hides piece 5 on the first frame, 3 hides
// piece 7 on the fourth. The record leaves the list on the same tick.
TEST_F(Controllers, RemovalCountdownsHideOnTheTickAfterTheyRunOut) {
  ASSERT_EQ(records().size(), 2u);
  EXPECT_EQ(records()[1]->start_dist, 5.0f);
  EXPECT_TRUE(sobj(5)->motion & RVOBJ_POS_SET);
  rvh_removehide_by_group(1, 0);
  rvh_removehide_by_group(2, 3);
  frame();
  EXPECT_TRUE(is_sobj_hidden(sobj(5)));
  EXPECT_EQ(records().size(), 1u);
  run_frames(2);
  EXPECT_FALSE(is_sobj_hidden(sobj(7)));
  frame();
  EXPECT_TRUE(is_sobj_hidden(sobj(7)));
  EXPECT_TRUE(records().empty());
}

// Speeds are per second at 60 ticks, so 60 moves the piece by 1 in its single run. The slot is
// then emptied and two further frames leave the position alone, while the record itself stays.
TEST_F(Controllers, ADurationOfZeroRunsOnceAndAZeroShadowRemovesThePiece) {
  rvh_gravity_update_by_group(1, 0, 60.0f, 0.0f, 0.0f, 0.0f);
  rvh_shadow_scale(2, 0, 1.0f, 2.0f);
  frame();
  EXPECT_NEAR(sobj(5)->pos.x, 1.0f, 1e-5f);
  EXPECT_TRUE(is_sobj_hidden(sobj(7)));
  ASSERT_EQ(records().size(), 1u);
  const ctrl_motion& m = records()[0]->slot[0];
  EXPECT_FALSE(m.update);
  EXPECT_EQ(m.remaining, 0);
  run_frames(2);
  EXPECT_NEAR(sobj(5)->pos.x, 1.0f, 1e-5f);
}

// The motions fill slot 0, slot 1, then slot 0 again, so 180 overwrites 60 and 120 survives. One
// tick adds 180/60 + 120/60 = 5; had the first stayed as well, it would be 6.
TEST_F(Controllers, AThirdMotionReplacesTheFirstAndGroupsChooseTheRecords) {
  for (f32 vx : {60.0f, 120.0f, 180.0f}) rvh_gravity_update_by_group(1, -1, vx, 0, 0, 0);
  frame();
  EXPECT_NEAR(sobj(5)->pos.x, 5.0f, 1e-4f);  // 3 + 2 a tick
  EXPECT_EQ(records()[0]->slot[0].vel.x, 180.0f);
  EXPECT_EQ(records()[0]->next_slot, 1);

  // The whole record is compared byte by byte, so a call that touched a slot, a delay or next_slot
  // would show, not just one that moved the piece.
  std::vector<u8> before(sizeof(ctrl_record));
  std::memcpy(before.data(), records()[1], sizeof(ctrl_record));
  rvh_set_rotate_update_by_group(-1, 10, 1, 2, 3, 1);
  rvh_shadow_scale(-1, 10, 1, 2);  // -1 is no group here
  EXPECT_EQ(std::memcmp(before.data(), records()[1], sizeof(ctrl_record)), 0);
  // Here -1 does select every record, unlike in the two calls above.
  rvh_blend_start_update_by_group(-1, 10);
  // next_slot has already flipped past the slot just filled, so the exclusive or with 1 leads back
  // to it: slot 1 for the first record, slot 0 for the second.
  for (ctrl_record* r : records()) EXPECT_EQ(r->slot[r->next_slot ^ 1].duration, 10);
}

TEST_F(Controllers, MotionsStartAfterTheDelayAndDriftOutwardFromTheCentre) {
  // The delay is set first because a motion takes it when it is added. With 2, two frames pass
  // without movement and the third is the first to move.
  rvh_set_update_delay(2, 0);
  rvh_away_vel_update_by_group(-1, -1, 60.0f, 60.0f, 0.0f);
  run_frames(2);
  EXPECT_EQ(sobj(7)->pos.x, 3.0f);
  frame();
  // One tick at 60 covers 1 unit along (3, 4) / 5, which adds 0.6 to x and 0.8 to z.
  EXPECT_NEAR(sobj(7)->pos.x, 3.6f, 1e-5f);
  EXPECT_NEAR(sobj(7)->pos.z, 4.8f, 1e-5f);
  EXPECT_EQ(sobj(7)->pos.y, 0.0f);
  EXPECT_EQ(sobj(5)->pos.x, 0.0f);  // at the origin: no direction
  // The random extra delay: randu0(range + 1) ticks more.
  const std::vector<u16> draws(8, randu0_draw(4, 3));
  random_script(draws.data(), u32(draws.size()));
  rvh_set_update_delay(1, 3);
  rvh_blend_start_update_by_group(-1, 5);
  // The forced draw of 3 on top of the base delay of 1 gives 4. Slot 1 is read because the drift
  // above already took slot 0.
  EXPECT_EQ(records()[0]->slot[1].delay, 4);
  EXPECT_EQ(records()[1]->slot[1].delay, 4);
}

// Each tick adds the new offset less prev_offset, which lets the sine share an axis with another
// motion. Writing the offset as an absolute position would wipe out the rise: here 2 + 16 * 0.1 +
// about 0.5 gives about 4.1.
TEST_F(Controllers, TheSineAppliesOnlyTheChangeOfItsOffset) {
  sobj(5)->pos.y = 2.0f;
  rvh_set_sin_update_by_group(1, 60, 0, 0, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f);
  rvh_gravity_update_by_group(1, -1, 0, 6.0f, 0, 0);  // and a rise of 0.1 a tick beside it
  run_frames(16);
  // 16 calls: the last at 15 ticks, a quarter second.
  const f32 offset = 0.5f * std::sin(6.28f * 1.0f * 15.0f / 60.0f);
  EXPECT_NEAR(sobj(5)->pos.y, 2.0f + 1.6f + offset, 1e-4f);
  EXPECT_NEAR(records()[0]->slot[0].prev_offset, offset, 1e-6f);
}

// Starting is harmless while a controller lives, and works again after it was destroyed behind the
// item's back, since item_check no longer answers the old one. The new controller begins without
// records; the old ones are not carried over.
TEST_F(Controllers, AControllerIsMadeAgainOnceTheOldOneHasGone) {
  start_sobj_ctrl_proc();
  EXPECT_EQ(records().size(), 2u);  // the live one kept
  rvhdr* old = item_check(&sobj_ctrl_proc_item);
  rvhdr_destroy(old);                              // the arena's clean-up, the item left behind
  rvh_gravity_update_by_group(-1, 5, 1, 1, 1, 1);  // no live controller: nothing
  start_sobj_ctrl_proc();
  rvproc* fresh = reinterpret_cast<rvproc*>(item_check(&sobj_ctrl_proc_item));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->pid, PID_SOBJ_CTRL);
  EXPECT_EQ(fresh->priority, SOBJ_CTRL_PRIORITY);
  EXPECT_TRUE(find_in_rvlist(as_rvhdr(fresh), &bg_->further_list));
  EXPECT_TRUE(records().empty());
  destroy_sobj_ctrl_proc();
  EXPECT_FALSE(find_rvproc_pid(PID_SOBJ_CTRL));
}

// The rope process has to run before a rope is attached, because attaching without one does
// nothing. rope_ points into that process's data, so it must not be used once the process is
// destroyed.
class Ropes : public DebrisTest {
 protected:
  void SetUp() override {
    DebrisTest::SetUp();
    start_rope_proc();
    ASSERT_TRUE(preload("ROPE", 0));
    bgnd_preload_obj_attach_rope(0);
    rope_ = bgnd_find_rope(0);
    ASSERT_TRUE(rope_);
  }
  static RVVECTOR local_pos(const rope_segment& s) { return s.bone.get()->local.get()->pos; }
  rope_record* rope_ = nullptr;
};

TEST_F(Ropes, SetUpFindsTheThreeBonesAndTheirRestLengths) {
  EXPECT_EQ(rope_->count, 3);
  EXPECT_EQ(rope_->stretch_damping, 0.975f);
  for (s32 i = 0; i < 3; ++i) {
    ASSERT_TRUE(rope_->seg[i].bone) << i;
    EXPECT_TRUE(rope_->seg[i].bone.get()->flags & RVBONE_CALC_WORLD);
    EXPECT_EQ(rope_->seg[i].mode, g_rope_info[i].mode);
  }
  EXPECT_NEAR(rope_->seg[1].offset.y, -1.0f, 1e-5f);
  EXPECT_NEAR(rope_->seg[2].rest_length, 1.0f, 1e-5f);
  EXPECT_EQ(rope_->seg[0].rest_length, 1.0f);
  // A second start must leave the running process alone; the walk over the active list counts how
  // many carry the rope's pid.
  start_rope_proc();
  int ropes = 0;
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n))
    ropes += reinterpret_cast<rvproc*>(n->target.get())->pid == PID_ROPE ? 1 : 0;
  EXPECT_EQ(ropes, 1);
}

// Set-up stops at the gap: the last bone exists in the model, yet segment 2 gets no bone either.
// Its local position must then stay as the model had it while frames run.
TEST_F(Ropes, AModelWithoutTheMiddleTagSetsUpOnlyItsAnchor) {
  ASSERT_TRUE(preload("ROPE_NO_MIDDLE", 1));
  bgnd_preload_obj_attach_rope(1);
  rope_record* r = bgnd_find_rope(1);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->seg[0].bone);
  EXPECT_FALSE(r->seg[1].bone);
  EXPECT_FALSE(r->seg[2].bone);
  rvobj* obj = bgnd_get_preload_obj(1);
  rvbone* last = get_bone_with_tag(obj, 0x2003);
  ASSERT_TRUE(last);
  const RVVECTOR before = last->local.get()->pos;
  run_frames(5);
  EXPECT_EQ(last->local.get()->pos.y, before.y);
}

TEST_F(Ropes, APinnedEndSitsOnItsTargetBoneAndDetachingFreesIt) {
  rvobj* target = preload("ROPE_TARGET", 1);
  ASSERT_TRUE(target);
  build_bones_tbl(target, rope_bones);
  const RVVECTOR at = {0.5f, -1.5f, 0.25f};
  obj_set_pos(target, &at);
  // The new position has to be flagged and the object updated before the rope is attached, so that
  // the matrix used for the expected point already includes it.
  target->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(target);
  obj_bone(target, 2)->flags &= u8(~RVBONE_CALC_WORLD);  // its world comes from its local matrix
  bgnd_attach_rope_to_bgnd_obj(0, 1, 2);
  EXPECT_EQ(rope_->seg[2].mode, ROPE_PINNED);
  for (int k = 0; k < 3; ++k) {
    frame();
    RVVECTOR want;
    // The expected point is worked out apart from the rope code, as the bone's local position
    // through the object's matrix.
    p3_x_mat(&want, &obj_bone(target, 2)->local.get()->pos, target->matrix.get());
    const RVVECTOR got = rope_->seg[2].bone.get()->world.pos;
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
    EXPECT_EQ(rope_->seg[2].vel.y, 0.0f);
  }
  bgnd_detach_rope(0);
  EXPECT_EQ(rope_->seg[2].mode, ROPE_FREE);
  EXPECT_FALSE(rope_->attach_obj);
}

// Even at game speed 0 the update adds the velocity, so the length reaches 5 + 1 = 6. The limit is
// 1 + 0.2 = 1.2, and the damping of 0.975 leaves 0.025 of the excess: 1.2 + 0.025 * 4.8 = 1.32.
// The speed pointed straight outward, so none of it is left.
TEST_F(Ropes, AnOverStretchedSegmentComesBackToTheLimitWithoutItsOutwardSpeed) {
  set_game_speed(0.0f);
  rope_segment& s = rope_->seg[2];
  s.offset = {0, -5, 0};
  s.vel = {0, -1, 0};
  s.force = {};
  rope_controller_update(rope_);
  const f32 limit = s.rest_length + 0.2f;
  const f32 len = std::sqrt(v3_dot_v3(&s.offset, &s.offset));
  EXPECT_NEAR(len, limit + 0.025f * (6.0f - limit), 1e-4f);
  EXPECT_NEAR(s.vel.y, 0.0f, 1e-6f);
}

// The length given is scaled by 0.07, so 10 / 0.7 makes a rest length of 1 and 5 / 0.7 one of 0.5.
// Halving the length doubles the spring from 0.05 to 0.1. A length of 0 is accepted and keeps the
// last spring, as there is nothing to divide by.
TEST_F(Ropes, LengthChangesScaleRestLengthsAndStiffenShorterRopes) {
  bgnd_rope_adjust_length(0, 1, 10.0f / 0.7f);
  EXPECT_NEAR(rope_->seg[1].rest_length, 1.0f, 1e-5f);
  EXPECT_NEAR(rope_->seg[1].spring, 0.05f, 1e-6f);
  bgnd_rope_adjust_length(0, 1, 5.0f / 0.7f);
  EXPECT_NEAR(rope_->seg[1].rest_length, 0.5f, 1e-5f);
  EXPECT_NEAR(rope_->seg[1].spring, 0.1f, 1e-6f);
  bgnd_rope_adjust_length(0, 1, 0.0f);
  EXPECT_EQ(rope_->seg[1].rest_length, 0.0f);
  EXPECT_NEAR(rope_->seg[1].spring, 0.1f, 1e-6f);
  // Only segment 1 was shortened, but the effect is measured on segment 2, which has to be drawn
  // in as frames pass.
  const f32 before = std::sqrt(v3_dot_v3(&rope_->seg[2].offset, &rope_->seg[2].offset));
  run_frames(30);
  EXPECT_LT(std::sqrt(v3_dot_v3(&rope_->seg[2].offset, &rope_->seg[2].offset)), before);
}

// Ropes go with their process: lookup finds none after the destruction, and a fresh process starts
// empty, so the rope must be attached again.
TEST_F(Ropes, ARopeProcessIsMadeAgainOnceTheOldOneHasGone) {
  rvhdr* old = item_check(&rope_proc_item);
  ASSERT_TRUE(old);
  rvhdr_destroy(old);  // the arena's clean-up, the item left behind
  EXPECT_FALSE(bgnd_find_rope(0));
  bgnd_preload_obj_attach_rope(0);  // no live rope process: nothing
  start_rope_proc();
  auto* fresh = reinterpret_cast<rvproc*>(item_check(&rope_proc_item));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->pid, PID_ROPE);
  EXPECT_EQ(fresh->priority, ROPE_PRIORITY);
  EXPECT_TRUE(find_in_rvlist(as_rvhdr(fresh), &bg_->further_list));
  EXPECT_FALSE(bgnd_find_rope(0));
  bgnd_preload_obj_attach_rope(0);
  rope_record* r = bgnd_find_rope(0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->seg[2].tag, 0x2003);
}

// Each update keeps 0.95 of the speed, so 0.01 becomes 0.0095, then 0.009025. The update is called
// directly to count exactly one step per pass.
TEST_F(Ropes, AtGameSpeedZeroTheRopeCoastsToRest) {
  set_game_speed(0.0f);
  rope_->seg[1].vel = {0.01f, 0, 0};  // too slow to reach the stretch limit
  for (int k = 1; k <= 10; ++k) {
    rope_controller_update(rope_);
    EXPECT_NEAR(rope_->seg[1].vel.x, 0.01f * std::pow(0.95f, f32(k)), 1e-7f) << k;
  }
}

}  // namespace
