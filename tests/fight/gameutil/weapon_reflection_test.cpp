// weapon_reflection_test.cpp -- the current fighter's weapons take the reflection texture of his
// shared art section, loaded into its slot as the slot code would.

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "renderkit/rpworld.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/scene/art/art_fixture.h"

namespace {

constexpr sec_slot_handle PLAYER_1_SHARED_ART = 0x3000b;

class WeaponReflection : public ArtTest {
 protected:
  // Static: the current-fighter context keeps its address.
  static inline rvpdata_plyr record;
  static inline rvobj* weapons[2];
  static inline RpLight* light;  // only materials lit for highlights take a reflection

  void SetUp() override {
    ArtTest::SetUp();
    rvobj_install();
    record = {};
    light = RpLightCreate(rpLIGHTDIRECTIONAL);
    gameutil_services.fighter_weapon_objs = [](rvpdata_plyr* r, rvobj* out[3]) {
      if (r != &record) return 0;
      out[0] = weapons[0];
      out[1] = weapons[1];
      return 2;
    };
  }
  void TearDown() override {
    plyr_pdata = nullptr;
    destroy_list(&master_clean_up_list);
    RpLightDestroy(light);
    ArtTest::TearDown();
  }

  // A model of one atomic with one material, as a weapon is.
  static rvobj* weapon() {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(root, f);
    RpAtomicSetFrame(a, f);
    RpGeometry* g = RpGeometryCreate(0, 0, 0);
    RpMaterial* m = RpMaterialCreate();
    RpMaterialGetSpecularData(m)->light = light;
    _rpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpClumpAddAtomic(clump, a);
    return get_rvobj(0x1008, clump);
  }
  static RwTexture* reflection_of(rvobj* obj) {
    RpAtomic* atomic = nullptr;
    RpClumpForAllAtomics(
        obj->clump[0],
        [](RpAtomic* a, void* out) {
          *static_cast<RpAtomic**>(out) = a;
          return a;
        },
        &atomic);
    RpMaterial* m = _rpMaterialListGetMaterial(&RpAtomicGetGeometry(atomic)->matList, 0);
    return RpMaterialGetSpecularData(m)->reflection.get();
  }
};

TEST_F(WeaponReflection, TheFightersWeaponsTakeTheSharedArtsTexture) {
  sec_file file;
  file.items = {sec_texture_item("OTHER", true, test_texture("OTHER")),
                sec_texture_item("WEAPREFL", true, test_texture("WEAPREFL"))};
  load(PLAYER_1_SHARED_ART, file);
  RwTexture* expected = load_named_tga_from_slot(PLAYER_1_SHARED_ART, "WEAPREFL");
  ASSERT_NE(expected, nullptr);
  RwTextureDestroy(expected);  // the lookup's reference

  weapons[0] = weapon();
  weapons[1] = weapon();
  rvobj* fighter = get_rvobj(0x1001, RpClumpCreate());
  item_set(&record.obj, &fighter->hdr);

  load_and_set_refl_on_weapon();  // no current fighter: nothing
  EXPECT_EQ(reflection_of(weapons[0]), nullptr);

  plyr_pdata = &record;
  load_and_set_refl_on_weapon();
  EXPECT_EQ(reflection_of(weapons[0]), expected);
  EXPECT_EQ(reflection_of(weapons[1]), expected);

  // A fighter object of another id has no shared art: nothing changes.
  rvobj* stranger = weapon();
  weapons[1] = stranger;
  fighter->id = 0x1003;
  load_and_set_refl_on_weapon();
  EXPECT_EQ(reflection_of(stranger), nullptr);
}

}  // namespace
