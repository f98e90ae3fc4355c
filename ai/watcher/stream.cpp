// stream.cpp -- the computer opponent's command stream: the words the watcher plays one a tick
// (waits, walks, style changes, special moves, the first press of a move, conditions), the
// answers to the move scripts' button, stick and style questions, and the decision at each of
// them whether to go on with the chain.

#include <algorithm>

#include "ai/watcher/watcher.h"
#include "combat/buttons/buttons.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/specials/specials.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"

namespace {

// The logical buttons of button slots 0 to 4.
constexpr s32 SLOT_BUTTONS[5] = {7, 4, 6, 5, 3};
constexpr f32 BREAKOUT_RANGE_SQ = 5.945794582366943f;
constexpr f32 FACING = 0.86f;
constexpr f32 SPECIAL_ATTACK_FRAMES = 2.0f, SPECIAL_ATTACK_SPEED = 0.3f;

u32 kind_of(u32 word) { return word & CMD_KIND_MASK; }
s32 arg_of(u32 word) { return s32(word & CMD_ARG_MASK); }
bool controllers_off() { return (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) != 0; }

s32 slot_of(s32 button) {
  for (s32 slot = 0; slot < 5; ++slot)
    if (SLOT_BUTTONS[slot] == button) return slot;
  return -1;
}

// The move button word w presses in the active style (the throw for the fifth slot); null
// without a table.
const drone_move_entry* button_entry(u32 w) {
  const style_table_row* table = plyr_pdata && plyr_pdata->active_moveset
                                     ? plyr_pdata->active_moveset->style_table.get()
                                     : nullptr;
  return drone_button_move(table, w);
}

// The chain's break-out: 1 to stop it (his guard, my facing, the distance).
bool break_out(const DroneAI* ai) {
  s32 b = skill_value(ST_LIKELIHOOD_FOR_COMBO_BREAKOUT, ai->skill);
  if (ai->ai_state == DRONE_BERSERK) b -= 10;
  if (ai->option_difficulty == 3) b += 10;
  if (ai->option_difficulty == 4) b += 25;
  if (ai->ladder_level == 0) b = 0;
  if (get_game_state() == GAME_STATE_ATTRACT) b += 25;
  b = std::max(0, b);
  const s32 his_state = plyr_pdata->his_pdata->state;
  if ((his_state & STATE_BLOCKING) && his_state != STATE_BLOCK && s32(randu0(100)) < 5) return true;
  if (drone_ai_facing_dot(plyr_obj, his_obj) < FACING && s32(randu0(100)) < b) return true;
  return ai->distance_sq > BREAKOUT_RANGE_SQ && s32(randu0(100)) < b + 30;
}

s32 start(DroneAI* ai, rvproc_entry* action) {
  drone_ai_start_action(ai, action);
  advance_cur_cmd_idx();
  return 1;
}

s32 give_up(DroneAI* ai) {
  drone_ai_reset_ai_cmd(ai);
  return 0;
}

}  // namespace

s32 drone_ai_process_scripted_cmd() {
  DroneAI* ai = my_drone_ai();
  if (!aproc || (aproc->pid != PID_PLYR_AUX_PROC && aproc->pid != PID_PLYR_AUX_PROC + 1))
    return give_up(ai);
  if (ai->busy) return 0;
  const u32 w = drone_ai_cmd_word(ai);
  const s32 arg = arg_of(w);
  switch (kind_of(w)) {
    case CMD_BUTTON:
      if (w >= u32(CMD_BUTTON_WORDS) || !drone_ai_check_continue_combo()) return give_up(ai);
      // Without a style table there is no move: the scripted attack then only blends to the
      // stance, and the stream goes on after it.
      ai->chosen_move = button_entry(w);
      return start(ai, drone_ai_scripted_attack);
    case CMD_MAX_HIS_COMBO: ai->cmd_max_his_combo = arg; break;
    case CMD_CHANGE_STYLE: return start(ai, drone_ai_scripted_change_style);
    case CMD_WAIT: ai->cmd_wait = f32(arg); break;
    case CMD_SPECIAL: {
      rvproc* process = get_player_proc(plyr_obj);
      if (!process || !get_cmdscript_for_proc(process)) return give_up(ai);
      const rvpdata_plyr* him = plyr_pdata->his_pdata;
      if ((ai->cmd_needs_move && is_this_move_disabled_exec(ai->cmd_needs_move)) ||
          (ai->cmd_his_state && him->state != ai->cmd_his_state) ||
          (ai->cmd_max_his_combo && him->combo_count >= ai->cmd_max_his_combo))
        break;
      if (!plyr_pdata->script || arg < 1 || arg > plyr_pdata->script->function_count)
        return give_up(ai);
      // The function waits in the record's special entry for the action to run it.
      ai->special_entry = {STYLE_KIND_OWN_SCRIPT, arg};
      return start(ai, drone_ai_scripted_special_attack);
    }
    case CMD_WALK_FORWARD:
      ai->walk_ticks = f32(arg);
      return start(ai, walk_forward_attackdist_close_with_jexit);
    case CMD_WALK_BACKWARD:
      ai->walk_ticks = f32(arg);
      return start(ai, walk_backward_walk_ticks_jexit);
    case CMD_NEEDS_MOVE: ai->cmd_needs_move = arg; break;
    case CMD_HIS_STATE: ai->cmd_his_state = arg; break;
    default:  // the character mark after the first word, and anything unknown
      return give_up(ai);
  }
  advance_cur_cmd_idx();
  return 1;
}

