// stance_local.h -- what the stance returns and the stance loop share.
#pragma once

#include "combat/stance/stance.h"

// Animation `slot` of the record's active style, or null.
anim_script* style_anim(const rvpdata_plyr* record, s32 slot);
// Sleeps the running fighter process for `ticks` where it stands.
inline void sleep_ticks(s32 ticks) { rvproc_sleep(f32(ticks)); }
// Continues the running fighter process in `entry`.
[[noreturn]] inline void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }
// Counts an event in the running mission's statistics for the current fighter.
void count_for_missions(s32 counter);
// By chance a character's extra sound, after a random delay of up to `delay_range` ticks.
void sound_chance(s32 delay_range, s32 percent);
