// view_profile.cpp -- the walk over the profile slots of both cards, the view and delete screens'
// cursor, values and processes, and the lookup of a card profile by its sigil.

#include <cstdio>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_services.h"
#include "saves/screens/screens.h"
#include "scene/twod/twod.h"

// Drives the view and delete screens over the used profile slots of both cards, and finds card
// profiles by their sigil for a player who has entered one. The two screen processes share
// pv_cursor: enter_profile_screen resets it, a countdown in it times the checks of the cards, and
// the ppv_ functions read it to fill static text buffers for the screen. Moving the cursor walks
// both cards as one ring. The sigil half leaves the cursor alone and scans device 0 then device 1,
// slot by slot, so the nth match means the same profile in the lists and in the choice.
profile_cursor pv_cursor = {-1, -1, 0, 0, 0};

namespace {

// The countdown starts here and is lowered before it is tested, so the first check of the cards
// falls on the 60th pass of a screen's loop and later ones on every 30th.
constexpr s32 FIRST_POLL_TICKS = 60;
constexpr s32 POLL_TICKS = 30;
constexpr s32 NO_PROFILES_TEXT = 50;
constexpr s32 CODE_STATE_NONE = 8;
constexpr s32 CODE_STATE_CHOOSING = 10;
constexpr s32 CHOICE_EVENT = 8130;  // + player: a profile was chosen from the list

// Also turns away the -1, -1 place that stands for no profile, so callers can pass an empty cursor
// without a test of their own.
bool valid_place(s32 device, s32 slot) {
  return device >= 0 && device < CARD_NUM_SLOTS && slot >= 0 && slot < MEMCARD_PROFILE_SLOTS;
}
bool used(s32 device, s32 slot) {
  return valid_place(device, slot) &&
         storage_status[device].card_image.profiles[slot].slot_used == 1;
}
// Gives a pointer straight into the card image, or null when the cursor rests on nothing. Fetch it
// again after a storage update instead of keeping it.
const player_profile* cursor_profile() {
  if (pv_cursor.count < 1 || !valid_place(pv_cursor.pos_device, pv_cursor.pos_slot)) return nullptr;
  return &storage_status[pv_cursor.pos_device].card_image.profiles[pv_cursor.pos_slot];
}

char view_name[PROFILE_NAME_TEXT];
char view_none[40];  // the no-profiles text, copied where the screens may keep its address
char view_value[PROFILE_VALUE_TEXT];
char stats_text[PROFILE_STATS][PROFILE_STAT_TEXT];
// Row pointers into stats_text, since the caller wants a char** and the text is a two-dimensional
// array.
char* stats_rows[PROFILE_STATS];
char multi_names[2][MULTI_PROFILE_NAMES][PROFILE_NAME_TEXT];
char* multi_rows[2][MULTI_PROFILE_NAMES];

// Puts the cursor back on the middle profile, wherever it stood before.
void recount() {
  pv_recalculate_profiles_and_position(&pv_cursor.pos_device, &pv_cursor.pos_slot, &pv_cursor.count,
                                       &pv_cursor.index);
}

// Pass entered as true only after enter_profile_screen has pushed its game state, because the pop
// here must pair with that push. A player of -1 is allowed and leaves both control states alone.
// The calling process ends here.
[[noreturn]] void leave_to_menu(s32 player, bool entered) {
  if (entered) {
    fade_to_black(8, 1);
    pop_game_state();
  }
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  if (player == 0 || player == 1) g_game_info.players[player].control_state = PLYR_CONTROL_COMPUTER;
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  rvproc_die();
}

// The view and delete screens' common entry: the player, or -1 when none may use the screen.
s32 enter_profile_screen(const char* screen) {
  pv_cursor = {-1, -1, 0, 0, FIRST_POLL_TICKS};
  const s32 player = menu_player;
  if (player != 0 && player != 1) return -1;
  set_mode_of_play(MODE_OF_PLAY_PROFILE_SCREENS);
  push_game_state(GAME_STATE_PROFILES);
  g_game_info.players[player].control_state = PLYR_CONTROL_HUMAN;
  setup_sound_banks(1);
  wait_for_sound_banks_to_load();
  // The cursor needs its place before the screen loads, as the screen's getters read it.
  recount();
  if (!load_screen(screen, SCREENS_ART_SLOT, nullptr, 0)) {
    // Nothing could be chosen on it: back to the main menu.
    OSReport("duelforge: the profile screen %s cannot be opened\n", screen);
    leave_to_menu(player, true);
  }
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  // Clears an answer left from an earlier screen, which could otherwise end the caller's loop at
  // once or start a deletion.
  button_answer = 0;
  return player;
}

}  // namespace

