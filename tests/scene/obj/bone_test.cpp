// bone_test.cpp -- bone tables built from animation hierarchies, the hierarchy update (composing,
// collapse, skipped and foreign local matrices, copies, velocities), bone queries and pins,
// re-rooting, and the bone process.

#include <numbers>

#include "kernel/math/rv_math.h"
#include "tests/scene/obj/obj_fixture.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;

// A chain of three nodes, root (10), a (11), b (12), laid along x one unit apart.
const std::vector<test_node> kChain = {{10, 0}, {11, 0}, {12, rpHANIMPOPPARENTMATRIX}};
const std::vector<RVVECTOR> kChainBinds = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};

RVQUAT about_y(f32 angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }
RVQUAT about_z(f32 angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }

void expect_rows(const RVMATRIX& m, const RVMATRIX& want, f32 tol = 1e-4f) {
  expect_v3(m.right, want.right.x, want.right.y, want.right.z, tol);
  expect_v3(m.up, want.up.x, want.up.y, want.up.z, tol);
  expect_v3(m.at, want.at.x, want.at.y, want.at.z, tol);
}

class BoneTest : public ObjTest {
 protected:
  // An object over a chain skeleton, built with the tags root, a, b.
  rvobj* chain_obj() {
    rvobj* obj = get_rvobj(1, make_skeleton(kChain, kChainBinds));
    const s32 tags[] = {10, 11, 12, 0};
    EXPECT_EQ(build_bones_tbl(obj, tags), 1);
    return obj;
  }
};

TEST_F(BoneTest, TheTagListPlacesNodesExtraBonesAndTheRestInTheTable) {
  // Node a belongs to limb 2; node b carries the 0x1000 and cloth bits.
  const std::vector<test_node> nodes = {{10, 0}, {0x20011, 0}, {0x3012, rpHANIMPOPPARENTMATRIX}};
  rvobj* obj = get_rvobj(1, make_skeleton(nodes, kChainBinds));
  const s32 tags[] = {0x11, RVBONE_TAG_EXTRA, 0x3012, 0};
  ASSERT_EQ(build_bones_tbl(obj, tags), 1);
  ASSERT_EQ(obj->bone_count, 4);
  rvbone* a = obj_bone(obj, 0);
  rvbone* extra = obj_bone(obj, 1);
  rvbone* b = obj_bone(obj, 2);
  rvbone* root = obj_bone(obj, 3);  // named by no entry: the first bone left
  EXPECT_EQ(a->tag, 0x11);
  EXPECT_EQ(a->limb, 2);
  EXPECT_EQ(extra->tag, -1);
  EXPECT_EQ(extra->local.get(), nullptr);
  EXPECT_EQ(b->tag, 0x3012);
  EXPECT_EQ(b->flags & (RVBONE_NODE_1000 | RVBONE_CLOTH), RVBONE_NODE_1000 | RVBONE_CLOTH);
  EXPECT_EQ(root->tag, 10);
  EXPECT_EQ(root->limb, 0);
  for (s32 i = 0; i < 4; ++i) EXPECT_EQ(obj_bone(obj, i)->index, i);

  RpHAnimHierarchy* h = RpSkinAtomicGetHAnimHierarchy(obj_get_1st_atomic(obj));
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->flags & rpHANIMHIERARCHYLOCALSPACEMATRICES);
  EXPECT_EQ(root->local.get(), rv_matrix_of(&h->pMatrixArray[0]));
  EXPECT_EQ(a->built_local.get(), rv_matrix_of(&h->pMatrixArray[1]));
  EXPECT_EQ(a->last_pose_tick, ticks - 1);

  // The tree, the bind positions from the skin and the offsets between them.
  EXPECT_EQ(root->parent.get(), nullptr);
  EXPECT_EQ(root->first_child.get(), a);
  EXPECT_EQ(a->parent.get(), root);
  EXPECT_EQ(a->first_child.get(), b);
  EXPECT_TRUE(root->flags & RVBONE_HAS_CHILDREN);
  EXPECT_FALSE(b->flags & RVBONE_HAS_CHILDREN);
  expect_v3(b->bind_pos, 2, 0, 0);
  expect_v3(b->offset, 1, 0, 0);
  EXPECT_FLOAT_EQ(b->inv_length, 1.0f);
  expect_v3(root->offset, 0, 0, 0);
  EXPECT_EQ(root->inv_length, 0.0f);

  EXPECT_NE(find_in_rvlist(as_rvhdr(obj), &bone_hierarchy_rvobj_list), nullptr);
  EXPECT_EQ(get_bone_with_tag(obj, 0x3012), b);
  EXPECT_EQ(get_bone_with_tag(obj, 0x12), nullptr);
}

