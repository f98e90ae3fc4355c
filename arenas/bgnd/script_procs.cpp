// script_procs.cpp -- what arena scripts hand to the scheduler: a routine run in a process of its
// own, three countdown timers that call routines, a delayed call that carries a position, the
// camera-script call with the collision record's fighters, and killing processes by pid.

#include "arenas/bgnd/bgnd.h"

#include "arenas/bgnd/bgnd_local.h"
#include "fight/cams/cams.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// bgnd_add_scripted_brains_to_npc fills the routine by position, without this type, so it must
// stay the first field after the header.
struct script_proc_data {
  rvhdr hdr;
  s32 routine;
  u32 spare[2];
};

struct act_at_time_data {
  rvhdr hdr;
  u32 ticks;
  s32 routine;
  f32 x, y, z;
  f32 ground;  // ground_height at the call: a level swap ends the wait
};

// Creates the process and then stores the routine, which p_bgnd_script_in_proc reads when it first
// runs. If the process or its data cannot be made, the call ends silently and the routine never
// runs.
void start_script_proc(s32 pid, s32 routine, bool own_stack) {
  rvhdr* data = nullptr;
  rvproc* proc = own_stack ? _create_rvproc_generic_bigstack(pid, BGND_PID_SCRIPT_PROC_PRIORITY,
                                                             p_bgnd_script_in_proc,
                                                             sizeof(script_proc_data), &data)
                           : _create_rvproc_generic_tinystack(pid, BGND_PID_SCRIPT_PROC_PRIORITY,
                                                              p_bgnd_script_in_proc,
                                                              sizeof(script_proc_data), &data);
  if (!proc || !data) return;
  reinterpret_cast<script_proc_data*>(data)->routine = routine;
  set_process_as_scriptable(proc);
}

}  // namespace

void bgnd_start_script_in_proc(s32 pid, s32 routine) { start_script_proc(pid, routine, false); }
void bgnd_start_script_in_proc_bigstack(s32 pid, s32 routine) {
  start_script_proc(pid, routine, true);
}

// Runs one routine and ends the process. Routine 0 means nothing to run.
f32 p_bgnd_script_in_proc() {
  const auto* d = reinterpret_cast<script_proc_data*>(apdata);
  const s32 routine = d ? d->routine : 0;
  // The process's own interpreter is the active one while it runs.
  if (routine && active_cmdscript) bgnd_run_routine_in_active(routine);
  rvproc_die();
}

void bgnd_delete_proc_by_id(s32 pid) { destroy_rvprocs_pid(pid); }

// Ends the calling process as well, so nothing placed after a call to this would run.
void scripted_camera_script_exit() {
  destroy_rvprocs_pid(PID_CAMERA_SCRIPT);
  rvproc_die();
}

// ---- Timers ------------------------------------------------------------------------------------

void bgnd_init_timers(s32 start) {
  bgnd_info_struct& b = g_game_info.bgnd;
  for (s32 n = 0; n < BGND_TIMERS; ++n) b.timer_counts[n] = b.timer_routines[n] = 0;
  // Any start value but 1 only clears the timers; without a monitor process, timers started later
  // do not count down.
  if (start != 1) return;
  rvobj* bg = retrieve_bgnd_obj();
  rvproc* proc = _create_rvproc_generic_tinystack(
      BGND_PID_TIMER_MONITOR, BGND_PID_SCRIPT_PROC_PRIORITY, p_bgnd_timer_monitor, 0, nullptr);
  if (proc && bg) rv_insert(as_rvhdr(proc), &bg->further_list);
}

// Setting a running timer replaces its count and routine. A count of 3 runs the routine on the
// monitor's third pass (3, 2, 1, 0); a count of 0 switches the timer off, and routine 0 counts
// down without calling anything.
void bgnd_start_timer(s32 n, u32 ticks, u32 routine) {
  if (n < 0 || n >= BGND_TIMERS) return;
  g_game_info.bgnd.timer_counts[n] = ticks;
  g_game_info.bgnd.timer_routines[n] = routine;
}

// 0 stands for a finished timer, an unused one and a number out of range alike.
u32 bgnd_timer_get_tick_count(s32 n) {
  return n >= 0 && n < BGND_TIMERS ? g_game_info.bgnd.timer_counts[n] : 0;
}

f32 p_bgnd_timer_monitor() {
  for (;;) {
    // Without a background object there is no arena to serve, so the monitor ends itself.
    if (!retrieve_bgnd_obj()) rvproc_die();
    bgnd_info_struct& b = g_game_info.bgnd;
    for (s32 n = 0; n < BGND_TIMERS; ++n) {
      if (b.timer_counts[n] == 0) continue;
      // The count reaches 0 before the routine is called, so a routine can start its own timer
      // again and the new count is not overwritten.
      if (--b.timer_counts[n] == 0 && b.timer_routines[n])
        bgnd_run_routine_fresh(s32(b.timer_routines[n]));
    }
    rvproc_sleep(1.0f);
  }
}

// ---- Act at time -------------------------------------------------------------------------------

void bgnd_act_at_time(u32 ticks, s32 routine, f32 x, f32 y, f32 z) {
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_tinystack(BGND_PID_ACT_AT_TIME, BGND_ACT_AT_TIME_PRIORITY,
                                                  p_act_at_time, sizeof(act_at_time_data), &data);
  if (!proc || !data) return;
  auto* d = reinterpret_cast<act_at_time_data*>(data);
  d->ticks = ticks;
  d->routine = routine;
  d->x = x;
  d->y = y;
  d->z = z;
  // Kept for an exact comparison on each tick. Any change of the ground height cancels the call,
  // including one made by bgnd_force_ground_to in the same level.
  d->ground = g_game_info.bgnd.ground_height;
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
}

// Counts down before it sleeps: 1 acts on the first pass, 3 on the third, after two sleeps.
f32 p_act_at_time() {
  for (;;) {
    auto* d = reinterpret_cast<act_at_time_data*>(apdata);
    if (!d || d->ground != g_game_info.bgnd.ground_height) rvproc_die();
    // An unsigned count: 0 wraps to the largest value and so never acts.
    if (--d->ticks == 0) {
      // The position has to be written just before the routine runs, since vector setting 0 is how
      // it reaches the script.
      spad_set_vector_setting(0, d->x, d->y, d->z);
      // This process is not made scriptable, unlike those of start_script_proc, so it borrows the
      // global interpreter and then puts the previous one back.
      cmdscript* previous = active_cmdscript;
      active_cmdscript = &global_script_interpreter;
      bgnd_run_routine_in_active(d->routine);
      active_cmdscript = previous;
      rvproc_die();
    }
    rvproc_sleep(1.0f);
  }
}

u32 bgnd_get_exec_tick_ctr() { return u32(rv_exec_tick()); }

void bgnd_run_camera_script(s32 a, s32 b) {
  const bgnd_collision_info& c = g_game_info.bgnd.collision_info;
  // The two fighters are set before the script starts so that it finds the current collision's
  // pair. They are set even when the arena has no script to run.
  camera_set_attacker(c.collider_obj.get());
  camera_set_victim(c.other_obj.get());
  if (cmo* script = g_game_info.bgnd.bgnd_script.get()) run_camera_script(script, a, b);
}

// The monitor process is left alone; with all counts at 0 it passes over every timer.
void forget_script_procs() {
  bgnd_info_struct& b = g_game_info.bgnd;
  for (s32 n = 0; n < BGND_TIMERS; ++n) b.timer_counts[n] = b.timer_routines[n] = 0;
}
