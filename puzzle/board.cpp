// board.cpp -- the board rules: drawing pairs, the falling pair with its moves and rotations,
// gravity, the match passes of breakers and specials, the turn's end with its attack, counter
// drops, the centre weight and the board's messages.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>

#include "kernel/math/mtrand2.h"
#include "puzzle/puzzle_local.h"

namespace {

// Ticks a new pair hangs at the spawn row. fall_timing holds the fall count still meanwhile, and a
// move down cuts the hover short.
constexpr s32 kHover = 30;
// Loaded on the first tick the drop button counts, then stepped 4, 3, 2, 1, so the first fast drop
// is posted on the fifth tick of holding.
constexpr s32 kDropRepeat = 4;
constexpr s32 kSideRepeat = 5;  // a sideways move every 6th tick
// Calls of fall_one_row that a resting pair may wait: lock_count 0 to 9 waits and the next call
// writes it, unless a fast drop writes it at once.
constexpr s32 kLockDelay = 10;
constexpr s32 kPairsPerSpecial = 30;
constexpr s32 kComputerPause = 5;
constexpr f32 kFloorBonus = 24.0f;
constexpr s32 kChainSounds[5] = {0x1B18, 0x1B19, 0x1B1A, 0x1B1B, 0x1B1C};

// A computer board reports no button as held, so the pad paths in the drop sequence stay idle for
// it.
bool held(const pz_board* board, s32 row) {
  if (board->board_flags & PZ_COMPUTER) return false;
  return SERVICE(puzzle_services, switch_held)(board->player_info, row) != 0;
}

// Free for a falling pair: inside and empty, or above the board.
bool free_to_fall(pz_board* board, s32 row, s32 column) {
  // This test comes before the column test, so a cell above the board counts as free even beyond a
  // side wall. Callers that move sideways must check the walls themselves, as apply_move does.
  if (row >= PZ_ROWS) return true;
  if (row < 0 || column < 0 || column >= PZ_COLUMNS) return false;
  // Tests the type alone, so a piece that is still clearing blocks the pair just like a settled
  // one.
  return pz_at(board, row, column)->type == PZ_EMPTY;
}

// Free for a rotation: inside and empty.
bool free_to_turn(pz_board* board, s32 row, s32 column) {
  const pz_cell* cell = pz_cell_or_null(board, row, column);
  return cell && cell->type == PZ_EMPTY;
}

// Both pieces of the pair fit with the pivot at (row, column), one row higher too when the fall
// count is above the fall interval.
bool pair_fits(pz_board* board, s32 row, s32 column) {
  const pz_offset second = puzzle_piece_layout[board->orientation];
  const s32 rows = board->fall_count > board->fall_interval ? 2 : 1;
  for (s32 up = 0; up < rows; ++up) {
    if (!free_to_fall(board, row + up, column) ||
        !free_to_fall(board, row + up + second.row, column + second.column))
      return false;
  }
  return true;
}

// Caps the bar but does not arm the super move. That is decided in
// puzzle_fighter_mode_play__new_piece, so a bar filled here waits for the next turn that sends an
// attack.
void add_super_bar(pz_board* board, f32 amount) {
  board->super_bar = std::min(board->super_bar + amount, PZ_SUPER_BAR_FULL);
}

// Writes the landed pair into the board: only the pieces that lie inside it.
void write_pair(pz_board* board) {
  const pz_offset second = puzzle_piece_layout[board->orientation];
  const s32 rows[2] = {board->pivot_row, board->pivot_row + second.row};
  const s32 columns[2] = {board->pivot_column, board->pivot_column + second.column};
  for (s32 i = 0; i < 2; ++i) {
    // A piece lying above the top row has no cell and is dropped without trace; the other piece is
    // still written.
    if (pz_cell* cell = pz_cell_or_null(board, rows[i], columns[i]))
      cell->type = board->current_pair->piece[i].type;
  }
}

// The fallback when no turn fits: the two types trade places while the pivot and orientation stay
// as they are.
void swap_pieces(pz_board* board) {
  std::swap(board->current_pair->piece[0].type, board->current_pair->piece[1].type);
}

// Plays once per pair, although a fast drop comes here on each tick; drawing the next pair clears
// the flag.
void fast_drop_sound(pz_board* board) {
  if (board->board_flags & PZ_FAST_DROP_SOUND) return;
  pz_board_sound(board, 0x1B04);
  board->board_flags |= PZ_FAST_DROP_SOUND;
}

// Steps 10 and 11 of the falling pair: fall a row, or wait on the floor and then be written.
s32 fall_one_row(pz_board* board) {
  const pz_offset second = puzzle_piece_layout[board->orientation];
  const s32 row = board->pivot_row;
  const s32 column = board->pivot_column;
  // Both pieces need a free cell one row down. With the second piece below the pivot, row 1 is
  // already the lowest the pivot can reach.
  bool landed = row == 0 || (row == 1 && board->orientation == PZ_DOWN) ||
                !free_to_fall(board, row - 1, column) ||
                !free_to_fall(board, row - 1 + second.row, column + second.column);
  // While the fall count is above the interval, the cells the pair occupies now are tested as
  // well, so a pair overlapping a piece lands where it is instead of sinking on.
  if (!landed && board->fall_count > board->fall_interval)
    landed = !free_to_fall(board, row, column) ||
             !free_to_fall(board, row + second.row, column + second.column);
  if (!landed) {
    --board->pivot_row;
    // Falling again, for example after sliding off a ledge, restarts the wait on the floor from
    // zero. A move or turn that does not let the pair fall does not extend it.
    board->lock_count = 0;
    board->fall_count = board->fall_interval;
    return 1;
  }
  board->fall_count = 0;
  // While lock_count is above zero, fall_timing skips its count and comes here each tick, so the
  // delay runs in ticks and not in fall intervals. Moves and turns still work meanwhile because
  // apply_move runs first.
  if (board->posted_input != PZ_FAST_DROP && board->lock_count++ < kLockDelay) {
    if (board->posted_input) board->last_input = board->posted_input;
    board->posted_input = PZ_MOVE_NONE;
    return 1;
  }
  write_pair(board);
  pz_board_sound(board, 0x1B08);
  // With falling off, the end of collapse_holes asks for a new pair instead of resuming this one.
  // Gravity has to run before the match pass, since one half of the pair may hang over a hole.
  board->falling = false;
  board->ai_target_column = -1;
  board->last_input = PZ_MOVE_NONE;
  board->state = puzzle_fighter_mode_play__collapse_holes;
  return 1;
}

// Step 9: the hover, the fall count and the fall.
s32 fall_timing(pz_board* board) {
  // The increment cancels the decrement below: a new pair's count goes 0, 1, 0 each tick and the
  // pair stays put. Once the hover is used up the count of 0 lets it fall.
  if (board->hover > 0) {
    --board->hover;
    ++board->fall_count;
  }
  if (board->lock_count == 0) {
    // With an interval of 20 the count runs from 20 down to 0 and the pair falls on the 21st tick.
    // A posted move down skips what is left of the wait.
    if (board->fall_count-- > 0) {
      if (board->posted_input != PZ_MOVE_DOWN) {
        // A human's posted input is good for one tick and then moves to last_input, where the soft
        // drop looks for it. A computer board keeps its input while it waits.
        if (!(board->board_flags & PZ_COMPUTER)) {
          if (board->posted_input) board->last_input = board->posted_input;
          board->posted_input = PZ_MOVE_NONE;
        }
        return 1;
      }
      board->hover = 0;
    }
    if (board->posted_input) board->last_input = board->posted_input;
    board->posted_input = PZ_MOVE_NONE;
    board->fall_count = board->fall_interval;
  }
  return fall_one_row(board);
}

// Steps 6 and 7: a move or a turn of the pair.
void apply_move(pz_board* board, s32 move) {
  const s32 column = board->pivot_column;
  s32 to = column;
  switch (move) {
    case PZ_MOVE_LEFT:
      // The wall tests are needed because free_to_fall accepts any column above the board. With
      // the second piece on the left, a pivot in column 1 already has that piece at the wall.
      if (column > 0 && !(column == 1 && board->orientation == PZ_LEFT)) to = column - 1;
      break;
    case PZ_MOVE_RIGHT:
      if (column < PZ_COLUMNS - 1 && !(column == PZ_COLUMNS - 2 && board->orientation == PZ_RIGHT))
        to = column + 1;
      break;
    case PZ_TURN_CLOCKWISE:
    case PZ_TURN_COUNTER:
      // The rotation does its own fitting and may shift the pivot, so the sideways test below is
      // skipped. The sound plays even when the turn ends as a swap.
      puzzle_fighter_rotate_drop_pieces(move, board);
      pz_board_sound(board, 0x1B06);
      return;
    default: return;
  }
  // A blocked move is simply dropped: the pivot stays and nothing is kept for the next tick.
  if (to != column && pair_fits(board, board->pivot_row, to)) board->pivot_column = to;
}

// Step 5 for a human board: the sideways buttons, every 6th tick while held.
s32 sideways(pz_board* board) {
  // Left wins when both buttons are held.
  const s32 move = held(board, PZ_PAD_LLT)   ? PZ_MOVE_LEFT
                   : held(board, PZ_PAD_LRT) ? PZ_MOVE_RIGHT
                                             : PZ_MOVE_NONE;
  if (move == PZ_MOVE_NONE) {
    board->side_repeat = 0;
    return PZ_MOVE_NONE;
  }
  // Holding a side button keeps setting the drop count back to zero, so a drop button held along
  // with it does not build up to a fast drop.
  board->drop_repeat = 0;
  if (board->side_repeat++ < kSideRepeat) return PZ_MOVE_NONE;
  board->side_repeat = 0;
  return move;
}

// The turn table for the pair in orientation `from`; returns the new orientation (or `from` after
// a swap, a refused raise or a refused turn up).
s32 turn(pz_board* board, s32 from, s32 direction) {
  // The new orientation is returned and not stored, but the pivot, the raised flag and the piece
  // types may already be changed here. A caller that wants to try again must undo those itself.
  const s32 row = board->pivot_row;
  const s32 column = board->pivot_column;
  const bool clockwise = direction == PZ_TURN_CLOCKWISE;
  const bool left_free = free_to_turn(board, row, column - 1);
  const bool right_free = free_to_turn(board, row, column + 1);
  // Up or down: to one side, else kicked from the other wall, else flipped, else swapped.
  auto sideways_turn = [&](s32 side, s32 flip) {
    const bool near_free = side == PZ_RIGHT ? right_free : left_free;
    const bool far_free = side == PZ_RIGHT ? left_free : right_free;
    const s32 away = side == PZ_RIGHT ? -1 : 1;
    if (near_free) return side;
    // The kick: in the last column a turn to the right finds the wall, so the pivot steps one
    // column left and the second piece takes the column the pivot had.
    if (far_free) {
      board->pivot_column += away;
      return side;
    }
    // With both sides blocked, as in a shaft one column wide, the pair turns upside down in one
    // press. If that cell is taken too, swapping gives the same colour order without moving.
    const s32 flip_row = flip == PZ_DOWN ? row - 1 : row + 1;
    if (free_to_turn(board, flip_row, column)) return flip;
    swap_pieces(board);
    return from;
  };
  // From a side: down when the cell below is free, else the pair is raised a row.
  auto turn_down = [&]() {
    if (free_to_turn(board, row - 1, column)) return static_cast<s32>(PZ_DOWN);
    // The raise: refused in the top row (the pivot would leave the board) and on a taken pivot
    // cell, and then the turn falls back to the swap.
    if (row >= PZ_ROWS - 1 || pz_at(board, row, column)->type != PZ_EMPTY) {
      swap_pieces(board);
      return from;
    }
    // After the raise the second piece sits in the old pivot cell, which was just tested. The flag
    // lets puzzle_fighter_rotate_drop_pieces take the row back on the next turn to a side.
    ++board->pivot_row;
    board->turn_flags |= PZ_RAISED;
    return static_cast<s32>(PZ_DOWN);
  };
  // To up from a side: refused in the top row, where the second piece would leave the board.
  auto turn_up = [&]() {
    if (row >= PZ_ROWS - 1) {
      swap_pieces(board);
      return from;
    }
    return static_cast<s32>(PZ_UP);
  };
  // The default case is the pair lying to the left. The two sideways orientations mirror each
  // other: what is a turn down for one direction is a turn up for the other.
  switch (from) {
    case PZ_UP:
      return clockwise ? sideways_turn(PZ_RIGHT, PZ_DOWN) : sideways_turn(PZ_LEFT, PZ_DOWN);
    case PZ_RIGHT: return clockwise ? turn_down() : turn_up();
    case PZ_DOWN: return clockwise ? sideways_turn(PZ_LEFT, PZ_UP) : sideways_turn(PZ_RIGHT, PZ_UP);
    default: return clockwise ? turn_up() : turn_down();
  }
}

void play_chain_sounds(const pz_board* board) {
  // Reads last_chain, so collapse_holes must store it before calling. Chains of 4 and 5, and those
  // below 2, are silent.
  const s32 chain = board->last_chain;
  if (chain >= 8)
    snd_req(0x30);
  else if (chain >= 6)
    snd_req(7);
  else if (chain == 2 || chain == 3) {
    // The random draw comes first, so it is consumed even when more than 40 cleared cells would
    // play the sound anyway.
    if (randu0(3) == 0 || board->cleared > 40) snd_req(2 + randu0(4));
  }
}

void play_warning_sound(s32 pending) {
  // The limits are tested from the highest down, so their order matters. From 21 to 30 pending
  // drops the sound depends on a random draw, and at 20 or fewer there is none.
  if (pending > 100)
    snd_req(0xF);
  else if (pending > 70)
    snd_req(0x45);
  else if (pending > 40)
    snd_req(randu0(3) < 2 ? 0x44 : 0x43);
  else if (pending > 30)
    snd_req(0x43);
  else if (pending > 20 && randu0(3) == 0)
    snd_req(0x43);
}

// The flood fill of a breaker of colour k from (row, column), whose type is `type`: takes every
// neighbour of that type or colour k's gem that is not frozen. Counts the cells it set clearing
// and returns whether any neighbour matched (one already clearing too).
bool flood(pz_board* board, s32 row, s32 column, u32 type, s32 colour, s32* count) {
  static constexpr s32 kSteps[4][2] = {{1, 0}, {-1, 0}, {0, -1}, {0, 1}};
  const u32 gem = pz_gem(colour);
  bool matched = false;
  for (const auto& step : kSteps) {
    const s32 r = row + step[0];
    const s32 c = column + step[1];
    pz_cell* cell = pz_cell_or_null(board, r, c);
    if (!cell || (cell->flags & PZ_CELL_FROZEN) || (cell->type != type && cell->type != gem))
      continue;
    matched = true;
    cell->flags &= static_cast<u8>(~PZ_CELL_HIDDEN);
    // A cell already clearing still counts as a match but is neither counted nor followed again.
    // This ends the recursion and keeps repeated passes during the clearing from scoring twice.
    if (cell->state != 0) continue;
    pz_set_clearing(cell, colour);
    ++*count;
    // From the second step on, the colour's gems alone are accepted. Breakers of the same colour
    // are therefore taken directly beside the starting one, while those farther along the group
    // are found by the caller's own scan.
    flood(board, r, c, gem, colour, count);
  }
  return matched;
}

void send_board_event(const pz_board* board, s32 event, f32 a = 0.0f, f32 b = 0.0f) {
  pz_send_event(board->player, event, a, b);
}

}  // namespace

