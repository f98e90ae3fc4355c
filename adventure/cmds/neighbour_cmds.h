// neighbour_cmds.h -- the adventure family's commands whose operations live in other subsystems:
// the scene's bone tables and refresh rate, the fight runtime's letterbox bars, slipping sound,
// interaction camera and fighting line, and the arena toolkit's scripted processes, UV scrolls,
// camera queries, mirror doubles, animation height, effects, shadow planes and script-table
// stores. Each reads its words in the kinds its command lists, calls the operation
// where it lives and leaves a result in R0 when it has one.
//
// The family's other commands on neighbours keep the binding of the module that owns their
// operation: 457, 544 to 558, 606 and 613 (the finisher modules), 595 (the arena family) and the
// vault's 514 to 523 (vault_cmds.cpp, over the vault's own operations).
#pragma once

#include <span>

#include "kernel/script/script_functions.h"

// Binds the commands; tarvel_cmds_install calls it once, before any script loads.
void tarvel_neighbour_cmds_install();
// The bindings, in number order.
std::span<const script_binding> tarvel_neighbour_cmd_bindings();
