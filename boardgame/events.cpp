// events.cpp -- the pieces' events: game events into piece events, piece events into actions of
// the class tables by relative direction, distance and edge cells, the events and requests that
// piece scripts raise, and a captured piece falling back onto the board.

#include <cstdlib>

#include "boardgame/boardgame.h"
#include "boardgame/pieces_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Game events.
constexpr u32 GE_PICKED = 1, GE_CANCELLED = 2, GE_FIGHT_RESULT = 3, GE_MOVE = 4, GE_FIGHT = 5;
// The values index the EXPECTED table in rv_chess_game_event, and GE_FIGHT_NOW is the upper bound
// checked there, so a new game event needs both extended.
constexpr u32 GE_DISARMED = 6, GE_SPRUNG = 7, GE_FIGHT_NOW = 8;
// Piece events.
constexpr u32 PE_PICKED = 0, PE_CANCELLED = 1, PE_LOST = 2, PE_WON = 3, PE_MOVE = 4, PE_ATTACK = 5;
constexpr u32 PE_PUSHED = 6, PE_DEFEND = 7, PE_DISARM = 14, PE_SPRING = 15, PE_PASSING = 20;
constexpr u32 PE_23 = 23, PE_FALL_BACK = 24, PE_ATTACK_NOW = 27, PE_DEFEND_NOW = 28;
// rv_chess_piece_event drops any number above this, so it has to move along with the highest PE_
// value.
constexpr u32 PE_LAST = 28;
// Actions.
constexpr u32 A_PICKED = 1, A_CANCELLED = 2, A_LOST = 3, A_WON = 4, A_LONG_MOVE = 9;
constexpr u32 A_DEFEND = 10, A_APPROACH = 19, A_REACTION_10 = 21, A_REQUEST_8 = 22;
constexpr u32 A_REACTION_11 = 24, A_REQUEST_12 = 25, A_DISARM = 26, A_SPRING = 27;
// Actions 28 to 33, from A_OWN_SIDE to A_RISING, run on the small stack;
// rv_chess_xfer_to_piece_script tests that range, so renumbering them changes the stack their
// scripts get.
constexpr u32 A_OWN_SIDE = 28, A_OTHER_SIDE = 29, A_PE_23 = 34, A_REQUEST_8_EDGE = 43;
constexpr u32 A_REQUEST_12_EDGE = 44, A_FALL_BACK = 45, A_ATTACK_NOW = 62, A_DEFEND_NOW = 63;
constexpr u32 A_PUSHED_BACK = 12, A_PUSHED_FORWARD = 14, A_PUSHED_BACK_EDGE = 36;
constexpr u32 A_PUSHED_FORWARD_EDGE = 38, A_ONE_CELL_ATTACK = 11;

constexpr pfx_field_id FX_FADE = 0x204;
constexpr s32 TRAP_SETTLE_TICKS = 3;
constexpr f32 RISING_SPEED = 0.1f;  // a passing piece rises faster than this in front of another
constexpr f32 SKY_HEIGHT = 14.6f, SKY_X_OFFSET = -1.3f;
constexpr s32 SKY_FIRST = 3, SKY_LAST = 6;  // the central 4 by 4 square

// Relative direction -> action, one table per use; RVC_NO_ACTION for none.
constexpr u32 N = RVC_NO_ACTION;
// Index 4 is a step toward higher y for side 0 and toward lower y for side 1, because the
// direction is turned by side before the lookup. Odd indices are diagonals.
constexpr u32 ONE_CELL_MOVE[8] = {6, 49, 8, 47, 5, 46, 7, 48};
// Straight moves of two cells have actions of their own; the four diagonals share the long move.
constexpr u32 TWO_CELL_MOVE[8] = {51, A_LONG_MOVE, 53, A_LONG_MOVE,
                                  50, A_LONG_MOVE, 52, A_LONG_MOVE};
