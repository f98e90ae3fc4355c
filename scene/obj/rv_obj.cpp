// rv_obj.cpp -- game objects: creation over a frame or clump, the accessors, destruction, and
// the texture pointers that objects clear before their clumps go.

#include "scene/obj/rv_obj_local.h"

#include <cstring>

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_mem.h"
#include "platform/os.h"
#include "renderkit/rpmatfx.h"
#include "scene/twod/twod.h"

// Creates objects that bind a renderer frame, and optionally a clump, to one motion record, then
// gives access to that record and tears it down. Most setters change only the record and its
// flags, so the matrix getters keep returning the old values until an update runs. Creation parks
// the object on master_clean_up_list, and destruction works back through what the object owns.
// Clumps go through destroy_clump, which strips texture pointers from the materials before the
// renderer frees them. rvobj_install plugs the object, sub-object and material lookups into the
// kernel and 2D layer tables.
const rv_vtbl vtbl_rvobj = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_rvobj};

// These are globals because the list callback receives just the record: destroy_rvobjs_oid sets
// both before it starts walking.
s32 oid_to_kill = 0;
s32 oid_to_kill_mask = 0;

SERVICE_TABLE_DEFINE(rvobj_services, RVOBJ_SERVICES, scene_obj);

// ---- Creation ---------------------------------------------------------------------------

rvobj* get_rvobj_frame(s32 id, RwFrame* frame) {
  // Without the object heap, creation fails with null like any other shortage of memory.
  if (!rvobj_heap) return nullptr;
  auto* obj = static_cast<rvobj*>(
      _hvMemMalloc(rvobj_heap, sizeof(rvobj), HV_MEM_ALIGN_16, nullptr, __FILE__, __LINE__));
  if (!obj) return nullptr;
  // Zeroing turns every flag off and leaves all the pointers and counts null, so the failure paths
  // below have nothing more to undo.
  std::memset(static_cast<void*>(obj), 0, sizeof *obj);
  obj->hdr.vtbl = &vtbl_rvobj;
  rv_set_instance(&obj->hdr.instance);
  if (!frame) {
    frame = RwFrameCreate();
    if (!frame) {
      obj->hdr.instance = 0;
      _hvMemFree(obj);
      return nullptr;
    }
    // The ownership flag is what later tells destruction to destroy this frame; a frame passed in
    // never gets it.
    obj->frame_flags = RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME;
  }
  // A list node is memory too: without one the object could never be cleaned up.
  if (!rv_insert(as_rvhdr(obj), &master_clean_up_list)) {
    // A frame supplied by the caller must survive a failed creation, so only one made above is
    // destroyed.
    if (obj->frame_flags & RVOBJ_OWNS_FRAME) RwFrameDestroy(frame);
    obj->hdr.instance = 0;
    _hvMemFree(obj);
    return nullptr;
  }
  obj->id = id;
  obj->frame = frame;
  obj->matrix = frame_matrix(frame);
  // Only the position is read from the frame. The angles stay zero from the memset, so a rotation
  // already in the frame is not carried into ang.
  obj->pos = obj->matrix->pos;
  obj->motion = RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
  return obj;
}

// On success the clump belongs to the object and dies with it; on null it still belongs to the
// caller. When the clump has a frame the object shares it and does not own it.
rvobj* get_rvobj(s32 id, RpClump* clump) {
  rvobj* obj = get_rvobj_frame(id, RpClumpGetFrame(clump));
  if (obj) {
    obj->clump_count = 1;
    obj->clump[0] = clump;
  }
  return obj;
}

// ---- Accessors --------------------------------------------------------------------------

void obj_get_pos(const rvobj* obj, RVVECTOR* out) { *out = obj->pos; }
// The matrix is untouched here, so rvobj_get_matrix_pos can differ from obj_get_pos until the next
// update.
void obj_set_pos(rvobj* obj, const RVVECTOR* pos) {
  obj->pos = *pos;
  obj->motion |= RVOBJ_POS_SET;
}
void obj_get_pos_vel(const rvobj* obj, RVVECTOR* out) { *out = obj->pos_vel; }
void obj_set_pos_vel(rvobj* obj, const RVVECTOR* vel) {
  obj->pos_vel = *vel;
  obj->motion |= RVOBJ_POS_VEL;
}
void obj_get_ang(const rvobj* obj, RVVECTOR* out) { *out = obj->ang; }
void obj_set_ang(rvobj* obj, const RVVECTOR* ang) { obj->ang = *ang; }
void obj_get_ang_vel(const rvobj* obj, RVVECTOR* out) { *out = obj->ang_vel; }
void obj_set_ang_vel(rvobj* obj, const RVVECTOR* vel) {
  obj->ang_vel = *vel;
  obj->motion |= RVOBJ_ANG_VEL;
}
void obj_get_scale(const rvobj* obj, RVVECTOR* out) {
  // A null object leaves out unwritten, so the caller must not rely on its contents then.
  if (obj) *out = obj->scale;
}
void obj_set_scale(rvobj* obj, const RVVECTOR* scale) {
  if (!obj) return;
  obj->scale = *scale;
  obj->motion |= RVOBJ_SCALE;
}
void obj_set_gravity(rvobj* obj, f32 gravity) {
  if (!obj) return;
  obj->gravity = gravity;
  obj->motion |= RVOBJ_GRAVITY;
}
void obj_turn_gravity_off(rvobj* obj) {
  // The stored gravity value and any velocity already gained stay. The cast trims the promoted
  // int: ~0x01 becomes the byte 0xFE, which keeps the other seven flags.
  if (obj) obj->motion &= u8(~RVOBJ_GRAVITY);
}
void obj_set_light_flag(rvobj* obj, u32 flags) { obj->light_flags = flags; }
void obj_set_flipped_bones(rvobj* obj, const flip_bone_table* table) { obj->flip_bones = table; }

