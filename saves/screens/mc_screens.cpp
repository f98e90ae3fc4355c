// mc_screens.cpp -- the memory-card boot screen: its two panes' values, the pane and save-location
// cursors, the format-or-recreate requests, the time-out process and the boot screen's process.

#include <cstdio>
#include <cstring>

#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "saves/screens/screens.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

// Keeps a two-pane view of the card slots up to date and repairs cards on request, all driven by
// one polling loop in the boot screen's process. Widgets only move cursors or raise flags;
// check_format_or_recreate does the card work later from the polling loop, and each change is
// followed by a refresh event that makes the screen read its values again. A separate time-out
// process shares ppwls_input_done with that loop, so either the player or the clock can end it.
// Pane values go through wls_device_cursor, which maps a side to a device.
s32 wls_device_cursor = 0;
s32 format_or_recreate[2] = {0, 0};
s32 ppwls_input_done = 0;
s32 sal_cursor = 0;
char space_text[2][SPACE_TEXT_BYTES] = {"", ""};
s32 boot_space_check_done = 0;

#define ICON_ROW(n) \
  { "MC_ICON" #n, "MC_ICON" #n "_L" }
// The row number is the icon number, so ICON_ROW(3) must stay fourth. "MC_EMPTY_ICON_L" has 15
// characters and with its ending zero fills the 16-byte field exactly; a longer name does not fit.
const profile_icon_row ppwls_icon[PROFILE_ICONS] = {{"MC_EMPTY_ICON", "MC_EMPTY_ICON_L"},
                                                    ICON_ROW(1),
                                                    ICON_ROW(2),
                                                    ICON_ROW(3),
                                                    ICON_ROW(4),
                                                    ICON_ROW(5),
                                                    ICON_ROW(6),
                                                    ICON_ROW(7),
                                                    ICON_ROW(8),
                                                    ICON_ROW(9),
                                                    ICON_ROW(10),
                                                    ICON_ROW(11),
                                                    ICON_ROW(12),
                                                    ICON_ROW(13),
                                                    ICON_ROW(14),
                                                    ICON_ROW(15),
                                                    ICON_ROW(16),
                                                    ICON_ROW(17),
                                                    ICON_ROW(18),
                                                    ICON_ROW(19),
                                                    ICON_ROW(20),
                                                    ICON_ROW(21),
                                                    ICON_ROW(22),
                                                    ICON_ROW(23),
                                                    ICON_ROW(24)};
#undef ICON_ROW

RwTexture* profile_icon_texture(s32 icon, bool large, s32 slot) {
  const profile_icon_row& row = ppwls_icon[icon >= 0 && icon < PROFILE_ICONS ? icon : 0];
  return load_named_tga_from_slot(slot, large ? row.large : row.small);
}

void copy_profile_name(char* destination, u32 bytes, const char* name) {
  if (!destination || bytes == 0) return;
  u32 n = 0;
  // The smaller of the buffer's room and ten characters: 32 bytes still give 10, and 5 bytes give
  // 4. Zero bytes returned earlier, so bytes - 1 cannot wrap round.
  const u32 limit = bytes - 1 < u32(NAME_CHARS) ? bytes - 1 : u32(NAME_CHARS);
  if (name)
    while (n < limit && name[n] != '\0') {
      destination[n] = name[n];
      ++n;
    }
  // A null name skips the loop with n at 0 and gives an empty string.
  destination[n] = '\0';
}

namespace {

bool is_device(s32 device) { return device >= 0 && device < CARD_NUM_SLOTS; }
// With the cursor at 1 the right pane gives 2, which is no device, so callers must test is_device
// before they index storage_status.
s32 pane_device(s32 side) { return wls_device_cursor + (side == 0 ? 0 : 1); }

// The pane texts the matrices hand out: seven names per pane, and both slot names.
char pane_names[2][MEMCARD_PROFILE_SLOTS][PROFILE_NAME_TEXT];
char* pane_rows[2][MEMCARD_PROFILE_SLOTS];
char slot_names[2][24];
char* slot_name_rows[2];

void refresh() { fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0); }

}  // namespace

// The screens keep a text's address in a 32-bit word: every text they are handed lies in the
// program's own memory, so the card and general texts are copied into these buffers first.
const char* get_storage_device_name(s32 side) {
  // One buffer per pane, so both names can be held at once; the next call for the same pane
  // overwrites its text.
  static char names[2][24];
  const s32 pane = side == 0 ? 0 : 1;
  const s32 device = pane_device(pane);
  if (!is_device(device)) return "";
  const char* card = storage_status[device].card_name;
  std::snprintf(names[pane], sizeof names[pane], "%.*s", PROFILE_NAME_TEXT - 1,
                card[0] != '\0' ? card : get_device_reference_name(device));
  return names[pane];
}

