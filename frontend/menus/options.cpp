// options.cpp -- what the option screens change in the game: the video settings (brightness and
// the picture's offset), the controller configuration (cells over a player's temporary switch
// map, buttons swapped so the map stays a permutation, the rumble cell, the defaults cell, the
// map kept for the profile on leaving) and the soundtrack player's list of unlocked tracks.

#include <algorithm>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/script/rv_cmdscript.h"
#include "saves/card/memcard.h"
#include "scene/glue/gcutils.h"

// ---- Video settings -----------------------------------------------------------------------------

s32 get_brightness_value() { return game_settings.brightness; }
s32 get_contrast_value() { return game_settings.contrast; }
s32 get_gamma_value() { return game_settings.gamma; }
s32 get_color_red_value() { return game_settings.color_red; }
s32 get_color_green_value() { return game_settings.color_green; }
s32 get_color_blue_value() { return game_settings.color_blue; }

// Of the stored settings only the brightness is passed to the display here; contrast, gamma and
// the colours are not.
void push_video_settings() { set_gc_display_props(game_settings.brightness); }

// Applies the change at once. With 50 stored, a value of 51 gives 55 and 48 gives 40; with 98
// stored, 99 would give 103 and is held at 100.
void adjust_brightness(s32 value) {
  const s32 b = game_settings.brightness;
  if (b < 0 || b > VIDEO_BRIGHTNESS_MAX) return;
  // The slider moves one unit per press; the game moves five.
  const s64 moved = s64(b) + 5 * (s64(value) - b);
  // The sum is made in 64 bits so that an extreme value cannot overflow before the clamp.
  game_settings.brightness = s32(std::clamp<s64>(moved, 0, VIDEO_BRIGHTNESS_MAX));
  push_video_settings();
}

void reset_video_defaults() {
  game_settings.brightness = VIDEO_BRIGHTNESS_DEFAULT;
  push_video_settings();
}

void adjust_screen_position(s32 direction) {
  static constexpr s32 steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  // The check comes first because direction indexes the table of x and y steps.
  if (direction < 0 || direction > 3) return;
  adjust_display_offset(steps[direction][0], steps[direction][1], 0);
}

void adjust_screen_reset() { adjust_display_offset(0, 0, 1); }

// ---- Leaving the game options -------------------------------------------------------------------

namespace {
// One copy only: game_options_begin must have filled it before game_options_end puts it back.
gsettings options_entry_settings;  // the settings as the screen found them
}

void game_options_begin() { memory_move_game_setting(&options_entry_settings, &game_settings); }

void game_options_end(s32 exit_with_save) {
  if (exit_with_save) {
    // The live settings stay as they are, and each brightness change was applied when it was made,
    // so nothing is pushed again.
    save_game_settings();
    return;
  }
  // Everything changed on the screen goes back, the brightness already applied included.
  memory_move_game_setting(&game_settings, &options_entry_settings);
  // Copying the settings back does not touch the display, so the old brightness has to be applied
  // too.
  push_video_settings();
}

// ---- Controller configuration -------------------------------------------------------------------

const s32 button_checklist[CCONFIG_BUTTONS] = {ROW_RLT, ROW_RUP, ROW_RDN, ROW_RRT,
                                               ROW_L1,  ROW_R2,  ROW_R1};
// Indexed by default row. Rows from 8 up have no initializer and so give 0.
const s32 controller_image_offset_tbl[SWITCH_ROWS] = {7, 4, 6, 5, 3, 1, 0, 2};
cconfig_player cconfig_state[2];
s32 cconfig_control_state[2];
// Written when the screen asks for the rumble text, read when the set-up is kept for the profile;
// cconfig_reset leaves it alone.
s32 cconfig_shown_rumble[2];

