// setpieces_local.h -- helpers shared by the set pieces' sources.
#pragma once

#include "arenas/setpieces/setpieces.h"

struct pebble;

// The record's model or set while it lives, else null (also for a null record).
rvobj* gw_model(marrowmill_pdata* record, s32 model);
pebble* gw_set(marrowmill_pdata* record, s32 set);
gw_copy* gw_copies(pebble* set);
// The copy's matrix from its axis, angle, scale and position; or its scale alone.
void gw_copy_matrix(pebble* set, s32 copy);
void gw_copy_scale_matrix(pebble* set, s32 copy);
// Normalises in place; a zero vector stays zero (false).
bool gw_normalise(RVVECTOR* v);
// Ends the blood fall, the body parts and the arena's fades and effect programs; hides background
// sub-objects 20 and 21.
void gw_stop_world_procs();
