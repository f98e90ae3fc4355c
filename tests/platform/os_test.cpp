// The operating-system layer: message queues, interrupts, mutexes, threads, alarms, OS heaps,
// panic.

#include <gtest/gtest.h>

#include "platform/console_memory.h"
#include "platform/os.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageQueue, FullAndEmptyWithoutBlocking) {
  OSMessage slots[2];
  OSMessageQueue mq;
  OSInitMessageQueue(&mq, slots, 2);
  OSMessage got = nullptr;
  EXPECT_FALSE(OSReceiveMessage(&mq, &got, OS_MESSAGE_NOBLOCK));
  int a, b, c;
  EXPECT_TRUE(OSSendMessage(&mq, &a, OS_MESSAGE_NOBLOCK));
  EXPECT_TRUE(OSSendMessage(&mq, &b, OS_MESSAGE_NOBLOCK));
  EXPECT_FALSE(OSSendMessage(&mq, &c, OS_MESSAGE_NOBLOCK));
  EXPECT_TRUE(OSReceiveMessage(&mq, &got, OS_MESSAGE_NOBLOCK));
  EXPECT_EQ(got, &a);
  EXPECT_TRUE(OSSendMessage(&mq, &c, OS_MESSAGE_NOBLOCK));  // wraps around the array
  EXPECT_TRUE(OSReceiveMessage(&mq, &got, OS_MESSAGE_NOBLOCK));
  EXPECT_EQ(got, &b);
  EXPECT_TRUE(OSReceiveMessage(&mq, &got, OS_MESSAGE_NOBLOCK));
  EXPECT_EQ(got, &c);
  EXPECT_FALSE(OSReceiveMessage(&mq, &got, OS_MESSAGE_NOBLOCK));
}

struct HandOver {
  OSMessageQueue mq;
  OSMessage slots[1];
  std::vector<std::uintptr_t> received;
};

void* consumer(void* p) {
  HandOver* h = static_cast<HandOver*>(p);
  for (;;) {
    OSMessage m;
    OSReceiveMessage(&h->mq, &m, OS_MESSAGE_BLOCK);
    if (!m) return nullptr;
    h->received.push_back(reinterpret_cast<std::uintptr_t>(m));
  }
}

TEST(MessageQueue, BlockingHandOverBetweenThreadsKeepsOrder) {
  HandOver h;
  OSInitMessageQueue(&h.mq, h.slots, 1);  // one slot: every send past the first blocks
  OSThread t;
  ASSERT_TRUE(OSCreateThread(&t, consumer, &h, nullptr, 0, 10, 0));
  EXPECT_EQ(OSResumeThread(&t), 1);
  for (std::uintptr_t i = 1; i <= 200; i++)
    ASSERT_TRUE(OSSendMessage(&h.mq, reinterpret_cast<OSMessage>(i), OS_MESSAGE_BLOCK));
  OSSendMessage(&h.mq, nullptr, OS_MESSAGE_BLOCK);
  ASSERT_TRUE(OSJoinThread(&t, nullptr));
  ASSERT_EQ(h.received.size(), 200u);
  for (std::uintptr_t i = 0; i < 200; i++) EXPECT_EQ(h.received[i], i + 1);
}

TEST(Interrupts, RecursionHoldsOtherThreadsOut) {
  BOOL outer = OSDisableInterrupts();
  BOOL inner = OSDisableInterrupts();
  EXPECT_TRUE(outer);
  EXPECT_FALSE(inner);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    BOOL l = OSDisableInterrupts();
    entered = true;
    OSRestoreInterrupts(l);
  });
  OSRestoreInterrupts(inner);
  for (int i = 0; i < 1000; i++) std::this_thread::yield();
  EXPECT_FALSE(entered);  // still held once
  OSRestoreInterrupts(outer);
  other.join();
  EXPECT_TRUE(entered);
}

struct CondState {
  OSMutex mutex;
  OSCond cond;
  int ready = 0;
  int seen = 0;
};

void* waiter(void* p) {
  CondState* s = static_cast<CondState*>(p);
  OSLockMutex(&s->mutex);
  OSLockMutex(&s->mutex);  // held twice: the wait must release it wholly
  while (!s->ready) OSWaitCond(&s->cond, &s->mutex);
  s->seen = s->ready;
  OSUnlockMutex(&s->mutex);
  OSUnlockMutex(&s->mutex);
  return nullptr;
}

