// turn.cpp -- one turn of the board game: the manager's game modes and what entering them does
// (free selection, the pick, the zoom's save and restore), the move of a piece to an empty cell,
// the end of a turn with its hand-over, timers, game-over tests and queued events, the side
// marker, the final fight of the last two pieces, and the sides' power-cell counts.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/effects_local.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"

namespace {

// A piece's move lines go into set side + 10, so 10 or 11, but hiding covers the whole range from
// 10 to 15.
constexpr s32 MOVE_LINE_SETS_FIRST = 10, MOVE_LINE_SETS_LAST = 15;
constexpr s32 SIDE_MARKER_SET = 16;  // 16 for side 0, 17 for side 1
// The rate itself grows by the acceleration on every step, so after n steps the size is 0.01 times
// n squared: 0.01, 0.04, 0.09, up to 1.00 at the tenth. The eleventh would give 1.21 and is cut to
// 1.2.
constexpr f32 MARKER_RATE = 0.01f, MARKER_ACCELERATION = 0.02f, MARKER_SIZE = 1.2f;
constexpr f32 MARKER_START = 0.01f;
constexpr u32 DEMO_TURNS = 20;
constexpr f32 BUSY_WAIT_TICKS = 600.0f;
constexpr f32 DEAD_EVENTS_WAIT = 140.0f;
constexpr f32 FINAL_MATCH_PAUSE = 80.0f;
constexpr s32 FINAL_MATCH_HOLD = 100;
constexpr s32 SND_FINAL_MATCH = 52;
constexpr u32 TURN_TICKS_BY_DIFFICULTY[5] = {10800, 7200, 3600, 1800, 900};
constexpr s32 HARDEST = 4;
constexpr u32 EVENT_MOVE = 4;

// The power-cell counts in the snapshot's board flags: side 0's in bits 5 and 6, side 1's in
// bits 3 and 4.
constexpr u8 POWER_SHIFT[RVC_SIDES] = {5, 3};

// Private data of the marker process. The header must stay the first member, because the rvhdr
// pointer from process creation and apdata are both cast straight to this type.
struct side_marker_pdata {
  rvhdr hdr;
  rv_chess_team* team;
  s32 set;
  f32 rate, acceleration, final_size, size;
};

// Gives null for a side other than 0 or 1. The callers in this file use the result unchecked, so
// they must pass a valid side.
rv_chess_team* team_of(u32 side) {
  return side < u32(RVC_SIDES) ? rv_chess_pdata->teams[side] : nullptr;
}

rvobj* marker_object(const rv_chess_cursor& cursor) {
  rvhdr* h = item_check(&cursor.marker);
  return h ? as_rvobj(h) : nullptr;
}

void show_marker(const rv_chess_cursor& cursor, bool shown) {
  if (rvobj* obj = marker_object(cursor)) shown ? unhide_obj(obj) : hide_obj(obj);
}

void end_move_lines() {
  destroy_rvprocs_pid(RVC_MOVE_LINE_PID);
  for (s32 set = MOVE_LINE_SETS_FIRST; set <= MOVE_LINE_SETS_LAST; ++set)
    SERVICE(boardgame_services, bgnd_hide_pebbles)(set);
}

// Puts the cursors on the piece this side picked last, or on its first piece found on the board,
// then shows the side's own cursor and wakes its drone monitor if it has one.
void free_selection_setup() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  rv_chess_manager_info& m = d->manager;
  const u32 side = m.side_to_move & 1;
  end_move_lines();

  // -1 stands for no cell found; the cursors then stay where they were.
  s32 cx = -1, cy = -1;
  if (const rv_chess_piece* last = m.last_picked[side]; last && rvc_on_board(last->x, last->y)) {
    cx = last->x;
    cy = last->y;
  } else {
    // The break below leaves just the inner loop, so the cx < 0 test is what stops the outer one.
    // Without it a piece in a later x would replace the first one found.
    for (s32 x = 0; x < RVC_BOARD_SIZE && cx < 0; ++x)
      for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
        const rv_chess_piece* piece = rvc_cell(d->board, x, y)->piece;
        if (piece && piece->side == side) {
          cx = x;
          cy = y;
          break;
        }
      }
  }
  // The three cursors go to the same cell, so when pick_setup swaps the side cursor for the square
  // cursor, the selection does not jump.
  if (cx >= 0) {
    rv_chess_place_cursor(&d->square_cursor, cx, cy);
    rv_chess_place_cursor(&d->side_cursors[0], cx, cy);
    rv_chess_place_cursor(&d->side_cursors[1], cx, cy);
  }
  show_marker(d->side_cursors[side], true);
  show_marker(d->side_cursors[side ^ 1], false);
  show_marker(d->square_cursor, false);
  // This reads the piece under the cursor, so it has to follow the placement above.
  rv_chess_hud_set_piece_portrait(s32(side), rv_chess_fetch_piece_at_cursor());

  rv_chess_team* team = d->teams[side];
  if (team->drone_monitor_data) team->drone_monitor_data->flags |= RVC_DRONE_ACT_NOW;
  team->watchdog = RVC_WATCHDOG_TICKS;
  m.game_mode = RVC_MODE_FREE;
}

