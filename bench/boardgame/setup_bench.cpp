// setup_bench.cpp -- the sample board's set-up on the sample disc, headless and unpaced: the wall
// time from the jump into the board game (two humans, no definition) to the trap placement, and
// where it goes: the bundles made current (load_ssf), the piece art (rv_chess_load_piece_art),
// the script loads (the configuration, the string bank, the arena's and the effect bank's scripts)
// and the rest of the set-up's own steps; and the ticks until every piece process has been
// started: from the jump (the loads' waits with them) and within the staggered start itself.
// Baseline, in the same run: the sample arena's loading (load_background) within the same set-up,
// the part the board shares with a fight's set-up.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"
#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/sdl/ax.h"

namespace {

double bundle_seconds = 0.0, piece_art_seconds = 0.0, script_seconds = 0.0, arena_seconds = 0.0;
s32 frames_run = 0, frames_to_pieces = -1, pieces_start_ticks = -1;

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
  return timed(&script_seconds,
               [&] { return __real__Z26cmdscript_loadfile_by_nameiPKc(slot, name); });
}
void __real__Z23rv_chess_load_piece_artv();
void __wrap__Z23rv_chess_load_piece_artv() {
  timed(&piece_art_seconds, [] {
    __real__Z23rv_chess_load_piece_artv();
    return 0;
  });
}
s32 __real__Z15load_backgroundi(s32 arena);
s32 __wrap__Z15load_backgroundi(s32 arena) {
  return timed(&arena_seconds, [&] { return __real__Z15load_backgroundi(arena); });
}
void __real__Z32rv_chess_alive_pieces_initializev();
void __wrap__Z32rv_chess_alive_pieces_initializev() {
  const s32 first = frames_run;
  __real__Z32rv_chess_alive_pieces_initializev();
  frames_to_pieces = frames_run;
  pieces_start_ticks = frames_run - first;
}
}

namespace {

constexpr double kSetupLimitSeconds = 60.0;

bool placing_traps() {
  const rvproc* mode = find_rvproc_pid(RVC_MODE_PID);
  return mode && mode->entry.get() == &p_rv_chess_place_traps;
}

void BM_SampleBoardSetup(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  double total = 0, bundles = 0, piece_art = 0, scripts = 0, arena = 0;
  s32 ticks = 0, start_ticks = 0;
  for (auto _ : state) {
    bundle_seconds = piece_art_seconds = script_seconds = arena_seconds = 0.0;
    frames_run = 0;
    frames_to_pieces = pieces_start_ticks = -1;
    g_chess_definition_info = {};
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    const double t0 = wall_seconds();
    gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
    while (!placing_traps() && wall_seconds() - t0 < kSetupLimitSeconds) {
      game_frame_logic();
      ai_host_run_frames(3, nullptr);
      ++frames_run;
    }
    total = wall_seconds() - t0;
    if (!placing_traps() || frames_to_pieces < 0) {
      state.SkipWithError("the sample board never reached its trap placement");
      return;
    }
    bundles = bundle_seconds;
    piece_art = piece_art_seconds;
    scripts = script_seconds;
    arena = arena_seconds;
    ticks = frames_to_pieces;
    start_ticks = pieces_start_ticks;
    state.SetIterationTime(total);
  }
  state.counters["bundles_ms"] = bundles * 1e3;
  state.counters["piece_art_ms"] = piece_art * 1e3;
  state.counters["scripts_ms"] = scripts * 1e3;
  state.counters["arena_ms"] = arena * 1e3;
  state.counters["steps_ms"] = (total - bundles - piece_art - scripts - arena) * 1e3;
  state.counters["ticks_to_pieces"] = ticks;
  state.counters["pieces_start_ticks"] = start_ticks;
  bench_report(state, "setup_ms", total * 1e3, "ms", arena > 0 ? total / arena : 0.0,
               "the sample arena's loading within the set-up");
}
BENCHMARK(BM_SampleBoardSetup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
