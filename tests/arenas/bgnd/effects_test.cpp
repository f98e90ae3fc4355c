// effects_test.cpp -- the arena's effects from a bank loaded into the arena's context (owned by the
// background): launches at points that keep one carrier, at sub-objects and bones, the single
// emitters spawned onto new objects or bones until none is free, resets, the latest carrier's
// heading, and names the arena does not own.

#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "fight/game/game_info.h"
#include "scene/pfx/rv_particle.h"
#include "tests/scene/fxbank/bank_fixture.h"
#include "tests/scene/obj/obj_fixture.h"

namespace {

// The arena's own bank: the fixture's "burst" and "pair".
const std::string kArenaBank = R"(
table bank int int
  row fn:def_burst, 1
  row fn:def_pair, 1
end
)" + std::string(kBurstAndPair);

class ArenaEffects : public BankTest {
 protected:
  static inline rvobj* background = nullptr;

  void SetUp() override {
    BankTest::SetUp();
    background = get_rvobj(BGND_OBJECT_ID, make_test_clump({5, 7}));
    ASSERT_TRUE(background);
    obj_create_sobjs(background);
    g_game_info.bgnd = {};
    g_game_info.bgnd.bgnd_obj = background;
    pfxscript_services.background_obj = [] { return background; };
    sec_file art;
    art.file_id = 9;
    art.items = {sec_texture_item("spark", true, sample_texture("spark"))};
    ASSERT_NE(load(arena_.art_slot, art), nullptr);
    add_script("arena_fx.rvb", 18, kArenaBank);
    ASSERT_NE(load_effect_bank_with_context("arena_fx.rvb", &arena_), nullptr);
  }
  void TearDown() override {
    forget_vector_pad();
    forget_effects();
    g_game_info.bgnd = {};
    pfxscript_services.background_obj = nullptr;
    BankTest::TearDown();
  }

  static pfx* effect(const char* name) {
    return pfx_from_handle(fx_by_owner(name, FX_OWNER_ARENA));
  }
  static rvobj* carrier_of(const char* name) {
    rvhdr* h = pfx_get_emitter_obj(effect(name), 0);
    return h ? as_rvobj(h) : nullptr;
  }
  rvsobj* sobj(u32 id) { return obj_find_sobj_by_id(background, id); }

  static inline load_context arena_ = {BGND_ART_SLOT, nullptr, 0};
};

TEST_F(ArenaEffects, LaunchingTwiceAtAPointMovesTheSameCarrier) {
  ASSERT_TRUE(effect("burst"));
  EXPECT_EQ(g_latest_obj_pfx(), nullptr);
  bgnd_launch_fx_at_position("burst", 1.0f, 2.0f, 3.0f);
  rvobj* carrier = g_latest_obj_pfx();
  ASSERT_TRUE(carrier);
  EXPECT_EQ(carrier->id, BGND_FX_CARRIER_ID);
  EXPECT_EQ(carrier_of("burst"), carrier);
  expect_v3(carrier->pos, 1.0f, 2.0f, 3.0f);
  EXPECT_TRUE(effect("burst")->flags & PFX_OBJ_ACTIVE);
  bgnd_launch_fx_at_position("burst", 4.0f, 5.0f, 6.0f);
  EXPECT_EQ(g_latest_obj_pfx(), carrier);
  EXPECT_EQ(carrier_of("burst"), carrier);
  expect_v3(carrier->pos, 4.0f, 5.0f, 6.0f);

  // The heading verbs turn the latest carrier: by the angle, or toward the impact.
  bgnd_set_fx_ang_y(0.75f);
  EXPECT_EQ(carrier->ang.y, 0.75f);
  bgnd_collision_info& c = g_game_info.bgnd.collision_info;
  c.impact[0] = 0.0f, c.impact[2] = 1.0f;
  bgnd_set_fx_ang_dir_to_i_vector();
  EXPECT_NEAR(carrier->ang.y, std::numbers::pi_v<f32> / 2, 1e-3f);

  // A sub-object's position raised by dy; a missing sub-object leaves the carrier where it is.
  sobj(7)->pos = {-1.0f, 0.5f, 2.0f};
  bgnd_launch_fx_at_sobj_pos("burst", 7, 1.0f);
  expect_v3(carrier->pos, -1.0f, 1.5f, 2.0f);
  bgnd_launch_fx_at_sobj_pos("burst", 42, 1.0f);
  expect_v3(carrier->pos, -1.0f, 1.5f, 2.0f);
  bgnd_set_active_sobj(5);
  bgnd_set_active_sobj_pos(3.0f, 0.0f, 3.0f);
  bgnd_launch_fx_at_active_sobj_pos_with_offset("burst", 0.5f, 1.0f, -0.5f);
  expect_v3(carrier->pos, 3.5f, 1.0f, 2.5f);
  EXPECT_EQ(bgnd_fx_get_binded_obj(fx_by_owner("burst", FX_OWNER_ARENA)), carrier);
}

