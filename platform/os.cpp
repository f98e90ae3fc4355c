// os.cpp -- the console operating-system calls over POSIX threads and the standard library.

#include "platform/os.h"

#include "platform/console_memory.h"
#include "platform/host.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

// ---- Time base ---------------------------------------------------------------------------

namespace {
// Carries out the console's time, heap, interrupt, thread, lock, message, alarm and settings calls
// on the host. Time is counted from this origin in console ticks, and alarms convert it back to
// sleep until they are due. Heaps are carved out of the memory handed in, with their bookkeeping
// kept inside it. Disabling interrupts is one process-wide recursive lock, which the alarm thread
// also takes around handlers, so code holding it is not interrupted by an alarm. Mutexes,
// conditions and queues live inside the caller's own objects and must be initialised before use.
const std::chrono::steady_clock::time_point g_time_origin = std::chrono::steady_clock::now();

OSTime ticks_since(std::chrono::steady_clock::time_point t) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - g_time_origin).count();
  // Split the product so that it cannot overflow for any run length.
  return (ns / 1000000000) * OS_TIMER_CLOCK + (ns % 1000000000) * OS_TIMER_CLOCK / 1000000000;
}

std::chrono::steady_clock::time_point time_of(OSTime t) {
  // The inverse of ticks_since, split in the same way: whole seconds are converted first, then the
  // remaining ticks.
  s64 ns = (t / OS_TIMER_CLOCK) * 1000000000 + (t % OS_TIMER_CLOCK) * 1000000000 / OS_TIMER_CLOCK;
  return g_time_origin + std::chrono::nanoseconds(ns);
}
}  // namespace

OSTime OSGetTime() { return ticks_since(std::chrono::steady_clock::now()); }
OSTick OSGetTick() { return static_cast<OSTick>(OSGetTime()); }

// ---- Arena and OS heaps ------------------------------------------------------------------

namespace {
u8* g_arena_lo;
u8* g_arena_hi;
bool g_arena_set;

void arena_defaults() {
  // The defaults are taken once, on first use. The setters call this as well, since otherwise a
  // later first read would overwrite the value they had set.
  if (!g_arena_set) {
    console_memory_init();
    g_arena_lo = console_arena_lo();
    g_arena_hi = console_arena_hi();
    g_arena_set = true;
  }
}

// A block of an OS heap: free blocks are kept on an address-ordered list and coalesced.
struct Cell {
  Cell* prev;
  Cell* next;
  std::size_t size;  // whole cell, header included
};
// A multiple of 32 that is at least as large as Cell. As cells start on 32-byte boundaries, the
// memory handed out does too.
constexpr std::size_t kCellHeader = 32;
constexpr std::size_t kMinCell = 64;
static_assert(sizeof(Cell) <= kCellHeader);

struct HeapDesc {
  // The sign alone marks the slot as used or free; OSDestroyHeap sets it to -1 and touches nothing
  // else.
  s64 size;  // < 0 for an unused slot
  Cell* free;
  Cell* allocated;
  u8* lo;
  u8* hi;
};

HeapDesc* g_heaps;
int g_num_heaps;
OSHeapHandle g_current_heap = -1;

std::uintptr_t round_up32(std::uintptr_t v) { return (v + 31) & ~std::uintptr_t(31); }
std::uintptr_t round_down32(std::uintptr_t v) { return v & ~std::uintptr_t(31); }

// Checks the handle on behalf of the calls below and names the caller in the panic. It returns
// only for a live heap, so they need no test of their own.
HeapDesc* heap_at(OSHeapHandle h, const char* who) {
  if (!g_heaps || h < 0 || h >= g_num_heaps || g_heaps[h].size < 0)
    OSPanic(__FILE__, __LINE__, "%s: invalid heap handle %d", who, h);
  return &g_heaps[h];
}

// Returns the new head, which the caller must store, since the removed cell may have been the
// first. The cell's own links are left as they were.
Cell* list_remove(Cell* head, Cell* c) {
  if (c->next) c->next->prev = c->prev;
  if (c->prev)
    c->prev->next = c->next;
  else
    head = c->next;
  return head;
}

Cell* list_push(Cell* head, Cell* c) {
  c->prev = nullptr;
  c->next = head;
  if (head) head->prev = c;
  return c;
}

// Inserts c into the address-ordered free list and merges it with adjacent free cells.
Cell* free_insert(Cell* head, Cell* c) {
  Cell* prev = nullptr;
  Cell* next = head;
  while (next && next < c) {
    prev = next;
    next = next->next;
  }
  c->prev = prev;
  c->next = next;
  if (next) next->prev = c;
  if (prev)
    prev->next = c;
  else
    head = c;
  // The following cell is merged before the preceding one. When a freed cell fills the gap between
  // two free ones, c first absorbs next, then prev absorbs the enlarged c, and one cell remains.
  if (next && reinterpret_cast<u8*>(c) + c->size == reinterpret_cast<u8*>(next)) {
    c->size += next->size;
    c->next = next->next;
    if (c->next) c->next->prev = c;
  }
  if (prev && reinterpret_cast<u8*>(prev) + prev->size == reinterpret_cast<u8*>(c)) {
    prev->size += c->size;
    prev->next = c->next;
    if (prev->next) prev->next->prev = prev;
  }
  return head;
}
}  // namespace

