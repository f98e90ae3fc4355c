// pfx_bench.cpp -- one frame of 20 effects holding 2,000 live particles in all (emit, update,
// kill, pack), against a plain structure-of-arrays loop doing the same arithmetic and the same
// random draws, timed side by side in one run on the thread's processor clock: the library's ns
// per particle per frame and the median of the slices' ratios to the plain loop.

#include "kernel/math/mtrand2.h"
#include "particles/core/particle.h"
#include "particles/core/random.h"

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kEffects = 20;
constexpr int kMax = 128;
// Two births a tick living 50 ticks: 100 live particles an effect.
constexpr f32 kRate = 2.0f;
constexpr f32 kLifetime = 49.5f;
constexpr RVVECTOR kGravity = {0.0f, -0.01f, 0.0f};
constexpr RVVECTOR kCentre = {0.0f, 0.0f, 0.0f};
constexpr pfx_color kColor = {255, 200, 100, 255};

// ---- The library -------------------------------------------------------------------------

// Static, below 4 GB, as effect memory is.
pfx_effect effects[kEffects];
alignas(16) u8 blocks[kEffects][16 * 1024];

void build_effects() {
  pfxsystem_init();
  for (int i = 0; i < kEffects; ++i) {
    pfx_effect* fx = &effects[i];
    pfxvm_init(fx);
    fx->max_particles = kMax;
    fx->render_mask = PFX_RF_POSITION | PFX_RF_COLOR;
    fx->property_mask = PFX_PF_VELOCITY | PFX_PF_AGE;
    pfx_build_info build = {};
    build.behavior_count = 1;
    build.emitter_count = 1;
    pfx_size_record size = {};
    pfx_estimate_size(fx, &size, &build);
    pfx_set_memory(fx, blocks[i], &size);
    pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
    e->rate = kRate;
    pfxvm_spawn_box(e, PFX_POSITION, -1, 0, -1, 2, 1, 2);
    pfxvm_spawn_sphere(e, PFX_VELOCITY, &kCentre, 0.05f, 0.1f, 0);
    pfxvm_spawn_value(e, PFX_AGE, 0.0f);
    pfxvm_spawn_point_color(e, PFX_COLOR, kColor);
    pfx_behavior_rec* b = pfx_behavior(fx, 0);
    pfxvm_update_age(b, PFX_AGE);
    pfxvm_update_add(b, PFX_POSITION, PFX_VELOCITY);
    pfxvm_update_add_constant_v3(b, PFX_VELOCITY, kGravity.x, kGravity.y, kGravity.z);
    pfxvm_update_copy(b, PFX_COLOR);
    pfxvm_kill_on_greater(b, PFX_AGE, kLifetime);
    pfxvm_compile(fx);
    pfx_frame_begin(fx);
    pfx_frame_end(fx);
    pfx_behaviors_frame_begin(fx);
  }
}

void pfx_frame() {
  pfxsystem_frame_begin();
  for (pfx_effect& fx : effects) pfx_run(&fx, 1.0f);
}

s32 pfx_live() {
  s32 n = 0;
  for (const pfx_effect& fx : effects) n += fx.live_particles;
  return n;
}

// ---- The plain loop ----------------------------------------------------------------------

struct soa_group {
  f32 px[kMax], py[kMax], pz[kMax];
  f32 vx[kMax], vy[kMax], vz[kMax];
  f32 age[kMax];
  pfx_color color[kMax];
  f32 accumulator;
  s32 live;
};
soa_group groups[kEffects];

void soa_frame(f32 t) {
  for (soa_group& g : groups) {
    // Births: the same schedule and draws as the emitter's.
    g.accumulator += kRate * t;
    s32 n = static_cast<s32>(g.accumulator);
    g.accumulator -= static_cast<f32>(n);
    if (g.accumulator > 0.00001f) {
      n += 1;
      g.accumulator -= 1.0f;
    }
    if (n > kMax - g.live) n = kMax - g.live;
    const s32 born = g.live;
    for (s32 k = 0; k < n; ++k) {
      const s32 i = g.live++;
      RVVECTOR p, v;
      pfx_spawn_box(&p, -1, 0, -1, 2, 1, 2);
      rnd_sphere(&v, &kCentre, 0, 0.05f, 0.1f);
      g.px[i] = p.x, g.py[i] = p.y, g.pz[i] = p.z;
      g.vx[i] = v.x, g.vy[i] = v.y, g.vz[i] = v.z;
      g.age[i] = 0.0f;
      g.color[i] = kColor;
    }
    // Update the carried particles in place.
    for (s32 i = 0; i < born; ++i) {
      g.age[i] += t;
      g.px[i] += g.vx[i] * t, g.py[i] += g.vy[i] * t, g.pz[i] += g.vz[i] * t;
      g.vx[i] += kGravity.x * t, g.vy[i] += kGravity.y * t, g.vz[i] += kGravity.z * t;
    }
    // Kill with swap-remove.
    for (s32 i = 0; i < g.live;) {
      if (g.age[i] > kLifetime) {
        const s32 last = --g.live;
        g.px[i] = g.px[last], g.py[i] = g.py[last], g.pz[i] = g.pz[last];
        g.vx[i] = g.vx[last], g.vy[i] = g.vy[last], g.vz[i] = g.vz[last];
        g.age[i] = g.age[last];
        g.color[i] = g.color[last];
      } else {
        ++i;
      }
    }
  }
}

s32 soa_live() {
  s32 n = 0;
  for (const soa_group& g : groups) n += g.live;
  return n;
}

// ---- The comparison ----------------------------------------------------------------------

// Frames of each side per slice: the two sides alternate slice by slice, each slice timed on the
// thread's processor clock, so that both see the same load on a shared machine.
constexpr int kFramesPerSlice = 16;

template <class F>
double frames_seconds(F frame) {
  const double t0 = thread_seconds();
  for (int i = 0; i < kFramesPerSlice; ++i) {
    frame();
    benchmark::ClobberMemory();
  }
  return thread_seconds() - t0;
}

void BM_FrameOf2000ParticlesVsPlainLoop(benchmark::State& state) {
  sgenrand(42);
  build_effects();
  std::memset(groups, 0, sizeof groups);
  // Run to the steady state.
  for (int i = 0; i < 120; ++i) {
    pfx_frame();
    soa_frame(1.0f);
  }
  double pfx_s = 0.0, soa_s = 0.0, pfx_particles = 0.0, soa_particles = 0.0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double p = frames_seconds(pfx_frame);
    const s32 pfx_n = pfx_live();
    const double q = frames_seconds([] { soa_frame(1.0f); });
    const s32 soa_n = soa_live();
    if (reseed_rnd_tbl) reload_rnd_tbl();
    pfx_s += p;
    soa_s += q;
    pfx_particles += kFramesPerSlice * pfx_n;
    soa_particles += kFramesPerSlice * soa_n;
    ratios.push_back((p / pfx_n) / (q / soa_n));
    state.SetIterationTime(p);
  }
  state.counters["live"] = pfx_particles / (state.iterations() * kFramesPerSlice);
  state.counters["soa_ns"] = soa_s * 1e9 / soa_particles;
  bench_report(state, "ns/particle", pfx_s * 1e9 / pfx_particles, "ns", bench_median(ratios),
               "a plain structure-of-arrays loop of the same arithmetic and draws");
}

BENCHMARK(BM_FrameOf2000ParticlesVsPlainLoop)->UseManualTime();

}  // namespace
