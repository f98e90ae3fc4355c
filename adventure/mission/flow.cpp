// flow.cpp -- the mission fight's flow: the hand-over from the region, the hooks the fight runtime
// calls from set-up to the end of each round, the parts of a mission, retries, pass counters,
// music and the currency award.

#include <cstdio>
#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "combat/lifebars/lifebars.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// Runs a mission fight from hand-over to result. The region writes the fighters, flags and place
// into tarvel_save_data, trial_game_init turns them into the mission state, and each round then
// goes through trial_round_init and trial_end_round, which returns 1 for another round and 0 when
// there is none. The mission script supplies the rules through numbered functions kept in the
// state, and MF_RESET_PENDING makes the next round start run the set-up function. The state may be
// gone after a script call, so it is fetched again with current_mission() before further use.
constexpr s32 MISSION_SCRIPT_SLOT = 16;
constexpr s32 WRAPUP_WAIT_TICKS = 360;
constexpr s32 PASS_COUNTER_MAX = 255;
constexpr s32 AWARD_SOUND = 0x15EC;
constexpr s32 PID_TRIAL_TICK = 0x9003, PID_MOVE_MIRROR = 0x9004;
constexpr s32 TRIAL_TICK_PRIORITY = 6, MOVE_MIRROR_PRIORITY = 31;
constexpr s32 GAME_STATE_ROUND_SETUP = 6;
constexpr s32 DRONE_PORT = 2;
constexpr u32 MISSION_DIALOG_BANK = 0x20000;  // the string banks' slot group 2
constexpr s32 HUD_COUNTDOWN_ID = 0x9005, HUD_BOX_ID = 0x9006, HUD_TEXT_ID = 0x9007;

// Sleeps when the running process can (a process with a stack); elsewhere (a test calling the hook
// directly) the wait is skipped.
void mission_sleep(f32 ticks) {
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(ticks);
}

// A number of 0 or below means no function, so a mission can leave its success or failure function
// unset.
void run_function(s32 fn) {
  if (fn > 0) mission_script_runner(fn);
}

// Packs two values into one word: character 7 in costume 2 becomes 0x20007. The mask keeps a
// negative character from spilling into the costume half.
s32 hand_over_setup(s32 character, s32 costume) { return (costume << 16) | (character & 0xFFFF); }

void fill_hand_over(s32 mission, s32 hero_char, s32 hero_costume, s32 drone_char, s32 drone_costume,
                    s32 flags, s32 drone_level, s32 background_root, s32 arena) {
  tarvel_save_data.mission_number = mission;
  tarvel_save_data.first_fighter = hand_over_setup(hero_char, hero_costume);
  tarvel_save_data.second_fighter = hand_over_setup(drone_char, drone_costume);
  tarvel_save_data.mission_flags = flags;
  tarvel_save_data.drone_level = drone_level;
  // The same packing for the place: trial_get_background_root reads the upper half,
  // trial_setup_fight the lower one as the arena.
  tarvel_save_data.fight_place = (background_root << 16) | (arena & 0xFFFF);
}

// Clears what the player has achieved but keeps what the set-up function asked for, so a round
// that starts without a pending reset can run again on the same rules. Only the payload member
// that belongs to the trial type is touched.
void rewind_for_next_round(mission_state_t* m) {
  switch (m->trial_type) {
    case TRIAL_CONDITIONS:
      for (mission_condition& c : m->payload.conditions) c.count = 0;
      break;
    case TRIAL_REQUIRED_MOVES: {
      auto& moves = m->payload.moves;
      for (mission_sequence& s : moves.sequences) {
        // Sequences are filled from the front, so the first one without a first step ends the
        // list.
        if (!s.first) break;
        s.current = s.first;
      }
      moves.current = 0;
      break;
    }
    case TRIAL_COMBO: m->payload.combo.met = 0; break;
    default: break;
  }
  m->watch_pending = 0;
  m->progress = 0;
  m->move_name = nullptr;
  m->move_input = nullptr;
}

}  // namespace

// ---- The hand-over ----------------------------------------------------------------------------

