// light.h -- the scene's lights: the twelve light lists switched per drawn object by its light
// flags, managed light wrappers bound to their carrier objects, light definitions turned into
// renderer lights with carriers and tracking processes, the light-definition blocks of the disc,
// and the grounding of objects on the floor.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "renderkit/rpworld.h"
#include "scene/obj/rv_obj.h"

// ---- Light lists
// --------------------------------------------------------------------------------- Light flags of
// objects: the lists whose lights light them.
enum : u32 {
  LIGHT_BGND = 0x0001,
  LIGHT_FGND = 0x0002,
  LIGHT_PLYR = 0x0004,
  LIGHT_SPECIAL = 0x0008,
  LIGHT_WEAPON_TRAIL = 0x0010,
  LIGHT_FREEZE = 0x0020,
  LIGHT_BGND_SPEC = 0x0100,
  LIGHT_BOARD_PIECE = 0x0200,
  LIGHT_SKINNED_OBJ = 0x0400,
  LIGHT_GORE2 = 0x0800,
  LIGHT_POINT = 0x1000,
  LIGHT_CLONE = 0x2000,
};

extern rvlist bgnd_light_list, fgnd_light_list, plyr_light_list, special_light_list,
    weapon_trail_light_list, freeze_light_list, clone_light_list, bgnd_spec_light_list,
    board_piece_light_list, skinned_obj_light_list, gore2_light_list, point_light_list;

// A row of the light-list table: the flag, the list, and whether the list's lights are on.
enum : s32 { LIGHT_ROW_OFF = 0, LIGHT_ROW_ON = 1, LIGHT_ROW_UNDECIDED = 2 };
struct light_rvlist_row {
  u32 flag;
  rvlist* list;
  s32 state;
};
constexpr s32 LIGHT_LIST_COUNT = 12;
// The twelve rows in switching order, then an end row {0, null, 0}.
extern light_rvlist_row light_rvlists[LIGHT_LIST_COUNT + 1];
// The flags last applied; -1 (matching no object) after a reset.
extern s32 last_obj_light_flags;

// Switches on the lights of exactly the lists in the object's light flags (none: 0) and off all
// others, touching only lists that change; nothing at all when the flags equal the last applied.
void obj_set_rw_lights(rvobj* obj);
// Every row undecided and the cache reset, so that the next object switches all twelve lists.
void force_rw_lights();
void delete_light_lists();
// Forgets the twelve lists (their nodes went with the wave memory); the object process's start.
void init_light_lists();
// The built-in hot_ambient_light into weapon_trail_light_list.
void init_weapon_trail_light_list();

// ---- Light wrappers ----------------------------------------------------------------------------
// A renderer light as a managed object; bound to a carrier object it dies with it, and destroying
// it destroys the carrier.
struct rvj_rplight {
  rvhdr hdr;  // vtbl_rvj_rplight
  addr32<RpLight> light;
  item owner;  // the carrier object, or none
};
static_assert(sizeof(rvj_rplight) == 20);
extern const rv_vtbl vtbl_rvj_rplight;

// A managed heap block that is freed when the wrapper dies.
struct rvj_mem {
  rvhdr hdr;  // vtbl_rvj_mem
  addr32<void> block;
};
extern const rv_vtbl vtbl_rvj_mem;

rvj_rplight* get_rvj_rplight(RpLight* light);  // without owner; null when out of memory
// Wraps the light, puts the wrapper (owning) on the object's attachments and makes the object its
// owner; out of memory: the light stays unbound.
void bind_rplight_to_obj(RpLight* light, rvobj* obj);
// The first live light wrapper on the object's attachments, or null.
rvj_rplight* find_rvj_rplight_in_obj(rvobj* obj);
// Takes the light out of World, destroys its frame and the light, and the owner while it lives.
void vdestroy_rvj_rplight(rvhdr* wrapper);
rvj_mem* get_rvj_mem(void* block);
void vdestroy_rvj_mem(rvhdr* wrapper);

// ---- Light definitions
// ---------------------------------------------------------------------------
enum : s32 {
  LIGHT_DEF_AMBIENT = 1,
  LIGHT_DEF_POINT = 2,
  LIGHT_DEF_DIRECTIONAL = 3,
  LIGHT_DEF_SPOT = 4,
  LIGHT_DEF_SOFT_SPOT = 5,
};

// A light definition: 32-bit fields whose length depends on the type (ambient 28 bytes,
// directional 40, point 44, spot and soft spot 60). Only read; loadable any number of times.
struct light_def {
  s32 type;                           // LIGHT_DEF_*; any other value makes no light
  codeaddr32<rvproc_entry> tracking;  // body of a process started with the light, or null
  u32 carrier_light_flags;            // the carrier object's light flags (not for ambient)
  RwRGBAReal color;
  union {
    struct {
      f32 angles[3];
    } directional;  // copied into the carrier's angles
    struct {
      f32 radius;
      RVVECTOR position;
    } point;  // position copied into the carrier
    struct {
      RVVECTOR position;
      RVVECTOR angles;
      f32 radius;
      f32 cone_angle;  // radians
    } spot;
  };
};
static_assert(sizeof(light_def) == 60 && offsetof(light_def, color) == 12);
// Bytes of a definition of the type; 0 for an unknown type.
u32 light_def_size(s32 type);

// Three definition pointers; null entries are skipped.
struct light_set {
  addr32<const light_def> defs[3];
};
static_assert(sizeof(light_set) == 12);

