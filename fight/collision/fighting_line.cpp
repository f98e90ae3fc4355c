// fighting_line.cpp -- the fighting line through the two fighters, the process that holds them on
// it, apart and within the spacing walls every tick, and the distances read along it and to the
// arena's edge.

#include "fight/collision/collision.h"

#include <algorithm>
#include <cmath>

#include "fight/fighter/fighter.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_proc.h"
#include "scene/light/light.h"

// Holds the two fighters to a shared horizontal line, apart and clear of obstacles. On each tick
// p_constrain_players grounds and turns them, lets keep_players_on_tightrope hold or rebuild the
// line, then lets repel_players part them, apply the spacing walls and push them off obstacles.
// Positions and line coordinates go into constrain_state only after that, because the obstacle
// sweep needs the previous tick's positions. The distance functions at the end read that stored
// state or work from a given point, with the arena's middle at the origin.
RVVECTOR tightrope_uv;
RVVECTOR tightrope_perp_uv;
f32 tightrope_dist;
s32 tightrope_set;
s32 tightrope_set_this_tick;
constrain_state_struct constrain_state;
f32 left_wall, right_wall;
// Depth of each outer fighter inside his wall, floored at 0, kept so that the wall can later be
// put back at the same depth.
f32 left_wall_player_dist, right_wall_player_dist;

namespace {

constexpr f32 LINE_SLACK = 0.1f;  // how far a fighter may stray to either side of the line
constexpr f32 PUSH_APART_SCALE = 0.75f;
constexpr f32 WALLS_LATCH = 6.5f;  // beyond this spacing the walls stand still
constexpr f32 WALLS_FLOAT = 5.5f;  // below it they float with the pair
constexpr f32 WALLS_APART = 6.5f;
constexpr f32 OUTWARD_LOOK = 1.2f;  // 1.2 cos(angle) >= 1: looking outward

f32 along(const RVVECTOR* p) { return xz_dot_xz(p, &tightrope_uv); }

// Moves the object horizontally by s along the line.
void slide(rvobj* obj, f32 s) { xz_x_v_add_xz(&obj->pos, &tightrope_uv, s); }

void ground_if_lined(rvobj* obj) {
  if (obj && obj->behaviour & RVOBJ_GROUNDED) ground_me(obj);
}

void face_each_other(rvobj* p1, rvobj* p2) {
  const f32 dx = p2->pos.x - p1->pos.x, dz = p2->pos.z - p1->pos.z;
  if (p1->behaviour & RVOBJ_FACE_OPPONENT) p1->ang.y = gxMathArcTanYX(dx, dz);
  if (p2->behaviour & RVOBJ_FACE_OPPONENT) p2->ang.y = gxMathArcTanYX(-dx, -dz);
}

// The spacing walls: placed by the fighters' spacing, and the fighters held inside them.
void hold_within_walls(rvobj* p1, rvobj* p2) {
  const f32 a1 = along(&p1->pos), a2 = along(&p2->pos);
  const f32 sep = std::fabs(a1 - a2);
  // Beyond 6.5 the walls freeze where the fighters stood on the tick that crossed the limit; the
  // latch makes later ticks measure against those places instead of moving the walls outward.
  if (sep > WALLS_LATCH) {
    if (!constrain_state.walls_latched) {
      constrain_state.walls_latched = 1;
      left_wall = std::min(a1, a2);
      right_wall = std::max(a1, a2);
    }
  } else if (sep < WALLS_FLOAT) {
    constrain_state.walls_latched = 0;
    // With fighters at 0 and 4 the middle is 2 and the walls stand at -1.25 and 5.25, leaving each
    // 1.25 of room.
    const f32 middle = (a1 + a2) * 0.5f;
    left_wall = middle - WALLS_APART * 0.5f;
    right_wall = middle + WALLS_APART * 0.5f;
  } else {
    constrain_state.walls_latched = 0;
    rvpdata_plyr* r1 = get_plyr_pdata_plyr_num(0);
    rvpdata_plyr* r2 = get_plyr_pdata_plyr_num(1);
    if (tightrope_set_this_tick && r1 && r2) {
      const s32 still1 = SERVICE(collision_services, player_is_stationary)(r1) != 0;
      const s32 still2 = SERVICE(collision_services, player_is_stationary)(r2) != 0;
      if (still1 != still2) {
        // The walls follow the fighter who stands still, at his depth inside his side's wall.
        const f32 mine = still1 ? a1 : a2, his = still1 ? a2 : a1;
        // For example, a still fighter at 5 with the other at -1 and a stored right depth of 0.25
        // puts the walls at 5.25 and -1.25.
        if (mine > his) {
          right_wall = mine + right_wall_player_dist;
          left_wall = right_wall - WALLS_APART;
        } else {
          left_wall = mine - left_wall_player_dist;
          right_wall = left_wall + WALLS_APART;
        }
      }
    }
  }

  rvobj* right = a1 > a2 ? p1 : p2;
  rvobj* left = a1 > a2 ? p2 : p1;
  const f32 right_excess = std::max(a1, a2) - right_wall;
  const f32 left_excess = left_wall - std::min(a1, a2);
  right_wall_player_dist = std::max(0.0f, -right_excess);
  left_wall_player_dist = std::max(0.0f, -left_excess);
  if ((p1->behaviour | p2->behaviour) & RVOBJ_PUSH_APART) {
    if (right_excess > 0.0f) slide(right, -right_excess);
    if (left_excess > 0.0f) slide(left, left_excess);
  }
}

void repel_from_obstacles(s32 n) {
  plyr_info_struct* info = &g_game_info.players[n];
  rvpdata_plyr* record = info->pdata;
  rvobj* obj = info->obj;
  if (!record || !obj || record->flags & PLYR_HELD_BY_HAZARD || !info->collision) return;
  SERVICE(collision_services, bgnd_clear_danger_zone_callback)(record);
  // The sweep starts where the fighter ended the previous tick, so motion includes the line, push
  // and wall corrections already made this tick.
  const RVVECTOR& last = n == 0 ? constrain_state.pos1 : constrain_state.pos2;
  RVVECTOR motion;
  v3_sub_v3(&motion, &obj->pos, &last);
  repel_against_obstacle_list(info, &last, &motion, &obj->pos, &constrain_info);
}

}  // namespace

