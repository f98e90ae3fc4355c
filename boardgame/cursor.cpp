// cursor.cpp -- the board's cursors: the viewing quadrant that turns a screen direction into a
// board step, the regions a search looks into, the side cursors' jump from piece to piece in free
// selection, the square cursor's walk along the picked piece's move lines, and the reset.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 SND_NEXT_PIECE = 874, SND_SQUARE_MOVED = 877;
constexpr s32 MARKER_PRIORITY = 9;
constexpr s32 FAR = 10000;  // the searches start from this distance and tie-break

// Board steps (column, row) of the turned directions.
constexpr s32 STEP[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
// The two regions a search looks into, by turned direction.
constexpr s32 QUAD_TBL[8][2] = {{3, 2}, {3, 0}, {3, 4}, {4, 0}, {4, 1}, {1, 0}, {1, 2}, {2, 0}};

// The turning rule of the square cursor by pressed direction (4 up, 0 down, 6 left, 2 right):
// the track across the press, the lines to take before and not before the piece, and the lines
// back from tracks 3 and 4.
struct turn_row {
  s32 direction;
  u32 across;
  s32 before, not_before, back_from_3, back_from_4;
};
constexpr turn_row TURNS[] = {
    {4, 1, 5, 3, 2, 6}, {0, 1, 1, 7, 6, 2}, {6, 2, 5, 7, 0, 4}, {2, 2, 1, 3, 4, 0}};

rvobj* marker_object(const rv_chess_cursor& cursor) {
  rvhdr* h = item_check(&cursor.marker);
  return h ? as_rvobj(h) : nullptr;
}

void place_all_cursors(s32 x, s32 y) {
  rv_chess_place_cursor(&rv_chess_pdata->square_cursor, x, y);
  rv_chess_place_cursor(&rv_chess_pdata->side_cursors[0], x, y);
  rv_chess_place_cursor(&rv_chess_pdata->side_cursors[1], x, y);
}

rv_chess_piece* piece_at(s32 x, s32 y) {
  return rvc_on_board(x, y) ? rvc_cell(rv_chess_pdata->board, x, y)->piece : nullptr;
}

bool own_piece_at(s32 side, s32 x, s32 y) {
  const rv_chess_piece* piece = piece_at(x, y);
  return piece && piece->side == side;
}

s32 turned(s32 direction, s32 quadrant) { return (direction + 2 * quadrant) & 7; }

struct search {
  s32 x = -1, y = -1;
  s32 distance = FAR, tie = FAR;
};

// Looks at the side's pieces in region `which` of the cursor cell for the nearest.
void search_region(s32 side, s32 cx, s32 cy, s32 direction, s32 which, s32 bounds[4],
                   search* best) {
  rv_chess_fetch_quadrant_params(cx, cy, direction, &bounds[0], &bounds[1], &bounds[2], &bounds[3],
                                 which);
  const s32 q = rv_chess_pdata->camera.viewing_quadrant;
  const s32 across = (q == 1 || q == 3) ? (direction + 2) & 7 : direction & 7;
  for (s32 x = bounds[0]; x < bounds[2]; ++x)
    for (s32 y = bounds[1]; y < bounds[3]; ++y) {
      if (!own_piece_at(side, x, y)) continue;
      const s32 dx = std::abs(x - cx), dy = std::abs(y - cy);
      const s32 distance = dx + dy;
      const s32 tie = (across == 0 || across == 4) ? dx : dy;
      if (distance < best->distance || (distance == best->distance && tie < best->tie)) {
        *best = {x, y, distance, tie};
      }
    }
}

void take_piece(s32 side, const search& found) {
  if (found.x < 0) return;
  snd_req(SND_NEXT_PIECE);
  place_all_cursors(found.x, found.y);
  rv_chess_hud_set_piece_portrait(side, piece_at(found.x, found.y));
}

// The square cursor on (x, y): the tracker glides its marker there; the side cursors' cells follow.
void set_square(s32 x, s32 y) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (rv_chess_team_monitor_pdata* tm = d->teams[d->manager.side_to_move & 1]->team_monitor_data)
    tm->flags |= RVC_TM_TRACKER;
  for (rv_chess_cursor* c : {&d->square_cursor, &d->side_cursors[0], &d->side_cursors[1]}) {
    c->x = u8(x);
    c->y = u8(y);
  }
}