s32 get_left_storage_device_status() { return find_device_display_status(pane_device(0)); }
s32 get_right_storage_device_display_status() { return find_device_display_status(pane_device(1)); }

const char* get_storage_device_space_needed(s32 side) {
  const s32 pane = side == 0 ? 0 : 1;
  const s32 device = pane_device(pane);
  if (is_device(device)) {
    const s32 free_blocks = s32(storage_status[device].free_blocks);
    // Clamped at 0 when there is room enough. With 50 free blocks 8 are missing and text 31 is
    // used; with 57 free, 1 is missing and text 30; 0 also takes text 31.
    const s32 missing = free_blocks >= MEMCARD_FILE_BLOCKS ? 0 : MEMCARD_FILE_BLOCKS - free_blocks;
    std::snprintf(space_text[pane], sizeof space_text[pane], "%d %s", missing,
                  hux_find_text(missing == 1 ? 30 : 31, HUX_TEXT_GENERAL));
  }
  return space_text[pane];
}

s32 get_mcard_text_matrix(s32 side, char*** out) {
  const s32 pane = side == 0 ? 0 : 1;
  const s32 device = pane_device(pane);
  *out = nullptr;
  if (!is_device(device)) return 0;
  // All seven slots are copied, used or not, so the row number always equals the slot number.
  for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
    copy_profile_name(pane_names[pane][slot], sizeof pane_names[pane][slot],
                      storage_status[device].card_image.profiles[slot].name);
    pane_rows[pane][slot] = pane_names[pane][slot];
  }
  *out = pane_rows[pane];
  return MEMCARD_PROFILE_SLOTS;
}

void create_mc_icon_list(s32 side, RwTexture** textures) {
  const s32 device = pane_device(side == 0 ? 0 : 1);
  if (!textures || !is_device(device)) return;
  for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
    const player_profile& p = storage_status[device].card_image.profiles[slot];
    // An unused slot shows row 0, whatever icon number its record still holds.
    textures[slot] = profile_icon_texture(p.slot_used ? p.icon : 0, false, SCREENS_ART_SLOT);
  }
}

s32 get_storage_device_name_list(char*** out) {
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d) {
    std::snprintf(slot_names[d], sizeof slot_names[d], "%s", get_device_reference_name(d));
    slot_name_rows[d] = slot_names[d];
  }
  *out = slot_name_rows;
  return CARD_NUM_SLOTS;
}

void set_memcard_cursor_for(s32 step) {
  if (step < -1 || step > 1) return;
  const s32 value = wls_device_cursor + step;
  // Held at the ends and not wrapped: a step of 1 from 1 stays at 1.
  wls_device_cursor = value < 0 ? 0 : value > 1 ? 1 : value;
}

// Both panes always show device 0 on the left and device 1 on the right.
void add_to_wls_left_cursor(s32 step) {
  if (step < -1 || step > 1) return;
  const s32 value = wls_device_cursor + step;
  // Every accepted step ends at 0, also from a cursor of 1; a step outside -1 to 1 changes
  // nothing.
  wls_device_cursor = value != 0 ? 0 : value;
}

void set_wls_left_cursor(s32 value) { wls_device_cursor = value == 0 || value == 1 ? value : 0; }
void set_sal_cursor(s32 value) { sal_cursor = value >= 0 && value <= 2 ? value : 0; }
s32 get_wls_left_cursor() { return wls_device_cursor; }

void format_or_recreate_left_device() {
  // The request is stored by device and not by pane, so it still names the same card if the cursor
  // moves before it is served.
  if (is_device(pane_device(0))) format_or_recreate[pane_device(0)] = 1;
}
void format_or_recreate_right_device() {
  if (is_device(pane_device(1))) format_or_recreate[pane_device(1)] = 1;
}
void reset_format_or_recreate_flags() { format_or_recreate[0] = format_or_recreate[1] = 0; }

// Three repairs in a fixed order, each reading the state left by the one before, so one call can
// go through several. Damaged data, for example, has its file deleted, which sets MEMCARD_NO_FILE,
// and if the poll still reports that state the last step creates a new file.
void format_or_recreate_a_device(s32 device) {
  if (!is_device(device)) return;
  const s32 state = storage_status[device].state;
  if (state == MEMCARD_FOREIGN_CARD || state == MEMCARD_CREATE_WRONG_DEVICE ||
      state == MEMCARD_CARD_DAMAGED || is_device_unformatted(device)) {
    format_card_and_create_rvcp_file(device);
    refresh();
    update_storage_status(0);
  }
  if (storage_status[device].state == MEMCARD_DATA_DAMAGED) {
    // The state moves on only when the delete worked; after a failure the poll below decides what
    // the last step sees.
    if (gc_delete_file(device, MEMCARD_FILE_NAME)) storage_status[device].state = MEMCARD_NO_FILE;
    refresh();
    update_storage_status(0);
  }
  if (storage_status[device].state == MEMCARD_NO_FILE) {
    create_new_rvz_profile_file(device);
    refresh();
    update_storage_status(0);
  }
  // Card work can take long, so the player gets the full wait again after it.
  reset_ppwls_timeout();
}

