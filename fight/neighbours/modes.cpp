// modes.cpp -- the modes the command line may start in place of the main menu, each with the
// players its select screen would leave.

#include <cstdio>
#include <cstring>

#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/neighbours/neighbours_local.h"
#include "frontend/menus/menus.h"
#include "kernel/section/section.h"
#include "platform/host.h"
#include "platform/os.h"
#include "puzzle/puzzle.h"
#include "saves/card/memcard.h"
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

// A human on the first port against the computer, as the team select leaves a game whose second
// side nobody joined: the default game's arena and characters, the second side the computer's
// (its characters drawn again by the board's set-up).
void start_board_game_against_computer(bool) {
  rv_chess_set_default_chess_game();
  g_chess_definition_info.sides[1].computer = 1;
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
}

// The option screens the main menu opens, in the menus' memory scheme as the main menu leaves
// it; each goes to the main menu when its screen closes. The settings are read from the first
// ready card first, as the card screen reads them at power-on, which these modes skip: settings
// saved by an earlier run show.
void start_menu_screen(rvproc_entry* entry) {
  update_storage_status(0);
  load_game_settings();
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  set_section_memory_scheme(SMM_MENU);
  gamelogic_jump(JUMP_MENUS, entry);
}
void start_game_options(bool) { start_menu_screen(menu_services.p_game_options); }
void start_controller_config(bool) { start_menu_screen(menu_services.p_controller_config); }
void start_soundtrack(bool) { start_menu_screen(menu_services.p_soundtrack); }
// The main menu itself, past the title and the card screen that the power-on shows.
void start_main_menu(bool) { start_menu_screen(p_main_menu); }

// Player 1 takes the first profile of the cards (card A's slots first), as the select screen's
// sigil entry loads a profile: marked in use and copied into his live profile. Without one he
// plays with none, and the adventure cannot be saved.
void load_first_card_profile() {
  for (s32 card = 0; card < CARD_NUM_SLOTS; ++card) {
    if (storage_status[card].state != MEMCARD_SUCCESS) continue;
    for (s32 slot = 0; slot < MEMCARD_PROFILE_SLOTS; ++slot) {
      const player_profile& profile = storage_status[card].card_image.profiles[slot];
      if (!profile.slot_used || storage_status[card].in_use[slot]) continue;
      mark_profile_as_in_use(card, slot);
      memory_load_profile(0, &profile);
      p1_profile_status = 1;
      p1_profile_device = card;
      p1_profile_slot = slot;
      p1_rumble_on = profile.rumble ? 1 : 0;
      return;
    }
  }
}

// The main menu's adventure entry, chosen on the first controller with the settings and the first
// profile of the ready cards.
void start_adventure(bool) {
  update_storage_status(0);
  load_game_settings();
  load_first_card_profile();
  menu_player = 0;
  main_menu_dispatch(2);
}

// The adventure's region and clock, and its NPCs.
void report_adventure() {
  tarvel_report_state();
  if (tarvel_pdata) npc_report_state();
}

struct standin_mode {
  const char* name;
  void (*start)(bool demonstration);
  bool demonstration;
  void (*report)();  // the line of state at the end of a replayed run; null for none
};
constexpr standin_mode kModes[] = {
    {"puzzle", start_puzzle, false, pz_report_at_end},
    {"puzzle-demo", start_puzzle, true, pz_report_at_end},
    {"board", start_board_game, false, rv_chess_report_special_cells},
    {"board-demo", start_board_game, true, rv_chess_report_special_cells},
    {"board-computer", start_board_game_against_computer, false, rv_chess_report_special_cells},
    {"options", start_game_options, false, nullptr},
    {"controls", start_controller_config, false, nullptr},
    {"music", start_soundtrack, false, nullptr},
    {"adventure", start_adventure, false, report_adventure},
    {"menu", start_main_menu, false, nullptr},
};

bool mode_taken = false;
const standin_mode* mode_started = nullptr;

}  // namespace

void standin_start_mode() {
  const char* name = host_options().mode;
  if (!name || mode_taken) return;
  mode_taken = true;
  for (const standin_mode& mode : kModes)
    if (std::strcmp(mode.name, name) == 0) {
      mode_started = &mode;
      mode.start(mode.demonstration);
      return;
    }
  std::fprintf(stderr, "duelforge: --mode %s: no such mode (the modes:", name);
  for (const standin_mode& mode : kModes) std::fprintf(stderr, " %s", mode.name);
  std::fprintf(stderr, ")\n");
  end_game_loop(2);
}

void standin_report_mode_at_end() {
  if (mode_started && mode_started->report) mode_started->report();
  // A run without a mode that ends in a fight: the level its arena stands on (a fall from a ledge
  // swaps it) and the players' lives.
  const game_info_struct& g = g_game_info;
  if (!host_options().mode && g.bgnd.bgnd_obj && g.players[0].obj && g.players[1].obj)
    OSReport("duelforge: fight: arena level %u; lives %.3f-%.3f\n", unsigned(g.bgnd.bgnd_level_num),
             double(g.players[0].life), double(g.players[1].life));
}
