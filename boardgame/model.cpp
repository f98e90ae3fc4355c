// model.cpp -- the board game's records, its constant tables and the definition commands that the
// configuration script fills the classes and pieces with.

#include "boardgame/boardgame.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"

SERVICE_TABLE_DEFINE(boardgame_services, BOARDGAME_SERVICES, boardgame);

rv_chess_controller g_board_game_controller;
rv_chess_definition g_chess_definition_info;
// Null while there is no board, so the lookups below test it first.
rv_chess_pdata_t* rv_chess_pdata;

rv_chess_piece* g_active_piece;
rv_chess_team* g_active_team;
// The definition commands take no piece or class argument; they work on these pointers, which must
// be set beforehand. A command whose target is null does nothing.
rv_chess_piece* g_active_piece_being_defined;
rv_chess_class_definition* g_active_class_definition;

const s32 available_chess_chars[RVC_ROSTER_ROWS] = {
    0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 27, 31, 30};
const s32 available_chess_bgnds[5] = {16, 1, 3, 20, 11};
// Indexed by piece id and written for side 0: ids 0 to 7 stand in row 0 and 8 to 15 in row 1.
// rv_chess_init_piece mirrors the row for side 1.
const rv_chess_start_cell g_starting_cells[RVC_PIECES] = {
    {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
    {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};

// The event scripts need the explicit marker after the reset, because rv_chess_set_piece_type_as
// compares against it to decide on the fallback stance.
void rv_chess_clear_controller() {
  g_board_game_controller = {};
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    for (u32& script : c.event_scripts) script = RVC_NO_SCRIPT;
}

// Maps a class to its index in a side's characters. Classes 3 and 4 share index 2, and every class
// not listed gets 4.
s32 rv_chess_definition_slot(s32 piece_class) {
  switch (piece_class) {
    case 5: return 0;
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 1: return 3;
    default: return 4;
  }
}

s32 rv_chess_fetch_current_side_based_on_ones(s32 side) { return side == 0 ? 1 : -1; }

void rv_chess_clear_board(rv_chess_board* board) {
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
      rv_chess_cell* cell = rvc_cell(board, x, y);
      *cell = {};
      // Only the two ground axes are set; the height stays at the 0 left by the reset.
      cell->position[0] = rvc_cell_centre(x);
      cell->position[2] = rvc_cell_centre(y);
    }
}

bool rv_chess_make_board_records(rv_chess_pdata_t* pdata) {
  auto* board = static_cast<rv_chess_board*>(get_mem(sizeof(rv_chess_board)));
  rv_chess_team* teams[RVC_SIDES] = {};
  rv_chess_piece* pieces[RVC_SIDES][RVC_PIECE_SLOTS] = {};
  // Allocation goes on after a failure, so every pointer is either valid or null when the cleanup
  // looks at it. Nothing is stored in pdata until all of it has succeeded, so a false return
  // leaves pdata unchanged.
  bool made = board != nullptr;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    teams[side] = reinterpret_cast<rv_chess_team*>(get_rvpdata_generic(sizeof(rv_chess_team)));
    made = made && teams[side];
    for (rv_chess_piece*& p : pieces[side]) {
      p = static_cast<rv_chess_piece*>(get_mem(sizeof(rv_chess_piece)));
      made = made && p;
    }
  }
  if (!made) {
    free_mem(board);
    for (s32 side = 0; side < RVC_SIDES; ++side) {
      if (teams[side]) destroy_rvpdata_generic(as_rvhdr(teams[side]));
      for (rv_chess_piece* p : pieces[side]) free_mem(p);
    }
    return false;
  }
  *board = {};
  rv_chess_clear_board(board);
  pdata->board = board;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team* team = teams[side];
    zero_pdata_payload(sizeof(rv_chess_team), as_rvhdr(team));
    for (s32 i = 0; i < RVC_PIECE_SLOTS; ++i) {
      *pieces[side][i] = {};
      // From here the pieces are reached through their team, and the teams and board through
      // pdata.
      team->pieces[i] = pieces[side][i];
    }
    pdata->teams[side] = team;
  }
  return true;
}

rv_chess_manager_info* rv_chess_fetch_manager_info() {
  return rv_chess_pdata ? &rv_chess_pdata->manager : nullptr;
}

// Finds the side by comparing pointers; -1 stands for no board, a null team or a team not on this
// board.
s32 rv_chess_side_of_team(const rv_chess_team* team) {
  if (!rv_chess_pdata || !team) return -1;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    if (rv_chess_pdata->teams[side] == team) return side;
  return -1;
}

bool rv_chess_restricted(const rv_chess_piece* piece, s32 r) {
  const rv_chess_manager_info* manager = rv_chess_fetch_manager_info();
  // The stored value is the last turn on which the restriction holds: with 7 it applies on turn 7
  // and is over on turn 8. Without a board nothing is restricted.
  return manager && piece->restrictions[r] >= manager->turn_counter;
}

// ---- Pieces ------------------------------------------------------------------------------------

const rv_chess_roster_row* rv_chess_roster_row_at(u32 index) {
  const rv_chess_controller& c = g_board_game_controller;
  return c.roster && index < c.roster_rows ? &c.roster[index] : nullptr;
}

// ---- Definition commands
// -------------------------------------------------------------------------

