// variable_bank.cpp -- rvGameVariables, the game's one bank of screen variables: each id's value,
// setter, text, list, matrix or texture collection, read from the settings, the bank's own state
// or the screens that own them; and the pop-up texts.

#include <cstdio>
#include <cstring>

#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/twod/twod.h"

// Answers a screen's request for a numbered variable by switching on its id and passing the call
// to a service, a setting or a global kept here. Single values go through GetInt and SetInt, texts
// through GetString, and lists, grids and images through the collection calls, which return a row
// or entry count. Formatted numbers, option lists and wallets sit in static buffers, so a later
// request can overwrite what an earlier pointer shows. Texture arrays are heap blocks to be given
// back through FreeTextureCollection. The pop-up setters fill global buffers that GetString
// returns by id.
char popup_title_text[POPUP_TITLE_BYTES] = "uninitalized";
char popup_message_text[POPUP_MESSAGE_BYTES] = "uninitalized";
char popup_options_text[POPUP_OPTIONS_BYTES] = "uninitalized";
s32 popup_type;
s32 pause_player;
s32 gameoption_exitwithsave;
s32 multi_profile_cursor_p1, multi_profile_cursor_p2;
s32 menu_mode_var, menu_mode_sub_var, arena_focus_var, arena_sub_menu_var;
s32 pprofile_stage_var;
// Raised when SetInt changes the language (id 12112); the bank itself never lowers it.
s32 need_to_reload_systemart;

// Each entry stands at the index it spells, except entry 95, which reads OFF. Keep all 100 places
// filled, since list 13302 hands out the array with a fixed count of 100.
const char* const number_strings[100] = {
    "0",  "1",  "2",  "3",  "4",  "5",   "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14",
    "15", "16", "17", "18", "19", "20",  "21", "22", "23", "24", "25", "26", "27", "28", "29",
    "30", "31", "32", "33", "34", "35",  "36", "37", "38", "39", "40", "41", "42", "43", "44",
    "45", "46", "47", "48", "49", "50",  "51", "52", "53", "54", "55", "56", "57", "58", "59",
    "60", "61", "62", "63", "64", "65",  "66", "67", "68", "69", "70", "71", "72", "73", "74",
    "75", "76", "77", "78", "79", "80",  "81", "82", "83", "84", "85", "86", "87", "88", "89",
    "90", "91", "92", "93", "94", "OFF", "96", "97", "98", "99"};

namespace {

const char* const kRoundsToWinNumbers[4] = {"0", "1", "2", "3"};
constexpr char kUnformed[] = "UNFORMED";
constexpr char kUninitialised[] = "uninitalized";
constexpr char kVersion[] = "0.142_gc";

// The formatted answer of GetString, emptied at each call and valid until the next.
char answer[256];

// The wallets of the wager screens: six counts of "%d", from the last kind to the first.
constexpr s32 WALLET_KINDS = 6;
// Twelve bytes hold the longest s32 in decimal: "-2147483648" is 11 characters and the terminator
// makes 12. Each player has his own set, so both wallets can be on screen together.
char wallet_text[2][WALLET_KINDS][12];
char* wallet_matrix[2][WALLET_KINDS];

// The option screens' lists of string bank 1's entries, refilled at each request (they were
// allocated at each request and never freed).
constexpr u32 STRING_BANK_1 = 1u << 16;
// One array serves every list taken from the string bank, so a new request replaces the entries of
// the one before. Its five places are the upper limit for the count given to bank_1_list.
char* option_list[5];

// The bank number sits above the low 16 bits and the entry in them, so entry 6 is asked for as
// 0x10006. A missing text becomes "" so that a list never holds a null pointer.
const char* bank_1_string(s32 index) {
  const char* text = get_string_by_id(STRING_BANK_1 | u32(index));
  return text ? text : "";
}

// Points the shared array at count consecutive entries starting at first: (11, 2) gives entries 11
// and 12. There is no bounds check, so count must not exceed the size of option_list.
int bank_1_list(char*** out, s32 first, s32 count) {
  for (s32 i = 0; i < count; ++i) option_list[i] = const_cast<char*>(bank_1_string(first + i));
  *out = option_list;
  return count;
}

// "%d", or "%d%%" for a percentage.
const char* formatted(s32 value, bool percent = false) {
  // 75 becomes "75", or "75%" with percent set. The result lies in the buffer that GetString
  // clears, so it must be used or copied before another GetString call.
  std::snprintf(answer, sizeof answer, percent ? "%d%%" : "%d", value);
  return answer;
}

// A text the owner may not have: null reads as the empty answer.
const char* text_or_empty(const char* text) { return text ? text : answer; }

// Copies a text whole or not at all. A null text, or one that leaves no room for its terminator,
// is replaced by the placeholder instead of being cut: a buffer of 8 bytes takes 7 characters, and
// a text of 8 is refused.
void copy_limited(char* buffer, std::size_t bytes, const char* text) {
  const char* source = text && std::strlen(text) < bytes ? text : kUninitialised;
  // strncpy fills the rest of the buffer with zeros but adds no terminator when the source is as
  // long as the limit, so the last byte is set by hand.
  std::strncpy(buffer, source, bytes - 1);
  buffer[bytes - 1] = '\0';
}

// The player-info record's control state as the select screens show it: computer 1, choosing 2,
// playing 3.
s32 shown_player_state(s32 player) {
  // The service's 1 and 2 move up by one, and anything else, 0 included, counts as a computer
  // player.
  switch (SERVICE(gamevar_services, get_player_state)(player)) {
    case 1: return 2;
    case 2: return 3;
    default: return 1;
  }
}

// Division rounded up: 7 items at 6 a row give (7 + 5) / 6 = 2 rows, and no items give 0. per_row
// must not be 0.
s32 rows_of(s32 count, s32 per_row) { return (count + per_row - 1) / per_row; }

}  // namespace

