// install.cpp -- the entries the get-ups, the landing, the round end and the round-end moves
// answer in their neighbours' tables, the get-ups bound as script exits and the commands of the
// round-end moves bound into the command table.

#include <bit>

#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "fight/round/round.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"

namespace {}  // namespace

void roundend_install() {
  // The stance loop's and the fighters' round chores.
  stance_services.back_to_normal = back_to_normal;
  stance_services.end_of_round_check = end_of_round_check;
  fighter_services.player_initialize_chores = player_initialize_chores;
  round_services.player_postround_chores = player_postround_chores;
  round_services.big_boss_death = big_boss_death;
  hits_services.check_for_combo_message = check_for_combo_message;
  combat_anim_services.head_tracking_on = head_tracking_on;
  combat_anim_services.head_tracking_off = head_tracking_off;

  // The core commands of the floor and the launch. The launch's words are the animation, the
  // launch frame, the launch speed, the land frame, the sound, then the velocity, the gravity and
  // the blend.
  cmd_combat_services.is_fast_getup = is_fast_getup;
  cmd_combat_services.launch_n_land_ani = [](anim_script* anim, f32 launch_frame, f32 launch_speed,
                                             f32 land_frame, s32 sound, f32 velocity_y, f32 gravity,
                                             f32 blend) {
    launch_n_land_ani(anim, sound, launch_frame, launch_speed, land_frame, velocity_y, gravity,
                      blend);
  };

  // The combat family's commands.
  combat_cmds_services.launch_me_up = launch_me_up;
  combat_cmds_services.land_chores = land_chores;
  combat_cmds_services.hit_START_chores = hit_START_chores;
  combat_cmds_services.play_sound_2 = play_sound_2;
  combat_cmds_services.shake_hit_voice = shake_hit_voice;
  combat_cmds_services.random_hit_n_voice = random_hit_n_voice;
  combat_cmds_services.check_for_combo_message = check_for_combo_message;
  combat_cmds_services.special_move_cam_him = special_move_cam_him;
  combat_cmds_services.random_voice_him = random_voice_him;
  combat_cmds_services.set_my_float_1 = set_my_float_1;
  combat_cmds_services.disable_both_repel_flags = disable_both_repel_flags;
  combat_cmds_services.qov_call = qov_call;
  combat_cmds_services.back_rollup_check = back_rollup_check;
  combat_cmds_services.back_rollup_check_reverse = back_rollup_check_reverse;
  combat_cmds_services.front_rollup_check = front_rollup_check;
  combat_cmds_services.popup_reaction_max_hit_rules = popup_reaction_max_hit_rules;
  combat_cmds_services.slamdown_reaction_max_hit_rules = slamdown_reaction_max_hit_rules;
  combat_cmds_services.match_my_ypos_with_his = match_my_ypos_with_his;
  combat_cmds_services.face_bleed_me = face_bleed_me;

  // The get-ups, by floor pose, as the script exits name them.
  script_exit_bind("j_getup_back_3", j_getup_back_3);
  script_exit_bind("j_getup_back_6", j_getup_back_6);
  script_exit_bind("j_getup_back_9", j_getup_back_9);
  script_exit_bind("j_getup_back_12", j_getup_back_12);
  script_exit_bind("j_getup_front_12", j_getup_front_12);
  script_exit_bind("j_getup_front_4", j_getup_front_4);
  script_exit_bind("j_getup_sit_12", j_getup_sit_12);
  script_exit_bind("j_getup_sit_6", j_getup_sit_6);
  script_exit_bind("j_getup_front_6", j_getup_front_6);
  script_exit_bind("j_getup_front_10", j_getup_front_10);

  // The commands of the round-end moves' scripts.
  script_command_bind(675, "_idle_his_anim_proc", idle_his_anim_proc);
  script_command_bind(676, "_clear_his_f_constrained", clear_his_f_constrained);
  script_command_bind(717, "_taunt_increase_life",
                      [] { set_r0(u32(taunt_increase_life(float_arg(1), float_arg(2)))); });
  script_command_bind(734, "_get_victory_flip_flags", [] { set_r0(get_victory_flip_flags()); });
  script_command_bind(794, "_head_tracking_off", head_tracking_off);
  script_command_bind(795, "_head_tracking_on", head_tracking_on);
  script_command_bind(1162, "_auto_ani_on", auto_ani_on);
  script_command_bind(1407, "_auto_ani_off", auto_ani_off);
}
