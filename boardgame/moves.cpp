// moves.cpp -- the pieces' move maps from their class skills, and the move lines drawn on the
// board while a piece is picked: a strip growing along each line with dots trailing behind it,
// and a burst on each attack target.

#include <algorithm>
#include <cstdlib>

#include "boardgame/boardgame.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"

// ---- Move maps
// -----------------------------------------------------------------------------------

namespace {

// Works out where a piece may go and animates lines to those cells. rv_chess_calc_all_moves_cb
// walks a class's skills through rv_chess_iterate_thru_move, which fills the piece's map with cell
// codes and a list of line targets. rv_chess_place_move_line_from_to starts a process per line;
// p_rv_chess_move_line grows the strip tick by tick and hands an attack line on to
// p_rv_chess_attack_burst in the same process. Pebble writes go to the pebble selected last, so a
// selection has to come before them.
void add_target(rv_chess_move_map* map, s32 x, s32 y, s32 kind) {
  if (map->target_count < u32(RVC_MOVE_TARGETS)) map->targets[map->target_count++] = {x, y, kind};
}

// A row packs three bits per cell, x = 0 lowest. The old code is masked out first so that a second
// skill reaching the cell replaces it instead of mixing bits: x = 2 clears bits 6 to 8, then ORs
// the code in there.
void set_code(rv_chess_move_map* map, s32 x, s32 y, u32 code) {
  map->rows[y] = (map->rows[y] & ~(7u << (3 * x))) | code << (3 * x);
}

}  // namespace

// Walks outward until the steps run out, the board ends or a piece is in the way. From (2, 0)
// along (0, 1), starting one cell out with three steps and an attackable enemy on (2, 3), it marks
// (2, 1) and (2, 2) reachable and (2, 3) attackable, with one attack target. A piece of the same
// side there would give a line end on (2, 2) instead.
void rv_chess_iterate_thru_move(rv_chess_piece* piece, rv_chess_move_map* map,
                                const rv_chess_movement_skill* skill, s32 dx, s32 dy) {
  if (!rv_chess_pdata) return;
  rv_chess_board* board = rv_chess_pdata->board;
  const s32 px = piece->x, py = piece->y, start = rvc_skill_start(*skill);
  s32 x = px + dx * start, y = py + dy * start;
  // The last reachable cell. While it is still the piece's own cell, line_end records nothing.
  s32 lx = px, ly = py;
  const auto line_end = [&] {
    if (lx != px || ly != py) add_target(map, lx, ly, RVC_TARGET_LINE_END);
  };
  for (s32 n = rvc_skill_steps(*skill); rvc_on_board(x, y) && n > 0; --n) {
    const rv_chess_piece* other = rvc_cell(board, x, y)->piece;
    if (other && other->side == piece->side) return line_end();
    if (other) {
      if (!rv_chess_restricted(other, RVC_CANNOT_BE_ATTACKED) &&
          !rv_chess_restricted(piece, RVC_NO_ATTACKING)) {
        set_code(map, x, y, RVC_CELL_ATTACKABLE);
        add_target(map, x, y, RVC_TARGET_ATTACK);
        return;
      }
      return line_end();  // a protected enemy is a wall
    }
    set_code(map, x, y, RVC_CELL_REACHABLE);
    lx = x;
    ly = y;
    x += dx;
    y += dy;
  }
  line_end();
}

