// think_bench.cpp -- the computer player's turn decision with its look-ahead on a full board:
// sixteen pieces a side facing each other across the middle, every piece able to capture, the
// manager's monitors running on a kernel. Each tick of the drone monitor is timed on the thread's
// processor clock from the tick the decision starts to the tick its action is set up; reported:
// the worst tick in microseconds and the ticks of a decision. Baseline, in the same run: one pass
// of every piece's move map on the same board, the unit of work each trial of the look-ahead
// repeats.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "boardgame/ai/ai.h"
#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"

namespace {

constexpr int kDecisions = 8;      // decisions a benchmark iteration times, each from a new seed
constexpr int kTickLimit = 20000;  // a decision never ends past this: reported as an error
constexpr int kMapPasses = 200;    // passes of the baseline

f32 g_speed = 1.0f;
// Static storage: below 4 GB, where script data lies.
char g_names[2][16] = {"red", "blue"};
rv_chess_roster_row g_roster[2];
rv_chess_pdata_t g_pdata;

// A class's skills: kind, first cell, cells, flags.
struct skill {
  u32 kind, start, steps, flags;
};

// The sample's six classes, each with a jump of two straight as well, so that a back-row piece
// behind its own front row can capture across the middle.
void define_classes() {
  const std::vector<std::vector<skill>> classes = {
      {{RVC_SKILL_ORTHOGONAL, 1, 1, 0}, {RVC_SKILL_DIAGONAL, 1, 1, 0}},
      {{RVC_SKILL_DIAGONAL, 1, 3, RVC_SKILL_BACKWARD}},
      {{RVC_SKILL_ORTHOGONAL, 1, 3, RVC_SKILL_BACKWARD}},
      {},
      {{RVC_SKILL_DIAGONAL, 1, 2, RVC_SKILL_BACKWARD}},
      {{RVC_SKILL_ORTHOGONAL, 1, 9, RVC_SKILL_BACKWARD},
       {RVC_SKILL_DIAGONAL, 1, 9, RVC_SKILL_BACKWARD}}};
  const f32 powers[] = {0.6f, 0.8f, 0.8f, 0.7f, 0.7f, 1.0f};
  for (u32 c = 0; c < RVC_CLASSES; ++c) {
    g_active_class_definition = &g_board_game_controller.classes[c];
    rv_chess_define_class_initial_power(powers[c]);
    for (const skill& s : classes[c])
      rv_chess_add_movement_skill(s.kind, s.start, s.steps, s.flags);
    rv_chess_add_movement_skill(RVC_SKILL_ORTHOGONAL, 2, 1, RVC_SKILL_BACKWARD);
  }
  g_active_class_definition = nullptr;
}

// A kernel, the board's records and both sides placed: side 0's back row on y 3 and its front
// row on y 4, side 1's front row on y 5 and its back row on y 6, columns 1 to 8; two power cells
// on the edges of the middle rows. Side 0 is the computer's and on the move at turn 20.
bool set_up_board() {
  hvMemUserConfigInitMemSystem();
  g_speed = 1.0f;
  rv_services.game_speed = &g_speed;
  rv_services.procs_paused = [] { return false; };
  rv_system_reset();
  inverse_game_speed = 1.0f;
  game_settings.boardgame_difficulty = 3;
  board_game_save_data = {};
  g_chess_definition_info = {};
  rv_chess_clear_controller();
  g_roster[0] = {g_names[0], 0, 0, 0};
  g_roster[1] = {g_names[1], 2, 0, 1};
  g_board_game_controller.roster = g_roster;
  g_board_game_controller.roster_rows = 2;
  define_classes();
  g_pdata = {};
  if (!rv_chess_make_board_records(&g_pdata)) return false;
  rv_chess_pdata = &g_pdata;
  boardgame_ai_install();

  static constexpr u32 kBackRow[8] = {2, 1, 3, RVC_LEADER, 4, 3, 1, 2};
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team* team = g_pdata.teams[side];
    const s32 back = side == 0 ? 3 : 6, front = side == 0 ? 4 : 5;
    for (s32 i = 0; i < 16; ++i) {
      const s32 x = 1 + i % 8, y = i < 8 ? back : front;
      const u32 piece_class = i < 8 ? kBackRow[i] : 0;
      rv_chess_piece* p = rv_chess_create_piece(u8(side), team->live_count, u8(team->live_count),
                                                u8(x), u8(y), u32(side), 1, 1.0f);
      if (!p) return false;
      ++team->live_count;
      p->piece_class = piece_class;
      p->power = g_board_game_controller.classes[piece_class].initial_power;
    }
    for (u32& k : team->knowledge_base) k = 4;
  }
  for (auto [x, y] : {std::pair{0, 4}, std::pair{9, 5}})
    rvc_cell(g_pdata.board, x, y)->special_type = RVC_CELL_POWER;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (u32 i = 0; i < g_pdata.teams[side]->live_count; ++i)
      rv_chess_calc_all_moves_cb(g_pdata.teams[side]->pieces[i]);

