// setpieces_test.cpp -- the arena set pieces that use the gore: a fighter exploded into his limbs
// and a fighter cut in half, the cloudspire arena's explosion and its limb monitor, on the sample
// stage's fighters; the island statue's pieces landing.

#include <vector>

#include "arenas/setpieces/setpieces.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "fight/camera/camera.h"
#include "scene/display/display.h"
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

namespace {

// The explosion runs in a script's process with a stack, which it keeps busy while it sleeps.
s32 g_side = 0;
f32 p_explode_side() {
  cloudspire_player_explode(g_side, 1.0f, 2.0f, 3.0f);
  return -1.0f;
}
constexpr s32 PID_TEST_SCRIPT = 0x7E10;

TEST_F(ArenaSetPieces, TheCloudspireExplosionWithoutACameraDoesNotWaitForTheHead) {
  const item camera = camera_item;
  item_clear(&camera_item);
  rvpdata_plyr* r = info(1)->pdata;
  r->facial_damage = 0.3f;
  rvobj* cut = rvh_limb_sever(body_[1], 0, 1);  // cut before: thrown, not cut again
  ASSERT_NE(cut, nullptr);
  g_side = 1;
  ASSERT_NE(_create_rvproc_generic_bigstack(PID_TEST_SCRIPT, 31, p_explode_side, 0, nullptr),
            nullptr);
  frames(1);
  EXPECT_EQ(limbs(1)->severed_mask, 0x7FFFu);
  EXPECT_EQ(limbs(0)->severed_mask, 0u);
  EXPECT_FLOAT_EQ(r->facial_damage, 1.0f);
  rvobj* head = limb_sever_limb_obj(info(1), 0);
  EXPECT_EQ(head, cut);
  ASSERT_NE(head, nullptr);
  EXPECT_NEAR(head->pos.y, 2.35f, 0.01f);   // 0.35 above the point, one tick of gravity on
  EXPECT_FLOAT_EQ(head->gravity, -0.003f);  // no flight at the lens
  EXPECT_EQ(find_rvproc_pid(PID_CAM_BOUNCE_MONITOR), nullptr);
  for (s32 n = 1; n < LIMB_COUNT; ++n) {
    const rvobj* l = limb_sever_limb_obj(info(1), n);
    ASSERT_NE(l, nullptr) << n;
    EXPECT_GE(std::fabs(l->pos_vel.x), 0.03f) << n;  // pushed out at least 0.03 either way
    EXPECT_LE(std::fabs(l->pos_vel.x), 0.05f) << n;
    EXPECT_GE(std::fabs(l->pos_vel.z), 0.03f) << n;
    EXPECT_LE(std::fabs(l->pos_vel.z), 0.05f) << n;
    EXPECT_TRUE(l->motion & RVOBJ_GRAVITY);
  }
  EXPECT_NE(find_rvproc_pid(PID_XPD_OBJ_MONITOR), nullptr);
  // 8 + 8 ticks of bursts and 120 of the aftermath: the script's process is busy till then.
  s32 ticks = 1;
  while (find_rvproc_pid(PID_TEST_SCRIPT) && ticks < 200) {
    frames(1);
    ++ticks;
  }
  EXPECT_GE(ticks, 136);
  EXPECT_LE(ticks, 138);
  EXPECT_EQ(find_rvproc_pid(PID_XPD_OBJ_MONITOR), nullptr);  // 120 ticks
  EXPECT_FLOAT_EQ(r->facial_damage, 0.3f);                   // put back
  camera_item = camera;
}

// With a camera the head flies straight at the lens, and the explosion waits for its monitor
// before the head's gravity returns. (The stage's camera moves on: the bounce is tested below.)
TEST_F(ArenaSetPieces, TheCloudspireExplosionWaitsForTheHeadAtTheLens) {
  const item camera = camera_item;
  rvobj* lens = get_rvobj_frame(0x7E11, nullptr);
  ASSERT_NE(lens, nullptr);
  lens->pos = {1.0f, 2.35f, 8.0f};  // 5 in front of where the head starts
  item_set(&camera_item, &lens->hdr);
  g_side = 0;
  ASSERT_NE(_create_rvproc_generic_bigstack(PID_TEST_SCRIPT, 31, p_explode_side, 0, nullptr),
            nullptr);
  frames(1);
  rvobj* head = limb_sever_limb_obj(info(0), 0);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->gravity, 0.0f);
  EXPECT_NE(head->pos_vel.z, 0.0f);  // toward the lens, wherever the stage's camera put it
  rvproc* monitor = find_rvproc_pid(PID_CAM_BOUNCE_MONITOR);
  ASSERT_NE(monitor, nullptr);
  frames(30);  // past the bursts: waiting
  EXPECT_NE(find_rvproc_pid(PID_TEST_SCRIPT), nullptr);
  EXPECT_EQ(head->gravity, 0.0f);
  rvhdr_destroy(&monitor->hdr);
  frames(2);
  EXPECT_FLOAT_EQ(head->gravity, -0.003f);
  EXPECT_TRUE(head->motion & RVOBJ_GRAVITY);
  frames(121);
  EXPECT_EQ(find_rvproc_pid(PID_TEST_SCRIPT), nullptr);
  camera_item = camera;
  destroy_rvobj(lens);
}

