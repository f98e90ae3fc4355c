// model.cpp -- the models of shown NPCs: a cached model of the NPC's kind reused, or a new one
// loaded and prepared into the slot the manager reserved; dressed from the NPC's row (the
// replacement texture on material 5, the optional materials of ids 20 and up by the row's list,
// the mouth texture), given an animation process and a collision cylinder, and put in the world.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "fight/collision/collision.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "renderkit/rpworld.h"
#include "saves/vault/vault.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"

// Ground points: the two feet.
extern const ground_coll_row npc_ground_colls[] = {
    {7, {0.0f, 0.0f, 0.0f}, 0.1f},
    {8, {0.0f, 0.0f, 0.0f}, 0.1f},
    {-1, {0.0f, 0.0f, 0.0f}, 0.0f},
};

namespace {

constexpr sec_slot_handle NPC_ART_SLOT = 0x6002b;
constexpr sec_slot_handle NPC_UNIQUE_SECTION = 0x6002c;
constexpr s32 NPC_ANIM_PID = 0x5002;
constexpr u32 MOUTH_MATERIAL = 1;
constexpr u32 REPLACEMENT_MATERIAL = 5;
// Must stay in lower case, because the comparison lowers only the texture's name.
constexpr char MOUTH_PREFIX[] = "trv_mouth0";
constexpr u8 SOBJ_CUT_SCENE = 0x10;
// Takes in the cut-scene bit, so a new model starts without it; load_model_for_npc sets it again
// for NPCs flagged for a cut scene.
constexpr u8 SOBJ_CLEARED_ON_PREPARE = 0x10 | 0x04;

// A row writes "0" for no texture, which counts the same as a missing name.
bool is_none(const char* name) { return !name || std::strcmp(name, "0") == 0; }

bool is_unique_slot(const npc_model_slot* s) {
  const npc_manager_t* m = npc_manager_pdata;
  return m && s >= m->unique_slots && s < m->unique_slots + NPC_UNIQUE_SLOTS;
}

RpClump* clump_of(rvobj* obj) { return obj ? obj->clump[0].get() : nullptr; }

// Calls fn on every material of the object's main model.
template <typename F>
void for_all_materials(rvobj* obj, F fn) {
  RpClump* clump = clump_of(obj);
  if (!clump) return;
  // RenderWare's callbacks are plain functions and cannot capture, so fn travels through their
  // data pointer. Each callback returns its argument because a null would end the walk early.
  struct walk {
    F* fn;
  } w{&fn};
  RpClumpForAllAtomics(
      clump,
      [](RpAtomic* atomic, void* data) -> RpAtomic* {
        RpGeometry* g = RpAtomicGetGeometry(atomic);
        if (g)
          RpGeometryForAllMaterials(
              g,
              [](RpMaterial* material, void* d) -> RpMaterial* {
                (*static_cast<walk*>(d)->fn)(material);
                return material;
              },
              data);
        return atomic;
      },
      &w);
}

u32 material_id(const RpMaterial* m) {
  const RvmaterialData* d = RpMaterialGetRvmaterialData(m);
  // A material without the plugin's data counts as id 0, which is below 20 and so not optional.
  return d ? d->id & RVMATERIAL_ID_MASK : 0;
}

// Keeps the model's own textures, so that a cached model can shed the replacement worn by the NPC
// before. Has to run before the model is first dressed.
void store_textures(npc_model_slot* slot, rvobj* obj) {
  slot->textures.clear();
  for_all_materials(obj, [&](RpMaterial* m) {
    slot->textures.push_back({m, material_get_texture_pointer(m, 0)});
  });
}

void restore_textures(const npc_model_slot* slot) {
  for (const auto& [material, texture] : slot->textures)
    material_set_texture_pointer(material, texture, 0);
}

// The art id of the model's mouth texture: the first texture whose name begins with
// "trv_mouth0" in any case, looked up upper-cased in the NPC art; -1 when there is none.
s32 find_mouth_texture(rvobj* obj) {
  char found[rwTEXTUREBASENAMELENGTH + 1] = {};
  for_all_materials(obj, [&](RpMaterial* m) {
    const RwTexture* t = material_get_texture_pointer(m, 0);
    // The walk cannot stop early, so later materials are skipped once a name is found.
    if (found[0] || !t) return;
    if (npc_texture_name_is_mouth(t->name)) std::snprintf(found, sizeof found, "%s", t->name);
  });
  if (!found[0]) return -1;
  // The cast to u8 keeps characters above 127 from reaching toupper as negative values, which it
  // does not accept.
  for (char* c = found; *c; ++c) *c = char(std::toupper(u8(*c)));
  const u32 id = npc_models.art_id ? npc_models.art_id(found) : 0;
  return id ? s32(id) : -1;
}

void attach_mouth(tarvel_npc_struct* npc, npc_model_slot* slot, rvobj* obj) {
  if (slot->mouth) return;
  // Here 0 means not looked for yet and -1 means looked for and not found, so a model without a
  // mouth texture is searched once per NPC.
  if (npc->mouth_texture_id == 0) npc->mouth_texture_id = find_mouth_texture(obj);
  if (npc->mouth_texture_id != 0 && npc->mouth_texture_id != -1 && clump_of(obj))
    slot->mouth = append_wiff_to_clump_material_id(NPC_ART_SLOT, u32(npc->mouth_texture_id),
                                                   clump_of(obj), MOUTH_MATERIAL);
}

// What every use of a model does, new or reused.
void prepare_for_use(rvobj* obj) {
  // A cached model may have been hidden in the middle of a walk, which takes the snap away.
  obj->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
  obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  obj->ground_pass = 0;
  std::memset(obj->spare_flags, 0, sizeof obj->spare_flags);
}

// Runs once per loaded model; prepare_for_use covers what each new wearer needs. Alpha 0 with the
// fading priority makes the model start invisible, ready to be faded in.
void prepare_new(rvobj* obj) {
  obj_create_sobjs(obj);
  if (rvsobj* first = obj_first_sobj(obj)) first->render &= u8(~SOBJ_CLEARED_ON_PREPARE);
  obj_set_all_sobjs_priority(obj, NPC_PRIORITY_FADING);
  obj_for_all_atomics_set_material_alpha(obj, 0);
  obj->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  // A failure is only reported: the model is still used.
  if (!build_bones_tbl(obj, tarvel_human_bones))
    OSReport("an NPC model has no skeleton; it stands unposed\n");
  obj_set_flipped_bones(obj, flipped_tarvel_human_bones);
  obj->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
  obj_set_ground_colls(obj, npc_ground_colls);
  insert_ground_me_rvobj(obj);
}

rvobj* default_load_object(const tarvel_npc_struct* npc, s32 unique_slot) {
  const char* model = npc->row->model.get();
  if (!model) return nullptr;
  // A negative index means a shared slot, whose model comes straight from the common NPC art.
  if (unique_slot < 0) return load_named_model_from_slot(NPC_ART_SLOT, model, NPC_PROCESS_PID, 0);
  char file[80];
  std::snprintf(file, sizeof file, "%s.sec", model);
  for (char* c = file; *c; ++c) *c = char(std::tolower(u8(*c)));
  // Each unique slot has a section of its own, so index 1 loads into 0x6002d and does not disturb
  // the NPC in slot 0.
  const sec_slot_handle section = NPC_UNIQUE_SECTION + unique_slot;
  // The file lies in the bundle of characters with art of their own; the bundle that was current
  // (the region's) is made current again, so loads by name that follow still find their files.
  rv_file_table* previous = get_current_ssf_file();
  if (rv_file_table* bundle = SERVICE(vault_services, unique_npcs_file_table)()) load_ssf(bundle);
  const bool loaded = load_art_section_by_name(section, file);
  // Put back before the result is looked at, so a failed load does not leave the other bundle
  // current either.
  if (previous != get_current_ssf_file()) load_ssf(previous);
  if (!loaded) {
    OSReport("the NPC art \"%s\" is missing\n", file);
    return nullptr;
  }
  // In a section of its own the model is always called "NPC"; the row's model name only picks the
  // file.
  return load_named_model_from_slot(section, "NPC", NPC_PROCESS_PID, 0);
}

u32 default_art_id(const char* name) {
  return name ? get_artid_of_named_item_in_slot(NPC_ART_SLOT, name) : 0;
}

RwTexture* default_texture(const char* name) {
  return load_named_tga_from_slot(NPC_ART_SLOT, name);
}

}  // namespace

