// spells.cpp -- the spells: a side's spellcasters and their available spells, the target test,
// the cast in the spell menu's process with its completion and forced fight, and the operations
// that the spell scripts run on the current spell's two targets.

#include <algorithm>

#include "boardgame/boardgame.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 HUD_GREEN = 3;  // the side's green power-bar fill
constexpr f32 FILL_STRETCH = 6.0f;
constexpr u32 SPELL_RESTRICTIONS = 6;

// Gives null both for missing board data and for a side outside the range, so one null test covers
// a caller.
rv_chess_team* team_of(s32 side) {
  return rv_chess_pdata && side >= 0 && side < RVC_SIDES ? rv_chess_pdata->teams[side] : nullptr;
}

u32 turn() { return rv_chess_pdata ? rv_chess_pdata->manager.turn_counter : 0; }

rv_chess_spell_record* current() {
  return rv_chess_pdata ? rv_chess_pdata->manager.spell_record : nullptr;
}

// Only the low byte of each coordinate counts: 0x103 means 3. The masking comes before the board
// test, so higher bits cannot push a cell off the board.
rv_chess_cell* cell_at(u32 x, u32 y) {
  x &= 0xFF;
  y &= 0xFF;
  if (!rv_chess_pdata || !rvc_on_board(s32(x), s32(y))) return nullptr;
  return rvc_cell(rv_chess_pdata->board, s32(x), s32(y));
}

// A spell has two targets, 0 and 1. Another number, a missing record or coordinates off the board
// give null, and the operations below rely on that to do nothing.
rv_chess_cell* target_cell(const rv_chess_spell_record* r, s32 target) {
  if (!r || target < 0 || target > 1) return nullptr;
  return cell_at(r->target_x[target], r->target_y[target]);
}

bool home_row(s32 side, s32 y) { return side == 0 ? (y == 0 || y == 1) : (y == 8 || y == 9); }

// A spell script asked for a piece on a cell that holds another: nothing moves.
bool refuse_occupied(const rv_chess_cell* cell, const rv_chess_piece* piece) {
  // The piece's own cell counts as free, so putting a piece back where it stands is allowed. The
  // message appears once per run, while the refusal applies each time.
  if (!cell->piece || cell->piece == piece) return false;
  static bool reported = false;
  if (!reported) {
    OSReport("duelforge: a spell put a piece on an occupied cell; the piece stays where it was\n");
    reported = true;
  }
  return true;
}

// Puts the piece on the cell of target `to`: off its old cell when that still names it, onto the
// new one, its model shown there.
void place_on_target(rv_chess_spell_record* r, rv_chess_piece* piece, s32 to) {
  rv_chess_cell* cell = target_cell(r, to);
  if (!cell || !piece) return;
  // Another piece may stand at the stored coordinates by now, and clearing that cell without the
  // test would drop that piece from the board.
  if (rv_chess_cell* old = cell_at(piece->x, piece->y); old && old->piece == piece)
    old->piece = nullptr;
  cell->piece = piece;
  piece->x = u8(r->target_x[to]);
  piece->y = u8(r->target_y[to]);
  // Only x and z follow the cell, and the height stays as it was. A piece without a model still
  // changes cells.
  if (rvobj* obj = piece->object) {
    unhide_obj(obj);
    obj->pos.x = cell->position[0] + piece->cell_offset[0];
    obj->pos.z = cell->position[2] + piece->cell_offset[2];
    update_obj_pos(obj);
  }
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  if (piece->side == m.side_to_move && piece->side < RVC_SIDES) m.last_picked[piece->side] = piece;
}

// One bit per slot: slot 2 sets 0x4. Setting it again changes nothing, so the cast can call this
// on each pass of state 22 and again in state 23.
void mark_used(const rv_chess_spell_record* r) {
  if (r->caster && r->spell_slot >= 0 && r->spell_slot < RVC_SPELL_SLOTS)
    r->caster->used_spells |= 1u << r->spell_slot;
}

