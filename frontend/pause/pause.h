// pause.h -- the pause menu that START opens over a fight, a puzzle or a board game (who may open
// it, its process that runs while the game is frozen, the art slot it loads into, what each of its
// exits does and the profiles saved after fights), and the move list that the pause menu shows:
// the pages built from the character script's move-list table, the button texts written for the
// player's buttons and facing, the style pictures and the page counter.
#pragma once

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"

struct rvpdata_plyr;
struct RwTexture;

// ---- The pause menu
// ------------------------------------------------------------------------------

constexpr s32 PAUSE_MENU_PRIORITY = 31;
constexpr const char* PAUSE_MENU_SCREEN = "pause_menu/pause_menu";
constexpr const char* ADVENTURE_PAUSE_SCREEN = "tarvel/popups/k_pause_menu";

// The pause menu's data: the port that paused, and whether the controllers were off then.
struct pause_menu_pdata {
  rvhdr hdr;
  s32 port;
  s32 controllers_off;
};

// The screen the pause menu opens: the adventure's own pop-up in the adventure mode, else
// PAUSE_MENU_SCREEN.
const char* get_pause_menu_name();
// Whether a START press by that player may open the pause menu: he plays a chosen fighter, no
// screen is open, no pause menu runs and, in the puzzle mode, the board is shown and the load
// meter is not.
bool pause_menu_may_open(const plyr_info_struct* presser);
// Opens the pause menu for the port: the process (pid PID_PAUSE_MENU, running while paused) with
// the port and the controllers-off bit; controllers on; the pause bit set. Refused, with a line
// on the report, where the memory scheme has no pause art slot. Non-zero when it opened.
s32 open_pause_menu(s32 port);
// START's handler continuation: opens the pause menu for the presser when pause_menu_may_open.
f32 p_pause_menu_switch();
// The pause menu's process: the screen, held open while the game stays paused, then the exit
// its items chose (target_game_mode): a resume, or a jump after the profiles were saved.
f32 p_pause_menu();
// What the pause menu does with a value of target_game_mode: the jump mode and entry, or a null
// entry to resume play.
struct pause_menu_exit {
  s32 jump_mode;
  rvproc_entry* entry;
};
pause_menu_exit pause_menu_exit_of(s32 target);

// ---- The move list
// -------------------------------------------------------------------------------

constexpr s32 PID_MOVELIST = 0x9008;
constexpr s32 MOVELIST_PRIORITY = 31;
constexpr s32 MOVELIST_PICTURE_ID = 0x9012;
constexpr s32 MOVELIST_PAGES = 4;  // the three styles, then the special moves
constexpr s32 MOVELIST_SPECIAL_PAGE = 3;
constexpr s32 MOVELIST_ROWS = 35;         // rows a page shows
constexpr s32 MOVELIST_BUTTON_TEXT = 48;  // bytes of a rewritten button text
constexpr const char* MOVELIST_SCREEN = "pause_movelist";
constexpr const char* MOVELIST_TABLE = "movelist";  // the character script's table
constexpr const char* MOVELIST_SPECIAL_PICTURE = "STYLE_SPECIAL";
constexpr u32 MOVELIST_SPECIAL_SLOT = 0x10005;

// A row of the character script's move-list table (20 bytes).
struct movelist_table_row {
  s32 page;  // 0 to 3
  addr32<const char> name;
  addr32<const char> extra;   // 0: none
  addr32<const char> button;  // the script's abstract button letters (movelist_charmap)
  s32 special_move;           // the special move a row of page 3 needs
};
static_assert(sizeof(movelist_table_row) == 20);

struct movelist_page {
  const char* rows[MOVELIST_ROWS][3];  // {move name, button text, extra text or " "}
  char buttons[MOVELIST_ROWS][MOVELIST_BUTTON_TEXT];
  item picture;  // the page's style picture, made by the list and destroyed with it
  s32 count;
};

// The move list's data, the open screen's shared data while it shows.
struct movelist_pdata {
  rvhdr hdr;  // vtbl_movelist
  plyr_info_struct* player;
  switch_map map;  // the player's port's map, his own buttons
  movelist_page pages[MOVELIST_PAGES];
  char counter[32];  // "%d / %d"
  s32 facing_left;   // 1 when he stands to the right of the opponent
  s32 page;
  s32 page_count;
};
extern const rv_vtbl vtbl_movelist;
void vdestroy_movelist(rvhdr* data);

// Client action 5032: a new move-list process for the player who paused, his pages built from
// his character's table with his buttons and facing; normal 2D items off while it lives.
void start_movelist();
// Sleeps while the open screen is the move list; otherwise ends, its data destroyed.
f32 p_loop_movelist();
// Fills the pages from the fighter's move-list table (the current page his style).
void init_movelist(movelist_pdata* list, rvpdata_plyr* fighter);
// Steps to the next page with rows (step 1 or -1, wrapping; 0 keeps the page if it has rows)
// and shows its picture alone.
void movelist_change_style(s32 step);
void movelist_change_move(s32 index);  // the counter: index + 1 (at most the rows) / the rows
s32 get_movelist_strings(char*** rows, s32& columns);
const char* movelist_get_counter();
const char* movelist_get_character_name();
// The registered move list, or null.
movelist_pdata* movelist_current();

// ---- What the pause menu asks of the modules above it -------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define PAUSE_SERVICES(X)                                                                          \
  X(style_picture, RwTexture*(rvpdata_plyr* fighter, s32 style), combat_looks, DEFAULT(nullptr),   \
    "the picture of a fighter's fighting style (0 to 2) for the move list; null: none")
// clang-format on
SERVICE_TABLE(pause_services, PAUSE_SERVICES);

// Fills the START handler's continuation, the pause slot and name for the fight's loading, the
// pause menu's data hook and the move list's actions and variables.
void pause_install();
