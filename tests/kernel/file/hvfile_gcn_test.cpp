// hvfile_gcn_test.cpp -- mounts and devices of the started library, drive states reported and
// recovered, refused and aborted requests, closing with reads in flight, and the confinement
// of the disc and host write devices.

#include "tests/kernel/file/hvfile_fixture.h"

#include "platform/dvd.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace hvfile_test;
namespace fs = std::filesystem;

namespace {

// Drives the started library against a host disc whose state, holds and refusals the tests set by
// hand. Requests start asynchronously; ticks on the test's own thread then deliver completions and
// device errors, and the errors land in the shared log, which is cleared before a state is
// provoked. The drive tests share a fixture with one open handle and one buffer, and its teardown
// brings the drive back to normal before closing. Mount rules are checked directly on the mount
// table.
hvFileMountPoint* mount_named(const char* name) {
  hvFileMountPoint* mp = nullptr;
  return hvFileMountTable::get()->getMountPointFromName(mp, name) == 0 ? mp : nullptr;
}

// Ticks until pred holds (or a few seconds pass).
template <class Pred>
bool tick_until(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the first tick, so one that already holds returns without
  // delivering anything.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    hvFileTick();
    std::this_thread::yield();
  }
  return true;
}

TEST(HvFileMounts, LookupByNameIgnoresCase) {
  hvFileMountTable* table = hvFileMountTable::get();
  hvFileMountPoint *a = nullptr, *b = nullptr;
  const char *ra = nullptr, *rb = nullptr;
  ASSERT_EQ(table->getMountPointFromPath(a, ra, "/ART/ch/x.sec"), 0);
  ASSERT_EQ(table->getMountPointFromPath(b, rb, "/art/ch/x.sec"), 0);
  EXPECT_EQ(a, b);
  // The rest of the path points behind the mount name and its slash and keeps its own spelling:
  // "/ART/ch/x.sec" leaves "ch/x.sec".
  EXPECT_STREQ(ra, "ch/x.sec");
  ASSERT_EQ(table->getMountPointFromPath(a, ra, "/cdrom"), 0);
  EXPECT_STREQ(a->name, "cdrom");
  EXPECT_STREQ(ra, "");
  const std::string name33(33, 'n');
  const struct {
    std::string path;
  } bad[] = {{"art/x"}, {"/" + name33 + "/x"}, {"/nomount/x"}, {""}};
  for (const auto& c : bad)
    EXPECT_EQ(table->getMountPointFromPath(a, ra, c.path.c_str()), HVF_ERR_NOT_FOUND) << c.path;
  // A name of 33 characters is refused as a new mount with the same code that a lookup of it
  // gives.
  EXPECT_EQ(hvFileMountPath(name33.c_str(), "/game"), HVF_ERR_NOT_FOUND);
  EXPECT_EQ(hvFileStringCompareIgnoreCase("Game", "gAME"), 0);
  EXPECT_LT(hvFileStringCompareIgnoreCase("art", "artx"), 0);
  EXPECT_GT(hvFileStringCompareIgnoreCase("b", "A"), 0);
}

