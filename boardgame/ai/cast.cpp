// cast.cpp -- the computer side's spells: which spell it believes sits in which slot of its two
// caster classes, availability, the target checks it runs before it commits (the same rules the
// spell menu applies), the set-up of a spell action and the eight target choosers.

#include <algorithm>

#include "boardgame/ai/ai_local.h"
#include "kernel/math/mtrand2.h"

using namespace rvc_ai;

namespace {

// Casting starts from a caster index and a slot, or from a caster class with given targets. The
// availability check comes first, then the spell fields and targets are written into the team, and
// both targets are validated from there against the rules of the caster's spell row. Only when
// both pass does the team get its spell step, so a refused spell sets up no action. With random
// targets, a chooser picked by the caster's class and the slot fills in the targets between check
// and validation. Caster indices count live casters, so they hold only for the current board.
constexpr s32 CHOOSER_TRIES = 8;
constexpr s32 EXCHANGE_ENTRIES = 12;

// Rule words of a spell row: the kind in the low byte, class exclusions in bits 8 to 15.
constexpr u32 RULE_NONE = 0, RULE_OWN = 1, RULE_ENEMY = 2, RULE_ANY = 3, RULE_EMPTY_OR_OTHER = 7;
constexpr u32 RULE_DEAD = 8, RULE_HOME_ROWS = 16;
constexpr u32 EXCLUDE_LEADER = 0x200, EXCLUDE_CLASS_3 = 0x1000, EXCLUDE_CLASS_4 = 0x2000;
constexpr u32 ONLY_CLASSES_0_1 = 0x3A00;
constexpr u32 PROTECT_BY_4 = 0x4, PROTECT_BY_5 = 0x1;

bool is_caster(const rv_chess_piece* piece) {
  return piece && piece->piece_class < u32(RVC_CLASSES) &&
         (g_board_game_controller.classes[piece->piece_class].class_flags & RVC_CLASS_SPELLCASTER);
}

// The caster's spell row of the slot, or null when its table ends before it.
const rv_chess_spell_row* spell_row(const rv_chess_piece* caster, s32 slot) {
  if (!caster || slot < 0 || slot >= RVC_SPELL_SLOTS || caster->piece_class >= u32(RVC_CLASSES))
    return nullptr;
  const rv_chess_spell_row* table =
      g_board_game_controller.classes[caster->piece_class].spell_table;
  // Every row up to the slot is checked, not just the slot's own: for slot 2, a zero script in row
  // 0 or 1 already means that the table has ended and row 2 must not be read.
  for (s32 i = 0; table && i <= slot; ++i)
    if (table[i].script == 0) return nullptr;
  return table ? &table[slot] : nullptr;
}

bool home_row(s32 side, s32 y) { return side == 0 ? (y == 0 || y == 1) : (y == 8 || y == 9); }

// The target test of a cell under the record's rule: the power cell refused, the spell's
// protections, the rule's kind and its class exclusions, and a second target on the first
// refused. `first_side` is the side of the piece chosen as target 0, 2 when none.
bool target_test(const rv_chess_drone_spell_check& record, s32 x, s32 y, s32 first_side, s32 index,
                 s32 first_x, s32 first_y) {
  const rv_chess_cell* c = cell(x, y);
  if (!c || c->special_type == RVC_CELL_POWER) return false;
  const rv_chess_piece* p = c->piece;
  const rv_chess_spell_row* row = spell_row(record.caster, record.slot);
  if (!row) return false;
  if (p) {
    // A restriction holds through the turn it stores: with restrictions[4] at 12, the spell is
    // still refused on turn 12 and passes this test on turn 13.
    const u32 turn_now = turn();
    if ((row->protection_flags & PROTECT_BY_4) && p->restrictions[4] >= turn_now) return false;
    if ((row->protection_flags & PROTECT_BY_5) && p->restrictions[5] >= turn_now) return false;
  }
  bool passes;
  switch (record.rule & 0xFF) {
    case RULE_OWN: passes = p && s32(p->side) == record.side; break;
    case RULE_ENEMY: passes = p && s32(p->side) != record.side; break;
    case RULE_ANY: passes = p != nullptr; break;
    case RULE_EMPTY_OR_OTHER: passes = !p || first_side == 2 || s32(p->side) != first_side; break;
    case RULE_HOME_ROWS: passes = !p && home_row(record.side, y); break;
    default: passes = false; break;
  }
  if (passes && p) {
    const u32 exclusions = record.rule & 0xFF00;
    // The combined word needs its own branch: tested bit by bit, 0x3A00 would still let class 2
    // through, since nothing below tests bit 0x800.
    if (exclusions == ONLY_CLASSES_0_1) {
      passes = p->piece_class <= 1;
    } else {
      if ((exclusions & EXCLUDE_LEADER) && p->piece_class == u32(RVC_LEADER)) passes = false;
      if ((exclusions & EXCLUDE_CLASS_3) && p->piece_class == 3) passes = false;
      if ((exclusions & EXCLUDE_CLASS_4) && p->piece_class == 4) passes = false;
    }
  }
  if (passes && index == 1 && x == first_x && y == first_y) passes = false;
  return passes;
}

void set_up_spell_action(rv_chess_team* team) {
  team->ai_step = RVC_STEP_SPELL;
  team->pacing_delay = 80;
}

// A target the spell does not use is stored as RVC_NO_TARGET in the same fields.
void store_targets(rv_chess_team* team, s32 x0, s32 y0, s32 x1, s32 y1) {
  team->ai_target_x[0] = u32(x0);
  team->ai_target_y[0] = u32(y0);
  team->ai_target_x[1] = u32(x1);
  team->ai_target_y[1] = u32(y1);
}

// The coordinates come from the team, so they must be stored before the call. A failure of target
// 0 ends the test.
bool validate_both(rv_chess_team* team, rv_chess_drone_spell_check* record) {
  return rv_chess_drone_validate_target(team, record, s32(team->ai_target_x[0]),
                                        s32(team->ai_target_y[0]), 0) &&
         rv_chess_drone_validate_target(team, record, s32(team->ai_target_x[1]),
                                        s32(team->ai_target_y[1]), 1);
}

// The strongest enemy rating against the piece (0 when no enemy can capture it), and that enemy.
u32 strongest_attacker(const rv_chess_piece* piece, rv_chess_piece** who) {
  // Ratings are at least 1, so `who` is set whenever a live enemy can capture the piece. Equal
  // ratings keep the enemy found first.
  const rv_chess_team* enemy = team_of(1 - piece->side);
  u32 best = 0;
  if (who) *who = nullptr;
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    rv_chess_piece* q = live(enemy, i);
    if (!q || !captures(q, piece->x, piece->y)) continue;
    const u32 r = rv_chess_drone_calc_fight_favorability_rating(q, piece);
    if (r > best) {
      best = r;
      if (who) *who = q;
    }
  }
  return best;
}

}  // namespace

