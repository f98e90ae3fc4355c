// menus.h -- the main menu, the hub of the front end: the process that owns the mode-select
// screen (what it resets on entry, the fighter portrait it shows, the wait for a choice, the
// choice turned into a mode of play and a jump, the idle return to attract mode), the controller
// watcher, the menu's game variables, and the table through which the modes it starts are reached.
#pragma once

#include "frontend/client/client.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"

// ---- The menu's state
// ----------------------------------------------------------------------------

// Frames without a button press before the menu returns to attract mode (60 s at 60 Hz).
constexpr s32 MAIN_MENU_TIMEOUT = 3600;
extern s32 main_menu_timeout_ticks;  // frames left
extern s32 do_main_menu_timeout;     // 1 while the time-out counts
// A menu sub-mode word, 0 to 3 (set_menu_mode); -1 once the select screens reset it.
extern s32 menu_mode_net;

// The menu's art slot: the mode-select screen's sets and the portrait section.
constexpr sec_slot_handle MENU_ART_SLOT = 0x90046;
constexpr const char* MAIN_MENU_SCREEN = "common/main_menu/m_mode_select";
constexpr s32 PID_CONTROLLER_WATCHER = 0x902F;
constexpr s32 CONTROLLER_WATCHER_PRIORITY = 31;
// Screen events the menu fires: a controller came or went; a disc error was shown (broadcast).
constexpr s32 EVENT_CONTROLLER_COUNT_CHANGED = 8173;
constexpr s32 EVENT_DISC_ERROR_SHOWN = 9202;

// ---- Portraits
// -----------------------------------------------------------------------------------

// A row of the portrait table: the section that holds the picture, and the character it shows
// (low 16 bits the character id, PORTRAIT_ALTERNATE for the alternate costume's picture).
struct portrait_row {
  const char* section;
  u32 character;
};
constexpr s32 PORTRAIT_ROWS = 52;  // 26 characters, then their alternate costumes in that order
constexpr u32 PORTRAIT_ALTERNATE = 1u << 16;
constexpr s32 PORTRAIT_DRAWS = 120;  // rows drawn at random before row 0 is taken
extern const portrait_row portrait_list[PORTRAIT_ROWS];
// The row of the menu's portrait: up to 120 draws of randu0(52), the first whose character is
// not locked in its costume; row 0 when every draw was locked.
s32 choose_main_menu_portrait();

// ---- Choices
// -------------------------------------------------------------------------------------

// What the menu does with a value of target_game_mode: the mode of play it sets (-1 leaves it),
// the jump mode, the mode's entry (attract mode for values outside the table) and whether the
// profile follows the choosing pad (player 1's profile moved to player 2 when player 2 chose).
struct main_menu_choice {
  s32 mode_of_play;
  s32 jump_mode;
  rvproc_entry* entry;
  bool profile_move;
};
main_menu_choice main_menu_choice_of(s32 target);
// Acts on a choice: its extra steps, then gamelogic_jump. A mode whose entry is not built yet is
// reported on one line and the menu opens again.
void main_menu_dispatch(s32 target);

// ---- Processes
// -----------------------------------------------------------------------------------

// The top-level process of the menu (jump mode 6): the entry's resets, the portrait, the watcher,
// the mode-select screen; then a frame at a time, the choice, the idle time-out and the
// disc-error event. Leaves only by gamelogic_jump.
f32 p_main_menu();
// Pid 0x902F: fires event 8173 whenever the number of connected controllers changes.
f32 p_controller_watcher();
// What a choice whose mode is not built yet starts: one line saying so, then the menu again.
f32 p_mode_not_built();

// ---- Game variables
// ------------------------------------------------------------------------------

// Stores the menu sub-mode when it is 3 or less; larger values are ignored.
void set_menu_mode(s32 mode);
// The name a player's menus show: his profile's when it is loaded, else "player 1" or "player 2"
// from the permanent texts (0x10002, 0x10003).
const char* get_p1_player_name();
const char* get_p2_player_name();

