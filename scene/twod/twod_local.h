// twod_local.h -- what the 2D layer's files share: the kill id and mask of the deletions by id,
// and the screen list's own steps.
#pragma once

#include "platform/os.h"
#include "scene/twod/twod.h"

// The id (masked) that del_string_obj_by_id and delete_screen_obj_oid destroy.
extern s32 kill_id;
extern u32 kill_mask;

// Takes the item's node off the screen list without destroying the item.
void pull_from_screen_list(rvhdr* item);
// The texture of an art item through the art loader, or null.
RwTexture* twod_load_tga(sec_slot_handle slot, u32 art_id);