void tarvel_map_setup_fight(s32 mission, s32 hero_char, s32 hero_costume, s32 drone_char,
                            s32 drone_costume, s32 flags, s32 drone_level, s32 background_root,
                            const char* return_function) {
  const tarvel_map_data* map = get_tarvel_region_table();
  // Without a region table the arena is 0.
  fill_hand_over(mission, hero_char, hero_costume, drone_char, drone_costume, flags, drone_level,
                 background_root, map ? map->arena_value : 0);
  // A longer name than the field holds is cut at 63 characters; a null one is none.
  std::snprintf(tarvel_save_data.return_function, sizeof tarvel_save_data.return_function, "%s",
                return_function ? return_function : "");
}

// Goes from one mission straight to another without passing through the region. The arena is taken
// over from the present hand-over and return_function is left as it was, so the chained mission
// still returns to where the region first asked.
void trial_set_next_mission(s32 mission, s32 hero_char, s32 hero_costume, s32 drone_char,
                            s32 drone_costume, s32 flags, s32 drone_level, s32 background_root) {
  fill_hand_over(mission, hero_char, hero_costume, drone_char, drone_costume, flags, drone_level,
                 background_root, tarvel_save_data.fight_place & 0xFFFF);
  fade_to_black(8, 1);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
}

s32 tarvel_passed_last_mission() { return tarvel_save_data.last_mission_passed; }

s32 trial_get_background_root() { return tarvel_save_data.fight_place >> 16; }

// Gives 0 both for a mission already passed and when no mission is running.
s32 trial_never_passed_this_mission() {
  const mission_state_t* m = current_mission();
  return m && get_tarv_profile_value(TPV_MISSION_PASSES, m->mission_number) == 0 ? 1 : 0;
}

// ---- The fight's hooks --------------------------------------------------------------------------

namespace {

// Never null: when the first record is not under human control, the second is taken without a
// further check.
plyr_info_struct* human_record() {
  return g_game_info.players[0].control_state == PLYR_CONTROL_HUMAN ? &g_game_info.players[0]
                                                                    : &g_game_info.players[1];
}

}  // namespace

// The first hand-over fighter goes to the human and the second to the drone, whichever of the two
// records the human holds.
void trial_setup_fight() {
  plyr_info_struct* human = human_record();
  plyr_info_struct* drone =
      human == &g_game_info.players[0] ? &g_game_info.players[1] : &g_game_info.players[0];
  set_fighter_setup(human, tarvel_save_data.first_fighter);
  set_fighter_setup(drone, tarvel_save_data.second_fighter);
  force_bgnd_num = tarvel_save_data.fight_place & 0xFFFF;
}

// Builds the state from the hand-over and clears the last result first, so a mission that is left
// early does not count as passed. Returns null when no state could be made, and trial_game_init
// then stops.
mission_state_t* trial_game_init_record() {
  mission_state_t* m = make_mission_state();
  tarvel_save_data.last_mission_passed = 0;
  tarvel_save_data.pending_age_progression = 0;
  if (!m) return nullptr;
  m->human = human_record();
  m->drone =
      m->human.get() == &g_game_info.players[0] ? &g_game_info.players[1] : &g_game_info.players[0];
  // The flag is pending from the start, so the first round runs the set-up function like any later
  // reset.
  m->flags = tarvel_save_data.mission_flags | MF_RESET_PENDING;
  m->drone_level = tarvel_save_data.drone_level;
  m->mission_number = tarvel_save_data.mission_number;
  if (m->flags & MF_STANDARD_FIGHT) m->trial_type = TRIAL_DEFEAT;
  for (plyr_info_struct& p : g_game_info.players) p.life = p.start_life = 1.0f;
  return m;
}

