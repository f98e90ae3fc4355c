// interim.cpp -- small layers of the board's later parts that the turn calls: a move event puts
// the piece's model on its new cell, a capture ends the turn without a fight, and the game over
// waits for its confirm. The spell menu and the zoom do nothing yet; the capture outcome and the
// attached effects report once.

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr u32 EVENT_MOVE = 4;
constexpr u8 GAME_OVER_CONFIRMED = 0x80;

bool fight_reported = false;
bool spell_menu_reported = false;

}  // namespace

void rv_chess_game_event(u32 event, rv_chess_piece** pieces, s32 count,
                         const rv_chess_event_data* data) {
  if (event != EVENT_MOVE || !pieces || count < 1 || !pieces[0] || !data || !rv_chess_pdata) return;
  rv_chess_piece* piece = pieces[0];
  if (!piece->object || !rvc_on_board(data->to_x, data->to_y)) return;
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, data->to_x, data->to_y);
  piece->object->pos = {cell->position[0] + piece->cell_offset[0],
                        cell->position[1] + piece->cell_offset[1],
                        cell->position[2] + piece->cell_offset[2]};
  update_obj_pos(piece->object);
}

void rv_chess_piece_event(rv_chess_piece*, u32, const rv_chess_event_data*) {}

void rv_chess_request_piece_fight(rv_chess_piece* piece, u8, u8, s32 immediate) {
  if (!rv_chess_pdata || !piece) return;
  if (!fight_reported) {
    OSReport("duelforge: the board game's capture fights are not built; a capture ends the turn\n");
    fight_reported = true;
  }
  if (immediate)
    rv_chess_set_game_mode(RVC_MODE_FREE);
  else
    rv_chess_end_of_turn();
}

void rv_chess_game_over() {
  if (!rv_chess_pdata) return;
  OSReport("duelforge: the board game is over; side %u wins\n",
           rv_chess_pdata->manager.winning_side);
  push_game_state(GAME_STATE_BOARD_OVER);
  if (!aproc || !rvproc_has_stack(aproc)) return;
  while (!(board_game_save_data.game_over_flags & GAME_OVER_CONFIRMED)) rvproc_sleep(1.0f);
  gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  rvproc_die();
}

void rv_chess_show_spell_hud(u32) {
  if (!spell_menu_reported) {
    OSReport("duelforge: the board game's spell menu is not built\n");
    spell_menu_reported = true;
  }
}

void rv_chess_monitor_cam_zoom_scenerios(rv_chess_input_monitor_pdata*) {}

void rv_chess_request_attacker_won(rv_chess_piece* attacker, u8, u8) {
  static bool reported = false;
  if (attacker && !reported) {
    OSReport("duelforge: the board game's capture outcome is not built; the pieces stay\n");
    reported = true;
  }
}

void rv_chess_request_defender_won(rv_chess_piece* defender, u8 x, u8 y) {
  rv_chess_request_attacker_won(defender, x, y);
}

void rv_chess_launch_special_fx(u32, s32, s32) {
  static bool reported = false;
  if (!reported) {
    OSReport("duelforge: the board game's attached effects are not built\n");
    reported = true;
  }
}
