// edges.cpp -- the two situations the watcher tests before the state handlers: an obstacle
// between the fighters (attacked when breakable, passed by a side-step otherwise) and a fighter
// that keeps running into the arena's edge (its walk broken off and a side-step out).

#include <cmath>

#include "ai/watcher/watcher.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"

namespace {

constexpr f32 NO_CENTRE_SQ = 10000.0f;
constexpr f32 TOWARD_HIM = 0.86f;  // about 30.7 degrees off the line to him
constexpr s32 OBSTACLE_IGNORED = 3, OBSTACLE_BREAKABLE = 5;
constexpr s32 EDGE_WINDOW_LIMIT = 24;  // contact ticks of the last 32 beyond which it evades
constexpr s32 STATE_WALKING_BIT = 0x2000;
constexpr u8 RVOBJ_AT_ARENA_EDGE = 0x10;  // extra flags: held at the arena's boundary
constexpr u32 HISTORY_TOP = 0x80000000u;

// The unit ground vector from `from` toward (x, z); false when they coincide.
bool unit_toward(const RVVECTOR& from, f32 x, f32 z, f32* ux, f32* uz) {
  const f32 dx = x - from.x, dz = z - from.z;
  const f32 length = sqrtf(dx * dx + dz * dz);
  if (length <= 0.0f) return false;
  *ux = dx / length;
  *uz = dz / length;
  return true;
}

// 1 when the collision object's centre lies between us toward him and an action was started; 0
// to go on with the next.
s32 answer_object(DroneAI* ai, rvptr* node, s32 type) {
  RVVECTOR c{};
  const bool centred = get_shape_center_for_collision_obstacle(node, &c) != 0;
  const RVVECTOR& my = plyr_obj->pos;
  const f32 d2 = centred ? (c.x - my.x) * (c.x - my.x) + (c.z - my.z) * (c.z - my.z) : NO_CENTRE_SQ;
  if (d2 > DRONE_CLOSE_RANGE_SQ || !(ai->distance_sq > d2)) return 0;
  f32 ox, oz, hx, hz;
  if (!unit_toward(my, c.x, c.z, &ox, &oz) || !his_obj ||
      !unit_toward(my, his_obj->pos.x, his_obj->pos.z, &hx, &hz))
    return 0;
  if (!(ox * hx + oz * hz > TOWARD_HIM)) return 0;
  if (type == OBSTACLE_IGNORED) return 0;
  if (type == OBSTACLE_BREAKABLE) {
    ai->obstacle_x = c.x;
    ai->obstacle_z = c.z;
    return drone_ai_start_action(ai, drone_ai_attack_obstacle_now);
  }
  return drone_ai_start_action(ai, side_step_to_center_with_jexit);
}

// Walks a list, unlinking and freeing the nodes whose objects have died, and calls `visit` on
// each live node until it answers 1.
template <class Visit>
s32 walk_pruning(rvlist* list, Visit visit) {
  rvptr* node = list->get();
  while (node) {
    rvptr* next = node->next.get();
    if (!rvptr_is_live(node))
      destroy_rvptr(node);
    else if (visit(node))
      return 1;
    node = next;
  }
  return 0;
}

}  // namespace

s32 drone_ai_check_obstacles(DroneAI* ai) {
  if (!plyr_obj || !plyr_pdata || !plyr_pdata->his_pdata) return 0;
  return walk_pruning(&constrain_info.obstacles, [ai](rvptr* node) -> s32 {
    obstacle* o = reinterpret_cast<obstacle*>(node->target.get());
    if (o->flags & OBSTACLE_DISABLED) return 0;
    const s32 type = o->type;
    return walk_pruning(&o->objects,
                        [ai, type](rvptr* object) { return answer_object(ai, object, type); });
  });
}

s32 drone_ai_handle_arena_collisions(DroneAI* ai) {
  if (ai->arena_evade_state != 0) return 0;
  if (ai->ai_state != DRONE_PASSIVE && ai->ai_state != DRONE_ATTACK &&
      ai->ai_state != DRONE_DEFEND && ai->ai_state != DRONE_BERSERK) {
    ai->arena_collision_state = ai->arena_collision_data = 0;
    return 0;
  }
  u32 history = u32(ai->arena_collision_state);
  if (history & HISTORY_TOP) ai->arena_collision_data -= 1;
  history <<= 1;
  const rvobj* obj = plyr_obj;
  const bool walking = (plyr_pdata->state & STATE_WALKING_BIT) != 0;
  if (obj &&
      ((obj->extra & RVOBJ_AT_ARENA_EDGE) || ((obj->behaviour & RVOBJ_WALL_TOUCH) && walking))) {
    ai->arena_collision_data += 1;
    history |= 1u;
  }
  ai->arena_collision_state = s32(history);
  if (ai->arena_collision_data <= EDGE_WINDOW_LIMIT) return 0;
  ai->arena_collision_state = ai->arena_collision_data = 0;
  ai->arena_evade_state = 1;
  if (walking) return drone_ai_start_action(ai, j_exit);
  return 0;
}

s32 drone_ai_check_evade_arena(DroneAI* ai) {
  if (ai->arena_evade_state == 1) {
    ai->arena_evade_state = 2;
    return drone_ai_start_action(ai, side_step_to_center_with_jexit);
  }
  if (ai->arena_evade_state == 2) ai->arena_evade_state = 0;
  return 0;
}
