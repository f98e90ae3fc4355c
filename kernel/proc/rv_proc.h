// rv_proc.h -- cooperative processes and the scheduler: the process record and its three
// stack kinds, creation, the per-frame pass, sleeping, jumping, dying, and finding and
// destroying processes by pid.
#pragma once

#include "kernel/proc/rv_struct.h"
#include "platform/context.h"

struct rvproc;

// A process's body: its float result is the next sleep (0: call again at once; > 0: sleep that
// many ticks, then call it afresh; < 0: die after the sleep hook).
typedef f32 rvproc_entry();
// Wake and sleep hooks: called with the process before each turn and after each turn.
typedef void rvproc_hook(rvproc* process);

// Flags of the process record (the most significant byte of the flags word).
constexpr u32 RVPROC_DIES_WITH_DATA = 0x80000000u;   // destroyed at its turn when no data lives
constexpr u32 RVPROC_ASKS_DATA_DEATH = 0x40000000u;  // create_rvproc adds RVPROC_DIES_WITH_DATA
constexpr u32 RVPROC_NO_DESTROY = 0x20000000u;       // only destroy_all_rvprocs destroys it
constexpr u32 RVPROC_GAME_SPEED = 0x10000000u;       // sleep runs down by game_speed per frame
constexpr u32 RVPROC_RUN_PAUSED = 0x08000000u;       // runs while processes are paused
constexpr u32 RVPROC_SCRIPTABLE = 0x04000000u;       // has an interpreter state on its data list

// Stack sizes (RVPROC_TINYSTACK_BYTES, RVPROC_BIGSTACK_BYTES) are the block sizes of the
// tiny-stack and big-stack heaps, in kernel/mem/game_heaps.h.
// The top of an own stack keeps this many bytes free, as the scheduler frame's header did.
constexpr u32 RVPROC_BIGSTACK_TOP_RESERVE = 24;

struct rvproc_vtbl;

// The process record, 208 bytes from rvproc_heap.
struct rvproc {
  rvhdr hdr;  // one of the three process tables, and the stamp
  s32 pid;    // group id chosen by the creator
  f32 sleep;  // ticks left; due when 0 or less
  // The saved processor state (148 bytes). On this host the callee-saved registers of a
  // suspended stack process lie on its own stack; these words say where to find them.
  ctx_t ctx;       // the suspended context: stack pointer, bounds
  void* entry_sp;  // base of the running call chain: jump_sleep and
                   // rvproc_die unwind to it
  u8 context_unused[148 - sizeof(ctx_t) - sizeof(void*)];
  u32 saved_entry_return;              // not used on this host (the slice is not copied)
  u32 flags;                           // RVPROC_*
  s32 priority;                        // lower runs earlier in a pass
  codeaddr32<rvproc_hook> wake_hook;   // optional, before each turn
  codeaddr32<rvproc_hook> sleep_hook;  // optional, after a turn that sleeps, returns or dies
  codeaddr32<rvproc_entry> entry;      // the body
  u32 resume_point;                    // not used on this host (kept on the process's stack)
  rvlist data_list;                    // owning; its first live object becomes apdata
  rvlist owned_list;                   // owning; destroyed with the process
  addr32<u8> stack_top;                // null for the no-stack kind
  addr32<u8> saved_stack;              // the suspended stack pointer, or stack_top when fresh
};
static_assert(sizeof(rvproc) == 208);
static_assert(offsetof(rvproc, pid) == 8 && offsetof(rvproc, ctx) == 16);
static_assert(offsetof(rvproc, flags) == 168 && offsetof(rvproc, entry) == 184);
static_assert(offsetof(rvproc, data_list) == 192 && offsetof(rvproc, saved_stack) == 204);

// The process tables: the managed operations, then the scheduler's.
struct rvproc_vtbl {
  rv_vtbl base;
  void (*dispatch)(rvproc* process);  // runs one turn
  void (*sleep)(rvproc* process);     // sleeps where the process stands (no stack: returns)
  // Runs fn(arg) on the scheduler's stack and comes back to the process's own stack when fn
  // returns (system_stack, then local_stack); the no-stack kind simply calls fn.
  void (*system_stack)(rvproc* process, void (*fn)(void* arg), void* arg);
  void (*jump_sleep)(rvproc* process, rvproc_entry* entry, f32 ticks);  // never returns
};

extern const rvproc_vtbl vtbl_rvproc_nostack;
extern const rvproc_vtbl vtbl_rvproc_tinystack;
extern const rvproc_vtbl vtbl_rvproc_bigstack;