// Steps through the slots of both cards as a ring: after the last slot of device 0 comes slot 0 of
// device 1, and after the last slot of device 1 comes slot 0 of device 0.
void profile_walk_forward(s32* device, s32* slot) {
  if (*slot + 1 < MEMCARD_PROFILE_SLOTS) {
    ++*slot;
  } else {
    *slot = 0;
    *device = *device == 0 ? 1 : 0;
  }
}

void profile_walk_backward(s32* device, s32* slot) {
  if (*slot > 0) {
    --*slot;
  } else {
    *slot = MEMCARD_PROFILE_SLOTS - 1;
    *device = *device == 0 ? 1 : 0;
  }
}

// Walks on copies, so device and slot change only when another used profile is found. Returns 0
// for an invalid start, or when the ring comes round to the start, as it does when the start holds
// the sole used profile.
s32 find_next_used_profile(s32* device, s32* slot, bool forward) {
  if (!valid_place(*device, *slot)) return 0;
  s32 d = *device, s = *slot;
  for (s32 steps = 0; steps < CARD_NUM_SLOTS * MEMCARD_PROFILE_SLOTS; ++steps) {
    if (forward)
      profile_walk_forward(&d, &s);
    else
      profile_walk_backward(&d, &s);
    // Tested before used(), so the starting profile is not reported as its own neighbour.
    if (d == *device && s == *slot) return 0;
    if (used(d, s)) {
      *device = d;
      *slot = s;
      return 1;
    }
  }
  return 0;
}

// Chooses the middle used profile, counting across both cards. With 2 profiles on device 0 and 3
// on device 1, count is 5 and index is 2, so the place is the first used slot of device 1. With no
// profiles the place stays -1, -1 and the index 0.
void pv_recalculate_profiles_and_position(s32* device, s32* slot, s32* count, s32* index) {
  *device = *slot = -1;
  *count = storage_status[0].profile_count + storage_status[1].profile_count;
  *index = *count / 2;
  if (*count <= 0) return;
  s32 seen = 0;
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d)
    for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s)
      if (used(d, s) && seen++ == *index) {
        *device = d;
        *slot = s;
        return;
      }
}

// Moves by one used profile in the direction of step, whatever its size. The range test on the
// target stops the cursor at both ends of the list, where the ring walk alone would wrap round.
// The screen is refreshed even when nothing moved.
void ppv_update_profile_cursor(s32 step) {
  const s32 target = pv_cursor.index + step;
  if (target >= 0 && target < pv_cursor.count &&
      find_next_used_profile(&pv_cursor.pos_device, &pv_cursor.pos_slot, step > 0))
    pv_cursor.index += step > 0 ? 1 : -1;
  fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
}

// The text lies in a static buffer that the next call overwrites.
const char* ppv_get_current_profile_name() {
  const player_profile* p = cursor_profile();
  if (!p) {
    std::snprintf(view_none, sizeof view_none, "%s",
                  hux_find_text(NO_PROFILES_TEXT, HUX_TEXT_GENERAL));
    return view_none;
  }
  copy_profile_name(view_name, sizeof view_name, p->name);
  return view_name;
}

// Shares view_value with the arcade finishes below, so use or copy the text before calling either
// again. A missing profile or a kind out of range reads as 0.
const char* ppv_get_current_profile_zells(s32 kind) {
  const player_profile* p = cursor_profile();
  const u32 count = p && kind >= 0 && kind < CURRENCY_KINDS ? p->wallet[kind] : 0;
  format_value_to_display(view_value, count);
  return view_value;
}

const char* ppv_get_current_profile_arcade_finishes() {
  const player_profile* p = cursor_profile();
  format_value_to_display(view_value, p ? p->ladders_finished : 0);
  return view_value;
}

s32 get_current_profile_stats(char*** out) {
  const bool on = cursor_profile() != nullptr;
  // Passes -1, -1 when the cursor is on nothing, and still hands back a full set of rows.
  get_profile_stats(on ? pv_cursor.pos_device : -1, on ? pv_cursor.pos_slot : -1, stats_text);
  for (s32 i = 0; i < PROFILE_STATS; ++i) stats_rows[i] = stats_text[i];
  *out = stats_rows;
  return PROFILE_STATS;
}

