// screens.h -- the profile and card screens: the memory-card boot screen that shows what each
// card slot holds and serves the player's requests to format a card or recreate the game's file,
// with its time-out; the profile creation (name keyboard, icon, sigil and its confirmation, card
// choice); the profile view and delete screens with their cursor over the profiles of both cards;
// and the lookup of a card profile by its sigil that the select screen's profile load uses.
#pragma once

#include "frontend/client/client.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "saves/card/memcard.h"

// ---- Shared
// --------------------------------------------------------------------------------------
constexpr s32 SCREENS_ART_SLOT = 0x90046;   // the menus' art slot
constexpr s32 SCREEN_REFRESH_EVENT = 8119;  // the card screens read their values again
constexpr s32 SCREEN_STAGE_EVENT = 12201;   // the creation screen shows its new stage
constexpr s32 NAME_CHANGED_EVENT = 12200;   // a key changed the typed name
constexpr s32 CODE_STATE_EVENT = 8106;      // a player's sigil entry changed
constexpr s32 QUIT_QUESTION_EVENT = 8163;   // opens the quit question
constexpr s32 QUIT_QUESTION_CLOSE_EVENT = 8107;
constexpr s32 PROFILE_LIST_EVENT = 8164;  // the sigil lookup's list changed
constexpr s32 BOOT_SCREEN_CLOSE_EVENT = 8126;
constexpr s32 SOUND_REFUSED = 6824;
constexpr s32 SOUND_ACCEPTED = 6821;

// The profile icons: row 0 the empty slot's, rows 1 to 24 the numbered ones; the small picture
// for lists, the large one for the view screen's carousel.
constexpr s32 PROFILE_ICONS = 25;
struct profile_icon_row {
  char small[16];
  char large[16];
};
extern const profile_icon_row ppwls_icon[PROFILE_ICONS];
// The creation screen's icon choice: the 25 large icons by row, a texture collection.
constexpr s32 PROFILE_ICON_COLLECTION = 12303;
// The icon row's picture (large or small) from an art slot; row outside 0..24 reads as row 0.
RwTexture* profile_icon_texture(s32 icon, bool large, s32 slot);

constexpr s32 NAME_CHARS = 10;
constexpr s32 PROFILE_NAME_TEXT = NAME_CHARS + 1;
// Copies a card profile's name into a buffer of `bytes`: at most 10 characters, always ended.
void copy_profile_name(char* destination, u32 bytes, const char* name);

// ---- The memory-card screens ------------------------------------------------------------------
inline constexpr char MC_MAIN_SCREEN[] = "common/memory_card/mc_main";
constexpr s32 MEMCARD_FILE_BLOCKS = 58;
constexpr s32 PPWLS_TIMEOUT_PID = 0x3008;
constexpr s32 PPWLS_TIMEOUT_PRIORITY = 35;
constexpr s32 PPWLS_TIMEOUT_TICKS = 600;
constexpr s32 SPACE_TEXT_BYTES = 40;

extern s32 wls_device_cursor;      // the left pane shows this device, the right device + 1
extern s32 format_or_recreate[2];  // one request per device
extern s32 ppwls_input_done;       // the player confirmed, or the time-out ran out
extern s32 sal_cursor;             // the save-location cursor of the creation's card stage
extern char space_text[2][SPACE_TEXT_BYTES];
extern s32 boot_space_check_done;  // the no-cards question was asked since power-on

// The pane's slot name (the card name is always empty); "" outside the devices.
const char* get_storage_device_name(s32 side);
s32 get_left_storage_device_status();
s32 get_right_storage_device_display_status();
// "%d %s" of the blocks still missing and general text 30 (one) or 31; a pane whose device is
// outside 0..1 keeps its text.
const char* get_storage_device_space_needed(s32 side);
// The seven card-image profile names of the pane's card; 0 rows outside the devices.
s32 get_mcard_text_matrix(s32 side, char*** out);
// The small icons of the seven profiles of the pane's card into `textures` (7 entries).
void create_mc_icon_list(s32 side, RwTexture** textures);
s32 get_storage_device_name_list(char*** out);  // both slots' names
void set_memcard_cursor_for(s32 step);
void add_to_wls_left_cursor(s32 step);
void set_wls_left_cursor(s32 value);
void set_sal_cursor(s32 value);
s32 get_wls_left_cursor();
void format_or_recreate_left_device();
void format_or_recreate_right_device();
void reset_format_or_recreate_flags();
// Serves the requests: a device in state 7, 6, 9, 11 or 2 is repaired, others only refreshed.
void check_format_or_recreate();
void format_or_recreate_a_device(s32 device);
void reset_ppwls_timeout();
void set_ppwls_input_done();
f32 p_reset_ppwls_timeout();
// Once per power-on, with no card in either slot: message 25, asked again while the player
// chooses retry (the slots polled before each).
void boot_space_check();
// The boot screen: the menus' first process at power-on, then the screen's own.
f32 p_player_profile_boot_screen_entry_point();
f32 p_player_profile_whats_loaded_screen();

// ---- Profile creation
// ----------------------------------------------------------------------------
inline constexpr char PP_CREATE_SCREEN[] = "common/player_profile/pp_create_profile";
constexpr s32 SIGIL_SYMBOLS = 6;
constexpr s32 KEYBOARD_KEYS = 39;
constexpr s32 KEY_DELETE = 37;
constexpr s32 KEY_END = 38;
constexpr s32 SIGIL_TRIES = 3;

