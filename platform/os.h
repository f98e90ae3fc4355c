// os.h -- the console operating-system calls on this host: arena and OS heaps, interrupts,
// mutexes, conditions, threads, message queues, alarms, the time base, report and panic, the
// reset path and the console settings.
#pragma once

#include "platform/types.h"

// ---- Time base ---------------------------------------------------------------------------
typedef s64 OSTime;
typedef u32 OSTick;

constexpr u32 OS_BUS_CLOCK = 162000000u;
constexpr u32 OS_TIMER_CLOCK = OS_BUS_CLOCK / 4;  // time-base ticks per second

// Ticks of the time base since the program started (monotonic).
OSTime OSGetTime();
// The low 32 bits of the time base.
OSTick OSGetTick();

constexpr OSTime OSSecondsToTicks(s64 s) { return s * OS_TIMER_CLOCK; }
constexpr OSTime OSMillisecondsToTicks(s64 ms) { return ms * (OS_TIMER_CLOCK / 1000); }
constexpr OSTime OSMicrosecondsToTicks(s64 us) { return us * (OS_TIMER_CLOCK / 125000) / 8; }
constexpr s64 OSTicksToMilliseconds(OSTime t) { return t / (OS_TIMER_CLOCK / 1000); }
constexpr s64 OSTicksToMicroseconds(OSTime t) { return t * 8 / (OS_TIMER_CLOCK / 125000); }

// ---- Arena and OS heaps ------------------------------------------------------------------
// The arena is the free part of main memory; it starts as the whole console arena.
void* OSGetArenaLo();
void* OSGetArenaHi();
void OSSetArenaLo(void* lo);
void OSSetArenaHi(void* hi);

typedef int OSHeapHandle;

// Sets up the OS allocator over [arenaStart, arenaEnd) with room for maxHeaps heaps; returns
// the new arena start past the allocator's own table (32-byte aligned).
void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps);
// Makes a heap over [start, end) (trimmed to 32-byte bounds); -1 when no heap slot is free or
// the range is too small.
OSHeapHandle OSCreateHeap(void* start, void* end);
void OSDestroyHeap(OSHeapHandle heap);
// Makes heap the current heap; returns the previous one.
OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap);
// A 32-byte aligned block of at least size bytes, or null when the heap has no room.
void* OSAllocFromHeap(OSHeapHandle heap, u32 size);
// Returns a block taken by OSAllocFromHeap to its heap.
void OSFreeToHeap(OSHeapHandle heap, void* ptr);
// Checks the heap's lists; returns the bytes free in it, or -1 when the heap is damaged.
long OSCheckHeap(OSHeapHandle heap);

// ---- Interrupts --------------------------------------------------------------------------
// "Interrupts disabled" is one global recursive lock, shared with the host's interrupt-like
// contexts (alarms, drive callbacks, audio). Calls pair up: each disable is undone by one
// restore. The result is TRUE when the calling thread did not already hold the lock.
BOOL OSDisableInterrupts();
BOOL OSRestoreInterrupts(BOOL level);

// ---- Mutexes and conditions --------------------------------------------------------------
// Recursive for the owning thread. Initialise with OSInitMutex before use.
struct OSMutex {
  alignas(16) unsigned char impl[112];
};
struct OSCond {
  alignas(16) unsigned char impl[112];
};

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
BOOL OSTryLockMutex(OSMutex* mutex);
void OSInitCond(OSCond* cond);
// Releases mutex wholly (whatever its lock count), waits for a signal, and takes it back with
// the same count.
void OSWaitCond(OSCond* cond, OSMutex* mutex);
// Wakes every thread waiting on cond.
void OSSignalCond(OSCond* cond);

// ---- Threads -----------------------------------------------------------------------------
typedef void* (*OSThreadStartFunction)(void* param);

constexpr s32 OS_PRIORITY_MAX = 0;   // most urgent
constexpr s32 OS_PRIORITY_MIN = 31;  // least urgent
constexpr u16 OS_THREAD_ATTR_DETACH = 1;

struct OSThreadHost;
// A thread record. The console's priority is kept as data: host threads are scheduled by the
// host, and game code never relies on priorities between threads for correctness.
struct OSThread {
  OSThreadStartFunction func;
  void* param;
  void* stackTop;
  u32 stackSize;
  s32 priority;
  u16 attr;
  s32 suspend;  // > 0 while suspended; threads are created suspended
  volatile s32 cancelled;
  OSThreadHost* host;  // the host thread behind the record
};

// Makes a suspended thread. The host thread uses a stack of its own (the console stacks are
// too small for host frames); stackTop and stackSize are kept in the record.
BOOL OSCreateThread(OSThread* thread, OSThreadStartFunction func, void* param, void* stackTop,
                    u32 stackSize, s32 priority, u16 attr);
