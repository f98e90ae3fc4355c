// think.cpp -- the computer side's turn: the decision in its order (high-priority reactions, the
// opening, spell impulses, the strategy in force with its re-roll, a random move), the strategies,
// the trap placement, and the driving of the cursors and buttons that carries a decision out.

#include <algorithm>

#include "boardgame/ai/ai_local.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"

using namespace rvc_ai;

namespace {

constexpr u32 TURN_GET_LEADER = 65;  // after this turn every computer side goes for the leader
// Compared with >=, so the heal and sacrifice attempts of the defending strategy begin on turn 16
// itself, whereas the leader limit above is compared with > and first applies on turn 66.
constexpr u32 TURN_LATE_SPELLS = 16;
constexpr s32 GET_CLOSE_PROPOSALS = 16;
// Capacity of each candidate list; the fight lists overwrite entries at random once full, the
// lists of weakened enemies stop taking them.
constexpr s32 FIGHT_LIST = 3;

s32 live_count(const rv_chess_team* team) { return team ? s32(team->live_count) : 0; }

// The first empty neighbour of the piece, scanning x 0 to 9, then y 0 to 9.
bool first_empty_neighbour(const rv_chess_piece* piece, s32* ex, s32* ey) {
  // On false the outputs are left untouched, so a caller must set them beforehand or test the
  // result first.
  if (!piece) return false;
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y)
      if (chebyshev(x, y, piece->x, piece->y) == 1 && !piece_at(x, y)) {
        *ex = x;
        *ey = y;
        return true;
      }
  return false;
}

// An enemy piece next to the target: the first found, each later one taking its place on a roll
// of 50 or more.
rv_chess_piece* enemy_next_to(const rv_chess_team* team, const rv_chess_piece* target) {
  rv_chess_piece* held = nullptr;
  if (!target) return nullptr;
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
      rv_chess_piece* p = piece_at(x, y);
      // The distance test also drops the target itself, which is at distance 0. The side tested is
      // the caller's, so with the enemy leader as target the result is one of that leader's own
      // neighbours.
      if (!p || p->side == side_of(team) || chebyshev(x, y, target->x, target->y) != 1) continue;
      // Later finds are favoured: with three candidates the last is held half the time and the
      // first two a quarter each.
      if (!held || randu0(100) >= 50) held = p;
    }
  return held;
}

// The side's first piece of the class not on a power cell.
rv_chess_piece* first_of_class(const rv_chess_team* team, u32 piece_class) {
  for (u32 i = 0; team && i < team->live_count; ++i)
    if (rv_chess_piece* p = live(team, i); p && p->piece_class == piece_class && !on_power_cell(p))
      return p;
  return nullptr;
}

// A null first target gives 0, so callers can pass the result of a piece lookup straight in and
// treat "no such piece" as a cast that failed.
s32 cast_two(rv_chess_team* team, s32 caster_class, s32 slot, const rv_chess_piece* t0, s32 x1,
             s32 y1) {
  return t0 ? rv_chess_drone_attempt_to_cast_spell(team, caster_class, slot, t0->x, t0->y, x1, y1)
            : 0;
}
s32 cast_one(rv_chess_team* team, s32 caster_class, s32 slot, const rv_chess_piece* t0) {
  return cast_two(team, caster_class, slot, t0, RVC_NO_TARGET, RVC_NO_TARGET);
}

// The class-3 caster's index: the class-4 pieces before the first class-3 piece, -1 without one.
s32 class_3_caster_index(const rv_chess_team* team) {
  // Live pieces of classes 1, 4, 3 in that order give 1; with the class-3 piece ahead of the
  // class-4 one the result is 0.
  s32 before = 0;
  for (u32 i = 0; team && i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!p) continue;
    if (p->piece_class == 3) return before;
    if (p->piece_class == 4) ++before;
  }
  return -1;
}

// Records the approach as the pending move and returns 1; nothing moves until the driver works
// through the steps.
s32 move_close_to(rv_chess_team* team, const rv_chess_piece* target) {
  rv_chess_piece* p = nullptr;
  s32 x = 0, y = 0;
  if (!target || !rv_chess_drone_get_close_to_piece(team, target, &p, &x, &y)) return 0;
  rv_chess_drone_set_move(team, p, x, y);
  return 1;
}

// Without an input monitor the press is dropped silently, and the driving step that asked for it
// still advances.
void press(rv_chess_team* team, rvproc_entry* move) {
  if (team->input_monitor) xfer_proc(team->input_monitor, move);
}

// The cursor a driving step moves and where it stands.
bool cursor_cell(const rv_chess_team* team, s32 cursor, s32* x, s32* y) {
  // The board and trap cursors exist once per side, the square and marker cursors once for both.
  // On false the caller presses nothing and leaves its step as it was.
  rv_chess_pdata_t* d = rv_chess_pdata;
  const s32 side = side_of(team);
  if (!d || side < 0) return false;
  switch (cursor) {
    case RVC_DRIVE_BOARD:
      *x = d->side_cursors[side].x;
      *y = d->side_cursors[side].y;
      return true;
    case RVC_DRIVE_SQUARE:
      *x = d->square_cursor.x;
      *y = d->square_cursor.y;
      return true;
    case RVC_DRIVE_MARKER:
      *x = d->marker_cursor.x;
      *y = d->marker_cursor.y;
      return true;
    case RVC_DRIVE_TRAP:
      if (!d->manager.trap_placement) return false;
      *x = d->manager.trap_placement->markers[side].x;
      *y = d->manager.trap_placement->markers[side].y;
      return true;
    default: return false;
  }
}

}  // namespace

