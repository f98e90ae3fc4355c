// art.h -- art and animation sections processed in place: the section readers the slot code
// calls, art ids and the lookups of models, textures, animated textures and data blocks; the
// model loaders; the in-place readers of clumps, geometry, skins and native textures, whose
// arrays stay in the section's memory; and the specular set-up of freshly read models.
#pragma once

#include "kernel/file/section_slot_file.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "renderkit/rpworld.h"

struct rvobj;
struct ani_texture_control;

// ---- Services of neighbouring modules -----------------------------------------------------------
// What the art loader calls in modules built on top of it. X(entry, type, provider, if null, what
// it is): see kernel/proc/services.h.
// clang-format off
#define ART_SERVICES(X)                                                                            \
  X(add_clump_to_world, s32(RpClump* clump), scene_display, DEFAULT(0),                            \
    "adds a loaded model's clump to the scene's world; 1 when the renderer accepted it (0: the "   \
    "model stays out of the world)")                                                               \
  X(setup_pipeline, void(RpClump* clump, rvobj* object), scene_pipes, SKIP,                        \
    "gives each atomic of a loaded model its pipeline and vertex format (skipped: the atomics "    \
    "keep the renderer's default pipelines)")                                                      \
  X(get_specular_light, RpLight*(), scene_light, DEFAULT(nullptr),                                 \
    "the first live directional light of the fighters' specular light list")                       \
  X(create_default_specular_light, RpLight*(), scene_light, DEFAULT(nullptr),                      \
    "the default one, made when there is none")                                                    \
  X(get_bgnd_specular_light, RpLight*(), scene_light, DEFAULT(nullptr),                            \
    "the same of the background's list")                                                           \
  X(create_default_bgnd_specular_light, RpLight*(), scene_light, DEFAULT(nullptr),                 \
    "and its default")                                                                             \
  X(game_camera_frame, RwFrame*(), scene_display, DEFAULT(nullptr), "the game camera's frame")
// clang-format on
SERVICE_TABLE(art_services, ART_SERVICES);

// Installs the art and animation section readers in the slot code and fills the 2D layer's art
// entries (its texture, wiff and block lookups).
void art_install();

// ---- Sections -----------------------------------------------------------------------------------
// The container, big-endian on the disc: header, table of 16-byte items, name pool, item data.
constexpr u32 ART_SEC_TAG = 0x53454320;  // 'SEC '
constexpr u32 ART_SEC_HEADER_SIZE = 28;
constexpr u32 ART_SEC_KIND_MASK = 0x3FFFFFFF;  // the top two bits of a kind are ignored
constexpr u32 ART_SEC_NAME_MAX = 255;          // characters of an item's name
enum : u32 {
  ART_SEC_TEXTURE = 2,          // a texture record, read into a texture at load
  ART_SEC_TEXTURE_ORDINAL = 3,  // the same, counted as a texture ordinal
  ART_SEC_RELOCATABLE = 9,      // u32 count, then count block offsets made into addresses
};

// An item of a processed section, in native order.
struct sec_item_rec {
  u32 kind;  // in the low 30 bits
  u32 data;  // art: offset from the section start, or for kinds 2 and 3 the RwTexture's
             // address (0 when unreadable); animation: the block's address, or 0
  u32 size;  // bytes of the data
  addr32<const char> name;  // art sections only (animation sections keep the offset)
};
static_assert(sizeof(sec_item_rec) == 16);

// Art id: (file id << 16) | item index. 0 also means "no such item".
typedef u32 artid;

// Processes a freshly read art section in place: checks every count and offset against the
// section's length first (a section that fails is reported with its file and item and left as
// read, unprocessed), then records the item table in the slot file, makes names pointers,
// relocates kind-9 blocks, reads the texture items into textures over the section's own pixels,
// sets the section's processed flag and releases the read request. A slot file processed before
// is only marked processed again; a processed flag set in the file is refused.
void process_art_section_data(sec_slot_file* file);
// Animation sections: every item's data becomes its address (0 stays null), each block is
// prepared by the animation module and stamped with its item index, and the slot file's output
// table gets the addresses in item order; items beyond the table's size are left out, with a
// message.
void process_anim_section_data(sec_slot_file* file);
// Destroys the textures processing made, whatever their reference counts.
void annihilate_art_section_data(sec_slot_file* file);

// ---- Lookups ------------------------------------------------------------------------------------
// Names compare exactly. "Last to first" searches the slot's files from the most recently queued
// one, so that a later section overrides an earlier one; only art sections are searched by name.
// An art id finds the file whose file id is its upper half. A lookup gives null for an item of
// the wrong sort (a texture where data is asked for, or the reverse).

