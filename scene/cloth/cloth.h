// cloth.h -- cloth simulation: cloth bones moved as point masses hung from their parents, with
// force bindings, cylinder and plane colliders, the cloth and wind processes, the set-up commands
// that scripts call, and the weapon-trail list that the cloth process drives.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "scene/obj/rv_obj.h"

// ---- Records ------------------------------------------------------------------------------

// Cloth flags (cloth_bone::flags).
constexpr u8 CLOTH_GROUND_LIMIT = 0x80;  // the point may not sink below its ground height

// Most collision points a record holds; further points are ignored.
constexpr s32 CLOTH_COLL_POINTS = 2;

// The state of one cloth bone: a point mass hung from the bone's parent. An object's records
// form one array (rvobj::cloth_bones) in parent-first order, freed with the object.
struct cloth_bone {
  s32 coll_point_count;  // collision points in use, 0 to CLOTH_COLL_POINTS
  f32 point_softness;    // share of a collision point's push that is not applied
  f32 spring;            // pull toward the rest target per tick
  f32 retention;         // share of the velocity kept per tick at game speed 1
  f32 contact_keep;      // share of the velocity kept at full cylinder contact
  f32 wind_base;
  f32 wind_factor;    // 0: no wind response
  f32 force_weight;   // share weight in force bindings
  f32 gravity;        // vertical velocity change per tick at game speed 1
  f32 ground_offset;  // height above cloth_ground_plane the point may not sink below
  s32 active;         // 1 once a parameter row named the bone; inactive records are not moved
  u8 flags;           // CLOTH_GROUND_LIMIT
  u8 spare[3];
  addr32<cloth_bone> aim_target;  // the record this bone points at, or none
  addr32<rvbone> bone;            // whose cloth field points back here
  f32 rest_length;
  f32 contact_depth;     // deepest cylinder penetration of the tick; damps the next tick
  RVVECTOR wind_normal;  // in the bone's space: the face the wind pushes against
  RVVECTOR coll_offset;  // in the bone's space: picks the side a cylinder pushes toward
  RVVECTOR coll_points[CLOTH_COLL_POINTS];  // in the bone's space: further points tested
  RVVECTOR rest_offset;                     // from the parent, in the parent's space
  RVVECTOR rest_dir;        // unit rest offset, or toward the aim target; zero when undefined
  RVVECTOR rest_target;     // world position the spring pulls toward
  RVVECTOR pos;             // simulated world position
  RVVECTOR vel;             // world displacement of the last tick
  RVVECTOR cyl_point;       // in the cylinder bone's parent space (vector cylinder test)
  RVVECTOR prev_cyl_point;  // the same, a tick before
};
static_assert(sizeof(cloth_bone) == 196);
static_assert(offsetof(cloth_bone, active) == 40 && offsetof(cloth_bone, aim_target) == 48);
static_assert(offsetof(cloth_bone, wind_normal) == 64 && offsetof(cloth_bone, pos) == 148);

// A row of a cloth parameter table: 10 words, in script data or program tables.
struct cloth_param_row {
  s32 tag;          // compared in its low 12 bits with each record's bone tag
  f32 spring_root;  // spring = spring_root²
  f32 retention;    // velocity retention = √retention (0 when not positive); force weight
  f32 gravity;      // gravity = -gravity / 50
  f32 unused4;
  f32 contact_damping;  // contact keep = 1 - contact_damping²
  f32 wind_base;
  f32 wind_factor;
  f32 point_softness;
  f32 unused9;
};
static_assert(sizeof(cloth_param_row) == 40);

// Most records a collider pushes; further insertions are ignored.
constexpr s32 CLOTH_COLL_MAX_BONES = 12;

// A cylinder's test of one record.
typedef void cloth_coll_test(cloth_bone* record);

// A collision cylinder riding on a bone: its axis runs from the bone's parent to the bone. A
// managed object on its object's cloth colliders list.
struct cloth_coll {
  rvhdr hdr;  // vtbl_cloth_coll
  addr32<rvbone> bone;
  f32 radius;
  f32 lower;  // least axial coordinate
  f32 upper;  // greatest axial coordinate
  codeaddr32<cloth_coll_test> test;
  s32 bone_count;
  addr32<cloth_bone> bones[CLOTH_COLL_MAX_BONES];  // the records it pushes
};
static_assert(sizeof(cloth_coll) == 80);