// Pair 0 is the cell the piece stands on and pair 1 its destination; the driver visits them in
// that order. A null team or piece leaves any earlier decision in place.
void rv_chess_drone_set_move(rv_chess_team* team, const rv_chess_piece* piece, s32 x, s32 y) {
  if (!team || !piece) return;
  team->ai_target_x[0] = piece->x;
  team->ai_target_y[0] = piece->y;
  team->ai_target_x[1] = u32(x);
  team->ai_target_y[1] = u32(y);
  team->ai_step = RVC_STEP_MOVE;
  team->pacing_delay = 5;
}

// ---- The turn decision
// ----------------------------------------------------------------------------

s32 rv_chess_drone_think(rv_chess_team* team) {
  const s32 side = side_of(team);
  if (side < 0) return 0;
  // Clears the step of an earlier decision, so that if each stage below declines the driver finds
  // nothing to carry out.
  team->ai_step = RVC_STEP_IDLE;
  if (rv_chess_drone_prepare_high_priority_items(side)) return 1;
  // An opening without a castable spell replaces strategy[0] and returns 0, so the same turn goes
  // on below under the new strategy.
  if (team->strategy[0] == RVC_STRATEGY_OPENING &&
      rv_chess_drone_opening_move_based_on_strategy(team))
    return 1;
  if (team->dead_count > 0 && randu0(100) < (demo() ? 25u : 20u)) {
    const s32 caster = class_3_caster_index(team);
    if (caster >= 0 &&
        rv_chess_drone_attempt_to_cast_spell_with_random_targets(team, caster, RVC_SPELL_RESCUE))
      return 1;
  }
  if (randu0(100) < 10 && rv_chess_drone_cast_random_spell(team)) return 1;
  // This is set before the strategy is handled, and the re-roll in there can still turn it into
  // POWER_CELLS on a 10 in 100 roll when the side holds no power cell.
  if (turn() > TURN_GET_LEADER) team->strategy[0] = RVC_STRATEGY_GET_LEADER;
  if (rv_chess_drone_handle_strategy(team)) return 1;
  return rv_chess_drone_random_piece_move(team);
}

// The re-roll for a side in POWER_CELLS, judged by how many power cells it occupies. With none
// held the strategy stays, apart from the last test for a small team.
void rv_chess_drone_handle_power_cell_change_strategy(rv_chess_team* team) {
  const s32 side = side_of(team);
  s32 xs[2], ys[2];
  const s32 cells = power_cells(xs, ys);
  s32 held = 0;
  for (s32 i = 0; i < cells; ++i)
    if (const rv_chess_piece* p = piece_at(xs[i], ys[i]); p && p->side == side) ++held;
  u32& strategy = team->strategy[0];
  const u32 r = randu0(100);
  // With both cells taken the goal is reached, so each outcome leaves POWER_CELLS: 25 in 100
  // defend, 25 fight, 50 go for the leader.
  if (held >= 2) {
    strategy = r < 25   ? RVC_STRATEGY_DEFEND_LEADER
               : r < 50 ? RVC_STRATEGY_FORCE_FIGHT
                        : RVC_STRATEGY_GET_LEADER;
  } else if (held == 1) {
    // Both difficulty ranges leave on 10 rolls in 100 and differ in the split: 3 leader, 5 fight,
    // 2 none below difficulty 3, against 8 leader and 2 fight from 3 up.
    if (difficulty() < 3) {
      if (r < 3)
        strategy = RVC_STRATEGY_GET_LEADER;
      else if (r < 8)
        strategy = RVC_STRATEGY_FORCE_FIGHT;
      else if (r < 10)
        strategy = RVC_STRATEGY_NONE;
    } else {
      if (r < 8)
        strategy = RVC_STRATEGY_GET_LEADER;
      else if (r < 10)
        strategy = RVC_STRATEGY_FORCE_FIGHT;
    }
  }
  // A separate roll that overrides whatever was chosen above: with six pieces or fewer, 30 in 100
  // go for the leader.
  if (live_count(team) < 7 && randu0(100) < 30) strategy = RVC_STRATEGY_GET_LEADER;
}

