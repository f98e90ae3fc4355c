// choices.cpp -- what the select screens offer besides the characters: the arena choice of the
// modes that allow one, and the profile-code entry, where a player types a profile's six-symbol
// sigil on his pad to load it onto the select screen.

#include <cstring>

#include "arenas/bgnd/bgnd.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "frontend/client/client.h"
#include "frontend/pselect/pselect.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/art/art.h"
#include "saves/card/memcard.h"

// ---- The arena choice
// ----------------------------------------------------------------------------

const pselect_bgnd_row pselect_bgnd_tbl[22] = {
    {0, "BGS_A0", 6},   {19, "BGS_A19", 7}, {18, "BGS_A18", 7}, {21, "BGS_A21", 1},
    {17, "BGS_A17", 6}, {14, "BGS_A14", 2}, {8, "BGS_A8", 3},   {6, "BGS_A6", 1},
    {12, "BGS_A12", 3}, {2, "BGS_A2", 3},   {13, "BGS_A13", 3}, {5, "BGS_A5", 2},
    {9, "BGS_A9", 4},   {1, "BGS_A1", 0},   {16, "BGS_A16", 0}, {20, "BGS_A20", 1},
    {3, "BGS_A3", 1},   {7, "BGS_A7", 1},   {10, "BGS_A10", 1}, {11, "BGS_A11", 0},
    {4, "BGS_A4", 1},   {15, "BGS_A15", 1},
};
// Every row of this table and the next has 0 in its last column, so the three feature queries
// answer 0 for the team and puzzle modes.
const pselect_bgnd_row bg_pselect_bgnd_table[5] = {
    {20, "BGS_A20", 0}, {16, "BGS_A16", 0}, {3, "BGS_A3", 0}, {1, "BGS_A1", 0}, {11, "BGS_A11", 0},
};
const pselect_bgnd_row pz_pselect_bgnd_table[6] = {
    {0, "PZ_BG_A0", 0}, {9, "PZ_BG_A9", 0},   {19, "PZ_BG_A19", 0},
    {8, "PZ_BG_A8", 0}, {21, "PZ_BG_A21", 0}, {18, "PZ_BG_A18", 0},
};

// A row of the current mode's table, not an arena number: in the fighting table row 1 is arena 19.
// The arena number itself goes into force_bgnd_num.
s32 pselect_arena_cursor = 0;
s32 f_arena_select_active = 0;

namespace {

constexpr s32 EVENT_ARENA_CURSOR = 8120;
constexpr u32 FEATURE_DEATHTRAP = 1, FEATURE_LEVEL_TRANSITION = 2, FEATURE_WEAPON = 4;

// Tests one bit of the cursor row's features. Arena 0 has 6 in the fighting table, so it answers 0
// for the deathtrap (6 & 1) and 1 for the level transition (6 & 2) and the weapon (6 & 4). A
// cursor outside the current table gives 0.
s32 feature_of_cursor(u32 bit) {
  const pselect_bgnd_row* table = pselect_bgnd_table();
  if (!table || pselect_arena_cursor < 0 || pselect_arena_cursor >= get_num_selectable_bgnds())
    return 0;
  return (table[pselect_arena_cursor].features & bit) != 0 ? 1 : 0;
}

}  // namespace

const pselect_bgnd_row* pselect_bgnd_table() {
  switch (pselect_mode) {
    case PSELECT_FIGHTING: return pselect_bgnd_tbl;
    case PSELECT_TEAM: return bg_pselect_bgnd_table;
    case PSELECT_PUZZLE: return pz_pselect_bgnd_table;
    default: return nullptr;
  }
}

// These counts are written by hand and bound every walk over the tables, so a row added to or
// taken from a table must be matched here.
s32 get_num_selectable_bgnds() {
  switch (pselect_mode) {
    case PSELECT_FIGHTING: return 22;
    case PSELECT_TEAM: return 5;
    case PSELECT_PUZZLE: return 6;
    default: return 0;
  }
}

// Puzzle mode offers the choice only when both players have a non-zero control state; of the other
// modes only arcade goes without it.
s32 pselect_background_select_available() {
  const s32 mode = rv_mode_of_play();
  if (mode == MODE_OF_PLAY_PUZZLE)
    return g_game_info.players[0].control_state != 0 && g_game_info.players[1].control_state != 0;
  return mode != MODE_OF_PLAY_ARCADE;
}

void pselect_init_arena_select() {
  // Set before the call below, because pselect_set_arena does nothing while this is 0. An arena
  // already forced is kept, and so is the cursor.
  f_arena_select_active = 1;
  if (force_bgnd_num < 0) pselect_set_arena(0);
  fire_screen_forge_event(EVENT_ARENA_CURSOR, 0);
}