// The table holds a bone per node and one per -1 entry of the list, wherever the entry stands.
TEST_F(BoneTest, EveryExtraEntryOfTheTagListAddsABone) {
  struct {
    std::vector<s32> tags;
    s32 bones;
    std::vector<s32> bone_tags;  // the tag of each bone
  } cases[] = {
      {{10, 11, 12, RVBONE_TAG_EXTRA, 0}, 4, {10, 11, 12, -1}},
      {{RVBONE_TAG_EXTRA, RVBONE_TAG_EXTRA, 12, 0}, 5, {-1, -1, 12, 10, 11}},
      {{12, RVBONE_TAG_EXTRA, 0}, 4, {12, -1, 10, 11}},
      {{0}, 3, {10, 11, 12}},
  };
  for (const auto& c : cases) {
    rvobj* obj = get_rvobj(1, make_skeleton(kChain, kChainBinds));
    ASSERT_EQ(build_bones_tbl(obj, c.tags.data()), 1);
    ASSERT_EQ(obj->bone_count, c.bones) << "case " << &c - cases;
    for (s32 i = 0; i < c.bones; ++i) {
      rvbone* bone = obj_bone(obj, i);
      ASSERT_NE(bone, nullptr);
      EXPECT_EQ(bone->tag, c.bone_tags[i]) << "case " << &c - cases << ", bone " << i;
      EXPECT_EQ(bone->local.get() == nullptr, c.bone_tags[i] == -1) << "bone " << i;
    }
    destroy_rvobj(obj);
  }
}

TEST_F(BoneTest, PushAndPopFlagsGiveSiblings) {
  // root with two children, c1 (a leaf with a later sibling) and c2.
  const std::vector<test_node> nodes = {
      {1, 0}, {2, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX}, {3, rpHANIMPOPPARENTMATRIX}};
  rvobj* obj = get_rvobj(1, make_skeleton(nodes));
  ASSERT_EQ(build_bones_tbl(obj, nullptr), 1);
  rvbone* root = obj_bone(obj, 0);
  EXPECT_EQ(obj_bone(obj, 1)->parent.get(), root);
  EXPECT_EQ(obj_bone(obj, 2)->parent.get(), root);
  EXPECT_EQ(root->first_child.get(), obj_bone(obj, 1));
  EXPECT_EQ(obj_bone(obj, 1)->next_sibling.get(), obj_bone(obj, 2));
}

TEST_F(BoneTest, BuildingIsRefusedWithoutAHierarchyOrBeyondTheUpdatesQueueAndKeptOnceBuilt) {
  EXPECT_EQ(build_bones_tbl(get_rvobj(1, make_clump({1})), nullptr), 0);

  for (const auto& [nodes, extras, built] :
       {std::tuple{150, 0, true}, std::tuple{151, 0, false}, std::tuple{149, 2, false}}) {
    std::vector<test_node> chain;
    for (s32 i = 0; i < nodes; ++i) chain.push_back({i + 1, 0});
    rvobj* obj = get_rvobj(1, make_skeleton(chain));
    std::vector<s32> tags(size_t(extras), RVBONE_TAG_EXTRA);
    tags.push_back(0);
    EXPECT_EQ(build_bones_tbl(obj, tags.data()), built ? 1 : 0) << nodes << " + " << extras;
    EXPECT_EQ(obj->bones.raw != 0, built);
    EXPECT_EQ(find_in_rvlist(as_rvhdr(obj), &bone_hierarchy_rvobj_list) != nullptr, built);
    if (built) {
      // The whole chain is composed: the last bone is 149 offsets from the root.
      obj_bone(obj, 0)->local_rot = about_z(0.0f);
      for (s32 i = 1; i < nodes; ++i) obj_bone(obj, i)->offset = {1, 0, 0};
      update_bone_hierarchy(obj);
      EXPECT_FLOAT_EQ(obj_bone(obj, nodes - 1)->local->pos.x, f32(nodes - 1));
    }
  }

  rvobj* obj = chain_obj();
  addr32<rvbone>* first = obj->bones;
  const s32 other[] = {12, 11, 10, 0};
  EXPECT_EQ(build_bones_tbl(obj, other), 1);
  EXPECT_EQ(obj->bones.get(), first);
  EXPECT_EQ(obj_bone(obj, 0)->tag, 10);
}