constexpr u32 PUSHED[8] = {12, 12, 18, 14, 14, 14, 16, 12};
// A diagonal push onto an edge cell has no action, so no script is started for it.
constexpr u32 PUSHED_EDGE[8] = {36, N, 42, N, 38, N, 40, N};
constexpr u32 ONE_CELL_ATTACK[8] = {13, 23, 17, 20, 11, 20, 15, 23};
// Differs from ONE_CELL_ATTACK in the straight directions; diagonal attacks use the same actions
// on and off the edge.
constexpr u32 ONE_CELL_ATTACK_EDGE[8] = {37, 23, 41, 20, 35, 20, 39, 23};
constexpr u32 TWO_CELL_ATTACK[8] = {55, 61, 57, 59, 54, 58, 56, 60};
// Reactions of a piece to another passing it at distance 1; 33 only while that one rises.
constexpr u32 PASSING[8] = {30, N, 32, 33, 33, 33, 31, N};
constexpr u32 A_RISING = 33;

// Classes of the neighbour reactions, in their order.
constexpr u32 REACTING_CLASSES[4] = {1, 3, 4, 2};

// Limits the report in attack_event to once per run of the program; later attacks of this kind are
// still ignored, but silently.
bool own_cell_attack_reported = false;

s32 sign(s32 v) { return (v > 0) - (v < 0); }

// The larger of the two axis distances, so a diagonal step counts as 1: from (2, 3) to (4, 4) it
// is max(2, 1) = 2.
s32 distance_of(s32 from_x, s32 from_y, s32 to_x, s32 to_y) {
  return std::max(std::abs(to_x - from_x), std::abs(to_y - from_y));
}

// Direction of the event's from cell to its to cell as seen from the piece's side; the result lies
// in 0 to 7 and can index the action tables directly.
s32 relative_direction(const rv_chess_piece* piece, const rv_chess_event_data* data) {
  return rv_chess_relative_direction(piece->side, data->from_x, data->from_y, data->to_x,
                                     data->to_y);
}

// Null when no board exists or the side is out of range; the loops below treat that as a team
// without pieces.
rv_chess_team* team_of(u32 side) {
  return rv_chess_pdata && side < u32(RVC_SIDES) ? rv_chess_pdata->teams[side] : nullptr;
}

// Compares pointers over the first live_count slots, so a piece kept in a later slot of the team
// does not count as live.
bool is_live(const rv_chess_piece* piece) {
  const rv_chess_team* team = piece ? team_of(piece->side) : nullptr;
  for (u32 i = 0; team && i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i)
    if (team->pieces[i] == piece) return true;
  return false;
}

// An empty cell and a cell off the board both give null, so a caller cannot tell them apart.
rv_chess_piece* piece_on(s32 x, s32 y) {
  return rv_chess_pdata && rvc_on_board(x, y) ? rvc_cell(rv_chess_pdata->board, x, y)->piece
                                              : nullptr;
}

// The caller sleeps a tick at a time while the piece is busy, at most 600 ticks; a caller that
// cannot sleep does not wait.
void wait_while_busy(const rv_chess_piece* piece) {
  for (s32 t = 0; t < RVC_PIECE_WAIT_TICKS && piece->busy && aproc && rvproc_has_stack(aproc); ++t)
    rvproc_sleep(1.0f);
}

// Without a process that has its own stack there is nothing to put to sleep, and the event simply
// goes on without the pause.
void sleep_if_possible(f32 ticks) {
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(ticks);
}

// The event record is often a local of the caller, while the piece script asks for its values
// later; the copy in the actor data is what rv_chess_get_piece_event_data and the script events
// read.
void copy_into_actor(rv_chess_piece* piece, const rv_chess_event_data* data) {
  rv_chess_piece_actor_data* a = piece->actor_data;
  if (!a || !data) return;
  a->from_x = data->from_x;
  a->from_y = data->from_y;
  a->to_x = data->to_x;
  a->to_y = data->to_y;
  a->stop_x = data->stop_x;
  a->stop_y = data->stop_y;
  a->spare[0] = data->spare[0];
  a->spare[1] = data->spare[1];
  a->other = data->other;
  a->distance = data->distance;
}