s32 rv_chess_calc_all_moves_cb(rv_chess_piece* piece) {
  rv_chess_move_map* map = piece->move_map;
  if (!map || !rv_chess_pdata || (piece->flags & RVC_PIECE_KEEP_MOVE_MAP)) return 0;
  map->target_count = 0;
  // Cleared before the restriction test, so that a piece that may not move ends with an empty map
  // and not its previous one.
  std::fill(std::begin(map->rows), std::end(map->rows), 0u);
  if (rv_chess_restricted(piece, RVC_NO_MOVING) || piece->piece_class >= u32(RVC_CLASSES)) return 0;
  const rv_chess_class_definition& c = g_board_game_controller.classes[piece->piece_class];
  for (u32 i = 0; i < std::min(c.skill_count, u32(RVC_SKILLS)); ++i) {
    const rv_chess_movement_skill* skill = &c.skills[i];
    const bool backward = skill->flags & RVC_SKILL_BACKWARD;
    if (skill->kind == RVC_SKILL_ORTHOGONAL) {
      rv_chess_iterate_thru_move(piece, map, skill, 1, 0);
      if (backward) rv_chess_iterate_thru_move(piece, map, skill, -1, 0);
      rv_chess_iterate_thru_move(piece, map, skill, 0, 1);
      if (backward) rv_chess_iterate_thru_move(piece, map, skill, 0, -1);
    } else if (skill->kind == RVC_SKILL_DIAGONAL) {
      rv_chess_iterate_thru_move(piece, map, skill, 1, 1);
      if (backward) rv_chess_iterate_thru_move(piece, map, skill, 1, -1);
      rv_chess_iterate_thru_move(piece, map, skill, -1, 1);
      if (backward) rv_chess_iterate_thru_move(piece, map, skill, -1, -1);
    }
  }
  return 0;
}

// ---- Move lines
// ----------------------------------------------------------------------------------

namespace {

constexpr s32 MOVE_LINE_PRIORITY = 31;
constexpr f32 BURST_SIZE = 1.7f;

// rv_chess_place_move_line_from_to fills the fields by position, so their order matters; the
// header comes first because process data is cast to this type. Growth, acceleration and length
// serve the strip and then the burst.
struct move_line_pdata {
  rvhdr hdr;
  s32 set;
  s32 index;
  f32 growth;
  f32 acceleration;
  f32 length;
  s32 attack;
  s32 target_x, target_y;
  s32 origin_x, origin_y;
  f32 heading;  // radians
  f32 next_dot;
  f32 dot_spacing;
};

void set_pebble(s32 field, f32 value) {
  SERVICE(boardgame_services, bgnd_pebble_set_current_info)(field, value);
}

// Makes pebble `index` of the set current and puts it on the cell's centre, drawn.
void place_pebble(s32 set, s32 index, s32 x, s32 y) {
  SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(set, index);
  set_pebble(PEBBLE_STATE, PEBBLE_DRAWN);
  set_pebble(PEBBLE_Y, 0.0f);
  set_pebble(PEBBLE_X, rvc_cell_centre(x));
  set_pebble(PEBBLE_Z, rvc_cell_centre(y));
}

// A dot at world distance `distance` from the origin's centre along the heading: the first free
// pebble of the side's dot set, or pebble 0 when all are taken.
void place_dot(const move_line_pdata* line, f32 distance) {
  // Adds the gap between side 0's strip and dot sets to this line's set, so the gap must be the
  // same for both sides.
  const s32 dots = line->set + (rvc_dot_set(0) - rvc_strip_set(0));
  s32 free = 0;
  for (s32 i = 0; i < RVC_DOTS; ++i) {
    SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(dots, i);
    if (SERVICE(boardgame_services, bgnd_pebble_fetch_current_info)(PEBBLE_STATE) == PEBBLE_FREE) {
      free = i;
      break;
    }
  }
  const RVVECTOR along = {0.0f, 0.0f, distance};
  RVVECTOR turned = along;
  rotate_xz(&turned, &along, line->heading);
  // Selected again because, with all dots taken, the search leaves the last one current and not
  // pebble 0.
  SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(dots, free);
  set_pebble(PEBBLE_STATE, PEBBLE_DOT);
  set_pebble(PEBBLE_Y, 0.0f);
  set_pebble(PEBBLE_X, rvc_cell_centre(line->origin_x) + turned.x);
  set_pebble(PEBBLE_Z, rvc_cell_centre(line->origin_y) + turned.z);
  set_pebble(PEBBLE_SCALE_Z, 0.8f);
  set_pebble(PEBBLE_SCALE_X, 0.8f);
  set_pebble(PEBBLE_SPIN, 3.0f + frand(2.0f));
}

move_line_pdata* running_line() { return reinterpret_cast<move_line_pdata*>(apdata); }

}  // namespace