TEST_F(BoneTest, BoneIdsOfTagsComeFromTheTagsIndexOrASearch) {
  // Bones numbered by their tags are found at tag & 0xfff; others by a search.
  const std::vector<test_node> nodes = {{0x1000, 0}, {0x1001, 0}, {7, rpHANIMPOPPARENTMATRIX}};
  rvobj* obj = get_rvobj(1, make_skeleton(nodes));
  ASSERT_EQ(build_bones_tbl(obj, nullptr), 1);
  EXPECT_EQ(obj_get_bid_for_tid(obj, 0x1001), 1);
  EXPECT_EQ(obj_get_bid_for_tid(obj, 7), 2);
  EXPECT_EQ(obj_get_bid_for_tid(obj, 99), 0);
  EXPECT_EQ(obj_get_bid_for_tid(obj, 0x2005), 0);  // a cloth tag, and no cloth bones
}

TEST_F(BoneTest, TheUpdateComposesRotationsAndOffsetsFromTheRoot) {
  rvobj* obj = chain_obj();
  rvbone* root = obj_bone(obj, 0);
  rvbone* a = obj_bone(obj, 1);
  rvbone* b = obj_bone(obj, 2);
  root->offset = {0, 3, 0};
  root->local_rot = about_y(kPi / 2);
  a->local_rot = about_z(kPi / 2);
  b->flags |= RVBONE_CALC_WORLD | RVBONE_TRACK_VEL;
  update_bone_hierarchy(obj);

  RVMATRIX r_root, r_a;
  quat_to_mat(&r_root, &root->local_rot);
  RVQUAT accum_a;
  quat_x_quat(&accum_a, &root->local_rot, &a->local_rot);
  quat_to_mat(&r_a, &accum_a);
  expect_rows(*root->local, r_root);
  expect_rows(*a->local, r_a);
  expect_rows(*b->local, r_a);
  RVVECTOR want_a, want_b;
  v3_x_mat_add_v3(&want_a, &a->offset, &r_root, &root->offset);
  v3_x_mat_add_v3(&want_b, &b->offset, &r_a, &want_a);
  expect_v3(root->local->pos, 0, 3, 0);
  expect_v3(a->local->pos, want_a.x, want_a.y, want_a.z);
  expect_v3(b->local->pos, want_b.x, want_b.y, want_b.z);

  // b's world matrix follows the object; its velocity is what the object's move added.
  obj->pos = {10, 0, 0};
  obj->motion |= RVOBJ_POS_SET;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  expect_v3(b->world.pos, want_b.x + 10, want_b.y, want_b.z);
  expect_v3(b->world_vel, 10, 0, 0);
  // Two updates averaged: the first moved b from the origin to its place, the second by 10.
  expect_v3(b->smooth_vel, 0.16f * want_b.x + 2, 0.16f * want_b.y, 0.16f * want_b.z);
  EXPECT_EQ(a->world.pos.x, 0.0f);  // not asked for

  RVVECTOR out;
  get_bone_world_pos(obj, 2, &out);
  expect_v3(out, want_b.x + 10, want_b.y, want_b.z);
  get_bone_relative_pos(obj, 2, &out);
  expect_v3(out, want_b.x, want_b.y, want_b.z);
}

