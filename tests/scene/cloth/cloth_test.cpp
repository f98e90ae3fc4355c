// cloth_test.cpp -- cloth records and parameter tables, the dynamics (retention, damping, gravity,
// the ground, wind), the stretch step, force bindings, the write-back into the bones (animated
// cloth bones, parentless bones, scaled parents), the cloth process with its weapon trails, and
// bit-identical runs.

#include "tests/scene/cloth/cloth_fixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// A cloth bone that is the root of its skeleton, with a plain child: it hangs from nothing.
const std::vector<bone_desc> kClothRoot = {{link_tag(1), -1, {0, 0, 0}}, {5, 0, {0, -0.5f, 0}}};

// The object-space direction a bone's rotation gives its rest direction, normalised.
RVVECTOR turned_rest_dir(const cloth_bone* r) {
  RVVECTOR d;
  v3_x_mat(&d, &r->rest_dir, r->bone->local);
  const f32 len = std::sqrt(v3_dot_v3(&d, &d));
  return {d.x / len, d.y / len, d.z / len};
}

TEST_F(ClothTest, AnObjectWithoutClothBonesGetsNothing) {
  rvobj* obj = skeleton_of({{1, -1, {0, 0, 0}}, {2, 0, {0, 1, 0}}});
  start_cloth_bones(obj);
  EXPECT_EQ(obj->cloth_bones.get(), nullptr);
  EXPECT_EQ(obj->cloth_bone_count, 0);
  EXPECT_FALSE(obj->ground_pass & RVOBJ_CLOTH_ON);
  EXPECT_EQ(find_in_rvlist(as_rvhdr(obj), &cloth_rvobj_list), nullptr);
  EXPECT_FALSE(obj_bone(obj, 1)->flags & RVBONE_CALC_WORLD);
}

TEST_F(ClothTest, RecordsComeParentFirstWithTheirRestPoseAndDefaults) {
  // The table lists the chain's links children first: records still come parent first.
  rvobj* obj = skeleton_of({{link_tag(3), 1, {0, 1.4f, 0}},
                            {link_tag(2), 3, {0, 1.6f, 0}},
                            {5, -1, {0, 2, 0}},
                            {link_tag(1), 2, {0, 1.9f, 0}}});
  obj->pos.y = std::numeric_limits<f32>::quiet_NaN();
  start_cloth_bones(obj);
  EXPECT_EQ(obj->pos.y, 0.0f);
  ASSERT_EQ(obj->cloth_bone_count, 3);
  const s32 order[] = {3, 1, 0};
  for (s32 i = 0; i < 3; ++i) {
    cloth_bone* r = record(obj, i);
    SCOPED_TRACE(i);
    EXPECT_EQ(r->bone.get(), obj_bone(obj, order[i]));
    EXPECT_EQ(r->bone->cloth.get(), r);
    EXPECT_TRUE(r->bone->flags & RVBONE_CALC_WORLD);
    EXPECT_EQ(r->active, 0);
    EXPECT_EQ(r->flags, CLOTH_GROUND_LIMIT);
    EXPECT_FLOAT_EQ(r->ground_offset, 0.1f);
    EXPECT_EQ(r->spring, 1.0f);
    EXPECT_EQ(r->retention, 0.0f);
    EXPECT_EQ(r->aim_target.get(), nullptr);
  }
  // Rest offsets from the parents, their lengths and directions.
  expect_v3(record(obj, 1)->rest_offset, 0, -0.3f, 0);
  EXPECT_NEAR(record(obj, 1)->rest_length, 0.3f, 1e-5f);
  expect_v3(record(obj, 1)->rest_dir, 0, -1, 0);
  EXPECT_TRUE(obj_bone(obj, 2)->flags & RVBONE_CALC_WORLD);  // the root, a parent
  EXPECT_TRUE(obj->ground_pass & RVOBJ_CLOTH_ON);
  EXPECT_EQ(first_rvhdr(&cloth_rvobj_list), as_rvhdr(obj));

  // Starting again keeps the records the bones point at, and the object's one place on the list.
  cloth_bone* records = obj->cloth_bones;
  start_cloth_bones(obj);
  EXPECT_EQ(obj->cloth_bones.get(), records);
  rvptr* node = first_rvptr(&cloth_rvobj_list);
  EXPECT_EQ(next_rvptr(node), nullptr);
}