// Changes strategy[0] in place through the reference. One roll is compared with rising limits, so
// each chance is the gap between neighbouring limits; a roll above the last keeps the strategy.
// OPENING has no case and is left alone.
void rv_chess_drone_reroll_strategy(rv_chess_team* team) {
  const s32 side = side_of(team);
  u32& strategy = team->strategy[0];
  const s32 diff = difficulty();
  if (strategy == RVC_STRATEGY_POWER_CELLS) {
    rv_chess_drone_handle_power_cell_change_strategy(team);
    return;
  }
  const u32 r = randu0(100);
  const s32 own = live_count(team), theirs = live_count(enemy_of(team));
  switch (strategy) {
    case RVC_STRATEGY_NONE:
      // Below difficulty 2 NONE is kept, which makes the strategy stage return 0 and the turn end
      // in a random move. Difficulty 2 leaves it on 8 rolls in 100, higher ones on 50.
      if (diff == 2) {
        if (r < 5)
          strategy = RVC_STRATEGY_FORCE_FIGHT;
        else if (r < 8)
          strategy = RVC_STRATEGY_POWER_CELLS;
      } else if (diff >= 3) {
        if (r < 10)
          strategy = RVC_STRATEGY_FORCE_FIGHT;
        else if (r < 20)
          strategy = RVC_STRATEGY_POWER_CELLS;
        else if (r < 40)
          strategy = RVC_STRATEGY_DEFEND_LEADER;
        else if (r < 50)
          strategy = RVC_STRATEGY_GET_LEADER;
      }
      break;
    case RVC_STRATEGY_GET_LEADER:
      if (!holds_power_cell(side) && r < 10) strategy = RVC_STRATEGY_POWER_CELLS;
      break;
    case RVC_STRATEGY_DEFEND_LEADER:
      // A clear lead is needed to give up defending here: 12 pieces against 6 qualify, 12 against
      // 7 do not. With eight or more pieces and a smaller lead the side keeps defending.
      if (own >= 8 && own - theirs > 5) {
        if (r < 20)
          strategy = RVC_STRATEGY_POWER_CELLS;
        else if (r < 40)
          strategy = RVC_STRATEGY_GET_LEADER;
        else if (r < 50)
          strategy = RVC_STRATEGY_FORCE_FIGHT;
      } else if (own < 8 && theirs > 8) {
        // Few own pieces against nine or more enemies: 30 in 100 leave the defence. An enemy count
        // of exactly 8 falls to the next branch, which leaves on 20.
        if (r < 20)
          strategy = RVC_STRATEGY_POWER_CELLS;
        else if (r < 30)
          strategy = RVC_STRATEGY_GET_LEADER;
      } else if (own < 8) {
        if (r < 10)
          strategy = RVC_STRATEGY_POWER_CELLS;
        else if (r < 20)
          strategy = RVC_STRATEGY_GET_LEADER;
      }
      break;
    case RVC_STRATEGY_FORCE_FIGHT:
      // All branches share one roll. Without a power cell, 0 to 9 are used up here and the later
      // limits cannot be met, so the switches to GET_LEADER and NONE happen only while a power
      // cell is held.
      if (!holds_power_cell(side) && r < 10)
        strategy = RVC_STRATEGY_POWER_CELLS;
      else if (r < 6)
        strategy = RVC_STRATEGY_GET_LEADER;
      else if (diff == 2 && r < 9)
        strategy = RVC_STRATEGY_NONE;
      break;
    default: break;
  }
}

s32 rv_chess_drone_handle_strategy(rv_chess_team* team) {
  if (side_of(team) < 0) return 0;
  // The re-roll comes before the dispatch, so a changed strategy already acts this turn. A result
  // of 0 sends the caller on to a random move.
  rv_chess_drone_reroll_strategy(team);
  switch (team->strategy[0]) {
    case RVC_STRATEGY_GET_LEADER: return rv_chess_drone_handle_get_the_king_strategy(team);
    case RVC_STRATEGY_POWER_CELLS: return rv_chess_drone_handle_power_cell_strategy(team);
    case RVC_STRATEGY_DEFEND_LEADER: return rv_chess_drone_handle_defend_the_king_strategy(team);
    case RVC_STRATEGY_FORCE_FIGHT: return rv_chess_drone_force_a_fight_strategy(team);
    default: return 0;
  }
}

// ---- The strategies
// ------------------------------------------------------------------------------

s32 rv_chess_drone_handle_get_the_king_strategy(rv_chess_team* team) {
  const rv_chess_piece* k = leader_of(enemy_of(team));
  if (!k) return 0;
  s32 ex = 0, ey = 0;
  // Whether the enemy leader has an empty neighbour decides the plan: with one, teleport a piece
  // into it; without one, spend spells on the pieces around the leader.
  const bool room = first_empty_neighbour(k, &ex, &ey);
  const bool teleport_ready = rv_chess_drone_check_spell(team, 0, RVC_SPELL_TELEPORT) != 0;
  if (teleport_ready && room && randu0(100) < 75) {
    // Class 1 is preferred to class 2. The lookup passes over pieces on power cells, so the attack
    // does not give up a held cell.
    const rv_chess_piece* own = first_of_class(team, 1);
    if (!own) own = first_of_class(team, 2);
    if (cast_two(team, RVC_CASTER_CLASS_3, RVC_SPELL_TELEPORT, own, ex, ey)) return 1;
  }
  // Runs only when the leader is fully surrounded. Each attempt draws a spell anew, 50 exchange,
  // 30 teleport, 20 kill in 100, and a spell that is not ready uses up its attempt.
  for (s32 attempt = 0; attempt < 3 && !room; ++attempt) {
    const u32 r = randu0(100);
    if (r < 50) {
      if (!rv_chess_drone_check_spell(team, 1, RVC_SPELL_EXCHANGE)) continue;
      const rv_chess_piece* enemy = enemy_next_to(team, k);
      const rv_chess_piece* own = first_of_class(team, 1);
      if (!own) own = first_of_class(team, 2);
      // The own piece must be at least three cells from the leader, so the spell is not spent on
      // one already close: from (3,6) to a leader at (5,8) the distance is 2 and the swap is
      // passed over.
      if (enemy && own && chebyshev(own->x, own->y, k->x, k->y) >= 3 &&
          cast_two(team, RVC_CASTER_CLASS_4, RVC_SPELL_EXCHANGE, own, enemy->x, enemy->y))
        return 1;
    } else if (r < 80) {
      if (!teleport_ready) continue;
      const rv_chess_piece* enemy = enemy_next_to(team, k);
      s32 tx, ty;
      // Sends one of the leader's neighbours onto this side's trap cell, which opens a gap beside
      // the leader. tx and ty hold values only once trap_cell has returned true, hence the order
      // of the tests.
      if (enemy && trap_cell(side_of(team), &tx, &ty) &&
          cast_two(team, RVC_CASTER_CLASS_3, RVC_SPELL_TELEPORT, enemy, tx, ty))
        return 1;
    } else {
      if (!rv_chess_drone_check_spell(team, 1, RVC_SPELL_KILL)) continue;
      if (cast_one(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, enemy_next_to(team, k))) return 1;
    }
  }
  // Reached when no spell was cast, whether there was room or not; a piece then walks towards the
  // leader.
  return move_close_to(team, k);
}

s32 rv_chess_drone_handle_power_cell_strategy(rv_chess_team* team) {
  const s32 side = side_of(team);
  const rv_chess_team* enemy = enemy_of(team);
  s32 xs[2], ys[2];
  const s32 cells = power_cells(xs, ys);
  if (cells == 0) return 0;
  // A cell is wanted unless an own piece stands on it. The piece, x and y hold the move proposed
  // for it, and threats counts the enemies whose move map reaches it.
  struct cell_plan {
    bool wanted = false, path = false;
    rv_chess_piece* piece = nullptr;
    s32 x = 0, y = 0, threats = 0;
    rv_chess_piece* threat = nullptr;
  } plan[2];
  for (s32 c = 0; c < cells; ++c) {
    const rv_chess_piece* occupant = piece_at(xs[c], ys[c]);
    if (occupant && occupant->side == side) continue;
    plan[c].wanted = true;
    s32 capture = 0;
    u32 score = 0;
    plan[c].path = rv_chess_drone_best_path_to(team, xs[c], ys[c], &plan[c].piece, &capture, &score,
                                               &plan[c].x, &plan[c].y) != 0;
    for (u32 i = 0; enemy && i < enemy->live_count; ++i)
      if (rv_chess_piece* q = live(enemy, i);
          q && code_at(q, xs[c], ys[c]) != RVC_CELL_UNREACHABLE) {
        // Only the last enemy found is kept, which is enough because it is used only when the
        // count is exactly 1.
        plan[c].threat = q;
        ++plan[c].threats;
      }
  }
  // A random order keeps two equally good cells from being taken in a fixed sequence. With a
  // single cell both entries are 0, and the second visit merely repeats the first.
  const s32 first = cells == 2 ? s32(randu0(2)) : 0;
  const s32 order[2] = {first, cells == 2 ? 1 - first : first};
  // Cells that no enemy can reach come first, over both cells, before any threat is dealt with.
  for (s32 c : order)
    if (plan[c].wanted && plan[c].path && plan[c].threats == 0) {
      rv_chess_drone_set_move(team, plan[c].piece, plan[c].x, plan[c].y);
      return 1;
    }
  // With exactly one threat the enemy piece is dealt with instead of the cell being entered. That
  // result is final, even 0, and the other cell is not tried. Cells with two or more threats are
  // left alone.
  for (s32 c : order)
    if (plan[c].wanted && plan[c].threats == 1)
      return rv_chess_deal_with_threat_to(side, nullptr, plan[c].threat);
  return 0;
}

s32 rv_chess_drone_teleport_weak_side_piece_to(rv_chess_team* team, s32 x, s32 y) {
  if (!rv_chess_drone_check_spell(team, 0, RVC_SPELL_TELEPORT)) return 0;
  const rv_chess_piece* chosen = nullptr;
  for (u32 i = 0; i < team->live_count; ++i) {
    const rv_chess_piece* p = live(team, i);
    if (!p || p->piece_class > 1 || (p->x > 1 && p->x < 9) || on_power_cell(p)) continue;
    // Later candidates win 70 times in 100: of three, the last is chosen with 70, the second with
    // 21 and the first with 9. With no candidate the cast below returns 0.
    if (!chosen || randu0(100) < 70) chosen = p;
  }
  return cast_two(team, RVC_CASTER_CLASS_3, RVC_SPELL_TELEPORT, chosen, x, y);
}

s32 rv_chess_drone_handle_defend_the_king_strategy(rv_chess_team* team) {
  const rv_chess_piece* k = leader_of(team);
  if (!k) return 0;
  s32 ex = 0, ey = 0;
  const bool room = first_empty_neighbour(k, &ex, &ey);
  if (room) {
    // Takes the first live piece whose move map reaches the gap. A piece already beside the leader
    // is passed over, since moving it would open a gap while closing another, and one on a power
    // cell stays there.
    for (u32 i = 0; i < team->live_count; ++i) {
      const rv_chess_piece* p = live(team, i);
      if (!p || p == k || on_power_cell(p) || adjacent(p, k) ||
          code_at(p, ex, ey) == RVC_CELL_UNREACHABLE)
        continue;
      rv_chess_drone_set_move(team, p, ex, ey);
      return 1;
    }
    if (team->dead_count >= 2 && randu0(100) < 20) {
      const s32 caster = class_3_caster_index(team);
      if (caster >= 0 &&
          rv_chess_drone_attempt_to_cast_spell_with_random_targets(team, caster, RVC_SPELL_RESCUE))
        return 1;
    }
    if (rv_chess_drone_teleport_weak_side_piece_to(team, ex, ey)) return 1;
  }
  // The next teleport aims two rows from the leader, towards the other side's half: a side 0
  // leader on row 1 gives row 3, a side 1 leader on row 8 gives row 6. The bounds on y keep both
  // sums on the board.
  s32 fy = room ? ey : 0;
  if (k->side == 1 && k->y >= 2)
    fy = k->y - 2;
  else if (k->side == 0 && k->y < 8)
    fy = k->y + 2;
  if (rv_chess_drone_teleport_weak_side_piece_to(team, k->x, fy)) return 1;
  if (turn() >= TURN_LATE_SPELLS) {
    const s32 c3 = rv_chess_drone_caster_index_of_class(team, 3);
    const s32 c4 = rv_chess_drone_caster_index_of_class(team, 4);
    if (c3 >= 0 &&
        rv_chess_drone_attempt_to_cast_spell_with_random_targets(team, c3, RVC_SPELL_HEAL))
      return 1;
    if (c4 >= 0 &&
        rv_chess_drone_attempt_to_cast_spell_with_random_targets(team, c4, RVC_SPELL_SACRIFICE))
      return 1;
  }
  // The target here is the side's own leader, so the last resort is to gather pieces around it.
  return move_close_to(team, k);
}