TEST_F(BoneTest, QueriesOfMissingBonesFallBackToTheObject) {
  rvobj* obj = chain_obj();
  obj->pos = {1, 2, 3};
  obj->ang = {0, kPi / 2, 0};
  obj->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  const RVVECTOR offset = {0, 0, 1};
  RVVECTOR out;
  for (s32 n : {-1, 3}) {
    get_bone_world_pos(obj, n, &out);
    expect_v3(out, 1, 2, 3);
    get_bone_relative_pos(obj, n, &out);
    expect_v3(out, 1, 2, 3);
  }
  get_bone_offset_world_pos(obj, 3, &offset, &out);  // past the table: the offset is ignored
  expect_v3(out, 1, 2, 3);
  get_bone_offset_world_pos(obj, -1, &offset, &out);  // the offset through the object matrix
  expect_v3(out, 2, 2, 3);
  get_bone_offset_world_pos(obj, 1, &offset, &out);  // through bone a's world matrix
  RVVECTOR a_world;
  get_bone_world_pos(obj, 1, &a_world);
  expect_v3(out, a_world.x + 1, a_world.y, a_world.z);

  EXPECT_EQ(obj_get_bone_rot_quat(obj, 2), &obj_bone(obj, 2)->local_rot);
  EXPECT_EQ(obj_get_bone_rot_quat(obj, 9), &obj_bone(obj, 0)->local_rot);
  EXPECT_EQ(force_calc_bone_world_mat(obj, 9), nullptr);
  EXPECT_EQ(force_calc_bone_world_mat(obj, 2), obj_bone(obj, 2));
  rvobj* bare = get_rvobj_frame(1, nullptr);
  EXPECT_EQ(obj_get_bone_rot_quat(bare, 0), nullptr);
  obj_set_bone_collapse_flag(bare, 0);  // nothing to set: no crash
}

TEST_F(BoneTest, ACollapsedBoneCollapsesItsDescendantsAndTheyRecover) {
  rvobj* obj = chain_obj();
  obj_bone(obj, 1)->local_rot = about_z(0.3f);
  update_bone_hierarchy(obj);
  const RVMATRIX before = *obj_bone(obj, 2)->local;
  obj_set_bone_collapse_flag(obj, 1);
  obj_bone(obj, 2)->flags |= RVBONE_SKIP | RVBONE_LOCAL_ELSEWHERE;  // collapse overrides both
  update_bone_hierarchy(obj);
  for (s32 n : {1, 2}) {
    const rvbone* bone = obj_bone(obj, n);
    EXPECT_TRUE(bone->flags2 & RVBONE2_COLLAPSED_ABOVE) << n;
    expect_v3(bone->local->right, 0, 0, 0);
    EXPECT_EQ(bone->local->flags, 0u);
    expect_v3(bone->local->pos, 0, 0, 0);  // shrunk to the root's position
  }
  EXPECT_FALSE(obj_bone(obj, 0)->flags2 & RVBONE2_COLLAPSED_ABOVE);

  obj_clear_bone_collapse_flag(obj, 1);
  obj_bone(obj, 2)->flags &= u8(~(RVBONE_SKIP | RVBONE_LOCAL_ELSEWHERE));
  update_bone_hierarchy(obj);
  EXPECT_FALSE(obj_bone(obj, 2)->flags2 & RVBONE2_COLLAPSED_ABOVE);
  expect_rows(*obj_bone(obj, 2)->local, before);
  expect_v3(obj_bone(obj, 2)->local->pos, before.pos.x, before.pos.y, before.pos.z);
}

TEST_F(BoneTest, ForeignAndSkippedLocalMatricesAreKeptWhileChildrenComposeFromThem) {
  rvobj* obj = chain_obj();
  rvbone* a = obj_bone(obj, 1);
  rvbone* b = obj_bone(obj, 2);
  update_bone_hierarchy(obj);
  RVMATRIX identity;
  RVMatrixSetIdentity(&identity);
  // Another writer turned a's matrix a quarter about y and moved it.
  RVMATRIX written;
  y_angle_to_RVMATRIX(&written, kPi / 2);
  written.pos = {5, 5, 5};
  for (u8 flag : {RVBONE_LOCAL_ELSEWHERE, RVBONE_SKIP}) {
    a->flags = u8((a->flags & ~(RVBONE_LOCAL_ELSEWHERE | RVBONE_SKIP)) | flag);
    a->local_rot = about_z(1.0f);
    *a->local = written;
    update_bone_hierarchy(obj);
    expect_rows(*a->local, written);
    expect_v3(a->local->pos, 5, 5, 5);
    // b's place comes from a's matrix, its turn from a's accumulated rotation.
    RVVECTOR want;
    p3_x_mat(&want, &b->offset, &written);
    expect_v3(b->local->pos, want.x, want.y, want.z);
    expect_rows(*b->local, identity);
  }
  rvobj_bones_dest_mat_no_update(obj);
  for (s32 i = 0; i < 3; ++i) EXPECT_TRUE(obj_bone(obj, i)->flags & RVBONE_LOCAL_ELSEWHERE);
  rvobj_zero_bone_rots(obj);
  for (s32 i = 0; i < 3; ++i) {
    const rvbone* bone = obj_bone(obj, i);
    EXPECT_FALSE(bone->flags & RVBONE_LOCAL_ELSEWHERE);
    EXPECT_EQ(bone->local_rot.w, 1.0f);
    EXPECT_EQ(bone->local->flags & 0x20003u, 0x20003u);
    expect_v3(bone->local->pos, 0, 0, 0);
  }
}

