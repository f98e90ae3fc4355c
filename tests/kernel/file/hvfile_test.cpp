// hvfile_test.cpp -- the file library through the whole stack on a temporary disc: open, read
// (aligned, unaligned, across chunk bounds), range rules, seek, callbacks and command lifetime.

#include "tests/kernel/file/hvfile_fixture.h"

#include "platform/dvd.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using namespace hvfile_test;

namespace {

// Checks the library from the caller's side, with reads, seeks, opens and callbacks on disc files
// of known contents. A typical test opens a file, starts a command, ticks until its completion is
// delivered, compares data, count and drive reads, then frees the command and closes the handle.
// Where timing matters, the tests watch the counter of queued completions, which moves once the
// library's threads have finished a command but before a tick hands it out.
struct AlignedBuffer {
  // aligned_alloc wants a size that is a multiple of the alignment, so n plus 64 spare bytes is
  // rounded up to 32: 4096 gives 4160. The spare bytes leave room for tests that shift the pointer
  // by one and look at a guard byte behind the data.
  explicit AlignedBuffer(std::size_t n)
      : p(static_cast<u8*>(std::aligned_alloc(32, (n + 64 + 31) & ~std::size_t(31)))) {}
  ~AlignedBuffer() { std::free(p); }
  u8* p;
};

_hvFileAsyncResult read_blocking(hvFile* f, u64 offset, void* buf, u32 size, u8 prio = 1) {
  hvFileCommand* cmd = hvFileReadAsync(f, offset, buf, size, prio, nullptr, nullptr);
  // A read that did not start gives the same pair as a timeout in wait, so the caller sees an
  // error and no null command is waited on.
  if (!cmd) return {0, 1};
  _hvFileAsyncResult r = wait(cmd);
  hvFileFreeCommand(cmd);
  return r;
}

class HvFileRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    make_disc_file("data/big.bin", 600 * 1024, 1);
    make_disc_file("data/small.bin", 5000, 2);
  }
};

TEST_F(HvFileRead, AlignedReadGoesStraightToTheCallerInChunks) {
  hvFile* f = open_ok("/game/data/big.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(hvFileGetSize(f), 600u * 1024);
  AlignedBuffer buf(300 * 1024);
  const u64 before = dvd_host_reads_done();
  // Offset, size and buffer address are all multiples of 32, which lets the drive write straight
  // into the caller's memory.
  _hvFileAsyncResult r = read_blocking(f, 4096, buf.p, 300 * 1024);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.value, 300u * 1024);
  EXPECT_EQ(dvd_host_reads_done() - before, 3u);  // 128 KB, 128 KB, 44 KB
  EXPECT_TRUE(holds_pattern(buf.p, 300 * 1024, 4096, 1));
  EXPECT_EQ(hvFileClose(f), 0);
}

// A frame's wait for the drive in a run meant to repeat: a read of several chunks leaves the drive
// idle between them while the file system's threads turn one chunk's end into the next request;
// the wait goes on until the whole command is finished and queued for the tick.
TEST_F(HvFileRead, TheDriveWaitCoversAChunkedReadToItsCompletion) {
  hvFile* f = open_ok("/game/data/big.bin");
  ASSERT_NE(f, nullptr);
  AlignedBuffer buf(600 * 1024);
  // A wait that ends too early depends on thread timing, so one good round would prove little.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const u64 queued = hvfile_host_completions_queued();
    hvFileCommand* cmd = hvFileReadAsync(f, 0, buf.p, 600 * 1024, 1, nullptr, nullptr);
    ASSERT_NE(cmd, nullptr);
    dvd_host_wait_idle(10.0);
    EXPECT_FALSE(hvfile_host_busy());
    // No tick has run yet, so the completion is still queued. 600 KB makes five chunks, four of
    // 128 KB and one of 88 KB, but the command counts as one completion.
    EXPECT_EQ(hvfile_host_completions_queued(), queued + 1) << "the wait ended between chunks";
    const _hvFileAsyncResult r = wait(cmd);
    EXPECT_EQ(r.value, 600u * 1024);
    hvFileFreeCommand(cmd);
  }
  EXPECT_EQ(hvFileClose(f), 0);
}

// A settled hand-out (a run meant to repeat): one tick delivers a read still in flight when it
// began, and a read that a completion asks for waits for the next tick even when the host
// finishes it before the callback returns.
struct SettledChain {
  hvFile* file = nullptr;
  u8* second_buffer = nullptr;
  int first_done = 0, second_done = 0;
};