npc_model_hooks npc_models = {default_load_object, default_art_id, default_texture};
void npc_models_reset() { npc_models = {default_load_object, default_art_id, default_texture}; }

bool npc_texture_name_is_mouth(const char* name) {
  if (!name) return false;
  // Ten characters are compared, so "TRV_MOUTH03" matches. A shorter name fails at its closing
  // zero, before anything past its end is read.
  for (size_t k = 0; k < sizeof MOUTH_PREFIX - 1; ++k)
    if (std::tolower(u8(name[k])) != MOUTH_PREFIX[k]) return false;
  return true;
}

// Only ever lowers alpha: a hidden optional material goes to 0 and a shown one keeps what it has.
// npc_set_model_alpha is what raises it again.
void hide_npc_materials(RpMaterial* material, const s32* list) {
  const s32 shown = npc_material_shown(s32(material_id(material)), list);
  if (shown < 0) return;
  RwRGBA colour = *RpMaterialGetColor(material);
  colour.alpha = shown ? colour.alpha : 0;
  RpMaterialSetColor(material, &colour);
}

// Hidden optional materials stay at 0 whatever alpha is asked for, so a fade does not reveal them.
// Without an NPC there is no list, and all the optional ones are hidden.
void npc_set_model_alpha(tarvel_npc_struct* npc, rvobj* obj, s32 alpha) {
  const s32* list = npc ? npc->row->materials : nullptr;
  for_all_materials(obj, [&](RpMaterial* m) {
    RwRGBA colour = *RpMaterialGetColor(m);
    colour.alpha = npc_material_shown(s32(material_id(m)), list) == 0 ? 0 : u8(alpha);
    RpMaterialSetColor(m, &colour);
  });
}

