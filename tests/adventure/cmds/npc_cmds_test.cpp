// npc_cmds_test.cpp -- the non-player characters' commands as a compiled script calls them: the
// running NPC's flags, events, counters, positions and path, the "his" forms by data row, rows
// that match no NPC, and the answers in register 0.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "tests/adventure/cmds/call_command.h"
#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

u32 f2w(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Rows and a path the script holds, below 4 GB.
npc_data_row rows[2];
npc_waypoint path[3] = {{{1, 0, 1}, 0.0f, 0, 0}, {{2, 0, 1}, 0.0f, 0, 0}, {{3, 0, 1}, 0.0f, 0, 0}};
u32 list[2];

TEST(NpcCommands, ActOnTheRunningNpcOrTheNpcOfARow) {
  tarvel_cmds_install();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  static tarvel_pdata_t record;
  record = {};
  record.game_mode_top = -1;
  tarvel_pdata = &record;
  tarvel_world_allow_tiles_without_art(true);
  set_tile_grid_size(5, 5);
  for (s32 n = 0; n < 25; ++n) set_tile_visibility(n, 1);
  npc_hooks_reset();
  npc_hooks.table_info = [](const void* t, s32* n, const char** name) -> s32 {
    *name = nullptr;
    *n = t == list ? 2 : t == path ? 3 : t == rows ? 2 : 0;
    return *n ? 9 : 0;
  };
  rows[0] = rows[1] = npc_data_row{};
  list[0] = addr_to_word(&rows[0]);
  list[1] = addr_to_word(&rows[1]);

  call_command(333, {addr_to_word(list)});
  ASSERT_EQ(npc_list_count(), 2);
  tarvel_npc_struct* me = find_npc_by_data(&rows[0]);
  tarvel_npc_struct* him = find_npc_by_data(&rows[1]);
  g_active_npc = me;
  call_command(438, {});
  EXPECT_EQ(state.reg[0], addr_to_word(&rows[0]));

  call_command(403, {NPC_HOLD | NPC_REPEL, 1});
  call_command(407, {NPC_HOLD | NPC_KEEP_SHOWN});
  EXPECT_EQ(state.reg[0], NPC_HOLD);
  call_command(406, {addr_to_word(&rows[1]), NPC_SPEAKING, 1});
  call_command(408, {addr_to_word(&rows[1]), ~0u});
  EXPECT_EQ(state.reg[0], NPC_SPEAKING);
  call_command(408, {addr_to_word(path), ~0u});  // no NPC of that row
  EXPECT_EQ(state.reg[0], 0u);
  call_command(404, {1});
  EXPECT_TRUE(me->flags & NPC_IGNORE_EVENTS);

  call_command(402, {NPC_EV_TALK, 1});
  call_command(402, {NPC_EV_OVERRIDE, 1});  // event 7 is not enabled by command
  EXPECT_EQ(me->slots[NPC_EV_TALK].enabled, 1);
  EXPECT_EQ(me->slots[NPC_EV_OVERRIDE].enabled, 0);
  call_command(386, {addr_to_word(&rows[1]), 12});
  EXPECT_EQ(him->event, NPC_EV_OVERRIDE);
  call_command(363, {addr_to_word(&rows[1])});
  EXPECT_EQ(him->event, NPC_EV_NORMAL);

  call_command(488, {4});
  call_command(444, {});
  EXPECT_EQ(state.reg[0], 4u);
  call_command(489, {addr_to_word(&rows[1]), 6});
  EXPECT_EQ(him->conversation_counter, 6);

  call_command(359, {f2w(70.0f), f2w(1.0f), f2w(-20.0f)});
  EXPECT_EQ(me->row->pos[0], 70.0f);
  EXPECT_EQ(me->tile, get_tile_from_position(me->row->pos));
  call_command(358, {f2w(2.0f), 0, f2w(3.0f)});  // from the centre of its tile
  EXPECT_EQ(me->row->pos[0], 62.0f);
  EXPECT_EQ(me->row->pos[2], 3.0f);
  call_command(362, {addr_to_word(&rows[1]), f2w(1.25f)});
  EXPECT_EQ(rows[1].heading, 1.25f);

  call_command(500, {addr_to_word(path), 1, 0});
  EXPECT_EQ(me->path.table, path);
  EXPECT_EQ(me->path.path_number, 9);
  EXPECT_EQ(me->row->pos[0], 2.0f);
  call_command(427, {f2w(2.7f)});
  EXPECT_EQ(me->path.speed, 2.0f);
  call_command(502, {0x10000001, 0});  // no such door: back home
  EXPECT_EQ(me->path.table, nullptr);

  call_command(436, {1003, 2});
  call_command(425, {f2w(12.0f)});
  call_command(413, {0x10});
  EXPECT_EQ(me->saved_anim, 1003);
  EXPECT_EQ(me->saved_frame, 12.0f);
  EXPECT_EQ(me->saved_anim_mode, 0x12);
  call_command(528, {addr_to_word(&rows[0])});  // no model
  EXPECT_EQ(state.reg[0], 0u);

  g_active_npc = nullptr;  // without a running NPC the "my" commands do nothing
  call_command(403, {NPC_FROZEN, 1});
  call_command(444, {});
  EXPECT_EQ(state.reg[0], 0u);

  call_command(410, {addr_to_word(rows)});
  EXPECT_EQ(npc_list_count(), 0);

  npc_list_reset();
  npc_hooks_reset();
  tarvel_world_allow_tiles_without_art(false);
  tarvel_pdata = nullptr;
  active_cmdscript = nullptr;
}

}  // namespace