void rvh_set_flipped_bones(const flip_bone_table* table) {
  if (rvobj* obj = SERVICE(rvobj_services, plyr_obj)) obj_set_flipped_bones(obj, table);
}

// The pointer is kept, not the rows, so the table must stay alive as long as the object may use
// it.
void obj_set_ground_colls(rvobj* obj, const ground_coll_row* table) { obj->ground_colls = table; }
void obj_set_ground_colls_y(rvobj* obj, f32 y) { obj->ground_y = y; }
void hide_obj(rvobj* obj) { obj->frame_flags |= RVOBJ_HIDDEN; }
void unhide_obj(rvobj* obj) { obj->frame_flags &= u8(~RVOBJ_HIDDEN); }

RVMATRIX* rvobj_get_matrix(const rvobj* obj) { return obj->matrix; }
void rvobj_get_matrix_pos(const rvobj* obj, RVVECTOR* out) { *out = obj->matrix->pos; }
void rvobj_get_matrix_right(const rvobj* obj, RVVECTOR* out) { *out = obj->matrix->right; }
void rvobj_get_matrix_at(const rvobj* obj, RVVECTOR* out) { *out = obj->matrix->at; }

RpAtomic* obj_get_1st_atomic_callback(RpAtomic* atomic, void* data) {
  *static_cast<RpAtomic**>(data) = atomic;
  // Returning null ends the clump walk, so a later atomic cannot overwrite the first.
  return nullptr;
}

RpAtomic* obj_get_1st_atomic(const rvobj* obj) {
  RpAtomic* first = nullptr;
  if (RpClump* clump = obj->clump[0])
    RpClumpForAllAtomics(clump, obj_get_1st_atomic_callback, &first);
  return first;
}

// ---- Destruction ------------------------------------------------------------------------

void destroy_clump(RpClump* clump) {
  // The clump leaves the world while it is still whole, before its materials are altered.
  SERVICE(rvobj_services, pull_clump_from_world)(clump);
  // Destroying a material releases the texture it points to. Clearing the pointers first keeps
  // art-section textures from losing a reference the object never took.
  RpClumpForAllAtomics(
      clump, [](RpAtomic* a, void*) { return atomic_null_texture_pointers(a); }, nullptr);
  RpClumpDestroy(clump);
}

void vdestroy_rvobj(rvhdr* h) {
  rvobj* obj = as_rvobj(h);
  // The stamp goes first, so the record no longer counts as live while its lists are being
  // destroyed.
  obj->hdr.instance = 0;
  // A shared frame is left alone here, since it belongs to a clump or to the caller.
  if (obj->frame_flags & RVOBJ_OWNS_FRAME) RwFrameDestroy(obj->frame);
  destroy_list(&obj->further_list);
  destroy_list(&obj->sobjs);
  destroy_list(&obj->attachments);
  destroy_list(&obj->held_items);
  destroy_list(&obj->cloth_force_bones);
  destroy_list(&obj->cloth_colliders);
  // The second test keeps the loop inside the two-entry array whatever clump_count holds.
  for (s32 i = 0; i < obj->clump_count && i < 2; ++i) {
    if (RpClump* clump = obj->clump[i]) destroy_clump(clump);
    obj->clump[i] = nullptr;
  }
  if (obj->bones) rvobj_destroy_bones(obj);
  free_mem(obj->cloth_bones);
  free_mem(obj->limb_slots);
  obj->further_words[0] = 0;
  _hvMemFree(obj);
}

void destroy_rvobj(rvobj* obj) {
  if (obj) vdestroy_rvobj(as_rvhdr(obj));
}

namespace {

void _destroy_rvobj_oid_mask(rvhdr* h) {
  // With the mask at -1 every bit counts: killing 0x1005 leaves 0x1006 alone, while a mask of ~0xF
  // would take both if oid_to_kill were 0x1000. The record is freed during the walk, so
  // apply_to_rvlist must not need it after the call.
  if ((as_rvobj(h)->id & oid_to_kill_mask) == oid_to_kill) destroy_rvobj(as_rvobj(h));
}

}  // namespace

