// setpieces_test.cpp -- the arena set pieces that use the gore: a fighter exploded into his limbs
// and a fighter cut in half, on the sample stage's fighters; the island statue's pieces landing.

#include <vector>

#include "arenas/setpieces/setpieces.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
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

namespace {

// A statue object whose atomics carry the ids, each piece's sub-object placed at the height.
std::vector<rvsobj*> statue(std::initializer_list<u32> ids, f32 height) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  std::vector<RpAtomic*> atomics;
  for (u32 id : ids) {
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(root, f);
    RpAtomicSetFrame(a, f);
    RpAtomicGetRvsobjData(a)->id = id;
    RpClumpAddAtomic(clump, a);
    atomics.push_back(a);
  }
  rvobj* obj = get_rvobj(0x100, clump);
  insert_fgnd_rvobj(obj);
  update_rvobj(obj);
  obj_create_sobjs(obj);
  std::vector<rvsobj*> pieces;
  for (RpAtomic* a : atomics) {
    rvsobj* s = atomic_get_sobj(a);
    s->pos.y = height;
    pieces.push_back(s);
  }
  return pieces;
}

TEST_F(ArenaSetPieces, StatuePiecesVanishWhereTheyLandAndTheMonitorEnds) {
  g_game_info.bgnd.ground_height = 0.0f;
  // Piece 1 and piece 7 (no effect of its own) below the floor, slow enough to stop at once; a
  // sub-object without a piece id is left alone.
  std::vector<rvsobj*> s = statue({1, 7, 0}, 0.1f);
  for (rvsobj* p : {s[0], s[1]}) {
    p->pos_vel = {0.003f, -0.002f, 0.001f};
    p->ang_vel = {0.0f, 0.005f, 0.0f};
    p->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
  }
  do_duskmere_statue_explosion(s[0]->obj.get());
  do_duskmere_statue_explosion(nullptr);  // nothing
  rvproc* monitor = find_rvproc_pid(PID_STATUE_MONITOR);
  ASSERT_TRUE(monitor);
  rvproc_dispatch();
  EXPECT_EQ(find_rvproc_pid(PID_STATUE_MONITOR), nullptr);  // everything settled in one tick
  for (rvsobj* p : {s[0], s[1]}) {
    EXPECT_TRUE(is_sobj_hidden(p));
    EXPECT_NEAR(p->pos.y, 0.153f, 1e-6f);
    EXPECT_EQ(p->pos_vel.y, 0.0f);
    EXPECT_EQ(p->ang_vel.y, 0.0f);
    EXPECT_EQ(p->motion & (RVOBJ_POS_VEL | RVOBJ_ANG_VEL), 0);
  }
  EXPECT_FALSE(is_sobj_hidden(s[2]));
  EXPECT_EQ(s[2]->pos.y, 0.1f);

  // A piece still in the air falls by the step a tick and keeps the monitor going.
  std::vector<rvsobj*> high = statue({2}, 3.0f);
  do_duskmere_statue_explosion(high[0]->obj.get());
  rvproc_dispatch();
  EXPECT_TRUE(find_rvproc_pid(PID_STATUE_MONITOR));
  EXPECT_FLOAT_EQ(high[0]->pos_vel.y, -0.003f);
  EXPECT_FALSE(is_sobj_hidden(high[0]));
  destroy_rvprocs_pid(PID_STATUE_MONITOR);
}

}  // namespace
