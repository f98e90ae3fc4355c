// rv_proc.cpp -- the cooperative scheduler: process records and stacks, the per-frame pass,
// turns of the three kinds, sleeping, jumping, dying, system-stack calls, and finding and
// destroying processes.
//
// Every stack process runs on a stack of its own, entered and left with the host context
// switch (platform/context.h); a no-stack process runs on the scheduler's stack. Each turn
// calls the entry through ctx_call, so that jump_sleep and rvproc_die can abandon the call
// chain by unwinding to that point. Everything that follows a turn (sleep hook, death) runs
// back on the scheduler's stack, where destroying the process and its stack is safe.

#include "kernel/proc/rv_proc.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"

#include <cstring>

rvlist active_proc_list = nullptr;
rvproc* aproc = nullptr;
rvhdr* apdata = nullptr;
rvptr* aproc_rvptr = nullptr;
rvproc* aproc_nodestroy = nullptr;
f32 _rvproc_sleep_ticks = 0.0f;
s32 pid_to_kill = 0;

namespace {

// How a turn ended, handed from the process's context to the scheduler's.
enum turn_end : uintptr_t {
  TURN_RETURNED = 1,  // the entry returned g_turn_value (not 0)
  TURN_JUMPED = 2,    // jump_sleep: new entry, g_turn_value ticks
  TURN_DIED = 3,      // rvproc_die
  TURN_SLEPT = 4,     // sleeping where it stands; resumes at the next turn
  TURN_GONE = 5,      // destroyed while running on the system stack; nothing left to do
};

constexpr hvMemFlags PROC_ALIGN = 0x80;
constexpr u32 STACK_GUARD_WORDS = 16;  // at the low end of every process stack
constexpr u32 STACK_GUARD_PATTERN = 0x57AC6A4Du;
constexpr u32 STACK_SLEEP_MARGIN = 256;  // a sleep this close to the guard is an overflow

// The scheduler's stack pointer and return point while a stack process runs (the console's
// _slpx_sp and _slpx_pc), kept as one host context.
ctx_t _slpx_ctx;
f32 g_turn_value = 0.0f;  // the entry's result or the jump's ticks
bool g_in_pass = false;
bool g_end_pass = false;          // rvproc_end_pass: stop after the running turn
u32 g_generation = 0;             // bumped by init_rvproc: a pass in progress must stop
rvproc* g_on_stack_of = nullptr;  // the process whose own stack is running, if any
bool g_free_deferred = false;     // that process was destroyed while running on its stack
bool g_on_system_stack = false;
// The process's own context while it runs on the scheduler's stack (system_stack).
ctx_t* _local_sp_save = nullptr;
rvproc* g_chain_of = nullptr;  // the process whose entry's call chain is running
void (*g_system_fn)(void*) = nullptr;
void* g_system_arg = nullptr;
u32 g_system_stamp = 0;

rvproc* proc_of(rvhdr* h) { return reinterpret_cast<rvproc*>(h); }
const rvproc_vtbl* table_of(const rvproc* p) {
  return reinterpret_cast<const rvproc_vtbl*>(p->hdr.vtbl.get());
}
bool lives(const rvproc* p, u32 stamp) { return stamp != 0 && rv_read_instance(&p->hdr) == stamp; }
u8* stack_lo(const rvproc* p) {
  u32 bytes =
      table_of(p) == &vtbl_rvproc_tinystack ? RVPROC_TINYSTACK_BYTES : RVPROC_BIGSTACK_BYTES;
  return p->stack_top.get() - bytes +
         (table_of(p) == &vtbl_rvproc_bigstack ? RVPROC_BIGSTACK_TOP_RESERVE : 0);
}
const char* kind_name(const rvproc* p) {
  return table_of(p) == &vtbl_rvproc_tinystack ? "tiny" : "own";
}

void write_stack_guard(u8* lo) {
  for (u32 i = 0; i < STACK_GUARD_WORDS; ++i) std::memcpy(lo + 4 * i, &STACK_GUARD_PATTERN, 4);
}

[[noreturn]] void stack_overflow(const rvproc* p, const char* how) {
  OSPanic(__FILE__, __LINE__,
          "process pid 0x%x (%s stack, %u bytes): stack overflow (%s); its frames do not fit the "
          "stack of its kind",
          unsigned(p->pid), kind_name(p), unsigned(p->stack_top.get() - stack_lo(p)), how);
}

void check_stack_guard(const rvproc* p) {
  const u8* lo = stack_lo(p);
  for (u32 i = 0; i < STACK_GUARD_WORDS; ++i) {
    u32 w;
    std::memcpy(&w, lo + 4 * i, 4);
    if (w != STACK_GUARD_PATTERN)
      stack_overflow(p, "the guard words at its low end were overwritten");
  }
}

// ---- Records ----------------------------------------------------------------------------

rvproc* get_record(const rvproc_vtbl* table, const u32* flags) {
  if (!rvproc_heap) return nullptr;
  auto* p = static_cast<rvproc*>(
      _hvMemMalloc(rvproc_heap, sizeof(rvproc), PROC_ALIGN, nullptr, __FILE__, __LINE__));
  if (!p) return nullptr;
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  rv_set_instance(&p->hdr.instance);
  p->hdr.vtbl = &table->base;
  p->flags = flags ? *flags : 0;
  return p;
}

rvproc* get_stacked_record(const rvproc_vtbl* table, const u32* flags, _hvMemHeap* heap, u32 bytes,
                           u32 top_reserve) {
  rvproc* p = get_record(table, flags);
  if (!p) return nullptr;
  u8* buffer =
      heap ? static_cast<u8*>(_hvMemMalloc(heap, bytes, PROC_ALIGN, nullptr, __FILE__, __LINE__))
           : nullptr;
  if (!buffer) {
    p->hdr.instance = 0;
    _hvMemFree(p);
    return nullptr;
  }
  write_stack_guard(buffer);
  p->stack_top = buffer + bytes - top_reserve;
  p->saved_stack = p->stack_top;
  return p;
}

void free_stack_and_record(rvproc* p) {
  if (rvproc_has_stack(p)) {
    u8* lo = stack_lo(p);
    ctx_forget_stack(lo, size_t(p->stack_top.get() - lo));
    _hvMemFree(lo);
  }
  _hvMemFree(p);
}

void destroy_process(rvhdr* h) {
  rvproc* p = proc_of(h);
  if (p == aproc_nodestroy || (p->flags & RVPROC_NO_DESTROY)) return;
  p->hdr.instance = 0;
  destroy_list(&p->data_list);
  destroy_list(&p->owned_list);
  if (p == g_on_stack_of)
    g_free_deferred = true;  // still running on its stack: freed once the turn has left it
  else
    free_stack_and_record(p);
}

// ---- Turns ------------------------------------------------------------------------------

void call_entry_loop(void* arg) {
  rvproc* p = static_cast<rvproc*>(arg);
  f32 r;
  do {
    rvproc_entry* entry = p->entry;
    if (!entry) {
      OSReport("process pid 0x%x has no entry function; it is destroyed\n", unsigned(p->pid));
      r = -1.0f;
      break;
    }
    r = entry();
  } while (r == 0.0f);
  g_turn_value = r;
}

// Calls the entry until it gives a non-zero result, following jumps of 0 ticks. Runs on the
// process's own stack, or on the scheduler's for the no-stack kind.
uintptr_t run_entries(rvproc* p) {
  for (;;) {
    uintptr_t end = ctx_call(&p->entry_sp, call_entry_loop, p);
    if (end == 0) return TURN_RETURNED;
    if (end == TURN_JUMPED && g_turn_value == 0.0f) continue;
    return end;
  }
}

[[noreturn]] void fiber_main(uintptr_t) {
  rvproc* p = g_on_stack_of;
  uintptr_t end = run_entries(p);
  ctx_leave(&_slpx_ctx, end);
}

// After the turn, on the scheduler's stack. A process destroyed during its own turn (by
// destroy_all_rvprocs, which spares no one) is not touched again.
void finish_turn(rvproc* p, u32 stamp, uintptr_t end) {
  if (!lives(p, stamp)) return;
  switch (end) {
    case TURN_SLEPT:
      p->sleep = _rvproc_sleep_ticks;
      if (rvproc_hook* hook = p->sleep_hook) hook(p);
      return;
    case TURN_RETURNED:
    case TURN_JUMPED: {
      f32 r = g_turn_value;
      p->sleep = r;
      if (rvproc_hook* hook = p->sleep_hook) hook(p);
      if (!lives(p, stamp)) return;
      if (r < 0.0f) {
        aproc_nodestroy = nullptr;
        rvhdr_destroy(&p->hdr);
      }
      return;
    }
    case TURN_DIED:
      if (rvproc_hook* hook = p->sleep_hook) hook(p);
      if (lives(p, stamp)) {
        aproc_nodestroy = nullptr;
        rvhdr_destroy(&p->hdr);
      }
      return;
    default: return;
  }
}

void dispatch_nostack(rvproc* p) {
  u32 stamp = p->hdr.instance;
  g_chain_of = p;
  uintptr_t end = run_entries(p);
  g_chain_of = nullptr;
  finish_turn(p, stamp, end);
}

void dispatch_stack(rvproc* p) {
  u32 stamp = p->hdr.instance;
  for (;;) {
    if (p->saved_stack.get() == p->stack_top.get()) {
      u8* lo = stack_lo(p);
      ctx_make(&p->ctx, lo, size_t(p->stack_top.get() - lo), fiber_main);
    }
    g_on_stack_of = p;
    g_chain_of = p;
    g_free_deferred = false;
    uintptr_t end = ctx_switch(&_slpx_ctx, &p->ctx, 0);
    g_on_stack_of = nullptr;
    g_chain_of = nullptr;
    if (g_free_deferred) {
      g_free_deferred = false;
      free_stack_and_record(p);
      return;
    }
    if (end == TURN_GONE) return;
    check_stack_guard(p);
    if (end == TURN_SLEPT) {
      p->saved_stack = static_cast<u8*>(p->ctx.sp);
    } else {
      p->saved_stack = p->stack_top;
      // A jump of 0 ticks made on the system stack starts the new entry in this same turn.
      if (end == TURN_JUMPED && g_turn_value == 0.0f) continue;
    }
    finish_turn(p, stamp, end);
    return;
  }
}

void sleep_nostack(rvproc*) {}

void sleep_stack(rvproc* p) {
  if (g_on_system_stack)
    OSPanic(__FILE__, __LINE__, "process pid 0x%x slept on the system stack", unsigned(p->pid));
  if (g_on_stack_of != p)
    OSPanic(__FILE__, __LINE__, "process pid 0x%x slept outside its own turn", unsigned(p->pid));
  u8* sp = static_cast<u8*>(ctx_current_sp());
  if (sp < stack_lo(p) + STACK_GUARD_WORDS * 4 + STACK_SLEEP_MARGIN)
    stack_overflow(p, "it slept with its stack nearly full");
  ctx_switch(&p->ctx, &_slpx_ctx, TURN_SLEPT);
}

void system_fiber_main(uintptr_t) {
  g_system_fn(g_system_arg);
  // local_stack: back onto the process's own stack, unless the process died meanwhile.
  g_on_system_stack = false;
  rvproc* p = aproc;
  if (p && _local_sp_save && lives(p, g_system_stamp)) {
    g_on_stack_of = p;
    ctx_leave(_local_sp_save, 0);
  }
  ctx_leave(&_slpx_ctx, TURN_GONE);
}

void system_stack_nostack(rvproc*, void (*fn)(void*), void* arg) { fn(arg); }

void system_stack_stack(rvproc* p, void (*fn)(void*), void* arg) {
  if (g_on_stack_of != p || g_on_system_stack) {
    fn(arg);
    return;
  }
  // A context on the scheduler's stack, below the frames it left suspended (and their red
  // zone); the sanitizer is told the whole scheduler stack.
  uintptr_t top = (reinterpret_cast<uintptr_t>(_slpx_ctx.sp) - 512) & ~uintptr_t(15);
  uintptr_t lo = _slpx_ctx.size ? reinterpret_cast<uintptr_t>(_slpx_ctx.lo) : top - (256u << 10);
  ctx_t system;
  ctx_make(&system, reinterpret_cast<void*>(lo), top - lo, system_fiber_main);
  if (_slpx_ctx.size) {
    ctx_forget_stack(reinterpret_cast<void*>(lo), top - lo);
    system.lo = _slpx_ctx.lo;
    system.size = _slpx_ctx.size;
  }
  ctx_t local;
  _local_sp_save = &local;
  g_system_fn = fn;
  g_system_arg = arg;
  g_system_stamp = p->hdr.instance;
  g_on_stack_of = nullptr;
  g_on_system_stack = true;
  ctx_switch(&local, &system, 0);
  _local_sp_save = nullptr;
}

[[noreturn]] void end_chain(rvproc* p, uintptr_t end, const char* what) {
  if (g_chain_of != p)
    OSPanic(__FILE__, __LINE__,
            "%s called by process pid 0x%x outside its entry's call chain (from a hook?)", what,
            unsigned(p->pid));
  if (g_on_system_stack) {
    // The process's own frames wait under system_stack; they are abandoned with the turn.
    g_on_system_stack = false;
    _local_sp_save = nullptr;
    u8* lo = stack_lo(p);
    ctx_forget_stack(lo, size_t(p->stack_top.get() - lo));
    ctx_leave(&_slpx_ctx, end);
  }
  ctx_unwind(p->entry_sp, end);
}

[[noreturn]] void jump_sleep_any(rvproc* p, rvproc_entry* entry, f32 ticks) {
  p->entry = entry;
  g_turn_value = ticks;
  end_chain(p, TURN_JUMPED, "jump_sleep");
}

rvproc* running_process(const char* what) {
  if (!aproc || !g_in_pass)
    OSPanic(__FILE__, __LINE__, "%s called while no process is running", what);
  return aproc;
}

// ---- Lists ------------------------------------------------------------------------------

bool insert_new_rvproc(rvproc* p) {
  rvptr* node = get_rvptr_owns_rvhdr(&p->hdr);
  if (!node) return false;
  rvptr* last = nullptr;
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
    if (proc_of(n->target)->priority > p->priority) {
      insert_rvptr_before(node, n);
      return true;
    }
    last = n;
  }
  if (last)
    append_rvptr_after(node, last);
  else
    insert_rvptr(node, &active_proc_list);
  return true;
}

