// path.cpp -- an NPC's path: setting it with its start waypoint, the order in which the
// waypoints are walked in each travel mode, the arrival test, a hidden NPC's step along the
// x-z plane (through the navigation areas while it heads for the path from elsewhere), a shown
// NPC's walk in its own process (its walk animation moves it, the heading is steered a tick at a
// time), trips to a world position, and the heading arithmetic on the 20-bit circle.
#include <cmath>

#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr f32 TWO_PI = 6.28318530717958647692f;
constexpr f32 HEADING_STEPS = 1048576.0f;  // 2^20 steps per turn
constexpr f32 NEAREST_START_D2 = 250000.0f;
constexpr f32 HIDDEN_ARRIVAL = 0.1f;
constexpr f32 SHOWN_ARRIVAL = 0.2f;
constexpr f32 WORLD_TRIP_MIN_D2 = 2.0f;
constexpr f32 TRAVEL_BLEND = 0.1f;
// A walking NPC stops while a conversation or cut scene runs with the hero this near (squared,
// x-z): farther than 2, at most 4 units away.
constexpr f32 TALK_STOP_NEAR_D2 = 4.0f;
constexpr f32 TALK_STOP_FAR_D2 = 16.0f;

bool looping(u32 mode) { return (mode & ~TRAVEL_NO_TURN) == 6u; }

void run_waypoint_script(tarvel_npc_struct* npc, s32 waypoint) {
  const path_data_struct& p = npc->path;
  if (!p.table || waypoint < 0 || waypoint >= p.rows) return;
  const s32 script = p.table[waypoint].script;
  if (script && npc_hooks.run_waypoint_script) npc_hooks.run_waypoint_script(npc, script);
}

// The heading of the waypoint the NPC stands at, or its home heading without a table.
f32 current_heading(const tarvel_npc_struct* npc) {
  const path_data_struct& p = npc->path;
  if (p.table && p.current >= 0 && p.current < p.rows) return p.table[p.current].heading;
  return npc->home[3];
}

void goal_point(const tarvel_npc_struct* npc, u32 mode, f32 out[3]) {
  const path_data_struct& p = npc->path;
  const f32* g = mode == TRAVEL_WORLD                   ? p.world_target
                 : !p.table                             ? npc->home
                 : (p.target >= 0 && p.target < p.rows) ? p.table[p.target].pos
                                                        : npc->home;
  out[0] = g[0];
  out[1] = 0.0f;
  out[2] = g[2];
}

// The way through the navigation areas for an NPC heading for its path from elsewhere: false
// when the areas give none (the NPC then heads straight for the goal).
bool nav_direction(tarvel_npc_struct* npc, const f32 goal[3], f32 out[3]) {
  if (npc->path.current != -1) return false;
  if (goal[0] != npc->nav_goal_x || goal[2] != npc->nav_goal_z) {
    npc->nav_goal = nav_what_area_is_point_in(goal, npc->nav_goal >= 0 ? npc->nav_goal : 0);
    npc->nav_goal_x = goal[0];
    npc->nav_goal_z = goal[2];
  }
  const s32 here = nav_what_area_is_point_in(npc->row->pos, npc->nav_current);
  if (here >= 0) {
    if (here != npc->nav_current) npc->nav_previous = npc->nav_current;
    npc->nav_current = here;
  }
  if (npc->nav_goal < 0) return false;
  if (here < 0) {
    if (npc->nav_previous >= 0)
      return nav_get_unit_vector_to_area(npc->nav_previous, out, npc->row->pos) != 0;
    return nav_get_unit_vector_to_closest_area(out, npc->row->pos) != 0;
  }
  if (here == npc->nav_goal) return false;
  const s32 next = nav_which_area_is_next(here, npc->nav_goal);
  if (next < 0 || next == here) return false;
  out[0] = out[1] = out[2] = 0.0f;
  nav_get_unit_vector_to_nav_portal(out, npc->row->pos, here, next);
  return out[0] != 0.0f || out[2] != 0.0f;
}

void arrive(tarvel_npc_struct* npc) {
  npc->row->heading = current_heading(npc);
  npc->path.reached = npc->path.current;
}

// The distance covered in a frame: walk or run step x speed factor x game speed. A speed factor
// of 0 (a speed below 1 truncated) never arrives; debug builds say so once.
f32 travel_step(const path_data_struct& p) {
  const f32 step = (p.run ? NPC_RUN_STEP : NPC_WALK_STEP) * p.speed * game_speed;
#ifndef NDEBUG
  if (step == 0.0f && p.speed == 0.0f) {
    static bool told = false;
    if (!told) OSReport("an NPC travels at path speed 0 and never arrives\n");
    told = true;
  }
#endif
  return step;
}