namespace {

bool valid_player(s32 player) { return player == 0 || player == 1; }
// These helpers return references, so callers change the globals themselves. Anything but 0 means
// player 2, so check the player first.
switch_map& temp_map(s32 player) { return player == 0 ? p1_temp_switch_map : p2_temp_switch_map; }
s32& rumble_flag(s32 player) { return player == 0 ? p1_rumble_on : p2_rumble_on; }
s32& use_temp(s32 player) { return player == 0 ? p1_use_temp_switch_map : p2_use_temp_switch_map; }
player_profile& profile(s32 player) { return player == 0 ? p1_profile : p2_profile; }
s32 port_of(s32 player) { return g_game_info.players[player].port; }

}  // namespace

void cconfig_reset() {
  std::memset(cconfig_state, 0, sizeof cconfig_state);
  cconfig_control_state[0] = cconfig_control_state[1] = 0;
}

// The row names a physical button: its bit comes from the default map, so swaps already made do
// not change which button a press means. The current cell decides what the press does.
void cconfig_assign_button(s32 player, s32 row) {
  if (!valid_player(player) || row < 0 || row >= SWITCH_ROWS) return;
  switch_map& map = temp_map(player);
  const s32 cell = cconfig_state[player].current_cell;
  const u32 pressed = default_switch_map.rows[row].switch_bit;
  if (cell == CCONFIG_CELL_DEFAULTS) {
    init_temp_switch_map(player, 0);
    p1_rumble_on = p2_rumble_on = 0;
  } else if (cell == CCONFIG_CELL_RUMBLE) {
    // On this cell one button alone switches the rumble; the others leave the flag as it is.
    if (pressed == default_switch_map.rows[ROW_RDN].switch_bit) {
      s32& rumble = rumble_flag(player);
      // A port without rumble always ends with the flag off, whatever it was.
      if (!is_rumble_available(port_of(player))) {
        rumble = 0;
      } else {
        rumble = !rumble;
        if (rumble) snd_req(CCONFIG_RUMBLE_ON_SOUND);
      }
    }
    ck_rumble_controller(player, 10, 30);
  } else if (cell >= 0 && cell < CCONFIG_CELL_RUMBLE) {
    // The two actions swap buttons: the map never holds one bit twice.
    const s32 target = button_checklist[cell];
    const u32 old = map.rows[target].switch_bit;
    if (pressed != old) {
      // The holder must be found before the target row is written, or the search could meet the
      // new bit there. If the target holds A and B is pressed, B's old row receives A, then the
      // target receives B.
      const s32 holder = find_bit(&map, pressed);
      if (holder >= 0) map.rows[holder].switch_bit = old;
      map.rows[target].switch_bit = pressed;
    }
  }
  // Fires after every accepted press, even one that changed nothing: 8108 for player 0, 8109 for
  // player 1.
  fire_screen_forge_event(EVENT_BUTTON_ASSIGNED + player, player);
}

// Goes from the cell to its action row, to the bit that row now holds, to the default row owning
// that bit, to the picture: default row 3 gives picture 5. Invalid input also gives 0, which is a
// real picture.
s32 controller_get_texture_index_for_button(s32 player, s32 cell) {
  if (!valid_player(player) || cell < 0 || cell >= CCONFIG_BUTTONS) return 0;
  const u32 bit = temp_map(player).rows[button_checklist[cell]].switch_bit;
  const s32 owner = find_bit(&default_switch_map, bit);
  return owner >= 0 ? controller_image_offset_tbl[owner] : 0;
}

s32 controller_get_player_last_button(s32 player) {
  return valid_player(player) ? cconfig_state[player].last_button : 0;
}

void cconfig_set_current_cell(s32 player, s32 value) {
  // Values 1 to 8 select cells 0 to 7; anything outside lands on the nearest end.
  if (valid_player(player)) cconfig_state[player].current_cell = std::clamp(value - 1, 0, 7);
}

