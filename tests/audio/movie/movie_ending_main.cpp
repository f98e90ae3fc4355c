// movie_ending_main.cpp -- a program that ends while the movie kit's server thread runs, for the
// test that it ends at all. MOVIE_SERVER says what the thread does meanwhile: "idle" (the movie
// library is started and the thread waits for work) or "reading" (it waits for a disc read,
// held by the drive, of the movie m.sfd of the --disc given). MOVIE_ENDING says how the program
// ends: "return" (from main, through exit), "reset" (a console reset, which restarts the program;
// the restarted program ends at once with status 0) or "panic" (a fatal report, status 1).

#include "audio/movie/movie.h"
#include "kernel/mem/game_heaps.h"
#include "platform/dvd.h"
#include "platform/host.h"
#include "platform/os.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr u32 kRestarted = 7;  // the reset code the restarted program sees

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int body() {
  if (host_options().reset_code == kRestarted) return 0;
  game_heaps_init();
  hvMovieInitParams params{};  // 59.94 Hz, from the disc
  params.path_prefix = "/moviegc/";
  params.volume = 1.0f;
  if (!hvMovieInit(&params)) return 3;
  if (std::strcmp(env("MOVIE_SERVER"), "reading") == 0) {
    const hvMoviePlayerSettings settings{2000000, -1, 0, 64, 48, 64, 48, 1, 4};
    _hvMovPlayer* player = hvMovieCreatePlayer(&settings, 0);
    if (!player) return 4;
    dvd_host_hold(true);
    const u64 held = dvd_host_held_checks();
    hvMovieStartPlayback(player, "m.sfd");
    // The server thread opens the movie and asks the drive for its first block.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dvd_host_held_checks() == held) {
      if (std::chrono::steady_clock::now() > until) return 5;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const char* ending = env("MOVIE_ENDING");
  if (std::strcmp(ending, "reset") == 0) OSResetSystem(OS_RESET_RESTART, kRestarted, FALSE);
  if (std::strcmp(ending, "panic") == 0) OSPanic(__FILE__, __LINE__, "the test's fatal report");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, body); }
