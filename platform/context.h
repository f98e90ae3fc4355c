// context.h -- host execution contexts for the cooperative scheduler: switching between
// stacks, calling a function with a point to unwind back to, and keeping the address
// sanitizer informed of which stack is running.
#pragma once

#include "platform/types.h"

// A suspended or running execution context on one stack. `lo` and `size` bound the stack;
// they may be 0 for the thread's own stack until the first switch away from it has taught
// them (only the sanitizer needs them).
struct ctx_t {
  void* sp;          // stack pointer at which the context was suspended
  void* fake_stack;  // the sanitizer's word for this context while it is suspended
  void* lo;          // lowest address of the stack
  size_t size;       // bytes of the stack
};

// Prepares c as a fresh context on the stack [lo, lo + size): the first switch to it calls
// fn(value) on that stack. fn must never return (it leaves with ctx_leave). The stack must be
// new, left with ctx_leave, or forgotten with ctx_forget_stack after a context on it was
// abandoned while suspended.
void ctx_make(ctx_t* c, void* lo, size_t size, void (*fn)(uintptr_t value));

// Suspends the running context into *from and resumes *to, handing it value (the result of
// the ctx_switch that suspended *to, or the argument of a fresh context's function). Returns
// the value handed over when *from is resumed.
uintptr_t ctx_switch(ctx_t* from, ctx_t* to, uintptr_t value);

// Resumes *to and abandons the running context for good: its frames are never returned to.
[[noreturn]] void ctx_leave(ctx_t* to, uintptr_t value);

// Calls fn(arg) on the running stack after saving the caller's registers and stack pointer
// in *save_sp. Returns 0 when fn returns, or the value given to ctx_unwind(*save_sp, value).
uintptr_t ctx_call(void** save_sp, void (*fn)(void* arg), void* arg);

// Abandons every frame above a ctx_call (whose *save_sp is given) and makes that ctx_call
// return value, which must not be 0. Called on the same stack as the ctx_call.
[[noreturn]] void ctx_unwind(void* save_sp, uintptr_t value);

// Forgets the sanitizer's marks on a stack whose frames were abandoned, before the stack is
// reused from its top or freed. Nothing to do in a build without the sanitizer.
void ctx_forget_stack(void* lo, size_t size);

// The running stack pointer (approximately: the caller's frame).
void* ctx_current_sp();
