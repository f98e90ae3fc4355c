// services.h -- the game's wiring of the service tables: every module's install, and the entries
// that the fight runtime provides (and, until they are built, its stand-ins and those of the
// arenas). docs/services.md lists every table and who fills each entry.
#pragma once

// Fills every service table of the program: each module's <module>_install(), lowest layer
// first, then the game's own entries (fight_install). Once, first thing at start-up: before the
// renderer starts (its plug-ins attach through the tables) and before the first script loads
// (installs bind script commands).
void services_install();

// The game's own entries: what the fight runtime provides. Until the fight runtime, the arenas and
// the front end exist, the stand-in's (fight/standin) fill what the sample fight needs; the rest
// stay null, as services_report lists.
void fight_install();
