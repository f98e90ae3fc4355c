// neighbour_cmds.h -- the adventure family's commands whose operations live in other subsystems:
// the scene's bone tables and refresh rate, the vault visitor's calls, the fight runtime's
// letterbox bars, slipping sound, interaction camera and fighting line, and the arena toolkit's
// scripted processes, UV scrolls, camera queries, mirror doubles, effects, shadow planes and
// script-table stores. Each reads its words in the kinds its command lists, calls the operation
// where it lives and leaves a result in R0 when it has one.
//
// The family's other commands on neighbours keep the binding of the module that owns their
// operation: 457, 544 to 558, 606 and 613 (the finisher modules) and 595 (the arena family).
#pragma once

#include <span>

#include "kernel/proc/services.h"
#include "kernel/script/script_functions.h"

// Operations not built yet that commands of this file call. A command whose entry is null stops
// the program naming the command and the entry.
// clang-format off
#define TARVEL_NEIGHBOUR_CMD_SERVICES(X)                                                           \
  X(bgnd_reset_players_animation_height, void(), arenas, STOP,                                     \
    "puts the current fighter's object at its ground height plus its animation's height offset")  \
  X(load_ossary_character, s32(const char*), saves, STOP,                                          \
    "loads the vault visitor named and returns its object's word, or 0")                           \
  X(set_ossary_character_pos, void(s32), saves, STOP,                                              \
    "moves the running process's visitor to a three-float position")                             \
  X(set_ossary_character_angle, void(f32), saves, STOP, "sets the visitor's heading")              \
  X(set_ossary_character_previous_root_angle, void(f32), saves, STOP,                              \
    "sets the visitor's previous root angle")                                                      \
  X(set_ossary_character_anim_script, void(s32, s32, f32), saves, STOP,                            \
    "switches the visitor to an animation with flags and speed")                                   \
  X(transition_to_ossary_character_anim_script, void(s32, s32, s32), saves, STOP,                  \
    "blends the visitor to an animation with flags and speed")                                     \
  X(get_ossary_character_obj, s32(), saves, STOP, "the running process's visitor object, or 0")    \
  X(get_ossary_anim_pdata, s32(), saves, STOP, "the visitor's animation data")
// clang-format on
SERVICE_TABLE(tarvel_neighbour_cmd_services, TARVEL_NEIGHBOUR_CMD_SERVICES);

// Binds the commands; tarvel_cmds_install calls it once, before any script loads.
void tarvel_neighbour_cmds_install();
// The bindings, in number order.
std::span<const script_binding> tarvel_neighbour_cmd_bindings();