// Mission 7 loads "mission_007.rvb". Returns 0 when the script cannot be loaded; the music table
// is then not looked up.
s32 mission_load_script(mission_state_t* m) {
  char name[32];
  std::snprintf(name, sizeof name, "mission_%03d.rvb", m->mission_number);
  m->script = cmdscript_loadfile_by_name(MISSION_SCRIPT_SLOT, name);
  if (!m->script) {
    OSReport("duelforge: the mission script \"%s\" cannot be loaded\n", name);
    return 0;
  }
  // Tables are numbered from 1, hence the inclusive upper bound. If two carry the music name, the
  // later one is used.
  for (s32 n = 1; n <= s32(m->script->table_count); ++n) {
    const char* tname = get_name_of_table(m->script, n);
    if (tname && std::strcmp(tname, "bgnd_music") == 0) {
      m->music_table = static_cast<const s32*>(get_data_table(m->script, n));
      m->music_rows = get_row_count_for_table(m->script, n);
    }
  }
  return 1;
}

// The drone's pad: released, then bound to port 2, where the pads ask for the drone's record.
void trial_bind_drone_port(mission_state_t* m) {
  plyr_info_struct* drone = m->drone;
  if (!drone) return;
  unassign_player(drone);
  port_info_struct& port = g_game_info.ports[DRONE_PORT];
  // The port counts as connected just for the span of assign_player; the flag comes off again
  // straight after.
  port.flags |= PORT_CONNECTED;
  assign_player(DRONE_PORT);
  port.flags &= u8(~PORT_CONNECTED);
  set_game_switch_maps();
}

// The region's fight bundle and mission dialog bank.
void trial_load_region_fight_files() {
  const tarvel_region_row* table = SERVICE(tarvel_services, region_table)();
  const s32 region = tarvel_save_data.region;
  // The region indexes the table directly, so a missing table or a region outside 0 to
  // TARVEL_REGIONS - 1 loads neither the bundle nor the dialog bank.
  if (!table || region < 0 || region >= TARVEL_REGIONS) return;
  const tarvel_region_row& row = table[region];
  if (row.fight_files) load_ssf(row.fight_files);
  if (row.dialog_bank && !load_string_bank(MISSION_DIALOG_BANK, row.dialog_bank))
    OSReport("duelforge: the mission dialog bank \"%s\" cannot be loaded\n", row.dialog_bank);
}

// The state record comes first, as the port binding and the script load work on it.
void trial_game_init() {
  mission_state_t* m = trial_game_init_record();
  if (!m) return;
  trial_bind_drone_port(m);
  trial_load_region_fight_files();
  mission_load_script(m);
  trial_load_monk();
  // Fetched again after trial_load_monk; the art and fonts are loaded only if the mission is still
  // there.
  if ((m = current_mission())) {
    add_art_section_by_name_async_language(MISSION_ART_SLOT, "trial_sprites.sec");
    // The section loads asynchronously, so without this wait the function could return before the
    // mission art is in.
    wait_for_slot_load(MISSION_ART_SLOT);
    load_font(6);
    load_font(7);
  }
}

// With a restoration value the hero keeps his remaining life and gains that much, capped at full:
// 0.3 left plus 0.5 gives 0.8, and 0.7 plus 0.5 gives 1.0. Without one he starts again at
// start_life. The drone is refilled every time, and a start_life of 0 or below is read as 1.0.
void trial_start_new_round() {
  mission_state_t* m = current_mission();
  if (!m || !m->human || !m->drone) return;
  g_game_info.flags[0] &= u8(~GI0_ROUND_OVER);
  plyr_info_struct* hero = m->human;
  const f32 maximum = hero->start_life > 0.0f ? hero->start_life : 1.0f;
  if (m->round_health_restoration > 0.0f) {
    hero->life += m->round_health_restoration;
    if (hero->life > 1.0f) hero->life = 1.0f;
  } else {
    hero->life = maximum;
  }
  m->drone->life = m->drone->start_life > 0.0f ? m->drone->start_life : 1.0f;
}

