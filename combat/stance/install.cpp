// install.cpp -- the entries the stance code answers in the fighters', the pads', the move verbs'
// and the scripts' tables, and the script exits it binds.

#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance.h"
#include "fight/pads/pads.h"
#include "kernel/script/script_functions.h"

void stance_install() {
  // A human fighter's stance loop, and the pads' continuations into it.
  fighter_services.p_joy_start = p_joy_start;
  pads_services.joy_duck_loop = joy_duck_loop;
  pads_services.x_angle_jump_left = x_angle_jump_left;
  pads_services.x_angle_jump_right = x_angle_jump_right;

  // The movement moves the stance loop, the pads and exit 21 start.
  stance_services.step_forward = step_forward;
  stance_services.step_backward = step_backward;
  stance_services.step_left = step_left;
  stance_services.step_right = step_right;
  stance_services.joy_dash_back = joy_dash_back;
  pads_services.joy_dash_back = joy_dash_back;
  stance_services.check_for_dead_movement = check_for_dead_movement;
  stance_services.jump_towards_opponent = jump_towards_opponent;
  stance_services.jump_away_opponent = jump_away_opponent;
  // The movement moves a style table may name.
  script_move_bind("step_forward", step_forward);
  script_move_bind("step_backward", step_backward);
  script_move_bind("step_left", step_left);
  script_move_bind("step_right", step_right);
  script_move_bind("joy_dash_back", joy_dash_back);

  // The move verbs' return to stance.
  combat_anim_services.blend_to_stance = [](f32 rate) { blend_to_stance(rate); };

  // The exit commands of the scripts: their parameters and their continuations.
  script_services.set_exit_params = set_exit_params;
  script_services.set_exit_float_int = set_exit_float_int;
  script_exit_bind("p_blend_to_stance_in_10", p_blend_to_stance_in_10);
  script_exit_bind("p_reverse_to_stance_in_10", p_reverse_to_stance_in_10);
  script_exit_bind("p_blend_to_fstance_in_10", p_blend_to_fstance_in_10);
  script_exit_bind("p_chamber_to_stance", p_chamber_to_stance);
  script_exit_bind("p_chamber_to_stance_2", p_chamber_to_stance_2);
  script_exit_bind("p_comboexit_to_stance", p_comboexit_to_stance);
  script_exit_bind("j_exit", j_exit);
  script_exit_bind("j_blend_to_stance_in_x", j_blend_to_stance_in_x);
  script_exit_bind("j_blend_to_fstance_in_x", j_blend_to_fstance_in_x);
  script_exit_bind("j_exit_6", j_exit_6);
  script_exit_bind("j_exit_react", j_exit_react);
  script_exit_bind("joy_dash_back",
                   []() -> f32 { jump_sleep(SERVICE(stance_services, joy_dash_back), 0.0f); });
}
