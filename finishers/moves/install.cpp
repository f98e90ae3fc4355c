// install.cpp -- the spear's script commands: the int words fill the operation's integer and
// address parameters in order; a command with a result leaves it in R0.

#include "finishers/moves/moves.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW(682, fire_spear_at_camera,
        set_r0(fire_spear_at_camera(addr_arg<rvpdata_plyr>(1), int_arg(2)))),
    SCRIPT_ROW(683, retract_spear_from_camera, retract_spear_from_camera(addr_arg<rvproc>(1))),
    // Words: the thrower, the velocity's address, the victim bone, scripted, the target, upward.
    SCRIPT_ROW(1503, fire_vn_spear,
        set_r0(fire_vn_spear(addr_arg<rvpdata_plyr>(1), addr_arg<const RVVECTOR>(2), int_arg(3),
                             int_arg(4), addr_arg<rvobj>(5), int_arg(6)))),
    SCRIPT_ROW(1504, get_spearobj_from_spearproc,
        set_r0(get_spearobj_from_spearproc(addr_arg<rvproc>(1)))),
    SCRIPT_ROW(1505, insert_rvobj_spearproc_parentobjitem,
        insert_rvobj_spearproc_parentobjitem(addr_arg<rvobj>(1), addr_arg<rvproc>(2))),
    SCRIPT_ROW(1506, destroy_spearproc_bonematcher,
        destroy_spearproc_bonematcher(addr_arg<rvproc>(1))),
    SCRIPT_ROW(1507, xfer_spearproc_to_retract, xfer_spearproc_to_retract(addr_arg<rvproc>(1))),
};
// clang-format on

}  // namespace

void moves_install() { script_bind_family("moves_install", kBindings); }
