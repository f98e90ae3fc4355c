// critsec.cpp -- critical sections with nesting places, waiting threads, dependencies and the
// interlock report; waits poll with thread yields so that they can be reported.

#include "audio/hsl/critsec_local.h"

#include <atomic>
#include <cstdint>

#include "audio/hsl/debug_local.h"

namespace {

// Lets a thread take a section again while it holds it, and keeps the records that the reports
// print. Entering first notes the request against the sections the thread already holds, which may
// report an interlock, then polls the OS mutex and writes owner, count and place only once it is
// locked. Leaving the last level clears the owner and then unlocks. A section must be made before
// it is entered, because making it sets up its mutex and links it into the global list.
struct Registry {
  CriticalSection* list;
  OSMutex mutex;  // guards the list and every section's waiting and dependency slots
  bool ready;
};
Registry g_cs;

// Made by the first section, before any other thread can reach the sections.
OSMutex* registry_mutex() {
  if (!g_cs.ready) {
    OSInitMutex(&g_cs.mutex);
    g_cs.ready = true;
  }
  return &g_cs.mutex;
}

struct RegistryLock {
  RegistryLock() { OSLockMutex(registry_mutex()); }
  ~RegistryLock() { OSUnlockMutex(&g_cs.mutex); }
};

// Reports print a section by the low 32 bits of its address.
u32 print_word(const void* p) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(p)); }

constexpr int kStuckReportEvery = 1000;
constexpr int kStuckWaitTries = 2000;

void assertion_failed(const char* what, const char* file, int line) {
  hslDebugPrintf("ASSERTION FAILED (%s): %s:%d\n", what, file, line);
  HSL_INVARIANT_BROKEN(what);
}

void report_stuck(CriticalSection* cs, u32 self, const char* file, int line) {
  hslDebugPrintf("Stuck in semaphore %08x - THREAD: %08x Waits on %08x\n", print_word(cs), self,
                 cs->threadId.load());
  DebugDump_CriticalCodeSection(cs, file, line);
}

// The caller must hold the registry lock until it has filled the slot, or two waiting threads
// could pick the same one. Gives -1 when all are taken; the thread then waits unlisted.
int free_slot(std::atomic<u32>* slots) {
  for (int i = 0; i < HSL_CS_MAX_WAITING; i++)
    if (slots[i].load() == 0) return i;
  return -1;
}

}  // namespace

u32 CS_GetCurrentThreadId() {
  static std::atomic<u32> next{1};
  // Runs once per thread, at its first call; the counter starts at 1 because 0 marks a free
  // section.
  thread_local const u32 id = next.fetch_add(1);
  return id;
}

BOOL InitCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line) {
  RegistryLock lock;
  OSInitMutex(&cs->mutex);
  cs->reentry_count = 0;
  cs->threadId = 0;
  cs->file = file;
  cs->line = line;
  for (auto& l : cs->levels) l = {nullptr, 0};
  for (auto& w : cs->waiting) w = 0;
  for (auto& d : cs->dependencies) d = nullptr;
  cs->next = g_cs.list;
  g_cs.list = cs;
  return TRUE;
}

void UnInitCriticalSection(CriticalSection* cs) {
  RegistryLock lock;
  for (CriticalSection** p = &g_cs.list; *p; p = &(*p)->next)
    if (*p == cs) {
      *p = cs->next;
      break;
    }
  // Other sections may still name this one as a dependency, and the interlock search follows those
  // pointers, so they are cleared here.
  for (CriticalSection* s = g_cs.list; s; s = s->next)
    for (auto& d : s->dependencies)
      if (d == cs) d = nullptr;
}

BOOL AddRequestingCS_ByThread(CriticalSection* cs, u32 thread) {
  RegistryLock lock;
  bool added = false;
  for (CriticalSection* s = g_cs.list; s; s = s->next) {
    if (s == cs || s->threadId.load() != thread) continue;
    int slot = -1;
    bool known = false;
    for (int i = 0; i < HSL_CS_MAX_DEPENDENCIES; i++) {
      if (s->dependencies[i] == cs) known = true;
      if (!s->dependencies[i] && slot < 0) slot = i;
    }
    if (!known && slot >= 0) {
      s->dependencies[slot] = cs;
      added = true;
    }
  }
  // A pair already known, or full slots, ends here, so an interlock is looked for only after a new
  // dependency was recorded.
  if (!added) return FALSE;
  // Example: a thread holding B once asked for A, so B lists A. Now a thread holding A asks for B:
  // A gains B, the search goes through B's list to A, finds B there and reports the pair.
  for (CriticalSection* d : cs->dependencies) {
    if (!d) continue;
    for (CriticalSection* back : d->dependencies)
      if (back == cs) {
        hslDebugPrintf("HSL CRITICAL SECTION INTERLOCK POSSIBLE: 0x%08x <--> 0x%08x\n",
                       print_word(cs), print_word(d));
        DebugDump_CriticalCodeSection(cs, __FILE__, __LINE__);
        return TRUE;
      }
  }
  return FALSE;
}

void EnterCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line) {
  if (!cs) {
    assertion_failed("NULL != cs", file, line);
    return;
  }
  const u32 self = CS_GetCurrentThreadId();
  // Only the calling thread ever stores its own id here, so the test needs no lock: on a match the
  // caller owns the section and no other thread changes its count.
  if (cs->threadId.load() == self) {
    const s32 level = cs->reentry_count.load();
    if (level < HSL_CS_MAX_LEVELS) cs->levels[level] = {file, line};
    cs->reentry_count = level + 1;
    return;
  }
  // Comes before the wait, so that a possible interlock is reported even if this thread then never
  // gets the mutex.
  AddRequestingCS_ByThread(cs, self);

  bool locked = false;
  // Polls without being listed as waiting until an owner appears. The mutex can be locked while no
  // owner shows, because the id is written after locking and cleared before unlocking.
  for (int tries = 1; !locked && cs->threadId.load() == 0; tries++) {
    locked = OSTryLockMutex(&cs->mutex);
    if (locked) break;
    OSYieldThread();
    if (tries % kStuckReportEvery == 0) report_stuck(cs, self, file, line);
  }
  if (!locked) {
    int slot;
    {
      RegistryLock lock;
      slot = free_slot(cs->waiting);
      if (slot >= 0) cs->waiting[slot] = self;
    }
    hslDebugPrintf("Wait on semaphore %08x - THREAD: %08x Waits on %08x\n", print_word(cs), self,
                   cs->threadId.load());
    // Reports once, at try 2000, and then keeps polling without limit.
    for (int tries = 1; !(locked = OSTryLockMutex(&cs->mutex)); tries++) {
      OSYieldThread();
      if (tries == kStuckWaitTries) report_stuck(cs, self, file, line);
    }
    hslDebugPrintf("Acquired semaphore %08x - THREAD: %08x \n", print_word(cs), self);
    if (slot >= 0) {
      RegistryLock lock;
      cs->waiting[slot] = 0;
    }
  }
  if (cs->threadId.load() != 0) hslDebugPrintf("ERROR: EnterCriticalSection THID NOT CLEARED\n");
  if (cs->reentry_count.load() != 0)
    hslDebugPrintf("ERROR: EnterCriticalSection COUNT NOT CLEARED\n");
  cs->threadId = self;
  cs->reentry_count = 1;
  cs->levels[0] = {file, line};
}

void LeaveCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line) {
  if (!cs) {
    assertion_failed("NULL != cs", file, line);
    return;
  }
  if (CS_GetCurrentThreadId() != cs->threadId.load()) {
    assertion_failed("CS_GetCurrentThreadId() == cs->threadId", file, line);
    return;
  }
  if (cs->reentry_count.load() <= 0) {
    assertion_failed("cs->reentry_count > 0", file, line);
    return;
  }
  if (--cs->reentry_count == 0) {
    // Must come before the unlock: afterwards another thread may already have stored its own id,
    // which this line would wipe.
    cs->threadId = 0;
    OSUnlockMutex(&cs->mutex);
  }
}

void DebugDump_CriticalCodeSection(CriticalSection* cs, const char* file, int line) {
  hslDebugPrintf("HSL DEBUG CRIT SEC: CONTEXT 0x%08x- %s:%d\n", print_word(cs), file ? file : "",
                 line);
  // The section passed in appears only in the heading; the loop prints the whole list, newest
  // first, and the lock keeps sections from being unlinked meanwhile.
  RegistryLock lock;
  for (CriticalSection* s = g_cs.list; s; s = s->next) {
    const s32 count = s->reentry_count.load();
    hslDebugPrintf("  - CS: 0x%08x created %s:%d\n    Owner: 0x%08x Locks: %d\n", print_word(s),
                   s->file ? s->file : "", s->line, s->threadId.load(), count);
    for (int i = 0; i < count && i < HSL_CS_MAX_LEVELS; i++)
      hslDebugPrintf("       Locks:  %s : %d\n", s->levels[i].file ? s->levels[i].file : "",
                     s->levels[i].line);
    hslDebugPrintf("    WAITING:\n");
    for (auto& w : s->waiting)
      if (w.load()) hslDebugPrintf("       Waits:  0x%08x\n", w.load());
    hslDebugPrintf("    DEPENDENCIES:\n");
    for (CriticalSection* d : s->dependencies)
      if (d) hslDebugPrintf("       CS:  0x%08x\n", print_word(d));
  }
}
