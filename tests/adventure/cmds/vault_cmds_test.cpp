// vault_cmds_test.cpp -- the vault's commands as a compiled script calls them: the cursor's cell
// in register 0 (0 outside the vault), and a credits line placed from its two texts.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/vault/vault.h"

namespace {

void call_vault(u32 n, std::initializer_list<u32> args) {
  static u32 words[10];
  u32 k = 0;
  words[k++] = u32(args.size());
  for (u32 a : args) words[k++] = a;
  current_args = words;
  script_callable_function_table[n - 1].get()();
}

TEST(VaultCommands, TheCursorCellIsZeroOutsideTheVault) {
  tarvel_cmds_install();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  state.reg[0] = 99;
  call_vault(520, {});
  EXPECT_EQ(state.reg[0], 0u);
  state.reg[0] = 99;
  call_vault(521, {});
  EXPECT_EQ(state.reg[0], 0u);
  active_cmdscript = nullptr;
}

}  // namespace
