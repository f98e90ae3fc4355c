// ai.cpp -- the computer player: its skill and manner of play for a round, the plan for each pair
// (a target column and orientation), the walk to it with the skill's rhythm of moves and pauses,
// and the decision to fire an armed super move.

#include <algorithm>
#include <array>
#include <initializer_list>

#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/puzzle_local.h"

namespace {

constexpr s32 kMaxSkill = 5;
constexpr s32 kNormalPlay = 3;
constexpr s32 kHighRow = 11;  // resting rows from here up are too high to aim at

// The base state by 2 x skill + (first board's round wins XOR second's).
constexpr s32 ai_state_type[14] = {3, 3, 3, 3, 3, 1, 3, 0, 0, 2, 2, 3, 2, 2};

// Rhythm step codes: 0 wait, 1 move, 2 fast drop, 3 move (the wrong way on a 1-in-3 roll), 4 wait
// and start the rhythm again.
constexpr s32 kEnd = 4;
constexpr s32 kSlow[] = {0, 1, 0, 3, 0, 1, 0, 1, kEnd};
constexpr s32 kSteady[] = {1, 0, 1, 1, kEnd};
constexpr s32 kSideQuick[] = {1, 1, 0, 1, 1, 0, kEnd};
constexpr s32 kQuick[] = {1, 1, 1, kEnd};
constexpr s32 kDropSlow[] = {0, 1, kEnd};
constexpr s32 kDropSteady[] = {0, 1, 0, 0, 2, kEnd};
constexpr s32 kDropQuick[] = {0, 0, 0, 2, kEnd};
constexpr s32 kDropFast[] = {1, 0, 2, kEnd};
// By skill 0 to 5; a demonstration's drop takes the entry two further on.
constexpr const s32* pz_ai_move_lateral_tbl[6] = {kSlow,   kSlow,      kSteady,
                                                  kSteady, kSideQuick, kQuick};
constexpr const s32* pz_ai_move_rotate_tbl[6] = {kSlow, kSlow, kSteady, kSteady, kQuick, kQuick};
constexpr const s32* pz_ai_move_down_tbl[6] = {kDropSlow,   kDropSlow,  kDropSteady,
                                               kDropSteady, kDropQuick, kDropFast};

// {orientation, column} by (pivot colour, second colour), for a board too empty to plan on.
struct pz_layout_entry {
  s32 orientation, column;
};
constexpr pz_layout_entry ai_layout_column_scheme[4][4] = {
    {{1, 1}, {1, 2}, {1, 2}, {3, 1}},
    {{3, 5}, {1, 5}, {3, 5}, {1, 6}},
    {{3, 3}, {1, 4}, {1, 3}, {3, 4}},
    {{1, 0}, {3, 7}, {0, 0}, {0, 7}},
};

// Tower schemes of AI states 0 to 2: gem columns with the row each is built to, and breaker
// columns that use the rows of the same position. Lists end at -1.
struct pz_tower {
  s32 gem_columns[6];
  s32 rows[6];
  s32 breaker_columns[4];
};
constexpr pz_tower kTowers[3] = {
    {{3, 4, 2, 5, -1}, {7, 7, 3, 3, -1}, {-1}},
    {{0, 7, 4, 2, 5, -1}, {8, 8, 8, 5, 5, -1}, {3, 6, 1, -1}},
    {{7, 0, 3, 5, 2, -1}, {6, 6, 6, 4, 4, -1}, {4, 1, 6, -1}},
};

bool demonstration() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }

s32 skill_of(const pz_board* board) { return std::clamp(board->ai_skill, 0, kMaxSkill); }