// The reverse of copy_into_actor. Without actor data the record is all zero: cells (0, 0),
// distance 0 and no other piece.
rv_chess_event_data data_of(const rv_chess_piece_actor_data* a) {
  rv_chess_event_data d = {};
  if (!a) return d;
  d.from_x = a->from_x;
  d.from_y = a->from_y;
  d.to_x = a->to_x;
  d.to_y = a->to_y;
  d.stop_x = a->stop_x;
  d.stop_y = a->stop_y;
  d.spare[0] = a->spare[0];
  d.spare[1] = a->spare[1];
  d.other = a->other;
  d.distance = a->distance;
  return d;
}

// A piece passing by: the neighbours not of class 0 or 5 and not busy react in their own frame.
void react_to_passing(const rv_chess_piece* mover) {
  if (!mover || !rv_chess_pdata) return;
  const rvobj* obj = mover->object;
  // A vertical speed left in pos_vel counts only while the object's velocity bit is set.
  const bool rising = obj && (obj->motion & RVOBJ_POS_VEL) && obj->pos_vel.y > RISING_SPEED;
  for (u32 side = 0; side < u32(RVC_SIDES); ++side) {
    rv_chess_team* team = team_of(side);
    for (u32 i = 0; team && i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i) {
      rv_chess_piece* p = team->pieces[i];
      // The leader and class 0 stay out of it, and a busy piece keeps the script it is running.
      if (!p || p == mover || p->piece_class == 0 || p->piece_class == u32(RVC_LEADER) || p->busy)
        continue;
      // Keeps the eight surrounding cells; distance 0 is refused along with anything farther away.
      if (distance_of(p->x, p->y, mover->x, mover->y) != 1) continue;
      const u32 action =
          PASSING[rv_chess_relative_direction(p->side, p->x, p->y, mover->x, mover->y)];
      // Three of the directions share action 33, so this test silences them unless the mover is
      // rising. Directions without an action pass through and are refused by
      // rv_chess_xfer_to_piece_script.
      if (action == A_RISING && !rising) continue;
      rv_chess_xfer_to_piece_script(p, action);
    }
  }
}

// Piece event 5: the attack of the distance, or the approach to the stop cell before a distant
// target with the caller waiting.
void attack_event(rv_chess_piece* piece, const rv_chess_event_data* data) {
  const s32 distance = distance_of(data->from_x, data->from_y, data->to_x, data->to_y);
  // The stop cell further down is computed by dividing by the distance, so zero has to leave here.
  if (distance == 0) {
    // An attack on the attacker's own cell has no direction to approach along.
    if (!own_cell_attack_reported)
      OSReport("duelforge: a piece was asked to attack its own cell; the attack is ignored\n");
    own_cell_attack_reported = true;
    return;
  }
  // Copied before any script starts, so that the script finds the cells of this attack and not
  // those of an earlier event.
  copy_into_actor(piece, data);
  f32 d = 0.0f;
  // Distances 1 and 2 have attack actions and end here without waiting; a greater distance goes on
  // to the approach.
  if (rv_chess_handle_attack_request(piece, data, &d)) return;
  if (rv_chess_piece_actor_data* a = piece->actor_data) {
    a->distance = f32(distance);
    // Steps back from the target by the whole part of the offset over the distance. From (1, 2) to
    // (5, 4) the distance is 4, so x is 5 - 4/4 = 4 and y is 4 - 2/4 = 4: the piece stops at (4,
    // 4), beside its target.
    a->stop_x = u8(data->to_x - (data->to_x - data->from_x) / distance);
    a->stop_y = u8(data->to_y - (data->to_y - data->from_y) / distance);
  }
  rv_chess_xfer_to_piece_script(piece, A_APPROACH);
  wait_while_busy(piece);
}

}  // namespace

// Numbers the directions from 0 for higher y through 2 for higher x and 4 for lower y to 6 for
// lower x. Just the signs count, so an offset of (3, 1) is the diagonal 1; no offset at all gives
// 4.
s32 rv_chess_board_direction(s32 dx, s32 dy) {
  const s32 sx = sign(dx), sy = sign(dy);
  if (sx == 0) return sy > 0 ? 0 : 4;
  if (sx > 0) return sy > 0 ? 1 : sy == 0 ? 2 : 3;
  return sy < 0 ? 5 : sy == 0 ? 6 : 7;
}

