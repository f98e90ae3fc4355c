// main.cpp -- the program: console memory and the game's main thread, then the game. Until the
// fight runtime's start-up and main loop exist, their stand-in (fight/standin) starts the game
// and runs a fight on the sample disc.

#include "fight/standin/standin.h"
#include "platform/host.h"

namespace {
int game_main() { return standin_main(); }
}  // namespace

int main(int argc, char** argv) { return platform_main(argc, argv, game_main); }
