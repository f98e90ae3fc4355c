// drone_test.cpp -- the computer opponent's records found by player, their start values by start
// level, the fighter process of a computer fighter (start, entry, the stance loop's waits), the
// thinking switch, the control hand-back, the mission override and the avoidance area.

#include <cstring>
#include <string>
#include <vector>

#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "frontend/pselect/pselect.h"
#include "tests/ai/drone/drone_fixture.h"

namespace {

// The service hooks below are lambdas without captures, so the values they hand back, and the
// count of watcher calls, live in static members. SetUp sets them again for each test, because a
// static would otherwise carry over from the test before.
class Drone : public DroneTest {
 protected:
  void SetUp() override {
    // Assigned ahead of the base set-up, so the choice is already in force while that runs.
    with_stacks = true;
    DroneTest::SetUp();
    // An ASSERT that fails in the base set-up leaves that function but not this one, so the
    // failure has to be asked for here before the fighters are touched.
    if (HasFatalFailure()) return;
    ladder_rung = 0;
    mission_level = 0;
    ai_services.get_ladder_position = [] { return ladder_rung; };
    ai_services.trial_get_drone_difficulty = [] { return mission_level; };
    watcher_calls = 0;
    // The counter stands in for the opponent's thinking: tests can tell how often the watcher ran
    // without any decision being made.
    fighter_services.drone_ai_watcher = [](rvpdata_plyr*) { ++watcher_calls; };
    // Facing each other, as the round starts them: turning to the opponent is a step, not a
    // turn-around.
    for (s32 n = 0; n < 2; ++n) {
      become(n);
      face_opponent_now();
    }
    // Leaves no fighter current. A test that needs one calls become() or runs its code through
    // as_fighter().
    exit_plyr_proc();
  }
  rvproc_entry* entry_of(rvproc* process) { return process->entry.get(); }
  // An auxiliary process for player n's fighter, in p_plyr_aux2 as the fighter's making leaves it.
  rvproc* make_aux(s32 n) {
    rvproc* aux = create_rvproc(8, get_rvproc_nostack(nullptr), PID_PLYR_AUX_PROC + n, p_plyr_aux2,
                                as_rvhdr(r[n]));
    // The result may be null, so tests assert it before they use it.
    if (aux) {
      aux->wake_hook = pw_plyr_hook;
      aux->sleep_hook = ps_plyr_hook;
      item_set(&r[n]->aux_proc, as_rvhdr(aux));
    }
    return aux;
  }
  static inline s32 ladder_rung = 0, mission_level = 0, watcher_calls = 0;
};

TEST_F(Drone, RecordsByPlayerNumber) {
  EXPECT_EQ(drone_ai_of(obj[0]), &g_DroneAI1);
  EXPECT_EQ(drone_ai_of(obj[1]), &g_DroneAI2);
  // Whatever is not player 1's object falls to the second record, null included. Callers can use
  // the result without a null check, but it does not prove that the object belongs to player 2.
  EXPECT_EQ(drone_ai_of(camera), &g_DroneAI2);  // an object of neither player
  EXPECT_EQ(drone_ai_of(nullptr), &g_DroneAI2);
  g_game_info.players[0].proc = proc[0];
  g_game_info.players[1].proc = proc[1];
  EXPECT_EQ(get_player_proc(obj[0]), proc[0]);
  EXPECT_EQ(get_player_proc(camera), proc[1]);
}

TEST_F(Drone, ReadyTest) {
  rvpdata_plyr& f = *r[1];
  EXPECT_EQ(drone_ai_fighter_ready(&f), 1);
  // Both limits are the first tick on which the fighter may act again: equal to the counter is
  // ready, one more is not. Each limit blocks by itself, as do the hold and an attack in progress.
  f.no_input_until = game_tick_ctr;
  f.no_attack_until = game_tick_ctr;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 1);
  f.no_attack_until = game_tick_ctr + 1;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 0);
  f.no_attack_until = 0;
  f.no_input_until = game_tick_ctr + 1;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 0);
  f.no_input_until = 0;
  f.hold = 1;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 0);
  f.hold = 0;
  f.state = STATE_ATTACK | STATE_IN_MOVE;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 0);
  // Being crouched is no obstacle, so the test is on particular state bits and not on a state of
  // zero.
  f.state = STATE_CROUCHED;
  EXPECT_EQ(drone_ai_fighter_ready(&f), 1);
}

