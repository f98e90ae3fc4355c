// install.cpp -- the cinematics' place in the service tables, and their script commands: the int
// words fill the operation's integer parameters in order; a command with a result leaves it in R0.

#include "finishers/nis/nis.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

namespace {

s32 i(int k) { return s32(current_args[k]); }
void r0(s32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = u32(value);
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
    ROW(1519, nis_signal_event, nis_signal_event(i(1))),
    ROW(1520, nis_wait_for_event, nis_wait_for_event(i(1), i(2))),
    ROW(1521, nis_end, nis_end()),
    ROW(1522, nis_scene_done, r0(nis_scene_done())),
    ROW(1523, nis_show_cancel_message, nis_show_cancel_message()),
    ROW(1524, nis_set_wait_override, nis_set_wait_override(i(1))),
};
// clang-format on

}  // namespace

void nis_install() {
  cmd_mode_services.nis_init = [](cmo* script, u32 scene, u32 cancel) {
    nis_init(script, s32(scene), s32(cancel));
  };
  for (const binding& b : kBindings) {
    const u32 bound = script_callable_function_table[b.n - 1].raw;
    if (script_command_is_bound(b.n) && bound != addr_to_word(reinterpret_cast<const void*>(b.fn)))
      OSPanic(__FILE__, __LINE__, "nis_install: command %u (%s) is already bound", b.n, b.name);
    script_command_bind(b.n, b.name, b.fn);
  }
}
