// blood.h -- the blood of a fight: the blood level's switch and the table of minimum levels every
// blood effect reads; gushers, falling drops, the splat memory, the decal watcher and the
// footprints; the fighters' blood paths read from their art, the bleed jobs and the trickles that
// run over the body; blood and sweat particles, glops and pools; the start, restart and reset of
// all bleeding around a fight.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

struct rvpdata_plyr;
struct plyr_info_struct;

// ---- The blood level ---------------------------------------------------------------------------
// Rows of blood_type_list, by what reads them.
enum : s32 {
  BLOOD_ROW_FOOTPRINTS = 0,
  BLOOD_ROW_DECALS = 1,
  BLOOD_ROW_PATHS = 3,
  BLOOD_ROW_GUSHERS = 5,
  BLOOD_ROW_TYPES_0_2 = 6,
  BLOOD_ROW_TYPES_5_11 = 7,
  BLOOD_ROW_TYPES_12_13 = 8,
  BLOOD_ROW_TYPES_3_4 = 9,
  BLOOD_ROW_SCRIPTS = 11,
};
constexpr s32 BLOOD_TYPE_ROWS = 12;
extern const s32 blood_type_list[BLOOD_TYPE_ROWS];
// 1 when blood is off (the level below 2), else 0.
s32 is_blood_disabled();
// True when the game's blood level is at least the row's minimum (false for a row outside the
// table).
bool blood_level_reaches(s32 row);

// The bone number that names the object itself where a bone is asked for.
constexpr s32 BLD_BONE_SELF = 0x40000000;

// ---- Processes ---------------------------------------------------------------------------------
constexpr s32 PID_BLEED = 0x5013;
constexpr s32 PRIORITY_BLEED = 48;
constexpr s32 PID_PFX_BLEED = 0x5014;
constexpr s32 PRIORITY_PFX_BLEED = 46;
constexpr s32 PID_BLOODFX = 0x5015;  // a trickle effect's own drawing process
constexpr s32 PID_FOOTPRINT = 0x5018;
constexpr s32 PRIORITY_FOOTPRINT = 44;
constexpr s32 PID_GUSHER = 0x501b;
constexpr s32 PRIORITY_GUSHER = 46;
constexpr s32 PID_DECAL_WATCHER = 0x601a;
constexpr s32 PRIORITY_DECAL_WATCHER = 48;
constexpr s32 PID_DROP_WATCHER = 0x601b;
constexpr s32 PRIORITY_DROP_WATCHER = 31;
constexpr s32 BLD_PARTICLE_OBJ_ID = 0x6015;

// ---- The particle layer ------------------------------------------------------------------------
// What blood asks of the effect banks, through a table so that tests can watch the calls. The
// game's table calls the banks (fx_by_owner, fx_next_emitter, ...).
struct blood_fx_layer {
  fx_handle (*find)(const char* name, s32 owner_bits);
  fx_handle (*next_emitter)(fx_handle effect);
  void (*resume)(fx_handle emitter);
  void (*reset_emit)(fx_handle emitter);
  void (*bind_obj)(fx_handle emitter, rvobj* obj);
  void (*bind_obj_bone)(fx_handle emitter, rvobj* obj, s32 bone);
  // The emitter is born in this space from now on.
  void (*set_emitter_matrix)(fx_handle emitter, RVMATRIX* matrix);
  void (*transfer)(fx_handle from, fx_handle to);
  void (*reset)(fx_handle effect);           // all particles cleared
  rvobj* (*emitter0_obj)(fx_handle effect);  // the object its emitter 0 follows, else null
};
extern blood_fx_layer blood_fx;
extern const blood_fx_layer blood_fx_banks;  // the game's

// The owner bits of a fighter's effect banks: 1 for the first player, 2 for the second.
s32 plyr_bankowner(const rvpdata_plyr* record);
s32 pfx_plyr_bankowner(const plyr_info_struct* info);

// ---- Gushers -----------------------------------------------------------------------------------
// A row of a pulse table: the drop effect, its strength and the ticks before this row fires. A
// row with a null name ends the table.
struct gusher_pattern {
  addr32<const char> name;
  f32 strength;
  f32 wait;
};
static_assert(sizeof(gusher_pattern) == 12);
extern const gusher_pattern heart_beat[10];

struct gusher_rec {
  rvhdr hdr;
  addr32<const gusher_pattern> table;
  addr32<rvpdata_plyr> fighter;
  item obj;
  s32 bone;
  RVVECTOR offset;     // in the bone's space
  RVVECTOR direction;  // in the bone's space
  f32 upper_spread;
  f32 lower_spread;
  addr32<const gusher_pattern> row;
};
static_assert(sizeof(gusher_rec) == 64);

// A gusher spurting drops from the bone in the table's rhythm: its record, or null when the
// blood level is below its row, the object is null, or the bone (unless BLD_BONE_SELF, which
// uses bone 0) is not in the object's table.
gusher_rec* start_gusher(const gusher_pattern* table, rvpdata_plyr* fighter, rvobj* obj, s32 bone,
                         const RVVECTOR* offset, const RVVECTOR* direction);