// ---- Pieces -------------------------------------------------------------------------------------

u32 pz_next_drop_piece(pz_board* board) {
  // Counter drops read the same sequence as the pairs, but backwards with their own index. The
  // loop is bounded by the length, so a sequence of nothing but specials, or an empty one, gives
  // PZ_EMPTY instead of running forever.
  const s32 length = puzzle_ctrl->sequence_length;
  for (s32 tries = 0; tries < length; ++tries) {
    if (board->drop_index < 0 || board->drop_index >= length) board->drop_index = length - 1;
    const u32 value = static_cast<u32>(puzzle_ctrl->sequence[board->drop_index]) & 0xFFFFu;
    if (--board->drop_index < 0) board->drop_index = length - 1;
    if (value == PZ_SPECIAL) continue;
    // Breakers and type 8 drop as plain gems by taking 4 off the value. The value 4 needs its own
    // case, since 4 - 4 would give 0.
    if (pz_is_breaker(value) || value == PZ_TYPE8) return value == 4 ? PZ_YELLOW : value - 4;
    return value;
  }
  return PZ_EMPTY;
}

s32 puzzle_fighter_get_new_playpieces(pz_board* board) {
  const s32 length = puzzle_ctrl->sequence_length;
  for (s32 draw = 0; draw < 2; ++draw) {
    // The old next pair becomes the current one, and the other storage is refilled from the
    // sequence as the new next pair. The pointers trade places, so no piece is copied.
    std::swap(board->current_pair, board->next_pair);
    board->orientation = board->next_orientation;
    board->next_orientation = PZ_UP;
    for (pz_cell& piece : board->next_pair->piece) {
      if (board->sequence_index < 0 || board->sequence_index >= length) board->sequence_index = 0;
      piece.type = length > 0
                       ? static_cast<u32>(puzzle_ctrl->sequence[board->sequence_index]) & 0xFFFFu
                       : PZ_EMPTY;
      if (++board->sequence_index >= length) board->sequence_index = 0;
    }
    // The first draw of a round fills both pairs.
    if (board->current_pair->piece[0].type != PZ_EMPTY) break;
  }
  board->falling = true;
  board->pivot_row = PZ_SPAWN_ROW;
  board->pivot_column = PZ_SPAWN_COLUMN;
  // In the spawn column even a clearing piece blocks the pair; in the other columns of that row a
  // piece counts once it is settled. The setup below runs in both cases, and the result of 0 tells
  // the caller the board is topped out.
  bool topped = pz_at(board, PZ_SPAWN_ROW, PZ_SPAWN_COLUMN)->type != PZ_EMPTY;
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    const pz_cell* cell = pz_at(board, PZ_SPAWN_ROW, column);
    topped |= cell->type != PZ_EMPTY && cell->state == 0;
  }
  board->turn_flags &= static_cast<u8>(~(PZ_TURN_ENDED | PZ_RAISED));
  board->board_flags &= static_cast<u8>(~PZ_FAST_DROP_SOUND);
  board->fall_count = 0;
  board->wave_delay = 0;
  board->hover = kHover;
  board->lock_count = 0;
  board->drop_repeat = 0;
  board->side_repeat = 0;
  board->turn_angle = 0.0f;
  board->plan_flags = static_cast<u8>((board->plan_flags | PZ_PLAN_NEW_TARGET) & ~PZ_PLAN_PAIR);
  board->posted_input = PZ_MOVE_NONE;
  // On the 30th pair a special replaces the first piece just drawn. It goes into the next pair, so
  // it falls one pair later. Sequences flagged with their own specials are left alone.
  if (++board->pairs_since_special >= kPairsPerSpecial &&
      !(puzzle_ctrl->sequence_flags & PZ_OWN_SPECIALS)) {
    board->next_pair->piece[0].type = PZ_SPECIAL;
    board->pairs_since_special = 0;
  }
  // The turn's totals start afresh, but last_chain is kept. new_piece has already turned the old
  // totals into an attack before it draws.
  board->cleared = 0;
  board->attack = 0;
  board->chain = 0;
  return topped ? 0 : 1;
}

