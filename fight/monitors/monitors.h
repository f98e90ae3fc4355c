// monitors.h -- fighter features that live beside the fighter record: the facial-damage texture
// that darkens as a fighter takes hits.
#pragma once

#include "fight/fighter/fighter.h"

// Frames of the facial-damage texture by level: the last (4) only at the full level and only
// for a texture of more than 4 frames; then 3 above 0.85, 2 above 0.5, 1 above 0.25, else 0.
s32 facial_damage_frame(f32 level, s32 frames);
// Raises the current fighter's facial-damage level by the amount (at most 1.0, the full flag set
// when it reaches 1.0) and shows the matching frame of his first live facial-damage texture.
// Nothing for the partner characters or with the blood setting off.
void add_facial_damage(f32 amount);

// Fills the combat commands' facial-damage entry.
void monitors_install();
