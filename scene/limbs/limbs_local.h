// limbs_local.h -- helpers shared by the severing and the chunk and reset files.
#pragma once

#include "scene/limbs/limbs.h"

#include "platform/os.h"
#include "scene/obj/rv_obj.h"

// Characters with severing extras.
constexpr s32 CHARACTER_EYE_EFFECTS = 6;  // glowing eyes, reset with the head
constexpr s32 CHARACTER_ARM_CHAINS = 16;  // cloth chains hang from the arms

// The fighter the object is: 0 for player 1's, 1 for player 2's, -1 for any other object.
inline s32 get_player_number(const rvobj* obj) {
  return obj->id == RVOBJ_ID_PLAYER_1 ? 0 : obj->id == RVOBJ_ID_PLAYER_2 ? 1 : -1;
}

inline limb_player player_view(plyr_info_struct* info) {
  limb_player out = {};
  SERVICE(limbs_services, player)(info, &out);
  return out;
}
inline limb_player player_view(s32 player) {
  return player_view(SERVICE(limbs_services, player_info)(player));
}
// The record's limb fields; all null without a record.
inline limb_fighter fighter_view(rvpdata_plyr* record) {
  limb_fighter out = {};
  if (record) SERVICE(limbs_services, fighter)(record, &out);
  return out;
}

// The two eye effects of the eye character.
extern const char* const limb_eye_effects[2];
