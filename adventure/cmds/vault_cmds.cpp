// vault_cmds.cpp -- the script commands of the vault (the cursor's cell, read by the vault
// arena's script) and of the credits (a line added by the credits script, which then waits).

#include <iterator>

#include "adventure/cmds/cmds.h"
#include "frontend/pselect/pselect.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/vault/vault.h"

namespace {

const script_binding kVaultBindings[] = {
    {520, "_get_ossary_current_row", [] { set_r0(get_ossary_current_row()); }},
    {521, "_get_ossary_current_column", [] { set_r0(get_ossary_current_column()); }},
    {604, "_credits_add_text",
     [] {
       const char* first = script_text_arg(1);
       const char* second = script_text_arg(2);
       const s32 style = int_arg(3);
       credits_add_text(first, second, style);
     }},
};
static_assert(std::size(kVaultBindings) == 3);

}  // namespace

void vault_cmds_install() { script_bind_family("vault_cmds_install", kVaultBindings); }
