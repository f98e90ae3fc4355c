// cloth_coll_test.cpp -- the colliders: the four cylinder tests with collision offsets, collision
// points and their softness, the vector test's memory of where a point came from, collapsed and
// parentless cylinder bones, active and inactive records, one-bone and four-point planes, and
// full collider lists.

#include "tests/scene/cloth/cloth_fixture.h"

#include <array>
#include <cstring>

namespace {

// A post (bone 1) standing one unit up from the root, two cloth links hanging from the root
// beside it (bones 2 and 3), and four corner bones around the root (bones 4 to 7).
const std::vector<bone_desc> kScene = {
    {1, -1, {0, 0, 0}},
    {2, 0, {0, 1, 0}},
    {link_tag(1), 0, {1, 0.5f, 0}},
    {link_tag(2), 2, {1, 0.4f, 0}},
    {3, 0, {1, 0, 0}},
    {4, 0, {0, 0, 1}},
    {5, 0, {-1, 0, 0}},
    {6, 0, {0, 0, -1}},
};

class Colliders : public ClothTest {
 protected:
  rvobj* obj = nullptr;
  cloth_bone* link = nullptr;

  void SetUp() override {
    ClothTest::SetUp();
    obj = skeleton_of(kScene);
    start_cloth_bones(obj);
    activate_chain(obj, 1, 0.5f, 0.5f, 0.0f);  // link 1 active, link 2 not
    link = record(obj, 0);
  }

  // A cylinder of radius 0.5 on the post, pushing the first link.
  cloth_coll* post_cylinder(cloth_coll_test* test = cloth_coll_point_cyl_rel) {
    cloth_coll* coll = insert_cloth_coll(obj, 1, 0.5f);
    coll->test = test;
    cloth_coll_insert_bone(coll, link);
    update_bone_hierarchy(obj);  // the world matrices the cylinder asks for
    return coll;
  }

  void collide_at(cloth_coll* coll, RVVECTOR at) {
    link->pos = at;
    link->contact_depth = 0.0f;
    do_cloth_colls(as_rvhdr(coll));
  }
};

TEST_F(Colliders, ACylinderSitsOnItsBoneWithItsBoundsAndDefaultTest) {
  cloth_coll* coll = insert_cloth_coll(obj, 1, 0.5f);
  ASSERT_NE(coll, nullptr);
  EXPECT_EQ(coll->bone.get(), obj_bone(obj, 1));
  EXPECT_EQ(coll->lower, -0.5f);
  EXPECT_FLOAT_EQ(coll->upper, 1.5f);
  EXPECT_EQ(coll->test.get(), cloth_coll_point_cyl_rel);
  EXPECT_EQ(coll->bone_count, 0);
  EXPECT_TRUE(obj_bone(obj, 1)->flags & RVBONE_CALC_WORLD);
  EXPECT_EQ(first_rvhdr(&obj->cloth_colliders), as_rvhdr(coll));
  EXPECT_EQ(insert_cloth_coll(obj, 99, 0.5f), nullptr);  // no such bone
}

TEST_F(Colliders, TheCylinderTestsPushAPointOutOrKeepItIn) {
  struct test_case {
    const char* what;
    cloth_coll_test* test;
    RVVECTOR at, offset;
    RVVECTOR want;
    f32 depth;
  };
  const test_case cases[] = {
      {"rel: out by the penetration",
       cloth_coll_point_cyl_rel,
       {0.2f, 0.5f, 0},
       {},
       {0.62f, 0.5f, 0},
       0.42f},
      {"rel: toward the collision offset",
       cloth_coll_point_cyl_rel,
       {0.2f, 0.5f, 0},
       {-1, 0, 0},
       {-0.22f, 0.5f, 0},
       0.42f},
      {"rel: above the upper bound",
       cloth_coll_point_cyl_rel,
       {0.2f, 1.6f, 0},
       {},
       {0.2f, 1.6f, 0},
       0},
      {"rel: below the lower bound",
       cloth_coll_point_cyl_rel,
       {0.2f, -0.5f, 0},
       {},
       {0.2f, -0.5f, 0},
       0},
      {"abs: onto the surface",
       cloth_coll_point_cyl_abs,
       {0.2f, 0.5f, 0},
       {},
       {0.5f, 0.5f, 0},
       0.3f},
      {"abs: outside", cloth_coll_point_cyl_abs, {0.7f, 0.5f, 0}, {}, {0.7f, 0.5f, 0}, 0},
      {"inside: back in", cloth_coll_point_cyl_inside, {1, 0.5f, 0}, {}, {0.5f, 0.5f, 0}, 0},
      {"inside: already in", cloth_coll_point_cyl_inside, {0.2f, 0.5f, 0}, {}, {0.2f, 0.5f, 0}, 0},
      {"inside: no upper limit", cloth_coll_point_cyl_inside, {0, 3, 1}, {}, {0, 3, 0.5f}, 0},
  };
  cloth_coll* coll = post_cylinder();
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.what);
    coll->test = c.test;
    link->coll_offset = c.offset;
    collide_at(coll, c.at);
    expect_v3(link->pos, c.want.x, c.want.y, c.want.z, 1e-5f);
    EXPECT_NEAR(link->contact_depth, c.depth, 1e-5f);
  }
}

