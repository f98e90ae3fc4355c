// shadow_test.cpp -- the NPCs' shadows on bare records: the ground and width factors, the
// intensity from the sun's alpha, the projection along the sun (kept when the sun is low), the
// per-frame choice of the shadows shown (never the hero's NPC) and the posed bones.
#include <cmath>

#include "npc_fixture.h"
#include "renderkit/rpworld.h"
#include "scene/obj/rv_obj.h"

namespace {

TEST(NpcShadowFactors, GroundAndWidth) {
  EXPECT_NEAR(npc_shadow_ground_factor(0.1f), 1.0f, 1e-6f);
  EXPECT_NEAR(npc_shadow_ground_factor(0.3f), 0.5f, 1e-6f);
  EXPECT_NEAR(npc_shadow_ground_factor(0.47f), 0.075f, 1e-6f);  // below 0.1: hidden
  EXPECT_NEAR(npc_shadow_ground_factor(-0.15f), 1.0f, 1e-6f);
  EXPECT_NEAR(npc_shadow_ground_factor(-0.29f), 0.0667f, 1e-3f);
  EXPECT_FLOAT_EQ(npc_shadow_width(20.0f * 20.0f), 3.0f);  // 1 + 7 / 3, held at 3
  EXPECT_FLOAT_EQ(npc_shadow_width(13.0f * 13.0f), 1.2f);  // 1, held at 1.2
  EXPECT_FLOAT_EQ(npc_shadow_width(4.0f), 1.2f);
  EXPECT_NEAR(npc_shadow_width(15.0f * 15.0f), 1.0f + 2.0f / 3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(npc_shadow_width(34.9f * 34.9f), 3.0f);
  EXPECT_EQ(npc_shadow_width(35.0f * 35.0f), 0.0f);  // hidden from 35 units
}

class NpcShadows : public NpcFixture {
 protected:
  void SetUp() override {
    NpcFixture::SetUp();
    npc_shadows = {};
    for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
      shadows_[i] = rvobj{};
      materials_[i] = RpMaterial{};
      npc_shadows.objects[i] = &shadows_[i];
      npc_shadows.materials[i] = &materials_[i];
      npc_shadows.strength[i] = 1.0f;
    }
    npc_shadows.flags = 0x80;
    npc_shadows.intensity = 0x7f;
    npc_manager_start();
  }
  void TearDown() override {
    npc_shadows = {};
    npc_hero_npc = nullptr;  // a record of the list, which the fixture deletes
    NpcFixture::TearDown();
  }
  // A shown NPC in visible entry i at (x, z) on ground g, its model ready and in the world.
  tarvel_npc_struct* shown(s32 i, f32 x, f32 z, f32 g) {
    tarvel_npc_struct* npc = add_npc(row(x, z));
    objects_[i] = rvobj{};
    objects_[i].pos = {x, 0.0f, z};
    objects_[i].ground_y = g;
    slots_[i] = npc_model_slot{};
    slots_[i].model = &objects_[i];
    npc->slot = &slots_[i];
    pdatas_[i] = npc_process_data{};
    give_model(npc, &objects_[i], &pdatas_[i]);
    npc->flags |= NPC_SHOWN | NPC_IN_WORLD;
    npc_manager_pdata->visible[i] = npc;
    return npc;
  }
  static bool hidden(s32 i) { return shadows_[i].frame_flags & RVOBJ_HIDDEN; }

  static inline rvobj shadows_[NPC_MAX_SHOWN];
  static inline RpMaterial materials_[NPC_MAX_SHOWN];
  static inline rvobj objects_[NPC_MAX_SHOWN];
  static inline npc_model_slot slots_[NPC_MAX_SHOWN];
  static inline npc_process_data pdatas_[NPC_MAX_SHOWN];
};

TEST_F(NpcShadows, TheSunsAlphaSetsTheIntensityOfEveryShadow) {
  npc_shadow_set_alpha(255);
  EXPECT_EQ(npc_shadows.intensity, 0);
  for (const RpMaterial& m : materials_) {
    EXPECT_EQ(m.color.red, 0);
    EXPECT_EQ(m.color.alpha, 0);
  }
  npc_shadow_set_alpha(0);
  EXPECT_EQ(npc_shadows.intensity, 255);
  EXPECT_EQ(materials_[14].color.green, 255);
  EXPECT_EQ(materials_[14].color.alpha, 255);
}

TEST_F(NpcShadows, TheProjectionFlattensAlongTheSunAndALowSunKeepsTheLast) {
  const RVVECTOR high = {1.0f, 0.3f, 0.0f};
  npc_shadow_set_light_angle(&high);
  const f32* l = npc_shadows.light;
  ASSERT_NE(l[1], 0.0f);
  // A point one unit up lands on the ground where the light through it meets y = 0.
  const RVVECTOR up = {0.0f, 1.0f, 0.0f};
  RVVECTOR out;
  v3_x_mat(&out, &up, &npc_shadows.projection);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  EXPECT_NEAR(out.x, -l[0] / l[1], 1e-6f);
  EXPECT_NEAR(out.z, -l[2] / l[1], 1e-6f);
  const RVMATRIX kept = npc_shadows.projection;
  const RVVECTOR low = {0.5f, 1.0f, 0.0f};  // below 30 degrees
  npc_shadow_set_light_angle(&low);
  EXPECT_EQ(std::memcmp(&kept, &npc_shadows.projection, sizeof kept), 0);
  npc_shadow_set_light_angle(nullptr);
  EXPECT_EQ(std::memcmp(&kept, &npc_shadows.projection, sizeof kept), 0);
}

TEST_F(NpcShadows, EachFrameShowsTheShadowsOfQualifyingNpcsOnly) {
  const f32 light[3] = {0.0f, -1.0f, 0.0f};
  std::memcpy(npc_shadows.light, light, sizeof light);
  npc_shadow_projection(&npc_shadows.projection, light);
  shown(0, 0.0f, 10.0f, 0.1f);   // shown, full strength
  shown(1, 0.0f, 10.0f, 0.3f);   // shown, half strength
  shown(2, 0.0f, 10.0f, 0.47f);  // the ground factor below 0.1
  shown(3, 0.0f, 36.0f, 0.0f);   // 35 units or more from the camera
  tarvel_npc_struct* hero = shown(4, 1.0f, 5.0f, 0.0f);
  shown(5, 2.0f, 5.0f, 0.0f)->flags &= ~NPC_IN_WORLD;  // not in the world
  npc_hero_npc = hero;
  for (rvobj& s : shadows_) s.frame_flags = 0;
  npc_shadow_update();
  EXPECT_FALSE(hidden(0));
  EXPECT_EQ(materials_[0].color.red, 0x7f);
  EXPECT_FALSE(hidden(1));
  EXPECT_EQ(materials_[1].color.red, 0x3f);  // the integer part of 0.5 x 127
  EXPECT_EQ(shadows_[1].pos.z, 10.0f);
  for (s32 i : {2, 3, 4, 5, 6, 14}) EXPECT_TRUE(hidden(i)) << i;
  EXPECT_EQ(npc_shadows.first_of_frame, 1);
  npc_shadows.flags = 0;  // not set up: nothing is touched
  shadows_[0].frame_flags = 0;
  npc_shadow_update();
  EXPECT_FALSE(hidden(0));
}

TEST_F(NpcShadows, ModelsThatDiedWithTheModesMemoryAreSkippedAndNotDestroyedAgain) {
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    shadows_[i].hdr.instance = 5;
    item_set(&npc_shadows.handles[i], &shadows_[i].hdr);
    shadows_[i].hdr.instance = 0;  // gone
  }
  shown(0, 0.0f, 10.0f, 0.1f);
  npc_shadow_update();
  EXPECT_FALSE(hidden(0));  // not touched
  npc_shadows.saved_callback = [](RpAtomic* a) { return a; };
  npc_shadow_teardown();  // a destroy of a dead record would fault here
  EXPECT_EQ(npc_shadows.objects[0], nullptr);
  EXPECT_EQ(npc_shadows.flags & 0x80, 0);
  EXPECT_EQ(npc_shadows.saved_callback, nullptr);
}