// Turns the cell under the cursor into the active piece and draws a line to each of its targets.
// An empty cell still enters the picked mode, with a null active piece and no lines.
void pick_setup() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  rv_chess_manager_info& m = d->manager;
  show_marker(d->side_cursors[0], false);
  show_marker(d->side_cursors[1], false);
  show_marker(d->square_cursor, true);
  rv_chess_piece* piece = rv_chess_fetch_piece_at_cursor();
  m.active_piece = piece;
  // free_selection_setup returns the cursor to this piece on the side's next turn; a null here
  // sends it to the board scan instead.
  m.last_picked[m.side_to_move & 1] = piece;
  m.game_mode = RVC_MODE_PICKED;
  if (!piece || !piece->move_map) return;
  const rv_chess_move_map* map = piece->move_map;
  for (u32 i = 0; i < map->target_count && i < u32(RVC_MOVE_TARGETS); ++i)
    rv_chess_place_move_line_from_to(piece->side + 10, s32(i), piece->x, piece->y,
                                     map->targets[i].x, map->targets[i].y, map->targets[i].kind);
}

// Sleeps a tick, then a tick at a time while the piece is busy, at most 600 ticks in all.
void wait_while_busy(const rv_chess_piece* piece) {
  if (!piece) return;
  // Starts at 1 to count the sleep just below, so the loop adds at most 599 more.
  f32 waited = 1.0f;
  rvproc_sleep(1.0f);
  while (piece->busy && waited < BUSY_WAIT_TICKS) {
    rvproc_sleep(1.0f);
    waited += 1.0f;
  }
}

// Whether the side loses now: no leader left, a single piece without a move, or its forfeit.
bool side_loses(u32 side) {
  // The move maps must be up to date before this runs, since a lone leader with an empty target
  // list counts as beaten. rv_chess_end_of_turn recalculates them just before asking.
  const rv_chess_team* team = team_of(side);
  bool leader = false;
  for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i)
    if (team->pieces[i] && team->pieces[i]->piece_class == u32(RVC_LEADER)) leader = true;
  if (!leader) return true;
  if (team->live_count == 1) {
    const rv_chess_piece* piece = team->pieces[0];
    if (!piece || !piece->move_map || piece->move_map->target_count == 0) return true;
  }
  const rv_chess_team_monitor_pdata* tm = team->team_monitor_data;
  return tm && (tm->banner_flags & RVC_BANNER_FORFEIT);
}

}  // namespace

// Starts the growing process and lays one pebble under each live piece of the side, which must be
// 0 or 1. The process changes just the scale afterwards, so the positions set here last for the
// whole turn.
void rv_chess_start_side_marker(u32 side) {
  rv_chess_team* team = team_of(side);
  const s32 set = SIDE_MARKER_SET + s32(side);
  rvhdr* data = nullptr;
  _create_rvproc_generic_bigstack(RVC_SIDE_MARKER_PID, RVC_MONITOR_PRIORITY,
                                  p_rv_chess_show_my_side, sizeof(side_marker_pdata), &data);
  // If no data came back the pebbles are still placed and shown, but they keep their starting
  // size.
  if (data) {
    zero_pdata_payload(sizeof(side_marker_pdata), data);
    auto* marker = reinterpret_cast<side_marker_pdata*>(data);
    marker->team = team;
    marker->set = set;
    marker->rate = MARKER_RATE;
    marker->acceleration = MARKER_ACCELERATION;
    marker->final_size = MARKER_SIZE;
    marker->size = 0.0f;
  }
  for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i) {
    const rv_chess_piece* piece = team->pieces[i];
    if (!piece || !rvc_on_board(piece->x, piece->y)) continue;
    const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, piece->x, piece->y);
    // Selects the pebble that the following info calls write to, so it must come first. The slot
    // index serves as the pebble number, and p_rv_chess_show_my_side relies on the same numbering.
    SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(set, s32(i));
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_Y, 0.0f);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_X, cell->position[0]);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_Z, cell->position[2]);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_SCALE_Z, MARKER_START);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_SCALE_X, MARKER_START);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_STATE, PEBBLE_DRAWN);
  }
  SERVICE(boardgame_services, bgnd_unhide_pebbles)(set);
}