// Sorts the attacks open to the side into three lists by rating and records one as the move. One
// call in ten gives up at once, which also varies what the strategy does in equal positions.
s32 rv_chess_drone_force_a_fight(rv_chess_team* team, s32 use_matchups) {
  if (randu0(100) < 10) return 0;
  struct pair_list {
    rv_chess_piece* a[FIGHT_LIST];
    rv_chess_piece* d[FIGHT_LIST];
    s32 n = 0;
    void add(rv_chess_piece* attacker, rv_chess_piece* defender) {
      if (n < FIGHT_LIST) {
        a[n] = attacker;
        d[n] = defender;
        ++n;
        return;
      }
      // With the list full, slots 0 to 2 are hit on three rolls of six: a fourth pair gets in half
      // the time and displaces each held pair with a chance of one in six. n stays at the
      // capacity.
      const u32 slot = randu0(6);
      if (slot < 3) {
        a[slot] = attacker;
        d[slot] = defender;
      }
    }
  } good, fair, poor;
  for (u32 i = 0; i < team->live_count; ++i) {
    rv_chess_piece* p = live(team, i);
    // The leader is not risked in a forced fight, and a piece on a special cell is not drawn off
    // it. Without a move map there are no targets to read.
    if (!p || on_special_cell(p) || p->piece_class == u32(RVC_LEADER) || !p->move_map) continue;
    // The cap keeps the loop within RVC_MOVE_TARGETS whatever count the map carries.
    const u32 count = std::min<u32>(p->move_map->target_count, RVC_MOVE_TARGETS);
    for (u32 t = 0; t < count; ++t) {
      const rv_chess_move_target& target = p->move_map->targets[t];
      rv_chess_piece* d = piece_at(target.x, target.y);
      // The board is asked again, because a target cell must hold an enemy now for the rating and
      // the move to make sense.
      if (target.kind != RVC_TARGET_ATTACK || !d || d->side == p->side) continue;
      // Ratings of 8 and up are good, 4 to 7 fair, lower ones poor. Class 2 attackers are kept
      // only when good: a rating of 5 lists a class 1 piece as fair and drops a class 2 piece.
      const u32 f = rv_chess_drone_calc_fight_favorability_rating(p, d);
      if (f >= 8)
        good.add(p, d);
      else if (p->piece_class == 2)
        continue;
      else if (f >= 4)
        fair.add(p, d);
      else
        poor.add(p, d);
    }
  }
  rv_chess_piece* a = nullptr;
  rv_chess_piece* d = nullptr;
  // With matchups the good pairs are offered first, then the fair ones; the poor list is not used,
  // and no acceptable pair means no fight.
  if (use_matchups) {
    if (!rv_chess_drone_fetch_non_king_vulnerable_matchup(team, good.a, good.d, good.n, &a, &d) &&
        !rv_chess_drone_fetch_non_king_vulnerable_matchup(team, fair.a, fair.d, fair.n, &a, &d))
      return 0;
  } else {
    const pair_list* chosen = nullptr;
    // With all three lists filled this gives fair 50, good 40 and poor 10 in 100. If the rolls
    // fail and the poor list is empty, no fight is forced although pairs were found.
    if (fair.n > 0 && randu0(100) < 50)
      chosen = &fair;
    else if (good.n > 0 && randu0(100) < 80)
      chosen = &good;
    else if (poor.n > 0)
      chosen = &poor;
    if (!chosen) return 0;
    const u32 k = randu0(u32(chosen->n));
    a = chosen->a[k];
    d = chosen->d[k];
  }
  // The destination is the defender's own cell; moving onto it is the attack.
  rv_chess_drone_set_move(team, a, d->x, d->y);
  return 1;
}

s32 rv_chess_drone_force_a_fight_strategy(rv_chess_team* team) {
  if (rv_chess_drone_force_a_fight(team, 1)) return 1;
  const rv_chess_team* enemy = enemy_of(team);
  rv_chess_piece* weak[FIGHT_LIST];
  rv_chess_piece* medium[FIGHT_LIST];
  s32 nw = 0, nm = 0;
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    rv_chess_piece* q = live(enemy, i);
    if (!q) continue;
    // Only enemies on a power cell rise above grade 0. There class 1 is fixed at grade 1 and the
    // others go by power: 0.5 gives 2, 0.2 gives 3. Grades 0 and 1 are not pursued.
    s32 grade = 0;
    if (on_power_cell(q))
      grade = q->piece_class == 1 ? 1
              : q->power > 0.8f   ? 0
              : q->power > 0.55f  ? 1
              : q->power > 0.3f   ? 2
                                  : 3;
    // Once the weak list is full, further grade 3 pieces spill into the medium list, as its test
    // accepts grade 2 and up.
    if (grade == 3 && nw < FIGHT_LIST)
      weak[nw++] = q;
    else if (grade >= 2 && nm < FIGHT_LIST)
      medium[nm++] = q;
  }
  const rv_chess_piece* target = nullptr;
  // One time in four the weak list is passed over for the medium one. If that is empty the target
  // stays null and the result is 0.
  if (nw > 0 && randu0(100) < 75)
    target = weak[randu0(u32(nw))];
  else if (nm > 0)
    target = medium[randu0(u32(nm))];
  return move_close_to(team, target);
}

