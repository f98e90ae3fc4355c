// input.cpp -- the button handlers of the puzzle's game state: moves posted to the pressing
// player's board and the firing of its armed super move.

#include "fight/pads/pads.h"
#include "puzzle/puzzle.h"

namespace {

// The pressing player's board while the display runs and the mode takes moves; with `human` only
// for a player a human controls.
pz_board* pressing_board(bool human) {
  if (!__mini_game_display_ctrl || !puzzle_ctrl || !(puzzle_ctrl->mode_flags & PZ_MOVES_ACCEPTED))
    return nullptr;
  const plyr_info_struct* player = switch_pdata ? switch_pdata->owner.get() : nullptr;
  if (!player || (human && player->control_state != PLYR_CONTROL_HUMAN)) return nullptr;
  return &puzzle_ctrl->boards[player->plyr_num == 0 ? 0 : 1];
}

// A posted move up to 5 is replaced by a later press; a fast drop stays until it is taken.
f32 post(s32 move) {
  pz_board* board = pressing_board(true);
  if (!board) return -1.0f;
  if (board->posted_input < 6) board->posted_input = move;
  board->side_repeat = 0;
  puzzle_ctrl->mode_flags |= PZ_BUTTON_PRESSED;
  return -1.0f;
}

}  // namespace

f32 p_puzzle_switch_left() { return post(PZ_MOVE_LEFT); }
f32 p_puzzle_switch_right() { return post(PZ_MOVE_RIGHT); }
f32 p_puzzle_switch_down() { return post(PZ_MOVE_DOWN); }
f32 p_puzzle_switch_up() { return post(PZ_FAST_DROP); }
f32 p_puzzle_switch_4() { return post(PZ_TURN_CLOCKWISE); }
f32 p_puzzle_switch_3() { return post(PZ_TURN_COUNTER); }

f32 p_puzzle_switch_1() {
  pz_board* board = pressing_board(false);
  if (board && board->super_armed) pz_fire_super_move(board);
  return -1.0f;
}

f32 p_puzzle_switch_2() { return -1.0f; }
f32 p_puzzle_switch_drop() { return -1.0f; }
f32 p_puzzle_switch_lt_stick() { return -1.0f; }
