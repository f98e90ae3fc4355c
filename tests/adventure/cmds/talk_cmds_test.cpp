// talk_cmds_test.cpp -- the conversations' commands as a compiled script calls them: arguments in
// script order (the story text's place before its text and flags), the answers in register 0.
#include <gtest/gtest.h>

#include <cstring>

#include "adventure/cmds/cmds.h"
#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "particles/twod/pfx2d.h"
#include "tests/adventure/cmds/call_command.h"

namespace {

u32 fw(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

npc_data_row talker;

TEST(TalkCommands, ReachTheirOperationsInScriptOrder) {
  tarvel_cmds_install();
  hvMemUserConfigInitMemSystem();
  rv_system_reset();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  static tarvel_pdata_t record;
  record = {};
  record.game_mode_top = -1;
  record.port = 1;
  tarvel_pdata = &record;
  tarvel_push_game_mode(TGM_FREE_ROAM);
  npc_hooks_reset();
  talker = npc_data_row{};
  g_active_npc = add_npc(&talker);
  ASSERT_TRUE(g_active_npc);

  call_command(434, {7, 0x1234});
  call_command(434, {8, 0x5678});
  EXPECT_EQ(record.random_line_count, 2);
  EXPECT_EQ(record.random_lines[1].row, 8);
  EXPECT_EQ(record.random_lines[1].anims, 0x5678u);
  call_command(400, {0x4321});
  EXPECT_EQ(g_active_npc->dialog_anims, 0x4321u);
  call_command(394, {3});
  EXPECT_EQ(record.conversation.speaker_mode, 3);
  EXPECT_EQ(record.conversation.previous_mode, 3);
  call_command(534, {2});
  EXPECT_EQ(tarvel_save_data.pending_age_progression, 2);
  tarvel_save_data.pending_age_progression = 0;
  call_command(525, {0});  // no conversation target: nothing
  call_command(524, {2});  // no hero NPC: nothing

  // The window's place and width first, then the text and its flags; the answer in register 0.
  state.reg[0] = 0x77;
  call_command(463, {fw(0.5f), fw(0.25f), fw(0.75f), 0x10001, 0});
  rvproc* p = find_rvproc_pid(PID_TEXT_WINDOW);
  ASSERT_TRUE(p);
  const auto* w = reinterpret_cast<const text_window_pdata*>(pdata_of_proc(p));
  EXPECT_EQ(w->x, s32(0.5f * f32(screen_width)));
  EXPECT_EQ(w->y, s32(f32(screen_height) - 0.25f * f32(screen_height)));
  EXPECT_EQ(w->width, s32(0.75f * f32(screen_width)));
  EXPECT_EQ(w->flags, 0);
  EXPECT_EQ(w->timeout, 100);
  EXPECT_EQ(w->port, 1);
  EXPECT_EQ(state.reg[0], 0u);  // the caller could not wait: no answer yet
  destroy_all_rvprocs();
  npc_list_reset();
  tarvel_pdata = nullptr;
  active_cmdscript = nullptr;
}

}  // namespace