// Row 0 belongs to the class-3 caster, row 1 to the other. The columns must keep the order of the
// class spell tables, since the slot picks both the chooser here and the rule row there.
rv_chess_drone_chooser* const rv_chess_drone_choosers[2][RVC_SPELL_SLOTS] = {
    {rv_chess_drone_heal_ai_casting, rv_chess_drone_teleport_ai_casting,
     rv_chess_drone_rescue_ai_casting, rv_chess_drone_protect_ai_casting},
    {rv_chess_drone_kill_ai_casting, rv_chess_drone_imprison_ai_casting,
     rv_chess_drone_exchange_ai_casting, rv_chess_drone_sacrifice_ai_casting},
};

// The index counts live casters in piece order, so it shifts when one is captured: if the first
// caster falls, the second becomes index 0.
rv_chess_piece* rv_chess_drone_caster(rv_chess_team* team, s32 caster_index) {
  s32 n = 0;
  for (u32 i = 0; team && caster_index >= 0 && i < team->live_count; ++i) {
    rv_chess_piece* p = live(team, i);
    if (!is_caster(p)) continue;
    if (n++ == caster_index) return p;
  }
  return nullptr;
}

// Counts in the same order as rv_chess_drone_caster, so the result can be passed back to it and
// yields the same piece while the board is unchanged.
s32 rv_chess_drone_caster_index_of_class(rv_chess_team* team, u32 piece_class) {
  s32 n = 0;
  for (u32 i = 0; team && i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!is_caster(p)) continue;
    if (p->piece_class == piece_class) return n;
    ++n;
  }
  return -1;
}

s32 rv_chess_drone_check_spell(rv_chess_team* team, s32 caster_index, s32 slot) {
  const rv_chess_piece* caster = rv_chess_drone_caster(team, caster_index);
  if (!caster || slot < 0 || slot >= RVC_SPELL_SLOTS) return 0;
  // Slots are bits: slot 2 is tested with mask 4.
  if (caster->used_spells & (1u << slot)) return 0;
  return rv_chess_restricted(caster, RVC_NO_SPELLS) ? 0 : 1;
}

void rv_chess_drone_setup_spell_hud_pdata_for(rv_chess_team* team,
                                              rv_chess_drone_spell_check* record, s32 caster_index,
                                              s32 slot) {
  if (!record) return;
  record->side = side_of(team);
  record->caster_index = caster_index;
  record->slot = slot;
  record->caster = rv_chess_drone_caster(team, caster_index);
  record->rule = 0;
}

// Loads the rule of the asked target into the record, settles the kinds that need no board piece,
// and hands the rest to target_test, which reads that rule back. Target 0 must be in the team
// before target 1 is tested, since the two are compared.
s32 rv_chess_drone_validate_target(rv_chess_team* team, rv_chess_drone_spell_check* record, s32 x,
                                   s32 y, s32 index) {
  if (!team || !record || index < 0 || index > 1) return 0;
  const rv_chess_spell_row* row = spell_row(record->caster, record->slot);
  // Without a spell row the rule's low byte is 0xFF, which matches no kind, so control falls
  // through to target_test, which refuses for the same missing row.
  record->rule = row ? row->rules[index] : ~0u;
  // One cell cannot serve as both targets, but two unused targets both hold RVC_NO_TARGET and must
  // not count as a repeat.
  if (index == 1 && s32(team->ai_target_x[0]) == x && s32(team->ai_target_y[0]) == y &&
      x != s32(RVC_NO_TARGET))
    return 0;
  switch (record->rule & 0xFF) {
    // No target is asked for, so the coordinates are not looked at and RVC_NO_TARGET passes.
    case RULE_NONE: return 1;
    case RULE_DEAD: return team->dead_count > 0 ? 1 : 0;
    case RULE_HOME_ROWS: {
      return rvc_on_board(x, y) && !piece_at(x, y) && home_row(record->side, y) ? 1 : 0;
    }
    case RULE_OWN:
      if (!piece_at(x, y) || s32(piece_at(x, y)->side) != record->side) return 0;
      break;
    case RULE_ENEMY:
      if (!piece_at(x, y) || s32(piece_at(x, y)->side) == record->side) return 0;
      break;
    case RULE_ANY:
      if (!piece_at(x, y)) return 0;
      break;
    case RULE_EMPTY_OR_OTHER:
      if (piece_at(x, y)) return 0;
      break;
    default: break;
  }
  return target_test(*record, x, y, 2, index, s32(team->ai_target_x[0]), s32(team->ai_target_y[0]))
             ? 1
             : 0;
}

// The spell is written into the team before it is validated, because validate_both reads the
// targets from there. After a refusal these fields keep the refused values, while ai_step stays as
// it was.
s32 rv_chess_drone_validate_spell(rv_chess_team* team, s32 caster_index, s32 slot, s32 x0, s32 y0,
                                  s32 x1, s32 y1) {
  if (!rv_chess_drone_check_spell(team, caster_index, slot)) return 0;
  team->ai_spell_action = RVC_BOARD_TARGETS;
  team->ai_spell_slot = u32(slot);
  team->ai_caster = u32(caster_index);
  store_targets(team, x0, y0, x1, y1);
  rv_chess_drone_spell_check record;
  rv_chess_drone_setup_spell_hud_pdata_for(team, &record, caster_index, slot);
  return validate_both(team, &record) ? 1 : 0;
}

s32 rv_chess_drone_attempt_to_cast_spell(rv_chess_team* team, s32 caster_class, s32 slot, s32 x0,
                                         s32 y0, s32 x1, s32 y1) {
  if (!team || caster_class < 0 || caster_class > 1) return 0;
  // The caster class is turned into a live index: 0 looks for class 3, 1 for class 4. A side that
  // has lost that caster gets 0.
  const s32 index = rv_chess_drone_caster_index_of_class(team, caster_class == 0 ? 3u : 4u);
  if (index < 0) return 0;
  if (!rv_chess_drone_validate_spell(team, index, slot, x0, y0, x1, y1)) return 0;
  set_up_spell_action(team);
  return 1;
}