const pz_cell* cell_at(const pz_board* board, s32 row, s32 column) {
  return &board->cells[row * PZ_COLUMNS + column];
}
bool taken(const pz_board* board, s32 row, s32 column) {
  return pz_inside(row, column) && cell_at(board, row, column)->type != PZ_EMPTY;
}
bool is_empty(const pz_board* board, s32 row, s32 column) {
  return pz_inside(row, column) && cell_at(board, row, column)->type == PZ_EMPTY;
}
s32 colour_at(const pz_board* board, s32 row, s32 column) {
  return pz_inside(row, column) ? pz_colour(cell_at(board, row, column)->type) : -1;
}
// The highest non-empty row of the column at or below `row`; -1 when none.
s32 top_at_or_below(const pz_board* board, s32 column, s32 row) {
  for (s32 r = std::min(row, PZ_ROWS - 1); r >= 0; --r)
    if (taken(board, r, column)) return r;
  return -1;
}

// Reads the step code of a rhythm and moves the step on, back to the start after its end.
s32 rhythm(const s32* table, s32* step) {
  s32 code = table[std::max(*step, 0)];
  if (code == kEnd) {
    *step = 0;
  } else {
    ++*step;
  }
  return code;
}

// The rhythm of a side move or a turn: the move itself, or 0 while the rhythm waits.
s32 paced(pz_board* board, s32 move, s32 code) {
  if (pz_ai_check_no_pause(board) == 0) return move;
  if (board->ai_state == 1 || board->ai_state == 2) {
    board->ai_pause = board->ai_pause_length;
    return move;
  }
  if (code == 0 || code == kEnd) {
    board->ai_pause = board->ai_pause_length;
    return PZ_MOVE_NONE;
  }
  return move;
}

// ---- The look-ahead ----------------------------------------------------------------------------

// Counts the cells of the colour joined to (row, column), marking them; the cell itself is not
// counted or tested.
s32 count_joined(pz_board* board, s32 row, s32 column, s32 colour) {
  static constexpr s32 kSteps[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};
  s32 count = 0;
  for (const auto& step : kSteps) {
    pz_cell* cell = pz_cell_or_null(board, row + step[0], column + step[1]);
    if (!cell || (cell->flags & PZ_CELL_MARK) || pz_colour(cell->type) != colour) continue;
    cell->flags |= PZ_CELL_MARK;
    count += 1 + count_joined(board, row + step[0], column + step[1], colour);
  }
  return count;
}

void clear_marks(pz_board* board) {
  for (s32 i = 0; i < PZ_CELLS; ++i) board->cells[i].flags &= static_cast<u8>(~PZ_CELL_MARK);
}

// ---- Choosing among the look-ahead's columns ---------------------------------------------------

struct pz_choice {
  s32 piece;   // 0 pivot, 1 second; -1 none scored
  s32 column;  // its best column
  s32 score;
  s32 row;  // the resting row there
};

class planner {
 public:
  planner(pz_board* board) : board_(board) {
    for (s32 k = 0; k < 2; ++k) type_[k] = board->current_pair->piece[k].type;
    lowest_ = pz_ai_match_precalc(board, results_);
  }

  void plan() {
    pz_choice choice = evaluate();
    if (chain_set_up(&choice)) return;
    for (s32 tries = 0; tries <= 2 * PZ_COLUMNS + 1; ++tries) {
      if (choice.piece < 0) return fallback();
      if (choice.row >= 9 && first_pass() && (breaker(0) || breaker(1))) {
        board_->plan_flags &= static_cast<u8>(~PZ_PLAN_FIRST_PASS);
        choice = evaluate();
        continue;
      }
      if (place(choice)) return;
      if (choice.piece < 0) return fallback();
      choice = evaluate();
    }
    fallback();
  }

 private:
  bool first_pass() const { return board_->plan_flags & PZ_PLAN_FIRST_PASS; }
  bool breaker(s32 k) const { return pz_is_breaker(type_[k]); }
  bool resting_breaker(s32 column, s32 row) const {
    return row >= 0 && pz_is_breaker(cell_at(board_, row, column)->type);
  }
  // A piece of the pair, or the piece it rests on, is a breaker.
  bool breaker_involved(const pz_choice& c) const {
    return breaker(0) || breaker(1) || resting_breaker(c.column, c.row);
  }