// ---- Video settings
// ------------------------------------------------------------------------------
constexpr s32 VIDEO_BRIGHTNESS_MAX = 100;
constexpr s32 VIDEO_BRIGHTNESS_DEFAULT = 50;
s32 get_brightness_value();
s32 get_contrast_value();
s32 get_gamma_value();
s32 get_color_red_value();
s32 get_color_green_value();
s32 get_color_blue_value();
// A brightness b within 0..100 becomes b + 5 (value - b), kept within 0..100, and is applied.
void adjust_brightness(s32 value);
void reset_video_defaults();  // brightness 50, applied
void push_video_settings();   // applies the stored brightness
// One step of the picture: 0 left, 1 right, 2 up, 3 down; other values do nothing.
void adjust_screen_position(s32 direction);
void adjust_screen_reset();  // the picture back to the centre

// The game options keep the settings as the screen found them (begin); on leaving (end) they are
// saved to the card with the exit-with-save choice, else put back and the brightness re-applied.
void game_options_begin();
void game_options_end(s32 exit_with_save);

// ---- Controller configuration
// ----------------------------------------------------------------------
// Cells 0 to 5 remap the actions of the rows of button_checklist, cell 6 switches the rumble, cell
// 7 puts the default buttons back.
constexpr s32 CCONFIG_BUTTONS = 7;
constexpr s32 CCONFIG_CELL_RUMBLE = 6;
constexpr s32 CCONFIG_CELL_DEFAULTS = 7;
constexpr s32 CCONFIG_RUMBLE_ON_SOUND = 6973;
constexpr s32 EVENT_BUTTON_ASSIGNED = 8108;  // + player, param the player
extern const s32 button_checklist[CCONFIG_BUTTONS];
// The button picture (0 A, 1 X, 2 B, 3 Y, 4 R, 5 Z, 6 L) of the button driving each default row.
extern const s32 controller_image_offset_tbl[16];
struct cconfig_player {
  s32 last_button;   // 1..7: the checklist index of the last press, plus one
  s32 current_cell;  // 0..7
  s32 save_on_exit;
};
extern cconfig_player cconfig_state[2];
extern s32 cconfig_control_state[2];  // 1 while a player's side of the screen takes presses
extern s32 cconfig_shown_rumble[2];   // the rumble state the screen last showed
void cconfig_reset();
// A press of a default row on the player's current cell: swaps buttons, switches the rumble or
// puts the defaults back; fires 8108 + player.
void cconfig_assign_button(s32 player, s32 row);
s32 controller_get_texture_index_for_button(s32 player, s32 cell);
s32 controller_get_player_last_button(s32 player);
void cconfig_set_current_cell(s32 player, s32 value);  // the cell is value - 1
void controller_setup_save_to_profile(s32 player, s32 save);
void controller_setup_p1_state(s32 on);
void controller_setup_p2_state(s32 on);

// ---- The soundtrack player
// -------------------------------------------------------------------------
constexpr s32 SOUNDTRACK_TRACKS = 21;
constexpr s32 SOUNDTRACK_MAX = 24;
extern const s32 track_list[SOUNDTRACK_TRACKS];  // sound ids 6991..7011
struct soundtrack_track {
  s32 sound;
  const char* composer;
  const char* description;
};
struct soundtrack_state {
  soundtrack_track tracks[SOUNDTRACK_MAX];
  const char* titles[SOUNDTRACK_MAX][2];  // the title list's rows: {number, title}
  s32 count;
  s32 current;
};
extern soundtrack_state* soundtrack_current;  // the open player's state, or null
// The unlocked tracks (bit t of the mask: track t) in order, with their texts.
void soundtrack_build(soundtrack_state* state, u32 unlock_mask);
s32 get_current_soundtrack();
void set_current_soundtrack(s32 track);
const char* get_soundtrack_text(s32 which);  // 0 title, 1 composer, 2 description
s32 get_soundtrack_title_list(char*** matrix, s32& columns);
void play_current_soundtrack();

// ---- The option screens' processes
// -----------------------------------------------------------------
constexpr const char* OPTIONS_SCREEN = "common/options/op_options";
constexpr const char* CONTROLLER_CONFIG_SCREEN = "common/options/op_controllerconfig";
constexpr const char* SOUNDTRACK_SCREEN = "common/music_select/music_select";
constexpr s32 OPTIONS_REPEAT_TIME = 6;  // frames between repeats of a held button
constexpr s32 OPTIONS_SOUND = 7178;     // plays while the options are open
constexpr s32 PID_VERSION_CODE = 0x20A1;
constexpr s32 VERSION_CODE_PRIORITY = 31;
constexpr s32 VERSION_CODE_FRAMES = 360;  // the pair held six seconds
constexpr s32 VERSION_TEXT_X = 520, VERSION_TEXT_Y = 30;
constexpr s32 SOUNDTRACK_BANK_SET = 9;
extern const char rvy_version_string[];

