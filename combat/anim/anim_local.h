// anim_local.h -- what the stepping and the facing verbs share.
#pragma once

#include "combat/anim/anim_verbs.h"

// Sleeps the running fighter process for one tick where it stands.
void sleep_one_tick();
// A fighter's mirroring: his object's mirrored bit XOR his animation's mirror flag (either may be
// missing: it counts as clear).
bool is_mirrored(const rvobj* obj, const rvpdata_anim* state);
// Of the current fighter, and of his opponent (read from his record).
bool am_i_mirrored();
bool is_he_mirrored();
// The main animation state of a fighter record, or null.
rvpdata_anim* fighter_anim_state(const rvpdata_plyr* record);
