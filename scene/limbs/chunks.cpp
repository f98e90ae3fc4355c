// chunks.cpp -- the meat chunks that cap severed limbs' wounds, the reset of a player's limbs
// between rounds, and the severed-limb handle of scripts.

#include "scene/limbs/limbs_local.h"

#include "scene/fxbank/pfxscript.h"
#include "scene/cmds/script_cmds.h"
#include "scene/plugins/rv_plugins.h"

// Shows and hides chunk materials by flipping a flag in their specular data, so neither creates or
// frees anything. Whether a caller names a limb, a body or a player, one loop walks a list of
// material ids and looks each up on the body. The reset undoes severing for one player, working
// from handles in the fighter record, which player_view and fighter_view fetch through the service
// table defined here.
SERVICE_TABLE_DEFINE(limbs_services, LIMBS_SERVICES, scene_limbs);

namespace {

// Chunk ids of the alternate model are offset: the alternate-model flag of player 1's record
// counts for player 1's body, player 2's for any other.
u32 chunk_id_offset(const rvobj* body) {
  const s32 player = get_player_number(body) == 0 ? 0 : 1;
  // Without a fighter record alt_model is false and ids stay as listed; with the alternate model
  // id 19 becomes 19 + 1024 = 1043.
  return fighter_view(player_view(player).record).alt_model ? LIMB_ALT_MODEL_MATERIAL_OFFSET : 0;
}

constexpr s32 kEveryChunk = 0x7fffffff;

// The end marker stops the walk when a list holds fewer than `most` ids, and an id the body has no
// material for is skipped.
template <class F>
void for_each_chunk(rvobj* body, const s32* ids, s32 most, F fn) {
  const u32 offset = chunk_id_offset(body);
  for (s32 k = 0; k < most && ids[k] != LIMB_LIST_END; ++k)
    if (RpMaterial* m = obj_find_material_by_id(body, u32(ids[k]) + offset)) fn(m);
}

}  // namespace

void show_material(RpMaterial* material) {
  if (SpecularMaterialData* d = RpMaterialGetSpecularData(material))
    d->flags &= u8(~SPECULAR_HIDDEN);
}
void hide_material(RpMaterial* material) {
  if (SpecularMaterialData* d = RpMaterialGetSpecularData(material)) d->flags |= SPECULAR_HIDDEN;
}

void limb_sever_show_z_meat_chunks(rvobj* body, s32 n, s32 all) {
  if (n < 0 || n >= LIMB_COUNT) return;
  // Limb 2 lists 38, 49, 29, 39: without `all` only 38 and 49 are shown, with it all four.
  for_each_chunk(body, limb_meats_mat_id_tbl[n], all ? kEveryChunk : 2, show_material);
}

void limb_sever_show_z_meat_chunks_all(rvobj* body) {
  for_each_chunk(body, limb_meat_chunk_list, kEveryChunk, show_material);
}

void limb_sever_hide_z_meat_chunks_all(rvobj* body) {
  for_each_chunk(body, limb_meat_chunk_list, kEveryChunk, hide_material);
}

void limb_sever_show_z_meat_chunks_all_plyr_num(s32 player) {
  if (player != 0 && player != 1) return;
  if (rvobj* fighter = player_view(player).fighter) limb_sever_show_z_meat_chunks_all(fighter);
}

limbset* limb_sever_find_limbset(plyr_info_struct* info) {
  rvobj* fighter = player_view(info).fighter;
  rvsobj* skin = fighter ? obj_first_sobj(fighter) : nullptr;
  return skin ? skin->limbs.get() : nullptr;
}

void limb_sever_reset_limbs(plyr_info_struct* info) {
  const limb_player p = player_view(info);
  rvobj* fighter = p.fighter;
  if (!fighter) return;
  // Points local back at the bone's own built matrix; the transfer in severing passes over bones
  // whose local is null.
  for (s32 i = 0; i < fighter->bone_count; ++i)
    if (rvbone* bone = obj_bone(fighter, i)) bone->local = bone->built_local;

  const limb_fighter f = fighter_view(p.record);
  limbset* limbs = limb_sever_find_limbset(info);
  for (s32 k = 0; f.limb_objects && k < LIMB_COUNT; ++k) {
    item_destroy(&f.limb_objects[k]);
    item_clear(&f.limb_objects[k]);
    if (limbs) limbs->severed_mask &= ~(1u << k);
  }
  rvhdr* running = aproc ? &aproc->hdr : nullptr;
  if (f.limb_process) {
    // When the reset runs inside the limb process itself, destroying it would end the caller, so
    // only the handle is cleared.
    if (item_check(f.limb_process) != running) item_destroy(f.limb_process);
    item_clear(f.limb_process);
  }
  if (f.limb_list) {
    // The targets are destroyed while the nodes still exist to be walked; the list itself is
    // discarded afterwards.
    for (rvptr* n = first_rvptr(f.limb_list); n; n = next_rvptr(n))
      if (n->target.get() != running) rvhdr_destroy(n->target);
    discard_list(f.limb_list);
  }
  limb_sever_hide_z_meat_chunks_all(fighter);
  if (p.character == CHARACTER_EYE_EFFECTS && !p.alt_costume) {
    for (const char* name : limb_eye_effects) {
      reset_effect_ppfx(find_pfx_by_name_by_bankowner(name, 1 << p.index));
      // Bone 16 is the root of limb 0, the limb whose severing resets these effects.
      pfx_spawn_at_bid(name, fighter, 16);
    }
  }
}

item* limb_sever_limb_item(rvobj* body, s32 limb) {
  const s32 player = get_player_number(body);
  if (player < 0 || limb < 0 || limb >= LIMB_COUNT) return nullptr;
  const limb_fighter f = fighter_view(player_view(player).record);
  return f.limb_objects ? &f.limb_objects[limb] : nullptr;
}

void pfx_spawn_at_bid(const char* name, rvobj* obj, s32 bone) {
  pfx* p = find_pfx_by_name(name);
  if (!p) return;
  pfx_bind_emitter_to_obj_bone(p, obj, bone);
  reset_effect(name);
  resume_effect(name);
}

void limbs_install() { cmd_fighter_services.severed_limb_item = limb_sever_limb_item; }
