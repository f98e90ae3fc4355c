// eval.cpp -- the computer player's judgements: how favourable a capture fight is, which enemy
// pieces can capture a piece now or after one of their moves, how endangered a piece is, the
// answers to danger, the path finders, the random move with its restraint, and the high-priority
// reactions that open each turn's decision.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "boardgame/ai/ai_local.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"

namespace {

// Positions are judged by playing moves on the real board and taking them back. Move maps say
// which cells a piece can enter or attack, and the fight rating weighs the captures found there.
// The look-ahead plays moves as trials, recalculates all maps and lists who could then capture,
// and the vulnerability rating reduces these lists to a danger level. The turn opener reads that
// level for both leaders and picks an answer, which is written into the team as an action. A trial
// must be undone, and the maps made fresh, before the process sleeps.
const s32 matchup_type_adjustor_for_attacker[RVC_CLASSES] = {1, 1, 2, -2, -2, -5};
// Both tables are added to the attacker's rating: a class 5 attacker against a class 0 defender
// loses 5 + 1 = 6 points.
const s32 matchup_type_adjustor_for_defender[RVC_CLASSES] = {-1, 0, 0, 1, 1, 1};
constexpr s32 SLEEP_EVERY = 6;
constexpr s32 THREAT_ATTEMPTS = 8;

// A captured piece stays in its team's list during a trial, and live() uses these flags to hide
// it.
rv_chess_piece* g_trial_captured[4] = {};  // occupants taken off by the trials under way

}  // namespace

namespace rvc_ai {

bool demo() { return (board_game_save_data.board_flags & RVC_SAVE_DEMO) != 0; }
// The clamp keeps the setting within the handicap table that the fight rating indexes with it.
s32 difficulty() { return std::clamp(game_settings.boardgame_difficulty, 0, 4); }
u32 turn() { return rv_chess_pdata ? rv_chess_pdata->manager.turn_counter : 0; }
rv_chess_team* team_of(s32 side) {
  return rv_chess_pdata && side >= 0 && side < RVC_SIDES ? rv_chess_pdata->teams[side] : nullptr;
}
s32 side_of(const rv_chess_team* team) { return rv_chess_side_of_team(team); }
rv_chess_team* enemy_of(const rv_chess_team* team) {
  const s32 side = side_of(team);
  return side < 0 ? nullptr : team_of(1 - side);
}
bool computer_side(s32 side) {
  return side >= 0 && side < RVC_SIDES && g_chess_definition_info.sides[side].computer != 0;
}
bool trial_captured(const rv_chess_piece* piece) {
  for (const rv_chess_piece* p : g_trial_captured)
    if (p && p == piece) return true;
  return false;
}
// Callers loop up to live_count and skip a null rather than stop at it, since a trial can blank
// out any entry in between.
rv_chess_piece* live(const rv_chess_team* team, u32 i) {
  if (!team || i >= team->live_count || i >= u32(RVC_PIECE_SLOTS)) return nullptr;
  rv_chess_piece* piece = team->pieces[i];
  return piece && !trial_captured(piece) && rvc_on_board(piece->x, piece->y) ? piece : nullptr;
}
rv_chess_piece* leader_of(const rv_chess_team* team) {
  for (u32 i = 0; team && i < team->live_count; ++i)
    if (rv_chess_piece* p = live(team, i); p && p->piece_class == u32(RVC_LEADER)) return p;
  return nullptr;
}
rv_chess_cell* cell(s32 x, s32 y) {
  return rv_chess_pdata && rvc_on_board(x, y) ? rvc_cell(rv_chess_pdata->board, x, y) : nullptr;
}
rv_chess_piece* piece_at(s32 x, s32 y) {
  const rv_chess_cell* c = cell(x, y);
  return c ? c->piece : nullptr;
}
bool on_power_cell(const rv_chess_piece* piece) {
  const rv_chess_cell* c = piece ? cell(piece->x, piece->y) : nullptr;
  return c && c->special_type == RVC_CELL_POWER;
}
bool on_special_cell(const rv_chess_piece* piece) {
  const rv_chess_cell* c = piece ? cell(piece->x, piece->y) : nullptr;
  return c && c->special_type != 0;
}
s32 chebyshev(s32 x0, s32 y0, s32 x1, s32 y1) {
  return std::max(std::abs(x0 - x1), std::abs(y0 - y1));
}
bool adjacent(const rv_chess_piece* a, const rv_chess_piece* b) {
  return a && b && chebyshev(a->x, a->y, b->x, b->y) == 1;
}
bool trap_cell(s32 side, s32* x, s32* y) {
  const rv_chess_team* team = team_of(side);
  if (!team) return false;
  // The stored position alone is not enough: the cell must still be a trap of this side. Otherwise
  // x and y stay unwritten.
  const rv_chess_cell* c = cell(s32(team->trap_x), s32(team->trap_y));
  if (!c || c->special_type != RVC_CELL_TRAP || s32(c->parameters[0]) != side) return false;
  *x = s32(team->trap_x);
  *y = s32(team->trap_y);
  return true;
}
bool is_trap_cell_of(s32 side, s32 x, s32 y) {
  s32 tx, ty;
  return trap_cell(side, &tx, &ty) && tx == x && ty == y;
}
s32 power_cells(s32 xs[2], s32 ys[2]) {
  s32 n = 0;
  for (s32 x = 0; x < RVC_BOARD_SIZE && n < 2; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE && n < 2; ++y)
      if (cell(x, y) && cell(x, y)->special_type == RVC_CELL_POWER) {
        xs[n] = x;
        ys[n] = y;
        ++n;
      }
  return n;
}
bool holds_power_cell(s32 side) {
  s32 xs[2], ys[2];
  const s32 n = power_cells(xs, ys);
  for (s32 i = 0; i < n; ++i)
    if (const rv_chess_piece* p = piece_at(xs[i], ys[i]); p && p->side == side) return true;
  return false;
}
// A missing piece, map or cell reads as unreachable, so callers need no checks of their own.
u32 code_at(const rv_chess_piece* piece, s32 x, s32 y) {
  if (!piece || !piece->move_map || !rvc_on_board(x, y)) return RVC_CELL_UNREACHABLE;
  return rvc_move_code(piece->move_map, x, y);
}
bool captures(const rv_chess_piece* piece, s32 x, s32 y) {
  return code_at(piece, x, y) == RVC_CELL_ATTACKABLE;
}
// All live pieces of both sides are recalculated, since moving one can open or close lines for
// another. A piece taken in a trial is skipped and keeps its old map.
void recalc_all_maps() {
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (u32 i = 0; const rv_chess_team* t = team_of(side); ++i) {
      if (i >= t->live_count) break;
      if (rv_chess_piece* p = live(t, i)) rv_chess_calc_all_moves_cb(p);
    }
}
// Other processes run during the sleep, so no trial may be open and the maps must be fresh when
// this is called.
void nap() {
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(1.0f);
}

// The target must lie on the board. Move maps are not touched, so the caller recalculates those it
// means to read.
void trial::move(rv_chess_piece* p, s32 x, s32 y) {
  piece = p;
  from_x = p->x;
  from_y = p->y;
  rv_chess_cell* to = cell(x, y);
  captured = to->piece;
  if (captured)
    for (rv_chess_piece*& slot : g_trial_captured)
      if (!slot) {
        slot = captured;
        break;
      }
  cell(from_x, from_y)->piece = nullptr;
  to->piece = p;
  p->x = u8(x);
  p->y = u8(y);
}
void trial::undo() {
  if (!piece) return;
  // piece->x and piece->y still name the trial cell here, so the occupant must go back before the
  // coordinates are restored.
  cell(piece->x, piece->y)->piece = captured;
  if (captured)
    for (rv_chess_piece*& slot : g_trial_captured)
      if (slot == captured) slot = nullptr;
  piece->x = u8(from_x);
  piece->y = u8(from_y);
  cell(from_x, from_y)->piece = piece;
  // Clearing the pointers makes a second undo do nothing.
  piece = captured = nullptr;
}

void board_print::take() {
  // Zeroing first gives empty slots and missing maps known bytes, which the later memcmp calls
  // rely on.
  std::memset(this, 0, sizeof(*this));
  for (s32 i = 0; i < RVC_CELLS; ++i) cells[i] = rv_chess_pdata->board->cells[i].piece;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (s32 i = 0; i < RVC_PIECE_SLOTS; ++i)
      if (const rv_chess_piece* p = rv_chess_pdata->teams[side]->pieces[i]) {
        xy[side][i][0] = p->x;
        xy[side][i][1] = p->y;
        if (p->move_map) {
          std::memcpy(maps[side][i].rows, p->move_map->rows, sizeof(maps[side][i].rows));
          std::memcpy(maps[side][i].targets, p->move_map->targets,
                      sizeof(rv_chess_move_target) * p->move_map->target_count);
          maps[side][i].target_count = p->move_map->target_count;
        }
      }
}
bool board_print::same_cells(const board_print& o) const {
  return std::memcmp(cells, o.cells, sizeof(cells)) == 0 && std::memcmp(xy, o.xy, sizeof(xy)) == 0;
}
bool board_print::same_maps(const board_print& o) const {
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (s32 i = 0; i < RVC_PIECE_SLOTS; ++i) {
      const rv_chess_move_map& a = maps[side][i];
      const rv_chess_move_map& b = o.maps[side][i];
      // The counts are compared before the targets, so the length taken from one print holds for
      // both.
      if (std::memcmp(a.rows, b.rows, sizeof(a.rows)) != 0 || a.target_count != b.target_count ||
          std::memcmp(a.targets, b.targets, sizeof(rv_chess_move_target) * a.target_count) != 0)
        return false;
    }
  return true;
}

void check_restored([[maybe_unused]] const board_print& before, [[maybe_unused]] bool maps) {
#ifndef NDEBUG
  // A second print is taken and compared with the first. With `maps` false only cells and
  // positions count, since the maps may still describe the trial's board.
  auto now = std::make_unique<board_print>();
  now->take();
  if (!before.same_cells(*now) || (maps && !before.same_maps(*now))) {
    OSReport("duelforge: a board trial of the computer player left the board changed\n");
    std::abort();
  }
#endif
}

}  // namespace rvc_ai