TEST_F(Drone, StreamResetKeepsTheWalk) {
  DroneAI& ai = g_DroneAI1;
  // The row's contents do not matter here; the command stream just needs a pointer that is not
  // null, so that clearing it shows.
  const s32 row[16] = {};
  ai.cmd_row = row;
  ai.cmd_index = 7;
  ai.cmd_character = 12;
  ai.cmd_wait = 3.0f;
  ai.cmd_needs_move = 5;
  ai.cmd_his_state = 0x1200;
  ai.cmd_max_his_combo = 3;
  ai.combo_in_progress = 1;
  ai.walk_ticks = 9.0f;
  drone_ai_reset_ai_cmd(&ai);
  EXPECT_EQ(ai.cmd_row, nullptr);
  EXPECT_EQ(ai.cmd_index, 0);
  EXPECT_EQ(ai.cmd_character, -1);
  EXPECT_EQ(ai.cmd_wait, 0.0f);
  // Joined with OR, so one field left over is enough to fail the line.
  EXPECT_EQ(ai.cmd_needs_move | ai.cmd_his_state | ai.cmd_max_his_combo | ai.combo_in_progress, 0);
  // The walk's time is not part of the command stream and must run on when the stream is dropped.
  EXPECT_EQ(ai.walk_ticks, 9.0f);
}

TEST_F(Drone, StartLevelFromTheMatchsPlace) {
  const struct {
    s32 rung, mode, attract, mission, level;
  } rows[] = {
      {0, MODE_OF_PLAY_ARCADE, 0, 0, 0},
      {5, MODE_OF_PLAY_ARCADE, 0, 0, 5},
      {11, MODE_OF_PLAY_ARCADE, 0, 0, 7},  // the rung capped at 7
      {-2, MODE_OF_PLAY_ARCADE, 0, 0, 0},
      {2, MODE_OF_PLAY_ARCADE, 1, 0, 8},  // the attract demo
      {2, MODE_OF_PLAY_ADVENTURE_FIGHT, 0, 6, 6},
      {0, MODE_OF_PLAY_BOARD_GAME_FIGHT, 0, 0, 4},  // capture fights
      {0, MODE_OF_PLAY_BOARD_GAME_FIGHT, 1, 0, 4},
  };
  for (const auto& c : rows) {
    ladder_rung = c.rung;
    mission_level = c.mission;
    set_mode_of_play(c.mode);
    // The state stack is emptied before each row, so an attract state pushed for one row cannot
    // decide the level of the next.
    reset_game_state();
    push_game_state(c.attract ? GAME_STATE_ATTRACT : GAME_STATE_FIGHT);
    EXPECT_EQ(drone_ai_start_level(), c.level) << "rung " << c.rung << " mode " << c.mode;
  }
}

// Through the front end's install the start level is the ladder's own rung, and with it the
// computer's skill at the start of a fight: 0 below rung 3, 4 from it.
TEST_F(Drone, TheLaddersRungSetsTheStartingSkill) {
  // This replaces the fixture's ladder hook, so from here on the rung is set through
  // curr_ladder_pos and ladder_rung has no effect.
  pselect_install();
  const s32 kept = curr_ladder_pos;
  DroneAI& ai = g_DroneAI2;
  const struct { s32 rung, skill; } rows[] = {{0, 0}, {2, 0}, {3, 4}, {7, 4}};
  for (const auto& c : rows) {
    SCOPED_TRACE(c.rung);
    curr_ladder_pos = c.rung;
    EXPECT_EQ(drone_ai_start_level(), c.rung);
    drone_ai_initialize(&ai);
    EXPECT_EQ(ai.skill, c.skill);
  }
  // The ladder position is a global that outlives the test, so it is put back. The checks above
  // are EXPECTs, which do not return early, so this line is reached even when one fails.
  curr_ladder_pos = kept;
}

