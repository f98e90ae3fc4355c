// vault_cmds.cpp -- the script commands of the vault (its visitor, loaded, moved and animated by
// the vault arena's script, and the cursor's cell) and of the credits (a line added by the
// credits script, which then waits).

#include <iterator>

#include "adventure/cmds/cmds.h"
#include "frontend/pselect/pselect.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/vault/vault.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

const script_binding kVaultBindings[] = {
    SCRIPT_KIND_ROW(514, load_ossary_character, "s", 'i'),
    // The position is a three-float vector the script holds; 0 or one outside console memory
    // moves nothing.
    SCRIPT_ROW_KINDS(515, set_ossary_character_pos, "i", 0,
                     if (const auto at = script_ref_arg<const RVVECTOR>(1))
                         set_ossary_character_pos(*at)),
    SCRIPT_KIND_ROW(516, set_ossary_character_angle, "f", 0),
    SCRIPT_KIND_ROW(517, set_ossary_character_previous_root_angle, "f", 0),
    SCRIPT_KIND_ROW(518, set_ossary_character_anim_script, "iif", 0),
    // The blend's speed comes as an int word: its value is the speed.
    SCRIPT_ROW_KINDS(
        519, transition_to_ossary_character_anim_script, "iii", 0,
        transition_to_ossary_character_anim_script(int_arg(1), int_arg(2), f32(int_arg(3)))),
    SCRIPT_CALL_ROW(520, "_get_ossary_current_row", "", 'i',
                    [] { set_r0(get_ossary_current_row()); }),
    SCRIPT_CALL_ROW(521, "_get_ossary_current_column", "", 'i',
                    [] { set_r0(get_ossary_current_column()); }),
    SCRIPT_KIND_ROW(522, get_ossary_character_obj, "", 'i'),
    SCRIPT_KIND_ROW(523, get_ossary_anim_pdata, "", 'i'),
    SCRIPT_CALL_ROW(604, "_credits_add_text", "ssi", 0,
                    [] {
                      const char* first = script_text_arg(1);
                      const char* second = script_text_arg(2);
                      const s32 style = int_arg(3);
                      credits_add_text(first, second, style);
                    }),
};
static_assert(std::size(kVaultBindings) == 11);

}  // namespace

void vault_cmds_install() { script_bind_family("vault_cmds_install", kVaultBindings); }
