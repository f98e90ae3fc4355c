// critsec_local.h -- the sound library's critical sections: re-entrant locks over an OS mutex
// that remember where they were made and entered, who waits for them and which sections were
// asked for while they were held, and report a lock-order cycle between two sections.
#pragma once

#include <atomic>

#include "platform/os.h"
#include "platform/types.h"

constexpr int HSL_CS_MAX_LEVELS = 10;
constexpr int HSL_CS_MAX_WAITING = 10;
constexpr int HSL_CS_MAX_DEPENDENCIES = 10;

struct CriticalSection {
  std::atomic<s32> reentry_count;  // 0 when free
  std::atomic<u32> threadId;       // owner, 0 when free
  OSMutex mutex;
  CriticalSection* next;  // the list of every section
  const char* file;       // where it was made
  int line;
  struct Place {
    const char* file;
    int line;
  } levels[HSL_CS_MAX_LEVELS];                   // where each of the first nesting levels entered
  std::atomic<u32> waiting[HSL_CS_MAX_WAITING];  // threads waiting for it, 0 = empty
  // Sections asked for by this one's owner while it held this one, 0 = empty.
  CriticalSection* dependencies[HSL_CS_MAX_DEPENDENCIES];
};

// The calling thread's id in the sections' records: small, never 0, fixed for the thread.
u32 CS_GetCurrentThreadId();

// Makes the section free, records where it was made and puts it on the list. Returns 1.
BOOL InitCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line);
// Takes the section for the calling thread, waiting (with reports) while another thread holds
// it; a thread that holds it already counts one more level. A null section is an assertion.
void EnterCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line);
// Gives one level back; the caller must own the section (an assertion otherwise).
void LeaveCriticalCodeSection_DEBUG(CriticalSection* cs, const char* file, int line);
// Takes the section off the list of sections.
void UnInitCriticalSection(CriticalSection* cs);
// Records that thread asks for cs: every other section that thread holds gets cs among its
// dependencies. Returns 1, after the interlock report and a dump, when one of cs's own
// dependencies already depends on cs (the two are taken in both orders).
BOOL AddRequestingCS_ByThread(CriticalSection* cs, u32 thread);
// Prints every section with its owner, levels, waiting threads and dependencies.
void DebugDump_CriticalCodeSection(CriticalSection* cs, const char* file, int line);

#define InitCriticalCodeSection(cs) InitCriticalCodeSection_DEBUG((cs), __FILE__, __LINE__)
#define EnterCriticalCodeSection(cs) EnterCriticalCodeSection_DEBUG((cs), __FILE__, __LINE__)
#define LeaveCriticalCodeSection(cs) LeaveCriticalCodeSection_DEBUG((cs), __FILE__, __LINE__)
