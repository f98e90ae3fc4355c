// install.cpp -- the mission's entries in the tables of the fight runtime and combat, and the
// defaults of the calls its sources share.

#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "adventure/tarvel/tarvel.h"
#include "ai/drone/drone.h"
#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/specials/specials.h"
#include "finishers/moves/moves.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"

// Connects the mission to the modules that call it. Those modules reach it through service tables
// of function pointers, which mission_install fills, so it has to run before a mission fight uses
// them. In the other direction, mission_fight and mission_script_query are the pointers through
// which the mission's own sources reach the fight and the script. The region set-up step is
// chained rather than replaced: the portal step is handled here and the others go on to the
// handler installed before.
s32 text_window_state = 0;
rvpdata_anim* current_anim_pdata = nullptr;

namespace {

// Any number other than 0 selects the second player's process.
bool become_fighter(s32 player) { return player == 0 ? become_plyr1_proc() : become_plyr2_proc(); }

// Expects player 0 or 1, since the opponent is found as 1 - player. Answers 0 when either fighter
// has no object.
s32 right_of_other(s32 player) {
  rvobj* me = get_plyr_obj_plyr_num(player);
  rvobj* other = get_plyr_obj_plyr_num(1 - player);
  return me && other ? is_a_to_the_right_of_b(me, other) : 0;
}

// A function of the mission script run at once for its answer (its result register); such a
// function only answers and never sleeps. 0 without a script or a function.
s32 run_for_answer(s32 fn) {
  const mission_state_t* m = current_mission();
  // Script functions are numbered from 1, so 0 or less means that none was set.
  if (!m || !m->script || fn < 1) return 0;
  return s32(cmdscript_call(m->script, fn));
}

// The region set-up's step that the portals own; the others go to the steps installed before.
void (*earlier_setup_step)(const char*) = nullptr;
void setup_step(const char* step) {
  // The portal step is consumed here and not passed on; an unknown step with no earlier handler
  // does nothing.
  if (std::strcmp(step, "tarvel_hero_portal_in") == 0)
    tarvel_hero_portal_in();
  else if (earlier_setup_step)
    earlier_setup_step(step);
}

}  // namespace

// Filled by position, so the order must match the fields of mission_fight_calls; functions of the
// same type could be swapped without an error.
mission_fight_calls mission_fight = {is_pX_airborn,  become_fighter,     reset_fight,
                                     right_of_other, update_plyr_medals, do_win_effect};
// Held as a pointer so that a caller gets whichever runner is set, with run_for_answer as the
// default.
s32 (*mission_script_query)(s32 fn) = run_for_answer;

void mission_install() {
  menu_services.start_text_window = show_ending_text_window;
  ai_services.trial_get_drone_difficulty = trial_get_drone_difficulty;
  gamelogic_services.trial_setup_fight = trial_setup_fight;
  gamevar_services.trial_never_passed_this_mission = trial_never_passed_this_mission;
  tarvel_services.trial_get_monk = trial_get_monk;
  hits_services.trial_damage_callback = trial_damage_callback;
  // Combat's hits and the finishers' moves each have their own entry for the collision check; both
  // lead to the same function, so a pending watch is settled alike from either.
  hits_services.trial_state_collision_check = trial_state_collision_check;
  moves_services.trial_state_collision_check = trial_state_collision_check;
  // The same answer also goes into round_services under its own name, so the life bars and the
  // round flow agree on whether the standard messages show.
  lifebars_services.mission_shows_fight_messages = trial_show_standard_fight_messages;
  pads_services.trial_get_drone_info = trial_get_drone_info;
  pads_services.current_player_is_drone = current_player_is_drone;
  pads_services.get_tarvel_drone_switch_state = get_tarvel_drone_switch_state;
  round_services.trial_game_init = trial_game_init;
  round_services.trial_start_new_round = trial_start_new_round;
  round_services.trial_round_init = trial_round_init;
  round_services.trial_get_round_length = trial_get_round_length;
  round_services.trial_check_state = trial_check_state;
  round_services.trial_end_round = trial_end_round;
  round_services.trial_show_standard_fight_messages = trial_show_standard_fight_messages;
  roundend_services.trial_register_combo = trial_register_combo;
  roundend_services.p_tarvel_register_bleeding = p_tarvel_register_bleeding;
  roundend_services.skip_end_of_trial_wrapup = skip_end_of_trial_wrapup;
  roundend_services.end_of_trial_wrapup = end_of_trial_wrapup;
  roundend_services.trial_run_loser_animation_script = trial_run_loser_animation_script;
  script_services.trial_register_script_function = trial_register_script_function;
  specials_services.trial_register_special_move = trial_register_special_move;
  stance_services.trial_increment_state_value = trial_increment_state_value;
  stance_services.trial_clear_provision = trial_clear_provision;
  states_services.trial_block_callback = trial_block_callback;
  styles_services.trial_register_attack = trial_register_attack;
  styles_services.trial_change_style_callback = trial_change_style_callback;
  tarvel_services.cleanup_mission_state = cleanup_mission_state;
  cmd_mode_services.trial_add_required_attack = trial_add_required_attack;
  cmd_mode_services.drone_blend_to_ani = drone_blend_to_ani;
  // Guards against a second install. Without it setup_step would save itself as the earlier
  // handler, and any step other than the portal's would call itself without end.
  if (tarvel_services.region_setup_step != setup_step) {
    earlier_setup_step = tarvel_services.region_setup_step;
    tarvel_services.region_setup_step = setup_step;
  }
}
