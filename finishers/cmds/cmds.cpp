// cmds.cpp -- the finisher family's commands outside the finisher machinery, one row a command in
// number order, each read by the kinds of its words.

#include "finishers/cmds/cmds.h"

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/motion/motion.h"
#include "combat/projectiles/projectiles.h"
#include "combat/reactions/reactions.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "finishers/blood/blood.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "scene/limbs/limbs.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Binds script command numbers to the functions that carry them out. Each row of kBindings gives a
// number, a name with a leading underscore, something to call, a letter for each word the command
// takes, and a result kind. Most rows name a function directly; SVC rows go through the
// finisher_cmd_services table defined here, INFO_ROW rows call only when the script's reference
// resolves to a player record, and NOTHING rows do no work. finishers_cmds_install registers the
// whole table, and finisher_cmd_bindings lets other code read it.
SERVICE_TABLE_DEFINE(finisher_cmd_services, FINISHER_CMD_SERVICES, finishers_cmds);

namespace {

// Two operations that were emptied and keep their numbers: they do nothing.
void online_sync_reset() {}
// Command 1113 is bound to this function under a differently spelled name. That is why its row
// passes the name and the address separately through SCRIPT_KIND_ROW_AS, where a plain row would
// build the name from the function. Renaming the function leaves the command's name as it is.
void adjust_dreskar_position() {}

// The object of that id among the objects the scripts put on the foreground and particle lists:
// the command gives only the id.
rvobj* script_find_obj_by_id(s32 id) {
  // The foreground list is searched first, so if both lists hold an object with this id, the
  // foreground one is returned. The result is null when neither has it. Objects on other lists are
  // not found by this command, even if their id matches. Command 1378 binds this helper under the
  // name _find_obj_by_id, because find_obj_by_id itself also wants a list, which the script
  // doesn't give.
  if (rvobj* o = find_obj_by_id(&fgnd_rvobj_list, id)) return o;
  return find_obj_by_id(&particle_rvobj_list, id);
}

// An operation of a subsystem not built yet, through its entry.
#define SVC(n, entry, kinds, result)                                                              \
  SCRIPT_KIND_ROW_AS(n, "_" #entry, SERVICE_FOR(finisher_cmd_services, entry, "_" #entry), kinds, \
                     result)
// A command on the fighter of a player-info record, read where the script holds one; 0 turns
// nothing.
#define INFO_ROW(n, fn)                                                         \
  {                                                                             \
    n, "_" #fn,                                                                 \
        [] {                                                                    \
          if (const auto info = script_ref_arg<plyr_info_struct>(1)) fn(*info); \
        },                                                                      \
        "i", 0                                                                  \
  }
// A command without an operation: it reads no word and does nothing.
#define NOTHING(n, name)       \
  {                            \
    n, "_" #name, [] {}, "", 0 \
  }

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_KIND_ROW(1106, check_for_online_condition, "i", 'i'),
    SCRIPT_KIND_ROW(1109, online_sync_reset, "", 0),
    SCRIPT_KIND_ROW(1110, remove_impaled_projectiles, "", 0),
    SCRIPT_KIND_ROW(1111, release_both_players, "", 0),
    SCRIPT_KIND_ROW(1112, is_drone, "", 'i'),
    SCRIPT_KIND_ROW_AS(1113, "_adjust_draveth_position", &adjust_dreskar_position, "", 0),  // the format's name
    SCRIPT_KIND_ROW(1117, damage_player, "if", 0),
    SCRIPT_KIND_ROW(1119, set_constrain_last_pos_pdata, "i", 0),
    SCRIPT_KIND_ROW(1135, enable_no_adjustment_f, "i", 0),
    SCRIPT_KIND_ROW(1136, enable_no_sync_anim_f, "i", 0),
    NOTHING(1137, set_remote_plyr_online_pos),
    NOTHING(1138, send_duskmere_evil_msg),
    {1139, "_get_online_evil_state", [] { set_r0(0); }, "", 'i'},
    SCRIPT_KIND_ROW(1145, pan_vol_pitch_snd_req, "ifff", 0),
    SCRIPT_KIND_ROW(1149, kill_plyr_life, "i", 0),
    SCRIPT_KIND_ROW(1150, local_collision_allowed_plyr_pdata, "", 'i'),
    SVC(1151, update_my_last_switch, "", 0),
    SCRIPT_KIND_ROW(1158, xz_distance_between_players, "", 'f'),
    SCRIPT_KIND_ROW(1163, is_he_airborn, "", 'i'),
    SCRIPT_KIND_ROW(1164, single_frame_collision_check, "iffiif", 'i'),
    SCRIPT_KIND_ROW(1165, player_area_collision_check, "ffifi", 'i'),
    SCRIPT_KIND_ROW(1167, plyr_get_anim_frame, "", 'f'),
    SCRIPT_KIND_ROW(1168, plyr_get_anim_hiframe, "", 'f'),
    SCRIPT_KIND_ROW(1169, animpdata_get_anim_hiframe, "i", 'f'),
    NOTHING(1172, reaction_sync_advance),
    NOTHING(1173, wait_for_collision_result),
    SCRIPT_KIND_ROW(1181, load_bgnd_style, "is", 0),
    SCRIPT_KIND_ROW(1196, ani_x_more_frames, "f", 0),
    SCRIPT_KIND_ROW(1198, get_projectile_script_plyr_num, "", 'i'),
    SCRIPT_KIND_ROW(1199, get_projectile_his_plyr_num, "", 'i'),
    SCRIPT_KIND_ROW(1200, get_projectile_script_plyr_pdata, "", 'i'),
    SCRIPT_KIND_ROW(1201, get_projectile_script_last_pos, "i", 0),
    SCRIPT_KIND_ROW(1202, get_projectile_script_velocity, "i", 0),
    SCRIPT_KIND_ROW(1203, set_active_projectile_velocity_to_hit_gnd, "f", 0),
    SCRIPT_KIND_ROW(1204, set_active_projectile_2d_track, "", 0),
    SCRIPT_KIND_ROW(1205, set_active_projectile_3d_track, "", 0),
    SCRIPT_KIND_ROW(1206, set_active_projectile_continue_thru_hit, "", 0),
    SCRIPT_KIND_ROW(1207, set_active_projectile_tracking_light, "i", 'i'),
    SCRIPT_KIND_ROW(1208, set_active_projectile_collision_info, "fiff", 0),
    SCRIPT_KIND_ROW(1222, rvh_bgnd_pfx_bind_to_sobj, "si", 0),
    SCRIPT_KIND_ROW(1233, rvh_npc_build_bones_tbl, "ii", 0),
    SCRIPT_KIND_ROW(1236, reaction_xfer_him, "ifi", 'i'),
    SCRIPT_KIND_ROW(1237, run_reaction_cleanup_function, "i", 0),
    SCRIPT_KIND_ROW(1238, start_projectile_from_plyr_bone, "iisffi", 'i'),
    SCRIPT_KIND_ROW(1239, set_active_projectile_rx_info, "ifi", 0),
    SCRIPT_KIND_ROW(1240, set_active_projectile_not_duckable, "", 0),
    SCRIPT_KIND_ROW(1241, set_active_projectile_impale_info, "ii", 0),
    SCRIPT_KIND_ROW(1242, set_active_projectile_hit_script, "i", 0),
    SCRIPT_KIND_ROW(1243, set_active_projectile_end_script, "i", 0),
    SCRIPT_KIND_ROW(1244, set_active_projectile_hit_gnd_script, "i", 0),
    SCRIPT_KIND_ROW(1245, active_projectile_setup_done, "", 0),
    SCRIPT_KIND_ROW(1246, set_active_projectile_velocity, "i", 0),
    SCRIPT_KIND_ROW(1247, set_active_projectile_target_ground, "fff", 0),
    SCRIPT_KIND_ROW(1248, set_active_projectile_p_handler, "i", 0),
    SCRIPT_KIND_ROW(1249, set_active_projectile_max_ticks, "i", 0),
    SCRIPT_KIND_ROW(1250, set_active_projectile_target_pos, "i", 0),
    SCRIPT_KIND_ROW(1251, set_active_projectile_velocity_damp, "i", 0),
    SCRIPT_KIND_ROW(1252, set_active_projectile_random_pos, "fff", 0),
    SCRIPT_KIND_ROW(1253, set_active_projectile_sound, "iii", 0),
    SCRIPT_KIND_ROW(1254, set_active_projectile_dn_sound, "i", 0),
    SCRIPT_KIND_ROW(1255, set_active_projectile_random_rot, "fff", 0),
    SCRIPT_KIND_ROW(1256, set_active_add_ang_y, "f", 0),
    SCRIPT_KIND_ROW(1257, set_active_projectile_upward_attack, "i", 0),
    SCRIPT_KIND_ROW(1258, start_plyr_attack, "f", 0),
    SCRIPT_KIND_ROW(1259, get_bid_with_flip, "ii", 'i'),
    NOTHING(1262, send_speedup_msg),
    SCRIPT_KIND_ROW(1286, turn_controllers_off, "", 0),
    SCRIPT_KIND_ROW(1287, turn_controllers_on, "", 0),
    SVC(1288, cloudspire_make_scream_sound, "i", 0),
    SVC(1289, cloudspire_player_explode, "ifff", 0),
    SCRIPT_KIND_ROW(1290, set_far_clip_plane, "f", 0),
    SCRIPT_KIND_ROW(1291, move_plyrs_to_round_start, "", 0),
    SCRIPT_KIND_ROW(1292, reset_severed_limbs, "i", 0),
    SCRIPT_KIND_ROW(1293, pos_cam_for_current_level, "", 0),
    SCRIPT_KIND_ROW(1295, delete_screen_obj_oid, "i", 0),
    SCRIPT_KIND_ROW(1297, random_percent, "f", 'i'),
    SCRIPT_KIND_ROW(1304, load_named_model_from_slot, "isii", 'i'),
    SCRIPT_KIND_ROW(1305, load_named_model_for_player, "siii", 'i'),
    SCRIPT_KIND_ROW(1306, get_player_number, "i", 'i'),
    SCRIPT_KIND_ROW(1307, insert_fgnd_rvobj, "i", 0),
    SCRIPT_KIND_ROW(1308, obj_set_gravity, "if", 0),
    SCRIPT_KIND_ROW(1309, obj_turn_gravity_off, "i", 0),
    SCRIPT_KIND_ROW(1310, destroy_rvobj, "i", 0),
    SCRIPT_KIND_ROW(1321, obj_first_sobj, "i", 'i'),
    SCRIPT_KIND_ROW(1322, sobj_disable_blending, "i", 0),
    SCRIPT_KIND_ROW(1323, obj_set_sobj_priority, "iii", 0),
    SCRIPT_KIND_ROW(1328, obj_change_to_skinned_obj_light_list, "ii", 0),
    SCRIPT_KIND_ROW(1329, obj_change_to_bgnd_obj_light_list, "ii", 0),
    SCRIPT_KIND_ROW(1330, obj_add_to_skinned_obj_light_list_with_ambient, "ii", 0),
    SVC(1331, do_duskmere_statue_explosion, "i", 0),
    SCRIPT_KIND_ROW(1332, destroy_rvobjs_oid, "i", 0),
    SCRIPT_KIND_ROW(1339, get_pan_value, "i", 'f'),
    SCRIPT_KIND_ROW(1340, get_volume_from_distance, "iff", 'f'),
    SCRIPT_KIND_ROW(1341, obj_for_all_atomics_set_material_alpha, "ii", 0),
    SCRIPT_KIND_ROW(1342, obj_set_sobj_alpha, "iii", 0),
    SCRIPT_KIND_ROW(1344, bgnd_level_transition_start, "", 0),
    SCRIPT_KIND_ROW(1345, bgnd_level_transition_end, "", 0),
    SCRIPT_KIND_ROW(1346, bgnd_level_endstrike_start, "i", 0),
    SCRIPT_KIND_ROW(1347, bgnd_level_endstrike_end, "", 0),
    SCRIPT_KIND_ROW(1349, turn_off_sobj_if_camera_is_in_cylinder, "iiff", 0),
    SCRIPT_KIND_ROW(1350, turn_off_sobj_if_camera_is_in_rectangle, "iiffff", 0),
    SCRIPT_KIND_ROW(1351, hide_sobj_if_camera_is_in_cylinder, "iiff", 0),
    SCRIPT_KIND_ROW(1352, hide_sobj_if_camera_is_in_rectangle, "iiffff", 0),
    SCRIPT_KIND_ROW(1353, is_timer_off, "", 'i'),
    SCRIPT_KIND_ROW(1355, find_rvproc_pid, "i", 'i'),
    SCRIPT_KIND_ROW(1357, is_plyr_airborn, "ii", 'i'),
    SCRIPT_KIND_ROW(1359, get_point_on_circle, "iffi", 0),
    SCRIPT_KIND_ROW(1360, sobj_get_world_pos, "i", 'i'),
    SCRIPT_KIND_ROW(1361, midpoint_v3, "iii", 0),
    SCRIPT_KIND_ROW(1362, cam_set_intro_cam_speed, "f", 0),
    SVC(1363, ending_show_image, "i", 0),
    SVC(1364, ending_show_text, "ii", 0),
    SCRIPT_KIND_ROW(1365, get_string_by_id, "i", 'i'),
    SVC(1366, are_death_traps_on, "", 'i'),
    SCRIPT_KIND_ROW(1374, dist_v3_to_v3, "ii", 'f'),
    SCRIPT_KIND_ROW_AS(1378, "_find_obj_by_id", &script_find_obj_by_id, "i", 'i'),
    SCRIPT_KIND_ROW(1380, check_for_red_light, "i", 'i'),
    SCRIPT_KIND_ROW(1381, check_for_green_light, "i", 'i'),
    SCRIPT_KIND_ROW(1382, ck_rumble_controller, "iii", 0),
    SCRIPT_KIND_ROW(1383, get_inverse_game_speed, "", 'f'),
    SCRIPT_KIND_ROW(1384, zov_script_debug_quickie, "ifi", 0),
    SCRIPT_KIND_ROW(1385, pfx_plyr_bankowner, "i", 'i'),
    SCRIPT_KIND_ROW(1386, hide_obj, "i", 0),
    SCRIPT_KIND_ROW(1387, unhide_obj, "i", 0),
    SCRIPT_KIND_ROW(1388, hide_sobj, "i", 0),
    SCRIPT_KIND_ROW(1389, unhide_sobj, "i", 0),
    SCRIPT_KIND_ROW(1390, sobj_set_priority, "ii", 0),
    SCRIPT_KIND_ROW(1391, hide_sobj_by_sobj_id, "ii", 'i'),
    SCRIPT_KIND_ROW(1392, unhide_sobj_by_sobj_id, "ii", 'i'),
    SCRIPT_KIND_ROW(1393, obj_create_sobjs_by_id, "ii", 'i'),
    SCRIPT_KIND_ROW(1394, obj_get_bid_for_tid, "ii", 'i'),
    // Listed with an int result; the insertion answers nothing, so R0 is left alone.
    {1396, "_insert_particle_rvobj", [] { if (rvobj* o = addr_arg<rvobj>(1)) insert_particle_rvobj(o); else script_refuse_zero_address(1396, 1); }},
    SCRIPT_KIND_ROW(1401, retrieve_bgnd_obj, "", 'i'),
    SCRIPT_KIND_ROW(1408, check_to_register_miss, "", 0),
    SCRIPT_KIND_ROW(1409, animpdata_ani_1_frame, "i", 0),
    SCRIPT_KIND_ROW(1410, rvh_animpdata_set_cur_frame, "if", 0),
    SCRIPT_KIND_ROW(1411, animpdata_ani_to_frame_x, "if", 0),
    SCRIPT_KIND_ROW(1412, animpdata_ani_loop_more_frames, "if", 0),
    SCRIPT_KIND_ROW(1413, animpdata_ani_x_more_frames, "if", 0),
    SCRIPT_KIND_ROW(1414, animpdata_ani_to_end, "i", 0),
    SCRIPT_KIND_ROW(1415, animpdata_ani_to_end_at1, "i", 0),
    SCRIPT_KIND_ROW(1416, animpdata_ani_to_blend_frame, "if", 0),
    INFO_ROW(1417, plyr_turn_off_mirrorguy),
    INFO_ROW(1418, plyr_turn_on_mirrorguy),
    INFO_ROW(1419, plyr_turn_off_shadowbox),
    INFO_ROW(1420, plyr_turn_on_shadowbox),
    SCRIPT_KIND_ROW(1421, puzzle_fighter_scale, "if", 0),
    SCRIPT_KIND_ROW(1422, set_pdata_anim_step, "if", 0),
    SCRIPT_KIND_ROW(1423, proc_of_anim_pdata, "i", 'i'),
    SCRIPT_KIND_ROW(1431, set_level_endstrike_done_flag_state, "i", 0),
    SCRIPT_KIND_ROW(1432, get_level_endstrike_done_flag_state, "", 'i'),
    SCRIPT_KIND_ROW(1434, get_game_state, "", 'i'),
    SCRIPT_KIND_ROW(1439, bm_force_fake_child_bid, "ii", 0),
    SCRIPT_KIND_ROW(1442, play_his_random_voice, "i", 'i'),
    SCRIPT_KIND_ROW(1443, play_his_snd_req, "i", 'i'),
    SCRIPT_KIND_ROW(1444, sobj_get_bounding_sphere_radius, "i", 'f'),
    // Listed with a float result; the setter answers nothing, so R0 is left alone.
    SCRIPT_KIND_ROW(1445, sobj_set_bounding_sphere_radius, "if", 0),
    SCRIPT_KIND_ROW(1446, am_i_female, "i", 'i'),
    SCRIPT_KIND_ROW(1447, is_weapon_style, "i", 'i'),
    SCRIPT_KIND_ROW(1475, limb_sever_show_z_meat_chunks_all_plyr_num, "i", 0),
    SCRIPT_KIND_ROW(1476, limb_sever_show_z_meat_chunks_all, "i", 0),
    SCRIPT_KIND_ROW(1477, limb_sever_show_z_meat_chunks, "iii", 0),
    SCRIPT_KIND_ROW(1478, auto_calc_limbobj_bone_world_pos, "ii", 0),
    SCRIPT_KIND_ROW(1512, rvscripts_destroy_bonematcher, "i", 0),
    SCRIPT_KIND_ROW(1513, rvscripts_destroy_fk_bonematcher, "i", 0),
    SCRIPT_KIND_ROW(1514, rvscripts_destroy_gusher, "i", 0),
    SCRIPT_KIND_ROW(1515, rvscripts_rvobj_insert_rvobj_cleanuplist, "ii", 0),
};
// clang-format on

#undef SVC
#undef NOTHING
#undef INFO_ROW

}  // namespace

// The span views the static table and copies nothing, so it stays valid for the whole run. When
// changing a row, keep its kind letters in step with the parameters: "iffi" stands for four words,
// an int, two floats and an int. A result kind of 0 means the command answers nothing; rows 1396
// and 1445 rely on this to leave R0 as it was, while row 1139 writes 0 to R0 itself. Row 1396 also
// tests its address by hand and reports a zero one through script_refuse_zero_address instead of
// inserting it.
std::span<const script_binding> finisher_cmd_bindings() { return kBindings; }

// Hands every row to script_bind_family in one call, with this function's own name as the label of
// the family. The commands in the table are bound by this call and not by the table's mere
// existence, so it has to run before a script uses one of them. A row added to kBindings needs no
// change here, since the whole array is passed.
void finishers_cmds_install() { script_bind_family("finishers_cmds_install", kBindings); }
