// puzzle_fixture.h -- a control block with two linked boards on a kernel (for the processes the
// super moves start), boards written as strings, a fixed piece sequence, scripted pad switches
// and the fighter events the boards send.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/math/mtrand2.h"
#include "puzzle/puzzle.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

// Pieces as letters: Y R G B gems, y r g b breakers, 8 type 8, * the special, . empty.
inline u32 pz_piece(char c) {
  switch (c) {
    case 'Y': return PZ_YELLOW;
    case 'R': return 1;
    case 'G': return 2;
    case 'B': return 3;
    case 'y': return 4;
    case 'r': return 5;
    case 'g': return 6;
    case 'b': return 7;
    case '8': return PZ_TYPE8;
    case '*': return PZ_SPECIAL;
    default: return PZ_EMPTY;
  }
}
inline char pz_letter(u32 type) {
  for (char c : std::string("YRGBrgby8*"))
    if (pz_piece(c) == type) return c;
  return '.';
}

class PuzzleTest : public KernelTest {
 protected:
  static inline pz_ctrl ctrl;  // static storage: below 4 GB, as the mode's heap would be
  static inline std::vector<pz_event_record> events;
  static inline std::set<std::pair<s32, s32>> held;  // (player, switch row)
  static inline std::vector<s32> removed_art;
  std::vector<s32> sequence;
  pz_board* first = nullptr;
  pz_board* second = nullptr;

  void SetUp() override {
    KernelTest::SetUp();
    ctrl = {};
    events.clear();
    held.clear();
    removed_art.clear();
    puzzle_ctrl = &ctrl;
    puzzle_services.fighter_event = [](const pz_event_record* e) { events.push_back(*e); };
    puzzle_services.switch_held = [](const plyr_info_struct* info, s32 row) -> s32 {
      const s32 player = info == reinterpret_cast<const plyr_info_struct*>(&ctrl.boards[1]);
      return held.count({player, row}) ? 1 : 0;
    };
    puzzle_services.art_remove = [](pz_art_piece piece) { removed_art.push_back(piece); };
    set_sequence({1, 2, 3, 0xF000});
    for (s32 player = 0; player < 2; ++player) {
      pz_board_link(&ctrl, player);
      pz_board* board = &ctrl.boards[player];
      board->player = player;
      board->pan = player ? 0.7f : -0.7f;
      board->player_info = reinterpret_cast<plyr_info_struct*>(board);
      board->fall_interval = 30;
      board->super_running = -1;
      board->ai_target_column = -1;
      board->state = puzzle_fighter_mode_play__drop_sequence;
    }
    first = &ctrl.boards[0];
    second = &ctrl.boards[1];
    sgenrand(7);
  }

  void TearDown() override {
    destroy_list(&ctrl.processes);
    puzzle_ctrl = nullptr;
    KernelTest::TearDown();
  }

  void set_sequence(std::vector<s32> values) {
    sequence = std::move(values);
    ctrl.sequence = sequence.data();
    ctrl.sequence_length = static_cast<s32>(sequence.size());
  }

  // Rows from the top down; the last string is row 0; a short row is empty to its right. Cells
  // above are emptied.
  static void set_board(pz_board* board, const std::vector<std::string>& rows) {
    for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) cell = {};
    const s32 n = static_cast<s32>(rows.size());
    for (s32 i = 0; i < n; ++i)
      for (s32 column = 0; column < PZ_COLUMNS && column < std::ssize(rows[i]); ++column)
        pz_at(board, n - 1 - i, column)->type = pz_piece(rows[i][column]);
  }
  // The lowest `n` rows, top first, in the same letters.
  static std::vector<std::string> rows_of(pz_board* board, s32 n) {
    std::vector<std::string> out;
    for (s32 row = n - 1; row >= 0; --row) {
      std::string line;
      for (s32 column = 0; column < PZ_COLUMNS; ++column)
        line += pz_letter(pz_at(board, row, column)->type);
      out.push_back(line);
    }
    return out;
  }
  // Finishes every clearing animation and fall, as the display would.
  static void settle_display(pz_board* board) {
    for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
      if (cell.state > 0 && --cell.state == 0) cell = {};
      cell.fall_offset = 0;
    }
  }
  static void finish_display(pz_board* board) {
    for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
      if (cell.state > 0) cell = {};
      cell.fall_offset = 0;
    }
  }
  // One displayed frame at fall interval 30: clearing cells are emptied at once, fall offsets
  // shrink by 8 pixels.
  static void display_frame(pz_board* board) {
    for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
      if (cell.state > 0) cell = {};
      cell.fall_offset = std::max(cell.fall_offset - 8, 0);
    }
  }
  // A pair falling at (row, column) in the orientation, types `pivot` and `second`.
  static void place_pair(pz_board* board, s32 row, s32 column, s32 orientation, char pivot = 'R',
                         char other = 'G') {
    board->falling = true;
    board->pivot_row = row;
    board->pivot_column = column;
    board->orientation = orientation;
    board->posted_input = PZ_MOVE_NONE;
    board->current_pair->piece[0].type = pz_piece(pivot);
    board->current_pair->piece[1].type = pz_piece(other);
  }
  static s32 count_events(s32 event, s32 player = -1) {
    s32 n = 0;
    for (const pz_event_record& e : events)
      n += e.event == event && (player < 0 || e.player == player);
    return n;
  }
  // Both boards' state functions for one tick, as the mode's play loop calls them.
  void tick() {
    first->state(first, second);
    second->state(second, first);
  }
};
