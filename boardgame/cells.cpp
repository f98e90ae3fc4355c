// cells.cpp -- the board's special cells, the traps and the graveyard: making a power cell or a
// trap with its effects, the trap placement before play, the power cells' charge when a piece
// lands, the traps sprung or disarmed at the end of a turn, the cells hidden around capture
// fights, the captured pieces into their side's graveyard and back onto the board, and the
// cursor tracker that glides the square cursor's marker.

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/effects_local.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// Bits of a cell's flags. CELL_CHARGED goes together with charge_emitter and with parameters 1 and
// 2, which then hold the side and id of the piece that charged the cell.
constexpr u8 CELL_IDLE_EFFECT = 0x80, CELL_CHARGED = 0x40, CELL_HIDDEN = 0x20;
constexpr s32 FX_OWNER_BOARD = 4;
constexpr pfx_field_id FX_POSITION = 514, FX_FADE = 516;
constexpr s32 POWER_CELL_PRIORITY = 9;
constexpr u32 POWER_CELL_KIND = 4;

constexpr s32 SND_MARKER_MOVED = 877, SND_MARK = 888, SND_CONFIRM = 885;
constexpr s32 SND_CHARGED = 881, SND_DISARMED = 44, SND_POWER_CELL_TAKEN = 47;
constexpr s32 TAUNT_DELAY = 30;
constexpr u32 PIECE_EVENT_POWER_CELL = 23;
constexpr u32 GAME_EVENT_DISARMED = 6, GAME_EVENT_SPRUNG = 7;
constexpr s32 STAT_TRAPS_SPRUNG = 2;

// The distance limit is a square, so it can be compared with the result of piece_offset without a
// square root.
constexpr f32 LANDED_HEIGHT = 2.5f, LANDED_DISTANCE2 = 1.0f;
// Budget of the wait before a trap acts. A far piece uses 1 per pass, so at most 239 passes; one
// with a squared distance from 0.2 up to 0.8 uses 6, so at most 40.
constexpr s32 TRAP_WAIT = 239;
constexpr f32 TRAP_ARRIVED = 0.2f, TRAP_NEAR = 0.8f;
constexpr s32 TRAP_NEAR_STEP = 6;

constexpr s32 TRAP_COUNTDOWN = 180;
constexpr s32 SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
constexpr s32 MESSAGE_LAYER = 0x52, MESSAGE_DROP = 50;
constexpr f32 READY_START = 0.1f, READY_STEP = 0.045f, READY_END = 1.0f;
constexpr f32 DISARMED_START = 0.25f, DISARMED_STEP = 0.076667f, DISARMED_END = 1.4f;
constexpr s32 DISARMED_HOLD = 65;
constexpr s32 BLINK_PID = 0xC026;
constexpr s32 SIDE_ROWS = 5;  // each side's half: rows 0 to 4 for side 0, 5 to 9 for side 1

// Screen directions of the trap inputs 4 to 11.
constexpr s32 TRAP_DIRECTIONS[8] = {4, 0, 6, 2, 3, 1, 5, 7};

constexpr s32 COLLAPSING_BONES[] = {1, 2, 10, 12, 13};
constexpr s32 SPELLCASTER_A = 3, SPELLCASTER_B = 4;

// The three thresholds are squared distances: 50 is about 7.1 units, 14 about 3.7 and 9 exactly 3.
// The speeds are plain units per update.
constexpr f32 TRACK_SNAP = 50.0f, TRACK_FAST = 14.0f, TRACK_MEDIUM = 9.0f;
constexpr f32 TRACK_SPEEDS[3] = {0.3f, 0.9f, 1.8f};

// Null stands both for a square off the board and for no board data, so after a non-null result
// callers may use rv_chess_pdata without testing it again.
rv_chess_cell* cell_at(s32 x, s32 y) {
  return rv_chess_pdata && rvc_on_board(x, y) ? rvc_cell(rv_chess_pdata->board, x, y) : nullptr;
}

// The effect's next free emitter bound to a new object at the cell's centre and emitting; 0 when
// the effect or a free emitter is missing.
u32 start_cell_effect(rv_chess_cell* cell, const char* name) {
  const fx_handle emitter = fx_next_emitter(fx_by_owner(name, FX_OWNER_BOARD));
  if (!emitter) return 0;
  rv_chess_launch_fx_at_pos_with_obj_emit_based(emitter, cell->position[0], cell->position[1],
                                                cell->position[2]);
  return emitter;
}

// Used when a power cell is made and again when it is shown after hiding, because hiding resets
// the old emitter.
void start_idle_effect(rv_chess_cell* cell) {
  cell->emitter = start_cell_effect(cell, "health_effect");
  cell->flags |= CELL_IDLE_EFFECT;
}

