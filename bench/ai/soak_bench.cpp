// soak_bench.cpp -- two computer fighters fight a round of the sample fight (the sample stage,
// characters 0 and 2) headless and unpaced, from the round's first fighting frame to its end: its
// speed as a multiple of real time (60 frames a second). Baseline, in the same run: as many frames
// of the same fight with both computers' thinking suspended, so the ratio is what the computer
// opponent costs a round. And the watcher's tick itself, timed inside the same kind of round, in
// nanoseconds, against a whole frame of the fight's logic.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <vector>

#include "ai/drone/drone.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/neighbours/neighbours_local.h"
#include "kernel/math/mtrand2.h"

namespace {

// The loads run on the drive's thread: frames until the round's fight, for 90 seconds at most.
constexpr double kLoadSeconds = 90.0;
constexpr int kRoundFrames = 100 * 60;
constexpr double kFramesPerSecond = 60.0;  // the sample fight runs at NTSC's rate

// The sample fight with both players the computer's, as the developer's switch starts it.
f32 bench_computer_fight() {
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  sample_stage_configure(0, false);
  standin_set_up_players(0);
  g_game_info.bgnd.bgnd_row = 0;
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  return -1.0f;  // never reached from the turn: the jump ends it
}

bool fighting() {
  return (g_game_info.flags[0] & GI0_FIGHTING) && !(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
}
bool round_over() { return (g_game_info.flags[0] & GI0_ROUND_OVER) != 0; }

// Into the fight's first fighting frame from one seed; false when it never came.
bool start_fight() {
  gamelogic_jump(JUMP_SELECT, bench_computer_fight);
  const double deadline = wall_seconds() + kLoadSeconds;
  while (!fighting() && wall_seconds() < deadline) game_frame_logic();
  sgenrand(7);
  return fighting();
}

void BM_ComputerRound(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  std::vector<double> multiples, ratios;
  for (auto _ : state) {
    if (!start_fight()) {
      state.SkipWithError("the fight never reached its round");
      return;
    }
    const double w0 = wall_seconds();
    int frames = 0;
    for (; frames < kRoundFrames && !round_over(); ++frames) game_frame_logic();
    const double w1 = wall_seconds();
    // The baseline: the same fight for as many frames, the computers standing in their stance.
    if (!start_fight()) {
      state.SkipWithError("the fight never reached its round");
      return;
    }
    drone_ai_dont_think();
    const double b0 = wall_seconds();
    for (int n = 0; n < frames; ++n) game_frame_logic();
    const double b1 = wall_seconds();
    multiples.push_back(frames / kFramesPerSecond / (w1 - w0));
    ratios.push_back((w1 - w0) / (b1 - b0));
    state.counters["frames"] = frames;
    state.counters["frames_per_second"] = frames / (w1 - w0);
    state.SetIterationTime(w1 - w0);
  }
  const double median = bench_median(multiples);
  bench_report(state, "x_real_time", median, "x", bench_median(ratios),
               "the same frames with both computers' thinking suspended");
  state.SetLabel(
      "two computer fighters on the sample stage, frames unpaced, logic only; the goal "
      "is 100x real time or more");
}
BENCHMARK(BM_ComputerRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The watcher's ticks of both computer fighters, timed where the fighters' aux processes call it.
struct WatcherClock {
  void (*watcher)(rvpdata_plyr*) = nullptr;
  double seconds = 0.0;
  long ticks = 0;
};
WatcherClock g_watcher_clock;
void timed_watcher(rvpdata_plyr* record) {
  const double t0 = thread_seconds();
  g_watcher_clock.watcher(record);
  g_watcher_clock.seconds += thread_seconds() - t0;
  ++g_watcher_clock.ticks;
}

void BM_WatcherTick(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  std::vector<double> per_tick, ratios;
  for (auto _ : state) {
    if (!start_fight()) {
      state.SkipWithError("the fight never reached its round");
      return;
    }
    g_watcher_clock = {fighter_services.drone_ai_watcher, 0.0, 0};
    fighter_services.drone_ai_watcher = timed_watcher;
    const double t0 = thread_seconds();
    int frames = 0;
    for (; frames < kRoundFrames && !round_over(); ++frames) game_frame_logic();
    const double t1 = thread_seconds();
    fighter_services.drone_ai_watcher = g_watcher_clock.watcher;
    if (g_watcher_clock.ticks == 0 || frames == 0) {
      state.SkipWithError("no watcher tick ran");
      return;
    }
    const double tick = g_watcher_clock.seconds / double(g_watcher_clock.ticks);
    per_tick.push_back(tick * 1e9);
    ratios.push_back(tick / ((t1 - t0) / frames));
    state.counters["ticks"] = double(g_watcher_clock.ticks);
    state.SetIterationTime(g_watcher_clock.seconds);
  }
  bench_report(state, "watcher_tick_ns", bench_median(per_tick), "ns", bench_median(ratios),
               "a whole frame of the fight's logic, both watchers in it");
  state.SetLabel("one computer fighter's watcher tick, both fighters computer-driven");
}
BENCHMARK(BM_WatcherTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace
