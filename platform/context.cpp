// context.cpp -- host execution contexts: fresh stacks, switches, unwinding, and the address
// sanitizer's fiber annotations around each of them.

#include "platform/context.h"

#include <cstring>

#include "platform/sanitizer.h"

#if DF_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" {
uintptr_t ctx_switch_raw(void** save_sp, void* to_sp, uintptr_t value);
void ctx_start_raw();
uintptr_t ctx_call_raw(void** save_sp, void (*fn)(void*), void* arg);
[[noreturn]] void ctx_unwind_raw(void* save_sp, uintptr_t value);
}

namespace {

// The context that switched to the running one, so that the running one can teach it the
// bounds of its stack (the thread's own stack is not known until the sanitizer reports it).
thread_local ctx_t* t_switched_from = nullptr;

void arrived(void* fake_stack) {
#if DF_ADDRESS_SANITIZER
  const void* from_lo = nullptr;
  size_t from_size = 0;
  __sanitizer_finish_switch_fiber(fake_stack, &from_lo, &from_size);
  if (t_switched_from && t_switched_from->size == 0) {
    t_switched_from->lo = const_cast<void*>(from_lo);
    t_switched_from->size = from_size;
  }
#else
  (void)fake_stack;
#endif
  t_switched_from = nullptr;
}

[[noreturn]] void ctx_fresh_start(uintptr_t value, void (*fn)(uintptr_t)) {
  arrived(nullptr);
  fn(value);
  __builtin_trap();  // fn must leave with ctx_leave
}

u32 current_mxcsr() {
  u32 v;
  __asm__ volatile("stmxcsr %0" : "=m"(v));
  return v;
}

u16 current_fpucw() {
  u16 v;
  __asm__ volatile("fnstcw %0" : "=m"(v));
  return v;
}

}  // namespace

void ctx_make(ctx_t* c, void* lo, size_t size, void (*fn)(uintptr_t value)) {
  // The frame ctx_switch_raw pops: control words, r15, r14, r13, r12, rbx, rbp, return.
  uintptr_t top = (reinterpret_cast<uintptr_t>(lo) + size) & ~uintptr_t(15);
  u64* sp = reinterpret_cast<u64*>(top - 16) - 9;
  std::memset(sp, 0, 9 * sizeof(u64));
  u16 fpucw = current_fpucw();
  u32 mxcsr = current_mxcsr();
  std::memcpy(&sp[0], &fpucw, sizeof fpucw);
  std::memcpy(&sp[1], &mxcsr, sizeof mxcsr);
  sp[5] = reinterpret_cast<uintptr_t>(fn);                // r12
  sp[6] = reinterpret_cast<uintptr_t>(&ctx_fresh_start);  // rbx
  sp[8] = reinterpret_cast<uintptr_t>(&ctx_start_raw);    // return address
  c->sp = sp;
  c->fake_stack = nullptr;
  c->lo = lo;
  c->size = size;
}

uintptr_t ctx_switch(ctx_t* from, ctx_t* to, uintptr_t value) {
#if DF_ADDRESS_SANITIZER
  __sanitizer_start_switch_fiber(&from->fake_stack, to->lo, to->size);
#endif
  t_switched_from = from;
  uintptr_t r = ctx_switch_raw(&from->sp, to->sp, value);
  arrived(from->fake_stack);
  return r;
}

void ctx_leave(ctx_t* to, uintptr_t value) {
#if DF_ADDRESS_SANITIZER
  // The frames left behind must not keep their marks: the stack is used afresh later.
  __asan_handle_no_return();
  __sanitizer_start_switch_fiber(nullptr, to->lo, to->size);
#endif
  t_switched_from = nullptr;
  void* abandoned;
  ctx_switch_raw(&abandoned, to->sp, value);
  __builtin_unreachable();
}

uintptr_t ctx_call(void** save_sp, void (*fn)(void* arg), void* arg) {
  return ctx_call_raw(save_sp, fn, arg);
}

void ctx_unwind(void* save_sp, uintptr_t value) {
#if DF_ADDRESS_SANITIZER
  __asan_handle_no_return();
#endif
  ctx_unwind_raw(save_sp, value);
}

void ctx_forget_stack(void* lo, size_t size) {
#if DF_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(lo, size);
#else
  (void)lo;
  (void)size;
#endif
}

void* ctx_current_sp() { return __builtin_frame_address(0); }