TEST_F(ClothTest, TagsMatchInTheirLow12BitsAndTheFirstRecordWins) {
  // Two cloth bones whose tags agree in their low 12 bits only.
  rvobj* obj = skeleton_of({{5, -1, {0, 2, 0}},
                            {RVNODE_CLOTH | 0x21, 0, {0, 1.9f, 0}},
                            {RVNODE_CLOTH | 0x4021, 0, {0.1f, 1.9f, 0}}});
  start_cloth_bones(obj);
  EXPECT_EQ(find_cloth_bone_id_from_tag(obj, 0x21), 1);
  EXPECT_EQ(find_cloth_bone_id_from_tag(obj, RVNODE_CLOTH | 0x4021), 1);
  EXPECT_EQ(find_cloth_bone_id_from_tag(obj, 0x22), -1);
  // The bone tables find cloth tags through the cloth.
  EXPECT_EQ(obj_get_bid_for_tid(obj, RVNODE_CLOTH | 0x4021), 1);

  const cloth_param_row rows[] = {cloth_row(0x7021, 0.5f, 0.25f, 1.0f),
                                  cloth_row(0x33, 2.0f, 0.5f, 1.0f)};
  cloth_bones_init_by_tbl(obj, rows, 2);
  EXPECT_EQ(record(obj, 0)->active, 1);
  EXPECT_EQ(record(obj, 1)->active, 0);
  EXPECT_TRUE(obj_bone(obj, 1)->flags & RVBONE_SKIP);
  EXPECT_FALSE(obj_bone(obj, 2)->flags & RVBONE_SKIP);
  EXPECT_EQ(record(obj, 1)->spring, 1.0f);  // the unmatched row changed nothing
}

