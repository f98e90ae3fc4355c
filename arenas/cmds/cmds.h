// cmds.h -- the arena family's script commands: the verbs on the arena's scene objects, the
// fades, pulses and point lights, the active sub-object and the vector pad, the arena's effects
// and preloaded models, the glass shards' switches and the sine table, the lightning strike, and
// what arena scripts call to swap levels, set the floors, the fighters' gravity and the floor
// switches, to run the wall hider and to give the intro camera its pause and events; and the
// debris sets, launched scenery and chunks, fence debris, scene-object controllers and ropes.
// Each reads its argument words in script order (ints and texts filling the operation's integer
// and address parameters in order, floats its float parameters in order), calls its operation
// once and leaves a result in R0 when it has one. The operations check what the words hold.
#pragma once

#include <span>

#include "kernel/proc/services.h"
#include "kernel/script/script_functions.h"
#include "platform/types.h"

// Operations of subsystems not built yet (or built without them) that commands of the family
// call. A command whose entry is null stops the program naming the command and the entry.
// clang-format off
#define ARENA_CMD_SERVICES(X)                                                                      \
  X(pz_end_him_request, s32(), puzzle_fighters, STOP,                                              \
    "asks for the puzzle fight's finishing move: the fighter script stops into it; 0")                            \
  X(get_fraxa_difficulty, s32(), fight, STOP, "the game's difficulty setting")
// clang-format on
SERVICE_TABLE(arena_cmd_services, ARENA_CMD_SERVICES);

// Binds the commands into the script command table, once before the first script loads.
void arenas_cmds_install();

// Every binding of the toolkit's commands, by number.
std::span<const script_binding> arena_cmd_bindings();
// The bindings of the family's commands whose operations lie outside the toolkit (fighters,
// camera, sound, effects, random numbers, puzzle fighters, settings), read by kind, by number.
std::span<const script_binding> arena_cmd_outside_toolkit_bindings();