u32 move_code(const rv_chess_piece* piece, s32 x, s32 y) {
  return piece->move_map && rvc_on_board(x, y) ? rvc_move_code(piece->move_map, x, y) : 0;
}

// The offset of (x, y) from the piece along screen direction `axis` in the side's quadrant.
s32 offset_along(s32 side, const rv_chess_piece* piece, s32 x, s32 y, s32 axis) {
  const s32* step = STEP[turned(axis, rv_chess_quadrant_for_side(side))];
  return (x - piece->x) * step[0] + (y - piece->y) * step[1];
}

// Walks from the piece along screen direction n as far as the cursor's offset across, while the
// piece can reach the cells; the square cursor goes to the last good cell with the track.
void go_to_new_track(s32 side, const rv_chess_piece* piece, s32 pressed, s32 n, u32 track) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  const s32 sx = d->square_cursor.x, sy = d->square_cursor.y;
  // Up and down count across the screen's horizontal axis, left and right its vertical one.
  const s32 axis = (pressed == 0 || pressed == 4) ? 2 : 0;
  const s32 count = std::abs(offset_along(side, piece, sx, sy, axis));
  s32 x = piece->x, y = piece->y, good_x = x, good_y = y;
  for (s32 i = 0; i < count; ++i) {
    if (!move_cursor_based_on_quadrant(side, &x, &y, n, 0, RVC_BOARD_SIZE)) break;
    if (move_code(piece, x, y) == 0) break;
    good_x = x;
    good_y = y;
  }
  if (good_x == sx && good_y == sy) return;
  set_square(good_x, good_y);
  d->manager.move_line_track = track;
}

// The turning rule; true when it applied (the press is handled).
bool square_move_next_step(s32 side, const rv_chess_piece* piece, s32 direction) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  const s32 x = d->square_cursor.x, y = d->square_cursor.y;
  if (std::max(std::abs(x - piece->x), std::abs(y - piece->y)) != 1) return false;
  const turn_row* row = nullptr;
  for (const turn_row& r : TURNS)
    if (r.direction == direction) row = &r;
  if (!row) return false;
  // Up and down measure along the screen's right axis (2), left and right along its down axis (0).
  const s32 axis = (direction == 0 || direction == 4) ? 2 : 0;
  const s32 v = offset_along(side, piece, x, y, axis);
  const bool before = (direction == 4 || direction == 6) ? v < 0 : v >= 0;
  const u32 track = d->manager.move_line_track;
  if (track == row->across) {
    if (before)
      go_to_new_track(side, piece, direction, row->before, RVC_TRACK_DIAGONAL_15);
    else
      go_to_new_track(side, piece, direction, row->not_before, RVC_TRACK_DIAGONAL_37);
    return true;
  }
  if (track == RVC_TRACK_DIAGONAL_15 && !before) {
    go_to_new_track(side, piece, direction, row->back_from_3, row->across);
    return true;
  }
  if (track == RVC_TRACK_DIAGONAL_37 && before) {
    go_to_new_track(side, piece, direction, row->back_from_4, row->across);
    return true;
  }
  return false;
}