TEST(HvFileMounts, MountRulesAndTheGamesMounts) {
  // Names collide regardless of case, so "Art" meets the mount "art" that is already there.
  EXPECT_EQ(hvFileMountPath("Art", "/game"), HVF_ERR_ALREADY_MOUNTED);
  EXPECT_EQ(hvFileMountPath("x", "/missing/y"), HVF_ERR_NOT_FOUND);
  // The refused mount must not leave a half-made entry in the table.
  EXPECT_EQ(mount_named("x"), nullptr);
  EXPECT_EQ(hvFileUnmount("game"), HVF_ERR_BUSY);
  EXPECT_EQ(hvFileUnmount("cdrom"), HVF_ERR_BUSY);
  EXPECT_EQ(hvFileUnmount("nomount"), HVF_ERR_NOT_FOUND);

  // The target runs through another mount and contains a backslash. What is stored is resolved
  // down to the device, with forward slashes and one at the end: "/game/ch\sub" becomes
  // "/cdrom/ch/sub/".
  ASSERT_EQ(hvFileMountPath("bs", "/game/ch\\sub"), 0);
  ASSERT_NE(mount_named("BS"), nullptr);
  EXPECT_STREQ(mount_named("bs")->getInternalPath(), "/cdrom/ch/sub/");
  // The mount table is shared by the whole program, so the test takes its own mount out again.
  EXPECT_EQ(hvFileUnmount("bs"), 0);
  EXPECT_EQ(mount_named("bs"), nullptr);

  // The game's mounts name the folders of the disc.
  const struct {
    const char* path;
    const char* platform;
  } cases[] = {
      {"/art/ch/x.sec", "/art/ch/x.sec"},
      {"/sounds/a.bnk", "/sndsgc/a.bnk"},
      {"/ossarymovies/m.sfd", "/moviegc/OSSARY/m.sfd"},
      {"/movies/OSSARY/m.sfd", "/moviegc/OSSARY/m.sfd"},
      {"/logs/l.txt", "/l.txt"},
      {"/anims/a.anm", "/anims/a.anm"},
      {"/rvb/s.rvb", "/rvb/s.rvb"},
      {"/hostwrite/001.tga", "/001.tga"},
      {"/game/dir\\f.bin", "/dir/f.bin"},
  };
  for (const auto& c : cases) {
    hvFileMountPoint* mp = nullptr;
    const char* rest = nullptr;
    ASSERT_EQ(hvFileMountTable::get()->getMountPointFromPath(mp, rest, c.path), 0) << c.path;
    char buf[64];
    u32 length = 0;
    ASSERT_EQ(mp->convertToPlatformPath(buf, rest, sizeof buf, length), 0) << c.path;
    EXPECT_STREQ(buf, c.platform);
    // The reported length includes the terminating zero: "/l.txt" gives 7.
    EXPECT_EQ(length, std::strlen(c.platform) + 1);
    // Offers one byte less than the path and its zero need, 6 for "/l.txt"; the conversion must
    // fail instead of cutting the path short.
    EXPECT_EQ(mp->convertToPlatformPath(buf, rest, length - 1, length), HVF_ERR_BUFFER_TOO_SMALL);
  }
  // A callback can be set on a device only. "art" is a known mount but stands for a folder, so its
  // code differs from that of an unknown name.
  EXPECT_EQ(hvFileSetErrorCallback("art", nullptr, nullptr), HVF_ERR_NOT_A_DEVICE);
  EXPECT_EQ(hvFileSetErrorCallback("nomount", nullptr, nullptr), HVF_ERR_NOT_FOUND);
}

TEST(HvFileDevice, ReportsOnceAndClearsAfterTheLastRevoke) {
  hvFileDevice* device = hvFileQuery<hvFileDevice>(mount_named("cdrom"));
  ASSERT_NE(device, nullptr);
  error_log().entries.clear();
  // Reports are counted, not just flagged. Three reports log one raised entry; after two revokes
  // one report is still outstanding and the log stays at one entry; the third revoke brings the
  // cleared entry.
  for (int i = 0; i < 3; i++) device->reportError(HVF_ERR_COVER_OPEN, nullptr);
  hvFileTick();
  ASSERT_EQ(error_log().entries.size(), 1u);
  EXPECT_EQ(error_log().entries[0].state, HVF_ERROR_RAISED);
  EXPECT_EQ(error_log().entries[0].error, HVF_ERR_COVER_OPEN);
  device->revokeError(nullptr);
  device->revokeError(nullptr);
  hvFileTick();
  EXPECT_EQ(error_log().entries.size(), 1u);
  device->revokeError(nullptr);
  hvFileTick();
  ASSERT_EQ(error_log().entries.size(), 2u);
  EXPECT_EQ(error_log().entries[1].state, HVF_ERROR_CLEARED);
  EXPECT_EQ(error_log().entries[1].error, 0);
}

TEST(HvFileDevice, MoreReportsThanTheQueueHoldsAreDeliveredInOrder) {
  // 40 raise/clear pairs between two ticks overflow the 32-record queue; the main thread must
  // neither wait on itself nor lose a record.
  hvFileDevice* device = hvFileQuery<hvFileDevice>(mount_named("cdrom"));
  ASSERT_NE(device, nullptr);
  error_log().entries.clear();
  for (int i = 0; i < 40; i++) {
    device->reportError(HVF_ERR_NO_DISC, nullptr);
    device->revokeError(nullptr);
  }
  hvFileTick();
  // Each revoke brings the outstanding reports back to none, so every pair makes a raised and a
  // cleared record of its own: 40 x 2 = 80, raised at even indices and cleared at odd ones.
  ASSERT_EQ(error_log().entries.size(), 80u);
  for (std::size_t i = 0; i < 80; i++)
    EXPECT_EQ(error_log().entries[i].state, i % 2 ? HVF_ERROR_CLEARED : HVF_ERROR_RAISED) << i;
}

