// fighter_nodes_test.cpp -- the fighters' collision records on hand-made skeletons: the bone
// spheres a reset makes and the process keeps in world space, the attack spheres of regions and
// weapons with their tips and gap fills, the checks against the opponent, shapes and the limbs,
// and the collision debug drawing.

#include <cmath>
#include <set>

#include "kernel/proc/rv_mem.h"
#include "renderkit/rpworld.h"
#include "scene/display/display.h"
#include "tests/fight/collision/fighter_collision_fixture.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/screen_camera.h"

namespace {

constexpr f32 kEps = 1e-5f;

class FighterNodes : public FighterCollisionTest {
 protected:
  void SetUp() override {
    FighterCollisionTest::SetUp();
    record[0]->his_pdata = record[1];
    record[1]->his_pdata = record[0];
    record[0]->his_obj = obj[1];
    record[1]->his_obj = obj[0];
    for (s32 n = 0; n < 2; ++n) {
      // Player 1 at the origin, player 2 five units along x: their bones far apart.
      obj[n]->pos = {5.0f * f32(n), 0, 0};
      skeleton(obj[n], 26, {});
    }
    g_game_info.flags[1] = g_game_info.flags[2] = 0;
  }
  void TearDown() override {
    exit_plyr_proc();
    for (plyr_info_struct& info : g_game_info.players) term_player_collision(&info);
    FighterCollisionTest::TearDown();
  }

  // A bone table of `count` bones (those in `missing` left out), bone i at (obj.x + i / 100, 1, 0)
  // with no rotation.
  static void skeleton(rvobj* o, s32 count, std::set<s32> missing) {
    auto* table = static_cast<addr32<rvbone>*>(get_mem(u32(count) * sizeof(addr32<rvbone>)));
    ASSERT_NE(table, nullptr);
    for (s32 i = 0; i < count; ++i) {
      table[i] = nullptr;
      if (missing.count(i)) continue;
      rvbone* b = alloc_bone();
      ASSERT_NE(b, nullptr);
      b->world.pos = {o->pos.x + f32(i) / 100.0f, 1.0f, 0.0f};
      table[i] = b;
    }
    o->bones = table;
    o->bone_count = count;
  }
  static rvbone* bone(rvobj* o, s32 i) { return obj_bone(o, i); }