using namespace rvc_ai;

namespace {

// The debug builds' record of the board before a run of trials.
struct restore_check {
#ifndef NDEBUG
  std::unique_ptr<board_print> before = std::make_unique<board_print>();
  // The print is taken on construction, so the object must exist before the first trial.
  restore_check() { before->take(); }
  // This can run right after an undo, while the maps are stale; all() has to wait for a
  // recalculation.
  void cells() const { check_restored(*before, false); }
  void all() const { check_restored(*before, true); }
#else
  void cells() const {}
  void all() const {}
#endif
};

// The cells a move map marks, copied before trials overwrite the map; x outer, y inner.
struct marked_cells {
  s32 n = 0;
  u8 x[RVC_CELLS], y[RVC_CELLS], code[RVC_CELLS];
  // The default of ~0u takes all marked cells; another value takes only the cells with that code.
  explicit marked_cells(const rv_chess_piece* piece, u32 only = ~0u) {
    for (s32 cx = 0; cx < RVC_BOARD_SIZE; ++cx)
      for (s32 cy = 0; cy < RVC_BOARD_SIZE; ++cy) {
        const u32 c = code_at(piece, cx, cy);
        if (c == RVC_CELL_UNREACHABLE || (only != ~0u && c != only)) continue;
        x[n] = u8(cx);
        y[n] = u8(cy);
        code[n] = u8(c);
        ++n;
      }
  }
};

// The highest rating of the side's live pieces able to capture the target now; 0 when none.
u32 best_rating_against(const rv_chess_team* side, const rv_chess_piece* target,
                        const rv_chess_piece* except, rv_chess_piece** best) {
  // Ratings are at least 1, so `best` is set exactly when the result is above 0. A tie keeps the
  // first piece found.
  u32 top = 0;
  if (best) *best = nullptr;
  for (u32 i = 0; side && i < side->live_count; ++i) {
    rv_chess_piece* p = live(side, i);
    if (!p || p == except || !captures(p, target->x, target->y)) continue;
    const u32 r = rv_chess_drone_calc_fight_favorability_rating(p, target);
    if (r > top) {
      top = r;
      if (best) *best = p;
    }
  }
  return top;
}

// Turns a rating into a danger level: 4 becomes 3, 6 becomes 5 and 7 becomes 10. No attacker,
// rating 0, gives 1 just like the weakest attack.
u32 rating_band(u32 r) { return r < 3 ? 1 : r < 5 ? 3 : r < 7 ? 5 : r < 10 ? 10 : 255; }

// The strongest record of a list: an equal rating replaces the held one on a roll below 30; a
// record on the excluded side's trap cell counts only on a roll below 10 below difficulty 3.
const rv_chess_attack_record* strongest(const rv_chess_attack_record* list, s32 count,
                                        s32 trap_side) {
  const rv_chess_attack_record* held = nullptr;
  for (s32 i = 0; i < count; ++i) {
    const rv_chess_attack_record& rec = list[i];
    // In a list of present attackers the record's cell is where the attacker stands; in a
    // look-ahead list it is the cell it would move to.
    if (is_trap_cell_of(trap_side, s32(rec.x), s32(rec.y))) {
      const bool counts = randu0(100) < 10 && difficulty() < 3;
      if (!counts) continue;
    }
    if (!held || rec.attack_rating > held->attack_rating)
      held = &rec;
    else if (rec.attack_rating == held->attack_rating && randu0(100) < 30)
      held = &rec;
  }
  // Null when the list is empty or when all its records were dropped for the trap cell, so a list
  // with entries can still yield no threat.
  return held;
}

}  // namespace

