// pieces_bench.cpp -- all 32 pieces acting at once: each piece's action (a step forward) started
// in its own process on its own stack, running a piece script of the configuration script that
// steps the piece's animation a tick at a time through the bound commands, on a kernel. Timed on
// the thread's processor clock: one tick of every process, the median of the ticks. Baseline, in
// the same run: one tick of 32 processes on their own stacks that only sleep a tick at a time,
// the scheduler's share of the same work.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "boardgame/boardgame.h"
#include "boardgame/cmds/cmds.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "tools/rvbasm.h"

namespace {

constexpr int kTicks = 200;  // ticks timed a run, after the first (which starts the scripts)
constexpr u32 kStepForward = 5;
constexpr u32 kScriptBytes = 8 * 1024;

f32 g_speed = 1.0f;
s32 g_exec_ticks = 0;
// Static storage: below 4 GB, where script data lies.
char g_names[2][16] = {"red", "blue"};
rv_chess_roster_row g_roster[2];
rv_chess_pdata_t g_pdata;
alignas(32) u8 g_script_buffer[kScriptBytes];

// The piece script of a step forward: the animation stepped, the piece nudged each tick.
const char* kConfiguration =
    "function act\n"
    "  _rv_chess_set_ani_speed 1.0\n"
    "  _rv_chess_set_piece_state 5\n"
    "  _rv_chess_ani_loop_more_frames 100000.0\n"
    "end\n";

void kernel_reset() {
  hvMemUserConfigInitMemSystem();
  g_speed = 1.0f;
  g_exec_ticks = 0;
  rv_services.game_speed = &g_speed;
  rv_services.exec_tick_ctr = &g_exec_ticks;
  rv_services.procs_paused = [] { return false; };
  rv_system_reset();
}

void kernel_frame() {
  ++g_exec_ticks;
  do_delayed_mem_frees();
  rvproc_dispatch();
  purge_master_clean_up_list();
}

void tear_down() {
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  rv_chess_pdata = nullptr;
  g_active_piece = nullptr;
  g_board_game_controller.configuration_script = nullptr;
}

// The configuration script assembled and loaded; its "act" the step forward of every class.
bool load_configuration() {
  std::vector<u8> image;
  std::string errors;
  if (!rvbasm_assemble(kConfiguration, "board_game_config.rvs", &image, &errors) ||
      image.size() > kScriptBytes)
    return false;
  std::memcpy(g_script_buffer, image.data(), image.size());
  cmo* script = cmdscript_load_buffer(RVC_CONFIGURATION_SLOT, "board_game_config.rvb", nullptr,
                                      g_script_buffer, u32(image.size()), kScriptBytes, false);
  if (!script) return false;
  const s32 act = get_script_function_by_name(script, "act");
  if (act == 0) return false;
  g_board_game_controller.configuration_script = script;
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    for (u32& e : c.event_scripts) e = 0;
  for (rv_chess_class_definition& c : g_board_game_controller.classes)
    c.event_scripts[kStepForward] = u32(act);
  return true;
}

// Both sides' sixteen pieces on rows 0 and 1, 8 and 9, each given its step forward.
bool start_pieces() {
  kernel_reset();
  init_cmdscript_system();
  script_install();
  boardgame_cmds_install();
  boardgame_effects_cmds_install();
  rv_chess_clear_controller();
  g_roster[0] = {g_names[0], 0, 0, 0};
  g_roster[1] = {g_names[1], 2, 0, 1};
  g_board_game_controller.roster = g_roster;
  g_board_game_controller.roster_rows = 2;
  if (!load_configuration()) return false;
  g_pdata = {};
  if (!rv_chess_make_board_records(&g_pdata)) return false;
  g_pdata.manager.turn_counter = 1;
  rv_chess_pdata = &g_pdata;
  G_BOARD_GAME_BIGSTACK_COUNTER = 0;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team* team = g_pdata.teams[side];
    for (s32 i = 0; i < RVC_PIECES; ++i) {
      const s32 x = i % 8 + 1, y = side == 0 ? i / 8 : 9 - i / 8;
      rv_chess_piece* p = rv_chess_create_piece(u8(side), team->live_count, u8(team->live_count),
                                                u8(x), u8(y), u32(side), 1, 1.0f);
      if (!p) return false;
      ++team->live_count;
      if (!rv_chess_xfer_to_piece_script(p, kStepForward)) return false;
    }
  }
  return G_BOARD_GAME_BIGSTACK_COUNTER == 2 * RVC_PIECES;
}

f32 p_sleeper() {
  for (;;) rvproc_sleep(1.0f);
}

bool start_sleepers() {
  kernel_reset();
  for (int i = 0; i < 2 * RVC_PIECES; ++i)
    if (!_create_rvproc_generic_bigstack(RVC_PIECE_PID, RVC_PIECE_PRIORITY, p_sleeper, 0, nullptr))
      return false;
  return true;
}

// The median processor time of a tick, after the first.
double time_ticks() {
  kernel_frame();
  std::vector<double> ticks;
  for (int n = 0; n < kTicks; ++n) {
    const double t0 = thread_seconds();
    kernel_frame();
    ticks.push_back(thread_seconds() - t0);
  }
  return bench_median(ticks);
}

void BM_BoardThirtyTwoPiecesActing(benchmark::State& state) {
  double pieces = 0.0, sleepers = 0.0;
  for (auto _ : state) {
    if (!start_pieces()) {
      tear_down();
      state.SkipWithError("the 32 pieces could not be started in their own processes");
      return;
    }
    pieces = time_ticks();
    bool all_busy = true;
    for (rv_chess_team* team : g_pdata.teams)
      for (u32 i = 0; i < team->live_count; ++i)
        all_busy = all_busy && team->pieces[i]->process && team->pieces[i]->busy == 5;
    tear_down();
    if (!all_busy) {
      state.SkipWithError("a piece's script ended before the ticks were timed");
      return;
    }
    if (!start_sleepers()) {
      tear_down();
      state.SkipWithError("the baseline's processes could not be made");
      return;
    }
    sleepers = time_ticks();
    tear_down();
    state.SetIterationTime(pieces);
  }
  state.counters["us/tick (baseline)"] = sleepers * 1e6;
  bench_report(state, "tick of 32 acting pieces", pieces * 1e6, "us",
               sleepers > 0.0 ? pieces / sleepers : 0.0,
               "a tick of 32 own-stack processes that only sleep");
}

BENCHMARK(BM_BoardThirtyTwoPiecesActing)->UseManualTime()->Iterations(5);

}  // namespace
