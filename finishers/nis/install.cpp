// install.cpp -- the cinematics' place in the service tables, and their script commands: the int
// words fill the operation's integer parameters in order; a command with a result leaves it in R0.

#include "finishers/endstrike/endstrike.h"
#include "finishers/nis/nis.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"

namespace {

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW_KINDS(457, nis_clear_event_list, "", 0, nis_clear_event_list()),
    SCRIPT_ROW_KINDS(606, release_thalmirite, "ii", 0,
        if (const auto obj = script_ref_arg<rvobj>(1))
          if (const auto matcher = script_ref_arg<fake_bone_matcher>(2))
            release_thalmirite(*obj, *matcher)),
    SCRIPT_ROW_KINDS(613, show_odrevan_unlock_screen, "i", 0,
        show_odrevan_unlock_screen(int_arg(1))),
    SCRIPT_ROW(1519, nis_signal_event, nis_signal_event(int_arg(1))),
    SCRIPT_ROW(1520, nis_wait_for_event, nis_wait_for_event(int_arg(1), int_arg(2))),
    SCRIPT_ROW(1521, nis_end, nis_end()),
    SCRIPT_ROW(1522, nis_scene_done, set_r0(nis_scene_done())),
    SCRIPT_ROW(1523, nis_show_cancel_message, nis_show_cancel_message()),
    SCRIPT_ROW(1524, nis_set_wait_override, nis_set_wait_override(int_arg(1))),
};
// clang-format on

}  // namespace

void nis_install() {
  cmd_mode_services.nis_init = [](cmo* script, u32 scene, u32 cancel) {
    nis_init(script, s32(scene), s32(cancel));
  };
  script_bind_family("nis_install", kBindings);
}