// Finds for each eligible piece the reachable cell nearest the target, then picks one of these
// proposals at random. Pieces are not ranked against each other, so the closest one has no
// preference.
s32 rv_chess_drone_get_close_to_piece(rv_chess_team* team, const rv_chess_piece* target,
                                      rv_chess_piece** out, s32* out_x, s32* out_y) {
  if (!team || !target) return 0;
  const s32 side = side_of(team);
  const rv_chess_piece* own_leader = leader_of(team);
  rv_chess_piece* pieces[GET_CLOSE_PROPOSALS];
  s32 px[GET_CLOSE_PROPOSALS], py[GET_CLOSE_PROPOSALS];
  s32 n = 0;
  for (u32 i = 0; i < team->live_count && n < GET_CLOSE_PROPOSALS; ++i) {
    rv_chess_piece* p = live(team, i);
    if (!p || p == target || on_power_cell(p)) continue;
    // Outside the demo, a side with seven or more pieces keeps those beside its own leader as
    // guards; a smaller side sends them too.
    if (!demo() && team->live_count >= 7 && adjacent(p, own_leader)) continue;
    // 7 stands for "nothing found": only cells at distance 6 or less count, and a piece without
    // one makes no proposal.
    s32 best = 7, bx = 0, by = 0;
    bool best_capture = false;
    for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
      for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) {
        const u32 code = code_at(p, x, y);
        if (code == RVC_CELL_UNREACHABLE) continue;
        // The side's own trap cell is passed over nine times in ten, so its pieces seldom step
        // onto it.
        if (is_trap_cell_of(side, x, y) && randu0(100) < 90) continue;
        const s32 dist = chebyshev(x, y, target->x, target->y);
        const bool capture = code == RVC_CELL_ATTACKABLE;
        bool take = dist < best;
        // Equal distances replace the held cell on 20 rolls in 100, which loosens the bias towards
        // low x and y that the scan order would give.
        if (!take && dist == best && best < 7 && randu0(100) < 20) take = true;
        // Far from the target a capture does not displace a plain move: with a plain cell held at
        // distance 6, an attackable one at 5 is refused and one at 4 is taken.
        if (take && capture && !best_capture && best < 7 && dist >= 5) take = false;
        if (!take) continue;
        best = dist;
        bx = x;
        by = y;
        best_capture = capture;
      }
    if (best < 7) {
      pieces[n] = p;
      px[n] = bx;
      py[n] = by;
      ++n;
    }
  }
  if (n == 0) return 0;
  const u32 k = randu0(u32(n));
  if (out) *out = pieces[k];
  if (out_x) *out_x = px[k];
  if (out_y) *out_y = py[k];
  return 1;
}

s32 rv_chess_drone_opening_move_based_on_strategy(rv_chess_team* team) {
  return team->strategy[0] == RVC_STRATEGY_OPENING
             ? rv_chess_drone_handle_the_big_chill_opening_move(team)
             : 0;
}

s32 rv_chess_drone_handle_the_big_chill_opening_move(rv_chess_team* team) {
  // Tries its casts in a fixed order and returns at the first that succeeds, so the strategy stays
  // OPENING for a further turn as long as one is found.
  const s32 side = side_of(team);
  const rv_chess_team* enemy = enemy_of(team);
  const rv_chess_piece* k = leader_of(enemy);
  s32 tx = 0, ty = 0;
  const bool trap = trap_cell(side, &tx, &ty);
  // An exchange needs a piece at both ends, so it is tried only while something stands on the trap
  // cell; it puts a neighbour of the enemy leader there.
  if (k && rv_chess_drone_check_spell(team, 1, RVC_SPELL_EXCHANGE) && trap && piece_at(tx, ty)) {
    const rv_chess_piece* e = enemy_next_to(team, k);
    if (e && cast_two(team, RVC_CASTER_CLASS_4, RVC_SPELL_EXCHANGE, e, tx, ty)) return 1;
  }
  if (trap) {
    const rv_chess_piece* e = first_of_class(enemy, 2);
    if (!e) e = first_of_class(enemy, 1);
    if (cast_two(team, RVC_CASTER_CLASS_3, RVC_SPELL_TELEPORT, e, tx, ty)) return 1;
  }
  if (k && cast_one(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, enemy_next_to(team, k))) return 1;
  if (cast_one(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, first_of_class(enemy, 0))) return 1;
  // No cast was possible, so the opening ends: 20 in 100 go for the power cells, the rest for the
  // leader. Returning 0 lets the caller use the new strategy at once.
  team->strategy[0] = randu0(100) < 20 ? RVC_STRATEGY_POWER_CELLS : RVC_STRATEGY_GET_LEADER;
  return 0;
}

// ---- Driving
// ------------------------------------------------------------------------------------------

void rv_chess_drone_cursor_movement_to_target(rv_chess_team* team, s32 cursor, s32 x, s32 y,
                                              u32 move_delay, u32 arrive_delay, u32 next_step) {
  s32 cx = 0, cy = 0;
  if (!team || !cursor_cell(team, cursor, &cx, &cy)) return;
  // The step advances only when the cursor is read back on the cell. The position is read anew on
  // each call, so a press that had no effect is simply repeated.
  if (cx == x && cy == y) {
    team->ai_step = next_step;
    team->pacing_delay = arrive_delay + randu0(15);
    return;
  }
  // At most one press per call, diagonal until one axis matches: from (2,3) to (5,1) takes two
  // right-and-up presses and then one right.
  const s32 dx = x - cx, dy = y - cy;
  rvproc_entry* move;
  if (dx == 0)
    move = dy > 0 ? x_chess_down : x_chess_up;
  else if (dy == 0)
    move = dx > 0 ? x_chess_right : x_chess_left;
  else if (dx > 0)
    move = dy > 0 ? x_chess_right_and_down : x_chess_right_and_up;
  else
    move = dy > 0 ? x_chess_left_and_down : x_chess_left_and_up;
  press(team, move);
  // The random part makes the pace uneven: a move delay of 7 gives a pause of 7 to 14.
  team->pacing_delay = move_delay + randu0(8);
}

