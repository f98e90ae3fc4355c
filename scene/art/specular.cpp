// specular.cpp -- the specular set-up of freshly read models (from their Rvmaterial data, with a
// Phong texture and a light per specular material), and the reflection-texture swaps of the
// fighters' special looks.

#include <initializer_list>

#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"

namespace {

// Specular values from which the second and the third Phong texture are used: the midpoints
// between neighbouring Phong coefficients.
constexpr f32 PHONG_THRESHOLDS[PHONG_TEXTURE_COUNT - 1] = {17.5f, 32.5f};
// Floor for red, green and blue in specskin_material_setup; alpha is not raised.
constexpr u8 SPECULAR_MIN_COLOUR = 64;

// Bits of the Rvmaterial id word that become specular flags.
constexpr u32 RVMATERIAL_NO_INNER_PASS = 0x80000000u;
constexpr u32 RVMATERIAL_DRAW_LAST = 0x40000000u;
constexpr u32 RVMATERIAL_RESET_SWAPS = 0x20000000u;
constexpr u32 RVMATERIAL_DOUBLE_SIDED = 0x08000000u;

// Takes the maker as a function so that a default light is created only when none was found.
RpLight* light_or_default(RpLight* light, RpLight* (*make_default)()) {
  return light ? light : make_default();
}

// Caps from above only; negative values pass through.
f32 at_most_one(f32 v) { return v > 1.0f ? 1.0f : v; }

// Copies each material's Rvmaterial values into its specular record. Returns the atomic even when
// it has no geometry, because a null return would end the walk over the clump.
RpAtomic* condition_atomic(RpAtomic* atomic, void*) {
  RpGeometry* g = RpAtomicGetGeometry(atomic);
  if (!g) return atomic;
  const bool skinned = RpSkinGeometryGetSkin(g) != nullptr;
  for (s32 i = 0; i < RpGeometryGetNumMaterials(g); ++i) {
    RpMaterial* m = RpGeometryGetMaterial(g, i);
    const RvmaterialData* r = RpMaterialGetRvmaterialData(m);
    SpecularMaterialData* d = RpMaterialGetSpecularData(m);
    if (!r || !d) continue;
    d->value = r->first;
    d->color = {r->bytes[0], r->bytes[1], r->bytes[2], r->bytes[3]};
    d->zbias = r->zbias;
    // Only the hidden bit survives; the others are rebuilt from the id word, so a repeated run
    // leaves no stale flags.
    u8 flags = d->flags & SPECULAR_HIDDEN;
    if (r->id & RVMATERIAL_NO_INNER_PASS) flags |= SPECULAR_NO_INNER_PASS;
    if (r->id & RVMATERIAL_DOUBLE_SIDED) flags |= SPECULAR_DOUBLE_SIDED;
    if (r->id & RVMATERIAL_RESET_SWAPS) flags |= SPECULAR_RESET_SWAPS;
    if (r->id & RVMATERIAL_DRAW_LAST) flags |= SPECULAR_DRAW_LAST;
    d->flags = flags;
    if (d->value > 0.0f) {
      // Holds a single index, so with several specular materials the last one wins.
      RpGeometryGetSpecularData(g)->specularMaterial = i;
      // Skinned models are set up with the fighters' light when they get their pipeline.
      if (!skinned) specskin_material_setup(m, 1);
    }
  }
  return atomic;
}

RpMaterial* swap_material(RpMaterial* m, void* texture) {
  return swap_specular_texture_material_callback(m, static_cast<RwTexture*>(texture));
}
RpMaterial* restore_material(RpMaterial* m, void*) {
  return restore_specular_texture_material_callback(m);
}
// Unlike the swap, this caches no texture and saves no coefficients itself. Materials without a
// light were never set up and are left alone.
RpMaterial* force_material(RpMaterial* m, void* texture) {
  if (RpMaterialGetSpecularData(m)->light)
    material_set_reflection_texture(m, static_cast<RwTexture*>(texture));
  return m;
}

RpAtomic* for_all_materials(RpAtomic* atomic, RpMaterialCallBack cb, void* data) {
  if (RpGeometry* g = RpAtomicGetGeometry(atomic)) RpGeometryForAllMaterials(g, cb, data);
  return atomic;
}

}  // namespace