// Gives each test an open handle on a 64 KB file made with seed 9. The buffer is aligned to 32
// bytes, so a read into buf can go directly from the drive, while buf + 1 or buf + 3 sends it
// through the handle's own buffer.
class HvFileDrive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { make_disc_file("drive.bin", 64 * 1024, 9); }
  void SetUp() override {
    file = open_ok("/game/drive.bin");
    ASSERT_NE(file, nullptr);
    error_log().entries.clear();
  }
  void TearDown() override {
    // Runs after a failed assertion too. Without these two calls a state or hold left by one test
    // would stall the close and the tests that follow.
    dvd_host_inject_state(DVD_STATE_END);
    dvd_host_hold(false);
    // The handle is null when the open in SetUp failed.
    if (file) {
      EXPECT_EQ(hvFileClose(file), 0);
    }
  }
  hvFile* file = nullptr;
  alignas(32) u8 buf[8192];
};

TEST_F(HvFileDrive, WaitingStatesAreReportedAndTheReadGoesOnAfterRecovery) {
  const struct {
    s32 state;
    s32 code;
  } cases[] = {
      {DVD_STATE_COVER_OPEN, HVF_ERR_COVER_OPEN},
      {DVD_STATE_NO_DISK, HVF_ERR_NO_DISC},
      {DVD_STATE_WRONG_DISK, HVF_ERR_WRONG_DISC},
      {DVD_STATE_MOTOR_STOPPED, HVF_ERR_DRIVE},
  };
  for (const auto& c : cases) {
    error_log().entries.clear();
    // The state is set before the read starts, so the read is sure to meet it. These four states
    // make the drive wait; they do not end the request.
    dvd_host_inject_state(c.state);
    hvFileCommand* cmd = hvFileReadAsync(file, 8192, buf, 8192, 1, nullptr, nullptr);
    ASSERT_NE(cmd, nullptr);
    ASSERT_TRUE(tick_until([] { return !error_log().entries.empty(); })) << c.state;
    EXPECT_EQ(error_log().entries[0].state, HVF_ERROR_RAISED);
    EXPECT_EQ(error_log().entries[0].error, c.code);
    _hvFileAsyncResult r;
    EXPECT_FALSE(hvFileIsCommandCompleted(cmd, &r)) << "the read must wait for the drive";
    // Recovery needs no new request: the same command goes on and delivers its full 8192 bytes.
    dvd_host_inject_state(DVD_STATE_END);
    r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.value, 8192u);
    EXPECT_TRUE(holds_pattern(buf, 8192, 8192, 9));
    // The cleared record may be delivered on a later tick than the read's completion, so the test
    // ticks for it first and then checks that there are exactly two entries.
    ASSERT_TRUE(tick_until([] { return error_log().entries.size() >= 2; }));
    EXPECT_EQ(error_log().entries.size(), 2u);
    EXPECT_EQ(error_log().entries[1].state, HVF_ERROR_CLEARED);
  }
}

TEST_F(HvFileDrive, FailingStatesEndTheReadWithTheirCodeThenRecover) {
  const struct {
    s32 state;
    s32 code;
  } cases[] = {
      {DVD_STATE_RETRY, HVF_ERR_DRIVE},
      {DVD_STATE_FATAL_ERROR, HVF_ERR_FATAL},
  };
  u64 offset = 16384;  // a region no earlier read has left in the handle's buffer
  for (const auto& c : cases) {
    // Advances before use, so the two cases read at 24576 and 32768.
    offset += 8192;
    error_log().entries.clear();
    dvd_host_inject_state(c.state);
    for (u8* dst : {buf, buf + 1}) {  // unbuffered and buffered
      hvFileCommand* cmd = hvFileReadAsync(file, offset, dst, 4096, 1, nullptr, nullptr);
      ASSERT_NE(cmd, nullptr);
      _hvFileAsyncResult r = wait(cmd);
      hvFileFreeCommand(cmd);
      EXPECT_EQ(r.error, c.code) << c.state;
      // A failed read reports no bytes at all, not a partial count.
      EXPECT_EQ(r.value, 0u);
    }
    // The failed reads do not reset the drive; it keeps the injected state until the test changes
    // it.
    EXPECT_EQ(DVDGetDriveStatus(), c.state);
    dvd_host_inject_state(DVD_STATE_END);
    hvFileTick();
    // Every report made was withdrawn, so the next error is heard again.
    ASSERT_FALSE(error_log().entries.empty());
    // Two reads fail in each case, and the number of raised and cleared pairs they log is left
    // open. Only the first and the last entry are checked.
    EXPECT_EQ(error_log().entries.front().state, HVF_ERROR_RAISED);
    EXPECT_EQ(error_log().entries.front().error, c.code);
    // The lambda runs only when the check fails and lists the whole log as state:error pairs.
    EXPECT_EQ(error_log().entries.back().state, HVF_ERROR_CLEARED) << [] {
      std::string s;
      for (auto& e : error_log().entries)
        s += std::to_string(e.state) + ":" + std::to_string(e.error) + " ";
      return s;
    }();
    // Goes through the handle's buffer again, over the region whose fill just failed. If the
    // failed fill had been recorded as valid, this read would be served with old bytes.
    hvFileCommand* cmd = hvFileReadAsync(file, offset + 1, buf + 1, 4096, 1, nullptr, nullptr);
    _hvFileAsyncResult r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.error, 0);
    EXPECT_TRUE(holds_pattern(buf + 1, 4096, offset + 1, 9)) << "stale data after a failed fill";
  }
}

