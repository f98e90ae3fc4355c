// watcher.cpp -- the computer opponent's tick: its steps in order, the first that acts ending the
// tick (1.0), the reactions that look for an opening while the fighter is free to react, and the
// next AI state with its handler at the end.

#include "ai/watcher/watcher.h"

#include <algorithm>

#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"

// Decides once per tick what a computer fighter does, by running an ordered list of checks that
// share the DroneAI record. Early checks drop ticks in which it cannot act, then come the
// defences, which may interrupt a running action, then scripted commands and requests. Only a
// ready fighter that is not busy gets to the opportunity reactions and, last, to the handler of
// its AI state. A reaction usually works by storing a victim handler that later ticks call. The
// install function puts these functions into the service tables through which other modules reach
// them, so it must run before those are used.
SERVICE_TABLE_DEFINE(watcher_services, WATCHER_SERVICES, ai_watcher);

namespace {

constexpr f32 ACTED = 1.0f;
constexpr s32 REACTION_DELAYED_SECONDARY = 0x201;
constexpr s32 STATE_SPEARED = 0x4204, STATE_SLIPPING = 0x4207, STATE_FROZEN_ALT = 0x202,
              STATE_FROZEN_ANOTHER = 0x421A;
constexpr s32 SECONDARY_SPECIAL_COMING = 0x100;
constexpr s32 CHAR_SPEARING = 0, CHAR_SLIP_A = 8, CHAR_SLIP_B = 10;
constexpr f32 DUCK_COUNTER_RANGE_SQ = 9.733333587646484f;
constexpr f32 PRESSURE_LIFE_LEAD = 0.55f, PRESSURE_LIFE = 0.65f, DESPERATE_LIFE = 0.25f;

bool ready() { return drone_ai_fighter_ready(plyr_pdata) != 0; }
bool grounded_ready() { return ready() && !am_i_airborn(); }

// A victim handler takes over the next ticks: found (may_react cleared) when it exists.
bool hand_to(DroneAI* ai, drone_victim_handler* handler) {
  // A missing handler gives false, so callers that join this with && simply go on to their next
  // test.
  if (!handler) return false;
  ai->victim_handler = handler;
  // The handler is only stored here and first called on a later tick; with may_react at 0 the
  // reaction chain stays out of its way.
  ai->may_react = 0;
  return true;
}

// Step 25.3: a ducking opponent, answered once he has ducked long enough for the skill.
bool ducking_opponent(DroneAI* ai, const rvpdata_plyr* him) {
  if (!grounded_ready()) return false;
  if (!(him->state & STATE_CROUCHING)) {
    // 0 stands for "not ducking", so the next duck starts its own clock.
    ai->his_duck_start_tick = 0;
    return false;
  }
  const u32 now = u32(game_tick_ctr);
  if (ai->his_duck_start_tick == 0) ai->his_duck_start_tick = now;
  const u32 ducked = now - ai->his_duck_start_tick;
  s32 p = skill_value(ST_LIKELIHOOD_OF_DUCK_COUNTER, ai->skill);
  // Too short a duck rules the answer out and too long a one forces it. With limits of 20 and 90
  // and a likelihood of 40, 10 ticks give 0, 50 give 40 and 100 give 100.
  if (ducked < u32(skill_value(ST_LIKELIHOOD_OF_MIN_OPP_DUCKING_IN_TICKS, ai->skill))) p = 0;
  if (ducked > u32(skill_value(ST_LIKELIHOOD_OF_MAX_OPP_DUCKING_IN_TICKS, ai->skill))) p = 100;
  // The roll is repeated each tick he stays down. A failed one leaves the start tick alone, so the
  // duck keeps ageing toward the forced answer.
  if (!(s32(randu0(100)) < p && ai->distance_sq < DUCK_COUNTER_RANGE_SQ)) return false;
  ai->his_duck_start_tick = 0;
  return hand_to(ai, drone_ai_victim_ducking);
}

// Step 25: the reactions while the fighter may react. 1 acted (the tick ends), 0 go on to the
// next state, -1 the tick ends with nothing done (the round is not live).
s32 reaction_chain(DroneAI* ai) {
  rvpdata_plyr* me = plyr_pdata;
  const rvpdata_plyr* him = me->his_pdata;
  // Asked before the live-round test, so a dizzy opponent is answered even when the round is not
  // live.
  if (ready() && him->state == STATE_DIZZY && hand_to(ai, drone_ai_victim_dizzy)) return 1;
  if (!drone_round_live()) return -1;
  if (ducking_opponent(ai, him)) return 1;
  if (grounded_ready()) {
    // The watcher has already taken 1 off this tick. Starting from 2, it comes here as 1, drops to
    // 0 and still hands over; starting from 1, it comes as 0, goes negative and is reset.
    ai->avoid_area_ticks -= 1.0f;
    if (ai->avoid_area_ticks < 0.0f)
      ai->avoid_area_ticks = 0.0f;
    else if (hand_to(ai, drone_ai_victim_avoid))
      return 1;
  }
  if (ready() &&
      (him->state == STATE_FROZEN || him->state == STATE_FROZEN_ALT ||
       him->state == STATE_FROZEN_ANOTHER) &&
      hand_to(ai, drone_ai_victim_frozen))
    return 1;
  // The order is a priority: the first watcher that acts keeps the later ones from being called.
  if (drone_ai_attacker_reacting_watcher() || drone_ai_attacker_defenseless_watcher() ||
      drone_ai_attacker_not_facing_watcher() || drone_ai_push_watcher(ai))
    return 1;
  // Under pressure a strong opponent thinks again at once, now and then.
  const bool pressed = (ai->life_lead <= PRESSURE_LIFE_LEAD && ai->my_life < PRESSURE_LIFE) ||
                       ai->my_life < DESPERATE_LIFE;
  // This does not end the tick. It only makes the next decision due now, so the state choice at
  // the end of the watcher can act on it if nothing below does.
  if (me->pending_damage != 0 && ai->skill > 3 &&
      (ai->ai_state == DRONE_PASSIVE || ai->ai_state == DRONE_DEFEND ||
       ai->ai_state == DRONE_EVADE) &&
      pressed && randu0(100) < 30)
    ai->next_decision_tick = u32(rv_exec_tick());
  if (drone_ai_taunt_watcher(ai) || drone_ai_charge_up_watcher(ai) ||
      drone_ai_opponent_inair_watcher())
    return 1;
  const s32 character = me->character;
  if (character == CHAR_SPEARING && grounded_ready() && him->state == STATE_SPEARED &&
      hand_to(ai, drone_ai_victim_speared))
    return 1;
  if ((character == CHAR_SPEARING || character == CHAR_SLIP_A || character == CHAR_SLIP_B) &&
      grounded_ready() && him->state == STATE_SLIPPING &&
      hand_to(ai, drone_ai_victim_slipping_on_vomit))
    return 1;
  // Its result is passed on as the chain's own, so 0 leads to the normal state choice.
  return drone_ai_beating_the_snot_out_of_him_watcher();
}

}  // namespace

