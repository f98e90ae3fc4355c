// frame_bench.cpp -- one tick of the puzzle as the game runs it with two computer players: both
// boards' rules with the computer player's plans and moves, the display's counters and the copy
// of every piece into the two piece effects' particles; reported in nanoseconds per tick, with
// its share of a 60 Hz frame (the goal: under 5 %), against copying both boards' cells once,
// timed in alternating batches on the thread's processor clock.

#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "kernel/math/mtrand2.h"
#include "puzzle/puzzle.h"

namespace {

constexpr int kBatch = 2000;
constexpr double kFrameNs = 1e9 / 60.0;

pz_ctrl g_ctrl;
const s32 kSequence[] = {1, 5, 2, 6, 3, 7, 0xF000, 4, 1, 2, 5, 3, 6, 0xF000, 7, 4, 2, 1, 3, 5};
// The particles of the two effects, laid out as the particle system's streams: a position of
// three floats and a frame per particle, each in its own stride.
struct particle {
  f32 position[3];
  f32 other[5];
};
particle g_blocks[PZ_BLOCK_PARTICLES], g_ice[PZ_ICE_PARTICLES];
f32 g_block_frames[PZ_BLOCK_PARTICLES], g_ice_frames[PZ_ICE_PARTICLES];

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
    board->board_flags = PZ_COMPUTER;
    board->fall_interval = 10;
    board->super_move = player ? 15 : 13;  // raise up, lower down
    board->super_strength = 6;
    board->super_fill = 20.0f;
    board->super_running = -1;
    board->ai_target_column = -1;
    board->freeze_count = -1;
    board->invisible_count = PZ_INVISIBLE_IDLE;
    for (s32 i = 0; i < 4 * PZ_COLUMNS; ++i)
      board->cells[i].type = static_cast<u32>(kSequence[(i * 7 + player) % std::size(kSequence)]);
    board->state = puzzle_fighter_mode_play__new_piece;
  }
  pz_ai_setup(&g_ctrl.boards[0], 3, 2);
  pz_ai_setup(&g_ctrl.boards[1], 5, 2);
}

void play_tick() {
  pz_board* boards[2] = {&g_ctrl.boards[0], &g_ctrl.boards[1]};
  const s32 a = boards[0]->state(boards[0], boards[1]);
  const s32 b = boards[1]->state(boards[1], boards[0]);
  if (!a || !b) {
    reset_boards();
    return;
  }
  render_minigame_list();
  g_ctrl.writers[PZ_BLOCKS] = {
      g_blocks[0].position, g_block_frames, sizeof(particle), sizeof(f32), 0, PZ_BLOCK_PARTICLES};
  g_ctrl.writers[PZ_ICE] = {g_ice[0].position, g_ice_frames, sizeof(particle), sizeof(f32), 0,
                            PZ_ICE_PARTICLES};
  for (pz_board* board : boards) pzpfx_copy_puzzleblocks(board);
  for (pz_board* board : boards) pzpfx_copy_playpieces(board);
  benchmark::DoNotOptimize(g_blocks);
}

void BM_PuzzleTick(benchmark::State& state) {
  puzzle_install();
  __mini_game_display_ctrl = 1;
  sgenrand(5);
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
  const double ns = tick_s * 1e9 / ticks;
  state.counters["frame_%"] = 100.0 * ns / kFrameNs;
  bench_report(state, "ns/tick", ns, "ns", copy_s > 0.0 ? tick_s / copy_s : 0.0,
               "copying both boards' cells once");
  __mini_game_display_ctrl = 0;
  puzzle_ctrl = nullptr;
}

BENCHMARK(BM_PuzzleTick)->UseManualTime();

}  // namespace