// The part of the round start that decides the rules: the pending set-up runs, the sequences
// restart, the clock is set.
void trial_round_init_rules() {
  mission_state_t* m = current_mission();
  if (!m) return;
  m->hero_wrapup_state = m->drone_wrapup_state = 0;
  m->damage_gate = 0;
  if (m->flags & MF_RESET_PENDING) {
    m->flags &= ~MF_RESET_PENDING;
    // The old payload is wiped before the set-up function fills it, so no target of the previous
    // part carries over into the new one.
    std::memset(&m->payload, 0, sizeof m->payload);
    m->progress = m->required = 0;
    m->result_state = 0;
    m->tick_function = 0;
    for (s32 p = 0; p < 2; ++p)
      if (rvpdata_plyr* f = fighter_of(p)) f->combo_breakers_left = 3;
    // Function number 0 marks a mission that has not had its first set-up: only then are the round
    // number and wins cleared and function 1 chosen. Later resets keep the rounds already won.
    if (m->setup_function == 0) {
      g_game_info.round_number = 1;
      g_game_info.players[0].rounds_won = g_game_info.players[1].rounds_won = 0;
      m->setup_function = 1;
    }
    run_function(m->setup_function);
    // The set-up script may have ended the mission, so the old pointer must not be used past this
    // point.
    m = current_mission();
    if (!m) return;
  }
  // Runs on every round start, reset or not, and after the set-up function, which is what fills in
  // the sequences on a reset. The message shows the first sequence.
  if (m->trial_type == TRIAL_REQUIRED_MOVES) {
    auto& moves = m->payload.moves;
    for (s32 i = 0; i < moves.count && i < MISSION_SEQUENCES; ++i)
      moves.sequences[i].current = moves.sequences[i].first;
    m->required = moves.count;
    moves.current = 0;
    m->move_name = moves.sequences[0].name;
    m->move_input = moves.sequences[0].input;
  }
  // The message is drawn the way round for where the hero stands now; the mirror process only
  // redraws it when that changes.
  if (m->show_move_message)
    m->move_message_mirrored = mission_fight.right_of_other(mission_human_number());
  mission_hud.draw_move_message();
  increment_progress_count(0);
  m->result_state = 0;
  // Copied after the set-up function has run, as that may have called trial_set_round_timer.
  g_game_info.round_clock = m->round_time;
}

// Prepares the view, runs the rules and then starts the round's helper processes. The order
// matters: the tick function and the move message are set by the rules step, so the processes that
// depend on them can only be created after it.
void trial_round_init() {
  mission_state_t* m = current_mission();
  if (!m) return;
  const bool standard = (m->flags & MF_STANDARD_FIGHT) != 0;
  turn_camera_on();
  if (g_game_info.round_number <= 1) {
    skip_camera_intro();
    if (!m->hero_transformed) fade_from_black(20, 0);
  } else if (standard) {
    mission_sleep(90);
  }
  // Every way out below must pop this state again, including the early return when the mission is
  // gone.
  push_game_state(GAME_STATE_ROUND_SETUP);
  mission_transform_into_player(m);
  // Read before trial_round_init_rules, which clears the flag; the choice of power bar handling
  // below still needs the old value.
  const bool reset_pending = (m = current_mission()) && (m->flags & MF_RESET_PENDING);
  if (reset_pending) turn_controllers_on();
  trial_round_init_rules();
  if (!(m = current_mission())) {
    pop_game_state();
    return;
  }
  if (reset_pending) {
    // The controllers were live while the set-up script ran; a standard fight takes them away
    // again, a scripted mission leaves them on.
    if (standard) turn_controllers_off();
    init_pwr_bars();
    if (are_powerbars_retracted()) extend_powerbars();
  } else {
    // With no reset the bars normally stay as they are and are rebuilt only if they were
    // retracted.
    if (are_powerbars_retracted()) {
      init_pwr_bars();
      extend_powerbars();
    }
    start_powerbar_monitor();
  }
  pop_game_state();
  // On a pending reset the tick function was set to 0 before the set-up script ran, so a part gets
  // this process only if its own script asks for it.
  if (m->tick_function) {
    if (rvproc* tick = _create_rvproc_generic_bigstack(PID_TRIAL_TICK, TRIAL_TICK_PRIORITY,
                                                       p_trial_tick, 0, nullptr))
      set_process_as_scriptable(tick);
  }
  if (m->show_move_message)
    _create_rvproc_generic_nostack(PID_MOVE_MIRROR, MOVE_MIRROR_PRIORITY, p_flip_move_description,
                                   0, nullptr);
  const plyr_info_struct* drone = m->drone;
  // A puppet drone takes no input from its port; a negative port means it has none to turn off.
  if (m->drone_level == DRONE_LEVEL_PUPPET && drone && drone->port >= 0) turn_port_off(drone->port);
}