constexpr s32 PID_LIGHT_TRACK = 0x5009;
constexpr s32 PRIORITY_LIGHT_TRACK = 40;
// Carrier object ids.
enum : s32 {
  LIGHT_OBJ_POINT = 0x2001,
  LIGHT_OBJ_DIRECTIONAL = 0x2002,
  LIGHT_OBJ_FRAMELESS = 0x2003,
  LIGHT_OBJ_MAIN_PLYR = 0x2005,
  LIGHT_OBJ_PLYR = 0x2006,
  LIGHT_OBJ_BGND = 0x2007,
  LIGHT_OBJ_BGND_SPEC = 0x2008,
  LIGHT_OBJ_SPOT = 0x2009,
  LIGHT_OBJ_SOFT_SPOT = 0x200a,
};

// The data of a tracking process: the light and its carrier.
struct light_track_pdata {
  rvhdr hdr;
  addr32<RpLight> light;
  item carrier;
};
static_assert(sizeof(light_track_pdata) == 20);

// 1 once the first player directional light since the last load_lights took id 0x2005.
extern s32 main_plyr_light_created;
// The running tracking process's data and live carrier (null outside its turn).
extern light_track_pdata* light_pdata;
extern rvobj* light_obj;
extern const light_def default_specular_light_def;
extern const light_def default_bgnd_specular_light_def;
extern const light_def hot_ambient_light;

// Makes the definition's renderer light on the list, switched off. Point, directional, spot and
// soft spot lights get a carrier object whose frame places them (made here unless carrier is
// given), bound to the light; a tracking entry starts a tracking process. Returns the carrier (the
// given one, or the one made here), or null: for an ambient light without tracking, and on any
// failure, after destroying what was made.
rvobj* load_light(const light_def* def, rvlist* list, rvobj* carrier);
// main_plyr_light_created = 0, then each non-null entry in order.
void load_lights(const light_set* set, rvlist* list);
// The n-th (from 0) light wrapper of the list whose light is of the definition type, or null.
rvj_rplight* fetch_light(rvlist* list, s32 type, s32 n);
// Takes the list's lights out of World; lights, wrappers and carriers stay.
void clear_all_lights_in(rvlist* list);
// Re-dresses the list's lights from a new set: the ambient entry recolours the first ambient
// light, the k-th directional entry recolours and re-aims the k-th directional light; each goes
// back into World. Point and spot entries are ignored.
void load_back_in_lights(const light_set* set, rvlist* list);
// The renderer light of the first live directional light of plyr_light_list (resp.
// bgnd_spec_light_list), or null; the creators load the default definition and answer the getter.
RpLight* get_specular_light();
RpLight* get_bgnd_specular_light();
RpLight* create_default_specular_light();
RpLight* create_default_bgnd_specular_light();
// Loads the definition into the list when it has no live light, then gives the object its flags.
void obj_change_to_bgnd_obj_light_list(rvobj* obj, const light_def* def);
void obj_change_to_skinned_obj_light_list(rvobj* obj, const light_def* def);
// Loads the definition into skinned_obj_light_list whatever it holds, then the object's flags.
void obj_add_to_skinned_obj_light_list_with_ambient(rvobj* obj, const light_def* def);
// Changes the radius of the first or second point light carried by the object (below 0: 0.01);
// 1 when done (radius below 0.05, or no such light), else 0.
s32 adjust_point_light_associated_with_obj_radius(rvobj* obj, f32 change);
// Wake and sleep hooks of the tracking processes.
void pre_light(rvproc* process);
void post_light(rvproc* process);

// ---- Light-definition blocks of the disc
// --------------------------------------------------------- A block of light sets as art sections
// carry it, big-endian: 'LDEF', version 1, the set count N, N sets of three definition offsets from
// the block's start (0: none), then the definitions, each 4-byte aligned with its tracking word 0
// (code cannot come from data). Loading checks every offset, type and length against the block
// before it turns the block into native order in place (offsets become addresses); a block already
// loaded is recognised and left alone.
constexpr u32 LIGHT_BLOCK_MAGIC = 0x4C444546;   // 'LDEF' as read big-endian
constexpr u32 LIGHT_BLOCK_LOADED = 0x6C646566;  // the magic word once loaded (native)
constexpr u32 LIGHT_BLOCK_VERSION = 1;
struct light_block_header {
  u32 magic;
  u32 version;
  u32 set_count;  // the sets follow the header
};
static_assert(sizeof(light_block_header) == 12);
// The loaded block's sets and their count, or null (with a message naming the block) when the
// block is refused; a refused block is left as it was.
const light_set* light_block_load(void* block, u32 size, const char* label, u32* set_count);

// ---- Grounding -------------------------------------------------------------------------------
// Grounding on (RVOBJ_GROUNDED), then the hierarchy update and ground_me at once.
void obj_enable_grounding(rvobj* obj);
// Owning insert on ground_me_rvobj_list: the bone process grounds it every tick.
void insert_ground_me_rvobj(rvobj* obj);
// Keeps a grounded object with a ground table on its floor: the pinned bone first, then every
// row's point on its bone tested against the ground height; a point below lifts the object (and
// stops its fall unless it moves upward); with RVOBJ_PULL_DOWN a floating object is lowered.
void ground_me(rvobj* obj);

// Fills the services this module provides: the objects' light-list reset and grounding, and the
// art loader's specular lights.
void light_install();
