// setpieces_test.cpp -- the arena set pieces that use the gore: a fighter exploded into his limbs
// and a fighter cut in half, on the sample stage's fighters.

#include "arenas/setpieces/setpieces.h"
#include "tests/finishers/gore/gore_fixture.h"

namespace {

using ArenaSetPieces = GoreTest;

TEST_F(ArenaSetPieces, AnExplosionThrowsEveryLimbAlongTheDirection) {
  rvobj* head = rvh_limb_sever(body_[0], 0, 1);  // cut before: thrown, not cut again
  ASSERT_NE(head, nullptr);
  const RVVECTOR up = {0.0f, 1.0f, 0.0f};
  player_body_explode(info(0), &up, 0.2f);
  ASSERT_NE(find_rvproc_pid(PID_PLAYER_BODY_EXPLODE), nullptr);
  frames(1);
  EXPECT_EQ(find_rvproc_pid(PID_PLAYER_BODY_EXPLODE), nullptr);  // runs once
  EXPECT_EQ(limbs(0)->severed_mask, 0x7FFFu);
  EXPECT_EQ(limb_sever_limb_obj(info(0), 0), head);
  for (s32 n = 0; n < LIMB_COUNT; ++n) {
    rvobj* l = limb_sever_limb_obj(info(0), n);
    ASSERT_NE(l, nullptr) << n;
    // Straight up only by the random parts: at most 0.05 across.
    EXPECT_LE(std::fabs(l->pos_vel.x), 0.05f) << n;
    EXPECT_LE(std::fabs(l->pos_vel.z), 0.05f) << n;
    EXPECT_FLOAT_EQ(l->gravity, -0.003f);
    EXPECT_TRUE(l->motion & RVOBJ_GRAVITY);
    EXPECT_TRUE(l->motion & RVOBJ_ANG_VEL);
  }
  const RVVECTOR along = {1.0f, 0.0f, 0.0f};
  player_body_explode(info(1), &along, 0.2f);
  frames(1);
  for (s32 n = 0; n < LIMB_COUNT; ++n) {
    const f32 vx = limb_sever_limb_obj(info(1), n)->pos_vel.x;
    EXPECT_GE(vx, 0.15f) << n;
    EXPECT_LE(vx, 0.25f) << n;
  }
}

TEST_F(ArenaSetPieces, CuttingInHalfGivesTheTorsoOnce) {
  EXPECT_EQ(cut_player_in_half(nullptr), nullptr);
  rvobj* torso = cut_player_in_half(body_[1]);
  ASSERT_NE(torso, nullptr);
  EXPECT_EQ(limb_sever_limb_obj(info(1), 14), torso);
  EXPECT_TRUE(limbs(1)->severed_mask & (1u << 14));
  EXPECT_TRUE(torso->motion & RVOBJ_POS_VEL);
  EXPECT_EQ(limbs(0)->severed_mask, 0u);
  const u32 mask = limbs(1)->severed_mask;
  EXPECT_EQ(cut_player_in_half(body_[1]), nullptr);  // already cut: nothing changes
  EXPECT_EQ(limbs(1)->severed_mask, mask);
  EXPECT_EQ(limb_sever_limb_obj(info(1), 14), torso);
}

}  // namespace