rvGameVariables game_variables;

// Both ranges span all non-negative 32-bit ids, so telling known ids from unknown ones is left to
// the methods, which each have their own answer for an id they do not list.
rvGameVariables::rvGameVariables() {
  SetOptionRange(0, 0x7FFFFFFF);
  SetCollectionRange(0, 0x7FFFFFFF);
}

// The switch takes the single ids first; those it does not return for fall through to the range
// tests below, and an id found in neither reads as 0. The same id can mean something else in
// GetString: 8175 is a text there and has no case here.
int rvGameVariables::GetInt(int id) {
  switch (id) {
    // 8058 and 8059 read the same stages as 6000 and 6001, but SetInt accepts only the 6000 pair.
    case 6000:
    case 8058: return SERVICE(gamevar_services, bg_pselect_get_stage)(0);
    case 6001:
    case 8059: return SERVICE(gamevar_services, bg_pselect_get_stage)(1);
    case 8050:
    case 8051: return shown_player_state(id - 8050);
    case 8054:
    case 8055: return SERVICE(gamevar_services, pselect_get_selbox_pos)(id - 8054);
    case 8056:
    case 8057: return SERVICE(gamevar_services, bg_pselect_get_offender_class)(id - 8056);
    case 8084: return SERVICE(gamevar_services, pselect_get_arena_index)();
    case 8100: return rv_mode_of_play();
    case 8101: return pause_player;
    case 8102: return SERVICE(gamevar_services, bet_word)(1);
    case 8105: return SERVICE(gamevar_services, profile_code_state)(0);
    case 8108: return SERVICE(gamevar_services, profile_code_state)(1);
    case 8110: return popup_type;
    case 8111: return SERVICE(gamevar_services, get_left_storage_device_status)();
    // While online the focus always reads as 1, whatever SetInt last stored; the stored value
    // shows again once offline.
    case 8134: return SERVICE(twod_services, is_online)() ? 1 : arena_focus_var;
    case 8135:
    case 8136: return SERVICE(gamevar_services, controller_get_player_last_button)(id - 8135);
    case 8137: return SERVICE(gamevar_services, get_right_storage_device_display_status)();
    case 8138:
    case 8139: return SERVICE(gamevar_services, pselect_get_handicap)(id - 8138);
    case 8148: return pprofile_stage_var;
    case 8151: return SERVICE(gamevar_services, pne_is_name_already_used)();
    case 8160: return SERVICE(gamevar_services, get_mu_access_progress)();
    case 8161: return SERVICE(gamevar_services, ok_to_bring_out_wager_screen)();
    case 8167: return SERVICE(gamevar_services, pselect_bgnd_has_deathtrap)();
    case 8168: return SERVICE(gamevar_services, pselect_bgnd_has_level_transition)();
    case 8169: return SERVICE(gamevar_services, pselect_bgnd_has_weapon)();
    // The winner entry is a value and not a function, hence no call; the subtraction turns a
    // stored 1 into 0 and a stored 0 into -1.
    case 8176: return SERVICE(gamevar_services, winner) - 1;
    case 8178: return SERVICE(gamevar_services, get_save_progress_flag)();
    case 8179: return SERVICE(gamevar_services, get_num_controllers)();
    case 8180: return SERVICE(gamevar_services, tarvel_is_save_allowed)();
    case 8182: return SERVICE(gamevar_services, trial_never_passed_this_mission)();
    case 8187:
    case 8188: return SERVICE(gamevar_services, pselect_get_body_texture_index)(id - 8187);
    case 8190: return arena_sub_menu_var;
    case 9100: {
      // Each read draws again, so two reads may differ. The test on the count keeps a zero or
      // negative number of portraits from reaching the random draw.
      const s32 portraits = SERVICE(gamevar_services, get_num_modeselect_portraits)();
      return portraits > 0 ? s32(randu0(u32(portraits))) : 0;
    }
    case 9101: return menu_mode_var;
    case 9102: return menu_mode_sub_var;
    case 12104: return SERVICE(gamevar_services, ppc_get_code_state)();
    case 12112: return rv_language();
    case 14100:
    case 14104: return SERVICE(gamevar_services, get_contrast_value)();
    case 14101:
    case 14106: return SERVICE(gamevar_services, get_brightness_value)();
    case 14102: return SERVICE(gamevar_services, get_widescreen_state)();
    case 14103: return SERVICE(gamevar_services, get_progressive_scan_state)();
    case 14105: return SERVICE(gamevar_services, get_gamma_value)();
    case 14107: return SERVICE(gamevar_services, get_color_red_value)();
    case 14108: return SERVICE(gamevar_services, get_color_green_value)();
    case 14109: return SERVICE(gamevar_services, get_color_blue_value)();
  }
  // These ids are constants that answer their own offset: 8060 reads 0, 8065 reads 5 and 8083
  // reads 23.
  if (id >= 8060 && id <= 8083) return id - 8060;
  // Seven ids for each pad, the first pad here and the second just below: 8120 asks for pad 0,
  // button 2, and 8127 for pad 1, button 2.
  if (id >= 8118 && id <= 8124)
    return SERVICE(gamevar_services, controller_get_texture_index_for_button)(0, id - 8118);
  if (id >= 8125 && id <= 8131)
    return SERVICE(gamevar_services, controller_get_texture_index_for_button)(1, id - 8125);
  // Volumes are numbered from 0, so the base is taken off the id; game options keep their full id
  // as the key.
  if (id >= 11100 && id <= 11104) return get_volume(id - 11100);
  if (id >= GAME_OPTION_FIGHT_DIFFICULTY && id <= GAME_OPTION_BLOOD_LEVEL)
    return get_game_option(id);
  return 0;
}

