// rv_obj_local.h -- helpers shared by the object, sub-object, update and bone files.
#pragma once

#include "scene/obj/rv_obj.h"

#include "kernel/proc/rv_services.h"

// The object code works on the game's matrix record only.
inline RVMATRIX* frame_matrix(RwFrame* frame) { return rv_matrix(RwFrameGetMatrix(frame)); }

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