// Plane flags (cloth_coll_plane::flags).
constexpr u8 CLOTH_PLANE_4_POINTS = 0x80;   // the plane of four bones
constexpr u8 CLOTH_PLANE_RECOMPUTE = 0x40;  // recomputed from its bones every tick

// A collision plane on one bone, or through four bones. A managed object on its object's cloth
// colliders list.
struct cloth_coll_plane {
  rvhdr hdr;  // vtbl_cloth_coll_plane
  s32 bone_count;
  addr32<cloth_bone> bones[CLOTH_COLL_MAX_BONES];
  u8 flags;  // CLOTH_PLANE_*; 0 for a one-bone plane
  u8 spare[3];
  f32 point_offsets[4];           // four points: offsets along the normal of A, B, C and D
  addr32<rvbone> plane_bones[4];  // one bone: the first only; four points: A, B, C, D
  RVVECTOR normal;  // one bone: unit normal in the bone's space; four points: the last world one
  f32 offset;       // one bone: the plane's distance from the bone along the normal
};
static_assert(sizeof(cloth_coll_plane) == 112);

extern const rv_vtbl vtbl_cloth_coll;
extern const rv_vtbl vtbl_cloth_coll_plane;
void vdestroy_cloth_coll(rvhdr* coll);
void vdestroy_cloth_coll_plane(rvhdr* plane);

// A force binding: two records kept at a rest distance. Generic process data on its object's
// cloth force bones list.
struct cloth_force {
  rvhdr hdr;
  addr32<cloth_bone> a;
  addr32<cloth_bone> b;
  f32 rest_distance;
  f32 stiffness;
};
static_assert(sizeof(cloth_force) == 24);

// ---- Module state -------------------------------------------------------------------------

extern rvlist cloth_rvobj_list;  // the objects with cloth, newest first
extern f32 cloth_ground_plane;   // world height of the cloth floor
extern RVVECTOR wind_v3;         // the current wind; zero at program start, never reset
extern RVVECTOR base_wind_v3;    // the wind the gusts vary around

// ---- Processes and set-up -----------------------------------------------------------------

constexpr s32 PID_CLOTH = 0x5003;
constexpr s32 PRIORITY_CLOTH = 22;
constexpr s32 PID_WIND = 0x500d;
constexpr s32 PRIORITY_WIND = 43;
constexpr s32 PID_AXIS_INDICATOR = 0x5004;
constexpr s32 PRIORITY_AXIS_INDICATOR = 23;

// Empties the cloth list, puts the cloth floor at 0, forgets the set-up commands' selections and
// starts the cloth process (no stack, PID_CLOTH, PRIORITY_CLOTH). Called at every kernel reset.
void start_cloth_proc();
// The cloth of every object on the cloth list, then every weapon trail; returns 1.
f32 p_cloth();

// Gives each cloth bone of the object an inactive record and puts the object on the cloth list
// with its cloth bit set. An object without cloth bones gets nothing; an object that has its
// records already keeps them. When the array cannot be allocated the object still joins the list
// and the update skips it.
void start_cloth_bones(rvobj* obj);
// Applies `count` parameter rows: each activates the first record whose bone tag matches and
// sets its response. The rows are only read. A fighter's records get no wind response. Returns
// the object.
rvobj* cloth_bones_init_by_tbl(rvobj* obj, const cloth_param_row* rows, s32 count);
// The index of the first record whose bone tag matches the tag in its low 12 bits, or -1.
s32 find_cloth_bone_id_from_tag(const rvobj* obj, s32 tag);
// The first record whose bone tag matches the tag in its low 12 bits, or null.
cloth_bone* find_cloth_bone_from_tag(const rvobj* obj, s32 tag);
// Moves every record's bone by the vector, so that a teleported object's cloth comes along
// without taking the jump as velocity.
void obj_translate_cloth(rvobj* obj, const RVVECTOR* delta);
void cloth_change_ground_plane_for(f32 height);

// ---- The per-tick update ------------------------------------------------------------------