// Hands the value to the owner of the id or stores it in a global here. An id outside both the
// switch and the two ranges is ignored without a sign, and many ids that GetInt reads have no
// setter.
void rvGameVariables::SetInt(int id, int value) {
  switch (id) {
    case 6000:
    case 6001: SERVICE(gamevar_services, bg_pselect_set_stage)(id - 6000, value); return;
    case 8084: SERVICE(gamevar_services, pselect_set_arena)(value); return;
    case 8112: SERVICE(gamevar_services, add_to_wls_left_cursor)(value); return;
    case 8134: arena_focus_var = value; return;
    case 8135:
    case 8136: SERVICE(gamevar_services, cconfig_set_current_cell)(id - 8135, value); return;
    case 8138:
    case 8139: SERVICE(gamevar_services, pselect_set_handicap)(id - 8138, value); return;
    case 8146: SERVICE(gamevar_services, ppc_set_current_icon_selection)(value); return;
    case 8148: pprofile_stage_var = value; return;
    case 8157: SERVICE(gamevar_services, set_memcard_cursor_for)(value); return;
    case 8158:
    case 8159:
      SERVICE(gamevar_services, controller_setup_save_to_profile)(id - 8158, value);
      return;
    case 8178: SERVICE(gamevar_services, set_save_progress_flag)(value); return;
    // Any nonzero value is stored as 1, so get_gameoption_exitwithsave reports 0 or 1 for what was
    // set here.
    case 8181: gameoption_exitwithsave = value != 0; return;
    case 8185: SERVICE(gamevar_services, controller_setup_p1_state)(value); return;
    case 8186: SERVICE(gamevar_services, controller_setup_p2_state)(value); return;
    case 8190: arena_sub_menu_var = value; return;
    case 9101: menu_mode_var = value; return;
    case 9102: menu_mode_sub_var = value; return;
    // The answer is passed on as 2 for a nonzero value and 1 for zero, so the service never
    // receives 0 from here.
    case 12100: SERVICE(gamevar_services, ppc_set_button_answer)(value != 0 ? 2 : 1); return;
    case 12102: SERVICE(gamevar_services, ppv_update_profile_cursor)(value); return;
    case 12111: SERVICE(gamevar_services, ppc_transition_pause)(value); return;
    case 12112:
      // The menu's language: the system art (fonts and permanent texts) is reloaded in it.
      SERVICE(rv_services, set_language)(value);
      // The flag only asks for the reload; nothing is loaded during this call.
      need_to_reload_systemart = 1;
      return;
    case 14101: SERVICE(gamevar_services, adjust_brightness)(value); return;
  }
  if (id >= 11100 && id <= 11104)
    set_volume(id - 11100, value);
  else if (id >= GAME_OPTION_FIGHT_DIFFICULTY && id <= GAME_OPTION_BLOOD_LEVEL)
    set_game_option(id, value);
}