// Side 0 is turned by half a circle so that both sides share one set of tables. From (4, 1) to (4,
// 3) the board direction is 0, which becomes 4 for side 0 and stays 0 for side 1.
s32 rv_chess_relative_direction(u32 side, s32 from_x, s32 from_y, s32 to_x, s32 to_y) {
  const s32 d = rv_chess_board_direction(to_x - from_x, to_y - from_y);
  return side == 0 ? (d + 4) % 8 : d;
}

// Distance 0 and distances above 2 both give the long move, whatever the direction.
u32 rv_chess_move_action(s32 direction, s32 distance) {
  if (distance == 1) return ONE_CELL_MOVE[direction & 7];
  if (distance == 2) return TWO_CELL_MOVE[direction & 7];
  return A_LONG_MOVE;
}

u32 rv_chess_pushed_back_action(s32 direction, bool target_on_edge) {
  return (target_on_edge ? PUSHED_EDGE : PUSHED)[direction & 7];
}

// Without data the target is taken as off the edge, and the plain table is used.
u32 rv_chess_fetch_single_space_attack_script(const rv_chess_event_data* data, s32 direction) {
  const bool edge = data && rvc_on_edge(data->to_x, data->to_y);
  return (edge ? ONE_CELL_ATTACK_EDGE : ONE_CELL_ATTACK)[direction & 7];
}

// Writes the distance even when it then finds no action, as for a target three cells away; with a
// null piece or null data the output is left untouched.
u32 rv_chess_fetch_desired_attack_script(const rv_chess_piece* piece,
                                         const rv_chess_event_data* data, f32* distance) {
  if (!piece || !data) return RVC_NO_ACTION;
  const s32 d = distance_of(data->from_x, data->from_y, data->to_x, data->to_y);
  if (distance) *distance = f32(d);
  const s32 direction = relative_direction(piece, data);
  if (d == 1) return rv_chess_fetch_single_space_attack_script(data, direction);
  if (d == 2) return TWO_CELL_ATTACK[direction];
  return RVC_NO_ACTION;
}

// Returns 1 as soon as an action exists for the distance, whether or not a script was found for
// it. 0 tells attack_event to walk the piece up to its target first.
s32 rv_chess_handle_attack_request(rv_chess_piece* piece, const rv_chess_event_data* data,
                                   f32* distance) {
  const u32 action = rv_chess_fetch_desired_attack_script(piece, data, distance);
  if (action >= RVC_NO_ACTION) return 0;
  rv_chess_xfer_to_piece_script(piece, action);
  return 1;
}

// Looks in the class's own table first and then in the default table. The result 0 means no
// script; RVC_NO_SCRIPT is turned into 0 and does not reach the caller.
u32 rv_chess_action_script(u32 piece_class, u32 action) {
  if (piece_class >= u32(RVC_CLASSES) || action >= RVC_NO_ACTION) return 0;
  const u32 script = g_board_game_controller.classes[piece_class].event_scripts[action];
  // An entry of 0 in the class table ends the search with no script, while RVC_NO_SCRIPT passes it
  // on to the default table.
  if (script != RVC_NO_SCRIPT) return script;
  // The default table is the configuration's stance table read by action; a table shorter than
  // the action has no script for it.
  const u32* table = g_board_game_controller.stance;
  if (!table) return 0;
  if (const cmo* script_file = g_board_game_controller.configuration_script) {
    const s32 rows = get_row_count_for_table_by_pointer(script_file, table);
    if (rows > 0 && action >= u32(rows)) return 0;
  }
  return table[action] == RVC_NO_SCRIPT ? 0 : table[action];
}

