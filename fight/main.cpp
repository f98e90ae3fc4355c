// main.cpp -- the program: console memory and the game's main thread, then the game: the service
// tables filled (and, under --verbose, the entries still null listed), then the fight runtime's
// main: start-up and the frame loop.

#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "kernel/proc/services.h"
#include "platform/host.h"

namespace {
int run_game() {
  services_install();
  if (host_options().verbose) services_print_report();
  return game_main();
}
}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, run_game); }