// ---- Fight favourability
// --------------------------------------------------------------------------

u32 rv_chess_drone_calc_fight_favorability_rating(const rv_chess_piece* a,
                                                  const rv_chess_piece* d) {
  if (!a || !d) return 1;
  const u32 ca = std::min<u32>(a->piece_class, RVC_CLASSES - 1);
  const u32 cd = std::min<u32>(d->piece_class, RVC_CLASSES - 1);
  f32 pa = a->power, pd = d->power;
  // The power of class 1 does not count: it takes its opponent's. Attacking a piece at 0.5 it gets
  // 0.5 + 0.1, and that gap of 0.1 changes no points while neither side holds a power cell.
  if (ca == 1 && cd == 1) {
    pa = pd = 1.0f;
  } else if (ca == 1) {
    pa = pd;
  } else if (cd == 1) {
    pd = pa;
  }
  pa += 0.1f;
  pa += 0.25f * f32(rv_chess_power_cells(a->side));
  pd += 0.25f * f32(rv_chess_power_cells(d->side));
  // The cap can swallow the attacker's bonus: two pieces at full power both end at 1.0, a gap of
  // 0.
  pa = std::min(pa, 1.0f);
  pd = std::min(pd, 1.0f);

  const rv_chess_team* ta = team_of(a->side);
  const rv_chess_team* td = team_of(d->side);
  // m is read from the attacker's team, for the defender's class. A higher o or a lower m favours
  // the attacker, and 4 stands in when the defender is class 1 or the team is missing.
  const s32 m = cd == 1 ? 4 : ta ? s32(ta->knowledge_base[cd]) : 4;
  s32 o;
  if (computer_side(a->side)) {
    const u8* pair = the_drone_master_handicap_levels[difficulty()][ca];
    // The midpoint of the pair, rounded toward the first value: 2 and 7 give 4.
    o = pair[0] + (pair[1] - pair[0]) / 2;
  } else {
    o = ca == 1 ? 4 : td ? s32(td->knowledge_base[ca]) : 4;
  }
  const s32 skill = o - m;
  // An even match starts at 5: a gap of 0 or 1 stays there, 3 gives 7, -2 gives 4 and -7 gives 1.
  s32 rating = skill < -6   ? 1
               : skill < -3 ? 3
               : skill < 0  ? 4
               : skill < 2  ? 5
               : skill < 5  ? 7
               : skill < 7  ? 8
                            : 10;

  // The power gap takes off up to 4 points or adds up to 3. From 0.9 on the rating is set to 100
  // instead, far above what the skill steps reach, and the corrections below still apply.
  const f32 diff = pa - pd;
  if (diff < -0.8f)
    rating -= 4;
  else if (diff < -0.6f)
    rating -= 3;
  else if (diff < -0.3f)
    rating -= 2;
  else if (diff < -0.15f)
    rating -= 1;
  else if (diff < 0.15f)
    rating += 0;
  else if (diff < 0.3f)
    rating += 1;
  else if (diff < 0.6f)
    rating += 2;
  else if (diff < 0.9f)
    rating += 3;
  else
    rating = 100;

  // For an attacker at 1.0 against a defender at 0.05, the gap of 0.95 has given 100 and this
  // makes it 103.
  if (pd < 0.15f) rating += 3;
  if (pa < 0.15f) rating -= 3;
  // Worked through: class 2 at 0.8 attacks class 0 at 0.5, with a skill gap of 0 and no power
  // cells. The power gap 0.9 - 0.5 adds 2 to 5, the tables add 2 - 1, and the rating is 8.
  rating += matchup_type_adjustor_for_attacker[ca] + matchup_type_adjustor_for_defender[cd];
  // The floor of 1 keeps 0 free to mean that nobody can attack.
  return rating < 1 ? 1u : u32(rating);
}

// ---- Attackers and the look-ahead
// -------------------------------------------------------------------