u32 get_artid_of_named_item_in_slot(sec_slot_handle slot, const char* name);  // first to last
// Textures (first to last, by art id last to first), handed out with reference count 2; the named
// forms copy the name into the texture's name.
RwTexture* load_named_tga_from_slot(sec_slot_handle slot, const char* name);
RwTexture* load_tga(sec_slot_handle slot, artid id);
// The texture item right after the named one, when it bears the same name; slot -1: null.
RwTexture* load_named_alpha_texture_from_slot(sec_slot_handle slot, const char* name);
// Animated textures: a new control (frame rate 1) over the header's frame textures, or null.
ani_texture_control* load_named_wiff_from_slot(sec_slot_handle slot, const char* name);
ani_texture_control* get_wiff_atc_block(sec_slot_handle slot, artid id);
// Data blocks: a pointer into the section and, for binary blocks, the item's size.
void* load_named_binary_block(sec_slot_handle slot, const char* name, u32* size);
// In the slot's n-th file only (1-based); slot -1: null.
void* load_named_binary_block_from_file(sec_slot_handle slot, s32 n, const char* name, u32* size);
void* load_binary_block(sec_slot_handle slot, artid id, u32* size);
void* load_named_cdf_data_from_slot(sec_slot_handle slot, const char* name);
void* get_cdf_data(sec_slot_handle slot, artid id);
void* get_nav_data(sec_slot_handle slot, artid id);
void* load_named_bloodpath_data_from_slot(sec_slot_handle slot, const char* name);

// ---- Models -------------------------------------------------------------------------------------
// A model item read in place into a clump: its own textures (ordinals first to last) are the
// current dictionary while its materials are read; last = first - 1 reads with the dictionary
// that is current. Null when the item holds no readable clump.
RpClump* LoadDffFromSecInMemory(sec_slot_file* file, s32 item);
// New game objects around a model read from a slot (slot -1: null): the object is stored in the
// clump's Rvobj data, the specular data is set up, the pipelines installed and the clump added
// to the world; translucent: every atomic is marked translucent. Null when the model cannot be
// read or the object cannot be made (the clump is then destroyed).
rvobj* load_named_model_from_slot(sec_slot_handle slot, const char* name, s32 object_id,
                                  s32 translucent);  // last to first
rvobj* load_model_from_slot(sec_slot_handle slot, artid id, s32 object_id);
rvobj* load_model_from_slot_transl(sec_slot_handle slot, artid id, s32 object_id);
// The first file of each of the player's two art slots (0x3000a, 0x3000b for player 0;
// 0x4000a, 0x4000b otherwise), in that order.
rvobj* load_named_model_for_player(const char* name, s32 player, s32 object_id, s32 translucent);
// The arena's art slot 0x2001e, last to first.
rvobj* load_named_model_for_bgnd(const char* name, s32 object_id, s32 translucent);

// ---- In-place readers ---------------------------------------------------------------------------
// Each reads the chunk whose header the caller found, from a read-only memory stream over the
// loaded section; arrays point into the stream's memory. Any failure destroys what was made and
// gives null with the renderer's error set. Library versions 0x34000 to 0x36003 are read.
RpClump* inplaceClumpStreamRead(RwStream* stream);
// Finds the atomic chunk; with an empty geometry list its own geometry chunk is read by copying.
RpAtomic* inplaceClumpAtomicStreamRead(RwStream* stream, const rwFrameList* frames,
                                       const rpGeometryList* geometries);
// Finds the geometry list chunk and reads its geometries in place.
rpGeometryList* inplaceGeometryListStreamRead(RwStream* stream, rpGeometryList* list);
RpGeometry* inplaceGeometryStreamRead(RwStream* stream);
// The geometry record alone: 0 to 65535 vertices, no arrays; null otherwise.
RpGeometry* inplaceGeometryCreate(s32 numVerts, s32 numTriangles, u32 format);
// Adds n morph targets without arrays to a geometry that has none; the first one's index or -1.
s32 inplaceGeometryAddMorphTargets(RpGeometry* geometry, s32 n);
// The native display data (and, with format bit 0x100, the native skin, which is copied).
RpGeometry* inplaceGeometryNativeRead(RwStream* stream, RpGeometry* geometry);
RwStream* inplaceSkinGeometryNativeRead(RwStream* stream, RpGeometry* geometry);
// A native texture struct chunk: the raster's pixels and palette stay in the stream's memory.
// 1 and the texture, or 0.
s32 inplaceNativeTextureRead(RwStream* stream, RwTexture** texture);
// Bytes from position to the next multiple of 32 (0 when aligned).
inline u32 PadSize32(u32 position) { return (32 - (position & 31)) & 31; }

// ---- Specular set-up ----------------------------------------------------------------------------
// Fills the specular data of every material of a freshly read model from its Rvmaterial data;
// materials of unskinned geometry with a specular value above 0 get the background set-up.
void specular_condition_clump(RpClump* clump);
// Gives the material its light (the fighters' for background 0, else the background's), the
// camera frame and the Phong texture its specular value picks; null, nothing changed, without a
// light.
RpMaterial* specskin_material_setup(RpMaterial* material, s32 background);
// Special looks: park the reflection texture and show another (saving the three coefficients and
// making the specular one 1.0), and put it back; only materials that have a light change.
RpMaterial* swap_specular_texture_material_callback(RpMaterial* material, RwTexture* texture);
RpMaterial* restore_specular_texture_material_callback(RpMaterial* material);
// The same over every material of the atomic's geometry (atomic walkers; data: the texture).
RpAtomic* swap_specular_texture_atomic_callback(RpAtomic* atomic, void* texture);
RpAtomic* restore_specular_texture_atomic_callback(RpAtomic* atomic, void* unused);
// Sets the reflection texture of every material of the atomic that has a light, parking nothing.
RpAtomic* force_specular_texture_atomic_callback(RpAtomic* atomic, void* texture);
