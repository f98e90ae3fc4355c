// dvd_test.cpp -- the host disc drive: entry lookup and confinement, request order by
// priority, reads past the end, refused requests, cancel, drive states, host write directory.

#include <gtest/gtest.h>

#include "platform/dvd.h"
#include "platform/os.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary tree with a small disc in it. Drive callbacks append to one
// shared list under a mutex, and the tests read that list once the requests they made have ended.
class Dvd : public ::testing::Test {
 protected:
  void SetUp() override {
    base =
        fs::temp_directory_path() /
        ("dvd_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(base / "disc" / "Art");
    write("Art/Model.bin", 100);
    write("b.bin", 40);
    write("c.bin", 4096);
    // Lies beside the disc root, not in it, so a lookup that climbs out with ".." would find a
    // real file instead of failing merely because nothing is there.
    std::ofstream(base / "outside.bin") << "secret";
    dvd_host_set_root((base / "disc").string().c_str());
    // The list is static and outlives the fixture object, so results of an earlier test must be
    // dropped.
    order().clear();
  }
  // Hold, injected state and both directories are settings of the host, not of the fixture, and
  // would reach into the next test if left. The tree is removed last, with an error_code so that a
  // failed removal does not throw.
  void TearDown() override {
    dvd_host_hold(false);
    dvd_host_inject_state(DVD_STATE_END);
    dvd_host_set_root(nullptr);
    host_write_set_dir(nullptr);
    std::error_code ec;
    fs::remove_all(base, ec);
  }
  // Byte i holds i + 1, wrapping after 255. In the 40-byte file the last byte is therefore 40 and
  // none is zero, which tells file data from zero fill.
  void write(const std::string& rel, u32 n) {
    std::ofstream out(base / "disc" / rel, std::ios::binary);
    for (u32 i = 0; i < n; i++) out.put(static_cast<char>(i + 1));
  }
  static std::vector<std::pair<s32, s32>>& order() {
    static std::vector<std::pair<s32, s32>> v;
    return v;
  }
  static std::mutex& order_mutex() {
    static std::mutex m;
    return m;
  }
  // The callback gets no user pointer, only the file info, so it reaches the static list and
  // identifies the request by its priority.
  static void record(s32 result, DVDFileInfo* fi) {
    std::lock_guard<std::mutex> l(order_mutex());
    order().push_back({fi->cb.prio, result});
  }
  // Polls for up to ten seconds. The lock is released before each yield so that a callback can get
  // in. A failed ASSERT here leaves only this function, and the calling test goes on.
  static void wait_for(size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard<std::mutex> l(order_mutex());
        if (order().size() >= n) return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "drive callbacks missing";
      std::this_thread::yield();
    }
  }
  fs::path base;
};

TEST_F(Dvd, EntriesAreFoundWithoutRegardToCaseAndStayInsideTheDisc) {
  const s32 e = DVDConvertPathToEntrynum("/Art/Model.bin");
  ASSERT_GE(e, 0);
  EXPECT_EQ(DVDConvertPathToEntrynum("/art/MODEL.BIN"), e);
  EXPECT_EQ(DVDConvertPathToEntrynum("/art/./model.bin"), e);
  for (const char* bad :
       {"/missing.bin", "/art", "/../outside.bin", "/art/../../outside.bin", "", "/"})
    EXPECT_EQ(DVDConvertPathToEntrynum(bad), -1) << bad;
  DVDFileInfo a, b;
  ASSERT_TRUE(DVDFastOpen(e, &a));
  ASSERT_TRUE(DVDOpen("/b.bin", &b));
  EXPECT_EQ(a.length, 100u);
  EXPECT_EQ(a.startAddr % (32 * 1024), 0u);
  EXPECT_GE(b.startAddr, a.startAddr + a.length);  // files do not overlap on the disc
  // The failed open must leave b as it was: it is still open from before, and its first close
  // below succeeds.
  EXPECT_FALSE(DVDFastOpen(999, &b));
  EXPECT_TRUE(DVDClose(&a));
  EXPECT_TRUE(DVDClose(&b));
  EXPECT_FALSE(DVDClose(&b));
}

