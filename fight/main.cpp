// main.cpp -- the program: console memory and the game's main thread, then the game: the service
// tables filled (and, under --verbose, the entries still null listed), then the fight runtime's
// main: start-up and the frame loop; at the end, the state a replayed run's mode leaves, the time
// the run took and the picture of the last frame when asked for.

#include <cstdio>
#include <string>
#include <vector>

#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/services.h"
#include "kernel/proc/services.h"
#include "platform/host.h"
#include "platform/png.h"
#include "platform/sdl/vi.h"

namespace {

// The last frame shown as a PNG (--last-frame); false, with a line naming the fault, when there
// is none or it cannot be written.
bool write_last_frame(const char* path) {
  constexpr u32 kMaxSide = 1024;
  std::vector<u8> rgba(size_t(kMaxSide) * kMaxSide * 4);
  u32 w = 0, h = 0;
  std::string error;
  if (!vi_host_read_shown(rgba.data(), u32(rgba.size()), &w, &h)) {
    std::fprintf(stderr, "duelforge: --last-frame %s: no frame was shown\n", path);
    return false;
  }
  if (png_write(path, rgba.data(), w, h, &error)) return true;
  std::fprintf(stderr, "duelforge: --last-frame %s\n", error.c_str());
  return false;
}

// One line of the time the run took (--time-frames): the start-up, and per frame the whole
// pass, its logic with the process pass and the file and sound ticks, and its drawing.
void report_frame_timings() {
  const frame_timings& t = game_frame_timings();
  const f64 per_frame = t.frames ? 1e6 / f64(t.frames) : 0.0;
  std::printf(
      "duelforge: frames run: %llu in %.3f s after a start-up of %.3f s; per frame %.1f us: logic "
      "%.1f us (process pass %.1f, file and sound ticks %.1f), drawing %.1f us\n",
      static_cast<unsigned long long>(t.frames), t.whole, t.startup, t.whole * per_frame,
      t.logic * per_frame, t.processes * per_frame, t.files_and_sound * per_frame,
      t.drawing * per_frame);
}

int run_game() {
  services_install();
  if (host_options().verbose) services_print_report();
  const int status = game_main();
  if (host_options().end_with_replay) standin_report_mode_at_end();
  if (host_options().time_frames) report_frame_timings();
  if (const char* path = host_options().last_frame; path && !write_last_frame(path))
    return status ? status : 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, run_game); }
