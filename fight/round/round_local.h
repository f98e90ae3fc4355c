// round_local.h -- what the round loop's files share.
#pragma once

#include "fight/round/round.h"

// The fight is the attract mode's demonstration; demo_mode: one in an arcade or capture fight's
// mode, which shows the attract logo and runs on the clock alone.
bool demonstration();
bool demo_mode();
// The demonstration's press-start text and its blinker.
extern item demo_text_item, demo_blinker_item;
void start_demo_blinker();
void destroy_clock_text();