  plyr_collision* made(s32 n) {
    init_player_collision(&g_game_info.players[n]);
    plyr_collision* c = plyr_collision_of(&g_game_info.players[n]);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Both players' records, with player 1 as the current fighter.
  plyr_collision* ready() {
    plyr_collision* mine = made(0);
    made(1);
    EXPECT_TRUE(become_plyr1_proc());
    return mine;
  }
  static RVVECTOR center(const collision_node& n) { return n.world.sphere.center; }
  static void expect_at(const RVVECTOR& got, RVVECTOR want) {
    EXPECT_NEAR(got.x, want.x, kEps);
    EXPECT_NEAR(got.y, want.y, kEps);
    EXPECT_NEAR(got.z, want.z, kEps);
  }
};

TEST_F(FighterNodes, AResetPlacesTwentyBodyAndSevenLimbSpheresOnAnOrdinaryFighter) {
  plyr_collision* c = made(0);
  EXPECT_EQ(c->obj.get(), obj[0]);
  EXPECT_EQ(c->body_count, 20u);
  EXPECT_EQ(c->limb_count, 7u);
  EXPECT_EQ(c->attack_count + c->previous_count + c->debug_count, 0u);
  EXPECT_EQ(c->limb_scale, 1.0f);
  EXPECT_EQ(c->lead_distance, 0.0f);
  EXPECT_EQ(col_kind(&c->body_cylinder), COL_CYLINDER);
  EXPECT_EQ(c->body_cylinder.cyl.radius, 0.3f);
  EXPECT_EQ(c->body_cylinder.cyl.height, 2.5f);
  // Limb spheres: bones 1, 2 and 6 at 0.35, 7 and 8 at 0.17, 22 and 23 at 0.12.
  const s32 limb_bones[] = {1, 2, 6, 7, 8, 22, 23};
  const f32 limb_radii[] = {0.35f, 0.35f, 0.35f, 0.17f, 0.17f, 0.12f, 0.12f};
  for (s32 i = 0; i < 7; ++i) {
    EXPECT_EQ(c->limb[i].bone.get(), bone(obj[0], limb_bones[i])) << i;
    EXPECT_EQ(c->limb[i].world.sphere.radius, limb_radii[i]) << i;
  }
  // Body spheres: bone 4 at 0.16, bone 20 at 0.1; bones 24 and 25 have none.
  EXPECT_EQ(c->body[2].bone.get(), bone(obj[0], 4));
  EXPECT_EQ(c->body[2].local.sphere.radius, 0.16f);
  EXPECT_EQ(c->body[16].bone.get(), bone(obj[0], 0x14));
  EXPECT_EQ(c->body[16].local.sphere.radius, 0.1f);
  for (u32 i = 0; i < c->body_count; ++i) {
    EXPECT_NE(c->body[i].bone.get(), bone(obj[0], 24));
    EXPECT_NE(c->body[i].bone.get(), bone(obj[0], 25));
  }
  // Every bone of the 22 rows asks for its world matrix; bone 3 has no row.
  EXPECT_TRUE(bone(obj[0], 0x19)->flags & RVBONE_CALC_WORLD);
  EXPECT_FALSE(bone(obj[0], 3)->flags & RVBONE_CALC_WORLD);
}

TEST_F(FighterNodes, TheFourArmedCharacterHasTwentyFourBodySpheresAndABossBiggerOnes) {
  record[0]->character = CHAR_FOUR_ARMS;
  skeleton(obj[0], 0x56, {});  // a fresh table with the extra arms' bones up to 0x55
  plyr_collision* c = made(0);
  EXPECT_EQ(c->body_count, 24u);
  EXPECT_EQ(c->limb_count, 7u);
  EXPECT_EQ(c->body[21].bone.get(), bone(obj[0], 0x46));
  EXPECT_EQ(c->body[21].local.sphere.radius, 0.16f);

  collision_services.is_big_boss = [](rvpdata_plyr*) { return s32(1); };
  reset_player_collision(&g_game_info.players[0]);
  EXPECT_NEAR(c->body[0].local.sphere.radius, 0.225f * 1.3f, kEps);
  EXPECT_NEAR(c->body[21].local.sphere.radius, 0.16f * 1.3f, kEps);
  EXPECT_EQ(c->limb[0].local.sphere.radius, 0.35f);  // limbs are not scaled
}

TEST_F(FighterNodes, ASkeletonWithoutABoneGetsNoSphereForIt) {
  skeleton(obj[0], 9, {6});  // bones 0 to 8 without bone 6
  plyr_collision* c = made(0);
  EXPECT_EQ(c->body_count, 6u);  // 1, 2, 4, 5, 7, 8
  EXPECT_EQ(c->limb_count, 4u);  // 1, 2, 7, 8

  g_game_info.players[0].pdata = nullptr;  // no fighter record: no rows
  reset_player_collision(&g_game_info.players[0]);
  EXPECT_EQ(c->body_count + c->limb_count, 0u);
  g_game_info.players[0].obj = nullptr;  // no object: the cylinder only
  reset_player_collision(&g_game_info.players[0]);
  EXPECT_EQ(c->obj.get(), nullptr);
  term_player_collision(&g_game_info.players[0]);
  EXPECT_EQ(g_game_info.players[0].collision.get(), nullptr);
  term_player_collision(&g_game_info.players[0]);  // none: nothing
}

TEST_F(FighterNodes, TheProcessCarriesTheSpheresWithTheirBonesEveryTick) {
  plyr_collision* c = made(0);
  init_collision_system();
  init_collision_system();  // again: still one process
  rvproc* p = find_rvproc_pid(PID_COLLISION_UPDATE);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, 25);
  EXPECT_FALSE(rvproc_has_stack(p));

  // Bone 1 turned a quarter about y and moved: the local origin lands on its translation, and a
  // local point (1, 0, 0) on the turned x axis.
  rvbone* b = bone(obj[0], 1);
  RVMatrixSetIdentity(&b->world);
  b->world.right = {0, 0, -1};
  b->world.at = {1, 0, 0};
  b->world.pos = {2, 3, 4};
  c->body[0].local.sphere.center = {1, 0, 0};
  obj[0]->pos = {7, 0.5f, 1};
  c->debug_reset = 1;
  c->debug_count = 3;
  rvproc_dispatch();
  expect_at(center(c->body[0]), {2, 3, 3});
  expect_at(center(c->limb[0]), {2, 3, 4});
  expect_at(c->body_cylinder.cyl.base.p, {7, -0.5f, 1});
  EXPECT_EQ(c->debug_count, 0u);
  EXPECT_EQ(c->debug_reset, 0u);