// Unlike mark_used this cannot be repeated freely: each call adds one to the saved statistic.
void count_spell(s32 side) {
  if (side >= 0 && side < RVC_SIDES)
    ++board_game_save_data.sides[side].statistics[RVC_STAT_SPELLS_CAST];
}

}  // namespace

// ---- Casters and availability ------------------------------------------------------------------

bool rv_chess_is_spellcaster(const rv_chess_piece* piece) {
  return piece && piece->piece_class < u32(RVC_CLASSES) &&
         (g_board_game_controller.classes[piece->piece_class].class_flags & RVC_CLASS_SPELLCASTER);
}

// The index counts spellcasters, not team entries: with casters at entries 0 and 4, index 1 gives
// entry 4. An index therefore shifts when an earlier caster leaves the live entries.
rv_chess_piece* rv_chess_spell_caster(s32 side, s32 caster_index) {
  const rv_chess_team* team = team_of(side);
  s32 n = 0;
  for (u32 i = 0; team && caster_index >= 0 && i < std::min(team->live_count, u32(RVC_PIECES));
       ++i) {
    rv_chess_piece* p = team->pieces[i];
    if (!rv_chess_is_spellcaster(p)) continue;
    if (n++ == caster_index) return p;
  }
  return nullptr;
}

const rv_chess_spell_row* rv_chess_spell_row_of(const rv_chess_piece* caster, s32 slot) {
  if (!rv_chess_is_spellcaster(caster) || slot < 0 || slot >= RVC_SPELL_SLOTS) return nullptr;
  const rv_chess_spell_row* table =
      g_board_game_controller.classes[caster->piece_class].spell_table;
  // A row whose script is 0 ends the table, and its length is stored nowhere here. Walking up from
  // row 0 stops at that row: with two real rows, slot 1 gives the second, while slots 2 and 5 both
  // stop at row 2 and give null.
  for (s32 i = 0; table && i <= slot; ++i)
    if (table[i].script == 0) return nullptr;
  return table ? &table[slot] : nullptr;
}

// The row lookup comes first because it also rejects slots out of range, which keeps the shift
// valid.
bool rv_chess_spell_available(const rv_chess_piece* caster, s32 slot) {
  return rv_chess_spell_row_of(caster, slot) && !(caster->used_spells & (1u << slot)) &&
         !rv_chess_restricted(caster, RVC_NO_SPELLS);
}

// Turns a position in the flat list of available spells into a caster and a spell slot. If the
// first caster has slots 0 and 2 available and the second has slot 0, position 2 is caster 1, slot
// 0. Using up a spell moves the later positions down by one.
s32 rv_chess_spell_hud_locate_spell_num(rv_chess_spell_record* record, s32 side, s32 slot,
                                        s32 caster_index, s32 spell, s32 compare) {
  s32 n = 0;
  for (s32 c = 0; c < RVC_CASTERS; ++c) {
    rv_chess_piece* caster = rv_chess_spell_caster(side, c);
    for (s32 s = 0; caster && s < RVC_SPELL_SLOTS; ++s) {
      // The counter advances only for available spells, because the test stops before n++ for the
      // others.
      if (!rv_chess_spell_available(caster, s) || n++ != slot) continue;
      // Compare mode only tells whether this position is the given caster and spell; the record is
      // left untouched.
      if (compare) return c == caster_index && s == spell ? 1 : 0;
      if (record) {
        record->caster_index = c;
        record->spell_slot = s;
        record->caster = caster;
      }
      return 1;
    }
  }
  return 0;
}

// ---- The target test ---------------------------------------------------------------------------

