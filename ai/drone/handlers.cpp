// handlers.cpp -- the handlers of the nine AI states: each tries the actions that suit its state in
// a fixed order and stops at the first that starts something. The attack decision, pushes, style
// changes, throws, movements and the actions themselves are ai_services entries.

#include "ai/drone/drone.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/mtrand2.h"

namespace {

#define AI(entry) SERVICE(ai_services, entry)

// Squared distances: the ducker's and the knockdown's reach, and the long range.
constexpr f32 NEAR_SQ = 2.810317277908325f;
constexpr f32 LONG_RANGE_SQ = 14.6f;

bool chance(u32 percent) { return randu0(100) < percent; }

const rvpdata_plyr* him(const DroneAI* ai) {
  return ai->fighter ? ai->fighter->his_pdata : nullptr;
}
s32 his_state(const DroneAI* ai) { return him(ai) ? him(ai)->state : 0; }

// A boss's special move at range: the character's category by distance (none up close), started
// with the chance given when it has rows.
bool range_attack(DroneAI* ai, u32 percent) {
  const s32 category = ai->distance_sq > LONG_RANGE_SQ          ? AI_CAT_LONG_RANGE
                       : ai->distance_sq > DRONE_CLOSE_RANGE_SQ ? AI_CAT_MID_RANGE
                                                                : -1;
  const character_record* ch = ai->fighter ? ai->fighter->char_record : nullptr;
  if (category < 0 || !ch || ch->ai[category].rows <= 0 || !chance(percent)) return false;
  drone_ai_start_action(ai, AI(drone_ai_perform_range_attack));
  return true;
}

}  // namespace

s32 drone_ai_start_action(DroneAI* ai, rvproc_entry* action) {
  if (rvproc* process = get_player_proc(plyr_obj)) xfer_proc(process, action);
  ai->busy = 1;
  return 1;
}

f32 drone_ai_passive() {
  DroneAI* ai = my_drone_ai();
  AI(drone_ai_check_for_passive_movement)(ai);
  return 0.0f;
}

f32 drone_ai_attack() {
  DroneAI* ai = my_drone_ai();
  if (AI(drone_ai_check_change_style)(ai) || AI(drone_ai_check_for_extreme_throw)(ai) ||
      AI(drone_ai_check_attack)(ai, 0, 0) || AI(drone_ai_check_for_throw)(ai) ||
      AI(drone_ai_check_for_aggressive_movement)(ai))
    return 0.0f;
  AI(drone_ai_check_attack)(ai, 0, 0);
  return 0.0f;
}

f32 drone_ai_defend() {
  DroneAI* ai = my_drone_ai();
  // Six times in ten an attack is tried instead of the push, and the push is then skipped.
  const bool started =
      chance(60) ? AI(drone_ai_check_attack)(ai, 0, 0) != 0 : AI(drone_ai_check_push)(ai) != 0;
  if (started || AI(drone_ai_check_for_extreme_throw)(ai)) return 0.0f;
  AI(drone_ai_check_for_defend_movement)(ai);
  return 0.0f;
}

f32 drone_ai_evade() {
  DroneAI* ai = my_drone_ai();
  if (AI(drone_ai_check_for_evade_attack)(ai) || AI(drone_ai_check_for_evade_movement)(ai) ||
      AI(drone_ai_check_for_extreme_throw)(ai))
    return 0.0f;
  AI(drone_ai_check_for_throw)(ai);
  return 0.0f;
}

f32 drone_ai_mass_attack() {
  DroneAI* ai = my_drone_ai();
  drone_ai_should_passive_state_switch(ai);
  if (ai->passive_phase == 1) {
    if (!AI(drone_ai_check_for_big_boss_passive_movement)(ai)) range_attack(ai, 2);
    return 0.0f;
  }
  const s32 O = ai->option_difficulty;
  const bool attack = O == 4 || chance(O == 0 ? 55 : 75);
  if (attack && AI(drone_ai_check_attack)(ai, 0, 0)) return 0.0f;
  if (chance(O == 0 ? 70 : 90) && AI(drone_ai_check_for_aggressive_throw)(ai)) return 0.0f;
  if (range_attack(ai, 5)) return 0.0f;
  AI(drone_ai_check_for_big_boss_aggressive_movement)(ai);
  return 0.0f;
}