void start_constrain_proc() {
  if (find_rvproc_pid(PID_CONSTRAIN_PLAYERS)) return;
  create_rvproc(PRIORITY_CONSTRAIN_PLAYERS, get_rvproc_nostack(nullptr), PID_CONSTRAIN_PLAYERS,
                p_constrain_players, nullptr);
  constrain_state = {};
  tightrope_uv = tightrope_perp_uv = {0.0f, 0.0f, 0.0f};
  tightrope_dist = 0.0f;
  tightrope_set = 0;
}

f32 p_constrain_players() {
  tightrope_set_this_tick = 0;
  rvobj* p1 = get_plyr_obj_plyr_num(0);
  rvobj* p2 = get_plyr_obj_plyr_num(1);
  ground_if_lined(p1);
  ground_if_lined(p2);
  for (s32 n = 0; n < 2; ++n) {
    rvpdata_plyr* record = get_plyr_pdata_plyr_num(n);
    if (record && record->has_sidekick) ground_if_lined(plyr_pdata_get_sidekick_obj(record));
  }
  if (p1 && p2) face_each_other(p1, p2);
  keep_players_on_tightrope();
  repel_players();
  if (p1) {
    constrain_state.pos1 = p1->pos;
    constrain_state.along1 = along(&p1->pos);
  }
  if (p2) {
    constrain_state.pos2 = p2->pos;
    constrain_state.along2 = along(&p2->pos);
  }
  return 1.0f;
}

void keep_players_on_tightrope() {
  rvobj* p1 = get_plyr_obj_plyr_num(0);
  rvobj* p2 = get_plyr_obj_plyr_num(1);
  if (!p1 || !p2) return;
  // Holding needs the flag on both fighters; if either lacks it, the line is redrawn through them
  // instead.
  if (p1->behaviour & p2->behaviour & RVOBJ_TIGHTROPE && tightrope_set) {
    for (rvobj* p : {p1, p2}) {
      // e is the signed distance from the line: at 0.25 the fighter moves by 0.1 - 0.25 = -0.15
      // and ends on the edge of the slack.
      const f32 e = xz_dot_xz(&tightrope_perp_uv, &p->pos) - tightrope_dist;
      if (e < -LINE_SLACK)
        xz_x_v_add_xz(&p->pos, &tightrope_perp_uv, -(LINE_SLACK + e));
      else if (e > LINE_SLACK)
        xz_x_v_add_xz(&p->pos, &tightrope_perp_uv, LINE_SLACK - e);
    }
    return;
  }
  RVVECTOR u = {p2->pos.x - p1->pos.x, 0.0f, p2->pos.z - p1->pos.z};
  if (u.x == 0.0f && u.z == 0.0f) return;
  scale_xz(&u, &u, 1.0f / length_xz(&u));
  // Keep the old sense of direction when the fighters change sides, so that line coordinates don't
  // flip sign and the left and right walls stay on their sides.
  if (tightrope_set && xz_dot_xz(&u, &tightrope_uv) < 0.0f) scale_xz(&u, &u, -1.0f);
  tightrope_uv = u;
  tightrope_perp_uv = {u.z, 0.0f, -u.x};
  tightrope_dist = xz_dot_xz(&tightrope_perp_uv, &p1->pos);
  tightrope_set = 1;
  tightrope_set_this_tick = 1;
}