// A line whose first cell lies beyond the piece's neighbour (a jump) leaves the cells before it
// outside the move map, so a plain step could never reach it: a step from (x, y) to (*nx, *ny)
// along a line through the piece goes on over cells outside the map to the first cell inside it,
// or to the piece's own cell. Off the line, or with no such cell before the board's edge, the step
// is left as it was. A line that starts next to the piece has no gap, so it steps as before.
void skip_to_jump_cell(const rv_chess_piece* piece, s32 x, s32 y, s32* nx, s32* ny) {
  const s32 sx = *nx - x, sy = *ny - y;
  if ((sx == 0 && sy == 0) || (*nx == piece->x && *ny == piece->y) ||
      move_code(piece, *nx, *ny) != 0)
    return;
  if ((x - piece->x) * sy - (y - piece->y) * sx != 0) return;  // not along a line of the piece
  for (s32 cx = *nx + sx, cy = *ny + sy; rvc_on_board(cx, cy); cx += sx, cy += sy)
    if ((cx == piece->x && cy == piece->y) || move_code(piece, cx, cy) != 0) {
      *nx = cx;
      *ny = cy;
      return;
    }
}

}  // namespace

void rv_chess_place_cursor(rv_chess_cursor* cursor, s32 x, s32 y) {
  cursor->x = u8(x);
  cursor->y = u8(y);
  if (rvobj* obj = marker_object(*cursor)) {
    const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, x, y);
    obj->pos = {cell->position[0], cell->position[1], cell->position[2]};
    update_obj_pos(obj);
  }
}

s32 rv_chess_quadrant_for_side(s32 side) {
  if (!rv_chess_pdata) return 0;
  if (side >= 0 && side < RVC_SIDES) {
    const rv_chess_drone_monitor_pdata* drone = rv_chess_pdata->teams[side]->drone_monitor_data;
    if (drone && (drone->flags & RVC_DRONE_COMPUTER)) return 0;
  }
  return rv_chess_pdata->camera.viewing_quadrant & 3;
}

s32 move_cursor_based_on_quadrant(s32 side, s32* column, s32* row, s32 direction, s32 first_row,
                                  s32 end_row) {
  const s32* step = STEP[turned(direction, rv_chess_quadrant_for_side(side))];
  const s32 x = *column, y = *row;
  *row += step[1];
  if (*row < first_row || *row >= end_row) *row = y;
  *column += step[0];
  if (*column < 0 || *column >= RVC_BOARD_SIZE) *column = x;
  return *column != x || *row != y ? 1 : 0;
}

void rv_chess_fetch_quadrant_params(s32 column, s32 row, s32 direction, s32* first_column,
                                    s32* first_row, s32* end_column, s32* end_row, s32 which) {
  const s32 side = rv_chess_pdata ? s32(rv_chess_pdata->manager.side_to_move) : 0;
  const s32 region = QUAD_TBL[turned(direction, rv_chess_quadrant_for_side(side))][which & 1];
  switch (region) {
    case 1: *first_column = 0, *end_column = column, *first_row = 0, *end_row = row; break;
    case 2:
      *first_column = 0, *end_column = column, *first_row = row + 1, *end_row = RVC_BOARD_SIZE;
      break;
    case 3:
      *first_column = column + 1, *end_column = RVC_BOARD_SIZE, *first_row = row + 1;
      *end_row = RVC_BOARD_SIZE;
      break;
    case 4:
      *first_column = column + 1, *end_column = RVC_BOARD_SIZE, *first_row = 0, *end_row = row;
      break;
    default: break;
  }
  *first_column = std::min(*first_column, RVC_BOARD_SIZE);
  *first_row = std::min(*first_row, RVC_BOARD_SIZE);
  *end_column = std::max(*end_column, 0);
  *end_row = std::max(*end_row, 0);
}

void rv_chess_move_cursor_to_next_piece(s32 side, s32 direction) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  const rv_chess_cursor& cursor = rv_chess_pdata->side_cursors[side];
  const s32 cx = cursor.x, cy = cursor.y;
  search best;
  s32 x = cx, y = cy;
  while (move_cursor_based_on_quadrant(side, &x, &y, direction, 0, RVC_BOARD_SIZE))
    if (own_piece_at(side, x, y)) {
      best.x = x;
      best.y = y;
      break;
    }
  if (best.x < 0) {
    s32 bounds[4] = {0, 0, 0, 0};
    search_region(side, cx, cy, direction, 0, bounds, &best);
    search_region(side, cx, cy, direction, 1, bounds, &best);
  }
  take_piece(side, best);
}

