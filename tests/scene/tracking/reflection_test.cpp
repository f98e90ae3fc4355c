// reflection_test.cpp -- the extra arms' lag, the reflection copy's process (poses, matrix,
// weapon copies and their ends) and the mirror pass under a reflective floor.

#include <cmath>
#include <numbers>

#include "scene/render/render.h"
#include "tests/scene/tracking/tracking_fixture.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

RVQUAT about_y(f32 angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }
f32 heading_of(const RVQUAT& q) { return 2.0f * std::atan2(q.y, q.w); }

using ReflectionTest = TrackingTest;

TEST_F(ReflectionTest, ASpareArmLagsBehindItsMainArmUnlessPosedThisTick) {
  rvobj* body = skeleton({{12, -1, {0, 1, 0}}, {67, 12, {0.2f, 1, 0}}, {15, 12, {0, 1.2f, 0}}});
  rvobj* none = nullptr;
  rvobj_services.plyr_obj = &none;
  EXPECT_EQ(rvh_start_thulgar_arms_fixup(), nullptr);
  rvobj_services.plyr_obj = &body;
  rvproc* p = rvh_start_thulgar_arms_fixup();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pid, PID_THULGAR_ARMS);
  EXPECT_EQ(p->priority, PRIORITY_THULGAR_ARMS);
  EXPECT_EQ(xtra_weapons, 1);

  obj_bone(body, 12)->local_rot = about_y(1.0f);
  rvbone* spare = obj_bone(body, 67);
  frame();
  EXPECT_NEAR(heading_of(spare->local_rot), 0.1f, 1e-4f);
  EXPECT_TRUE(spare->flags2 & RVBONE2_BLENDED);
  EXPECT_EQ(std::memcmp(&spare->held_rot, &spare->local_rot, sizeof(RVQUAT)), 0);
  spare->last_pose_tick = ticks + 1;  // the animation poses it in the next tick
  frame();
  EXPECT_NEAR(heading_of(spare->local_rot), 0.1f, 1e-4f);
  frame();
  EXPECT_NEAR(heading_of(spare->local_rot), 0.19f, 1e-3f);

  destroy_rvobj(body);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_THULGAR_ARMS), nullptr);
}

class ShadowTest : public TrackingTest {
 protected:
  void SetUp() override {
    TrackingTest::SetUp();
    body = fighter();
    copy = fighter();
    weapon = skeleton({{0, -1, {0, 0, 0}}});
    weapon_copy = get_rvobj_frame(1, nullptr);
    record = {};
    record.bone_map = {{9, 9}, {16, 16}, {17, 40}};  // 40: no such bone in the copy
    item_set(&record.weapons[0], as_rvhdr(weapon));
    item_set(&record.copies[0], as_rvhdr(weapon_copy));
  }
  rvobj* body = nullptr;
  rvobj* copy = nullptr;
  rvobj* weapon = nullptr;
  rvobj* weapon_copy = nullptr;
  static inline test_record record;  // static: records keep its address in a 32-bit word
};

TEST_F(ShadowTest, TheCopyTakesThePoseMatrixAndWeaponPlacesEveryTick) {
  rvproc* p = create_shadow_proc(PID_SHADOW_OBJ_PLAYER_1, as_plyr(&record), body, copy);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(record.reflection_proc, p);
  EXPECT_TRUE(p->flags & RVPROC_RUN_PAUSED);
  EXPECT_EQ(p->priority, PRIORITY_SHADOW_OBJ);

  const RVVECTOR at = {1, 0, 2};
  obj_set_pos(body, &at);
  body->ang.y = 0.5f;
  body->motion |= RVOBJ_ANG_SET;
  update_rvobj(body);
  obj_bone(body, 16)->local_rot = about_y(0.7f);
  obj_bone(weapon, 0)->world.pos = {3, 4, 5};
  frame();  // the bone process composes the body's pose, then the copy takes it
  EXPECT_EQ(std::memcmp(obj_bone(copy, 16)->local.get(), obj_bone(body, 16)->local.get(),
                        sizeof(RVMATRIX)),
            0);
  EXPECT_EQ(std::memcmp(copy->matrix.get(), body->matrix.get(), sizeof(RVMATRIX)), 0);
  const RwV3d& copy_at = RwFrameGetLTM(copy->frame)->pos;  // its frame was updated
  EXPECT_FLOAT_EQ(copy_at.x, 1.0f);
  EXPECT_FLOAT_EQ(copy_at.z, 2.0f);
  expect_v3(weapon_copy->matrix->pos, 3, 4, 5);

  // The weapon goes: its copy goes at the next tick. The fighter goes: the process ends.
  destroy_rvobj(weapon);
  frame();
  EXPECT_EQ(item_check(&record.copies[0]), nullptr);
  destroy_rvobj(body);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_SHADOW_OBJ_PLAYER_1), nullptr);
}

TEST_F(ShadowTest, TheMirrorPassReflectsTheCopyAndVisibleWeaponCopiesInTheFloor) {
  floor_y = 0.5f;
  arena_offset = 0.25f;
  record.reflection_offset = 0.1f;
  rvobj* hidden_copy = get_rvobj_frame(1, nullptr);
  item_set(&record.copies[1], as_rvhdr(hidden_copy));
  hide_obj(hidden_copy);
  const RVVECTOR at = {1, 2, 3};
  obj_set_pos(body, &at);
  body->ang = {0, kPi / 2, 0};
  weapon_copy->matrix->pos = {0, 1.5f, 0};
  weapon_copy->matrix->up = {0, 1, 0};
  hidden_copy->matrix->pos = {0, 1.5f, 0};

  tracking_install();
  ASSERT_NE(render_services.mirror_guy, nullptr);
  const RVMATRIX head_before = *obj_bone(copy, 16)->local;
  render_services.mirror_guy(body, copy, reinterpret_cast<rvhdr*>(&record));

  const RVMATRIX& head = *obj_bone(copy, 16)->local;
  EXPECT_EQ(head.up.y, -head_before.up.y);
  EXPECT_EQ(head.pos.y, -head_before.pos.y);
  EXPECT_EQ(head.pos.x, head_before.pos.x);
  // Turned as the fighter is, and as far below the floor as he stands above it, less offsets.
  expect_v3(copy->matrix->at, 1, 0, 0);
  EXPECT_NEAR(copy->matrix->pos.y, 0.5f - ((2.0f - 0.5f) + 0.1f + 0.25f), 1e-5f);
  expect_v3(weapon_copy->matrix->up, 0, -1, 0);
  EXPECT_NEAR(weapon_copy->matrix->pos.y, -1.5f + 1.0f, 1e-5f);
  EXPECT_EQ(hidden_copy->matrix->pos.y, 1.5f);
}

}  // namespace