// Points at the current round's chain on the test's stack. The callbacks get no user pointer and
// find their data here, so it has to be set before the first read starts.
SettledChain* g_chain = nullptr;

void second_read_done(hvFileCommand* cmd, _hvFileAsyncResult, void*) {
  hvFileFreeCommand(cmd);
  g_chain->second_done++;
}

void first_read_done(hvFileCommand* cmd, _hvFileAsyncResult, void*) {
  hvFileFreeCommand(cmd);
  SettledChain& c = *g_chain;
  c.first_done++;
  // Taken before the second read starts, so its completion cannot slip by uncounted. The loop
  // below then holds the callback until that completion is queued, which is the hard case for the
  // tick.
  const u64 queued = hvfile_host_completions_queued();
  // Without a started read the counter would not move and the loop below would not end.
  if (!hvFileReadAsync(c.file, 0, c.second_buffer, 4096, 1, second_read_done, nullptr)) return;
  while (hvfile_host_completions_queued() == queued) std::this_thread::yield();
}

TEST_F(HvFileRead, ASettledTickHandsOutWhatWasInFlightWhenItBegan) {
  // The hook makes a tick wait for the drive. It is shared by the whole program, hence the reset
  // at the end of the test.
  hvfile_host_set_settle([] { dvd_host_wait_idle(10.0); });
  hvFile* f = open_ok("/game/data/big.bin");
  ASSERT_NE(f, nullptr);
  AlignedBuffer first(4096), second(4096);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    SettledChain chain{f, second.p};
    g_chain = &chain;
    // The command is not kept, because its callback frees it.
    ASSERT_NE(hvFileReadAsync(f, 0, first.p, 4096, 1, first_read_done, nullptr), nullptr);
    hvFileTick();
    EXPECT_EQ(chain.first_done, 1) << "the tick did not wait for the read in flight";
    // The second completion was already queued when the first callback returned, yet it must stay
    // for the next tick.
    EXPECT_EQ(chain.second_done, 0) << "the tick handed out a read asked for during it";
    hvFileTick();
    EXPECT_EQ(chain.second_done, 1);
  }
  hvfile_host_set_settle(nullptr);
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST_F(HvFileRead, UnalignedReadsGoThroughTheHandleBufferAcrossChunkBounds) {
  hvFile* f = open_ok("/game/data/big.bin");
  ASSERT_NE(f, nullptr);
  AlignedBuffer buf(300 * 1024);
  // Unaligned buffer, odd offset and size, straddling the 128 KB and 256 KB bounds.
  const struct {
    u64 offset;
    u32 size;
  } cases[] = {{0x20000 - 3, 7}, {0x1FFF1, 0x20033}, {6, 1}, {600 * 1024 - 5, 5}, {123, 8191}};
  for (const auto& c : cases) {
    // The data starts at buf.p + 1, so filling size + 2 bytes leaves one marked byte on each side
    // of it to show writes outside the request.
    std::memset(buf.p, 0xEE, c.size + 2);
    _hvFileAsyncResult r = read_blocking(f, c.offset, buf.p + 1, c.size);
    EXPECT_EQ(r.error, 0) << c.offset;
    EXPECT_EQ(r.value, c.size) << c.offset;
    EXPECT_TRUE(holds_pattern(buf.p + 1, c.size, c.offset, 1)) << c.offset;
    EXPECT_EQ(buf.p[0], 0xEE);
    EXPECT_EQ(buf.p[c.size + 1], 0xEE) << "wrote past the request at " << c.offset;
  }
  EXPECT_EQ(hvFileClose(f), 0);
}

