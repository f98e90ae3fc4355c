// rv_hwfile_test.cpp -- the pool of file handles, late-open callbacks, blocking reads inside and
// outside stack processes, seek, tell and cancel.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "kernel/file/hvfile.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_proc.h"
#include "platform/dvd.h"
#include "tests/kernel/section/section_fixture.h"

using namespace section_test;

namespace {

void write_disc_file(const char* rel, u32 size, u32 seed) {
  std::vector<u8> data = pattern(size, seed);
  std::string error;
  ASSERT_TRUE(bundle_write_file(disc_dir() + "/" + rel, data.data(), data.size(), error)) << error;
}

u8 buffer[0x4000];

TEST(HwFile, PoolHoldsTenHandlesAndTakesFailedOnesBack) {
  write_disc_file("art/pool.bin", 16, 1);
  s32 free_before = rv_hwfile_free_handles();
  ASSERT_EQ(free_before, RV_HWFILE_HANDLES);
  rv_hwfile* handles[RV_HWFILE_HANDLES];
  for (auto& h : handles) ASSERT_NE(h = rv_hwfile_open("/art/pool.bin", "rb"), nullptr);
  EXPECT_EQ(rv_hwfile_open("/art/pool.bin", "rb"), nullptr);
  for (auto* h : handles) rv_hwfile_close(h);
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);

  // An open that fails leaves a handle with neither file nor open; closing it frees it.
  rv_hwfile* missing = rv_hwfile_open("/art/no_such_file.bin", "rb");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(rv_hwfile_tell(missing), -1);
  EXPECT_EQ(last_error, HVF_ERR_FILE_NOT_FOUND);
  EXPECT_EQ(rv_hwfile_read(missing, buffer, 4), -1);
  EXPECT_EQ(rv_hwfile_read_async(missing, 0, buffer, 4), nullptr);
  rv_hwfile_close(missing);
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  EXPECT_EQ(rv_hwfile_open_blocking("/art/no_such_file.bin", "rb"), nullptr);
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
}

TEST(HwFile, PathsOf250CharactersOrMoreAreRefused) {
  std::string ok = "/art/" + std::string(249 - 5, 'p');
  std::string too_long = ok + "q";
  ASSERT_EQ(ok.size(), 249u);
  rv_hwfile* h = rv_hwfile_open(ok.c_str(), "rb");
  EXPECT_NE(h, nullptr);
  rv_hwfile_close(h);
  EXPECT_EQ(rv_hwfile_open(too_long.c_str(), "rb"), nullptr);
  EXPECT_EQ(rv_hwfile_open(nullptr, "rb"), nullptr);
  EXPECT_EQ(rv_hwfile_open(ok.c_str(), nullptr), nullptr);
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
}

