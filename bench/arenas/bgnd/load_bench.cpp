// load_bench.cpp -- the sample arena (row 0) loaded on the sample disc in an idle fight mode, its
// art and animation slots emptied first so that every load reads them again: the wall time of
// load_background and where it goes. Bundle reads: the script, art and animation sections' loads
// less their processing; section processing: the art and animation readers' work on the read
// files; script routines: the arena script's routines run by the load; the rest makes the
// background and sky objects, lights, fog and obstacles. Baseline, in the same run: the arena's
// art section loaded alone into its slot.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "fight/loop/main_loop.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"

namespace {

// Wall seconds spent in each part during one load.
struct load_split {
  double loads = 0, processing = 0, routines = 0;
};
load_split split;

// Adds the wall time from its making to its end to one part of the split.
struct part_timer {
  double* into;
  double start = wall_seconds();
  ~part_timer() { *into += wall_seconds() - start; }
};

void timed_art(sec_slot_file* file) {
  part_timer t{&split.processing};
  process_art_section_data(file);
}
void timed_anim(sec_slot_file* file) {
  part_timer t{&split.processing};
  process_anim_section_data(file);
}

}  // namespace

extern "C" s32 __real__Z24load_art_section_by_nameiPKc(sec_slot_handle slot, const char* name);
extern "C" s32 __wrap__Z24load_art_section_by_nameiPKc(sec_slot_handle slot, const char* name) {
  part_timer t{&split.loads};
  return __real__Z24load_art_section_by_nameiPKc(slot, name);
}
extern "C" void __real__Z21load_background_animsPKci(const char* section, s32 row);
extern "C" void __wrap__Z21load_background_animsPKci(const char* section, s32 row) {
  part_timer t{&split.loads};
  __real__Z21load_background_animsPKci(section, row);
}
extern "C" cmo* __real__Z26cmdscript_loadfile_by_nameiPKc(int slot, const char* name);
extern "C" cmo* __wrap__Z26cmdscript_loadfile_by_nameiPKc(int slot, const char* name) {
  part_timer t{&split.loads};
  return __real__Z26cmdscript_loadfile_by_nameiPKc(slot, name);
}
extern "C" void __real__Z17cmdscript_executeP3cmo(cmo* script);
extern "C" void __wrap__Z17cmdscript_executeP3cmo(cmo* script) {
  part_timer t{&split.routines};
  __real__Z17cmdscript_executeP3cmo(script);
}
extern "C" u32 __real__Z14cmdscript_callP3cmoiiPKj(cmo* script, s32 f, int count,
                                                   const u32* params);
extern "C" u32 __wrap__Z14cmdscript_callP3cmoiiPKj(cmo* script, s32 f, int count,
                                                   const u32* params) {
  part_timer t{&split.routines};
  return __real__Z14cmdscript_callP3cmoiiPKj(script, f, count, params);
}

namespace {

// An idle fight mode with the arena's slots emptied, so that the next load reads them again.
void fresh_fight_mode() {
  gamelogic_jump(JUMP_FIGHT, p_idle);
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  set_section_memory_scheme(SMM_FIGHTING);
  unload_section_slot(BGND_ART_SLOT);
}

void BM_SampleArenaLoad(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  static const section_readers readers = {timed_art, timed_anim, annihilate_art_section_data};
  set_section_readers(&readers);
  load_split sum;
  double total = 0;
  std::vector<double> totals, ratios;
  for (auto _ : state) {
    // The baseline: the arena's art section alone.
    fresh_fight_mode();
    load_ssf(global_background_data[0].bundle);
    const double b0 = wall_seconds();
    __real__Z24load_art_section_by_nameiPKc(BGND_ART_SLOT, "arena_sample.sec");
    const double b1 = wall_seconds();

    fresh_fight_mode();
    split = {};
    const double w0 = wall_seconds();
    if (load_background(0) != 1) {
      state.SkipWithError("the sample arena did not load");
      break;
    }
    const double w1 = wall_seconds();
    sum.loads += split.loads;
    sum.processing += split.processing;
    sum.routines += split.routines;
    total += w1 - w0;
    totals.push_back((w1 - w0) * 1e3);
    ratios.push_back((w1 - w0) / (b1 - b0));
    state.SetIterationTime(w1 - w0);
  }
  static const section_readers game_readers = {process_art_section_data, process_anim_section_data,
                                               annihilate_art_section_data};
  set_section_readers(&game_readers);
  gamelogic_jump(JUMP_FIGHT, p_idle);
  const double n = double(state.iterations()) / 1e3;  // milliseconds a load
  state.counters["bundle_reads_ms"] = (sum.loads - sum.processing) / n;
  state.counters["section_processing_ms"] = sum.processing / n;
  state.counters["script_routines_ms"] = sum.routines / n;
  state.counters["objects_lights_obstacles_ms"] = (total - sum.loads - sum.routines) / n;
  bench_report(state, "sample_arena_load_ms", bench_median(totals), "ms", bench_median(ratios),
               "the arena's art section loaded alone");
  state.SetLabel("row 0 of the sample disc's arena table, its slots emptied before each load");
}
BENCHMARK(BM_SampleArenaLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