void repel_players() {
  rvobj* p1 = get_plyr_obj_plyr_num(0);
  rvobj* p2 = get_plyr_obj_plyr_num(1);
  if (!p1 || !p2) return;
  const f32 d = SERVICE(collision_services, repel_check_plyrs)();
  if (d != 0.0f) {
    // Squaring keeps small pushes gentle: a d of 0.4 gives 0.75 * 0.16 = 0.12 for each fighter.
    const f32 s = PUSH_APART_SCALE * d * d;
    const f32 away = along(&p1->pos) > along(&p2->pos) ? s : -s;  // player 1's way
    if (p1->behaviour & RVOBJ_PUSH_APART) slide(p1, away);
    if (p2->behaviour & RVOBJ_PUSH_APART) slide(p2, -away);
  }
  // The walls come before the obstacles, so a slide that puts a fighter into an obstacle is still
  // corrected this tick.
  if (!((p1->extra | p2->extra) & RVOBJ_OFF_LINE)) hold_within_walls(p1, p2);
  repel_from_obstacles(0);
  repel_from_obstacles(1);
}

// Makes the position the start of the next obstacle sweep, so that a jump to it is not swept as
// motion, and drops the line so that the next tick rebuilds it without regard to its old
// direction.
void set_constrain_last_pos(s32 player, const RVVECTOR* position) {
  if (!find_rvproc_pid(PID_CONSTRAIN_PLAYERS)) return;
  tightrope_set = 0;
  (player == 0 ? constrain_state.pos1 : constrain_state.pos2) = *position;
}

// Works from the line coordinates stored at the end of the last tick. out stays untouched unless
// the current record belongs to one of the two fighters.
void uv_to_opponent(RVVECTOR* out) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return;
  f32 mine, his;
  if (me == get_plyr_pdata_plyr_num(0)) {
    mine = constrain_state.along1, his = constrain_state.along2;
  } else if (me == get_plyr_pdata_plyr_num(1)) {
    mine = constrain_state.along2, his = constrain_state.along1;
  } else {
    return;
  }
  scale_v3(out, &tightrope_uv, mine < his ? 1.0f : -1.0f);
}

f32 get_constrain_player_distance() {
  return std::fabs(constrain_state.along1 - constrain_state.along2);
}

// Expects a unit direction and a circle around the origin; a point on or outside it gives 0. With
// radius 5, point (3, 0) and direction (0, 1), b is 0 and the result is sqrt(25 - 9) = 4.
f32 xz_ray_circle_intersection_dist(const RVVECTOR* point, const RVVECTOR* direction, f32 radius) {
  const f32 l2 = xz_dot_xz(point, point);
  if (l2 >= radius * radius) return 0.0f;
  const f32 b = xz_dot_xz(direction, point);
  return std::max(0.0f, gxMathTableSqrt(radius * radius - (l2 - b * b)) - b);
}

f32 dist_from_plyr_pos_to_arena_edge(const RVVECTOR* position, const RVVECTOR* direction) {
  const f32 l = length_xz(position);
  if (l >= ARENA_EDGE_RADIUS) return 0.0f;
  const f32 b = xz_dot_xz(direction, position);
  const f32 q = ARENA_EDGE_RADIUS * ARENA_EDGE_RADIUS - (l * l - b * b);
  const f32 t = std::max(q > 0.0f ? gxMathTableSqrt(q) - b : -b, 0.0f);
  // Looking outward: the direction within about 34 degrees of the way out from the middle.
  const f32 out = l > 0.0f ? b / l : 0.0f;
  // The sign is only a marker for looking outward; the magnitude is the distance either way, which
  // is why dist_behind_me drops it.
  return OUTWARD_LOOK * out >= 1.0f ? -t : t;
}

f32 dist_behind_me() {
  rvobj* obj = get_my_plyr_obj();
  if (!obj) return 0.0f;
  RVVECTOR behind;
  uv_from_angle_y(&behind, obj->ang.y + RV_PI);
  return std::fabs(dist_from_plyr_pos_to_arena_edge(&obj->pos, &behind));
}