TEST_F(Drone, InitialisationByStartLevel) {
  // A fixed clock turns the start ticks into plain sums of a base and a draw.
  exec_tick_ctr = 5000;
  DroneAI& ai = g_DroneAI2;

  // Below 3: passive, skill 0, the first decision 120 to 179 ticks away.
  ladder_rung = 2;
  // The draws are used in this order: the decision's delay, then the style check's. With the clock
  // at 5000 that gives 5000 + 120 + 59 = 5179 and 5000 + 180 + 7 = 5187.
  draws({{60, 59}, {120, 7}});
  drone_ai_initialize(&ai);
  EXPECT_EQ(ai.ai_state, DRONE_PASSIVE);
  EXPECT_EQ(ai.skill, 0);
  EXPECT_EQ(ai.next_decision_tick, 5179u);
  EXPECT_EQ(ai.next_style_check_tick, 5187u);
  EXPECT_EQ(ai.skill_refresh_tick, 5000u);

  // From 3 on: evade or attack at even odds, skill 4, deciding at once.
  ladder_rung = 3;
  // From level 3 the first draw is out of 100 and picks the state instead of a delay: 49 still
  // evades, 50 attacks. The decision tick is then the clock itself.
  for (const auto& [roll, state] : {std::pair{49u, DRONE_EVADE}, {50u, DRONE_ATTACK}}) {
    draws({{100, roll}, {120, 0}});
    drone_ai_initialize(&ai);
    EXPECT_EQ(ai.ai_state, state);
    EXPECT_EQ(ai.skill, 4);
    EXPECT_EQ(ai.next_decision_tick, 5000u);
    EXPECT_EQ(ai.next_style_check_tick, 5180u);
  }

  // The attract demo starts at 7; a capture fight is level 4 whatever the ladder.
  attract_demo();
  // No draws are scripted for this start, so either state may come up and the check is just that
  // it is not the passive one. Start level 8 of the demo gives skill 7.
  drone_ai_initialize(&ai);
  EXPECT_EQ(ai.skill, 7);
  EXPECT_NE(ai.ai_state, DRONE_PASSIVE);
  reset_game_state();
  push_game_state(GAME_STATE_FIGHT);
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  ladder_rung = 0;
  drone_ai_initialize(&ai);
  EXPECT_EQ(ai.skill, 4);
  EXPECT_NE(ai.ai_state, DRONE_PASSIVE);
}

TEST_F(Drone, InitialisationKeepsWhatOutlivesIt) {
  DroneAI& ai = g_DroneAI1;
  // The pattern makes survivors easy to recognise: a 32-bit field that initialisation leaves alone
  // still reads 0x11111111 afterwards.
  std::memset(&ai, 0x11, sizeof ai);  // every field something
  // The pattern is no valid address, so the pointer fields get proper values before the record is
  // used.
  ai.fighter = r[0];
  ai.cmd_row = nullptr;
  ai.chosen_move = nullptr;
  ai.victim_handler = nullptr;
  ai.life_lead = 0.25f;
  ai.passive_phase = 1;
  ai.special_entry = {2, 17};
  ai.duck_until_tick = 777;
  ladder_rung = 5;
  drone_ai_initialize(&ai);
  // Kept.
  EXPECT_EQ(ai.fighter, r[0]);
  EXPECT_EQ(ai.life_lead, 0.25f);
  EXPECT_EQ(ai.passive_phase, 1);
  EXPECT_EQ(ai.special_entry.kind, 2);
  EXPECT_EQ(ai.special_entry.value, 17);
  EXPECT_EQ(ai.duck_until_tick, 777u);
  EXPECT_EQ(ai.ladder_level, 0x11111111);
  EXPECT_EQ(ai.strong_opponent, 0x11111111);
  // Start values.
  EXPECT_EQ(ai.air_follow_up_done, 1);
  EXPECT_EQ(ai.may_react, 1);
  EXPECT_EQ(ai.block_started_in_reaction, 1);
  EXPECT_EQ(ai.first_lock_pending, 1);
  EXPECT_EQ(ai.pushes_left, 4);
  EXPECT_EQ(ai.cmd_character, -1);
  EXPECT_EQ(ai.avoid_area_ticks, 0.0f);
  EXPECT_EQ(ai.avoid_area_x, 0.0f);
  // Cleared.
  EXPECT_EQ(ai.busy, 0);
  EXPECT_EQ(ai.boss_stage, 0);
  EXPECT_EQ(ai.boss_window_end_tick, 0u);
  EXPECT_EQ(ai.phase_timer, 0);
  EXPECT_EQ(ai.avoid_position_request, 0);
  EXPECT_EQ(ai.next_block_tick, 0u);
  EXPECT_EQ(ai.throw_attempt_state, 0);
}

