// weapons.h -- a fighting style's weapons: skinned models that a bone matcher keeps on one of the
// fighter's hand bones, with their reflection copies and motion trails. Loading, attaching to and
// detaching from the fighter, showing and hiding with the style, the trails' per-tick update,
// lodging a weapon in the opponent (impaling) and taking it back, and the collision definition
// of the weapon's blows.
#pragma once

#include "fight/fighter/fighter.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

// ---- Script data -------------------------------------------------------------------------------

// A trail anchor: the trail bone that the weapon bone carries, whether it is rigid (placed on
// the weapon bone every tick) or heads a chain, and its offset in the weapon bone's space.
struct weapon_trail_anchor {
  s32 trail_bone;
  s32 weapon_bone;
  s32 rigid;
  RVVECTOR offset;
};
static_assert(sizeof(weapon_trail_anchor) == 24);

// How a weapon lodges in a victim, script data of 13 words:
//   +0  victim bone (int32; 0 or less: the weapon cannot impale)
//   +4  offset on the victim bone (3 floats)
//   +16 rotation against the bone (3 floats, given to the bone matcher)
//   +28 root angles (3 floats: Z, Y, X)
//   +40 the wound's gusher direction in the victim bone's space (3 floats)
struct weapon_impale_info {
  s32 bone;
  RVVECTOR offset;
  RVVECTOR rotation;
  RVVECTOR root_angles;
  RVVECTOR gusher;
};
static_assert(sizeof(weapon_impale_info) == 13 * 4);

// A weapon's description, script data of 28 words read in place (addresses fixed up by the
// script's load). Style tables name it; the weapon object keeps it (weapon_desc_of).
//   +0x00 model name           +0x04 bone table (zero-terminated tags; 0: a rigid weapon)
//   +0x08 grab bone            +0x0c grab offset (3 floats, in the hand bone's space)
//   +0x18 grab rotation (3)    +0x24 root angles (3 floats: Z, Y, X)
//   +0x30 trail model (0 none) +0x34 trail bone table   +0x38 anchor count  +0x3c anchors
//   +0x40 tails (zero-terminated trail bone indices)    +0x44 reflection model (0 none)
//   +0x48 not read             +0x4c collision definition (radius and extents, 4 floats)
//   +0x5c flags (WEAPON_*)     +0x60 effect vector (3)  +0x6c impale info (0: none)
struct weapon_desc {
  addr32<const char> model;
  addr32<const s32> bones;
  s32 grab_bone;
  RVVECTOR grab_offset;
  RVVECTOR grab_rotation;
  RVVECTOR root_angles;
  addr32<const char> trail_model;
  addr32<const s32> trail_bones;
  s32 anchor_count;
  addr32<const weapon_trail_anchor> anchors;
  addr32<const s32> tails;
  addr32<const char> reflection_model;
  u32 unread;
  f32 collision[4];
  s32 flags;  // WEAPON_EDGED and the classes of the hit effects (combat/reactions)
  RVVECTOR effect;
  addr32<const weapon_impale_info> impale;
};
static_assert(sizeof(weapon_desc) == 28 * 4);
static_assert(offsetof(weapon_desc, trail_model) == 0x30 && offsetof(weapon_desc, tails) == 0x40);
static_assert(offsetof(weapon_desc, collision) == 0x4c && offsetof(weapon_desc, impale) == 0x6c);

// ---- Objects -----------------------------------------------------------------------------------

constexpr s32 WEAPON_LOAD_KIND = 0x1008;
constexpr s32 TRAIL_LOAD_KIND = 0x5004;
constexpr s32 REFLECTION_LOAD_KIND = 0x5013;
constexpr s32 WEAPON_OBJECT_ID = 0x100C;
constexpr s32 TRAIL_OBJECT_ID = 0x10;
constexpr s32 REFLECTION_OBJECT_ID = 4;
constexpr u8 WEAPON_LOADED_FLAG = 0x04;  // beside the hidden flag of a weapon object's frame flags
constexpr s32 TRAIL_PRIORITY = 20;
constexpr s32 REFLECTION_PRIORITY = 6;
constexpr u8 TRAIL_ANCHOR_BONE = 0x80;  // a trail bone's flag: carried by a weapon bone
constexpr s32 WEAPON_SLOTS = 4;
constexpr f32 IMPALE_FOLLOW_RATE = 5.0f;

// The description a weapon or trail object keeps, or null.
const weapon_desc* weapon_desc_of(const rvobj* obj);

// Loads the description's weapon for the fighter object's player, hidden, with its trail; null
// when the model (or a named trail) is missing.
rvobj* load_weapon(const weapon_desc* desc, rvobj* fighter);
// Whether a description handed over by a script lies whole inside a loaded script's image, with
// its model named, and its texts, bone and trail lists, anchors and impale info there too (or
// none).
bool weapon_desc_in_loaded_script(const weapon_desc* desc);
// The same from an arena's loaded section.
rvobj* load_weapon_from_slot(sec_slot_handle slot, const weapon_desc* desc);
// The reflection copy of a fighter's weapon or of an arena's; null without a reflection model or
// a bone table.
rvobj* load_weapon_reflection(const weapon_desc* desc, rvobj* fighter);
rvobj* load_bgnd_weapon_reflection(const weapon_desc* desc);
// Whether the loaded arena shows reflections (none loaded: no world, so yes).
bool arena_reflections_on();

// ---- Attaching ---------------------------------------------------------------------------------

// Attaches item to the fighter's bone (releasing whatever the slot held): the matcher slot's live
// matcher or a new one (into the fighter record's auxiliary matcher with no slot). 1, or 0 when
// the fighter's object is gone or the bone is not in its table (reported).
s32 plyr_obj_item_grab(rvpdata_plyr* record, item* item_slot, item* matcher_slot, rvobj* item,
                       s32 bone, const RVVECTOR* offset, const RVVECTOR* rotation,
                       const RVVECTOR* angles, s32 into);