f32 drone_ai_watcher() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !me->his_pdata) return ACTED;
  DroneAI* ai = my_drone_ai();
  // This comes before the record is changed, since after a swap the fighter is no longer the
  // computer's to drive.
  if (drone_ai_check_control_swap(ai)) return 0.0f;
  ai->avoid_area_ticks = std::max(0.0f, ai->avoid_area_ticks - 1.0f);
  if (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) {
    drone_ai_reset_ai_cmd(ai);
    return ACTED;
  }
  if (me->flags & PLYR_HELD_BY_HAZARD) return ACTED;
  const rvproc* process = get_player_proc(plyr_obj);
  if (process && process->entry.get() == p_idle) return ACTED;

  // The checks below, starting with my_life, read what this pass refreshes, so it must precede
  // them.
  drone_ai_watcher_calculate_data();
  if (drone_ai_is_dizzy_watcher()) return ACTED;
  if (ai->my_life == 0.0f) return ACTED;
  // The countdown runs only while this reaction kind is set: from 3, the secondary state is set on
  // the third tick. It does not end the tick and comes before the attack lock, so the lock cannot
  // delay it.
  if (ai->reaction_kind == REACTION_DELAYED_SECONDARY && --ai->reaction_countdown == 0) {
    set_my_secondary_state(ai->reaction_secondary_state);
    ai->reaction_armed = 0;
  }
  if (!tick_not_later(me->no_attack_until, game_tick_ctr) || me->hold ||
      (me->state & STATE_IN_MOVE))
    return ACTED;

  rvpdata_plyr* him = me->his_pdata;
  // Both marks last only as long as his attack.
  if (!(him->state & STATE_ATTACKING)) ai->evading = ai->block_extended = 0;
  // A boss takes the ordinary blocking path even against a special move.
  if ((him->secondary_state & SECONDARY_SPECIAL_COMING) && !is_big_boss(me)) {
    if (SERVICE(watcher_services, drone_ai_check_for_special_move_reaction)(ai)) return ACTED;
  } else {
    ai->reaction_armed = 0;
    if (SERVICE(watcher_services, drone_ai_check_for_normal_blocking)(ai)) return ACTED;
  }
  // These checks come before the ready and busy tests, so they also run while an action is under
  // way.
  if (drone_ai_reversal_watcher()) return ACTED;
  if (drone_ai_check_external_request_breakouts(ai)) return ACTED;
  if (drone_ai_handle_arena_collisions(ai)) return ACTED;
  if (drone_ai_process_background_states(ai)) return ACTED;

  if (ai->cmd_row) {
    // The wait shrinks by game_speed: at speed 1, a wait of 2 holds this tick and plays the word
    // on the next. When the word does not act, the tick goes on to the normal decisions.
    ai->cmd_wait -= game_speed;
    if (ai->cmd_wait > 0.0f) return ACTED;
    ai->cmd_wait = 0.0f;
    if (drone_ai_process_scripted_cmd()) return ACTED;
  }
  if (!ready()) return ACTED;
  // The counter comparison skips a throw already noted as answered.
  if (ai->may_react && !am_i_airborn() && him->state == STATE_STEP_THROW &&
      him->attack_info[ATTACK_INFO_COUNTER] != me->ai_words[AI_WORD_BLOCKED_ATTACK]) {
    ai->victim_handler = drone_ai_victim_throw_attempt;
    ai->may_react = 0;
    // Cleared so that the test just below lets this tick through to the handler stored above.
    ai->busy = 0;
  }
  if (ai->busy) return ACTED;
  if (drone_ai_check_external_requests(ai)) return ACTED;
  ai->avoid_danger_acknowledged = ai->avoid_danger_request = 0;
  if (drone_ai_check_evade_arena(ai)) return ACTED;
  if (drone_ai_check_obstacles(ai)) return ACTED;
  // A handler that returns 0 lets the tick go on, and it stays stored unless something replaces or
  // clears it.
  if (ai->victim_handler && ai->victim_handler(ai)) return ACTED;
  if (ai->may_react) {
    const s32 reacted = reaction_chain(ai);
    // Only an actual reaction uses up may_react; on -1 the tick ends but the chain is tried again
    // next time.
    if (reacted == 1) ai->may_react = 0;
    if (reacted != 0) return ACTED;
  }
  // The override comes after the choice, so it has the last word. The state is used directly as an
  // index, so it must have an entry in the table.
  drone_ai_check_next_AIState(ai);
  drone_ai_override_state(ai);
  g_DroneAIJumpTable[ai->ai_state]();
  return ACTED;
}

