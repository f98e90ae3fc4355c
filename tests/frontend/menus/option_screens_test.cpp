// option_screens_test.cpp -- the option screens' processes on the started sample disc, each on
// its screen and left as a player leaves it: the game options (the settings put
// back on leaving without saving, the repeat time, the version text after 360 frames of the held
// pair), the controller configuration (a press assigned to the player's cell, the profile saved
// on leaving) and the soundtrack player (an empty list, then the unlocked tracks). The profile
// saves are recorded in place of the card (linked with --wrap).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/game/game_sound.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/util/util.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"

std::vector<s32> saved_profiles;
extern "C" s32 __wrap__Z12save_profileii(s32 player, s32) {
  saved_profiles.push_back(player);
  return 1;
}

// The options screen's sound: the handle it was given and the handles stopped since (the other
// sounds go to the real requests untouched).
constexpr hsl_sound_handle kOptionsVoice = 0x7fff0001;
std::vector<hsl_sound_handle> stopped_voices;
extern "C" hsl_sound_handle __real__Z7snd_reqi(s32 id);
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  return id == OPTIONS_SOUND ? kOptionsVoice : __real__Z7snd_reqi(id);
}
extern "C" void __real__Z8snd_stopj(hsl_sound_handle handle);
extern "C" void __wrap__Z8snd_stopj(hsl_sound_handle handle) {
  stopped_voices.push_back(handle);
  if (handle != kOptionsVoice) __real__Z8snd_stopj(handle);
}

namespace {

constexpr s32 kEventB = 1015, kEventStart = 1013;  // the screen events of presses of B and START

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class OptionScreens : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    saved_ = game_settings;
    saved_profiles.clear();
    set_section_memory_scheme(SMM_MENU);  // as the main menu leaves it
  }
  void TearDown() override {
    game_settings = saved_;
    soundtrack_current = nullptr;
    gamelogic_jump(JUMP_MENUS, p_idle);
  }
  // Jumps into the screen's process and runs frames until its screen from the sample disc is up
  // (its set is read over a few frames) and held open by the screen engine.
  static void Enter(rvproc_entry* entry, const char* screen) {
    gamelogic_jump(JUMP_MENUS, entry);
    ASSERT_TRUE(FramesUntil([screen] {
      const char* name = get_current_screen_name();
      return find_rvproc_pid(SCREEN_TICK_PID) && name && std::strcmp(name, screen) == 0;
    }));
  }
  // Frames until the condition holds (at most 20 seconds); whether it did.
  template <typename F>
  static bool FramesUntil(F done) {
    return run_game_frames_until(done);
  }
  // Closes the screen as a player does: B leaves the options and the soundtrack player, START
  // the controller set-up.
  static void Close(s32 event = kEventB) { fire_screen_forge_event(event, 1); }
  // One pass of the processes, the pads as the test left them.
  static void Pass(s32 n = 1) {
    for (s32 i = 0; i < n; ++i) rvproc_dispatch();
  }
  static void Bind(s32 port) {
    plyr_info_struct& p = g_game_info.players[port];
    p.control_state = PLYR_CONTROL_HUMAN;
    p.plyr_num = port;
    p.port = port;
    g_game_info.ports[port].owner = &p;
    g_game_info.ports[port].flags |= PORT_CONNECTED;
    g_game_info.ports[port].map = &default_switch_map;
  }
  static void Hold(s32 port, std::initializer_list<s32> rows) {
    u32 bits = 0;
    for (s32 row : rows) bits |= default_switch_map.rows[row].switch_bit;
    g_game_info.ports[port].held = bits;
  }
  gsettings saved_;
  service_guard services_;
};

TEST_F(OptionScreens, LeavingTheOptionsWithoutSavingPutsTheBrightnessBack) {
  game_settings.brightness = 50;
  gameoption_exitwithsave = 0;
  Enter(p_game_options, "op_options");
  ASSERT_TRUE(FramesUntil([] { return get_game_state() == GAME_STATE_MENUS; }));
  run_game_frames(1);
  EXPECT_EQ(button_repeat_time, OPTIONS_REPEAT_TIME);
  EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
  EXPECT_NE(find_rvproc_pid(PID_VERSION_CODE), nullptr);
  adjust_brightness(51);
  EXPECT_EQ(game_settings.brightness, 55);
  Close();
  ASSERT_TRUE(FramesUntil([] { return top_level_entry() == p_main_menu; }));
  EXPECT_EQ(game_settings.brightness, 50);
  EXPECT_NE(button_repeat_time, OPTIONS_REPEAT_TIME);
  EXPECT_EQ(top_level_entry(), p_main_menu);
}