// Detaches the slot's item and returns it (the slot keeps its value); null for an empty slot.
rvobj* plyr_obj_item_release(rvpdata_plyr* record, item* item_slot, item* matcher_slot);

// Into slot 0 to 3 of the active style (the four grab operations), with the description's grab
// data, into the hierarchy; and the releases of slots 0 and 1.
s32 plyr_weapon_slot_grab(rvpdata_plyr* record, s32 slot, rvobj* weapon);
// The same into a slot of any style's weapon record.
s32 plyr_weapon_record_grab(rvpdata_plyr* record, void* weapon_record, s32 slot, rvobj* weapon);
void plyr_weapon_grab(rvpdata_plyr* record, rvobj* weapon);
void plyr_weapon2_grab(rvpdata_plyr* record, rvobj* weapon);
void plyr_weapon3_grab(rvpdata_plyr* record, rvobj* weapon);
void plyr_weapon4_grab(rvpdata_plyr* record, rvobj* weapon);
rvobj* plyr_weapon_release(rvpdata_plyr* record);
rvobj* plyr_weapon2_release(rvpdata_plyr* record);
// The auxiliary weapon: without a matcher slot and not into the hierarchy.
s32 plyr_aux_weapon_grab(rvpdata_plyr* record, rvobj* weapon);
rvobj* plyr_aux_weapon_release(rvpdata_plyr* record, rvobj* weapon);
// The auxiliary weapon's thrown word and, unless table is -1, its script table.
void set_aux_weapon_state(rvpdata_plyr* record, s32 thrown, s32 table);

// ---- Showing -----------------------------------------------------------------------------------

// The slots of a weapon record (the `weapons` of a moveset), or null.
moveset* moveset_of_weapon_record(void* weapon_record);
// Unhides the record's live weapons (and with aux the auxiliary weapon), the reflections of slots
// 0 and 1 while the arena shows reflections; character 18 hides the body materials the weapon
// replaces. Hiding is the reverse, fading the trails out.
constexpr s32 CHAR_WEAPON_ARMS = 18;
void plyr_weapon_show(s32 aux, void* weapon_record, rvpdata_plyr* record);
void plyr_weapon_hide(s32 aux, void* weapon_record, rvpdata_plyr* record);
// The trails of the record's live weapons fade in (16 steps of +5) or out (26 of -10).
void plyr_weapon_trail_show(void* weapon_record);
void plyr_weapon_trail_hide(void* weapon_record);
// The fighter object's mirrored flag copied to the active style's weapons.
void plyr_match_weapon_flip_to_obj_flip(rvpdata_plyr* record);

// ---- Trails ------------------------------------------------------------------------------------

// Makes the trail object of a weapon from the trail model: 1, or 0 (the trail destroyed).
s32 start_weapon_trail(rvobj* weapon, rvobj* trail);
// One tick of a trail: destroyed when its weapon is gone; rigid anchors on their weapon bones,
// chains following where their anchor was in the frames before.
void rvobj_update_weapon_trail(rvobj* trail);
// The trail object of a weapon, or null.
rvobj* weapon_trail_of(rvobj* weapon);

// ---- Impaling ----------------------------------------------------------------------------------

// The current fighter's weapons lodged in his opponent (weapon 2 may be null).
void player_impale(rvobj* weapon1, rvobj* weapon2);
// Lodged weapons back to the opponent's first two slots.
void unimpale_victim(rvpdata_plyr* victim);

// The description's collision definition; zeros without one.
void get_weapon_collision_def(rvobj* weapon, f32 out[4]);
// Nothing: the thrown fan comes back by itself.
rvpdata_plyr* reload_fan(rvpdata_plyr* record);

// ---- What finishers do with weapons -------------------------------------------------------------

struct bone_matcher;
// The bone matcher of the current fighter's first (which 0) or second weapon of the active style,
// when alive, leaves its weapon alone (ignore's low bit) or holds it again; it is returned.
bone_matcher* weapon_bm_ignore(s32 which, s32 ignore);
// That matcher holds the weapon again on the holder's bone: with angles, the weapon's root bone
// without translation, turned by them (Z-Y-X; its quaternion Y-X-Z); with a scale, the weapon
// scaled; with an offset, the matcher's parent offset (its child offset cleared). It then follows
// the holder's bone matrix. The matcher, or null.
bone_matcher* regrab_weapon(s32 which, rvobj* weapon, rvobj* holder, s32 bone,
                            const RVVECTOR* angles, const RVVECTOR* scale, const RVVECTOR* offset);
// Hides (hidden non-zero) or shows the reflection copy of the active style's first or second
// weapon.
void weapon_reflection_show_hide(rvpdata_plyr* record, s32 which, s32 hidden);
// Moves the fighter on to his next style until it is a weapon style (three tries), puts its first
// (which 0) or second weapon in his hand and shows it, with its reflection where the arena shows
// reflections. The weapon, or null when no style has weapons or the slot is empty.
rvobj* show_single_weapon(rvpdata_plyr* record, s32 which);
// A new copy of the description's weapon for the player's fighter object, its sub-objects made and
// the first drawn at priority REFLECTION_PRIORITY; null when it cannot be loaded.
rvobj* clone_my_weapon(const weapon_desc* desc, plyr_info_struct* player);
// Such a copy into the second weapon slot of the fighter's third style, with its reflection copy
// made the same way; nothing more once a load fails.
void clone_weapon_to_secondary(const weapon_desc* desc, plyr_info_struct* player);

// Fills the service entries that wait for the weapons and binds their script commands.
void combat_weapons_install();