// The piece's squared horizontal distance to the cell's centre and its height; a piece without
// a model stands on its cell.
void piece_offset(const rv_chess_piece* piece, const rv_chess_cell* cell, f32* distance2,
                  f32* height) {
  *distance2 = 0.0f;
  *height = 0.0f;
  // Both results are already zero here, so a piece without a model passes the landing and arrival
  // tests at once.
  if (!piece->object) return;
  const f32 dx = piece->object->pos.x - cell->position[0];
  const f32 dz = piece->object->pos.z - cell->position[2];
  *distance2 = dx * dx + dz * dz;
  *height = piece->object->pos.y;
}

rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

// ---- The trap placement ------------------------------------------------------------------------

// Steps a marked cell one column right, past column 9 onto column 0 of the next row of the side's
// half (after its last row, its first); false once all 50 cells of the half have been tried.
bool step_right(rv_chess_trap_marker* marker, s32 side, s32* tried) {
  // The count is raised before the move, so the starting cell is included: 49 calls move the
  // marker and the 50th returns false and leaves it where it is.
  if (++*tried >= SIDE_ROWS * RVC_BOARD_SIZE) return false;
  s32 x = marker->x + 1, y = marker->y;
  if (x >= RVC_BOARD_SIZE) {
    x = 0;
    const s32 first = side * SIDE_ROWS;
    // The row is counted from the half's first row, so it wraps inside the half. For side 1 at row
    // 9, 5 + (9 + 1 - 5) % 5 gives row 5; at row 6 it gives row 7.
    y = first + (y + 1 - first) % SIDE_ROWS;
  }
  marker->x = u8(x);
  marker->y = u8(y);
  return true;
}

// Moves the marker's model to the square in its x and y. Changing those two fields alone does not
// move the model.
void place_marker_object(rv_chess_trap_marker* marker) {
  rvhdr* h = item_check(&marker->object);
  const rv_chess_cell* cell = cell_at(marker->x, marker->y);
  if (!h || !cell) return;
  rvobj* obj = as_rvobj(h);
  const RVVECTOR pos = {cell->position[0], cell->position[1], cell->position[2]};
  obj_set_pos(obj, &pos);
  update_rvobj(obj);
}

void show_ready(rv_chess_trap_placement* traps, s32 side) {
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID, "READY_MSG", 0, MESSAGE_LAYER);
  if (!picture) return;
  // The placement record keeps hold of the picture so that clean_up_placement can destroy it
  // later.
  item_set(&traps->ready[side], &picture->hdr);
  // Each message is centred in its side's half of the screen width: x is 160 for side 0 and 480
  // for side 1.
  const s32 x = side == 0 ? SCREEN_WIDTH / 4 : SCREEN_WIDTH * 3 / 4;
  rv_chess_show_scale_message(picture, x, SCREEN_HEIGHT / 2 + MESSAGE_DROP, READY_START, READY_STEP,
                              READY_END, 0, 0);
}

// Carries out and clears the side's posted input.
void trap_input(rv_chess_trap_placement* traps, s32 side) {
  const u32 input = traps->input[side];
  // Cleared before it is acted on, so one posted input is carried out once and not again on the
  // next pass.
  traps->input[side] = 0;
  rv_chess_trap_marker* marker = &traps->markers[side];
  if (input >= RVC_TRAP_DIRECTION_FIRST && input <= RVC_TRAP_DIRECTION_LAST) {
    snd_req(SND_MARKER_MOVED);
    // The marker stores bytes while the cursor function works through s32 pointers, hence the
    // copies and the casts back. The rows passed are the half's first and the one after its last,
    // such as 5 and 10 for side 1.
    s32 x = marker->x, y = marker->y;
    move_cursor_based_on_quadrant(side, &x, &y, TRAP_DIRECTIONS[input - RVC_TRAP_DIRECTION_FIRST],
                                  side * SIDE_ROWS, side * SIDE_ROWS + SIDE_ROWS);
    marker->x = u8(x);
    marker->y = u8(y);
    place_marker_object(marker);
  } else if (input == RVC_TRAP_MARK) {
    const rv_chess_cell* cell = cell_at(marker->x, marker->y);
    // Only a plain cell can be marked. A later mark replaces the earlier one, even after the side
    // has confirmed, since the confirmation is not tested here.
    if (cell && cell->special_type == 0) {
      traps->marked[side] = 1;
      traps->marked_x[side] = marker->x;
      traps->marked_y[side] = marker->y;
    }
    // Played whether or not the cell could be marked, and also for RVC_TRAP_NOTHING, so the sound
    // does not tell if a mark was made.
    snd_req(SND_MARK);
  } else if (input == RVC_TRAP_NOTHING) {
    snd_req(SND_MARK);
  } else if (input == RVC_TRAP_CONFIRM && traps->marked[side]) {
    // A side can confirm more than once. Without this test each repeat would load another picture
    // and replace the item that refers to the first.
    if (!traps->confirmed[side]) show_ready(traps, side);
    traps->confirmed[side] = 1;
    snd_req(SND_CONFIRM);
  }
}

