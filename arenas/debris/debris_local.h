// debris_local.h -- what the debris module's sources share: the report of a refused argument,
// the scene state the monitors read, and each file's forgetting.
#pragma once

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris.h"
#include "fight/game/game_info.h"
#include "platform/os.h"

inline rvobj* debris_bgnd_obj() { return g_game_info.bgnd.bgnd_obj.get(); }
inline f32 debris_ground() { return g_game_info.bgnd.ground_height; }
inline bool both_fighters() { return g_game_info.players[0].obj && g_game_info.players[1].obj; }

// The model's sub-object with the id (the background object for PEBBLE_BGND_MODEL; a preloaded
// model is shown first and gives its first sub-object when none has the id), or null.
rvsobj* debris_find_sobj(u32 model, s32 sobj_id, const char* op);
// Routine f of the arena script in the active interpreter (nothing for 0 or without one).
void debris_run_in_active(s32 f);

void forget_pebbles();
void forget_launches();
void forget_ctrl();
void forget_ropes();