TEST_F(Drone, ResetAllFindsEachPlayersRecord) {
  g_DroneAI1.busy = g_DroneAI2.busy = 1;
  drone_ai_reset_all();
  EXPECT_EQ(g_DroneAI1.busy, 0);
  EXPECT_EQ(g_DroneAI2.busy, 0);
}

TEST_F(Drone, StartWaitsForTheFightThenStandsInTheStanceLoop) {
  ladder_rung = 4;
  // The counter is compared with its earlier value, since it keeps running from test to test.
  const s32 games = g_game_number;
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  g_DroneAI2.strong_opponent = 1;
  g_DroneAI2.busy = 1;
  // Leftovers of an earlier match, set just above, must be gone as soon as the start has run,
  // before the fight is live.
  as_fighter(1, [] { drone_start(); });
  EXPECT_EQ(g_game_number, games + 1);
  EXPECT_EQ(r[1]->computer_controlled, 1);
  EXPECT_EQ(g_DroneAI2.strong_opponent, 0);
  EXPECT_EQ(g_DroneAI2.busy, 0);
  EXPECT_EQ(g_DroneAI2.fighter, r[1]);
  for (s32 tick = 0; tick < 3; ++tick) {
    // With its sleep at zero the process is due at the next dispatch, so each pass runs it once
    // whatever wait it asked for.
    proc[1]->sleep = 0.0f;
    rvproc_dispatch();
    EXPECT_NE(entry_of(proc[1]), drone_loop) << "the round is not live yet";
  }
  g_game_info.flags[0] |= GI0_FIGHTING;
  proc[1]->sleep = 0.0f;
  rvproc_dispatch();
  EXPECT_EQ(entry_of(proc[1]), drone_loop);
  EXPECT_EQ(g_DroneAI2.may_react, 1);
  EXPECT_EQ(g_game_info.players[0].pdata.get(), r[0]) << "player 1 untouched";
  EXPECT_EQ(r[0]->computer_controlled, 0);
}

TEST_F(Drone, EntryWaitsWhileTheFighterCannotAct) {
  r[1]->computer_controlled = 1;
  // The busy mark and the two requests must be cleared even though the fighter is held: the entry
  // tidies the record first and then waits.
  g_DroneAI2.busy = 1;
  g_DroneAI2.special_request = g_DroneAI2.combo_in_progress = 1;
  r[1]->hold = 1;
  proc[1]->entry = drone_entry;
  proc[1]->sleep = 0.0f;
  rvproc_dispatch();
  EXPECT_EQ(entry_of(proc[1]), drone_entry);
  EXPECT_EQ(g_DroneAI2.busy, 0);
  EXPECT_EQ(g_DroneAI2.special_request | g_DroneAI2.combo_in_progress, 0);
  r[1]->hold = 0;
  // The second reason to wait: the fighter himself is free again, but the controllers are off for
  // the whole match.
  g_game_info.flags[1] |= GI1_CONTROLLERS_OFF;
  proc[1]->sleep = 0.0f;
  rvproc_dispatch();
  EXPECT_EQ(entry_of(proc[1]), drone_entry);
  g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
  proc[1]->sleep = 0.0f;
  rvproc_dispatch();
  EXPECT_EQ(entry_of(proc[1]), drone_loop);
}

// The fakes add their names here in the order they are called. It is at namespace scope because
// p_combo and p_taunt are plain functions.
std::vector<std::string> requests;
f32 p_combo() {
  requests.push_back("combo");
  return 1000.0f;
}
f32 p_taunt() {
  requests.push_back("taunt");
  return 1.0f;
}