TEST_F(ArenaEffects, ANameTheArenaDoesNotOwnDoesNothing) {
  bgnd_launch_fx_at_position("nothing", 1.0f, 2.0f, 3.0f);
  bgnd_launch_fx_at_position(nullptr, 1.0f, 2.0f, 3.0f);
  bgnd_kill_fx("nothing");
  bgnd_launch_fx_to_sobj("nothing", 5);
  EXPECT_EQ(g_latest_obj_pfx(), nullptr);
  EXPECT_EQ(pfxhandle_bgnd_spawn_at_position("nothing", 0.0f, 0.0f, 0.0f), 0u);
  EXPECT_EQ(bgnd_pfxhandle_spawn_at_bid("nothing", background, BGND_BONE_OBJECT), 0u);
  EXPECT_EQ(bgnd_fx_get_binded_obj(0), nullptr);
}

TEST_F(ArenaEffects, SpawnsTakeFreeEmittersUntilNoneIsLeft) {
  const fx_handle first = pfxhandle_bgnd_spawn_at_position("pair", 1.0f, 0.0f, 1.0f);
  ASSERT_NE(first, 0u);
  const fx_handle second = bgnd_pfxhandle_spawn_at_bid("pair", background, BGND_BONE_OBJECT);
  ASSERT_NE(second, 0u);
  EXPECT_NE(emitter_id_from_handle(first), emitter_id_from_handle(second));
  // The first emitter sits alone on a new object at the point; the second on the background.
  pfx* p = effect("pair");
  rvhdr* spawned = pfx_get_emitter_obj(p, emitter_id_from_handle(first));
  ASSERT_TRUE(spawned);
  EXPECT_EQ(as_rvobj(spawned)->id, BGND_FX_SPAWN_ID);
  expect_v3(as_rvobj(spawned)->pos, 1.0f, 0.0f, 1.0f);
  EXPECT_EQ(pfx_get_emitter_obj(p, emitter_id_from_handle(second)), &background->hdr);
  // Both emitters run: the effect is exhausted of free ones.
  EXPECT_EQ(pfxhandle_bgnd_spawn_at_position("pair", 0.0f, 0.0f, 0.0f), 0u);
  EXPECT_EQ(bgnd_pfxhandle_spawn_at_bid("pair", background, BGND_BONE_OBJECT), 0u);
  EXPECT_EQ(bgnd_pfxhandle_spawn_at_bid("pair", nullptr, BGND_BONE_OBJECT), 0u);
  // Once their cycles have run out, the emitters are free again.
  for (int i = 0; i < 20; ++i) fx_frame();
  EXPECT_NE(pfxhandle_bgnd_spawn_at_position("pair", 0.0f, 0.0f, 0.0f), 0u);
}

TEST_F(ArenaEffects, AnEffectSentToASubObjectFollowsItAndAKillResetsIt) {
  bgnd_launch_fx_to_sobj("burst", 7);
  EXPECT_EQ(pfx_get_emitter_obj(effect("burst"), 0), &sobj(7)->hdr);
  EXPECT_TRUE(effect("burst")->flags & PFX_OBJ_ACTIVE);
  fx_frame();
  EXPECT_GT(effect("burst")->effect.live_particles, 0);
  bgnd_kill_fx("burst");
  EXPECT_EQ(effect("burst")->effect.live_particles, 0);
  // A missing sub-object binds nothing.
  bgnd_launch_fx_to_sobj("pair", 42);
  EXPECT_EQ(pfx_get_emitter_obj(effect("pair"), 0), nullptr);
}

}  // namespace