TEST_F(Colliders, CollisionPointsPushThePositionByTheirHardShare) {
  cloth_coll* coll = post_cylinder();
  link->coll_points[0] = {-0.5f, 0, 0};
  link->coll_point_count = 1;
  link->point_softness = 0.25f;
  collide_at(coll, {0.8f, 0.5f, 0});  // the point itself is clear; its collision point is not
  // Penetration (0.25 - 0.09) / 0.5 = 0.32, of which 3/4 is applied.
  expect_v3(link->pos, 0.8f + 0.24f, 0.5f, 0, 1e-5f);
  EXPECT_NEAR(link->contact_depth, 0.32f, 1e-5f);
}

TEST_F(Colliders, TheVectorTestPutsAPointBackOnTheSideItCameFrom) {
  cloth_coll* coll = post_cylinder(cloth_coll_vector_cyl);
  // In the root's space the cylinder hangs down its -y axis.
  collide_at(coll, {0.8f, -0.5f, 0});
  expect_v3(link->pos, 0.8f, -0.5f, 0);
  collide_at(coll, {0.1f, -0.5f, 0});  // went in from +x
  expect_v3(link->pos, 0.51f, -0.5f, 0, 1e-5f);
  expect_v3(link->prev_cyl_point, 0.8f, -0.5f, 0, 1e-5f);
  expect_v3(link->cyl_point, 0.51f, -0.5f, 0, 1e-5f);
}

TEST_F(Colliders, CollapsedOrParentlessCylinderBonesPushNothing) {
  cloth_coll* coll = post_cylinder();
  obj_bone(obj, 1)->flags2 |= RVBONE2_COLLAPSED;
  collide_at(coll, {0.2f, 0.5f, 0});
  expect_v3(link->pos, 0.2f, 0.5f, 0);
  obj_bone(obj, 1)->flags2 = RVBONE2_COLLAPSED_ABOVE;
  collide_at(coll, {0.2f, 0.5f, 0});
  expect_v3(link->pos, 0.2f, 0.5f, 0);

  cloth_coll* on_root = insert_cloth_coll(obj, 0, 0.5f);
  cloth_coll_insert_bone(on_root, link);
  collide_at(on_root, {0.1f, 0, 0});
  expect_v3(link->pos, 0.1f, 0, 0);
}

TEST_F(Colliders, CylindersPushOnlyActiveRecordsAndPlanesPushAll) {
  cloth_bone* inactive = record(obj, 1);
  cloth_coll* coll = post_cylinder();
  cloth_coll_insert_bone(coll, inactive);
  inactive->pos = {0.2f, 0.5f, 0};
  collide_at(coll, {0.2f, 0.5f, 0});
  EXPECT_GT(link->pos.x, 0.5f);
  expect_v3(inactive->pos, 0.2f, 0.5f, 0);

  const RVVECTOR up = {0, 2, 0};
  cloth_coll_plane* plane = insert_cloth_coll_plane(obj, 0, 0.2f, &up);
  cloth_coll_plane_insert_bone(plane, inactive);
  inactive->pos = {0, -0.3f, 0};
  do_cloth_colls(as_rvhdr(plane));
  expect_v3(inactive->pos, 0, 0.2f, 0, 1e-6f);
}