  // Each piece's best column by score (ties: the lower resting row), the higher of the two (the
  // pivot on a tie).
  pz_choice evaluate() const {
    pz_choice best{-1, -1, -1, 0};
    for (s32 k = 0; k < 2; ++k) {
      pz_choice mine{-1, -1, -1, 0};
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        const pz_ai_result& result = results_[k][column];
        if (result.score < 0 || struck_[k][column]) continue;
        const bool with_breaker = breaker(k) || resting_breaker(column, result.row);
        if (result.row >= kHighRow && !with_breaker) continue;
        const s32 score = result.score + (!first_pass() && with_breaker ? 200 : 0);
        if (score > mine.score || (score == mine.score && result.row < mine.row))
          mine = {k, column, score, result.row};
      }
      if (mine.score > best.score) best = mine;
    }
    return best;
  }

  // Columns that may end a chain: a breaker partner of colour u over a run of the piece's colour
  // over a run of u. Then a second evaluation into `choice`; true when it made the plan.
  bool chain_set_up(pz_choice* choice) {
    if (skill_of(board_) < 2 || !first_pass() || choice->piece < 0 || lowest_ >= 10) return false;
    for (s32 k = 0; k < 2; ++k) {
      if (!breaker(1 - k)) continue;
      const s32 u = pz_colour(type_[1 - k]);
      const s32 t = pz_colour(type_[k]);
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        pz_ai_result& result = results_[k][column];
        if (result.score < 0 || result.row > (breaker(k) ? 8 : 5)) continue;
        const s32 landing = taken(board_, result.row, column) ? result.row + 1 : result.row;
        s32 r = landing - 1;
        while (r >= 0 && colour_at(board_, r, column) == t) --r;
        bool bonus;
        if (r >= 0 && colour_at(board_, r, column) == u) {
          while (r >= 0 && colour_at(board_, r, column) == u) --r;
          const s32 below = colour_at(board_, r, column);
          bonus = r >= 0 && below != u && below != t;
        } else {
          bonus = colour_at(board_, landing, column - 1) == u ||
                  colour_at(board_, landing, column + 1) == u;
        }
        if (bonus) result.score += 300;
      }
    }
    board_->plan_flags &= static_cast<u8>(~PZ_PLAN_FIRST_PASS);
    *choice = evaluate();
    if (choice->piece < 0 || choice->row > 9) return false;
    target(choice->column, choice->piece == 0 ? PZ_UP : PZ_DOWN);
    return true;
  }

  // A neighbour column is clear when its highest piece at or below the pivot row is below row 11.
  bool clear(s32 column) const {
    return column >= 0 && column < PZ_COLUMNS &&
           top_at_or_below(board_, column, board_->pivot_row) < kHighRow;
  }

  // The orientation for the chosen piece in its column; false when the column is struck off.
  bool place(pz_choice& c) {
    const s32 column = c.column;
    if (pz_colour(type_[0]) == pz_colour(type_[1])) {
      if (c.row < 10 || breaker_involved(c)) {
        target(column, PZ_UP);
        return true;
      }
      c.piece = -1;  // to the fallback
      return false;
    }
    if (c.piece == 1) {
      const s32 side = column < PZ_COLUMNS - 1 ? 1 : -1;
      if (clear(column + side)) {
        target(column + side, side > 0 ? PZ_LEFT : PZ_RIGHT);
        return true;
      }
      if (breaker_involved(c)) {
        target(column, PZ_DOWN);
        return true;
      }
    } else {
      if (clear(column - 1)) {
        target(column, PZ_LEFT);
        return true;
      }
      if (breaker_involved(c)) {
        target(column, PZ_UP);
        return true;
      }
      if (column < PZ_COLUMNS - 1 && clear(column + 1)) {
        target(column, PZ_RIGHT);
        return true;
      }
    }
    struck_[c.piece][column] = true;
    return false;
  }

  // No column worth aiming at: the layout table on a low or empty board, else the first hole.
  void fallback() {
    if (lowest_ <= 3 || lowest_ >= PZ_ROWS) {
      auto colour = [&](s32 k) {
        const s32 c = std::max(pz_colour(type_[k]), 0);
        return board_->player == 1 ? 3 - c : c;
      };
      const pz_layout_entry& entry = ai_layout_column_scheme[colour(0)][colour(1)];
      target(entry.column, entry.orientation);
      return;
    }
    s32 last_column = -1;
    for (s32 row = 0; row <= kHighRow; ++row) {
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        const pz_cell* cell = cell_at(board_, row, column);
        if (cell->type != PZ_EMPTY && cell->state == 0) continue;
        last_column = column;
        if (is_empty(board_, row, column - 1)) return target(column, PZ_LEFT);
        if (is_empty(board_, row, column + 1)) return target(column, PZ_RIGHT);
      }
    }
    // A hole with both sides taken: upright into it (no orientation would match otherwise).
    target(last_column >= 0 ? last_column : PZ_SPAWN_COLUMN, PZ_UP);
  }

  void target(s32 column, s32 orientation) {
    board_->ai_target_column = column;
    board_->ai_target_orientation = orientation;
  }

  pz_board* board_;
  u32 type_[2];
  pz_ai_result results_[2][PZ_COLUMNS];
  s32 lowest_;
  bool struck_[2][PZ_COLUMNS] = {};
};

