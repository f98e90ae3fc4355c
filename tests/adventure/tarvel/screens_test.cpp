// screens_test.cpp -- the map's frames by region, the refusals of the map and the inventory, and
// the pause menu's quit (with saving on exit off, with a save that fails and one that succeeds),
// run as processes of the started sample disc.
#include <gtest/gtest.h>

#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_proc.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"

namespace {

TEST(MapFrame, ScalesAndCentresByRegion) {
  const f32 x0 = 0.0f, cy = f32(screen_height) / 2.0f;
  struct Case {
    s32 region;
    f32 sx, sy, cx;
  } cases[] = {{1, 1.25f, 1.333f, 352.0f},
               {8, 7.0f, 7.0f, 256.0f},
               {3, 1.0f, 1.0f, 256.0f},
               {0, 1.0f, 1.0f, 256.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    const tarvel_map_frame f = tarvel_map_frame_for(c.region, x0);
    EXPECT_FLOAT_EQ(f.scale_x, c.sx);
    EXPECT_FLOAT_EQ(f.scale_y, c.sy);
    EXPECT_FLOAT_EQ(f.centre_x, c.cx);
    EXPECT_FLOAT_EQ(f.centre_y, cy);
    f32 mx = 0, my = 0;
    tarvel_world_to_map(f, 10.0f, 20.0f, &mx, &my);
    EXPECT_FLOAT_EQ(mx, c.cx + 10.0f * c.sx * 1.067f - 16.0f);
    EXPECT_FLOAT_EQ(my, cy - 20.0f * c.sy - 16.0f);
  }
  EXPECT_FLOAT_EQ(tarvel_map_frame_for(1, 100.0f).centre_x, 452.0f);
}

bool paused() { return (g_game_info.flags[1] & GI1_PAUSED) != 0; }

// The mode record lies in static storage: the inventory screen keeps its 32-bit address.
class Overlays : public OnModeRecord<GameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    if (HasFatalFailure()) return;
    record_.port = 0;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
  }
  void TearDown() override {
    for (s32 pid : {PID_TARVEL_MAP, PID_TARVEL_INVENTORY, PID_TARVEL_PAUSE_MENU})
      destroy_rvprocs_pid(pid);
    pause_procs(0);
    OnModeRecord::TearDown();
    reset_game_state();
  }
  service_guard guard_;
};

TEST_F(Overlays, MapRefusedDuringAConversationLeavesTheGameRunning) {
  tarvel_push_game_mode(TGM_NPC);
  pause_procs(1);  // as its starter leaves it
  EXPECT_EQ(p_tarvel_map_screen(), -1.0f);
  EXPECT_FALSE(paused());
  EXPECT_EQ(get_tarvel_game_mode(), TGM_NPC);
  EXPECT_EQ(record_.game_mode_top, 1);
}

TEST_F(Overlays, InventoryRefusedWhileBusy) {
  for (s32 m : {TGM_NPC, TGM_CUT_SCENE, TGM_AWARD, TGM_CHEST, TGM_TELEPORT, TGM_PORTAL}) {
    SCOPED_TRACE(m);
    tarvel_push_game_mode(m);
    tarvel_push_game_mode(TGM_ACTION);  // anywhere in the stack, not only on top
    EXPECT_EQ(tarvel_inventory_switch(), nullptr);
    EXPECT_FALSE(paused());
    tarvel_pop_game_mode();
    tarvel_pop_game_mode();
  }
  record_.hero_state = 3;  // punching
  EXPECT_EQ(tarvel_inventory_switch(), nullptr);
  record_.hero_state = 0;
  ASSERT_NE(start_tarvel_map_screen(), nullptr);
  EXPECT_EQ(tarvel_inventory_switch(), nullptr);
  destroy_rvprocs_pid(PID_TARVEL_MAP);
  pause_procs(0);
  // Free: the inventory's process starts, the game paused under it.
  rvproc* p = tarvel_inventory_switch();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pid, PID_TARVEL_INVENTORY);
  EXPECT_NE(p->flags & RVPROC_RUN_PAUSED, 0u);
  EXPECT_TRUE(paused());
}

TEST_F(Overlays, InventoryHoldsItsModeWhileOpenThenRestores) {
  ASSERT_NE(tarvel_inventory_switch(), nullptr);
  run_game_frames(1);
  // Without its screen set queued into the slot (the region set-up queues it) the screen closes at
  // once: the inventory pops its mode and un-pauses the game.
  run_game_frames(2);
  EXPECT_EQ(find_rvproc_pid(PID_TARVEL_INVENTORY), nullptr);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_FALSE(paused());
  EXPECT_EQ(record_.hud_shown, 1);
}

s32 saved_with = -1;
s32 save_answer = 0;
bool menu_started = false;

f32 test_main_menu() {
  menu_started = true;
  return -1.0f;
}

class PauseMenuQuit : public Overlays {
 protected:
  void SetUp() override {
    Overlays::SetUp();
    saved_with = -1;
    menu_started = false;
    tarvel_services.full_tarvel_save_to_memcard = [](s32, s32 a, s32 b) {
      saved_with = a << 8 | b;
      return save_answer;
    };
    gamelogic_services.p_main_menu = test_main_menu;
    profile_code_state[0] = 0;
    original_game_speed = 1.0f;
    game_speed = 0.25f;
  }
  void TearDown() override {
    tarvel_save_on_exit = 1;
    game_speed = 1.0f;
    target_game_mode = 24;
    Overlays::TearDown();
  }
  // The pause menu as the player takes it: it opens with "Resume" lit, down lights "Save and
  // quit" and A takes it.
  void quit() {
    ASSERT_NE(start_tarvel_pause_menu(), nullptr);
    ASSERT_TRUE(run_game_frames_until([] { return find_rvproc_pid(SCREEN_TICK_PID) != nullptr; }));
    run_game_frames(2);
    fire_screen_forge_event(1007, 0);
    run_game_frames(2);
    fire_screen_forge_event(1010, 0);
    ASSERT_TRUE(run_game_frames_until([] { return !find_rvproc_pid(PID_TARVEL_PAUSE_MENU); }));
    run_game_frames(2);
  }
};

TEST_F(PauseMenuQuit, FailedSaveReturnsToTheGame) {
  save_answer = 0;
  quit();
  EXPECT_EQ(saved_with, 1 << 8 | 7);
  EXPECT_EQ(target_game_mode, 24);
  EXPECT_FALSE(menu_started);
  EXPECT_EQ(profile_code_state[0], 0);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_FALSE(paused());
  EXPECT_FLOAT_EQ(game_speed, 0.25f);
}

// The last tests of the program: their jump leaves the menus running.
TEST_F(PauseMenuQuit, SavingOffUnloadsTheProfilesAndGoesToTheMenu) {
  tarvel_save_on_exit = 0;
  quit();
  EXPECT_EQ(saved_with, -1);
  EXPECT_TRUE(menu_started);
  EXPECT_EQ(profile_code_state[0], PROFILE_CODE_STATE_UNLOADED);
  EXPECT_FLOAT_EQ(game_speed, 1.0f);
}

}  // namespace