// Destroys a live managed object (a gusher's record takes its process with it).
void kill_gusher(rvhdr* object);
// Destroys the gushers on gusher_list and empties it.
void gusher_destroy_list();
extern rvlist gusher_list;
f32 p_gusher();

// ---- Drops, the splat memory and decals --------------------------------------------------------
constexpr u8 BLD_DROP_SPLATS = 0x80;
struct drop_watch_rec {
  rvhdr hdr;
  addr32<rvpdata_plyr> owner;
  item obj;
  fx_handle emitter;
  u8 flags;  // BLD_DROP_SPLATS
  u8 pad[3];
};

// One falling drop of the effect from the position (through the matrix when given) with the
// velocity; it leaves a "blsplat" decal where it lands when the splat memory lets it.
void spawn_bld_fall(const char* effect, const RVMATRIX* matrix, const RVVECTOR* position,
                    const RVVECTOR* velocity, rvpdata_plyr* owner);
f32 p_watch_bleed_obj_for_gnd_coll();

constexpr s32 SPLAT_MEMORY_ENTRIES = 24;
constexpr u32 SPLAT_MEMORY_TICKS = 180;
struct splat_memory_entry {
  RVVECTOR pos;
  u32 expiry;  // exec_tick_ctr, compared unsigned
  s32 count;
  s32 retries;
};
extern splat_memory_entry zov_blood_splat_list[SPLAT_MEMORY_ENTRIES];
void clear_splat_memory();

constexpr s32 DECALS_PER_TICK = 10;
struct decal_watch_rec {
  rvhdr hdr;
  RVMATRIX slots[DECALS_PER_TICK];
  s32 count;
};
extern item zov_pfx_decal_emitter_proc;
extern const char* const rvpfx_zov_decal_array[6];

// One decal of the effect at the position; with an owner it obeys the blood level.
void spawn_decal_emitter(const char* effect, rvpdata_plyr* owner, const RVVECTOR* position,
                         const RVMATRIX* bone_matrix, f32 angle);
void spawn_bld_splat(const char* effect, rvpdata_plyr* owner, const RVVECTOR* position);
void start_decal_emitter_watcher();
f32 p_decal_emitter_watcher();
// Clears the particles of every decal effect of both players' banks, and the splat memory.
void reset_blood_decals();

// ---- Footprints --------------------------------------------------------------------------------
struct footprint_rec {
  rvhdr hdr;
  item obj;
  addr32<rvpdata_plyr> record;
  RVVECTOR foot_offset;  // in the foot bone's space
  s32 toggle;            // 1: the foot on bone 11 next
  RVVECTOR last_10;
  RVVECTOR last_11;
};
// The fighter's footprint process, waiting for the first drip; null below the blood level's row.
rvproc* start_footprints(rvpdata_plyr* record, rvobj* obj);
f32 p_foot_print_wait();
f32 p_foot_print();

// ---- Lifecycle ---------------------------------------------------------------------------------
void bleed_init();
void bleed_startup();
void bleed_restart();
extern item bleed_proc_item;
extern item bleed_pfx_proc_item;
extern s32 bleed_startup__fire_off_splat_watcher_func;

// ---- Blood paths -------------------------------------------------------------------------------
constexpr s32 BLD_PATHS = 10;
constexpr s32 BLD_EFFECT_CAPACITY = 96;

// A blood-path item read once into host form: vertices (bone tag and model-space position),
// triangles, the neighbour of each triangle edge, and the ten paths' targets and exit edges.
struct bld_blob;

struct bld_parms {
  s32 capacity;
  f32 interval;
  f32 size;
  f32 render_value;
  f32 red, green, blue, alpha;
  s32 no_drip;
};
extern const bld_parms bleed_parms;

// A built polygon: on one bone, its vertices relative to the bone's bind-pose origin.
struct bld_poly {
  RVVECTOR normal;
  f32 dist;
  s32 bone;
  s32 vert[3];
  RVVECTOR v[3];
  s32 neighbour[3];  // per edge k (vertex k to k+1 mod 3); -1 none
  struct {
    RVVECTOR normal;
    f32 dist;
  } edge[3];
};
static_assert(sizeof(bld_poly) == 128);

struct bld_path_slot {
  s32 target_count;
  f32 edge_weight_bias;  // 0.7
  f32 base_speed;        // 0.004
  f32 random_speed;      // 0.003
};

// A fighter's blood-path block, kept in his record's blood block and destroyed with it.
struct plyr_bld_data {
  rvhdr hdr;  // vtbl_plyr_bld_data
  item footprint_proc;
  u32 next_bleed_tick;
  u32 next_glop_tick;
  u32 blob;  // the shared item's key, 0 when the fighter has no usable paths
  s32 poly_count;
  bld_path_slot paths[BLD_PATHS];
  // poly_count polygons follow.
};
extern const rv_vtbl vtbl_plyr_bld_data;

