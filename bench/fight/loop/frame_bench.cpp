// frame_bench.cpp -- a frame of the sample fight (two sample fighters on the sample stage, read
// from the sample disc, drawn through the specular skin pipeline): the processor time of the
// scene's per-frame logic (the process pass: animation, objects, bones, grounding) and of the
// render submission (Render on the main thread), the whole frame's time on the headless GL at 640
// x 480 until the picture is done (the median frame, and its ratio to the renderer kit drawing
// the same world by itself: clear, one camera update with RpWorldRender, show, timed frame by
// frame in the same run), the shader programs compiled in the first frame, the rest of the
// warm-up and the timed frames, and the submission against the same frames with the fighters on
// the kit's own skinned pipeline.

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
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"

namespace {

constexpr int kWarmUpFrames = 60;  // shader programs and textures are made in the first frames

// The renderer kit's own frame of the same world, shown as the game shows its frames.
void kit_frame() {
  const RwRGBA black = {0, 0, 0, 255};
  RwCameraClear(Camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  if (RwCameraBeginUpdate(Camera)) {
    RpWorldRender(World);
    RwCameraEndUpdate(Camera);
  }
  RwCameraShowRaster(Camera, nullptr, rwRASTERFLIPWAITVSYNC);
  GXDrawDone();
}

void BM_SampleFightFrame(benchmark::State& state) {
  if (!bench_game_started() || !sample_stage_enter(2, true)) {
    state.SkipWithError("the sample fight could not start");
    return;
  }
  // The fighters draw through the specular skin pipeline. The graphics layer compiles a program
  // for each set-up the first time it sees it: the timed frames, which draw what the warm-up drew,
  // must compile none.
  for (s32 player = 0; player < 2; ++player) {
    const sample_fighter* f = sample_fighter_of(player);
    if (!f || RpAtomicGetPipeline(obj_get_1st_atomic(f->obj)) != SpecSkinAtomicPipeline) {
      state.SkipWithError("the sample fighters are not on the specular skin pipeline");
      return;
    }
  }
  // Programs compiled by the first frame ever drawn and by the rest of the first warm-up (the
  // benchmark runs this function several times; the graphics layer keeps its programs).
  static u32 programs_first = 0, programs_warm_up = 0;
  static bool counted = false;
  const u32 programs_before = gx_host_stats().programs_compiled;
  game_frame();
  const u32 programs_after_first = gx_host_stats().programs_compiled;
  for (int i = 1; i < kWarmUpFrames; ++i) game_frame();
  if (!counted) {
    programs_first = programs_after_first - programs_before;
    programs_warm_up = gx_host_stats().programs_compiled - programs_after_first;
    counted = true;
  }
  for (int i = 0; i < 4; ++i) kit_frame();
  const u32 programs_warm = gx_host_stats().programs_compiled;

  double logic = 0, submission = 0, frame = 0, kit = 0;
  std::vector<double> frames, ratios;
  for (auto _ : state) {
    const double w0 = wall_seconds(), c0 = thread_seconds();
    game_frame_logic();
    const double c1 = thread_seconds();
    game_frame_render();
    const double c2 = thread_seconds();
    GXDrawDone();
    const double w1 = wall_seconds();
    kit_frame();
    const double w2 = wall_seconds();
    logic += c1 - c0;
    submission += c2 - c1;
    frame += w1 - w0;
    kit += w2 - w1;
    frames.push_back((w1 - w0) * 1e3);
    ratios.push_back((w1 - w0) / (w2 - w1));
    state.SetIterationTime(w1 - w0);
  }
  const double n = double(state.iterations());
  // The render submission again with the fighters on the kit's own skinned pipeline (its
  // lighting and render callbacks), for the cost of the specular skin pipeline.
  RxPipeline* kit_skin = _rpDlAtomicPipelineCreate(
      rwID_SKINPLUGIN, 0, _rpSkinInstanceCallback, _rpSkinAtomicReinstanceCallBack,
      _rxGCDefaultLightingCallback, _rpSkinRenderCallback);
  for (s32 player = 0; player < 2; ++player)
    RpAtomicSetPipeline(obj_get_1st_atomic(sample_fighter_of(player)->obj), kit_skin);
  for (int i = 0; i < kWarmUpFrames; ++i) game_frame();
  double kit_skin_submission = 0;
  for (int i = 0; i < int(n); ++i) {
    game_frame_logic();
    const double c0 = thread_seconds();
    game_frame_render();
    kit_skin_submission += thread_seconds() - c0;
    GXDrawDone();
  }
  for (s32 player = 0; player < 2; ++player)
    RpAtomicSetPipeline(obj_get_1st_atomic(sample_fighter_of(player)->obj), SpecSkinAtomicPipeline);
  _rpDlAtomicPipelineDestroy(kit_skin);
  state.counters["submission/kit_skin_submission"] =
      kit_skin_submission > 0 ? submission / kit_skin_submission : 0.0;
  state.counters["programs_first_frame"] = programs_first;
  state.counters["programs_warm_up"] = programs_warm_up;
  state.counters["programs_timed"] = gx_host_stats().programs_compiled - programs_warm;
  state.counters["logic_us"] = logic * 1e6 / n;
  state.counters["submission_us"] = submission * 1e6 / n;
  state.counters["mean_ms"] = frame * 1e3 / n;
  state.counters["kit_mean_ms"] = kit * 1e3 / n;
  // The median frame: a frame that the loaded machine preempted does not move it.
  bench_report(state, "frame_ms", bench_median(frames), "ms", bench_median(ratios),
               "the kit's own frame of the same world (clear, RpWorldRender, show)");
  state.SetLabel(
      std::string("2 sample fighters (specular skin pipeline) on the stage, 640x480; baselines: "
                  "the kit's RpWorldRender frame, the fighters on the kit's skinned pipeline; "
                  "drawn by ") +
      gx_host_renderer());
}
BENCHMARK(BM_SampleFightFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