void kill_if_pid(rvhdr* object) {
  rvhdr* q = object->vtbl->rvproc_query(object);
  if (!q) return;
  rvproc* p = proc_of(q);
  if (p->pid == pid_to_kill && p != aproc_nodestroy && p->hdr.instance != 0) rvhdr_destroy(&p->hdr);
}

rvproc* create_generic(rvproc* (*getter)(const u32*), s32 pid, s32 priority, rvproc_entry* entry,
                       u32 size, rvhdr** data_out) {
  u32 flags = data_out ? RVPROC_DIES_WITH_DATA : 0;
  rvproc* p = getter(&flags);
  rvhdr* data = nullptr;
  if (data_out && p) data = get_rvpdata_generic(size);
  rvproc* made = create_rvproc(priority, p, pid, entry, data);
  if (data_out) *data_out = made ? data : nullptr;
  return made;
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------

void vdestroy_rvproc_nostack(rvhdr* process) { destroy_process(process); }
void vdestroy_rvproc_tinystack(rvhdr* process) { destroy_process(process); }
void vdestroy_rvproc_bigstack(rvhdr* process) { destroy_process(process); }
void destroy_rvproc_nostack(rvproc* process) { destroy_process(&process->hdr); }

// On this host both stack kinds run on a stack of their own, so their slots share one body.
namespace {
void dispatch_tinystack(rvproc* p) { dispatch_stack(p); }
void dispatch_bigstack(rvproc* p) { dispatch_stack(p); }
void sleep_tinystack(rvproc* p) { sleep_stack(p); }
void sleep_bigstack(rvproc* p) { sleep_stack(p); }
void system_stack_tinystack(rvproc* p, void (*fn)(void*), void* arg) {
  system_stack_stack(p, fn, arg);
}
void system_stack_bigstack(rvproc* p, void (*fn)(void*), void* arg) {
  system_stack_stack(p, fn, arg);
}
void jump_sleep_nostack(rvproc* p, rvproc_entry* entry, f32 ticks) {
  jump_sleep_any(p, entry, ticks);
}
void jump_sleep_tinystack(rvproc* p, rvproc_entry* entry, f32 ticks) {
  jump_sleep_any(p, entry, ticks);
}
void jump_sleep_bigstack(rvproc* p, rvproc_entry* entry, f32 ticks) {
  jump_sleep_any(p, entry, ticks);
}
}  // namespace

const rvproc_vtbl vtbl_rvproc_nostack = {
    {is_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_rvproc_nostack},
    dispatch_nostack,
    sleep_nostack,
    system_stack_nostack,
    jump_sleep_nostack};
const rvproc_vtbl vtbl_rvproc_tinystack = {
    {is_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_rvproc_tinystack},
    dispatch_tinystack,
    sleep_tinystack,
    system_stack_tinystack,
    jump_sleep_tinystack};
const rvproc_vtbl vtbl_rvproc_bigstack = {
    {is_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_rvproc_bigstack},
    dispatch_bigstack,
    sleep_bigstack,
    system_stack_bigstack,
    jump_sleep_bigstack};

// ---- Making processes -------------------------------------------------------------------

rvproc* get_rvproc_nostack(const u32* flags) { return get_record(&vtbl_rvproc_nostack, flags); }

rvproc* get_rvproc_tinystack(const u32* flags) {
  return get_stacked_record(&vtbl_rvproc_tinystack, flags, tinystack_heap, RVPROC_TINYSTACK_BYTES,
                            0);
}

rvproc* get_rvproc_bigstack(const u32* flags) {
  return get_stacked_record(&vtbl_rvproc_bigstack, flags, bigstack_heap, RVPROC_BIGSTACK_BYTES,
                            RVPROC_BIGSTACK_TOP_RESERVE);
}

rvproc* create_rvproc(s32 priority, rvproc* p, s32 pid, rvproc_entry* entry, rvhdr* data) {
  if (!p) {
    if (data && data->instance != 0) rvhdr_destroy(data);
    return nullptr;
  }
  if (p->flags & RVPROC_ASKS_DATA_DEATH) p->flags |= RVPROC_DIES_WITH_DATA;
  p->priority = priority;
  p->entry = entry;
  p->pid = pid;
  bool linked = true;
  if (data) {
    if (!rv_insert(data, &p->data_list)) {
      if (data->instance != 0) rvhdr_destroy(data);
      linked = false;
    }
  } else if (p->flags & RVPROC_DIES_WITH_DATA) {
    linked = false;
  }
  if (linked && insert_new_rvproc(p)) return p;
  // Never leave a process that cannot run: it goes, with whatever it owns.
  p->flags &= ~RVPROC_NO_DESTROY;
  if (p->hdr.instance != 0) rvhdr_destroy(&p->hdr);
  return nullptr;
}

rvproc* _create_rvproc_generic_bigstack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                        rvhdr** data_out) {
  return create_generic(get_rvproc_bigstack, pid, priority, entry, size, data_out);
}