// ---- The falling pair ---------------------------------------------------------------------------

s32 puzzle_fighter_mode_play__drop_sequence(pz_board* board, pz_board* other) {
  board->drop_flags |= PZ_DROP_RUNNING;
  const bool computer = board->board_flags & PZ_COMPUTER;
  // Soft drop: the down button held after a move down.
  if (board->posted_input == PZ_MOVE_NONE && board->last_input == PZ_MOVE_DOWN) {
    if (held(board, PZ_PAD_LDN)) {
      // With an interval of 20 the count goes 20, 10, 9, then -1, so the pair falls every second
      // tick instead of every 21st. posted_input stays empty here, which keeps last_input at the
      // move down while the button is held.
      board->fall_count -= 10;
      return fall_timing(board);
    }
    board->last_input = PZ_MOVE_NONE;
  }
  // The drop button: after the hover, held for four ticks it posts a fast drop each tick.
  if (held(board, PZ_PAD_LUP)) {
    puzzle_ctrl->mode_flags |= PZ_BUTTON_PRESSED;
    if (board->hover > 0)
      board->drop_repeat = 0;
    else if (board->drop_repeat == 0)
      board->drop_repeat = kDropRepeat;
    else if (board->drop_repeat == 1)
      board->posted_input = PZ_FAST_DROP;
    else
      --board->drop_repeat;
  } else {
    board->drop_repeat = 0;
  }
  s32 move = board->posted_input;
  if (computer) {
    // A computer board acts on every sixth tick: after the pause is set to 5, five ticks just let
    // the pair fall. Here side_repeat serves as the thinking pause and not as a button repeat.
    if (board->side_repeat-- > 0) return fall_timing(board);
    board->side_repeat = kComputerPause;
    if (board->ai_pause > 0) {
      --board->ai_pause;
    } else if (board->super_armed && SERVICE(puzzle_services, ai_fire_super)(board, other)) {
      pz_fire_super_move(board);
      return fall_timing(board);
    } else {
      move = SERVICE(puzzle_services, ai_decide_move)(board, other);
    }
    if (move == PZ_FAST_DROP) {
      // Without a pause the computer decides again on the next tick, so a fast drop moves one row
      // per tick.
      board->side_repeat = 0;
      fast_drop_sound(board);
      return fall_one_row(board);
    }
  } else if (move == PZ_MOVE_NONE || move == PZ_MOVE_DOWN) {
    const s32 side = sideways(board);
    if (side != PZ_MOVE_NONE) move = side;
  } else if (move == PZ_FAST_DROP) {
    // A held side button cancels the fast drop and steers the pair instead. Otherwise posted_input
    // is left standing while the pair falls, so the drop goes on after the button is released.
    if (held(board, PZ_PAD_LLT) || held(board, PZ_PAD_LRT)) {
      board->posted_input = PZ_MOVE_NONE;
      move = sideways(board);
    } else {
      // The hover and fall count are bypassed: the pair moves a row per tick, and on landing the
      // posted fast drop skips the wait too.
      fast_drop_sound(board);
      return fall_one_row(board);
    }
  }
  apply_move(board, move);
  return fall_timing(board);
}

