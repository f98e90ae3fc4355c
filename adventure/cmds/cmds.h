// cmds.h -- the adventure's script commands of its core: the clock and calendar, the life cycle,
// regions and the HUD, and the profile's adventure values, mini missions and inventory.
#pragma once

#include <span>

struct script_binding;

// Binds the commands into the script command table. Once, at start-up, before any script loads.
void tarvel_cmds_install();
// The core's own table, for the tests.
std::span<const script_binding> tarvel_core_cmd_bindings();
// The commands of the triggers, the stateful pieces and doors (trigger_cmds.cpp).
void tarvel_trigger_cmds_install();
// The non-player characters' commands (npc_cmds.cpp), bound by tarvel_cmds_install.
void tarvel_npc_cmds_install();
// The vault's and the credits' commands (vault_cmds.cpp), bound by tarvel_cmds_install.
void vault_cmds_install();
// The missions' commands (mission_cmds.cpp); tarvel_cmds_install binds them.
void mission_cmds_install();
// The cut scenes' and the NPCs' reactions' commands (scene_cmds.cpp); tarvel_cmds_install binds
// them.
void tarvel_scene_cmds_install();
// The conversations' commands (talk_cmds.cpp); tarvel_cmds_install binds them.
void tarvel_talk_cmds_install();
// The pickups', chests' and interiors' commands (pickup_cmds.cpp); tarvel_cmds_install binds them.
void pickup_cmds_install();
// The clock's steps, the hero NPC's grounding, the skip prompt and effects at objects
// (world_cmds.cpp); tarvel_cmds_install binds them. The table, for the tests.
void tarvel_world_cmds_install();
std::span<const script_binding> tarvel_world_cmd_bindings();

// Operations the commands above own.
// Shows the skip prompt centred near the screen's foot, and takes it away.
void npc_show_skip_message();
void npc_hide_skip_message();
