// drone_test.cpp -- the mission's drone on the fake fight: the automatic level, the forced switch
// words mirrored by side, the identity queries, the script's life changes, the puppet level and
// the AI's override.
#include "adventure/tarvel/tarvel.h"
#include "ai/drone/drone.h"
#include "combat/reactions/reactions.h"
#include "fight/pads/pads.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "tests/adventure/mission/mission_fixture.h"

namespace {

using MissionDrone = MissionFixture;

// The level is stored as well as returned, so a case that skipped the reset to automatic would get
// back the level of the case before it.
TEST_F(MissionDrone, TheAutomaticLevelFollowsTheMissionsPassed) {
  for (const auto [passed, level] : {std::pair{0, 0}, {106, 7}, {116, 8}, {15, 1}}) {
    // The cases do not rise steadily: 15 passed comes after 116, so counters left over from the
    // larger case would keep the level at 8.
    std::memset(&p1_profile.tarvel.mission_pass_counters, 0,
                sizeof p1_profile.tarvel.mission_pass_counters);
    // Every third mission is marked, with one to four passes each, so the level has to come from
    // how many missions have a pass, not from the sum of the passes. For 15 missions the passes
    // add up to 36, yet the level stays 1.
    for (s32 i = 0; i < passed; ++i) set_tarv_profile_value(TPV_MISSION_PASSES, i * 3, 1 + i % 4);
    m->drone_level = DRONE_LEVEL_AUTOMATIC;
    EXPECT_EQ(trial_get_drone_difficulty(), level) << passed << " passed";
    EXPECT_EQ(m->drone_level, level);  // stored back
  }
  // The last case left 15 missions passed, worth level 1, so a 5 coming back shows that a fixed
  // level is not computed again.
  m->drone_level = 5;
  EXPECT_EQ(trial_get_drone_difficulty(), 5);
}

// The side comes from right_ through the fixture's right_of_other hook. Fighter 1 is on the right,
// so his stick bit is swapped from A to B while the 0x4 beside it stays.
TEST_F(MissionDrone, AForcedWordIsStoredMirroredForAFighterOnTheRight) {
  right_[1] = 1;
  drone_set_switch_state(1, SWITCH_STICK_A | 0x4);
  EXPECT_EQ(get_tarvel_drone_switch_state(1), SWITCH_STICK_B | 0x4);
  // Both stick bits together look the same mirrored or not; the single bit below is what proves
  // that the left side is left alone.
  drone_set_switch_state(0, SWITCH_STICK_A | SWITCH_STICK_B);
  EXPECT_EQ(get_tarvel_drone_switch_state(0), SWITCH_STICK_A | SWITCH_STICK_B);
  drone_set_switch_state(0, SWITCH_STICK_B);
  EXPECT_EQ(get_tarvel_drone_switch_state(0), SWITCH_STICK_B);  // on the left: as given
  EXPECT_EQ(mirror_switch_word(SWITCH_STICK_B | 1), SWITCH_STICK_A | 1);
}

// The current fighter is the global plyr_pdata, and with none set the answer is 0. It is cleared
// again at the end because it outlives the test.
TEST_F(MissionDrone, TheDronesIdentity) {
  EXPECT_EQ(trial_get_drone_info(), &g_game_info.players[1]);
  plyr_pdata = nullptr;
  EXPECT_EQ(current_player_is_drone(), 0);
  plyr_pdata = fighter[1];
  EXPECT_EQ(current_player_is_drone(), 1);
  plyr_pdata = fighter[0];
  EXPECT_EQ(current_player_is_drone(), 0);
  plyr_pdata = nullptr;
}

// A handicap moves the starting life and the current life together, so the 0.6 set just before
// gives way to 0.5.
TEST_F(MissionDrone, HealthAndHandicapOfARole) {
  drone_set_health(1, 0.6f);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 0.6f);
  drone_set_handicap(1, 0.5f);
  EXPECT_FLOAT_EQ(g_game_info.players[1].start_life, 0.5f);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 0.5f);
  drone_set_handicap(0, 0.8f);
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 0.8f);
}

