// rv_plugins.h -- the engine's own data on renderer objects: the owning game object of a clump
// (Rvobj), the id word and sub-object of an atomic (Rvsobj), the id word and parameters of a
// material (Rvmaterial), geometry colour sets (ColorSet), and the specular data of materials and
// geometry with the three Phong textures and the specular matrix.
#pragma once

#include "renderkit/rpworld.h"

struct rvobj;
struct rvsobj;

// ---- Plug-in ids --------------------------------------------------------------------------------
// Each engine plug-in registers an engine-level part and an object-level part under one id; the
// object-level id is also the type of its chunk in the owner's extension.
enum : u32 {
  rwID_RVOBJPLUGIN = 0x895301,       // clumps
  rwID_RVSOBJPLUGIN = 0x895302,      // atomics
  rwID_RVMATERIALPLUGIN = 0x895303,  // materials
  rwID_COLORSETPLUGIN = 0xba,        // engine level
  rwID_COLORSETGEOMETRY = 0x1ba,     // geometry
  rwID_SPECULARPLUGIN = 0xff,        // engine level
  rwID_SPECULARDATA = 0x1ff,         // geometry and material, with the material's chunk
};

// Plug-in data of an object at a registered offset; null while the plug-in is not attached.
template <class T>
inline T* rv_plugin_data(const void* object, s32 offset) {
  return offset < 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(object) + offset);
}

// ---- Rvobj (clumps) -----------------------------------------------------------------------------
struct RvobjData {
  addr32<rvobj> object;  // the game object that owns the clump; set by the model loaders
};
static_assert(sizeof(RvobjData) == 4);

// Registers Rvobj: engine part 4 bytes, clump part 4 bytes, stream functions. 1, or 0 when a
// registration fails.
RwBool RpClumpRvobjPluginAttach();
extern s32 RvobjGlobalOffset, RvobjLocalOffset;
inline RvobjData* RpClumpGetRvobjData(const RpClump* clump) {
  return rv_plugin_data<RvobjData>(clump, RvobjLocalOffset);
}
// The chunk carries nothing: reading skips its body, writing writes nothing, its size is 0.
RwStream* RvobjDataReadStream(RwStream* stream, s32 length, void* clump, s32 offset, s32 size);
RwStream* RvobjDataWriteStream(RwStream* stream, s32 length, const void* clump, s32 offset,
                               s32 size);
s32 RvobjDataGetStreamSize(const void* clump, s32 offset, s32 size);

// ---- Rvsobj (atomics) ---------------------------------------------------------------------------
// Bits of the id word.
constexpr u32 RVSOBJ_TRANSLUCENT = 0x80000000u;
constexpr u32 RVSOBJ_DOUBLE_SIDED = 0x20000000u;
constexpr u32 RVSOBJ_ID_MASK = 0xfff;  // the sub-object id

struct RvsobjData {
  u32 id;               // RVSOBJ_* bits and the sub-object id
  f32 value;            // carried with the model
  addr32<rvsobj> sobj;  // back-link to the atomic's sub-object; neither streamed nor copied
  u32 pipeline;         // read by the pipeline set-up
};
static_assert(sizeof(RvsobjData) == 16 && offsetof(RvsobjData, sobj) == 8);

// Registers Rvsobj: engine part 4 bytes, atomic part 16 bytes (all zero at creation), streams.
RwBool RpAtomicRvsobjPluginAttach();
extern s32 RvsobjGlobalOffset, RvsobjLocalOffset;
inline RvsobjData* RpAtomicGetRvsobjData(const RpAtomic* atomic) {
  return rv_plugin_data<RvsobjData>(atomic, RvsobjLocalOffset);
}
// Chunk: u32 version word (version in the low 16 bits, written as 3); id word; from version 2
// the value; from version 3 the pipeline word. A longer body's tail is skipped.
RwStream* RvsobjDataReadStream(RwStream* stream, s32 length, void* atomic, s32 offset, s32 size);
RwStream* RvsobjDataWriteStream(RwStream* stream, s32 length, const void* atomic, s32 offset,
                                s32 size);
s32 RvsobjDataGetStreamSize(const void* atomic, s32 offset, s32 size);  // 16