void rv_chess_calc_all_attackers_for(rv_chess_piece* t, rv_chess_attack_record* list, s32* count) {
  // Entries are added to what the list holds, so a caller starting a new list sets the count to 0
  // first.
  if (!t || !list || !count) return;
  const rv_chess_team* own = team_of(t->side);
  const rv_chess_team* enemy = team_of(1 - t->side);
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    rv_chess_piece* q = live(enemy, i);
    if (!q || !captures(q, t->x, t->y)) continue;
    // The counter rating is the own side's best capture of the attacker where it stands now. The
    // threatened piece is left out, since it would be gone by then.
    const u32 counter = best_rating_against(own, q, t, nullptr);
    rv_chess_attack_record* rec = nullptr;
    for (s32 k = 0; k < *count; ++k)
      if (list[k].attacker == q) rec = &list[k];
    if (rec) {
      // A listed attacker is refreshed unless the new counter rating is higher: against a held 4,
      // a 6 is ignored, while 4 or less overwrites the record.
      if (counter > rec->counter_rating) continue;
    } else {
      // A full list drops new attackers but the loop goes on, since a later one may already be
      // listed and get its refresh.
      if (*count >= RVC_ATTACK_RECORDS) continue;
      rec = &list[(*count)++];
    }
    *rec = {q, rv_chess_drone_calc_fight_favorability_rating(q, t), counter, q->x, q->y};
  }
}

// With depth 1, lists[1] gets the present attackers and lists[0] those that one move of their side
// would create. With depth 0, lists[0] gets the present attackers. The depth 1 search can sleep on
// the way, so the caller must not hold a trial open.
void rv_chess_calc_all_attackers_in_turn(rv_chess_piece* t, s32 depth,
                                         rv_chess_attack_record* lists[2], s32 counts[2],
                                         s32 clear) {
  if (!t || !lists || !counts || depth < 0 || depth > 1) return;
  if (clear)
    for (s32 i = 0; i <= depth; ++i) counts[i] = 0;
  if (depth == 0) {
    rv_chess_calc_all_attackers_for(t, lists[0], &counts[0]);
    return;
  }
  rv_chess_calc_all_attackers_for(t, lists[1], &counts[1]);

  const rv_chess_team* enemy = team_of(1 - t->side);
  const restore_check check;
  // After a trial is undone the maps still describe the trial's board. They are made fresh again
  // before the process sleeps, since every other process (the other side's player, the cursor,
  // the turn timer's forfeit test) reads them meanwhile, and before the next enemy piece's map
  // is read for its cells.
  bool maps_of_trial = false;
  auto fresh_maps = [&maps_of_trial] {
    if (!maps_of_trial) return;
    recalc_all_maps();
    maps_of_trial = false;
  };
  s32 steps = 0;
  auto step = [&steps, &fresh_maps] {
    if (++steps % SLEEP_EVERY != 0) return;
    fresh_maps();
    nap();
  };
  for (u32 i = 0; enemy && i < enemy->live_count; ++i) {
    rv_chess_piece* s = live(enemy, i);
    if (!s) continue;
    step();
    fresh_maps();
    // The cells are copied because the recalculations in the loop overwrite this very map.
    const auto marked = std::make_unique<marked_cells>(s);
    for (s32 k = 0; k < marked->n; ++k) {
      step();
      if (piece_at(marked->x[k], marked->y[k]) == t) continue;  // a capture now, listed already
      trial tr;
      tr.move(s, marked->x[k], marked->y[k]);
      // All maps are needed, since the move may clear a line for another enemy or change who can
      // strike back.
      recalc_all_maps();
      rv_chess_attack_record scratch[RVC_ATTACK_RECORDS];
      s32 n = 0;
      rv_chess_calc_all_attackers_for(t, scratch, &n);
      tr.undo();
      maps_of_trial = true;
      check.cells();
      if (n == 0) continue;
      // An attacker other than s counts too, as s may have cleared its line. The threat is
      // credited to s, whose move creates it.
      u32 best_attack = 0, best_counter = 0;
      for (s32 j = 0; j < n; ++j) {
        best_attack = std::max(best_attack, scratch[j].attack_rating);
        best_counter = std::max(best_counter, scratch[j].counter_rating);
      }
      rv_chess_attack_record* rec = nullptr;
      for (s32 j = 0; j < counts[0]; ++j)
        if (lists[0][j].attacker == s) rec = &lists[0][j];
      if (!rec) {
        if (counts[0] >= RVC_ATTACK_RECORDS) continue;
        rec = &lists[0][counts[0]++];
        *rec = {s, 0, 0, 0, 0};
      } else if (best_attack < rec->attack_rating) {
        continue;  // the record keeps the cell of its strongest threat
      }
      // An equal rating also gets here, so the last of several equal cells is kept. The counter
      // rating only rises, so it may stem from another cell than the one stored.
      rec->attack_rating = best_attack;
      rec->counter_rating = std::max(rec->counter_rating, best_counter);
      rec->x = marked->x[k];
      rec->y = marked->y[k];
    }
  }
  // The last trial left its own maps behind, and callers read move maps after this returns.
  recalc_all_maps();
  check.all();
}

// Combines the present attack with what one enemy move could add. A piece that nobody threatens
// gets 1; 0 is returned only for a null piece.
u32 rv_chess_calc_piece_vulnerability_rating(rv_chess_piece* t, u32* now, u32* next,
                                             rv_chess_piece** threat_now,
                                             rv_chess_piece** threat_next) {
  if (now) *now = 0;
  if (next) *next = 0;
  if (threat_now) *threat_now = nullptr;
  if (threat_next) *threat_next = nullptr;
  if (!t) return 0;
  rv_chess_attack_record after[RVC_ATTACK_RECORDS], current[RVC_ATTACK_RECORDS];
  rv_chess_attack_record* lists[2] = {after, current};
  s32 counts[2] = {0, 0};
  rv_chess_calc_all_attackers_in_turn(t, 1, lists, counts, 1);

  const rv_chess_attack_record* r_rec = strongest(current, counts[1], t->side);
  const u32 r = r_rec ? r_rec->attack_rating : 0;
  u32 now_rating = rating_band(r);
  const rv_chess_attack_record* s_rec = strongest(after, counts[0], t->side);
  const u32 s = s_rec ? s_rec->attack_rating : 0;
  // A coming threat raises the present level: a present rating of 4 gives 3, and a coming one of
  // 12 adds 2, so the level becomes 5 and passes the limit of 4 used for the leaders.
  if (s >= 6) ++now_rating;
  if (s >= 10) ++now_rating;
  if (s >= 100) ++now_rating;
  if (s >= 255) now_rating = 255;
  if (now) *now = now_rating;
  if (next) *next = rating_band(s);
  if (threat_now) *threat_now = r_rec ? r_rec->attacker : nullptr;
  if (threat_next) *threat_next = s_rec ? s_rec->attacker : nullptr;
  return now_rating;
}

