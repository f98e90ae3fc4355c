// cmds.cpp -- the arena family's bindings, one row a command in number order.

#include "arenas/cmds/cmds.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

s32 i(int k) { return s32(current_args[k]); }
f32 f(int k) { return std::bit_cast<f32>(current_args[k]); }
const char* s(int k) { return get_script_string_arg(k); }
template <class T>
T* a(int k) {
  return word_to_addr<T>(current_args[k]);
}

void r0(u32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = value;
}
void r0(s32 value) { r0(u32(value)); }
void r0(f32 value) { r0(std::bit_cast<u32>(value)); }
void r0(const void* p) { r0(addr_to_word(p)); }

// The intro camera's event list: a table of the running script whose rows are camera_event
// records (kind, time, value, volume, pan) with an ending row, for the camera reads it on until
// that row. Anything else is refused and the camera keeps the list it had.
void set_anim_aux_data() {
  const auto* list = a<const camera_event>(1);
  const cmo* script = active_cmdscript ? active_cmdscript->script.get() : nullptr;
  if (!list || !script) return camera_set_anim_aux_data(nullptr);
  const s32 table = get_table_index_by_pointer(script, list);
  u32 columns = 0;
  const u8* types = table ? get_column_types_for_table(script, table, &columns) : nullptr;
  const s32 rows = table ? get_row_count_for_table(script, table) : 0;
  if (!types || columns * 4 != sizeof(camera_event))
    return cmdscript_refuse("_camera_set_anim_aux_data: its argument is no table of events");
  for (s32 row = 0; row < rows; ++row)
    if (list[row].kind == CAMERA_EVENT_END) return camera_set_anim_aux_data(list);
  cmdscript_refuse("_camera_set_anim_aux_data: its events have no ending row");
}

// Words 1 to 5 ints, 6 to 17 the four places, 18 the show id, 19 to 23 the cylinder, 24 the
// pick-up flag.
void place_weapon() {
  bgnd_weapon_place w = {};
  w.item_id[0] = u32(i(1));
  w.item_id[1] = u32(i(2));
  w.sobj_id[0] = i(3);
  w.sobj_id[1] = i(4);
  w.two_weapons = i(5);
  RVVECTOR* places[4] = {&w.pos1, &w.ang1, &w.pos2, &w.ang2};
  for (int k = 0; k < 4; ++k) *places[k] = {f(6 + 3 * k), f(7 + 3 * k), f(8 + 3 * k)};
  w.show_id = u32(i(18));
  w.radius = f(19);
  w.height = f(20);
  w.shape_center = {f(21), f(22), f(23)};
  w.pickupable = i(24);
  bgnd_place_weapon_at_position(w);
}

// A row whose command is "_fn".
#define ROW(n, fn, ...)             \
  {                                 \
    n, "_" #fn, [] { __VA_ARGS__; } \
  }

