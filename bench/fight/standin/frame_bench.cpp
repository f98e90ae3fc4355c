// frame_bench.cpp -- a frame of the sample fight (two sample fighters on the sample stage, read
// from the sample disc): the processor time of the scene's per-frame logic (the process pass:
// animation, objects, bones, grounding) and of the render submission (Render on the main
// thread), and the whole frame's time on the headless GL at 640 x 480 until the picture is done;
// against the renderer kit drawing the same world by itself (clear, one camera update with
// RpWorldRender, show), timed in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "fight/standin/standin.h"
#include "platform/dvd.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "scene/render/render.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kWarmUpFrames = 60;  // shader programs and textures are made in the first frames

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
  static bool started = false;
  if (!started) {
    vi_host_set_paced(FALSE);
    dvd_host_set_root(DF_SAMPLE_DISC);
    started = standin_start_game();
  }
  if (!started || !standin_enter_fight(2, true)) {
    state.SkipWithError("the sample fight could not start");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) standin_frame();
  for (int i = 0; i < 4; ++i) kit_frame();

  double logic = 0, submission = 0, frame = 0, kit = 0;
  for (auto _ : state) {
    const double w0 = wall_seconds(), c0 = thread_seconds();
    standin_frame_logic();
    const double c1 = thread_seconds();
    standin_frame_render();
    const double c2 = thread_seconds();
    GXDrawDone();
    const double w1 = wall_seconds();
    kit_frame();
    const double w2 = wall_seconds();
    logic += c1 - c0;
    submission += c2 - c1;
    frame += w1 - w0;
    kit += w2 - w1;
    state.SetIterationTime(w1 - w0);
  }
  const double n = double(state.iterations());
  state.counters["logic_us"] = logic * 1e6 / n;
  state.counters["submission_us"] = submission * 1e6 / n;
  state.counters["frame_ms"] = frame * 1e3 / n;
  state.counters["kit_frame_ms"] = kit * 1e3 / n;
  state.counters["frame/kit_frame"] = kit > 0 ? frame / kit : 0.0;
  state.counters["frame/60Hz"] = frame * 1e3 / n / kFrameMs;
  state.SetLabel(
      "2 sample fighters on the stage, 640x480; baseline: the kit's RpWorldRender frame");
  standin_leave_fight();
}
BENCHMARK(BM_SampleFightFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