rvproc* _create_rvproc_generic_tinystack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                         rvhdr** data_out) {
  return create_generic(get_rvproc_tinystack, pid, priority, entry, size, data_out);
}

rvproc* _create_rvproc_generic_nostack(s32 pid, s32 priority, rvproc_entry* entry, u32 size,
                                       rvhdr** data_out) {
  return create_generic(get_rvproc_nostack, pid, priority, entry, size, data_out);
}

rvproc* create_rvproc_fx(s32 pid, rvproc_entry* entry, rvhdr** data_out) {
  return create_generic(get_rvproc_nostack, pid, 32, entry, 12, data_out);
}

// ---- The pass ---------------------------------------------------------------------------

namespace {

// Gives the process its turn when it is due: the pause, its sleep counter, its data, its wake
// hook, then the turn of its kind.
void visit(rvproc* p, bool paused) {
  if (paused && !(p->flags & RVPROC_RUN_PAUSED)) return;
  const f32 speed = rv_game_speed();
  p->sleep -= (p->flags & RVPROC_GAME_SPEED) ? speed : 1.0f;
  if (p->sleep > 0.0f) return;
  aproc_rvptr = first_rvptr(&p->data_list);
  apdata = aproc_rvptr ? aproc_rvptr->target.get() : nullptr;
  if (!aproc_rvptr && (p->flags & RVPROC_DIES_WITH_DATA)) {
    if (p->hdr.instance != 0) rvhdr_destroy(&p->hdr);
    return;
  }
  const u32 stamp = p->hdr.instance;
  aproc_nodestroy = nullptr;
  if (rvproc_hook* wake = p->wake_hook) {
    wake(p);
    if (!lives(p, stamp)) return;
  }
  aproc_nodestroy = p;
  if (p->flags & RVPROC_SCRIPTABLE) SERVICE(rv_services, activate_cmdscript)(p);
  table_of(p)->dispatch(p);
  SERVICE(rv_services, deactivate_cmdscript)();
}

// One pass over a process list: every due process gets one turn, in list order.
void dispatch_proc_list(rvlist* list) {
  const u32 generation = g_generation;
  const bool paused = SERVICE(rv_services, procs_paused)();
  rvptr* node = *list;
  while (node) {
    if (!rvptr_is_live(node)) {
      rvptr* next = node->next;
      node->target = nullptr;
      destroy_rvptr(node);
      node = next;
      continue;
    }
    rvproc* p = proc_of(node->target);
    const u32 remembered = node->stamp;
    aproc_nodestroy = nullptr;
    aproc = p;
    visit(p, paused);
    // The pass stops when the kernel was reset meanwhile or the turn asked for it, or when the
    // process was destroyed and a walk released its node (which may already serve another
    // list): there is no place left to go on from, and the rest of the list runs at the next
    // pass.
    if (g_generation != generation || g_end_pass) return;
    if (node->list.get() != list || node->target.get() != &p->hdr || node->stamp != remembered)
      return;
    node = node->next;
  }
}

}  // namespace

