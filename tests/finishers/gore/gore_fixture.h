// gore_fixture.h -- gore and the fight-script utilities in the sample stage of the program
// started on the sample disc: both sample fighters' bodies behind real fighter records, the
// particle layer faked so that splats and pools can be counted, frames run as the main loop runs
// them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "finishers/gore/gore.h"
#include "scene/debris/rv_pebble.h"
#include "scene/pipes/pipes.h"
#include "tests/finishers/blood/blood_fixture.h"

class GoreTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = start_game_on_sample_disc(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(2, false));
    // The fighters' limb fields are the fighter records' own.
    limbs_services.player = plyr_limb_player;
    limbs_services.fighter = plyr_limb_fighter;
    game_settings.blood_level = 3;
    game_speed = 1.0f;
    g_game_info.bgnd.ground_height = 0.0f;
    if (!g_game_info.bgnd.bgnd_obj) g_game_info.bgnd.bgnd_obj = get_rvobj_frame(0x7100, nullptr);
    fake_fx::reset();
    fake_fx::add("blsplat");
    fake_fx::add("blpuddle");
    blood_fx = fake_fx::layer;
    start_decal_emitter_watcher();
    for (s32 p = 0; p < 2; ++p) {
      sample_fighter* f = sample_fighter_of(p);
      ASSERT_NE(f, nullptr);
      body_[p] = f->obj;
      specskin_initialize_clump(body_[p]->clump[0]);  // gives the skin its limb block
      ASSERT_NE(limbs(p), nullptr);
      rvpdata_plyr* r = get_rvpdata_plyr();
      ASSERT_NE(r, nullptr);
      r->plyr_num = p;
      item_set(&r->obj, &body_[p]->hdr);
      g_game_info.players[p].pdata = r;
      g_game_info.players[p].obj = body_[p];
    }
  }
  void TearDown() override {
    blood_fx = blood_fx_banks;
    for (plyr_info_struct& info : g_game_info.players) {
      // The bodies belong to the stage: the records let go of them first.
      if (rvpdata_plyr* r = info.pdata) {
        item_clear(&r->obj);
        destroy_rvpdata_plyr(r);
      }
      info.pdata = nullptr;
    }
  }

  static plyr_info_struct* info(s32 p) { return &g_game_info.players[p]; }
  limbset* limbs(s32 p) { return obj_first_sobj(body_[p])->limbs; }
  static void frames(s32 n) {
    for (s32 i = 0; i < n; ++i) game_frame_logic();
  }
  static s32 resumed(const char* name) { return fake_fx::count("resume", name); }

  // A one-atomic model for a gore kind's copies.
  static rvobj* gore_model() {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(root, f);
    RpAtomicSetFrame(a, f);
    RpGeometry* g = RpGeometryCreate(0, 0, 0);
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpClumpAddAtomic(clump, a);
    return get_rvobj(GORE2_OBJ_ID, clump);
  }
  // The debris set up with the test model for the kinds (the sample disc has no gore art).
  static void setup_kinds(std::initializer_list<s32> kinds) {
    start_gore2_update();
    ASSERT_NE(gore2_update_pdata(), nullptr);
    for (s32 k : kinds) ASSERT_EQ(gore2_setup_kind(k, gore_model()), 1);
  }
  static u32 art(s32 item) { return (2u << 16) | u32(item); }

  static inline bool started_ = false;
  rvobj* body_[2] = {};
  service_guard services_;
};
