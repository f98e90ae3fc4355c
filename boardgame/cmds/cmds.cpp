// cmds.cpp -- the board game's script commands: each reads its arguments in script order and
// calls the routine of the same name; queries leave their answer in the result register. The
// family holds 1016 to 1095 and 1097 to 1100 and 1103; 1088 and 1090 (the attached effects) are
// bound by the effects' own table.

#include "boardgame/cmds/cmds.h"

#include <bit>
#include <iterator>

#include "arenas/bgnd/bgnd.h"
#include "boardgame/boardgame.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// Each row ties a command number and its script name, which has a leading underscore, to a lambda
// that captures nothing. Arguments count from 1, and the reader chosen for each one (word, int,
// float, address or string) fixes how the script's value is taken. Arithmetic types convert into
// one another silently in C++, so a wrong reader still compiles and the routine just gets a wrong
// number. A query row ends in set_r0: some answers are cast to u32 first, and the team pointer of
// 1100 goes through addr_to_word. The other rows do not touch the result register.
const script_binding kBindings[] = {
    {1016, "_rv_chess_load_chess_table", [] { rv_chess_load_chess_table(addr_arg<const u32>(1)); }},
    {1017, "_rv_chess_init_piece", [] { rv_chess_init_piece(word_arg(1), word_arg(2)); }},
    {1018, "_rv_chess_blend_to_ani",
     [] { rv_chess_blend_to_ani(word_arg(1), word_arg(2), float_arg(3), float_arg(4)); }},
    {1019, "_rv_chess_ani_to_frame_x", [] { rv_chess_ani_to_frame_x(float_arg(1)); }},
    {1020, "_rv_chess_ani_1_frame", [] { rv_chess_ani_1_frame(); }},
    {1021, "_rv_chess_ani_to_end", [] { rv_chess_ani_to_end(); }},
    {1022, "_rv_chess_ani_to_blend_frame", [] { rv_chess_ani_to_blend_frame(float_arg(1)); }},
    {1023, "_rv_chess_ani_idle", [] { rv_chess_ani_idle(); }},
    {1024, "_rv_chess_ani_loop_more_frames", [] { rv_chess_ani_loop_more_frames(float_arg(1)); }},
    {1025, "_rv_chess_blend_into_cell_orgin_in_x_frames",
     [] { rv_chess_blend_into_cell_orgin_in_x_frames(float_arg(1)); }},
    {1026, "_rv_chess_set_piece_type_as",
     [] { rv_chess_set_piece_type_as(word_arg(1), word_arg(2)); }},
    {1027, "_rv_chess_set_piece_state", [] { rv_chess_set_piece_state(word_arg(1)); }},
    {1028, "_bgnd_get_active_sobj_pos", [] { bgnd_get_active_sobj_pos(addr_arg<RVVECTOR>(1)); }},
    {1029, "_bgnd_no_z_test", [] { bgnd_no_z_test(int_arg(1)); }},
    {1030, "_bgnd_kill_fx", [] { bgnd_kill_fx(get_script_string_arg(1)); }},
    {1031, "_rv_chess_set_normal_stance_script",
     [] { rv_chess_set_normal_stance_script(word_arg(1)); }},
    {1032, "_rv_chess_blend_to_normal_stance", [] { rv_chess_blend_to_normal_stance(); }},
    {1033, "_rv_chess_blend_to_ani_frame",
     [] {
       // The first four arguments have the same layout as in 1018 and 1044: two raw words, then
       // two floats. This row adds a fifth argument, again a float. When a parameter is added to
       // the routine, both the index and the reader have to be extended here, since nothing ties
       // the row to the script's argument list.
       rv_chess_blend_to_ani_frame(word_arg(1), word_arg(2), float_arg(3), float_arg(4),
                                   float_arg(5));
     }},
    {1034, "_rv_chess_snap_to_stance", [] { rv_chess_snap_to_stance(); }},
    {1035, "_rv_chess_check_snap_into_stance",
     [] { set_r0(u32(rv_chess_check_snap_into_stance())); }},
    {1036, "_rv_chess_snap_into_cell_orgin_over_x_frames",
     [] { rv_chess_snap_into_cell_orgin_over_x_frames(float_arg(1)); }},
    {1037, "_rv_chess_set_obj_move_weight", [] { rv_chess_set_obj_move_weight(float_arg(1)); }},
    {1038, "_rv_chess_blend_into_cell_orgin_in_x_frames_by_caller",
     [] { rv_chess_blend_into_cell_orgin_in_x_frames_by_caller(); }},
    {1039, "_rv_chess_blend_to_desired_cell_position_setting",
     [] { rv_chess_blend_to_desired_cell_position_setting(float_arg(1)); }},
    {1040, "_rv_chess_piece_event_from_script",
     [] { rv_chess_piece_event_from_script(word_arg(1)); }},
    {1041, "_rv_chess_place_special_cell_at",
     [] {
       // The three leading words are read raw and the four values after them as floats, while
       // argument 8 is read as a signed int, so a negative value from the script keeps its sign.
       // The four floats are interchangeable to the compiler, so their order here is what keeps
       // them in the routine's order.
       rv_chess_place_special_cell_at(word_arg(1), word_arg(2), word_arg(3), float_arg(4),
                                      float_arg(5), float_arg(6), float_arg(7), int_arg(8));
     }},
    {1042, "_bgnd_add_fx_to_hide", [] { bgnd_add_fx_to_hide(get_script_string_arg(1)); }},
    {1043, "_rv_chess_set_ani_speed", [] { rv_chess_set_ani_speed(float_arg(1)); }},
    {1044, "_rv_chess_glitch_to_ani_frame",
     [] { rv_chess_glitch_to_ani_frame(word_arg(1), word_arg(2), float_arg(3), float_arg(4)); }},
    {1045, "_rv_chess_set_glitch_stance_flag", [] { rv_chess_set_glitch_stance_flag(); }},
    {1046, "_rv_chess_check_glitch_into_stance",
     [] { set_r0(u32(rv_chess_check_glitch_into_stance())); }},
    {1047, "_rv_chess_piece_match_y_ang_to_anim", [] { rv_chess_piece_match_y_ang_to_anim(); }},
    {1048, "_rv_chess_dont_constrain_piece", [] { rv_chess_dont_constrain_piece(); }},
    {1049, "_rv_chess_snd_request", [] { rv_chess_snd_request(word_arg(1)); }},
    {1050, "_rv_chess_wait_until_attack_cam_closes_in",
     [] { rv_chess_wait_until_attack_cam_closes_in(); }},
    {1051, "_rv_chess_activate_my_properties", [] { rv_chess_activate_my_properties(); }},
    {1052, "_rv_chess_define_class_initial_power",
     [] { rv_chess_define_class_initial_power(float_arg(1)); }},
    {1053, "_rv_chess_add_movement_skill",
     [] { rv_chess_add_movement_skill(word_arg(1), word_arg(2), word_arg(3), word_arg(4)); }},
    {1054, "_rv_chess_force_away",
     [] { rv_chess_force_away(float_arg(1), int_arg(2), float_arg(3), int_arg(4)); }},
    {1055, "_rv_chess_set_cell_offset",
     [] { rv_chess_set_cell_offset(float_arg(1), float_arg(2), float_arg(3)); }},
    {1056, "_bgnd_active_sobj_no_ztest", [] { bgnd_active_sobj_no_ztest(); }},
    {1057, "_rv_chess_get_piece_event_data",
     [] { set_r0(rv_chess_get_piece_event_data(word_arg(1))); }},
    {1058, "_rv_chess_stop_me", [] { rv_chess_stop_me(); }},
    {1059, "_rv_chess_launch_n_land_ani_with_xz",
     [] {
       // This is the longest argument list in the table, thirteen values: a word, ten floats at 2
       // to 11, a signed int at 12 and a word at 13. Because the ten floats stand side by side, a
       // skipped or repeated index would compile and shift the values after it, so check the
       // numbers one by one when editing. The row leaves no answer for the script.
       rv_chess_launch_n_land_ani_with_xz(word_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                          float_arg(5), float_arg(6), float_arg(7), float_arg(8),
                                          float_arg(9), float_arg(10), float_arg(11), int_arg(12),
                                          word_arg(13));
     }},
    {1060, "_rv_chess_put_active_piece_at_cell",
     [] { rv_chess_put_active_piece_at_cell(float_arg(1), float_arg(2), int_arg(3)); }},
    {1061, "_rv_chess_piece_is_idle", [] { rv_chess_piece_is_idle(); }},
    {1062, "_rv_chess_request_piece_script_for_action",
     [] { set_r0(rv_chess_request_piece_script_for_action(word_arg(1))); }},
    {1063, "_rv_chess_rotate_towards_cell",
     [] {
       // The signed int at 4 sits between floats, three before it and one after. Reading all five
       // arguments as floats would still compile, but the fourth would then be taken in the wrong
       // form. Keep the reader of each position when the list changes.
       rv_chess_rotate_towards_cell(float_arg(1), float_arg(2), float_arg(3), int_arg(4),
                                    float_arg(5));
     }},
    {1064, "_rv_chess_ani_until_reached_destination",
     [] {
       // Five floats are followed by one signed int at 6. The row calls the routine and stores
       // nothing, so a script cannot learn from the result register how the call went. Compare
       // 1035 and 1046, which do hand back what their routines return.
       rv_chess_ani_until_reached_destination(float_arg(1), float_arg(2), float_arg(3),
                                              float_arg(4), float_arg(5), int_arg(6));
     }},
    {1065, "_rv_chess_deactivate_my_properties", [] { rv_chess_deactivate_my_properties(); }},
    {1066, "_rv_chess_piece_test_and_set_timer",
     [] { set_r0(u32(rv_chess_piece_test_and_set_timer(word_arg(1), word_arg(2)))); }},
    {1067, "_rv_chess_set_piece_event_script",
     [] { rv_chess_set_piece_event_script(word_arg(1), word_arg(2)); }},
    {1068, "_rv_chess_make_spellcaster",
     [] { rv_chess_make_spellcaster(addr_arg<const rv_chess_spell_row>(1)); }},
    {1069, "_rv_chess_spell_has_completed", [] { rv_chess_spell_has_completed(); }},
    {1070, "_rv_chess_spell_show_target_portrait",
     [] { rv_chess_spell_show_target_portrait(int_arg(1)); }},
    {1071, "_rv_chess_spell_get_target_max_health",
     [] { set_r0(rv_chess_spell_get_target_max_health(int_arg(1))); }},
    {1072, "_rv_chess_spell_set_target_health",
     [] { rv_chess_spell_set_target_health(int_arg(1), float_arg(2)); }},
    {1073, "_rv_chess_spell_move_target_to_target",
     [] { rv_chess_spell_move_target_to_target(int_arg(1), int_arg(2)); }},
    {1074, "_rv_chess_spell_kill_target", [] { rv_chess_spell_kill_target(int_arg(1)); }},
    {1075, "_rv_chess_spell_is_this_a_forced_fight",
     [] { set_r0(rv_chess_spell_is_this_a_forced_fight()); }},
    {1076, "_rv_chess_spell_force_fight", [] { rv_chess_spell_force_fight(); }},
    {1077, "_rv_chess_spell_has_completed_but_wait_for_fight",
     [] { rv_chess_spell_has_completed_but_wait_for_fight(); }},
    {1078, "_rv_chess_spell_target_add_access_restrictions",
     [] {
       // The first argument is the target number, read as a signed int as in the other spell rows
       // that take a target. The next two are raw words, which suits values used as bit patterns,
       // and the last is signed again.
       rv_chess_spell_target_add_access_restrictions(int_arg(1), word_arg(2), word_arg(3),
                                                     int_arg(4));
     }},
    {1079, "_rv_chess_spell_move_target_to_temp_area",
     [] { rv_chess_spell_move_target_to_temp_area(int_arg(1)); }},
    {1080, "_rv_chess_spell_move_target_from_temp_area_to",
     [] { rv_chess_spell_move_target_from_temp_area_to(int_arg(1)); }},
    {1081, "_rv_chess_spell_get_target_health",
     [] { set_r0(rv_chess_spell_get_target_health(int_arg(1))); }},
    {1082, "_rv_chess_launch_up", [] { rv_chess_launch_up(float_arg(1), float_arg(2)); }},
    {1083, "_rv_chess_piece_temporarily_gone", [] { rv_chess_piece_temporarily_gone(); }},
    {1084, "_rv_chess_get_piece_info", [] { set_r0(rv_chess_get_piece_info(word_arg(1))); }},
    {1085, "_rv_chess_spell_rescue_current_target", [] { rv_chess_spell_rescue_current_target(); }},
    {1086, "_rv_chess_launch_fx_at_active_piece_with_offset",
     [] {
       // The effect's name is fetched with get_script_string_arg, as in 1030 and 1042, and not
       // with addr_arg, which the table keeps for typed data such as the vector of 1028 or the
       // spell rows of 1068. The three floats after it follow in script order.
       rv_chess_launch_fx_at_active_piece_with_offset(get_script_string_arg(1), float_arg(2),
                                                      float_arg(3), float_arg(4));
     }},
    {1087, "_rv_chess_set_piece_info", [] { rv_chess_set_piece_info(word_arg(1), float_arg(2)); }},
    {1089, "_rv_chess_piece_die", [] { rv_chess_piece_die(); }},
    {1091, "_rv_chess_snap_to_my_cell_now", [] { rv_chess_snap_to_my_cell_now(); }},
    {1092, "_rv_chess_blend_to_my_cell_pos", [] { rv_chess_blend_to_my_cell_pos(float_arg(1)); }},
    {1093, "_rv_chess_shifter_switch",
     [] { rv_chess_shifter_switch(word_arg(1), word_arg(2), float_arg(3), float_arg(4)); }},
    {1094, "_rv_chess_piece_set_state", [] { rv_chess_piece_set_state(word_arg(1)); }},
    {1095, "_rv_chess_queue_up_piece_event",
     [] { rv_chess_queue_up_piece_event(word_arg(1), word_arg(2)); }},
    {1097, "_rv_chess_active_piece_near_edge",
     [] { set_r0(u32(rv_chess_active_piece_near_edge())); }},
    {1098, "_rv_chess_air_move", [] { rv_chess_air_move(); }},
    {1099, "_rv_chess_fetch_active_defined_teams_class",
     [] { set_r0(u32(rv_chess_fetch_active_defined_teams_class(int_arg(1)))); }},
    {1100, "_rv_chess_fetch_active_defined_team",
     [] { set_r0(addr_to_word(rv_chess_fetch_active_defined_team())); }},
    {1103, "_rv_chess_fetch_bp_num_based_on_pchr_num",
     [] { set_r0(u32(rv_chess_fetch_bp_num_based_on_pchr_num(int_arg(1)))); }},
};
// The count catches a row lost or added by accident. 1016 to 1095 are 80 numbers, less 1088 and
// 1090 makes 78; 1097 to 1100 add 4 and 1103 adds 1, which gives 83. It checks the number of rows
// and not their ids, so a duplicated id that replaces another one would still pass. Change it
// together with the table.
static_assert(std::size(kBindings) == 83);

}  // namespace

// Hands the whole table over in one call, with this function's own name as the label of the
// family. The two attached-effect commands are not in the table: boardgame_effects_cmds_install
// has to run as well before scripts can use 1088 and 1090. The table is static, so it stays valid
// after this call returns.
void boardgame_cmds_install() { script_bind_family("boardgame_cmds_install", kBindings); }