// The tower's side cell for a breaker column: blocked, empty or the colour of its top piece.
constexpr s32 kBlocked = -2;
constexpr s32 kEmptyColumn = -3;
s32 neighbour(const pz_board* board, s32 column) {
  if (column < 0 || column >= PZ_COLUMNS || taken(board, board->pivot_row, column)) return kBlocked;
  const s32 top = top_at_or_below(board, column, PZ_ROWS - 1);
  return top < 0 ? kEmptyColumn : colour_at(board, top, column);
}

// The orientation (and column) of a pair holding a breaker in a tower's breaker column; false to
// skip the column.
bool tower_breaker(pz_board* board, s32 column, s32 row) {
  const u32 pivot = board->current_pair->piece[0].type;
  const u32 second = board->current_pair->piece[1].type;
  const s32 top = top_at_or_below(board, column, row - 1);
  const s32 t = top < 0 ? -1 : colour_at(board, top, column);
  const s32 left = neighbour(board, column - 1);
  const s32 right = neighbour(board, column + 1);
  s32 orientation = PZ_UP;
  if (pz_is_breaker(pivot) && pz_is_breaker(second)) {
    if (top < 0) {
      orientation = PZ_UP;
    } else if (pivot == second) {
      if (t == pz_colour(pivot)) return false;
      if (left == kEmptyColumn || right == kBlocked)
        orientation = PZ_LEFT;
      else if (right == kEmptyColumn || left == kBlocked)
        orientation = PZ_RIGHT;
      else
        orientation = left == pz_colour(second) ? PZ_RIGHT : PZ_LEFT;
    } else if (t == pz_colour(pivot)) {
      orientation = PZ_DOWN;
    }
  } else if (pz_is_breaker(pivot)) {
    if (t == pz_colour(pivot)) return false;
    const s32 other = pz_colour(second);
    if (left == other || right == kBlocked)
      orientation = PZ_LEFT;
    else if (right == other || left == kBlocked)
      orientation = PZ_RIGHT;
    else
      orientation = left == kEmptyColumn ? PZ_LEFT : PZ_RIGHT;
  } else {
    if (t == pz_colour(second)) return false;
    const s32 other = pz_colour(pivot);
    bool to_left;
    if (left == other || right == kBlocked)
      to_left = true;
    else if (right == other || left == kBlocked)
      to_left = false;
    else
      to_left = left == kEmptyColumn;
    board->ai_target_column = to_left ? column - 1 : column + 1;
    board->ai_target_orientation = to_left ? PZ_RIGHT : PZ_LEFT;
    return true;
  }
  board->ai_target_column = column;
  board->ai_target_orientation = orientation;
  return true;
}

}  // namespace

// ---- Set-up ------------------------------------------------------------------------------------