void rv_chess_define_class_initial_power(f32 power) {
  if (g_active_class_definition) g_active_class_definition->initial_power = power;
}

void rv_chess_add_movement_skill(u32 kind, u32 start, u32 steps, u32 flags) {
  rv_chess_class_definition* c = g_active_class_definition;
  // A skill beyond the table's size is dropped without notice.
  if (!c || c->skill_count >= u32(RVC_SKILLS)) return;
  // Start and steps share one word, start in the upper half: start 2 with 3 steps gives 0x20003.
  // Steps are cut to 16 bits so they can't spill into the start.
  c->skills[c->skill_count++] = {kind, start << 16 | (steps & 0xFFFF), flags};
}

void rv_chess_make_spellcaster(const rv_chess_spell_row* spell_table) {
  if (!g_active_class_definition) return;
  g_active_class_definition->class_flags |= RVC_CLASS_SPELLCASTER;
  // Only the pointer is kept, so the table must outlive the definition; its rows are read when a
  // piece is given this class.
  g_active_class_definition->spell_table = spell_table;
}

void rv_chess_set_piece_event_script(u32 event, u32 function) {
  if (g_active_class_definition && event < u32(RVC_EVENTS))
    g_active_class_definition->event_scripts[event] = function;
}

void rv_chess_set_normal_stance_script(u32 function) {
  // A piece in play takes precedence and gets only its current stance changed. A piece being
  // defined also gets it as its default.
  if (g_active_piece) {
    g_active_piece->stance_script = function;
  } else if (g_active_piece_being_defined) {
    g_active_piece_being_defined->stance_script = function;
    g_active_piece_being_defined->default_stance_script = function;
  }
}

namespace {

// The spell list of a spellcaster from its class's table: rows in order up to the first without a
// script, at most four.
rv_chess_piece_spells* make_spell_list(const rv_chess_spell_row* table) {
  auto* spells =
      reinterpret_cast<rv_chess_piece_spells*>(get_rvpdata_generic(sizeof(rv_chess_piece_spells)));
  if (!spells) return nullptr;
  zero_pdata_payload(sizeof *spells, as_rvhdr(spells));
  // A null table gives an empty list, and unused places keep their zeros.
  for (s32 s = 0; table && s < RVC_SPELL_SLOTS && table[s].script != 0; ++s) {
    spells->protection_flags[s] = table[s].protection_flags;
    spells->help[s][0] = table[s].help[0].get();
    spells->help[s][1] = table[s].help[1].get();
  }
  return spells;
}

}  // namespace

void rv_chess_set_piece_type_as(u32 piece_class, u32 keep_power) {
  rv_chess_piece* piece = g_active_piece_being_defined;
  if (!piece) return;
  if (piece_class >= u32(RVC_CLASSES)) return;
  const rv_chess_class_definition& c = g_board_game_controller.classes[piece_class];
  rv_chess_register_name_and_portrait_in_team(piece->side, piece_class,
                                              rv_chess_roster_row_at(piece->roster_index));
  piece->piece_class = piece_class;
  // Event 0 is the class's own stance. Without one, the first entry of the controller's stance
  // table is used if there is a table.
  u32 stance = c.event_scripts[0];
  if (stance == RVC_NO_SCRIPT && g_board_game_controller.stance)
    stance = g_board_game_controller.stance[0];
  // Reaches the piece being defined only while g_active_piece is null, since that one is served
  // first.
  rv_chess_set_normal_stance_script(stance);
  if (c.class_flags & RVC_CLASS_SPELLCASTER) piece->spells = make_spell_list(c.spell_table);
  // A nonzero keep_power lets a piece change class without having its power reset.
  if (!keep_power) piece->power = c.initial_power;
}

void rv_chess_init_piece(u32 id, u32 roster_index) {
  const s32 side = rv_chess_side_of_team(g_active_team);
  if (side < 0 || id >= u32(RVC_PIECES)) {
    // Cleared so that the definition commands that follow don't alter the piece defined before.
    g_active_piece_being_defined = nullptr;
    return;
  }
  const rv_chess_start_cell cell = g_starting_cells[id];
  // Side 1 starts at the opposite edge: row 0 becomes RVC_BOARD_SIZE - 1 and row 1 the one before
  // it, while x stays the same.
  const u8 y = side == 0 ? cell.y : u8(RVC_BOARD_SIZE - 1 - cell.y);
  // The team's count grows only if the piece was really created.
  if (rv_chess_create_piece(u8(side), id, u8(id), cell.x, y, roster_index, 1, 1.0f))
    ++g_active_team->live_count;
}

rv_chess_team* rv_chess_fetch_active_defined_team() { return g_active_team; }

s32 rv_chess_fetch_active_defined_teams_class(s32 piece_class) {
  const s32 side = rv_chess_side_of_team(g_active_team);
  // Without a valid active team the answer is 0, which can't be told from a stored 0.
  if (side < 0) return 0;
  return g_chess_definition_info.sides[side].characters[rv_chess_definition_slot(piece_class)];
}

s32 rv_chess_fetch_bp_num_based_on_pchr_num(s32 character) {
  const rv_chess_controller& c = g_board_game_controller;
  // The first matching row wins. A character not in the roster gives 0, the same as a match in the
  // first row.
  for (u32 i = 0; c.roster && i < c.roster_rows; ++i)
    if (c.roster[i].character == character) return s32(i);
  return 0;
}