// After the time-out: a side that has not marked is made to mark (its marked cell stepping right
// off a special cell), one that has marked is made to confirm.
void force_inputs(rv_chess_trap_placement* traps, s32* tried) {
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    if (!traps->marked[side]) {
      // Replaces whatever the player posted. trap_input runs later in the same pass, so after a
      // step to the right it tests the new cell; if that is plain, the side is marked now and made
      // to confirm on the next pass.
      traps->input[side] = RVC_TRAP_MARK;
      const rv_chess_cell* cell = cell_at(traps->markers[side].x, traps->markers[side].y);
      if (cell && cell->special_type != 0 &&
          !step_right(&traps->markers[side], side, &tried[side])) {
        // The whole half is special: nothing left to mark. The side counts as done without a
        // trap, so the placement still ends.
        traps->input[side] = 0;
        // The side stays unmarked, so later passes reach this point again. The tried count never
        // falls, so step_right keeps returning false and the marker stays put.
        traps->confirmed[side] = 1;
      }
    } else if (!traps->confirmed[side]) {
      traps->input[side] = RVC_TRAP_CONFIRM;
    }
  }
}

// The caller must have checked rv_chess_pdata. The expiry processes are ended before the new time
// is set, so one left from the old turn cannot act on the new one.
void reset_turn_timer() {
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  destroy_rvprocs_pid(RVC_TURN_EXPIRED_PID);
  m.turn_ticks_left = rv_chess_scaled_ticks(RVC_TURN_TICKS);
  m.turn_expiry_state = RVC_TURN_RUNNING;
}

// The placement's pictures, strings, markers and blinking processes gone.
void clean_up_placement(rv_chess_trap_placement* traps) {
  for (item& s : traps->strings)
    if (rvhdr* h = item_check(&s)) destroy_string_obj(reinterpret_cast<rvpdata_string_obj*>(h));
  if (rvpdata_screen_obj* title = picture_of(&traps->title)) destroy_screen_obj(title);
  destroy_rvprocs_pid(BLINK_PID);
  for (rv_chess_trap_marker& marker : traps->markers)
    if (rvhdr* h = item_check(&marker.object)) {
      // Taken off the foreground before it is destroyed, so that the foreground is not left with a
      // destroyed object.
      remove_fgnd_rvobj(as_rvobj(h));
      destroy_rvobj(as_rvobj(h));
    }
  for (item& ready : traps->ready)
    if (rvpdata_screen_obj* picture = picture_of(&ready)) destroy_screen_obj(picture);
}

}  // namespace

// ---- Special cells -----------------------------------------------------------------------------

void rv_chess_place_special_cell_at(u32 x, u32 y, u32 type, f32 p1, f32 p2, f32 p3, f32 p4,
                                    s32 activated) {
  // The coordinates are unsigned, so one comparison for each also rejects negative values that
  // were converted.
  if (!rv_chess_pdata || x >= u32(RVC_BOARD_SIZE) || y >= u32(RVC_BOARD_SIZE) ||
      type > RVC_CELL_TRAP)
    return;
  rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, s32(x), s32(y));
  cell->special_type = type;
  // The meaning depends on the type. A trap keeps its owner's side in parameter 0; a power cell
  // has parameters 1 and 2 overwritten with its holder's side and id when charged.
  cell->parameters[0] = p1;
  cell->parameters[1] = p2;
  cell->parameters[2] = p3;
  cell->parameters[3] = p4;
  cell->flags = 0;
  // A trap needs nothing more than its record; it gets no model and no effect here.
  if (type != RVC_CELL_POWER) return;
  if (rvobj* obj =
          load_named_model_from_slot(RVC_BOARD_ART_SLOT, "HEALTH_BASE02", RVC_POWER_CELL_ID, 0)) {
    obj_create_sobjs(obj);
    obj_set_all_sobjs_priority(obj, POWER_CELL_PRIORITY);
    insert_fgnd_rvobj(obj);
    const RVVECTOR scale = {1.0f, 1.0f, 1.0f};
    const RVVECTOR pos = {cell->position[0], cell->position[1], cell->position[2]};
    obj_set_scale(obj, &scale);
    obj->further_words[0] = POWER_CELL_KIND;
    obj_set_pos(obj, &pos);
    unhide_obj(obj);
    update_rvobj(obj);
    SERVICE(boardgame_services, bgnd_attach_to_background)(obj);
    cell->special_object = obj;
  } else {
    // A missing model is only reported. The cell still gets its effects and can still be charged.
    OSReport(
        "duelforge: the board art has no model HEALTH_BASE02; the power cell on (%u, %u) "
        "is not shown\n",
        x, y);
  }
  start_idle_effect(cell);
  // The cell starts out charged by the piece already on it, without the burst, sounds, recount and
  // piece event. As the holder is recorded, rv_chess_cell_monitor then finds nothing to do for
  // that piece.
  if (activated && cell->piece) {
    cell->flags |= CELL_CHARGED;
    cell->charge_emitter = start_cell_effect(cell, "big_health_effect");
    cell->parameters[1] = f32(cell->piece->side);
    cell->parameters[2] = f32(cell->piece->id);
  }
}