void specular_condition_clump(RpClump* clump) {
  RpClumpForAllAtomics(clump, condition_atomic, nullptr);
}

// Background 0 selects the fighters' light and adds the UV transform effect; any other value
// selects the background light. Returns null when no light can be had, before the specular record
// is touched.
RpMaterial* specskin_material_setup(RpMaterial* m, s32 background) {
  RpLight* light;
  if (background == 0) {
    RpMatFXMaterialSetEffects(m, rpMATFXEFFECTUVTRANSFORM);
    light = light_or_default(SERVICE(art_services, get_specular_light)(),
                             SERVICE(art_services, create_default_specular_light));
  } else {
    light = light_or_default(SERVICE(art_services, get_bgnd_specular_light)(),
                             SERVICE(art_services, create_default_bgnd_specular_light));
  }
  if (!light) return nullptr;
  SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  s32 index = 0;
  // A value of 20 passes 17.5 but not 32.5 and gets index 1; 32.5 itself gets index 2. Zero keeps
  // index 0 and turns the specular term off.
  if (d->value == 0.0f) {
    m->surfaceProps.specular = 0.0f;
  } else {
    while (index < PHONG_TEXTURE_COUNT - 1 && d->value >= PHONG_THRESHOLDS[index]) ++index;
  }
  m->surfaceProps.specular = at_most_one(m->surfaceProps.specular);
  m->surfaceProps.ambient = at_most_one(m->surfaceProps.ambient);
  m->surfaceProps.diffuse = at_most_one(m->surfaceProps.diffuse);
  // The light also marks the material as set up: swap, restore and force all skip materials
  // without one.
  d->light = light;
  d->cameraFrame = SERVICE(art_services, game_camera_frame)();
  d->reflection = PhongTextures[index];
  for (u8* c : {&d->color.red, &d->color.green, &d->color.blue})
    if (*c < SPECULAR_MIN_COLOUR) *c = SPECULAR_MIN_COLOUR;
  // The material draws with its atomic's pipeline.
  m->pipeline = nullptr;
  return m;
}

// Pair each swap with a restore before the next one: a second swap would save the specular 1.0 set
// here over the original coefficient.
RpMaterial* swap_specular_texture_material_callback(RpMaterial* m, RwTexture* texture) {
  SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  if (!d->light) return m;
  // Has to come before the new texture is set, or the cache would hold the replacement.
  material_cache_reflection_texture(m);
  material_set_reflection_texture(m, texture);
  // Saved as ambient, specular, diffuse, the member order that the restore's brace initializer
  // relies on.
  d->savedCoefficients[0] = m->surfaceProps.ambient;
  d->savedCoefficients[1] = m->surfaceProps.specular;
  d->savedCoefficients[2] = m->surfaceProps.diffuse;
  m->surfaceProps.specular = 1.0f;
  return m;
}

RpMaterial* restore_specular_texture_material_callback(RpMaterial* m) {
  SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  // Without a cached reflection there was no swap to undo, and the saved coefficients must not be
  // written back.
  if (!d->light || !d->cachedReflection) return m;
  material_restore_reflection_texture(m);
  m->surfaceProps = {d->savedCoefficients[0], d->savedCoefficients[1], d->savedCoefficients[2]};
  return m;
}

// The texture travels through the callback's data pointer and is cast back in swap_material.
RpAtomic* swap_specular_texture_atomic_callback(RpAtomic* atomic, void* texture) {
  return for_all_materials(atomic, swap_material, texture);
}
RpAtomic* restore_specular_texture_atomic_callback(RpAtomic* atomic, void*) {
  return for_all_materials(atomic, restore_material, nullptr);
}
RpAtomic* force_specular_texture_atomic_callback(RpAtomic* atomic, void* texture) {
  return for_all_materials(atomic, force_material, texture);
}