// Changes the profile in memory only; cconfig_leave reads save_on_exit and does the saving.
void controller_setup_save_to_profile(s32 player, s32 save) {
  if (!valid_player(player)) return;
  cconfig_state[player].save_on_exit = save;
  if (!save) {
    use_temp(player) = 1;  // the map is kept for play, the profile left as it was
    return;
  }
  player_profile& p = profile(player);
  p.rumble = u32(cconfig_shown_rumble[player]);
  rumble_flag(player) = cconfig_shown_rumble[player];
  // The profile now carries the same layout, so the temporary map is no longer needed for play.
  use_temp(player) = 0;
  for (s32 row = 0; row < SWITCH_ROWS; ++row)
    p.button_layout[row] = temp_map(player).rows[row].switch_bit;
}

// Turning a side on reloads its temporary map before presses count, so swaps not yet kept in the
// profile are dropped. Turning it off leaves the map alone.
static void setup_state(s32 player, s32 on) {
  if (on) {
    init_temp_switch_map(player, 1);
    cconfig_control_state[player] = 1;
  } else {
    cconfig_control_state[player] = 0;
  }
}
void controller_setup_p1_state(s32 on) { setup_state(0, on); }
void controller_setup_p2_state(s32 on) { setup_state(1, on); }

// ---- The soundtrack player ----------------------------------------------------------------------

const s32 track_list[SOUNDTRACK_TRACKS] = {6991, 6992, 6993, 6994, 6995, 6996, 6997,
                                           6998, 6999, 7000, 7001, 7002, 7003, 7004,
                                           7005, 7006, 7007, 7008, 7009, 7010, 7011};
soundtrack_state* soundtrack_current = nullptr;

// Packs the unlocked tracks without gaps, so a list index is not a track number. Mask 5 gives two
// entries, sounds 6991 and 6993, with the first one current.
void soundtrack_build(soundtrack_state* state, u32 unlock_mask) {
  if (!state) return;
  std::memset(state, 0, sizeof *state);
  for (s32 t = 0; t < SOUNDTRACK_TRACKS && state->count < SOUNDTRACK_MAX; ++t) {
    if (!(unlock_mask >> t & 1)) continue;
    const s32 n = state->count++;
    soundtrack_track& track = state->tracks[n];
    track.sound = track_list[t];
    // The number shown is the track's own, so locked tracks leave gaps: mask 5 lists 1 and 3.
    state->titles[n][0] = number_strings[t + 1];
    // A disc whose permanent strings lack a track's texts shows them empty.
    auto text = [](u32 row) {
      const char* found = get_string_by_id(0x10000 + row);
      return found ? found : "";
    };
    // Titles, composers and descriptions are three runs of rows indexed by track: track 2 uses
    // rows 45, 87 and 108.
    state->titles[n][1] = text(43 + u32(t));
    track.composer = text(85 + u32(t));
    track.description = text(106 + u32(t));
  }
}

s32 get_current_soundtrack() { return soundtrack_current ? soundtrack_current->current : 0; }

// Takes an index into the unlocked list; one out of range keeps the current choice.
void set_current_soundtrack(s32 track) {
  if (soundtrack_current && track >= 0 && track < soundtrack_current->count)
    soundtrack_current->current = track;
}

const char* get_soundtrack_text(s32 which) {
  const soundtrack_state* s = soundtrack_current;
  // An empty list is caught here too, since current 0 is not below count 0.
  if (!s || s->current < 0 || s->current >= s->count || which < 0 || which > 2) return nullptr;
  const soundtrack_track& track = s->tracks[s->current];
  return which == 0 ? s->titles[s->current][1] : which == 1 ? track.composer : track.description;
}

// The rows are number and title pairs lying end to end inside the open player's state, so the
// pointer is good only while that state lives.
s32 get_soundtrack_title_list(char*** matrix, s32& columns) {
  columns = 2;
  *matrix = nullptr;
  if (!soundtrack_current || soundtrack_current->count == 0) return 0;
  *matrix = const_cast<char**>(&soundtrack_current->titles[0][0]);
  return soundtrack_current->count;
}

void play_current_soundtrack() {
  const soundtrack_state* s = soundtrack_current;
  if (s && s->current >= 0 && s->current < s->count) snd_req(s->tracks[s->current].sound);
}