TEST(HwFile, ReadsMoveThePositionAndAsyncReadsDoNot) {
  write_disc_file("art/read.bin", 1000, 7);
  rv_hwfile* h = rv_hwfile_open_blocking("/art/read.bin", "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(rv_hwfile_seek(h, 10, HVF_SEEK_START), 10);
  EXPECT_EQ(rv_hwfile_read(h, buffer, 100), 100);
  EXPECT_EQ(rv_hwfile_tell(h), 110);
  std::vector<u8> expected = pattern(1000, 7);
  EXPECT_EQ(0, std::memcmp(buffer, &expected[10], 100));

  rv_hwfile_seek(h, 10, HVF_SEEK_START);
  hvFileCommand* read = rv_hwfile_read_async(h, 10, buffer, 100);
  ASSERT_NE(read, nullptr);
  rv_hwfile_wait_for_completion(&read);
  rv_hwfile_free_request(read);
  EXPECT_EQ(rv_hwfile_tell(h), 10);

  // A read across the end gives what is there.
  rv_hwfile_seek(h, 960, HVF_SEEK_START);
  EXPECT_EQ(rv_hwfile_read(h, buffer, 100), 40);
  EXPECT_EQ(rv_hwfile_tell(h), 1000);
  EXPECT_EQ(rv_hwfile_read(h, nullptr, 100), 0);
  EXPECT_EQ(rv_hwfile_read(nullptr, buffer, 100), 0);
  EXPECT_EQ(rv_hwfile_tell(nullptr), -1);
  EXPECT_EQ(rv_hwfile_seek(nullptr, 0, HVF_SEEK_START), -1);
  rv_hwfile_close(h);
}

struct OpenReport {
  int calls = 0;
  s32 status = -1;
  rv_hwfile* handle = nullptr;
};
void on_open(void* user, rv_hwfile* handle, s32 status) {
  auto* r = static_cast<OpenReport*>(user);
  ++r->calls;
  r->status = status;
  r->handle = handle;
}

TEST(HwFile, LateOpenCallbackRunsOnceWhenTheOpenCompletes) {
  write_disc_file("art/late.bin", 64, 3);
  OpenReport report;
  rv_hwfile* h = rv_hwfile_open("/art/late.bin", "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(rv_hwfile_link_late_open_callback(h, on_open, &report), 1);
  OpenReport second;
  EXPECT_EQ(rv_hwfile_link_late_open_callback(h, on_open, &second), 0);  // one at a time
  EXPECT_EQ(report.calls, 0);
  ASSERT_TRUE(tick_until([&] { return report.calls > 0; }));
  EXPECT_EQ(report.calls, 1);
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.handle, h);
  EXPECT_TRUE(rv_hwfile_is_file_ready(h));
  // Already open: the caller must act at once.
  EXPECT_EQ(rv_hwfile_link_late_open_callback(h, on_open, &second), 0);
  rv_hwfile_close(h);

  OpenReport failed;
  h = rv_hwfile_open("/art/absent.bin", "rb");
  ASSERT_EQ(rv_hwfile_link_late_open_callback(h, on_open, &failed), 1);
  ASSERT_TRUE(tick_until([&] { return failed.calls > 0; }));
  EXPECT_EQ(failed.status, 0);
  // Completed with an error: linking is refused rather than never called.
  EXPECT_EQ(rv_hwfile_link_late_open_callback(h, on_open, &second), 0);
  EXPECT_EQ(second.calls, 0);
  rv_hwfile_close(h);
}

TEST(HwFile, CancelStopsAReadInFlight) {
  write_disc_file("art/cancel.bin", 0x4000, 5);
  rv_hwfile* h = rv_hwfile_open_blocking("/art/cancel.bin", "rb");
  ASSERT_NE(h, nullptr);
  hvFileCommand* none = nullptr;
  EXPECT_EQ(rv_hwfile_cancel(&none, 0), 0);
  EXPECT_EQ(rv_hwfile_cancel(nullptr, 0), 0);
  // Cancelled at once (before or after the library gave the read to the drive), and once the
  // drive is known to hold it: the cancel returns while the drive still holds its requests.
  for (bool drive_has_it : {false, true}) {
    SCOPED_TRACE(drive_has_it ? "the drive holds the read" : "cancelled at once");
    dvd_host_hold(true);
    const u64 held_before = dvd_host_held_checks();
    hvFileCommand* read = rv_hwfile_read_async(h, 0, buffer, 0x4000);
    ASSERT_NE(read, nullptr);
    if (drive_has_it) {
      ASSERT_TRUE(tick_until([&] { return dvd_host_held_checks() > held_before; }));
    }
    // Should the cancel wait for the drive, this lets the drive go after a while, so that the
    // test fails instead of hanging.
    std::atomic<bool> cancelled{false}, let_go{false};
    std::thread watchdog([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!cancelled && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!cancelled) {
        let_go = true;
        dvd_host_hold(false);
      }
    });
    EXPECT_EQ(rv_hwfile_cancel(&read, 0), 0);
    cancelled = true;
    watchdog.join();
    EXPECT_FALSE(let_go) << "the cancel waited for the drive";
    _hvFileAsyncResult result;
    EXPECT_TRUE(hvFileIsCommandCompleted(read, &result));
    EXPECT_EQ(result.error, HVF_ERR_ABORTED);
    rv_hwfile_free_request(read);
    dvd_host_hold(false);
  }
  // The handle reads on.
  EXPECT_EQ(rv_hwfile_read(h, buffer, 0x4000), 0x4000);
  EXPECT_TRUE(holds_pattern(buffer, 0x4000, 5));
  rv_hwfile_close(h);
}