// Brings a power cell's charge in line with the piece on it: an empty cell loses its charge, a
// cell still held by the recorded piece is left alone, and a new piece charges it once it has
// landed. Meant to be called repeatedly, as a piece still on its way is passed over until a later
// call.
void rv_chess_cell_monitor(s32 x, s32 y) {
  rv_chess_cell* cell = cell_at(x, y);
  if (!cell || (cell->flags & CELL_HIDDEN) || cell->special_type != RVC_CELL_POWER) return;
  rv_chess_piece* piece = cell->piece;
  if (!piece) {
    if (cell->flags & CELL_CHARGED) {
      // The old holder stays in parameters 1 and 2, which does no harm because they are compared
      // only while CELL_CHARGED is set.
      cell->flags &= u8(~CELL_CHARGED);
      fx_reset_emit(cell->charge_emitter);
    }
    return;
  }
  if ((cell->flags & CELL_CHARGED) && cell->parameters[1] == f32(piece->side) &&
      cell->parameters[2] == f32(piece->id))
    return;
  f32 distance2 = 0.0f, height = 0.0f;
  piece_offset(piece, cell, &distance2, &height);
  // The cell can already point to a piece whose model is still moving. At height 3, or at a
  // squared distance of 1, it has not landed and nothing changes yet.
  if (height >= LANDED_HEIGHT || distance2 >= LANDED_DISTANCE2) return;

  // When a different piece takes over a cell that is still charged, the running charge effect is
  // kept and no second emitter is started.
  if (!(cell->flags & CELL_CHARGED)) {
    cell->flags |= CELL_CHARGED;
    cell->charge_emitter = start_cell_effect(cell, "big_health_effect");
  }
  const fx_handle burst = fx_by_owner("monster_health", FX_OWNER_BOARD);
  // The burst is found by name and board owner, not kept per cell, so it must be moved to this
  // cell before it is restarted.
  fx_set_param_v3(burst, FX_POSITION, cell->position[0], cell->position[1], cell->position[2]);
  fx_reset_emit(burst);
  fx_resume_emit(burst);
  snd_req(SND_CHARGED);

  rv_chess_manager_info& m = rv_chess_pdata->manager;
  if (!(m.flags & RVC_MANAGER_SKIP_RECOUNT)) {
    rv_chess_recount_power_cells();
    if (rv_chess_power_cells(piece->side) == 2) {
      // Holding exactly two power cells picks one of four sounds: r below 20 gives 1, 20 to 39
      // gives 2, 40 to 59 gives 3, and from 60 on it is 5.
      const u16 r = randu0(100);
      snd_req_delay(r < 20 ? 1 : r < 40 ? 2 : r < 60 ? 3 : 5, TAUNT_DELAY);
    } else {
      snd_req_delay(SND_POWER_CELL_TAKEN, TAUNT_DELAY);
    }
  }
  // The skip flag lasts for one landing: it silences the recount and the delayed sound for this
  // piece, and the next one is handled in full.
  m.flags &= u8(~RVC_MANAGER_SKIP_RECOUNT);
  // Recording the holder is what makes the next call return early; without it the burst and the
  // event would repeat on each call.
  cell->parameters[1] = f32(piece->side);
  cell->parameters[2] = f32(piece->id);
  const rv_chess_event_data data = {u8(x), u8(y), u8(x), u8(y)};
  rv_chess_piece_event(piece, PIECE_EVENT_POWER_CELL, &data);
}