// Lowers the suspend count; the thread starts running when it reaches 0. Returns the previous
// count.
s32 OSResumeThread(OSThread* thread);
// Stops a thread: the calling thread ends at once; another thread stops for good at its next
// OS call that may block or yield.
void OSCancelThread(OSThread* thread);
// The record of the calling thread (the main thread's record for the game's main thread).
OSThread* OSGetCurrentThread();
void OSYieldThread();
s32 OSGetThreadPriority(OSThread* thread);
// Waits for a non-detached thread to end; stores its result in *val when val is not null.
BOOL OSJoinThread(OSThread* thread, void** val);

// ---- Message queues ----------------------------------------------------------------------
typedef void* OSMessage;

constexpr s32 OS_MESSAGE_NOBLOCK = 0;
constexpr s32 OS_MESSAGE_BLOCK = 1;

struct OSMessageQueue {
  OSMessage* msgArray;
  s32 msgCount;
  s32 firstIndex;
  s32 usedCount;
  alignas(16) unsigned char impl[144];  // lock and the two wait conditions
};

void OSInitMessageQueue(OSMessageQueue* mq, OSMessage* msgArray, s32 msgCount);
// Appends msg. When the queue is full: with OS_MESSAGE_BLOCK waits for room, otherwise
// returns FALSE.
BOOL OSSendMessage(OSMessageQueue* mq, OSMessage msg, s32 flags);
// Takes the oldest message into *msg (when msg is not null). When the queue is empty: with
// OS_MESSAGE_BLOCK waits for one, otherwise returns FALSE.
BOOL OSReceiveMessage(OSMessageQueue* mq, OSMessage* msg, s32 flags);

// ---- Alarms ------------------------------------------------------------------------------
struct OSContext;
struct OSAlarm;
typedef void (*OSAlarmHandler)(OSAlarm* alarm, OSContext* context);

struct OSAlarm {
  OSAlarmHandler handler;
  OSTime fire;    // time base of the next firing
  OSTime period;  // 0 for a one-shot alarm
  OSTime start;
  u64 order;  // set order, breaking ties between alarms due at the same time
  s32 armed;
};

void OSCreateAlarm(OSAlarm* alarm);
// One-shot: handler runs once, tick time-base ticks from now.
void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler);
// Periodic: handler runs at start + k * period for every k that lies in the future (start 0
// means now). Handlers run one at a time on the alarm thread with interrupts disabled.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Disarms the alarm; once it returns, its handler is not running and will not run.
void OSCancelAlarm(OSAlarm* alarm);

// ---- Report and panic --------------------------------------------------------------------
// The debug report: formatted text to standard error, while reports are on (the default). The
// program's messages to the player go here: a file of the disc that cannot be used, what the
// game goes on without.
void OSReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Host: turns the debug report off or on again; benchmarks keep their output to their figures.
void os_host_set_report(BOOL on);
// Host: a note for the developer (start-up figures, the libraries' set-up, the audio device
// taken): to the debug report while notes are on. The program turns them on with --verbose
// only; tests and tools keep them on.
void os_host_note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void os_host_set_notes(BOOL on);
BOOL os_host_notes_on();
// Prints the message with where it was raised and ends the program with status 1.
[[noreturn]] void OSPanic(const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
#define OSHalt(msg) OSPanic(__FILE__, __LINE__, "%s", msg)
// Host: end the program at once, with the status or with abort() (for a core dump and the
// sanitizers' report), no exit handler or destructor running. Every C stream is flushed first,
// so what was printed before reaches its file or pipe, where the C library buffers it.
[[noreturn]] void os_host_exit_now(int status);
[[noreturn]] void os_host_abort();

// ---- Data cache (coherent on the host: nothing to do) ------------------------------------
inline void DCInvalidateRange(void*, u32) {}
inline void DCFlushRange(void*, u32) {}
inline void DCStoreRange(void*, u32) {}

// ---- Reset and console settings ----------------------------------------------------------
constexpr int OS_RESET_RESTART = 0;
constexpr int OS_RESET_HOTRESET = 1;
constexpr int OS_RESET_SHUTDOWN = 2;

// Restarts the program (re-executes it with the reset code as an argument); OS_RESET_SHUTDOWN
// ends it with status 0.
[[noreturn]] void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu);
// The reset code the program was restarted with; 0 after a cold start.
u32 OSGetResetCode();
// TRUE while the reset button (a key on this host) is held.
BOOL OSGetResetButtonState();

constexpr u8 OS_LANG_ENGLISH = 0;
constexpr u8 OS_LANG_GERMAN = 1;
constexpr u8 OS_LANG_FRENCH = 2;
constexpr u8 OS_LANG_SPANISH = 3;
constexpr u8 OS_LANG_ITALIAN = 4;
constexpr u8 OS_LANG_DUTCH = 5;

// The console's language setting.
u8 OSGetLanguage();
// The console's progressive-scan setting (0 or 1), kept in the save directory across runs.
u32 OSGetProgressiveMode();
void OSSetProgressiveMode(u32 on);