TEST_F(Drone, EntryServesTheRequestsOfTheLastAction) {
  using list = std::vector<std::string>;
  requests.clear();
  // Answers 0, meaning that no attack was started, so the entry carries on after asking.
  ai_services.drone_ai_check_attack = [](DroneAI*, s32 force, s32 in_process) {
    requests.push_back("attack " + std::to_string(force) + " " + std::to_string(in_process));
    return 0;
  };
  ai_services.drone_ai_perform_combo_attack = p_combo;
  ai_services.drone_ai_perform_taunt = p_taunt;
  r[1]->computer_controlled = 1;
  DroneAI& ai = g_DroneAI2;
  // Starts the entry afresh and empties the list, but leaves the record alone, so a request not
  // yet served is still there on the next call.
  const auto enter = [&] {
    requests.clear();
    proc[1]->entry = drone_entry;
    proc[1]->sleep = 0.0f;
    rvproc_dispatch();
  };
  // A counter-attack runs in the process from skill 1 on; the combo waits for the next return.
  ai.skill = 3;
  // Both requests are set at once to show their order: the first pass makes the counter-attack and
  // leaves combo_request at 1, the second serves the combo.
  ai.counter_request = ai.combo_request = 1;
  ai.distance_sq = 2.0f;
  enter();
  EXPECT_EQ(requests, list{"attack 1 1"});
  EXPECT_EQ(ai.counter_request, 0);
  EXPECT_EQ(ai.combo_request, 1);
  enter();
  EXPECT_EQ(requests, list{"combo"});
  EXPECT_EQ(ai.combo_request, 0);
  // The process is handed over to the combo and stays in it, unlike the taunt below, which is
  // called and returns on the way to the stance loop.
  EXPECT_EQ(entry_of(proc[1]), p_combo);
  // At skill 0 the counter is dropped; beyond close range the combo is.
  ai.skill = 0;
  ai.counter_request = 1;
  enter();
  EXPECT_EQ(requests, list{});
  EXPECT_EQ(ai.counter_request, 0);
  ai.combo_request = 1;
  ai.distance_sq = 9.0f;
  enter();
  EXPECT_EQ(requests, list{});
  EXPECT_EQ(ai.combo_request, 0);
  EXPECT_EQ(entry_of(proc[1]), drone_loop);
  // A taunt is called on the way to the stance loop.
  ai.taunt_request = 1;
  enter();
  EXPECT_EQ(requests, list{"taunt"});
  EXPECT_EQ(ai.taunt_request, 0);
  EXPECT_EQ(entry_of(proc[1]), drone_loop);
}

TEST_F(Drone, StanceLoopWaitsBySkill) {
  // Static, so that the lambdas given to as_fighter can write to it without a capture.
  static f32 waited;
  const struct {
    s32 skill;
    u32 extra;
    f32 wait;
  } rows[] = {{0, 3, 7.0f}, {0, 0, 4.0f}, {3, 1, 3.0f}, {6, 1, 2.0f}, {8, 0, 1.0f}};
  for (const auto& c : rows) {
    g_DroneAI2.skill = c.skill;
    // The skill's table value is the size of the draw, and the drawn number is added to a base
    // wait. Skill 0 has base 4, so a draw of 3 waits 7 ticks; skill 3 has base 2, so a draw of 1
    // waits 3; skills 6 and 8 have base 1.
    draws({{u32(skill_value(ST_RANDOM_DECISION_BASE_WAIT_TIME, c.skill)), c.extra}});
    as_fighter(1, [] { waited = drone_loop(); });
    EXPECT_EQ(waited, c.wait) << "skill " << c.skill;
  }
  r[1]->no_attack_until = game_tick_ctr + 10;  // not ready: a tick
  as_fighter(1, [] { waited = drone_loop(); });
  EXPECT_EQ(waited, 1.0f);

  stance_services.end_of_round_check = nullptr;  // the round end's routing is tested elsewhere
  g_game_info.flags[0] |= GI0_ROUND_OVER;        // the round's end: back to the entry
  as_fighter(1, [] { drone_loop(); });
  EXPECT_EQ(entry_of(proc[1]), drone_entry);
}