// Acts when an enemy piece stands on a trap: a leader disarms it, another class springs it. The
// side that owns the trap can stand on it freely.
void rv_chess_cell_end_of_turn(s32 x, s32 y) {
  rv_chess_cell* cell = cell_at(x, y);
  if (!cell || (cell->flags & CELL_HIDDEN) || cell->special_type != RVC_CELL_TRAP || !cell->piece)
    return;
  rv_chess_piece* piece = cell->piece;
  if (f32(piece->side) == cell->parameters[0]) return;

  // Sleeping needs a process with its own stack. Without one the wait is skipped and the trap acts
  // at once.
  const bool can_sleep = aproc && rvproc_has_stack(aproc);
  for (s32 wait = TRAP_WAIT; wait > 0 && can_sleep;) {
    f32 distance2 = 0.0f, height = 0.0f;
    piece_offset(piece, cell, &distance2, &height);
    if (distance2 < TRAP_ARRIVED) break;
    // When the budget runs out before the model arrives, the trap acts all the same, so a piece
    // that never gets close cannot hold up the turn.
    wait -= distance2 < TRAP_NEAR ? TRAP_NEAR_STEP : 1;
    rvproc_sleep(1.0f);
    // Other processes run during the sleep and may change the cell, so the piece must be checked
    // again before the trap acts on it.
    if (cell->piece != piece) return;  // taken off the cell meanwhile
  }

  const rv_chess_event_data data = {u8(x), u8(y), u8(x), u8(y)};
  rv_chess_piece* pieces[1] = {piece};
  if (piece->piece_class == u32(RVC_LEADER)) {
    rv_chess_disarmed_msg();
    rv_chess_game_event(GAME_EVENT_DISARMED, pieces, 1, &data);
    // This makes the square a plain cell again. In the other branch this function leaves the type
    // as it is and only sends the event.
    cell->special_type = 0;
  } else {
    // Counted for the side whose piece stepped on the trap, not for the trap's owner. The mask
    // keeps the index at 0 or 1.
    ++board_game_save_data.sides[piece->side & 1].statistics[STAT_TRAPS_SPRUNG];
    rv_chess_game_event(GAME_EVENT_SPRUNG, pieces, 1, &data);
  }
}

void rv_chess_report_special_cells() {
  if (!rv_chess_pdata || !rv_chess_pdata->board) return;
  std::string line = "duelforge: board: traps sprung " +
                     std::to_string(board_game_save_data.sides[0].statistics[STAT_TRAPS_SPRUNG]) +
                     "-" +
                     std::to_string(board_game_save_data.sides[1].statistics[STAT_TRAPS_SPRUNG]) +
                     "; special cells:";
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
      const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, x, y);
      if (cell->special_type == 0) continue;
      // A full entry reads, for example, "(3,7) trap of side 1 under side 0 class 2". Hidden cells
      // are listed like the others.
      line += " (" + std::to_string(x) + "," + std::to_string(y) + ") ";
      if (cell->special_type == RVC_CELL_TRAP)
        line += "trap of side " + std::to_string(s32(cell->parameters[0]));
      else
        line += (cell->flags & CELL_CHARGED) ? "power cell charged" : "power cell";
      if (const rv_chess_piece* piece = cell->piece)
        line += " under side " + std::to_string(piece->side) + " class " +
                std::to_string(piece->piece_class);
    }
  OSReport("%s\n", line.c_str());
}

void rv_chess_disarmed_msg() {
  if (rvpdata_screen_obj* picture = load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID,
                                                         "DISARMED_MSG", 0, MESSAGE_LAYER))
    rv_chess_show_scale_message(picture, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2 + MESSAGE_DROP,
                                DISARMED_START, DISARMED_STEP, DISARMED_END, 1, DISARMED_HOLD);
  snd_req(SND_DISARMED);
}

// CELL_HIDDEN makes repeated calls harmless: hiding a hidden cell or showing a visible one does
// nothing, as does a hide value other than 0 or 1.
void rv_chess_cell_hide(s32 x, s32 y, s32 hide) {
  rv_chess_cell* cell = cell_at(x, y);
  if (!cell) return;
  if (hide == 1 && !(cell->flags & CELL_HIDDEN)) {
    if (cell->special_object) hide_obj(cell->special_object);
    if (cell->flags & CELL_IDLE_EFFECT) fx_reset_emit(cell->emitter);
    if (cell->flags & CELL_CHARGED) fx_reset_emit(cell->charge_emitter);
    cell->flags |= CELL_HIDDEN;
  } else if (hide == 0 && (cell->flags & CELL_HIDDEN)) {
    if (cell->special_object) unhide_obj(cell->special_object);
    // Hiding reset the idle emitter, so a new one is taken from the effect here.
    if (cell->special_type == RVC_CELL_POWER) start_idle_effect(cell);
    cell->flags &= u8(~CELL_HIDDEN);
  }
}