// clang-format off
const arena_cmd_binding kBindings[] = {
    ROW(595, camera_set_anim_aux_data, set_anim_aux_data()),  // the intro camera's events
    ROW(672, bgnd_get_anim_info, r0(bgnd_get_anim_info(i(1)))),  // words 2 and 3 unread
    ROW(673, bgnd_get_obj_pointer, r0(bgnd_get_obj_pointer(i(1)))),
    ROW(701, pebble_get_pos, pebble_get_pos(i(1), i(2), a<RVVECTOR>(3))),
    ROW(738, bgnd_place_object_at_position,
        bgnd_place_object_at_position(u32(i(1)), i(2), a<const RVVECTOR>(3), a<const RVVECTOR>(4), u32(i(5)))),
    ROW(739, bgnd_create_danger_zone, bgnd_create_danger_zone(u32(i(1)), u32(i(2)), u32(i(3)), f(4), u32(i(5)))),
    ROW(740, bgnd_enable_danger_zone, bgnd_enable_danger_zone(u32(i(1)), i(2))),
    ROW(741, bgnd_set_danger_zone_center_position, bgnd_set_danger_zone_center_position(f(1), f(2), f(3))),
    ROW(742, bgnd_set_danger_zone_width, bgnd_set_danger_zone_width(f(1))),
    ROW(743, bgnd_set_danger_zone_depth, bgnd_set_danger_zone_depth(f(1))),
    ROW(744, bgnd_set_danger_zone_y_angle, bgnd_set_danger_zone_y_angle(f(1))),
    ROW(745, bgnd_set_viewing_of_danger_zones, bgnd_set_viewing_of_danger_zones(i(1))),
    ROW(746, bgnd_set_danger_zone_radius, bgnd_set_danger_zone_radius(f(1))),
    ROW(747, bgnd_set_active_danger_zone, bgnd_set_active_danger_zone(u32(i(1)))),
    ROW(748, bgnd_delete_danger_zone, bgnd_delete_danger_zone(u32(i(1)))),
    ROW(749, bgnd_place_point_light_for_ticks,
        r0(bgnd_place_point_light_for_ticks(a<const light_def>(1), i(2), i(4), f(3)))),
    ROW(777, bgnd_create_sobjs, bgnd_create_sobjs()),
    ROW(778, bgnd_start_sobj_uv_scroll, bgnd_start_sobj_uv_scroll(i(1), f(2), f(3), f(4), f(5), i(6))),
    ROW(779, bgnd_apply_zoffset, bgnd_apply_zoffset(i(1), f(2))),
    ROW(780, bgnd_always_face_y, bgnd_always_face_y(i(1))),
    ROW(784, bgnd_no_z_write, bgnd_no_z_write(i(1))),
    ROW(785, bgnd_turn_on_backface_culling, (void)0),  // nothing to switch on this host
    ROW(786, bgnd_pulsate_object, bgnd_pulsate_object(i(1), i(2), i(4), f(3), f(5))),
    ROW(787, bgnd_pulsate_object_with_caps,
        bgnd_pulsate_object_with_caps(i(1), i(2), i(4), i(6), i(7), f(3), f(5))),
    ROW(788, bgnd_pulsate_object_with_caps_and_scale,
        bgnd_pulsate_object_with_caps_and_scale(i(1), i(2), i(4), i(6), i(7), f(3), f(5), f(8), f(9),
                                                f(10), f(11), f(12), f(13))),
    ROW(789, bgnd_replace_tex_with_wiff_and_ani,
        bgnd_replace_tex_with_wiff_and_ani(i(1), s(2), f(3), i(4), i(5))),
    ROW(796, bgnd_hide_sobj, bgnd_hide_sobj(i(1))),
    ROW(797, bgnd_unhide_sobj, bgnd_unhide_sobj(i(1))),
    ROW(798, bgnd_hide_sobj_and_children, bgnd_hide_sobj_and_children(i(1))),
    ROW(799, bgnd_unhide_sobj_and_children, bgnd_unhide_sobj_and_children(i(1))),
    ROW(800, bgnd_sobj_get_x_pos, r0(bgnd_sobj_get_x_pos(i(1)))),
    ROW(801, bgnd_sobj_get_y_pos, r0(bgnd_sobj_get_y_pos(i(1)))),
    ROW(802, bgnd_sobj_get_z_pos, r0(bgnd_sobj_get_z_pos(i(1)))),
    ROW(803, bgnd_sobj_set_pos, bgnd_sobj_set_pos(i(1), f(2), f(3), f(4))),
    ROW(804, bgnd_sobj_set_pos_vel, bgnd_sobj_set_pos_vel(i(1), f(2), f(3), f(4))),
    ROW(805, bgnd_sobj_get_ang, bgnd_sobj_get_ang(i(1), a<RVVECTOR>(2))),
    ROW(806, bgnd_sobj_set_ang, bgnd_sobj_set_ang(i(1), f(2), f(3), f(4))),
    ROW(807, bgnd_sobj_set_rel_pos, bgnd_sobj_set_rel_pos(i(1), f(2), f(3), f(4))),
    ROW(808, bgnd_sobj_set_alpha, bgnd_sobj_set_alpha(i(1), i(2))),
    ROW(809, bgnd_sobj_set_ani_frame, bgnd_sobj_set_ani_frame(i(1), i(2), i(3))),
    ROW(810, bgnd_sobj_set_ani_framerate, bgnd_sobj_set_ani_framerate(i(1), i(2), f(3))),
    ROW(814, bgnd_preload_named_model, r0(bgnd_preload_named_model(s(1), i(2)))),
    ROW(815, bgnd_get_preload_obj, r0(bgnd_get_preload_obj(i(1)))),
    ROW(826, bgnd_place_weapon_at_position, place_weapon()),
    ROW(827, bgnd_set_new_ground_plane, bgnd_set_new_ground_plane(f(1))),
    ROW(828, bgnd_set_wall_hide_distance, bgnd_set_wall_hide_distance(f(1))),
    ROW(829, bgnd_rotate_sobj, bgnd_rotate_sobj(i(1), f(2), f(3), f(4))),
    ROW(830, bgnd_sobj_cam_volume_test_steer_over, bgnd_sobj_cam_volume_test_steer_over(i(1), f(2), f(3))),
    ROW(831, obj_sobj_cam_frustum_test_into_transparent,
        obj_sobj_cam_frustum_test_into_transparent(a<rvobj>(1), i(2), f(3), f(4))),
    ROW(832, bgnd_sobj_cam_frustum_test_into_transparent,
        bgnd_sobj_cam_frustum_test_into_transparent(i(1), f(2), f(3))),
    ROW(833, bgnd_turn_off_backface_culling, (void)0),
    ROW(834, bgnd_start_wall_hider, bgnd_start_wall_hider()),
    ROW(835, bgnd_add_wall_to_unhide, bgnd_add_wall_to_unhide(current_args[1])),
    ROW(836, bgnd_add_wall_to_hide, bgnd_add_wall_to_hide(current_args[1])),
    ROW(837, bgnd_remove_wall_from_hider, bgnd_remove_wall_from_hider(current_args[1])),
    ROW(838, bgnd_add_new_normal_check_for_hider,
        bgnd_add_new_normal_check_for_hider(f(1), f(2), f(3), f(4))),
    ROW(845, bgnd_swap_level, bgnd_swap_level(i(1))),
    ROW(846, bgnd_register_danger_zone_callback,
        bgnd_register_danger_zone_callback(a<rvpdata_plyr>(1), i(2))),
    ROW(847, bgnd_launch_plyr_up_and_forward,
        bgnd_launch_plyr_up_and_forward(i(5), f(1), f(2), f(3), f(4), f(6), i(7))),
    ROW(848, bgnd_launch_plyr_up_and_forward_running, r0(bgnd_launch_plyr_up_and_forward_running())),
    ROW(849, dont_fence_plyr_in, dont_fence_plyr_in(i(1))),
    ROW(850, bgnd_restore_player, bgnd_restore_player()),
    ROW(851, bgnd_chunk_explosion_match_velocity_with_params,
        bgnd_chunk_explosion_match_velocity_with_params(f(1), f(2), f(3), s(4), i(5), i(6), i(7), i(8))),
    ROW(852, bgnd_set_active_sobj, bgnd_set_active_sobj(i(1))),
    ROW(853, bgnd_unhide_active_sobj, bgnd_unhide_active_sobj()),
    ROW(854, bgnd_hide_active_sobj, bgnd_hide_active_sobj()),
    ROW(855, bgnd_rotate_xz_about_orgin_active_sobj, bgnd_rotate_xz_about_orgin_active_sobj(f(1))),
    ROW(856, bgnd_get_sobj_ang_y, r0(bgnd_get_sobj_ang_y(i(1)))),
    ROW(857, bgnd_fade_object, bgnd_fade_object(i(1), f(2))),
    ROW(858, bgnd_set_kill_plane_for_launched_sobj, bgnd_set_kill_plane_for_launched_sobj(u32(i(1)))),
    ROW(859, bgnd_set_collision_plane_for_launched_sobj,
        bgnd_set_collision_plane_for_launched_sobj(u32(i(1)), i(2), u32(i(3)))),
    ROW(860, bgnd_launch_sobj,
        bgnd_launch_sobj(u32(i(1)), i(2), u32(i(3)), u32(i(4)), u32(i(5)), u32(i(6)), f(7), u32(i(8)))),
    ROW(861, spad_set_vector, spad_set_vector(i(1), i(2))),
    ROW(862, spad_xz_dot_xz, r0(spad_xz_dot_xz(i(1), i(2)))),
    ROW(863, spad_rotate_xz_vector, spad_rotate_xz_vector(i(1), f(2))),
    ROW(864, spad_norm_vector, spad_norm_vector(i(1))),
    ROW(865, bgnd_takeover_plyr, bgnd_takeover_plyr(a<plyr_info_struct>(1))),
    ROW(866, bgnd_process_collision_info,
        r0(bgnd_process_collision_info(i(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9)))),
    ROW(867, spad_set_vector_y, spad_set_vector_y(i(1), f(2))),
    ROW(868, spad_scale_vector, spad_scale_vector(i(1), i(2), f(3))),
    ROW(869, bgnd_set_sobj_launch_params,
        bgnd_set_sobj_launch_params(u32(i(1)), u32(i(2)), u32(i(3)), f(4), f(5), f(6), f(7), f(8), f(9), f(10))),
    ROW(870, float_to_int, r0(float_to_int(f(1)))),
    ROW(871, int_to_float, r0(int_to_float(i(1)))),
    ROW(872, bgnd_apply_active_sobj_pos_vel_drag, bgnd_apply_active_sobj_pos_vel_drag(f(1), f(2), f(3))),
    ROW(873, bgnd_set_active_sobj_pos_vel, bgnd_set_active_sobj_pos_vel(f(1), f(2), f(3))),
    ROW(874, bgnd_set_active_sobj_pos, bgnd_set_active_sobj_pos(f(1), f(2), f(3))),
    ROW(875, bgnd_set_active_sobj_scale, bgnd_set_active_sobj_scale(f(1), f(2), f(3))),
    ROW(876, bgnd_set_active_sobj_rop, bgnd_set_active_sobj_rop(i(1))),
    ROW(878, bgnd_reset_sobj, bgnd_reset_sobj(i(1))),
    ROW(879, bgnd_make_displayed_item_pickupable_at_active_sobj_pos,
        bgnd_make_displayed_item_pickupable_at_active_sobj_pos(u32(i(1)))),
    ROW(881, bgnd_blood_control, r0(bgnd_blood_control(i(1), i(2)))),  // word 3 unread
    ROW(882, bgnd_process_active_sobj_info, r0(bgnd_process_active_sobj_info(i(1), f(2), f(3)))),
    ROW(883, spad_set_vector_setting, spad_set_vector_setting(i(1), f(2), f(3), f(4))),
    ROW(884, spad_set_y_angle_plus_offset_from_xz_vector,
        spad_set_y_angle_plus_offset_from_xz_vector(i(1), f(2), f(3), f(4))),
    ROW(885, bgnd_run_camera_script, bgnd_run_camera_script(i(1), i(2))),
    ROW(887, bgnd_force_ground_to, bgnd_force_ground_to(f(1))),
    ROW(891, bgnd_allow_dirty_floor, bgnd_allow_dirty_floor()),
    ROW(892, bgnd_clean_up_floor, bgnd_clean_up_floor()),
    ROW(894, bgnd_place_crack_when_plyr_hits_ground, bgnd_place_crack_when_plyr_hits_ground(i(1))),
    ROW(895, bgnd_init_cracks, bgnd_init_cracks()),
    ROW(896, bgnd_start_cracks, bgnd_start_cracks()),
    ROW(897, bgnd_launch_fx_at_plyr_pos_and_y, bgnd_launch_fx_at_plyr_pos_and_y(s(1), f(2))),
    ROW(898, spad_add_vector, spad_add_vector(i(1), f(2), f(3), f(4))),
    ROW(900, spad_get_pos, r0(spad_get_pos(i(1), i(2)))),
    ROW(901, bgnd_xfer_attacker, bgnd_xfer_attacker(i(1))),
    ROW(902, bgnd_act_at_time, bgnd_act_at_time(u32(i(1)), i(2), f(3), f(4), f(5))),
    ROW(903, spad_sub_vectors, spad_sub_vectors(i(1), i(2), i(3))),
    ROW(904, bgnd_move_player, bgnd_move_player(i(1), i(2), i(3))),
    ROW(905, bgnd_set_plyr_gravity, bgnd_set_plyr_gravity(f(1))),
    ROW(906, bgnd_shadow_control, bgnd_shadow_control(i(1))),
    ROW(907, bgnd_update_active_rvsobj, bgnd_update_active_rvsobj()),
    ROW(908, bgnd_set_launch_velocity_based_on_sobj_pos,
        bgnd_set_launch_velocity_based_on_sobj_pos(u32(i(1)), i(2), i(3), f(4), f(5))),
    ROW(909, bgnd_force_plyr_ground_plane, bgnd_force_plyr_ground_plane(i(1), f(2))),
    ROW(910, bgnd_set_fx_z_offset, bgnd_set_fx_z_offset(s(1), f(2))),
    ROW(911, kill_shard_pfx_now, kill_shard_pfx_now()),
    ROW(912, allow_shard_pfx_now, allow_shard_pfx_now()),
    ROW(914, bgnd_kill_all_launched_sobjs, bgnd_kill_all_launched_sobjs()),
    ROW(915, bgnd_start_timer, bgnd_start_timer(i(1), u32(i(2)), u32(i(3)))),
    ROW(916, bgnd_setup_rx_handler, bgnd_setup_rx_handler(i(1))),
    ROW(917, bgnd_current_rx_get_info, r0(bgnd_current_rx_get_info(i(1)))),
    ROW(918, bgnd_current_rx_set_info, bgnd_current_rx_set_info(i(1), f(2))),
    ROW(919, spad_xz_length_vector, r0(spad_xz_length_vector(i(1)))),
    ROW(920, bgnd_timer_get_tick_count, r0(bgnd_timer_get_tick_count(i(1)))),
    ROW(921, spad_xz_cos_two_vectors, r0(spad_xz_cos_two_vectors(i(1), i(2)))),
    ROW(923, bgnd_collison_if_to_scripts_activate, bgnd_collison_if_to_scripts_activate()),
    ROW(924, bgnd_collison_if_set_return_result, bgnd_collison_if_set_return_result(i(1))),
    ROW(925, bgnd_collison_if_set_info, bgnd_collison_if_set_info()),
    ROW(926, bgnd_collison_if_monitor_col,
        bgnd_collison_if_monitor_col(i(1), u32(i(2)), u32(i(3)), i(4), i(5), u32(i(6)), i(7))),
    ROW(929, bgnd_collision_if_rx_override, bgnd_collision_if_rx_override(i(1))),
    ROW(931, bgnd_set_sobj_launch_params_exact,
        bgnd_set_sobj_launch_params_exact(u32(i(1)), u32(i(2)), f(3), f(4), f(5), f(6), f(7), f(8))),
    ROW(932, bgnd_launch_fx_at_position, bgnd_launch_fx_at_position(s(1), f(2), f(3), f(4))),
    ROW(933, bgnd_launch_fx_to_sobj, bgnd_launch_fx_to_sobj(s(1), i(2))),
    ROW(934, pfxhandle_bgnd_spawn_at_position, r0(pfxhandle_bgnd_spawn_at_position(s(1), f(2), f(3), f(4)))),
    ROW(935, bgnd_set_active_sobj_in_obj, bgnd_set_active_sobj_in_obj(u32(i(1)), i(2))),
    ROW(936, bgnd_set_fx_ang_dir_to_i_vector, bgnd_set_fx_ang_dir_to_i_vector()),
    ROW(937, bgnd_is_active_sobj_hidden, r0(bgnd_is_active_sobj_hidden())),
    ROW(938, build_sine_table_for_scripts, r0(build_sine_table_for_scripts())),
    ROW(939, bgnd_set_active_sobj_ang, bgnd_set_active_sobj_ang(f(1), f(2), f(3))),
    ROW(940, get_soul_sine, r0(get_soul_sine(i(1)))),
    ROW(943, bgnd_pebble_launch_at_time,
        bgnd_pebble_launch_at_time(i(1), i(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), i(12), i(13))),
    ROW(944, bgnd_create_pebbles, bgnd_create_pebbles(u32(i(1)), i(2), i(3), u32(i(4)), i(5))),
    ROW(945, bgnd_create_pebbles_with_sobj,
        r0(bgnd_create_pebbles_with_sobj(a<rvsobj>(1), i(2), u32(i(3)), i(4)))),
    ROW(946, zov_create_pebbles_with_sobj, r0(zov_create_pebbles_with_sobj(a<rvsobj>(1), i(2)))),
    ROW(947, zov_set_pebble_pos, zov_set_pebble_pos(a<pebble>(1), i(2), a<const RVVECTOR>(3))),
    ROW(948, zov_create_pebble_monitor_proc,
        r0(zov_create_pebble_monitor_proc(a<rvsobj>(1), a<pebble>(2), u32(i(3)), i(4)))),
    ROW(949, get_general_pebble_data, r0(get_general_pebble_data(a<pebble>(1)))),
    ROW(950, get_sobj_pebble_obj, r0(get_sobj_pebble_obj(a<rvsobj>(1)))),
    ROW(951, bgnd_pebble_gravity, bgnd_pebble_gravity(i(1), f(2))),
    ROW(952, bgnd_init_pebbles, bgnd_init_pebbles(i(1), i(2), i(3))),
    ROW(953, bgnd_pebble_change_current_behavior,
        bgnd_pebble_change_current_behavior(f(1), f(2), f(3), f(4), f(5), f(6), i(7), i(8))),
    ROW(954, bgnd_pebble_fetch_current_info, r0(bgnd_pebble_fetch_current_info(i(1)))),
    ROW(955, bgnd_pebble_set_current_info, bgnd_pebble_set_current_info(i(1), f(2))),
    ROW(956, rad_to_degrees, r0(rad_to_degrees(f(1)))),
    ROW(957, degrees_to_rad, r0(degrees_to_rad(f(1)))),
    ROW(958, spad_set_heading_vector_to, spad_set_heading_vector_to(i(1), f(2), f(3))),
    ROW(959, bgnd_hide_pebbles, bgnd_hide_pebbles(i(1))),
    ROW(960, bgnd_unhide_pebbles, bgnd_unhide_pebbles(i(1))),
    ROW(961, bgnd_pebble_burst_at_chunk_pos, bgnd_pebble_burst_at_chunk_pos(i(1), i(2), i(3))),
    ROW(962, bgnd_pebble_rand_scale, bgnd_pebble_rand_scale(i(1), f(2), f(3))),
    ROW(963, bgnd_remove_cracks, bgnd_remove_cracks()),
    ROW(964, bgnd_pebble_set_current_pebble, bgnd_pebble_set_current_pebble(i(1), i(2))),
    ROW(965, bgnd_pebble_simple_launch_at_time, bgnd_pebble_simple_launch_at_time(i(1), i(2), i(3), i(4))),
    ROW(966, bgnd_collision_if_disable_col, bgnd_collision_if_disable_col(i(1), u32(i(2)))),
    ROW(967, bgnd_collision_if_enable_col, bgnd_collision_if_enable_col(i(1), u32(i(2)))),
    ROW(970, bgnd_pebble_burst_at_pos, bgnd_pebble_burst_at_pos(i(1), i(2), i(3), f(4), f(5), f(6))),
    ROW(971, bgnd_pebble_burst_at_pebble_pos, bgnd_pebble_burst_at_pebble_pos(i(1), i(2), i(3))),
    ROW(976, bgnd_set_active_sobj_zoffset, bgnd_set_active_sobj_zoffset(f(1))),
    ROW(977, bgnd_active_sobj_no_zwrite, bgnd_active_sobj_no_zwrite()),
    ROW(978, bgnd_launch_fx_at_active_sobj_pos_with_offset,
        bgnd_launch_fx_at_active_sobj_pos_with_offset(s(1), f(2), f(3), f(4))),
    ROW(979, bgnd_start_preload_sobj_uv_scroll,
        bgnd_start_preload_sobj_uv_scroll(i(1), i(2), f(3), f(4), f(5), f(6))),
    ROW(980, bgnd_start_preload_sobj_morph, bgnd_start_preload_sobj_morph(i(1), i(2), i(3))),  // word 4 unread
    ROW(981, bgnd_pebble_change_current_behavior_to_bounce,
        bgnd_pebble_change_current_behavior_to_bounce(f(1), f(2), f(3), f(4), f(5), f(6), i(7), i(8))),
    ROW(982, bgnd_pebble_burst_set_value_min_max,
        bgnd_pebble_burst_set_value_min_max(i(1), i(2), i(3), i(4), f(5), f(6))),
    ROW(983, bgnd_pebble_burst_set_value,
        bgnd_pebble_burst_set_value(i(1), i(2), i(3), i(4), f(5), f(6), f(7), f(8), f(9), f(10))),
    ROW(984, bgnd_pebble_change_current_end_behavior, bgnd_pebble_change_current_end_behavior(u32(i(1)))),
    ROW(985, bgnd_pebble_burst_set_end_state, bgnd_pebble_burst_set_end_state(i(1), i(2), i(3), u32(i(4)))),
    ROW(986, bgnd_collision_if_monitor_col_as,
        bgnd_collision_if_monitor_col_as(i(1), u32(i(2)), u32(i(3)), i(4))),
    ROW(987, cam_set_intro_cam_pause_ticks, cam_set_intro_cam_pause_ticks(f(1))),
    ROW(988, bgnd_launch_fx_at_plyr_bid, bgnd_launch_fx_at_plyr_bid(s(1), i(2))),
    ROW(989, bgnd_launch_fx_at_bid_of_rvobj, bgnd_launch_fx_at_bid_of_rvobj(s(1), a<rvobj>(2), i(3))),
    ROW(990, bgnd_pfxhandle_spawn_at_bid, r0(bgnd_pfxhandle_spawn_at_bid(s(1), a<rvobj>(2), i(3)))),
    ROW(991, bgnd_sobj_set_priority, bgnd_sobj_set_priority(i(1), i(2))),
    ROW(992, bgnd_launch_plyr_blood_fx, bgnd_launch_plyr_blood_fx(i(1), i(2))),
    ROW(993, bgnd_set_fx_ang_y, bgnd_set_fx_ang_y(f(1))),

    ROW(994, bgnd_set_material_color, bgnd_set_material_color(u32(i(1)), i(2), i(3), i(4), i(5), i(6))),
    ROW(996, start_chunk_launch_monitor, start_chunk_launch_monitor()),
    ROW(997, start_sobj_launch_monitor, start_sobj_launch_monitor()),
    ROW(998, bgnd_get_exec_tick_ctr, r0(bgnd_get_exec_tick_ctr())),
    ROW(1000, bgnd_npc_set_pos, bgnd_npc_set_pos(i(1), f(2), f(3), f(4))),
    ROW(1001, bgnd_create_named_npc_in_slot,
        bgnd_create_named_npc_in_slot(i(1), s(2), u32(i(3)), i(4))),
    ROW(1002, bgnd_npc_set_scale, bgnd_npc_set_scale(i(1), f(2), f(3), f(4))),
    ROW(1003, bgnd_npc_like_plyr, bgnd_npc_like_plyr(i(1))),
    ROW(1004, bgnd_npc_set_y_ang, bgnd_npc_set_y_ang(i(1), f(2))),
    ROW(1005, bgnd_add_scripted_brains_to_npc, bgnd_add_scripted_brains_to_npc(i(1), i(2))),
    ROW(1006, bgnd_npc_set_aux_int_data, bgnd_npc_set_aux_int_data(i(1), i(2), i(3))),
    ROW(1007, bgnd_npc_start_ani, bgnd_npc_start_ani(i(1), u32(i(2)), u32(i(3)), f(4), f(5))),
    ROW(1008, bgnd_npc_get_aux_int_data, r0(bgnd_npc_get_aux_int_data(i(1), i(2)))),
    ROW(1009, bgnd_npc_get_pos, bgnd_npc_get_pos(i(1), a<RVVECTOR>(2))),
    ROW(1010, bgnd_npc_adjust_y_ang, bgnd_npc_adjust_y_ang(i(1), f(2))),
    ROW(1011, bgnd_npc_get_ang_y, r0(bgnd_npc_get_ang_y(i(1)))),
    ROW(1012, bgnd_npc_set_pos_vel, bgnd_npc_set_pos_vel(i(1), f(2), f(3), f(4))),
    ROW(1013, bgnd_npc_set_pos_vel_heading, bgnd_npc_set_pos_vel_heading(i(1), f(2))),
    ROW(1014, bgnd_npc_set_pos_y, bgnd_npc_set_pos_y(i(1), f(2))),
    ROW(1015, bgnd_enable_wall_hider, bgnd_enable_wall_hider(i(1))),

    // ---- The arena commands of the finisher family
    ROW(1101, bgnd_enable_obj_pos_and_ang_setting,
        bgnd_enable_obj_pos_and_ang_setting(a<rvobj>(1), a<const RVVECTOR>(2), a<const RVVECTOR>(3))),
    ROW(1102, bgnd_fx_get_binded_obj, r0(bgnd_fx_get_binded_obj(fx_handle(i(1))))),
    ROW(1143, xfer_player_proc_to_script, xfer_player_proc_to_script(a<rvobj>(1), i(2))),
    ROW(1182, bgnd_unhide_preload_obj, bgnd_unhide_preload_obj(i(1))),
    ROW(1183, bgnd_hide_preload_obj, bgnd_hide_preload_obj(i(1))),
    ROW(1184, bgnd_preload_obj_attach_rope, bgnd_preload_obj_attach_rope(i(1))),
    ROW(1185, start_rope_proc, start_rope_proc()),
    ROW(1186, bgnd_detach_rope, bgnd_detach_rope(i(1))),
    ROW(1187, bgnd_attach_rope_to_bgnd_obj, bgnd_attach_rope_to_bgnd_obj(i(1), i(2), i(3))),
    ROW(1195, bgnd_npc_set_ani_speed, bgnd_npc_set_ani_speed(i(1), f(2))),
    ROW(1209, start_sobj_ctrl_proc, start_sobj_ctrl_proc()),
    ROW(1210, destroy_sobj_ctrl_proc, destroy_sobj_ctrl_proc()),
    ROW(1211, bgnd_insert_obj_ctrl_section, bgnd_insert_obj_ctrl_section(i(1), i(2))),
    ROW(1212, bgnd_obj_insert_obj_ctrl_section, bgnd_obj_insert_obj_ctrl_section(i(1), i(2))),
    ROW(1213, bgnd_init_timers, bgnd_init_timers(i(1))),
    ROW(1214, rvh_set_sin_update_by_group,
        rvh_set_sin_update_by_group(i(1), i(2), u32(i(3)), u32(i(10)), f(4), f(5), f(6), f(7), f(8), f(9))),
    ROW(1215, rvh_set_rotate_update_by_group, rvh_set_rotate_update_by_group(i(1), i(2), f(3), f(4), f(5), i(6))),
    ROW(1216, rvh_away_vel_update_by_group, rvh_away_vel_update_by_group(i(1), i(2), f(3), f(4), f(5))),
    ROW(1217, rvh_gravity_update_by_group, rvh_gravity_update_by_group(i(1), i(2), f(3), f(4), f(5), f(6))),
    ROW(1218, rvh_shadow_scale, rvh_shadow_scale(i(1), i(2), f(3), f(4))),
    ROW(1219, rvh_blend_start_update_by_group, rvh_blend_start_update_by_group(i(1), i(2))),
    ROW(1220, rvh_removehide_by_group, rvh_removehide_by_group(i(1), i(2))),
    ROW(1221, rvh_set_update_delay, rvh_set_update_delay(i(1), i(2))),
    ROW(1230, rvh_xfer_collision_info_plyr_to_script, rvh_xfer_collision_info_plyr_to_script(i(1), i(2))),
    ROW(1231, rvh_xfer_collision_info_plyr_to_bgnd_script,
        rvh_xfer_collision_info_plyr_to_bgnd_script(a<rvpdata_plyr>(1), i(2))),
    ROW(1232, rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance,
        rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance(a<rvpdata_plyr>(1))),
    ROW(1264, bgnd_get_int, r0(bgnd_get_int(i(1)))),
    ROW(1265, bgnd_get_u32, r0(bgnd_get_u32(i(1)))),
    ROW(1266, bgnd_get_float, r0(bgnd_get_float(i(1)))),
    ROW(1267, bgnd_light_set_color, bgnd_light_set_color(i(1), f(2), f(3), f(4))),
    ROW(1268, bgnd_append_texture_to_material,
        bgnd_append_texture_to_material(i(1), i(2), s(3), i(4))),
    ROW(1269, bgnd_append_texture_to_material_tbl,
        bgnd_append_texture_to_material_tbl(a<const bgnd_texture_row>(1))),
    ROW(1270, bgnd_swap_textures, bgnd_swap_textures(i(1), i(2), i(3))),
    ROW(1271, bgnd_swap_textures_tbl, bgnd_swap_textures_tbl(a<const bgnd_material_row>(1), i(2))),
    ROW(1272, bgnd_fetch_obj, r0(bgnd_fetch_obj(i(1)))),
    ROW(1273, misc_data_get_col_obj_id, r0(misc_data_get_col_obj_id())),
    ROW(1274, misc_data_set_col_obj_id, misc_data_set_col_obj_id(i(1))),
    ROW(1275, misc_data_get_col_obj_id2, r0(misc_data_get_col_obj_id2())),
    ROW(1276, misc_data_set_col_obj_id2, misc_data_set_col_obj_id2(i(1))),
    ROW(1277, misc_data_get_obj_ptr1, r0(misc_data_get_obj_ptr1())),
    ROW(1278, misc_data_set_obj_ptr1, misc_data_set_obj_ptr1(a<void>(1))),
    ROW(1279, bgnd_get_first_shape_center_for_obstacle_id,
        r0(bgnd_get_first_shape_center_for_obstacle_id(u32(i(1)), i(2)))),
    ROW(1280, bgnd_launch_fx_at_sobj_pos, bgnd_launch_fx_at_sobj_pos(s(1), i(2), f(3))),
    ROW(1281, scripted_camera_script_exit, scripted_camera_script_exit()),
    ROW(1282, cloudspire_set_fence_pebble_vel, cloudspire_set_fence_pebble_vel(i(1), i(2), f(3), f(4), f(5))),
    ROW(1283, cloudspire_arrange_fence_pebbles_around_pos,
        cloudspire_arrange_fence_pebbles_around_pos(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1284, kiq_script_trace_func, kiq_script_trace_func(s(1))),
    ROW(1285, bgnd_clear_face_opponent_flags, bgnd_clear_face_opponent_flags()),
    ROW(1294, reset_collision_system, reset_collision_system()),
    ROW(1296, bgnd_sobj_start_morph, bgnd_sobj_start_morph(a<rvobj>(1), i(2), i(3))),  // word 4 unread
    ROW(1298, bgnd_hide_sobj_list, bgnd_hide_sobj_list(a<const s32>(1))),
    ROW(1299, bgnd_unhide_sobj_list, bgnd_unhide_sobj_list(a<const s32>(1))),
    ROW(1300, set_obj_pos, set_obj_pos(a<rvobj>(1), f(2), f(3), f(4))),
    ROW(1301, set_obj_ang, set_obj_ang(a<rvobj>(1), f(2), f(3), f(4))),
    ROW(1302, set_obj_light_flags, set_obj_light_flags(a<rvobj>(1), u32(i(2)))),
    ROW(1303, script_fabs, r0(script_fabs(f(1)))),
    ROW(1311, pebble_set_pos, pebble_set_pos(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1312, pebble_set_vel, pebble_set_vel(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1313, pebble_set_scale, pebble_set_scale(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1314, pebble_set_ang, pebble_set_ang(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1315, pebble_set_ang_vel, pebble_set_ang_vel(i(1), i(2), a<const RVVECTOR>(3))),
    ROW(1316, pebble_setup_bounce_props, pebble_setup_bounce_props(i(1), i(2), a<const RVVECTOR>(3), i(4))),
    ROW(1317, pebble_hide_me, pebble_hide_me(i(1), i(2))),
    ROW(1318, pebble_unhide_me, pebble_unhide_me(i(1), i(2))),
    ROW(1319, pebble_turn_culling_on, pebble_turn_culling_on(i(1))),
    ROW(1320, pebble_turn_culling_off, pebble_turn_culling_off(i(1))),
    ROW(1324, misc_data_set_test_u32, misc_data_set_test_u32(u32(i(1)))),
    ROW(1325, misc_data_set_test_float, misc_data_set_test_float(f(1))),
    ROW(1336, bgnd_clear_danger_zone_callback, bgnd_clear_danger_zone_callback(a<rvpdata_plyr>(1))),
    ROW(1338, kiq_test, kiq_test()),
    ROW(1343, do_lightning_strike,
        do_lightning_strike(a<const plyr_info_struct>(1), a<const RVVECTOR>(2))),
    ROW(1348, debug_create_axis_indicator,
        debug_create_axis_indicator(a<plyr_info_struct>(1), a<const RVVECTOR>(2))),
    ROW(1356, get_offset_of_closest_fence_section,
        r0(get_offset_of_closest_fence_section(a<const RVVECTOR>(1), a<const fence_section>(2), i(3), i(4)))),
    ROW(1367, bgnd_make_object_transl, bgnd_make_object_transl(i(1))),
    ROW(1372, bastion_setup_exclusion_zone,
        bastion_setup_exclusion_zone(a<const RVVECTOR>(1), f(2), f(3), f(4), f(5))),
    ROW(1373, is_point_in_bastion_exclusion_zone, r0(is_point_in_bastion_exclusion_zone(a<const RVVECTOR>(1)))),
    ROW(1379, ck_put_weapon_away, ck_put_weapon_away(a<plyr_info_struct>(1))),
    ROW(1402, zov_bgnd_nuke_collision_to_script_interface, zov_bgnd_nuke_collision_to_script_interface()),
    ROW(1403, zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata, r0(zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata())),
    ROW(1406, zov_bgnd_preload_named_model,
        r0(zov_bgnd_preload_named_model(s(1), s(2), i(3), i(4), a<const RVVECTOR>(5),
                                        a<const RVVECTOR>(6), a<const RVVECTOR>(7)))),
};
// clang-format on

#undef ROW

}  // namespace

std::span<const arena_cmd_binding> arena_cmd_bindings() { return kBindings; }

void arenas_cmds_install() {
  for (const arena_cmd_binding& b : kBindings) script_command_bind(b.n, b.name, b.fn);
}