TEST_F(HvFileDrive, ARefusedDriveReadFinishesWithADriveError) {
  // The refusal is used up by the first read, so the second one, with the same arguments,
  // succeeds. The refused read still yields a command that completes with an error, not a null
  // command.
  dvd_host_refuse_reads(1);
  hvFileCommand* cmd = hvFileReadAsync(file, 0, buf, 4096, 1, nullptr, nullptr);
  ASSERT_NE(cmd, nullptr);
  _hvFileAsyncResult r = wait(cmd);
  hvFileFreeCommand(cmd);
  EXPECT_EQ(r.error, HVF_ERR_DRIVE);
  EXPECT_EQ(r.value, 0u);
  cmd = hvFileReadAsync(file, 0, buf, 4096, 1, nullptr, nullptr);
  r = wait(cmd);
  hvFileFreeCommand(cmd);
  EXPECT_EQ(r.value, 4096u);
}

TEST_F(HvFileDrive, AbortBeforeStartNeverTouchesTheDrive) {
  // The hold keeps the first read from finishing, so the other two requests are still waiting when
  // they are aborted.
  dvd_host_hold(true);
  const u64 before = dvd_host_reads_done();
  hvFileCommand* first = hvFileReadAsync(file, 0, buf, 4096, 0, nullptr, nullptr);
  hvFileCommand* second = hvFileReadAsync(file, 4096, buf + 4096, 4096, 1, nullptr, nullptr);
  hvFileCommand* open = hvFileOpenAsync("/game/drive.bin", HVF_OPEN_READ, nullptr, nullptr);
  ASSERT_TRUE(first && second && open);
  EXPECT_EQ(hvFileAbortCommand(second), 0);
  EXPECT_EQ(hvFileAbortCommand(open), 0);
  dvd_host_hold(false);
  _hvFileAsyncResult r1 = wait(first), r2 = wait(second), r3 = wait(open);
  EXPECT_EQ(r1.value, 4096u);
  EXPECT_EQ(r2.error, HVF_ERR_ABORTED);
  EXPECT_EQ(r2.value, 0u);
  EXPECT_EQ(r3.error, HVF_ERR_ABORTED);
  EXPECT_EQ(hvFileResultFile(r3), nullptr);
  // Three requests were made, but only the first may raise the count.
  EXPECT_EQ(dvd_host_reads_done() - before, 1u);
  // Aborted commands are delivered like others and still belong to the caller, who has to free
  // them.
  for (hvFileCommand* c : {first, second, open}) hvFileFreeCommand(c);
}