void check_format_or_recreate() {
  for (s32 device = 0; device < CARD_NUM_SLOTS; ++device) {
    if (!format_or_recreate[device]) continue;
    // The request may be older than the card now in the slot, so the state is read afresh before
    // anything is formatted or deleted.
    update_storage_status(0);
    switch (storage_status[device].state) {
      case MEMCARD_CREATE_WRONG_DEVICE:
      case MEMCARD_DATA_DAMAGED:
      case MEMCARD_FOREIGN_CARD:
      case MEMCARD_CARD_DAMAGED:
      case MEMCARD_NO_FILE:
        format_or_recreate_a_device(device);
        // Cleared after one attempt whatever its outcome, so a failed repair is not repeated until
        // the player asks again.
        format_or_recreate[device] = 0;
        rvproc_sleep(1);
        refresh();
        break;
      default: refresh(); break;  // the request waits until the card allows it
    }
  }
}

f32 p_reset_ppwls_timeout() {
  for (s32 counted = 0; counted < PPWLS_TIMEOUT_TICKS;) {
    rvproc_sleep(1);
    // Ticks with a card message open do not count, so the screen cannot time out while the player
    // is reading one.
    if (!is_mcardmsg_active()) ++counted;
  }
  ppwls_input_done = 1;
  return -1.0f;
}

void reset_ppwls_timeout() {
  // The old process goes first, so at most one countdown runs and an earlier one cannot set the
  // flag just cleared.
  destroy_rvprocs_pid(PPWLS_TIMEOUT_PID);
  ppwls_input_done = 0;
  _create_rvproc_generic_tinystack(PPWLS_TIMEOUT_PID, PPWLS_TIMEOUT_PRIORITY, p_reset_ppwls_timeout,
                                   0, nullptr);
}

void set_ppwls_input_done() { ppwls_input_done = 1; }

void boot_space_check() {
  if (boot_space_check_done) return;
  // Set before asking, so a later call returns at once whatever the answer was.
  boot_space_check_done = 1;
  // The message is reached only when both slots are empty, because the state tests come first. On
  // answer 2 the slots are polled, so a card inserted meanwhile ends the loop without another
  // question.
  while (storage_status[0].state == MEMCARD_NO_CARD && storage_status[1].state == MEMCARD_NO_CARD &&
         gc_boot_space_check(nullptr) == 2)
    update_storage_status(0);
}

f32 p_player_profile_boot_screen_entry_point() {
  rvproc_sleep(1);
  // The memory scheme is set before the jump, since the next process loads its screen art at once.
  set_section_memory_scheme(SMM_MENU);
  jump_sleep(p_player_profile_whats_loaded_screen, 0.0f);
}

f32 p_player_profile_whats_loaded_screen() {
  SERVICE(menu_services, turn_camera_on)();
  // A screen that fails to load is only reported; the card checks and the way on to the attract
  // loop still run.
  if (!load_screen(MC_MAIN_SCREEN, SCREENS_ART_SLOT, nullptr, 0))
    OSReport("duelforge: the card screen %s cannot be opened\n", MC_MAIN_SCREEN);
  // boot_space_check reads both slot states, so they must be polled first.
  update_storage_status(0);
  boot_space_check();
  load_game_settings();
  // Also clears ppwls_input_done, without which a value left from an earlier run would skip the
  // loop below.
  reset_ppwls_timeout();
  wls_device_cursor = 0;
  refresh();
  fade_from_black(10, 1);
  rvproc_sleep(10);
  refresh();
  // Requests raised while the screen was fading in are dropped; only those made from here on are
  // served.
  reset_format_or_recreate_flags();

  while (!ppwls_input_done) {
    if (update_storage_status(0)) {
      rvproc_sleep(1);
      refresh();
      // A card put in or taken out starts the wait over, which also clears a confirmation already
      // set, so the player sees the new contents before going on.
      reset_ppwls_timeout();
    }
    check_format_or_recreate();
    rvproc_sleep(2);
  }

  refresh();
  // Loaded a second time because the cards may have been changed or repaired while the screen was
  // up.
  load_game_settings();
  rvproc_sleep(50);
  fade_to_black(10, 1);
  SERVICE(main_loop_services, turn_camera_off)();
  fire_screen_forge_event(BOOT_SCREEN_CLOSE_EVENT, 0);
  rvproc_sleep(1);
  gamelogic_jump(JUMP_ATTRACT, SERVICE(round_services, p_atm_loop));
  return -1.0f;
}