// ---- Answers to danger
// --------------------------------------------------------------------------------

namespace {

// A teleport of the threat onto (x, y) by the class-3 caster.
s32 teleport(rv_chess_team* team, const rv_chess_piece* threat, s32 x, s32 y) {
  return rv_chess_drone_attempt_to_cast_spell(team, RVC_CASTER_CLASS_3, RVC_SPELL_TELEPORT,
                                              threat->x, threat->y, x, y);
}
s32 one_target(rv_chess_team* team, s32 caster_class, s32 slot, const rv_chess_piece* target) {
  return target ? rv_chess_drone_attempt_to_cast_spell(team, caster_class, slot, target->x,
                                                       target->y, RVC_NO_TARGET, RVC_NO_TARGET)
                : 0;
}

}  // namespace

// Each attempt rolls one answer, and the first that sets up an action ends the search. Capturing
// has the widest share with 25 in 100, then blocking with 20, and rolls from 90 up do nothing.
// After eight attempts it returns 0, even if some answer not rolled would have worked.
s32 rv_chess_deal_with_threat_to(s32 side, rv_chess_piece* v, rv_chess_piece* t) {
  rv_chess_team* team = team_of(side);
  if (!team || !t) return 0;
  for (s32 attempt = 0; attempt < THREAT_ATTEMPTS; ++attempt) {
    const u32 r = randu0(100);
    s32 done = 0;
    s32 tx, ty;
    if (r < 10) {
      if (trap_cell(side, &tx, &ty)) done = teleport(team, t, tx, ty);
    } else if (r < 15) {
      // The corner lies in the enemy's home rows: (0, 9) for side 0 and (0, 0) for side 1.
      done = teleport(team, t, 0, side == 0 ? 9 : 0);
    } else if (r < 20) {
      done = one_target(team, RVC_CASTER_CLASS_3, RVC_SPELL_PROTECT, v);
    } else if (r < 25) {
      done = one_target(team, RVC_CASTER_CLASS_4, RVC_SPELL_IMPRISON, t);
    } else if (r < 35) {
      done = one_target(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, t);
    } else if (r < 45) {
      if (v) done = rv_chess_drone_move_piece_out_of_danger(side, v);
    } else if (r < 70) {
      // With prep 0 only a capture possible now is accepted, since a preparing move would leave
      // the threat standing.
      done = rv_chess_drone_move_best_matchup_against_piece(side, t, 0);
    } else if (r < 90) {
      if (v) done = rv_chess_drone_help_piece_by_blocking(side, v, t);
    }
    if (done) return 1;
  }
  return 0;
}

// The same scheme with other shares: moving away leads with 35 in 100, and teleport and
// imprisonment are not used.
s32 rv_chess_deal_with_minor_threat_to(s32 side, rv_chess_piece* v, rv_chess_piece* t) {
  rv_chess_team* team = team_of(side);
  if (!team || !t) return 0;
  for (s32 attempt = 0; attempt < THREAT_ATTEMPTS; ++attempt) {
    const u32 r = randu0(100);
    s32 done = 0;
    if (r < 20) {
      if (v) {
        done = one_target(team, RVC_CASTER_CLASS_3, RVC_SPELL_PROTECT, v);
        // The kill is tried within the same roll when the protection cannot be cast, for instance
        // because that caster is gone.
        if (!done) done = one_target(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, t);
      }
    } else if (r < 35) {
      done = one_target(team, RVC_CASTER_CLASS_4, RVC_SPELL_KILL, t);
    } else if (r < 70) {
      if (v) done = rv_chess_drone_move_piece_out_of_danger(side, v);
    } else if (r < 80) {
      done = rv_chess_drone_move_best_matchup_against_piece(side, t, 0);
    } else if (r < 90) {
      if (v) done = rv_chess_drone_help_piece_by_blocking(side, v, t);
    }
    if (done) return 1;
  }
  return 0;
}

s32 rv_chess_drone_move_piece_out_of_danger(s32 side, rv_chess_piece* v) {
  rv_chess_team* team = team_of(side);
  if (!team || !v || v->side != side) return 0;
  const auto marked = std::make_unique<marked_cells>(v, RVC_CELL_REACHABLE);
  if (marked->n == 0) return 0;
  const restore_check check;
  s32 best = -1, fewest = 0;
  for (s32 k = 0; k < marked->n; ++k) {
    trial tr;
    tr.move(v, marked->x[k], marked->y[k]);
    // The enemy maps have to be made anew as well, since the piece may open a line by leaving its
    // old cell.
    recalc_all_maps();
    rv_chess_attack_record list[RVC_ATTACK_RECORDS];
    s32 n = 0;
    rv_chess_calc_all_attackers_for(v, list, &n);
    tr.undo();
    check.cells();
    // Equal counts pass too, so of several cells without attackers the last in scan order wins.
    if (best < 0 || n <= fewest) {
      best = k;
      fewest = n;
    }
  }
  recalc_all_maps();
  check.all();
  // A cell with even one attacker is no escape, and the caller has to find another answer.
  if (best < 0 || fewest != 0) return 0;
  rv_chess_drone_set_move(team, v, marked->x[best], marked->y[best]);
  return 1;
}