namespace {

// The turn's ticks for the side now to move, by the board game's difficulty: 1800 scaled to the
// game speed, or the difficulty's length scaled once (the hardest gives a human 900, the
// computer its 1800).
u32 turn_ticks_for(u32 side) {
  const s32 difficulty = game_settings.boardgame_difficulty;
  // Keeps the index inside the five-entry table; a difficulty outside 0 to 4 gets the standard
  // turn length.
  if (difficulty < 0 || difficulty > HARDEST) return rv_chess_scaled_ticks(RVC_TURN_TICKS);
  const rv_chess_team* team = team_of(side);
  const bool computer =
      team->drone_monitor_data && (team->drone_monitor_data->flags & RVC_DRONE_COMPUTER);
  u32 ticks = TURN_TICKS_BY_DIFFICULTY[difficulty];
  if (difficulty == HARDEST && computer) ticks = RVC_TURN_TICKS;
  return rv_chess_scaled_ticks(ticks);
}

}  // namespace

// Enters a mode together with its side effects. The modes filtered out first return with game_mode
// unchanged, so the moving mode requested by rv_chess_request_piece_move leaves the current mode
// standing.
void rv_chess_set_game_mode(u32 mode) {
  // Mode 5 comes while the board's records do not exist: nothing is touched.
  if (mode == RVC_MODE_MOVING || mode == RVC_MODE_FIGHT_START || mode == RVC_MODE_FIGHT_BACK ||
      mode >= 12 || !rv_chess_pdata)
    return;
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  switch (mode) {
    case RVC_MODE_FREE: free_selection_setup(); break;
    case RVC_MODE_PICKED: pick_setup(); break;
    case RVC_MODE_ZOOM:
      // A second zoom request must not save the zoom mode over the real one, or the end of the
      // zoom would restore the zoom itself.
      if (m.game_mode != RVC_MODE_ZOOM) m.saved_game_mode = m.game_mode;
      m.game_mode = RVC_MODE_ZOOM;
      break;
    // Restores the number alone: the setup of the saved mode is not run again, so cursors and move
    // lines are left as they are.
    case RVC_MODE_ZOOM_DONE: m.game_mode = m.saved_game_mode; break;
    case RVC_MODE_GAME_OVER:
      m.game_mode = RVC_MODE_GAME_OVER;
      rv_chess_game_over();
      break;
    case RVC_MODE_TRAPS:
      rv_chess_show_select_trap_hud();
      m.game_mode = RVC_MODE_TRAPS;
      break;
    default: m.game_mode = mode; break;  // 3, 9 and 11
  }
}

// Moves the piece on the board records and, if end_turn is set, finishes the turn. It sleeps, so
// it must run inside a process. The target cell is overwritten without a look at its occupant, so
// the caller must choose an empty one.
void rv_chess_request_piece_move(rv_chess_piece* piece, u8 x, u8 y, s32 end_turn) {
  if (!rv_chess_pdata || !piece || !rvc_on_board(x, y)) return;
  end_move_lines();
  rv_chess_end_protections(piece);
  piece->restrictions[RVC_CANNOT_BE_ATTACKED] = 0;
  rv_chess_set_game_mode(RVC_MODE_MOVING);
  // Holds the old cell and then the new one, so it must be filled before the piece's coordinates
  // change below.
  const rv_chess_event_data data = {piece->x, piece->y, x, y};
  rv_chess_piece* pieces[1] = {piece};
  rv_chess_game_event(EVENT_MOVE, pieces, 1, &data);
  rvproc_sleep(2.0f);

  rv_chess_board* board = rv_chess_pdata->board;
  if (rvc_on_board(piece->x, piece->y)) {
    rv_chess_cell* old_cell = rvc_cell(board, piece->x, piece->y);
    // The cell is cleared only if it still points to this piece, so another piece recorded there
    // during the sleep is not wiped out.
    if (old_cell->piece == piece) old_cell->piece = nullptr;
  }
  rvc_cell(board, x, y)->piece = piece;
  piece->x = x;
  piece->y = y;
  if (end_turn) rv_chess_end_of_turn();
}