// Plain cells and traps get the hidden flag too. While it is set, rv_chess_cell_monitor and
// rv_chess_cell_end_of_turn ignore the cell.
void rv_chess_deactivate_all_special_cells(s32 hide) {
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) rv_chess_cell_hide(x, y, hide);
}

// ---- The trap placement ------------------------------------------------------------------------

void rv_chess_run_trap_placement() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_manager_info& m = d->manager;
  reset_turn_timer();
  for (rv_chess_team* team : d->teams) SERVICE(boardgame_services, drone_setup_your_traps)(team);
  if (!m.trap_placement) rv_chess_show_select_trap_hud();
  // Read only after the display call above, so that a placement record set up by that call is
  // seen.
  rv_chess_trap_placement* traps = m.trap_placement;
  // The loop below must sleep between passes; without a stack to sleep on, it would never let
  // other processes post an input.
  if (!traps || !aproc || !rvproc_has_stack(aproc)) {
    OSReport("duelforge: the trap placement cannot run; the board starts without traps\n");
    return;
  }
  bool timed_out = false;
  s32 countdown = TRAP_COUNTDOWN;
  s32 tried[RVC_SIDES] = {};
  for (;;) {
    // Once the time has run out this stays true, and from then on each pass forces the inputs and
    // restarts the timer, so the time-out is not raised again.
    if (!timed_out && rv_chess_handle_turn_timeout_scenerios(RVC_SIDES)) timed_out = true;
    if (timed_out) {
      force_inputs(traps, tried);
      reset_turn_timer();
    }
    // The countdown moves only while both sides are confirmed, because the test stops at the first
    // false part. The loop ends on the 180th such pass, and inputs are still carried out until
    // then.
    if (traps->confirmed[0] && traps->confirmed[1] && --countdown <= 0) break;
    for (s32 side = 0; side < RVC_SIDES; ++side) trap_input(traps, side);
    rvproc_sleep(1.0f);
  }
}

void rv_chess_place_marked_traps() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  rv_chess_trap_placement* traps = d ? d->manager.trap_placement : nullptr;
  if (!traps) return;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    // A side that never confirmed, as when the placement could not run, keeps its team's trap
    // coordinates untouched.
    if (!traps->confirmed[side]) continue;
    rv_chess_team* team = d->teams[side];
    if (!traps->marked[side]) {  // gave up on a half without a plain cell: no trap
      team->trap_x = RVC_NO_CELL;
      team->trap_y = RVC_NO_CELL;
      continue;
    }
    team->trap_x = traps->marked_x[side];
    team->trap_y = traps->marked_y[side];
    // The side goes into parameter 0, which rv_chess_cell_end_of_turn compares with the side of
    // the piece on the cell.
    rv_chess_place_special_cell_at(team->trap_x, team->trap_y, RVC_CELL_TRAP, f32(side), 0.0f, 0.0f,
                                   0.0f, 0);
  }
}

// Must run after rv_chess_place_marked_traps, since the marks are lost with the record. The
// record's items are cleaned up first, because they are stored inside it.
void rv_chess_end_trap_placement() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_manager_info& m = d->manager;
  if (rv_chess_trap_placement* traps = m.trap_placement) {
    clean_up_placement(traps);
    rvhdr_destroy(&traps->hdr);
  }
  m.trap_placement = nullptr;
  for (rv_chess_team* team : d->teams) {
    if (team->drone_monitor_data) team->drone_monitor_data->flags &= u8(~RVC_DRONE_TRAP);
    team->ai_step = 0;
  }
}

// Leads from the trap placement into the game. The traps are set before their record is destroyed,
// the pictures go and the camera changes between the two fades, and the turn controllers stay off
// until the side marker has been started.
f32 p_rv_chess_place_traps() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) rvproc_die();
  rv_chess_run_trap_placement();
  SERVICE(main_loop_services, turn_controllers_off)();
  rv_chess_place_marked_traps();
  fade_to_black(5, 0);
  set_game_switch_maps();
  rv_chess_camera_init();
  rv_chess_set_game_mode(RVC_MODE_ZOOM);
  rv_chess_end_trap_placement();
  if (board_game_save_data.board_flags & RVC_SAVE_DEMO) rv_chess_show_demo_caption();
  fade_from_black(5, 0);
  rv_chess_start_side_marker(d->manager.side_to_move & 1);
  SERVICE(main_loop_services, turn_controllers_on)();
  rv_chess_set_game_mode(RVC_MODE_FREE);
  // The fades and set-up have used up time since the last reset, so the timer is started afresh
  // just before the main loop takes over this process.
  reset_turn_timer();
  jump_sleep(p_rv_chess_loop, 0.0f);
}