// The options screen (jump mode 6): the settings kept as the screen found them, the version code
// running, the screen's sound; on leaving the settings saved or put back, then the main menu.
f32 p_game_options();
// Pid 0x20A1: counts the frames RLT and L1 are held together on pad 0 (released, back to 0); at
// 360 the version text shows at (520, 30), drawn while normal 2D items are off too.
f32 p_version_code();
bool version_text_shown();
// The controller configuration: both players unbound, their temporary maps from their profiles,
// each frame the first new press of a checklist button on each taking player's pad assigned to
// his cell; on leaving the profiles marked for it saved and the default maps back on both ports.
f32 p_controller_config();
void cconfig_poll_presses();
void cconfig_leave();
// The seven button pictures of collection 8159 from the menu's art slot; how many were put in.
s32 cconfig_get_button_textures(GMTextureInfo_t* info);
// The soundtrack player: the unlocked tracks of gp_data listed with their texts, the screen's
// data while it is open, bank set 9 loaded; then the main menu.
f32 p_soundtrack();
// Fills the three processes' menu entries and answers the option screens' ids of the bank's
// shared entries (matrix 8178, collection 8159, the rumble text), passing the other ids on to
// the entries installed before.
void option_screens_install();

// ---- The modes the menu starts, and the steps of subsystems not built yet
// ------------------------ X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h. A null mode entry starts p_mode_not_built.
// clang-format off
#define MENU_SERVICES(X)                                                                           \
  /* ---- Mode entries ---- */                                                                     \
  X(p_tarvel_mode, rvproc_entry, adventure, DEFAULT(p_mode_not_built), "the adventure mode")               \
  X(p_pselect, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the fighters' select screen")           \
  X(p_bg_pselect, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the board game's team select")       \
  X(p_pz_pselect, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the puzzle mode's select")           \
  X(p_controller_config, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the controller set-up")       \
  X(p_game_options, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the game options")                 \
  X(p_vistry, rvproc_entry, saves, DEFAULT(p_mode_not_built), "the gallery")                               \
  X(p_ossary_mode, rvproc_entry, saves, DEFAULT(p_mode_not_built), "the vault")                            \
  X(p_create_profile, rvproc_entry, saves, DEFAULT(p_mode_not_built), "the profile creation")              \
  X(p_view_profile, rvproc_entry, saves, DEFAULT(p_mode_not_built), "the profile view")                    \
  X(p_delete_profile, rvproc_entry, saves, DEFAULT(p_mode_not_built), "the profile deletion")              \
  X(p_soundtrack, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the soundtrack player")              \
  X(p_credits_screen, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the credits")                    \
  X(p_puzzle_fighter, rvproc_entry, puzzle, DEFAULT(p_mode_not_built), "the puzzle fight")                \
  /* ---- Steps ---- */                                                                            \
  X(one_player_ladder_init, void(), frontend, SKIP, "the one-player ladder back to its start")     \
  X(clear_region_buffer, void(), adventure, SKIP, "empties the adventure's region buffer")         \
  X(load_tvd_buffer_from_memcard, void(), adventure, SKIP,                                         \
    "reads the adventure's region buffer from the card")                                           \
  X(turn_camera_on, void(), fight, SKIP, "starts the fight camera")                              \
  /* ---- Endings and credits ---- */                                                              \
  X(bio_text_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the biographies' bundle")    \
  X(endings_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the endings' bundle")         \
  X(start_text_window, void(const char* text, s32 ticks), adventure, SKIP,                         \
    "shows an ending's text in the text window (its process 0x9002) for ticks")                    \
  X(load_puzzle_champion_screen, void(), puzzle, SKIP, "the puzzle champion before the credits")
// clang-format on
SERVICE_TABLE(menu_services, MENU_SERVICES);

// Fills the fight loading's way back to the menu (p_main_menu) and the game variables the menu
// answers (the portrait collection, the players' names, the online account texts).
void menus_install();