// Compares the hero's side on each run and redraws only on a change. It ends by itself when the
// mission or the message is gone.
f32 p_flip_move_description() {
  mission_state_t* m = current_mission();
  if (!m || !m->show_move_message) return -1.0f;
  const s32 right = mission_fight.right_of_other(mission_human_number());
  if (right != m->move_message_mirrored) {
    m->move_message_mirrored = right;
    mission_hud.draw_move_message();
  }
  return 1.0f;
}

// Reads the function number anew on each run, so a script can swap it in mid-round. Setting it to
// 0 ends the process, and a number set after that waits for the next round start, the only place
// that creates it.
f32 p_trial_tick() {
  const mission_state_t* m = current_mission();
  if (!m || !m->tick_function) return -1.0f;
  mission_script_runner(m->tick_function);
  return 1.0f;
}

s32 trial_get_round_length() {
  const mission_state_t* m = current_mission();
  return m ? m->round_time : 0;
}

s32 trial_show_standard_fight_messages() {
  return mission_state && (mission_state->flags & MF_STANDARD_FIGHT) ? 1 : 0;
}

// Stops at 255: a count of 254 becomes 255 and stays there, rather than going past the limit.
void mission_count_pass(s32 mission) {
  const s32 count = get_tarv_profile_value(TPV_MISSION_PASSES, mission);
  if (count < PASS_COUNTER_MAX) set_tarv_profile_value(TPV_MISSION_PASSES, mission, count + 1);
}