// The common way from an action to a running script. It accepts a null piece and RVC_NO_ACTION, so
// callers pass on lookup results unchecked; it does not look at busy, which is left to the callers
// that care.
s32 rv_chess_xfer_to_piece_script(rv_chess_piece* piece, u32 action) {
  if (!piece || action >= RVC_NO_ACTION) return 0;
  const u32 script = rv_chess_action_script(piece->piece_class, action);
  if (script == 0 || script == RVC_NO_SCRIPT) return 0;
  // Action 0 and the reactions 28 to 33 get the small stack.
  const bool small = action == 0 || (action >= A_OWN_SIDE && action <= A_RISING);
  return rv_chess_start_piece_script(piece, script, small ? RVC_STACK_SMALL : RVC_STACK_OWN);
}

rv_chess_piece* rv_chess_nth_piece_of_class(u32 side, u32 piece_class, u32 n) {
  rv_chess_team* team = team_of(side);
  for (u32 i = 0; team && i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i) {
    rv_chess_piece* p = team->pieces[i];
    // n goes down only on a match, because the class is compared first. With n = 1 the first piece
    // of the class is passed over and the second returned.
    if (p && p->piece_class == piece_class && n-- == 0) return p;
  }
  return nullptr;
}

// Unlike a direct call of rv_chess_xfer_to_piece_script, this leaves a busy piece alone.
void rv_chess_piece_type_to_piece_script(u32 side, u32 piece_class, u32 n, u32 action) {
  rv_chess_piece* p = rv_chess_nth_piece_of_class(side, piece_class, n);
  if (p && !p->busy) rv_chess_xfer_to_piece_script(p, action);
}

// Quiets the effects a piece carries by class: class 3 has its whole list faded and stopped, class
// 4 has its first effect stopped, and the leader has its first faded. A zero handle means no
// effect.
void rv_chess_deactivate_piece_properties(rv_chess_piece* piece) {
  if (!piece) return;
  switch (piece->piece_class) {
    case 3:
      for (u32 e : piece->class_effects)
        if (e) {
          fx_set(e, FX_FADE, 1.0f);
          fx_pause_emit(e);
        }
      break;
    case 4:
      if (piece->class_effects[0]) fx_pause_emit(piece->class_effects[0]);
      break;
    case RVC_LEADER:
      if (piece->class_effects[0]) fx_set(piece->class_effects[0], FX_FADE, 1.0f);
      break;
    default: break;
  }
}

void rv_chess_game_event(u32 event, rv_chess_piece** pieces, s32 count,
                         const rv_chess_event_data* data) {
  // Number of pieces each event takes, indexed by the event; the -1 stands for event 0, which is
  // refused before the lookup.
  static constexpr s32 EXPECTED[9] = {-1, 1, 1, 2, 1, 2, 1, 1, 2};
  if (event == 0 || event > GE_FIGHT_NOW || !pieces || count != EXPECTED[event]) return;
  // Checked before anything is sent, so a fight with one piece missing is dropped whole and not
  // played by one side.
  for (s32 i = 0; i < count; ++i)
    if (!pieces[i]) return;
  switch (event) {
    case GE_PICKED: rv_chess_piece_event(pieces[0], PE_PICKED, data); break;
    case GE_CANCELLED: rv_chess_piece_event(pieces[0], PE_CANCELLED, data); break;
    case GE_FIGHT_RESULT:
      // The caller passes the loser first and the winner second.
      rv_chess_piece_event(pieces[0], PE_LOST, data);
      rv_chess_piece_event(pieces[1], PE_WON, data);
      break;
    case GE_MOVE: {
      rv_chess_piece* piece = pieces[0];
      rv_chess_piece_event(piece, PE_MOVE, data);
      // Without a script for the move the piece is put on its new cell, so that a configuration
      // without piece scripts still shows the moves.
      const bool scripted =
          data && rv_chess_action_script(
                      piece->piece_class,
                      rv_chess_move_action(
                          relative_direction(piece, data),
                          distance_of(data->from_x, data->from_y, data->to_x, data->to_y))) != 0;
      if (!scripted && data && piece->object && rv_chess_pdata &&
          rvc_on_board(data->to_x, data->to_y)) {
        const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, data->to_x, data->to_y);
        // Height is left as it is; the piece's own offset from the cell centre is added on the two
        // ground axes.
        piece->object->pos.x = cell->position[0] + piece->cell_offset[0];
        piece->object->pos.z = cell->position[2] + piece->cell_offset[2];
        update_obj_pos(piece->object);
      }
      break;
    }
    case GE_FIGHT:
      // For a target more than two cells away this call sleeps while the attacker approaches, so
      // the defender's event comes after the walk.
      rv_chess_piece_event(pieces[0], PE_ATTACK, data);
      rv_chess_piece_event(pieces[1], PE_DEFEND, data);
      break;
    case GE_DISARMED:
    case GE_SPRUNG:
      rv_chess_piece_event(pieces[0], event == GE_DISARMED ? PE_DISARM : PE_SPRING, data);
      // The short pause comes before the first look at busy; after it the caller is held until the
      // piece has finished.
      sleep_if_possible(f32(TRAP_SETTLE_TICKS));
      wait_while_busy(pieces[0]);
      break;
    case GE_FIGHT_NOW:
      rv_chess_piece_event(pieces[0], PE_ATTACK_NOW, data);
      rv_chess_piece_event(pieces[1], PE_DEFEND_NOW, data);
      break;
    default: break;
  }
}

