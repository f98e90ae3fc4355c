// hero_local.h -- what the hero's files share: the stop of the main stick, the standing flag and
// the animation data of the hero's state process.
#pragma once

#include "adventure/hero/hero.h"

struct rvobj;
struct rvpdata_anim;

// Velocity 0, ground snap on, state 0, standing, movement weight 1.
void stop_hero(rvobj* hero);
void hero_set_standing(rvobj* hero, s32 on);
rvpdata_anim* hero_anim_data();
