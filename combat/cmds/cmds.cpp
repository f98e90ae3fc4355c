// cmds.cpp -- the combat family's bindings: each row reads the instruction's argument words in the
// order the script wrote them and passes each to its parameter of the wrapped function. Commands
// with a result leave it in R0; the others leave R0 as it was. Every argument is read before the
// call: a move verb may sleep the fighter's process, and current_args belongs to whichever
// instruction runs last. Where the words' types and order differ from the function's parameters,
// the row says how each word is mapped.

#include "combat/cmds/cmds.h"

#include <bit>
#include <iterator>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "combat/buttons/buttons.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"
#include "scene/tracking/tracking.h"
#include "scene/twod/twod.h"

SERVICE_TABLE_DEFINE(combat_cmds_services, COMBAT_CMDS_SERVICES, combat_cmds);

namespace {

// Argument word k (from 1) of the instruction being run, as the parameter's type.

// Argument k of command n as a vector the function reads or writes: 0 is refused (the run stops
// with a message) and the function is not called.
template <class T>
T* vector_arg(u32 n, int k) {
  T* v = addr_arg<T>(k);
  if (!v)
    cmdscript_refuse("%s: argument %d is 0 where an address is needed", script_command_names[n - 1],
                     k);
  return v;
}

// Leaves a result in R0 of the state that is active after the call.

// The entry of a service table that the command _entry calls; a STOP entry still null names the
// command in its message.
#define CALL(table, entry) SERVICE_FOR(table, entry, "_" #entry)
#define SVC(entry) CALL(combat_cmds_services, entry)

// A row whose command is "_fn" and whose words pass unchanged to fn's parameters.

// One row a line, as the table of commands lists them.
// clang-format off
const script_binding kBindings[] = {
    // ---- Move verbs and fight utilities, first block
    SCRIPT_ROW(126, blend_to_stance, blend_to_stance(float_arg(1))),  // its crouch answer is not a result
    // Words: float, float, int. The int is the sound; the floats are frames a and b in order.
    SCRIPT_ROW(127, ani_to_frame_sound, ani_to_frame_sound(int_arg(3), float_arg(1), float_arg(2))),
    SCRIPT_ROW(128, ani_to_frame_x_aniproc, ani_to_frame_x_aniproc(float_arg(1))),
    SCRIPT_ROW(129, ani_to_frame_x, ani_to_frame_x(float_arg(1))),
    SCRIPT_ROW(130, ani_to_blend_frame, ani_to_blend_frame(float_arg(1))),
    SCRIPT_ROW(131, slow_ani_x, slow_ani_x(float_arg(1), float_arg(2))),
    SCRIPT_ROW(132, slow_ani_x_if_miss, slow_ani_x_if_miss(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(133, slow_ani_end, slow_ani_end(float_arg(1))),
    SCRIPT_ROW(134, if_collision_slow_ani_x, if_collision_slow_ani_x(float_arg(1), float_arg(2))),
    SCRIPT_ROW(135, back_to_normal, CALL(stance_services, back_to_normal)()),
    SCRIPT_ROW(136, set_my_state, set_my_state(int_arg(1))),
    SCRIPT_ROW(137, set_my_secondary_state, set_my_secondary_state(int_arg(1))),
    SCRIPT_ROW(138, set_ani_speed, set_ani_speed(float_arg(1))),
    SCRIPT_ROW(139, init_move, init_move()),
    SCRIPT_ROW(140, init_ground_move, init_ground_move()),
    SCRIPT_ROW(141, init_ground_move_no_aniproc, init_ground_move_no_aniproc()),
    SCRIPT_ROW(142, init_still_move, init_still_move()),
    SCRIPT_ROW(143, init_air_move, init_air_move()),
    SCRIPT_ROW(144, init_air_move_no_aniproc, init_air_move_no_aniproc()),
    SCRIPT_ROW(145, end_air_move, end_air_move()),
    SCRIPT_ROW(146, init_3d_move, init_3d_move()),
    SCRIPT_ROW(147, init_3d_move_no_face, init_3d_move_no_face()),
    SCRIPT_ROW(148, init_3d_move_no_aniproc, init_3d_move_no_aniproc()),
    SCRIPT_ROW(149, tightrope_restrictions_on, tightrope_restrictions_on()),
    SCRIPT_ROW(150, tightrope_restrictions_off, tightrope_restrictions_off()),
    SCRIPT_ROW(151, launch_me_up, SVC(launch_me_up)(float_arg(1), float_arg(2))),
    SCRIPT_ROW(152, land_chores, SVC(land_chores)(int_arg(1), int_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(153, hit_START_chores,
        SVC(hit_START_chores)(int_arg(1), int_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(154, face_opponent_now, face_opponent_now()),
    SCRIPT_ROW(155, face_opponent_180, face_opponent_180()),
    SCRIPT_ROW(156, ani_to_end, ani_to_end()),
    SCRIPT_ROW(157, ani_through_end, ani_through_end()),
    SCRIPT_ROW(158, play_sound_2, SVC(play_sound_2)(int_arg(1), int_arg(2))),
    // Words: float, int, float, int. The ints are the delay and the decay ticks, the floats the
    // speed and the decay, each pair in order.
    SCRIPT_ROW(159, force_away, SVC(force_away)(int_arg(2), int_arg(4), float_arg(1), float_arg(3))),
    SCRIPT_ROW(160, shake_camera, shake_camera(int_arg(1), float_arg(2))),
    // Words: float, int, float. The int is the sound; the floats are frames a and b in order.
    SCRIPT_ROW(161, ani_to_fall_to_frame, ani_to_fall_to_frame(int_arg(2), float_arg(1), float_arg(3))),

    // ---- Sound requests
    SCRIPT_ROW(162, snd_req, set_r0(snd_req(int_arg(1)))),
    SCRIPT_ROW(163, snd_req_vol, set_r0(snd_req_vol(int_arg(1), float_arg(2)))),
    SCRIPT_ROW(164, set_snd_vol, set_snd_vol(u32(int_arg(1)), int_arg(2), float_arg(3))),
    SCRIPT_ROW(165, random_snd_req, set_r0(random_snd_req(int_arg(1)))),
    SCRIPT_ROW(166, random_snd_req_delay, random_snd_req_delay(int_arg(1), int_arg(2))),
    SCRIPT_ROW(167, pan_vol_pitch_random_hit,
        set_r0(pan_vol_pitch_random_hit(int_arg(1), float_arg(2), float_arg(3), float_arg(4)))),
    SCRIPT_ROW(168, pan_vol_snd_req, set_r0(pan_vol_snd_req(int_arg(1), float_arg(2), float_arg(3)))),
    SCRIPT_ROW(169, random_voice, set_r0(random_voice(int_arg(1)))),
    SCRIPT_ROW(170, random_foot, set_r0(random_foot(int_arg(1)))),
    SCRIPT_ROW(171, snd_stop, snd_stop(u32(int_arg(1)))),
    SCRIPT_ROW(172, pan_vol_pitch_random_snd_req,
        set_r0(pan_vol_pitch_random_snd_req(int_arg(1), float_arg(2), float_arg(3), float_arg(4)))),
    // Words: int, float, int, int. The ints are the shake ticks, the hit row and the voice row in
    // order; the float is the amplitude.
    SCRIPT_ROW(173, shake_hit_voice,
        SVC(shake_hit_voice)(int_arg(1), int_arg(3), int_arg(4), float_arg(2))),
    SCRIPT_ROW(174, random_hit_n_voice, SVC(random_hit_n_voice)(int_arg(1), int_arg(2))),
    SCRIPT_ROW(175, random_hit, set_r0(random_hit(int_arg(1)))),
    SCRIPT_ROW(176, plyr_snd_req, set_r0(plyr_snd_req(int_arg(1)))),

    // ---- Move verbs and fight utilities, second block
    SCRIPT_ROW(177, kill_lip_sync_procs, SVC(kill_lip_sync_procs)()),
    SCRIPT_ROW(178, destroy_rvprocs_pid, destroy_rvprocs_pid(int_arg(1))),
    SCRIPT_ROW(179, get_mode_of_play, set_r0(u32(get_mode_of_play()))),
    // Word: an address. The function takes a slot handle, which the word holds itself.
    SCRIPT_ROW(180, wait_for_slot_load, wait_for_slot_load(int_arg(1))),
    SCRIPT_ROW(181, myvel_his_angle_y_inout,
        SVC(myvel_his_angle_y_inout)(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(182, stop_me, stop_me()),
    SCRIPT_ROW(183, myvel_his_angle_y, SVC(myvel_his_angle_y)(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(184, check_for_combo_message, SVC(check_for_combo_message)()),
    SCRIPT_ROW(185, plyr_rotate_obj_y180, plyr_rotate_obj_y180()),
    SCRIPT_ROW(186, special_move_cam_him,
        SVC(special_move_cam_him)(float_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                  float_arg(5), int_arg(6), int_arg(7), int_arg(8))),
    SCRIPT_ROW(187, disable_attack5, disable_attack5(int_arg(1))),
    SCRIPT_ROW(188, set_my_damage_multiplier, SVC(set_my_damage_multiplier)(float_arg(1))),
    SCRIPT_ROW(189, random_voice_him, SVC(random_voice_him)(int_arg(1))),
    SCRIPT_ROW(190, add_facial_damage, SVC(add_facial_damage)(float_arg(1))),
    SCRIPT_ROW(191, step_throw_into_check, SVC(step_throw_into_check)()),
    SCRIPT_ROW(192, step_throw_outof_retract, SVC(step_throw_outof_retract)()),
    SCRIPT_ROW(193, super_charge_me, SVC(super_charge_me)()),  // its answer is not a result
    SCRIPT_ROW(194, clear_my_face_opponent_flag, clear_my_face_opponent_flag()),
    SCRIPT_ROW(195, clear_both_face_opponent_flags, clear_both_face_opponent_flags()),
    SCRIPT_ROW(196, set_both_face_opponent_flags, set_both_face_opponent_flags()),
    SCRIPT_ROW(197, disable_this_move_exec, disable_this_move_exec(int_arg(1), int_arg(2))),
    SCRIPT_ROW(198, turn_me_pi, turn_me_pi()),
    SCRIPT_ROW(199, enable_all_my_blocking, enable_all_my_blocking()),
    SCRIPT_ROW(200, damage_me, SVC(damage_me)(float_arg(1))),
    SCRIPT_ROW(201, damage_him, SVC(damage_him)(float_arg(1))),
    SCRIPT_ROW(202, qov_release_other_player, SVC(qov_release_other_player)(int_arg(1))),
    SCRIPT_ROW(203, qov_too_close_repell, SVC(qov_too_close_repell)()),
    SCRIPT_ROW(204, release_other_player, release_other_player()),
    SCRIPT_ROW(205, set_my_float_1, SVC(set_my_float_1)(float_arg(1))),
    SCRIPT_ROW(206, player_feet_land_chores, player_feet_land_chores()),
    SCRIPT_ROW(207, wait_to_land, wait_to_land()),
    SCRIPT_ROW(208, disable_both_repel_flags, SVC(disable_both_repel_flags)()),
    SCRIPT_ROW(209, rotate_towards_him, rotate_towards_him(float_arg(1))),
    SCRIPT_ROW(210, myvel_my_angle_y, SVC(myvel_my_angle_y)(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(211, qov_call, SVC(qov_call)(int_arg(1))),
    // Words: float, int, float, int, mapped as _force_away's.
    SCRIPT_ROW(212, force_forward,
        SVC(force_forward)(int_arg(2), int_arg(4), float_arg(1), float_arg(3))),
    SCRIPT_ROW(213, back_rollup_check, SVC(back_rollup_check)()),
    SCRIPT_ROW(214, back_rollup_check_reverse, SVC(back_rollup_check_reverse)()),
    SCRIPT_ROW(215, popup_reaction_max_hit_rules, SVC(popup_reaction_max_hit_rules)()),
    SCRIPT_ROW(216, slamdown_reaction_max_hit_rules, SVC(slamdown_reaction_max_hit_rules)()),
    SCRIPT_ROW(217, match_my_ypos_with_his, SVC(match_my_ypos_with_his)()),
    SCRIPT_ROW(218, enable_his_blocking, enable_his_blocking()),
    SCRIPT_ROW(219, disable_blocking, disable_blocking()),
    SCRIPT_ROW(220, disable_joy_temp, disable_joy_temp(int_arg(1))),
    SCRIPT_ROW(221, front_rollup_check, SVC(front_rollup_check)()),
    SCRIPT_ROW(222, set_ani_weight, set_ani_weight(float_arg(1))),
    SCRIPT_ROW(223, weapon_trail_on, CALL(buttons_services, weapon_trail_on)()),
    SCRIPT_ROW(224, weapon_trail_off, SVC(weapon_trail_off)()),
    // Words: the fighter record and the weapon object; the grab is into the first of the four
    // hands.
    SCRIPT_ROW(225, plyr_weapon_grab,
        CALL(styles_services, plyr_weapon_grab)(addr_arg<rvpdata_plyr>(1), 0, addr_arg<rvobj>(2))),
    // Words: address, int. Both are weapon objects, the second 0 for none.
    SCRIPT_ROW(226, player_impale, SVC(player_impale)(addr_arg<rvobj>(1), addr_arg<rvobj>(2))),
    SCRIPT_ROW(227, air_collision_pause,
        SVC(air_collision_pause)(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(228, face_bleed_me, SVC(face_bleed_me)(int_arg(1))),
    SCRIPT_ROW(229, wall_eligible_on, SVC(wall_eligible_on)()),
    SCRIPT_ROW(230, wall_eligible_off, SVC(wall_eligible_off)()),
    SCRIPT_ROW(231, disable_my_attacks, disable_my_attacks(int_arg(1))),
    SCRIPT_ROW(232, advance_my_moveset, advance_my_moveset()),
    SCRIPT_ROW(233, adjust_my_damage_multiplier, SVC(adjust_my_damage_multiplier)(float_arg(1))),
    SCRIPT_ROW(234, adjust_his_damage_multiplier, SVC(adjust_his_damage_multiplier)(float_arg(1))),
    SCRIPT_ROW(235, set_his_damage_multiplier, SVC(set_his_damage_multiplier)(float_arg(1))),
    SCRIPT_ROW(236, quorrin_function, SVC(quorrin_function)(int_arg(1))),
    SCRIPT_ROW(237, if_collision_autoface_me, if_collision_autoface_me()),
    SCRIPT_ROW(238, if_collision_autoface_him, if_collision_autoface_him()),
    // Words: float, int, float, float, int, float, int, as a scripted attack passes them: the end
    // frame, the region, the size, the attack value, the reaction, the damage and the block
    // requirement.
    SCRIPT_ROW(239, ani_to_frame_x_col,
        SVC(ani_to_frame_x_col)(int_arg(2), int_arg(5), int_arg(7), float_arg(1), float_arg(3),
                                float_arg(4), float_arg(6))),

    // ---- The scripted camera and the screen fades
    SCRIPT_ROW(240, get_intro_camera_path, set_r0(u32(SVC(get_intro_camera_path)()))),
    SCRIPT_ROW(241, init_scripted_camera, SVC(init_scripted_camera)()),
    SCRIPT_ROW(242, camera_reset_pos_done_flag, SVC(camera_reset_pos_done_flag)()),
    SCRIPT_ROW(243, camera_reset_ang_done_flag, SVC(camera_reset_ang_done_flag)()),
    SCRIPT_ROW(244, camera_is_ang_move_done, set_r0(u32(SVC(camera_is_ang_move_done)()))),
    SCRIPT_ROW(245, camera_is_pos_move_done, set_r0(u32(SVC(camera_is_pos_move_done)()))),
    SCRIPT_ROW(246, camera_check_reverse_move_offset,
        SVC(camera_check_reverse_move_offset)(int_arg(1), int_arg(2))),
    SCRIPT_ROW(247, find_best_conversation_camera_position,
        SVC(find_best_conversation_camera_position)()),
    SCRIPT_ROW(248, camera_wait_for_pos_and_ang_move_done, SVC(camera_wait_for_pos_and_ang_move_done)()),
    SCRIPT_ROW(249, camera_wait_for_ang_move_done, SVC(camera_wait_for_ang_move_done)()),
    SCRIPT_ROW(250, camera_wait_for_pos_move_done, SVC(camera_wait_for_pos_move_done)()),
    SCRIPT_ROW(251, camera_set_movement_mode,
        CALL(cmd_camera_services, camera_set_movement_mode)(int_arg(1))),
    SCRIPT_ROW(252, camera_set_look_mode, CALL(cmd_camera_services, camera_set_look_mode)(int_arg(1))),
    SCRIPT_ROW(253, camera_set_glitch_flag, CALL(cmd_camera_services, camera_set_glitch_flag)()),
    SCRIPT_ROW(254, camera_set_check_tarvel_collisions_flag,
        SVC(camera_set_check_tarvel_collisions_flag)(int_arg(1))),
    SCRIPT_ROW(255, camera_get_mirror_flag, set_r0(u32(SVC(camera_get_mirror_flag)()))),
    SCRIPT_ROW(256, camera_set_movement_rate,
        CALL(cmd_camera_services, camera_set_movement_rate)(float_arg(1))),
    SCRIPT_ROW(257, camera_set_rotation_rate, SVC(camera_set_rotation_rate)(float_arg(1))),
    SCRIPT_ROW(258, camera_set_initial_speed,
        CALL(cmd_camera_services, camera_set_initial_speed)(float_arg(1))),
    SCRIPT_ROW(259, camera_set_final_speed,
        CALL(cmd_camera_services, camera_set_final_speed)(float_arg(1))),
    SCRIPT_ROW(260, camera_set_rotation_direction,
        CALL(cmd_camera_services, camera_set_rotation_direction)(int_arg(1))),
    SCRIPT_ROW(261, camera_set_travel_time,
        CALL(cmd_camera_services, camera_set_travel_time)(float_arg(1))),
    SCRIPT_ROW(262, camera_set_center_of_rotation,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(262, 1))
            CALL(cmd_camera_services, camera_set_center_of_rotation)(v)),
    SCRIPT_ROW(263, camera_set_radial_movement,
        CALL(cmd_camera_services, camera_set_radial_movement)(int_arg(1))),
    SCRIPT_ROW(264, camera_set_custom_camera_movement_flag,
        CALL(cmd_camera_services, camera_set_custom_camera_movement_flag)(int_arg(1))),
    // Word: the object the camera follows.
    SCRIPT_ROW(265, camera_set_movement_focus_obj,
        CALL(cmd_camera_services, camera_set_movement_focus_obj)(addr_arg<rvobj>(1))),
    SCRIPT_ROW(266, camera_setup_radial_sweep,
        SVC(camera_setup_radial_sweep)(float_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                       float_arg(5), float_arg(6), float_arg(7), float_arg(8),
                                       float_arg(9))),
    SCRIPT_ROW(267, camera_pause_player, SVC(camera_pause_player)()),
    SCRIPT_ROW(268, camera_unpause_player, SVC(camera_unpause_player)()),
    SCRIPT_ROW(269, camera_setup_radial_position,
        SVC(camera_setup_radial_position)(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(270, camera_setup_tightrope_angle_offset,
        SVC(camera_setup_tightrope_angle_offset)(float_arg(1), float_arg(2))),
    SCRIPT_ROW(271, camera_special_function, SVC(camera_special_function)(int_arg(1))),
    SCRIPT_ROW(272, camera_set_attacker, SVC(camera_set_attacker)(addr_arg<rvobj>(1))),
    SCRIPT_ROW(273, camera_get_attacker,
        set_r0(addr_to_word(CALL(cmd_camera_services, camera_get_attacker)()))),
    SCRIPT_ROW(274, camera_set_victim, SVC(camera_set_victim)(addr_arg<rvobj>(1))),
    SCRIPT_ROW(275, camera_get_victim,
        set_r0(addr_to_word(CALL(cmd_camera_services, camera_get_victim)()))),
    SCRIPT_ROW(276, camera_set_speed_scalar, camera_set_speed_scalar(float_arg(1))),
    SCRIPT_ROW(277, camera_run_animation, SVC(camera_run_animation)(int_arg(1))),
    SCRIPT_ROW(278, turn_camera_on, turn_camera_on()),
    SCRIPT_ROW(279, turn_camera_off, turn_camera_off()),
    SCRIPT_ROW(280, fade_to_black, fade_to_black(int_arg(1), int_arg(2))),
    SCRIPT_ROW(281, fade_from_black, fade_from_black(int_arg(1), int_arg(2))),
    SCRIPT_ROW(282, fade_to_white, fade_to_white(int_arg(1), int_arg(2))),
    SCRIPT_ROW(283, fade_from_white, fade_from_white(int_arg(1), int_arg(2))),
    SCRIPT_ROW(284, get_camera_position,
        if (RVVECTOR* v = vector_arg<RVVECTOR>(284, 1)) get_camera_position(v)),
    SCRIPT_ROW(285, set_camera_position,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(285, 1)) set_camera_position(v)),
    SCRIPT_ROW(286, get_camera_angle, if (RVVECTOR* v = vector_arg<RVVECTOR>(286, 1)) get_camera_angle(v)),
    SCRIPT_ROW(287, set_camera_angle,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(287, 1)) set_camera_angle(v)),
    SCRIPT_ROW(288, get_camera_velocity,
        if (RVVECTOR* v = vector_arg<RVVECTOR>(288, 1)) get_camera_velocity(v)),
    SCRIPT_ROW(289, set_camera_velocity,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(289, 1)) set_camera_velocity(v)),
    SCRIPT_ROW(290, cam_set_ground_plane, cam_set_ground_plane(float_arg(1))),
    // Words: int, int. The first is the address of the angles, the second the parent-first flag.
    SCRIPT_ROW(291, camera_set_animation_parent_angle,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(291, 1))
            SVC(camera_set_animation_parent_angle)(v, int_arg(2))),
    SCRIPT_ROW(292, camera_set_animation_parent_position,
        if (const RVVECTOR* v = vector_arg<const RVVECTOR>(292, 1))
            SVC(camera_set_animation_parent_position)(v)),

    // ---- Hit effects and attack set-up
    // Words: five ints, a float, an int. The ints are the voice class, strength, shake class,
    // blood pattern, sweat count and the flag byte in order; the float is the facial damage.
    SCRIPT_ROW(293, got_hit_fx,
        SVC(got_hit_fx)(int_arg(1), int_arg(2), int_arg(3), int_arg(4), int_arg(5), u8(int_arg(7)),
                        float_arg(6))),
    SCRIPT_ROW(294, set_attack_type, set_attack_type(int_arg(1))),
    SCRIPT_ROW(295, set_attackers_attack_region, SVC(set_attackers_attack_region)(int_arg(1))),
    SCRIPT_ROW(296, drone_super_combo_refresh, SVC(drone_super_combo_refresh)()),
    SCRIPT_ROW(297, whoosh_fx, SVC(whoosh_fx)(int_arg(1))),
    SCRIPT_ROW(298, special_move_cam_setup,
        SVC(special_move_cam_setup)(float_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                    float_arg(5), int_arg(6), int_arg(7), int_arg(8))),
    SCRIPT_ROW(299, special_move_cam_end, SVC(special_move_cam_end)()),
    SCRIPT_ROW(300, set_block_requirement, SVC(set_block_requirement)(int_arg(1))),
    SCRIPT_ROW(301, set_ani_speed_miss_hit, set_ani_speed_miss_hit(float_arg(1), float_arg(2))),
    SCRIPT_ROW(302, is_he_blocking, set_r0(u32(is_he_blocking()))),

    // ---- Bone set-up
    // Word: the address of the flip table in the script's data (0: none).
    SCRIPT_ROW(303, rvh_set_flipped_bones, rvh_set_flipped_bones(addr_arg<const flip_bone_table>(1))),
    SCRIPT_ROW(304, rvh_start_thulgar_arms_fixup, rvh_start_thulgar_arms_fixup()),  // no result
};
// clang-format on
static_assert(std::size(kBindings) == 304 - 126 + 1);

#undef ROW
#undef SVC
#undef CALL

}  // namespace

std::span<const script_binding> combat_cmd_bindings() { return kBindings; }

void combat_cmds_install() { script_bind_family("combat_cmds_install", kBindings); }