void* OSGetArenaLo() {
  arena_defaults();
  return g_arena_lo;
}
void* OSGetArenaHi() {
  arena_defaults();
  return g_arena_hi;
}
void OSSetArenaLo(void* lo) {
  arena_defaults();
  g_arena_lo = static_cast<u8*>(lo);
}
void OSSetArenaHi(void* hi) {
  arena_defaults();
  g_arena_hi = static_cast<u8*>(hi);
}

void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps) {
  // The heap table is placed at the start of the arena itself. The return value is the first
  // aligned address behind it, from which the caller may build heaps.
  std::uintptr_t table = round_up32(reinterpret_cast<std::uintptr_t>(arenaStart));
  std::uintptr_t end = table + sizeof(HeapDesc) * static_cast<std::size_t>(maxHeaps);
  if (maxHeaps <= 0 || end > reinterpret_cast<std::uintptr_t>(arenaEnd))
    OSPanic(__FILE__, __LINE__, "OSInitAlloc: no room for %d heaps", maxHeaps);
  g_heaps = reinterpret_cast<HeapDesc*>(table);
  g_num_heaps = maxHeaps;
  // Marks the slots as unused; the memory may hold anything before this.
  for (int i = 0; i < maxHeaps; i++) g_heaps[i] = HeapDesc{-1, nullptr, nullptr, nullptr, nullptr};
  g_current_heap = -1;
  return reinterpret_cast<void*>(round_up32(end));
}

OSHeapHandle OSCreateHeap(void* start, void* end) {
  // The range shrinks inwards to 32-byte bounds: 0x1004 to 0x10F0 becomes 0x1020 to 0x10E0, which
  // is 192 bytes. A range left with less than one minimum cell gives -1.
  std::uintptr_t lo = round_up32(reinterpret_cast<std::uintptr_t>(start));
  std::uintptr_t hi = round_down32(reinterpret_cast<std::uintptr_t>(end));
  if (!g_heaps || hi <= lo || hi - lo < kMinCell) return -1;
  for (int h = 0; h < g_num_heaps; h++) {
    if (g_heaps[h].size >= 0) continue;
    // A new heap is one free cell that spans it entirely.
    Cell* c = reinterpret_cast<Cell*>(lo);
    c->prev = c->next = nullptr;
    c->size = hi - lo;
    g_heaps[h] = HeapDesc{static_cast<s64>(hi - lo), c, nullptr, reinterpret_cast<u8*>(lo),
                          reinterpret_cast<u8*>(hi)};
    return h;
  }
  return -1;
}

void OSDestroyHeap(OSHeapHandle heap) { heap_at(heap, "OSDestroyHeap")->size = -1; }

OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap) {
  // The handle is stored unchecked; the previous one is returned so that a caller can put it back.
  OSHeapHandle prev = g_current_heap;
  g_current_heap = heap;
  return prev;
}