TEST_F(HvFileDrive, AnAbortWithdrawsTheChunkTheDriveHolds) {
  // A drive that holds its requests (held by the host, or its cover open) would keep an aborted
  // read waiting for ever: the abort takes the chunk back, and the read ends with -16 at once.
  // Each case reads a region of its own, which no earlier read left in the handle's buffer.
  const struct {
    bool cover_open;
    u8* dst;
    u32 offset;
  } cases[] = {
      {false, buf, 0}, {false, buf + 1, 16384}, {true, buf, 32768}, {true, buf + 1, 49152}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cover_open ? "cover open, " : "held, ") +
                 (c.dst == buf ? "unbuffered" : "buffered"));
    error_log().entries.clear();
    if (c.cover_open)
      dvd_host_inject_state(DVD_STATE_COVER_OPEN);
    else
      dvd_host_hold(true);
    const u64 reads_before = dvd_host_reads_done(), held_before = dvd_host_held_checks();
    hvFileCommand* cmd = hvFileReadAsync(file, c.offset, c.dst, 4096, 1, nullptr, nullptr);
    ASSERT_NE(cmd, nullptr);
    // The counter grows when the drive looks at a request while it is held back. Waiting for that
    // proves the chunk was already handed over, so the abort really has to take it back.
    ASSERT_TRUE(tick_until([&] { return dvd_host_held_checks() > held_before; }))
        << "the read never reached the drive";
    if (c.cover_open) {
      // The report has to be in the log before the abort, so that its withdrawal can be seen as a
      // second entry.
      ASSERT_TRUE(tick_until([] { return !error_log().entries.empty(); }));
    }
    EXPECT_EQ(hvFileAbortCommand(cmd), 0);
    const _hvFileAsyncResult r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.error, HVF_ERR_ABORTED);
    EXPECT_EQ(r.value, 0u);
    // Checked while the drive is still held or open, and before the second read of this case adds
    // to the count.
    EXPECT_EQ(dvd_host_reads_done(), reads_before) << "the drive read the withdrawn chunk";
    dvd_host_hold(false);
    dvd_host_inject_state(DVD_STATE_END);
    // The read's report of the open cover is withdrawn with it; the abort is no drive error.
    if (c.cover_open) {
      ASSERT_TRUE(tick_until([] { return error_log().entries.size() >= 2; }));
      EXPECT_EQ(error_log().entries.front().error, HVF_ERR_COVER_OPEN);
      EXPECT_EQ(error_log().entries.back().state, HVF_ERROR_CLEARED);
    }
    hvFileTick();
    // The extra tick brings out late records, so the count is final: one raised and one cleared
    // entry for the open cover, none for a plain hold.
    EXPECT_EQ(error_log().entries.size(), c.cover_open ? 2u : 0u);
    // The handle's drive record serves the next read.
    cmd = hvFileReadAsync(file, c.offset, c.dst, 4096, 1, nullptr, nullptr);
    const _hvFileAsyncResult again = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(again.value, 4096u);
    EXPECT_TRUE(holds_pattern(c.dst, 4096, c.offset, 9));
  }
}

TEST_F(HvFileDrive, ClosingWithReadsInFlightWaitsForThem) {
  hvFileMountPoint* cdrom = mount_named("cdrom");
  // The count covers open handles on the device. Taking it as a base makes the checks below
  // independent of what else is open.
  const s32 busyBefore = cdrom->busy;  // this fixture's handle included
  for (u8* dst : {buf, buf + 3}) {     // unbuffered and buffered
    hvFile* f = open_ok("/game/drive.bin");
    ASSERT_NE(f, nullptr);
    dvd_host_hold(true);
    hvFileCommand* read = hvFileReadAsync(f, 32, dst, 4096, 2, nullptr, nullptr);
    ASSERT_NE(read, nullptr);
    // From here on f belongs to the library and is not touched again.
    hvFileCommand* close = hvFileCloseAsync(f, nullptr, nullptr);
    ASSERT_NE(close, nullptr);
    // The close command completes without error although the read is still held; only the release
    // of the handle is put off.
    _hvFileAsyncResult rc = wait(close);
    EXPECT_EQ(rc.error, 0);
    hvFileFreeCommand(close);
    EXPECT_EQ(cdrom->busy, busyBefore + 1) << "the handle went while a read was in flight";
    dvd_host_hold(false);
    _hvFileAsyncResult rr = wait(read);
    hvFileFreeCommand(read);
    EXPECT_EQ(rr.error, 0);
    EXPECT_EQ(rr.value, 4096u);
    EXPECT_TRUE(holds_pattern(dst, 4096, 32, 9));
    // The handle must be gone by the time the read's completion is delivered, which brings the
    // count back from busyBefore + 1.
    EXPECT_EQ(cdrom->busy, busyBefore) << "the last read did not close the handle";
  }
}

