// drone.cpp -- the computer opponent's records, their start values, the fighter process of a
// computer fighter (start, return after an action, stance loop), the thinking switch, the control
// hand-back, the mission override and the opponent's small services.

#include "ai/drone/drone.h"

#include <algorithm>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/util/util.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"

// Runs a computer fighter through two processes that share one DroneAI record. His fighter process
// goes from drone_start to drone_entry and on to drone_loop, where it only waits; the watcher in
// his auxiliary process moves it into actions, and each action ends back in drone_entry. Requests
// left in the record during an action are spent there, and busy and may_react tell the watcher
// that he is free again. Most functions find the record through plyr_obj, so they must run with
// the right current fighter. ai_install puts these functions into the other modules' service
// tables.
SERVICE_TABLE_DEFINE(ai_services, AI_SERVICES, ai_drone);

DroneAI g_DroneAI1;
DroneAI g_DroneAI2;
s32 g_game_number;
DroneOverrideInfo g_DroneOverrideInfo = {1.0f, 0};
s32 g_droneOverrideActiviated;

namespace {

constexpr s32 LADDER_TOP_RUNG = 7;
constexpr s32 ATTRACT_LEVEL = 8;
constexpr s32 CAPTURE_FIGHT_LEVEL = 4;
constexpr s32 PASSIVE_BELOW_LEVEL = 3;
constexpr s32 START_SKILL = 4, ATTRACT_START_SKILL = 7;
constexpr s32 START_PUSHES = 4;
constexpr f32 FACE_HIM_STEP = 0.2f;

u32 exec_now() { return u32(rv_exec_tick()); }

// A round over is never live, so that the entry and the stance loop cannot hand the fighter back
// and forth within a tick.
bool round_live() { return drone_round_live() != 0; }

// The player-info record's fighter record, when it has one.
rvpdata_plyr* fighter_of(const plyr_info_struct& info) { return info.pdata.get(); }

// The process is held as an item and looked up through item_check at each use, so the result must
// be tested for null before a transfer. A player without a fighter record gives null too.
rvproc* aux_proc_of(rvpdata_plyr* fighter) {
  return fighter ? reinterpret_cast<rvproc*>(item_check(&fighter->aux_proc)) : nullptr;
}

}  // namespace

// ---- The record ---------------------------------------------------------------------------------

DroneAI* drone_ai_of(rvobj* obj) {
  // The null test comes first so that get_player_number is not asked about a missing object; a
  // null object falls through to g_DroneAI2.
  return obj && get_player_number(obj) == 0 ? &g_DroneAI1 : &g_DroneAI2;
}

DroneAI* my_drone_ai() { return drone_ai_of(plyr_obj); }

s32 drone_ai_fighter_ready(const rvpdata_plyr* fighter) {
  // The tick tests include equality: a lock set until tick 500 still holds him at 499 and frees
  // him at 500.
  return tick_not_later(fighter->no_input_until, game_tick_ctr) &&
                 tick_not_later(fighter->no_attack_until, game_tick_ctr) && fighter->hold == 0 &&
                 (fighter->state & STATE_IN_MOVE) == 0
             ? 1
             : 0;
}

s32 drone_round_live() {
  // Both bits are masked and compared with the fighting bit alone, so a round with both flags set
  // counts as not live.
  return (g_game_info.flags[0] & (GI0_FIGHTING | GI0_ROUND_OVER)) == GI0_FIGHTING ? 1 : 0;
}

void drone_ai_reset_ai_cmd(DroneAI* ai) {
  ai->cmd_row = nullptr;
  ai->cmd_index = 0;
  ai->cmd_character = -1;
  ai->cmd_wait = 0.0f;
  ai->cmd_needs_move = 0;
  ai->cmd_his_state = 0;
  ai->cmd_max_his_combo = 0;
  ai->combo_in_progress = 0;
}

void advance_cur_cmd_idx() {
  DroneAI* ai = my_drone_ai();
  if (!ai->cmd_row) return;
  ++ai->cmd_index;
  // The limit is tested before the word is read. From index 15 the step gives 16, which ends the
  // stream; a row with -1 in word 3 ends on the step from 2 to 3. The reset also clears
  // combo_in_progress.
  if (ai->cmd_index >= CMD_ROW_WORDS || drone_ai_cmd_word(ai) == CMD_END) drone_ai_reset_ai_cmd(ai);
}

u32 drone_ai_cmd_word(const DroneAI* ai) {
  // A missing row or an index outside 0 to 15 reads as the end word, the same value as a stored -1
  // once cast to unsigned, so callers need only one test.
  if (!ai->cmd_row || ai->cmd_index < 0 || ai->cmd_index >= CMD_ROW_WORDS) return CMD_END;
  return u32(ai->cmd_row[ai->cmd_index]);
}