// The library's threads look for work briefly before they sleep: reads must arrive whole both
// when they follow each other at once and when each one comes after the threads went to sleep.
TEST_F(HvFileRead, StreamedReadsArriveWholeWhetherTheThreadsSpinOrSleep) {
  hvFile* f = open_ok("/game/data/big.bin");
  ASSERT_NE(f, nullptr);
  constexpr u32 kSize = 600 * 1024, kRequest = 128 * 1024, kInFlight = 3;
  AlignedBuffer buf(kSize);
  for (const int pauseMs : {0, 2}) {
    // Filled anew for each pause, so the second pass cannot succeed on bytes left by the first.
    std::memset(buf.p, 0xEE, kSize);
    hvFileCommand* cmds[kInFlight] = {};
    u64 offsets[kInFlight] = {};
    u64 next = 0;
    u32 done = 0;
    // Rounded up: 600 KB in requests of 128 KB makes 5.
    const u32 count = (kSize + kRequest - 1) / kRequest;
    while (done < count) {
      for (u32 s = 0; s < kInFlight; s++)
        if (!cmds[s] && next < kSize) {
          // The pause before each request gives the library's threads time to go to sleep.
          if (pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
          offsets[s] = next;
          // The fifth request starts at 512 KB and still asks for 128 KB. The library cuts it at
          // the end of the file, to 88 KB, so it stays inside buf.
          cmds[s] = hvFileReadAsync(f, next, buf.p + next, kRequest, 1, nullptr, nullptr);
          ASSERT_NE(cmds[s], nullptr);
          next += kRequest;
        }
      for (u32 s = 0; s < kInFlight; s++) {
        if (!cmds[s]) continue;
        // Slots are waited for in index order whatever order the reads finish in; a finished one
        // keeps its result until it is asked.
        const _hvFileAsyncResult r = wait(cmds[s]);
        hvFileFreeCommand(cmds[s]);
        cmds[s] = nullptr;
        done++;
        EXPECT_EQ(r.error, 0) << offsets[s];
        EXPECT_EQ(r.value, std::min<u64>(kRequest, kSize - offsets[s])) << offsets[s];
      }
    }
    EXPECT_TRUE(holds_pattern(buf.p, kSize, 0, 1)) << "pause " << pauseMs << " ms";
  }
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST_F(HvFileRead, SmallReadsAreServedFromTheBufferWindow) {
  hvFile* f = open_ok("/game/data/small.bin");
  ASSERT_NE(f, nullptr);
  u8 a[16], b[32];
  const u64 before = dvd_host_reads_done();
  // From 4 to the end are 4996 bytes, which rounded up to a multiple of 32 gives the 5024.
  ASSERT_EQ(read_blocking(f, 6, a, 10).value, 10u);  // fills 4..5000 (a 5,024-byte transfer)
  EXPECT_EQ(dvd_host_reads_done() - before, 1u);
  ASSERT_EQ(read_blocking(f, 100, b, 20).value, 20u);  // inside the window: no drive read
  EXPECT_EQ(dvd_host_reads_done() - before, 1u);
  EXPECT_TRUE(holds_pattern(a, 10, 6, 2));
  EXPECT_TRUE(holds_pattern(b, 20, 100, 2));
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST_F(HvFileRead, RangeRulesAtTheEndOfTheFile) {
  hvFile* f = open_ok("/game/data/small.bin");
  ASSERT_NE(f, nullptr);
  u8 buf[128];
  const u64 before = dvd_host_reads_done();
  const struct {
    u64 offset;
    u32 size;
    u32 value;
    s32 error;
  } cases[] = {
      {5000, 0, 0, 0}, {5000, 10, 0, 0}, {5001, 10, 0, HVF_ERR_OUT_OF_RANGE}, {4000, 0, 0, 0}};
  for (const auto& c : cases) {
    _hvFileAsyncResult r = read_blocking(f, c.offset, buf, c.size);
    EXPECT_EQ(r.value, c.value) << c.offset;
    EXPECT_EQ(r.error, c.error) << c.offset;
  }
  EXPECT_EQ(dvd_host_reads_done(), before) << "range failures must not reach the drive";
  _hvFileAsyncResult r = read_blocking(f, 4960, buf, 100);  // truncated to 40 bytes
  EXPECT_EQ(r.value, 40u);
  EXPECT_TRUE(holds_pattern(buf, 40, 4960, 2));
  // A null handle or buffer is refused at once: no command is made, so there is nothing to wait
  // for or free.
  EXPECT_EQ(hvFileReadAsync(nullptr, 0, buf, 1, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(hvFileReadAsync(f, 0, nullptr, 1, 1, nullptr, nullptr), nullptr);
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST(HvFileSeek, OriginsAndLimits) {
  make_disc_file("seek.bin", 100, 3);
  hvFile* f = open_ok("/game/seek.bin");
  ASSERT_NE(f, nullptr);
  const struct {
    u64 start;
    s64 offset;
    s32 origin;
    u64 position;
    s32 code;
  } cases[] = {
      {0, 10, HVF_SEEK_END, 90, 0},
      {0, -1, HVF_SEEK_END, 100, HVF_ERR_OUT_OF_RANGE},
      {0, 101, HVF_SEEK_END, 0, HVF_ERR_OUT_OF_RANGE},
      {50, -1, HVF_SEEK_START, 0, HVF_ERR_OUT_OF_RANGE},
      {50, 20, HVF_SEEK_CURRENT, 70, 0},
      {50, -51, HVF_SEEK_CURRENT, 0, HVF_ERR_OUT_OF_RANGE},
      {50, -50, HVF_SEEK_CURRENT, 0, 0},
      {50, 51, HVF_SEEK_CURRENT, 100, HVF_ERR_OUT_OF_RANGE},
      {50, 500, HVF_SEEK_START, 100, HVF_ERR_OUT_OF_RANGE},
      {50, 7, 9, 50, 0},
  };
  for (const auto& c : cases) {
    // Puts the shared handle at the case's start, so no case depends on where the one before it
    // ended.
    hvFileSeek(f, static_cast<s64>(c.start), HVF_SEEK_START);
    EXPECT_EQ(hvFileSeek(f, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
    EXPECT_EQ(hvFileTell(f), c.position);
    EXPECT_EQ(f->lastSeekResult, c.code) << c.offset << " from " << c.origin;
  }
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST(HvFileStart, ASecondStartKeepsCommandsInFlight) {
  make_disc_file("restart.bin", 4096, 7);
  hvFile* f = open_ok("/game/restart.bin");
  ASSERT_NE(f, nullptr);
  // Static, so the memory is still there if an assertion leaves the test while the drive is
  // writing.
  alignas(32) static u8 buf[4096];
  const u64 queued = hvfile_host_completions_queued();
  hvFileCommand* cmd = hvFileReadAsync(f, 0, buf, 4096, 1, nullptr, nullptr);
  ASSERT_NE(cmd, nullptr);
  while (hvfile_host_completions_queued() == queued) std::this_thread::yield();
  // If the second start emptied the queue, this completion would be lost and the wait below would
  // run into its timeout.
  EXPECT_EQ(hvFileInit(nullptr), 0);  // with the completion queued for the tick
  _hvFileAsyncResult r = wait(cmd);
  hvFileFreeCommand(cmd);
  EXPECT_EQ(r.value, 4096u);
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST(HvFileModes, ModeStringsToFlags) {
  EXPECT_EQ(hvFileOpenModeToFlags("rb"), 0x01u);
  EXPECT_EQ(hvFileOpenModeToFlags("wb"), 0x1au);
  EXPECT_EQ(hvFileOpenModeToFlags("ab"), 0x16u);
  // The plus adds nothing: the flags equal those of "rb".
  EXPECT_EQ(hvFileOpenModeToFlags("r+"), 0x01u);
}

TEST(HvFileOpen, FlagsAndFailures) {
  make_disc_file("open.bin", 64, 4);
  // Neither read nor write: opened for reading.
  hvFile* f = hvFileOpen("/game/open.bin", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->openFlags & HVF_OPEN_READ, HVF_OPEN_READ);
  EXPECT_EQ(hvFileClose(f), 0);

  const struct {
    const char* path;
    u32 flags;
    s32 error;
  } cases[] = {
      {"/game/open.bin", HVF_OPEN_WRITE, HVF_ERR_READ_ONLY},
      {"/game/missing.bin", HVF_OPEN_READ, HVF_ERR_FILE_NOT_FOUND},
      {"/game/GAME/../open.bin", HVF_OPEN_READ, HVF_ERR_FILE_NOT_FOUND},
      {"/hostwrite/x.bin", HVF_OPEN_READ, HVF_ERR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    hvFileCommand* cmd = hvFileOpenAsync(c.path, c.flags, nullptr, nullptr);
    ASSERT_NE(cmd, nullptr) << c.path;
    _hvFileAsyncResult r = wait(cmd);
    EXPECT_EQ(r.error, c.error) << c.path;
    EXPECT_EQ(hvFileResultFile(r), nullptr);
    hvFileFreeCommand(cmd);
  }
  // Failures come in two forms. Above, the mount was found and a command carries the error; here
  // the path cannot be taken on at all, and the caller gets null instead of a command.
  EXPECT_EQ(hvFileOpenAsync("/nomount/x", HVF_OPEN_READ, nullptr, nullptr), nullptr);
  const std::string longPath = "/game/" + std::string(600, 'a');  // beyond the device's path room
  EXPECT_EQ(hvFileOpenAsync(longPath.c_str(), HVF_OPEN_READ, nullptr, nullptr), nullptr);
  EXPECT_EQ(hvFileOpenAsync(nullptr, HVF_OPEN_READ, nullptr, nullptr), nullptr);
  EXPECT_EQ(hvFileClose(nullptr), HVF_ERR_START_FAILED);
}

// The library's diagnostics reach the OS report only while it is verbose.
TEST(HvFileOpen, DiagnosticsGoToTheReportWhenVerbose) {
  for (bool verbose : {false, true}) {
    hvFileSetVerbose(verbose);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hvFileOpenAsync("/nomount/x", HVF_OPEN_READ, nullptr, nullptr), nullptr);
    const std::string report = testing::internal::GetCapturedStderr();
    // Compares presence with the flag, so the message must be missing in the quiet pass and there
    // in the verbose one.
    EXPECT_EQ(
        report.find("couldn't find mount point for async open of /nomount/x") != std::string::npos,
        verbose)
        << report;
  }
  hvFileSetVerbose(false);
}

// Filled by probe_callback through the user pointer. It lives on the test's stack, so the callback
// must have run before the test returns.
struct CallbackProbe {
  int calls = 0;
  std::thread::id thread;
  _hvFileAsyncResult result{0, 0};
  bool freeInside = false;
};

void probe_callback(hvFileCommand* cmd, _hvFileAsyncResult r, void* user) {
  auto* p = static_cast<CallbackProbe*>(user);
  p->calls++;
  p->thread = std::this_thread::get_id();
  p->result = r;
  // The result came by value and is already stored, so nothing here needs the command after it is
  // freed.
  if (p->freeInside) hvFileFreeCommand(cmd);
}

TEST(HvFileCallbacks, RunOnlyInsideTheTickOnTheTickingThread) {
  make_disc_file("cb.bin", 4096, 5);
  hvFile* f = open_ok("/game/cb.bin");
  ASSERT_NE(f, nullptr);
  alignas(32) static u8 buf[4096];
  CallbackProbe probe;
  const u64 queued = hvfile_host_completions_queued();
  hvFileCommand* cmd = hvFileReadAsync(f, 0, buf, 4096, 1, probe_callback, &probe);
  ASSERT_NE(cmd, nullptr);
  while (hvfile_host_completions_queued() == queued) std::this_thread::yield();  // finished
  // The counter showed that the read is finished, and no tick has run since, so a call now could
  // only have come from another thread.
  EXPECT_EQ(probe.calls, 0) << "a callback ran outside hvFileTick";
  _hvFileAsyncResult r;
  EXPECT_FALSE(hvFileIsCommandCompleted(cmd, &r)) << "completed before a tick delivered it";
  wait(cmd);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.thread, std::this_thread::get_id());
  EXPECT_EQ(probe.result.value, 4096u);
  EXPECT_TRUE(hvFileIsCommandCompleted(cmd, &r));
  EXPECT_EQ(r.value, 4096u);
  // Delivery does not free the command; its result stays readable until the caller does so.
  hvFileFreeCommand(cmd);
  EXPECT_EQ(hvFileClose(f), 0);
}

TEST(HvFileCallbacks, FreeingPendingOrInsideItsCallbackIsSafe) {
  make_disc_file("cb2.bin", 4096, 6);
  hvFile* f = open_ok("/game/cb2.bin");
  ASSERT_NE(f, nullptr);
  alignas(32) static u8 buf[4096];
  // Freed while pending: the callback still runs, then the command goes (ASan checks the rest).
  CallbackProbe pending;
  hvFileCommand* cmd = hvFileReadAsync(f, 0, buf, 4096, 1, probe_callback, &pending);
  ASSERT_NE(cmd, nullptr);
  // From here on cmd must not be used, which is why the loop below watches the probes instead of
  // calling wait.
  hvFileFreeCommand(cmd);
  // Freed inside its own callback.
  CallbackProbe inside;
  inside.freeInside = true;
  ASSERT_NE(hvFileReadAsync(f, 0, buf, 100, 0, probe_callback, &inside), nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((pending.calls == 0 || inside.calls == 0) && std::chrono::steady_clock::now() < deadline)
    hvFileTick();
  // Exactly one call each: freeing early must neither drop the callback nor repeat it.
  EXPECT_EQ(pending.calls, 1);
  EXPECT_EQ(inside.calls, 1);
  EXPECT_EQ(inside.result.value, 100u);
  EXPECT_EQ(hvFileClose(f), 0);
}

}  // namespace
