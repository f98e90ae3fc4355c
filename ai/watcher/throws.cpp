// throws.cpp -- the computer opponent's throws (the plain one, the one against a long guard and
// the aggressive one), the evade state's attack and the side-step with its counter roll.

#include "ai/watcher/watcher.h"
#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"

namespace {

// Decides whether the computer fighter throws, attacks out of an evade or side-steps, and starts
// what it picks. Each throw test checks the distance, the opponent's state and the length of his
// guard, then looks for a throw and runs it as a scripted attack, tagged 1 for a character row or
// 2 for a style move. A result of 0 means that nothing was started.
constexpr f32 THROW_RANGE_SQ = 3.1252584f;             // 1.7678 squared
constexpr f32 AGGRESSIVE_THROW_RANGE_SQ = 4.2958374f;  // 2.0726 squared
constexpr s32 CAT_THROW = 11;
constexpr s32 STATE_DUCKING = 0x101, STATE_UNTHROWABLE = 0x302, STATE_DUCK_BLOCK_A = 0x900,
              STATE_DUCK_BLOCK_B = 0x901;
// Tested as a bit, so 0x402 matches as well, while the states above must match exactly.
constexpr s32 STATE_KNOCKED_DOWN_BIT = 0x400;

const rvpdata_plyr* him() { return plyr_pdata->his_pdata; }
s32 roll100() { return s32(randu0(100)); }
bool no_throws() { return (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_THROWS) != 0; }

// The states a throw never takes: ducking, the duck blocks and one more.
bool unthrowable_state(s32 state) {
  return state == STATE_DUCKING || state == STATE_UNTHROWABLE || state == STATE_DUCK_BLOCK_A ||
         state == STATE_DUCK_BLOCK_B;
}

// He can be thrown by the plain and the extreme throw.
bool throwable() {
  const rvpdata_plyr* h = him();
  if (!h || no_throws() || is_he_airborn() || is_he_duck_blocking()) return false;
  if (unthrowable_state(h->state) || h->attack_phase == ATTACK_PHASE_OVER) return false;
  return (h->state & STATE_KNOCKED_DOWN_BIT) == 0;
}

// A throw from the character's rows or the style, run as a scripted attack; 0 when none.
s32 throw_now(DroneAI* ai) {
  s32 from_character = 0;
  const drone_move_entry* m = drone_ai_choose_move_from_category(CAT_THROW, 75, &from_character);
  if (!m) return 0;
  return drone_ai_scripted_attack_with(ai, m, from_character ? 1 : 2);
}

}  // namespace

s32 drone_ai_check_for_throw(DroneAI* ai) {
  if (ai->distance_sq > THROW_RANGE_SQ) return 0;
  const s32 held = skill_value(ST_MIN_BLOCK_HELD_TIME, ai->skill);
  // Only three in ten calls get past this line, even against a long guard.
  if (!throwable() || ai->option_difficulty == 0 || roll100() < 70) return 0;
  // A long guard needs no second roll. With a likelihood of 20, a short one leads to a throw try
  // in 6 % of calls.
  if (!(ai->his_block_ticks > held || roll100() < skill_value(ST_LIKELIHOOD_TO_THROW, ai->skill)))
    return 0;
  return throw_now(ai);
}

s32 drone_ai_check_for_extreme_throw(DroneAI* ai) {
  if (ai->distance_sq > THROW_RANGE_SQ) return 0;
  // No dice or difficulty here: a guard held past the extreme limit is enough.
  if (!throwable() ||
      !(ai->his_block_ticks > skill_value(ST_MIN_EXTREME_BLOCK_HELD_TIME, ai->skill)))
    return 0;
  return throw_now(ai);
}

s32 drone_ai_check_for_aggressive_throw(DroneAI* ai) {
  if (ai->distance_sq > AGGRESSIVE_THROW_RANGE_SQ) return 0;
  if (roll100() < 70) return 0;
  const s32 held = skill_value(ST_MIN_BLOCK_HELD_TIME, ai->skill);
  if (ai->option_difficulty == 0) return 0;
  const rvpdata_plyr* h = him();
  // A test of its own, apart from throwable(): it also waits for no_attack_until and does not look
  // at the knocked-down bit.
  const bool throwable =
      h && !no_throws() && tick_not_later(plyr_pdata->no_attack_until, game_tick_ctr) &&
      !is_he_airborn() && !unthrowable_state(h->state) && h->attack_phase != ATTACK_PHASE_OVER;
  if (!throwable) return 0;
  // With a likelihood of 25, a long guard passes 85 % of the time: 80 %, plus a quarter of the
  // rest.
  if (!((roll100() < 80 && ai->his_block_ticks > held) ||
        roll100() < skill_value(ST_LIKELIHOOD_TO_AGGRESSIVE_THROW, ai->skill)))
    return 0;
  s32 source = 2;
  const drone_move_entry* m =
      get_random_fightstyle_attack(plyr_pdata->active_moveset, CAT_THROW, 0);
  // The style comes first here and the character's row is the fallback; source must change with
  // it.
  if (!m) {
    m = drone_ai_character_row(CAT_THROW);
    source = 1;
  }
  if (!m) return 0;
  return drone_ai_scripted_attack_with(ai, m, source);
}

s32 drone_ai_check_for_evade_attack(DroneAI* ai) {
  if (ai->distance_sq >= DRONE_CLOSE_RANGE_SQ) {
    if (randu0(2) != 0 && drone_ai_check_attack(ai, 0, 0) == 1) return 1;
    return 0;
  }
  // Without room behind him he starts nothing.
  if (drone_ai_clearance_behind() <= DRONE_ROOM_BEHIND) return 0;
  if (randu0(3) == 0) return drone_ai_check_for_side_step_counter_attack(ai);
  if (drone_ai_should_evade_attack(ai) != 1) return 0;
  ai->attack_category = 0;
  return drone_ai_start_action(ai, drone_ai_perform_attack);
}

s32 drone_ai_check_for_side_step_counter_attack(DroneAI* ai) {
  drone_ai_start_action(ai, side_step_to_center_attack_with_jexit);
  // The request follows the start of the side-step; without it he only steps.
  if (drone_ai_counter_roll(ai) && drone_ai_he_is_turned_away()) ai->counter_request = 1;
  return 1;
}
