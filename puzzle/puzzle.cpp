// puzzle.cpp -- the puzzle mode's records and globals, the events to the small fighters and the
// queries the rest of the game makes.

#include "puzzle/puzzle.h"

#include "fight/pads/pads.h"
#include "scene/render/render.h"

// Connects the puzzle mode to the rest of the game through service tables, and holds its shared
// globals. The install step fills the puzzle, menu, pads and render tables with function pointers,
// so those layers reach the puzzle without calling it by name. Events go out through one shared
// record, while the queries read the control block and give neutral answers when there is none.
SERVICE_TABLE_DEFINE(puzzle_services, PUZZLE_SERVICES, puzzle);

pz_ctrl* puzzle_ctrl = nullptr;
s32 __mini_game_display_ctrl = 0;
s32 pz_loss_in_a_row = 0;
hsl_sound_handle g_puzzle_music = 0;
pz_event_record pz_event = {};

void puzzle_install() {
  // The wrappers here adapt signatures: the service passes both boards, while the move and plan
  // functions take only the computer's own.
  puzzle_services.ai_fire_super = [](pz_board* board, pz_board* other) {
    return pz_ai_fire_super(board, other);
  };
  puzzle_services.ai_decide_move = [](pz_board* board, pz_board*) {
    return pz_ai_decide_move(board);
  };
  puzzle_services.ai_new_plan = [](pz_board* board, pz_board*) { pz_ai_new_pair(board); };

  // The display.
  puzzle_services.make_display = pz_make_display;
  puzzle_services.remove_display = pz_remove_display;
  puzzle_services.show_win_marker = pz_show_win_marker;
  puzzle_services.show_score = pz_show_score;
  puzzle_services.show_count = pz_show_count;
  puzzle_services.show_message = pz_show_message;
  puzzle_services.background_alpha = pz_background_alpha;
  menu_services.p_puzzle_fighter = p_puzzle_fighter;

  // The button handlers of the puzzle's game state.
  pads_services.p_puzzle_switch_1 = p_puzzle_switch_1;
  pads_services.p_puzzle_switch_2 = p_puzzle_switch_2;
  pads_services.p_puzzle_switch_3 = p_puzzle_switch_3;
  pads_services.p_puzzle_switch_4 = p_puzzle_switch_4;
  pads_services.p_puzzle_switch_drop = p_puzzle_switch_drop;
  pads_services.p_puzzle_switch_up = p_puzzle_switch_up;
  pads_services.p_puzzle_switch_down = p_puzzle_switch_down;
  pads_services.p_puzzle_switch_right = p_puzzle_switch_right;
  pads_services.p_puzzle_switch_left = p_puzzle_switch_left;
  pads_services.p_puzzle_switch_lt_stick = p_puzzle_switch_lt_stick;

  // The frame renderer's puzzle list.
  render_services.mini_game_display_ctrl = [] { return __mini_game_display_ctrl != 0; };
  render_services.render_minigame_list = render_minigame_list;
  render_services.count_minigame_list = count_minigame_list;
}

// The second board (player 1) gets pairs[2] and pairs[3]. The pointers lead into ctrl's own
// arrays, so they hold only as long as ctrl does.
void pz_board_link(pz_ctrl* ctrl, s32 player) {
  pz_board* board = &ctrl->boards[player];
  board->cells = ctrl->cells[player];
  board->current_pair = &ctrl->pairs[2 * player];
  board->next_pair = &ctrl->pairs[2 * player + 1];
}

// Each call overwrites the one shared record, so a receiver that keeps the pointer sees the next
// event's values.
void pz_send_event(s32 player, s32 event, f32 a, f32 b) {
  pz_event.player = player;
  pz_event.event = event;
  pz_event.a = a;
  pz_event.b = b;
  SERVICE(puzzle_services, fighter_event)(&pz_event);
}

f32 puzzle_fighter_get_super_bar_level(s32 player) {
  if (!puzzle_ctrl || player < 0 || player > 1) return 0.0f;
  const pz_board& board = puzzle_ctrl->boards[player];
  // An armed move reads as full whatever the bar holds; otherwise 92.5 of 185 gives 0.5.
  return board.super_armed ? 1.0f : board.super_bar / PZ_SUPER_BAR_FULL;
}

void puzzle_fighter_get_num_blocks_on_screen(s32* first, s32* second) {
  s32* out[2] = {first, second};
  for (s32 player = 0; player < 2; ++player) {
    s32 sum = 0;
    // Without a control block or linked cells the sum stays 0. Heights include holes: a lone gem
    // in row 4 adds 5.
    if (puzzle_ctrl && puzzle_ctrl->boards[player].cells)
      for (s32 column = 0; column < PZ_COLUMNS; ++column)
        sum += pz_column_height(&puzzle_ctrl->boards[player], column);
    *out[player] = sum;
  }
}

s32 puzzle_fighter_plyr_winning_big_based_on_points() {
  if (!puzzle_ctrl) return 2;
  // A lead of exactly 65 still returns 2; 66, shown as 6600 points, returns 0.
  const s32 lead = puzzle_ctrl->scores[0] - puzzle_ctrl->scores[1];
  if (lead > 65) return 0;
  if (lead < -65) return 1;
  return 2;
}
