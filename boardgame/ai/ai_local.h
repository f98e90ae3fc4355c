// ai_local.h -- what the computer player's sources share: the sides and pieces as it reads them,
// the board trials and the action set-up.
#pragma once

#include "boardgame/ai/ai.h"

namespace rvc_ai {

constexpr u32 NO_CELL = 255;

bool demo();
s32 difficulty();  // the board game's difficulty, 0 to 4
u32 turn();
rv_chess_team* team_of(s32 side);
s32 side_of(const rv_chess_team* team);
rv_chess_team* enemy_of(const rv_chess_team* team);
bool computer_side(s32 side);
// The live piece of element i, or null (also while a trial has it captured).
rv_chess_piece* live(const rv_chess_team* team, u32 i);
rv_chess_piece* leader_of(const rv_chess_team* team);
rv_chess_cell* cell(s32 x, s32 y);
rv_chess_piece* piece_at(s32 x, s32 y);
bool on_power_cell(const rv_chess_piece* piece);
bool on_special_cell(const rv_chess_piece* piece);
s32 chebyshev(s32 x0, s32 y0, s32 x1, s32 y1);
bool adjacent(const rv_chess_piece* a, const rv_chess_piece* b);
// The side's trap cell while its trap stands on the board.
bool trap_cell(s32 side, s32* x, s32* y);
bool is_trap_cell_of(s32 side, s32 x, s32 y);
// The first two power cells of the board, in scan order (x outer, y inner); the count found.
s32 power_cells(s32 xs[2], s32 ys[2]);
bool holds_power_cell(s32 side);
u32 code_at(const rv_chess_piece* piece, s32 x, s32 y);  // the piece's move-map code of the cell
bool captures(const rv_chess_piece* piece, s32 x, s32 y);
void recalc_all_maps();
// A tick's sleep in a process with its own stack; nothing elsewhere.
void nap();

// A trial move on the board: the piece on (x, y), an occupant taken off (flagged as captured for
// the trial), undone by `undo`. Only cells and the pieces' cells change.
struct trial {
  rv_chess_piece* piece = nullptr;
  rv_chess_piece* captured = nullptr;
  s32 from_x = 0, from_y = 0;
  void move(rv_chess_piece* p, s32 x, s32 y);
  void undo();
};
bool trial_captured(const rv_chess_piece* piece);

// The board as a trial must leave it: every cell's piece, every piece's cell and move map.
struct board_print {
  rv_chess_piece* cells[RVC_CELLS];
  u8 xy[RVC_SIDES][RVC_PIECE_SLOTS][2];
  rv_chess_move_map maps[RVC_SIDES][RVC_PIECE_SLOTS];
  void take();
  bool same_cells(const board_print& other) const;
  bool same_maps(const board_print& other) const;
};
// In debug builds, a check that a trial left the board as it found it.
void check_restored(const board_print& before, bool maps);

}  // namespace rvc_ai
