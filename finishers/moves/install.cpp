// install.cpp -- the spear's script commands: the int words fill the operation's integer and
// address parameters in order; a command with a result leaves it in R0.

#include "finishers/moves/moves.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

namespace {

s32 i(int k) { return s32(current_args[k]); }
template <class T>
T* a(int k) {
  return word_to_addr<T>(current_args[k]);
}
void r0(u32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = value;
}

struct binding {
  u32 n;
  const char* name;
  void (*fn)();
};

#define ROW(n, fn, ...)             \
  {                                 \
    n, "_" #fn, [] { __VA_ARGS__; } \
  }

// clang-format off
const binding kBindings[] = {
    ROW(682, fire_spear_at_camera,
        r0(addr_to_word(fire_spear_at_camera(a<rvpdata_plyr>(1), i(2))))),
    ROW(683, retract_spear_from_camera, retract_spear_from_camera(a<rvproc>(1))),
    // Words: the thrower, the velocity's address, the victim bone, scripted, the target, upward.
    ROW(1503, fire_vn_spear,
        r0(addr_to_word(fire_vn_spear(a<rvpdata_plyr>(1), a<const RVVECTOR>(2), i(3), i(4),
                                      a<rvobj>(5), i(6))))),
    ROW(1504, get_spearobj_from_spearproc,
        r0(addr_to_word(get_spearobj_from_spearproc(a<rvproc>(1))))),
    ROW(1505, insert_rvobj_spearproc_parentobjitem,
        insert_rvobj_spearproc_parentobjitem(a<rvobj>(1), a<rvproc>(2))),
    ROW(1506, destroy_spearproc_bonematcher, destroy_spearproc_bonematcher(a<rvproc>(1))),
    ROW(1507, xfer_spearproc_to_retract, xfer_spearproc_to_retract(a<rvproc>(1))),
};
// clang-format on

}  // namespace

void moves_install() {
  for (const binding& b : kBindings) {
    const u32 bound = script_callable_function_table[b.n - 1].raw;
    if (script_command_is_bound(b.n) && bound != addr_to_word(reinterpret_cast<const void*>(b.fn)))
      OSPanic(__FILE__, __LINE__, "moves_install: command %u (%s) is already bound", b.n, b.name);
    script_command_bind(b.n, b.name, b.fn);
  }
}
