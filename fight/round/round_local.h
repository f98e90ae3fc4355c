// round_local.h -- what the round loop's files share.
#pragma once

#include "fight/game/game_info.h"
#include "fight/round/round.h"

// The fight is the attract mode's demonstration; demo_mode: one in an arcade or capture fight's
// mode, which shows the attract logo and runs on the clock alone.
bool demonstration();
bool demo_mode();
// The demonstration's press-start text and its blinker.
extern item demo_text_item, demo_blinker_item;
void start_demo_blinker();
void destroy_clock_text();
// Leaves the fight process for the next mode (gamelogic_jump); never returns.
[[noreturn]] void leave_fight(s32 jump, rvproc_entry* entry);
// Player 0 or 1's record in the game record, and his fighter record (null without one).
inline plyr_info_struct& player(s32 p) { return g_game_info.players[p]; }
inline rvpdata_plyr* record_of(s32 p) { return player(p).pdata.get(); }
