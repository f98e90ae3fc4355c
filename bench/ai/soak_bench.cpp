// soak_bench.cpp -- two computer fighters fight a round of the sample fight (the sample stage,
// characters 0 and 2) headless and unpaced, from the round's first fighting frame to its end:
// rounds per second. Baseline, in the same run: as many frames of the same fight with both
// computers' thinking suspended, so the ratio is what the computer opponent costs a round.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <vector>

#include "ai/drone/drone.h"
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
  std::vector<double> seconds, ratios;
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
    seconds.push_back(w1 - w0);
    ratios.push_back((w1 - w0) / (b1 - b0));
    state.counters["frames"] = frames;
    state.SetIterationTime(w1 - w0);
  }
  const double median = bench_median(seconds);
  bench_report(state, "rounds_per_second", median > 0.0 ? 1.0 / median : 0.0, "rounds/s",
               bench_median(ratios), "the same frames with both computers' thinking suspended");
  state.SetLabel("two computer fighters on the sample stage, frames unpaced, logic only");
}
BENCHMARK(BM_ComputerRound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
