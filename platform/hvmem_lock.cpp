// hvmem_lock.cpp -- an asymmetric recursive lock (Dekker's exclusion between one favoured
// thread and the others, with the favoured side's fence supplied by membarrier).

#include "platform/hvmem_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace hvmem_lock_detail {
__thread u8 t_favoured_fast;
// Each side's word on a cache line of its own: the favoured thread writes its word on every
// take and reads the other one right after, which must not wait on a write to a neighbour.
alignas(64) std::atomic<u32> favoured_in{0};
alignas(64) std::atomic<u32> other_in{0};
}  // namespace hvmem_lock_detail

using namespace hvmem_lock_detail;

namespace {
thread_local char t_key;  // its address identifies the calling thread

// Set once; written before g_favoured, so a thread that sees the favoured thread sees it too.
std::atomic<const void*> g_favoured{nullptr};
std::atomic<bool> g_asymmetric{false};  // membarrier is available and registered

// The other threads' side: they take g_others among themselves, then exclude the favoured one.
std::mutex g_others;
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
// favoured_in is then either visible here, or its next load sees other_in set.
void heavy_barrier() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (g_asymmetric.load(std::memory_order_relaxed))
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// The favoured thread's first take: announce, fence, and step back while another thread
// holds the lock or is taking it.
void favoured_take(bool fence) {
  int spins = 0;
  for (;;) {
    favoured_in.store(1, std::memory_order_relaxed);
    if (fence)
      std::atomic_thread_fence(std::memory_order_seq_cst);
    else
      std::atomic_signal_fence(std::memory_order_seq_cst);
    if (other_in.load(std::memory_order_acquire) == 0) return;
    favoured_in.store(0, std::memory_order_release);
    while (other_in.load(std::memory_order_acquire) != 0) relax(spins);
  }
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
  bool asymmetric = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  g_asymmetric.store(asymmetric, std::memory_order_relaxed);
  t_favoured_fast = asymmetric ? 1 : 0;
  g_favoured.store(self, std::memory_order_seq_cst);
}

void hvmem_lock_detail::favoured_wait() {
  // Called with favoured_in set and other_in seen set: step back and take it again.
  favoured_in.store(0, std::memory_order_release);
  int spins = 0;
  while (other_in.load(std::memory_order_acquire) != 0) relax(spins);
  favoured_take(false);
}

void hvmem_lock_detail::lock_other() {
  const void* self = &t_key;
  if (g_favoured.load(std::memory_order_relaxed) == self) {
    // The favoured thread without the process-wide barrier: it pays its own full fence.
    u32 depth = favoured_in.load(std::memory_order_relaxed);
    if (depth == 0)
      favoured_take(true);
    else
      favoured_in.store(depth + 1, std::memory_order_relaxed);
    return;
  }
  if (g_other_owner.load(std::memory_order_relaxed) == self) {
    g_other_depth++;
    return;
  }
  g_others.lock();
  g_other_owner.store(self, std::memory_order_relaxed);
  g_other_depth = 1;
  other_in.store(1, std::memory_order_relaxed);
  // With no favoured thread yet there is nobody to exclude: one cannot appear while g_others
  // is held.
  if (g_favoured.load(std::memory_order_acquire) == nullptr) return;
  heavy_barrier();
  int spins = 0;
  while (favoured_in.load(std::memory_order_acquire) != 0) relax(spins);
}

void hvmem_lock_detail::unlock_other() {
  const void* self = &t_key;
  if (g_favoured.load(std::memory_order_relaxed) == self) {
    favoured_in.store(favoured_in.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    return;
  }
  if (--g_other_depth > 0) return;
  g_other_owner.store(nullptr, std::memory_order_relaxed);
  other_in.store(0, std::memory_order_release);
  g_others.unlock();
}
