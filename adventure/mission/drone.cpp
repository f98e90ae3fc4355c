// drone.cpp -- the mission's computer opponent: its skill level (automatic from the missions
// passed), its identity for the pads, the switch words the mission script forces on either
// fighter, and the script's direct changes to a fighter's life.

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "adventure/tarvel/tarvel.h"
#include "ai/drone/drone.h"
#include "combat/anim/anim_verbs.h"
#include "combat/reactions/reactions.h"
#include "combat/stance/stance.h"
#include "finishers/blood/blood.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "combat/lifebars/lifebars.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Carries out what the mission script asks of the two fighters: forced switch words, life,
// position, style, bleeding and which script function a fighter's process runs. Roles from the
// script are turned into player numbers first, and the results go into the mission state or the
// shared game info, where the fight reads them. Functions that have to wait do so only when the
// calling process has a stack to sleep on. Scripts are started by storing a function number in the
// target process's interpreter and then moving that process to a function that reads it.
s32 drone_level_for_passes(s32 passed) { return s32(7.0f * f32(passed) / 106.0f + 0.5f); }

// An automatic level is worked out once and stored over the marker, so missions passed later do
// not change it until the level is set to automatic again.
s32 trial_get_drone_difficulty() {
  mission_state_t* m = current_mission();
  if (!m) return 0;
  if (m->drone_level == DRONE_LEVEL_AUTOMATIC) {
    s32 passed = 0;
    for (s32 i = 0; i < TPV_MISSIONS; ++i)
      if (get_tarv_profile_value(TPV_MISSION_PASSES, i) != 0) ++passed;
    // With 53 missions passed this is 3.5 + 0.5 = 4; with none it is 0, and with 106 it is 7.5,
    // cut to 7.
    m->drone_level = drone_level_for_passes(passed);
  }
  return m->drone_level;
}

plyr_info_struct* trial_get_drone_info() {
  const mission_state_t* m = current_mission();
  return m ? m->drone.get() : nullptr;
}

s32 current_player_is_drone() {
  if (!plyr_pdata) return 0;
  // The opponent is player 1 when player 0 is human, else player 0.
  const s32 drone = g_game_info.players[0].control_state == PLYR_CONTROL_HUMAN ? 1 : 0;
  const rvpdata_plyr* f = g_game_info.players[drone].pdata;
  return f && f == plyr_pdata ? 1 : 0;
}

u32 get_tarvel_drone_switch_state(s32 player) {
  const mission_state_t* m = current_mission();
  if (!m) return 0;
  return m->forced_switches[player == 0 ? 0 : 1];
}

// Swaps the two stick bits and keeps the others: A alone becomes B, while both or neither stay as
// they are.
u32 mirror_switch_word(u32 word) {
  const u32 stick = SWITCH_STICK_A | SWITCH_STICK_B;
  return (word & ~stick) | ((word & SWITCH_STICK_B) ? SWITCH_STICK_A : 0) |
         ((word & SWITCH_STICK_A) ? SWITCH_STICK_B : 0);
}

void drone_set_switch_state(s32 role, u32 word) {
  mission_state_t* m = mission_state;
  if (!m) return;
  const s32 player = mission_player_of_role(role);
  // The side is looked at only now. If the fighters change sides later, the stored word is not
  // mirrored again until the script sets it anew.
  m->forced_switches[player] =
      mission_fight.right_of_other(player) ? mirror_switch_word(word) : word;
}

void drone_set_health(s32 role, f32 life) {
  g_game_info.players[mission_player_of_role(role)].life = life;
}

void drone_set_handicap(s32 role, f32 maximum) {
  if (!current_mission()) return;
  plyr_info_struct& p = g_game_info.players[mission_player_of_role(role)];
  p.start_life = maximum;
  if (p.life > maximum) p.life = maximum;
}

// The sign is passed on unchanged, and the bleeding below takes life with a negative amount
// through the same two functions.
void drone_apply_damage(s32 role, f32 amount) {
  if (mission_player_of_role(role) == 0)
    adjust_p1_life(amount);
  else
    adjust_p2_life(amount);
}

// ---- The script's direct controls
// -----------------------------------------------------------------

rvproc* fighter_process(s32 player) {
  const rvpdata_plyr* f = fighter_of(player);
  return f ? reinterpret_cast<rvproc*>(item_check(&f->own_proc)) : nullptr;
}

bool fighter_getting_up(s32 player) {
  const rvproc* p = fighter_process(player);
  return p && p->entry.get() == getup_from_ground;
}

// Waits at most GETUP_WAIT_TICKS and returns the ticks waited. A caller that cannot sleep gets 0
// at once, even if the fighter is still getting up.
s32 wait_while_getting_up(s32 player) {
  s32 waited = 0;
  while (waited < GETUP_WAIT_TICKS && fighter_getting_up(player) && aproc &&
         rvproc_has_stack(aproc)) {
    rvproc_sleep(1.0f);
    ++waited;
  }
  return waited;
}

