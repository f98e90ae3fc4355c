// script_process.cpp -- scripts inside processes: interpreter states of scriptable processes,
// sleeping, process transfers, one-shot scripts and the move-script continuations.

#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/script_functions.h"
#include "kernel/script/script_process_local.h"
#include "platform/os.h"

#include <cstring>

const rv_vtbl vtbl_cmdscript = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                vdestroy_cmdscript};

cmdscript* alloc_cmdscript() {
  rvhdr* h = get_rvhdr(&vtbl_cmdscript, sizeof(cmdscript));
  if (!h) return nullptr;
  cmdscript* state = reinterpret_cast<cmdscript*>(h);
  cmdscript_clear(state);
  return state;
}

void vdestroy_cmdscript(rvhdr* state) {
  state->instance = 0;
  rvhdr_memfree(state);
}

cmdscript* get_cmdscript_for_proc(rvproc* process) {
  if (!process) return nullptr;
  for (rvptr* node = first_rvptr(&process->data_list); node; node = next_rvptr(node))
    if (node->target->vtbl.get() == &vtbl_cmdscript)
      return reinterpret_cast<cmdscript*>(node->target.get());
  return nullptr;
}

void set_process_as_scriptable(rvproc* process) {
  if (!process || get_cmdscript_for_proc(process)) return;
  cmdscript* state = alloc_cmdscript();
  if (!state) return;
  if (!rv_append(as_rvhdr(state), &process->data_list)) {
    vdestroy_cmdscript(as_rvhdr(state));
    return;
  }
  process->flags |= RVPROC_SCRIPTABLE;
}

void activate_cmdscript() { active_cmdscript = get_cmdscript_for_proc(aproc); }
void deactivate_cmdscript() { active_cmdscript = nullptr; }

void call_player_script_function(cmo* script) {
  if (!aproc)
    OSPanic(__FILE__, __LINE__, "call_player_script_function: %s runs outside a process",
            script ? script->name : "a script");
  cmdscript_execute(script);
  cmdscript* s = active_cmdscript;
  process_entry_fn* next = s ? s->exit_continuation.get() : nullptr;
  jump_sleep(next ? next : script_exit_table[SCRIPT_EXIT_J_EXIT].get(), 0.0f);
}

// ---- One-shot scripts --------------------------------------------------------------------------

namespace {

// The generic data of a one-shot process: its header, then the script and function to run.
struct one_shot_data {
  rvhdr hdr;
  addr32<cmo> script;
  s32 function;
};
static_assert(sizeof(one_shot_data) == 16);

f32 p_run_one_shot_script() {
  auto* data = reinterpret_cast<one_shot_data*>(pdata_of_proc(aproc));
  if (data && active_cmdscript) {
    cmdscript_setup_execution(data->script, data->function);
    cmdscript_execute(data->script);
  }
  return -1.0f;
}

// The scheduler's hooks for scriptable processes.
void activate_for(rvproc*) { activate_cmdscript(); }

}  // namespace

void script_install() {
  rv_services.activate_cmdscript = activate_for;
  rv_services.deactivate_cmdscript = deactivate_cmdscript;
  rv_services.init_cmdscript_system = init_cmdscript_system;
}

rvproc* one_shot_script_func(cmo* script, s32 f, s32 wait) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(ONE_SHOT_SCRIPT_PID, 31, p_run_one_shot_script,
                                               sizeof(one_shot_data), &data);
  if (!p) return nullptr;
  auto* d = reinterpret_cast<one_shot_data*>(data);
  d->script = script;
  d->function = f;
  set_process_as_scriptable(p);
  // A caller that cannot sleep would wait for ever: the one-shot process runs only once the
  // caller's turn has ended.
  if (wait && aproc && rvproc_has_stack(aproc)) {
    item it;
    item_set(&it, as_rvhdr(p));
    while (item_check(&it)) rvproc_sleep(1.0f);
  }
  return p;
}

// ---- Commands and continuations
// ------------------------------------------------------------------

namespace {

void _script_sleep() {
  s32 ticks = s32(current_args[1]);
  const f32 speed = rv_game_speed();
  const f32 inverse = speed != 0.0f ? 1.0f / speed : 1.0f;
  if (aproc) rvproc_sleep(f32(ticks) * inverse);
}

void _xfer_proc() {
  u32 process, entry;
  parse_args("vc", &process, &entry);
  if (!process || !entry) {
    cmdscript_refuse("_xfer_proc of process 0x%x to entry 0x%x: neither may be 0", process, entry);
    return;
  }
  xfer_proc(word_to_addr<rvproc>(process), word_to_addr<rvproc_entry>(entry));
}

}  // namespace

void script_process_bind_commands() {
  script_command_bind(1, "_script_sleep", _script_sleep);
  script_command_bind(111, "_xfer_proc", _xfer_proc);
  script_entry_bind(124, "p_idle", p_idle);
}

float j_sleep_forever() { return 60.0f; }  // sleeps 60 ticks, then comes back here, forever

float j_call_player_script_function() {
  SERVICE_FOR(script_services, pw_plyr, "j_call_player_script_function")();
  cmdscript_reset_stack();
  cmo* script =
      SERVICE_FOR(script_services, active_moveset_script, "j_call_player_script_function")();
  cmdscript* s = active_cmdscript;
  // A function the new style's script does not have would leave pc where the old run stopped:
  // refuse it and end the move instead.
  if (s && script && (s->next_function < 1 || s->next_function > script->function_count)) {
    OSReport("%s: continuation in function %d; the script has %d functions; the move ends\n",
             script->name, s->next_function, script->function_count);
    jump_sleep(script_exit_table[SCRIPT_EXIT_J_EXIT].get(), 0.0f);
  }
  if (s) cmdscript_setup_execution(script, s->next_function);
  call_player_script_function(script);
}

void cmdscript_destroy_bound_list(cmo* script) { destroy_list(&script->bound_list); }