// The screen's sound stops when the options are left, and also when their process is ended from
// outside (a jump elsewhere), since the process holds it in its data.
TEST_F(OptionScreens, TheOptionsSoundStopsWithTheProcess) {
  for (bool left : {true, false}) {
    SCOPED_TRACE(left);
    stopped_voices.clear();
    Enter(p_game_options, "op_options");
    EXPECT_TRUE(stopped_voices.empty());
    if (left) {
      Close();
      ASSERT_TRUE(FramesUntil([] { return top_level_entry() == p_main_menu; }));
    } else {
      gamelogic_jump(JUMP_MENUS, p_idle);
    }
    EXPECT_NE(std::find(stopped_voices.begin(), stopped_voices.end(), kOptionsVoice),
              stopped_voices.end());
  }
}

// The version text shows after RLT and L1 were held together on pad 0 for 360 frames; letting go
// of either starts the count again.
TEST_F(OptionScreens, TheVersionTextShowsAfter360FramesOfTheHeldPair) {
  Enter(p_game_options, "op_options");
  ASSERT_TRUE(FramesUntil([] { return find_rvproc_pid(PID_VERSION_CODE) != nullptr; }));
  Bind(0);
  Hold(0, {ROW_RLT, ROW_L1});
  Pass(300);
  Hold(0, {ROW_RLT});
  Pass(1);
  Hold(0, {ROW_RLT, ROW_L1});
  Pass(359);
  EXPECT_FALSE(version_text_shown());
  Pass(1);
  EXPECT_TRUE(version_text_shown());
  Close();
}

// A press of L1 on cell 2 gives the A button's action to L1 and the L1 action to A; leaving
// saves the profile of the player who chose to keep his map, and the ports get the default map.
TEST_F(OptionScreens, TheControllerConfigurationAssignsPressesAndSavesOnLeaving) {
  Enter(p_controller_config, "op_controllerconfig");
  ASSERT_TRUE(FramesUntil([] { return get_game_state() == GAME_STATE_CONTROLLER_CONFIG; }));
  EXPECT_EQ(get_game_state(), GAME_STATE_CONTROLLER_CONFIG);
  // The sample screen lights the first action as it opens, and makes it player 1's cell: the
  // process's own start values come before the screen and do not undo that.
  EXPECT_EQ(cconfig_state[0].current_cell, 0);
  EXPECT_EQ(cconfig_control_state[0], 1);
  controller_setup_p1_state(1);
  cconfig_set_current_cell(0, 3);  // cell 2
  g_game_info.ports[0].flags |= PORT_CONNECTED;
  g_game_info.ports[0].pressed = default_switch_map.rows[ROW_L1].switch_bit;
  const u32 a = p1_temp_switch_map.rows[ROW_RDN].switch_bit;
  const u32 l1 = p1_temp_switch_map.rows[ROW_L1].switch_bit;
  Pass(1);
  g_game_info.ports[0].pressed = 0;
  EXPECT_EQ(controller_get_player_last_button(0), 5);  // L1 is the checklist's fifth
  EXPECT_EQ(p1_temp_switch_map.rows[ROW_RDN].switch_bit, l1);
  EXPECT_EQ(p1_temp_switch_map.rows[ROW_L1].switch_bit, a);
  // Player 2 takes no presses until his side is on.
  g_game_info.ports[1].flags |= PORT_CONNECTED;
  g_game_info.ports[1].pressed = default_switch_map.rows[ROW_L1].switch_bit;
  Pass(1);
  g_game_info.ports[1].pressed = 0;
  EXPECT_EQ(controller_get_player_last_button(1), 1);

  controller_setup_save_to_profile(0, 1);
  Close(kEventStart);
  ASSERT_TRUE(FramesUntil([] { return top_level_entry() == p_main_menu; }));
  EXPECT_EQ(saved_profiles, std::vector<s32>{0});
  EXPECT_EQ(top_level_entry(), p_main_menu);
}

TEST_F(OptionScreens, TheSoundtrackPlayerListsTheUnlockedTracks) {
  for (u32 mask : {0u, 0x5u}) {
    SCOPED_TRACE(mask);
    gp_data.music = mask;
    Enter(p_soundtrack, "music_select");
    ASSERT_TRUE(FramesUntil([] { return soundtrack_current != nullptr; }));
    ASSERT_NE(soundtrack_current, nullptr);
    char** rows = nullptr;
    s32 columns = 0;
    const s32 n = SERVICE(gamevar_services, fill_string_matrix)(8178, &rows, columns);
    EXPECT_EQ(n, mask ? 2 : 0);
    EXPECT_EQ(columns, 2);
    if (n) {
      EXPECT_EQ(soundtrack_current->tracks[1].sound, 6993);
    }
    Close();
    ASSERT_TRUE(FramesUntil([] { return top_level_entry() == p_main_menu; }));
    EXPECT_EQ(soundtrack_current, nullptr);  // gone with the player's data
    EXPECT_EQ(top_level_entry(), p_main_menu);
  }
  summarize_unlocked_items();
}

}  // namespace