// One tick of the object's cloth (nothing unless its cloth bit is set and it has records).
void rvobj_update_cloth(rvobj* obj);
// The steps of the update, on the object whose update is running.
void calc_cloth_dwp(cloth_bone* record);      // velocity, gravity, spring, wind, ground
void calc_cloth_stretch(cloth_bone* record);  // back to the rest length from the parent
void do_cloth_force(rvhdr* binding);
void do_cloth_colls(rvhdr* collider);
void set_cloth_pos(cloth_bone* record);  // into the bone's world and local matrices

// The cylinder tests; a cylinder starts with cloth_coll_point_cyl_rel.
void cloth_coll_point_cyl_rel(cloth_bone* record);     // pushed out by the penetration
void cloth_coll_point_cyl_abs(cloth_bone* record);     // put on the surface
void cloth_coll_point_cyl_inside(cloth_bone* record);  // kept inside
void cloth_coll_vector_cyl(cloth_bone* record);        // out on the side it came from

// ---- Colliders and bindings ---------------------------------------------------------------

// A cylinder of the radius on bone n, put first on the object's colliders; null when bone n is
// missing or memory runs out.
cloth_coll* insert_cloth_coll(rvobj* obj, s32 n, f32 radius);
// A plane at the offset from bone n along the normal (in the bone's space).
cloth_coll_plane* insert_cloth_coll_plane(rvobj* obj, s32 n, f32 offset, const RVVECTOR* normal);
// A plane through bones a and b and the midpoint of bones c and d, each point moved along the
// normal by its offset; recomputed every tick.
cloth_coll_plane* insert_cloth_coll_plane_4_pts(rvobj* obj, const s32 bones[4],
                                                const f32 offsets[4]);
// Appends the record to a collider's list; false when the list is full.
bool cloth_coll_insert_bone(cloth_coll* coll, cloth_bone* record);
bool cloth_coll_plane_insert_bone(cloth_coll_plane* plane, cloth_bone* record);
// A binding of the two records, put first on the object's force list; null when out of memory.
cloth_force* insert_cloth_force_bones(rvobj* obj, cloth_bone* a, cloth_bone* b, f32 rest_distance,
                                      f32 stiffness);
// Scales the record's bone (and, with chain, its first-child chain) and the rest offsets of
// those that have cloth.
void cloth_bone_set_scale(cloth_bone* record, s32 chain, const RVVECTOR* scale);
// Aims the record at the target: its rest direction turns toward the target's bone.
void cloth_bone_set_target(cloth_bone* record, cloth_bone* target);

// ---- Wind ---------------------------------------------------------------------------------

// The wind process's data.
struct wind_state {
  rvhdr hdr;
  f32 gust_limit;       // 0.3
  f32 gust_rate_range;  // 0.01
  f32 gust_x;
  f32 gust_z;
  f32 rate_x;
  f32 rate_z;
  s32 ticks_left;
};
static_assert(sizeof(wind_state) == 36);

// Gusts: a new random drift every 10 to 29 ticks, the gust kept within the limit of the base.
f32 p_wind();
f32 p_wind_lp();

// ---- The set-up commands ------------------------------------------------------------------
// The current fighter is the fight runtime's plyr_obj; model n is slot n of the arena's preloaded
// models. Commands whose selection (rvh_cb1, rvh_cb2, rvh_cc1, rvh_ccp1) is none do nothing;
// selections end when their object dies or the kernel resets. Each is bound at its script
// command number as the name with a leading underscore.

