// loading_bench.cpp -- the fight that the program starts on the sample disc (the sample stage,
// characters 0 and 2): the wall time from the jump into the fight to its first round frame, the
// frames unpaced, and where it goes: the mode switch, the load screen, the fighting art and fonts
// up to the arena; the arena; the two fighters' creation; the sound banks, the load screen's close
// and the first-pass frames up to the round loop; the round loop's start to the frame whose logic
// set the fighting bit. Baseline, in the same run: the sample stage entered with two sample
// fighters of its own (the same stage, art and effect banks, no load screen, no characters).

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <string>
#include <vector>

#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/neighbours/neighbours_local.h"
#include "fight/services.h"

namespace {

constexpr int kFrameLimit = 5000;

// The moments of one loading, in wall seconds.
struct loading_marks {
  double arena_start, arena_end, fighters_start, fighters_end, round_loop;
};
loading_marks marks;
s32 (*arena_entry)(s32);
void (*fighters_entry)();
rvproc_entry* round_loop_entry;

s32 timed_arena(s32 arena) {
  marks.arena_start = wall_seconds();
  const s32 loaded = arena_entry(arena);
  marks.arena_end = wall_seconds();
  return loaded;
}
void timed_fighters() {
  marks.fighters_start = wall_seconds();
  fighters_entry();
  marks.fighters_end = wall_seconds();
}
f32 timed_round_loop() {
  marks.round_loop = wall_seconds();
  return round_loop_entry();
}

// The demonstration fight of the sample characters, as the attract mode starts one: both the
// computer's, played as an arcade fight.
f32 bench_demo_fight() {
  standin_set_up_sample_fight(0);
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  set_mode_of_play(MODE_OF_PLAY_ARCADE);
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  return -1.0f;  // never reached from the turn: the jump ends it
}

bool fighting() { return (g_game_info.flags[0] & GI0_FIGHTING) != 0; }

void BM_FightLoading(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  service_guard guard;
  arena_entry = gamelogic_services.load_background;
  fighters_entry = gamelogic_services.start_plyrs;
  round_loop_entry = gamelogic_services.p_game_loop;
  gamelogic_services.load_background = timed_arena;
  gamelogic_services.start_plyrs = timed_fighters;
  gamelogic_services.p_game_loop = timed_round_loop;

  double to_arena = 0, arena = 0, fighters = 0, to_round = 0, round_start = 0;
  std::vector<double> totals, ratios;
  for (auto _ : state) {
    g_game_info.flags[0] &= u8(~GI0_FIGHTING);
    const double w0 = wall_seconds();
    gamelogic_jump(JUMP_ATTRACT, bench_demo_fight);
    int frames = 0;
    for (; frames < kFrameLimit && !fighting(); ++frames) game_frame();
    const double w1 = wall_seconds();
    if (!fighting()) {
      state.SkipWithError("the fight never reached its round");
      return;
    }
    // The baseline: the stage with its own two sample fighters.
    const double b0 = wall_seconds();
    if (!sample_stage_enter(2, false)) {
      state.SkipWithError("the sample stage could not be entered");
      return;
    }
    game_frame_render();
    const double b1 = wall_seconds();
    to_arena += marks.arena_start - w0;
    arena += marks.arena_end - marks.arena_start;
    fighters += marks.fighters_end - marks.fighters_start;
    to_round += marks.round_loop - marks.fighters_end;
    round_start += w1 - marks.round_loop;
    totals.push_back((w1 - w0) * 1e3);
    ratios.push_back((w1 - w0) / (b1 - b0));
    state.counters["frames"] = frames;
    state.SetIterationTime(w1 - w0);
  }
  const double n = double(state.iterations()) / 1e3;  // milliseconds a loading
  state.counters["to_arena_ms"] = to_arena / n;
  state.counters["arena_ms"] = arena / n;
  state.counters["fighters_ms"] = fighters / n;
  state.counters["banks_and_first_pass_ms"] = to_round / n;
  state.counters["round_start_ms"] = round_start / n;
  bench_report(state, "to_first_round_frame_ms", bench_median(totals), "ms", bench_median(ratios),
               "the sample stage entered with two sample fighters of its own");
  state.SetLabel("characters 0 and 2 on the sample stage, frames unpaced, from the jump");
}
BENCHMARK(BM_FightLoading)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
