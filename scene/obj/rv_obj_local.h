// rv_obj_local.h -- helpers shared by the object, sub-object, update and bone files.
#pragma once

#include "scene/obj/rv_obj.h"

#include "kernel/proc/rv_services.h"

// The renderer kit's matrix and the game's matrix record have one layout; the object code works
// on the game's record only.
static_assert(sizeof(RwMatrix) == sizeof(RVMATRIX) &&
              offsetof(RwMatrix, pos) == offsetof(RVMATRIX, pos));
inline RVMATRIX* rv_matrix(RwMatrix* m) { return reinterpret_cast<RVMATRIX*>(m); }
inline RVMATRIX* frame_matrix(RwFrame* frame) { return rv_matrix(RwFrameGetMatrix(frame)); }

inline f32 current_game_speed() { return rv_services.game_speed ? *rv_services.game_speed : 1.0f; }
inline s32 current_exec_tick() {
  return rvobj_services.exec_tick_ctr ? *rvobj_services.exec_tick_ctr : 0;
}

// A limb number that indexes a limb block.
inline bool valid_limb(s32 limb) { return limb >= 0 && limb < RVOBJ_MAX_LIMB_SLOTS; }

// The engine's plug-in data of an atomic, a material (and its specular data), or null while
// the plug-in is not attached.
inline RvsobjData* atomic_rvsobj_data(const RpAtomic* atomic) {
  return RvsobjLocalOffset < 0 ? nullptr : RpAtomicGetRvsobjData(atomic);
}
inline RvmaterialData* material_rvmaterial_data(const RpMaterial* material) {
  return RvmaterialLocalOffset < 0 ? nullptr : RpMaterialGetRvmaterialData(material);
}
inline SpecularMaterialData* material_specular_data(const RpMaterial* material) {
  return SpecularMaterialOffset < 0 ? nullptr : RpMaterialGetSpecularData(material);
}

// The limb block of the object's first sub-object, or null.
limbset* obj_limbset(rvobj* obj);