void* OSAllocFromHeap(OSHeapHandle heap, u32 size) {
  HeapDesc* hd = heap_at(heap, "OSAllocFromHeap");
  // The request is rounded up and the header added: 100 bytes need 128 + 32 = 160, while 0 bytes
  // need 32 and are raised to the minimum of 64.
  std::size_t need = kCellHeader + round_up32(size);
  if (need < kMinCell) need = kMinCell;
  // First fit: the lowest free cell that is large enough is taken.
  for (Cell* c = hd->free; c; c = c->next) {
    if (c->size < need) continue;
    // A remainder too small to be a cell goes out with the block. A 192-byte cell asked for 160
    // would leave 32, so all 192 are handed over; a 256-byte cell is split and keeps 96.
    if (c->size - need >= kMinCell) {
      Cell* rest = reinterpret_cast<Cell*>(reinterpret_cast<u8*>(c) + need);
      rest->size = c->size - need;
      // The remainder takes over the cell's place in the list. It lies between the old cell and
      // its successor, so the address order holds without a new search.
      rest->prev = c->prev;
      rest->next = c->next;
      if (rest->next) rest->next->prev = rest;
      if (rest->prev)
        rest->prev->next = rest;
      else
        hd->free = rest;
      c->size = need;
    } else {
      hd->free = list_remove(hd->free, c);
    }
    hd->allocated = list_push(hd->allocated, c);
    return reinterpret_cast<u8*>(c) + kCellHeader;
  }
  return nullptr;
}

void OSFreeToHeap(OSHeapHandle heap, void* ptr) {
  HeapDesc* hd = heap_at(heap, "OSFreeToHeap");
  Cell* c = reinterpret_cast<Cell*>(static_cast<u8*>(ptr) - kCellHeader);
  bool found = false;
  // Searches the allocated list for the block before trusting its header, so a foreign or already
  // freed pointer panics instead of corrupting the lists. The cost grows with the number of live
  // blocks.
  for (Cell* a = hd->allocated; a; a = a->next) found |= (a == c);
  if (!found) OSPanic(__FILE__, __LINE__, "OSFreeToHeap: %p is not a block of heap %d", ptr, heap);
  hd->allocated = list_remove(hd->allocated, c);
  hd->free = free_insert(hd->free, c);
}

// Returns the free bytes, headers included, or -1 if the heap is invalid or inconsistent. A fresh
// heap of 192 bytes reports 192.
long OSCheckHeap(OSHeapHandle heap) {
  if (!g_heaps || heap < 0 || heap >= g_num_heaps || g_heaps[heap].size < 0) return -1;
  const HeapDesc& hd = g_heaps[heap];
  std::size_t total = 0, free_bytes = 0;
  Cell* prev = nullptr;
  for (Cell* c = hd.free; c; prev = c, c = c->next) {
    u8* p = reinterpret_cast<u8*>(c);
    if (p < hd.lo || p + c->size > hd.hi || c->prev != prev || c->size < kMinCell) return -1;
    // Free cells must rise in address with a gap between them; two that touch should have been
    // merged by free_insert.
    if (prev && reinterpret_cast<u8*>(prev) + prev->size >= p) return -1;  // unordered or unmerged
    free_bytes += c->size;
  }
  total = free_bytes;
  prev = nullptr;
  for (Cell* c = hd.allocated; c; prev = c, c = c->next) {
    u8* p = reinterpret_cast<u8*>(c);
    if (p < hd.lo || p + c->size > hd.hi || c->prev != prev) return -1;
    total += c->size;
  }
  // Free and allocated cells together must cover the heap exactly, so a lost cell or a damaged
  // size shows up here.
  if (total != static_cast<std::size_t>(hd.size)) return -1;
  return static_cast<long>(free_bytes);
}

// ---- Interrupts --------------------------------------------------------------------------

namespace {
std::recursive_mutex g_interrupt_lock;
thread_local int t_interrupt_depth;
}  // namespace