f32 xz_distance(const f32 a[3], const f32 b[3]) {
  const f32 dx = b[0] - a[0], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dz * dz);
}

bool can_sleep() { return aproc && rvproc_has_stack(aproc); }

// One tick of the NPC's process; its wake hook makes it the active NPC again.
void sleep_tick(tarvel_npc_struct* npc) {
  rvproc_sleep(1.0f);
  g_active_npc = npc;
}

// While the hero talks to someone or a cut scene runs, an NPC walking past at 2 to 4 units stops
// (unless it is kept shown) so that it does not walk through the scene.
bool stops_for_scene(const tarvel_npc_struct* npc, const rvobj* obj) {
  if (npc->flags & NPC_KEEP_SHOWN) return false;
  if (!is_game_mode_in_stack(TGM_NPC) && !is_game_mode_in_stack(TGM_CUT_SCENE)) return false;
  f32 hero[3];
  if (!npc_hooks.hero_position || !npc_hooks.hero_position(hero)) return false;
  const f32 dx = hero[0] - obj->pos.x, dz = hero[2] - obj->pos.z;
  const f32 d2 = dx * dx + dz * dz;
  return d2 > TALK_STOP_NEAR_D2 && d2 <= TALK_STOP_FAR_D2;
}

// The stop: the stand animation from frame 0, played a frame a tick while the scene lasts.
void stand_through_scene(tarvel_npc_struct* npc) {
  npc->saved_anim = npc->row->stand_anim;
  npc->saved_frame = 0.0f;
  if (rvpdata_anim* a = npc_anim_data(npc)) {
    a->cur.speed = 1.0f;
    if (anim_script* stand = get_animation(npc->row->stand_anim))
      transition_to_anim_script(a, stand, ANIM_MODE_LOOP, TRAVEL_BLEND);
  }
  do {
    npc_ani_1_frame();
    sleep_tick(npc);
  } while ((is_game_mode_in_stack(TGM_NPC) || is_game_mode_in_stack(TGM_CUT_SCENE)) &&
           npc_model_is_ready(npc));
}

// The walk, run or override animation at the path's speed factor; false when a blend to it
// began (the walk then waits a tick).
bool keep_walk_animation(tarvel_npc_struct* npc) {
  rvpdata_anim* a = npc_anim_data(npc);
  if (!a) return true;
  const path_data_struct& p = npc->path;
  a->cur.speed = p.speed;
  const s32 wanted = p.anim_override ? p.override_anim
                     : p.run         ? npc->row->run_anim
                                     : npc->row->walk_anim;
  anim_script* script = get_animation(wanted);
  if (!script || a->cur.anim.get() == script) return true;
  transition_to_anim_script(a, script, ANIM_MODE_LOOP, TRAVEL_BLEND);
  return false;
}

// The end of a shown NPC's travel: the heading of the waypoint unless the mode says not to turn,
// the override off, the object stopped and snapped to the ground again.
void end_shown_travel(tarvel_npc_struct* npc, u32 mode) {
  path_data_struct& p = npc->path;
  p.reached = p.current;
  if (!(mode & TRAVEL_NO_TURN)) npc_turn_and_face_angle(npc, current_heading(npc));
  p.anim_override = 0;
  if (rvobj* obj = npc_model_object(npc)) {
    obj->pos_vel = RVVECTOR{0.0f, 0.0f, 0.0f};
    obj->behaviour |= RVOBJ_PULL_DOWN;
  }
}

// The shown form of a travel: the NPC walks by its animation, steered each tick, until the
// travel mode's condition holds at a waypoint; it ends early when the model goes away.
void travel_in_process(tarvel_npc_struct* npc, u32 mode, s32 value) {
  path_data_struct& p = npc->path;
  rvobj* obj = npc_model_object(npc);
  if (!npc_model_is_ready(npc) || !obj) return;
  obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
  while (npc_model_is_ready(npc) && can_sleep()) {
    if (p.target == p.current) p.target = npc_next_waypoint(&p, mode, true);
    f32 goal[3];
    goal_point(npc, mode, goal);
    const f32 step = travel_step(p);
    if (xz_distance(npc->row->pos, goal) <= step + SHOWN_ARRIVAL) {
      p.current = p.target;
      run_waypoint_script(npc, p.current);
      if (is_npc_at_destination(npc, mode, value)) return end_shown_travel(npc, mode);
      // On to the next waypoint at the next tick (waypoints that lie together are not walked
      // in one tick without end).
      npc_ani_1_frame();
      sleep_tick(npc);
      continue;
    }
    if (stops_for_scene(npc, npc_model_object(npc))) {
      stand_through_scene(npc);
      continue;
    }
    if (!keep_walk_animation(npc)) {
      sleep_tick(npc);
      if (!npc_model_is_ready(npc)) return;
    }
    f32 dir[3];
    const bool along = nav_direction(npc, goal, dir);
    npc_update_current_direction(npc, along ? dir : nullptr);
    npc_ani_1_frame();
    sleep_tick(npc);
  }
}

}  // namespace