s32 pz_ai_skill(s32 rung, s32 difficulty, s32 losses_in_a_row) {
  s32 skill = rung;
  if (difficulty <= 2 && losses_in_a_row >= 5) skill -= losses_in_a_row / 5;
  return std::clamp(skill, 0, kMaxSkill);
}

void pz_ai_setup(pz_board* board, s32 rung, s32 difficulty) {
  if (demonstration()) {
    board->ai_skill = 2;
    board->ai_base_state = kNormalPlay;
  } else {
    const s32 skill = pz_ai_skill(rung, difficulty, pz_loss_in_a_row);
    const s32 wins = puzzle_ctrl->boards[0].round_wins ^ puzzle_ctrl->boards[1].round_wins;
    board->ai_skill = skill;
    board->ai_base_state =
        difficulty <= 2 ? ai_state_type[std::clamp(2 * skill + wins, 0, 13)] : kNormalPlay;
    board->ai_pause_length = std::max(0, 8 - skill - difficulty);
  }
  board->ai_state = board->ai_base_state;
}

void pz_ai_new_pair(pz_board* board) {
  if (board->ai_state == kNormalPlay) {
    pzsm_ai_summary summary{board};
    pzsm_ai_get_data(&summary);
    if (summary.highest_row < 5 || summary.gems < 20) board->ai_state = board->ai_base_state;
  }
  board->ai_side_step = 0;
  board->ai_turn_step = 0;
  board->ai_drop_step = 0;
  board->ai_pause = 0;
  board->plan_flags &= static_cast<u8>(~PZ_PLAN_PAIR);
  board->posted_input = PZ_MOVE_NONE;
}

// ---- Moves -------------------------------------------------------------------------------------

s32 pz_ai_check_no_pause(const pz_board* board) {
  auto row11 = [&](s32 from, s32 to) {
    for (s32 column = from; column <= to; ++column)
      if (taken(board, kHighRow, column)) return true;
    return false;
  };
  switch (skill_of(board)) {
    case 0:
    case 1: return row11(3, 3) ? 0 : 1;
    case 2: return row11(2, 4) ? 0 : 1;
    case 3: return row11(1, 5) ? 0 : 1;
    default: return 0;
  }
}

s32 pz_ai_decide_move(pz_board* board) {
  const s32 r = randu0(3);
  if (board->plan_flags & PZ_PLAN_NEW_TARGET) pz_ai_decide_match(board);
  const s32 skill = skill_of(board);
  const s32 column = board->pivot_column;
  const s32 target = board->ai_target_column;
  const bool turning = board->orientation != board->ai_target_orientation;

  // The column first, unless a wall stops the turn still to come.
  s32 side = PZ_MOVE_NONE;
  if (target < column && !(column == 1 && target <= 0 && turning))
    side = PZ_MOVE_LEFT;
  else if (target > column && !(column == PZ_COLUMNS - 2 && target >= PZ_COLUMNS - 1 && turning))
    side = PZ_MOVE_RIGHT;
  if (side != PZ_MOVE_NONE) {
    const s32 code = rhythm(pz_ai_move_lateral_tbl[skill], &board->ai_side_step);
    if (code == 3 && r == 0) side = side == PZ_MOVE_LEFT ? PZ_MOVE_RIGHT : PZ_MOVE_LEFT;
    return paced(board, side, code);
  }

  // Then the orientation.
  if (turning) {
    const s32 from = board->orientation;
    const s32 to = board->ai_target_orientation;
    s32 direction;
    if (from == PZ_UP)
      direction = to == PZ_RIGHT || to == PZ_DOWN ? PZ_TURN_CLOCKWISE : PZ_TURN_COUNTER;
    else if (to == PZ_UP)
      direction = from == PZ_RIGHT || from == PZ_DOWN ? PZ_TURN_COUNTER : PZ_TURN_CLOCKWISE;
    else
      direction = to > from ? PZ_TURN_CLOCKWISE : PZ_TURN_COUNTER;
    const s32 code = rhythm(pz_ai_move_rotate_tbl[skill], &board->ai_turn_step);
    if (code == 3 && r == 0)
      direction = direction == PZ_TURN_CLOCKWISE ? PZ_TURN_COUNTER : PZ_TURN_CLOCKWISE;
    return paced(board, direction, code);
  }

  // In place: drop.
  const bool demo = demonstration();
  if (board->turn_angle != 0.0f && (skill <= 2 || demo)) return PZ_MOVE_NONE;
  if (demo && !(board->plan_flags & PZ_PLAN_PAIR)) {
    board->ai_pause = 5;
    board->plan_flags |= PZ_PLAN_PAIR;
    return PZ_MOVE_NONE;
  }
  const s32 rate = std::min(skill + (demo ? 2 : 0), kMaxSkill);
  const s32 code = rhythm(pz_ai_move_down_tbl[rate], &board->ai_drop_step);
  if (board->ai_state == 1 || board->ai_state == 2) {
    board->posted_input = PZ_MOVE_DOWN;
    board->ai_pause = board->ai_pause_length;
  } else if (code == 0) {
    board->ai_pause = board->ai_pause_length;
  } else if (code == kEnd) {
    // No move; the rhythm has started again.
  } else if (code == 2) {
    board->posted_input = PZ_FAST_DROP;
    board->ai_pause = 30;
  } else {
    board->posted_input = PZ_MOVE_DOWN;
    board->ai_pause = 3 * board->ai_pause_length;
  }
  return board->posted_input;
}