// Counts the round, waits for the wrap-ups, then decides between passed, lost and going on. A pass
// is tested before a loss. Returns 1 after resetting the fight for another round, and 0 when the
// mission is over or its state is gone.
s32 trial_end_round() {
  mission_state_t* m = current_mission();
  if (!m || !m->human || !m->drone) return 0;
  const bool standard = (m->flags & MF_STANDARD_FIGHT) != 0;
  g_game_info.flags[0] = u8((g_game_info.flags[0] & ~GI0_ROUND_SET_UP) | GI0_ROUND_OVER);
  // trial_round_init creates both processes anew, so leaving them running would give the next
  // round two of each.
  destroy_rvprocs_pid(PID_TRIAL_TICK);
  destroy_rvprocs_pid(PID_MOVE_MIRROR);
  for (s32 id : {HUD_COUNTDOWN_ID, HUD_BOX_ID, HUD_TEXT_ID}) delete_screen_obj_oid(id);
  m->forced_switches[0] = m->forced_switches[1] = 0;
  for (s32 p = 0; p < 2; ++p)
    if (rvobj* obj = get_plyr_obj_plyr_num(p)) obj->behaviour &= u8(~RVOBJ_TIGHTROPE);

  // A standard fight asks the same number of wins of both sides. In a scripted mission one lost
  // round is enough: with rounds_to_win at 3 the hero needs three wins, the drone one.
  const s32 drone_wins_needed = standard ? m->rounds_to_win : 1;
  if (round_winner == ROUND_WINNER_P1) ++g_game_info.players[0].rounds_won;
  if (round_winner == ROUND_WINNER_P2) ++g_game_info.players[1].rounds_won;
  const s32 hero_number = mission_human_number();
  // round_winner counts the players from 1 and the human number from 0, hence the + 1.
  const bool hero_won_round = round_winner == hero_number + 1;
  turn_controllers_off();
  // The fighters stand still for the wrap-ups: no turning toward each other, no drift.
  for (s32 p = 0; p < 2; ++p) {
    if (rvobj* obj = get_plyr_obj_plyr_num(p)) {
      obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
      obj->pos_vel = RVVECTOR{};
    }
  }

  if (standard) {
    end_music();
    mission_fight.redraw_medals();
    mission_fight.win_effect();
  } else {
    // Waits until both wrap-up states are 2, but at most 360 ticks, so a wrap-up that never
    // finishes cannot hold the mission. Without a stack the loop is skipped, since it could not
    // sleep. The state is fetched on each pass because it may go away during a sleep.
    for (s32 t = 0; t < WRAPUP_WAIT_TICKS && aproc && rvproc_has_stack(aproc); ++t) {
      m = current_mission();
      if (!m || (m->hero_wrapup_state == 2 && m->drone_wrapup_state == 2)) break;
      mission_sleep(1);
    }
    m = current_mission();
    if (!m) return 0;
  }

  const s32 hero_wins = m->human->rounds_won;
  const s32 drone_wins = m->drone->rounds_won;
  const bool passed = hero_wins >= m->rounds_to_win;
  const bool lost = drone_wins >= drone_wins_needed;
  if (passed || lost) {
    g_game_info.flags[1] |= GI1_MATCH_DECIDED;
    winner = round_winner == ROUND_WINNER_P1 ? 0 : 1;
    f_endstrike_finished = 1;
  }
  // A scripted round won before the last one runs the success function too, which lets the script
  // choose the next part. With rounds_to_win at 3, wins one and two come here and the third goes
  // to the passed branch below. No pass is counted yet, and a later loss sets last_mission_passed
  // back to 0.
  if (!standard && hero_won_round && !passed) {
    mission_sleep(15);
    mission_hud.round_won_sign();
    tarvel_save_data.last_mission_passed = 1;
    run_function(m->success_function);
    m = current_mission();
    if (!m) return 0;
  }
  // winner names a player only while the result is being shown; from here on it is -1 again.
  winner = -1;
  ++g_game_info.round_number;

  if (passed) {
    // Counted before the success function runs, so trial_never_passed_this_mission already gives 0
    // to a script that asks at this point.
    mission_count_pass(m->mission_number);
    tarvel_save_data.last_mission_passed = 1;
    run_function(m->success_function);
    if ((m = current_mission())) mission_transform_into_monk(m);
    mission_sleep(30);
    return 0;
  }
  if (lost) {
    // The controllers were turned off above; the player needs them back to answer the failure
    // script's window.
    turn_controllers_on();
    tarvel_save_data.last_mission_passed = 0;
    mission_sleep(60);
    // Cleared first, so an answer left from an earlier window is not taken for this one. A 1 after
    // the script means retry.
    text_window_state = 0;
    run_function(m->failure_function);
    m = current_mission();
    if (!m) return 0;
    const bool retried = text_window_state == 1;
    if (retried) {
      // A standard retry starts the whole match over. A scripted one clears only the drone's win,
      // so a hero with two of three rounds won still needs just one more.
      if (standard) {
        g_game_info.flags[0] |= GI0_ARENA_FINISHER_DONE;
        g_game_info.round_number = 1;
        g_game_info.players[0].rounds_won = g_game_info.players[1].rounds_won = 0;
        mission_fight.redraw_medals();
      } else {
        m->drone->rounds_won = 0;
      }
    }
    turn_controllers_off();
    if (!retried) {
      m->result_state = 2;
      return 0;
    }
    // The loss had marked the match as decided; a retry goes on fighting, so the mark has to come
    // off.
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    m->flags |= MF_RESET_PENDING;
  }
  // A scripted mission runs its set-up function before every round. A standard fight keeps its
  // rules from round to round and sets up again only after a retry or when the script asked for
  // it.
  if (!standard) m->flags |= MF_RESET_PENDING;
  if (m->flags & MF_RESET_PENDING) destroy_onscreen_fight_2d_objects();
  rewind_for_next_round(m);
  mission_fight.reset_fight((standard || (m->flags & MF_FULL_RESET)) ? 1 : 0);
  return 1;
}

// ---- Rules of the flow ----------------------------------------------------------------------

