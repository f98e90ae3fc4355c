// hvmem_lock.h -- the heap library's one recursive lock. The game's main thread takes it
// without atomic read-modify-write operations; other threads pay for that with a process-wide
// memory barrier each time they take it.
#pragma once

#include <atomic>

#include "platform/types.h"

// Makes the calling thread the favoured thread (the heap system's creator: the game's main
// thread). Call it while the calling thread does not hold the lock. Without the host's
// process-wide barrier every thread takes the lock the ordinary way.
void hvmem_lock_favour_current_thread();

// The favoured thread's fast side is inline below; everything else is in hvmem_lock.cpp.
namespace hvmem_lock_detail {
// 1 on the favoured thread when the other threads pay for its fence (written once, by it).
extern __thread u8 t_favoured_fast;
// The favoured thread's depth of takes; not 0 while it holds the lock or is taking it.
// Written only by the favoured thread.
extern std::atomic<u32> favoured_in;
extern std::atomic<u32> other_in;  // another thread holds the lock or is taking it
void favoured_wait();              // the favoured thread steps back until others are done
void lock_other();
void unlock_other();

inline void lock_favoured() {
  u32 depth = favoured_in.load(std::memory_order_relaxed);
  favoured_in.store(depth + 1, std::memory_order_relaxed);
  if (depth > 0) return;
  // The other side's membarrier orders this store before the load below.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (__builtin_expect(other_in.load(std::memory_order_acquire) != 0, 0)) favoured_wait();
}

inline void unlock_favoured() {
  favoured_in.store(favoured_in.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}
}  // namespace hvmem_lock_detail

// Recursive: a thread may take the lock again while it holds it; each take is undone by one
// release. On the favoured thread a take and a release cost a few plain instructions.
inline void hvmem_lock() {
  if (__builtin_expect(hvmem_lock_detail::t_favoured_fast, 1))
    hvmem_lock_detail::lock_favoured();
  else
    hvmem_lock_detail::lock_other();
}

inline void hvmem_unlock() {
  if (__builtin_expect(hvmem_lock_detail::t_favoured_fast, 1))
    hvmem_lock_detail::unlock_favoured();
  else
    hvmem_lock_detail::unlock_other();
}

// Holds the lock for a scope; which side the thread takes is looked up once.
class hvmem_lock_guard {
 public:
  hvmem_lock_guard() : favoured_(hvmem_lock_detail::t_favoured_fast != 0) {
    if (__builtin_expect(favoured_, 1))
      hvmem_lock_detail::lock_favoured();
    else
      hvmem_lock_detail::lock_other();
  }
  ~hvmem_lock_guard() {
    if (__builtin_expect(favoured_, 1))
      hvmem_lock_detail::unlock_favoured();
    else
      hvmem_lock_detail::unlock_other();
  }
  hvmem_lock_guard(const hvmem_lock_guard&) = delete;
  hvmem_lock_guard& operator=(const hvmem_lock_guard&) = delete;

 private:
  bool favoured_;
};
