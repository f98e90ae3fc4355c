// walls.cpp -- the wall monitor that turns a fighter's flight into a wall hit, and the entries of
// the velocity verbs, the movement process, the wall states, the charge-up and the damage
// multipliers.

#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/round/round.h"

void create_wall_monitor() {
  if (find_rvproc_pid(PID_WALL_MONITOR)) return;
  create_rvproc(PRIORITY_WALL_MONITOR, get_rvproc_nostack(nullptr), PID_WALL_MONITOR,
                p_wall_monitor, nullptr);
}

f32 p_wall_monitor() {
  rvobj* objects[2] = {g_game_info.players[0].obj.get(), g_game_info.players[1].obj.get()};
  if (!objects[0] || !objects[1]) return 1.0f;
  for (s32 p = 0; p < 2; ++p) {
    const rvpdata_plyr* record = g_game_info.players[p].pdata.get();
    rvproc* process = g_game_info.players[p].proc.get();
    if (!record || !process || record->state != STATE_WALL_ELIGIBLE) continue;
    if (!(objects[p]->behaviour & RVOBJ_WALL_TOUCH)) continue;
    // The touch is spent: the wall hit is entered once for it.
    clear_wall_touch(objects[p]);
    xfer_player_proc(process, SERVICE(hits_services, r_hit_wall));
  }
  return 1.0f;
}

void forces_install() {
  combat_anim_services.kill_movement_proc = kill_movement_proc;
  combat_cmds_services.force_away = force_away;
  combat_cmds_services.force_forward = force_forward;
  combat_cmds_services.myvel_his_angle_y_inout = myvel_his_angle_y_inout;
  combat_cmds_services.myvel_his_angle_y = myvel_his_angle_y;
  combat_cmds_services.myvel_my_angle_y = myvel_my_angle_y;
  combat_cmds_services.set_my_damage_multiplier = set_my_damage_multiplier;
  combat_cmds_services.set_his_damage_multiplier = set_his_damage_multiplier;
  combat_cmds_services.adjust_my_damage_multiplier = adjust_my_damage_multiplier;
  combat_cmds_services.adjust_his_damage_multiplier = adjust_his_damage_multiplier;
  combat_cmds_services.super_charge_me = super_charge_me;
  combat_cmds_services.wall_eligible_on = wall_eligible_on;
  combat_cmds_services.wall_eligible_off = wall_eligible_off;
  hits_services.clear_wall_mark = clear_wall_touch;
  hits_services.normal_scale = scale_normal;
  round_services.create_wall_monitor = create_wall_monitor;
}