void ai_watcher_install() {
  // The wrapper ignores its argument and drops the result: the watcher finds its fighter through
  // the current-fighter globals, which the caller must have set.
  fighter_services.drone_ai_watcher = [](rvpdata_plyr*) { drone_ai_watcher(); };
  states_services.drone_ai_check_button_press = drone_ai_check_button_press;
  states_services.drone_ai_check_button_direction = drone_ai_check_button_direction;
  cmd_combat_services.drone_ai_check_switching_to = drone_ai_check_switching_to;
  hits_services.drone_ai_check_block_at_reactions = drone_ai_check_block_at_reactions;
  reactions_services.change_drone_style = [](s32 style) {
    drone_ai_force_change_style(my_drone_ai(), style);
  };
  // What the state handlers start.
  ai_services.drone_ai_check_attack = drone_ai_check_attack;
  ai_services.drone_ai_check_change_style = drone_ai_check_change_style;
  ai_services.drone_ai_check_push = drone_ai_check_push;
  ai_services.drone_ai_perform_script_attack = drone_ai_perform_script_attack;
  ai_services.drone_ai_perform_combo_attack = drone_ai_perform_combo_attack;
  ai_services.drone_ai_perform_range_attack = drone_ai_perform_range_attack;
  ai_services.drone_ai_perform_taunt = drone_ai_perform_taunt;
  ai_services.drone_ai_perform_knockdown = drone_ai_perform_knockdown;
  // Where the state handlers move when they have not attacked.
  ai_services.drone_ai_check_for_aggressive_movement = drone_ai_check_for_aggressive_movement;
  ai_services.drone_ai_check_for_big_boss_aggressive_movement =
      drone_ai_check_for_big_boss_aggressive_movement;
  ai_services.drone_ai_check_for_big_boss_passive_movement =
      drone_ai_check_for_big_boss_passive_movement;
  ai_services.drone_ai_check_for_passive_movement = drone_ai_check_for_passive_movement;
  ai_services.drone_ai_check_for_defend_movement = drone_ai_check_for_defend_movement;
  ai_services.drone_ai_check_for_evade_movement = drone_ai_check_for_evade_movement;
  ai_services.drone_ai_check_for_berserker_movement = drone_ai_check_for_berserker_movement;
  ai_services.drone_ai_check_for_knockdown_movement = drone_ai_check_for_berserker_movement;
  ai_services.drone_ai_check_for_dodge_movement = drone_ai_check_for_dodge_movement;
  ai_services.drone_ai_check_for_ducker_movement = drone_ai_check_for_ducker_movement;
  // The throws and the evade state's attack.
  ai_services.drone_ai_check_for_throw = drone_ai_check_for_throw;
  ai_services.drone_ai_check_for_extreme_throw = drone_ai_check_for_extreme_throw;
  ai_services.drone_ai_check_for_aggressive_throw = drone_ai_check_for_aggressive_throw;
  ai_services.drone_ai_check_for_evade_attack = drone_ai_check_for_evade_attack;
  // The defence: the watcher's two decisions, and the block loop's and get-ups' questions.
  watcher_services.drone_ai_check_for_special_move_reaction =
      drone_ai_check_for_special_move_reaction;
  watcher_services.drone_ai_check_for_normal_blocking = drone_ai_check_for_normal_blocking;
  watcher_services.drone_ai_perform_push = drone_ai_perform_push;
  hits_services.drone_ai_check_next_block_state = drone_ai_check_next_block_state;
  hits_services.drone_blocking_done = drone_blocking_done;
  stance_services.drone_ai_should_roll = drone_ai_should_roll;
  // One character's move-script questions.
  script_command_bind(677, "_drone_ai_should_pallux_ground_slam",
                      [] { set_r0(drone_ai_should_pallux_ground_slam()); });
  // A bound command returns nothing itself, so the answer goes to the script through r0.
  script_command_bind(678, "_drone_ai_should_pallux_fly_kick",
                      [] { set_r0(drone_ai_should_pallux_fly_kick()); });
}
