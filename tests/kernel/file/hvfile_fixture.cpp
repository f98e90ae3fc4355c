// hvfile_fixture.cpp -- the file library tests' environment: heaps, temporary directories, the
// library started once for the whole program.

#include "tests/kernel/file/hvfile_fixture.h"

#include "kernel/mem/game_heaps.h"
#include "platform/dvd.h"
#include "platform/os.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace hvfile_test {
namespace {

// Sets up one temporary directory tree for the whole test program, points the host disc and the
// host write device into it, and then starts memory and the file library in that order. Tests put
// files with computable contents on that disc, start commands, and tick through wait until the
// result is delivered. Errors of the cdrom device gather in one shared log, which a test has to
// clear itself before it counts entries.
std::string g_disc, g_write;
ErrorLog g_log;

void record_error(hvFileErrorState state, hvFileError error, const char*, hvFileCommand*, void*) {
  g_log.entries.push_back({state, error});
}

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path base =
        fs::temp_directory_path() /
        ("hvfile_test_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    g_disc = (base / "disc").string();
    g_write = (base / "out").string();
    fs::create_directories(g_disc);
    dvd_host_set_root(g_disc.c_str());
    host_write_set_dir(g_write.c_str());
    hvMemUserConfigInitMemSystem();
    hvfile_init_for_rv(0);
    ASSERT_EQ(hvFileSetErrorCallback("cdrom", record_error, nullptr), 0);
  }
  void TearDown() override {
    std::error_code ec;
    // Both directories share this parent, so one call removes them. With the error_code overload a
    // failed removal is not thrown.
    fs::remove_all(fs::path(g_disc).parent_path(), ec);
  }
};

// Runs during static initialisation, so the environment is registered before the tests start;
// googletest takes ownership of the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string& disc_dir() { return g_disc; }
const std::string& write_dir() { return g_write; }
ErrorLog& error_log() { return g_log; }

void make_disc_file(const std::string& rel, u32 size, u32 seed) {
  const fs::path p = fs::path(g_disc) / rel;
  fs::create_directories(p.parent_path());
  std::vector<char> data(size);
  for (u32 i = 0; i < size; i++) data[i] = static_cast<char>(pattern_byte(seed, i));
  std::ofstream(p, std::ios::binary).write(data.data(), size);
}

::testing::AssertionResult holds_pattern(const u8* buf, u32 n, u64 offset, u32 seed) {
  for (u32 i = 0; i < n; i++)
    if (buf[i] != pattern_byte(seed, offset + i))
      return ::testing::AssertionFailure()
             << "byte " << i << " (file offset " << offset + i << ") is " << int(buf[i])
             << ", expected " << int(pattern_byte(seed, offset + i));
  return ::testing::AssertionSuccess();
}

_hvFileAsyncResult wait(hvFileCommand* cmd) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  _hvFileAsyncResult r{0, 0};
  while (!cmd->isCompleted(r)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "command did not complete";
      // A timeout returns value 0 and error 1, so a caller's check for error 0 fails too.
      return {0, 1};
    }
    hvFileTick();
    std::this_thread::yield();
  }
  return r;
}

hvFile* open_ok(const char* path) {
  hvFileCommand* cmd = hvFileOpenAsync(path, HVF_OPEN_READ, nullptr, nullptr);
  if (!cmd) {
    ADD_FAILURE() << "open of " << path << " did not start";
    return nullptr;
  }
  _hvFileAsyncResult r = wait(cmd);
  // The result was copied into r, so the command may go before the handle is taken from it.
  hvFileFreeCommand(cmd);
  EXPECT_EQ(r.error, 0) << path;
  return hvFileResultFile(r);
}

}  // namespace hvfile_test
