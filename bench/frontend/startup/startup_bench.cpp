// startup_bench.cpp -- the road from power-on to the main menu on the sample disc, unpaced and
// headless, with a blank card in slot A and START pressed every few frames (it confirms the card
// screen, leaves the movie pages and opens the menu from the title): the wall time from
// the start-up's first step to the end of the menu's entry, and the parts of it spent by the disc
// drive reading (on its own thread, beside the frames), in the card library's reading calls and in
// opening screens; beside them the frames' logic and drawing, where the rest of the time goes. The
// baseline is the same disc read once file by file with plain host reads, in the same run, before
// the game starts.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "platform/card/card.h"
#include "platform/dvd.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/pad.h"
#include "platform/sdl/vi.h"
#include "tools/padtext.h"

namespace {

constexpr double kGiveUpSeconds = 120;

// Every file of the disc read once into memory; the wall seconds it took and the bytes.
double read_disc_plainly(const std::filesystem::path& root, u64* bytes) {
  std::vector<char> buffer(1 << 20);
  *bytes = 0;
  const double start = wall_seconds();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) *bytes += u64(n);
    close(fd);
  }
  return wall_seconds() - start;
}

// START held two frames in every twelve, for far longer than the road takes.
bool press_start_again_and_again(std::string* error) {
  std::string text = "# frames port 0 | port 1\n";
  for (int i = 0; i < 1000; ++i) text += "10 - | -\n2 start | -\n";
  std::vector<PadTextRun> runs;
  if (!padtext_parse(text, "startup", &runs, error)) return false;
  const std::vector<u8> bytes = padtext_encode(runs);
  return pad_host_replay_bytes(bytes.data(), bytes.size(), error);
}

// The card library's calls that read the card (its image on the host): probes, mounts, checks,
// free-block counts, opens, reads, status and serial number.
double card_read_seconds(u64* calls) {
  const CardCall reads[] = {CardCall::Probe,      CardCall::Mount,      CardCall::Check,
                            CardCall::FreeBlocks, CardCall::Open,       CardCall::Read,
                            CardCall::GetStatus,  CardCall::GetSerialNo};
  double seconds = 0;
  *calls = 0;
  for (CardCall c : reads) {
    seconds += card_host_call_seconds(c);
    *calls += card_host_call_count(c);
  }
  return seconds;
}

void BM_StartupToMainMenu(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("df_startup_bench_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  u64 disc_bytes = 0;
  const double baseline = read_disc_plainly(DF_SAMPLE_DISC, &disc_bytes);

  std::string error;
  vi_host_set_paced(FALSE);
  ai_host_set_device(AI_HOST_DEVICE_NULL, nullptr);
  dvd_host_set_root(DF_SAMPLE_DISC);
  card_host_init((dir / "slot-a.card").c_str(), nullptr);  // a blank card is made
  if (!press_start_again_and_again(&error)) {
    state.SkipWithError(("the presses could not be replayed: " + error).c_str());
    return;
  }
  services_install();

  for (auto _ : state) {
    const double start = wall_seconds();
    if (!game_startup()) {
      state.SkipWithError("the game could not start on the sample disc");
      break;
    }
    const double started = wall_seconds();
    u64 frames = 0;
    while (!do_main_menu_timeout && wall_seconds() - start < kGiveUpSeconds && game_frame())
      ++frames;
    const double wall = wall_seconds() - start;
    if (!do_main_menu_timeout) {
      state.SkipWithError("the main menu did not open");
      break;
    }
    state.SetIterationTime(wall);
    const DVDHostReadStats disc = dvd_host_read_stats();
    u64 card_calls = 0;
    const double card = card_read_seconds(&card_calls);
    const screen_load_stats screens = get_screen_load_stats();
    // The frames' own split: their logic (the processes, movies included, and the file and
    // sound ticks) and their drawing.
    const frame_timings& timings = game_frame_timings();
    state.counters["startup_ms"] = (started - start) * 1e3;
    state.counters["frames"] = double(frames);
    state.counters["logic_ms"] = timings.logic * 1e3;
    state.counters["drawing_ms"] = timings.drawing * 1e3;
    state.counters["disc_ms"] = disc.seconds * 1e3;
    state.counters["disc_reads"] = double(disc.reads);
    state.counters["disc_MB"] = double(disc.bytes) / (1 << 20);
    state.counters["card_ms"] = card * 1e3;
    state.counters["card_calls"] = double(card_calls);
    state.counters["screen_ms"] = screens.seconds * 1e3;
    state.counters["screens"] = double(screens.loads);
    state.counters["plain_read_ms"] = baseline * 1e3;
    bench_report(state, "wall_ms", wall * 1e3, "ms", baseline > 0 ? wall / baseline : 0,
                 "the sample disc's files read once with plain host reads");
    state.SetLabel("power-on to the main menu, unpaced, headless; disc " +
                   std::to_string(disc_bytes >> 10) + " KB");
  }
  pad_host_stop_replay();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupToMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