// ---- The graveyard -----------------------------------------------------------------------------

void rv_chess_remove_piece_at_cell_into_graveyard(u8 x, u8 y) {
  rv_chess_cell* cell = cell_at(x, y);
  rv_chess_piece* piece = cell ? cell->piece : nullptr;
  if (!piece) return;  // an empty cell has no piece to bury
  // The model is kept and only hidden, so flags left set on these bones would still be there if
  // the piece returned from the graveyard.
  if (rvobj* obj = piece->object)
    for (s32 bone : COLLAPSING_BONES) obj_clear_bone_collapse_flag(obj, bone);
  if (piece->piece_class == u32(RVC_LEADER)) {
    fx_set(piece->class_effects[0], FX_FADE, 1.0f);
  } else if (piece->piece_class == u32(SPELLCASTER_A)) {
    for (u32 effect : piece->class_effects) {
      fx_set(effect, FX_FADE, 1.0f);
      fx_pause_emit(effect);
    }
  } else if (piece->piece_class == u32(SPELLCASTER_B)) {
    fx_pause_emit(piece->class_effects[0]);
  }
  // Removal from the team only moves the record within the array, so the pointer is still good for
  // the call that clears the board.
  rv_chess_remove_piece_from_team(piece, 1);
  rv_chess_remove_piece_from_board(piece);
}

// The array holds live pieces from element 0 upwards and captured ones from the last element
// downwards. With 20 slots, 19 live and none dead, burying element 7 swaps it with 18, then 18
// with 19, leaving 18 live and 1 dead.
void rv_chess_remove_piece_from_team(rv_chess_piece* piece, s32 into_graveyard) {
  if (!rv_chess_pdata || !piece || piece->side >= RVC_SIDES) return;
  rv_chess_release_attachments(piece);
  rv_chess_team* team = rv_chess_pdata->teams[piece->side];
  const u32 live = std::min(team->live_count, u32(RVC_PIECE_SLOTS));
  for (u32 i = 0; i < live; ++i) {
    if (!team->pieces[i] || team->pieces[i]->id != piece->id) continue;
    // Records are exchanged, never copied, so that every record stays in the array once: the
    // last live piece takes element i, the piece goes to the graveyard's next element.
    const u32 last = live - 1;
    std::swap(team->pieces[i], team->pieces[last]);
    team->live_count = last;
    // True only when the graveyard's next element lies at or beyond the new live count, so the
    // second swap cannot disturb a live piece.
    if (into_graveyard && team->dead_count < u32(RVC_PIECE_SLOTS) - last) {
      std::swap(team->pieces[last], team->pieces[RVC_PIECE_SLOTS - 1 - team->dead_count]);
      if (piece->object) hide_obj(piece->object);
      ++team->dead_count;
    }
    return;
  }
}

void rv_chess_remove_piece_from_board(rv_chess_piece* piece) {
  if (!rv_chess_pdata || !piece) return;
  // The cell is cleared only if it still points to this piece, as another may already stand there.
  // This must come before the search below, which could otherwise pick the removed piece again.
  if (rv_chess_cell* cell = cell_at(piece->x, piece->y); cell && cell->piece == piece)
    cell->piece = nullptr;
  const u32 side = piece->side;
  if (side >= u32(RVC_SIDES)) return;
  rv_chess_piece*& last_picked = rv_chess_pdata->manager.last_picked[side];
  if (!last_picked || last_picked->id != piece->id) return;
  last_picked = nullptr;
  // The first piece of the same side, going through x and then y, becomes the last picked one. If
  // the side has none left on the board, the pointer stays null.
  for (s32 x = 0; x < RVC_BOARD_SIZE && !last_picked; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
      rv_chess_piece* other = rvc_cell(rv_chess_pdata->board, x, y)->piece;
      if (other && other->side == side) {
        last_picked = other;
        break;
      }
    }
}