void rv_chess_drone_complete_action(rv_chess_team* team) {
  if (!team || !rv_chess_pdata) return;
  // A delay of 5 makes four calls return here, and the fifth acts.
  if (team->pacing_delay != 0 && --team->pacing_delay != 0) return;
  if (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) return;
  rv_chess_drone_monitor_pdata* drone = team->drone_monitor_data;
  // Counts down on each call that gets past the pacing and the controller test. At zero the action
  // is abandoned; outside the trap placement the drone is also told to act now and x_chess_4 is
  // pressed.
  if (team->stall_counter != 0) --team->stall_counter;
  if (team->stall_counter == 0) {
    const bool traps = drone && (drone->flags & RVC_DRONE_TRAP);
    team->ai_step = RVC_STEP_IDLE;
    if (!traps) {
      if (drone) drone->flags |= RVC_DRONE_ACT_NOW;
      press(team, x_chess_4);
    }
    return;
  }
  const s32 x0 = s32(team->ai_target_x[0]), y0 = s32(team->ai_target_y[0]);
  const s32 x1 = s32(team->ai_target_x[1]), y1 = s32(team->ai_target_y[1]);
  // Steps 1 to 4 choose a cell and then a destination, 5 to 12 work through the spell menu and its
  // targets, 13 to 16 drive the trap cursor, and 17 is a lone press. Each call performs one step,
  // and RVC_STEP_IDLE marks the end.
  switch (team->ai_step) {
    case 1:
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_BOARD, x0, y0, 7, 10, 2);
      break;
    case 2:
      press(team, x_chess_3);
      team->ai_step = 3;
      team->pacing_delay = 60;
      break;
    case 3:
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_SQUARE, x1, y1, 4, 10, 4);
      break;
    case 4:
      press(team, x_chess_3);
      team->ai_step = RVC_STEP_IDLE;
      break;
    case 5:
      press(team, x_chess_l1);
      team->ai_step = 6;
      team->pacing_delay = 80;
      team->watchdog = RVC_WATCHDOG_TICKS;
      break;
    case 6:
      // Presses down until the menu stands on the wanted caster and slot. The step does not count
      // its presses; the stall counter above is what ends a search that finds nothing.
      if (rv_chess_drone_menu_slot_of(team, s32(team->ai_caster), s32(team->ai_spell_slot))) {
        team->ai_step = 7;
        team->pacing_delay = 30;
      } else {
        press(team, x_chess_down);
        team->pacing_delay = 10;
      }
      break;
    case 7:
      press(team, x_chess_3);
      // Values from RVC_BOARD_TARGETS up mean that the targets are cells on the board; smaller
      // ones are the number of presses to the right that step 11 makes.
      if (team->ai_spell_action >= RVC_BOARD_TARGETS) {
        team->ai_step = 8;
        team->pacing_delay = 80;
      } else {
        team->ai_step = 11;
        team->pacing_delay = 30;
      }
      break;
    case 8:
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_MARKER, x0, y0, 5, 10, 9);
      break;
    case 9:
      press(team, x_chess_3);
      // A spell with a single target is finished here; with a second one step 10 drives the marker
      // on.
      if (team->ai_target_x[1] == RVC_NO_TARGET) {
        team->ai_step = RVC_STEP_IDLE;
        team->watchdog = RVC_WATCHDOG_TICKS;
      } else {
        team->ai_step = 10;
        team->pacing_delay = 40;
      }
      break;
    case 10:
      // Arrival leads to step 4, so a cast ends with the same confirming press as a move.
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_MARKER, x1, y1, 5, 10, 4);
      break;
    case 11:
      // Uses up ai_spell_action as its counter: a value of 2 gives two presses to the right, and
      // the call that finds 0 moves on to step 12.
      if (team->ai_spell_action == 0) {
        team->ai_step = 12;
        team->pacing_delay = 25;
      } else {
        press(team, x_chess_right);
        team->pacing_delay = 25;
        --team->ai_spell_action;
      }
      break;
    case 12:
      press(team, x_chess_3);
      // Joins the board path at the second target, so on this route only pair 1 is used and pair 0
      // is ignored.
      team->ai_step = 10;
      team->pacing_delay = 120;
      team->watchdog = RVC_WATCHDOG_TICKS;
      break;
    case 13:
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_TRAP, x0, y0, 3, 7, 14);
      break;
    case 14:
      press(team, x_chess_1);
      team->ai_step = RVC_STEP_IDLE;
      break;
    // The same drive as step 13 with the same delays; the two differ only in the button pressed on
    // arrival.
    case 15:
      rv_chess_drone_cursor_movement_to_target(team, RVC_DRIVE_TRAP, x0, y0, 3, 7, 16);
      break;
    case 16:
      press(team, x_chess_4);
      team->ai_step = RVC_STEP_IDLE;
      break;
    case 17:
      press(team, x_chess_3);
      team->ai_step = RVC_STEP_IDLE;
      break;
    default: team->ai_step = RVC_STEP_IDLE; break;
  }
}

// ---- The trap placement
// -------------------------------------------------------------------------------