s32 rv_chess_spell_hud_check_target_rules(rv_chess_spell_record* record, const rv_chess_cell* cell,
                                          s32 first_side, s32, s32 y) {
  if (!record || !cell) return 0;
  const rv_chess_piece* p = cell->piece;
  bool passes;
  // The low byte of the rule selects who may stand on the cell; the next byte holds class
  // exclusions, applied afterwards.
  switch (record->rule & 0xFF) {
    case RVC_RULE_OWN: passes = p && s32(p->side) == record->side; break;
    case RVC_RULE_ENEMY: passes = p && s32(p->side) != record->side; break;
    case RVC_RULE_PIECE: passes = p != nullptr; break;
    case RVC_RULE_EMPTY_OR_OTHER:
      // With first_side 0, an empty cell or a piece of side 1 passes and a piece of side 0 fails.
      // The value 2 lets either side pass.
      passes = !p || first_side == 2 || s32(p->side) != first_side;
      break;
    case RVC_RULE_HOME_ROWS: passes = !p && home_row(record->side, y); break;
    default: passes = false; break;
  }
  // An empty cell that passed has no class to exclude, so it is accepted here.
  if (!passes || !p) return passes ? 1 : 0;
  const u32 exclusions = record->rule & 0xFF00;
  // This matches the whole exclusion byte, so it replaces the single-bit tests below instead of
  // combining with them.
  if (exclusions == RVC_ONLY_CLASSES_0_1) return p->piece_class <= 1 ? 1 : 0;
  if ((exclusions & RVC_EXCLUDE_LEADER) && p->piece_class == u32(RVC_LEADER)) return 0;
  if ((exclusions & RVC_EXCLUDE_CLASS_3) && p->piece_class == 3) return 0;
  if ((exclusions & RVC_EXCLUDE_CLASS_4) && p->piece_class == 4) return 0;
  return 1;
}

s32 rv_chess_check_spell_target_rules(rv_chess_spell_record* record, const rv_chess_cell* cell,
                                      s32 first_side, s32 x, s32 y) {
  // Power cells are refused whatever the spell's rule says, even when empty.
  if (!record || !cell || cell->special_type == RVC_CELL_POWER) return 0;
  if (const rv_chess_piece* p = cell->piece) {
    const rv_chess_piece* caster = record->caster;
    const u32 flags =
        caster && caster->spells && record->spell_slot >= 0 && record->spell_slot < RVC_SPELL_SLOTS
            ? caster->spells->protection_flags[record->spell_slot]
            : 0;
    if ((flags & RVC_PROTECTED_BY_4) && rv_chess_restricted(p, 4)) return 0;
    if ((flags & RVC_PROTECTED_BY_5) && rv_chess_restricted(p, 5)) return 0;
  }
  if (!rv_chess_spell_hud_check_target_rules(record, cell, first_side, x, y)) return 0;
  // While the second target is being chosen, the cell already taken as the first is refused.
  if (record->choosing == 1 && u32(x) == (record->target_x[0] & 0xFF) &&
      u32(y) == (record->target_y[0] & 0xFF))
    return 0;
  return 1;
}

// ---- The cast ----------------------------------------------------------------------------------

f32 p_rv_chess_cast_spell() {
  auto* r = reinterpret_cast<rv_chess_spell_record*>(apdata);
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!r || !d || d->manager.spell_record != r) return -1.0f;  // the board has gone
  rv_chess_manager_info& m = d->manager;
  // State 20 starts the script, and 21 idles in the default case until the script reports. State
  // 22 waits during a fight, and 23 closes the spell and ends the turn. The functions below make
  // the moves to 22 and 23 from outside.
  switch (r->state) {
    case 20: {
      rv_chess_piece* caster = r->caster;
      const rv_chess_spell_row* row = rv_chess_spell_row_of(caster, r->spell_slot);
      if (caster && r->side >= 0 && r->side < RVC_SIDES && rvc_on_board(caster->x, caster->y))
        rv_chess_place_cursor(&d->side_cursors[r->side], caster->x, caster->y);
      // The state must be 21 before the script starts: a completion reported during the start call
      // is accepted only in 21, and setting the state afterwards would overwrite it.
      r->state = 21;
      m.turn_ticks_left = RVC_SPELL_TICKS;
      if (!row || !rv_chess_start_piece_script(caster, u32(row->script), RVC_STACK_OWN)) {
        // A script that cannot run can never report: the spell completes at once.
        OSReport("duelforge: a spell's script could not be started; the spell ends\n");
        r->state = 23;
      }
      return 1.0f;
    }
    case 22: mark_used(r); return 1.0f;
    case 23: {
      SERVICE(main_loop_services, turn_controllers_on)();
      mark_used(r);
      count_spell(r->side);
      // Cleared before the turn ends, so operations that look up the current spell find none from
      // here on. The rest of this case uses the local pointer.
      m.spell_record = nullptr;
      discard_list(&r->images);
      discard_list(&r->texts);
      rv_chess_end_of_turn();
      return -1.0f;
    }
    default: return 1.0f;
  }
}