  term_collision_system();
  EXPECT_EQ(find_rvproc_pid(PID_COLLISION_UPDATE), nullptr);
}

TEST_F(FighterNodes, ARegionBuildsSpheresOnItsBonesWithATipBeyondEachChain) {
  plyr_collision* c = ready();
  // Bone 4 at (0, 1, 0) and bone 7 at (0, 0.5, 0): the tip 0.25 beyond bone 7.
  bone(obj[0], 4)->world.pos = {0, 1, 0};
  bone(obj[0], 7)->world.pos = {0, 0.5f, 0};
  set_plyr_attack_region(3, 2.0f, 0.25f);
  ASSERT_EQ(c->attack_count, 3u);
  expect_at(center(c->attack[0]), {0, 1, 0});
  EXPECT_NEAR(c->attack[0].world.sphere.radius, 2 * 0.188f, kEps);
  expect_at(center(c->attack[1]), {0, 0.5f, 0});
  expect_at(center(c->attack[2]), {0, 0.25f, 0});
  EXPECT_NEAR(c->attack[2].world.sphere.radius, 2 * 0.188f, kEps);
  collide_plyr_vs_plyr();

  start_plyr_attack(0);
  set_plyr_attack_region(3, 1.0f, 0.0f);  // extend 0: no tip
  EXPECT_EQ(c->attack_count, 2u);
  collide_plyr_vs_plyr();

  // Two chains of region 13 each get their tip: 4 + 1 + 4 + 1.
  start_plyr_attack(0);
  set_plyr_attack_region(13, 1.0f, 0.1f);
  EXPECT_EQ(c->attack_count, 10u);
}

TEST_F(FighterNodes, AChainOfOneGetsNoTipAndAnUnknownBoneEndsTheBuild) {
  skeleton(obj[0], 26, {7});
  plyr_collision* c = ready();
  set_plyr_attack_region(3, 1.0f, 0.5f);  // bone 7 is missing: bone 4 alone
  EXPECT_EQ(c->attack_count, 1u);
  collide_plyr_vs_plyr();
  // Bones 68 to 85 are the four-armed character's only: nothing for anyone else.
  start_plyr_attack(0);
  set_plyr_attack_region(15, 1.0f, 0.5f);
  EXPECT_EQ(c->attack_count, 0u);
  for (s32 region : {-1, 16, 1000}) {
    set_plyr_attack_region(region, 1.0f, 0.5f);
    EXPECT_EQ(c->attack_count, 0u) << region;
  }
}

TEST_F(FighterNodes, TheFourArmedCharactersExtraArmsStrike) {
  record[0]->character = CHAR_FOUR_ARMS;
  skeleton(obj[0], 0x56, {});
  plyr_collision* c = ready();
  set_plyr_attack_region(15, 1.0f, 0.0f);
  ASSERT_EQ(c->attack_count, 6u);
  expect_at(center(c->attack[3]), bone(obj[0], 81)->world.pos);
  collide_plyr_vs_plyr();
  // Mirrored, each extra-arm row gives way to the next; the last has none and stays.
  obj[0]->frame_flags |= RVOBJ_FLIPPED;
  start_plyr_attack(0);
  set_plyr_attack_region(15, 1.0f, 0.0f);
  ASSERT_EQ(c->attack_count, 6u);
  expect_at(center(c->attack[0]), bone(obj[0], 70)->world.pos);
  expect_at(center(c->attack[2]), bone(obj[0], 81)->world.pos);
  expect_at(center(c->attack[5]), bone(obj[0], 85)->world.pos);
}

TEST_F(FighterNodes, AMirroredFightersLeftArmRegionUsesHisRightArm) {
  obj[0]->frame_flags |= RVOBJ_FLIPPED;
  plyr_collision* c = ready();
  set_plyr_attack_region(6, 1.0f, 0.0f);
  const s32 right_arm[] = {17, 19, 21, 23, 25};
  ASSERT_EQ(c->attack_count, 5u);
  for (s32 i = 0; i < 5; ++i)
    expect_at(center(c->attack[i]), bone(obj[0], right_arm[i])->world.pos);
  EXPECT_NEAR(c->attack[0].world.sphere.radius, 0.125f, kEps);
}

TEST_F(FighterNodes, AttackSpheresLeadAlongTheHeadingAndStopAtThirtySix) {
  plyr_collision* c = ready();
  obj[0]->ang.y = RV_HALF_PI;  // facing +x
  start_plyr_attack(0.5f);
  set_plyr_attack_region(14, 1.0f, 0.0f);
  ASSERT_EQ(c->attack_count, 2u);
  expect_at(center(c->attack[0]), {0.51f, 1, 0});  // bone 1 at x 0.01, moved 0.5 along x
  // Ten spheres a build: the fourth stops at 36 and drops the rest.
  for (s32 i = 0; i < 4; ++i) add_plyr_body_attack_nodes(10, 1.0f, 0.0f);
  EXPECT_EQ(c->attack_count, 36u);
}

TEST_F(FighterNodes, ALimbThatMovedMoreThanItsDiameterGetsASphereHalfway) {
  plyr_collision* c = ready();
  start_plyr_attack(0);
  set_plyr_attack_region(3, 1.0f, 0.0f);  // bones 4 (0.04, 1, 0) and 7 (0.07, 1, 0)
  EXPECT_EQ(c->previous_count, 2u);
  collide_plyr_vs_plyr();
  // Bone 7 moves 0.4 (more than 2 x 0.188), bone 4 0.3 (less).
  bone(obj[0], 4)->world.pos = {0.04f, 1.3f, 0};
  bone(obj[0], 7)->world.pos = {0.07f, 1.4f, 0};
  set_plyr_attack_region(3, 1.0f, 0.0f);
  ASSERT_EQ(c->attack_count, 3u);
  expect_at(center(c->attack[2]), {0.07f, 1.2f, 0});
  EXPECT_NEAR(c->attack[2].world.sphere.radius, 0.188f, kEps);
  EXPECT_EQ(c->previous_count, 2u);
  collide_plyr_vs_plyr();
  expect_at(center(c->previous[1]), {0.07f, 1.4f, 0});

  // A new attack compares nothing with the last one.
  start_plyr_attack(0);
  bone(obj[0], 7)->world.pos = {0.07f, 3, 0};
  set_plyr_attack_region(3, 1.0f, 0.0f);
  EXPECT_EQ(c->attack_count, 2u);
}

TEST_F(FighterNodes, OnlySpheresTheLastCheckHadAreComparedWithIt) {
  plyr_collision* c = ready();
  start_plyr_attack(0);
  set_plyr_attack_region(3, 1.0f, 0.0f);
  collide_plyr_vs_plyr();
  // Three more spheres than last time: they have no previous place, so nothing is added.
  set_plyr_attack_region(8, 1.0f, 0.0f);
  EXPECT_EQ(c->attack_count, 4u);
}

TEST_F(FighterNodes, EveryCheckUsesUpTheAttackSpheresHitOrMiss) {
  plyr_collision* c = ready();
  plyr_collision* his = plyr_collision_of(&g_game_info.players[1]);
  update_players_collision_nodes();
  set_plyr_attack_region(14, 1.0f, 0.0f);
  EXPECT_EQ(collide_plyr_vs_plyr(), 0);  // five units apart
  EXPECT_EQ(c->attack_count, 0u);
  EXPECT_EQ(c->previous_count, 2u);

  // His bone 1 moved within 0.44 of my bone 2: their spheres of 0.225 overlap.
  bone(obj[1], 1)->world.pos = {0.02f + 0.44f, 1, 0};
  update_players_collision_nodes();
  set_plyr_attack_region(14, 1.0f, 0.0f);
  EXPECT_EQ(collide_plyr_vs_plyr(), 1);
  EXPECT_EQ(c->attack_count, 0u);

  // An opponent without body spheres is never hit; the spheres are used up all the same.
  his->body_count = 0;
  set_plyr_attack_region(14, 1.0f, 0.0f);
  EXPECT_EQ(collide_plyr_vs_plyr(), 0);
  EXPECT_EQ(c->attack_count, 0u);
  // An opponent without a record: nothing is checked or used up.
  term_player_collision(&g_game_info.players[1]);
  set_plyr_attack_region(14, 1.0f, 0.0f);
  EXPECT_EQ(collide_plyr_vs_plyr(), 0);
  EXPECT_EQ(c->attack_count, 2u);
}

TEST_F(FighterNodes, AttackSpheresHitTheObstaclesToo) {
  ready();
  set_arena_obstacle_callback(arena_callback);
  add_cylinder(61, {0, 0, 0}, 0.5f, 3.0f);
  set_plyr_attack_region(14, 1.0f, 0.0f);
  EXPECT_EQ(collide_plyr_vs_plyr(), 0);
  ASSERT_EQ(heard.size(), 2u);  // both spheres
  EXPECT_EQ(heard[0].id, 61u);
}

TEST_F(FighterNodes, ShapesCylindersAndSpheresAgainstAFighter) {
  made(0);
  plyr_info_struct* info = &g_game_info.players[0];
  plyr_collision* c = plyr_collision_of(info);
  update_players_collision_nodes();
  // Bone 6 at (0.06, 1, 0), radius 0.225: a sphere 0.325 above it, overlapping with 0.11.
  const RVVECTOR above = {0.06f, 1.325f, 0};
  EXPECT_EQ(collide_sphere_vs_plyr(info, &above, 0.11f), 1);
  EXPECT_EQ(collide_sphere_vs_plyr(info, &above, 0.09f), 0);
  EXPECT_EQ(collide_sphere_vs_plyr(info, nullptr, 0.5f), 0);  // the origin, 1 below
  // Cylinders: without angles along z from the base, upright with pitch -pi/2.
  const RVVECTOR behind = {0.1f, 1, -2};
  EXPECT_EQ(collide_cylinder_vs_plyr(info, &behind, nullptr, 0.05f, 5), 1);
  const RVVECTOR below = {0.1f, -3, 0};
  const RVVECTOR up = {-RV_HALF_PI, 0, 0};
  EXPECT_EQ(collide_cylinder_vs_plyr(info, &below, &up, 0.05f, 5), 1);
  EXPECT_EQ(collide_cylinder_vs_plyr(info, &below, &up, 0.05f, 3), 0);
  EXPECT_EQ(c->debug_count, 0u);  // no capture while the debug drawing is off

  // Capture on: every shape tested is kept, at most 36, and a drawn list starts again.
  g_game_info.flags[1] = GI1_COLLISION_DEBUG;
  for (s32 i = 0; i < 40; ++i) collide_sphere_vs_plyr(info, &above, 0.11f);
  EXPECT_EQ(c->debug_count, 36u);
  c->debug_reset = 1;
  collide_sphere_vs_plyr(info, &above, 0.11f);
  EXPECT_EQ(c->debug_count, 1u);
  g_game_info.flags[2] = GI2_COLLISION_FLAG;  // capture off again
  collide_sphere_vs_plyr(info, &above, 0.11f);
  EXPECT_EQ(c->debug_count, 1u);
}

TEST_F(FighterNodes, AttackSpheresAreCapturedWhileTheDebugDrawingIsOn) {
  plyr_collision* c = ready();
  g_game_info.flags[1] = GI1_COLLISION_DEBUG;
  c->debug_count = 35;
  set_plyr_attack_region(14, 1.0f, 0.0f);  // the build empties the list first
  EXPECT_EQ(c->debug_count, 2u);
  collide_plyr_vs_plyr();
  c->debug_count = 35;
  add_plyr_body_attack_nodes(14, 1.0f, 0.0f);  // a full list refuses the second
  EXPECT_EQ(c->attack_count, 1u);
  EXPECT_EQ(c->debug_count, 36u);
}

TEST_F(FighterNodes, TheLimbOverlapIsTheDeepestOfAllPairs) {
  made(0);
  plyr_collision* two = made(1);
  update_players_collision_nodes();
  EXPECT_EQ(repel_check_plyrs(), 0.0f);  // five apart
  // His bone 1 (0.35) at x 0.51: 0.5 from my bone 1 (0.35, 0.2 deep), 0.45 from my bone 6 (0.35,
  // 0.25 deep, the deepest), 0.29 from my bone 22 (0.12, 0.18 deep).
  bone(obj[1], 1)->world.pos = {0.51f, 1, 0};
  update_players_collision_nodes();
  EXPECT_NEAR(repel_check_plyrs(), 0.25f, kEps);
  two->limb_scale = 0.5f;  // 0.35 + 0.175 - 0.45
  EXPECT_NEAR(repel_check_plyrs(), 0.075f, kEps);
  EXPECT_NEAR(SERVICE(collision_services, repel_check_plyrs)(), 0.075f, kEps);
  two->body_count = 0;
  EXPECT_EQ(repel_check_plyrs(), 0.0f);
  term_player_collision(&g_game_info.players[1]);
  EXPECT_EQ(repel_check_plyrs(), 0.0f);
}

TEST_F(FighterNodes, AWeaponGetsASphereAtEachBoneAndItsTipWithTheGapsFilled) {
  plyr_collision* c = ready();
  static rvobj* sword = get_rvobj_frame(0x3001, nullptr);
  ASSERT_NE(sword, nullptr);
  skeleton(sword, 2, {});
  bone(sword, 0)->world.pos = {0, 1, 0};
  bone(sword, 1)->world.pos = {1, 1, 0};
  collision_services.plyr_weapon_objs = [](rvpdata_plyr*, rvobj* out[2]) {
    out[0] = sword;
    out[1] = nullptr;
    return s32(2);
  };
  collision_services.get_weapon_collision_def = [](rvobj*, f32 out[4]) {
    out[0] = 0.1f;  // radius; the tip 0.5 along the last bone's z
    out[1] = 0;
    out[2] = 0;
    out[3] = 0.5f;
  };
  set_plyr_attack_region(0, 2.0f, 0.0f);
  // Spheres of 0.2: bones, tip (1, 1, 0.5), then halfway where 0.4 is exceeded (1 and 0.5 apart).
  ASSERT_EQ(c->attack_count, 5u);
  const RVVECTOR want[] = {{0, 1, 0}, {1, 1, 0}, {1, 1, 0.5f}, {0.5f, 1, 0}, {1, 1, 0.25f}};
  for (s32 i = 0; i < 5; ++i) {
    expect_at(center(c->attack[i]), want[i]);
    EXPECT_NEAR(c->attack[i].world.sphere.radius, 0.2f, kEps);
  }
}

// A fighter of seven bones standing 4 ahead of the camera, with a captured sphere above him, and
// obstacles on either side: an ordinary wall, a danger zone and a disabled one, drawn by the
// frame's pass in their colours (body yellow, limbs blue, captured red, cylinder green; the
// obstacles blue, white and cyan) as the reference picture shows.
TEST_F(FighterNodes, TheDebugDrawingShowsEachKindInItsColour) {
  skeleton(obj[0], 9, {});
  const RVVECTOR at[9] = {{0, 0, 4},    {-0.3f, 0, 4},     {0.3f, 0, 4},
                          {0, 0, 4},    {-0.3f, -0.5f, 4}, {0.3f, -0.5f, 4},
                          {0, 0.5f, 4}, {-0.3f, -1, 4},    {0.3f, -1, 4}};
  for (s32 i = 0; i < 9; ++i) bone(obj[0], i)->world.pos = at[i];
  obj[0]->pos = {0, 0, 4};
  made(0);
  update_players_collision_nodes();
  plyr_info_struct* info = &g_game_info.players[0];
  set_collision_render_state(1);
  EXPECT_EQ(g_game_info.flags[1], GI1_COLLISION_DEBUG);
  const RVVECTOR above = {0, 1.1f, 4};
  collide_sphere_vs_plyr(info, &above, 0.2f);
  add_quad(1, {-2, -1, 3}, {-2, 1, 3}, {-2, 1, 5}, {-2, -1, 5});
  add_cylinder(2, {1.6f, -1, 4}, 0.3f, 1.5f)->flags |= OBSTACLE_DANGER_ZONE;
  add_cylinder(3, {2.4f, -1, 4}, 0.3f, 1.5f)->flags |= OBSTACLE_DISABLED;

  const screen_camera view;
  ASSERT_TRUE(view.ok());
  RwCamera* game_camera = Camera;
  Camera = view.camera;
  turn_display_on();  // the mode switch leaves it off until a camera is turned on
  game_frame_render();
  Camera = game_camera;
  // The part of the frame from (64, 128) to (576, 352), at half size.
  gxtest::expect_ref("collision_debug", gxtest::read_scaled(64, 128, 512, 224, 2), 256, 112, 8);
  // The captured sphere was drawn: the next capture starts afresh.
  EXPECT_EQ(plyr_collision_of(info)->debug_reset, 1u);
}

}  // namespace