// The shared buffer must be emptied before the switch, because text_or_empty returns it for a null
// text. Without this a missing name would show the number formatted by an earlier call.
const char* rvGameVariables::GetString(int id) {
  answer[0] = '\0';
  switch (id) {
    case 70: return text_or_empty(SERVICE(gamevar_services, get_heros_name)(0));
    case 72: return text_or_empty(SERVICE(gamevar_services, adventure_value_text)(12, 0));
    case 76:
    case 77:
    case 78:
    case 79:
    // The five ids map onto values 7 to 11: 76 - 69 = 7 and 80 - 69 = 11. Id 72 above asks for
    // value 12.
    case 80: return text_or_empty(SERVICE(gamevar_services, adventure_value_text)(id - 69, 0));
    case 73:
    case 75:
      return text_or_empty(SERVICE(gamevar_services, locate_inventory_text)(id == 73 ? 0 : 1));
    case 150: return text_or_empty(SERVICE(gamevar_services, movelist_get_character_name)());
    case 151: return text_or_empty(SERVICE(gamevar_services, movelist_get_counter)());
    case 200: return kVersion;
    case 8052:
    case 8053: return text_or_empty(SERVICE(gamevar_services, pselect_get_player_name)(id - 8052));
    case 8085: return text_or_empty(SERVICE(gamevar_services, pselect_get_arena_name)());
    case 8087:
    case 8088:
      return text_or_empty(SERVICE(gamevar_services, pselect_get_difficulty_level)(id - 8087));
    case 8103:
    case 8104: return text_or_empty(SERVICE(gamevar_services, get_player_name)(id - 8103));
    case 8106: return popup_title_text;
    case 8107: return popup_message_text;
    case 8109: return popup_options_text;
    case 8113:
    case 8114: return text_or_empty(SERVICE(gamevar_services, get_storage_device_name)(id - 8113));
    // As texts these two ids give the vibration setting of each pad; read through GetInt, the same
    // ids are the last button of each pad's range.
    case 8124:
    case 8131:
      return text_or_empty(
          SERVICE(gamevar_services, get_controller_vibration_string)(id == 8124 ? 0 : 1));
    case 8138:
    case 8139: return formatted(SERVICE(gamevar_services, pselect_get_handicap)(id - 8138), true);
    case 8140: return text_or_empty(SERVICE(gamevar_services, get_coffin_blurb)());
    case 8142: return text_or_empty(SERVICE(gamevar_services, get_gallery_page_number_string)());
    case 8145: return text_or_empty(SERVICE(gamevar_services, get_current_create_a_profile_name)());
    case 8152: return text_or_empty(SERVICE(gamevar_services, get_long_coffin_description)());
    case 8156: return formatted(SERVICE(gamevar_services, game_info_word_532)());
    case 8165: return formatted(SERVICE(gamevar_services, bet_word)(2));
    case 8171:
    case 8172:
    case 8173: return text_or_empty(SERVICE(gamevar_services, get_soundtrack_text)(id - 8171));
    case 8175: return formatted(SERVICE(gamevar_services, get_continue_timer)());
    case 8183:
    case 8184:
      return text_or_empty(SERVICE(gamevar_services, get_storage_device_space_needed)(id - 8183));
    case 10009:
    case 10010:
      return text_or_empty(SERVICE(gamevar_services, get_screens_online_options_text)(id - 10009));
    case 12103:
      return text_or_empty(SERVICE(gamevar_services, ppv_get_current_profile_arcade_finishes)());
    case 12104: return text_or_empty(SERVICE(gamevar_services, ppv_get_current_profile_name)());
  }
  // Three styles for each of two players. For 8093 the comparison gives player 1 and (8093 - 8089)
  // % 3 gives style 1; 8089 is player 0, style 0.
  if (id >= 8089 && id <= 8094)
    return text_or_empty(
        SERVICE(gamevar_services, pselect_get_style_name)(id >= 8092, (id - 8089) % 3));
  // The kinds run backwards against the ids: 12105 asks for kind 5 and 12110 for kind 0, the same
  // order as the wallet rows.
  if (id >= 12105 && id <= 12110)
    return text_or_empty(SERVICE(gamevar_services, ppv_get_current_profile_zells)(12110 - id));
  // An unlisted id gets this visible marker, while a listed one whose owner has no text gets an
  // empty string.
  return kUnformed;
}

