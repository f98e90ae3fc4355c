// run.cpp -- hidden NPCs' scripts: the manager's process runs each hidden NPC of the near list one
// slice a frame in its own interpreter state, parking the script in the NPC's record when a
// command must wait and taking it up on the next frame.
#include <cstring>

#include "adventure/npc/npc.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"

namespace {

bool in_manager = false;

cmo* region_script() { return tarvel_pdata ? tarvel_pdata->region_script : nullptr; }

// One slice of script function f for the NPC in `state` (the active state), taken up or started;
// waiting commands park rather than sleep.
void run_script_slice(tarvel_npc_struct* npc, cmo* script, cmdscript* state, s32 f) {
  npc_take_up_or_start(npc, script, state, f);
  in_manager = true;
  cmdscript_execute(script);
  in_manager = false;
}

}  // namespace

bool npc_in_manager() { return in_manager; }

bool npc_take_up_or_start(tarvel_npc_struct* npc, cmo* script, cmdscript* state, s32 f) {
  if (npc->running_script == f && npc->wait_counter > 0.0f &&
      cmdscript_take_up(state, script, cmdscript_function_name(script, f), &npc->parked))
    return true;
  cmdscript_reset_stack_of(state);
  cmdscript_setup_execution(script, f);
  cmdscript_set_parameters(state, 1, addr_to_word(npc->row));
  npc->running_script = f;
  npc->wait_counter = 0.0f;
  return false;
}

void npc_invisible_update(tarvel_npc_struct* npc, cmo* script) {
  cmdscript* state = active_cmdscript;
  if (!npc || !script || !state) return;
  g_active_npc = npc;
  if (npc->flags & NPC_KNOCKED_OUT) {
    g_active_npc = nullptr;
    return;
  }
  npc_resolve_events(npc);
  const s32 event = npc->event;
  const s32 f = npc->slots[event].script;
  if (!f) {
    g_active_npc = nullptr;
    return;
  }
  if (npc->wait_counter == 0.0f) {
    for (int i = 0; i < 3; ++i) npc->event_start[i] = npc->row->pos[i];
    npc_run_event_setup(npc);
  }
  run_script_slice(npc, script, state, f);
  // A script that parked left its counter running; one that ran to its end did not.
  if (npc->wait_counter <= 0.0f && npc->event == event) npc_event_script_ended(npc);
  g_active_npc = nullptr;
}

f32 p_npc_manager() {
  npc_manager_t* m = npc_manager_pdata;
  cmo* script = region_script();
  if (!m || !script) return 1.0f;
  // A slice may change the list (a script adding or removing NPCs): walk a copy.
  const std::vector<tarvel_npc_struct*> near_ = m->near_list;
  for (tarvel_npc_struct* npc : near_)
    if (!npc->model_ready || !(npc->flags & NPC_IN_WORLD)) npc_invisible_update(npc, script);
  return 1.0f;
}

void start_running_npcs() {
  npc_manager_start();
  rvproc* manager = find_rvproc_pid(NPC_MANAGER_PID);
  if (!manager) {
    rvhdr* data = nullptr;
    manager = _create_rvproc_generic_nostack(NPC_MANAGER_PID, NPC_MANAGER_PRIORITY, p_npc_manager,
                                             8, &data);
    if (manager)
      set_process_as_scriptable(manager);
    else
      OSReport("the NPC manager's process could not start; hidden NPCs stand still\n");
  }
  cmo* script = region_script();
  for (tarvel_npc_struct* npc = npc_list_first(); npc; npc = npc->next) {
    if (script && npc->name && !std::strcmp(npc->name, "npc_brannoc_seller")) {
      const s32 f = get_script_function_by_name(script, "npc_block_only");
      if (f) npc->slots[NPC_EV_PUNCHED] = {f, 0.0f, 1};
    }
  }
  // Start scripts run as the manager's slices do, in its interpreter state: one that waits is
  // parked in its record instead of holding up the region's set-up.
  cmdscript* state = get_cmdscript_for_proc(manager);
  if (!state) state = &global_script_interpreter;
  cmdscript* outer = active_cmdscript;
  active_cmdscript = state;
  for (tarvel_npc_struct* npc = npc_list_first(); npc; npc = npc->next) {
    if (!script || !npc->row->start_script) continue;
    g_active_npc = npc;
    run_script_slice(npc, script, state, npc->row->start_script);
  }
  active_cmdscript = outer;
  g_active_npc = nullptr;
  npc_update(1);
  npc_build_near_list();
}

s32 npc_manager_wait(f32 initial) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !in_manager) return 1;
  if (npc_wait_step(npc, initial)) return 1;
  cmdscript_park(&npc->parked);
  return 0;
}

void npc_manager_wait_forever(f32 fixed) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !in_manager) return;
  npc_wait_park(npc, fixed);
  cmdscript_park(&npc->parked);
}
