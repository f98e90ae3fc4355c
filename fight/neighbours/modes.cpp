// modes.cpp -- the modes the command line may start in place of the main menu, each with the
// players its select screen would leave.

#include <cstdio>
#include <cstring>

#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours_local.h"
#include "platform/host.h"
#include "puzzle/puzzle.h"
#include "boardgame/boardgame.h"

namespace {

void start_puzzle(bool demonstration) {
  standin_set_up_players(demonstration ? 0 : 1);
  if (demonstration) g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  g_game_info.bgnd.bgnd_row = ARENA_COUNT;  // no fight arena: the puzzle draws its own
  gamelogic_jump(JUMP_PUZZLE, p_puzzle_fighter);
}

// The board game's set-up makes its own players from the game's definition.
void start_board_game(bool demonstration) {
  if (demonstration) g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
}

struct standin_mode {
  const char* name;
  void (*start)(bool demonstration);
  bool demonstration;
};
constexpr standin_mode kModes[] = {
    {"puzzle", start_puzzle, false},
    {"puzzle-demo", start_puzzle, true},
    {"board", start_board_game, false},
    {"board-demo", start_board_game, true},
};

bool mode_taken = false;

}  // namespace

void standin_start_mode() {
  const char* name = host_options().mode;
  if (!name || mode_taken) return;
  mode_taken = true;
  for (const standin_mode& mode : kModes)
    if (std::strcmp(mode.name, name) == 0) {
      mode.start(mode.demonstration);
      return;
    }
  std::fprintf(stderr, "duelforge: --mode %s: no such mode (the modes:", name);
  for (const standin_mode& mode : kModes) std::fprintf(stderr, " %s", mode.name);
  std::fprintf(stderr, ")\n");
  end_game_loop(2);
}
