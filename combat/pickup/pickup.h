// pickup.h -- the floor-weapon pickup: the pickup button's function and the fighter entry it
// starts, the grab of the first floor item within reach (its grab animation chosen by the angle
// from the fighter's heading to the item, weighted by the distance), what taking it does (an arena
// weapon lends its moveset, an arena object runs its arena script function), and a carried arena
// weapon put back where it lay when the fighter leaves its style.
//
// The grab's states are STATE_PICKUP and STATE_PICKUP_WEAPON (buttons.h). The floor items are the
// arena's displayed items on bgnd_item_list (arenas/bgnd); a fighter's taken items are on his
// record's carried_items. docs/attack-buttons.md gives the decisions.
#pragma once

#include "arenas/bgnd/bgnd.h"
#include "combat/buttons/buttons.h"
#include "fight/fighter/fighter.h"

// Reach: an item lies within it while the squared horizontal distance is below PICKUP_REACH_SQ
// and the height difference below PICKUP_REACH_HEIGHT.
constexpr f32 PICKUP_REACH_SQ = 2.9f, PICKUP_REACH_HEIGHT = 1.5f;

// The floor-grab table: by the angle from the fighter's heading to the item, the grab frame and the
// grab animation (0 to 8: shared animation SHARED_ANI_GRAB + n) for a fighter not mirrored and one
// mirrored. The last row is all zero.
struct weapon_grab_row {
  f32 grab_frame, threshold, anim_normal, anim_mirrored, spare;
};
constexpr s32 WEAPON_GRAB_ROWS = 9;
extern const weapon_grab_row weapon_grab_table[WEAPON_GRAB_ROWS];
constexpr s32 SHARED_ANI_GRAB = 211, GRAB_ANIMS = 9;
// Angles beyond this (toward -2 pi) take row 0, as do angles from row 7's threshold up.
constexpr f32 GRAB_ANGLE_BEHIND = -5.7f;

// The first live floor item within reach of the fighter's object, measured from its first floor
// sub-object (the second when it has no first); *offset (when given) gets the fighter's position
// minus the sub-object's with y cleared. Null when none is.
bgnd_displayed_item* floor_item_in_reach(const rvobj* fighter, RVVECTOR* offset);
// The grab table's row for an angle in (-2 pi, 0]: 0, or 1 to 7 between GRAB_ANGLE_BEHIND and row
// 7's threshold.
s32 weapon_grab_row_for(f32 angle);
// The root-motion weight of grab animation `anim` for an item at that offset.
f32 grab_anim_weight(const RVVECTOR* offset, s32 anim);
void set_grab_anim_weighting(const RVVECTOR* offset, s32 anim);

// The pickup button (run in its handler process): a fighter with a character, in no move, on the
// ground and with a floor item within reach passes on to the buttons' guard and x_pickup. Returns
// -1.0 (the handler ends).
f32 switch_proc_pickup();
// Fighter entry: grabs the floor item within reach unless in a move or in the air; then j_exit.
f32 x_pickup();
// The grab of `item` at `offset` by the current fighter; returns when the fighter stands again,
// or continues in the item's arena script function. An item the other fighter took during the
// grab is left to him; an arena weapon whose moveset is not loaded stays on the floor (reported).
void do_pickup(bgnd_displayed_item* item, const RVVECTOR* offset);
// The first arena weapon the fighter carries goes back to the floor list and its home: his hands
// released, its objects hidden at their homes, its floor sub-objects and show id's sub-object
// shown there.
void drop_active_weapon_to_original_position(rvpdata_plyr* record);

// Fills the pads' pickup button and the styles' weapon drop.
void pickup_install();