// The fighter's block, made (without paths) when he has none yet; null without memory.
plyr_bld_data* plyr_bld_block(rvpdata_plyr* record);
// The block's polygons, or null when it has none.
bld_poly* bld_polys(plyr_bld_data* block);
// Target u of path p (-1 outside the path) and its exit edge (-1 at the end).
s32 bld_path_target(const plyr_bld_data* block, s32 path, s32 u);
s32 bld_path_edge(const plyr_bld_data* block, s32 path, s32 u);

// Reads a blood-path item: the shared host form, or null when the item is refused (the reason is
// written to `why`). The same bytes give the same shared form.
const bld_blob* bld_blob_parse(const void* data, u32 size, const char** why);
// How many fighters' blocks share parsed items now.
s32 bld_blob_live_count();

// Makes the fighter's footprint process and his blood-path block from the item (null when the
// art has none): without a usable item the block has no polygons and he does not bleed along
// paths. A refused item is reported with its name.
void plyr_obj_load_bld_data(rvpdata_plyr* record, rvobj* obj, const void* data, u32 size,
                            const char* item_name);

// ---- Bleeding ----------------------------------------------------------------------------------
// Two trickles from the mouth (not limited in time).
void plyr_bleed_mouth(rvpdata_plyr* record);
// Bleed jobs at a location (a bone number or location code); at most one of the three in any 45
// ticks of a fighter. The owner's art gives the texture.
void plyr_bleed_large_ext(rvpdata_plyr* record, s32 location, rvpdata_plyr* owner);
void plyr_bleed_medium_cycle(rvpdata_plyr* record, s32 location);
void plyr_bleed_small_cycle_ext(rvpdata_plyr* record, s32 location, rvpdata_plyr* owner);
extern s32 bleed_medium_pattern;  // the next pattern, shared by all fighters
extern s32 bleed_small_pattern;
constexpr u32 BLEED_GAP_TICKS = 45;
f32 p_bleed();
f32 p_pfx_bleed();

// One trickle particle.
constexpr u8 BLD_PARTICLE_HAS_FOLLOWER = 0x80;
struct bld_particle {
  RVVECTOR vel;  // bone space, per tick
  f32 wait;
  f32 time_to_edge;
  s32 script;  // the built-in bleed script and its step
  s32 step;
  s32 path;
  s32 target;
  u8 flags;
  u8 pad[3];
  s32 seq;
  f32 w[3];
};
// The host record of one blood effect (behind the effect object's record): the trickles of one
// bone and texture, and where they are drawn.
struct bld_effect {
  item obj;
  s32 bone;
  u32 art;
  addr32<rvpdata_plyr> owner;
  addr32<const bld_parms> parms;
  s32 count;
  s32 made_this_pass;  // particles from this index on were made during the running pass
  RVVECTOR pos[BLD_EFFECT_CAPACITY];
  f32 cell[BLD_EFFECT_CAPACITY];
  bld_particle part[BLD_EFFECT_CAPACITY];
};
bld_effect* bld_effect_of(pfx* p);
// The blood effect of the bone and texture, or null.
pfx* find_bld_effect(rvobj* obj, s32 bone, u32 art);
// Particles on target `target` of the bleeder's path, in the effect of that polygon's bone and
// the texture (made when missing): per stream, those due within this tick, a stream ending at 16
// particles; with a leader they follow it (its sequence, weights and heading). The count made.
s32 obj_spawn_bld(rvpdata_plyr* bleeder, const bld_particle* leader, s32 streams, s32 script,
                  s32 step, s32 path, s32 target, const RVVECTOR* start, u32 art,
                  rvpdata_plyr* owner);
// Heads the particle for its exit edge: 1 while it may go on, 0 when it must stop.
s32 obj_set_bld_vel(rvobj* obj, const RVVECTOR* pos, bld_particle* particle, plyr_bld_data* block);
// One tick of an effect's trickles.
void do_pfx_bleed(pfx* effect);

// ---- Blood and sweat particles, glops and pools ------------------------------------------------
extern const char* const rvpfx_zov_blood_type_map_array[15];
extern const s32 rvpfx_type_to_blood_level_map[14];
extern const char* const rvpfx_zov_sweat_type_map_array[3];

fx_handle start_blood_particles(s32 types, s32 bone, rvpdata_plyr* record, rvobj* obj);
fx_handle start_blood_particles_scripts(s32 types, s32 bone);
void start_sweat_particles(s32 types, s32 bone, rvpdata_plyr* record, rvobj* obj);
void start_sweat_particles_scripts(s32 types, s32 bone);

struct glop_watch_rec {
  rvhdr hdr;
  addr32<rvpdata_plyr> owner;
  item glops[3];
  fx_handle emitters[3];
};
constexpr u32 GLOP_GAP_TICKS = 30;
void trigger_blood_glops(rvpdata_plyr* record, s32 bone, rvobj* obj, s32 type);
f32 p_watch_obj_for_gnd_coll();
void spawn_blood_pool_at_bid(plyr_info_struct* info, s32 bone, s32 large);
void rvh_spawn_blood_pool_at_bid(plyr_info_struct* info, rvobj* obj, s32 bone, s32 large);
void start_blood_splat_watcher();

// Fills the service entries of the blood and binds its script commands.
void blood_install();