// The puppet state is entered only from computer control, and any level set here below 8 leads
// back to it. The level itself is stored either way.
TEST_F(MissionDrone, LevelEightMakesAPuppetAndAnotherLevelGivesItBack) {
  plyr_info_struct& drone = g_game_info.players[1];
  drone.control_state = PLYR_CONTROL_COMPUTER;
  drone_set_difficulty_level(8);
  EXPECT_EQ(drone.control_state, PLYR_CONTROL_SCRIPTED);
  EXPECT_EQ(m->drone_level, 8);
  drone_set_difficulty_level(3);
  EXPECT_EQ(drone.control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(trial_get_drone_difficulty(), 3);
  drone.control_state = PLYR_CONTROL_HUMAN;  // a human drone stays one
  // The two changes of control above have raised this flag, so it must be cleared before the check
  // that a human is not handed over.
  fighter[1]->computer_takeover = 0;
  drone_set_difficulty_level(8);
  EXPECT_EQ(drone.control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(fighter[1]->computer_takeover, 0);  // and is not handed over
}

// The flag marks a change of control, not a call: going to 8 raises it, 8 again does not, and 2
// raises it once more. No fighter process runs here, so the test lowers the flag by hand.
TEST_F(MissionDrone, EachChangeOfMasterHandsTheFighterOverAtHisNextTick) {
  plyr_info_struct& drone = g_game_info.players[1];
  drone.control_state = PLYR_CONTROL_COMPUTER;
  drone_set_difficulty_level(8);
  EXPECT_EQ(fighter[1]->computer_takeover, 1);
  fighter[1]->computer_takeover = 0;
  drone_set_difficulty_level(8);  // a puppet already
  EXPECT_EQ(fighter[1]->computer_takeover, 0);
  drone_set_difficulty_level(2);
  EXPECT_EQ(fighter[1]->computer_takeover, 1);
  EXPECT_EQ(fighter[0]->computer_takeover, 0);
}

// The first argument turns the override on or off and is not a player number. Bit 0x1 of the
// second takes the blocking weight to 0, so 0x21 gives 0.0 and 0x20 gives 1.0.
TEST_F(MissionDrone, SpecialDirectionsSetTheOverrideWithTheBlockingWeight) {
  drone_set_special_directions(1, 0x21);
  EXPECT_EQ(g_droneOverrideActiviated, 1);
  EXPECT_FLOAT_EQ(g_DroneOverrideInfo.block_scale, 0.0f);
  EXPECT_EQ(g_DroneOverrideInfo.override_bits, 0x21);
  drone_set_special_directions(1, 0x20);
  EXPECT_FLOAT_EQ(g_DroneOverrideInfo.block_scale, 1.0f);
  drone_set_special_directions(0, 0x20);  // off: no override stays
  EXPECT_EQ(g_droneOverrideActiviated, 0);
  EXPECT_EQ(g_DroneOverrideInfo.override_bits, 0);
}

// The process system started afresh before the fake fight, for the commands that start processes.
class DroneProcesses : public MissionFixture {
 protected:
  // The base SetUp comes last because it creates the mission record, which must belong to the
  // freshly started systems and not to the state before them.
  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    MissionFixture::SetUp();
  }
};

TEST_F(DroneProcesses, AStyleChangeToTheActiveStyleStartsNothing) {
  fighter[1]->active_style = 2;
  EXPECT_EQ(drone_change_to_style(1, 2), 0);
  EXPECT_EQ(find_rvproc_pid(PID_SWITCH_HANDLER), nullptr);
  EXPECT_EQ(drone_change_to_style(1, 0), 1);  // a caller that cannot wait presses once
  EXPECT_NE(find_rvproc_pid(PID_SWITCH_HANDLER), nullptr);
  destroy_rvprocs_pid(PID_SWITCH_HANDLER);
}

TEST_F(DroneProcesses, DispatchPressesTheForcedRowsOfThePlayersMap) {
  switch_map map = {};
  // Row n answers to bit n, so the forced word below, with bits 2 and 5, matches exactly two rows
  // and the dispatch returns 2.
  for (s32 row = 0; row < SWITCH_ROWS; ++row) {
    map.rows[row].switch_bit = 1u << row;
    map.rows[row].handler = p_idle;
  }
  g_game_info.ports[1].map = &map;
  m->forced_switches[1] = (1u << 2) | (1u << 5);
  EXPECT_EQ(drone_dispatch_switches(1), 2);
  s32 processes = 0;
  // Each process found is destroyed before the next search, otherwise the search by id would keep
  // finding the same one and the loop would not end.
  while (rvproc* p = find_rvproc_pid(PID_SWITCH_HANDLER)) {
    auto* data = reinterpret_cast<switch_pdata_t*>(pdata_of_proc(p));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->owner.get(), &g_game_info.players[1]);
    rvhdr_destroy(&p->hdr);
    ++processes;
  }
  EXPECT_EQ(processes, 2);
  EXPECT_EQ(drone_dispatch_switches(0), 0);  // no map on the hero's port
  // The map lives on this test's stack, so the port must let go of it before the test returns.
  g_game_info.ports[1].map = nullptr;
}

// A fighter process with an interpreter, which never runs in these tests.
rvproc* scriptable_process(s32 pid, item* handle) {
  // The caller gets null if no process could be made and has to check for it. On success the
  // handle is linked to the process, and the drone commands reach it through that handle.
  rvproc* p = _create_rvproc_generic_tinystack(pid, 31, p_idle, 0, nullptr);
  if (!p) return nullptr;
  set_process_as_scriptable(p);
  item_set(handle, &p->hdr);
  return p;
}