// Searches the rectangle spanned by both pieces for an empty cell that an own piece can enter. The
// rating is that of the threat against the blocker, so the lowest is the best.
s32 rv_chess_drone_help_piece_by_blocking(s32 side, rv_chess_piece* v, rv_chess_piece* t) {
  rv_chess_team* team = team_of(side);
  if (!team || !v || !t) return 0;
  const s32 x0 = std::min(v->x, t->x), x1 = std::max(v->x, t->x);
  const s32 y0 = std::min(v->y, t->y), y1 = std::max(v->y, t->y);
  rv_chess_piece* chosen = nullptr;
  s32 cx = 0, cy = 0;
  u32 lowest = 0;
  for (u32 i = 0; i < team->live_count; ++i) {
    rv_chess_piece* p = live(team, i);
    if (!p || p == v) continue;
    for (s32 x = x0; x <= x1; ++x)
      for (s32 y = y0; y <= y1; ++y) {
        if (piece_at(x, y) || code_at(p, x, y) == RVC_CELL_UNREACHABLE) continue;
        const u32 r = rv_chess_drone_calc_fight_favorability_rating(t, p);
        // The rating does not depend on the cell, so a chosen piece keeps the first cell found for
        // it.
        if (!chosen || r < lowest) {
          chosen = p;
          lowest = r;
          cx = x;
          cy = y;
        }
      }
  }
  // From 8 on the blocker would be too easy a capture.
  if (!chosen || lowest >= 8) return 0;
  rv_chess_drone_set_move(team, chosen, cx, cy);
  return 1;
}

s32 rv_chess_drone_move_best_matchup_against_piece(s32 side, rv_chess_piece* e, s32 prep) {
  rv_chess_team* team = team_of(side);
  if (!team || !e || e->side == side) return 0;
  rv_chess_attack_record after[RVC_ATTACK_RECORDS], current[RVC_ATTACK_RECORDS];
  rv_chess_attack_record* lists[2] = {after, current};
  s32 counts[2] = {0, 0};
  // The look-ahead runs on the enemy piece, so the attackers it lists are this side's own.
  rv_chess_calc_all_attackers_in_turn(e, 1, lists, counts, 1);
  if (const rv_chess_attack_record* rec = strongest(current, counts[1], e->side)) {
    rv_chess_drone_set_move(team, rec->attacker, e->x, e->y);
    return 1;
  }
  if (!prep) return 0;
  const rv_chess_attack_record* rec = strongest(after, counts[0], side);
  // Pieces on special cells and the leader are not moved for a mere preparation.
  if (!rec || on_special_cell(rec->attacker) || rec->attacker->piece_class == u32(RVC_LEADER))
    return 0;
  rv_chess_drone_set_move(team, rec->attacker, s32(rec->x), s32(rec->y));
  return 1;
}

// ---- Paths
// ------------------------------------------------------------------------------------------

s32 rv_chess_drone_piece_best_path_to(rv_chess_piece* p, s32 x, s32 y, s32* capture, u32* score,
                                      s32* step_x, s32* step_y) {
  // Looks for a first step from which the piece's next move could reach the target. An empty step
  // scores 255, a capturing step its fight rating.
  if (!p || !p->move_map || !rvc_on_board(x, y)) return 0;
  const auto marked = std::make_unique<marked_cells>(p);
  const restore_check check;
  bool held = false;
  bool held_capture = false;
  u32 held_score = 0;
  s32 hx = 0, hy = 0;
  for (s32 k = 0; k < marked->n; ++k) {
    // Read before the trial, which puts p itself on this cell.
    rv_chess_piece* occupant = piece_at(marked->x[k], marked->y[k]);
    trial tr;
    tr.move(p, marked->x[k], marked->y[k]);
    // Only p's map is recalculated, here and after the undo, because no other map is read. That is
    // why the full check can follow each trial.
    rv_chess_calc_all_moves_cb(p);
    const bool reaches = code_at(p, x, y) != RVC_CELL_UNREACHABLE;
    tr.undo();
    rv_chess_calc_all_moves_cb(p);
    check.all();
    if (!reaches) continue;
    if (!occupant) {
      // Of two empty steps the first is kept 35 times in 100 and the second taken 65 times.
      if (held && held_score == 255 && randu0(100) < 35) continue;
      held = true;
      held_capture = false;
      held_score = 255;
    } else {
      const u32 r = rv_chess_drone_calc_fight_favorability_rating(p, occupant);
      // Ratings stay far below 255, so a capture cannot displace an empty step, while an empty
      // step displaces a held capture.
      if (held && r <= held_score) continue;
      held = true;
      held_capture = true;
      held_score = r;
    }
    hx = marked->x[k];
    hy = marked->y[k];
  }
  if (!held) return 0;
  if (capture) *capture = held_capture ? 1 : 0;
  if (score) *score = held_score;
  if (step_x) *step_x = hx;
  if (step_y) *step_y = hy;
  return 1;
}

s32 rv_chess_drone_best_path_to(rv_chess_team* team, s32 x, s32 y, rv_chess_piece** out,
                                s32* capture, u32* score, s32* step_x, s32* step_y) {
  if (!team) return 0;
  const rv_chess_piece* own_leader = leader_of(team);
  rv_chess_piece* held = nullptr;
  s32 held_capture = 0, hx = 0, hy = 0;
  u32 held_score = 0;
  for (u32 i = 0; i < team->live_count; ++i) {
    rv_chess_piece* p = live(team, i);
    if (!p || on_power_cell(p)) continue;
    if (!demo() && adjacent(p, own_leader) && randu0(100) < 90) continue;
    s32 c = 0, px = 0, py = 0;
    u32 s = 0;
    if (!rv_chess_drone_piece_best_path_to(p, x, y, &c, &s, &px, &py)) continue;
    if (held && held_score == 255 && randu0(100) < 35) continue;
    // A weakened piece with an empty step, class 1 excepted, ends the search and replaces whatever
    // is held. No other case can displace a held 255, since no score exceeds it.
    const bool at_once = p->power < 1.0f && p->piece_class != 1 && !c;
    if (at_once) s = 255;
    if (at_once || !held || s > held_score) {
      held = p;
      held_capture = c;
      held_score = s;
      hx = px;
      hy = py;
      if (at_once) break;
    }
  }
  if (!held) return 0;
  if (out) *out = held;
  if (capture) *capture = held_capture;
  if (score) *score = held_score;
  if (step_x) *step_x = hx;
  if (step_y) *step_y = hy;
  return 1;
}

