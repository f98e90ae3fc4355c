// main.cpp -- the program: console memory, the main thread, then the game.

#include "platform/console_memory.h"
#include "platform/host.h"
#include "platform/os.h"

namespace {
int game_main() {
  OSReport("duelforge: console memory ready (%u MB at %p), main thread running; "
           "no game to run yet.\n",
           CONSOLE_MAIN_MEMORY_SIZE >> 20, static_cast<void*>(console_arena_lo()));
  return 0;
}
}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, game_main); }