void drone_set_difficulty_level(s32 level) {
  mission_state_t* m = mission_state;
  if (!m) return;
  if (plyr_info_struct* drone = m->drone) {
    wait_while_getting_up(drone == &g_game_info.players[1] ? 1 : 0);
    // The wait may have slept, and the mission can end meanwhile, so its state is fetched again
    // before it is written to.
    if (!(m = current_mission())) return;
    rvpdata_plyr* f = drone->pdata;
    // The fighter's own loop hands him over between the pad loop and the computer's at its next
    // tick.
    if (level == DRONE_LEVEL_PUPPET && drone->control_state == PLYR_CONTROL_COMPUTER) {
      if (f) f->computer_takeover = 1;
      drone->control_state = PLYR_CONTROL_SCRIPTED;
    } else if (level != DRONE_LEVEL_PUPPET && drone->control_state == PLYR_CONTROL_SCRIPTED) {
      if (f) f->computer_takeover = 1;
      drone->control_state = PLYR_CONTROL_COMPUTER;
    }
  }
  m->drone_level = level;
}

void drone_set_special_directions(s32 on, s32 directions) {
  const DroneOverrideInfo info = {(directions & 1) ? 0.0f : 1.0f, directions};
  setDroneOverrideSwitch(on, &info);
}

void drone_set_anim_step(f32 speed) {
  if (current_anim_pdata) current_anim_pdata->cur.speed = speed;
}

void drone_face_monk() {
  const rvobj* hero = trial_get_monk();
  if (!hero || !plyr_pdata) return;
  RVVECTOR at;
  obj_get_pos(hero, &at);
  rotate_towards_position(&at, 0.05f);
}

void drone_set_position(s32 role, f32 x, f32 y, f32 z) {
  const s32 player = role == 0 ? mission_human_number() : 1 - mission_human_number();
  rvobj* obj = get_plyr_obj_plyr_num(player);
  if (!obj) return;
  // Script positions are written for a human who is player 0. Otherwise they are turned half a
  // turn about the vertical axis: (2, 0, 1) becomes (-2, 0, -1).
  const bool human_second = g_game_info.players[0].control_state != PLYR_CONTROL_HUMAN;
  const RVVECTOR at = human_second ? RVVECTOR{-x, y, -z} : RVVECTOR{x, y, z};
  obj_set_pos(obj, &at);
  force_midpoint_calculation_update = 1;
}

// ---- Buttons pressed for a fighter
// ----------------------------------------------------------------

namespace {

// A button process of the fight's kind for the player: the handler with the switch hooks and the
// player record as its data.
rvproc* start_button_process(plyr_info_struct* owner, rvproc_entry* handler) {
  if (!handler) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_SWITCH_HANDLER, SWITCH_HANDLER_PRIORITY, handler,
                                               sizeof(switch_pdata_t), &data);
  if (!p || !data) return nullptr;
  // The hooks and the owner are filled in after the process is made, and the handler relies on
  // them to know whose button was pressed.
  p->wake_hook = pre_switchp;
  p->sleep_hook = post_switchp;
  reinterpret_cast<switch_pdata_t*>(data)->owner = owner;
  return p;
}

}  // namespace

void drone_sleep(f32 ticks) {
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(ticks);
}

// Starts one process for each row of the player's map whose bit is in the forced word, so
// drone_set_switch_state has to come first. Returns how many were started.
s32 drone_dispatch_switches(s32 role) {
  const mission_state_t* m = mission_state;
  if (!m) return 0;
  const s32 player = mission_player_of_role(role);
  const switch_map* map = g_game_info.ports[player].map;
  if (!map) return 0;
  s32 started = 0;
  for (const switch_map_row& row : map->rows)
    if ((row.switch_bit & m->forced_switches[player]) &&
        start_button_process(&g_game_info.players[player], row.handler.get()))
      ++started;
  return started;
}

// Each press moves the fighter on to his next style, so it presses and waits until the wanted one
// is active or STYLE_CHANGE_TRIES runs out. The fighter is looked up again on each try, as he may
// be gone after the sleep.
s32 drone_change_to_style(s32 role, s32 style) {
  if (!mission_state) return 0;
  const s32 player = mission_player_of_role(role);
  wait_while_getting_up(player);
  s32 started = 0;
  for (s32 tries = 0; tries < STYLE_CHANGE_TRIES; ++tries) {
    const rvpdata_plyr* f = fighter_of(player);
    if (!f || f->active_style == style) break;
    if (start_button_process(&g_game_info.players[player], switch_proc_advance_moveset)) ++started;
    drone_sleep(STYLE_CHANGE_WAIT);
    if (!aproc || !rvproc_has_stack(aproc)) break;  // a caller that cannot wait presses once
  }
  return started;
}