s32 rv_chess_drone_attempt_to_cast_spell_with_random_targets(rv_chess_team* team, s32 caster_index,
                                                             s32 slot) {
  if (!team || !rv_chess_drone_check_spell(team, caster_index, slot)) return 0;
  // This must be set before the chooser runs, since the rescue chooser replaces it with a value of
  // its own.
  team->ai_spell_action = RVC_BOARD_TARGETS;
  team->ai_spell_slot = u32(slot);
  team->ai_caster = u32(caster_index);
  rv_chess_drone_spell_check record;
  rv_chess_drone_setup_spell_hud_pdata_for(team, &record, caster_index, slot);
  // The check above has proved that the caster is live and the slot in range, so the table index
  // below stays within bounds.
  const s32 row = record.caster && record.caster->piece_class == 3 ? 0 : 1;
  if (!rv_chess_drone_choosers[row][slot](team)) return 0;
  // The choosers do not test the spell's rule, so a target they like can still fail here, for
  // instance one under a protection.
  if (!validate_both(team, &record)) return 0;
  set_up_spell_action(team);
  return 1;
}

// One caster index and one slot are drawn, with no second try: index 1 on a side with a single
// live caster, or a used spell, returns 0.
s32 rv_chess_drone_cast_random_spell(rv_chess_team* team) {
  const s32 caster = s32(randu0(2));
  const s32 slot = s32(randu0(4));
  return rv_chess_drone_attempt_to_cast_spell_with_random_targets(team, caster, slot);
}

s32 rv_chess_drone_menu_slot_of(rv_chess_team* team, s32 caster_index, s32 slot) {
  const rv_chess_spell_record* menu =
      rv_chess_pdata ? rv_chess_pdata->manager.spell_record : nullptr;
  if (!menu || menu->state != 4) return 0;  // the list is not waiting for input yet
  return rv_chess_spell_hud_locate_spell_num(nullptr, side_of(team), menu->menu_slot, caster_index,
                                             slot, 1);
}

// ---- The choosers
// -----------------------------------------------------------------------------------

s32 rv_chess_drone_heal_ai_casting(rv_chess_team* team) {
  // Up to eight random pieces are drawn and the first that qualifies is taken, so a lone candidate
  // among many can be missed.
  const rv_chess_piece* own_leader = leader_of(team);
  for (s32 t = 0; t < CHOOSER_TRIES && team->live_count > 0; ++t) {
    const rv_chess_piece* p = live(team, randu0(team->live_count));
    if (!p || p->piece_class == 1 || on_special_cell(p)) continue;
    if (team->strategy[0] == RVC_STRATEGY_DEFEND_LEADER) {
      if (!adjacent(p, own_leader) || p->power >= 0.4f) continue;
    } else {
      if (p->power >= 0.6f || (p->piece_class == 0 && turn() < 16)) continue;
    }
    store_targets(team, p->x, p->y, RVC_NO_TARGET, RVC_NO_TARGET);
    return 1;
  }
  return 0;
}

// Sends one of the side's own stronger pieces to a random empty cell next to the enemy leader.
s32 rv_chess_drone_teleport_ai_casting(rv_chess_team* team) {
  const rv_chess_piece* k = leader_of(enemy_of(team));
  if (!k) return 0;
  for (s32 t = 0; t < CHOOSER_TRIES; ++t) {
    s32 ex[8], ey[8], n = 0;
    for (s32 dx = -1; dx <= 1; ++dx)
      for (s32 dy = -1; dy <= 1; ++dy)
        if ((dx || dy) && rvc_on_board(k->x + dx, k->y + dy) && !piece_at(k->x + dx, k->y + dy)) {
          ex[n] = k->x + dx;
          ey[n] = k->y + dy;
          ++n;
        }
    if (n == 0) return 0;
    const u32 c = randu0(u32(n));
    rv_chess_piece* smart = nullptr;
    if (!rv_chess_find_my_smart_piece(team, &smart, 0.75f)) continue;
    store_targets(team, smart->x, smart->y, ex[c], ey[c]);
    return 1;
  }
  return 0;
}

