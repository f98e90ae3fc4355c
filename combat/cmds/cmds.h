// cmds.h -- the combat family of script commands (numbers 126 to 304): the move verbs and fight
// utilities of move scripts, the sound requests, the scripted camera, the screen fades, the hit
// effects and attack set-up, and the first two bone set-ups of character scripts. Each command
// reads its argument words and calls one function; the cloth set-ups that follow (305 to 323) are
// scene/cloth's.
#pragma once

#include <span>

#include "kernel/math/rv_math.h"
#include "kernel/proc/services.h"
#include "kernel/script/script_functions.h"
#include "scene/obj/rv_obj.h"

// Binds commands 126 to 304 into the script command table, once before the first script loads.
// A number that another family has already bound to a different function stops the program (a
// compiled script names commands by number, so two owners of one number would break it).
void combat_cmds_install();

// Every binding, by number.
std::span<const script_binding> combat_cmd_bindings();

// ---- The wrapped functions whose subsystems are not built yet ----------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The camera's entries
// that the core commands already use are taken from cmd_camera_services, `back_to_normal` from
// stance_services, `weapon_trail_on` from buttons_services and `plyr_weapon_grab` from
// styles_services.
// clang-format off
#define COMBAT_CMDS_SERVICES(X)                                                                    \
  X(launch_me_up, void(f32 velocity_y, f32 gravity), combat, STOP,                                 \
    "launches the current fighter's object upward")                                                \
  X(land_chores, void(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude), combat, STOP,     \
    "the landing: movement ended, grounded on the fighting line, sounds, shake, combo message")    \
  X(hit_START_chores, void(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude), combat, STOP,\
    "movement ended, the sounds and the shake of a hit's start")                                   \
  X(play_sound_2, void(s32 sound_1, s32 sound_2), combat, SKIP, "requests both sounds")            \
  X(force_away, void(s32 delay, s32 decay_ticks, f32 speed, f32 decay), combat, STOP,              \
    "pushes the current fighter away from the opponent, then decays the push")                     \
  X(force_forward, void(s32 delay, s32 decay_ticks, f32 speed, f32 decay), combat, STOP,           \
    "pushes the current fighter along his heading, then decays the push")                          \
  X(shake_hit_voice, void(s32 ticks, s32 hit_row, s32 voice_row, f32 amplitude), combat, SKIP,     \
    "camera shake, hit sound, voice and rumble")                                                   \
  X(random_hit_n_voice, void(s32 hit_row, s32 voice_row), combat, SKIP,                            \
    "a random hit sound and voice (-1: none)")                                                     \
  X(myvel_his_angle_y_inout, void(f32 offset, f32 speed_x, f32 speed_z), combat, STOP,             \
    "my velocity along the opponent's heading, the offset's sign by the screen side")              \
  X(myvel_his_angle_y, void(f32 offset, f32 speed_x, f32 speed_z), combat, STOP,                   \
    "my velocity along the opponent's heading turned by the offset")                               \
  X(myvel_my_angle_y, void(f32 offset, f32 speed_x, f32 speed_z), combat, STOP,                    \
    "my velocity along my heading turned by the offset; the movement process ended")               \
  X(check_for_combo_message, void(), combat, SKIP, "shows the combo message when a combo ended")   \
  X(special_move_cam_him,                                                                          \
    void(f32 orbit, f32 radius, f32 height, f32 yaw, f32 pitch, s32 move, s32 hold, s32 extra),    \
    combat, SKIP,                                                                                  \
    "the special-move camera on the opponent")                                                     \
  X(set_my_damage_multiplier, void(f32 m), combat, STOP, "the current fighter's damage multiplier")\
  X(set_his_damage_multiplier, void(f32 m), combat, STOP, "the opponent's damage multiplier")      \
  X(adjust_my_damage_multiplier, void(f32 f), combat, STOP,                                        \
    "scales the current fighter's damage multiplier (at least 0.01)")                              \
  X(adjust_his_damage_multiplier, void(f32 f), combat, STOP,                                       \
    "scales the opponent's damage multiplier (at least 0.01)")                                     \
  X(random_voice_him, void(s32 row), combat, SKIP, "a random voice of the opponent")               \
  X(add_facial_damage, void(f32 amount), fight, SKIP,                                              \
    "darkens the current fighter's facial-damage texture")                                         \
  X(step_throw_into_check, void(), combat, STOP, "the step throw's test and continuation")         \
  X(step_throw_outof_retract, void(), combat, STOP, "the step throw's retreat")                    \
  X(super_charge_me, s32(), combat, STOP, "the super charge: 1 when started, 0 when refused")      \
  X(damage_me, void(f32 amount), combat, STOP,                                                     \
    "damages the current fighter with the standard scaling")                                       \
  X(damage_him, void(f32 amount), combat, STOP, "damages the opponent with the standard scaling")  \
  X(qov_release_other_player, void(s32 reaction), combat, STOP,                                    \
    "releases the held opponent into his reaction")                                                \
  X(qov_too_close_repell, void(), combat, STOP, "pushes a too-close opponent away")                \
  X(set_my_float_1, void(f32 x), combat, STOP, "the current fighter's script float 1")             \
  X(disable_both_repel_flags, void(), combat, STOP,                                                \
    "clears the repel bit of both fighters' objects")                                              \
  X(qov_call, void(s32 slot), combat, STOP, "calls slot 0 to 52 of the verb callback table")       \
  X(back_rollup_check, void(), combat, STOP,                                                       \
    "a rollup from lying on the back when the stick asks for one")                                 \
  X(back_rollup_check_reverse, void(), combat, STOP,                                               \
    "the same with the stick's back and down swapped")                                             \
  X(front_rollup_check, void(), combat, STOP,                                                      \
    "a rollup from lying on the front when the stick asks for one")                                \
  X(popup_reaction_max_hit_rules, void(), combat, STOP,                                            \
    "a juggled victim's final hit after two air hits")                                             \
  X(slamdown_reaction_max_hit_rules, void(), combat, STOP,                                         \
    "a slammed victim's final hit after two air hits")                                             \
  X(match_my_ypos_with_his, void(), combat, STOP, "my object's height := the opponent's")          \
  X(weapon_trail_off, void(), weapons, SKIP, "turns the current fighter's weapon trail off")       \
  X(player_impale, void(rvobj* weapon_1, rvobj* weapon_2), weapons, SKIP,                          \
    "lodges the current fighter's weapons in the opponent (weapon 2 may be null)")                 \
  X(air_collision_pause, void(s32 ticks, f32 frame, f32 gravity), combat, STOP,                    \
    "after a hit or block in the air: the pause, then gravity")                                    \
  X(face_bleed_me, void(s32 level), combat, SKIP,                                                  \
    "face bleeding of the current fighter, levels 1 to 3")                                         \
  X(wall_eligible_on, void(), combat, STOP, "allows wall hits")                                    \
  X(wall_eligible_off, void(), combat, STOP, "stops wall hits")                                    \
  X(quorrin_function, void(s32 program), finishers_moves, SKIP,                                    \
    "a special move's particle program")                                                           \
  X(ani_to_frame_x_col,                                                                            \
    void(s32 region, s32 reaction, s32 block, f32 end_frame, f32 size, f32 attack, f32 damage),    \
    combat, STOP,                                                                                  \
    "steps the attack to its end frame, testing the region against the opponent")                  \
  X(got_hit_fx,                                                                                    \
    void(s32 voice, s32 strength, s32 shake, s32 blood, s32 sweat, u8 flags, f32 facial),          \
    combat, SKIP,                                                                                  \
    "the hit effects on the current fighter, the victim")                                          \
  X(set_attackers_attack_region, void(s32 region), combat, STOP,                                   \
    "the current fighter's attack region")                                                         \
  X(whoosh_fx, void(s32 kind), combat, SKIP, "the swing sound of an attack")                       \
  X(set_block_requirement, void(s32 requirement), combat, STOP,                                    \
    "the current fighter's block requirement, counted in the mission's statistics")                \
  X(drone_super_combo_refresh, void(), ai, SKIP, "the computer's super combo refreshed")           \
  X(kill_lip_sync_procs, void(), adventure, SKIP, "stops every lip-sync process")                  \
  X(get_intro_camera_path, s32(), fight, STOP, "the intro path word")                              \
  X(init_scripted_camera, void(), fight, STOP,                                                     \
    "clears the scripted camera's block and its timed moves")                                      \
  X(camera_reset_pos_done_flag, void(), fight, STOP, "clears the position move's done flag")       \
  X(camera_reset_ang_done_flag, void(), fight, STOP, "clears the angle move's done flag")          \
  X(camera_is_ang_move_done, s32(), fight, STOP, "the angle move's done flag")                     \
  X(camera_is_pos_move_done, s32(), fight, STOP, "the position move's done flag")                  \
  X(camera_check_reverse_move_offset, void(s32 allowed, s32 blocked), fight, STOP,                 \
    "mirrors the movement offset on the axes the masks allow")                                     \
  X(find_best_conversation_camera_position, void(), fight, STOP, "the conversation camera's side") \
  X(camera_wait_for_pos_and_ang_move_done, void(), fight, STOP, "sleeps until both moves are done")\
  X(camera_wait_for_ang_move_done, void(), fight, STOP, "sleeps until the angle move is done")     \
  X(camera_wait_for_pos_move_done, void(), fight, STOP, "sleeps until the position move is done")  \
  X(camera_set_check_tarvel_collisions_flag, void(s32 on), fight, STOP,                            \
    "the collision check of the adventure camera")                                                 \
  X(camera_get_mirror_flag, s32(), fight, STOP, "the mirror flag")                                 \
  X(camera_set_rotation_rate, void(f32 rate), fight, STOP, "the rotation rate")                    \
  X(camera_setup_radial_sweep,                                                                     \
    void(f32 sx, f32 sy, f32 sz, f32 f, f32 rate, f32 radius, f32 cx, f32 cy, f32 cz), fight, STOP,\
    "a radial sweep")                                                                              \
  X(camera_pause_player, void(), fight, STOP, "game speed 0")                                      \
  X(camera_unpause_player, void(), fight, STOP, "game speed back")                                 \
  X(camera_setup_radial_position, void(f32 radius, f32 angle, f32 height), fight, STOP,            \
    "a radial position")                                                                           \
  X(camera_setup_tightrope_angle_offset, void(f32 pitch, f32 yaw), fight, STOP,                    \
    "the look-at offset of the tightrope")                                                         \
  X(camera_special_function, void(s32 n), fight, STOP, "one of the camera's special functions")    \
  X(camera_set_attacker, void(rvobj* obj), fight, STOP, "the camera's attacker")                   \
  X(camera_set_victim, void(rvobj* obj), fight, STOP, "the camera's victim")                       \
  X(camera_run_animation, void(s32 wait), fight, STOP,                                             \
    "runs the camera animation, sleeping the caller when wait is set")                             \
  X(camera_set_animation_parent_angle, void(const RVVECTOR* angles, s32 parent_first), fight, STOP,\
    "the camera animation parent's rotation")                                                      \
  X(camera_set_animation_parent_position, void(const RVVECTOR* position), fight, STOP,             \
    "the camera animation parent's translation")                                                   \
  X(special_move_cam_setup,                                                                        \
    void(f32 orbit, f32 radius, f32 height, f32 yaw, f32 pitch, s32 move, s32 hold, s32 extra),    \
    fight, SKIP,                                                                                   \
    "the special-move camera on the current fighter")                                              \
  X(special_move_cam_end, void(), fight, SKIP, "the camera back to the fight's")

// clang-format on
SERVICE_TABLE(combat_cmds_services, COMBAT_CMDS_SERVICES);