// ---- Bleeding -----------------------------------------------------------------------------------

f32 p_blood_rush() {
  const auto* b = reinterpret_cast<const blood_rush_pdata*>(apdata);
  if (!b) return -1.0f;
  // Outside a live round nothing is lost, but the process keeps its rhythm and goes on when the
  // next round is live.
  if (round_is_live()) {
    if (b->player == 0)
      adjust_p1_life(-b->amount);
    else
      adjust_p2_life(-b->amount);
  }
  return f32(BLOOD_RUSH_TICKS);
}

void drone_start_bleeding(s32 role, f32 amount) {
  const s32 player = mission_player_of_role(role);
  // Only the visible blood needs the fighter; the loss of life is started even without him.
  if (rvpdata_plyr* f = fighter_of(player)) {
    const RVVECTOR offset{};
    const RVVECTOR direction = {player == 0 ? 1.0f : -1.0f, 0.0f, 0.0f};
    start_gusher(heart_beat, f, get_plyr_obj_plyr_num(player), BLEEDING_GUSHER_BONE, &offset,
                 &direction);
  }
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_BLOOD_RUSH, 31, p_blood_rush,
                                             sizeof(blood_rush_pdata), &data);
  if (!p || !data) return;
  auto* b = reinterpret_cast<blood_rush_pdata*>(data);
  b->player = player;
  b->amount = amount;
  p->sleep = f32(BLOOD_RUSH_TICKS);  // the first loss comes 30 ticks from now
}

// ---- The mission script's hold on the fighters and the hero -------------------------------------

namespace {

bool is_fighter_process(const rvproc* p) {
  return p && (p->pid == PID_PLYR_PROC || p->pid == PID_PLYR_PROC + 1);
}

// Gives the process's interpreter the function to run and moves the process to `entry`; false
// when the process has no interpreter.
bool hand_function_to(rvproc* process, s32 fn, rvproc_entry* entry, bool fighter) {
  cmdscript* state = process ? get_cmdscript_for_proc(process) : nullptr;
  if (!state) return false;
  // Written before the process is moved, because the function it is moved to reads the number from
  // here. Fighters have their own way of being moved.
  state->next_function = fn;
  if (fighter)
    xfer_player_proc(process, entry);
  else
    xfer_proc(process, entry);
  return true;
}

}  // namespace

// Runs in the process that was moved here and does not return. After the script function it sleeps
// on until something else moves the process; a fighter with no script to run goes to j_exit
// instead.
f32 call_mission_script() {
  const mission_state_t* m = current_mission();
  cmdscript* state = active_cmdscript;
  const bool fighter = is_fighter_process(aproc);
  if (m && m->script && state) {
    // Read before the stack is reset and the interpreter set up for the new function.
    const s32 fn = state->next_function;
    cmdscript_reset_stack();
    cmdscript_setup_execution(m->script, fn);
    if (fighter) call_player_script_function(m->script);  // back to the fighter's j_exit
    cmdscript_execute(m->script);
  } else if (fighter) {
    jump_sleep(j_exit, 0.0f);
  }
  for (;;) rvproc_sleep(60.0f);
}

// Like call_mission_script, but the function number is looked up in the fighter's own script, not
// the mission's.
f32 p_run_special_move() {
  const rvpdata_plyr* f = plyr_pdata;
  cmdscript* state = active_cmdscript;
  if (f && f->script && state) {
    const s32 fn = state->next_function;
    cmdscript_reset_stack();
    cmdscript_setup_execution(f->script, fn);
    cmdscript_execute(f->script);
  }
  return -1.0f;
}

// Returns 1 once the process has been moved, and 0 when there is no mission, no process or no
// interpreter on it.
s32 drone_set_script(s32 kind, s32 fn) {
  const mission_state_t* m = current_mission();
  if (!m) return 0;
  if (kind == DRONE_SCRIPT_HERO)
    return hand_function_to(reinterpret_cast<rvproc*>(item_check(&m->hero_script_proc)), fn,
                            call_mission_script, false);
  return hand_function_to(fighter_process(mission_player_of_role(kind)), fn, call_mission_script,
                          true);
}

s32 drone_do_special_move(s32 role, s32 fn) {
  if (!mission_state) return 0;
  const s32 player = mission_player_of_role(role);
  if (hand_function_to(fighter_process(player), fn, p_run_special_move, true)) return 1;
  OSReport("duelforge: special move %d: player %d has no fighter process\n", fn, player);
  return 0;
}

void drone_blend_to_ani(anim_script* anim, u32 flags, f32 blend) {
  // The blend is followed by one tick of sleep, so a caller with a stack goes on only after the
  // new animation has begun.
  if (current_anim_pdata && anim) transition_to_anim_script(current_anim_pdata, anim, flags, blend);
  drone_sleep(1.0f);
}