// Brings a captured piece back to life on the given cell. The cell should be empty, because its
// piece pointer is overwritten without looking after a former occupant.
void rv_chess_move_piece_from_graveyard_to(u32 side, u32 element, u8 x, u8 y) {
  if (!rv_chess_pdata || side >= u32(RVC_SIDES) || element >= u32(RVC_PIECE_SLOTS) ||
      !rvc_on_board(x, y))
    return;
  rv_chess_team* team = rv_chess_pdata->teams[side];
  rv_chess_piece* piece = team->pieces[element];
  // Elements below the live count are already in play and are refused. The swap below then puts
  // the piece directly behind the live ones, which keeps them in one run.
  if (!piece || team->live_count >= u32(RVC_PIECE_SLOTS) || element < team->live_count) return;
  std::swap(team->pieces[element], team->pieces[team->live_count]);
  ++team->live_count;
  team->dead_count = 0;  // the other captured pieces leave the graveyard with the rescue

  rv_chess_board* board = rv_chess_pdata->board;
  if (rv_chess_cell* old_cell = cell_at(piece->x, piece->y); old_cell && old_cell->piece == piece)
    old_cell->piece = nullptr;
  rvc_cell(board, x, y)->piece = piece;
  piece->x = x;
  piece->y = y;
  if (rvobj* obj = piece->object) {
    // Any turning left from before is stopped first, so that the angle set below holds. Side 0
    // gets angle 0 and side 1 half a turn.
    obj->motion &= u8(~(RVOBJ_ANG_VEL | RVOBJ_ANG_SET));
    const RVVECTOR angles = {0.0f, RV_PI * f32(side), 0.0f};
    obj_set_ang(obj, &angles);
    obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
    const rv_chess_cell* cell = rvc_cell(board, x, y);
    const RVVECTOR pos = {cell->position[0] + piece->cell_offset[0],
                          cell->position[1] + piece->cell_offset[1],
                          cell->position[2] + piece->cell_offset[2]};
    obj_set_pos(obj, &pos);
    update_rvobj(obj);
  }
  rv_chess_start_piece_process(piece);
  // Lets other processes run, the piece's new one among them, before the model is hidden.
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(2.0f);
  if (piece->object) hide_obj(piece->object);  // its script shows it again
  const u32 piece_class = piece->piece_class;
  // The class is used as an index, so a piece with a class outside the table keeps the power it
  // had.
  if (piece_class < u32(RVC_CLASSES))
    piece->power = g_board_game_controller.classes[piece_class].initial_power;
  rv_chess_activate_piece_properties(piece);
}

// ---- The cursor tracker ------------------------------------------------------------------------

void rv_chess_cursor_tracker_update(rv_chess_team_monitor_pdata* record) {
  if (!rv_chess_pdata || !record) return;
  const rv_chess_cursor& square = rv_chess_pdata->square_cursor;
  rvhdr* h = item_check(&square.marker);
  const rv_chess_cell* cell = cell_at(square.x, square.y);
  if (!h || !cell) {
    // With no marker or no valid square there is nothing to follow, so tracking is switched off.
    record->flags &= u8(~RVC_TM_TRACKER);
    return;
  }
  rvobj* obj = as_rvobj(h);
  const f32 dx = cell->position[0] - obj->pos.x, dz = cell->position[2] - obj->pos.z;
  const f32 d2 = dx * dx + dz * dz;
  // Puts the marker on the cell's centre and ends the tracking. The height is taken over only on a
  // normal arrival, not on a long jump.
  auto snap = [&](bool with_height) {
    obj->pos.x = cell->position[0];
    obj->pos.z = cell->position[2];
    if (with_height) obj->pos.y = cell->position[1];
    update_obj_pos(obj);
    record->flags &= u8(~RVC_TM_TRACKER);
  };
  if (d2 > TRACK_SNAP) return snap(false);
  // The marker slows down as it gets closer: a squared distance of 30 gives speed 1.8, 10 gives
  // 0.9 and 4 gives 0.3.
  const f32 speed = d2 > TRACK_FAST     ? TRACK_SPEEDS[2]
                    : d2 > TRACK_MEDIUM ? TRACK_SPEEDS[1]
                                        : TRACK_SPEEDS[0];
  // An axis that is within one step of the target is dropped, so the marker cannot overshoot and
  // swing back and forth. The direction is therefore straight or exactly diagonal.
  const f32 ux = std::fabs(dx) > speed ? (dx > 0.0f ? 1.0f : -1.0f) : 0.0f;
  const f32 uz = std::fabs(dz) > speed ? (dz > 0.0f ? 1.0f : -1.0f) : 0.0f;
  if (ux == 0.0f && uz == 0.0f) return snap(true);
  // Dividing by the length keeps the speed equal in all directions. With dx 3 and dz -4 the speed
  // is 1.8, the length about 1.41, and each axis moves about 1.27.
  const f32 length = std::sqrt(ux * ux + uz * uz);
  obj->pos.x += speed * ux / length;
  obj->pos.z += speed * uz / length;
  update_obj_pos(obj);
}