TEST(Mutex, RecursiveLockAndConditionWait) {
  CondState s;
  OSInitMutex(&s.mutex);
  OSInitCond(&s.cond);
  OSThread t;
  OSCreateThread(&t, waiter, &s, nullptr, 0, 12, 0);
  OSResumeThread(&t);
  // Whether the waiter is still starting or already asleep in OSWaitCond, the mutex is free
  // for this thread when it is not inside its critical section.
  OSLockMutex(&s.mutex);
  s.ready = 7;
  OSSignalCond(&s.cond);
  OSUnlockMutex(&s.mutex);
  OSJoinThread(&t, nullptr);
  EXPECT_EQ(s.seen, 7);
  EXPECT_TRUE(OSTryLockMutex(&s.mutex));
  EXPECT_TRUE(OSTryLockMutex(&s.mutex));
  OSUnlockMutex(&s.mutex);
  OSUnlockMutex(&s.mutex);
}

struct AlarmLog {
  OSMessageQueue done;
  OSMessage slots[16];
  std::vector<int> order;
};
AlarmLog g_alarm_log;
OSAlarm g_alarms[3];

void record_alarm(OSAlarm* a, OSContext*) {
  int index = static_cast<int>(a - g_alarms);
  g_alarm_log.order.push_back(index);
  OSSendMessage(&g_alarm_log.done, nullptr, OS_MESSAGE_NOBLOCK);
}

TEST(Alarm, OneShotAlarmsFireInTimeOrder) {
  OSInitMessageQueue(&g_alarm_log.done, g_alarm_log.slots, 16);
  g_alarm_log.order.clear();
  const OSTime ms = OSMillisecondsToTicks(1);
  for (OSAlarm& a : g_alarms) OSCreateAlarm(&a);
  BOOL level = OSDisableInterrupts();  // arm all three before any can fire
  OSSetAlarm(&g_alarms[0], 30 * ms, record_alarm);
  OSSetAlarm(&g_alarms[1], 10 * ms, record_alarm);
  OSSetAlarm(&g_alarms[2], 20 * ms, record_alarm);
  // Each delay counts from its own call, so a host thread stalled between the calls can reorder
  // the due times: the expected order is the due times' order, which is {1, 2, 0} unless stalled.
  std::vector<int> by_due{0, 1, 2};
  std::sort(by_due.begin(), by_due.end(),
            [](int a, int b) { return g_alarms[a].fire < g_alarms[b].fire; });
  OSRestoreInterrupts(level);
  for (int i = 0; i < 3; i++) OSReceiveMessage(&g_alarm_log.done, nullptr, OS_MESSAGE_BLOCK);
  EXPECT_EQ(g_alarm_log.order, by_due);
}

std::atomic<int> g_periodic_count;
OSAlarm g_periodic;
OSMessageQueue g_periodic_q;
OSMessage g_periodic_slots[8];

void periodic_handler(OSAlarm*, OSContext*) {
  if (++g_periodic_count == 5) OSSendMessage(&g_periodic_q, nullptr, OS_MESSAGE_NOBLOCK);
}

TEST(Alarm, PeriodicAlarmRepeatsUntilCancelled) {
  OSInitMessageQueue(&g_periodic_q, g_periodic_slots, 8);
  OSCreateAlarm(&g_periodic);
  OSSetPeriodicAlarm(&g_periodic, 0, OSMillisecondsToTicks(1), periodic_handler);
  OSReceiveMessage(&g_periodic_q, nullptr, OS_MESSAGE_BLOCK);
  OSCancelAlarm(&g_periodic);
  int after_cancel = g_periodic_count;
  EXPECT_GE(after_cancel, 5);
  OSAlarm probe;  // a later one-shot alarm proves the service went on without the periodic one
  OSCreateAlarm(&probe);
  OSSetAlarm(&probe, OSMillisecondsToTicks(5), [](OSAlarm*, OSContext*) {
    OSSendMessage(&g_periodic_q, nullptr, OS_MESSAGE_NOBLOCK);
  });
  OSReceiveMessage(&g_periodic_q, nullptr, OS_MESSAGE_BLOCK);
  EXPECT_EQ(g_periodic_count, after_cancel);
}

