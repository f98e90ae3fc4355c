// stance_local.h -- what the stance returns and the stance loop share.
#pragma once

#include "combat/stance/stance.h"

// Animation `slot` of the record's active style, or null.
anim_script* style_anim(const rvpdata_plyr* record, s32 slot);
// Sleeps the running fighter process for `ticks` where it stands.
inline void sleep_ticks(s32 ticks) { rvproc_sleep(f32(ticks)); }
