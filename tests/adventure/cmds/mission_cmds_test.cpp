// mission_cmds_test.cpp -- the missions' commands as a compiled script calls them: arguments in
// script order from word 1, answers in register 0.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/console_memory.h"
#include "tests/adventure/cmds/call_command.h"

namespace {

TEST(MissionCommands, ArgumentsInScriptOrderAndAnswersInTheRegister) {
  game_heaps_init();
  tarvel_cmds_install();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  g_game_info = {};
  g_game_info.players[0].control_state = PLYR_CONTROL_COMPUTER;
  g_game_info.players[1].control_state = PLYR_CONTROL_HUMAN;
  g_game_info.players[1].plyr_num = 1;
  mission_state_t* m = make_mission_state();
  ASSERT_NE(m, nullptr);
  m->human = &g_game_info.players[1];

  call_command(566, {TRIAL_CONDITIONS});
  call_command(567, {4, WATCH_DRONE_HIT, 3});
  EXPECT_EQ(m->payload.conditions[4].kind, WATCH_DRONE_HIT);
  EXPECT_EQ(m->required, 3);
  call_command(610, {MR_NO_BLOCK});
  EXPECT_EQ(trial_block_callback(1), 0);
  call_command(607, {0, std::bit_cast<u32>(0.5f)});  // role 0: the human, player 2
  EXPECT_FLOAT_EQ(m->damage_multipliers[1], 0.5f);
  call_command(560, {2});
  call_command(561, {45});
  call_command(563, {3, 4});
  EXPECT_EQ(m->rounds_to_win, 2);
  EXPECT_EQ(m->round_time, 45);
  EXPECT_EQ(m->failure_function, 4);
  tarvel_save_data.fight_place = (7 << 16) | 2;
  call_command(601, {});
  EXPECT_EQ(state.reg[0], 7u);
  tarvel_save_data.last_mission_passed = 1;
  call_command(442, {});
  EXPECT_EQ(state.reg[0], 1u);
  call_command(611, {std::bit_cast<u32>(s32(0))});  // no fighter record: visible
  EXPECT_EQ(state.reg[0], 1u);
  // A fighter record that runs past the end of console memory is not read: 0.
  call_command(611, {addr_to_word(console_arena_hi() - 4)});
  EXPECT_EQ(state.reg[0], 0u);

  // The drone's level and the portal's uid.
  g_game_info.players[0].control_state = PLYR_CONTROL_COMPUTER;
  m->drone = &g_game_info.players[0];
  call_command(577, {8});
  EXPECT_EQ(m->drone_level, 8);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_SCRIPTED);
  static tarvel_pdata_t record;
  record = {};
  tarvel_pdata = &record;
  call_command(537, {12});
  EXPECT_EQ(record.current_portal_uid, 12);
  tarvel_pdata = nullptr;

  // The music's process entries: a standard fight's first round picks one of its two sets.
  m->flags = MF_STANDARD_FIGHT;
  m->music_set = 7;
  g_game_info.round_number = 1;
  const auto entry = [](u32 n) {
    return reinterpret_cast<process_entry_fn*>(script_callable_function_table[n - 1].get());
  };
  EXPECT_EQ(entry(122)(), -1.0f);  // the process ends
  EXPECT_GE(m->music_set, 0);
  EXPECT_LE(m->music_set, 1);
  EXPECT_TRUE(script_command_is_bound(123));
  EXPECT_EQ(entry(123)(), -1.0f);

  rvhdr_destroy(as_rvhdr(m));
  cleanup_mission_state();
  active_cmdscript = nullptr;
}

// A line's lip sync starts only from the hero's script process or a fighter's; the dialog line
// needs its text loaded.
TEST(MissionCommands, TheLipSyncStartsFromTheHerosOrAFightersProcessOnly) {
  tarvel_cmds_install();
  hvMemUserConfigInitMemSystem();
  rv_system_reset();
  g_game_info = {};
  lip_sync_sound.play = [](s32) { return 1u; };
  lip_sync_sound.playing = [](u32) { return true; };
  lip_sync_sound.stop = [](u32) {};
  for (const auto [pid, starts] : {std::pair{PID_HERO_SCRIPT, true}, {0x7777, false}}) {
    rvproc* speaker = _create_rvproc_generic_nostack(pid, 31, p_idle, 0, nullptr);
    ASSERT_NE(speaker, nullptr);
    aproc = speaker;
    call_command(586, {0x1234, 0});
    aproc = nullptr;
    EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC) != nullptr, starts) << std::hex << pid;
    destroy_rvprocs_pid(PID_LIP_SYNC);
    destroy_rvprocs_pid(pid);
  }
  // Keys that run past the end of console memory start nothing.
  aproc = _create_rvproc_generic_nostack(PID_HERO_SCRIPT, 31, p_idle, 0, nullptr);
  call_command(586, {0x1234, addr_to_word(console_arena_hi() - 4)});
  aproc = nullptr;
  EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC), nullptr);
  destroy_rvprocs_pid(PID_LIP_SYNC);
  destroy_rvprocs_pid(PID_HERO_SCRIPT);
  // A fighter's process speaks too; without a fighter object there is none.
  rvproc* fighter = _create_rvproc_generic_nostack(PID_PLYR_PROC + 1, 31, p_idle, 0, nullptr);
  aproc = fighter;
  call_command(586, {0x1234, 0});
  EXPECT_EQ(find_rvproc_pid(PID_LIP_SYNC), nullptr);
  static rvobj body;
  static rvpdata_plyr record;
  g_game_info.players[1].obj = &body;
  g_game_info.players[1].pdata = &record;
  call_command(586, {0x1234, 0});
  aproc = nullptr;
  EXPECT_NE(find_rvproc_pid(PID_LIP_SYNC), nullptr);
  destroy_rvprocs_pid(PID_LIP_SYNC);
  destroy_rvprocs_pid(PID_PLYR_PROC + 1);
  g_game_info = {};
  lip_sync_sound_reset();
  // A text that is not loaded shows no dialog box.
  call_command(578, {0, 0x7FFF0001, 0, 0, 0, 60, 0});
  EXPECT_EQ(find_rvproc_pid(PID_TARVEL_DIALOG), nullptr);
}

}  // namespace