// Needs the slot reserved by npc_make_visible and the NPC's process data; returns null without
// either or when the load fails, before the slot's model is touched.
rvobj* npc_manager_load_new_npc_model(tarvel_npc_struct* npc) {
  npc_model_slot* slot = npc->slot;
  if (!slot || !npc->pdata) return nullptr;
  const bool unique = is_unique_slot(slot);
  const s32 index = unique ? s32(slot - npc_manager_pdata->unique_slots) : -1;
  rvobj* obj = npc_models.load_object ? npc_models.load_object(npc, index) : nullptr;
  if (!obj) {
    OSReport("NPC \"%s\": its model \"%s\" could not be loaded\n", npc->name ? npc->name : "?",
             npc->row->model ? npc->row->model.get() : "");
    return nullptr;
  }
  prepare_new(obj);
  // Recorded while the model still has its loaded textures, before the mouth is attached and
  // before load_model_for_npc dresses it.
  store_textures(slot, obj);
  attach_mouth(npc, slot, obj);
  if (!unique) slot->art_id = npc_models.art_id ? npc_models.art_id(npc->row->model.get()) : 0;
  slot->model = obj;
  slot->age = 0.0f;
  slot->free = 0;
  slot->reserved = npc->row;
  item_set(&npc->pdata->obj, as_rvhdr(obj));
  npc->pdata->mouth = slot->mouth;
  return obj;
}

// Reuses the slot's cached model or loads a new one. A unique NPC always loads, since its slot
// keeps nothing between showings.
rvobj* npc_manager_find_model_for_npc(tarvel_npc_struct* npc) {
  npc_model_slot* slot = npc->slot;
  if (!slot || !npc->pdata) return nullptr;
  auto* cached = static_cast<rvobj*>(slot->model);
  // The cached object may have been destroyed elsewhere; the slot then forgets it and a new one is
  // loaded.
  if (cached && !rv_read_instance(as_rvhdr(cached))) {
    slot->model = nullptr;
    cached = nullptr;
  }
  if (npc->row->unique == 1 || !cached) return npc_manager_load_new_npc_model(npc);
  slot->age = 0.0f;
  item_set(&npc->pdata->obj, as_rvhdr(cached));
  // Does nothing when the slot already has a mouth, so a cached model keeps the one it was given
  // at its first use.
  attach_mouth(npc, slot, cached);
  npc->pdata->mouth = slot->mouth;
  return cached;
}

