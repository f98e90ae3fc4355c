// actors_test.cpp -- floor cracks tick by tick (the fighters' bone heights given by the test's
// get_bone_world_pos, wrapped at link time) and the arena's non-player actors on models of the
// test's loader.

#include <map>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_proc.h"
#include "scene/debris/rv_pebble.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

extern std::vector<s32> sounds;  // the sound requests (fades_test.cpp)

namespace {

// Bone heights by bone (5.0, off the floor, for any other), the x of every bone, and the bones
// asked in order.
std::map<s32, f32> bone_y;
f32 bone_x = 0.0f;
std::vector<s32> bones_asked;

}  // namespace

extern "C" void __wrap__Z18get_bone_world_posPK5rvobjiP8RVVECTOR(const rvobj* obj, s32 n,
                                                                 RVVECTOR* out) {
  (void)obj;
  bones_asked.push_back(n);
  const auto it = bone_y.find(n);
  *out = {bone_x, it == bone_y.end() ? 5.0f : it->second, 2.0f};
}

namespace {

class Actors : public ArenaToolkit {
 protected:
  void SetUp() override {
    ArenaToolkit::SetUp();
    bone_y.clear();
    bone_x = 0.0f;
    bones_asked.clear();
    sounds.clear();
    for (s32 n = 0; n < 2; ++n) {
      fighter_[n] = get_rvobj(RVOBJ_ID_PLAYER_1 + n, make_clump({1}));
      ASSERT_TRUE(fighter_[n]);
      g_game_info.players[n].obj = fighter_[n];
    }
    initialize_bgnd_collisions(nullptr);
  }
  void TearDown() override {
    forget_cracks();
    terminate_bgnd_collisions();
    for (plyr_info_struct& p : g_game_info.players) p.obj = nullptr;
    ArenaToolkit::TearDown();
  }
  void start_cracks() {
    test_models["CRACK"] = {1};
    ASSERT_TRUE(bgnd_preload_named_model("CRACK", 0));
    bgnd_start_cracks();
    ASSERT_TRUE(g_bgnd_cracks);
  }
  static std::vector<f32> crack_xs() {
    std::vector<f32> xs;
    for (s32 i = 0; i < BGND_CRACKS; ++i) xs.push_back(bgnd_crack_record(i)->x);
    return xs;
  }
  static bool all_parked() {
    for (s32 i = 0; i < BGND_CRACKS; ++i) {
      const bgnd_crack* c = bgnd_crack_record(i);
      if (c->placed || c->y != BGND_CRACK_PARK_Y ||
          pebble_matrix(g_bgnd_cracks, i)->pos.y != BGND_CRACK_PARK_Y)
        return false;
    }
    return true;
  }
  rvobj* fighter_[2] = {};
};

// ---- Floor cracks ------------------------------------------------------------------------------

TEST_F(Actors, CracksStartParkedAndLimbsCountOnlyAfterTheCountdown) {
  start_cracks();
  EXPECT_TRUE(all_parked());
  bone_y[10] = 0.1f;  // a hand on the floor: within 0.2, but only tested from tick 21
  bgnd_place_crack_when_plyr_hits_ground(0);
  run_frames(BGND_CRACK_COUNTDOWN);
  EXPECT_TRUE(all_parked());
  for (s32 b : bones_asked) EXPECT_TRUE(b == 0 || b == 16 || b == 3) << b;
  bones_asked.clear();
  frame();
  EXPECT_EQ(bones_asked, (std::vector<s32>{10}));
  const bgnd_crack* c = bgnd_crack_record(0);
  EXPECT_EQ(c->placed, 1u);
  EXPECT_EQ(c->z, 2.0f);
  EXPECT_EQ(c->y, 0.0f);  // on ground_height
  EXPECT_EQ(pebble_matrix(g_bgnd_cracks, 0)->pos.z, 2.0f);
  EXPECT_EQ(g_game_info.bgnd.reaction_value, 1.0f);
  EXPECT_EQ(sounds, (std::vector<s32>{BGND_CRACK_SOUND}));
  EXPECT_EQ(find_rvproc_pid(BGND_PID_CRACK_PLACER), nullptr);
}

TEST_F(Actors, TheEleventhCrackReplacesTheFirstAndTheCountGoesOn) {
  start_cracks();
  bone_y[16] = 0.27f;  // the body on the floor (inclusive)
  for (int i = 0; i < 12; ++i) {
    bone_x = f32(i);
    bgnd_place_crack_when_plyr_hits_ground(1);
    frame();
  }
  EXPECT_EQ(crack_xs(), (std::vector<f32>{10, 11, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(g_game_info.bgnd.reaction_value, 12.0f);
  EXPECT_EQ(g_bgnd_last_crack_overwritten, 2);

  bgnd_init_cracks();
  EXPECT_TRUE(all_parked());
  EXPECT_EQ(g_bgnd_last_crack_overwritten, 0);
  EXPECT_EQ(g_game_info.bgnd.reaction_value, 0.0f);
}

TEST_F(Actors, AfterRemovalPlacersEndWithoutPlacing) {
  start_cracks();
  bone_y[0] = 0.0f;
  bgnd_remove_cracks();
  EXPECT_EQ(g_bgnd_cracks, nullptr);
  bgnd_place_crack_when_plyr_hits_ground(0);
  frame();
  EXPECT_EQ(find_rvproc_pid(BGND_PID_CRACK_PLACER), nullptr);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(bones_asked.empty());
  bgnd_init_cracks();  // nothing to reset
  // Without preloaded model 0 there is nothing to crack.
  forget_effects();
  bgnd_start_cracks();
  EXPECT_EQ(g_bgnd_cracks, nullptr);
}

TEST_F(Actors, APlacerWaitsWhileAFighterIsMissing) {
  start_cracks();
  bone_y[0] = 0.0f;
  g_game_info.players[1].obj = nullptr;
  bgnd_place_crack_when_plyr_hits_ground(0);
  run_frames(3);
  EXPECT_NE(find_rvproc_pid(BGND_PID_CRACK_PLACER), nullptr);
  EXPECT_EQ(bgnd_crack_record(0)->placed, 0u);
  g_game_info.players[1].obj = fighter_[1];
  frame();
  EXPECT_EQ(bgnd_crack_record(0)->placed, 1u);
}

// ---- Actors ------------------------------------------------------------------------------------

TEST_F(Actors, AnActorWithoutAnimationHasNoProcessesAndItsVerbsWork) {
  test_models["GUARD"] = {1, 2};
  bgnd_npc* n = bgnd_create_named_npc_in_slot(2, "GUARD", BGND_NPC_NO_ANIMATION, 7);
  ASSERT_TRUE(n);
  EXPECT_EQ(bgnd_fetch_npc(2), n);
  EXPECT_EQ(n->obj.get(), bgnd_get_preload_obj(2));
  EXPECT_FALSE(item_check(&n->anim_proc));
  EXPECT_EQ(find_rvproc_pid(BGND_PID_NPC_IDLE), nullptr);
  EXPECT_FALSE(n->obj.get()->frame_flags & RVOBJ_HIDDEN);

  bgnd_npc_start_ani(2, 3, 0, 1.0f, 0.1f);  // no idle process: refused
  bgnd_npc_set_y_ang(2, 7.0f);
  EXPECT_NEAR(bgnd_npc_get_ang_y(2), 7.0f - 2.0f * 3.14159265f, 1e-3f);
  bgnd_npc_adjust_y_ang(2, -1.0f);
  EXPECT_NEAR(bgnd_npc_get_ang_y(2), 6.0f, 1e-3f);  // wrapped into one turn
  bgnd_npc_set_pos(2, 1.0f, 2.0f, 3.0f);
  RVVECTOR p = {};
  bgnd_npc_get_pos(2, &p);
  expect_v3(p, 1.0f, 2.0f, 3.0f);
  bgnd_npc_set_y_ang(2, 0.0f);
  bgnd_npc_set_pos_vel_heading(2, 2.0f);
  expect_v3(n->obj.get()->pos_vel, 0.0f, 0.0f, 2.0f);

  // Auxiliary integers need brain data; index 2 reads 0.
  EXPECT_EQ(bgnd_npc_get_aux_int_data(2, 0), 0);
  bgnd_add_scripted_brains_to_npc(2, 0);
  bgnd_npc_set_aux_int_data(2, 1, 42);
  bgnd_npc_set_aux_int_data(2, 2, 7);
  EXPECT_EQ(bgnd_npc_get_aux_int_data(2, 1), 42);
  EXPECT_EQ(bgnd_npc_get_aux_int_data(2, 2), 0);

  // Slots the scripts get wrong do nothing.
  EXPECT_EQ(bgnd_create_named_npc_in_slot(15, "GUARD", BGND_NPC_NO_ANIMATION, 0), nullptr);
  EXPECT_EQ(bgnd_create_named_npc_in_slot(-1, "GUARD", BGND_NPC_NO_ANIMATION, 0), nullptr);
  bgnd_npc_set_pos(9, 1.0f, 1.0f, 1.0f);
  bgnd_npc_get_pos(9, &p);
  EXPECT_EQ(bgnd_npc_get_ang_y(9), 0.0f);
  EXPECT_EQ(bgnd_fetch_npc(9), nullptr);
}

TEST_F(Actors, AnAnimatedActorsProcessesAndATrackedCylinder) {
  test_models["GUARD"] = {1};
  bgnd_npc* n = bgnd_create_named_npc_in_slot(4, "GUARD", 0, 9);
  ASSERT_TRUE(n);
  EXPECT_TRUE(item_check(&n->anim_proc));
  EXPECT_NE(find_rvproc_pid(BGND_PID_NPC_IDLE), nullptr);
  EXPECT_EQ(n->anim.get()->blend_rate, BGND_NPC_BLEND_RATE);

  bgnd_npc_add_collision_shape(4, 300, 1, 0.5f, 2.0f, 1.0f);
  bgnd_npc_set_pos(4, 3.0f, 0.0f, -2.0f);
  frame();
  RVVECTOR c = {};
  ASSERT_EQ(get_first_shape_center_for_obstacle_id(300, &c), 1);
  expect_v3(c, 3.0f, 2.0f, -2.0f);  // raised by 1, half its height above that

  // A kill by pid 0xC010 takes the tracker: the cylinder stays where it was.
  bgnd_delete_proc_by_id(BGND_PID_NPC_TRACKER);
  bgnd_npc_set_pos(4, 0.0f, 0.0f, 0.0f);
  frame();
  get_first_shape_center_for_obstacle_id(300, &c);
  expect_v3(c, 3.0f, 2.0f, -2.0f);
}

}  // namespace
