// npc_run_test.cpp -- hidden NPCs' scripts run by the manager on an assembled region script: a
// sleep parks the script in the record and the same command runs again each frame until it
// passes, the commands before it do not run again, a finished event script returns the NPC to
// event 0, and an event change abandons the parked state.
#include <gtest/gtest.h>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

const char* const kRegion = R"(
function walker
  _npc_set_flags 0x40000, 1
  _npc_sleep 3.0
  _npc_set_flags 0x20000, 1
end
function greeter
  _npc_set_flags 0x1, 1
  _npc_ani_1_frame
end
)";

npc_data_row row;

TEST(NpcRun, HiddenScriptsParkAndResume) {
  game_heaps_init();
  init_cmdscript_system();
  tarvel_cmds_install();
  cmo* script = load_text(3, kRegion);
  ASSERT_NE(script, nullptr);
  static tarvel_pdata_t record;
  record = {};
  record.game_mode_top = -1;
  record.region_script = script;
  tarvel_pdata = &record;
  npc_hooks_reset();
  npc_hooks.table_info = [](const void*, s32* rows, const char** name) -> s32 {
    *rows = 0;
    *name = nullptr;
    return 0;
  };
  row = npc_data_row{};
  row.events[0] = {get_script_function_by_name(script, "walker"), 0.0f};
  row.events[3] = {get_script_function_by_name(script, "greeter"), 0.0f};
  tarvel_npc_struct* npc = add_npc(&row);
  ASSERT_NE(npc, nullptr);
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  game_speed = inverse_game_speed = 1.0f;

  npc_invisible_update(npc, script);
  EXPECT_TRUE(npc->flags & NPC_REPEL);
  EXPECT_EQ(npc->wait_counter, 3.0f);  // 1 + 3 ticks, lowered once
  npc->flags &= ~NPC_REPEL;            // the command before the sleep does not run again
  for (int frame = 2; frame <= 3; ++frame) {
    npc_invisible_update(npc, script);
    EXPECT_FALSE(npc->flags & NPC_NO_GROUNDING) << frame;
  }
  npc_invisible_update(npc, script);  // the fourth run passes
  EXPECT_TRUE(npc->flags & NPC_NO_GROUNDING);
  EXPECT_FALSE(npc->flags & NPC_REPEL);
  EXPECT_EQ(npc->wait_counter, 0.0f);
  EXPECT_EQ(npc->event, NPC_EV_NORMAL);
  EXPECT_EQ(g_active_npc, nullptr);

  // A new start, then an event change in the middle of the sleep: the new event's script starts
  // afresh and never passes its frame command while hidden.
  npc->flags = 0;
  npc_invisible_update(npc, script);
  EXPECT_TRUE(npc->flags & NPC_REPEL);
  npc_signal_event(npc, NPC_EV_TALK);
  EXPECT_EQ(npc->wait_counter, 0.0f);
  npc->flags &= ~NPC_SKIP_RESOLVE;
  for (int frame = 0; frame < 5; ++frame) npc_invisible_update(npc, script);
  EXPECT_EQ(npc->event, NPC_EV_TALK);
  EXPECT_TRUE(npc->flags & 0x1u);
  EXPECT_EQ(npc->wait_counter, 1.0f);
  EXPECT_FALSE(npc->flags & NPC_NO_GROUNDING);

  npc_list_reset();
  npc_hooks_reset();
  tarvel_pdata = nullptr;
  active_cmdscript = nullptr;
  unload_script(3);
}

}  // namespace