void rv_chess_piece_event(rv_chess_piece* piece, u32 event, const rv_chess_event_data* data) {
  if (!piece || event > PE_LAST) return;
  switch (event) {
    case PE_PICKED:
      // The effects are quieted before the script for being picked starts.
      rv_chess_deactivate_piece_properties(piece);
      rv_chess_xfer_to_piece_script(piece, A_PICKED);
      break;
    case PE_CANCELLED: rv_chess_xfer_to_piece_script(piece, A_CANCELLED); break;
    case PE_LOST: rv_chess_xfer_to_piece_script(piece, A_LOST); break;
    case PE_WON: rv_chess_xfer_to_piece_script(piece, A_WON); break;
    case PE_MOVE: {
      if (!data) return;
      copy_into_actor(piece, data);
      const s32 distance = distance_of(data->from_x, data->from_y, data->to_x, data->to_y);
      // Worked out from the cells, replacing the copied value, since a caller may fill in the
      // cells alone.
      if (piece->actor_data) piece->actor_data->distance = f32(distance);
      rv_chess_xfer_to_piece_script(
          piece, rv_chess_move_action(relative_direction(piece, data), distance));
      break;
    }
    case PE_ATTACK:
      if (data) attack_event(piece, data);
      break;
    case PE_PUSHED:
      if (data)
        rv_chess_xfer_to_piece_script(
            piece, rv_chess_pushed_back_action(relative_direction(piece, data),
                                               rvc_on_edge(data->to_x, data->to_y)));
      break;
    case PE_DEFEND: rv_chess_xfer_to_piece_script(piece, A_DEFEND); break;
    case PE_DISARM: rv_chess_xfer_to_piece_script(piece, A_DISARM); break;
    case PE_SPRING: rv_chess_xfer_to_piece_script(piece, A_SPRING); break;
    case PE_PASSING: react_to_passing(data ? data->other : nullptr); break;
    case PE_23: rv_chess_xfer_to_piece_script(piece, A_PE_23); break;
    case PE_FALL_BACK: rv_chess_handle_guy_falling_from_sky_event(piece); break;
    case PE_ATTACK_NOW: rv_chess_xfer_to_piece_script(piece, A_ATTACK_NOW); break;
    case PE_DEFEND_NOW: rv_chess_xfer_to_piece_script(piece, A_DEFEND_NOW); break;
    default: break;
  }
}

