// install.cpp -- the camera bodies' entries in the command tables and the round loop's table.

#include "audio/game/game_sound.h"
#include "combat/cmds/cmds.h"
#include "fight/cams/cams.h"
#include "fight/round/round.h"
#include "scene/cmds/script_cmds.h"

// Connects the camera code with the rest of the program through tables of function pointers.
// cams_install writes camera functions into four tables, two for script and combat commands, one
// for sound and one for the round code, so those callers reach the cameras through a slot. The
// table defined here runs the other way: the camera bodies call out through cams_services for
// facts they do not hold, such as the current game mode or the hero object.
SERVICE_TABLE_DEFINE(cams_services, CAMS_SERVICES, fight_cams);

// Plain stores with no test or allocation, so a second call leaves the same result. Until this has
// run the slots hold whatever their tables began with, so it has to come before the first command
// or round that uses them.
void cams_install() {
  cmd_camera_services.camera_set_movement_focus_obj = camera_set_movement_focus_obj;
  cmd_camera_services.camera_set_lookat_focus = camera_set_lookat_focus;
  cmd_camera_services.camera_get_victim = camera_get_victim;
  cmd_camera_services.camera_get_attacker = camera_get_attacker;
  // Slots with the same signature are easy to cross: the look and movement modes both take an s32,
  // so a swapped pair still compiles and shows up as a camera that moves when it should turn.
  cmd_camera_services.camera_set_look_mode = camera_set_look_mode;
  cmd_camera_services.camera_set_movement_mode = camera_set_movement_mode;
  cmd_camera_services.camera_set_movement_offset = camera_set_movement_offset;
  cmd_camera_services.camera_set_movement_offset_obj_rel = camera_set_movement_offset_obj_rel;
  cmd_camera_services.camera_set_lookat_offset = camera_set_lookat_offset;
  cmd_camera_services.camera_set_lookat_offset_obj_rel = camera_set_lookat_offset_obj_rel;
  cmd_camera_services.camera_set_movement_rate = camera_set_movement_rate;
  cmd_camera_services.camera_set_initial_speed = camera_set_initial_speed;
  cmd_camera_services.camera_set_final_speed = camera_set_final_speed;
  cmd_camera_services.camera_set_rotation_direction = camera_set_rotation_direction;
  cmd_camera_services.camera_set_travel_time = camera_set_travel_time;
  cmd_camera_services.camera_set_center_of_rotation = camera_set_center_of_rotation;
  cmd_camera_services.camera_set_radial_movement = camera_set_radial_movement;
  cmd_camera_services.camera_set_custom_camera_movement_flag =
      camera_set_custom_camera_movement_flag;
  cmd_camera_services.camera_set_glitch_flag = camera_set_glitch_flag;
  cmd_camera_services.camera_setup_simple_rotation = camera_setup_simple_rotation;

  combat_cmds_services.get_intro_camera_path = get_intro_camera_path;
  combat_cmds_services.init_scripted_camera = init_scripted_camera;
  combat_cmds_services.camera_reset_pos_done_flag = camera_reset_pos_done_flag;
  combat_cmds_services.camera_reset_ang_done_flag = camera_reset_ang_done_flag;
  combat_cmds_services.camera_is_ang_move_done = camera_is_ang_move_done;
  combat_cmds_services.camera_is_pos_move_done = camera_is_pos_move_done;
  combat_cmds_services.camera_check_reverse_move_offset = camera_check_reverse_move_offset;
  combat_cmds_services.find_best_conversation_camera_position =
      find_best_conversation_camera_position;
  combat_cmds_services.camera_wait_for_pos_and_ang_move_done =
      camera_wait_for_pos_and_ang_move_done;
  // The wait functions put the calling process to sleep until the camera step reports arrival, so
  // a command that uses them can last many ticks.
  combat_cmds_services.camera_wait_for_ang_move_done = camera_wait_for_ang_move_done;
  combat_cmds_services.camera_wait_for_pos_move_done = camera_wait_for_pos_move_done;
  combat_cmds_services.camera_set_check_tarvel_collisions_flag =
      camera_set_check_tarvel_collisions_flag;
  combat_cmds_services.camera_get_mirror_flag = camera_get_mirror_flag;
  combat_cmds_services.camera_set_rotation_rate = camera_set_rotation_rate;
  combat_cmds_services.camera_setup_radial_sweep = camera_setup_radial_sweep;
  combat_cmds_services.camera_pause_player = camera_pause_player;
  combat_cmds_services.camera_unpause_player = camera_unpause_player;
  combat_cmds_services.camera_setup_radial_position = camera_setup_radial_position;
  combat_cmds_services.camera_setup_tightrope_angle_offset = camera_setup_tightrope_angle_offset;
  combat_cmds_services.camera_special_function = camera_special_function;
  combat_cmds_services.camera_set_attacker = camera_set_attacker;
  combat_cmds_services.camera_set_victim = camera_set_victim;
  combat_cmds_services.camera_run_animation = camera_run_animation;
  combat_cmds_services.camera_set_animation_parent_angle = camera_set_animation_parent_angle;
  combat_cmds_services.camera_set_animation_parent_position = camera_set_animation_parent_position;
  combat_cmds_services.special_move_cam_setup = special_move_cam_setup;
  combat_cmds_services.special_move_cam_end = special_move_cam_end;

  snd_services.get_pan_value = get_pan_value;

  round_services.reset_camera_paths = reset_camera_paths;
  // A process body that loops with sleeps, meant to be a process's entry; a direct call would hold
  // the caller for as long as the camera exists.
  round_services.p_attract_camera = p_attract_camera;
}