void puzzle_fighter_rotate_drop_pieces(s32 direction, pz_board* board) {
  const s32 from = board->orientation;
  const s32 column = board->pivot_column;
  s32 to = turn(board, from, direction);
  // Out of a raised downward pair into a side: the pair comes down its row again and turns anew.
  if (from == PZ_DOWN && (to == PZ_LEFT || to == PZ_RIGHT) && (board->turn_flags & PZ_RAISED)) {
    // Say a pair with its pivot in row 3 was raised to row 4. The first turn tested the side cells
    // in row 4, so the pivot goes back to its old column and row 3, and the turn is tested again
    // there. A first result of left or right means no swap happened, so the pivot is the one thing
    // to undo.
    board->turn_flags &= static_cast<u8>(~PZ_RAISED);
    board->pivot_column = column;
    if (board->pivot_row >= 1) --board->pivot_row;
    to = turn(board, from, direction);
  }
  // Sideways and upright orientations must differ in their lowest bit for this test. A quarter
  // turn then sets the drawn angle, while a flip or a swap leaves it alone.
  if ((from ^ to) & 1)
    board->turn_angle = (direction == PZ_TURN_CLOCKWISE ? -0.5f : 0.5f) * std::numbers::pi_v<f32>;
  board->orientation = to;
}