TEST_F(ClothTest, ARowSetsTheRecordsResponse) {
  rvobj* obj = chain(1);
  cloth_param_row row = cloth_row(link_tag(1), 0.5f, 0.25f, 2.0f);
  row.contact_damping = 0.5f;
  row.wind_base = 0.2f;
  row.wind_factor = 3.0f;
  row.point_softness = 0.4f;
  cloth_bones_init_by_tbl(obj, &row, 1);
  const cloth_bone* r = record(obj, 0);
  EXPECT_FLOAT_EQ(r->spring, 0.25f);
  EXPECT_FLOAT_EQ(r->force_weight, 0.25f);
  EXPECT_NEAR(r->retention, 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(r->gravity, -0.04f);
  EXPECT_FLOAT_EQ(r->contact_keep, 0.75f);
  EXPECT_FLOAT_EQ(r->wind_base, 0.2f);
  EXPECT_FLOAT_EQ(r->wind_factor, 3.0f);
  EXPECT_FLOAT_EQ(r->point_softness, 0.4f);

  row.retention = -1.0f;
  cloth_bones_init_by_tbl(obj, &row, 1);
  EXPECT_EQ(r->retention, 0.0f);
  EXPECT_EQ(r->force_weight, -1.0f);
}

TEST_F(ClothTest, AFightersRecordsTakeNoWindAndTheTableStaysAsItWas) {
  rvobj* fighter = chain(1, 0.1f, {0, 2, 0}, RVOBJ_ID_PLAYER_2);
  rvobj* flag = chain(1);
  players[1] = fighter;
  cloth_param_row row = cloth_row(link_tag(1), 0.5f, 0.25f, 1.0f);
  row.wind_base = 0.2f;
  row.wind_factor = 3.0f;
  const cloth_param_row before = row;

  cloth_bones_init_by_tbl(fighter, &row, 1);
  EXPECT_EQ(record(fighter, 0)->wind_base, 0.0f);
  EXPECT_EQ(record(fighter, 0)->wind_factor, 0.0f);
  EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
  // The same table later gives another object its wind.
  cloth_bones_init_by_tbl(flag, &row, 1);
  EXPECT_FLOAT_EQ(record(flag, 0)->wind_base, 0.2f);
  EXPECT_FLOAT_EQ(record(flag, 0)->wind_factor, 3.0f);
}

// ---- Dynamics -----------------------------------------------------------------------------

class Dynamics : public ClothTest {
 protected:
  // A cloth bone without a parent, active, without spring or gravity, moving by vel a tick.
  rvobj* free_point(f32 retention, RVVECTOR vel) {
    rvobj* obj = skeleton_of(kClothRoot);
    place(obj, {0, 1, 0});
    start_cloth_bones(obj);
    update_bone_hierarchy(obj);
    const cloth_param_row row = cloth_row(link_tag(1), 0.0f, retention, 0.0f);
    cloth_bones_init_by_tbl(obj, &row, 1);
    record(obj, 0)->vel = vel;
    return obj;
  }
};

TEST_F(Dynamics, RetentionOneKeepsTheVelocityAndZeroDropsIt) {
  for (f32 retention : {1.0f, 0.0f}) {
    SCOPED_TRACE(retention);
    rvobj* obj = free_point(retention, {0.1f, 0, 0});
    cloth_bone* r = record(obj, 0);
    const RVVECTOR start = r->bone->world.pos;
    for (int tick = 1; tick <= 3; ++tick) {
      cloth_tick(obj);
      EXPECT_NEAR(r->bone->world.pos.x, start.x + 0.1f * retention * f32(tick), 1e-6f);
    }
    expect_v3(r->vel, 0.1f * retention, 0, 0, 1e-6f);
  }
}

TEST_F(Dynamics, ContactDampingReadsTheDepthOfTheTickBefore) {
  rvobj* obj = free_point(1.0f, {0.1f, 0, 0});
  cloth_bone* r = record(obj, 0);
  r->contact_keep = 0.0f;
  r->contact_depth = 0.05f;  // measured by a cylinder in the tick before: full damping
  const f32 x0 = r->bone->world.pos.x;
  cloth_tick(obj);
  EXPECT_EQ(r->bone->world.pos.x, x0);
  EXPECT_EQ(r->contact_depth, 0.0f);  // no cylinder this tick
  r->vel = {0.1f, 0, 0};
  cloth_tick(obj);
  EXPECT_NEAR(r->bone->world.pos.x, x0 + 0.1f, 1e-6f);  // a tick without contact: no damping
}

TEST_F(Dynamics, GameSpeedScalesGravityAndTheRetentionByItsRoot) {
  rvobj* obj = free_point(0.25f, {0.2f, 0, 0});  // velocity retention 0.5
  cloth_bone* r = record(obj, 0);
  r->gravity = -0.01f;
  speed = 0.25f;  // root 0.5: keeps 1 - 0.5 x 0.5 of the velocity
  const RVVECTOR p0 = r->bone->world.pos;
  cloth_tick(obj);
  EXPECT_NEAR(r->bone->world.pos.x - p0.x, 0.15f, 1e-6f);
  EXPECT_NEAR(r->bone->world.pos.y - p0.y, -0.0025f, 1e-6f);
}

TEST_F(Dynamics, TheGroundLiftsAPointToExactlyItsHeightUnlessTheLimitIsOff) {
  rvobj* obj = free_point(1.0f, {0, -2.0f, 0});
  models[3] = obj;
  cloth_change_ground_plane_for(0.5f);
  cloth_bone* r = record(obj, 0);
  cloth_tick(obj);
  EXPECT_EQ(r->bone->world.pos.y, 0.1f + 0.5f);

  rvh_npc_disable_ground_y_all_cloth_bones(3);
  EXPECT_EQ(r->ground_offset, 0.0f);
  r->vel = {0, -2.0f, 0};
  cloth_tick(obj);
  EXPECT_NEAR(r->bone->world.pos.y, 0.6f - 2.0f, 1e-6f);

  rvh_npc_set_ground_y_all_cloth_bones(3, 0.25f);
  EXPECT_TRUE(r->flags & CLOTH_GROUND_LIMIT);
  cloth_tick(obj);
  EXPECT_EQ(r->bone->world.pos.y, 0.25f + 0.5f);
}

TEST_F(Dynamics, AParentlessClothBoneMovesWithoutTurning) {
  rvobj* obj = free_point(1.0f, {0.1f, 0, 0});
  cloth_bone* r = record(obj, 0);
  const RVMATRIX before = *r->bone->local;
  cloth_tick(obj);
  expect_v3(r->bone->world.pos, 0.1f, 1, 0, 1e-6f);
  expect_v3(r->bone->local->pos, 0.1f, 0, 0, 1e-6f);
  EXPECT_EQ(std::memcmp(&r->bone->local->right, &before.right, 3 * sizeof(f32)), 0);
  EXPECT_EQ(std::memcmp(&r->bone->local->up, &before.up, 3 * sizeof(f32)), 0);
  EXPECT_EQ(std::memcmp(&r->bone->local->at, &before.at, 3 * sizeof(f32)), 0);
}

TEST_F(Dynamics, TheSpringPullsTowardTheRestPose) {
  rvobj* obj = chain(1, 0.5f);
  activate_chain(obj, 1, 1.0f, 0.0f, 0.0f);  // spring 1: back to the rest target in a tick
  cloth_bone* r = record(obj, 0);
  r->bone->world.pos.x += 0.3f;
  cloth_tick(obj);
  expect_v3(r->bone->world.pos, 0, 1.5f, 0, 1e-5f);
  // The local matrix follows: the object-space position and the rest rotation.
  expect_v3(r->bone->local->pos, 0, -0.5f, 0, 1e-5f);
  expect_v3(turned_rest_dir(r), 0, -1, 0, 1e-4f);
}

TEST_F(Dynamics, WindPushesAlongItselfByTheFaceItMeets) {
  rvobj* obj = free_point(0.0f, {});
  cloth_bone* r = record(obj, 0);
  r->wind_factor = 2.0f;
  r->wind_base = 0.1f;
  r->wind_normal = {1, 0, 0};
  wind_v3 = {0.5f, 0, 0};
  const f32 x0 = r->bone->world.pos.x;
  cloth_tick(obj);
  // f = |wind . n| x 2 + 0.1 = 1.1; the point moves by wind x f.
  EXPECT_NEAR(r->bone->world.pos.x - x0, 0.55f, 1e-6f);

  r->wind_normal = {0, 0, 1};  // edge on: only the base
  r->vel = {};
  const f32 x1 = r->bone->world.pos.x;
  cloth_tick(obj);
  EXPECT_NEAR(r->bone->world.pos.x - x1, 0.05f, 1e-6f);
}

TEST_F(Dynamics, AfterTheStretchEveryActiveLinkIsAtItsRestLength) {
  constexpr s32 kLinks = 12;
  rvobj* obj = chain(kLinks, 0.1f);
  activate_chain(obj, kLinks, 0.3f, 0.9f, 1.0f);
  // Throw the links about: stretched and compressed.
  for (s32 i = 0; i < kLinks; ++i)
    record(obj, i)->vel = {0.05f * f32(i % 3), 0.1f * f32(i % 4) - 0.15f, 0.02f};
  for (int tick = 0; tick < 20; ++tick) {
    cloth_tick(obj);
    for (s32 i = 1; i <= kLinks; ++i) {
      const rvbone* b = obj_bone(obj, i);
      ASSERT_NEAR(distance(b->world.pos, b->parent->world.pos), 0.1f, 2e-5f) << "link " << i;
    }
  }
}

TEST_F(Dynamics, ForceBindingsShareTheCorrectionByWeight) {
  struct weights_case {
    f32 wa, wb;
    f32 b_share;  // of the correction
  };
  for (const weights_case& c : {weights_case{1, 3, 0.25f}, weights_case{0, 0, 0.5f}}) {
    SCOPED_TRACE(c.wa);
    rvobj* obj = chain(2);
    cloth_bone* a = record(obj, 0);
    cloth_bone* b = record(obj, 1);
    a->pos = {0, 0, 0};
    b->pos = {1, 0, 0};
    a->force_weight = c.wa;
    b->force_weight = c.wb;
    cloth_force* f = insert_cloth_force_bones(obj, a, b, 2.0f, 0.5f);
    ASSERT_NE(f, nullptr);
    do_cloth_force(as_rvhdr(f));  // correction 0.5 x (2 - 1): the pair is pushed apart
    expect_v3(b->pos, 1 + 0.5f * c.b_share, 0, 0, 1e-6f);
    expect_v3(a->pos, -0.5f * (1 - c.b_share), 0, 0, 1e-6f);
  }
}

// ---- Write-back ---------------------------------------------------------------------------

TEST_F(ClothTest, AScaledLinkUnderAScaledParentTurnsTowardWhereItHangs) {
  rvobj* obj =
      skeleton_of({{5, -1, {0, 2, 0}}, {6, 0, {0, 1.8f, 0}}, {link_tag(1), 1, {0, 1.6f, 0}}});
  place(obj, {0, 2, 0});
  rvbone* parent = obj_bone(obj, 1);
  parent->flags2 |= RVBONE2_SCALED;
  parent->scale = {2, 2, 2};
  start_cloth_bones(obj);
  update_bone_hierarchy(obj);
  activate_chain(obj, 1, 0.5f, 0.5f, 0.0f);
  current = obj;
  rvh_cb1_eq_cloth_bone(link_tag(1));
  rvh_cb1_set_scale(0, 1.5f, 1.5f, 1.5f);
  cloth_bone* r = record(obj, 0);
  r->vel = {0.2f, 0, 0.1f};  // swing it aside
  cloth_tick(obj);
  RVVECTOR hang;
  v3_sub_v3(&hang, &r->bone->local->pos, &parent->local->pos);
  normalize_v3_length(&hang);
  ASSERT_GT(std::fabs(hang.x), 0.05f);
  const RVVECTOR turned = turned_rest_dir(r);
  expect_v3(turned, hang.x, hang.y, hang.z, 2e-3f);
}

TEST_F(ClothTest, AnAnimationOnAClothBoneOverridesItByItsWeight) {
  anim_script* anim = load(R"(
frames 1
channel quat bone 1
  0 0 0.3826834 0 0.9238795
)");
  ASSERT_NE(anim, nullptr);
  const RVQUAT anim_rot = {0, 0.3826834f, 0, 0.9238795f};  // a quarter turn about y
  for (f32 weight : {1.0f, 0.25f}) {
    SCOPED_TRACE(weight);
    // Two equal chains swung the same way; only the second is posed.
    rvobj* plain = chain(1, 0.5f);
    rvobj* posed = chain(1, 0.5f);
    for (rvobj* obj : {plain, posed}) {
      activate_chain(obj, 1, 0.5f, 0.8f, 0.0f);
      record(obj, 0)->vel = {0.3f, 0, 0.1f};
    }
    rvpdata_anim* s = state_on(posed);
    s->weight = weight;
    ++ticks;
    set_anim_script_frame(s, anim, 0, 0.0f);
    for (rvobj* obj : {plain, posed}) {
      update_bone_hierarchy(obj);
      rvobj_update_cloth(obj);
    }
    // The rotations relative to the parent (whose local rotation is the identity).
    RVQUAT cloth_rot, result;
    mat_to_quat(&cloth_rot, obj_bone(plain, 1)->local);
    mat_to_quat(&result, obj_bone(posed, 1)->local);
    RVQUAT want;
    interp_quat(&want, &anim_rot, &cloth_rot, weight);
    expect_quat(result, want, 2e-3f);
    if (weight == 1.0f) expect_quat(result, anim_rot, 1e-4f);
  }
}

TEST_F(ClothTest, TranslatingAnObjectsClothMovesItsBonesAndKeepsTheirVelocity) {
  rvobj* obj = chain(2);
  activate_chain(obj, 2, 0.5f, 0.5f, 0.0f);
  record(obj, 1)->vel = {0.01f, 0, 0};
  const RVVECTOR before = obj_bone(obj, 2)->world.pos;
  const RVVECTOR delta = {3, 0, -1};
  obj_translate_cloth(obj, &delta);
  expect_v3(obj_bone(obj, 2)->world.pos, before.x + 3, before.y, before.z - 1, 1e-6f);
  expect_v3(record(obj, 1)->vel, 0.01f, 0, 0);
}

// ---- The process --------------------------------------------------------------------------

TEST_F(ClothTest, TheKernelResetStartsTheClothProcessAndEmptiesItsLists) {
  rvproc* p = find_rvproc_pid(PID_CLOTH);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_CLOTH);
  EXPECT_EQ(p->entry.get(), p_cloth);
  EXPECT_EQ(rvobj_services.cloth_bone_index_for_tag, find_cloth_bone_id_from_tag);

  rvobj* obj = chain(2);
  rv_insert(as_rvhdr(get_rvobj_frame(7, nullptr)), &weapon_trail_rvobj_list);
  cloth_change_ground_plane_for(3.0f);
  EXPECT_NE(cloth_rvobj_list.get(), nullptr);
  destroy_rvobj(obj);
  destroy_list(&master_clean_up_list);
  destroy_all_rvprocs();
  rv_system_reset();
  EXPECT_EQ(cloth_rvobj_list.get(), nullptr);
  EXPECT_EQ(weapon_trail_rvobj_list.get(), nullptr);
  EXPECT_EQ(cloth_ground_plane, 0.0f);
  EXPECT_NE(find_rvproc_pid(PID_CLOTH), nullptr);
}