TEST_F(BoneTest, AZeroQuaternionDrawsAsTheIdentityAndAnEqualOneAsItsRotation) {
  rvobj* obj = chain_obj();
  rvbone* root = obj_bone(obj, 0);
  root->local_rot = {0, 0, 0, 0};
  update_bone_hierarchy(obj);
  RVMATRIX identity;
  RVMatrixSetIdentity(&identity);
  expect_rows(*root->local, identity);
  expect_rows(*obj_bone(obj, 2)->local, identity);
  EXPECT_EQ(root->accum_rot.w, 1.0f);

  // A third of a turn about (1, 1, 1) has four equal components; it is a rotation, not zero.
  root->local_rot = {0.5f, 0.5f, 0.5f, 0.5f};
  update_bone_hierarchy(obj);
  RVMATRIX turn;
  quat_to_mat(&turn, &root->local_rot);
  expect_rows(*root->local, turn);
  EXPECT_LT(root->local->right.x, 0.1f);
}

TEST_F(BoneTest, CopiesTakeOverTheirSourcesResults) {
  // The last node copies a (tag 11) and hangs below the root.
  const std::vector<test_node> nodes = {{10, 0},
                                        {11, rpHANIMPUSHPARENTMATRIX | rpHANIMPOPPARENTMATRIX},
                                        {RVNODE_COPY | 11, rpHANIMPOPPARENTMATRIX}};
  rvobj* obj = get_rvobj(1, make_skeleton(nodes, kChainBinds));
  const s32 tags[] = {10, 11, 0};
  ASSERT_EQ(build_bones_tbl(obj, tags), 1);
  rvbone* a = obj_bone(obj, 1);
  rvbone* copy = obj_bone(obj, 2);
  EXPECT_EQ(copy->tag, RVNODE_COPY | 11);
  EXPECT_EQ(copy->copy_source.get(), a);
  EXPECT_EQ(a->next_copy.get(), copy);
  a->local_rot = about_y(0.7f);
  a->flags |= RVBONE_CALC_WORLD;
  update_bone_hierarchy(obj);
  expect_rows(*copy->local, *a->local, 0.0f);
  expect_v3(copy->local->pos, a->local->pos.x, a->local->pos.y, a->local->pos.z, 0.0f);
  EXPECT_EQ(copy->accum_rot.y, a->accum_rot.y);
  EXPECT_EQ(copy->world.pos.x, a->world.pos.x);

  // A copy node whose tag no other node carries is left the bone it would copy: no copy link,
  // so the update's walk of the root's copies ends.
  rvobj* lone = get_rvobj(1, make_skeleton({{RVNODE_COPY | 11, 0}}));
  ASSERT_EQ(build_bones_tbl(lone, tags + 1), 1);
  EXPECT_EQ(obj_bone(lone, 0)->copy_source.get(), nullptr);
  EXPECT_EQ(obj_bone(lone, 0)->next_copy.get(), nullptr);
}