// Closes the current turn and opens the next: cells and queued events are settled under the old
// turn number, then side, counter and timer change, then move maps and the losing tests follow. It
// sleeps, so it needs a process to run in.
void rv_chess_end_of_turn() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_manager_info& m = d->manager;
  const u32 next = m.side_to_move == 1 ? 0 : 1;

  if ((board_game_save_data.board_flags & RVC_SAVE_DEMO) && m.turn_counter >= DEMO_TURNS) {
    gamelogic_jump(JUMP_ATTRACT, SERVICE(round_services, p_atm_loop));
    // Ends the running process, so a demo that reached its turn limit does none of the work below.
    rvproc_die();
  }
  rv_chess_set_game_mode(RVC_MODE_TURN_ENDING);

  // A panel on display becomes the one to move and is sent out; one already in motion is just
  // turned outward.
  for (rv_chess_team* team : d->teams) {
    rv_chess_team_monitor_pdata* tm = team->team_monitor_data;
    if (!tm) continue;
    if (tm->panel_shown) {
      tm->panel_to_show = tm->panel_shown;
      tm->panel_shown = nullptr;
      tm->flags |= RVC_TM_PANEL_MOVING | RVC_TM_PANEL_OUT;
    } else if (tm->flags & RVC_TM_PANEL_MOVING) {
      tm->flags |= RVC_TM_PANEL_OUT;
    }
  }
  // The process goes before its pebble sets are hidden. Both sets, 16 and 17, are hidden whichever
  // side was moving.
  destroy_rvprocs_pid(RVC_SIDE_MARKER_PID);
  SERVICE(boardgame_services, bgnd_hide_pebbles)(SIDE_MARKER_SET);
  SERVICE(boardgame_services, bgnd_hide_pebbles)(SIDE_MARKER_SET + 1);

  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) rv_chess_cell_end_of_turn(x, y);
  // Both sides' last picked pieces get time to finish before queued events fire.
  wait_while_busy(m.last_picked[0]);
  wait_while_busy(m.last_picked[1]);

  // Must run before turn_counter is raised, because a queued event fires only when its turn number
  // equals the counter.
  for (rv_chess_team* team : d->teams)
    for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i)
      rv_chess_handle_buffered_events_cb(team->pieces[i]);
  bool dead_fired = false;
  // Dead pieces fill the slots from the end of the array: with two dead, the last two slots are
  // visited. The min keeps the unsigned subtraction from wrapping below zero.
  for (rv_chess_team* team : d->teams)
    for (u32 i = u32(RVC_PIECE_SLOTS) - std::min(team->dead_count, u32(RVC_PIECE_SLOTS));
         i < u32(RVC_PIECE_SLOTS); ++i)
      dead_fired |= rv_chess_handle_buffered_events_cb(team->pieces[i]) != 0;
  // One wait covers however many dead pieces had an event.
  if (dead_fired) rvproc_sleep(DEAD_EVENTS_WAIT);

  // Reads side_to_move while it still names the side that just moved, so it must stay above the
  // hand-over.
  rv_chess_team* moving = d->teams[m.side_to_move & 1];
  if (moving->drone_monitor_data && (moving->drone_monitor_data->flags & RVC_DRONE_COMPUTER) &&
      moving->ai_step != 0)
    moving->ai_step = 0;

  rv_chess_recount_power_cells();

  m.side_to_move = next;
  ++m.turn_counter;
  destroy_rvprocs_pid(RVC_TURN_EXPIRED_PID);
  m.turn_expiry_state = RVC_TURN_RUNNING;
  m.turn_ticks_left = turn_ticks_for(next);

  // Both sides are recalculated, not just the next one, because side_loses checks the target lists
  // of both.
  for (rv_chess_team* team : d->teams)
    for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i)
      rv_chess_calc_all_moves_cb(team->pieces[i]);

  // Side 0 is tested first, so if both sides meet a losing condition, side 1 is the winner. The
  // return leaves the marker and the free mode unstarted.
  for (u32 side = 0; side < u32(RVC_SIDES); ++side)
    if (side_loses(side)) {
      m.winning_side = side == 0 ? 1 : 0;
      rv_chess_set_game_mode(RVC_MODE_GAME_OVER);
      return;
    }

  rv_chess_start_side_marker(next);
  // A result of 1.0 means the final fight was requested, and the free selection must then not
  // begin.
  if (rv_chess_check_leader_vs_leader_condition() == 0.0f) rv_chess_set_game_mode(RVC_MODE_FREE);
}

