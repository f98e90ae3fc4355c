// services.h -- the game's wiring of the service tables: every module's install, the entries that
// the fight runtime provides, and those its stand-ins answer until their subsystems are built.
// docs/services.md lists every table and who fills each entry.
#pragma once

// Fills every service table of the program: each module's <module>_install(), lowest layer
// first, then the game's own entries (fight_install) and the stand-ins' (neighbours_install).
// Once, first thing at start-up: before the renderer starts (its plug-ins attach through the
// tables) and before the first script loads (installs bind script commands).
void services_install();

// The game's own entries: what the fight runtime provides (the game state, the game record's
// parts that the other subsystems read, the main loop's steps, the timers).
void fight_install();
