// anim_local.h -- what the stepping and the facing verbs share.
#pragma once

#include "combat/anim/anim_verbs.h"

// Sleeps the running fighter process for one tick where it stands.
void sleep_one_tick();
// Of the current fighter, and of his opponent (read from his record).
bool am_i_mirrored();
bool is_he_mirrored();