s32 rv_chess_drone_rescue_ai_casting(rv_chess_team* team) {
  const s32 side = side_of(team);
  bool present[RVC_CLASSES] = {};
  // Dead pieces are read from the last slot downward: with dead_count 2, the last two slots.
  for (u32 i = 0; i < team->dead_count && i < u32(RVC_PIECE_SLOTS); ++i)
    if (const rv_chess_piece* p = team->pieces[RVC_PIECE_SLOTS - 1 - i];
        p && p->piece_class < u32(RVC_CLASSES))
      present[p->piece_class] = true;
  // Class 2 is preferred to class 1. When neither is among the dead, the chooser gives up.
  s32 rescued = present[2] ? 2 : present[1] ? 1 : -1;
  if (rescued < 0) return 0;
  // The action is the place of the chosen class among the dead classes, lowest first: with classes
  // 0 and 2 dead, class 2 gets 1. Several dead pieces of one class count once.
  u32 below = 0;
  for (s32 c = 0; c < rescued; ++c)
    if (present[c]) ++below;
  team->ai_spell_action = below;
  const rv_chess_piece* own_leader = leader_of(team);
  s32 ex[8], ey[8], n = 0;
  // The cells beside the leader must also lie in the home rows, so a leader that has moved far
  // forward yields none and the fallback below is used.
  for (s32 dx = -1; own_leader && dx <= 1; ++dx)
    for (s32 dy = -1; dy <= 1; ++dy) {
      const s32 x = own_leader->x + dx, y = own_leader->y + dy;
      if ((dx || dy) && rvc_on_board(x, y) && !piece_at(x, y) && home_row(side, y)) {
        ex[n] = x;
        ey[n] = y;
        ++n;
      }
    }
  s32 tx = -1, ty = -1;
  if (n > 0) {
    const u32 k = randu0(u32(n));
    tx = ex[k];
    ty = ey[k];
  } else {
    const s32 rows[2] = {side == 0 ? 0 : 8, side == 0 ? 1 : 9};
    for (s32 x = 0; x < RVC_BOARD_SIZE && tx < 0; ++x)
      for (s32 y : rows)
        if (!piece_at(x, y)) {
          tx = x;
          ty = y;
          break;
        }
  }
  if (tx < 0) return 0;
  // The dead piece is chosen from the graveyard, not on the board: target 0 carries no cell.
  store_targets(team, RVC_NO_TARGET, RVC_NO_TARGET, tx, ty);
  return 1;
}

s32 rv_chess_drone_protect_ai_casting(rv_chess_team* team) {
  // The first endangered piece in list order is taken, not the one in greatest danger.
  for (u32 i = 0; i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!p || p->piece_class < 3) continue;
    if (strongest_attacker(p, nullptr) >= 5) {
      store_targets(team, p->x, p->y, RVC_NO_TARGET, RVC_NO_TARGET);
      return 1;
    }
  }
  return 0;
}

s32 rv_chess_drone_kill_ai_casting(rv_chess_team* team) {
  const rv_chess_team* enemy = enemy_of(team);
  const rv_chess_piece* own_leader = leader_of(team);
  const rv_chess_piece* target = nullptr;
  s32 xs[2], ys[2];
  const s32 cells = power_cells(xs, ys);
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    const rv_chess_piece* q = live(enemy, i);
    if (!q || q->piece_class > 1) continue;
    bool reaches_cell = false;
    for (s32 c = 0; c < cells; ++c)
      if (code_at(q, xs[c], ys[c]) != RVC_CELL_UNREACHABLE) reaches_cell = true;
    // A class 0 piece that reaches a power cell is only held, and a later find replaces it. A
    // class 1 piece that does, or a piece that reaches just the leader, ends the search.
    if (reaches_cell) {
      target = q;
      if (q->piece_class == 1) break;
    } else if (own_leader && code_at(q, own_leader->x, own_leader->y) != RVC_CELL_UNREACHABLE) {
      target = q;
      break;
    }
  }
  if (!target) return 0;
  store_targets(team, target->x, target->y, RVC_NO_TARGET, RVC_NO_TARGET);
  return 1;
}