s32 drone_ai_start_level() {
  // The later tests override the earlier ones, so the mode of play wins over the attract demo and
  // the demo over the ladder. Only the ladder position is clamped: a rung of 9 gives 7, while the
  // adventure level is taken as the service returns it.
  s32 level = std::clamp(SERVICE(ai_services, get_ladder_position)(), 0, LADDER_TOP_RUNG);
  if (get_game_state() == GAME_STATE_ATTRACT) level = ATTRACT_LEVEL;
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT)
    level = SERVICE(ai_services, trial_get_drone_difficulty)();
  if (rv_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT) level = CAPTURE_FIGHT_LEVEL;
  return level;
}

void drone_ai_initialize(DroneAI* ai) {
  // What the perception refreshes and the few marks that outlive a round carry over; the rest
  // starts from nothing.
  DroneAI fresh{};
  // Anything not copied here is lost when the fresh record replaces the old one, so a new field
  // that must outlive a round needs its own line. The copied fighter pointer is why drone_start
  // sets it before calling this.
  fresh.round_number = ai->round_number;
  fresh.rounds_won = ai->rounds_won;
  fresh.life_lead = ai->life_lead;
  fresh.round_seconds_left = ai->round_seconds_left;
  fresh.fighter = ai->fighter;
  fresh.ladder_level = ai->ladder_level;
  fresh.option_difficulty = ai->option_difficulty;
  fresh.his_life = ai->his_life;
  fresh.my_life = ai->my_life;
  fresh.distance_sq = ai->distance_sq;
  fresh.beyond_close_range = ai->beyond_close_range;
  fresh.losses_in_a_row = ai->losses_in_a_row;
  fresh.obstacle_x = ai->obstacle_x;
  fresh.obstacle_y = ai->obstacle_y;
  fresh.obstacle_z = ai->obstacle_z;
  fresh.danger_zone = ai->danger_zone;
  fresh.avoid_position_x = ai->avoid_position_x;
  fresh.avoid_position_y = ai->avoid_position_y;
  fresh.avoid_position_z = ai->avoid_position_z;
  fresh.passive_phase = ai->passive_phase;
  fresh.strong_opponent = ai->strong_opponent;
  fresh.style_switching_opponent = ai->style_switching_opponent;
  fresh.duck_until_tick = ai->duck_until_tick;
  fresh.special_entry = ai->special_entry;

  const u32 now = exec_now();
  fresh.next_decision_tick = now;
  fresh.skill = START_SKILL;
  if (drone_ai_start_level() < PASSIVE_BELOW_LEVEL) {
    fresh.ai_state = DRONE_PASSIVE;
    // With the clock at 1000 the first decision falls between 1120 and 1179. The other branch
    // keeps the decision tick at now, so that opponent may decide at once.
    fresh.next_decision_tick = now + 120 + randu0(60);
    fresh.skill = 0;
  } else {
    fresh.ai_state = randu0(100) < 50 ? DRONE_EVADE : DRONE_ATTACK;
  }
  fresh.next_style_check_tick = now + 180 + randu0(120);
  fresh.skill_refresh_tick = now;
  fresh.air_follow_up_done = 1;
  fresh.may_react = 1;
  fresh.block_started_in_reaction = 1;
  fresh.first_lock_pending = 1;
  fresh.pushes_left = START_PUSHES;
  fresh.cmd_character = -1;
  // In the attract demo the first refresh raises it to 8.
  if (get_game_state() == GAME_STATE_ATTRACT) fresh.skill = ATTRACT_START_SKILL;
  *ai = fresh;
}

void drone_ai_reset_all() {
  for (const plyr_info_struct& info : g_game_info.players)
    drone_ai_initialize(drone_ai_of(info.obj.get()));
}

// ---- The fighter process of a computer fighter --------------------------------------------------

f32 drone_start() {
  DroneAI* ai = my_drone_ai();
  if (g_game_info.round_number > 1) {
    init_ground_move();
    SERVICE(stance_services, back_to_normal)();
    if (g_game_info.players[0].obj && g_game_info.players[1].obj) rotate_towards_him(FACE_HIM_STEP);
  }
  ++g_game_number;
  // Both marks are cleared by hand because drone_ai_initialize carries them over. A reset through
  // drone_ai_reset_all alone therefore keeps what was learned about the opponent.
  ai->strong_opponent = 0;
  ai->style_switching_opponent = 0;
  ai->fighter = plyr_pdata;
  drone_ai_initialize(ai);
  if (plyr_pdata) plyr_pdata->computer_controlled = 1;
  while (!round_live()) rvproc_sleep(1.0f);
  // jump_sleep does not come back here, which is why no return value follows it.
  jump_sleep(drone_entry, 0.0f);
}

