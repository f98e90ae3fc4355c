// input.cpp -- the board's buttons: the handlers that the pad dispatch starts in the board-game
// states, the per-side input monitor that polls the directions with its debounce and repeat
// delay, and the button moves that the monitor's process runs by game mode: cursor steps, pick,
// confirm, cancel, the spell menu's and the trap placement's posted input, the camera's reset.
//
// The handler of PAD_R1 is p_board_switch_r2 (and its move x_chess_r2): PAD_R2 is the zoom
// button, which the input monitor watches.

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 SND_PICK_LIGHT = 875, SND_PICK = 876, SND_CONFIRM = 878, SND_REFUSED = 879;
constexpr s32 SND_CAMERA_RESET = 889;
constexpr u32 EVENT_PICKED = 1, EVENT_CANCELLED = 2;
constexpr s32 STAT_MOVES_MADE = 3;
constexpr u8 GAME_OVER_CONFIRMED = 0x80;
constexpr f32 CAMERA_HEIGHT = 30.2f, CAMERA_DISTANCE = 33.2f;
constexpr s32 RELEASE_WAIT = 4;
// Spell-menu and trap-placement input that the buttons post.
constexpr u32 SPELL_CONFIRM = 9, SPELL_LEAVE = 10;
constexpr u32 TRAP_CONFIRM = 3, TRAP_BACK = 1, TRAP_CANCEL = 2;
constexpr u32 NONE = ~0u;

// The demo bit makes rv_chess_input_possibile refuse presses, and p_monitor_chess_input stops on
// it before reading directions.
bool demo() { return (board_game_save_data.board_flags & RVC_SAVE_DEMO) != 0; }

// Valid only in a process whose data is the monitor's record. The moves qualify because they run
// inside the monitor's own process, reached by xfer_proc or jump_sleep, and so share its record.
rv_chess_input_monitor_pdata* monitor_record() {
  return reinterpret_cast<rv_chess_input_monitor_pdata*>(apdata);
}

// The player number of the handler's player-info record, or -1.
s32 pressing_player() {
  const plyr_info_struct* owner = switch_pdata ? switch_pdata->owner.get() : nullptr;
  if (!owner) return -1;
  // The index is the record's distance from the start of the players array; one outside the two
  // sides is turned into -1, so callers may index teams with what remains.
  const s32 n = s32(owner - g_game_info.players);
  return n >= 0 && n < RVC_SIDES ? n : -1;
}

// The pad handler does not act itself: it redirects the pressing side's input monitor to the move.
// Button moves and direction moves of a side thus run in one process, and a press replaces
// whatever wait the monitor was in.
f32 board_switch(rvproc_entry* move) {
  if (rv_chess_input_possibile() == 1 && rv_chess_pdata) {
    const s32 side = pressing_player();
    if (side >= 0)
      if (rvproc* monitor = rv_chess_pdata->teams[side]->input_monitor) xfer_proc(monitor, move);
  }
  return -1.0f;
}

// Does not return, which is why moves declared f32 can end with this call and no return statement.
[[noreturn]] void back_to_monitor() { jump_sleep(p_monitor_chess_input, 0.0f); }

// Only leaves a code in the spell record for the menu to read; without a record the press is
// dropped.
void post_spell_input(u32 code) {
  if (rv_chess_spell_record* spell = rv_chess_pdata->manager.spell_record) spell->input = code;
}

// The side comes from the monitor's record and not from side_to_move: both sides place traps at
// once, and a slot for each keeps one side's input from overwriting the other's.
void post_trap_input(u32 code) {
  rv_chess_trap_placement* traps = rv_chess_pdata->manager.trap_placement;
  const rv_chess_input_monitor_pdata* record = monitor_record();
  if (traps && record && record->side >= 0 && record->side < RVC_SIDES)
    traps->input[record->side] = code;
}