// ---- Rvmaterial (materials) ---------------------------------------------------------------------
constexpr u32 RVMATERIAL_ID_MASK = 0xfff;  // the material id
// A bit of the id word: the material scrolls its texture coordinates at the speeds of its floats
// (first u and v, second u and v, per tick).
constexpr u32 RVMATERIAL_UV_SCROLL = 0x10000000u;
// Bits of the streamed version word.
constexpr u32 RVMATERIAL_HAS_FLOATS = 0x80000000u;   // the four floats follow
constexpr u32 RVMATERIAL_HAS_ID_LIST = 0x40000000u;  // an id list follows
constexpr u32 RVMATERIAL_LIST_FLAG = 0x20000000u;    // the id list's flag
constexpr u32 RVMATERIAL_VERSION = 5;

// An id list: one block of 12 + 4n bytes.
struct RvmaterialIdList {
  u32 flag;
  u32 count;
  addr32<u32> entries;  // the block's 13th byte
};
static_assert(sizeof(RvmaterialIdList) == 12);

struct RvmaterialData {
  u32 id;                           // low 12 bits the material id
  f32 first;                        // carried with the model (the specular value)
  u8 bytes[4];                      // carried with the model (the specular colour); 255 each
  f32 second;                       // carried with the model; 5
  f32 zbias;                        // depth bias, set by material_set_zbias
  addr32<f32> floats;               // optional block of four floats (the scroll speeds)
  addr32<RvmaterialIdList> idList;  // optional id list
  u32 last;                         // carried with the model
  u32 reserved;                     // the registered size is 36 bytes; nothing uses this word
};
static_assert(sizeof(RvmaterialData) == 36 && offsetof(RvmaterialData, zbias) == 16 &&
              offsetof(RvmaterialData, idList) == 24);

// Registers Rvmaterial: engine part 4 bytes, material part 36 bytes, streams. The destructor
// frees the two optional blocks; the copier copies the scalars and duplicates the id list.
RwBool RpMaterialRvmaterialPluginAttach();
extern s32 RvmaterialGlobalOffset, RvmaterialLocalOffset;
inline RvmaterialData* RpMaterialGetRvmaterialData(const RpMaterial* material) {
  return rv_plugin_data<RvmaterialData>(material, RvmaterialLocalOffset);
}
// Chunk: version word (RVMATERIAL_* bits, version in the low 16 bits, written as 5); id word;
// first float; from version 2 with the list bit the list's count and entries; from 3 the four
// bytes (first byte in the top byte); from 4 the second float and the depth bias, and with the
// floats bit the four floats; from 5 the last word. A longer body's tail is skipped; a body
// shorter than its version asks for, or an allocation that fails, fails the read.
RwStream* RvmaterialDataReadStream(RwStream* stream, s32 length, void* material, s32 offset,
                                   s32 size);
RwStream* RvmaterialDataWriteStream(RwStream* stream, s32 length, const void* material, s32 offset,
                                    s32 size);
// 28, plus 4 + 4n with an id list, plus 16 with the four floats.
s32 RvmaterialDataGetStreamSize(const void* material, s32 offset, s32 size);

// ---- ColorSet (geometry) ------------------------------------------------------------------------
struct ColorSetMesh {
  u32 count;
  addr32<void> arrays[4];
};
static_assert(sizeof(ColorSetMesh) == 20);
struct ColorSetData {
  u32 numSets;
  addr32<addr32<void>> sets;    // numSets arrays
  addr32<ColorSetMesh> meshes;  // one record per mesh of the geometry
};
static_assert(sizeof(ColorSetData) == 12);

// Registers ColorSet: an engine part of 0 bytes that counts open engines (ColorSetInstances) and a
// geometry part of 12 bytes, empty at creation, never streamed or copied; its destructor frees
// whatever arrays it finds.
RwBool RpColorSetPluginAttach();
extern s32 ColorSetGlobalOffset, ColorSetLocalOffset, ColorSetInstances;
inline ColorSetData* RpGeometryGetColorSetData(const RpGeometry* geometry) {
  return rv_plugin_data<ColorSetData>(geometry, ColorSetLocalOffset);
}

// ---- Specular data (materials and geometry) -----------------------------------------------------
// Flags of a material's specular data.
enum : u8 {
  SPECULAR_HIDDEN = 0x80,
  SPECULAR_NO_INNER_PASS = 0x40,
  SPECULAR_DOUBLE_SIDED = 0x20,
  SPECULAR_RESET_SWAPS = 0x10,
  SPECULAR_DRAW_LAST = 0x08,
};