f32 drone_entry() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  DroneAI* ai = my_drone_ai();
  // Taken before the reset to neutral below, since the ducker test further down needs to know
  // whether he was crouching when the action ended.
  const s32 entry_state = me->state;
  init_ground_move();
  SERVICE(stance_services, back_to_normal)();
  // The stance's animation plays on from where the action left it.
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  rotate_towards_him(FACE_HIM_STEP);
  SERVICE(stance_services, end_of_round_check)();

  ai->special_request = 0;
  ai->combo_in_progress = 0;
  ai->super_combo_in_progress = 0;
  if (ai->block_extended == 1) ai->evading = 0;

  // The requests of the last action: a counter-attack run here, or a combo close enough; a taunt.
  if (ai->counter_request == 1) {
    ai->counter_request = 0;
    if (ai->skill > 0) SERVICE(ai_services, drone_ai_check_attack)(ai, 1, 1);
  } else if (ai->combo_request == 1) {
    ai->combo_request = 0;
    if (ai->distance_sq < DRONE_CLOSE_RANGE_SQ)
      jump_sleep(SERVICE(ai_services, drone_ai_perform_combo_attack), 0.0f);
  }
  if (ai->taunt_request == 1) {
    ai->taunt_request = 0;
    SERVICE(ai_services, drone_ai_perform_taunt)();
  }

  // A ducker that was crouching crouches again, its duck back-dated a little.
  if (ai->ai_state == DRONE_DUCKER && (entry_state & STATE_CROUCHING)) {
    set_my_state(STATE_CROUCH);
    me->ai_duck_request = 0;
    // The field holds the start of the duck, not its end. At game tick 1000 it becomes 941 to 980,
    // so the duck counts as already 20 to 59 ticks old.
    ai->duck_until_tick = u32(game_tick_ctr) - 20 - randu0(40);
    jump_sleep(joy_duck_loop, 0.0f);
  }

  ai->may_react = 1;
  ai->busy = 0;
  // Read again because a counter-attack may have run inside this process since the pointer was
  // first taken. If the fighter is gone, the function returns for one more tick and the test at
  // its top then ends it with -1.
  me = plyr_pdata;
  if (me && drone_ai_fighter_ready(me) && round_live() &&
      !(g_game_info.flags[1] & GI1_CONTROLLERS_OFF))
    jump_sleep(drone_loop, 0.0f);
  return 1.0f;
}

f32 drone_loop() {
  DroneAI* ai = my_drone_ai();
  SERVICE(stance_services, end_of_round_check)();
  if (g_game_info.flags[0] & GI0_ROUND_OVER) jump_sleep(drone_entry, 0.0f);
  const rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  if (!drone_ai_fighter_ready(me)) return 1.0f;
  // The skill's base wait plus a random part: a base of 3 with a spread of 4 would give 3 to 6
  // ticks. The pause is the time the watcher has to move him into an action from his stance.
  return f32(skill_value(ST_MIN_DECISION_BASE_WAIT_TIME, ai->skill) +
             randu0(u32(skill_value(ST_RANDOM_DECISION_BASE_WAIT_TIME, ai->skill))));
}

// ---- Thinking and control
// -------------------------------------------------------------------------

namespace {

// Moves the auxiliary process of each computer player to the given body, passing over a player
// without a fighter record or a live auxiliary process. The decision record is not touched, so
// thinking resumes from the same state.
void move_computers_aux(rvproc_entry* body) {
  for (const plyr_info_struct& info : g_game_info.players)
    if (info.control_state == PLYR_CONTROL_COMPUTER)
      if (rvproc* aux = aux_proc_of(fighter_of(info))) xfer_proc(aux, body);
}

}  // namespace

// An empty body that keeps the auxiliary process alive while thinking is suspended, so that
// drone_ai_ok_to_think still has a process to move back.
f32 drone_ai_stupid_watcher() { return 1.0f; }

f32 drone_ai_watcher_body() {
  if (plyr_pdata) SERVICE(fighter_services, drone_ai_watcher)(plyr_pdata);
  return 1.0f;
}

void drone_ai_dont_think() { move_computers_aux(drone_ai_stupid_watcher); }
void drone_ai_ok_to_think() { move_computers_aux(drone_ai_watcher_body); }

s32 drone_ai_check_control_swap(DroneAI* ai) {
  rvpdata_plyr* fighter = ai->fighter;
  if (!fighter || !fighter->computer_takeover) return 0;
  // The request is cleared first so that the swap happens once. Marking the record busy tells the
  // opponent's logic that the fighter process is taken while it goes to j_exit.
  fighter->computer_takeover = 0;
  fighter->computer_controlled = 0;
  ai->busy = 1;
  if (rvhdr* process = item_check(&fighter->own_proc))
    xfer_player_proc(reinterpret_cast<rvproc*>(process), j_exit);
  if (rvproc* aux = aux_proc_of(fighter)) xfer_proc(aux, p_plyr_aux2);
  return 1;
}

