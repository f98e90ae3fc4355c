// options_test.cpp -- what the option screens change: the brightness in steps of five within
// 0..100 and back to its default, the picture's offset, button swaps that keep a player's map a
// permutation, the defaults and rumble cells, the map kept for the profile, and the soundtrack
// player's list of unlocked tracks. The screen events are recorded on their way into the glue.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "saves/card/memcard.h"
#include "scene/glue/gcutils.h"

std::vector<std::pair<s32, s32>> fired_events;
extern "C" void __wrap__Z23fire_screen_forge_eventii(s32 event, s32 param) {
  fired_events.emplace_back(event, param);
}

namespace {

class Options : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = game_settings;
    fired_events.clear();
    init_player_switch_maps();
    cconfig_reset();
  }
  void TearDown() override {
    game_settings = saved_;
    init_player_switch_maps();
    adjust_screen_reset();
    soundtrack_current = nullptr;
  }
  // Every button of the map once: the map is a permutation of the default bits.
  static bool Permutation(const switch_map& map) {
    std::multiset<u32> bits, defaults;
    for (const switch_map_row& row : map.rows) bits.insert(row.switch_bit);
    for (const switch_map_row& row : default_switch_map.rows) defaults.insert(row.switch_bit);
    return bits == defaults;
  }
  gsettings saved_;
};

TEST_F(Options, TheBrightnessMovesInStepsOfFiveWithinItsRange) {
  game_settings.brightness = 50;
  adjust_brightness(51);
  EXPECT_EQ(get_brightness_value(), 55);
  EXPECT_EQ(gc_screen_brightness, (55 - 50) / 6 + 10);  // applied
  adjust_brightness(54);
  EXPECT_EQ(get_brightness_value(), 50);
  game_settings.brightness = 98;
  adjust_brightness(99);
  EXPECT_EQ(get_brightness_value(), 100);
  game_settings.brightness = 2;
  adjust_brightness(1);
  EXPECT_EQ(get_brightness_value(), 0);
  game_settings.brightness = 300;  // a stored value out of range is left alone
  adjust_brightness(301);
  EXPECT_EQ(get_brightness_value(), 300);
  reset_video_defaults();
  EXPECT_EQ(get_brightness_value(), 50);
}

TEST_F(Options, LeavingWithoutSavingPutsEverySettingBack) {
  game_settings.brightness = 50;
  game_settings.round_time = 60;
  game_options_begin();
  adjust_brightness(52);
  game_settings.round_time = 30;
  EXPECT_EQ(gc_screen_brightness, (60 - 50) / 6 + 10);
  game_options_end(0);
  EXPECT_EQ(game_settings.brightness, 50);
  EXPECT_EQ(game_settings.round_time, 60);
  EXPECT_EQ(gc_screen_brightness, 10);  // the restored brightness applied
}

TEST_F(Options, ThePictureMovesOneStepAtATime) {
  adjust_screen_reset();
  const struct {
    s32 direction, x, y;
  } steps[] = {{0, -1, 0}, {1, 0, 0}, {2, 0, -1}, {3, 0, 0}, {4, 0, 0}, {-1, 0, 0}};
  for (auto s : steps) {
    adjust_screen_position(s.direction);
    EXPECT_EQ(display_offset_x, s.x) << s.direction;
    EXPECT_EQ(display_offset_y, s.y) << s.direction;
  }
}