// Grows the pebbles one step per call, returning 1.0 while they grow and -1.0 at full size or when
// its data is missing.
f32 p_rv_chess_show_my_side() {
  auto* marker = reinterpret_cast<side_marker_pdata*>(apdata);
  if (!rv_chess_pdata || !marker || !marker->team) return -1.0f;
  // The cap lands exactly on the final size, which lets the comparison at the end succeed.
  marker->size = std::min(marker->size + marker->rate, marker->final_size);
  marker->rate += marker->acceleration;
  const rv_chess_team* team = marker->team;
  for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i) {
    SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(marker->set, s32(i));
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_SCALE_Z, marker->size);
    SERVICE(boardgame_services, bgnd_pebble_set_current_info)(PEBBLE_SCALE_X, marker->size);
  }
  return marker->size >= MARKER_SIZE ? -1.0f : 1.0f;
}

// Requests the last fight when each side has one live piece. The piece class is not checked here;
// rv_chess_end_of_turn has by then ruled out a side without a leader. When it applies, the caller
// is held for two pauses of 80 ticks.
f32 rv_chess_check_leader_vs_leader_condition() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || d->teams[0]->live_count != 1 || d->teams[1]->live_count != 1) return 0.0f;
  rv_chess_piece* p0 = d->teams[0]->pieces[0];
  rv_chess_piece* p1 = d->teams[1]->pieces[0];
  if (!p0 || !p1) return 0.0f;
  rvproc_sleep(FINAL_MATCH_PAUSE);
  rv_chess_show_scaling_message("FINALMATCH_MSG", FINAL_MATCH_HOLD);
  snd_req(SND_FINAL_MATCH);
  rvproc_sleep(FINAL_MATCH_PAUSE);
  rv_chess_hud_set_piece_portrait(0, p0);
  rv_chess_hud_set_piece_portrait(1, p1);
  // Side 0's piece is passed as the one that goes to the other's cell, whichever side has the
  // turn.
  rv_chess_request_piece_fight(p0, p1->x, p1->y, 1);
  return 1.0f;
}

// Fires the piece's queued event if it was meant for this turn and returns 1 if so. An event
// queued for turn 7 stays pending while the counter shows 6.
s32 rv_chess_handle_buffered_events_cb(rv_chess_piece* piece) {
  if (!rv_chess_pdata || !piece || !(piece->flags & RVC_PIECE_EVENT_PENDING) ||
      piece->queued_event_turn != rv_chess_pdata->manager.turn_counter)
    return 0;
  // Cleared before the event is raised, so an event that queues another on the same piece does not
  // have its new flag erased.
  piece->flags &= u8(~RVC_PIECE_EVENT_PENDING);
  const rv_chess_event_data none = {};
  rv_chess_piece_event(piece, piece->queued_event, &none);
  return 1;
}

namespace {

// Adds one to the side's count if the cell is a power cell held by one of its pieces. It adds to
// what is stored, so a full count needs the fields cleared first.
void count_power_square(s32 side, s32 x, s32 y) {
  if (!rv_chess_pdata || !rvc_on_board(x, y)) return;
  const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, x, y);
  if (cell->special_type != RVC_CELL_POWER || !cell->piece || cell->piece->side != side) return;
  const u8 shift = POWER_SHIFT[side];
  const u32 count = (rv_chess_power_cells(side) + 1) & 3;
  u8& flags = board_game_save_data.board_flags;
  // Replaces just this side's two bits. For side 1 with one cell counted, 0x08 is stored; the next
  // cell makes the count 2, clears 0x18 and stores 0x10.
  flags = u8((flags & ~(3u << shift)) | (count << shift));
}

}  // namespace

void rv_chess_count_p1_power_squares(s32 x, s32 y) { count_power_square(0, x, y); }
void rv_chess_count_p2_power_squares(s32 x, s32 y) { count_power_square(1, x, y); }

void rv_chess_recount_power_cells() {
  // Clears 0x60 and 0x18 together, leaving the other board flags alone. Without this each recount
  // would add to the last turn's numbers.
  board_game_save_data.board_flags &= u8(~((3u << POWER_SHIFT[0]) | (3u << POWER_SHIFT[1])));
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) rv_chess_count_p1_power_squares(x, y);
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) rv_chess_count_p2_power_squares(x, y);
}

// Reads one side's two-bit count, 0 for an invalid side. With flags 0x50, side 0 gets 0x50 >> 5 =
// 2, and side 1 gets 0x50 >> 3 = 10, masked to 2.
u32 rv_chess_power_cells(s32 side) {
  if (side < 0 || side >= RVC_SIDES) return 0;
  return (board_game_save_data.board_flags >> POWER_SHIFT[side]) & 3u;
}