// The event is sent with the active piece before the mode goes back to free selection; pick() uses
// the opposite order.
void cancel_pick() {
  snd_req(SND_REFUSED);
  rv_chess_piece* pieces[1] = {rv_chess_pdata->manager.active_piece};
  rv_chess_game_event(EVENT_CANCELLED, pieces, 1, nullptr);
  rv_chess_set_game_mode(RVC_MODE_FREE);
}

// An empty square is ignored silently, while a piece with no move map or no targets is refused
// with a sound and leaves the mode as it was.
void pick() {
  rv_chess_piece* piece = rv_chess_fetch_piece_at_cursor();
  if (!piece) return;
  if (!piece->move_map || piece->move_map->target_count == 0) {
    snd_req(SND_REFUSED);
    return;
  }
  snd_req(piece->piece_class == 1 || piece->piece_class == 2 ? SND_PICK_LIGHT : SND_PICK);
  // The mode changes first, and active_piece is read only afterwards for the event. Nothing here
  // assigns active_piece, so keep this order.
  rv_chess_set_game_mode(RVC_MODE_PICKED);
  rv_chess_piece* pieces[1] = {rv_chess_pdata->manager.active_piece};
  rv_chess_game_event(EVENT_PICKED, pieces, 1, nullptr);
}

// Runs with a piece picked and has three outcomes: an own piece under the cursor sends the cursor
// home, an unreachable square does nothing, and otherwise the target's occupant decides between a
// move and a fight.
void confirm() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  rv_chess_manager_info& m = d->manager;
  rv_chess_piece* active = m.active_piece;
  if (!active) return;
  const s32 x = d->square_cursor.x, y = d->square_cursor.y;
  if (!rvc_on_board(x, y)) return;
  const rv_chess_piece* there = rvc_cell(d->board, x, y)->piece;
  // Includes the active piece's own square. All three cursors return to that piece, the pick stays
  // in force and no move is counted.
  if (there && there->side == m.side_to_move) {
    if (!rvc_on_board(active->x, active->y)) return;
    rv_chess_place_cursor(&d->square_cursor, active->x, active->y);
    rv_chess_place_cursor(&d->side_cursors[0], active->x, active->y);
    rv_chess_place_cursor(&d->side_cursors[1], active->x, active->y);
    return;
  }
  if (!active->move_map || rvc_move_code(active->move_map, x, y) == RVC_CELL_UNREACHABLE) return;
  // Overwrites the time left, whether it was more or less, before the move or fight is requested.
  m.turn_ticks_left = RVC_CONFIRMED_TURN_TICKS;
  const u32 side = m.side_to_move & 1;
  if (rv_chess_team_monitor_pdata* tm = d->teams[side]->team_monitor_data) {
    // Clearing the phase restarts the pop from its first step even if one is under way. The hide
    // bit is cleared too and set again only for an empty target, so a pop on an enemy's square
    // ends with the cursor still shown.
    tm->flags = u8((tm->flags | RVC_TM_POP) & ~(RVC_TM_POP_PHASE | RVC_TM_POP_HIDE));
    if (!there) tm->flags |= RVC_TM_POP_HIDE;
    // A factor of 1 leaves the scale unchanged if grow_cursor still multiplies by it before
    // pop_cursor sets its own.
    tm->effect_factor = 1.0f;
  }
  snd_req(SND_CONFIRM);
  ++board_game_save_data.sides[side].statistics[STAT_MOVES_MADE];
  if (!there)
    rv_chess_request_piece_move(active, u8(x), u8(y), 1);
  else
    rv_chess_request_piece_fight(active, u8(x), u8(y), 0);
}

// Places the camera behind the side to move, looking at the board's centre: z is 33.2 for side 1
// and -33.2 for side 0, both at height 30.2.
void reset_camera_view() {
  snd_req(SND_CAMERA_RESET);
  const f32 z = rv_chess_pdata->manager.side_to_move == 1 ? CAMERA_DISTANCE : -CAMERA_DISTANCE;
  const RVVECTOR position = {0.0f, CAMERA_HEIGHT, z};
  const RVVECTOR centre = {0.0f, 0.0f, 0.0f};
  set_camera_position(&position);
  look_at_target(&centre);
  if (rvobj* camera = camera_object()) update_rvobj(camera);
  rvproc_sleep(1.0f);
  // The board may have gone during the one-tick sleep, so the pointer is tested again before the
  // quadrant is taken from the camera's new place.
  if (rv_chess_pdata) rv_chess_set_viewing_quadrant(camera_object());
}