  g_chess_definition_info.sides[0].computer = 1;
  rv_chess_game_manager_init(0);
  rv_chess_set_game_mode(RVC_MODE_FREE);
  g_pdata.manager.turn_counter = 20;
  return g_pdata.teams[0]->drone_monitor_data != nullptr;
}

void tear_down_board() {
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  rv_chess_pdata = nullptr;
  g_active_team = nullptr;
  g_active_piece = nullptr;
}

void kernel_frame() {
  do_delayed_mem_frees();
  rvproc_dispatch();
  purge_master_clean_up_list();
}

bool every_piece_has_a_target() {
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (u32 i = 0; i < g_pdata.teams[side]->live_count; ++i) {
      const rv_chess_move_map* map = g_pdata.teams[side]->pieces[i]->move_map;
      bool attack = false;
      for (u32 t = 0; t < map->target_count; ++t)
        attack = attack || map->targets[t].kind == RVC_TARGET_ATTACK;
      if (!attack) return false;
    }
  return true;
}

// One decision of side 0 from the seed: each tick's processor time, in seconds; empty when the
// decision never ended.
std::vector<double> time_decision(u32 seed) {
  std::vector<double> ticks;
  if (!set_up_board()) return ticks;
  sgenrand(seed);
  rv_chess_drone_monitor_pdata* drone = g_pdata.teams[0]->drone_monitor_data;
  g_pdata.teams[0]->strategy[0] = 0;
  drone->flags |= RVC_DRONE_ACT_NOW;
  for (int n = 0; n < kTickLimit && (drone->flags & RVC_DRONE_ACT_NOW); ++n) {
    const double t0 = thread_seconds();
    kernel_frame();
    ticks.push_back(thread_seconds() - t0);
  }
  if (drone->flags & RVC_DRONE_ACT_NOW) ticks.clear();
  tear_down_board();
  return ticks;
}

// Seconds of one pass of all 32 pieces' move maps, the median of kMapPasses.
double time_map_pass() {
  if (!set_up_board()) return 0.0;
  std::vector<double> passes;
  for (int i = 0; i < kMapPasses; ++i) {
    const double t0 = thread_seconds();
    for (s32 side = 0; side < RVC_SIDES; ++side)
      for (u32 p = 0; p < g_pdata.teams[side]->live_count; ++p)
        rv_chess_calc_all_moves_cb(g_pdata.teams[side]->pieces[p]);
    benchmark::ClobberMemory();
    passes.push_back(thread_seconds() - t0);
  }
  tear_down_board();
  return bench_median(passes);
}

void BM_BoardDecisionWorstTick(benchmark::State& state) {
  if (!set_up_board() || !every_piece_has_a_target()) {
    tear_down_board();
    state.SkipWithError("the full board could not be set up with a target for every piece");
    return;
  }
  tear_down_board();
  double worst = 0.0, total = 0.0, decisions = 0.0, ticks = 0.0, map_pass = 0.0;
  u32 seed = 1;
  for (auto _ : state) {
    double iteration = 0.0;
    for (int d = 0; d < kDecisions; ++d) {
      const std::vector<double> decision = time_decision(seed++);
      if (decision.empty()) {
        state.SkipWithError("a decision did not end");
        return;
      }
      for (double t : decision) {
        worst = std::max(worst, t);
        iteration += t;
      }
      ticks += double(decision.size());
      decisions += 1.0;
    }
    total += iteration;
    state.SetIterationTime(iteration);
    map_pass = time_map_pass();
  }
  state.counters["ticks/decision"] = ticks / decisions;
  state.counters["us/decision"] = total * 1e6 / decisions;
  bench_report(state, "worst tick", worst * 1e6, "us", map_pass > 0.0 ? worst / map_pass : 0.0,
               "one pass of all 32 pieces' move maps");
}

BENCHMARK(BM_BoardDecisionWorstTick)->UseManualTime()->Iterations(3);

}  // namespace
