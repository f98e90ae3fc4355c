// puzzle_local.h -- helpers shared by the board rules and the super moves.
#pragma once

#include "audio/game/game_sound.h"
#include "puzzle/puzzle.h"

// A sound of the board, at its pan.
inline void pz_board_sound(const pz_board* board, s32 id) { pan_snd_req(id, board->pan); }

// The cell of (row, column) when it lies inside the board, else null.
inline pz_cell* pz_cell_or_null(pz_board* board, s32 row, s32 column) {
  return pz_inside(row, column) ? pz_at(board, row, column) : nullptr;
}

// Marks a cell cleared with colour k's gem and art (state 43).
inline void pz_set_clearing(pz_cell* cell, s32 colour) {
  cell->state = PZ_CLEAR_FRAMES;
  cell->type = pz_gem(colour);
  cell->clearing_art = pz_clearing_art(colour);
}

// A cell turned into a clearing gem by a super move: it loses its frozen and hidden flags and
// takes its own colour's gem and art (colour 0 for a piece of no colour).
inline void pz_clear_cell(pz_cell* cell) {
  const s32 colour = pz_colour(cell->type);
  cell->flags &= static_cast<u8>(~(PZ_CELL_FROZEN | PZ_CELL_HIDDEN));
  pz_set_clearing(cell, colour < 0 ? 0 : colour);
}

// The piece of a counter drop (or a super move's new gem) sent to the board: the sequence entry at
// its drop index, which then counts down and wraps to the last entry; specials are skipped (at
// most once round the sequence) and a breaker or a type 8 becomes that value less 4 (0 written
// 0xF000). PZ_EMPTY when the sequence holds nothing else.
u32 pz_next_drop_piece(pz_board* board);

// The row a dropped piece is written into for a free cell in `row`: row 12, or the free cell's own
// row above it, so that a drop never overwrites a piece.
inline s32 pz_drop_row(s32 row) { return row > PZ_SPAWN_ROW ? row : PZ_SPAWN_ROW; }

// Pushes the board's falling pair up one row for a rising board; with its pivot in row 13 over a
// piece in row 12 the pair is removed and the board will lose when it resumes.
void pz_push_pair_up(pz_board* board);

// Centre weight of both boards and the fighters' event 4.
void pz_send_balance(pz_board* board, pz_board* other);

// Starts the process that ends the board's invisibility (p_pzsm_invisible), in the mode's list.
void pz_start_invisible_end(pz_board* board);