struct SpecularMaterialData {
  addr32<RpLight> light;               // makes the highlight; none: no highlight matrix
  addr32<RwFrame> cameraFrame;         // the game camera's frame at set-up
  addr32<RwTexture> reflection;        // the texture the highlight is read from
  addr32<RwTexture> cachedReflection;  // parked by material_cache_reflection_texture
  f32 savedCoefficients[3];            // ambient, specular, diffuse, saved by a texture swap
  u32 forcedClipping;                  // set by specskin_force_clipping_clump
  f32 value;                           // the highlight's sharpness; 0 means no highlight
  RwRGBA color;                        // the highlight's colour
  f32 zbias;                           // depth offset in camera units
  u8 flags;                            // SPECULAR_*
  u8 pad[3];
};
static_assert(sizeof(SpecularMaterialData) == 48 && offsetof(SpecularMaterialData, value) == 32 &&
              offsetof(SpecularMaterialData, flags) == 44);

struct SpecularGeometryData {
  addr32<void> reserved;  // released with RwFree when set
  s32 specularMaterial;   // -1, or the index of the last material whose specular value is above 0
};
static_assert(sizeof(SpecularGeometryData) == 8);

// Registers, in this order: the engine part (SpecularOpen, SpecularClose), the geometry part (8
// bytes), the material part (48 bytes) and the material's stream chunk. 1, or 0 when any
// registration fails.
RwBool RpSpecularPluginAttach();
extern s32 SpecularGeometryOffset, SpecularMaterialOffset, SpecularInstances;
inline SpecularMaterialData* RpMaterialGetSpecularData(const RpMaterial* material) {
  return rv_plugin_data<SpecularMaterialData>(material, SpecularMaterialOffset);
}
inline SpecularGeometryData* RpGeometryGetSpecularData(const RpGeometry* geometry) {
  return rv_plugin_data<SpecularGeometryData>(geometry, SpecularGeometryOffset);
}

// Engine open and close: the first open makes the Phong textures, the last close destroys them.
// The open succeeds even when the textures cannot be made.
void* SpecularOpen(void* instance, s32 offset, s32 size);
void* SpecularClose(void* instance, s32 offset, s32 size);

// Material chunk: i32 has-reflection flag (0 or 1), then, when set, a texture chunk (found by name
// in the current dictionary; a missing or unreadable one fails the read). Size 4, or 4 + the
// texture chunk.
RwStream* SpecularMaterialStreamRead(RwStream* stream, s32 length, void* material, s32 offset,
                                     s32 size);
RwStream* SpecularMaterialStreamWrite(RwStream* stream, s32 length, const void* material,
                                      s32 offset, s32 size);
s32 SpecularMaterialStreamGetSize(const void* material, s32 offset, s32 size);

// ---- Phong textures -----------------------------------------------------------------------------
constexpr s32 PHONG_TEXTURE_COUNT = 3;
constexpr s32 PHONG_TEXTURE_SIZE = 128;
extern const f32 PhongCoefficients[PHONG_TEXTURE_COUNT];  // 10, 25, 40
// The textures (128 x 128, depth 32, format 888, linear, wrapping); null while not made.
extern RwTexture* PhongTextures[PHONG_TEXTURE_COUNT];
// Makes the image and the three textures and draws each; 0 when one cannot be made (what was
// made stays, and specskin_close_images destroys it).
RwBool specskin_open_images();
void specskin_close_images();
// Fills the image for exponent coefficient c and copies it into PhongTextures[index]'s raster.
RwBool CreatePhongImage(s32 index, f32 c);
// The grey level of texel (x, y) of the Phong image for coefficient c: 1 outside the unit disc,
// 255 at its centre.
u8 phong_texel(s32 x, s32 y, f32 c);

// ---- The specular matrix ------------------------------------------------------------------------
// The half-vector frame of the last material computed: at = the normalised sum of the light's and
// the camera's at axes (the camera's reflected on the light's when they face apart), right =
// normalised (0, 1, 0) x at, up = at x right.
extern RwMatrix SpecularMatrix;
// Recomputes SpecularMatrix from the material's light and camera frame; nothing without a light
// or a light frame.
void SpecularMaterialCalcMatrix(const RpMaterial* material);

// Stores value in the forced-clipping word of every material of every atomic of the clump.
void specskin_force_clipping_clump(RpClump* clump, u32 value);