f32 npc_heading_reduce(f32 heading) {
  const s32 steps = s32(std::floor(heading * (HEADING_STEPS / TWO_PI)));
  return f32(steps & 0xFFFFF) * (TWO_PI / HEADING_STEPS);
}

f32 npc_steer_heading(f32 heading, f32 wanted, f32 rate) {
  f32 diff = std::remainder(wanted - heading, TWO_PI);  // in [-pi, pi]
  if (diff <= -TWO_PI / 2.0f) diff += TWO_PI;           // (-pi, pi]
  return npc_heading_reduce(heading + diff * rate);
}

f32 npc_turn_rate(const tarvel_npc_struct* npc, f32 distance) {
  f32 rate = (npc->path.run ? NPC_RUN_TURN : NPC_WALK_TURN) * npc->path.speed;
  if (distance >= 0.0f) {
    if (distance <= 1.0f)
      rate *= 4.0f;
    else if (distance <= 2.0f)
      rate *= 2.0f;
  }
  if (get_tarvel_game_mode() == TGM_MEDITATION) rate = 1.0f;
  return rate > 1.0f ? 1.0f : rate;
}

void npc_set_path(tarvel_npc_struct* npc, const npc_waypoint* table, s32 number, s32 rows,
                  s32 start, s32 keep_position) {
  path_data_struct& p = npc->path;
  if (table == p.table &&
      (p.current == start || start == PATH_START_NEAREST || start == PATH_START_DOOR))
    return;
  p.table = table;
  p.path_number = number;
  p.rows = rows;
  p.direction = 1;
  p.speed = 1.0f;
  s32 s = start;
  if (start < rows) {
  } else if (start == PATH_START_FIRST || start == PATH_START_DOOR) {
    s = 0;
  } else if (start == PATH_START_NEAREST) {
    s = 0;
    f32 best = NEAREST_START_D2;
    for (s32 k = 0; table && k < rows; ++k) {
      const f32 dx = table[k].pos[0] - npc->row->pos[0], dz = table[k].pos[2] - npc->row->pos[2];
      const f32 d2 = dx * dx + dz * dz;
      if (d2 < best) {
        best = d2;
        s = k;
      }
    }
  } else {
    s = rows - 1;
  }
  if (s < 0) s = 0;
  if (keep_position) {
    p.current = -1;
    p.target = s;
    p.reached = -1;
    return;
  }
  p.current = p.target = p.reached = s;
  // A shown NPC's object is placed with its row.
  const f32* at = table && s < rows ? table[s].pos : npc->home;
  npc_set_world_pos(npc, at[0], at[1], at[2]);
  if (table && s < rows) run_waypoint_script(npc, s);
}

s32 npc_next_waypoint(path_data_struct* p, u32 mode, bool turn) {
  if (!p->table || p->rows <= 1) return 0;
  const s32 cur = p->current;
  if (p->direction > 0) {
    if (cur + 1 < p->rows) return cur + 1;
    if (looping(mode)) return 0;
    if (turn) p->direction = -1;
    return cur - 1;
  }
  if (cur - 1 >= 0) return cur - 1;
  if (looping(mode)) return p->rows - 1;
  if (turn) p->direction = 1;
  return 1;
}

s32 is_npc_at_destination(tarvel_npc_struct* npc, u32 mode, s32 value) {
  path_data_struct& p = npc->path;
  if (p.current == -1) return 0;
  const s32 next = npc_next_waypoint(&p, mode, true);
  if (next == p.current) return 1;
  if (mode == TRAVEL_WORLD) return 1;
  const bool stop = p.table && p.current < p.rows && (p.table[p.current].flags & WAYPOINT_STOP);
  switch (mode & ~TRAVEL_NO_TURN) {
    case 0: {
      const s32 want = value == TRAVEL_VALUE_LAST    ? p.rows - 1
                       : value == TRAVEL_VALUE_FIRST ? 0
                                                     : value;
      return p.current == want;
    }
    case 1: {
      if (!stop) return 0;
      s32 before = 0;
      for (s32 k = 0; k < p.current; ++k) before += (p.table[k].flags & WAYPOINT_STOP) != 0;
      return before == value;
    }
    case 3: return p.current != p.reached || p.rows == 0;
    case 4: return stop && (p.current != p.reached || p.rows == 0);
    default: return 0;
  }
}

