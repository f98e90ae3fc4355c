// blood_bench.cpp -- a tick of the blood trickles: both sample fighters, with the sample's blood
// paths, bleeding on all ten paths, every blood effect filled to its 96 particles before each
// slice. Its time per trickle particle and tick, and its ratio to the bare moves of the same
// particles: position plus velocity and the time to the edge counted down, from a plain array,
// timed in the same run slice by slice.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/neighbours/neighbours.h"
#include "finishers/blood/blood.h"
#include "frontend/client/client.h"

namespace {

constexpr int kSlice = 20;  // ticks timed together, then as many bare moves

std::vector<u8> sample_item() {
  std::ifstream in(DF_SAMPLE_BLOODPATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool ready_fighters(const std::vector<u8>& item) {
  for (s32 n = 0; n < 2; ++n) {
    sample_fighter* f = sample_fighter_of(n);
    rvpdata_plyr* r = get_rvpdata_plyr();
    if (!f || !r) return false;
    r->plyr_num = n;
    item_set(&r->obj, as_rvhdr(f->obj));
    g_game_info.players[n].pdata = r;
    g_game_info.players[n].obj = f->obj;
    plyr_obj_load_bld_data(r, f->obj, item.data(), u32(item.size()), "BLOODPATH");
    if (!bld_polys(plyr_bld_block(r))) return false;
  }
  return true;
}

// Fills every blood effect of both fighters: heads on every target of every path, round after
// round, until no effect takes more.
void fill_effects() {
  for (bool grew = true; grew;) {
    grew = false;
    for (s32 n = 0; n < 2; ++n) {
      rvpdata_plyr* r = g_game_info.players[n].pdata;
      plyr_bld_data* block = plyr_bld_block(r);
      for (s32 p = 0; p < BLD_PATHS; ++p)
        for (s32 u = 0; u + 1 < block->paths[p].target_count; ++u)
          grew |= obj_spawn_bld(r, nullptr, 1, 2 * p + 1, 0, p, u, nullptr, 0, r) > 0;
    }
  }
}

// The trickle particles of both fighters' blood effects.
s32 live_particles() {
  s32 total = 0;
  for (s32 n = 0; n < 2; ++n) {
    rvobj* obj = g_game_info.players[n].obj;
    for (s32 b = 0; b < obj->bone_count; ++b)
      if (pfx* p = find_bld_effect(obj, b, 0)) total += bld_effect_of(p)->count;
  }
  return total;
}

rvproc* pfx_bleed_proc() { return reinterpret_cast<rvproc*>(item_check(&bleed_pfx_proc_item)); }

void trickle_tick() {
  aproc = pfx_bleed_proc();
  p_pfx_bleed();
  aproc = nullptr;
  ++exec_tick_ctr;
}

struct bare_particle {
  RVVECTOR pos, vel;
  f32 time_to_edge;
};

void bare_moves(std::vector<bare_particle>& parts) {
  for (bare_particle& b : parts) {
    v3_add_v3_scaled(&b.pos, &b.pos, &b.vel, game_speed);
    b.time_to_edge -= game_speed;
    if (b.time_to_edge < 0.0f) b.time_to_edge += 30.0f;
  }
  benchmark::DoNotOptimize(parts.data());
}

void BM_TrickleTick(benchmark::State& state) {
  const std::vector<u8> item = sample_item();
  if (!bench_game_started() || !sample_stage_enter(2, false) || item.empty() ||
      !ready_fighters(item)) {
    state.SkipWithError("the sample fighters could not be made ready with the sample's paths");
    return;
  }
  game_settings.blood_level = 3;
  game_speed = 1.0f;
  bleed_init();
  bleed_startup();

  std::vector<double> ratios;
  double tick_seconds = 0;
  double particle_ticks = 0;
  for (auto _ : state) {
    fill_effects();
    const s32 full = live_particles();
    std::vector<bare_particle> bare(size_t(full),
                                    {{0.0f, 1.0f, 0.0f}, {0.001f, -0.004f, 0.0f}, 20.0f});
    double counted = 0;
    double c0 = 0, c1 = 0;
    for (int i = 0; i < kSlice; ++i) {
      counted += live_particles();
      const double t0 = thread_seconds();
      trickle_tick();
      c0 += thread_seconds() - t0;
    }
    const double t1 = thread_seconds();
    for (int i = 0; i < kSlice; ++i) bare_moves(bare);
    c1 = thread_seconds() - t1;
    tick_seconds += c0;
    particle_ticks += counted;
    ratios.push_back((c0 / counted) / (c1 / (double(full) * kSlice)));
    state.SetIterationTime(c0);
  }
  bench_report(state, "particle_tick_ns", tick_seconds * 1e9 / particle_ticks, "ns",
               bench_median(ratios),
               "the bare moves: position plus velocity and the time to the edge, a plain array");
  state.SetLabel("2 sample fighters, 10 paths, effects filled to 96; per particle and tick");
  for (plyr_info_struct& info : g_game_info.players) {
    if (rvpdata_plyr* r = info.pdata) {
      item_clear(&r->obj);  // the bodies belong to the stage
      destroy_rvpdata_plyr(r);
    }
    info.pdata = nullptr;
  }
}
BENCHMARK(BM_TrickleTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
