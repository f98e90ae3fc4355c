// cmds.h -- the finisher family's script commands whose operations lie outside the finisher
// machinery's own modules: the fighters' animations, moves, weapons and projectiles, objects and
// sub-objects, the fight runtime and the camera, sound, kernel services, endings, the adventure
// mode's cut scenes, the fight-script utilities not built yet, and the commands without an
// operation. Each reads its words by the kinds listed for it (int and text words filling the
// operation's integer and address parameters in order, float words its float parameters in order)
// and leaves a result in R0 only when it has one.
#pragma once

#include <span>

#include "kernel/proc/services.h"
#include "kernel/script/script_functions.h"
#include "platform/types.h"

// Operations that commands of the family call and that are not built yet (or are built in a
// subsystem that does not export them). A command whose entry is null stops the program naming
// the command and the entry.
// clang-format off
#define FINISHER_CMD_SERVICES(X) \
  X(update_my_last_switch, void(), combat_states, STOP, "records the current fighter's last switch") \
  X(cloudspire_make_scream_sound, void(s32 player), arenas_setpieces, STOP, "a fighter's scream as he falls off the cloudspire arena") \
  X(cloudspire_player_explode, void(s32 player, f32 x, f32 y, f32 z), arenas_setpieces, STOP, "a fighter explodes on the cloudspire arena") \
  X(do_duskmere_statue_explosion, void(s32 obj), arenas_setpieces, STOP, "the island arena's statue explodes") \
  X(ending_show_image, void(s32 n), fight, STOP, "shows an ending's picture") \
  X(ending_show_text, void(s32 text_id, s32 ticks), fight, STOP, "shows an ending's text for its ticks") \
  X(are_death_traps_on, s32(), fight, STOP, "1 when both the blood level and the death traps are on")
// clang-format on
SERVICE_TABLE(finisher_cmd_services, FINISHER_CMD_SERVICES);

// Binds the commands into the script command table, once before the first script loads.
void finishers_cmds_install();

// Every binding, by number.
std::span<const script_binding> finisher_cmd_bindings();
