// props_test.cpp -- the set-up's props from the sample disc's fighting art: the projectile models,
// the eyes and the flesh chunks A to D, each hidden on the foreground list with its kind word and
// drawn with its own atlas; the loads stop at the first prop that is missing (the sample stage
// has no slot for the puzzle players' art: flesh chunk E's).

#include "fight/loading/loading.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"
#include "puzzle/fighters/fighters_local.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwcore.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

bool on_foreground_list(const rvobj* o) {
  for (rvptr* node = first_rvptr(&fgnd_rvobj_list); node; node = next_rvptr(node))
    if (node->target.get() == &o->hdr) return true;
  return false;
}

// The texture of the model's first atomic's first material.
const char* texture_name(rvobj* o) {
  static RpAtomic* first;
  first = nullptr;
  RpClumpForAllAtomics(
      o->clump[0],
      [](RpAtomic* a, void*) {
        if (!first) first = a;
        return a;
      },
      nullptr);
  if (!first) return "";
  RpGeometry* g = RpAtomicGetGeometry(first);
  if (!g || RpGeometryGetNumMaterials(g) < 1) return "";
  RwTexture* t = RpMaterialGetTexture(RpGeometryGetMaterial(g, 0));
  return t ? t->name : "";
}

class PzProps : public PzFighters {
 protected:
  void SetUp() override {
    PzFighters::SetUp();
    // The fighting art, as the puzzle mode loads it.
    ASSERT_GE(run_loading(0,
                          [] {
                            load_ssf(loading_disc.game_art_bundle);
                            load_art_section_language(0x10005, loading_disc.fighting_art);
                          }),
              0);
  }
  void TearDown() override {
    for (item& it : E.props) item_destroy(&it);
    for (item& it : E.projectile_model) item_destroy(&it);
    pz_fighters_release_props();
    PzFighters::TearDown();
  }
};

TEST_F(PzProps, TheFightingArtsPropsLoadHiddenAndTheLoadsStopAtTheFirstMissing) {
  EXPECT_EQ(pz_fighters_load_props(), 0);  // the heart's slot is not in this scheme

  for (item& it : E.projectile_model) {
    auto* o = reinterpret_cast<rvobj*>(item_check(&it));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->id, 0x6026);
    EXPECT_TRUE(o->frame_flags & RVOBJ_HIDDEN);
    EXPECT_EQ(o->further_words[0], 20u);
    EXPECT_TRUE(first_rvhdr(&o->sobjs)) << "its sub-objects are made";
  }
  EXPECT_NE(item_check(&E.projectile_model[0]), item_check(&E.projectile_model[1]));

  struct row {
    s32 prop;
    s32 id;
    u32 kind;
    const char* texture;
  };
  const row rows[] = {
      {0, 0x8227, 4, "pz_eye"},      {1, 0x8227, 20, "pz_eye"},     {2, 0x6026, 20, "pz_chunk_a"},
      {3, 0x6027, 20, "pz_chunk_b"}, {4, 0x6028, 20, "pz_chunk_c"}, {5, 0x6029, 20, "pz_chunk_d"},
  };
  for (const row& r : rows) {
    auto* o = reinterpret_cast<rvobj*>(item_check(&E.props[r.prop]));
    ASSERT_TRUE(o) << r.prop;
    EXPECT_EQ(o->id, r.id) << r.prop;
    EXPECT_EQ(o->further_words[0], r.kind) << r.prop;
    EXPECT_TRUE(o->frame_flags & RVOBJ_HIDDEN) << r.prop;
    EXPECT_TRUE(o->motion & RVOBJ_POS_CHANGED) << r.prop;
    EXPECT_TRUE(on_foreground_list(o)) << r.prop;
    EXPECT_STREQ(texture_name(o), r.texture) << r.prop;
  }
  EXPECT_NE(item_check(&E.props[0]), item_check(&E.props[1]));
  // Chunk E, the heart and the present are in the players' art: the loads stopped at chunk E.
  for (s32 n = 6; n < PZ_PROPS; ++n) EXPECT_FALSE(item_check(&E.props[n])) << n;
  EXPECT_FALSE(item_check(&E.screen_sprite[0]));
}

}  // namespace
