// menu_frame_bench.cpp -- a frame of the sample main menu, read from the sample disc and drawn on
// the headless GL at 640 x 480: the processor time of the frame's logic (the menu's process, the
// watcher, the screen engine's tick, idle step and animation, the controllers) and of its render
// submission (the screens drawn from the 2D list), against the renderer kit's own empty frame of
// the same camera (clear, an empty camera update, show), timed frame by frame in the same run.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_game.h"
#include "bench/bench_report.h"
#include "fight/loop/main_loop.h"
#include "frontend/menus/menus.h"
#include "platform/sdl/gx.h"
#include "scene/display/display.h"

namespace {

constexpr int kWarmUpFrames = 60;  // the slide-in, and the shader programs of the first frames

// The kit's frame of the same camera with nothing in it.
void kit_frame() {
  const RwRGBA black = {0, 0, 0, 255};
  RwCameraClear(Camera, &black, rwCAMERACLEARIMAGE | rwCAMERACLEARZ);
  if (RwCameraBeginUpdate(Camera)) RwCameraEndUpdate(Camera);
  RwCameraShowRaster(Camera, nullptr, rwRASTERFLIPWAITVSYNC);
  GXDrawDone();
}

void BM_MainMenuFrame(benchmark::State& state) {
  if (!bench_game_started()) {
    state.SkipWithError("the game could not start on the sample disc");
    return;
  }
  // The menu, up to the end of its entry (its banks and sections come at the drive's pace).
  do_main_menu_timeout = 0;
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  const double give_up = wall_seconds() + 30;
  while (!do_main_menu_timeout && wall_seconds() < give_up) game_frame_logic();
  if (!do_main_menu_timeout || !Camera) {
    state.SkipWithError("the main menu did not open");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) game_frame();
  GXDrawDone();

  double logic = 0, submission = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    main_menu_timeout_ticks = MAIN_MENU_TIMEOUT;  // the menu stays up however long the run
    const double c0 = thread_seconds();
    game_frame_logic();
    const double c1 = thread_seconds();
    game_frame_render();
    const double c2 = thread_seconds();
    GXDrawDone();
    const double c3 = thread_seconds();
    kit_frame();
    const double c4 = thread_seconds();
    logic += c1 - c0;
    submission += c2 - c1;
    ratios.push_back((c2 - c0) / (c4 - c3));
    state.SetIterationTime(c2 - c0);
  }
  const double n = double(state.iterations());
  state.counters["logic_us"] = logic * 1e6 / n;
  state.counters["submission_us"] = submission * 1e6 / n;
  bench_report(state, "cpu_us", (logic + submission) * 1e6 / n, "us", bench_median(ratios),
               "the kit's empty frame of the same camera (clear, update, show)");
  state.SetLabel(std::string("the sample main menu, 640x480, drawn by ") + gx_host_renderer());
}
BENCHMARK(BM_MainMenuFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