TEST_F(Dvd, RequestsAreServedByPriorityAndReadPastTheEndAsZeros) {
  DVDFileInfo f[3];
  alignas(32) static u8 buf[3][64];
  for (auto& x : f) ASSERT_TRUE(DVDOpen("/b.bin", &x));
  const DVDHostReadStats before = dvd_host_read_stats();
  // With the drive held, all three requests are queued before one is served; otherwise the first
  // could finish before the others arrive and the order would prove nothing.
  dvd_host_hold(true);
  const s32 prios[3] = {3, 1, 2};
  for (int i = 0; i < 3; i++) ASSERT_TRUE(DVDReadAsyncPrio(&f[i], buf[i], 64, 0, record, prios[i]));
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_BUSY);
  EXPECT_EQ(DVDGetCommandBlockStatus(&f[0].cb), DVD_STATE_WAITING);
  dvd_host_hold(false);
  wait_for(3);
  ASSERT_EQ(order().size(), 3u);
  // The lowest number goes first, whatever the order of asking. The result is the full 64 bytes
  // asked for, although the file has 40; the other 24 arrive as zeros.
  EXPECT_EQ(order()[0], std::make_pair(1, 64));
  EXPECT_EQ(order()[1], std::make_pair(2, 64));
  EXPECT_EQ(order()[2], std::make_pair(3, 64));
  EXPECT_EQ(buf[0][0], 1);
  EXPECT_EQ(buf[0][39], 40);
  for (int i = 40; i < 64; i++) EXPECT_EQ(buf[0][i], 0) << i;
  EXPECT_EQ(DVDGetCommandBlockStatus(&f[0].cb), DVD_STATE_END);
  // The speed reports' count: three more reads of 64 bytes, and time spent on them.
  const DVDHostReadStats after = dvd_host_read_stats();
  // The counters also include reads made by earlier tests, so only the differences count.
  EXPECT_EQ(after.reads - before.reads, 3u);
  EXPECT_EQ(after.bytes - before.bytes, 3u * 64);
  EXPECT_GT(after.seconds, before.seconds);
  for (auto& x : f) DVDClose(&x);
}

TEST_F(Dvd, BadRequestsAreRefused) {
  DVDFileInfo f, closed;
  ASSERT_TRUE(DVDOpen("/c.bin", &f));
  ASSERT_TRUE(DVDOpen("/c.bin", &closed));
  DVDClose(&closed);
  alignas(32) static u8 buf[256];
  // Each row breaks one rule: address not aligned to 32, null address, zero length, length not a
  // multiple of 32, offset not a multiple of 4, offset beyond the 4096 bytes, priority above 3,
  // negative offset, file already closed.
  const struct {
    DVDFileInfo* fi;
    void* addr;
    s32 len;
    s32 off;
    s32 prio;
  } cases[] = {
      {&f, buf + 4, 32, 0, 1}, {&f, nullptr, 32, 0, 1}, {&f, buf, 0, 0, 1},
      {&f, buf, 33, 0, 1},     {&f, buf, 32, 2, 1},     {&f, buf, 32, 4100, 1},
      {&f, buf, 32, 0, 4},     {&f, buf, 32, -4, 1},    {&closed, buf, 32, 0, 1},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(DVDReadAsyncPrio(c.fi, c.addr, c.len, c.off, record, c.prio))
        << c.len << " " << c.off;
  // Refuses just the next read: the same valid request fails once and is then accepted.
  dvd_host_refuse_reads(1);
  EXPECT_FALSE(DVDReadAsyncPrio(&f, buf, 32, 0, record, 1));
  EXPECT_TRUE(DVDReadAsyncPrio(&f, buf, 32, 0, record, 1));
  wait_for(1);
  DVDClose(&f);
}

TEST_F(Dvd, CancelAndClosingEndQueuedRequests) {
  DVDFileInfo f, g;
  ASSERT_TRUE(DVDOpen("/c.bin", &f));
  ASSERT_TRUE(DVDOpen("/c.bin", &g));
  alignas(32) static u8 buf[2][64];
  dvd_host_hold(true);
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf[0], 64, 0, record, 1));
  ASSERT_TRUE(DVDReadAsyncPrio(&g, buf[1], 64, 0, record, 2));
  EXPECT_TRUE(DVDCancel(&f.cb));
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.cb), DVD_STATE_CANCELED);
  EXPECT_TRUE(DVDClose(&g));
  // There is no wait here: both callbacks must have run by the time DVDCancel and DVDClose return.
  ASSERT_EQ(order().size(), 2u);
  EXPECT_EQ(order()[0].second, DVD_RESULT_CANCELED);
  EXPECT_EQ(order()[1].second, DVD_RESULT_CANCELED);
  DVDClose(&f);
}