f32 drone_ai_berserk() {
  DroneAI* ai = my_drone_ai();
  if (AI(drone_ai_check_for_berserker_movement)(ai) || AI(drone_ai_check_for_extreme_throw)(ai) ||
      AI(drone_ai_check_for_throw)(ai) || (chance(50) && AI(drone_ai_check_push)(ai)))
    return 0.0f;
  AI(drone_ai_check_attack)(ai, 1, 0);
  return 0.0f;
}

f32 drone_ai_dodge_attack() {
  DroneAI* ai = my_drone_ai();
  if (AI(drone_ai_check_change_style)(ai) ||
      (randu0(8) == 0 && AI(drone_ai_check_attack)(ai, 1, 0)) ||
      AI(drone_ai_check_for_extreme_throw)(ai))
    return 0.0f;
  AI(drone_ai_check_for_dodge_movement)(ai);
  return 0.0f;
}

f32 drone_ai_knockdown() {
  DroneAI* ai = my_drone_ai();
  if (AI(drone_ai_check_for_knockdown_movement)(ai)) return 0.0f;
  // Nothing while he ducks or stands beyond close range, and mostly nothing beyond the near reach.
  if ((his_state(ai) & STATE_CROUCHING) || ai->distance_sq > DRONE_CLOSE_RANGE_SQ ||
      (ai->distance_sq > NEAR_SQ && chance(90)))
    return 0.0f;
  if ((chance(50) && AI(drone_ai_check_push)(ai)) || AI(drone_ai_check_for_extreme_throw)(ai) ||
      AI(drone_ai_check_for_throw)(ai))
    return 0.0f;
  drone_ai_start_action(ai, AI(drone_ai_perform_knockdown));
  return 0.0f;
}

f32 drone_ai_ducker() {
  DroneAI* ai = my_drone_ai();
  const rvpdata_plyr* his = him(ai);
  // Up close to an attack that need not be blocked high, a low attack from the crouch.
  if (ai->distance_sq < NEAR_SQ && his && (his->state & STATE_ATTACKING) &&
      his->block_requirement == 0 && chance(70)) {
    rvpdata_plyr* me = ai->fighter;
    if (me && ((me->state & STATE_CROUCHING) || chance(10))) {
      const drone_move_entry* move =
          get_random_fightstyle_attack(me->active_moveset, AI_CAT_LOW, 0);
      if (is_low_attack_entry(me->active_moveset, move)) {
        ai->chosen_move = move;
        ai->chosen_move_source = 2;
        drone_ai_start_action(ai, AI(drone_ai_perform_script_attack));
      }
    }
    return 0.0f;
  }
  if (AI(drone_ai_check_change_style)(ai) || AI(drone_ai_check_for_ducker_movement)(ai) ||
      (chance(20) && AI(drone_ai_check_attack)(ai, 0, 0)))
    return 0.0f;
  if (randu0(1000) < 65) AI(drone_ai_check_for_throw)(ai);
  return 0.0f;
}

drone_ai_state_handler* const g_DroneAIJumpTable[DRONE_STATE_COUNT] = {
    drone_ai_passive,      drone_ai_attack,      drone_ai_defend,
    drone_ai_evade,        drone_ai_mass_attack, drone_ai_berserk,
    drone_ai_dodge_attack, drone_ai_knockdown,   drone_ai_ducker,
};

void cleanup_drone_ai() {
  DroneAI cleared{};
  cleared.cmd_character = -1;
  g_DroneAI1 = cleared;
  g_DroneAI2 = cleared;
}
