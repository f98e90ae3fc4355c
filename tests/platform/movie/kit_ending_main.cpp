// kit_ending_main.cpp -- a program that ends while the movie kit's server thread runs, for the
// test that it ends at all. MOVIE_KIT_SERVER says what the thread does meanwhile: "idle" (it
// waits for work) or "reading" (it waits for a disc read that the drive holds, of
// /moviegc/m.sfd on the --disc given). MOVIE_KIT_ENDING says how the program ends: "return"
// (from main, through exit), "reset" (a console reset, which restarts the program; the restarted
// program ends at once with status 0) or "panic" (a fatal report, status 1).

#include "platform/dvd.h"
#include "platform/host.h"
#include "platform/movie/movie_kit.h"
#include "platform/os.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr u32 kRestarted = 7;  // the reset code the restarted program sees

void* kit_malloc(void*, u32 size) { return std::aligned_alloc(32, (size + 31) & ~31u); }
void kit_free(void*, void* block) { std::free(block); }

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int body() {
  if (host_options().reset_code == kRestarted) return 0;
  ADXGC_SetupDvdFs(nullptr);
  ADXM_SetupThrd(nullptr);
  const MovieKitInit init{60.0f, 1, 1, 0};
  mwPlyInitSfdFx(&init);
  mwPlySetMallocFn(kit_malloc, kit_free, nullptr);
  if (std::strcmp(env("MOVIE_KIT_SERVER"), "reading") == 0) {
    const MovieKitCreate create{1, 2000000, 64, 48, 1, 0, {0, 0}, 0};
    MoviePlayer* player = mwPlyCreateSofdec(&create);
    if (!player) return 3;
    dvd_host_hold(true);
    const u64 held = dvd_host_held_checks();
    mwSfdStartFname(player, "/moviegc/m.sfd");
    // The server thread opens the movie and asks the drive for its first block.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dvd_host_held_checks() == held) {
      if (std::chrono::steady_clock::now() > until) return 4;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const char* ending = env("MOVIE_KIT_ENDING");
  if (std::strcmp(ending, "reset") == 0) OSResetSystem(OS_RESET_RESTART, kRestarted, FALSE);
  if (std::strcmp(ending, "panic") == 0) OSPanic(__FILE__, __LINE__, "the test's fatal report");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, body); }