TEST_F(Dvd, InjectedStatesHoldOrFailRequests) {
  DVDFileInfo f;
  ASSERT_TRUE(DVDOpen("/c.bin", &f));
  alignas(32) static u8 buf[64];
  dvd_host_inject_state(DVD_STATE_COVER_OPEN);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_COVER_OPEN);
  EXPECT_FALSE(DVDCheckDisk());
  // Taken before the request is made. Once the count moves, the drive has looked at the queue with
  // the cover open, so an empty result list means the read was held rather than not yet noticed.
  const u64 held = dvd_host_held_checks();
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 64, 0, record, 1));
  while (dvd_host_held_checks() == held) std::this_thread::yield();  // the drive saw it
  EXPECT_TRUE(order().empty()) << "a read went on with the cover open";
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.cb), DVD_STATE_COVER_OPEN);
  dvd_host_inject_state(DVD_STATE_END);
  wait_for(1);
  EXPECT_EQ(order()[0].second, 64);
  EXPECT_TRUE(DVDCheckDisk());

  dvd_host_inject_state(DVD_STATE_FATAL_ERROR);
  // Under a fatal error the request is still accepted; the failure comes through the callback and
  // the block's status. The count waited for is 2 because the first read's result is still in the
  // list.
  ASSERT_TRUE(DVDReadAsyncPrio(&f, buf, 64, 0, record, 1));
  wait_for(2);
  EXPECT_EQ(order()[1].second, DVD_RESULT_FATAL_ERROR);
  EXPECT_EQ(DVDGetCommandBlockStatus(&f.cb), DVD_STATE_FATAL_ERROR);
  EXPECT_EQ(DVDGetDriveStatus(), DVD_STATE_FATAL_ERROR);
  DVDClose(&f);
}

TEST_F(Dvd, HostWriteStaysInItsDirectory) {
  const fs::path out = base / "out" / "nested";
  host_write_set_dir(out.string().c_str());
  EXPECT_EQ(std::string(host_write_dir()), out.string());
  // Tells the two kinds of null apart: true for a path that may not be used, false for an allowed
  // path that could not be opened.
  bool refused = false;
  for (const char* bad : {"/../x.bin", "//etc/x.bin", "/a/../../x.bin", "..", ""}) {
    EXPECT_EQ(host_write_open(bad, "wb", &refused), nullptr) << bad;
    EXPECT_TRUE(refused) << bad;
  }
  std::FILE* fp = host_write_open("/ok.bin", "wb", &refused);
  ASSERT_NE(fp, nullptr);
  EXPECT_FALSE(refused);
  std::fputs("hi", fp);
  std::fclose(fp);
  EXPECT_TRUE(fs::exists(out / "ok.bin"));
  // Missing folders below the write directory are not created on open, so this is an ordinary
  // failure and not a refusal.
  EXPECT_EQ(host_write_open("/nodir/ok.bin", "wb", &refused), nullptr);
  EXPECT_FALSE(refused);
  EXPECT_FALSE(fs::exists(base / "x.bin"));
}

}  // namespace