TEST_F(NpcShadows, BonesAreFlattenedAndWidenedTheFeetLess) {
  static RVMATRIX npc_matrix, shadow_matrix, npc_local[9], shadow_local[9];
  static rvbone npc_bones[9], shadow_bones[9];
  static addr32<rvbone> npc_table[9], shadow_table[9];
  rvobj& npc = objects_[0];
  rvobj& shadow = shadows_[0];
  npc = rvobj{};
  shadow = rvobj{};
  RVMatrixSetIdentity(&npc_matrix);
  npc_matrix.pos = {2.0f, 0.0f, 3.0f};
  npc.matrix = &npc_matrix;
  shadow.matrix = &shadow_matrix;
  for (s32 b = 0; b < 9; ++b) {
    RVMatrixSetIdentity(&npc_local[b]);
    npc_local[b].pos = {0.0f, 1.0f, 0.0f};  // a bone one unit up
    npc_bones[b] = rvbone{};
    shadow_bones[b] = rvbone{};
    npc_bones[b].local = &npc_local[b];
    shadow_bones[b].local = &shadow_local[b];
    npc_table[b] = &npc_bones[b];
    shadow_table[b] = &shadow_bones[b];
  }
  npc.bones = npc_table;
  npc.bone_count = 9;
  shadow.bones = shadow_table;
  shadow.bone_count = 9;
  const f32 light[3] = {0.6f, -0.8f, 0.0f};
  std::memcpy(npc_shadows.light, light, sizeof light);
  npc_shadow_projection(&npc_shadows.projection, light);
  set_shadow_bones(&shadow, &npc, 2.0f);
  EXPECT_NEAR(shadow_matrix.pos.x, 2.0f, 1e-6f);
  EXPECT_NEAR(shadow_matrix.pos.y, 0.01f, 1e-6f);
  // The bone one unit up is thrown 0.75 along the light, flat on the ground.
  EXPECT_NEAR(shadow_local[0].pos.x, 0.75f, 1e-5f);
  EXPECT_NEAR(shadow_local[0].pos.y, 0.0f, 1e-6f);
  EXPECT_NEAR(shadow_local[0].right.x, 2.0f, 1e-6f);
  EXPECT_NEAR(shadow_local[0].at.z, 2.0f, 1e-6f);
  EXPECT_NEAR(shadow_local[7].right.x, 0.6f, 1e-6f);
  EXPECT_NEAR(shadow_local[8].at.z, 0.6f, 1e-6f);
  EXPECT_NEAR(shadow_local[5].up.y, 0.0f, 1e-6f);
  // Skeletons that differ are left alone.
  shadow_local[0].right.x = 9.0f;
  shadow.bone_count = 8;
  set_shadow_bones(&shadow, &npc, 2.0f);
  EXPECT_EQ(shadow_local[0].right.x, 9.0f);
}

}  // namespace