TEST_F(ArenaSetPieces, TheHeadSticksAtTheLensThenBouncesBackAlongTheView) {
  const item camera = camera_item;
  rvobj* lens = get_rvobj_frame(0x7E11, nullptr);
  rvobj* head = get_rvobj_frame(0x7E12, nullptr);
  ASSERT_TRUE(lens && head);
  lens->pos = {0.0f, 0.0f, 2.0f};
  rvobj_get_matrix(lens)->at = {0.0f, 0.0f, 2.0f};  // the view's axis, normalised by the bounce
  item_set(&camera_item, &lens->hdr);
  head->pos_vel = {0.0f, 0.0f, 0.5f};
  head->ang_vel = {0.1f, 0.2f, 0.3f};
  start_cam_bounce_monitor(head, -0.003f, 0.59f, 0.95f, 0.025f);
  rvproc* monitor = find_rvproc_pid(PID_CAM_BOUNCE_MONITOR);
  ASSERT_NE(monitor, nullptr);
  apdata = first_rvhdr(&monitor->data_list);
  EXPECT_EQ(p_cam_bounce_monitor(), 1.0f);  // 2.0 away: on its way
  head->pos.z = 1.5f;
  EXPECT_EQ(p_cam_bounce_monitor(), 4.0f);  // within 0.59: stuck for 4 ticks
  EXPECT_EQ(head->pos_vel.z, 0.0f);
  EXPECT_EQ(head->ang_vel.y, 0.0f);
  EXPECT_EQ(p_cam_bounce_monitor(), -1.0f);
  apdata = nullptr;
  EXPECT_FLOAT_EQ(head->pos.z, 1.0f);  // moved once by the reflected velocity
  EXPECT_FLOAT_EQ(head->pos_vel.z, -0.5f * 0.95f);
  EXPECT_FLOAT_EQ(head->ang_vel.y, 0.2f);
  camera_item = camera;
  destroy_rvobj(head);
  destroy_rvobj(lens);
}

TEST_F(ArenaSetPieces, ALimbSlowerThanTheRestSpeedAfterItsBounceRestsAtOnce) {
  init_plyr_severed_limb_list(info(0));
  rvobj* slow = limb_sever_limb_obj(info(0), 5);
  rvobj* fast = limb_sever_limb_obj(info(0), 6);
  ASSERT_TRUE(slow && fast);
  for (s32 n = 0; n < LIMB_COUNT; ++n) limb_sever_limb_obj(info(0), n)->pos.y = 5.0f;
  slow->pos.y = fast->pos.y = 0.1f;  // below the floor + 0.35
  slow->pos_vel = {0.003f, -0.002f, 0.001f};
  slow->gravity = -0.003f;
  slow->ang_vel = {0.2f, 0.2f, 0.2f};
  fast->pos_vel = {0.0f, -0.1f, 0.0f};
  fast->ang_vel = {0.1f, 0.006f, -0.1f};
  rvproc* monitor = start_xpd_obj_monitor(info(0));
  ASSERT_NE(monitor, nullptr);
  apdata = first_rvhdr(&monitor->data_list);
  EXPECT_EQ(p_xpd_obj_monitor(), 1.0f);
  apdata = nullptr;
  EXPECT_FLOAT_EQ(slow->pos.y, 0.35f);
  EXPECT_EQ(slow->pos_vel.x, 0.0f);
  EXPECT_EQ(slow->pos_vel.y, 0.0f);
  EXPECT_EQ(slow->gravity, 0.0f);
  EXPECT_EQ(slow->ang_vel.x, 0.0f);
  EXPECT_FLOAT_EQ(fast->pos_vel.y, 0.045f);  // reflected at 0.45
  EXPECT_FLOAT_EQ(fast->ang_vel.x, 0.06f);   // spin damped to 0.6, below 0.005 stopped
  EXPECT_EQ(fast->ang_vel.y, 0.0f);
}

}  // namespace