// ---- Gravity and the turn -----------------------------------------------------------------------

s32 puzzle_fighter_fill_holes(pz_board* board) {
  // Returns 1 while a piece has just been moved or still has a fall offset, so callers repeat it
  // until the board rests. The empty flag starts set and is cleared by the first piece in place;
  // it is meaningful after a result of 0, because a column that just fell may not have cleared it.
  s32 result = 0;
  const bool keep_clearing = board->board_flags & PZ_KEEP_CLEARING;
  board->board_flags |= PZ_BOARD_EMPTY;
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    for (s32 row = 0; row < PZ_ROWS; ++row) {
      pz_cell* cell = pz_at(board, row, column);
      // A clearing piece counts as a hole, so settled pieces above fall into its cell.
      // PZ_KEEP_CLEARING makes it hold its place instead.
      if (cell->type != PZ_EMPTY && (cell->state == 0 || keep_clearing)) {
        board->board_flags &= static_cast<u8>(~PZ_BOARD_EMPTY);
        if (cell->fall_offset != 0) result = 1;
        continue;
      }
      // A hole: everything from the next settled piece up falls into it.
      s32 from = row + 1;
      while (from < PZ_ROWS && (pz_at(board, from, column)->type == PZ_EMPTY ||
                                pz_at(board, from, column)->state != 0))
        ++from;
      if (from == PZ_ROWS) break;
      s32 to = row;
      // The write row stays below the read row, so no piece is overwritten before it has moved.
      // One run packs the whole column, which is why the row loop can stop afterwards.
      for (s32 r = from; r < PZ_ROWS; ++r) {
        pz_cell* moving = pz_at(board, r, column);
        if (moving->type == PZ_EMPTY) continue;
        pz_cell* target = pz_at(board, to, column);
        *target = *moving;
        *moving = pz_cell{};
        // The piece changes cell at once and the offset holds the distance it came down: from row
        // 5 to row 2 it is three cells. Nothing here reduces it, and a non-zero offset keeps the
        // board counted as moving.
        target->fall_offset = PZ_CELL_PIXELS * (r - to);
        ++to;
      }
      result = 1;
      break;
    }
  }
  if (result)
    board->board_flags |= PZ_MOVING;
  else
    board->board_flags &= static_cast<u8>(~PZ_MOVING);
  return result;
}

s32 puzzle_fighter_mode_play__collapse_holes(pz_board* board, pz_board* other) {
  // Any movement cancels the "found nothing" mark, because pieces in new places may match. This is
  // how a chain goes on: breakers clear, the rest falls, and breakers run again.
  if (puzzle_fighter_fill_holes(board)) {
    board->turn_flags &= static_cast<u8>(~PZ_PASS_FOUND_NOTHING);
    return 1;
  }
  if (!(board->turn_flags & PZ_PASS_FOUND_NOTHING)) {
    board->state = (board->board_flags & PZ_DROPS_RUNNING) ? puzzle_fighter_mode_play__counter_drops
                                                           : puzzle_fighter_mode_play__breakers;
    return 1;
  }
  // The turn ends.
  if (board->chain)
    send_board_event(board, 6, static_cast<f32>(board->cleared), static_cast<f32>(board->chain));
  else
    send_board_event(board, 12, static_cast<f32>(board->cleared));
  board->turn_flags &= static_cast<u8>(~PZ_PASS_FOUND_NOTHING);
  board->passes = 0;
  // Kept for the sounds below and for the attack factor in new_piece, both of which come after
  // chain is reset.
  board->last_chain = board->chain;
  board->chain = 0;
  play_chain_sounds(board);
  // A turn can end here twice, once after the pair and once after its counter drops. PZ_TURN_ENDED
  // limits the reward for an empty board to the first end, until a new pair is drawn.
  if ((board->board_flags & PZ_BOARD_EMPTY) && !(board->turn_flags & PZ_TURN_ENDED)) {
    send_board_event(board, 5);
    puzzle_fighter_display_floor_msg(board, 0);
  }
  board->turn_flags |= PZ_TURN_ENDED;
  if (board->falling) {
    board->state = puzzle_fighter_mode_play__drop_sequence;
    return puzzle_fighter_mode_play__drop_sequence(board, other);
  }
  board->state = puzzle_fighter_mode_play__new_piece;
  return puzzle_fighter_mode_play__new_piece(board, other);
}

s32 puzzle_fighter_mode_play__breakers(pz_board* board, pz_board* other) {
  if (puzzle_fighter_find_match(board)) {
    // find_match keeps returning 1 while cells are clearing, so comparing with chain shows the
    // message once per wave. The first wave has passes at 0 and is no chain; the second makes
    // chain 1.
    if (board->passes != 0 && board->passes != board->chain) {
      board->chain = board->passes;
      puzzle_fighter_display_chain_msg(board);
    }
    return 1;
  }
  // The mark and the pass count are set before gravity runs in the same tick. If something falls,
  // the raised count makes the next match a chain step; if nothing does, the turn ends.
  board->turn_flags |= PZ_PASS_FOUND_NOTHING;
  ++board->passes;
  board->state = puzzle_fighter_mode_play__collapse_holes;
  return puzzle_fighter_mode_play__collapse_holes(board, other);
}