// Entry k of both lists forms one capture. Each is tried on the board, and those that leave the
// own leader open to capture are dropped.
s32 rv_chess_drone_fetch_non_king_vulnerable_matchup(rv_chess_team* team,
                                                     rv_chess_piece* const* attackers,
                                                     rv_chess_piece* const* defenders, s32 count,
                                                     rv_chess_piece** attacker,
                                                     rv_chess_piece** defender) {
  if (!team || !attackers || !defenders || count <= 0) return 0;
  const rv_chess_team* enemy = enemy_of(team);
  const rv_chess_piece* own_leader = leader_of(team);
  const restore_check check;
  s32 chosen = -1;
  for (s32 k = 0; k < count; ++k) {
    rv_chess_piece* a = attackers[k];
    rv_chess_piece* d = defenders[k];
    if (!a || !d || !rvc_on_board(d->x, d->y)) continue;
    trial tr;
    tr.move(a, d->x, d->y);
    recalc_all_maps();
    bool safe = true;
    // The leader's position is read during the trial, so a capture by the leader itself is judged
    // at its new cell.
    for (u32 i = 0; own_leader && enemy && i < enemy->live_count; ++i)
      if (const rv_chess_piece* q = live(enemy, i); q && captures(q, own_leader->x, own_leader->y))
        safe = false;
    tr.undo();
    check.cells();
    if (!safe) continue;
    // With three accepted pairs, the first is chosen 49 times in 100, the second 21 and the third
    // 30.
    if (chosen < 0 || randu0(100) < 30) chosen = k;
  }
  recalc_all_maps();
  check.all();
  if (chosen < 0) return 0;
  if (attacker) *attacker = attackers[chosen];
  if (defender) *defender = defenders[chosen];
  return 1;
}

s32 rv_chess_find_my_smart_piece(rv_chess_team* team, rv_chess_piece** out, f32 threshold) {
  if (!team) return 0;
  const rv_chess_piece* own_leader = leader_of(team);
  rv_chess_piece* found[RVC_PIECE_SLOTS];
  u32 n = 0;
  for (u32 i = 0; i < team->live_count; ++i) {
    rv_chess_piece* p = live(team, i);
    if (!p || p->piece_class > 2 || adjacent(p, own_leader)) continue;
    // Class 1 is exempt from the threshold, in line with the fight rating, where its power does
    // not count.
    if (p->piece_class != 1 && p->power < threshold) continue;
    found[n++] = p;
  }
  if (n == 0) return 0;
  const u32 k = randu0(n);
  if (out) *out = found[k];
  return 1;
}

// ---- The random move
// ------------------------------------------------------------------------------

s32 rv_chess_drone_random_piece_move_with_definition(rv_chess_team* team, rv_chess_piece* p, s32 x,
                                                     s32 y) {
  // Indexed by the rows advanced from the home edge: a class 0 piece on row 2 refuses to step back
  // 80 times in 100, on the last row only 5.
  static const u32 backward_refusal[RVC_BOARD_SIZE] = {100, 95, 80, 60, 30, 30, 30, 15, 15, 5};
  if (!team || !p || !rvc_on_board(x, y)) return 0;
  const s32 dx = x - p->x, dy = y - p->y;
  if (p->piece_class == 0) {
    const bool homeward = p->side == 0 ? dy < 0 : dy > 0;
    if (homeward) {
      const s32 m = std::clamp(p->side == 0 ? s32(p->y) : 9 - s32(p->y), 0, RVC_BOARD_SIZE - 1);
      if (randu0(100) < backward_refusal[m]) return 0;
    }
    if (dx != 0 && randu0(100) < 20) return 0;
  }
  // Half of the moves go the full way. The second roll for class 0 brings its share to 62.5 in
  // 100.
  bool full = randu0(100) < 50;
  if (!full && p->piece_class == 0) full = randu0(100) < 25;
  s32 tx = x, ty = y;
  if (!full) {
    const s32 span = std::max(std::abs(dx), std::abs(dy));
    // A shortened move keeps its direction: dx -3 and dy 3 give a span of 3, and k = 2 leads to -2
    // and 2. The cell must differ from the piece's own, so that the span is at least 1.
    const s32 k = 1 + s32(randu0(u32(span)));
    const s32 sx = dx > 0 ? 1 : dx < 0 ? -1 : 0, sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    tx = p->x + sx * k;
    ty = p->y + sy * k;
  }
  // The shortened cell need not be one the piece can enter: dx 1 and dy 2 cut to k = 1 point one
  // cell diagonally away.
  if (code_at(p, tx, ty) == RVC_CELL_UNREACHABLE) return 0;
  // Only the destination is written; the caller adds the starting cell and the step.
  team->ai_target_x[1] = u32(tx);
  team->ai_target_y[1] = u32(ty);
  return 1;
}