TEST_F(ClothTest, TheProcessMovesTheClothAfterTheBonesAndUpdatesLiveTrails) {
  rvobj* obj = chain(3);
  activate_chain(obj, 3, 0.3f, 0.9f, 1.0f);
  rvobj* trail = get_rvobj_frame(0x10, nullptr);
  rvobj* gone = get_rvobj_frame(0x10, nullptr);
  rv_insert(as_rvhdr(trail), &weapon_trail_rvobj_list);
  rv_insert(as_rvhdr(gone), &weapon_trail_rvobj_list);
  destroy_rvobj(gone);
  // The object's root is carried aside: its links follow through the rest targets.
  obj->pos.x = 1.0f;
  obj->motion |= RVOBJ_POS_CHANGED;
  insert_fgnd_rvobj(obj);
  const RVVECTOR start = obj_bone(obj, 3)->world.pos;
  run_frames(30);
  EXPECT_EQ(trails_updated, std::vector<rvobj*>(30, trail));
  EXPECT_GT(obj_bone(obj, 3)->world.pos.x, start.x + 0.5f);

  // A cloth bit turned off leaves the bones where they are.
  rvh_obj_enable_update_cloth(obj, 0);
  const RVVECTOR held = obj_bone(obj, 3)->world.pos;
  run_frames(3);
  EXPECT_EQ(std::memcmp(&held, &obj_bone(obj, 3)->world.pos, sizeof held), 0);
}

