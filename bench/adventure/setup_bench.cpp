// setup_bench.cpp -- the sample region's set-up on the sample disc, headless and unpaced: the wall
// time from the jump into the adventure to the region's loop, and where it goes: the bundles
// made current (load_ssf), the script and art loads (the region script, the common, region and
// hero art and the hero's animations, read and waited for), and the set-up's own steps (the
// rest: objects, HUD, processes, the frames the set-up sleeps). Baseline, in the same run: the
// prologue region 0's set-up, from the jump to its function 354 (no art of its own).

#include <benchmark/benchmark.h>

#include "adventure/tarvel/tarvel.h"
#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"
#include "fight/loop/main_loop.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/sdl/ax.h"
#include "saves/card/memcard.h"

namespace {

double bundle_seconds = 0.0, load_seconds = 0.0, prologue_end = 0.0;
bool in_prologue = false;

}  // namespace

extern "C" {
void __real__Z8load_ssfP13rv_file_table(rv_file_table* table);
void __wrap__Z8load_ssfP13rv_file_table(rv_file_table* table) {
  timed(&bundle_seconds, [&] {
    __real__Z8load_ssfP13rv_file_table(table);
    return 0;
  });
}
cmo* __real__Z26cmdscript_loadfile_by_nameiPKc(s32 slot, const char* name);
cmo* __wrap__Z26cmdscript_loadfile_by_nameiPKc(s32 slot, const char* name) {
  return timed(&load_seconds,
               [&] { return __real__Z26cmdscript_loadfile_by_nameiPKc(slot, name); });
}
s32 __real__Z25load_art_section_languageiP12rv_file_info(s32 slot, rv_file_info* record);
s32 __wrap__Z25load_art_section_languageiP12rv_file_info(s32 slot, rv_file_info* record) {
  return timed(&load_seconds,
               [&] { return __real__Z25load_art_section_languageiP12rv_file_info(slot, record); });
}
s32 __real__Z24load_art_section_by_nameiPKc(s32 slot, const char* name);
s32 __wrap__Z24load_art_section_by_nameiPKc(s32 slot, const char* name) {
  return timed(&load_seconds, [&] { return __real__Z24load_art_section_by_nameiPKc(slot, name); });
}
s32 __real__Z18wait_for_slot_loadi(s32 slot);
s32 __wrap__Z18wait_for_slot_loadi(s32 slot) {
  return timed(&load_seconds, [&] { return __real__Z18wait_for_slot_loadi(slot); });
}
void __real__Z20transition_to_regioni(s32 region);
void __wrap__Z20transition_to_regioni(s32 region) {
  if (in_prologue) prologue_end = wall_seconds();
  in_prologue = false;
  __real__Z20transition_to_regioni(region);
}
}

namespace {

// The files arrive on the file system's threads: a loaded machine needs more frames, not more
// time than this.
constexpr double kSecondsLimit = 120.0;

bool in_the_loop() {
  const rvproc* mode = find_rvproc_pid(TARVEL_MODE_PID);
  return mode && mode->entry.get() == &p_tarvel_loop;
}

// Jumps into the adventure at `region` and runs frames until `done`; the wall seconds taken.
template <class Done>
double enter(s32 region, Done done) {
  p1_profile.tarvel.current_region = region;
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  const double t0 = wall_seconds();
  gamelogic_jump(JUMP_ADVENTURE, p_tarvel_mode);
  while (!done() && wall_seconds() - t0 < kSecondsLimit) {
    game_frame_logic();
    ai_host_run_frames(3, nullptr);
  }
  return wall_seconds() - t0;
}

void BM_SampleRegionSetup(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  double total = 0, bundles = 0, loads = 0, prologue = 0;
  for (auto _ : state) {
    // The baseline: region 0 up to its function 354.
    in_prologue = true;
    const double p0 = wall_seconds();
    enter(0, [] { return !in_prologue; });
    prologue = prologue_end - p0;
    // Region 1 from its own jump.
    bundle_seconds = load_seconds = 0.0;
    total = enter(1, in_the_loop);
    if (!in_the_loop()) {
      state.SkipWithError("the sample region never reached its loop");
      return;
    }
    bundles = bundle_seconds;
    loads = load_seconds;
    state.SetIterationTime(total);
  }
  state.counters["bundles_ms"] = bundles * 1e3;
  state.counters["loads_ms"] = loads * 1e3;
  state.counters["steps_ms"] = (total - bundles - loads) * 1e3;
  bench_report(state, "setup_ms", total * 1e3, "ms", prologue > 0 ? total / prologue : 0.0,
               "the prologue region 0's set-up");
}
BENCHMARK(BM_SampleRegionSetup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