void rvproc_dispatch() {
  if (g_in_pass) OSPanic(__FILE__, __LINE__, "rvproc_dispatch called from inside a process's turn");
  g_in_pass = true;
  g_end_pass = false;
  dispatch_proc_list(&active_proc_list);
  aproc = nullptr;
  apdata = nullptr;
  aproc_rvptr = nullptr;
  aproc_nodestroy = nullptr;
  g_in_pass = false;
  g_end_pass = false;
}

void rvproc_end_pass() {
  if (g_in_pass) g_end_pass = true;
}

// ---- Running ----------------------------------------------------------------------------

void rvproc_sleep(f32 ticks) {
  rvproc* p = running_process("rvproc_sleep");
  _rvproc_sleep_ticks = ticks;
  table_of(p)->sleep(p);
}

void jump_sleep(rvproc_entry* entry, f32 ticks) {
  rvproc* p = running_process("jump_sleep");
  table_of(p)->jump_sleep(p, entry, ticks);
  __builtin_unreachable();
}

void system_stack(void (*fn)(void* arg), void* arg) {
  if (!aproc || !g_in_pass) {
    fn(arg);
    return;
  }
  table_of(aproc)->system_stack(aproc, fn, arg);
}

void rvproc_die() {
  rvproc* p = running_process("rvproc_die");
  end_chain(p, TURN_DIED, "rvproc_die");
}

