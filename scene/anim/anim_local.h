// anim_local.h -- helpers shared by the animation state, posing and starting files.
#pragma once

#include "scene/anim/rv_anim.h"

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "scene/obj/rv_obj.h"

inline rvobj* anim_live_obj(const rvpdata_anim* state) { return as_rvobj(item_check(&state->obj)); }

// Ticks of animation per displayed frame: game_speed, or 1 for an object with a fixed speed.
inline f32 anim_speed_factor(const rvpdata_anim* state) {
  const rvobj* obj = anim_live_obj(state);
  if (obj && (obj->extra & RVOBJ_FIXED_SPEED)) return 1.0f;
  return rv_game_speed();
}

// x clamped to [lo, hi]; a NaN becomes lo, so a bad speed or callback never makes posing read
// a frame outside its animation.
inline f32 anim_clamp(f32 x, f32 lo, f32 hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// One tick of steps 2 to 5 of p_animate: weight, blend and frames. False when the weight ran
// out (then nothing else moved).
bool anim_step_ramps(rvpdata_anim* state);

// Makes anim the current slot's animation: flags, frames, playing range, key cursors and tag
// cursor (the old current cursors become the previous slot's). False when the cursor array
// cannot grow (nothing changed then).
bool anim_prepare_current(rvpdata_anim* state, anim_script* anim, u32 flags, f32 frame);

// A pose channel (type 5) of the pass over `slot_flags` with slot weight w: prev and next are
// the keys around the sought frame, t the previous key's share (on a key: next is null).
void anim_pose_channel(rvpdata_anim* state, u32 slot_flags, bool blended_out, f32 w, u32 slot,
                       const anim_key_pose* prev, const anim_key_pose* next, f32 t);
