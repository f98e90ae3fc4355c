// main.cpp -- the program: console memory and the game's main thread, then the game: the service
// tables filled (and, under --verbose, the entries still null listed), then the game itself. Until
// the fight runtime's start-up and main loop exist, their stand-in (fight/standin) starts the
// game and runs a fight on the sample disc.

#include "fight/services.h"
#include "fight/standin/standin.h"
#include "kernel/proc/services.h"
#include "platform/host.h"

namespace {
int game_main() {
  services_install();
  if (host_options().verbose) services_print_report();
  return standin_main();
}
}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, game_main); }