TEST_F(Drone, ThinkingSuspendedStandsStill) {
  g_game_info.players[1].control_state = PLYR_CONTROL_COMPUTER;
  r[1]->computer_controlled = 1;
  // Both players get an auxiliary process, so the test can see that just the computer's is
  // switched.
  rvproc* aux[2] = {make_aux(0), make_aux(1)};
  ASSERT_TRUE(aux[0] && aux[1]);
  proc[1]->entry = drone_loop;
  drone_ai_dont_think();
  EXPECT_EQ(entry_of(aux[1]), drone_ai_stupid_watcher);
  EXPECT_EQ(entry_of(aux[0]), p_plyr_aux2) << "a human's is not touched";
  const RVVECTOR start = obj[1]->pos;
  for (s32 tick = 0; tick < 30; ++tick) {
    ++game_tick_ctr;
    // The sleeps are zeroed on each tick, so standing still cannot be the result of a process that
    // was merely asleep.
    for (rvproc* p : {proc[1], aux[1]}) p->sleep = 0.0f;
    rvproc_dispatch();
  }
  EXPECT_EQ(watcher_calls, 0);
  EXPECT_EQ(entry_of(proc[1]), drone_loop) << "the stance loop starts nothing itself";
  EXPECT_EQ(r[1]->state, 0);
  EXPECT_EQ(obj[1]->pos.x, start.x);
  EXPECT_EQ(obj[1]->pos.z, start.z);

  drone_ai_ok_to_think();
  EXPECT_EQ(entry_of(aux[1]), drone_ai_watcher_body);
  for (s32 tick = 0; tick < 3; ++tick) {
    aux[1]->sleep = 0.0f;
    rvproc_dispatch();
  }
  // One call for each dispatch. The count was still 0 after the 30 suspended ticks, so all three
  // belong to the resumed watcher.
  EXPECT_EQ(watcher_calls, 3);
}

TEST_F(Drone, ControlGoesBackToTheHuman) {
  r[1]->computer_controlled = 1;
  // Enters the process as the fighter's own; it is the one that ends up in j_exit after the swap.
  item_set(&r[1]->own_proc, as_rvhdr(proc[1]));
  rvproc* aux = make_aux(1);
  ASSERT_TRUE(aux);
  // The auxiliary process starts in the computer's watcher, so its return to p_plyr_aux2 below is
  // a real change.
  xfer_proc(aux, drone_ai_watcher_body);
  DroneAI& ai = g_DroneAI2;
  EXPECT_EQ(drone_ai_check_control_swap(&ai), 0);
  EXPECT_EQ(r[1]->computer_controlled, 1);
  EXPECT_EQ(ai.busy, 0);

  // The takeover mark is a one-time request: the check answers 1, clears the mark and takes the
  // computer's control away. Without it, as above, nothing changes.
  r[1]->computer_takeover = 1;
  EXPECT_EQ(drone_ai_check_control_swap(&ai), 1);
  EXPECT_EQ(r[1]->computer_takeover, 0);
  EXPECT_EQ(r[1]->computer_controlled, 0);
  EXPECT_EQ(ai.busy, 1);
  EXPECT_EQ(entry_of(proc[1]), j_exit);
  EXPECT_EQ(entry_of(aux), p_plyr_aux2);
}

TEST_F(Drone, OverrideSwitch) {
  const DroneOverrideInfo info = {0.0f, DRONE_OVERRIDE_NO_THROWS | DRONE_OVERRIDE_NO_ATTACKS};
  setDroneOverrideSwitch(1, &info);
  EXPECT_EQ(g_DroneOverrideInfo.block_scale, 0.0f);
  // The two override bits joined.
  EXPECT_EQ(g_DroneOverrideInfo.override_bits, 0x50);
  EXPECT_EQ(g_droneOverrideActiviated, 1);
  setDroneOverrideSwitch(2, &info);  // only 1 copies
  // Any value other than 1 stores itself in the switch but puts the override back to its neutral
  // values, a block scale of 1 and no bits, even with info given.
  EXPECT_EQ(g_DroneOverrideInfo.block_scale, 1.0f);
  EXPECT_EQ(g_DroneOverrideInfo.override_bits, 0);
  EXPECT_EQ(g_droneOverrideActiviated, 2);
  setDroneOverrideSwitch(1, &info);
  setDroneOverrideSwitch(0, nullptr);  // off never reads the info
  EXPECT_EQ(g_DroneOverrideInfo.block_scale, 1.0f);
  EXPECT_EQ(g_droneOverrideActiviated, 0);
  setDroneOverrideSwitch(1, nullptr);  // on without info: the reset override
  EXPECT_EQ(g_DroneOverrideInfo.override_bits, 0);

  // The main loop's switch between modes turns it off.
  setDroneOverrideSwitch(1, &info);
  // Called through the main loop's service table, which also shows that the entry is bound.
  SERVICE(main_loop_services, setDroneOverrideSwitch)(0, nullptr);
  EXPECT_EQ(g_DroneOverrideInfo.block_scale, 1.0f);
}

