// bench_game.h -- the game's start-up on the sample disc, run once in a benchmark program with the
// display unpaced and the audio frames mixed into no device, for the benchmarks that time the
// running game.
#pragma once

#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "platform/dvd.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/vi.h"

// True when the start-up succeeded; every later call answers the first one's result.
inline bool bench_game_started() {
  static const bool started = [] {
    vi_host_set_paced(FALSE);
    ai_host_set_device(AI_HOST_DEVICE_NULL, nullptr);
    dvd_host_set_root(DF_SAMPLE_DISC);
    services_install();
    return game_startup();
  }();
  return started;
}