TEST(HwFile, BlockingWriteMovesThePosition) {
  rv_hwfile* h = rv_hwfile_open_blocking("/hostwrite/w.bin", "wb");
  ASSERT_NE(h, nullptr);
  const char text[] = "written";
  EXPECT_EQ(rv_hwfile_write_blocking(h, text, 7), 7);
  EXPECT_EQ(rv_hwfile_tell(h), 7);
  EXPECT_EQ(rv_hwfile_write_blocking(h, nullptr, 7), -1);
  rv_hwfile_close(h);
  // A disc file cannot be written.
  write_disc_file("art/ro.bin", 8, 1);
  h = rv_hwfile_open_blocking("/art/ro.bin", "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(rv_hwfile_write_blocking(h, text, 7), -1);
  rv_hwfile_close(h);
}

// ---- Waiting inside processes -------------------------------------------------------------
rv_hwfile* blocking_handle;
s32 blocking_result;
bool blocking_done;
int other_turns;
int reader_sleeps;

f32 reader_entry() {
  blocking_result = rv_hwfile_read(blocking_handle, buffer, 0x1000);
  blocking_done = true;
  return -1.0f;
}
f32 other_entry() {
  ++other_turns;
  return 1.0f;
}
void count_sleep(rvproc*) { ++reader_sleeps; }

TEST(HwFile, BlockingReadInAStackProcessSleepsOneTickPerPoll) {
  write_disc_file("art/blocking.bin", 0x4000, 9);
  blocking_handle = rv_hwfile_open_blocking("/art/blocking.bin", "rb");
  ASSERT_NE(blocking_handle, nullptr);
  blocking_done = false;
  other_turns = 0;
  reader_sleeps = 0;
  dvd_host_hold(true);
  rvproc* reader = _create_rvproc_generic_bigstack(0x7001, 10, reader_entry, 0, nullptr);
  ASSERT_NE(reader, nullptr);
  reader->sleep_hook = count_sleep;
  rvproc* other = _create_rvproc_generic_nostack(0x7002, 20, other_entry, 0, nullptr);
  ASSERT_NE(other, nullptr);

  for (int frame = 0; frame < 5; ++frame) {
    rvproc_dispatch();
    hvFileTick();
  }
  EXPECT_FALSE(blocking_done);
  EXPECT_EQ(other_turns, 5);
  EXPECT_EQ(reader_sleeps, 5);  // one sleep of one tick per frame

  dvd_host_hold(false);
  ASSERT_TRUE(run_frames_until([] { return blocking_done; }));
  EXPECT_EQ(blocking_result, 0x1000);
  EXPECT_TRUE(holds_pattern(buffer, 0x1000, 9));
  EXPECT_EQ(rv_hwfile_tell(blocking_handle), 0x1000);
  // destroy_rvprocs_pid spares the process that ran last, which the other one may be.
  destroy_all_rvprocs();

  // A process without a stack spins the library and finishes in its own turn.
  blocking_done = false;
  rv_hwfile_seek(blocking_handle, 0, HVF_SEEK_START);
  ASSERT_NE(_create_rvproc_generic_nostack(0x7003, 10, reader_entry, 0, nullptr), nullptr);
  rvproc_dispatch();
  EXPECT_TRUE(blocking_done);
  EXPECT_EQ(blocking_result, 0x1000);
  rv_hwfile_close(blocking_handle);
}

}  // namespace
