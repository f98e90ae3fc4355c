// interim.cpp -- small layers of the board's later parts that the turn calls: a move event puts
// the piece's model on its new cell. The spell menu does nothing yet, a piece has no attached
// effects to save, and the attached effects report once.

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

void rv_chess_show_spell_hud(u32) {
  if (!spell_menu_reported) {
    OSReport("duelforge: the board game's spell menu is not built\n");
    spell_menu_reported = true;
  }
}

u32 rv_chess_save_attachments(const rv_chess_piece*, rv_chess_saved_effect*) { return 0; }

void rv_chess_launch_special_fx(u32, s32, s32) {
  static bool reported = false;
  if (!reported) {
    OSReport("duelforge: the board game's attached effects are not built\n");
    reported = true;
  }
}