// An object on neither of these two lists is not found, even though it is still on
// master_clean_up_list.
void destroy_rvobjs_oid(s32 id) {
  oid_to_kill = id;
  oid_to_kill_mask = -1;
  apply_to_rvlist(_destroy_rvobj_oid_mask, &fgnd_rvobj_list);
  apply_to_rvlist(_destroy_rvobj_oid_mask, &particle_rvobj_list);
}

// ---- Texture pointers -------------------------------------------------------------------

namespace {

// The material's effect slot of the kind, or null.
RpMatFXEffectSlot* effect_slot(const RpMaterial* material, s32 kind) {
  // A material that never had an effect has no data block, which callers see as a missing slot.
  RpMatFXMaterialData* data = RpMatFXMaterialGetData(material);
  if (!data) return nullptr;
  for (RpMatFXEffectSlot& slot : data->slot)
    if (slot.kind == kind) return &slot;
  return nullptr;
}

// The texture field that `which` names beyond the base texture, by the material's effect.
RwTexture** effect_texture_field(const RpMaterial* material) {
  // Both dual effects keep their texture in the same kind of slot. Any other effect has no field
  // here, so reads give null and writes do nothing.
  switch (RpMatFXMaterialGetEffects(material)) {
    case rpMATFXEFFECTBUMPMAP:
      if (RpMatFXEffectSlot* s = effect_slot(material, rpMATFXSLOTBUMP))
        return &s->data.bump.bumpedTexture;
      return nullptr;
    case rpMATFXEFFECTDUAL:
    case rpMATFXEFFECTDUALUVTRANSFORM:
      if (RpMatFXEffectSlot* s = effect_slot(material, rpMATFXSLOTDUAL))
        return &s->data.dual.texture;
      return nullptr;
    default: return nullptr;
  }
}

}  // namespace

// Every non-zero value gives the same answer: 1 and 2 both read the one effect texture.
RwTexture* material_get_texture_pointer(const RpMaterial* material, s32 which) {
  if (which == 0) return material->texture;
  RwTexture** field = effect_texture_field(material);
  return field ? *field : nullptr;
}

void material_set_texture_pointer(RpMaterial* material, RwTexture* texture, s32 which) {
  if (which == 0) {
    material->texture = texture;
  } else if (RwTexture** field = effect_texture_field(material)) {
    *field = texture;
  }
}

// Works on the fields directly because the kit's setters would adjust reference counts. Returning
// the material keeps the geometry's walk going.
RpMaterial* material_null_texture_pointer(RpMaterial* material) {
  material->texture = nullptr;
  switch (RpMatFXMaterialGetEffects(material)) {
    case rpMATFXEFFECTBUMPMAP:
      // Both bump textures hold a reference in the kit, so both are cleared: a bump map never
      // takes a section's texture with it.
      if (RpMatFXEffectSlot* s = effect_slot(material, rpMATFXSLOTBUMP)) {
        s->data.bump.texture = nullptr;
        s->data.bump.bumpedTexture = nullptr;
        s->data.bump.invBumpWidth = 0.0f;
      }
      break;
    case rpMATFXEFFECTDUAL:
    case rpMATFXEFFECTDUALUVTRANSFORM:
      if (RpMatFXEffectSlot* s = effect_slot(material, rpMATFXSLOTDUAL))
        s->data.dual.texture = nullptr;
      break;
    default: break;
  }
  return material;
}

RpAtomic* atomic_null_texture_pointers(RpAtomic* atomic) {
  // An atomic without geometry has no materials to clear and is returned as it is, so the clump
  // walk continues.
  if (RpGeometry* g = RpAtomicGetGeometry(atomic))
    RpGeometryForAllMaterials(
        g, [](RpMaterial* m, void*) { return material_null_texture_pointer(m); }, nullptr);
  return atomic;
}

void rvobj_install() {
  rv_services.start_obj_proc = start_obj_proc;
  rv_services.start_bone_hierarchy_proc = start_bone_hierarchy_proc;
  twod_services.clump_object = [](RpClump* clump) -> rvhdr* {
    const RvobjData* d = RpClumpGetRvobjData(clump);
    return d ? as_rvhdr(d->object.get()) : nullptr;
  };
  // This hands out the address of a list inside the object, so it is valid only while the object
  // lives.
  twod_services.object_resources = [](rvhdr* obj) { return &as_rvobj(obj)->attachments; };
  twod_services.sobj_atomic = [](rvhdr* sobj) { return as_rvsobj(sobj)->atomic.get(); };
  twod_services.obj_create_sobjs_by_id = [](rvhdr* obj, s32 id) {
    // An id of 0 is not a plain match: it makes sub-objects for every atomic with a non-zero id.
    return as_rvhdr(obj_create_sobjs_by_id(as_rvobj(obj), u32(id)));
  };
  twod_services.material_id_word = [](const RpMaterial* m) {
    const RvmaterialData* d = RpMaterialGetRvmaterialData(m);
    // Zero stands for a material without plug-in data, so callers cannot tell it from one whose id
    // word is 0.
    return d ? d->id : 0u;
  };
}