// Moves the cursor to a row and forces its arena, passing over locked ones. A cell of -1 clears
// the forced arena and leaves the cursor where it was; any other cell outside the table becomes 0.
void pselect_set_arena(s32 cell) {
  const pselect_bgnd_row* table = pselect_bgnd_table();
  const s32 rows = get_num_selectable_bgnds();
  if (!f_arena_select_active || !table || rows <= 0) return;
  if (cell == -1) {
    force_bgnd_num = -1;
    return;
  }
  if (cell < 0 || cell >= rows) cell = 0;
  // Locked rows are skipped in the direction the cursor was moving. Going from row 0 to the last
  // row counts as a step back: in the fighting table, if row 21 is locked, row 20 is tried next.
  const s32 direction =
      cell < pselect_arena_cursor || (cell == rows - 1 && pselect_arena_cursor == 0) ? -1 : 1;
  pselect_arena_cursor = cell;
  // The board game takes the row asked for even when its arena is locked.
  const bool any_arena = rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME;
  // A turn per row at most: with every arena of the table locked the choice is a random one.
  for (s32 tries = 0;; ++tries) {
    force_bgnd_num = table[pselect_arena_cursor].arena;
    if (any_arena || !is_bgnd_locked(force_bgnd_num)) break;
    if (tries == rows - 1) {
      force_bgnd_num = -1;
      pselect_arena_cursor = cell;
      break;
    }
    // Adding rows keeps the remainder from going negative: from row 0 backwards, (0 - 1 + 22) % 22
    // is 21.
    pselect_arena_cursor = (pselect_arena_cursor + direction + rows) % rows;
  }
  // Sent only when the cursor ended on another row than the one asked for.
  if (pselect_arena_cursor != cell) fire_screen_forge_event(EVENT_ARENA_CURSOR, 0);
}

void pselect_bgnd_select_done() { f_arena_select_active = 0; }

// Looks up the forced arena, not the cursor. 0 means either the first row or no match, as when
// force_bgnd_num is -1.
s32 pselect_get_arena_index() {
  const pselect_bgnd_row* table = pselect_bgnd_table();
  for (s32 row = 0; table && row < get_num_selectable_bgnds(); ++row)
    if (table[row].arena == force_bgnd_num) return row;
  return 0;
}

// Goes by the cursor, so it still names a row when force_bgnd_num is -1. Null means no valid row,
// an empty text a row whose string was not found.
const char* pselect_get_arena_name() {
  const pselect_bgnd_row* table = pselect_bgnd_table();
  const s32 rows = get_num_selectable_bgnds();
  if (!table || pselect_arena_cursor < 0 || pselect_arena_cursor >= rows) return nullptr;
  const s32 arena = table[pselect_arena_cursor].arena;
  const char* name = get_string_by_id(0x10000u + global_background_data[arena].name_string);
  return name ? name : "";
}

s32 pselect_bgnd_has_deathtrap() { return feature_of_cursor(FEATURE_DEATHTRAP); }
s32 pselect_bgnd_has_level_transition() { return feature_of_cursor(FEATURE_LEVEL_TRANSITION); }
s32 pselect_bgnd_has_weapon() { return feature_of_cursor(FEATURE_WEAPON); }

void fill_background_select_textures(GMTextureInfo_t* info) {
  const pselect_bgnd_row* table = pselect_bgnd_table();
  if (!table || !info || !info->textures) return;
  RwTexture** alpha = gm_second_textures(info);
  const s32 rows = get_num_selectable_bgnds();
  // Bounded by the table and by the room in info; both texture arrays use the table's row as
  // index.
  for (s32 row = 0; row < rows && row < info->count; ++row) {
    info->textures[row] = load_named_tga_from_slot(PSELECT_ART_SLOT, table[row].picture);
    alpha[row] = load_named_alpha_texture_from_slot(PSELECT_ART_SLOT, table[row].picture);
  }
}

// ---- The profile-code entry
// ----------------------------------------------------------------------

namespace {

struct code_entry_pdata {
  rvhdr hdr;
  // count is both the number of symbols typed and the index where the next one goes.
  s32 player, port, count;
  u8 symbols[PROFILE_CODE_SYMBOLS];
  s32 saved_control_state;
};

constexpr s32 EVENT_CODE_CHANGED = 8106;
constexpr s32 EVENT_CODE_ABANDONED = 8132;  // + player
constexpr s32 GAME_STATE_CODE_ENTRY = 27;
constexpr s32 ROW_CONFIRM = 2, ROW_BACK = 6;

// Each player's entry has its own pid, PID_CODE_ENTRY plus 0 or 1, so both can type at once.
code_entry_pdata* running_entry(s32 player) {
  rvproc* proc = find_rvproc_pid(PID_CODE_ENTRY + player);
  rvhdr* data = proc ? pdata_of_proc(proc) : nullptr;
  return data ? reinterpret_cast<code_entry_pdata*>(data) : nullptr;
}

plyr_info_struct* port_owner(s32 port) {
  return port >= 0 && port < PORT_COUNT ? g_game_info.ports[port].owner.get() : nullptr;
}

}  // namespace

