// limbs.h -- limb severing: a severed limb becomes a hidden object that takes the limb's bones from
// the body and moves the limb's vertices through the body skin's limb matrices; the meat chunks
// that cap the wounds; the character extras severing starts; the reset between rounds.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "renderkit/rpworld.h"

struct rvobj;
struct limbset;
struct plyr_info_struct;  // a player-info record of the fight runtime's game record
struct rvpdata_plyr;      // the fight runtime's fighter record

constexpr s32 LIMB_COUNT = 15;  // limbs 0 to 14; a bone's limb number says which it belongs to
// Material ids of the alternate model's chunks are offset by this.
constexpr u32 LIMB_ALT_MODEL_MATERIAL_OFFSET = 0x400;
constexpr s32 LIMB_LIST_END = -1;

// The bone index of each limb's root.
extern const s32 limb_root_bids[LIMB_COUNT];
// The limbs directly below each limb, each list ended by LIMB_LIST_END.
extern const s32* const limb_children_table[LIMB_COUNT];
// The material ids of the chunks that cap the wounds of each severed limb, ended by LIMB_LIST_END.
extern const s32* const limb_meats_mat_id_tbl[LIMB_COUNT];
// Every chunk material id, ended by LIMB_LIST_END.
extern const s32 limb_meat_chunk_list[];

// Severs limb n of the body: a hidden object (id 0x1005 or 0x1006 for the two fighters' bodies,
// 0x1007 for others) whose matrix is the body's limb matrix n takes over the limb's bones (with
// children, those of every limb below it too), is rooted at the limb's root bone (at whose joint
// its position then lies), turns about row n of the pivot table when one is given, and is updated
// by the object and bone processes. A fighter's body also starts its character's extras. The
// body's first sub-object is never frustum-culled from then on. Null when the body has no skinned
// sub-object with a limb block, n is no limb, or memory runs out (nothing is left behind then).
rvobj* obj_sever_limb(rvobj* body, s32 n, const RVVECTOR* pivots, s32 with_children);
// The limb block of the player's fighter object (its first sub-object's), or null.
limbset* limb_sever_find_limbset(plyr_info_struct* info);

// Chunks: limb n's first two chunk materials, or all of them; every chunk of the body; a player's
// (0 or 1; others do nothing).
void limb_sever_show_z_meat_chunks(rvobj* body, s32 n, s32 all);
void limb_sever_show_z_meat_chunks_all(rvobj* body);
void limb_sever_hide_z_meat_chunks_all(rvobj* body);
void limb_sever_show_z_meat_chunks_all_plyr_num(s32 player);

// Between rounds: the player's fighter gets its bones back, its limb objects, limb process and
// limb-related objects are destroyed (not the running process), the severed mask is cleared and
// every chunk hidden; a character with eye effects gets them again.
void limb_sever_reset_limbs(plyr_info_struct* info);

// The item of severed limb `limb` of the fighter whose object `body` is; null when it is no
// fighter's or `limb` is not 0 to 14.
item* limb_sever_limb_item(rvobj* body, s32 limb);

// A material shown or hidden through its specular data's hidden flag (nothing without that data).
void show_material(RpMaterial* material);
void hide_material(RpMaterial* material);

// Binds emitter 0 of the effect of that name to the object's bone, then resets and resumes it;
// nothing when no effect has the name.
void pfx_spawn_at_bid(const char* name, rvobj* obj, s32 bone);

// ---- Services of neighbouring modules ---------------------------------------------------------
// What severing reads of the fight runtime and asks of the finishers: severing a fighter's limb,
// or resetting a player, while an entry it needs is null stops the program.

// What severing reads of a player-info record.
struct limb_player {
  s32 index;             // 0 or 1
  bool alt_costume;      // bit 0x80 of its flag byte
  s32 character;         // the character id: 6 and 16 have extras
  rvpdata_plyr* record;  // the fighter record, or null
  rvobj* fighter;        // the fighter object, or null
};
// What severing keeps in a fighter record.
struct limb_fighter {
  item* limb_objects;  // LIMB_COUNT items: the severed-limb objects
  item* limb_process;
  rvlist* limb_list;  // limb-related objects
  bool alt_model;     // chunk material ids are offset by LIMB_ALT_MODEL_MATERIAL_OFFSET
};

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define LIMBS_SERVICES(X)                                                                          \
  X(player_info, plyr_info_struct*(s32 player), fight, STOP,                                       \
    "player 0 or 1's player-info record of the game record")                                       \
  X(player, void(plyr_info_struct* info, limb_player* out), fight, STOP,                           \
    "what severing reads of a player-info record")                                                 \
  X(fighter, void(rvpdata_plyr* record, limb_fighter* out), fight, STOP,                           \
    "what severing reads of a fighter record")                                                     \
  X(es_fake_bone_matcher,                                                                          \
    void*(rvobj* moved, rvobj* target, s32 bone, const RVVECTOR* angles, const RVVECTOR* scale,    \
          const RVVECTOR* offset, s32 follow_rotation, f32 blend_ticks),                           \
    finishers, STOP, "keeps `moved` glued to the target's bone, following its rotation")
// clang-format on
SERVICE_TABLE(limbs_services, LIMBS_SERVICES);

// Fills the script commands' severed-limb handle.
void limbs_install();