// Needs two different cells on one row, column or diagonal. Directions count eighths of a turn
// from +y towards +x: dx = 1, dy = -1 is direction 3, or 135 degrees. Returns null when no process
// could be made; the strip then stays at zero length.
rvproc* rv_chess_place_move_line_from_to(s32 set, s32 index, s32 x0, s32 y0, s32 x1, s32 y1,
                                         s32 attack) {
  const s32 dx = x1 - x0, dy = y1 - y0;
  s32 direction, cells;
  if (dx == 0) {
    direction = dy > 0 ? 0 : 4;
    cells = std::abs(dy);
  } else if (dy == 0) {
    direction = dx > 0 ? 2 : 6;
    cells = std::abs(dx);
  } else {
    cells = std::max(std::abs(dx), std::abs(dy));
    direction = dx > 0 ? (dy > 0 ? 1 : 3) : (dy > 0 ? 7 : 5);
  }
  const f32 heading = f32(direction) * (RV_PI / 4.0f);

  SERVICE(boardgame_services, bgnd_unhide_pebbles)(set);
  place_pebble(set, index, x0, y0);
  set_pebble(PEBBLE_SCALE_Z, 0.0f);
  set_pebble(PEBBLE_SCALE_X, 1.0f);
  SERVICE(boardgame_services, bgnd_unhide_pebbles)(set + (rvc_dot_set(0) - rvc_strip_set(0)));

  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_tinystack(
      RVC_MOVE_LINE_PID, MOVE_LINE_PRIORITY, p_rv_chess_move_line, sizeof(move_line_pdata), &data);
  if (process) {
    auto* line = reinterpret_cast<move_line_pdata*>(data);
    const f32 unit = x0 == x1 || y0 == y1 ? 1.0f : 1.414f;
    *line = {*data, set, index, 0.01f, 0.02f, 0.0f, attack, x1, y1, x0, y0, heading, unit, unit};
    // An attack line stops half a step short of the target's centre, where the burst goes. Three
    // straight cells give 2.5 for an attack and 3.0 for a move.
    line->length = f32(cells - 1) * unit + (attack ? 0.5f * unit : unit);
  }
  SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(set, index);
  set_pebble(PEBBLE_YAW, heading);
  return process;
}

// The increment itself grows, so after n ticks the strip's scale is 0.01 * n * n, and a length of
// 3.0 is reached on tick 18. A move line of that length gets dots at distances 2 and 4 on the way
// and a last one at 6.
f32 p_rv_chess_move_line() {
  move_line_pdata* line = running_line();
  SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(line->set, line->index);
  const f32 grown = std::min(
      SERVICE(boardgame_services, bgnd_pebble_fetch_current_info)(PEBBLE_SCALE_Z) + line->growth,
      line->length);
  set_pebble(PEBBLE_SCALE_Z, grown);
  line->growth += line->acceleration;
  if (grown < line->length) {
    if (grown > line->next_dot) {
      place_dot(line, 2.0f * line->next_dot);
      line->next_dot += line->dot_spacing;
    }
    return 1.0f;
  }
  if (!line->attack) {
    place_dot(line, 2.0f * line->length);
    return -1.0f;
  }
  const s32 burst = line->set + (rvc_burst_set(0) - rvc_strip_set(0));
  SERVICE(boardgame_services, bgnd_unhide_pebbles)(burst);
  place_pebble(burst, line->index, line->target_x, line->target_y);
  set_pebble(PEBBLE_SCALE_Z, 1.0f);
  set_pebble(PEBBLE_SCALE_X, 1.0f);
  set_pebble(PEBBLE_SCALE_Y, 0.0f);
  line->growth = 0.02f;
  line->acceleration = 0.08f;
  line->length = BURST_SIZE;
  jump_sleep(p_rv_chess_attack_burst, 1.0f);
}

// Rises by 0.02, 0.10, 0.18 and so on, and is capped at 1.7 on the seventh tick, which ends the
// process.
f32 p_rv_chess_attack_burst() {
  move_line_pdata* line = running_line();
  const s32 burst = line->set + (rvc_burst_set(0) - rvc_strip_set(0));
  SERVICE(boardgame_services, bgnd_pebble_set_current_pebble)(burst, line->index);
  const f32 grown = std::min(
      SERVICE(boardgame_services, bgnd_pebble_fetch_current_info)(PEBBLE_SCALE_Y) + line->growth,
      line->length);
  set_pebble(PEBBLE_SCALE_Y, grown);
  line->growth += line->acceleration;
  return grown >= line->length ? -1.0f : 1.0f;
}