void rvh_cloth_bones_init_by_tbl(const cloth_param_row* rows, s32 count);                // 305
void rvh_mat_id_set_zbias(s32 material_id, f32 zbias);                                   // 306
void rvh_cb1_eq_cloth_bone(s32 tag);                                                     // 307
void rvh_cb2_eq_cloth_bone(s32 tag);                                                     // 308
void rvh_insert_cloth_force_bones(f32 rest_distance, f32 stiffness);                     // 309
void rvh_set_ground_y_all_cloth_bones(f32 height);                                       // 310
void rvh_cb1_set_ground_y(f32 height);                                                   // 311
void rvh_cb1_add_coll_pt(f32 x, f32 y, f32 z);                                           // 312
void rvh_cb1_set_coll_offset_xz(f32 x, f32 z);                                           // 313
void rvh_cb1_set_coll_offset(f32 x, f32 y, f32 z);                                       // 314
void rvh_cb1_set_scale(s32 chain, f32 x, f32 y, f32 z);                                  // 315
void rvh_cc1_eq_insert_cloth_coll(s32 bone, f32 radius);                                 // 316
void rvh_cc1_expand_cyl(f32 up, f32 down);                                               // 317
void rvh_ccp1_eq_insert_cloth_coll_plane(s32 bone, f32 offset, f32 nx, f32 ny, f32 nz);  // 318
void rvh_cc1_insert_cb1();                                                               // 319
void rvh_ccp1_insert_cb1();                                                              // 320
void rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_inside();                              // 321
void rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_abs();                                 // 322
void rvh_start_axis_indicator_p_axis_track_bone_world_mat(s32 tag, f32 scale);           // 323
void rvh_bgnd_obj_enable_cloth_update(s32 n, s32 on);                                    // 1160
void rvh_obj_enable_update_cloth(rvobj* obj, s32 on);                                    // 1161
void rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl();                                    // 1176
void rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave(s32 bone_a, f32 offset_a, s32 bone_b,
                                                   f32 offset_b, s32 bone_c, f32 offset_c,
                                                   s32 bone_d, f32 offset_d);         // 1179
void rvh_set_cb1_target_bone_cb2();                                                   // 1180
void rvh_npc_start_cloth_bones(s32 n);                                                // 1188
void rvh_npc_cloth_bones_init_by_tbl(s32 n, const cloth_param_row* rows, s32 count);  // 1189
void rvh_npc_set_target(s32 n, s32 tag_a, s32 tag_b);                                 // 1190
void rvh_npc_cc1_eq_insert_cloth_coll(s32 n, s32 bone, f32 radius);                   // 1191
void rvh_npc_cb1_eq_cloth_bone(s32 n, s32 tag);                                       // 1192
void rvh_npc_set_ground_y_all_cloth_bones(s32 n, f32 height);                         // 1193
void rvh_npc_disable_ground_y_all_cloth_bones(s32 n);                                 // 1194
void rvh_bgnd_start_wind(f32 x, f32 y, f32 z);                                        // 1234
void rvh_set_cb1_wind_normal(f32 x, f32 y, f32 z);                                    // 1235
// 1120 binds cloth_change_ground_plane_for; 1177, 1178 and 1261 (debug displays) do nothing.

// The axis indicator's process: the axis model follows a bone's world matrix.
f32 p_axis_track_bone_world_mat();
void pw_axis(rvproc* process);
void ps_axis(rvproc* process);

// ---- Weapon trails ------------------------------------------------------------------------
// Combat's trail objects, which only the cloth process walks. The list and its reset live here
// until combat is built; combat installs the trail update.
extern rvlist weapon_trail_rvobj_list;
// Empties weapon_trail_rvobj_list (a kernel reset step).
void init_weapon_trails();

// ---- Services of neighbouring modules -----------------------------------------------------
// What cloth calls in the subsystems above the scene. The current fighter comes from
// rvobj_services.plyr_obj and the fighters' objects from the script commands' fighter table.
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define CLOTH_SERVICES(X)                                                                          \
  X(bgnd_preloaded_model, rvobj*(s32 n), arenas, STOP,                                             \
    "the preloaded model in slot n (0 to 14), or null for an empty slot")                          \
  X(retrieve_bgnd_obj, rvobj*(), fight, DEFAULT(nullptr), "the game record's background object")   \
  X(rvobj_update_weapon_trail, void(rvobj* obj), combat, STOP,                                     \
    "rebuilds a trail object from its weapon (a live trail on the list needs it)")
// clang-format on
SERVICE_TABLE(cloth_services, CLOTH_SERVICES);

// Puts start_cloth_proc and init_weapon_trails into the kernel's reset services and the cloth
// tag search into rvobj_services, and binds the 37 commands into the script command table. The
// game's start-up calls it once, before the kernel starts and before any script is loaded.
void cloth_install();