void trial_set_num_rounds(s32 n) {
  if (mission_state_t* m = current_mission()) m->rounds_to_win = n;
}
// Takes effect when trial_round_init_rules copies it to the clock: at once for a call from the
// set-up function, otherwise at the next round.
void trial_set_round_timer(s32 seconds) {
  if (mission_state_t* m = current_mission()) m->round_time = seconds;
}
void trial_set_tick_function(s32 fn) {
  if (mission_state_t* m = current_mission()) m->tick_function = fn;
}
void trial_set_ending_functions(s32 success, s32 failure) {
  if (mission_state_t* m = current_mission()) {
    m->success_function = success;
    m->failure_function = failure;
  }
}
// Also marks a reset as pending, so the next round start runs a set-up function even in a standard
// fight, where rounds otherwise go on without one.
void trial_set_next_setup_function(s32 fn) {
  if (mission_state_t* m = current_mission()) {
    m->next_setup_function = fn;
    m->flags |= MF_RESET_PENDING;
  }
}

// ---- Music ----------------------------------------------------------------------------------

namespace {

// Gives -1 for a missing table or an entry outside it, which play_background_music ignores.
s32 music_entry(const mission_state_t* m, s32 entry) {
  if (!m->music_table || entry < 0 || entry >= m->music_rows) return -1;
  return m->music_table[entry];
}

}  // namespace

// A negative id returns before the stop, so the tune already playing goes on. Otherwise the old
// tune is stopped before its handle is overwritten, as it could not be reached through
// bgnd_music_ptr1 afterwards.
void play_background_music(s32 id) {
  if (id < 0) return;
  snd_stop(bgnd_music_ptr1);
  bgnd_music_ptr1 = snd_req(id);
}

void trial_start_tunes() {
  mission_state_t* m = current_mission();
  if (!m) return;
  // A script can ask for its scene music, entry 9, which takes the place of the choice below. The
  // function is optional, so its existence is checked before it is looked up.
  if (m->script && check_script_function_exists(m->script, "use_scene_music")) {
    const s32 fn = get_script_function_by_name(m->script, "use_scene_music");
    if (mission_script_query(fn)) {
      play_background_music(music_entry(m, 9));
      return;
    }
  }
  const bool first_round = g_game_info.round_number <= 1;
  // Standard fights use groups of three entries from 3 on: first round, later rounds, end. Set 0
  // plays 3, 4 and 5, set 1 plays 6, 7 and 8. The set is drawn in the first round and kept, so the
  // tunes of one match belong together.
  if (m->flags & MF_STANDARD_FIGHT) {
    if (first_round) m->music_set = randu0(2);
    play_background_music(music_entry(m, (first_round ? 3 : 4) + 3 * m->music_set));
  } else if (first_round) {
    m->music_set = randu0(3);
    play_background_music(music_entry(m, m->music_set));
  }
}

// Only standard fights have an end tune, taken from the set drawn in the first round; a scripted
// mission keeps its music.
void trial_end_tunes() {
  const mission_state_t* m = current_mission();
  if (m && (m->flags & MF_STANDARD_FIGHT))
    play_background_music(music_entry(m, 5 + 3 * m->music_set));
}

// ---- The currency award ---------------------------------------------------------------------

s32 award_shown_amount(s32 amount) { return amount > AWARD_SHOWN_MAX ? AWARD_SHOWN_MAX : amount; }

void give_zell_award(s32 amount, s32 type) {
  // The other sounds are lowered for the award and raised again in the last line. Nothing in
  // between returns early, so a type that is not counted still gets its panel and the volume back.
  duck_sounds(0.5f);
  mission_sleep(15);
  snd_req(AWARD_SOUND);
  // Only the six currencies have counts; another type would write a neighbouring profile value.
  if (type >= 0 && type <= 5)
    add_to_tarv_profile_value(TPV_CURRENCY_0 + type, amount);
  else
    OSReport("duelforge: currency award of type %d not counted: the types are 0 to 5\n", type);
  // Only the figure on the panel is capped at AWARD_SHOWN_MAX; the profile was given the whole
  // amount.
  mission_hud.award_panel(award_shown_amount(amount), type);
  duck_sounds(1.0f);
}