void xfer_proc(rvproc* p, rvproc_entry* entry) {
  if (!p) return;
  if (rvproc_has_stack(p) && p->saved_stack.get() != p->stack_top.get() && p != g_on_stack_of) {
    u8* lo = stack_lo(p);
    ctx_forget_stack(lo, size_t(p->stack_top.get() - lo));
  }
  p->saved_stack = p->stack_top;
  p->entry = entry;
  p->sleep = 0.0f;
}

rvhdr* pdata_of_proc(rvproc* p) {
  rvhdr* first = first_rvhdr(&p->data_list);
  return first ? first->vtbl->rvpdata_query(first) : nullptr;
}

rvhdr* next_apdata() {
  aproc_rvptr = aproc_rvptr ? next_rvptr(aproc_rvptr) : nullptr;
  apdata = aproc_rvptr ? aproc_rvptr->target.get() : nullptr;
  return apdata;
}

f32 p_idle() { return 1000.0f; }

// ---- Finding and ending -----------------------------------------------------------------

rvproc* find_rvproc_pid(s32 pid) {
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n))
    if (proc_of(n->target)->pid == pid) return proc_of(n->target);
  return nullptr;
}

void destroy_rvprocs_pid(s32 pid) { destroy_rvprocs_pid_from_list(pid, &active_proc_list); }

void destroy_rvprocs_pid_from_list(s32 pid, rvlist* list) {
  pid_to_kill = pid;
  apply_to_rvlist(kill_if_pid, list);
}

void destroy_all_rvprocs() {
  aproc_nodestroy = nullptr;
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
    rvproc* p = proc_of(n->target);
    p->flags &= ~RVPROC_NO_DESTROY;
    rvhdr_destroy(&p->hdr);
  }
}

void rvproc_change_priority(rvproc* p, s32 priority) {
  rv_pull_discard(&p->hdr, &active_proc_list);
  p->priority = priority;
  insert_new_rvproc(p);
}

void init_rvproc() {
  SERVICE(rv_services, init_rvpdata_plyrs)();
  _local_sp_save = nullptr;
  active_proc_list = nullptr;
  ++g_generation;
  SERVICE(rv_services, pause_procs)(0);
}