bool rv_chess_drone_select_cell_for_trap(s32 side, u32* out_x, u32* out_y) {
  const rv_chess_team* team = team_of(side);
  if (!team || side < 0 || side > 1) return false;
  const u32 strategy = team->strategy[0];
  // Side 0 owns rows 0 to 4 and side 1 rows 5 to 9; the random draws below keep to the same
  // halves.
  const s32 first_row = side == 0 ? 0 : 5;
  for (s32 draw = 0; draw < RVC_TRAP_CELL_DRAWS; ++draw) {
    s32 x = 0, y = 0;
    const u32 r = randu0(100);
    s32 row;  // 0, 1 or 2: the three kinds of cell below
    // The opening wants column 1 or 8 on the two rows at the side's own edge. The row value of -1
    // skips the three kinds below.
    if (strategy == RVC_STRATEGY_OPENING) {
      x = randu0(100) < 50 ? 8 : 1;
      y = side == 0 ? s32(randu0(2)) : 8 + s32(randu0(2));
      row = -1;
    } else if (strategy == RVC_STRATEGY_DEFEND_LEADER) {
      row = r < 10 ? 1 : 2;
    } else if (strategy == RVC_STRATEGY_GET_LEADER || strategy == RVC_STRATEGY_POWER_CELLS ||
               strategy == RVC_STRATEGY_FORCE_FIGHT) {
      // Limits of 5 and 30 give 5 in 100 anywhere, 25 in the front rows and 70 near the middle of
      // the back rows; the branch below gives 20, 40 and 40.
      row = r < 5 ? 0 : r < 30 ? 1 : 2;
    } else {
      row = r < 20 ? 0 : r < 60 ? 1 : 2;
    }
    if (row == 0) {
      // Kind 0: any cell of the side's half.
      x = randu0(10);
      y = s32(randu0(5)) + (side == 1 ? 5 : 0);
    } else if (row == 1) {
      // Kind 1: columns 1 to 7 on the two rows facing the other half, 3 and 4 for side 0, 5 and 6
      // for side 1.
      x = 1 + s32(randu0(7));
      y = 4 - s32(randu0(2)) + (side == 1 ? 2 : 0);
    } else if (row == 2) {
      // Kind 2: columns 3 to 5 on the two rows at the side's edge, 0 and 1 or 8 and 9.
      x = 3 + s32(randu0(3));
      y = s32(randu0(2)) + (side == 1 ? 8 : 0);
    }
    if (cell(x, y) && cell(x, y)->special_type == 0) {
      *out_x = u32(x);
      *out_y = u32(y);
      return true;
    }
  }
  // If each draw hit a special cell, the first plain cell of the half is taken. False therefore
  // means that the half has none, and the outputs are then unset.
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = first_row; y < first_row + 5; ++y)
      if (cell(x, y) && cell(x, y)->special_type == 0) {
        *out_x = u32(x);
        *out_y = u32(y);
        return true;
      }
  return false;
}

void rv_chess_drone_setup_your_traps(rv_chess_team* team) {
  rv_chess_drone_monitor_pdata* drone = team ? team->drone_monitor_data : nullptr;
  if (!drone || !(drone->flags & RVC_DRONE_COMPUTER)) return;
  drone->flags |= RVC_DRONE_TRAP;
  // One or two cursor trips in the demo, otherwise six to nine. The minimum of 1 also keeps the
  // next roll from being given a range of zero.
  team->ai_trap_moves_left = demo() ? 1 + s32(randu0(2)) : 6 + s32(randu0(4));
  // Lies between 0 and one less than the trips, and both count down together, so the real mark
  // falls due before the confirmation.
  team->ai_trap_mark_countdown = s32(randu0(u32(team->ai_trap_moves_left)));
  u32 x = 0, y = 0;
  if (!rv_chess_drone_select_cell_for_trap(side_of(team), &x, &y)) {
    x = NO_CELL;  // a half without a plain cell: nothing can be marked
    y = NO_CELL;
  }
  // The real cell is settled before the first trip; the trips in between draw cells of their own
  // and do not change it.
  team->trap_x = x;
  team->trap_y = y;
  team->ai_step = RVC_STEP_IDLE;
}

s32 rv_chess_drone_think_in_trap_placement(rv_chess_team* team) {
  if (!team) return 0;
  team->pacing_delay = 5;
  // The mark takes no trip off the count. With countdown 2 and 6 trips the calls give two decoys,
  // the mark, four more decoys and then the confirmation.
  if (team->ai_trap_mark_countdown == 0) {
    // Set to -1 first, so the mark is not repeated; later decoys only push it further below zero.
    team->ai_trap_mark_countdown = -1;
    if (team->trap_x == NO_CELL) return 0;
    team->ai_target_x[0] = team->trap_x;
    team->ai_target_y[0] = team->trap_y;
    team->ai_step = RVC_STEP_TRAP_MARK;
    return 1;
  }
  if (team->ai_trap_moves_left == 0) {
    team->ai_trap_moves_left = -1;
    team->ai_step = RVC_STEP_TRAP_CONFIRM;
    return 1;
  }
  // While trips remain this holds for any roll. After the confirmation the count is -1 and further
  // decoys become rarer: 80 in 100 at -1, 60 at -2, none from -5 on.
  if (team->ai_trap_moves_left >= -s32(randu0(5))) {
    u32 x = 0, y = 0;
    --team->ai_trap_mark_countdown;
    --team->ai_trap_moves_left;
    if (!rv_chess_drone_select_cell_for_trap(side_of(team), &x, &y)) return 0;
    team->ai_target_x[0] = x;
    team->ai_target_y[0] = y;
    team->ai_step = RVC_STEP_TRAP_DECOY;
    return 1;
  }
  return 0;
}