TEST_F(Drone, AvoidanceArea) {
  const RVVECTOR cloud = {1.0f, 2.0f, 3.0f};
  // The area is meant for the opponent of the current fighter, so with player 1 current it goes
  // into player 2's record.
  become(0);
  drone_ai_set_avoidance_area(&cloud, 90.0f);  // his opponent is a human
  EXPECT_EQ(g_DroneAI2.avoid_area_ticks, 0.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_x, 0.0f);
  r[1]->computer_controlled = 1;
  // A duration of zero is ignored, even for a computer opponent.
  drone_ai_set_avoidance_area(&cloud, 0.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_ticks, 0.0f);
  drone_ai_set_avoidance_area(&cloud, 90.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_ticks, 90.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_x, 1.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_y, 2.0f);
  EXPECT_EQ(g_DroneAI2.avoid_area_z, 3.0f);
  EXPECT_EQ(g_DroneAI1.avoid_area_ticks, 0.0f);
  // The argument is the player's index from 0, so 1 clears the second record.
  drone_ai_clear_avoidance_area_duration(1);
  EXPECT_EQ(g_DroneAI2.avoid_area_ticks, 0.0f);
  exit_plyr_proc();
  drone_ai_set_avoidance_area(&cloud, 90.0f);  // no current fighter
  EXPECT_EQ(g_DroneAI2.avoid_area_ticks, 0.0f);
}

TEST_F(Drone, SmallServicesOfTheCurrentFightersRecord) {
  // Some of these calls take no fighter and work on the current one, so player 2 must be current
  // for his record to be the one cleared.
  become(1);
  g_DroneAI2.busy = 1;
  g_DroneAI2.blocks_in_a_row = 3;
  g_DroneAI2.super_combo_in_progress = 1;
  SERVICE(stance_services, drone_ai_finished_request)(r[1]);
  drone_ai_hit();
  EXPECT_EQ(drone_super_combo_refresh(), 0.0f);
  EXPECT_EQ(g_DroneAI2.busy | g_DroneAI2.blocks_in_a_row | g_DroneAI2.super_combo_in_progress, 0);
  EXPECT_EQ(g_DroneAI1.busy, 0);
}

TEST_F(Drone, BossFootstepSoundsAndShake) {
  // The roll picks the footstep: below 33, below 66, else.
  const struct {
    u32 roll;
    s32 sound;
  } rows[] = {{0, 432}, {32, 432}, {33, 433}, {65, 433}, {66, 434}, {99, 434}};
  for (const auto& c : rows) {
    // The list collects across calls, so it is emptied for each roll to compare a single sound.
    requested_sounds().clear();
    draws({{100, c.roll}});
    random_wz_foot();
    EXPECT_EQ(requested_sounds(), std::vector<s32>{c.sound}) << "roll " << c.roll;
    // Each step shakes the camera once, a little.
    rvproc* shake = find_rvproc_pid(PID_CAMERA_SHAKE);
    // An ASSERT, because the process is dereferenced just below.
    ASSERT_NE(shake, nullptr) << "roll " << c.roll;
    // Zeroed first, so the angle read afterwards is the shake's own first step.
    cam_ang_offset = {};
    shake->sleep = 0.0f;
    rvproc_dispatch();
    EXPECT_FLOAT_EQ(cam_ang_offset.x, 0.01f);
    // Removed before the next roll, or the search would find this shake again and hide a step that
    // started none.
    destroy_rvprocs_pid(PID_CAMERA_SHAKE);
  }
  cam_ang_offset = {};
}

}  // namespace