s32 npc_update_pos_on_path(tarvel_npc_struct* npc, u32 mode, s32 value) {
  path_data_struct& p = npc->path;
  if (is_npc_at_destination(npc, mode, value)) {
    arrive(npc);
    return 1;
  }
  if (p.target == p.current) p.target = npc_next_waypoint(&p, mode, true);
  f32 goal[3];
  goal_point(npc, mode, goal);
  const f32 step = travel_step(p);
  f32* pos = npc->row->pos;
  f32 dx = goal[0] - pos[0], dz = goal[2] - pos[2];
  const f32 dist = std::sqrt(dx * dx + dz * dz);
  if (dist > HIDDEN_ARRIVAL + step) {
    f32 dir[3];
    if (!nav_direction(npc, goal, dir)) {
      dir[0] = dx / dist;
      dir[2] = dz / dist;
    }
    pos[0] += dir[0] * step;
    pos[2] += dir[2] * step;
    npc->row->heading = npc_heading_reduce(std::atan2(dir[0], dir[2]));
  } else {
    pos[0] = goal[0];
    pos[2] = goal[2];
    p.current = p.target;
    run_waypoint_script(npc, p.current);
    if (is_npc_at_destination(npc, mode, value)) {
      arrive(npc);
      npc->tile = get_tile_from_position(pos);
      return 1;
    }
  }
  npc->tile = get_tile_from_position(pos);
  return 0;
}

void npc_change_path_speed(tarvel_npc_struct* npc, f32 speed) {
  npc->path.speed = std::trunc(speed);
}

s32 npc_world_trip_step(tarvel_npc_struct* npc, const f32 target[3], s32 run) {
  path_data_struct& p = npc->path;
  for (int i = 0; i < 3; ++i) p.world_target[i] = target[i];
  const f32 dx = target[0] - npc->row->pos[0], dz = target[2] - npc->row->pos[2];
  s32 done = 1;
  if (dx * dx + dz * dz > WORLD_TRIP_MIN_D2) {
    p.current = -1;
    p.target = 0;
    p.reached = -1;
    p.rows = 1;
    p.run = run >= 2 ? 1 : run;
    p.mode = TRAVEL_WORLD;
    done = npc_update_pos_on_path(npc, TRAVEL_WORLD, 0);
  }
  p.path_number = PATH_WORLD_TRIP;
  return done;
}

void npc_update_current_direction(tarvel_npc_struct* npc, const f32* direction) {
  rvobj* obj = npc_model_object(npc);
  if (!obj) return;
  f32 wanted, distance = -1.0f;
  if (direction) {
    wanted = std::atan2(direction[0], direction[2]);
  } else {
    f32 goal[3];
    goal_point(npc, npc->path.mode, goal);
    const f32 dx = goal[0] - obj->pos.x, dz = goal[2] - obj->pos.z;
    distance = std::sqrt(dx * dx + dz * dz);
    wanted = std::atan2(dx, dz);
  }
  RVVECTOR ang = obj->ang;
  ang.y = npc_steer_heading(ang.y, wanted, npc_turn_rate(npc, distance));
  obj_set_ang(obj, &ang);
}

// Shown, the walk runs in the NPC's process; hidden, one step a manager frame, the command parked
// until the NPC arrives.
void npc_travel_path(u32 mode, s32 value, s32 run) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  path_data_struct& p = npc->path;
  p.run = run >= 2 ? 1 : run;
  p.mode = mode;
  if (!npc_in_manager()) {
    travel_in_process(npc, mode, value);
    return;
  }
  if (npc_update_pos_on_path(npc, mode, value)) {
    npc->wait_counter = 0.0f;
    p.anim_override = 0;
  } else {
    npc_manager_wait_forever(NPC_WAIT_NEVER);
  }
}

void npc_travel_path_anim_override(u32 mode, s32 value, s32 anim, s32 run) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc) return;
  npc->path.anim_override = 1;
  npc->path.override_anim = anim;
  npc_travel_path(mode, value, run);
}

// In the manager the command runs again each frame from its start, so the trip ends for a hidden
// NPC once it is within the square root of 2 of the target.
void npc_travel_to_world_position(const f32 position[3], s32 run) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !position) return;
  if (npc_in_manager()) {
    if (npc_world_trip_step(npc, position, run))
      npc->wait_counter = 0.0f;
    else
      npc_manager_wait_forever(NPC_WAIT_NEVER);
    return;
  }
  path_data_struct& p = npc->path;
  for (int i = 0; i < 3; ++i) p.world_target[i] = position[i];
  const f32 dx = position[0] - npc->row->pos[0], dz = position[2] - npc->row->pos[2];
  if (dx * dx + dz * dz > WORLD_TRIP_MIN_D2) {
    p.current = -1;
    p.target = 0;
    p.reached = -1;
    p.rows = 1;
    npc_travel_path(TRAVEL_WORLD, 0, run);
  }
  p.path_number = PATH_WORLD_TRIP;
}
