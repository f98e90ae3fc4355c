// shadow_bench.cpp -- the shadow pass in a frame of the sample fight (two sample fighters on the
// sample stage, as the frame benchmark draws them) on the headless GL at 640 x 480: the whole
// frame's time until the picture is done with the fighters' shadows, against the same frames with
// the shadows switched off (their boxes hidden, so the frame neither renders nor draws them),
// interleaved in the same run (the median frame and the median of the frames' ratios); the mean
// difference is the shadow pass's time, graphics side included.
// The two fighters' shadow renders alone (UpdateShadow until the graphics processor is done) are
// timed as well, with their processor time.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "platform/sdl/gx.h"
#include "scene/shadow/shadow.h"

namespace {

constexpr int kWarmUpFrames = 60;  // shader programs and textures are made in the first frames

// A frame until the graphics processor has drawn it; its wall time.
double timed_frame() {
  const double w0 = wall_seconds();
  game_frame();
  GXDrawDone();
  return wall_seconds() - w0;
}

void show_shadows(bool on) {
  for (s32 player = 0; player < 2; ++player) {
    rvobj* box = as_rvobj(item_check(&sample_fighter_of(player)->shadow.box));
    if (on)
      unhide_obj(box);
    else
      hide_obj(box);
  }
}

void BM_ShadowPass(benchmark::State& state) {
  if (!bench_game_started() || !sample_stage_enter(2, true)) {
    state.SkipWithError("the sample fight could not start");
    return;
  }
  for (s32 player = 0; player < 2; ++player)
    if (!item_check(&sample_fighter_of(player)->shadow.box)) {
      state.SkipWithError("the sample fighters have no shadows");
      return;
    }
  for (int i = 0; i < kWarmUpFrames; ++i) game_frame();

  double with = 0, without = 0, pass = 0, pass_cpu = 0;
  std::vector<double> frames, ratios;
  for (auto _ : state) {
    show_shadows(true);
    const double frame = timed_frame();
    show_shadows(false);
    const double bare = timed_frame();
    without += bare;
    frames.push_back(frame * 1e3);
    ratios.push_back(frame / bare);
    show_shadows(true);
    // The two shadow renders alone, as the frame makes them.
    const double w0 = wall_seconds(), c0 = thread_seconds();
    for (s32 player = 0; player < 2; ++player) {
      sample_fighter* f = sample_fighter_of(player);
      UpdateShadow(f->obj, reinterpret_cast<rvpdata_plyr*>(f), f->obj);
    }
    const double c1 = thread_seconds();
    GXDrawDone();
    pass += wall_seconds() - w0;
    pass_cpu += c1 - c0;
    with += frame;
    state.SetIterationTime(frame);
  }
  const double n = double(state.iterations());
  state.counters["shadow_pass_ms"] = (with - without) * 1e3 / n;
  state.counters["shadows_alone_ms"] = pass * 1e3 / n;
  state.counters["shadows_alone_cpu_us"] = pass_cpu * 1e6 / n;
  bench_report(state, "frame_ms", bench_median(frames), "ms", bench_median(ratios),
               "the same frames without the shadows, interleaved");
  state.SetLabel(std::string("drawn by ") + gx_host_renderer());
}
BENCHMARK(BM_ShadowPass)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
