// section_fixture.cpp -- the environment of the bundle and section tests: heaps, kernel, file
// library on a temporary disc, and bundles packed with the bundle tool.

#include "tests/kernel/section/section_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "kernel/mem/game_heaps.h"
#include "kernel/file/hvfile.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "platform/dvd.h"

namespace fs = std::filesystem;

namespace section_test {

s32 test_language = 0;
s32 test_refresh_rate = 60;

namespace {

// Empty until the environment's SetUp has run, so disc_dir() and make_bundle are of use from
// SetUpTestSuite onwards, not during static initialisation.
std::string g_disc;

class Environment : public ::testing::Environment {
  service_guard services_;  // the language and refresh rate go back when the program ends

 public:
  void SetUp() override {
    fs::path base = fs::temp_directory_path() /
                    ("section_test_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    // "disc" and "out" share one parent, which is what TearDown removes; a directory put outside
    // that parent would be left behind.
    g_disc = (base / "disc").string();
    fs::create_directories(fs::path(g_disc) / "art");
    dvd_host_set_root(g_disc.c_str());
    host_write_set_dir((base / "out").string().c_str());
    hvMemUserConfigInitMemSystem();
    gc_aram_init();
    gc_aram_hvmem_heap_setup();
    rv_system_init();
    // Both lambdas read the globals at each call, so a test's assignment to test_language or
    // test_refresh_rate shows at the next query without installing anything again.
    rv_services.get_language = [] { return test_language; };
    rv_services.refresh_rate = [] { return test_refresh_rate; };
    hvfile_init_for_rv(0);
    rv_hwfile_init();
    init_section_system();
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed deletion through ec instead of throwing out
    // of the tear-down.
    std::error_code ec;
    fs::remove_all(fs::path(g_disc).parent_path(), ec);
  }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

const std::string& disc_dir() { return g_disc; }

std::vector<u8> pattern(u32 size, u32 seed) {
  std::vector<u8> v(size);
  for (u32 i = 0; i < size; ++i) v[i] = pattern_byte(seed, i);
  return v;
}

::testing::AssertionResult holds_pattern(const u8* at, u32 size, u32 seed) {
  for (u32 i = 0; i < size; ++i)
    if (at[i] != pattern_byte(seed, i))
      return ::testing::AssertionFailure()
             << "byte " << i << " is " << int(at[i]) << ", expected " << int(pattern_byte(seed, i));
  return ::testing::AssertionSuccess();
}

void make_bundle(TestBundle& b, const char* name, const std::vector<BundleMember>& members) {
  // A failed ASSERT returns from this void function alone, leaving b unfilled while the caller
  // carries on. The limit also leaves room in rows for the bundle's own row and the terminator: 48
  // + 2.
  ASSERT_LE(members.size(), size_t(MAX_MEMBERS));
  std::vector<BundleRow> rows;
  std::string error;
  ASSERT_TRUE(bundle_pack(members, b.image, rows, error)) << error;
  ASSERT_TRUE(bundle_write_file(g_disc + "/art/" + name, b.image.data(), b.image.size(), error))
      << error;
  // Clearing first keeps every name terminated: strncpy copies at most 39 of the 40 bytes.
  std::memset(b.names, 0, sizeof b.names);
  std::strncpy(b.names[0], name, sizeof b.names[0] - 1);
  b.self = {b.names[0], b.rows, RV_FILE_BUNDLE};
  b.rows[0] = {&b.self, 0, 0};
  b.count = s32(rows.size());
  for (s32 i = 0; i < b.count; ++i) {
    std::strncpy(b.names[i + 1], rows[i].name.c_str(), sizeof b.names[i + 1] - 1);
    // Row 0 is the bundle itself, so member n has records[n] but rows[n + 1] and names[n + 1].
    b.records[i] = {b.names[i + 1], b.rows, rows[i].kind};
    b.rows[i + 1] = {&b.records[i], rows[i].offset, rows[i].length};
  }
  // The null record marks the end of the table, just after the last member.
  b.rows[b.count + 1] = {nullptr, 0, 0};
}

bool run_frames_until(const std::function<bool()>& done, int* frames) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int n = 0;
  bool ok = true;
  while (!done()) {
    // Checked after done(), so a condition that already holds succeeds with zero frames run.
    if (std::chrono::steady_clock::now() > deadline) {
      ok = false;
      break;
    }
    rvproc_dispatch();
    hvFileTick();
    ++n;
    std::this_thread::yield();
  }
  if (frames) *frames = n;
  return ok;
}

bool tick_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // No process pass here: a condition that needs a process to run must use run_frames_until.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    hvFileTick();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace section_test