// The numbers here are the scripts' own and differ from the PE_ values: 9, for instance, pushes
// back the piece on the target cell. The acting piece is g_active_piece, and its actor data
// supplies the cells.
void rv_chess_piece_event_from_script(u32 event) {
  rv_chess_piece* me = g_active_piece;
  if (!me || !rv_chess_pdata) return;
  const rv_chess_piece_actor_data* a = me->actor_data;
  // A local copy, so that replacing the other piece below does not change the actor's own record.
  rv_chess_event_data data = data_of(a);
  // Whoever stands on the target cell now, which may be nobody; the transfers below accept null.
  rv_chess_piece* target = a ? piece_on(a->to_x, a->to_y) : nullptr;
  const bool edge = a && rvc_on_edge(a->to_x, a->to_y);
  const u32 own = me->side, other = 1 - (me->side & 1);
  switch (event) {
    case 6:
      if (a && a->other) {
        data.other = me;
        rv_chess_piece_event(a->other, PE_PUSHED, &data);
      }
      break;
    case 9: rv_chess_xfer_to_piece_script(target, edge ? A_PUSHED_BACK_EDGE : A_PUSHED_BACK); break;
    case 10: rv_chess_xfer_to_piece_script(target, A_REACTION_10); break;
    case 11: rv_chess_xfer_to_piece_script(target, A_REACTION_11); break;
    case 13:
      rv_chess_xfer_to_piece_script(target, edge ? A_PUSHED_FORWARD_EDGE : A_PUSHED_FORWARD);
      break;
    case 16:
      if (rv_chess_piece* leader = rv_chess_nth_piece_of_class(own, RVC_LEADER, 0); leader != me)
        rv_chess_xfer_to_piece_script(leader, A_OWN_SIDE);
      break;
    case 17:
      rv_chess_xfer_to_piece_script(rv_chess_nth_piece_of_class(other, RVC_LEADER, 0),
                                    A_OTHER_SIDE);
      break;
    case 18:
      // The outer loop counts pieces and the inner one classes, so the first piece of classes 1,
      // 3, 4 and 2 reacts before the second of any. A class with fewer than four live pieces just
      // yields null.
      for (u32 n = 0; n < 4; ++n)
        for (u32 c : REACTING_CLASSES)
          if (rv_chess_piece* p = rv_chess_nth_piece_of_class(own, c, n); p && p != me && !p->busy)
            rv_chess_xfer_to_piece_script(p, A_OWN_SIDE);
      break;
    case 19:
      for (u32 n = 0; n < 4; ++n)
        for (u32 c : REACTING_CLASSES)
          rv_chess_xfer_to_piece_script(rv_chess_nth_piece_of_class(other, c, n), A_OTHER_SIDE);
      break;
    case 20:
      // react_to_passing takes the mover from this field, so the acting piece names itself.
      data.other = me;
      rv_chess_piece_event(me, PE_PASSING, &data);
      break;
    case 21:
      if (rv_chess_piece* p = rv_chess_nth_piece_of_class(own, 2, 1); p != me)
        rv_chess_xfer_to_piece_script(p, A_OWN_SIDE);
      break;
    case 22:
      rv_chess_xfer_to_piece_script(rv_chess_nth_piece_of_class(other, 2, 1), A_OTHER_SIDE);
      break;
    case 25: rv_chess_random_specials_positive_reaction(); break;
    default: break;
  }
}

void rv_chess_random_specials_positive_reaction() {
  const rv_chess_piece* me = g_active_piece;
  if (!me) return;
  // The opposing side comes first in each round. The first two pieces of each reacting class on
  // both sides get a draw of their own, 16 in all, and busy pieces are passed over.
  const u32 sides[2] = {1u - (me->side & 1u), me->side};
  for (u32 n = 0; n < 2; ++n)
    for (u32 side : sides)
      for (u32 c : REACTING_CLASSES)
        if (randu0(100) < 50) rv_chess_piece_type_to_piece_script(side, c, n, A_OTHER_SIDE);
}

// Returns the script for the caller to use and starts nothing itself. An unknown request is
// answered with the straight one-cell attack.
u32 rv_chess_request_piece_script_for_action(u32 request) {
  const rv_chess_piece* me = g_active_piece;
  if (!me) return 0;
  const rv_chess_piece_actor_data* a = me->actor_data;
  const rv_chess_event_data data = data_of(a);
  const bool edge = a && rvc_on_edge(a->to_x, a->to_y);
  u32 action = A_ONE_CELL_ATTACK;
  switch (request) {
    case 5:
      action = rv_chess_fetch_desired_attack_script(me, &data, nullptr);
      // At a distance other than 1 or 2 the answer is the class's own entry for being picked, read
      // without the default table.
      if (action >= RVC_NO_ACTION)
        return me->piece_class < u32(RVC_CLASSES)
                   ? g_board_game_controller.classes[me->piece_class].event_scripts[A_PICKED]
                   : 0;
      break;
    case 26:
      action = rv_chess_fetch_single_space_attack_script(&data, relative_direction(me, &data));
      break;
    case 8: action = edge ? A_REQUEST_8_EDGE : A_REQUEST_8; break;
    case 12: action = edge ? A_REQUEST_12_EDGE : A_REQUEST_12; break;
    default: break;
  }
  return rv_chess_action_script(me->piece_class, action);
}

