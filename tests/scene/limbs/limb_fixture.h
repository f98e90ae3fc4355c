// limb_fixture.h -- a skinned body whose bones carry limb numbers, with a limb block and chunk
// materials, and stand-in player-info and fighter records behind the severing services.
#pragma once

#include "scene/limbs/limbs.h"
#include "tests/scene/tracking/skeleton_fixture.h"

struct test_fighter {
  item limb_objects[LIMB_COUNT];
  item limb_process;
  rvlist limb_list;
  bool alt_model;
};
struct test_player {
  s32 index;
  bool alt_costume;
  s32 character;
  test_fighter* fighter_record;
  rvobj* fighter;
};

class LimbTest : public SkeletonTest {
 protected:
  // Static: lists and processes keep these addresses in 32-bit words.
  static inline test_player players[2];
  static inline test_fighter fighters[2];
  static inline s32 matchers = 0;

  static plyr_info_struct* info(s32 player) {
    return reinterpret_cast<plyr_info_struct*>(&players[player]);
  }

  void SetUp() override {
    SkeletonTest::SetUp();
    matchers = 0;
    for (s32 p = 0; p < 2; ++p) {
      fighters[p] = {};
      players[p] = {p, false, 1, &fighters[p], nullptr};
    }
    limbs_services.player_info = [](s32 player) { return info(player); };
    limbs_services.player = [](plyr_info_struct* i, limb_player* out) {
      const test_player& p = *reinterpret_cast<test_player*>(i);
      *out = {p.index, p.alt_costume, p.character,
              reinterpret_cast<rvpdata_plyr*>(p.fighter_record), p.fighter};
    };
    limbs_services.fighter = [](rvpdata_plyr* r, limb_fighter* out) {
      test_fighter& f = *reinterpret_cast<test_fighter*>(r);
      *out = {f.limb_objects, &f.limb_process, &f.limb_list, f.alt_model};
    };
    limbs_services.es_fake_bone_matcher = [](rvobj*, rvobj*, s32, const RVVECTOR*, const RVVECTOR*,
                                             const RVVECTOR*, s32, f32) -> void* {
      ++matchers;
      return nullptr;
    };
  }
  void TearDown() override { SkeletonTest::TearDown(); }

  // A body whose bones are numbered as the limb tables expect: pelvis 0 (limb 13) at the origin,
  // torso 3 and chest 9 (14), head 16 (0); the arms 15, 20, 24 (limbs 6, 5, 4) on -x and 17, 21,
  // 25 (3, 2, 1) on +x; the legs 1, 4, 7 (12, 11, 10) on +x and 2, 5, 8 (9, 8, 7) on -x. Its skin
  // has a limb block, and its atomic a material for every chunk id (`extra` more).
  rvobj* body(std::initializer_list<bone_desc> extra_bones = {}) {
    std::vector<bone_desc> bones = {{0, -1, {0, 0, 0}, 13},          {3, 0, {0, 0.1f, 0}, 14},
                                    {9, 3, {0, 0.3f, 0}, 14},        {16, 9, {0, 0.6f, 0}, 0},
                                    {15, 9, {-0.2f, 0.45f, 0}, 6},   {20, 15, {-0.2f, 0.2f, 0}, 5},
                                    {24, 20, {-0.2f, -0.05f, 0}, 4}, {17, 9, {0.2f, 0.45f, 0}, 3},
                                    {21, 17, {0.2f, 0.2f, 0}, 2},    {25, 21, {0.2f, -0.05f, 0}, 1},
                                    {1, 0, {0.1f, -0.05f, 0}, 12},   {4, 1, {0.1f, -0.1f, 0}, 11},
                                    {7, 4, {0.1f, -0.5f, 0}, 10},    {2, 0, {-0.1f, -0.05f, 0}, 9},
                                    {5, 2, {-0.1f, -0.1f, 0}, 8},    {8, 5, {-0.1f, -0.5f, 0}, 7}};
    bones.insert(bones.end(), extra_bones.begin(), extra_bones.end());
    rvobj* obj = skeleton(bones);
    obj_create_sobjs(obj);
    rvsobj* skin = obj_first_sobj(obj);
    auto* limbs = static_cast<limbset*>(RwMalloc(sizeof(limbset)));
    for (RVMATRIX& m : limbs->limb) RVMatrixSetIdentity(&m);
    for (RVMATRIX& m : limbs->skin) RVMatrixSetIdentity(&m);
    limbs->severed_mask = 0;
    skin->limbs = limbs;
    RpGeometry* g = RpAtomicGetGeometry(skin->atomic);
    for (const s32* id = limb_meat_chunk_list; *id != LIMB_LIST_END; ++id) {
      add_material(g, u32(*id));
      add_material(g, u32(*id) + LIMB_ALT_MODEL_MATERIAL_OFFSET);
    }
    return obj;
  }
  static void add_material(RpGeometry* g, u32 id) {
    RpMaterial* m = RpMaterialCreate();
    RpMaterialGetRvmaterialData(m)->id = id;
    RpMaterialGetSpecularData(m)->flags = SPECULAR_HIDDEN;
    _rpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);
  }
  static bool chunk_shown(rvobj* obj, u32 id) {
    RpMaterial* m = obj_find_material_by_id(obj, id);
    return m && !(RpMaterialGetSpecularData(m)->flags & SPECULAR_HIDDEN);
  }
  static limbset* limbs_of(rvobj* obj) { return obj_first_sobj(obj)->limbs; }
};
