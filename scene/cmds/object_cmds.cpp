// object_cmds.cpp -- the thin script commands over the vector and angle math, the accessors of
// objects, sub-objects and bones, the bone matcher and the fighter records: each calls the
// routine it is named after with its argument words, in order.

#include "scene/cmds/script_cmds_local.h"

#include "kernel/math/gxmath.h"

#include <iterator>

namespace script_cmds {

// Fills the script command table's entries 1533 to 1609, one row per number, pairing each number
// with the routine a script reaches through it. Math and object routines are named directly, while
// fighter and bone matcher calls go through service tables that other subsystems fill. Several
// commands feed later ones: the record from 1554 or 1555 is the argument of 1558 to 1569, and the
// matcher from 1574 is the first argument of 1575 and 1576. script_cmds_install runs this after
// the core commands, and it must happen before the first script loads, because loading copies the
// bound addresses into the code.
void bind_object_commands() {
  static const script_binding rows[] = {
      SCRIPT_CMD_CALL(1533, obj_set_ground_colls),
      SCRIPT_CMD_CALL(1534, obj_set_ground_colls_y),
      SCRIPT_CMD_CALL(1535, obj_set_pos),
      SCRIPT_CMD_CALL(1536, obj_get_pos),
      SCRIPT_CMD_CALL(1537, obj_set_ang),
      SCRIPT_CMD_CALL(1538, obj_get_ang),
      SCRIPT_CMD_CALL(1539, sobj_set_pos),
      SCRIPT_CMD_CALL(1540, sobj_get_pos),
      SCRIPT_CMD_CALL(1541, sobj_set_pos_vel),
      SCRIPT_CMD_CALL(1542, sobj_get_pos_vel),
      SCRIPT_CMD_CALL(1543, sobj_set_ang),
      SCRIPT_CMD_CALL(1544, sobj_set_ang_vel),
      SCRIPT_CMD_CALL(1545, sobj_get_ang_vel),
      SCRIPT_CMD_CALL(1546, sobj_get_ang),
      SCRIPT_CMD_CALL(1547, obj_set_light_flag),
      SCRIPT_CMD_GET(1548, obj_find_sobj_by_id),
      SCRIPT_CMD_SVC(1549, cmd_fighter_services, get_plyr_info, RESULT),
      SCRIPT_CMD_SVC(1550, cmd_fighter_services, get_his_plyr_obj, RESULT),
      SCRIPT_CMD_SVC(1551, cmd_fighter_services, get_my_plyr_obj, RESULT),
      SCRIPT_CMD_SVC(1552, cmd_fighter_services, get_my_sidekick_obj, RESULT),
      SCRIPT_CMD_SVC(1553, cmd_fighter_services, get_plyr_obj_plyr_num, RESULT),
      SCRIPT_CMD_SVC(1554, cmd_fighter_services, get_his_plyr_pdata, RESULT),
      SCRIPT_CMD_SVC(1555, cmd_fighter_services, get_my_plyr_pdata, RESULT),
      SCRIPT_CMD_SVC(1556, cmd_fighter_services, get_my_plyr_anim_pdata, RESULT),
      SCRIPT_CMD_SVC(1557, cmd_fighter_services, plyr_anim_get_frame, RESULT),
      SCRIPT_CMD_SVC(1558, cmd_fighter_services, plyr_pdata_get_plyr_info, RESULT),
      SCRIPT_CMD_SVC(1559, cmd_fighter_services, plyr_pdata_get_his_plyr_pdata, RESULT),
      SCRIPT_CMD_SVC(1560, cmd_fighter_services, plyr_pdata_get_plyr_obj, RESULT),
      SCRIPT_CMD_SVC(1561, cmd_fighter_services, plyr_pdata_get_his_obj, RESULT),
      SCRIPT_CMD_SVC(1562, cmd_fighter_services, plyr_pdata_get_sidekick_obj, RESULT),
      SCRIPT_CMD_SVC(1563, cmd_fighter_services, plyr_pdata_get_cmo, RESULT),
      SCRIPT_CMD_SVC(1564, cmd_fighter_services, plyr_pdata_get_plyr_num, RESULT),
      SCRIPT_CMD_SVC(1565, cmd_fighter_services, plyr_pdata_sidekick_active, RESULT),
      SCRIPT_CMD_SVC(1566, cmd_fighter_services, plyr_pdata_get_pchr, RESULT),
      SCRIPT_CMD_SVC(1567, cmd_fighter_services, plyr_pdata_get_state, RESULT),
      SCRIPT_CMD_SVC(1568, cmd_fighter_services, plyr_pdata_get_previous_state, RESULT),
      SCRIPT_CMD_SVC(1569, cmd_fighter_services, plyr_pdata_is_alt_costume, RESULT),
      SCRIPT_CMD_CALL(1570, obj_get_pos_vel),
      SCRIPT_CMD_CALL(1571, obj_set_pos_vel),
      SCRIPT_CMD_CALL(1572, obj_set_ang_vel),
      SCRIPT_CMD_CALL(1573, obj_get_ang_vel),
      SCRIPT_CMD_SVC(1574, cmd_scene_services, start_bone_matcher, RESULT),
      SCRIPT_CMD_SVC(1575, cmd_scene_services, bone_matcher_parent_set_offset, KEEP_R0),
      SCRIPT_CMD_SVC(1576, cmd_scene_services, bone_matcher_child_set_offset, KEEP_R0),
      SCRIPT_CMD_CALL(1577, get_bone_world_pos),
      SCRIPT_CMD_CALL(1578, get_bone_offset_world_pos),
      SCRIPT_CMD_CALL(1579, get_bone_relative_pos),
      SCRIPT_CMD_CALL(1580, obj_set_sobj_pos),
      SCRIPT_CMD_GET(1581, force_calc_bone_world_mat),
      SCRIPT_CMD_SVC(1582, cmd_fighter_services, plyr_in_spin_react, RESULT),
      SCRIPT_CMD_GET(1583, rvobj_get_matrix),
      SCRIPT_CMD_CALL(1584, rvobj_get_matrix_at),
      SCRIPT_CMD_CALL(1585, rvobj_get_matrix_right),
      SCRIPT_CMD_CALL(1586, rvobj_get_matrix_pos),
      SCRIPT_CMD_CALL(1587, v3_x_mat),
      SCRIPT_CMD_CALL(1588, v3_sub_v3),
      SCRIPT_CMD_CALL(1589, v3_add_v3),
      SCRIPT_CMD_CALL(1590, v3_add_v3_scaled),
      SCRIPT_CMD_CALL(1591, scale_v3),  // its output vector is not a result
      SCRIPT_CMD_CALL(1592, normalize_v3),
      SCRIPT_CMD_CALL(1593, zero_v3),
      SCRIPT_CMD_GET(1594, v3_dot_v3),
      SCRIPT_CMD_CALL(1595, xz_unit_vector),
      SCRIPT_CMD_GET(1596, xz_to_y_ang),
      SCRIPT_CMD_CALL(1597, uv_from_angle_y),
      SCRIPT_CMD_GET(1598, obj_get_bone_rot_quat),
      SCRIPT_CMD_CALL(1599, YXZ_angles_to_quat),
      SCRIPT_CMD_GET(1600, xz_dot_xz),
      SCRIPT_CMD_GET(1601, uv_v3_to_v3_dist),
      SCRIPT_CMD_GET(1602, gxMathCos),
      SCRIPT_CMD_GET(1603, gxMathSin),
      SCRIPT_CMD_GET(1604, gxMathArcCos),
      SCRIPT_CMD_CALL(1605, rotate_xz),
      SCRIPT_CMD_GET(1606, length_v3),
      SCRIPT_CMD_CALL(1607, v3_to_xy_ang),
      SCRIPT_CMD_CALL(1608, v3_to_xz_ang),
      SCRIPT_CMD_GET(1609, dist_xz_to_xz),
  };
  // The row form has to match the routine, since scripts refer to a command by number alone.
  // Service rows marked RESULT name entries that return a value, and the two marked KEEP_R0 name
  // entries that return void: 1574 hands back a matcher, 1575 only sets an offset on it. A changed
  // number would send scripts that use it to a different routine. Binding does not need the
  // service entries to be filled; a null one matters when its command runs, and then stops the
  // program, except that 1553, whose entry has a default, yields null instead. The rows go in
  // without a count or an end marker, so a new command needs only its own row.
  script_bind_family("script_cmds_install", rows);
}

}  // namespace script_cmds
