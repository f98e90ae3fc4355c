// match_bench.cpp -- the recorded match of the sample disc (two pads, match_versus) played by the
// game's program as a user runs it, headless, unpaced and with the audio mixed into no device,
// from start-up to the match's end, the program timing itself (--time-frames): once with the
// frames' logic only (--logic-only), once drawn. Each reports its speed as a multiple of real
// time (60 frames a second), start-up included, and what the frame's time goes to.

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include "tests/program_run.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

constexpr double kFramesPerSecond = 60.0;  // the sample disc's match runs at NTSC's rate

void run_match(benchmark::State& state, bool logic_only) {
  namespace fs = std::filesystem;
  const fs::path saves = fs::temp_directory_path() / ("df_bench_match_" + std::to_string(getpid()));
  double multiple = 0.0, run_seconds = 0.0;
  for (auto _ : state) {
    fs::remove_all(saves);
    fs::create_directories(saves);
    const ProgramRun run =
        run_program(std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ") + DUELFORGE,
                    std::string("--disc ") + DF_SAMPLE_DISC + " --save-dir " + saves.string() +
                        " --unpaced --humans 2 --seed 3 --replay-input " + DF_REPLAY_DIR +
                        "/match_versus.rec --end-with-replay --time-frames" +
                        (logic_only ? " --logic-only" : ""));
    fs::remove_all(saves);
    // The program reports the match's end on its error stream, and its time on its output:
    // "frames run: N in S s after a start-up of S s; per frame ...".
    const size_t at = run.out.find("frames run: ");
    const std::string line = at == std::string::npos ? "" : run.out.substr(at);
    const double frames = number_after(line, "frames run: ");
    const double whole = number_after(line, " in ");
    const double startup = number_after(line, "after a start-up of ");
    if (run.status != 0 || frames <= 0 || whole < 0 || startup < 0 ||
        run.err.find("match over:") == std::string::npos) {
      state.SkipWithError(("the recorded match did not run to its end: " + run.err).c_str());
      return;
    }
    run_seconds = startup + whole;
    multiple = frames / kFramesPerSecond / run_seconds;
    state.SetIterationTime(run_seconds);
    state.counters["frames"] = frames;
    state.counters["startup_s"] = startup;
    state.counters["frame_us"] = number_after(line, "per frame ");
    state.counters["logic_us"] = number_after(line, "logic ");
    state.counters["process_pass_us"] = number_after(line, "process pass ");
    state.counters["file_sound_us"] = number_after(line, "file and sound ticks ");
    state.counters["drawing_us"] = number_after(line, "drawing ");
    state.counters["x_real_time_frames_only"] = frames / kFramesPerSecond / whole;
  }
  // The baseline is real time: the run's seconds over the match's own length.
  bench_report(state, "x_real_time", multiple, "x", multiple > 0.0 ? 1.0 / multiple : 0.0,
               "real time (the match's frames at 60 a second)");
  state.SetLabel(logic_only ? "logic only, never drawn; the goal is 100x real time or more"
                            : "drawn on the headless renderer");
}

void BM_RecordedMatchLogicOnly(benchmark::State& state) { run_match(state, true); }
void BM_RecordedMatchDrawn(benchmark::State& state) { run_match(state, false); }
BENCHMARK(BM_RecordedMatchLogicOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RecordedMatchDrawn)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
