// hvmem_lock.cpp -- an asymmetric recursive lock (Dekker's exclusion between one favoured
// thread and the others, with the favoured side's fence supplied by membarrier).

#include "platform/hvmem_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {
thread_local char t_key;  // its address identifies the calling thread

// Set once; written before g_favoured, so a thread that sees the favoured thread sees it too.
std::atomic<const void*> g_favoured{nullptr};
std::atomic<bool> g_asymmetric{false};  // membarrier is available and registered

// The favoured thread's side: written only by it.
std::atomic<u32> g_favoured_in{0};
u32 g_favoured_depth;

// The other threads' side: they take g_others among themselves, then exclude the favoured one.
std::mutex g_others;
std::atomic<u32> g_other_in{0};
std::atomic<const void*> g_other_owner{nullptr};
u32 g_other_depth;

void relax(int& spins) {
  if (++spins < 128) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

// A full barrier on every running thread of the process: the favoured thread's plain store of
// g_favoured_in is then either visible here, or its next load sees g_other_in set.
void heavy_barrier() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (g_asymmetric.load(std::memory_order_relaxed))
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}
}  // namespace

void hvmem_lock_favour_current_thread() {
  const void* self = &t_key;
  // Once only, and never by a thread that holds the lock, so that takes and releases pair up.
  if (g_favoured.load(std::memory_order_acquire) != nullptr) return;
  if (g_other_owner.load(std::memory_order_relaxed) == self) return;
  // Holding g_others keeps every other thread out while the favoured thread appears.
  std::lock_guard<std::mutex> g(g_others);
  if (g_favoured.load(std::memory_order_relaxed) != nullptr) return;
  g_asymmetric.store(
      syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0,
      std::memory_order_relaxed);
  g_favoured.store(self, std::memory_order_seq_cst);
}

void hvmem_lock() {
  const void* self = &t_key;
  if (g_favoured.load(std::memory_order_relaxed) == self) {
    if (g_favoured_depth++ > 0) return;
    int spins = 0;
    for (;;) {
      g_favoured_in.store(1, std::memory_order_relaxed);
      if (g_asymmetric.load(std::memory_order_relaxed))
        std::atomic_signal_fence(std::memory_order_seq_cst);
      else
        std::atomic_thread_fence(std::memory_order_seq_cst);
      if (g_other_in.load(std::memory_order_acquire) == 0) return;
      // Another thread holds the lock or is taking it: step back until it is done.
      g_favoured_in.store(0, std::memory_order_release);
      while (g_other_in.load(std::memory_order_acquire) != 0) relax(spins);
    }
  }
  if (g_other_owner.load(std::memory_order_relaxed) == self) {
    g_other_depth++;
    return;
  }
  g_others.lock();
  g_other_owner.store(self, std::memory_order_relaxed);
  g_other_depth = 1;
  g_other_in.store(1, std::memory_order_relaxed);
  // With no favoured thread yet there is nobody to exclude: one cannot appear while g_others
  // is held.
  if (g_favoured.load(std::memory_order_acquire) == nullptr) return;
  heavy_barrier();
  int spins = 0;
  while (g_favoured_in.load(std::memory_order_acquire) != 0) relax(spins);
}

void hvmem_unlock() {
  const void* self = &t_key;
  if (g_favoured.load(std::memory_order_relaxed) == self) {
    if (--g_favoured_depth == 0) g_favoured_in.store(0, std::memory_order_release);
    return;
  }
  if (--g_other_depth > 0) return;
  g_other_owner.store(nullptr, std::memory_order_relaxed);
  g_other_in.store(0, std::memory_order_release);
  g_others.unlock();
}
