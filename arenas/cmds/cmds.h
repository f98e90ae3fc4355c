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

#include "kernel/script/script_functions.h"
#include "platform/types.h"

// Binds the commands into the script command table, once before the first script loads.
void arenas_cmds_install();

// Every binding, by number.
std::span<const script_binding> arena_cmd_bindings();