TEST(TimeBase, ConversionsAndMonotonicTime) {
  EXPECT_EQ(OSMillisecondsToTicks(16), 16 * (OS_TIMER_CLOCK / 1000));
  EXPECT_EQ(OSTicksToMilliseconds(OSSecondsToTicks(3)), 3000);
  EXPECT_EQ(OSTicksToMicroseconds(OSMicrosecondsToTicks(1000)), 1000);
  OSTime a = OSGetTime();
  OSTime b = OSGetTime();
  EXPECT_LE(a, b);
}

TEST(OSHeap, AllocFreeAndCheck) {
  alignas(32) static unsigned char area[64 * 1024];
  void* lo = OSInitAlloc(area, area + sizeof area, 2);
  ASSERT_GE(static_cast<unsigned char*>(lo), area);
  OSHeapHandle h = OSCreateHeap(lo, area + sizeof area);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(OSSetCurrentHeap(h), -1);
  long free0 = OSCheckHeap(h);
  ASSERT_GT(free0, 0);
  void* a = OSAllocFromHeap(h, 100);
  void* b = OSAllocFromHeap(h, 1000);
  void* c = OSAllocFromHeap(h, 10);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 32, 0u);
  EXPECT_LT(OSCheckHeap(h), free0);
  EXPECT_EQ(OSAllocFromHeap(h, u32(free0)), nullptr);  // more than the heap holds
  // Freed in an order that needs merging on both sides.
  OSFreeToHeap(h, a);
  OSFreeToHeap(h, c);
  OSFreeToHeap(h, b);
  EXPECT_EQ(OSCheckHeap(h), free0);
  void* whole = OSAllocFromHeap(h, u32(free0 - 32));
  EXPECT_NE(whole, nullptr);
  EXPECT_EQ(OSCheckHeap(h), 0);
}

// The report reaches standard error while reports are on; a developer's note only while notes
// are on too (a run with --verbose).
TEST(Report, NotesGoOutOnlyWhileNotesAreOn) {
  const struct {
    bool report, notes;
    const char* out;
  } cases[] = {
      {true, true, "report 1\nnote 2\n"},
      {true, false, "report 1\n"},
      {false, true, ""},
  };
  for (const auto& c : cases) {
    os_host_set_report(c.report ? TRUE : FALSE);
    os_host_set_notes(c.notes ? TRUE : FALSE);
    EXPECT_EQ(os_host_notes_on(), c.notes ? TRUE : FALSE);
    testing::internal::CaptureStderr();
    OSReport("report %d\n", 1);
    os_host_note("note %d\n", 2);
    const std::string out = testing::internal::GetCapturedStderr();
    os_host_set_report(TRUE);
    os_host_set_notes(TRUE);
    EXPECT_EQ(out, c.out) << c.report << c.notes;
  }
}

TEST(PanicDeathTest, PrintsTheMessageAndEndsWithStatus1) {
  EXPECT_EXIT(OSPanic("game.cpp", 12, "Assertion failure: %s", "MEM_ALWAYS_FAIL"),
              testing::ExitedWithCode(1),
              "Assertion failure: MEM_ALWAYS_FAIL in \"game.cpp\" on line 12");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output sent to a file (or a pipe) is buffered by the C library: whatever was printed
// before a fatal stop must still reach it.
TEST(PanicDeathTest, OutputPrintedBeforeAFatalStopReachesItsFile) {
  const struct {
    const char* what;
    void (*stop)();
  } cases[] = {
      {"panic", [] { OSPanic("game.cpp", 1, "stopped"); }},
      {"exit now", [] { os_host_exit_now(3); }},
      {"abort", [] { os_host_abort(); }},
      {"address above 4 GB",
       [] { console_address_too_high(reinterpret_cast<const void*>(0x123456789ull)); }},
  };
  for (const auto& c : cases) {
    const std::string path = testing::TempDir() + "fatal_output_" + std::to_string(&c - cases);
    std::remove(path.c_str());
    EXPECT_DEATH(
        {
          if (!std::freopen(path.c_str(), "w", stdout)) std::_Exit(7);
          std::printf("printed before the end\n");
          c.stop();
        },
        "")
        << c.what;
    EXPECT_EQ(read_file(path), "printed before the end\n") << c.what;
    std::remove(path.c_str());
  }
}

}  // namespace