// Lays the cursor's profile in the centre with its neighbours on both sides; places without a
// profile stay -1. If there were five icons, index 1 of 4 profiles would give one icon before and
// two after, leaving only place 0 empty.
void ppv_carousel_places(s32 devices[CAROUSEL_ICONS], s32 slots[CAROUSEL_ICONS]) {
  for (s32 i = 0; i < CAROUSEL_ICONS; ++i) devices[i] = slots[i] = -1;
  if (!cursor_profile()) return;
  const s32 centre = CAROUSEL_ICONS / 2;
  // Capping both sides by the profiles that really lie there keeps the ring walk from wrapping and
  // showing one profile twice.
  const s32 before = pv_cursor.index < centre ? pv_cursor.index : centre;
  const s32 left = pv_cursor.count - pv_cursor.index - 1;
  const s32 after = left < centre ? (left < 0 ? 0 : left) : centre;
  devices[centre] = pv_cursor.pos_device;
  slots[centre] = pv_cursor.pos_slot;
  s32 d = pv_cursor.pos_device, s = pv_cursor.pos_slot;
  for (s32 i = 1; i <= before && find_next_used_profile(&d, &s, false); ++i) {
    devices[centre - i] = d;
    slots[centre - i] = s;
  }
  d = pv_cursor.pos_device, s = pv_cursor.pos_slot;
  for (s32 i = 1; i <= after && find_next_used_profile(&d, &s, true); ++i) {
    devices[centre + i] = d;
    slots[centre + i] = s;
  }
}

void ppv_view_profile_icon_list(RwTexture** textures) {
  if (!textures) return;
  s32 devices[CAROUSEL_ICONS], slots[CAROUSEL_ICONS];
  ppv_carousel_places(devices, slots);
  for (s32 i = 0; i < CAROUSEL_ICONS; ++i)
    textures[i] =
        devices[i] < 0
            ? nullptr
            : profile_icon_texture(storage_status[devices[i]].card_image.profiles[slots[i]].icon,
                                   true, SCREENS_ART_SLOT);
}

// Runs until button_answer becomes 2. When a check reports a change on the cards, the recount
// sends the cursor back to the middle before the screen is refreshed.
f32 p_view_profile() {
  const s32 player = enter_profile_screen(PP_VIEW_SCREEN);
  if (player < 0) leave_to_menu(player, false);
  while (button_answer != 2) {
    if (--pv_cursor.poll <= 0) {
      if (update_storage_status(0)) {
        recount();
        fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
      }
      pv_cursor.poll = POLL_TICKS;
    }
    rvproc_sleep(1);
  }
  leave_to_menu(player, true);
}

s32 delete_profile_at_cursor() {
  if (!cursor_profile()) return 0;
  // The place is taken before the question is put, so the erase goes to the profile the cursor was
  // on at that moment.
  const s32 device = pv_cursor.pos_device, slot = pv_cursor.pos_slot;
  // A card that came or went meanwhile refuses the erase silently.
  const bool erase =
      mcard_msg_confirm_erase() == 1 && !update_storage_status(0) && used(device, slot);
  if (erase) erase_player_profile(device, slot);
  // Needed after a refusal too, since the storage update may have changed which slots are used.
  recount();
  rvproc_sleep(1);
  fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
  return erase ? 1 : 0;
}

f32 p_delete_profile() {
  unload_player_profiles();
  const s32 player = enter_profile_screen(PP_DELETE_SCREEN);
  if (player < 0) leave_to_menu(player, false);
  while (button_answer != 2) {
    if (--pv_cursor.poll <= 0) {
      if (update_storage_status(0)) recount();
      // Unlike the view screen, this one refreshes at each check, whether or not the cards
      // changed.
      fire_screen_forge_event(SCREEN_REFRESH_EVENT, 0);
      pv_cursor.poll = POLL_TICKS;
    }
    if (button_answer == 1) {
      delete_profile_at_cursor();
      // Cleared once the deletion has run, so one answer asks for one deletion.
      button_answer = 0;
    }
    rvproc_sleep(1);
  }
  leave_to_menu(player, true);
}

// ---- Lookup by sigil
// -------------------------------------------------------------------------------

bool profile_matches_sigil(s32 device, s32 slot, const u8* sigil) {
  if (!sigil || !valid_place(device, slot)) return false;
  const player_profile& p = storage_status[device].card_image.profiles[slot];
  // A profile marked as in use no longer matches, which keeps two players from taking the same one
  // and lowers the count seen by a scan still waiting.
  return p.slot_used != 0 && std::memcmp(p.sigil, sigil, SIGIL_SYMBOLS) == 0 &&
         storage_status[device].in_use[slot] == 0;
}

s32 count_profiles_with_sigil(const u8* sigil) {
  s32 count = 0;
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d)
    for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s) count += profile_matches_sigil(d, s, sigil);
  return count;
}

s32 ppl_get_multi_profile_count(s32 player) {
  const u8* sigil = SERVICE(screens_services, entered_sigil)(player);
  return sigil ? count_profiles_with_sigil(sigil) : 0;
}

