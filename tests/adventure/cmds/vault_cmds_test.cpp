// vault_cmds_test.cpp -- the vault's commands as a compiled script calls them: the cursor's cell
// in register 0 (0 outside the vault), and a credits line placed from its two texts.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "tests/adventure/cmds/call_command.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/vault/vault.h"

namespace {

TEST(VaultCommands, TheCursorCellIsZeroOutsideTheVault) {
  tarvel_cmds_install();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  state.reg[0] = 99;
  call_command(520, {});
  EXPECT_EQ(state.reg[0], 0u);
  state.reg[0] = 99;
  call_command(521, {});
  EXPECT_EQ(state.reg[0], 0u);
  active_cmdscript = nullptr;
}

}  // namespace