s32 rv_chess_drone_imprison_ai_casting(rv_chess_team* team) {
  const rv_chess_team* enemy = enemy_of(team);
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    const rv_chess_piece* q = live(enemy, i);
    // Each such piece gets its own roll, so with two of them one is taken in about 44 of 100
    // calls. Otherwise the search below looks for an attacker.
    if (q && (q->piece_class == 3 || q->piece_class == 4) && randu0(100) < 25) {
      store_targets(team, q->x, q->y, RVC_NO_TARGET, RVC_NO_TARGET);
      return 1;
    }
  }
  const rv_chess_piece* noted = nullptr;
  for (u32 i = 0; i < team->live_count; ++i) {
    const rv_chess_piece* s = live(team, i);
    if (!s) continue;
    rv_chess_piece* who = nullptr;
    const u32 r = strongest_attacker(s, &who);
    if (!who) continue;
    // Each attacker replaces the one before, so without the break the last threatened piece
    // decides.
    noted = who;
    if (r >= 7 && s->piece_class >= 3) break;
  }
  if (!noted) return 0;
  store_targets(team, noted->x, noted->y, RVC_NO_TARGET, RVC_NO_TARGET);
  return 1;
}

s32 rv_chess_drone_exchange_ai_casting(rv_chess_team* team) {
  const rv_chess_team* enemy = enemy_of(team);
  const rv_chess_piece* own_leader = leader_of(team);
  const rv_chess_piece* k = leader_of(enemy);
  const rv_chess_piece* own = nullptr;
  for (u32 i = 0; i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!p || adjacent(p, own_leader)) continue;
    // Without an enemy leader the distance counts as a full board width, so the next test rejects
    // nobody.
    const s32 dist = k ? chebyshev(p->x, p->y, k->x, k->y) : RVC_BOARD_SIZE;
    if (dist < 2) continue;
    // A class 1 piece is taken at once, while classes 0 and 2 compete on power.
    if (p->piece_class == 1) {
      own = p;
      break;
    }
    if ((p->piece_class == 0 || p->piece_class == 2) && p->power > 0.35f &&
        (!own || p->power > own->power))
      own = p;
  }
  if (!own) return 0;
  const rv_chess_piece* entries[EXCHANGE_ENTRIES];
  s32 n = 0;
  const rv_chess_piece* c3 = nullptr;
  const rv_chess_piece* c4 = nullptr;
  for (u32 i = 0; enemy && i < enemy->live_count; ++i)
    if (const rv_chess_piece* q = live(enemy, i)) {
      if (q->piece_class == 3 && !c3) c3 = q;
      if (q->piece_class == 4 && !c4) c4 = q;
    }
  // A piece is started with at most 9 entries held and adds at most 3, so the 12 entries are
  // enough.
  for (u32 i = 0; enemy && i < enemy->live_count && n < 10; ++i) {
    const rv_chess_piece* q = live(enemy, i);
    if (!q || q->piece_class != 0) continue;
    // A piece beside two of these three is entered twice and so is twice as likely to be drawn. A
    // missing one is null, which adjacent() answers with false.
    for (const rv_chess_piece* near : {k, c3, c4})
      if (adjacent(q, near) && n < EXCHANGE_ENTRIES) entries[n++] = q;
  }
  if (n == 0) return 0;
  const rv_chess_piece* other = entries[randu0(u32(n))];
  store_targets(team, own->x, own->y, other->x, other->y);
  return 1;
}

s32 rv_chess_drone_sacrifice_ai_casting(rv_chess_team* team) {
  const rv_chess_piece* own_leader = leader_of(team);
  const rv_chess_piece* victim = nullptr;
  const rv_chess_piece* beneficiary = nullptr;
  for (u32 i = 0; i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!p) continue;
    if (p->piece_class == 0 && !adjacent(p, own_leader)) {
      // Equal power hands over to the later piece on one roll in five, so the first of several
      // equals is not always the victim.
      if (!victim || p->power < victim->power || (p->power == victim->power && randu0(100) < 20))
        victim = p;
    }
    if ((p->piece_class == 2 || p->piece_class == u32(RVC_LEADER)) && p->power < 0.75f &&
        (!beneficiary || p->power < beneficiary->power))
      beneficiary = p;
  }
  if (!victim || !beneficiary) return 0;
  store_targets(team, victim->x, victim->y, beneficiary->x, beneficiary->y);
  return 1;
}

// These pointers must be in place before the board game calls the computer player through them.
void boardgame_ai_install() {
  boardgame_services.drone_think = rv_chess_drone_think;
  boardgame_services.drone_think_in_trap_placement = rv_chess_drone_think_in_trap_placement;
  boardgame_services.drone_complete_action = rv_chess_drone_complete_action;
  boardgame_services.drone_setup_your_traps = rv_chess_drone_setup_your_traps;
  boardgame_services.drone_calc_fight_favorability_rating =
      rv_chess_drone_calc_fight_favorability_rating;
}