// ---- Matches ------------------------------------------------------------------------------------

s32 puzzle_fighter_find_superbreaker(pz_board* board) {
  // Takes the lowest settled special and returns how many cells it set clearing, not counting
  // itself. A result of 0 means that none was found, that it lay on the floor or that it hit
  // nothing new.
  s32 index = 0;
  while (index < PZ_CELLS &&
         !(board->cells[index].type == PZ_SPECIAL && board->cells[index].state == 0))
    ++index;
  if (index == PZ_CELLS) return 0;
  pz_cell* special = &board->cells[index];
  // Marking it now keeps a second call in the same pass, or a pass on a later tick, from using it
  // again.
  special->state = PZ_CLEAR_FRAMES;
  const bool muted = board->special_mute > 0;
  if (muted) --board->special_mute;
  if (index < PZ_COLUMNS) {
    // On the floor: it clears nothing and fills the super bar.
    add_super_bar(board, kFloorBonus);
    special->clearing_art = PZ_ART_SPECIAL;
    if (!muted) send_board_event(board, 22);
    puzzle_fighter_display_floor_msg(board, 1);
    pz_board_sound(board, 0x1B13);
    pz_board_sound(board, 0x1B14);
    return 0;
  }
  if (!muted) send_board_event(board, 21);
  // The colour below; over a piece of no colour, yellow breakers and type 8.
  const s32 below = pz_colour(board->cells[index - PZ_COLUMNS].type);
  const s32 colour = below < 0 ? 0 : below;
  const u32 first = below < 0 ? pz_breaker(0) : pz_gem(colour);
  const u32 second = below < 0 ? PZ_TYPE8 : pz_breaker(colour);
  s32 count = 0;
  for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
    if (cell.type != first && cell.type != second) continue;
    // Unlike a breaker's flood, a special also takes frozen and hidden cells, wherever they lie on
    // the board.
    cell.flags &= static_cast<u8>(~(PZ_CELL_FROZEN | PZ_CELL_HIDDEN));
    if (cell.state != 0) continue;
    pz_set_clearing(&cell, colour);
    ++count;
  }
  special->type = pz_gem(colour);
  special->clearing_art = pz_clearing_art(colour);
  return count;
}

s32 puzzle_fighter_find_match(pz_board* board) {
  s32 result = 0;
  // Specials: at most two a pass.
  s32 special_cells = puzzle_fighter_find_superbreaker(board);
  if (special_cells) {
    // The second special is looked for when the first one cleared something. The count bits then
    // select the double sound further down and are reset there.
    const s32 second = puzzle_fighter_find_superbreaker(board);
    if (second) {
      board->board_flags =
          static_cast<u8>((board->board_flags & ~PZ_SPECIAL_COUNT) | PZ_SPECIAL_COUNT_ONE);
      special_cells += second;
    }
    board->shake = 40;
    board->turn_flags &= static_cast<u8>(~PZ_SHAKING);
  }
  // Breakers, bottom row first.
  s32 count = 0;
  for (s32 index = 0; index < PZ_CELLS; ++index) {
    pz_cell* cell = &board->cells[index];
    // A cell still clearing is enough to report a match, which keeps the breaker state waiting
    // until the clearing is over.
    if (cell->state != 0) result = 1;
    if (!pz_is_breaker(cell->type) || (cell->flags & PZ_CELL_FROZEN)) continue;
    const s32 colour = pz_colour(cell->type);
    const s32 row = index / PZ_COLUMNS;
    const s32 column = index % PZ_COLUMNS;
    s32 taken = 0;
    // A breaker without a matching neighbour stays. One that is already clearing matches again on
    // later ticks, but adds nothing to the count.
    if (!flood(board, row, column, cell->type, colour, &taken)) continue;
    count += taken;
    cell->flags &= static_cast<u8>(~PZ_CELL_HIDDEN);
    if (cell->state == 0) {
      pz_set_clearing(cell, colour);
      ++count;
    }
    result = 1;
  }
  if (special_cells) result = 1;
  if (!result)
    board->posted_input = PZ_MOVE_NONE;
  else
    board->cleared += special_cells + count;
  if (special_cells) {
    if (board->board_flags & PZ_SPECIAL_COUNT) {
      pz_board_sound(board, 0x1AF6);
      board->board_flags &= static_cast<u8>(~PZ_SPECIAL_COUNT);
    } else {
      pz_board_sound(board, 0x1B14);
    }
  } else if (count >= 10) {
    pz_board_sound(board, 0x1B11);
    puzzle_ctrl->clear_shake = 40;
    puzzle_ctrl->mode_flags |= PZ_BOARDS_SHAKE;
  } else if (count >= 5) {
    pz_board_sound(board, 0x1B10);
  } else if (count >= 1) {
    pz_board_sound(board, 0x1B0F);
  }
  // The chain factor applies to breakers alone. In the second wave, with passes at 1, 6 cells from
  // breakers and 8 from a special give 8 + 6 * 2 = 20 points.
  const s32 points = special_cells + count * (board->passes + 1);
  if (points) {
    puzzle_ctrl->scores[board->player] += points;
    SERVICE(puzzle_services, show_score)(board->player);
  }
  return result;
}

// ---- The next pair ------------------------------------------------------------------------------

