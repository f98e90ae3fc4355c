// boards_bench.cpp -- one tick of both puzzle boards on busy boards: pairs steered and fast
// dropped onto breakers, cascades, counter drops both ways, and a storm and a raise up fired in
// turn; reported in nanoseconds per tick against copying both boards' cells once, timed in
// alternating batches on the thread's processor clock.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/puzzle.h"

namespace {

constexpr int kBatch = 2000;

pz_ctrl g_ctrl;
// A sequence rich in breakers, so that most pairs clear something.
const s32 kSequence[] = {1, 5, 2, 6, 3, 7, 0xF000, 4, 1, 2, 5, 3, 6, 0xF000, 7, 4, 2, 1, 3, 5};
u32 g_lcg = 1;

u32 next_random() {
  g_lcg = g_lcg * 1664525u + 1013904223u;
  return g_lcg >> 16;
}

void reset_boards() {
  g_ctrl = {};
  puzzle_ctrl = &g_ctrl;
  g_ctrl.sequence = kSequence;
  g_ctrl.sequence_length = static_cast<s32>(std::size(kSequence));
  for (s32 player = 0; player < 2; ++player) {
    pz_board_link(&g_ctrl, player);
    pz_board* board = &g_ctrl.boards[player];
    board->player = player;
    board->pan = player ? 0.7f : -0.7f;
    board->fall_interval = 10;
    board->super_move = player ? 15 : 14;  // raise up, storm
    board->super_strength = 6;
    board->super_fill = 20.0f;
    board->super_running = -1;
    board->ai_target_column = -1;
    board->freeze_count = -1;
    // A busy start: six rows of the sequence's pieces.
    for (s32 i = 0; i < 6 * PZ_COLUMNS; ++i)
      board->cells[i].type = static_cast<u32>(kSequence[(i * 7 + player) % std::size(kSequence)]);
    puzzle_fighter_get_new_playpieces(board);
    board->state = puzzle_fighter_mode_play__drop_sequence;
  }
}

void display_frame(pz_board* board) {
  for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
    if (cell.state > 0) cell.state = std::max(cell.state - 8, 0);
    if (cell.state == 0 && cell.clearing_art) cell = {};
    cell.fall_offset = std::max(cell.fall_offset - 8, 0);
  }
}

void play_tick() {
  pz_board* boards[2] = {&g_ctrl.boards[0], &g_ctrl.boards[1]};
  for (pz_board* board : boards) {
    static constexpr s32 kMoves[] = {0, 1, 2, 4, 5, 9, 9, 3};
    board->posted_input = kMoves[next_random() % 8];
    if (board->super_armed) pz_fire_super_move(board);
    display_frame(board);
  }
  const s32 a = boards[0]->state(boards[0], boards[1]);
  const s32 b = boards[1]->state(boards[1], boards[0]);
  if (!a || !b) reset_boards();
}

void BM_PuzzleBoardsTick(benchmark::State& state) {
  sgenrand(3);
  reset_boards();
  pz_cell copy[2][PZ_CELLS];
  double tick_s = 0.0, copy_s = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) play_tick();
    const double t1 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) {
      std::memcpy(copy, g_ctrl.cells, sizeof copy);
      benchmark::DoNotOptimize(copy);
      benchmark::ClobberMemory();
    }
    const double t2 = thread_seconds();
    tick_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double ticks = static_cast<double>(state.iterations()) * kBatch;
  bench_report(state, "ns/tick", tick_s * 1e9 / ticks, "ns", copy_s > 0.0 ? tick_s / copy_s : 0.0,
               "copying both boards' cells once");
  puzzle_ctrl = nullptr;
}

BENCHMARK(BM_PuzzleBoardsTick)->UseManualTime();

}  // namespace