void rv_chess_spell_has_completed() {
  // Only state 21 accepts this, so a repeated report, or one made while waiting for a fight, has
  // no effect.
  if (rv_chess_spell_record* r = current(); r && r->state == 21) r->state = 23;
}

void rv_chess_spell_has_completed_but_wait_for_fight() {
  if (rv_chess_spell_record* r = current()) r->state = 22;
}

s32 rv_chess_spell_is_this_a_forced_fight() {
  const rv_chess_piece* a = rv_chess_spell_target_piece(0);
  const rv_chess_piece* b = rv_chess_spell_target_piece(1);
  return a && b && a->side != b->side ? 1 : 0;
}

void rv_chess_spell_force_fight() {
  rv_chess_spell_record* r = current();
  if (!r) return;
  if (!rv_chess_spell_is_this_a_forced_fight()) {
    // No fight can follow: the spell completes and the turn ends instead of waiting for ever.
    OSReport("duelforge: a spell asked for a fight without two opposing pieces; the spell ends\n");
    r->state = 23;
    return;
  }
  count_spell(r->side);
  // The piece on target 0 is sent against the cell of target 1. The state is not changed here; the
  // waiting state is set by a separate call.
  rv_chess_request_piece_fight(rv_chess_spell_target_piece(0), u8(r->target_x[1]),
                               u8(r->target_y[1]), 1);
}

// ---- The operations on the targets -------------------------------------------------------------

rv_chess_piece* rv_chess_spell_target_piece(s32 target) {
  // Looks at the cell as it is now, not at the piece first chosen, so after a move the same target
  // number can give another piece or null.
  const rv_chess_cell* cell = target_cell(current(), target);
  return cell ? cell->piece : nullptr;
}

f32 rv_chess_spell_get_target_health(s32 target) {
  const rv_chess_piece* p = rv_chess_spell_target_piece(target);
  return p ? p->power : 0.0f;
}

f32 rv_chess_spell_get_target_max_health(s32 target) {
  const rv_chess_piece* p = rv_chess_spell_target_piece(target);
  return p && p->piece_class < u32(RVC_CLASSES)
             ? g_board_game_controller.classes[p->piece_class].initial_power
             : 0.0f;
}

void rv_chess_spell_set_target_health(s32 target, f32 power) {
  rv_chess_piece* p = rv_chess_spell_target_piece(target);
  if (!p || p->side >= RVC_SIDES) return;
  // A power becomes the piece's life in its next fight: it stays within 0 to 1.
  p->power = std::clamp(power, 0.0f, 1.0f);
  const rv_chess_team* team = team_of(p->side);
  const rv_chess_team_monitor_pdata* tm = team ? team->team_monitor_data : nullptr;
  if (!tm || !tm->panel_shown) return;
  if (rvhdr* h = item_check(&team->hud_pictures[HUD_GREEN])) {
    // The bar follows the piece shown in the panel, which need not be the target. At power 0.5 the
    // scale is 3, or -3 for side 1, whose bar is mirrored.
    const f32 stretch = FILL_STRETCH * tm->panel_shown->power;
    reinterpret_cast<rvpdata_screen_obj*>(h)->scale_x = p->side == 1 ? -stretch : stretch;
  }
}