s32 puzzle_fighter_mode_play__new_piece(pz_board* board, pz_board* other) {
  const s32 raw = board->cleared;
  // Each chain step adds half: 5 cells after a chain of 1 give 1.5 * 5 = 7.5, cut to 7. cleared is
  // zeroed once the attack is sent, so the second call after the one-tick wait does not send it
  // again.
  board->cleared =
      static_cast<s32>((1.0f + 0.5f * static_cast<f32>(board->last_chain)) * static_cast<f32>(raw));
  board->attack += board->cleared;
  if (board->attack > 0) {
    if (!board->super_armed) {
      // The bar grows by the raw count, without the chain factor. Arming empties it, and while the
      // super move is armed this step adds nothing.
      board->super_bar += board->super_fill * static_cast<f32>(raw);
      if (board->super_bar >= PZ_SUPER_BAR_FULL) {
        board->super_bar = 0.0f;
        send_board_event(board, 25);
        board->super_armed = 27;
        board->super_flash = 6;
        pz_board_sound(board, 0x1B0D);
      }
    }
    other->pending_drops += board->attack;
    puzzle_fighter_display_block_count_msg(other);
    board->best_attack = std::max(board->best_attack, board->attack);
    board->best_chain = std::max(board->best_chain, board->last_chain);
    board->attack = 0;
    board->cleared = 0;
    board->turn_flags |= PZ_ATTACKED;
  }
  board->turn_flags |= PZ_PAIR_REQUESTED;
  board->passes = 0;
  if (!(board->turn_flags & PZ_WAITED)) {
    board->turn_flags |= PZ_WAITED;
    return 1;
  }
  board->turn_flags &= static_cast<u8>(~PZ_WAITED);
  // PZ_DROPS_DONE allows one round of counter drops per turn. Afterwards the states lead back
  // here, and drops that arrived meanwhile wait for the next turn.
  if ((board->pending_drops > 0 || (board->drop_flags & PZ_FORCE_DROPS)) &&
      !(board->turn_flags & PZ_DROPS_DONE)) {
    board->result_flags &= static_cast<u8>(~PZ_COUNT_SHOWN);
    board->state = puzzle_fighter_mode_play__counter_drops;
    board->turn_flags |= PZ_DROPS_DONE;
    play_warning_sound(board->pending_drops);
    return 1;
  }
  // A result of 0 passes the topped-out board on to the caller; the state is left unchanged.
  if (!puzzle_fighter_get_new_playpieces(board)) return 0;
  const bool first_pair = !(puzzle_ctrl->mode_flags & PZ_FIRST_PAIR_DRAWN);
  puzzle_ctrl->mode_flags |= PZ_FIRST_PAIR_DRAWN;
  const bool skip = first_pair && (board->turn_flags & PZ_PAIR_REQUESTED) &&
                    (other->turn_flags & PZ_PAIR_REQUESTED) &&
                    other->state == puzzle_fighter_mode_play__counter_drops;
  if (!skip && !(board->turn_flags & PZ_ATTACKED)) send_board_event(board, 24);
  pz_send_balance(board, other);
  // Counts down by one for each pair drawn. PZ_INVISIBLE_IDLE lies outside the counting range, so
  // the end is started once.
  if (board->invisible_count >= 1 && board->invisible_count < PZ_INVISIBLE_IDLE &&
      --board->invisible_count == 0) {
    board->invisible_count = PZ_INVISIBLE_IDLE;
    pz_start_invisible_end(board);
  }
  // Counts up per pair: begun at 1, it passes 14 on the fourteenth draw and then releases the
  // frozen and hidden cells. The -1 stops further counting.
  if (board->freeze_count > 0 && ++board->freeze_count > 14) {
    board->freeze_count = -1;
    for (pz_cell& cell : std::span(board->cells, PZ_CELLS))
      cell.flags &= static_cast<u8>(~(PZ_CELL_HIDDEN | PZ_CELL_FROZEN));
  }
  board->turn_flags &= static_cast<u8>(~(PZ_DROPS_DONE | PZ_ATTACKED));
  board->state = puzzle_fighter_mode_play__drop_sequence;
  // The plan is requested after the pair is drawn and frozen cells are released, so it can work
  // from the board as it will be played.
  if (board->board_flags & PZ_COMPUTER) SERVICE(puzzle_services, ai_new_plan)(board, other);
  board->posted_input = PZ_MOVE_NONE;
  return 1;
}

void pz_send_balance(pz_board* board, pz_board* other) {
  // Both weights are recomputed first, which may also send each board's danger events.
  puzzle_fighter_calc_center_weight(board);
  puzzle_fighter_calc_center_weight(other);
  const pz_board* first = board->player == 0 ? board : other;
  const pz_board* second = board->player == 0 ? other : board;
  // Ordering by player keeps the sign the same whichever board calls. Column heights summing to 54
  // against 36 give 2.2 * (0.625 - 0.417), about 0.46; a lead of 36 already reaches the limit of
  // 0.9.
  const f32 balance =
      std::clamp(2.2f * (first->centre_weight - second->centre_weight), -0.9f, 0.9f);
  send_board_event(board, 4, balance);
}

// ---- Counter drops ------------------------------------------------------------------------------

s32 puzzle_fighter_mode_play__counter_drops(pz_board* board, pz_board* other) {
  if (board->pending_drops > 0) {
    if (board->wave_delay > 0) {
      --board->wave_delay;
      return 1;
    }
    if (!(board->board_flags & PZ_DROPS_RUNNING)) {
      pz_board_sound(board, 0x1B0B);
      board->board_flags |= PZ_DROPS_RUNNING;
    }
    // A wave: one piece into each column that has room in the lowest row with room.
    for (s32 row = 0; row < PZ_ROWS; ++row) {
      auto room = [&](s32 column) {
        const pz_cell* cell = pz_at(board, row, column);
        return cell->type == PZ_EMPTY || cell->state != 0;
      };
      bool any = false;
      for (s32 column = 0; column < PZ_COLUMNS && !any; ++column) any = room(column);
      if (!any) continue;
      for (s32 column = 0; column < PZ_COLUMNS; ++column) {
        if (!room(column)) continue;
        pz_cell* cell = pz_at(board, pz_drop_row(row), column);
        *cell = pz_cell{};
        cell->type = pz_next_drop_piece(board);
        board->wave_delay = board->fall_interval > 20 ? 3 : 2;
        // When the pending drops run out in mid-wave, the columns farther right get nothing.
        if (--board->pending_drops == 0) {
          board->result_flags &= static_cast<u8>(~PZ_COUNT_SHOWN);
          break;
        }
      }
      break;
    }
  }
  if (puzzle_fighter_fill_holes(board)) return 1;
  // Nothing moves although drops are still pending: the wave found no room to fall into. The
  // result is 0, as for a pair that cannot be placed.
  if (board->pending_drops > 0) return 0;
  board->result_flags &= static_cast<u8>(~PZ_COUNT_SHOWN);
  board->board_flags &= static_cast<u8>(~PZ_DROPS_RUNNING);
  pz_board_sound(board, 0x1B0C);
  // Breakers run after the last drop has settled, so the dropped gems can match too. With
  // PZ_DROPS_RUNNING cleared, collapse_holes no longer leads back here.
  board->state = puzzle_fighter_mode_play__breakers;
  return 1;
}