BOOL OSDisableInterrupts() {
  g_interrupt_lock.lock();
  // TRUE tells the caller that interrupts were enabled before, which is the case only for the
  // outermost call on this thread.
  return t_interrupt_depth++ == 0 ? TRUE : FALSE;
}

// Must be called on the thread that disabled interrupts, once for each such call. The nesting
// depth decides when the lock is really released; level is merely handed back.
BOOL OSRestoreInterrupts(BOOL level) {
  if (t_interrupt_depth <= 0)
    OSPanic(__FILE__, __LINE__, "OSRestoreInterrupts without OSDisableInterrupts");
  t_interrupt_depth--;
  g_interrupt_lock.unlock();
  return level;
}

// ---- Threads -----------------------------------------------------------------------------

struct OSThreadHost {
  pthread_t handle;
  bool started;
  bool done;
  void* result;
  std::mutex lock;
  std::condition_variable cv;
};

namespace {
thread_local OSThread* t_current_thread;
OSThread g_main_thread_record;

// A cancelled thread parks here for good at its next blocking or yielding OS call.
void cancellation_point() {
  // Threads without a record, such as the alarm thread, have a null pointer here and pass through.
  OSThread* self = t_current_thread;
  if (!self || !self->cancelled) return;
  for (;;) pause();
}

void* thread_trampoline(void* arg) {
  OSThread* t = static_cast<OSThread*>(arg);
  t_current_thread = t;
  void* result = t->func(t->param);
  if (t->attr & OS_THREAD_ATTR_DETACH) {
    delete t->host;  // nobody joins a detached thread
    t->host = nullptr;
    return result;
  }
  // The result is stored and announced under the lock, so a joiner that sees done also sees the
  // result.
  std::lock_guard<std::mutex> g(t->host->lock);
  t->host->result = result;
  t->host->done = true;
  t->host->cv.notify_all();
  return result;
}
}  // namespace

// Makes the calling thread the game's main thread (called by console_run_on_low_stack).
void os_adopt_main_thread() {
  // Static, because the main thread's record has no creator or joiner to own its host part.
  static OSThreadHost host;
  g_main_thread_record = OSThread{};
  g_main_thread_record.priority = 16;
  g_main_thread_record.host = &host;
  host.handle = pthread_self();
  host.started = true;
  t_current_thread = &g_main_thread_record;
}

BOOL OSCreateThread(OSThread* thread, OSThreadStartFunction func, void* param, void* stackTop,
                    u32 stackSize, s32 priority, u16 attr) {
  // Smaller numbers mean higher priority, so OS_PRIORITY_MAX is the lower bound of the range. The
  // value is stored for OSGetThreadPriority and is not passed on to the host.
  if (priority < OS_PRIORITY_MAX || priority > OS_PRIORITY_MIN) return FALSE;
  thread->func = func;
  thread->param = param;
  thread->stackTop = stackTop;
  thread->stackSize = stackSize;
  thread->priority = priority;
  thread->attr = attr;
  // The thread is created suspended: no host thread exists until OSResumeThread brings this count
  // to 0.
  thread->suspend = 1;
  thread->cancelled = 0;
  thread->host = new OSThreadHost();
  return TRUE;
}

s32 OSResumeThread(OSThread* thread) {
  s32 prev = thread->suspend;
  // Only the step from 1 to 0 on a thread not yet started creates the host thread. Further calls
  // return 0 and do nothing.
  if (prev > 0 && --thread->suspend == 0 && !thread->host->started) {
    thread->host->started = true;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The host thread gets a 1 MiB stack of its own; the stackTop and stackSize given at creation
    // are only recorded.
    pthread_attr_setstacksize(&attr, 1u << 20);
    if (pthread_create(&thread->host->handle, &attr, thread_trampoline, thread) != 0)
      OSPanic(__FILE__, __LINE__, "OSResumeThread: the host could not start a thread");
    pthread_attr_destroy(&attr);
    if (thread->attr & OS_THREAD_ATTR_DETACH) pthread_detach(thread->host->handle);
  }
  return prev;
}