// A direction move: the cursor in free selection and with a piece picked, posted input in the
// spell menu and the trap placement; nothing once the turn has expired.
f32 direction_move(s32 direction, u32 spell_code, u32 trap_code) {
  // With no board there is nothing to go back to, so the process ends here instead of jumping to
  // the monitor.
  if (!rv_chess_pdata) return -1.0f;
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  if (m.turn_expiry_state == RVC_TURN_RUNNING) {
    const s32 side = s32(m.side_to_move & 1);
    switch (m.game_mode) {
      case RVC_MODE_FREE:
        // Directions count in eighths of a turn from down (0) through right (2), up (4) and left
        // (6), so an odd number is a diagonal: 3 is right and up.
        if (direction & 1)
          rv_chess_move_cursor_to_next_diagnal_piece(side, direction);
        else
          rv_chess_move_cursor_to_next_piece(side, direction);
        break;
      case RVC_MODE_PICKED: rv_chess_move_cursor_to_next_square_track_line(side, direction); break;
      case RVC_MODE_SPELLS: post_spell_input(spell_code); break;
      case RVC_MODE_TRAPS: post_trap_input(trap_code); break;
      default: break;
    }
  }
  // Reached in every mode and after expiry too; otherwise the side's monitor would stop polling.
  back_to_monitor();
}

// A button move by game mode; `tests_expiry` leaves it idle once the turn has expired.
struct button_row {
  bool tests_expiry;
  // A null function leaves the button idle in that mode, as NONE does for the two codes.
  void (*free)();
  void (*picked)();
  u32 spell_code, trap_code;
};

f32 button_move(const button_row& row) {
  if (!rv_chess_pdata) return -1.0f;
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  // Rows that skip this test still work after the time has run out, which the lost turn needs to
  // cancel a pick.
  if (!row.tests_expiry || m.turn_expiry_state == RVC_TURN_RUNNING) {
    switch (m.game_mode) {
      case RVC_MODE_FREE:
        if (row.free) row.free();
        break;
      case RVC_MODE_PICKED:
        if (row.picked) row.picked();
        break;
      case RVC_MODE_SPELLS:
        if (row.spell_code != NONE) post_spell_input(row.spell_code);
        break;
      case RVC_MODE_TRAPS:
        if (row.trap_code != NONE) post_trap_input(row.trap_code);
        break;
      default: break;
    }
  }
  back_to_monitor();
}

void open_spell_menu() { rv_chess_show_spell_hud(rv_chess_pdata->manager.side_to_move); }

}  // namespace

// These run in the pad's handler process; the x_chess_ move of the same button then runs in the
// monitor's.
f32 p_board_switch_1() { return board_switch(x_chess_1); }
f32 p_board_switch_2() { return board_switch(x_chess_2); }
f32 p_board_switch_3() { return board_switch(x_chess_3); }
f32 p_board_switch_4() { return board_switch(x_chess_4); }
f32 p_board_switch_l1() { return board_switch(x_chess_l1); }
f32 p_board_switch_r2() { return board_switch(x_chess_r2); }

// Only raises a flag in the save data. It does not go through the input monitor, and it does not
// check which side pressed.
f32 p_board_switch_over_3() {
  board_game_save_data.game_over_flags |= GAME_OVER_CONFIRMED;
  return -1.0f;
}

// Outside the trap placement the pressing player must be the side to move; a press without a valid
// player counts as wrong.
s32 rv_chess_check_input_from_correct_side_no_ai() {
  const s32 player = pressing_player();
  if (player < 0 || !rv_chess_pdata) return 0;
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  if (m.game_mode == RVC_MODE_TRAPS) return 1;  // both sides place their traps at once
  return u32(player) == m.side_to_move ? 1 : 0;
}