void rv_chess_move_cursor_to_next_diagnal_piece(s32 side, s32 direction) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  const rv_chess_cursor& cursor = rv_chess_pdata->side_cursors[side];
  search best;
  s32 bounds[4] = {0, 0, 0, 0};
  search_region(side, cursor.x, cursor.y, direction, 0, bounds, &best);
  take_piece(side, best);
}

void rv_chess_move_cursor_to_next_square_track_line(s32 side, s32 direction) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return;
  rv_chess_pdata_t* d = rv_chess_pdata;
  const rv_chess_piece* piece = d->manager.last_picked[side];
  if (!piece || !rvc_on_board(piece->x, piece->y)) return;
  const s32 x = d->square_cursor.x, y = d->square_cursor.y;
  if (x == piece->x && y == piece->y) d->manager.move_line_track = RVC_TRACK_ON_PIECE;
  direction &= 7;

  if (!((direction & 1) == 0 && square_move_next_step(side, piece, direction))) {
    s32 nx = x, ny = y;
    move_cursor_based_on_quadrant(side, &nx, &ny, direction, 0, RVC_BOARD_SIZE);
    skip_to_jump_cell(piece, x, y, &nx, &ny);
    const bool on_piece = nx == piece->x && ny == piece->y;
    if (on_piece || move_code(piece, nx, ny) != 0) {
      constexpr u32 TRACK_BY_DIRECTION[8] = {
          RVC_TRACK_UP_DOWN, RVC_TRACK_DIAGONAL_15, RVC_TRACK_ACROSS, RVC_TRACK_DIAGONAL_37,
          RVC_TRACK_UP_DOWN, RVC_TRACK_DIAGONAL_15, RVC_TRACK_ACROSS, RVC_TRACK_DIAGONAL_37};
      d->manager.move_line_track = TRACK_BY_DIRECTION[direction];
      set_square(nx, ny);
    }
  }
  if (d->square_cursor.x != x || d->square_cursor.y != y) snd_req(SND_SQUARE_MOVED);
  if (rv_chess_piece* under = piece_at(d->square_cursor.x, d->square_cursor.y))
    rv_chess_hud_set_piece_portrait(side, under);
}

void rv_chess_reset_cursors() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  for (const rv_chess_cursor& c : d->side_cursors)
    if (rvobj* obj = marker_object(c)) hide_obj(obj);
  for (const rv_chess_cursor* c : {&d->marker_cursor, &d->square_cursor})
    if (rvobj* obj = marker_object(*c)) {
      obj_set_all_sobjs_priority(obj, MARKER_PRIORITY);
      hide_obj(obj);
    }
  const u32 side = d->manager.side_to_move;
  for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
    for (s32 y = 0; y < RVC_BOARD_SIZE; ++y)
      if (own_piece_at(s32(side), x, y)) {
        place_all_cursors(x, y);
        return;
      }
}

rv_chess_piece* rv_chess_fetch_piece_at_cursor() {
  if (!rv_chess_pdata) return nullptr;
  const rv_chess_cursor& c = rv_chess_pdata->side_cursors[rv_chess_pdata->manager.side_to_move & 1];
  return piece_at(c.x, c.y);
}

void rv_chess_set_viewing_quadrant(rvobj* camera) {
  if (!rv_chess_pdata || !camera || !camera->matrix) return;
  const RVMATRIX& m = *camera->matrix;
  const f32 ax = m.at.x, az = m.at.z, gx = m.right.x, gz = m.right.z;
  s32 q;
  if (-az > 0.0f)
    q = -az > ax ? (gz > -gx ? 1 : 0) : 3;
  else
    q = std::fabs(az) > ax ? (gz > std::fabs(gx) ? 1 : 2) : 3;
  rv_chess_pdata->camera.viewing_quadrant = q;
}

s32 rv_chess_allow_setting_of_viewing_quadrant() { return 1; }
