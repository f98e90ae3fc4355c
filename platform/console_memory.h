// console_memory.h -- the console's main memory on this host: one arena below 4 GB, the main
// thread on a low stack, and the 32-bit address and code-address fields that records keep.
#pragma once

#include "platform/types.h"

#include <type_traits>

// Size of the main-memory arena that the heap system is built on. The console had 24 MB; host
// records and host stack frames are larger, so the host reserves more (docs/host.md says why).
constexpr u32 CONSOLE_MAIN_MEMORY_SIZE = 64u << 20;

// Stack size of the game's main thread and of the test runner's thread.
constexpr u32 CONSOLE_MAIN_STACK_SIZE = 8u << 20;

// Reserves the arena below 4 GB (once; later calls return the same arena) and checks that the
// program image lies below 4 GB too. On failure it prints a message naming what lies too high
// and ends the program with status 1.
void console_memory_init();

// Adds the window of virtual memory (size bytes at lo, below 4 GB) to the memory a script word may
// name: the swappable heap that holds loaded scripts lies there.
void console_memory_add_window(void* lo, u32 size);

// Bounds of the arena reserved by console_memory_init: [lo, hi).
u8* console_arena_lo();
u8* console_arena_hi();

// Runs fn(arg) on a new thread whose stack lies below 4 GB, waits for it and returns its result.
// The thread becomes the OS layer's main thread for OSGetCurrentThread.
int console_run_on_low_stack(int (*fn)(void*), void* arg);

// Reports an address that does not fit a 32-bit word and stops the program.
[[noreturn]] void console_address_too_high(const void* p);

// Converts an address to the 32-bit word that records store. The debug check stops the program
// when the address does not fit; it is compiled in unless NDEBUG is set.
inline u32 addr_to_word(const void* p) {
#ifndef NDEBUG
  if (reinterpret_cast<std::uintptr_t>(p) > 0xFFFFFFFFu) console_address_too_high(p);
#endif
  return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p));
}

template <class T>
inline T* word_to_addr(u32 w) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(w));
}

// A 32-bit address field of a record whose layout is fixed: holds the address as a u32 and
// converts to and from T*. Trivial, so records holding it keep their byte layout and stay plain.
template <class T>
struct addr32 {
  u32 raw;

  addr32() = default;
  addr32(T* p) : raw(addr_to_word(p)) {}
  addr32(std::nullptr_t) : raw(0) {}
  addr32& operator=(T* p) {
    raw = addr_to_word(p);
    return *this;
  }
  addr32& operator=(std::nullptr_t) {
    raw = 0;
    return *this;
  }

  T* get() const { return word_to_addr<T>(raw); }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return raw != 0; }
};

// A 32-bit code-address field: holds a function address (the program image is below 4 GB).
template <class F>
struct codeaddr32 {
  static_assert(std::is_function_v<F>, "codeaddr32 holds a function type");
  u32 raw;

  codeaddr32() = default;
  codeaddr32(F* f) : raw(addr_to_word(reinterpret_cast<const void*>(f))) {}
  codeaddr32(std::nullptr_t) : raw(0) {}
  codeaddr32& operator=(F* f) {
    raw = addr_to_word(reinterpret_cast<const void*>(f));
    return *this;
  }
  codeaddr32& operator=(std::nullptr_t) {
    raw = 0;
    return *this;
  }

  F* get() const { return reinterpret_cast<F*>(static_cast<std::uintptr_t>(raw)); }
  operator F*() const { return get(); }
  explicit operator bool() const { return raw != 0; }
};

static_assert(sizeof(addr32<int>) == 4 && std::is_trivial_v<addr32<int>>);
static_assert(sizeof(codeaddr32<void()>) == 4 && std::is_trivial_v<codeaddr32<void()>>);