TEST_F(BoneTest, ReRootingAtALeafReversesTheChainAndKeepsThePose) {
  rvobj* obj = chain_obj();
  rvbone* root = obj_bone(obj, 0);
  rvbone* a = obj_bone(obj, 1);
  rvbone* b = obj_bone(obj, 2);
  root->local_rot = about_y(0.4f);
  a->local_rot = about_z(0.9f);
  b->local_rot = about_y(-0.5f);
  update_bone_hierarchy(obj);
  const RVMATRIX pose[3] = {*root->local, *a->local, *b->local};

  bone_make_parents_my_children(b);
  EXPECT_EQ(b->parent.get(), nullptr);
  EXPECT_EQ(b->first_child.get(), a);
  EXPECT_EQ(a->parent.get(), b);
  EXPECT_EQ(a->first_child.get(), root);
  EXPECT_EQ(root->parent.get(), a);
  EXPECT_EQ(root->first_child.get(), nullptr);
  EXPECT_FALSE(root->flags & RVBONE_HAS_CHILDREN);
  EXPECT_TRUE(b->flags & RVBONE_HAS_CHILDREN);
  EXPECT_TRUE(a->flags2 & RVBONE2_REROOTED);
  EXPECT_TRUE(root->flags2 & RVBONE2_REROOTED);
  EXPECT_FALSE(b->flags2 & RVBONE2_REROOTED);
  EXPECT_EQ(a->local_rot.w, -std::cos(-0.25f));  // b's rotation turned back
  expect_v3(b->offset, pose[2].pos.x, pose[2].pos.y, pose[2].pos.z);

  // Composed from the new root, every bone keeps its place and turn.
  obj->root_bone = 2;
  update_bone_hierarchy(obj);
  for (const auto& [bone, want] : {std::pair{root, pose[0]}, {a, pose[1]}, {b, pose[2]}}) {
    expect_rows(*bone->local, want);
    expect_v3(bone->local->pos, want.pos.x, want.pos.y, want.pos.z);
  }
}

TEST_F(BoneTest, PinningMovesTheWholeObject) {
  rvobj* obj = chain_obj();
  obj->pos = {0, 1, 0};
  obj->motion |= RVOBJ_POS_SET;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  const RVVECTOR target = {5, 7, 9};
  set_bone_world_pos_xz(obj, 2, &target);
  RVVECTOR out;
  get_bone_world_pos(obj, 2, &out);
  expect_v3(out, 5, 1, 9);  // height kept
  set_bone_world_pos(obj, 2, &target);
  get_bone_world_pos(obj, 2, &out);
  expect_v3(out, 5, 7, 9);
  expect_v3(obj->matrix->pos, obj->pos.x, obj->pos.y, obj->pos.z);
  EXPECT_TRUE(obj->motion & RVOBJ_POS_CHANGED);
}

TEST_F(BoneTest, TheBoneProcessUsesTheSameTicksObjectMatrix) {
  EXPECT_NE(find_rvproc_pid(PID_BONE_HIERARCHY), nullptr);
  rvobj* obj = chain_obj();
  insert_fgnd_rvobj(obj);
  obj_bone(obj, 2)->flags |= RVBONE_CALC_WORLD;
  const RVVECTOR vel = {1, 0, 0};
  obj_set_pos_vel(obj, &vel);
  frame();
  EXPECT_FLOAT_EQ(obj_bone(obj, 2)->world.pos.x, 3.0f);  // bind at 2, the object moved by 1
  frame();
  EXPECT_FLOAT_EQ(obj_bone(obj, 2)->world.pos.x, 4.0f);

  // A limb bone's world position follows its object; the entry dies with the object.
  rvobj* limb = chain_obj();
  auto_calc_limbobj_bone_world_pos(limb, 1);
  limb->pos = {0, 0, 8};
  limb->motion |= RVOBJ_POS_SET;
  update_rvobj(limb);
  frame();
  expect_v3(obj_bone(limb, 1)->world.pos, 1, 0, 8);
  destroy_rvobj(limb);
  frame();
  EXPECT_EQ(first_rvptr(&limb_bone_list), nullptr);

  // The root heading is re-read on request.
  obj_bone(obj, 0)->local_rot = about_y(1.0f);
  obj->frame_flags |= RVOBJ_REREAD_ROOT_HEADING;
  frame();
  EXPECT_NEAR(obj->root_heading[0], 1.0f, 1e-4f);
  EXPECT_TRUE(obj->extra & RVOBJ_ROOT_HEADING_READ);
  EXPECT_FALSE(obj->frame_flags & RVOBJ_REREAD_ROOT_HEADING);

  pull_bone_hierarchy_rvobj(obj);
  EXPECT_EQ(find_in_rvlist(as_rvhdr(obj), &bone_hierarchy_rvobj_list), nullptr);
}

}  // namespace