struct pne_key {
  const char* name;
  char character;
};
extern const pne_key pne_alpha_data_table[KEYBOARD_KEYS];

extern s32 pprofile_player, pprofile_pad;
extern char player_name[NAME_CHARS + 1];
extern s32 pne_char_position;
extern s32 first_button_press;
extern s32 name_entry_done;
extern u8 player_icon;
extern u8 player_sigil[SIGIL_SYMBOLS], player_confirm_sigil[SIGIL_SYMBOLS];
extern s32 player_sigil_current_digit, player_confirm_sigil_current_digit;
extern s32 button_answer;
extern s32 select_location_done;

void pp_name_entry_proces_char_entry(const char* key);
const char* get_current_create_a_profile_name();
s32 pne_is_name_already_used();
void ppc_set_button_answer(s32 answer);
void ppc_set_current_icon_selection(s32 icon);
s32 ppc_get_code_state();
void ppc_transition_pause(s32 on);
// The first "PLAYER n" (n up to 99) no free card profile carries, filled with "_" to ten
// characters; the position out is its length before the filling.
void pne_set_players_name_to_default(char name[NAME_CHARS + 1], s32* position);
// 1 when a card profile of that name (typed positions only) exists that no player has loaded.
s32 does_name_already_exist(const char* name);
// One pass of the sigil entry on the pad: a new press of START clears it, else the first sigil
// button newly pressed adds its symbol. 1 when something changed.
s32 take_sigil_press(s32 pad, u8 sigil[SIGIL_SYMBOLS], s32* count);
// The card stage's accept on `device`: 1 when the profile was written, 0 when refused (sound
// 6824 or nothing), -1 when the name is in use (the name reset), -2 when the card had no free
// slot against its count.
s32 create_profile_on_device(s32 device);
f32 p_create_profile();
// The screen's stages from the name on, in the creating player's process: returns when the
// player leaves (the quit question, or done).
void run_create_profile_stages();

// ---- Profile view, delete and lookup
// ---------------------------------------------------------------
inline constexpr char PP_VIEW_SCREEN[] = "common/player_profile/pp_view_profile";
inline constexpr char PP_DELETE_SCREEN[] = "common/player_profile/pp_delete_profile";
constexpr s32 CAROUSEL_ICONS = 7;
constexpr s32 MULTI_PROFILE_NAMES = 14;

struct profile_cursor {
  s32 pos_device, pos_slot;  // -1 for none
  s32 count, index;
  s32 poll;
};
extern profile_cursor pv_cursor;

// Steps through the card profile slots: device 0 slots 0..6, device 1 slots 0..6, round again.
void profile_walk_forward(s32* device, s32* slot);
void profile_walk_backward(s32* device, s32* slot);
// The next used slot forward (or backward) from (device, slot), not counting it; 0 when none.
s32 find_next_used_profile(s32* device, s32* slot, bool forward);
void pv_recalculate_profiles_and_position(s32* device, s32* slot, s32* count, s32* index);
void ppv_update_profile_cursor(s32 step);
const char* ppv_get_current_profile_name();
const char* ppv_get_current_profile_zells(s32 kind);
const char* ppv_get_current_profile_arcade_finishes();
s32 get_current_profile_stats(char*** out);
// The carousel's seven places round the cursor's profile (entry 3): up to three profiles before
// and after it in walk order; -1 where there is none.
void ppv_carousel_places(s32 devices[CAROUSEL_ICONS], s32 slots[CAROUSEL_ICONS]);
// Their large icons.
void ppv_view_profile_icon_list(RwTexture** textures);
f32 p_view_profile();
f32 p_delete_profile();
// The delete screen's accept: the erase question, then the erase unless a card came or went
// meanwhile or the slot is no longer used; the profiles recounted. 1 when erased.
s32 delete_profile_at_cursor();

// A card profile a player may load by that sigil: used, not loaded, the same six symbols.
bool profile_matches_sigil(s32 device, s32 slot, const u8* sigil);
s32 count_profiles_with_sigil(const u8* sigil);
s32 ppl_get_multi_profile_count(s32 player);
s32 ppl_get_multi_profile_names(s32 player, char*** out);
void ppl_get_multi_profile_icons(const u8* sigil, RwTexture** textures, s32 count);
// The n-th (1-based) profile with that sigil in walk order: 1 and its place, else 0 (device -1).
s32 move_to_profile(s32 n, const u8* sigil, s32* device, s32* slot);
// Scan statuses.
constexpr s32 SCAN_NONE = 1;
constexpr s32 SCAN_FOUND = 2;
constexpr s32 SCAN_BACK = 3;
// Finds the card profile for that sigil for `player`; with several, the player picks one from the
// select screen's list. The profile chosen (its in-use word set) or null.
player_profile* scan_storage_for_code(s32* status, s32 player, const u8* sigil, s32* device,
                                      s32* slot);

// ---- Services ----------------------------------------------------------------------------------
// What these screens ask of the select screen's sigil entry, not built yet. X(entry, type,
// provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define SCREENS_SERVICES(X)                                                                        \
  X(entered_sigil, const u8*(s32 player), frontend, DEFAULT(nullptr),                              \
    "the sigil the player's entry process on the select screen holds; null when it does not run")
// clang-format on
SERVICE_TABLE(screens_services, SCREENS_SERVICES);

// Fills the game variables, actions and mode entries these screens answer.
void screens_install();