s32 rv_chess_drone_random_piece_move(rv_chess_team* team) {
  if (!team) return 0;
  const rv_chess_piece* own_leader = leader_of(team);
  for (s32 draw = 0; draw < RVC_RANDOM_MOVE_DRAWS; ++draw) {
    if (team->live_count == 0) return 0;
    rv_chess_piece* p = live(team, randu0(team->live_count));
    if (!p) continue;
    if (on_power_cell(p) && randu0(100) < 80) continue;
    // Early in the game the leader's neighbours stay put, except in the demo.
    if (!demo() && turn() < 12 && adjacent(p, own_leader)) continue;
    if (rv_chess_restricted(p, RVC_NO_MOVING) || !p->move_map || p->move_map->target_count == 0)
      continue;
    const u32 count = std::min<u32>(p->move_map->target_count, RVC_MOVE_TARGETS);
    const rv_chess_move_target& t = p->move_map->targets[randu0(count)];
    rv_chess_piece* defender = piece_at(t.x, t.y);
    // A move without a capture goes through the restraint rules, while a capture skips them and
    // faces the tests below.
    if (t.kind != RVC_TARGET_ATTACK || !defender) {
      if (!rv_chess_drone_random_piece_move_with_definition(team, p, t.x, t.y)) continue;
      team->ai_target_x[0] = p->x;
      team->ai_target_y[0] = p->y;
      team->ai_step = RVC_STEP_MOVE;
      team->pacing_delay = 5;
      return 1;
    }
    const u32 c = p->piece_class;
    if (c == u32(RVC_LEADER) || c == 3 || c == 4) {
      // At difficulty 3 and 4 these classes make no random attack, and below that only in one of
      // ten draws.
      const bool allowed = randu0(100) < 10 && difficulty() < 3;
      if (!allowed) continue;
    }
    if (rv_chess_restricted(p, RVC_NO_ATTACKING) ||
        rv_chess_restricted(defender, RVC_CANNOT_BE_ATTACKED))
      continue;
    // A fight rated under 5 is still accepted in one of ten draws.
    if (rv_chess_drone_calc_fight_favorability_rating(p, defender) < 5 && !(randu0(100) < 10))
      continue;
    rv_chess_drone_set_move(team, p, t.x, t.y);
    return 1;
  }
  return 0;
}

// ---- High-priority items
// ------------------------------------------------------------------------------

s32 rv_chess_drone_prepare_high_priority_items(s32 side) {
  rv_chess_team* team = team_of(side);
  rv_chess_team* enemy = team_of(1 - side);
  if (!team || !enemy) return 0;
  // One roll serves both tests of item 2: with k_now above 4 the attack is tried 90 times in 100,
  // and from difficulty 3 on every time.
  const u32 r = randu0(100);
  rv_chess_piece* own_leader = leader_of(team);
  rv_chess_piece* enemy_leader = leader_of(enemy);
  u32 own_now = 0, own_next = 0, k_now = 0, k_next = 0;
  rv_chess_piece* own_threat = nullptr;
  // A missing leader is allowed: its rating is 0 and so counts as no danger.
  rv_chess_calc_piece_vulnerability_rating(own_leader, &own_now, &own_next, &own_threat, nullptr);
  rv_chess_calc_piece_vulnerability_rating(enemy_leader, &k_now, &k_next, nullptr, nullptr);
  nap();
  // The board may have changed while the process slept, so the leaders are looked up again.
  own_leader = leader_of(team);
  enemy_leader = leader_of(enemy);

  // 1. The own leader in danger while the enemy's is not.
  if (own_leader && own_threat && own_now > 4 && k_now < 4 &&
      rv_chess_deal_with_threat_to(side, own_leader, own_threat))
    return 1;
  // 2. The enemy leader exposed.
  if (enemy_leader && ((k_now > 4 && (r < 90 || difficulty() > 2)) || (k_now > 3 && r < 70)) &&
      rv_chess_drone_move_best_matchup_against_piece(side, enemy_leader, 1))
    return 1;
  // 3. A power cell within reach.
  s32 xs[2], ys[2];
  const s32 cells = power_cells(xs, ys);
  for (s32 c = 0; c < cells; ++c) {
    rv_chess_piece* occupant = piece_at(xs[c], ys[c]);
    if (occupant && occupant->side == side) continue;
    rv_chess_piece* mover = nullptr;
    for (u32 i = 0; i < team->live_count && !mover; ++i)
      if (rv_chess_piece* p = live(team, i); p && code_at(p, xs[c], ys[c]) != RVC_CELL_UNREACHABLE)
        mover = p;
    if (!mover) continue;
    if (!occupant) {
      rv_chess_drone_set_move(team, mover, xs[c], ys[c]);
      return 1;
    }
    const u32 r2 = randu0(100);
    const u32 f = rv_chess_drone_calc_fight_favorability_rating(mover, occupant);
    // The chance grows with the rating: 40 in 100 from 7 on, 15 for 5 and 6, otherwise 10. The
    // power-cell strategy adds the rolls above 70, which makes it 69 from 7 on.
    const bool attack = (team->strategy[0] == RVC_STRATEGY_POWER_CELLS && r2 > 70) ||
                        (f > 6 && r2 < 40) || (f > 4 && r2 < 15) || r2 < 10;
    if (attack) {
      rv_chess_drone_set_move(team, mover, xs[c], ys[c]);
      return 1;
    }
    break;  // only the first cell within reach is considered
  }
  // 4. The enemy leader exposed after one move.
  if (enemy_leader && k_next > 4) {
    const u32 bound = team->strategy[0] == RVC_STRATEGY_GET_LEADER ? 90 : turn() > 40 ? 70 : 30;
    if (randu0(100) < bound &&
        rv_chess_drone_move_best_matchup_against_piece(side, enemy_leader, 1))
      return 1;
  }
  // 5. Own casters under attack.
  for (u32 caster_class : {3u, 4u})
    for (u32 i = 0; i < team->live_count; ++i) {
      rv_chess_piece* p = live(team, i);
      if (!p || p->piece_class != caster_class) continue;
      rv_chess_piece* threat = nullptr;
      // A result of 4 or more means that `threat` has been set. Present maps are enough here, so
      // no look-ahead is run.
      if (best_rating_against(enemy, p, nullptr, &threat) >= 4 && randu0(100) < 50 &&
          rv_chess_deal_with_minor_threat_to(side, p, threat))
        return 1;
    }
  // 6. Enemy casters within a good capture.
  for (u32 caster_class : {3u, 4u})
    for (u32 i = 0; i < enemy->live_count; ++i) {
      rv_chess_piece* q = live(enemy, i);
      if (!q || q->piece_class != caster_class) continue;
      rv_chess_piece* hunter = nullptr;
      // The bar is higher than for the defence above, 7 instead of 4, and half of the chances are
      // let pass.
      if (best_rating_against(team, q, nullptr, &hunter) >= 7 && randu0(100) < 50) {
        rv_chess_drone_set_move(team, hunter, q->x, q->y);
        return 1;
      }
    }
  return 0;
}
