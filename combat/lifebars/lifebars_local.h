// lifebars_local.h -- what the life bars' sources share: the pieces behind their weak handles, a
// picture made from the heads-up art, a bar quad placed, and the alphas of pictures and strings.
#pragma once

#include "combat/lifebars/lifebars.h"

// The live picture or string behind a handle, else null.
rvpdata_screen_obj* picture_of(const item* it);
rvpdata_string_obj* string_of(const item* it);
// A picture of the heads-up art's item, kept in `it` (cleared when it cannot be made).
rvpdata_screen_obj* make_picture(item* it, s32 id, u32 art_item, u32 flags, s32 layer);
// The quad's four x in quad order, its first and last vertices at y_low, the middle two at y_high.
void set_quad(rvpdata_screen_obj* picture, const f32 xs[4], s32 y_low, s32 y_high);
void set_picture_alpha(rvpdata_screen_obj* picture, u8 alpha);
void set_string_alpha(rvpdata_string_obj* text, u8 alpha);  // nothing for null