void OSCancelThread(OSThread* thread) {
  // Only sets a flag. Another thread goes on running until it next sends, receives or yields,
  // while a thread that cancels itself stops right here.
  thread->cancelled = 1;
  if (thread == t_current_thread) cancellation_point();
}

OSThread* OSGetCurrentThread() { return t_current_thread; }

void OSYieldThread() {
  cancellation_point();
  sched_yield();
}

s32 OSGetThreadPriority(OSThread* thread) { return thread->priority; }

BOOL OSJoinThread(OSThread* thread, void** val) {
  // A thread that is detached, not yet resumed or already joined cannot be waited for.
  if ((thread->attr & OS_THREAD_ATTR_DETACH) || !thread->host || !thread->host->started)
    return FALSE;
  std::unique_lock<std::mutex> g(thread->host->lock);
  thread->host->cv.wait(g, [&] { return thread->host->done; });
  g.unlock();
  // done is set while the thread still holds the host's lock. The join waits until it has really
  // ended, so the lock is no longer in use when the host is deleted.
  pthread_join(thread->host->handle, nullptr);
  if (val) *val = thread->host->result;
  delete thread->host;
  thread->host = nullptr;
  return TRUE;
}

// ---- Mutexes and conditions --------------------------------------------------------------

namespace {
struct MutexImpl {
  std::mutex inner;
  std::condition_variable released;
  // Holds the address of the owner's t_thread_key, which differs between all threads alive at the
  // same time.
  const void* owner_key;  // identifies threads that have no OSThread record
  s32 count;
};

struct CondImpl {
  std::mutex inner;
  std::condition_variable cv;
  // Goes up with each signal. A waiter sleeps until it differs from the value it saw, so a
  // spurious wakeup does not count as a signal.
  u64 generation;
};

// The implementations are built in place inside the public structures, so they must fit into the
// space reserved there.
static_assert(sizeof(MutexImpl) <= sizeof(OSMutex::impl));
static_assert(sizeof(CondImpl) <= sizeof(OSCond::impl));

thread_local char t_thread_key;

MutexImpl* mutex_impl(OSMutex* m) { return std::launder(reinterpret_cast<MutexImpl*>(m->impl)); }
CondImpl* cond_impl(OSCond* c) { return std::launder(reinterpret_cast<CondImpl*>(c->impl)); }

// g must hold m->inner. The count is a parameter so that OSWaitCond can restore a nested lock to
// its former depth.
void mutex_take(MutexImpl* m, std::unique_lock<std::mutex>& g, s32 count) {
  m->released.wait(g, [&] { return m->count == 0; });
  m->owner_key = &t_thread_key;
  m->count = count;
}
}  // namespace

void OSInitMutex(OSMutex* mutex) { new (mutex->impl) MutexImpl{}; }

void OSLockMutex(OSMutex* mutex) {
  MutexImpl* m = mutex_impl(mutex);
  std::unique_lock<std::mutex> g(m->inner);
  // Locking again on the owning thread only deepens the count, and each lock needs its own unlock.
  if (m->count > 0 && m->owner_key == &t_thread_key) {
    m->count++;
    return;
  }
  mutex_take(m, g, 1);
}

BOOL OSTryLockMutex(OSMutex* mutex) {
  MutexImpl* m = mutex_impl(mutex);
  std::lock_guard<std::mutex> g(m->inner);
  // Fails only if another thread owns the mutex; the owner itself succeeds and nests.
  if (m->count > 0 && m->owner_key != &t_thread_key) return FALSE;
  m->owner_key = &t_thread_key;
  m->count++;
  return TRUE;
}

void OSUnlockMutex(OSMutex* mutex) {
  MutexImpl* m = mutex_impl(mutex);
  std::lock_guard<std::mutex> g(m->inner);
  if (m->count <= 0 || m->owner_key != &t_thread_key)
    OSPanic(__FILE__, __LINE__, "OSUnlockMutex: mutex not held by this thread");
  if (--m->count == 0) {
    m->owner_key = nullptr;
    m->released.notify_all();
  }
}

void OSInitCond(OSCond* cond) { new (cond->impl) CondImpl{}; }