// Returns the full number of rows, with the unused ones blank, so the list keeps its size. Each
// player has separate buffers, and both lists can be shown together.
s32 ppl_get_multi_profile_names(s32 player, char*** out) {
  const s32 p = player == 0 ? 0 : 1;
  const u8* sigil = SERVICE(screens_services, entered_sigil)(p);
  s32 n = 0;
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d)
    for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s)
      if (n < MULTI_PROFILE_NAMES && profile_matches_sigil(d, s, sigil))
        copy_profile_name(multi_names[p][n++], PROFILE_NAME_TEXT,
                          storage_status[d].card_image.profiles[s].name);
  for (s32 i = 0; i < MULTI_PROFILE_NAMES; ++i) {
    if (i >= n) multi_names[p][i][0] = '\0';
    multi_rows[p][i] = multi_names[p][i];
  }
  *out = multi_rows[p];
  return MULTI_PROFILE_NAMES;
}

// Writes only as many entries as there are matches, up to count; the rest of the array keeps what
// the caller put there.
void ppl_get_multi_profile_icons(const u8* sigil, RwTexture** textures, s32 count) {
  if (!textures) return;
  const s32 slot_art = is_pselect_mode() ? PSELECT_ART_SLOT : SCREENS_ART_SLOT;
  s32 n = 0;
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d)
    for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s)
      if (n < count && profile_matches_sigil(d, s, sigil))
        textures[n++] =
            profile_icon_texture(storage_status[d].card_image.profiles[s].icon, false, slot_art);
}

// Here n counts from 1. When there is no such match, the place is left at -1, -1.
s32 move_to_profile(s32 n, const u8* sigil, s32* device, s32* slot) {
  *device = *slot = -1;
  s32 seen = 0;
  for (s32 d = 0; d < CARD_NUM_SLOTS; ++d)
    for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s)
      if (profile_matches_sigil(d, s, sigil) && ++seen == n) {
        *device = d;
        *slot = s;
        return 1;
      }
  return 0;
}

// Loops until one profile is settled, none matches or the player backs out. A single match is
// taken without asking. With several, the inner loop waits for a choice and starts over whenever
// the matches change: if two matched and the other player takes one, the next pass takes the
// remaining one by itself.
player_profile* scan_storage_for_code(s32* status, s32 player, const u8* sigil, s32* device,
                                      s32* slot) {
  const s32 p = player == 0 ? 0 : 1;
  *device = *slot = -1;
  kill_async_memcard_scan();
  const s32 pad = g_game_info.players[p].port;
  for (;;) {
    if (update_storage_status(0)) fire_screen_forge_event(PROFILE_LIST_EVENT, 1);
    const s32 matches = count_profiles_with_sigil(sigil);
    if (matches == 0) {
      *status = SCAN_NONE;
      profile_code_state[p] = CODE_STATE_NONE;
      fire_screen_forge_event(CODE_STATE_EVENT, p + 1);
      return nullptr;
    }
    if (matches == 1) {
      move_to_profile(1, sigil, device, slot);
      *status = SCAN_FOUND;
      mark_profile_as_in_use(*device, *slot);
      return &storage_status[*device].card_image.profiles[*slot];
    }
    profile_code_state[p] = CODE_STATE_CHOOSING;
    fire_screen_forge_event(CODE_STATE_EVENT, p + 1);
    for (s32 tick = 1;; ++tick) {
      // Checked each tick without reading the cards, because the other player's choice changes the
      // in-use marks at once.
      if (count_profiles_with_sigil(sigil) != matches) break;
      if (tick % POLL_TICKS == 0 && update_storage_status(0)) {
        fire_screen_forge_event(PROFILE_LIST_EVENT, 1);
        fire_screen_forge_event(PROFILE_LIST_EVENT, 2);
        break;
      }
      if (check_switch_action(pad, MENU_ACTION_A)) {
        fire_screen_forge_event(CHOICE_EVENT + p, 0);
        const s32 cursor = p == 0 ? get_multi_profile_cursor_p1() : get_multi_profile_cursor_p2();
        // The list cursor counts from 0 and move_to_profile from 1. If that match is gone, the
        // loop goes on waiting.
        if (move_to_profile(cursor + 1, sigil, device, slot)) {
          *status = SCAN_FOUND;
          mark_profile_as_in_use(*device, *slot);
          fire_screen_forge_event(PROFILE_LIST_EVENT, 1);
          fire_screen_forge_event(PROFILE_LIST_EVENT, 2);
          return &storage_status[*device].card_image.profiles[*slot];
        }
      } else if (check_switch_action(pad, MENU_ACTION_BACK)) {
        *status = SCAN_BACK;
        return nullptr;
      }
      rvproc_sleep(1);
    }
  }
}