TEST_F(Colliders, AOneBonePlaneLiftsWhatLiesBelowIt) {
  const RVVECTOR normal = {0, 0, 3};
  cloth_coll_plane* plane = insert_cloth_coll_plane(obj, 4, -0.5f, &normal);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->flags, 0);
  expect_v3(plane->normal, 0, 0, 1);
  EXPECT_TRUE(obj_bone(obj, 4)->flags & RVBONE_CALC_WORLD);
  update_bone_hierarchy(obj);
  cloth_coll_plane_insert_bone(plane, link);
  // The plane faces +z half a unit behind bone 4 at (1, 0, 0).
  link->pos = {3, 1, -2};
  do_cloth_colls(as_rvhdr(plane));
  expect_v3(link->pos, 3, 1, -0.5f, 1e-6f);
  link->pos = {3, 1, 0.25f};
  do_cloth_colls(as_rvhdr(plane));
  expect_v3(link->pos, 3, 1, 0.25f);
  // A collapsed bone's plane pushes nothing.
  obj_bone(obj, 4)->flags2 |= RVBONE2_COLLAPSED;
  link->pos = {3, 1, -2};
  do_cloth_colls(as_rvhdr(plane));
  expect_v3(link->pos, 3, 1, -2);
}

TEST_F(Colliders, AFourPointPlaneFollowsItsBonesEveryTick) {
  const s32 bones[4] = {4, 5, 6, 7};
  const f32 offsets[4] = {0.1f, 0.1f, 0.0f, 0.2f};  // C's offset is the mean of C's and D's
  cloth_coll_plane* plane = insert_cloth_coll_plane_4_pts(obj, bones, offsets);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->flags, CLOTH_PLANE_4_POINTS | CLOTH_PLANE_RECOMPUTE);
  update_bone_hierarchy(obj);
  cloth_coll_plane_insert_bone(plane, link);
  link->pos = {0.3f, -0.2f, 0.3f};
  do_cloth_colls(as_rvhdr(plane));
  expect_v3(plane->normal, 0, 1, 0, 1e-5f);
  expect_v3(link->pos, 0.3f, 0.1f, 0.3f, 1e-5f);

  // The bones rise: the plane rises with them.
  obj->pos.y = 1.0f;
  obj->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(obj);
  update_bone_hierarchy(obj);
  do_cloth_colls(as_rvhdr(plane));
  EXPECT_NEAR(link->pos.y, 1.1f, 1e-5f);
  EXPECT_EQ(insert_cloth_coll_plane_4_pts(obj, std::array<s32, 4>{4, 5, 6, 99}.data(), offsets),
            nullptr);
}

TEST_F(Colliders, AThirteenthRecordIsIgnored) {
  cloth_coll* coll = insert_cloth_coll(obj, 1, 0.5f);
  const RVVECTOR up = {0, 1, 0};
  cloth_coll_plane* plane = insert_cloth_coll_plane(obj, 0, 0, &up);
  for (s32 i = 0; i < CLOTH_COLL_MAX_BONES; ++i) {
    EXPECT_TRUE(cloth_coll_insert_bone(coll, link));
    EXPECT_TRUE(cloth_coll_plane_insert_bone(plane, link));
  }
  const cloth_coll coll_before = *coll;
  const cloth_coll_plane plane_before = *plane;
  EXPECT_FALSE(cloth_coll_insert_bone(coll, record(obj, 1)));
  EXPECT_FALSE(cloth_coll_plane_insert_bone(plane, record(obj, 1)));
  EXPECT_EQ(std::memcmp(coll, &coll_before, sizeof *coll), 0);
  EXPECT_EQ(std::memcmp(plane, &plane_before, sizeof *plane), 0);
}

}  // namespace