void OSWaitCond(OSCond* cond, OSMutex* mutex) {
  CondImpl* c = cond_impl(cond);
  MutexImpl* m = mutex_impl(mutex);
  u64 seen;
  {
    std::lock_guard<std::mutex> g(c->inner);
    // Read while the caller still holds the mutex. A signal that arrives between releasing the
    // mutex and going to sleep changes the generation, so the wait below returns at once instead
    // of missing it.
    seen = c->generation;
  }
  s32 count;
  {
    std::lock_guard<std::mutex> g(m->inner);
    if (m->count <= 0 || m->owner_key != &t_thread_key)
      OSPanic(__FILE__, __LINE__, "OSWaitCond: mutex not held by this thread");
    // The mutex is released completely, however deeply it is nested, as the signalling thread
    // could not take it otherwise. A depth of 3 is put back as 3 after the wait.
    count = m->count;
    m->count = 0;
    m->owner_key = nullptr;
    m->released.notify_all();
  }
  {
    std::unique_lock<std::mutex> g(c->inner);
    c->cv.wait(g, [&] { return c->generation != seen; });
  }
  std::unique_lock<std::mutex> g(m->inner);
  mutex_take(m, g, count);
}

void OSSignalCond(OSCond* cond) {
  CondImpl* c = cond_impl(cond);
  std::lock_guard<std::mutex> g(c->inner);
  // Wakes all threads now waiting, not just one, so each must check its own condition again. With
  // nobody waiting, the signal has no lasting effect.
  c->generation++;
  c->cv.notify_all();
}

// ---- Message queues ----------------------------------------------------------------------

namespace {
struct QueueImpl {
  std::mutex lock;
  std::condition_variable not_full;
  std::condition_variable not_empty;
};
static_assert(sizeof(QueueImpl) <= sizeof(OSMessageQueue::impl));

QueueImpl* queue_impl(OSMessageQueue* mq) {
  return std::launder(reinterpret_cast<QueueImpl*>(mq->impl));
}
}  // namespace

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount) {
  // The caller's array is the queue's storage and must outlive it.
  mq->msgArray = msgArray;
  mq->msgCount = msgCount;
  mq->firstIndex = 0;
  mq->usedCount = 0;
  new (mq->impl) QueueImpl{};
}

BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags) {
  cancellation_point();
  QueueImpl* q = queue_impl(mq);
  std::unique_lock<std::mutex> g(q->lock);
  if (mq->usedCount >= mq->msgCount) {
    if (!(flags & OS_MESSAGE_BLOCK)) return FALSE;
    // Tested again after each wakeup, because another sender may have taken the free slot first.
    q->not_full.wait(g, [&] { return mq->usedCount < mq->msgCount; });
  }
  // The array is a ring. With 4 slots, the first message at 3 and 2 in use, the new one goes to (3
  // + 2) % 4 = 1.
  mq->msgArray[(mq->firstIndex + mq->usedCount) % mq->msgCount] = msg;
  mq->usedCount++;
  q->not_empty.notify_one();
  return TRUE;
}

BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags) {
  cancellation_point();
  QueueImpl* q = queue_impl(mq);
  std::unique_lock<std::mutex> g(q->lock);
  if (mq->usedCount == 0) {
    if (!(flags & OS_MESSAGE_BLOCK)) return FALSE;
    q->not_empty.wait(g, [&] { return mq->usedCount > 0; });
  }
  // A null msg takes the message off the queue and drops it.
  if (msg) *msg = mq->msgArray[mq->firstIndex];
  mq->firstIndex = (mq->firstIndex + 1) % mq->msgCount;
  mq->usedCount--;
  q->not_full.notify_one();
  return TRUE;
}

// ---- Alarms ------------------------------------------------------------------------------
// One host thread serves every alarm: it sleeps until the earliest armed alarm is due and runs
// its handler with interrupts disabled.