// Points out at an array of texts and returns its length; an unlisted id leaves it null and
// returns 0. The casts only fit the signature: the number arrays are constant, so callers must not
// write through the pointer.
int rvGameVariables::GetStringCollection(int id, char*** out) {
  *out = nullptr;
  switch (id) {
    case 13300: return bank_1_list(out, 6, 5);
    case 13301: *out = const_cast<char**>(kRoundsToWinNumbers); return 4;
    case 13302: *out = const_cast<char**>(number_strings); return 100;
    case 13303:
    case 14300:
    case 14301: return bank_1_list(out, 11, 2);
    case 13304: return bank_1_list(out, 13, 4);
  }
  return 0;
}

// Returns the number of rows and sets the columns. Ids 8175 and 8176 are the wallets of players 0
// and 1, built here; any other id goes to the service.
int rvGameVariables::GetStringMatrixCollection(int id, char*** out, int& columns) {
  *out = nullptr;
  if (id == 8175 || id == 8176) {
    const s32 player = id - 8175;
    columns = 1;
    *out = wallet_matrix[player];
    // All six row pointers are set before the profile is tested, so the array holds valid strings
    // even when just one row is reported.
    for (s32 row = 0; row < WALLET_KINDS; ++row)
      wallet_matrix[player][row] = wallet_text[player][row];
    // Without a loaded profile the wallet is a single blank row rather than no rows.
    if (!SERVICE(gamevar_services, profile_is_loaded)(player)) {
      wallet_text[player][0][0] = '\0';
      return 1;
    }
    // Row 0 takes kind 5 and row 5 takes kind 0, since the kind is WALLET_KINDS - 1 - row.
    for (s32 row = 0; row < WALLET_KINDS; ++row)
      std::snprintf(wallet_text[player][row], sizeof wallet_text[player][row], "%d",
                    SERVICE(gamevar_services, profile_zell_count)(player, WALLET_KINDS - 1 - row));
    return WALLET_KINDS;
  }
  // The column count travels through an s32 and is copied back, so a change made by the service
  // reaches the caller.
  s32 cols = columns;
  const s32 rows = SERVICE(gamevar_services, fill_string_matrix)(id, out, cols);
  columns = cols;
  return rows;
}