// ---- Centre weight and danger -------------------------------------------------------------------

s32 pz_column_height(const pz_board* board, s32 column) {
  // Searches from the top, so holes below the highest piece count towards the height: a lone piece
  // in row 5 gives 6.
  for (s32 row = PZ_ROWS - 1; row >= 0; --row)
    if (board->cells[row * PZ_COLUMNS + column].type != PZ_EMPTY) return row + 1;
  return 0;
}

void puzzle_fighter_calc_center_weight(pz_board* board) {
  s32 sum = 0, high = 0, low = 0;
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    const s32 height = pz_column_height(board, column);
    sum += height;
    high += height > 10;
    low += height <= 6;
  }
  board->centre_weight = static_cast<f32>(sum) / 86.4f;
  // Each event is sent once, guarded by its own flag, and none of the flags is cleared here. The
  // recovery event further down needs a danger event before it and every column at height 6 or
  // less.
  if (high >= 6) {
    if (!(board->danger_flags & PZ_DANGER_SENT)) {
      board->danger_flags |= PZ_DANGER_SENT;
      send_board_event(board, 8);
    }
  } else if (high == 3 && low >= 3 && !(board->danger_flags & PZ_WARNING_SENT)) {
    board->danger_flags |= PZ_WARNING_SENT;
    send_board_event(board, 23);
  }
  if ((board->danger_flags & PZ_DANGER_SENT) && low == PZ_COLUMNS &&
      !(board->danger_flags & PZ_RECOVERY_SENT)) {
    board->danger_flags |= PZ_RECOVERY_SENT;
    send_board_event(board, 9);
  }
}

// ---- Messages -----------------------------------------------------------------------------------

void pz_score_text(s32 score, char* out, u32 size) {
  // Scores are held in hundreds: 12 is written as 1200. Zero needs its own case, or it would be
  // written as 000.
  if (score == 0)
    std::snprintf(out, size, "0");
  else
    std::snprintf(out, size, "%d00", score);
}

void puzzle_fighter_display_block_count_msg(pz_board* board) {
  pz_message message{};
  message.kind = PZ_MSG_COUNT;
  message.player = board->player;
  message.value = board->pending_drops;
  message.x = static_cast<f32>(PZ_FRAME_X[board->player] + 100);
  message.y = static_cast<f32>(PZ_SCREEN_HEIGHT);
  message.y_step = -5.0f;
  message.life = 87;
  message.fade_start = 62;
  message.fade_step = 4;
  message.sound = -1;
  SERVICE(puzzle_services, show_message)(&message);
  // The blink restarts when the count appears anew. While it is already shown, a further attack
  // updates the number without disturbing it.
  if (!(board->result_flags & PZ_COUNT_SHOWN)) {
    board->result_flags |= PZ_COUNT_SHOWN;
    board->count_blink[0] = 0;
    board->count_blink[1] = 10;
  }
  SERVICE(puzzle_services, show_count)(board);
}

void puzzle_fighter_display_chain_msg(pz_board* board) {
  const s32 chain = board->chain;
  // A chain of 10 or more gets no picture, just the sound below.
  if (chain < 10) {
    pz_message message{};
    message.kind = PZ_MSG_CHAIN;
    message.player = board->player;
    message.value = chain;
    // The picture is one above the chain, because the chain leaves out the first wave: a chain of
    // 1 is the second wave.
    message.pictures[0] = static_cast<u32>(chain + 1);
    message.pictures[1] = 1;
    const bool first = board->player == 0;
    message.x = first ? 0.0f : static_cast<f32>(PZ_SCREEN_WIDTH - 140);
    message.y = 131.0f;
    message.x_step = first ? 3.0f : -3.0f;
    message.step_change = first ? -1.0f : 1.0f;
    message.life = 87;
    message.fade_start = 62;
    message.fade_step = 4;
    message.sound = -1;
    SERVICE(puzzle_services, show_message)(&message);
  }
  // Longer chains reuse the fifth sound: a chain of 7 is cut to 5 and reads index 4.
  if (chain >= 1) pz_board_sound(board, kChainSounds[std::min(chain, 5) - 1]);
}

void puzzle_fighter_display_floor_msg(pz_board* board, s32 kind) {
  // The bonus is part of showing the message, so calling this changes the super bar. Kind 1 is the
  // special on the floor; kind 0 is the emptied board, which picks one of two pictures with its
  // own sound at random.
  add_super_bar(board, kFloorBonus);
  pz_message message{};
  message.kind = PZ_MSG_FLOOR;
  message.player = board->player;
  if (kind == 1) {
    message.pictures[0] = 0x28;
  } else if (randu0(2) == 0) {
    message.pictures[0] = 0x2B;
    snd_req(1);
  } else {
    message.pictures[0] = 0x2F;
    snd_req(0x2D);
  }
  message.x = board->player == 0 ? 70.0f : 410.0f;
  message.y = 119.0f;
  message.y_step = 1.0f;
  message.step_change = -1.0f;
  message.life = 87;
  message.fade_start = 62;
  message.fade_step = 4;
  message.sound = -1;
  SERVICE(puzzle_services, show_message)(&message);
}