void rv_chess_spell_show_target_portrait(s32 target) {
  if (rv_chess_piece* p = rv_chess_spell_target_piece(target))
    rv_chess_hud_set_piece_portrait(p->side, p);
}

void rv_chess_spell_kill_target(s32 target) {
  rv_chess_spell_record* r = current();
  // A piece found here also proves that the record exists, so it needs no test of its own.
  if (!rv_chess_spell_target_piece(target)) return;
  rv_chess_remove_piece_at_cell_into_graveyard(u8(r->target_x[target]), u8(r->target_y[target]));
}

void rv_chess_spell_move_target_to_temp_area(s32 target) {
  rv_chess_spell_record* r = current();
  rv_chess_piece* p = rv_chess_spell_target_piece(target);
  if (!p) return;
  rv_chess_remove_piece_from_board(p);
  // Holding one piece lets two trade cells: hold target 0, move target 1 to 0, then put the held
  // piece on 1.
  r->held = p;
}

void rv_chess_spell_move_target_from_temp_area_to(s32 target) {
  rv_chess_spell_record* r = current();
  const rv_chess_cell* cell = target_cell(r, target);
  // After a refusal the piece stays held, so a later call can still place it.
  if (!cell || !r->held || refuse_occupied(cell, r->held)) return;
  place_on_target(r, r->held, target);
  r->held = nullptr;
}

void rv_chess_spell_move_target_to_target(s32 from, s32 to) {
  rv_chess_spell_record* r = current();
  rv_chess_piece* p = rv_chess_spell_target_piece(from);
  const rv_chess_cell* cell = target_cell(r, to);
  // The refusal is tested before the removal; the other way round, a refused piece would already
  // be off the board.
  if (!p || !cell || refuse_occupied(cell, p)) return;
  rv_chess_remove_piece_from_board(p);
  place_on_target(r, p, to);
}

void rv_chess_spell_rescue_current_target() {
  rv_chess_spell_record* r = current();
  rv_chess_team* team = r ? team_of(r->side) : nullptr;
  const rv_chess_cell* cell = target_cell(r, 1);
  if (!team || !cell) return;
  const u32 dead = std::min(team->dead_count, u32(RVC_PIECE_SLOTS) - team->live_count);
  for (u32 k = 0; k < dead; ++k) {
    // The dead are read from the end of the team array backwards, the live from the front. The
    // first match from the end is the one rescued.
    const u32 element = u32(RVC_PIECE_SLOTS) - 1 - k;
    const rv_chess_piece* p = team->pieces[element];
    if (!p || p->piece_class != u32(r->rescue_class)) continue;
    if (refuse_occupied(cell, p)) return;
    const u32 x = r->target_x[1], y = r->target_y[1];
    rv_chess_move_piece_from_graveyard_to(u32(r->side), element, u8(x), u8(y));
    // The record is written only if it is still the current spell after the move. Target 0 then
    // names the rescued piece's cell, so later operations on target 0 reach that piece.
    if (rv_chess_pdata && rv_chess_pdata->manager.spell_record == r) {
      r->target_x[0] = x;
      r->target_y[0] = y;
    }
    return;
  }
}

void rv_chess_spell_target_add_access_restrictions(s32 target, u32 restriction, u32 turns,
                                                   s32 replace) {
  rv_chess_piece* p = rv_chess_spell_target_piece(target);
  if (!p) return;
  // An unknown restriction number falls back to word 0, which keeps the index inside the array.
  u32& word = p->restrictions[restriction < SPELL_RESTRICTIONS ? restriction : 0];
  // Each word holds the turn at which the restriction ends. On turn 10, adding 3 turns to a word
  // of 14 gives 17; with replace set, or with an expired word of 8, it gives 13.
  if (word > turn() && !replace)
    word += turns;
  else
    word = turn() + turns;
}