namespace {
struct AlarmService {
  std::mutex lock;
  std::condition_variable changed;
  std::condition_variable idle;  // signalled when no handler is running
  std::vector<OSAlarm*> armed;
  OSAlarm* running = nullptr;
  bool running_cancelled = false;  // the running alarm was cancelled before its handler began
  u64 next_order = 0;
  bool started = false;
};

AlarmService& alarms() {
  // Allocated and not destroyed, because the detached alarm thread may still be using it while
  // static objects are torn down at exit.
  static AlarmService* s = new AlarmService();  // lives for the whole run
  return *s;
}

thread_local bool t_on_alarm_thread;

void alarm_thread() {
  t_on_alarm_thread = true;
  AlarmService& s = alarms();
  std::unique_lock<std::mutex> g(s.lock);
  for (;;) {
    if (s.armed.empty()) {
      s.changed.wait(g);
      continue;
    }
    OSAlarm* next = s.armed.front();
    for (OSAlarm* a : s.armed)
      if (a->fire < next->fire || (a->fire == next->fire && a->order < next->order)) next = a;
    OSTime now = OSGetTime();
    if (next->fire > now) {
      // After any wakeup the loop chooses afresh, since an earlier alarm may have been armed or
      // this one cancelled meanwhile.
      s.changed.wait_until(g, time_of(next->fire));
      continue;
    }
    OSAlarmHandler handler = next->handler;
    if (next->period > 0) {
      next->fire += next->period;
      // Periods that were missed are skipped, not made up for. With a period of 10, a fire time of
      // 100 and now at 135, it moves to 110 and then by (25 / 10 + 1) * 10 to 140, staying on the
      // same grid.
      if (next->fire <= now) next->fire += ((now - next->fire) / next->period + 1) * next->period;
    } else {
      // A one-shot alarm leaves the list before its handler runs, so the handler is free to arm it
      // again.
      next->armed = 0;
      std::erase(s.armed, next);
    }
    s.running = next;
    s.running_cancelled = false;
    // The service lock is dropped before the interrupt lock is taken. OSCancelAlarm may be called
    // with interrupts disabled and takes them in the other order, so holding both here could
    // deadlock.
    g.unlock();
    BOOL level = OSDisableInterrupts();
    g.lock();
    // Asked again once the interrupt lock is held, because a cancel may have come in while this
    // thread waited for it.
    bool cancelled = s.running_cancelled;
    g.unlock();
    if (!cancelled) handler(next, nullptr);
    OSRestoreInterrupts(level);
    g.lock();
    s.running = nullptr;
    s.idle.notify_all();
  }
}

void alarm_arm(OSAlarm* alarm, OSTime fire, OSTime period, OSAlarmHandler handler) {
  AlarmService& s = alarms();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.started) {
    s.started = true;
    std::thread(alarm_thread).detach();
  }
  // An alarm that is already armed is moved rather than listed twice. Its fields are changed only
  // under the lock, as the alarm thread reads them.
  if (alarm->armed) std::erase(s.armed, alarm);
  alarm->handler = handler;
  alarm->fire = fire;
  alarm->period = period;
  alarm->order = s.next_order++;
  alarm->armed = 1;
  s.armed.push_back(alarm);
  s.changed.notify_all();
}
}  // namespace

// For a record that is not armed: it clears the armed mark but does not take the alarm off the
// service's list.
void OSCreateAlarm(OSAlarm* alarm) { *alarm = OSAlarm{}; }

void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler) {
  alarm_arm(alarm, OSGetTime() + tick, 0, handler);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
  if (period <= 0) OSPanic(__FILE__, __LINE__, "OSSetPeriodicAlarm: period must be positive");
  OSTime now = OSGetTime();
  OSTime fire = start;
  // A start that has passed moves to the next point of its grid after now. With start 100, period
  // 30 and now 170, it becomes 100 + (70 / 30 + 1) * 30 = 190.
  if (fire <= now) fire += ((now - fire) / period + 1) * period;
  alarm->start = start;
  alarm_arm(alarm, fire, period, handler);
}