void pselect_start_code_entry(s32 player, s32 port) {
  if (player < 0 || player > 1 || port < 0 || port >= PORT_COUNT) return;
  destroy_rvprocs_pid(PID_CODE_ENTRY + player);
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_bigstack(PID_CODE_ENTRY + player, 31, p_enter_profile_code,
                                       sizeof(code_entry_pdata), &data))
    return;
  eat_switch_edge(port, ROW_CONFIRM);
  eat_switch_edge(port, ROW_BACK);
  push_game_state(GAME_STATE_CODE_ENTRY);
  // p_enter_profile_code reads these fields when it first runs, so they must be filled before this
  // function gives up control.
  auto* entry = reinterpret_cast<code_entry_pdata*>(data);
  entry->player = player;
  entry->port = port;
  entry->count = 0;
  std::memset(entry->symbols, 0, sizeof entry->symbols);
  plyr_info_struct* owner = port_owner(port);
  // Kept so that p_enter_profile_code can put it back when the entry ends.
  entry->saved_control_state = owner ? owner->control_state : 0;
  if (owner) owner->control_state = PLYR_CONTROL_JOINED;
  profile_code_state[player] = 0;
}

// Polls the port once a tick until the code is full, then loads the profile. profile_code_state
// first carries the number of symbols typed, then the outcome of the load.
f32 p_enter_profile_code() {
  auto* entry = reinterpret_cast<code_entry_pdata*>(apdata);
  const s32 player = entry->player;
  while (entry->count < PROFILE_CODE_SYMBOLS) {
    for (const pne_sigil_button& button : pne_sigil_data_table) {
      if (!check_switch_edge(entry->port, button.row)) continue;
      entry->symbols[entry->count++] = button.symbol;
      profile_code_state[player] = entry->count;
      fire_screen_forge_event(EVENT_CODE_CHANGED, player + 1);
      // At most one symbol is taken per tick, which also keeps count from passing the end of
      // symbols.
      break;
    }
    // Checked after the symbols and before the loop's condition, so START pressed in the same tick
    // as the last symbol still clears the code and typing goes on.
    if (check_switch_edge(entry->port, ROW_START)) {
      std::memset(entry->symbols, 0, sizeof entry->symbols);
      entry->count = 0;
      profile_code_state[player] = 0;
      fire_screen_forge_event(EVENT_CODE_ABANDONED + player, player + 1);
    }
    rvproc_sleep(1);
    entry = reinterpret_cast<code_entry_pdata*>(apdata);
  }
  // load_profile gets a copy on the stack, and the entry's data is fetched afresh after the call.
  u8 symbols[PROFILE_CODE_SYMBOLS];
  std::memcpy(symbols, entry->symbols, sizeof symbols);
  const s32 result = load_profile(player, symbols, nullptr);
  entry = reinterpret_cast<code_entry_pdata*>(apdata);
  const s32 state = result == PROFILE_LOAD_DONE        ? PROFILE_CODE_LOADED
                    : result == PROFILE_LOAD_NOT_FOUND ? PROFILE_CODE_NOT_FOUND
                    : result == PROFILE_LOAD_ERROR     ? PROFILE_CODE_FAILED
                                                       : 0;
  // Any other result leaves profile_code_state at the full symbol count and sends no event.
  if (state) {
    profile_code_state[player] = state;
    fire_screen_forge_event(EVENT_CODE_CHANGED, player + 1);
  }
  // Popped only while the entry's own state is current, so that a state set by something else
  // meanwhile is not removed.
  if (get_game_state() == GAME_STATE_CODE_ENTRY) pop_game_state();
  if (plyr_info_struct* owner = port_owner(entry->port))
    owner->control_state = entry->saved_control_state;
  rvproc_die();
}

// The symbols typed so far, with zeros after them, or null when no entry runs. The pointer leads
// into the running entry's data, so it must not be kept once the entry ends.
const u8* pselect_entered_sigil(s32 player) {
  if (player < 0 || player > 1) return nullptr;
  const code_entry_pdata* entry = running_entry(player);
  return entry ? entry->symbols : nullptr;
}
