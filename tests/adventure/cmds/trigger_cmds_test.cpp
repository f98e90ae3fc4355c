// trigger_cmds_test.cpp -- the triggers' and doors' commands as a compiled script calls them: a
// definition passes as its table's address, numbers in script order.
#include <gtest/gtest.h>

#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "tests/adventure/cmds/call_command.h"
#include "adventure/trig/trig.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

TEST(TriggerCommands, DefinitionsByAddressAndArgumentsInOrder) {
  tarvel_cmds_install();
  for (u32 n : {327u, 328u, 329u, 332u, 354u, 355u, 356u, 357u, 422u, 439u, 441u, 446u, 494u})
    EXPECT_TRUE(script_command_is_bound(n)) << n;
  static tarvel_pdata_t record;  // below 4 GB, as the mode's record is
  record = {};
  record.game_mode_top = -1;
  tarvel_pdata = &record;
  static trigger_def def;  // a table the script holds
  def = {};
  def.enabled = 1;
  call_command(328, {addr_to_word(&def), 0});
  EXPECT_EQ(def.enabled, 0);
  // While the tile set-up runs and no trigger exists yet, the choice is marked for the list.
  record.state_flags = TARVEL_TILE_SETUP_RUNNING;
  call_command(328, {addr_to_word(&def), 1});
  EXPECT_EQ(def.enabled, 3);
  record.state_flags = 0;
  // A timed enabling starts from the opposite state, even without a trigger to time.
  call_command(329, {addr_to_word(&def), 1, 0, 30});
  EXPECT_EQ(def.enabled, 0);
  call_command(329, {addr_to_word(&def), 0, 2, 1});
  EXPECT_EQ(def.enabled, 1);
  // Without a trigger, an object or a region these change nothing.
  call_command(332, {addr_to_word(&def)});
  call_command(441, {40, 1, 1});
  call_command(439, {1, 1});
  call_command(446, {});
  EXPECT_EQ(first_rvptr(&record.trigger_world), nullptr);
  // A pickup effect no bank holds is not prepared (and a null name is no effect).
  call_command(494, {0, 1});
  tarvel_pdata = nullptr;
}

}  // namespace