TEST_F(HvFileDrive, BufferedReadsOfTwoPrioritiesOnOneHandleBothFinish) {
  // The priority-2 read holds the handle's buffer while the drive holds its fill; the
  // priority-1 read, in the more urgent slot, must not wait for it.
  dvd_host_hold(true);
  hvFileCommand* low = hvFileReadAsync(file, 3, buf + 1, 100, 2, nullptr, nullptr);
  ASSERT_NE(low, nullptr);
  // A busy drive shows that the fill was handed over, so the second read starts while the handle's
  // buffer is in use.
  ASSERT_TRUE(tick_until([] { return DVDGetDriveStatus() == DVD_STATE_BUSY; }))
      << "the fill never reached the drive";
  hvFileCommand* high = hvFileReadAsync(file, 40001, buf + 4001, 100, 1, nullptr, nullptr);
  ASSERT_NE(high, nullptr);
  dvd_host_hold(false);
  // Nothing is said about which read ends first. The ticks made while waiting for one move the
  // other along as well.
  _hvFileAsyncResult rh = wait(high), rl = wait(low);
  hvFileFreeCommand(high);
  hvFileFreeCommand(low);
  EXPECT_EQ(rh.value, 100u);
  EXPECT_EQ(rl.value, 100u);
  EXPECT_TRUE(holds_pattern(buf + 4001, 100, 40001, 9));
  EXPECT_TRUE(holds_pattern(buf + 1, 100, 3, 9));
}

TEST(HvFileConfinement, TheDiscDeviceNeverLeavesTheDiscDirectory) {
  const fs::path outside = fs::path(disc_dir()).parent_path() / "outside.bin";
  // The file really exists, so a "not found" below comes from the refusal of the path and not from
  // a missing file.
  std::ofstream(outside) << "secret";
  // Followed literally, each path ends at outside.bin. "/art" stands for a folder inside the disc,
  // so two steps up are needed there.
  for (const char* path :
       {"/cdrom/../outside.bin", "/game/x/../../outside.bin", "/art/../../outside.bin"}) {
    hvFileCommand* cmd = hvFileOpenAsync(path, HVF_OPEN_READ, nullptr, nullptr);
    ASSERT_NE(cmd, nullptr);
    _hvFileAsyncResult r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.error, HVF_ERR_FILE_NOT_FOUND) << path;
  }
}

TEST(HvFileConfinement, TheHostDeviceWritesOnlyIntoItsDirectory) {
  const struct {
    const char* path;
    s32 error;
  } refused[] = {
      {"/hostwrite/../escape.bin", HVF_ERR_NOT_FOUND},
      {"/host//tmp/escape.bin", HVF_ERR_NOT_FOUND},
      {"/hostwrite/a/../../escape.bin", HVF_ERR_NOT_FOUND},
  };
  for (const auto& c : refused) {
    hvFileCommand* cmd = hvFileOpenAsync(c.path, hvFileOpenModeToFlags("wb"), nullptr, nullptr);
    ASSERT_NE(cmd, nullptr);
    _hvFileAsyncResult r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.error, c.error) << c.path;
  }
  // The error code alone would not show that a file had been created before the refusal, so the
  // places aimed at are looked up too.
  EXPECT_FALSE(fs::exists(fs::path(write_dir()).parent_path() / "escape.bin"));
  EXPECT_FALSE(fs::exists("/tmp/escape.bin"));

  hvFile* f = hvFileOpen("/hostwrite/shot.tga", hvFileOpenModeToFlags("wb"));
  ASSERT_NE(f, nullptr);
  const char text[] = "0123456789";
  // The second write starts inside the first: bytes 0 to 3 stay "0123", and ten new bytes follow
  // from 4, which makes 4 + 10 = 14.
  for (u64 at : {0u, 4u}) {
    hvFileCommand* cmd = hvFileWriteAsync(f, at, text, 10, 1, nullptr, nullptr);
    _hvFileAsyncResult r = wait(cmd);
    hvFileFreeCommand(cmd);
    EXPECT_EQ(r.value, 10u);
    EXPECT_EQ(r.error, 0);
  }
  EXPECT_EQ(hvFileGetSize(f), 14u);
  // The cast only satisfies the signature. The handle was opened for writing, so the read must be
  // refused and text stays as it is.
  hvFileCommand* rd = hvFileReadAsync(f, 0, const_cast<char*>(text), 4, 1, nullptr, nullptr);
  EXPECT_EQ(wait(rd).error, HVF_ERR_NOT_SUPPORTED);
  hvFileFreeCommand(rd);
  // The handle is closed before the file is read back, so no write is still pending in it.
  EXPECT_EQ(hvFileClose(f), 0);
  std::ifstream in(fs::path(write_dir()) / "shot.tga", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "01230123456789");
}

}  // namespace