// Works in three steps: find the count for the id, allocate and fill the pointer array, then turn
// the count into rows and a row width. An unlisted id returns 0 early with out cleared and per_row
// untouched.
int rvGameVariables::GetTextureCollection(int id, GMTextureInfo_t* out, unsigned& per_row) {
  *out = {};
  s32 count = 0;
  switch (id) {
    case 72: count = SERVICE(gamevar_services, inventory_count)(); break;
    case 8154: count = 44; break;
    case 8156:
    case 8157: count = 10; break;
    case 8160:
    case 8161: count = 12; break;
    case 8162:
    case 8163:
    case 12302: count = 7; break;
    case 8170: count = 2; break;
    case 8151:
    case 8152:
    case 8153:
    case 8158:
    case 8159:
    case 8169:
    case 8173:
    case 8174:
    case 12303: count = SERVICE(gamevar_services, texture_collection_count)(id); break;
    case 9300: count = SERVICE(gamevar_services, get_num_modeselect_portraits)(); break;
    default: return 0;
  }
  if (count > 0) {
    // Twice the count is allocated because each item has a second texture as well, such as the
    // alpha image that the menu portrait stores through gm_second_textures.
    out->textures = static_cast<RwTexture**>(
        hvMemCalloc(wave_heap, 2 * u32(count), sizeof(RwTexture*), 0, "SS-texture cache"));
    if (out->textures) {
      // The count has to be set before the fill, because a filler may check it:
      // get_modeselect_portrait_list returns at once when it is below 1. If the allocation fails,
      // it stays 0.
      out->count = count;
      if (id == 9300)
        SERVICE(gamevar_services, get_modeselect_portrait_list)(out);
      else if (id == 72)
        SERVICE(gamevar_services, create_inventory_image_list)(out);
      else
        SERVICE(gamevar_services, fill_texture_collection)(id, out);
    }
  }
  // Five inventory items give a width of (5 + 1) / 2 = 3 over two rows. Ids 8173 and 8174 report
  // at least one row even when empty, and the default leaves per_row as the caller had it.
  switch (id) {
    case 72:  // two rows
      per_row = unsigned((count + 1) / 2);
      return 2;
    case 8169:  // six a row
      per_row = 6;
      return rows_of(count, 6);
    case 8170: per_row = 2; return 1;
    case 8162:
    case 8163:
    case 12302: per_row = 1; return count;
    case 8173:
    case 8174: per_row = 1; return count > 0 ? count : 1;
    default: return count;
  }
}

// Releases the pointer array, not the textures it points to. Clearing the pointer and the count
// makes a second call on the same list do nothing.
void rvGameVariables::FreeTextureCollection(int, GMTextureInfo_t* list) {
  if (!list) return;
  if (list->textures) hvMemFree(list->textures);
  list->textures = nullptr;
  list->count = 0;
}

void rvGameVariables::SetIntArray(int id, int* values, int count) {
  // Every row reads the column (values[2]) and the row (values[3]).
  if (!values || count < 4) return;
  // The length test above guarantees four entries, so index 3 can be read.
  const s32 column = values[2], row = values[3];
  switch (id) {
    case 74: {
      // This must be the same width GetTextureCollection reports for id 72, or the cursor picks
      // the wrong item. With five items the width is 3, so column 1 of row 1 is item 1 + 1 * 3 =
      // 4.
      const s32 per_row = (SERVICE(gamevar_services, inventory_count)() + 1) / 2;
      SERVICE(gamevar_services, tarvel_set_current_inventory_item)(column + row * per_row);
      return;
    }
    // Six to a row: column 2 of row 3 is 2 + 6 * 3 = 20.
    case 8143: SERVICE(gamevar_services, vistry_set_current_selection)(column + 6 * row); return;
    case 8154: multi_profile_cursor_p1 = column + row; return;
    case 8155: multi_profile_cursor_p2 = column + row; return;
    case 8170: SERVICE(gamevar_services, set_current_soundtrack)(row); return;
  }
}

// The counterpart of SetIntArray for the soundtrack list: the current track goes into the row,
// where the setter reads it, and the column is 0. Other ids leave the array unchanged.
void rvGameVariables::GetIntArray(int id, int* values, int count) {
  if (id != 8170 || !values || count < 4) return;
  values[3] = SERVICE(gamevar_services, get_current_soundtrack)();
  values[2] = 0;
}

// ---- Pop-up texts -------------------------------------------------------------------------------

void set_popup_title_text(const char* text) {
  copy_limited(popup_title_text, sizeof popup_title_text, text);
}
void set_popup_message_text(const char* text) {
  copy_limited(popup_message_text, sizeof popup_message_text, text);
}
void set_popup_options_text(const char* text) {
  copy_limited(popup_options_text, sizeof popup_options_text, text);
}
// A type outside 0 to POPUP_TYPES - 1 becomes 0 instead of being refused, so the previous type is
// not kept.
void set_popup_type(s32 type) { popup_type = type >= 0 && type < POPUP_TYPES ? type : 0; }

s32 get_gameoption_exitwithsave() { return gameoption_exitwithsave; }
s32 get_multi_profile_cursor_p1() { return multi_profile_cursor_p1; }
s32 get_multi_profile_cursor_p2() { return multi_profile_cursor_p2; }
