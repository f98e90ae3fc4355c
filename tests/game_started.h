// game_started.h -- the game's start-up run once in a test program, on the sample disc with the
// display unpaced, for the fixtures whose tests need the started program (they call it from
// SetUpTestSuite and assert its answer in SetUp).
#pragma once

#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "platform/dvd.h"
#include "platform/sdl/vi.h"

// True when the start-up succeeded; every later call answers the first one's result.
inline bool start_game_on_sample_disc() {
  vi_host_set_paced(FALSE);
  dvd_host_set_root(DF_SAMPLE_DISC);
  static const bool started = [] {
    services_install();
    return game_startup();
  }();
  return started;
}