void OSCancelAlarm(OSAlarm* alarm) {
  AlarmService& s = alarms();
  std::unique_lock<std::mutex> g(s.lock);
  if (alarm->armed) std::erase(s.armed, alarm);
  alarm->armed = 0;
  // On the alarm thread the running handler is the caller itself, so waiting for it to finish
  // would never end.
  if (s.running != alarm || t_on_alarm_thread) return;
  // Its handler is about to run or running. A caller that holds the interrupt lock keeps the
  // handler from starting, so marking it is enough; anyone else waits for it to finish.
  s.running_cancelled = true;
  // After the wait the handler has finished and the alarm is off the list, so a caller without the
  // interrupt lock may release what the handler uses.
  if (t_interrupt_depth == 0) s.idle.wait(g, [&] { return s.running != alarm; });
}

// ---- Report and panic --------------------------------------------------------------------

namespace {
std::atomic<bool> g_report_on{true};
std::atomic<bool> g_notes_on{true};

void report(const char* fmt, va_list ap) {
  if (g_report_on) std::vfprintf(stderr, fmt, ap);
}
}  // namespace

void os_host_set_report(BOOL on) { g_report_on = on != FALSE; }
void os_host_set_notes(BOOL on) { g_notes_on = on != FALSE; }

void OSReport(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  report(fmt, ap);
  va_end(ap);
}

// Needs both switches on: its own here and the general one inside report.
void os_host_note(const char* fmt, ...) {
  if (!g_notes_on) return;
  va_list ap;
  va_start(ap, fmt);
  report(fmt, ap);
  va_end(ap);
}

BOOL os_host_notes_on() { return g_notes_on ? TRUE : FALSE; }

void OSPanic(const char* file, int line, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // Written straight to stderr, so a panic is shown even when reports are switched off.
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, " in \"%s\" on line %d.\n", file, line);
  os_host_exit_now(1);
}

void os_host_exit_now(int status) {
  // _Exit runs no destructors or exit handlers and need not flush open files, so they are flushed
  // first.
  std::fflush(nullptr);
  std::_Exit(status);
}

void os_host_abort() {
  std::fflush(nullptr);
  std::abort();
}

// ---- Console settings --------------------------------------------------------------------

namespace {
std::atomic<BOOL> g_reset_button;
// The progressive-scan setting; -1 until read from the settings file.
std::atomic<s32> g_progressive_mode{-1};

// The console's kept settings: "progressive = 0|1" in a file of the save directory (only in
// memory when there is none, as in tests).
std::string settings_path() {
  const char* dir = host_options().save_dir;
  return dir ? std::string(dir) + "/console-settings" : std::string();
}
}  // namespace

void os_set_reset_button(BOOL down) { g_reset_button = down; }
BOOL OSGetResetButtonState() { return g_reset_button; }
u32 OSGetResetCode() { return host_options().reset_code; }
u8 OSGetLanguage() { return host_options().language; }

u32 OSGetProgressiveMode() {
  // The file is read on the first call only. Without a directory, a file or a readable line the
  // setting is off, and a stored number other than 1 also counts as off.
  if (g_progressive_mode < 0) {
    s32 on = 0;
    const std::string path = settings_path();
    if (std::FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "r")) {
      int v;
      if (std::fscanf(f, " progressive = %d", &v) == 1) on = v == 1;
      std::fclose(f);
    }
    g_progressive_mode = on;
  }
  return u32(g_progressive_mode.load());
}

void OSSetProgressiveMode(u32 on) {
  // The value in memory changes first, so the setting holds for this run even if it cannot be
  // saved.
  g_progressive_mode = on ? 1 : 0;
  const std::string path = settings_path();
  if (path.empty()) return;
  // Written whole and renamed over the old file, so an interrupted write loses nothing.
  std::error_code ec;
  std::filesystem::create_directories(host_options().save_dir, ec);
  const std::string tmp = path + ".new";
  std::FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return;
  const bool ok = std::fprintf(f, "progressive = %d\n", on ? 1 : 0) > 0;
  // Buffered text may fail to reach the disc only at closing, so both results must be good before
  // the old file is replaced; otherwise the new one is removed.
  if (std::fclose(f) == 0 && ok)
    std::rename(tmp.c_str(), path.c_str());
  else
    std::remove(tmp.c_str());
}