// ---- The plan ----------------------------------------------------------------------------------

void pz_ai_decide_match(pz_board* board) {
  board->plan_flags =
      static_cast<u8>((board->plan_flags & ~PZ_PLAN_NEW_TARGET) | PZ_PLAN_FIRST_PASS);
  if (pz_ai_decide_superbomb(board)) return;
  if (board->ai_state < kNormalPlay && pz_ai_decide_quick_drop_tower(board)) return;
  planner(board).plan();
}

s32 pz_ai_decide_superbomb(pz_board* board) {
  const pz_pair* pair = board->current_pair;
  if (pair->piece[0].type != PZ_SPECIAL && pair->piece[1].type != PZ_SPECIAL) return 0;
  board->ai_target_orientation = pair->piece[0].type == PZ_SPECIAL ? PZ_UP : PZ_DOWN;
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    if (is_empty(board, 0, column)) {
      board->ai_target_column = column;
      return 1;
    }
  }
  // Row 0 is full: onto the most common colour.
  std::array<s32, 4> counts{};
  for (s32 i = 0; i < PZ_CELLS; ++i)
    if (const s32 c = pz_colour(board->cells[i].type); c >= 0) ++counts[c];
  std::array<s32, 4> order = {0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](s32 a, s32 b) { return counts[a] > counts[b]; });
  for (s32 colour : order) {
    for (s32 row = 1; row <= kHighRow; ++row) {
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        if (is_empty(board, row, column) && colour_at(board, row - 1, column) == colour) {
          board->ai_target_column = column;
          return 1;
        }
      }
    }
  }
  board->ai_target_column = PZ_COLUMNS;
  return 1;
}

s32 pz_ai_decide_quick_drop_tower(pz_board* board) {
  const s32 state = std::clamp(board->ai_state, 0, 2);
  const pz_tower& tower = kTowers[state];
  const pz_pair* pair = board->current_pair;
  const bool with_breaker =
      pz_is_breaker(pair->piece[0].type) || pz_is_breaker(pair->piece[1].type);
  board->ai_target_orientation = PZ_UP;
  if (!with_breaker || state == 0) {
    for (s32 i = 0; tower.gem_columns[i] >= 0; ++i) {
      if (is_empty(board, tower.rows[i], tower.gem_columns[i])) {
        board->ai_target_column = tower.gem_columns[i];
        return 1;
      }
    }
  } else {
    pzsm_ai_summary summary{board};
    pzsm_ai_get_data(&summary);
    if (summary.gems <= 32) {
      for (s32 i = 0; tower.breaker_columns[i] >= 0; ++i) {
        const s32 column = tower.breaker_columns[i];
        if (is_empty(board, tower.rows[i], column) && tower_breaker(board, column, tower.rows[i]))
          return 1;
      }
    }
  }
  board->ai_state = kNormalPlay;
  return 0;
}