// The last stage of a showing: gets the model, dresses it, places it, animates it, gives it a
// collision cylinder and puts it in the world. An early return leaves NPC_IN_WORLD and model_ready
// as they were.
void load_model_for_npc(tarvel_npc_struct* npc) {
  if (!npc || !npc->pdata) return;
  rvobj* obj = npc_manager_find_model_for_npc(npc);
  if (obj && npc->slot) {
    // Comes first, or an NPC without a replacement texture would wear the one of the cached
    // model's previous user.
    restore_textures(npc->slot);
    const char* texture = npc->row->texture.get();
    if (!is_none(texture) && npc_models.texture) {
      if (RwTexture* t = npc_models.texture(texture))
        for_all_materials(obj, [&](RpMaterial* m) {
          if (material_id(m) == REPLACEMENT_MATERIAL) material_set_texture_pointer(m, t, 0);
        });
    }
    for_all_materials(obj, [&](RpMaterial* m) { hide_npc_materials(m, npc->row->materials); });
  }
  if (!obj) return;
  prepare_for_use(obj);
  // Taken after prepare_for_use, so that the saved word includes the grounded flags set there.
  npc->saved_object_flags = npc_object_flag_word(obj);
  const RVVECTOR pos{npc->row->pos[0], npc->row->pos[1], npc->row->pos[2]};
  obj_set_pos(obj, &pos);
  // Only the heading comes from the row; the model's other two angles are kept.
  RVVECTOR ang = obj->ang;
  ang.y = npc->row->heading;
  obj_set_ang(obj, &ang);
  update_rvobj(obj);

  rvpdata_anim* a = nullptr;
  rvproc* p = create_rvproc_anim(NPC_ANIM_PID, p_anim_idle, &a);
  if (!p || !a) {
    OSReport("NPC \"%s\": no animation process; it stays hidden\n", npc->name ? npc->name : "?");
    return;
  }
  item_set(&a->obj, as_rvhdr(obj));
  set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
  // An NPC hidden in the middle of an animation takes it up again where it was; without one, or
  // when it cannot be found, the row's standing animation starts.
  if (anim_script* saved = npc->saved_anim ? get_animation(npc->saved_anim) : nullptr) {
    set_anim_script_frame(a, saved, u32(npc->saved_anim_mode), npc->saved_frame);
    // The saved frame may lie past what the script accepted: 40 saved with the script standing at
    // 25 is brought down to 25.
    if (npc->saved_frame > a->cur.frame) npc->saved_frame = a->cur.frame;
  } else {
    set_anim_script(a, get_animation(npc->row->stand_anim), 0);
  }
  a->cur.speed = 1.0f;
  npc->pdata->anim_process = p;
  item_set(&npc->pdata->anim, as_rvhdr(a));
  // Posed before it is inserted below, so the model does not enter the world without its
  // animation's pose.
  pose_anim(a, 0);

  col_shape shape{};
  // The cylinder starts one unit below the NPC's position: at y = 3 its base is at 2.
  const RVVECTOR base{pos.x, pos.y - 1.0f, pos.z};
  build_col_shape_vertical_cylinder(&shape, &base, NPC_SHAPE_RADIUS, NPC_SHAPE_HEIGHT);
  // When no shape can be added, the NPC still enters the world, but npc_of_collision cannot find
  // it by one.
  if (collision_obj* c = add_shape_to_global_collision_list(&shape, u32(npc->collision_id)))
    item_set(&npc->pdata->shape, &c->hdr);

  if (npc->flags & NPC_CUT_SCENE)
    if (rvsobj* first = obj_first_sobj(obj)) first->render |= SOBJ_CUT_SCENE;
  insert_fgnd_rvobj(obj);
  npc->flags |= NPC_IN_WORLD;
  // Set at the very end, when the model is complete; from then on npc_build_near_list keeps the
  // NPC listed until the model is released.
  npc->model_ready = 1;
}

// Finds the NPC whose recorded shape is this one, asking the hero's NPC before the list. An NPC
// without process data owns no shape, and a null shape belongs to nobody.
tarvel_npc_struct* npc_of_collision(const void* shape) {
  if (!shape) return nullptr;
  const auto owns = [shape](const tarvel_npc_struct* n) {
    return n->pdata && item_check(&n->pdata->shape) == shape;
  };
  if (npc_hero_npc && owns(npc_hero_npc)) return npc_hero_npc;
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next)
    if (owns(n)) return n;
  return nullptr;
}