// The gate for button presses. Directions do not pass through it: p_monitor_chess_input repeats
// the mode, turn, demo and online tests itself.
s32 rv_chess_input_possibile() {
  if (!rv_chess_pdata || rv_chess_check_input_from_correct_side_no_ai() != 1) return 0;
  if (ck_eat_online_switches()) return 0;
  const u32 mode = rv_chess_pdata->manager.game_mode;
  if (mode != RVC_MODE_FREE && mode != RVC_MODE_PICKED && mode != RVC_MODE_SPELLS &&
      mode != RVC_MODE_TRAPS)
    return 0;
  return demo() ? 0 : 1;
}

// Holds the monitor back after a move, so a held direction repeats at intervals. The count drops
// before the test: a countdown of 3 polls at 2 and 1 and stops at 0. Letting go ends the wait
// early.
void rv_chess_handle_repeatable_input(s32 port, rv_chess_input_monitor_pdata* record) {
  if (!record) return;
  while (--record->repeat_countdown > 0) {
    bool released;
    // A diagonal counts as released only when both of its directions are up, so lifting one thumb
    // direction before the other does not cause an extra step.
    switch (record->diagonal_code) {
      case RVC_COMBO_LEFT_UP:
        released = !check_switch(port, ROW_LEFT) && !check_switch(port, ROW_UP);
        break;
      case RVC_COMBO_LEFT_DOWN:
        released = !check_switch(port, ROW_LEFT) && !check_switch(port, ROW_DOWN);
        break;
      case RVC_COMBO_RIGHT_UP:
        released = !check_switch(port, ROW_RIGHT) && !check_switch(port, ROW_UP);
        break;
      case RVC_COMBO_RIGHT_DOWN:
        released = !check_switch(port, ROW_RIGHT) && !check_switch(port, ROW_DOWN);
        break;
      default: released = !check_switch(port, record->held_row); break;
    }
    if (released) {
      rvproc_sleep(f32(RELEASE_WAIT));
      break;
    }
    rvproc_sleep(1.0f);
  }
  // An early release leaves part of the count; clearing it keeps the next pass from waiting again.
  record->repeat_countdown = 0;
}

f32 p_monitor_chess_input() {
  rv_chess_input_monitor_pdata* record = monitor_record();
  if (!rv_chess_pdata || !record || record->side < 0 || record->side >= RVC_SIDES) return 1.0f;
  const s32 port = g_game_info.players[record->side].port;
  // This may sleep for many ticks, so it comes before the board's state is read, and the board
  // pointer is tested again after it.
  rv_chess_handle_repeatable_input(port, record);
  if (!rv_chess_pdata || demo()) return 1.0f;
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  const bool own_turn = u32(record->side) == m.side_to_move;
  const bool eaten = ck_eat_online_switches() != 0;
  if (!eaten && (m.game_mode == RVC_MODE_FREE || m.game_mode == RVC_MODE_ZOOM) && own_turn)
    rv_chess_monitor_cam_zoom_scenerios(record);

  // Zoom mode is served above but stops here, so directions do not move the cursor while zoomed.
  const u32 mode = m.game_mode;
  if (eaten || (mode != RVC_MODE_FREE && mode != RVC_MODE_PICKED && mode != RVC_MODE_SPELLS &&
                mode != RVC_MODE_TRAPS))
    return 1.0f;
  if (mode != RVC_MODE_TRAPS && !own_turn) return 1.0f;

  const bool left = check_switch(port, ROW_LEFT), right = check_switch(port, ROW_RIGHT);
  const bool up = check_switch(port, ROW_UP), down = check_switch(port, ROW_DOWN);
  s32 code = RVC_COMBO_SINGLE, row = -1;
  rvproc_entry* move = nullptr;
  // Left is tested before right and up before down, so opposite directions held together resolve
  // to the earlier one: left with right acts as left.
  if (left && up) {
    code = RVC_COMBO_LEFT_UP, move = x_chess_left_and_up;
  } else if (left && down) {
    code = RVC_COMBO_LEFT_DOWN, move = x_chess_left_and_down;
  } else if (left) {
    row = ROW_LEFT, move = x_chess_left;
  } else if (right && up) {
    code = RVC_COMBO_RIGHT_UP, move = x_chess_right_and_up;
  } else if (right && down) {
    code = RVC_COMBO_RIGHT_DOWN, move = x_chess_right_and_down;
  } else if (right) {
    row = ROW_RIGHT, move = x_chess_right;
  } else if (up) {
    row = ROW_UP, move = x_chess_up;
  } else if (down) {
    row = ROW_DOWN, move = x_chess_down;
  } else {
    return 1.0f;
  }

  // A change between single and diagonal starts the debounce, giving the second direction time to
  // arrive. With a debounce of 2 the change is noted, two passes count down and the fourth moves.
  // All single directions share one code, so going from left to right, or tapping again, does not
  // restart it.
  if (code != record->diagonal_code) {
    record->diagonal_code = code;
    record->debounce = RVC_DEBOUNCE_TICKS;
    return 1.0f;
  }
  if (record->debounce != 0) {
    --record->debounce;
    return 1.0f;
  }
  // Set before the jump, since jump_sleep does not come back; the wait happens when the move
  // returns to the monitor. For a diagonal held_row stays -1 and diagonal_code tells what to poll.
  record->repeat_countdown = RVC_REPEAT_PASSES;
  record->held_row = row;
  jump_sleep(move, 0.0f);
}

