// loading.h -- a fight's loading: the fight's top-level process p_gamelogic, which loads
// everything a fight needs and then runs as the round loop, and the load screen that shows a
// picture from a rotating list and a meter of the files loaded meanwhile. docs/loading.md gives
// the screen's layout and the order of the loading steps.
#pragma once

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"

// ---- Loading tables ----------------------------------------------------------------------------

// A loading picture: the art section that holds it and the art ids of its two halves, the left
// one 512 pixels wide and the right one beside it. A row whose left art id is LOADING_TABLE_END
// ends a table.
constexpr u32 LOADING_TABLE_END = 0xFFFFFFFFu;
constexpr u32 LOADING_NO_RIGHT_HALF = 0xFFFFFFFFu;
struct loading_table_row {
  addr32<rv_file_info> section;  // a member of the loading-pictures bundle
  u32 left;                      // art id of the left half; LOADING_TABLE_END ends the table
  u32 right;                     // art id of the right half; LOADING_NO_RIGHT_HALF for none
};
static_assert(sizeof(loading_table_row) == 12);

// The adventure's realms that have tables of their own; any other realm shows realm 1's.
constexpr s32 LOADING_REALM_FIRST = 1, LOADING_REALM_LAST = 8;

// The disc's loading data (the sample disc's library defines it): the bundle of the loading
// pictures, the common art of the screen (a language section: "FADEBOX", "LOADING_METER",
// "LOADING_LINE", "LOADING_IMAGE"), the fighting art (a language section of the game-art bundle)
// and the tables by kind of game.
struct loading_disc_data {
  rv_file_table* pictures_bundle;
  rv_file_info* common_art;
  rv_file_table* game_art_bundle;
  rv_file_info* fighting_art;
  const loading_table_row* fight;
  const loading_table_row* puzzle;
  const loading_table_row* board_game;
  const loading_table_row* realms[LOADING_REALM_LAST + 1];  // 1 to 8; 0 unused
};
extern const loading_disc_data loading_disc;

// The loading table of the current mode of play: the puzzle's in mode 6, the board game's in 9,
// the current realm's in 7 and 8, the fights' in every other mode.
const loading_table_row* get_loading_table();
// The number of files the meter expects: 11 in mode 7, 10 in mode 9, 30 otherwise.
f32 get_num_sections_to_load();

// ---- The load screen ----------------------------------------------------------------------------

constexpr s32 PID_LOAD_SCREEN = 0x203C;
constexpr s32 LOAD_SCREEN_OBJECT_ID = 0x2058;  // every picture of the screen
constexpr sec_slot_handle LOAD_SCREEN_SLOT = 0x50014;
constexpr s32 LOAD_METER_FULL = 91;         // pixels
constexpr s32 LOAD_SCREEN_CLOSE_TICKS = 6;  // after the loading-finished bit

// The load screen's process data: 32 bytes after the header.
struct load_screen_pdata {
  rvhdr hdr;
  s32 row;       // of the table: the picture shown
  f32 expected;  // files the meter expects
  s32 slot;      // art section slot of the pictures
  addr32<const loading_table_row> table;
  item meter;  // the meter picture, once made
  u32 unused[2];
};

// The meter's width in pixels for `loaded` files of `expected`: the integer part of
// 183 x min(1, loaded / expected) x 0.5, from 0 to LOAD_METER_FULL. No files expected: full.
s32 load_meter_width(s32 loaded, f32 expected);

// Puts the load screen up: the loading bit set and the finished bit cleared, the count of loaded
// files restarted, the screen's process started (pid 0x203C) on the next row of the mode's
// rotating counter, its pictures in `slot`. The caller then sleeps a tick, so that the screen
// draws once before loading begins. Without the process loading goes on without a screen (the
// loading bit is then cleared again).
void start_load_screen(s32 slot);
// The same for the other modes, with their slot for the pictures.
void display_load_meter(s32 slot);
// 1 while the load screen is up (the loading bit).
s32 is_load_meter_active();
// The screen's body: its pictures set up once, the meter filled each tick, and 6 ticks after the
// loading-finished bit the pictures deleted, the slot freed and the loading bit cleared. A
// screen whose meter cannot be made goes on without it.
f32 p_load_screen();

// ---- The fight's top-level process
// ---------------------------------------------------------------

constexpr s32 PID_DEMO_FIGHT_TIMER = 0x2070;
constexpr s32 ARENA_COUNT = 35;  // arena indices 0 to 34
constexpr sec_slot_handle FIGHTING_ART_SLOT = 0x10005;

// An arena forced by a mode for the next fight (0 to 34), taken once; -1 for none.
extern s32 force_bgnd_num;
// The round loop's winner of the last round; -1 for none. Every fight starts with 0.
extern s32 round_winner;

// The top-level process of jump mode 2 (every fight): the load screen up, the fight's art,
// fonts, arena, sound banks and fighters loaded, the fight initialised, then the round loop in
// the same process. A fight without an arena, or whose fighters could not be made, goes to the
// main menu instead, with a message.
f32 p_gamelogic();

// ---- What the fight's loading asks of the subsystems around it ----------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define GAMELOGIC_SERVICES(X)                                                                      \
  X(p_demo_fight_timer, rvproc_entry, fight, DEFAULT(p_idle),                                      \
    "the demonstration fight's timer; null: the demonstration runs untimed")                       \
  X(turn_camera_on, void(), fight, SKIP, "starts the fight camera")                                \
  X(trial_setup_fight, void(), adventure, SKIP, "a mission's set-up of its fight")                 \
  X(rv_chess_in_fight_setup, void(), boardgame, SKIP, "a capture fight's set-up")                  \
  X(adventure_realm, s32(), adventure, DEFAULT(LOADING_REALM_FIRST),                               \
    "the realm of the adventure (mode 7) or of its save data (mode 8)")                            \
  X(ladder_get_current_bgnd, s32(), frontend, DEFAULT(-1),                                         \
    "the arena of the ladder's current rung; -1: none")                                            \
  X(p_main_menu, rvproc_entry, frontend, STOP, "the main menu's top-level process")                \
  X(load_background, s32(s32 arena), arenas, DEFAULT(0),                                           \
    "loads the arena into the fight; 0 asks for the camera again")                                 \
  X(start_plyrs, void(), fight, DEFAULT(::start_plyrs), "makes and starts both fighters")          \
  X(game_init, void(), fight, SKIP, "the round loop's start of a fight")                           \
  X(get_pause_menu_ssh, s32(), frontend, DEFAULT(-1), "the pause menu's art slot; -1: none")       \
  X(get_pause_menu_name, const char*(), frontend, DEFAULT(nullptr),                                \
    "the pause menu's screen path; null: none to preload")                                         \
  X(p_game_loop, rvproc_entry, fight, DEFAULT(p_idle), "the round loop; null: the fight idles")
// clang-format on
SERVICE_TABLE(gamelogic_services, GAMELOGIC_SERVICES);

// Fills the entries of other tables that the fight's loading answers.
void loading_install();
