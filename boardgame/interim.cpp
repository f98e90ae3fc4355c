// interim.cpp -- small layers of the board's later parts that the turn calls: the bottom panel
// shows the class portrait of the piece under the cursor, the cursor tracker puts the square
// cursor's marker on its cell, the scaling messages grow a picture of the board art, a move event
// puts the piece's model on its new cell, a capture ends the turn without a fight, and the game
// over waits for its confirm. The computer player, the cells' traps, the spell menu, the zoom and
// the trap display do nothing yet; the capture outcome and the attached effects report once.

#include <algorithm>

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
constexpr s32 MESSAGE_LAYER = 0x52;
constexpr s32 MESSAGE_DROP = 50;  // the messages stand this far below the screen's centre
constexpr f32 MESSAGE_START = 0.25f, MESSAGE_STEP = 0.076667f, MESSAGE_END = 1.4f;
constexpr u32 EVENT_MOVE = 4;
constexpr u8 GAME_OVER_CONFIRMED = 0x80;

struct message_pdata {
  rvhdr hdr;
  item picture;
  f32 scale;
  s32 hold;
  char name[16];
};

rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

void show_portrait(rv_chess_team* team, const rv_chess_piece* piece) {
  for (item& portrait : team->class_portraits)
    if (rvpdata_screen_obj* p = picture_of(&portrait)) hide_screen_obj(p);
  if (!piece || piece->side >= RVC_SIDES || piece->piece_class >= u32(RVC_CLASSES)) return;
  rv_chess_team* own = rv_chess_pdata->teams[piece->side];
  if (rvpdata_screen_obj* p = picture_of(&own->class_portraits[piece->piece_class]))
    unhide_screen_obj(p);
}

void update_panel(rv_chess_team_monitor_pdata* record) {
  if (!rv_chess_pdata || record->side >= u32(RVC_SIDES)) return;
  rv_chess_team* team = rv_chess_pdata->teams[record->side];
  if (record->flags & RVC_TM_PANEL_OUT) {
    record->panel_shown = record->panel_to_show = nullptr;
    show_portrait(team, nullptr);
  } else {
    record->panel_shown = record->panel_to_show;
    show_portrait(team, record->panel_shown);
  }
  record->flags &= u8(~(RVC_TM_PANEL_MOVING | RVC_TM_PANEL_OUT));
}

void place_message(rvpdata_screen_obj* picture, f32 scale) {
  picture->scale_x = picture->scale_y = scale;
  const s32 w = picture->sprite ? picture->sprite->texture_width : 0;
  const s32 h = picture->sprite ? picture->sprite->texture_height : 0;
  picture->x = SCREEN_WIDTH / 2 - s32(f32(w) * scale * 0.5f);
  picture->y = SCREEN_HEIGHT / 2 + MESSAGE_DROP - s32(f32(h) * scale * 0.5f);
}

f32 p_scaling_message() {
  auto* message = reinterpret_cast<message_pdata*>(apdata);
  if (!message) return -1.0f;
  rvpdata_screen_obj* picture = picture_of(&message->picture);
  if (message->scale < MESSAGE_END) {
    message->scale = std::min(message->scale + MESSAGE_STEP, MESSAGE_END);
  } else if (--message->hold <= 0) {
    if (picture) destroy_screen_obj(picture);
    return -1.0f;
  }
  if (picture) place_message(picture, message->scale);
  return 1.0f;
}

bool fight_reported = false;
bool spell_menu_reported = false;

}  // namespace

void rv_chess_bottom_hud_transition_update(rv_chess_team_monitor_pdata* record) {
  if (record) update_panel(record);
}

void rv_chess_bottom_hud_snap_update(rv_chess_team_monitor_pdata* record, s32) {
  if (record) update_panel(record);
}

void rv_chess_hud_set_piece_portrait(s32 side, rv_chess_piece* piece) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  if (rv_chess_team_monitor_pdata* tm = rv_chess_pdata->teams[side]->team_monitor_data)
    tm->panel_to_show = piece;
}

void rv_chess_cursor_tracker_update(rv_chess_team_monitor_pdata* record) {
  if (!rv_chess_pdata || !record) return;
  const rv_chess_cursor& square = rv_chess_pdata->square_cursor;
  record->flags &= u8(~RVC_TM_TRACKER);
  rvhdr* h = item_check(&square.marker);
  if (!h || !rvc_on_board(square.x, square.y)) return;
  rvobj* obj = as_rvobj(h);
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, square.x, square.y);
  obj->pos = {cell->position[0], cell->position[1], cell->position[2]};
  update_obj_pos(obj);
}

void rv_chess_cell_monitor(s32, s32) {}
void rv_chess_cell_end_of_turn(s32, s32) {}

s32 rv_chess_drone_think(rv_chess_team*) { return 0; }
s32 rv_chess_drone_think_in_trap_placement(rv_chess_team*) { return 0; }
void rv_chess_drone_complete_action(rv_chess_team*) {}

void rv_chess_show_scaling_message(const char* name, s32 hold) {
  if (!name) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(RVC_MESSAGE_PID, RVC_MONITOR_PRIORITY, p_scaling_message,
                                      sizeof(message_pdata), &data) ||
      !data)
    return;
  zero_pdata_payload(sizeof(message_pdata), data);
  auto* message = reinterpret_cast<message_pdata*>(data);
  message->scale = MESSAGE_START;
  message->hold = hold;
  snprintf(message->name, sizeof(message->name), "%s", name);
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID, name, 0, MESSAGE_LAYER);
  if (!picture) return;  // the message still takes its time, drawing nothing
  item_set(&message->picture, &picture->hdr);
  place_message(picture, MESSAGE_START);
}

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
void rv_chess_show_select_trap_hud() {}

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
