// world_bench.cpp -- an adventure tick of the world and the hero on a 9 x 9 grid without art, in
// four parts: the tiles (the hero walking a loop across them: streaming, clipping and the
// collision marks), the objects (every tile holding instanced and single objects, eight hidden
// and shown again a tick), the sky (the four hour tables interpolated, the sun placed) and the
// hero (the main stick read); each reported in microseconds per tick against copying the tile
// records once, timed in alternating batches on the thread's processor clock.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"

namespace {

constexpr int kBatch = 500;
constexpr s32 kGrid = 9;

tarvel_pdata_t g_record;
const hour_row kTable[] = {{0, 0.1f, {0.1f, 0.1f, 0.2f, 1.0f}},
                           {6, 0.5f, {0.8f, 0.5f, 0.4f, 1.0f}},
                           {12, 1.0f, {1.0f, 1.0f, 0.9f, 1.0f}},
                           {19, 0.4f, {0.7f, 0.3f, 0.3f, 1.0f}},
                           {21, 0.1f, {0.1f, 0.1f, 0.3f, 1.0f}}};
f32 g_angle = 0.0f;

void set_up() {
  g_record = {};
  g_record.game_mode_top = -1;
  g_record.current_tile = -1;
  g_record.weather_light_factor = 1.0f;
  tarvel_pdata = &g_record;
  tarvel_push_game_mode(TGM_FREE_ROAM);
  set_tarvel_time_units(1.0f);
  tarvel_world_reset();
  tarvel_world_allow_tiles_without_art(true);
  // The objects take blocks of the mode's heaps: fresh ones for every set-up.
  game_heaps_init();
  for (_hvMemHeap** heap : {&tarvel_objects_heap, &tarvel_subobjects_heap}) {
    if (*heap) hvMemHeapDestroy(*heap);
    *heap = nullptr;
  }
  tarvel_make_object_heaps();
  set_tile_grid_size(kGrid, kGrid);
  const u32 all = (1u << 25) - 1;
  for (s32 n = 0; n < kGrid * kGrid; ++n) set_tile_visibility(n, all);
  add_tarvel_template(5, 64, nullptr);
  add_tarvel_template(6, 1, nullptr);
  s32 uid = 1;
  for (s32 n = 0; n < kGrid * kGrid; ++n) {
    const tarvel_tile* t = get_nth_tile_struct(n);
    for (s32 k = 0; k < 6; ++k)
      add_object_to_tile(n, k < 5 ? 5 : 6, uid++, t->centre[0] + f32(k), 0.0f, t->centre[2], 0.3f);
  }
}

// A circle of radius 200 around the grid's middle, a lap every 2,000 ticks.
void tick_tiles() {
  g_angle += 6.2831853f / 2000.0f;
  const RVVECTOR hero{200.0f * std::sin(g_angle), 0.0f, 200.0f * std::cos(g_angle)};
  const RVVECTOR camera{hero.x - 5.0f, 3.0f, hero.z - 5.0f};
  update_tile_grid_at(&hero, &camera);
}

// A script hiding and showing again eight objects of the shown tiles: batch slots freed by moving
// the last into the hole and taken again, the single template parked and placed.
void tick_objects() {
  static s32 next = 0;
  for (s32 k = 0; k < 8; ++k) {
    const s32 uid = 1 + (next + k * 37) % (kGrid * kGrid * 6);
    hide_tarvel_object_by_uid(uid);
    unhide_tarvel_object_by_uid(uid);
  }
  next = (next + 1) % (kGrid * kGrid * 6);
}

// The four hour tables interpolated into colours and the sun or moon placed.
void tick_sky() {
  g_record.hour_of_day = std::fmod(g_record.hour_of_day + game_hours_per_tick * 50.0f, 24.0f);
  f32 colour[4];
  for (int table = 0; table < 4; ++table)
    light_colour_for_hour(kTable, 5, g_record.hour_of_day, g_record.weather_light_factor, colour);
  benchmark::DoNotOptimize(colour);
  const sky_body sun =
      sun_moon_for(-(g_record.hour_of_day / 24.0f) * 6.2831853f, g_record.hour_of_day);
  benchmark::DoNotOptimize(sun);
}

// The main stick read into the hero's state and speed.
void tick_hero() {
  g_angle += 6.2831853f / 2000.0f;
  handle_monk_stick(0.8f, -0.3f, 0, g_angle);
}

// One part of the tick, timed in batches against copying the tile records once.
void run_part(benchmark::State& state, void (*part)(), const char* what) {
  set_up();
  std::vector<tarvel_tile> copy(size_t(kGrid * kGrid + 1));
  double tick_s = 0.0, copy_s = 0.0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) part();
    const double t1 = thread_seconds();
    for (int i = 0; i < kBatch; ++i) {
      for (s32 n = 0; n <= kGrid * kGrid; ++n) copy[size_t(n)] = *get_nth_tile_struct(n);
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    const double t2 = thread_seconds();
    tick_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double ticks = static_cast<double>(state.iterations()) * kBatch;
  bench_report(state, what, tick_s * 1e6 / ticks, "us", copy_s > 0.0 ? tick_s / copy_s : 0.0,
               "copying the tile records once");
  tarvel_world_reset();
  tarvel_pdata = nullptr;
}

void BM_AdventureTiles(benchmark::State& state) { run_part(state, tick_tiles, "tiles us/tick"); }
void BM_AdventureObjects(benchmark::State& state) {
  run_part(state, tick_objects, "objects us/tick");
}
void BM_AdventureSky(benchmark::State& state) { run_part(state, tick_sky, "sky us/tick"); }
void BM_AdventureHero(benchmark::State& state) { run_part(state, tick_hero, "hero us/tick"); }

BENCHMARK(BM_AdventureTiles)->UseManualTime();
BENCHMARK(BM_AdventureObjects)->UseManualTime();
BENCHMARK(BM_AdventureSky)->UseManualTime();
BENCHMARK(BM_AdventureHero)->UseManualTime();

}  // namespace