// Arguments are the direction, the spell menu's code and the trap placement's code. The trap code
// is the spell code plus 3, as codes 1 to 3 there belong to the buttons: down posts 2 or 5.
f32 x_chess_down() { return direction_move(0, 2, 5); }
f32 x_chess_right_and_down() { return direction_move(1, 6, 9); }
f32 x_chess_right() { return direction_move(2, 4, 7); }
f32 x_chess_right_and_up() { return direction_move(3, 5, 8); }
f32 x_chess_up() { return direction_move(4, 1, 4); }
f32 x_chess_left_and_up() { return direction_move(5, 7, 10); }
f32 x_chess_left() { return direction_move(6, 3, 6); }
f32 x_chess_left_and_down() { return direction_move(7, 8, 11); }

f32 x_chess_3() { return button_move({true, pick, confirm, SPELL_CONFIRM, TRAP_CONFIRM}); }
f32 x_chess_1() { return button_move({true, nullptr, cancel_pick, SPELL_LEAVE, TRAP_BACK}); }
f32 x_chess_2() { return button_move({false, nullptr, cancel_pick, SPELL_LEAVE, NONE}); }
// Also sent by the turn timer and the computer's watchdog to drop a pick or leave the spell menu.
// It must not test the expiry, or a lost turn would wait forever for free selection.
f32 x_chess_4() { return button_move({false, nullptr, cancel_pick, SPELL_LEAVE, TRAP_CANCEL}); }
f32 x_chess_r2() { return button_move({true, reset_camera_view, nullptr, NONE, NONE}); }

// Opens the spell menu from free selection and leaves it when open; while the camera is zoomed the
// press is ignored.
f32 x_chess_l1() {
  if (!rv_chess_pdata) return -1.0f;
  if (!(rv_chess_pdata->camera.flags & RVC_CAMERA_ZOOM))
    return button_move({true, open_spell_menu, nullptr, SPELL_LEAVE, NONE});
  back_to_monitor();
}

s32 rv_chess_return_active_pad() {
  if (!rv_chess_pdata) return NO_PORT;
  return g_game_info.players[rv_chess_pdata->manager.side_to_move & 1].port;
}

// The side to move must have its controller enabled, and the camera stays locked during loading
// and trap placement.
s32 rv_chess_allow_cam_control() {
  if (!rv_chess_pdata) return 0;
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  if (!is_plyr_controller_enabled(&g_game_info.players[m.side_to_move & 1])) return 0;
  return m.game_mode != RVC_MODE_TRAPS && m.game_mode != RVC_MODE_LOADING ? 1 : 0;
}