TEST_F(DroneProcesses, ScriptsAndSpecialMovesAreHandedToTheRightProcess) {
  rvproc* hero_fighter = scriptable_process(PID_PLYR_PROC, &fighter[0]->own_proc);
  rvproc* drone_fighter = scriptable_process(PID_PLYR_PROC + 1, &fighter[1]->own_proc);
  rvproc* hero_script = scriptable_process(PID_HERO_SCRIPT, &m->hero_script_proc);
  ASSERT_TRUE(hero_fighter && drone_fighter && hero_script);
  // Handing over means replacing the process's entry and leaving the function number in its
  // interpreter; nothing is run. Each case has its own number, so a value left by an earlier one
  // cannot pass: the drone's process takes 6 and then 7.
  struct Case {
    s32 (*call)(s32, s32);
    s32 kind, fn;
    rvproc* process;
    rvproc_entry* entry;
  } cases[] = {
      {drone_set_script, DRONE_SCRIPT_HERO, 4, hero_script, call_mission_script},
      {drone_set_script, 0, 5, hero_fighter, call_mission_script},
      {drone_set_script, 1, 6, drone_fighter, call_mission_script},
      {drone_do_special_move, 1, 7, drone_fighter, p_run_special_move},
      {drone_do_special_move, 0, 8, hero_fighter, p_run_special_move},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(c.kind, c.fn), 1) << c.fn;
    EXPECT_EQ(c.process->entry.get(), c.entry) << c.fn;
    EXPECT_EQ(get_cmdscript_for_proc(c.process)->next_function, c.fn);
  }
  // A process without an interpreter is handed nothing.
  rvproc* plain = _create_rvproc_generic_tinystack(PID_PLYR_PROC + 1, 31, p_idle, 0, nullptr);
  // The drone's handle now leads to a process with the same id but no interpreter. The command
  // returns 0 and the entry stays p_idle.
  item_set(&fighter[1]->own_proc, &plain->hdr);
  EXPECT_EQ(drone_do_special_move(1, 9), 0);
  EXPECT_EQ(plain->entry.get(), p_idle);
  // An empty handle is refused with 0 too.
  item_clear(&fighter[1]->own_proc);
  EXPECT_EQ(drone_set_script(1, 9), 0);
  for (s32 pid : {PID_PLYR_PROC, PID_PLYR_PROC + 1, PID_HERO_SCRIPT}) destroy_rvprocs_pid(pid);
}

// Getting up is read from the entry of the fighter's process, so setting that entry is enough to
// change the answer. The hero has no process here, which counts as not getting up.
TEST_F(DroneProcesses, AFighterGetsUpWhileHisProcessRunsTheGetUp) {
  rvproc* p = scriptable_process(PID_PLYR_PROC + 1, &fighter[1]->own_proc);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(fighter_getting_up(1));
  p->entry = getup_from_ground;
  EXPECT_TRUE(fighter_getting_up(1));
  EXPECT_FALSE(fighter_getting_up(0));
  EXPECT_EQ(wait_while_getting_up(1), 0);  // a caller that cannot sleep does not wait
  destroy_rvprocs_pid(PID_PLYR_PROC + 1);
}

TEST_F(DroneProcesses, BleedingTakesLifeEveryThirtyTicksWhileTheRoundIsLive) {
  drone_start_bleeding(1, 0.1f);
  rvproc* p = find_rvproc_pid(PID_BLOOD_RUSH);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->sleep, 30.0f);
  auto* data = reinterpret_cast<blood_rush_pdata*>(pdata_of_proc(p));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->player, 1);
  // The body is called directly instead of by the scheduler, so the current process data has to be
  // set first. One call takes 0.1 from a life of 1.0 and returns the 30 ticks to sleep.
  apdata = &data->hdr;
  EXPECT_FLOAT_EQ(p_blood_rush(), 30.0f);
  EXPECT_NEAR(g_game_info.players[1].life, 0.9f, 1e-5f);
  // Clearing the word drops the fighting flag. The body still returns 30, so the process keeps
  // waiting without taking life.
  g_game_info.flags[0] = 0;  // the round is over: no more loss
  EXPECT_FLOAT_EQ(p_blood_rush(), 30.0f);
  EXPECT_NEAR(g_game_info.players[1].life, 0.9f, 1e-5f);
  // The pointer leads into the process's own data, so it is cleared before the process is
  // destroyed.
  apdata = nullptr;
  destroy_rvprocs_pid(PID_BLOOD_RUSH);
}

}  // namespace