s32 pz_ai_match_precalc(pz_board* board, pz_ai_result results[2][PZ_COLUMNS]) {
  for (s32 k = 0; k < 2; ++k)
    for (s32 column = 0; column < PZ_COLUMNS; ++column) results[k][column] = {-1, -1};
  const s32 pivot_row = std::clamp(board->pivot_row, 0, PZ_ROWS - 1);
  // The columns the pair can reach: up to the first taken cell of the pivot's row on each side.
  s32 from = board->pivot_column, to = board->pivot_column;
  while (from > 0 && !taken(board, pivot_row, from - 1)) --from;
  while (to < PZ_COLUMNS - 1 && !taken(board, pivot_row, to + 1)) ++to;
  s32 lowest = PZ_ROWS;
  for (s32 k = 0; k < 2; ++k) {
    const s32 colour = pz_colour(board->current_pair->piece[k].type);
    for (s32 column = std::max(from, 0); column <= std::min(to, PZ_COLUMNS - 1); ++column) {
      clear_marks(board);
      const s32 top = top_at_or_below(board, column, pivot_row);
      const s32 landing = top + 1;
      if (top < 0 && !taken(board, 0, column - 1) && !taken(board, 0, column + 1)) continue;
      const s32 row = std::max(top, 0);
      lowest = std::min(lowest, row);
      const s32 joined = colour < 0 ? 0 : count_joined(board, landing, column, colour);
      results[k][column] = {joined > 0 ? joined + 1 : -1, row};
    }
  }
  clear_marks(board);
  return lowest;
}

// ---- Super moves -------------------------------------------------------------------------------

void pzsm_ai_get_data(pzsm_ai_summary* summary) {
  const pz_board* board = summary->board;
  summary->breakers = 0;
  summary->highest_row = 0;
  summary->gems = 0;
  summary->flags = 0;
  for (s32 i = 0; i < PZ_CELLS; ++i) {
    const u32 type = board->cells[i].type;
    if (pz_colour(type) < 0) continue;
    if (pz_is_breaker(type))
      ++summary->breakers;
    else
      ++summary->gems;
    summary->highest_row = std::max(summary->highest_row, i / PZ_COLUMNS);
  }
  for (const pz_pair* pair : {board->current_pair, board->next_pair}) {
    for (const pz_cell& piece : pair->piece) {
      if (piece.type == PZ_SPECIAL) summary->flags |= PZ_AI_SPECIAL;
      if (pz_is_breaker(piece.type)) summary->flags |= PZ_AI_BREAKER;
    }
  }
}

