// reactions_local.h -- what the reaction handlers, the floor moves and the effects share.
#pragma once

#include "combat/anim/anim_verbs.h"
#include "combat/reactions/reactions.h"
#include "combat/states/states.h"
#include "scene/cmds/script_cmds.h"

// Continues the running process in `entry` at once.
[[noreturn]] inline void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }
inline void sleep_ticks(s32 ticks) { rvproc_sleep(f32(ticks)); }
// An animation by the numbers fighter scripts use (100 to 399 shared, ...), or null.
inline anim_script* anim_no(s32 n) { return get_animation(n); }
// The animation blended in and held at its end (a tick's sleep); a missing one leaves the
// playing animation as it is, and the tick still passes.
inline void play_anim(s32 n, f32 blend) {
  if (anim_script* a = anim_no(n))
    blend_to_ani(a, MOVE_ANIM_FLAGS, blend);
  else
    rvproc_sleep(1.0f);
}
// Blood emitters of the type bits at a bone of the fighter's object; skipped for no object or a
// bone the model lacks (bone numbers come from data).
void blood_at(rvobj* obj, u32 types, s32 bone);
// Counts a mission trial state for the current fighter's player.
void trial_count_me(s32 state);
// The grounding flag set, the bones updated and the object grounded.
void ground_now();
// The grounding flag cleared: the object flies.
void unground();
// The current fighter's style animation n (0 to 77), or null.
anim_script* style_anim_no(s32 n);