TEST_F(Options, AButtonThatDrivesAnotherCellIsSwappedWithIt) {
  // Cell 2 is the A button's row (PAD_RDN); pressing the button that drives cell 4 (row L1).
  cconfig_state[0].current_cell = 2;
  const u32 a = p1_temp_switch_map.rows[ROW_RDN].switch_bit;
  const u32 l = p1_temp_switch_map.rows[ROW_L1].switch_bit;
  cconfig_assign_button(0, ROW_L1);
  EXPECT_EQ(p1_temp_switch_map.rows[ROW_RDN].switch_bit, l);
  EXPECT_EQ(p1_temp_switch_map.rows[ROW_L1].switch_bit, a);
  EXPECT_TRUE(Permutation(p1_temp_switch_map));
  EXPECT_EQ(fired_events, (std::vector<std::pair<s32, s32>>{{EVENT_BUTTON_ASSIGNED, 0}}));
  // The pictures follow: cell 2 now shows the L button, cell 4 the A button.
  EXPECT_EQ(controller_get_texture_index_for_button(0, 2), 6);
  EXPECT_EQ(controller_get_texture_index_for_button(0, 4), 0);
  // Any sequence of presses on any cells keeps a permutation.
  for (s32 i = 0; i < 40; ++i) {
    cconfig_state[1].current_cell = i % 6;
    cconfig_assign_button(1, (i * 7) % SWITCH_ROWS);
    ASSERT_TRUE(Permutation(p2_temp_switch_map)) << i;
  }
  // The defaults cell puts every button back.
  cconfig_state[0].current_cell = CCONFIG_CELL_DEFAULTS;
  p1_rumble_on = 1;
  cconfig_assign_button(0, ROW_RDN);
  EXPECT_EQ(std::memcmp(&p1_temp_switch_map, &default_switch_map, sizeof(switch_map)), 0);
  EXPECT_EQ(p1_rumble_on, 0);
  // Bad player or row numbers change nothing.
  cconfig_assign_button(2, ROW_RDN);
  cconfig_assign_button(0, 16);
  EXPECT_EQ(fired_events.size(), 42u);
}

TEST_F(Options, RumbleStaysOffWithoutARumblePad) {
  cconfig_state[0].current_cell = CCONFIG_CELL_RUMBLE;
  pad1_rumble_available = pad2_rumble_available = 0;
  cconfig_assign_button(0, ROW_RDN);
  EXPECT_EQ(p1_rumble_on, 0);
  cconfig_assign_button(0, ROW_RUP);  // not the A button: the flag is left
  EXPECT_EQ(p1_rumble_on, 0);
}

TEST_F(Options, KeepingTheMapCopiesItIntoTheProfileAndNotKeepingItUsesItForPlay) {
  cconfig_state[1].current_cell = 0;
  cconfig_assign_button(1, ROW_R1);
  cconfig_shown_rumble[1] = 1;
  controller_setup_save_to_profile(1, 1);
  EXPECT_EQ(p2_profile.rumble, 1u);
  EXPECT_EQ(p2_rumble_on, 1);
  EXPECT_EQ(p2_use_temp_switch_map, 0);
  for (s32 row = 0; row < SWITCH_ROWS; ++row)
    EXPECT_EQ(p2_profile.button_layout[row], p2_temp_switch_map.rows[row].switch_bit);
  controller_setup_save_to_profile(0, 0);
  EXPECT_EQ(p1_use_temp_switch_map, 1);
  EXPECT_EQ(cconfig_state[0].save_on_exit, 0);
  cconfig_set_current_cell(0, 3);
  EXPECT_EQ(cconfig_state[0].current_cell, 2);
}

TEST_F(Options, TheSoundtrackListHoldsTheUnlockedTracksOnly) {
  soundtrack_state state;
  soundtrack_build(&state, 0);
  soundtrack_current = &state;
  char** matrix = nullptr;
  s32 columns = 0;
  EXPECT_EQ(get_soundtrack_title_list(&matrix, columns), 0);
  EXPECT_EQ(get_soundtrack_text(0), nullptr);
  soundtrack_build(&state, (1u << 0) | (1u << 5) | (1u << 20) | (1u << 21));
  EXPECT_EQ(state.count, 3);
  EXPECT_EQ(state.tracks[1].sound, 6996);
  EXPECT_EQ(state.tracks[2].sound, 7011);
  EXPECT_EQ(get_soundtrack_title_list(&matrix, columns), 3);
  EXPECT_EQ(columns, 2);
  EXPECT_STREQ(matrix[2], "6");  // row 1's number text
  // No permanent strings are loaded here: the titles and texts are empty, never null.
  ASSERT_NE(matrix[3], nullptr);
  EXPECT_STREQ(matrix[3], "");
  set_current_soundtrack(2);
  EXPECT_EQ(get_current_soundtrack(), 2);
  set_current_soundtrack(3);  // past the list: kept
  EXPECT_EQ(get_current_soundtrack(), 2);
  ASSERT_NE(get_soundtrack_text(1), nullptr);
  EXPECT_STREQ(get_soundtrack_text(1), "");
}

}  // namespace