// ---- Globals ----------------------------------------------------------------------------
extern rvlist active_proc_list;  // owning list of every process, ascending priority
extern rvproc* aproc;            // the running process; null between passes
extern rvhdr* apdata;            // its first live data object, or null
extern rvptr* aproc_rvptr;       // apdata's node in the running process's data list
extern rvproc* aproc_nodestroy;  // the process whose destructor refuses to run
extern f32 _rvproc_sleep_ticks;  // ticks of the next sleep
extern s32 pid_to_kill;

// ---- Making processes -------------------------------------------------------------------
// A fresh record (and stack) or null. `flags` points at the creator's flags word (may be null).
rvproc* get_rvproc_nostack(const u32* flags);
rvproc* get_rvproc_tinystack(const u32* flags);
rvproc* get_rvproc_bigstack(const u32* flags);
// Fills in and schedules a record made by a getter; data (or null) goes on its data list,
// owned. Null when the process is null (data is destroyed), when it dies with its data and
// has none, or when no list node can be had (process and data are destroyed).
rvproc* create_rvproc(s32 priority, rvproc* process, s32 pid, rvproc_entry* entry, rvhdr* data);
// A process with, when data_out is non-null, flag RVPROC_DIES_WITH_DATA and new generic data of
// `size` bytes stored through data_out (null when the process could not be made).
rvproc* _create_rvproc_generic_bigstack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                        rvhdr** data_out);
rvproc* _create_rvproc_generic_tinystack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                         rvhdr** data_out);
rvproc* _create_rvproc_generic_nostack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                       rvhdr** data_out);
// A no-stack process of priority 32 with optional 12-byte generic data.
rvproc* create_rvproc_fx(s32 pid, rvproc_entry* entry, rvhdr** data_out);

// True when the process is of a kind that can sleep where it stands.
inline bool rvproc_has_stack(const rvproc* process) { return process->stack_top.raw != 0; }
// True while the process record still carries a stamp (not destroyed).
inline bool rvproc_lives(const rvproc* process) { return rv_read_instance(&process->hdr) != 0; }

// ---- Running ----------------------------------------------------------------------------
// One pass over active_proc_list; aproc and apdata are null afterwards. Called once per frame
// by the main loop, never from inside a process.
void rvproc_dispatch();
// Sleeps the running process for `ticks` where it stands; returns at its next turn. Returns at
// once in a no-stack process.
void rvproc_sleep(f32 ticks);
// Abandons the running process's call chain: `entry` becomes its entry and the turn ends as if
// the entry had returned `ticks` (0 runs the new entry at once).
[[noreturn]] void jump_sleep(rvproc_entry* entry, f32 ticks);
// Runs fn(arg) on the scheduler's stack, so that it may destroy the running process and its
// stack; comes back when fn returns (to end the turn instead when the process died meanwhile).
void system_stack(void (*fn)(void* arg), void* arg);
// Runs the sleep hook, destroys the running process (if it still lives) and ends the turn.
[[noreturn]] void rvproc_die();
// Ends the pass in progress after the running turn: the processes after the running one wait
// for the next pass, and rvproc_dispatch returns as after a whole pass. Nothing outside a pass.
// The mode switch asks it of the turn that switches.
void rvproc_end_pass();
// The process's next turn starts afresh in `entry`: saved stack dropped, sleep 0.
void xfer_proc(rvproc* process, rvproc_entry* entry);
// First live data object of the process if it answers the process-data query, else null.
rvhdr* pdata_of_proc(rvproc* process);
// Moves aproc_rvptr to the next live data node of the running process; apdata follows.
rvhdr* next_apdata();
// An entry that returns 1000.
f32 p_idle();

// ---- Finding and ending -----------------------------------------------------------------
rvproc* find_rvproc_pid(s32 pid);
// Destroys every process with the pid except the running one (protected ones refuse).
void destroy_rvprocs_pid(s32 pid);
void destroy_rvprocs_pid_from_list(s32 pid, rvlist* list);
void destroy_rvproc_nostack(rvproc* process);
void vdestroy_rvproc_nostack(rvhdr* process);
void vdestroy_rvproc_tinystack(rvhdr* process);
void vdestroy_rvproc_bigstack(rvhdr* process);
// Destroys every process, protected ones and the running one included.
void destroy_all_rvprocs();
// Moves a process (not the one whose turn it is) to its place for the new priority.
void rvproc_change_priority(rvproc* process, s32 priority);
// Kernel reset: the process list is forgotten (its nodes went with the wave heap).
void init_rvproc();