f32 rv_chess_get_piece_event_data(u32 index) {
  const rv_chess_piece* me = g_active_piece;
  const rv_chess_piece_actor_data* a = me ? me->actor_data : nullptr;
  // Gives the same answers as a known piece with empty data: 0 for the indices 0 to 7 and 1 beyond
  // them.
  if (!a) return index <= 7 ? 0.0f : 1.0f;
  switch (index) {
    case 0: return a->distance;
    case 1: return f32(a->to_x);
    case 2: return f32(a->to_y);
    case 3: return f32(a->from_x);
    case 4: return f32(a->from_y);
    case 5: return f32(a->stop_x);
    case 6: return f32(a->stop_y);
    case 7: {
      // The shape shifter must change form against a fighter of another class and character.
      const rv_chess_manager_info* m = rv_chess_fetch_manager_info();
      // The defender if the asking piece attacks, otherwise the attacker.
      const rv_chess_piece* opponent =
          m ? (m->attacker == me ? m->defender : m->attacker) : nullptr;
      return me->piece_class == 1 && opponent && opponent->piece_class != 1 &&
                     opponent->character != me->character
                 ? 1.0f
                 : 0.0f;
    }
    default: return 1.0f;
  }
}

// Works on a piece that is not live. It counts the free places in the central square, draws one,
// puts the object high above it and starts the fall script; with no free place nothing happens.
void rv_chess_handle_guy_falling_from_sky_event(rv_chess_piece* piece) {
  if (!piece || !rv_chess_pdata || is_live(piece)) return;
  s32 count = 0;
  // A place needs the next cell in x free as well, so the test reaches one column past SKY_LAST.
  for (s32 x = SKY_FIRST; x <= SKY_LAST; ++x)
    for (s32 y = SKY_FIRST; y <= SKY_LAST; ++y) count += !piece_on(x, y) && !piece_on(x + 1, y);
  if (count == 0) return;
  s32 k = randu0(u32(count));
  for (s32 x = SKY_FIRST; x <= SKY_LAST; ++x)
    for (s32 y = SKY_FIRST; y <= SKY_LAST; ++y) {
      // k goes down on free places only, in the same order as they were counted: with k = 2 two
      // are passed over and the third is taken. Both loops must keep the same test and order.
      if (piece_on(x, y) || piece_on(x + 1, y) || k-- != 0) continue;
      // The script takes the cell: it is the event's cell of the actor data.
      if (rv_chess_piece_actor_data* a = piece->actor_data) {
        a->from_x = a->to_x = u8(x);
        a->from_y = a->to_y = u8(y);
      }
      rvobj* obj = piece->object;
      if (obj) {
        const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, x, y);
        obj->pos = {cell->position[0] + SKY_X_OFFSET, SKY_HEIGHT, cell->position[2]};
        obj->pos_vel = {0.0f, 0.0f, 0.0f};
        const RVVECTOR angles = {0.0f, 0.0f, 0.0f};
        obj_set_ang(obj, &angles);
        // Velocities are zeroed and switched off so that old motion does not carry the object away
        // from its starting point.
        obj->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
        update_obj_pos(obj);
      }
      rv_chess_xfer_to_piece_script(piece, A_FALL_BACK);
      if (obj) obj->behaviour &= u8(~RVC_OBJ_GROUND_SNAP);
      sleep_if_possible(1.0f);
      // Shown last, a tick after the script was started if the caller can sleep.
      if (obj) unhide_obj(obj);
      return;
    }
}