// Four chains swinging against two cylinders and a plane, with a binding, in a wind: the same
// start gives the same bone positions, bit for bit, tick after tick.
TEST_F(ClothTest, TheSameStartGivesBitIdenticalBonesOver600Ticks) {
  constexpr s32 kLinks = 12;
  const auto record_run = [&] {
    sgenrand(1234);
    std::vector<rvobj*> chains;
    for (s32 c = 0; c < 4; ++c) {
      rvobj* obj = chain(kLinks, 0.08f, {f32(c), 2, 0});
      activate_chain(obj, kLinks, 0.2f, 0.95f, 1.0f);
      for (s32 i = 0; i < kLinks; ++i) {
        record(obj, i)->wind_factor = 0.5f;
        record(obj, i)->wind_normal = {0, 0, 1};
      }
      chains.push_back(obj);
    }
    // A cylinder on the middle of two chains and a ground plane on a third, each pushing links.
    for (s32 c = 0; c < 2; ++c) {
      cloth_coll* coll = insert_cloth_coll(chains[size_t(c)], 6, 0.05f);
      for (s32 i = 7; i < kLinks; ++i) cloth_coll_insert_bone(coll, record(chains[size_t(c)], i));
    }
    const RVVECTOR up = {0, 1, 0};
    cloth_coll_plane* plane = insert_cloth_coll_plane(chains[2], 0, -1.5f, &up);
    for (s32 i = 0; i < kLinks; ++i) cloth_coll_plane_insert_bone(plane, record(chains[2], i));
    insert_cloth_force_bones(chains[3], record(chains[3], 3), record(chains[3], 9), 0.3f, 0.2f);
    rvh_bgnd_start_wind(0.05f, 0, 0.02f);
    for (rvobj* obj : chains) {
      const RVVECTOR swing = {0.3f, 0, 0};
      record(obj, kLinks - 1)->vel = swing;
    }
    std::vector<RVVECTOR> out;
    for (int tick = 0; tick < 600; ++tick) {
      frame();
      for (rvobj* obj : chains)
        for (s32 i = 1; i <= kLinks; ++i) out.push_back(obj_bone(obj, i)->world.pos);
    }
    destroy_list(&master_clean_up_list);
    destroy_all_rvprocs();
    rv_system_reset();
    return out;
  };
  const std::vector<RVVECTOR> first = record_run();
  const std::vector<RVVECTOR> second = record_run();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(RVVECTOR)), 0);
  for (const RVVECTOR& p : first) ASSERT_TRUE(std::isfinite(p.x + p.y + p.z));
}

}  // namespace