namespace {

struct sides {
  pzsm_ai_summary own, other;
  const pz_board* board;
  const pz_board* opponent;
  sides(const pz_board* b, const pz_board* o) : own{b}, other{o}, board(b), opponent(o) {
    pzsm_ai_get_data(&own);
    pzsm_ai_get_data(&other);
  }
  bool other_armed(std::initializer_list<s32> moves) const {
    if (!opponent->super_armed) return false;
    return std::find(moves.begin(), moves.end(), opponent->super_move) != moves.end();
  }
};

enum : s32 {
  kAntibreakers = 0,
  kArrange = 1,
  kRainDance = 14,
  kRaiseUp = 15,
  kFreeze = 10,
  kJumble = 12,
};

s32 pzsm_ai_no_special_there(const pz_board* board, const pz_board* other) {
  return !(sides(board, other).other.flags & PZ_AI_SPECIAL);
}

s32 pzsm_ai_lower_down(const pz_board* board, const pz_board* other) {
  const sides s(board, other);
  return s.own.highest_row >= 8 || s.other_armed({kArrange, kRainDance, kRaiseUp}) ||
         (s.own.highest_row > 5 && s.other_armed({kFreeze, kJumble})) ||
         (board->pending_drops > 30 && s.own.highest_row > 2) || (s.own.flags & PZ_AI_SPECIAL);
}

s32 edge_test(const pz_board* board, const pz_board* other, s32 a, s32 b) {
  s32 pieces = 0;
  for (s32 row = 0; row < PZ_ROWS; ++row) {
    for (s32 column : {a, b}) {
      if (!taken(board, row, column)) continue;
      if (row >= 9) return 1;
      ++pieces;
    }
  }
  return pieces > 18 ? 1 : pzsm_ai_lower_down(board, other);
}

s32 pzsm_ai_edge_clear(const pz_board* board, const pz_board* other) {
  return edge_test(board, other, 0, PZ_COLUMNS - 1);
}
s32 pzsm_ai_drill(const pz_board* board, const pz_board* other) {
  return edge_test(board, other, 3, 4);
}

s32 pzsm_ai_no_drops_there(const pz_board*, const pz_board* other) {
  return other->pending_drops == 0;
}

s32 pzsm_ai_freeze(const pz_board* board, const pz_board* other) {
  return pzsm_ai_no_special_there(board, other) && other->pending_drops == 0;
}

s32 pzsm_ai_double_bomb(const pz_board* board, const pz_board* other) {
  const sides s(board, other);
  return s.own.highest_row > 5 || is_empty(board, 0, 1) || is_empty(board, 0, 6) ||
         (s.own.flags & PZ_AI_SPECIAL);
}

s32 pzsm_ai_arrange(const pz_board* board, const pz_board* other) {
  const sides s(board, other);
  if (s.own.flags & PZ_AI_SPECIAL) return 0;
  const s32 pieces = s.own.gems + s.own.breakers;
  const s32 load = board->pending_drops + pieces;
  if (s.other_armed({kRainDance, kRaiseUp})) {
    if (s.own.highest_row >= 8) return 1;
    if (load < 56) return 0;
    if (pieces > 72) return 1;
  }
  if (load < 80) return 0;
  if (pieces > 64) return 1;
  return (s.own.flags & PZ_AI_BREAKER) ? 1 : 0;
}

s32 pzsm_ai_antibreakers(const pz_board* board, const pz_board* other) {
  const sides s(board, other);
  return s.other.breakers > 0 &&
         ((s.other.flags & PZ_AI_SPECIAL) || s.other.breakers >= 3 || s.other.gems >= 45);
}

using pz_ai_test = s32 (*)(const pz_board* board, const pz_board* other);
// The test of each super move; null: fire at once.
constexpr pz_ai_test pz_ai_super_move_table[PZ_SUPER_MOVES] = {
    pzsm_ai_antibreakers,      // 0 antibreakers
    pzsm_ai_arrange,           // 1 arrange
    nullptr,                   // 2 to 5: the colour clears
    nullptr,                   //
    nullptr,                   //
    nullptr,                   //
    pzsm_ai_double_bomb,       // 6 double bomb
    pzsm_ai_drill,             // 7 drill
    pzsm_ai_edge_clear,        // 8 edge clear
    pzsm_ai_lower_down,        // 9 float
    pzsm_ai_freeze,            // 10 freeze
    pzsm_ai_no_drops_there,    // 11 invisible
    pzsm_ai_no_drops_there,    // 12 jumble
    pzsm_ai_lower_down,        // 13 lower down
    pzsm_ai_no_special_there,  // 14 rain dance
    pzsm_ai_no_special_there,  // 15 raise up
    nullptr,                   // 16, 17: the defences
    nullptr,
};

}  // namespace

s32 pz_ai_fire_super(const pz_board* board, const pz_board* other) {
  const s32 row = board->super_move;
  if (row < 0 || row >= PZ_SUPER_MOVES || !pz_ai_super_move_table[row]) return 1;
  return pz_ai_super_move_table[row](board, other) ? 1 : 0;
}