rvproc* get_player_proc(rvobj* obj) {
  const s32 player = obj && get_player_number(obj) == 0 ? 0 : 1;
  return g_game_info.players[player].proc.get();
}

void setDroneOverrideSwitch(s32 on, const DroneOverrideInfo* info) {
  g_DroneOverrideInfo = {1.0f, 0};
  g_droneOverrideActiviated = on;
  if (on == 1 && info) g_DroneOverrideInfo = *info;
}

// ---- Small services -----------------------------------------------------------------------------

void drone_ai_finished_request() { my_drone_ai()->busy = 0; }
void drone_ai_hit() { my_drone_ai()->blocks_in_a_row = 0; }

f32 drone_super_combo_refresh() {
  my_drone_ai()->super_combo_in_progress = 0;
  return 0.0f;
}

void drone_ai_set_avoidance_area(const RVVECTOR* position, f32 ticks) {
  const rvpdata_plyr* me = plyr_pdata;
  // Zero ticks does not cancel: an area already set stays in force until
  // drone_ai_clear_avoidance_area_duration is called.
  if (!me || !position || ticks == 0.0f) return;
  const rvpdata_plyr* him = me->his_pdata;
  if (!him || him->computer_controlled != 1) return;
  // The record written is the opponent's, not the current fighter's, so it is chosen by his player
  // number rather than through my_drone_ai. A new area replaces the one before it.
  DroneAI* ai = him->plyr_num == 0 ? &g_DroneAI1 : &g_DroneAI2;
  ai->avoid_area_ticks = ticks;
  ai->avoid_area_x = position->x;
  ai->avoid_area_y = position->y;
  ai->avoid_area_z = position->z;
}

void drone_ai_clear_avoidance_area_duration(s32 player_number) {
  (player_number == 0 ? g_DroneAI1 : g_DroneAI2).avoid_area_ticks = 0.0f;
}

void force_ai_style() {}

void random_wz_foot() {
  const u32 roll = randu0(100);
  // One roll serves both comparisons: 0 to 32 plays 432, 33 to 65 plays 433 and 66 to 99 plays
  // 434.
  snd_req(roll < 33 ? 432 : roll < 66 ? 433 : 434);
  shake_camera(1, 0.01f);
}

// ---- Install ------------------------------------------------------------------------------------

void ai_install() {
  fighter_services.drone_start = drone_start;
  fighter_services.generate_ai_table_player = generate_ai_table_player;
  stance_services.drone_entry = drone_entry;
  // The table's entry passes a fighter, but it is ignored: the record cleared is that of the
  // current fighter, so the caller must be running as him.
  stance_services.drone_ai_finished_request = [](rvpdata_plyr*) { drone_ai_finished_request(); };
  states_services.advance_cur_cmd_idx = advance_cur_cmd_idx;
  main_loop_services.setDroneOverrideSwitch = setDroneOverrideSwitch;
  main_loop_services.cleanup_drone_ai = cleanup_drone_ai;
  bgnd_services.drone_ai_dont_think = drone_ai_dont_think;
  bgnd_services.drone_ai_ok_to_think = drone_ai_ok_to_think;
  hits_services.drone_ai_get_big_boss_damage_scale = drone_ai_get_big_boss_damage_scale;
  hits_services.drone_ai_check_combo_breaker = drone_ai_check_combo_breaker;
  hits_services.drone_ai_hit = drone_ai_hit;
  hits_services.drone_ai_reset_ai_cmd = [] { drone_ai_reset_ai_cmd(my_drone_ai()); };
  combat_cmds_services.drone_super_combo_refresh = [] { drone_super_combo_refresh(); };
  hits_services.drone_ai_get_min_time_in_block = drone_ai_get_min_time_in_block;
  hits_services.drone_ai_check_block_fakeout = drone_ai_check_block_fakeout;
  // The hit reactions' strike, through the table so that tests can watch the stage call it.
  ai_services.boss_stage_strike = boss_stage_strike;

  // The opponent's script commands; a boss's stage names his fighter record by its address, which
  // is only compared with the players' records, never read.
  script_command_bind(680, "_random_wz_foot", random_wz_foot);
  script_command_bind(707, "_drone_ai_increase_big_boss_stage", [] {
    drone_ai_increase_big_boss_stage(word_to_addr<rvpdata_plyr>(current_args[1]));
  });
  script_command_bind(1144, "_force_ai_style", force_ai_style);
}
