// install.cpp -- the fight-script utilities' place in the service tables, and their script
// commands: the int words fill the operation's integer and address parameters in order, the float
// words its float parameters; a command with a result leaves it in R0.

#include <bit>

#include "combat/motion/motion.h"
#include "finishers/blood/blood.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

namespace {

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW(1104, get_taunts_performed, set_r0(get_taunts_performed())),
    SCRIPT_ROW(1105, increment_taunts_performed, increment_taunts_performed()),
    SCRIPT_ROW(1114, get_adjusted_speed, set_r0(get_adjusted_speed(float_arg(1), float_arg(2)))),
    SCRIPT_ROW(1115, player_area_collision_ticks,
        player_area_collision_ticks(float_arg(1), float_arg(2), int_arg(3), float_arg(4), int_arg(5), float_arg(6))),
    SCRIPT_ROW(1116, flying_collision,
        flying_collision(int_arg(1), float_arg(2), float_arg(3), int_arg(4), int_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9), float_arg(10))),
    SCRIPT_ROW(1118, get_current_bgnd, set_r0(get_current_bgnd())),
    SCRIPT_ROW(1147, is_reaction_xfer_him_allowed, set_r0(is_reaction_xfer_him_allowed())),
    SCRIPT_ROW(1148, is_local_plyr, set_r0(is_local_plyr())),
    SCRIPT_ROW(1166, plyr_set_vel_xz_y, plyr_set_vel_xz_y(float_arg(1), float_arg(2))),
    SCRIPT_ROW(1170, plyr_scale_pos_vel, plyr_scale_pos_vel(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(1171, plyr_set_gravity, plyr_set_gravity(float_arg(1))),
    SCRIPT_ROW(1174, clear_collision_result, clear_collision_result()),
    SCRIPT_ROW(1175, collision_result_dont_care, collision_result_dont_care()),
    SCRIPT_ROW(1197, rvh_get_victim_to_tr_dot, set_r0(rvh_get_victim_to_tr_dot(int_arg(1)))),
    SCRIPT_ROW(1223, rvh_bgnd_cam_offset_away, rvh_bgnd_cam_offset_away(float_arg(1), float_arg(2))),
    SCRIPT_ROW(1224, rvh_set_plyr_to_center_ang_offset, rvh_set_plyr_to_center_ang_offset(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1225, rvh_plyr_stop, rvh_plyr_stop(int_arg(1))),
    SCRIPT_ROW(1226, rvh_victim_bleed, rvh_victim_bleed(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1227, rvh_start_gusher,
        set_r0(addr_to_word(rvh_start_gusher(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8))))),
    SCRIPT_ROW(1228, resume_effect_at_obj_bid,
        resume_effect_at_obj_bid(addr_arg<rvobj>(1), int_arg(2), fx_handle(int_arg(3)), int_arg(4), int_arg(5))),
    SCRIPT_ROW(1229, resume_effect_at_plyr_num_bid,
        resume_effect_at_plyr_num_bid(int_arg(1), int_arg(2), fx_handle(int_arg(3)), int_arg(4), int_arg(5))),
    SCRIPT_ROW(1395, rvobj_pos_pos_dot_normal_xz,
        set_r0(rvobj_pos_pos_dot_normal_xz(addr_arg<rvobj>(1), addr_arg<rvobj>(2), addr_arg<const RVVECTOR>(3)))),
    SCRIPT_ROW(1516, rvscripts_set_anim_check_flag, rvscripts_set_anim_check_flag(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1517, animpdata_ani_to_frame_x_with_flag_check,
        animpdata_ani_to_frame_x_with_flag_check(addr_arg<rvpdata_anim>(1), float_arg(2), int_arg(3), int_arg(4))),
};
// clang-format on

}  // namespace

// Makes the fight-script utilities reachable in two ways: a service pointer the combat motion code
// can call, and numbered commands the scripts can call. In kBindings one argument index counts
// int, float and address words together from 1, so flying_collision takes its region from word 1,
// two floats from 2 and 3, and its tick limit from word 10. Reordering a row's indices changes
// what existing scripts pass.
void scriptutil_install() {
  // The pointer lets the motion code reach the arena's landing routine without naming this module.
  // check_bgnd_effect tests the arena, the mode of play and the script itself, so whoever calls
  // through the slot need not.
  motion_services.check_bgnd_effect = check_bgnd_effect;
  // A declaration in scriptutil.h does not make a command: is_drone and get_collision_result, for
  // example, have no row in this table, so this call does not bind them. Rows with a result wrap
  // the call in set_r0, and rvh_start_gusher's pointer first goes through addr_to_word.
  script_bind_family("scriptutil_install", kBindings);
}
