// cmds.cpp -- the arena family's bindings, one row a command in number order.

#include "arenas/cmds/cmds.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/projectiles/projectiles.h"
#include "combat/reactions/reactions.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "finishers/blood/blood.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

// Ties script command numbers to the arena and fight functions that carry them out. Each row of
// the two tables gives a number and either an expression that reads the argument words, sometimes
// storing a result with set_r0, or a string of kinds by which the row's macro reads them. Commands
// that need more than one call go through small helpers, which check an address from the script or
// gather many words into one record. The install function hands both tables to the script binder,
// and two accessors give them out as spans. This line defines the service table through which some
// rows reach their operations.
SERVICE_TABLE_DEFINE(arena_cmd_services, ARENA_CMD_SERVICES, arenas_cmds);

namespace {

// The intro camera's event list: a table of the running script whose rows are camera_event
// records (kind, time, value, volume, pan) with an ending row, for the camera reads it on until
// that row. Anything else is refused and the camera keeps the list it had.
void set_anim_aux_data() {
  // Argument words count from 1, here and in all the rows below. At this point the word is only an
  // address taken on the script's say: the function reads no event through it until the table
  // lookup has found a table for it and the row width has been compared with the record.
  const auto* list = addr_arg<const camera_event>(1);
  // There may be no running command script, and a running one may hold no script, so both cases
  // fold into a single null that the next line tests. The running script matters because the list
  // is looked up among its tables alone; a table of another script is not searched for.
  const cmo* script = active_cmdscript ? active_cmdscript->script.get() : nullptr;
  // A null argument, or no script to look in, is not treated as an error: the camera is handed
  // null in place of a list. The failures further down behave differently, since they refuse the
  // command and never call the camera, so the two kinds of exit should not be merged.
  if (!list || !script) return camera_set_anim_aux_data(nullptr);
  // Index 0 is taken to mean that the address belongs to no table. The two lookups that follow are
  // made only for a nonzero index, and with index 0 types stays null, so the shape test below ends
  // in a refusal.
  const s32 table = get_table_index_by_pointer(script, list);
  // Starts at 0 because the lookup that fills it is skipped when there is no table; the shape test
  // then still has a defined value to work with.
  u32 columns = 0;
  // The call answers twice: columns receives the number of columns through the pointer, and the
  // returned address tells whether the table has a column description at all. After this only the
  // null test uses types; the kinds it points to are not compared with the fields of camera_event.
  const u8* types = table ? get_column_types_for_table(script, table, &columns) : nullptr;
  // This count is the limit of the scan for the ending row. It is 0 without a table, and a real
  // table with no rows also gives 0, in which case the loop body never runs and the command is
  // refused for lack of an ending row.
  const s32 rows = table ? get_row_count_for_table(script, table) : 0;
  // A column takes four bytes, so the columns must add up to exactly one record. The scan below
  // steps by sizeof(camera_event), and any other width would make it read fields from the wrong
  // places. With a 20-byte record, a table of five columns fits; one of four columns has 16-byte
  // rows, so list[1] would begin four bytes into the second row.
  if (!types || columns * 4 != sizeof(camera_event))
    return cmdscript_refuse("_camera_set_anim_aux_data: its argument is no table of events");
  // The scan stops at the first ending row and accepts the list there; rows after it are not
  // looked at. With five rows whose third is the ending one, it returns at row 2. The row count is
  // needed as a limit because the ending row may be absent, which is the very case being tested
  // for. What the camera receives is the address inside the script's own table, not a copy made
  // here.
  for (s32 row = 0; row < rows; ++row)
    if (list[row].kind == CAMERA_EVENT_END) return camera_set_anim_aux_data(list);
  // Reached when every row was looked at and none ended the list, or when there were no rows.
  // Accepting such a list would let the camera, which reads on until an ending row, run past the
  // table. The text names the command, as the other refusal does, but gives a different cause, so
  // a script's writer can tell a wrong shape from a missing end.
  cmdscript_refuse("_camera_set_anim_aux_data: its events have no ending row");
}

// A weapon description the script holds (28 words, the layout combat's weapons read): only one
// that lies whole inside a loaded script's image is handed on; any other word gives null.
const void* script_weapon_desc_arg(int k) {
  // 28 words of 4 bytes make 112 bytes. The array type in the next line states the same 28, so the
  // two must change together if the layout ever does; otherwise the range test would cover a
  // different length from the one the argument is read as.
  constexpr u32 kDescriptionBytes = 28 * 4;
  // The array type says how much the address is expected to lead to, while the value itself stays
  // an untyped pointer, since this function never looks inside the description and only decides
  // whether it may be passed on.
  const auto desc = script_ref_arg<const void, u32[28]>(k);
  // Two separate tests: first whether the argument gave a value at all, then whether the address
  // in that value is null. Their order matters, because the value may be looked at only once it is
  // known to be there. Both cases end in null, the same answer as for an address outside the
  // scripts.
  if (!desc || !*desc) return nullptr;
  // The start and the length are tested together, since an address can lie inside an image while
  // the description runs over its end. If the image ends 100 bytes after the address, only 25 of
  // the 28 words fit, so the answer is null. The address goes in as an integer because the test is
  // one of ranges and reads nothing through it. Row 793 passes the result straight to
  // load_aux_weapon, which therefore has to expect null as well as a description.
  return script_image_holds(reinterpret_cast<std::uintptr_t>(*desc), kDescriptionBytes) ? *desc
                                                                                        : nullptr;
}

// Words 1 to 5 ints, 6 to 17 the four places, 18 the show id, 19 to 23 the cylinder, 24 the
// pick-up flag.
void place_weapon() {
  // The empty braces zero the record before it is filled, so a field that the lines below do not
  // set reaches the placing call as zero and not as stack garbage. That also holds for a field
  // added to the type later and not yet given a word here.
  bgnd_weapon_place w = {};
  // Argument words come out signed while item ids are unsigned. The cast keeps the bit pattern, so
  // a word of -1 arrives as 0xFFFFFFFF and an id with its top bit set comes through unharmed.
  w.item_id[0] = u32(int_arg(1));
  // The second weapon's words are read whatever two_weapons says. A script that places one weapon
  // must still pass all 24 words, because the positions are fixed and leaving some out would shift
  // every later one.
  w.item_id[1] = u32(int_arg(2));
  w.sobj_id[0] = int_arg(3);
  // Object ids stay signed, unlike the item ids above, so a negative word is still negative in the
  // record.
  w.sobj_id[1] = int_arg(4);
  // The word is copied as it is and not reduced to 0 or 1. Nothing in this function branches on
  // it; what it means for the second item, object and place is settled by the placing call.
  w.two_weapons = int_arg(5);
  // The order of this array is what ties words to fields: pos1 takes words 6 to 8, ang1 9 to 11,
  // pos2 12 to 14 and ang2 15 to 17. Swapping two entries would compile without complaint and
  // trade a position for an angle in every script that uses the command.
  RVVECTOR* places[4] = {&w.pos1, &w.ang1, &w.pos2, &w.ang2};
  // Each place takes three words, so place k starts at word 6 + 3k. For k = 2 that gives words 12,
  // 13 and 14, which go to pos2 as x, y and z; for k = 3 the last word read is 8 + 9 = 17, and the
  // show id follows at 18. A fifth place would move every fixed word number below by three.
  for (int k = 0; k < 4; ++k)
    *places[k] = {float_arg(6 + 3 * k), float_arg(7 + 3 * k), float_arg(8 + 3 * k)};
  // The first word after the four places. It is an unsigned id and gets the same bit-keeping cast
  // as the item ids, although it stands among float words and would be easy to read with the wrong
  // accessor.
  w.show_id = u32(int_arg(18));
  // From here to word 23 the words are floats again. The accessor must agree with the kind the
  // script passes: the integer word 1 and the float 1.0 have different bits, so a mix-up gives a
  // wrong size with no error raised here.
  w.radius = float_arg(19);
  w.height = float_arg(20);
  // Three words in x, y, z order, set apart from the loop above because they come after the show
  // id and the two sizes and so do not follow the 6 + 3k pattern.
  w.shape_center = {float_arg(21), float_arg(22), float_arg(23)};
  // The last word. The count adds up as 5 ints, 12 floats for the places, 1 show id, 2 sizes, 3
  // for the centre and this flag: 24 in all. Like two_weapons, the flag is passed on with the
  // value the script gave.
  w.pickupable = int_arg(24);
  // Handed over only when every field is filled. The record is a local and ends with this
  // function. Row 826 calls place_weapon without set_r0, so the command stores no result for the
  // script.
  bgnd_place_weapon_at_position(w);
}

// A row whose command is "_fn".

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW_KINDS(595, camera_set_anim_aux_data, "i", 0,
        set_anim_aux_data()),  // the intro camera's events
    SCRIPT_ROW(672, bgnd_get_anim_info, set_r0(bgnd_get_anim_info(int_arg(1)))),  // words 2 and 3 unread
    SCRIPT_ROW(673, bgnd_get_obj_pointer, set_r0(bgnd_get_obj_pointer(int_arg(1)))),
    SCRIPT_ROW(701, pebble_get_pos, pebble_get_pos(int_arg(1), int_arg(2), addr_arg<RVVECTOR>(3))),
    SCRIPT_ROW(738, bgnd_place_object_at_position,
        bgnd_place_object_at_position(u32(int_arg(1)), int_arg(2), addr_arg<const RVVECTOR>(3), addr_arg<const RVVECTOR>(4), u32(int_arg(5)))),
    SCRIPT_ROW(739, bgnd_create_danger_zone, bgnd_create_danger_zone(u32(int_arg(1)), u32(int_arg(2)), u32(int_arg(3)), float_arg(4), u32(int_arg(5)))),
    SCRIPT_ROW(740, bgnd_enable_danger_zone, bgnd_enable_danger_zone(u32(int_arg(1)), int_arg(2))),
    SCRIPT_ROW(741, bgnd_set_danger_zone_center_position, bgnd_set_danger_zone_center_position(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(742, bgnd_set_danger_zone_width, bgnd_set_danger_zone_width(float_arg(1))),
    SCRIPT_ROW(743, bgnd_set_danger_zone_depth, bgnd_set_danger_zone_depth(float_arg(1))),
    SCRIPT_ROW(744, bgnd_set_danger_zone_y_angle, bgnd_set_danger_zone_y_angle(float_arg(1))),
    SCRIPT_ROW(745, bgnd_set_viewing_of_danger_zones, bgnd_set_viewing_of_danger_zones(int_arg(1))),
    SCRIPT_ROW(746, bgnd_set_danger_zone_radius, bgnd_set_danger_zone_radius(float_arg(1))),
    SCRIPT_ROW(747, bgnd_set_active_danger_zone, bgnd_set_active_danger_zone(u32(int_arg(1)))),
    SCRIPT_ROW(748, bgnd_delete_danger_zone, bgnd_delete_danger_zone(u32(int_arg(1)))),
    SCRIPT_ROW(749, bgnd_place_point_light_for_ticks,
        set_r0(bgnd_place_point_light_for_ticks(addr_arg<const light_def>(1), int_arg(2), int_arg(4), float_arg(3)))),
    SCRIPT_ROW(777, bgnd_create_sobjs, bgnd_create_sobjs()),
    SCRIPT_ROW(778, bgnd_start_sobj_uv_scroll, bgnd_start_sobj_uv_scroll(int_arg(1), float_arg(2), float_arg(3), float_arg(4), float_arg(5), int_arg(6))),
    SCRIPT_ROW(779, bgnd_apply_zoffset, bgnd_apply_zoffset(int_arg(1), float_arg(2))),
    SCRIPT_ROW(780, bgnd_always_face_y, bgnd_always_face_y(int_arg(1))),
    SCRIPT_ROW(784, bgnd_no_z_write, bgnd_no_z_write(int_arg(1))),
    SCRIPT_ROW(785, bgnd_turn_on_backface_culling, (void)0),  // nothing to switch on this host
    SCRIPT_ROW(786, bgnd_pulsate_object, bgnd_pulsate_object(int_arg(1), int_arg(2), int_arg(4), float_arg(3), float_arg(5))),
    SCRIPT_ROW(787, bgnd_pulsate_object_with_caps,
        bgnd_pulsate_object_with_caps(int_arg(1), int_arg(2), int_arg(4), int_arg(6), int_arg(7), float_arg(3), float_arg(5))),
    SCRIPT_ROW(788, bgnd_pulsate_object_with_caps_and_scale,
        bgnd_pulsate_object_with_caps_and_scale(int_arg(1), int_arg(2), int_arg(4), int_arg(6), int_arg(7), float_arg(3), float_arg(5), float_arg(8), float_arg(9),
                                                float_arg(10), float_arg(11), float_arg(12), float_arg(13))),
    SCRIPT_ROW(789, bgnd_replace_tex_with_wiff_and_ani,
        bgnd_replace_tex_with_wiff_and_ani(int_arg(1), script_text_arg(2), float_arg(3), int_arg(4), int_arg(5))),
    SCRIPT_ROW(796, bgnd_hide_sobj, bgnd_hide_sobj(int_arg(1))),
    SCRIPT_ROW(797, bgnd_unhide_sobj, bgnd_unhide_sobj(int_arg(1))),
    SCRIPT_ROW(798, bgnd_hide_sobj_and_children, bgnd_hide_sobj_and_children(int_arg(1))),
    SCRIPT_ROW(799, bgnd_unhide_sobj_and_children, bgnd_unhide_sobj_and_children(int_arg(1))),
    SCRIPT_ROW(800, bgnd_sobj_get_x_pos, set_r0(bgnd_sobj_get_x_pos(int_arg(1)))),
    SCRIPT_ROW(801, bgnd_sobj_get_y_pos, set_r0(bgnd_sobj_get_y_pos(int_arg(1)))),
    SCRIPT_ROW(802, bgnd_sobj_get_z_pos, set_r0(bgnd_sobj_get_z_pos(int_arg(1)))),
    SCRIPT_ROW(803, bgnd_sobj_set_pos, bgnd_sobj_set_pos(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(804, bgnd_sobj_set_pos_vel, bgnd_sobj_set_pos_vel(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(805, bgnd_sobj_get_ang, bgnd_sobj_get_ang(int_arg(1), addr_arg<RVVECTOR>(2))),
    SCRIPT_ROW(806, bgnd_sobj_set_ang, bgnd_sobj_set_ang(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(807, bgnd_sobj_set_rel_pos, bgnd_sobj_set_rel_pos(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(808, bgnd_sobj_set_alpha, bgnd_sobj_set_alpha(int_arg(1), int_arg(2))),
    SCRIPT_ROW(809, bgnd_sobj_set_ani_frame, bgnd_sobj_set_ani_frame(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(810, bgnd_sobj_set_ani_framerate, bgnd_sobj_set_ani_framerate(int_arg(1), int_arg(2), float_arg(3))),
    SCRIPT_ROW(814, bgnd_preload_named_model, set_r0(bgnd_preload_named_model(script_text_arg(1), int_arg(2)))),
    SCRIPT_ROW(815, bgnd_get_preload_obj, set_r0(bgnd_get_preload_obj(int_arg(1)))),
    SCRIPT_ROW(826, bgnd_place_weapon_at_position, place_weapon()),
    SCRIPT_ROW(827, bgnd_set_new_ground_plane, bgnd_set_new_ground_plane(float_arg(1))),
    SCRIPT_ROW(828, bgnd_set_wall_hide_distance, bgnd_set_wall_hide_distance(float_arg(1))),
    SCRIPT_ROW(829, bgnd_rotate_sobj, bgnd_rotate_sobj(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(830, bgnd_sobj_cam_volume_test_steer_over, bgnd_sobj_cam_volume_test_steer_over(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(831, obj_sobj_cam_frustum_test_into_transparent,
        obj_sobj_cam_frustum_test_into_transparent(addr_arg<rvobj>(1), int_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(832, bgnd_sobj_cam_frustum_test_into_transparent,
        bgnd_sobj_cam_frustum_test_into_transparent(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(833, bgnd_turn_off_backface_culling, (void)0),
    SCRIPT_ROW(834, bgnd_start_wall_hider, bgnd_start_wall_hider()),
    SCRIPT_ROW(835, bgnd_add_wall_to_unhide, bgnd_add_wall_to_unhide(current_args[1])),
    SCRIPT_ROW(836, bgnd_add_wall_to_hide, bgnd_add_wall_to_hide(current_args[1])),
    SCRIPT_ROW(837, bgnd_remove_wall_from_hider, bgnd_remove_wall_from_hider(current_args[1])),
    SCRIPT_ROW(838, bgnd_add_new_normal_check_for_hider,
        bgnd_add_new_normal_check_for_hider(float_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(845, bgnd_swap_level, bgnd_swap_level(int_arg(1))),
    SCRIPT_ROW(846, bgnd_register_danger_zone_callback,
        bgnd_register_danger_zone_callback(addr_arg<rvpdata_plyr>(1), int_arg(2))),
    SCRIPT_ROW(847, bgnd_launch_plyr_up_and_forward,
        bgnd_launch_plyr_up_and_forward(int_arg(5), float_arg(1), float_arg(2), float_arg(3), float_arg(4), float_arg(6), int_arg(7))),
    SCRIPT_ROW(848, bgnd_launch_plyr_up_and_forward_running, set_r0(bgnd_launch_plyr_up_and_forward_running())),
    SCRIPT_ROW(849, dont_fence_plyr_in, dont_fence_plyr_in(int_arg(1))),
    SCRIPT_ROW(850, bgnd_restore_player, bgnd_restore_player()),
    SCRIPT_ROW(851, bgnd_chunk_explosion_match_velocity_with_params,
        bgnd_chunk_explosion_match_velocity_with_params(float_arg(1), float_arg(2), float_arg(3), script_text_arg(4), int_arg(5), int_arg(6), int_arg(7), int_arg(8))),
    SCRIPT_ROW(852, bgnd_set_active_sobj, bgnd_set_active_sobj(int_arg(1))),
    SCRIPT_ROW(853, bgnd_unhide_active_sobj, bgnd_unhide_active_sobj()),
    SCRIPT_ROW(854, bgnd_hide_active_sobj, bgnd_hide_active_sobj()),
    SCRIPT_ROW(855, bgnd_rotate_xz_about_orgin_active_sobj, bgnd_rotate_xz_about_orgin_active_sobj(float_arg(1))),
    SCRIPT_ROW(856, bgnd_get_sobj_ang_y, set_r0(bgnd_get_sobj_ang_y(int_arg(1)))),
    SCRIPT_ROW(857, bgnd_fade_object, bgnd_fade_object(int_arg(1), float_arg(2))),
    SCRIPT_ROW(858, bgnd_set_kill_plane_for_launched_sobj, bgnd_set_kill_plane_for_launched_sobj(u32(int_arg(1)))),
    SCRIPT_ROW(859, bgnd_set_collision_plane_for_launched_sobj,
        bgnd_set_collision_plane_for_launched_sobj(u32(int_arg(1)), int_arg(2), u32(int_arg(3)))),
    SCRIPT_ROW(860, bgnd_launch_sobj,
        bgnd_launch_sobj(u32(int_arg(1)), int_arg(2), u32(int_arg(3)), u32(int_arg(4)), u32(int_arg(5)), u32(int_arg(6)), float_arg(7), u32(int_arg(8)))),
    SCRIPT_ROW(861, spad_set_vector, spad_set_vector(int_arg(1), int_arg(2))),
    SCRIPT_ROW(862, spad_xz_dot_xz, set_r0(spad_xz_dot_xz(int_arg(1), int_arg(2)))),
    SCRIPT_ROW(863, spad_rotate_xz_vector, spad_rotate_xz_vector(int_arg(1), float_arg(2))),
    SCRIPT_ROW(864, spad_norm_vector, spad_norm_vector(int_arg(1))),
    SCRIPT_ROW(865, bgnd_takeover_plyr, bgnd_takeover_plyr(addr_arg<plyr_info_struct>(1))),
    SCRIPT_ROW(866, bgnd_process_collision_info,
        set_r0(bgnd_process_collision_info(int_arg(1), float_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9)))),
    SCRIPT_ROW(867, spad_set_vector_y, spad_set_vector_y(int_arg(1), float_arg(2))),
    SCRIPT_ROW(868, spad_scale_vector, spad_scale_vector(int_arg(1), int_arg(2), float_arg(3))),
    SCRIPT_ROW(869, bgnd_set_sobj_launch_params,
        bgnd_set_sobj_launch_params(u32(int_arg(1)), u32(int_arg(2)), u32(int_arg(3)), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9), float_arg(10))),
    SCRIPT_ROW(870, float_to_int, set_r0(float_to_int(float_arg(1)))),
    SCRIPT_ROW(871, int_to_float, set_r0(int_to_float(int_arg(1)))),
    SCRIPT_ROW(872, bgnd_apply_active_sobj_pos_vel_drag, bgnd_apply_active_sobj_pos_vel_drag(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(873, bgnd_set_active_sobj_pos_vel, bgnd_set_active_sobj_pos_vel(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(874, bgnd_set_active_sobj_pos, bgnd_set_active_sobj_pos(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(875, bgnd_set_active_sobj_scale, bgnd_set_active_sobj_scale(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(876, bgnd_set_active_sobj_rop, bgnd_set_active_sobj_rop(int_arg(1))),
    SCRIPT_ROW(878, bgnd_reset_sobj, bgnd_reset_sobj(int_arg(1))),
    SCRIPT_ROW(879, bgnd_make_displayed_item_pickupable_at_active_sobj_pos,
        bgnd_make_displayed_item_pickupable_at_active_sobj_pos(u32(int_arg(1)))),
    SCRIPT_ROW(881, bgnd_blood_control, set_r0(bgnd_blood_control(int_arg(1), int_arg(2)))),  // word 3 unread
    SCRIPT_ROW(882, bgnd_process_active_sobj_info, set_r0(bgnd_process_active_sobj_info(int_arg(1), float_arg(2), float_arg(3)))),
    SCRIPT_ROW(883, spad_set_vector_setting, spad_set_vector_setting(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(884, spad_set_y_angle_plus_offset_from_xz_vector,
        spad_set_y_angle_plus_offset_from_xz_vector(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(885, bgnd_run_camera_script, bgnd_run_camera_script(int_arg(1), int_arg(2))),
    SCRIPT_ROW(887, bgnd_force_ground_to, bgnd_force_ground_to(float_arg(1))),
    SCRIPT_ROW(891, bgnd_allow_dirty_floor, bgnd_allow_dirty_floor()),
    SCRIPT_ROW(892, bgnd_clean_up_floor, bgnd_clean_up_floor()),
    SCRIPT_ROW(894, bgnd_place_crack_when_plyr_hits_ground, bgnd_place_crack_when_plyr_hits_ground(int_arg(1))),
    SCRIPT_ROW(895, bgnd_init_cracks, bgnd_init_cracks()),
    SCRIPT_ROW(896, bgnd_start_cracks, bgnd_start_cracks()),
    SCRIPT_ROW(897, bgnd_launch_fx_at_plyr_pos_and_y, bgnd_launch_fx_at_plyr_pos_and_y(script_text_arg(1), float_arg(2))),
    SCRIPT_ROW(898, spad_add_vector, spad_add_vector(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(900, spad_get_pos, set_r0(spad_get_pos(int_arg(1), int_arg(2)))),
    SCRIPT_ROW(901, bgnd_xfer_attacker, bgnd_xfer_attacker(int_arg(1))),
    SCRIPT_ROW(902, bgnd_act_at_time, bgnd_act_at_time(u32(int_arg(1)), int_arg(2), float_arg(3), float_arg(4), float_arg(5))),
    SCRIPT_ROW(903, spad_sub_vectors, spad_sub_vectors(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(904, bgnd_move_player, bgnd_move_player(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(905, bgnd_set_plyr_gravity, bgnd_set_plyr_gravity(float_arg(1))),
    SCRIPT_ROW(906, bgnd_shadow_control, bgnd_shadow_control(int_arg(1))),
    SCRIPT_ROW(907, bgnd_update_active_rvsobj, bgnd_update_active_rvsobj()),
    SCRIPT_ROW(908, bgnd_set_launch_velocity_based_on_sobj_pos,
        bgnd_set_launch_velocity_based_on_sobj_pos(u32(int_arg(1)), int_arg(2), int_arg(3), float_arg(4), float_arg(5))),
    SCRIPT_ROW(909, bgnd_force_plyr_ground_plane, bgnd_force_plyr_ground_plane(int_arg(1), float_arg(2))),
    SCRIPT_ROW(910, bgnd_set_fx_z_offset, bgnd_set_fx_z_offset(script_text_arg(1), float_arg(2))),
    SCRIPT_ROW(911, kill_shard_pfx_now, kill_shard_pfx_now()),
    SCRIPT_ROW(912, allow_shard_pfx_now, allow_shard_pfx_now()),
    SCRIPT_ROW(914, bgnd_kill_all_launched_sobjs, bgnd_kill_all_launched_sobjs()),
    SCRIPT_ROW(915, bgnd_start_timer, bgnd_start_timer(int_arg(1), u32(int_arg(2)), u32(int_arg(3)))),
    SCRIPT_ROW(916, bgnd_setup_rx_handler, bgnd_setup_rx_handler(int_arg(1))),
    SCRIPT_ROW(917, bgnd_current_rx_get_info, set_r0(bgnd_current_rx_get_info(int_arg(1)))),
    SCRIPT_ROW(918, bgnd_current_rx_set_info, bgnd_current_rx_set_info(int_arg(1), float_arg(2))),
    SCRIPT_ROW(919, spad_xz_length_vector, set_r0(spad_xz_length_vector(int_arg(1)))),
    SCRIPT_ROW(920, bgnd_timer_get_tick_count, set_r0(bgnd_timer_get_tick_count(int_arg(1)))),
    SCRIPT_ROW(921, spad_xz_cos_two_vectors, set_r0(spad_xz_cos_two_vectors(int_arg(1), int_arg(2)))),
    SCRIPT_ROW(923, bgnd_collison_if_to_scripts_activate, bgnd_collison_if_to_scripts_activate()),
    SCRIPT_ROW(924, bgnd_collison_if_set_return_result, bgnd_collison_if_set_return_result(int_arg(1))),
    SCRIPT_ROW(925, bgnd_collison_if_set_info, bgnd_collison_if_set_info()),
    SCRIPT_ROW(926, bgnd_collison_if_monitor_col,
        bgnd_collison_if_monitor_col(int_arg(1), u32(int_arg(2)), u32(int_arg(3)), int_arg(4), int_arg(5), u32(int_arg(6)), int_arg(7))),
    SCRIPT_ROW(929, bgnd_collision_if_rx_override, bgnd_collision_if_rx_override(int_arg(1))),
    SCRIPT_ROW(931, bgnd_set_sobj_launch_params_exact,
        bgnd_set_sobj_launch_params_exact(u32(int_arg(1)), u32(int_arg(2)), float_arg(3), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8))),
    SCRIPT_ROW(932, bgnd_launch_fx_at_position, bgnd_launch_fx_at_position(script_text_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(933, bgnd_launch_fx_to_sobj, bgnd_launch_fx_to_sobj(script_text_arg(1), int_arg(2))),
    SCRIPT_ROW(934, pfxhandle_bgnd_spawn_at_position, set_r0(pfxhandle_bgnd_spawn_at_position(script_text_arg(1), float_arg(2), float_arg(3), float_arg(4)))),
    SCRIPT_ROW(935, bgnd_set_active_sobj_in_obj, bgnd_set_active_sobj_in_obj(u32(int_arg(1)), int_arg(2))),
    SCRIPT_ROW(936, bgnd_set_fx_ang_dir_to_i_vector, bgnd_set_fx_ang_dir_to_i_vector()),
    SCRIPT_ROW(937, bgnd_is_active_sobj_hidden, set_r0(bgnd_is_active_sobj_hidden())),
    SCRIPT_ROW(938, build_sine_table_for_scripts, set_r0(build_sine_table_for_scripts())),
    SCRIPT_ROW(939, bgnd_set_active_sobj_ang, bgnd_set_active_sobj_ang(float_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(940, get_soul_sine, set_r0(get_soul_sine(int_arg(1)))),
    SCRIPT_ROW(943, bgnd_pebble_launch_at_time,
        bgnd_pebble_launch_at_time(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9), float_arg(10), float_arg(11), int_arg(12), int_arg(13))),
    SCRIPT_ROW(944, bgnd_create_pebbles, bgnd_create_pebbles(u32(int_arg(1)), int_arg(2), int_arg(3), u32(int_arg(4)), int_arg(5))),
    SCRIPT_ROW(945, bgnd_create_pebbles_with_sobj,
        set_r0(bgnd_create_pebbles_with_sobj(addr_arg<rvsobj>(1), int_arg(2), u32(int_arg(3)), int_arg(4)))),
    SCRIPT_ROW(946, zov_create_pebbles_with_sobj, set_r0(zov_create_pebbles_with_sobj(addr_arg<rvsobj>(1), int_arg(2)))),
    SCRIPT_ROW(947, zov_set_pebble_pos, zov_set_pebble_pos(addr_arg<pebble>(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(948, zov_create_pebble_monitor_proc,
        set_r0(zov_create_pebble_monitor_proc(addr_arg<rvsobj>(1), addr_arg<pebble>(2), u32(int_arg(3)), int_arg(4)))),
    SCRIPT_ROW(949, get_general_pebble_data, set_r0(get_general_pebble_data(addr_arg<pebble>(1)))),
    SCRIPT_ROW(950, get_sobj_pebble_obj, set_r0(get_sobj_pebble_obj(addr_arg<rvsobj>(1)))),
    SCRIPT_ROW(951, bgnd_pebble_gravity, bgnd_pebble_gravity(int_arg(1), float_arg(2))),
    SCRIPT_ROW(952, bgnd_init_pebbles, bgnd_init_pebbles(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(953, bgnd_pebble_change_current_behavior,
        bgnd_pebble_change_current_behavior(float_arg(1), float_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6), int_arg(7), int_arg(8))),
    SCRIPT_ROW(954, bgnd_pebble_fetch_current_info, set_r0(bgnd_pebble_fetch_current_info(int_arg(1)))),
    SCRIPT_ROW(955, bgnd_pebble_set_current_info, bgnd_pebble_set_current_info(int_arg(1), float_arg(2))),
    SCRIPT_ROW(956, rad_to_degrees, set_r0(rad_to_degrees(float_arg(1)))),
    SCRIPT_ROW(957, degrees_to_rad, set_r0(degrees_to_rad(float_arg(1)))),
    SCRIPT_ROW(958, spad_set_heading_vector_to, spad_set_heading_vector_to(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(959, bgnd_hide_pebbles, bgnd_hide_pebbles(int_arg(1))),
    SCRIPT_ROW(960, bgnd_unhide_pebbles, bgnd_unhide_pebbles(int_arg(1))),
    SCRIPT_ROW(961, bgnd_pebble_burst_at_chunk_pos, bgnd_pebble_burst_at_chunk_pos(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(962, bgnd_pebble_rand_scale, bgnd_pebble_rand_scale(int_arg(1), float_arg(2), float_arg(3))),
    SCRIPT_ROW(963, bgnd_remove_cracks, bgnd_remove_cracks()),
    SCRIPT_ROW(964, bgnd_pebble_set_current_pebble, bgnd_pebble_set_current_pebble(int_arg(1), int_arg(2))),
    SCRIPT_ROW(965, bgnd_pebble_simple_launch_at_time, bgnd_pebble_simple_launch_at_time(int_arg(1), int_arg(2), int_arg(3), int_arg(4))),
    SCRIPT_ROW(966, bgnd_collision_if_disable_col, bgnd_collision_if_disable_col(int_arg(1), u32(int_arg(2)))),
    SCRIPT_ROW(967, bgnd_collision_if_enable_col, bgnd_collision_if_enable_col(int_arg(1), u32(int_arg(2)))),
    SCRIPT_ROW(970, bgnd_pebble_burst_at_pos, bgnd_pebble_burst_at_pos(int_arg(1), int_arg(2), int_arg(3), float_arg(4), float_arg(5), float_arg(6))),
    SCRIPT_ROW(971, bgnd_pebble_burst_at_pebble_pos, bgnd_pebble_burst_at_pebble_pos(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(976, bgnd_set_active_sobj_zoffset, bgnd_set_active_sobj_zoffset(float_arg(1))),
    SCRIPT_ROW(977, bgnd_active_sobj_no_zwrite, bgnd_active_sobj_no_zwrite()),
    SCRIPT_ROW(978, bgnd_launch_fx_at_active_sobj_pos_with_offset,
        bgnd_launch_fx_at_active_sobj_pos_with_offset(script_text_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(979, bgnd_start_preload_sobj_uv_scroll,
        bgnd_start_preload_sobj_uv_scroll(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6))),
    SCRIPT_ROW(980, bgnd_start_preload_sobj_morph, bgnd_start_preload_sobj_morph(int_arg(1), int_arg(2), int_arg(3))),  // word 4 unread
    SCRIPT_ROW(981, bgnd_pebble_change_current_behavior_to_bounce,
        bgnd_pebble_change_current_behavior_to_bounce(float_arg(1), float_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6), int_arg(7), int_arg(8))),
    SCRIPT_ROW(982, bgnd_pebble_burst_set_value_min_max,
        bgnd_pebble_burst_set_value_min_max(int_arg(1), int_arg(2), int_arg(3), int_arg(4), float_arg(5), float_arg(6))),
    SCRIPT_ROW(983, bgnd_pebble_burst_set_value,
        bgnd_pebble_burst_set_value(int_arg(1), int_arg(2), int_arg(3), int_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9), float_arg(10))),
    SCRIPT_ROW(984, bgnd_pebble_change_current_end_behavior, bgnd_pebble_change_current_end_behavior(u32(int_arg(1)))),
    SCRIPT_ROW(985, bgnd_pebble_burst_set_end_state, bgnd_pebble_burst_set_end_state(int_arg(1), int_arg(2), int_arg(3), u32(int_arg(4)))),
    SCRIPT_ROW(986, bgnd_collision_if_monitor_col_as,
        bgnd_collision_if_monitor_col_as(int_arg(1), u32(int_arg(2)), u32(int_arg(3)), int_arg(4))),
    SCRIPT_ROW(987, cam_set_intro_cam_pause_ticks, cam_set_intro_cam_pause_ticks(float_arg(1))),
    SCRIPT_ROW(988, bgnd_launch_fx_at_plyr_bid, bgnd_launch_fx_at_plyr_bid(script_text_arg(1), int_arg(2))),
    SCRIPT_ROW(989, bgnd_launch_fx_at_bid_of_rvobj, bgnd_launch_fx_at_bid_of_rvobj(script_text_arg(1), addr_arg<rvobj>(2), int_arg(3))),
    SCRIPT_ROW(990, bgnd_pfxhandle_spawn_at_bid, set_r0(bgnd_pfxhandle_spawn_at_bid(script_text_arg(1), addr_arg<rvobj>(2), int_arg(3)))),
    SCRIPT_ROW(991, bgnd_sobj_set_priority, bgnd_sobj_set_priority(int_arg(1), int_arg(2))),
    SCRIPT_ROW(992, bgnd_launch_plyr_blood_fx, bgnd_launch_plyr_blood_fx(int_arg(1), int_arg(2))),
    SCRIPT_ROW(993, bgnd_set_fx_ang_y, bgnd_set_fx_ang_y(float_arg(1))),

    SCRIPT_ROW(994, bgnd_set_material_color, bgnd_set_material_color(u32(int_arg(1)), int_arg(2), int_arg(3), int_arg(4), int_arg(5), int_arg(6))),
    SCRIPT_ROW(996, start_chunk_launch_monitor, start_chunk_launch_monitor()),
    SCRIPT_ROW(997, start_sobj_launch_monitor, start_sobj_launch_monitor()),
    SCRIPT_ROW(998, bgnd_get_exec_tick_ctr, set_r0(bgnd_get_exec_tick_ctr())),
    SCRIPT_ROW(1000, bgnd_npc_set_pos, bgnd_npc_set_pos(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1001, bgnd_create_named_npc_in_slot,
        bgnd_create_named_npc_in_slot(int_arg(1), script_text_arg(2), u32(int_arg(3)), int_arg(4))),
    SCRIPT_ROW(1002, bgnd_npc_set_scale, bgnd_npc_set_scale(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1003, bgnd_npc_like_plyr, bgnd_npc_like_plyr(int_arg(1))),
    SCRIPT_ROW(1004, bgnd_npc_set_y_ang, bgnd_npc_set_y_ang(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1005, bgnd_add_scripted_brains_to_npc, bgnd_add_scripted_brains_to_npc(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1006, bgnd_npc_set_aux_int_data, bgnd_npc_set_aux_int_data(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1007, bgnd_npc_start_ani, bgnd_npc_start_ani(int_arg(1), u32(int_arg(2)), u32(int_arg(3)), float_arg(4), float_arg(5))),
    SCRIPT_ROW(1008, bgnd_npc_get_aux_int_data, set_r0(bgnd_npc_get_aux_int_data(int_arg(1), int_arg(2)))),
    SCRIPT_ROW(1009, bgnd_npc_get_pos, bgnd_npc_get_pos(int_arg(1), addr_arg<RVVECTOR>(2))),
    SCRIPT_ROW(1010, bgnd_npc_adjust_y_ang, bgnd_npc_adjust_y_ang(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1011, bgnd_npc_get_ang_y, set_r0(bgnd_npc_get_ang_y(int_arg(1)))),
    SCRIPT_ROW(1012, bgnd_npc_set_pos_vel, bgnd_npc_set_pos_vel(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1013, bgnd_npc_set_pos_vel_heading, bgnd_npc_set_pos_vel_heading(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1014, bgnd_npc_set_pos_y, bgnd_npc_set_pos_y(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1015, bgnd_enable_wall_hider, bgnd_enable_wall_hider(int_arg(1))),

    // ---- The arena commands of the finisher family
    SCRIPT_ROW(1101, bgnd_enable_obj_pos_and_ang_setting,
        bgnd_enable_obj_pos_and_ang_setting(addr_arg<rvobj>(1), addr_arg<const RVVECTOR>(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1102, bgnd_fx_get_binded_obj, set_r0(bgnd_fx_get_binded_obj(fx_handle(int_arg(1))))),
    SCRIPT_ROW(1143, xfer_player_proc_to_script, xfer_player_proc_to_script(addr_arg<rvobj>(1), int_arg(2))),
    SCRIPT_ROW(1182, bgnd_unhide_preload_obj, bgnd_unhide_preload_obj(int_arg(1))),
    SCRIPT_ROW(1183, bgnd_hide_preload_obj, bgnd_hide_preload_obj(int_arg(1))),
    SCRIPT_ROW(1184, bgnd_preload_obj_attach_rope, bgnd_preload_obj_attach_rope(int_arg(1))),
    SCRIPT_ROW(1185, start_rope_proc, start_rope_proc()),
    SCRIPT_ROW(1186, bgnd_detach_rope, bgnd_detach_rope(int_arg(1))),
    SCRIPT_ROW(1187, bgnd_attach_rope_to_bgnd_obj, bgnd_attach_rope_to_bgnd_obj(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1195, bgnd_npc_set_ani_speed, bgnd_npc_set_ani_speed(int_arg(1), float_arg(2))),
    SCRIPT_ROW(1209, start_sobj_ctrl_proc, start_sobj_ctrl_proc()),
    SCRIPT_ROW(1210, destroy_sobj_ctrl_proc, destroy_sobj_ctrl_proc()),
    SCRIPT_ROW(1211, bgnd_insert_obj_ctrl_section, bgnd_insert_obj_ctrl_section(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1212, bgnd_obj_insert_obj_ctrl_section, bgnd_obj_insert_obj_ctrl_section(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1213, bgnd_init_timers, bgnd_init_timers(int_arg(1))),
    SCRIPT_ROW(1214, rvh_set_sin_update_by_group,
        rvh_set_sin_update_by_group(int_arg(1), int_arg(2), u32(int_arg(3)), u32(int_arg(10)), float_arg(4), float_arg(5), float_arg(6), float_arg(7), float_arg(8), float_arg(9))),
    SCRIPT_ROW(1215, rvh_set_rotate_update_by_group, rvh_set_rotate_update_by_group(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5), int_arg(6))),
    SCRIPT_ROW(1216, rvh_away_vel_update_by_group, rvh_away_vel_update_by_group(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5))),
    SCRIPT_ROW(1217, rvh_gravity_update_by_group, rvh_gravity_update_by_group(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5), float_arg(6))),
    SCRIPT_ROW(1218, rvh_shadow_scale, rvh_shadow_scale(int_arg(1), int_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1219, rvh_blend_start_update_by_group, rvh_blend_start_update_by_group(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1220, rvh_removehide_by_group, rvh_removehide_by_group(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1221, rvh_set_update_delay, rvh_set_update_delay(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1230, rvh_xfer_collision_info_plyr_to_script, rvh_xfer_collision_info_plyr_to_script(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1231, rvh_xfer_collision_info_plyr_to_bgnd_script,
        rvh_xfer_collision_info_plyr_to_bgnd_script(addr_arg<rvpdata_plyr>(1), int_arg(2))),
    SCRIPT_ROW(1232, rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance,
        rvh_xfer_plyr_to_STYLE_r_make_attacker_prone_in_stance(addr_arg<rvpdata_plyr>(1))),
    SCRIPT_ROW(1264, bgnd_get_int, set_r0(bgnd_get_int(int_arg(1)))),
    SCRIPT_ROW(1265, bgnd_get_u32, set_r0(bgnd_get_u32(int_arg(1)))),
    SCRIPT_ROW(1266, bgnd_get_float, set_r0(bgnd_get_float(int_arg(1)))),
    SCRIPT_ROW(1267, bgnd_light_set_color, bgnd_light_set_color(int_arg(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1268, bgnd_append_texture_to_material,
        bgnd_append_texture_to_material(int_arg(1), int_arg(2), script_text_arg(3), int_arg(4))),
    SCRIPT_ROW(1269, bgnd_append_texture_to_material_tbl,
        bgnd_append_texture_to_material_tbl(addr_arg<const bgnd_texture_row>(1))),
    SCRIPT_ROW(1270, bgnd_swap_textures, bgnd_swap_textures(int_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1271, bgnd_swap_textures_tbl, bgnd_swap_textures_tbl(addr_arg<const bgnd_material_row>(1), int_arg(2))),
    SCRIPT_ROW(1272, bgnd_fetch_obj, set_r0(bgnd_fetch_obj(int_arg(1)))),
    SCRIPT_ROW(1273, misc_data_get_col_obj_id, set_r0(misc_data_get_col_obj_id())),
    SCRIPT_ROW(1274, misc_data_set_col_obj_id, misc_data_set_col_obj_id(int_arg(1))),
    SCRIPT_ROW(1275, misc_data_get_col_obj_id2, set_r0(misc_data_get_col_obj_id2())),
    SCRIPT_ROW(1276, misc_data_set_col_obj_id2, misc_data_set_col_obj_id2(int_arg(1))),
    SCRIPT_ROW(1277, misc_data_get_obj_ptr1, set_r0(misc_data_get_obj_ptr1())),
    SCRIPT_ROW(1278, misc_data_set_obj_ptr1, misc_data_set_obj_ptr1(addr_arg<void>(1))),
    // The centre goes to the pad vector; the command's int result is always 0.
    SCRIPT_ROW(1279, bgnd_get_first_shape_center_for_obstacle_id,
        bgnd_get_first_shape_center_for_obstacle_id(u32(int_arg(1)), int_arg(2)); set_r0(0)),
    SCRIPT_ROW(1280, bgnd_launch_fx_at_sobj_pos, bgnd_launch_fx_at_sobj_pos(script_text_arg(1), int_arg(2), float_arg(3))),
    SCRIPT_ROW(1281, scripted_camera_script_exit, scripted_camera_script_exit()),
    SCRIPT_ROW(1282, cloudspire_set_fence_pebble_vel, cloudspire_set_fence_pebble_vel(int_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5))),
    SCRIPT_ROW(1283, cloudspire_arrange_fence_pebbles_around_pos,
        cloudspire_arrange_fence_pebbles_around_pos(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1284, kiq_script_trace_func, kiq_script_trace_func(script_text_arg(1))),
    SCRIPT_ROW(1285, bgnd_clear_face_opponent_flags, bgnd_clear_face_opponent_flags()),
    SCRIPT_ROW(1294, reset_collision_system, reset_collision_system()),
    SCRIPT_ROW(1296, bgnd_sobj_start_morph, bgnd_sobj_start_morph(addr_arg<rvobj>(1), int_arg(2), int_arg(3))),  // word 4 unread
    SCRIPT_ROW(1298, bgnd_hide_sobj_list, bgnd_hide_sobj_list(addr_arg<const s32>(1))),
    SCRIPT_ROW(1299, bgnd_unhide_sobj_list, bgnd_unhide_sobj_list(addr_arg<const s32>(1))),
    SCRIPT_ROW(1300, set_obj_pos, set_obj_pos(addr_arg<rvobj>(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1301, set_obj_ang, set_obj_ang(addr_arg<rvobj>(1), float_arg(2), float_arg(3), float_arg(4))),
    SCRIPT_ROW(1302, set_obj_light_flags, set_obj_light_flags(addr_arg<rvobj>(1), u32(int_arg(2)))),
    SCRIPT_ROW(1303, script_fabs, set_r0(script_fabs(float_arg(1)))),
    SCRIPT_ROW(1311, pebble_set_pos, pebble_set_pos(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1312, pebble_set_vel, pebble_set_vel(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1313, pebble_set_scale, pebble_set_scale(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1314, pebble_set_ang, pebble_set_ang(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1315, pebble_set_ang_vel, pebble_set_ang_vel(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3))),
    SCRIPT_ROW(1316, pebble_setup_bounce_props, pebble_setup_bounce_props(int_arg(1), int_arg(2), addr_arg<const RVVECTOR>(3), int_arg(4))),
    SCRIPT_ROW(1317, pebble_hide_me, pebble_hide_me(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1318, pebble_unhide_me, pebble_unhide_me(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1319, pebble_turn_culling_on, pebble_turn_culling_on(int_arg(1))),
    SCRIPT_ROW(1320, pebble_turn_culling_off, pebble_turn_culling_off(int_arg(1))),
    SCRIPT_ROW(1324, misc_data_set_test_u32, misc_data_set_test_u32(u32(int_arg(1)))),
    SCRIPT_ROW(1325, misc_data_set_test_float, misc_data_set_test_float(float_arg(1))),
    SCRIPT_ROW(1336, bgnd_clear_danger_zone_callback, bgnd_clear_danger_zone_callback(addr_arg<rvpdata_plyr>(1))),
    SCRIPT_ROW(1338, kiq_test, kiq_test()),
    SCRIPT_ROW(1343, do_lightning_strike,
        do_lightning_strike(addr_arg<const plyr_info_struct>(1), addr_arg<const RVVECTOR>(2))),
    SCRIPT_ROW(1348, debug_create_axis_indicator,
        debug_create_axis_indicator(addr_arg<plyr_info_struct>(1), addr_arg<const RVVECTOR>(2))),
    SCRIPT_ROW(1356, get_offset_of_closest_fence_section,
        set_r0(get_offset_of_closest_fence_section(addr_arg<const RVVECTOR>(1), addr_arg<const fence_section>(2), int_arg(3), int_arg(4)))),
    SCRIPT_ROW(1367, bgnd_make_object_transl, bgnd_make_object_transl(int_arg(1))),
    SCRIPT_ROW(1372, bastion_setup_exclusion_zone,
        bastion_setup_exclusion_zone(addr_arg<const RVVECTOR>(1), float_arg(2), float_arg(3), float_arg(4), float_arg(5))),
    SCRIPT_ROW(1373, is_point_in_bastion_exclusion_zone, set_r0(is_point_in_bastion_exclusion_zone(addr_arg<const RVVECTOR>(1)))),
    SCRIPT_ROW(1379, ck_put_weapon_away, ck_put_weapon_away(addr_arg<plyr_info_struct>(1))),
    SCRIPT_ROW(1402, zov_bgnd_nuke_collision_to_script_interface, zov_bgnd_nuke_collision_to_script_interface()),
    SCRIPT_ROW(1403, zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata, set_r0(zov_bgnd_OBSTACLE_EVENT_get_plyr_pdata())),
    SCRIPT_ROW(1406, zov_bgnd_preload_named_model,
        set_r0(zov_bgnd_preload_named_model(script_text_arg(1), script_text_arg(2), int_arg(3), int_arg(4), addr_arg<const RVVECTOR>(5),
                                        addr_arg<const RVVECTOR>(6), addr_arg<const RVVECTOR>(7)))),
};

// The commands of the family whose operations lie outside the toolkit: the fighters, the camera,
// sound, effects, random numbers, the puzzle fighters and the settings. Each reads its words by the
// kinds listed; an operation of a subsystem not built yet is called through its entry of
// arena_cmd_services, which stops the program naming the command while it is null.
#define SVC(n, entry, kinds, result) \
  SCRIPT_KIND_ROW_AS(n, "_" #entry, SERVICE_FOR(arena_cmd_services, entry, "_" #entry), kinds, result)
// For a command whose script name is not its entry's name with an underscore in front. SVC builds
// the name itself, so get_fraxa_difficulty becomes "_get_fraxa_difficulty"; here the row spells it
// out, as 706 does to tie "_pz_varedi_dov_request" to pz_end_him_request. The name goes both to
// the row and to SERVICE_FOR, so the message for a null entry shows what the script called and not
// the entry's name. Both macros are undefined after the table.
#define SVC_AS(n, name, entry, kinds, result) \
  SCRIPT_KIND_ROW_AS(n, name, SERVICE_FOR(arena_cmd_services, entry, name), kinds, result)

// In a kinds string each letter stands for one argument word, in order, and the last item is the
// kind of the result, 0 for none. Row 694, "iisffi" with 'i', takes six words, the third being
// text, and gives back an int. An empty string means no arguments. Rows 793 and 913 use SCRIPT_ROW
// instead: one has to check its address first, the other must not write a result. Numbers
// interleave with the first table's, 791 to 793 falling between 789 and 796 there, so look in both
// before adding one.
const script_binding kOutsideToolkit[] = {
    SCRIPT_KIND_ROW(674, set_active_projectile_block_script, "i", 0),
    SCRIPT_KIND_ROW(679, stop_vomit_slip_sound, "", 0),
    SCRIPT_KIND_ROW(681, kick_the_camera, "", 0),
    SCRIPT_KIND_ROW(684, is_special_move_available, "ii", 'i'),
    SCRIPT_KIND_ROW(685, get_plyr_pdata_plyr_num, "i", 'i'),
    SCRIPT_KIND_ROW(687, special_move_cam_setup2, "fffffiiiii", 0),
    SCRIPT_KIND_ROW(688, wz_taunt_at_screen, "", 0),
    SCRIPT_KIND_ROW(689, wz_voice_call, "ii", 0),
    SCRIPT_KIND_ROW(694, start_projectile_from_sidekick_bone, "iisffi", 'i'),
    SCRIPT_KIND_ROW(695, forced_step_forward, "", 0),
    SCRIPT_KIND_ROW(698, plyr_snd_req_no_plyr_proc, "ii", 'i'),
    SCRIPT_KIND_ROW(699, is_load_meter_active, "", 'i'),
    SCRIPT_KIND_ROW(700, is_big_boss, "i", 'i'),
    SCRIPT_KIND_ROW(702, get_his_secondary_state, "", 'i'),
    SCRIPT_KIND_ROW(703, get_his_previous_state, "", 'i'),
    SVC_AS(706, "_pz_varedi_dov_request", pz_end_him_request, "", 'i'),  // the format's name
    SCRIPT_KIND_ROW(708, camera_idle, "", 0),
    SCRIPT_KIND_ROW(709, obj_enable_grounding, "i", 0),
    SCRIPT_KIND_ROW(710, am_i_airborn_check_in_reaction, "", 'i'),
    SCRIPT_KIND_ROW(711, run_camera_script, "iii", 0),
    SCRIPT_KIND_ROW(712, obj_set_flipped_bones, "ii", 0),
    SCRIPT_KIND_ROW(713, uv_my_angle_y, "if", 0),
    SVC(714, get_fraxa_difficulty, "", 'i'),
    SCRIPT_KIND_ROW(715, general_flash_fx, "iisiif", 0),
    SCRIPT_KIND_ROW(716, get_collision_result, "", 'i'),
    SCRIPT_KIND_ROW(718, is_sidekick_active, "i", 'i'),
    SCRIPT_KIND_ROW(719, active_sidekick_swap_change_style, "i", 0),
    SCRIPT_KIND_ROW(720, active_sidekick_swap_from_sky, "i", 0),
    SCRIPT_KIND_ROW(721, active_sidekick_swap_from_behind, "i", 0),
    SCRIPT_KIND_ROW(722, plyr_invulnerable_to_projectiles, "ii", 0),
    SCRIPT_KIND_ROW(723, show_player, "i", 0),
    SCRIPT_KIND_ROW(724, move_player_no_constrain_update, "iii", 0),
    SCRIPT_KIND_ROW(725, face_ang_from_pos_to_him, "iii", 0),
    SCRIPT_KIND_ROW(726, move_player, "iii", 0),
    SCRIPT_KIND_ROW(727, plyr_get_f_constrained, "i", 'i'),
    SCRIPT_KIND_ROW(728, is_blood_disabled, "", 'i'),
    SCRIPT_KIND_ROW(731, do_victory_camera, "i", 0),
    SCRIPT_KIND_ROW(732, get_my_plyr_num, "", 'i'),
    SCRIPT_KIND_ROW(733, obj_set_z_offsets, "if", 0),
    SCRIPT_KIND_ROW(735, setup_for_flip_ani, "", 0),
    SCRIPT_KIND_ROW(736, hide_player, "ii", 0),
    SCRIPT_KIND_ROW(737, do_i_have_life_left, "", 'i'),
    SCRIPT_KIND_ROW(750, high_flash_check, "", 0),
    SCRIPT_KIND_ROW(751, medium_flash_check, "", 0),
    SCRIPT_KIND_ROW(752, low_flash_check, "", 0),
    SCRIPT_KIND_ROW(753, launch_fx_at_pos_with_obj, "ifff", 'i'),
    SCRIPT_KIND_ROW(754, fight_fx_im_hit_flash, "iiiif", 0),
    SCRIPT_KIND_ROW(755, flash_hit_at_bid, "i", 0),
    SCRIPT_KIND_ROW(756, flash_hit_at_bid_with_y, "if", 0),
    SCRIPT_KIND_ROW(757, get_my_particle_player_bank_num, "", 'i'),
    SCRIPT_KIND_ROW(770, snd_major_hit_voice, "", 0),
    SCRIPT_KIND_ROW(776, sobj_no_zwrite, "i", 0),
    SCRIPT_KIND_ROW(781, plyr_start_script_in_proc, "ii", 0),
    SCRIPT_KIND_ROW(782, plyr_start_script_in_plyr_pdata_proc, "iii", 0),
    SCRIPT_KIND_ROW(783, frand, "f", 'f'),
    SCRIPT_KIND_ROW(791, ani_1_frame, "", 0),
    SCRIPT_KIND_ROW(792, ani_loop_more_frames, "f", 0),
    // The weapon's description comes by address: only one inside a loaded script is read.
    SCRIPT_ROW(793, load_aux_weapon, load_aux_weapon(script_weapon_desc_arg(1))),
    SCRIPT_KIND_ROW(811, obj_set_scale, "ii", 0),
    SCRIPT_KIND_ROW(812, obj_get_scale, "ii", 0),
    SCRIPT_KIND_ROW(813, sobj_set_alpha, "ii", 0),
    SCRIPT_KIND_ROW(818, set_anim_hiframe, "f", 0),
    SCRIPT_KIND_ROW(877, restart_effect, "s", 0),
    SCRIPT_KIND_ROW(880, delete_obstacle_from_background_by_id, "i", 0),
    SCRIPT_KIND_ROW(886, camera_set_lookat_offset_explicit, "fff", 0),
    SCRIPT_KIND_ROW(888, camera_set_movement_offset_explicit, "fff", 0),
    SCRIPT_KIND_ROW(889, camera_get_pos, "i", 'f'),
    SCRIPT_KIND_ROW(890, cam_recalc_midpoint, "", 0),
    SCRIPT_KIND_ROW(893, plyr_get_pos, "i", 'f'),
    SCRIPT_KIND_ROW(899, sfrand, "f", 'f'),
    // Listed with a float result, but the jump is a move that answers nothing: R0 is left alone.
    SCRIPT_ROW(913, jump_towards_opponent_bgnd_transition, jump_towards_opponent_bgnd_transition()),
    SCRIPT_KIND_ROW(922, initialize_background_danger_zones, "", 0),
    SCRIPT_KIND_ROW(927, set_background_obstacle_repel_flag, "ii", 0),
    SCRIPT_KIND_ROW(928, set_background_obstacle_disable_flag, "ii", 0),
    SCRIPT_KIND_ROW(930, load_script_as_reaction, "ii", 0),
    SCRIPT_KIND_ROW(941, get_game_speed, "", 'f'),
    SCRIPT_KIND_ROW(972, ani_no_pos, "", 0),
    SCRIPT_KIND_ROW(973, ani_with_pos, "", 0),
    SCRIPT_KIND_ROW(974, share_my_attack_info, "ff", 0),
    SCRIPT_KIND_ROW(975, face_point, "fff", 0),
    SCRIPT_KIND_ROW(995, snd_req_delay, "ii", 0),
    SCRIPT_KIND_ROW(999, danger_zone_eligible_on, "", 0),
};
// clang-format on

#undef SVC
#undef SVC_AS

}  // namespace

// The span takes its length from the array, so a new row needs no count updated. When editing
// rows, note that words are not always passed in order: 749 hands over word 4 before word 3, 847
// starts with word 5, and 1214 puts word 10 fourth. Rows 785 and 833 do nothing on purpose, yet
// stay bound so that scripts may use them. The wall hider's rows, 835 to 837, take the raw word
// from current_args, which needs no cast to match their unsigned ids.
std::span<const script_binding> arena_cmd_bindings() { return kBindings; }
// Given out apart from the first table, so a caller that wants the whole family must walk both
// spans. Like the other, it views the file's static array without copying: it stays usable while
// the program runs, and its rows are const, so a caller can read but not change them. The service
// rows in it can be listed even while their entries are null, since being listed does not call
// them.
std::span<const script_binding> arena_cmd_outside_toolkit_bindings() { return kOutsideToolkit; }

// Binds the whole family in one call. Both tables must go in: with the second left out, scripts
// would lose commands that stand between bound ones, such as frand at 783 or get_game_speed at
// 941. The function returns nothing and looks at no result, so its caller learns nothing here
// about how the binding went.
void arenas_cmds_install() {
  // The string repeats this function's name and is typed by hand, so renaming the function means
  // changing it in both calls.
  script_bind_family("arenas_cmds_install", kBindings);
  // Uses the same family name as the call above, so the two tables count as one family to the
  // binder, although they are kept apart in this file. No number stands in both tables, so neither
  // call binds a command that the other has already bound, and swapping the two would leave the
  // same set.
  script_bind_family("arenas_cmds_install", kOutsideToolkit);
}