s32 drone_ai_check_button_press(s32 button) {
  DroneAI* ai = my_drone_ai();
  if (controllers_off()) return give_up(ai);
  if (!ai->cmd_row) return 0;
  const s32 slot = slot_of(button);
  const u32 w = drone_ai_cmd_word(ai);
  if (slot < 0 || s32(w) / 5 != slot) return 0;
  return drone_ai_check_continue_combo() ? 1 : give_up(ai);
}

s32 drone_ai_check_button_direction(s32 stick_state) {
  DroneAI* ai = my_drone_ai();
  if (controllers_off()) return give_up(ai);
  if (!ai->cmd_row) return 0;
  const u32 w = drone_ai_cmd_word(ai);
  if (s32(w) % 5 != stick_state) return 0;
  return drone_ai_check_continue_combo() ? 1 : give_up(ai);
}

s32 drone_ai_check_switching_to(s32 style_id) {
  DroneAI* ai = my_drone_ai();
  if (controllers_off() || (g_DroneOverrideInfo.override_bits & DRONE_OVERRIDE_NO_STYLE_CHANGE) ||
      break_out(ai)) {
    drone_ai_reset_ai_cmd(ai);
    ai->super_combo_in_progress = 0;
    return 0;
  }
  if (!ai->cmd_row || s32(drone_ai_cmd_word(ai) & ~CMD_CHANGE_STYLE) != style_id) return 0;
  ai->super_combo_in_progress = 0;
  advance_cur_cmd_idx();
  return 1;
}

s32 drone_ai_check_continue_combo() {
  const u32 roll = randu0(100);
  if (!plyr_pdata || !plyr_pdata->computer_controlled) return 0;
  const DroneAI* ai = my_drone_ai();
  if (break_out(ai)) return 0;
  const s32 skill = ai->skill, option = ai->option_difficulty;
  if (ai->my_life == 0.0f || skill == 0 || (ai->ladder_level == 0 && skill < 5)) return 0;
  if (ai->combo_in_progress == 1) return option >= 3 || skill >= 4 ? 1 : 0;
  if (randu0(100) < 5) return 0;
  if (option == 4) return 1;
  if (skill <= 2) return roll < 65 ? 1 : 0;
  if (skill <= 5) return roll < 80 ? 1 : 0;
  if (skill <= 7) return roll < 95 ? 1 : 0;
  return roll >= 5 ? 1 : 0;
}

// ---- The entries the stream starts --------------------------------------------------------------

f32 drone_ai_scripted_attack() {
  const drone_move_entry* move = my_drone_ai()->chosen_move;
  if (!move) {
    blend_to_stance(0.1f);
    jump_sleep(j_exit, 0.0f);
  }
  return drone_ai_run_move(move);
}

f32 drone_ai_scripted_special_attack() {
  const s32 function = my_drone_ai()->special_entry.value;
  pre_attack_chores();
  plyr_going_to_attack_with_action(function);
  SERVICE(specials_services, share_my_attack_info)(SPECIAL_ATTACK_FRAMES, SPECIAL_ATTACK_SPEED);
  dispatch_style_entry(plyr_pdata, {STYLE_KIND_OWN_SCRIPT, function});
  jump_sleep(j_exit, 0.0f);
}

f32 drone_ai_scripted_change_style() {
  drone_ai_force_change_style(my_drone_ai(), -1);
  jump_sleep(SERVICE(stance_services, drone_entry), 0.0f);
}
