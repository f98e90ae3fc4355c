// rv_obj.h -- game objects over renderer models, their sub-objects (one per atomic) and
// materials, the object and scale processes, bones with their hierarchy update and bone tables.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "renderkit/rpworld.h"
#include "scene/plugins/rv_plugins.h"

struct rvobj;
struct rvsobj;
struct rvbone;
struct limbset;
// Records of neighbouring modules that objects only point at: the animation's bone-index map
// for mirrored poses, and the cloth simulation's per-bone records.
struct flip_bone_table;
struct cloth_bone;

// The renderer kit's matrix and the game's matrix record have one layout: either may be read
// as the other.
static_assert(sizeof(RwMatrix) == sizeof(RVMATRIX) &&
              offsetof(RwMatrix, pos) == offsetof(RVMATRIX, pos));
inline RVMATRIX* rv_matrix(RwMatrix* m) { return reinterpret_cast<RVMATRIX*>(m); }
inline RwMatrix* rw_matrix(RVMATRIX* m) { return reinterpret_cast<RwMatrix*>(m); }
inline const RwMatrix* rw_matrix(const RVMATRIX* m) { return reinterpret_cast<const RwMatrix*>(m); }

// ---- Game objects -----------------------------------------------------------------------

// Motion flags (rvobj::motion and rvsobj::motion).
constexpr u8 RVOBJ_GRAVITY = 0x01;      // gravity on (objects)
constexpr u8 RVOBJ_SCALE = 0x02;        // scale on
constexpr u8 RVOBJ_ANG_VEL = 0x04;      // angular velocity on
constexpr u8 RVOBJ_ANG_SET = 0x08;      // angles drive the matrix (stays set)
constexpr u8 RVOBJ_ANG_CHANGED = 0x10;  // angles changed (cleared by the next update)
constexpr u8 RVOBJ_POS_VEL = 0x20;      // velocity on
constexpr u8 RVOBJ_POS_SET = 0x40;      // position drives the matrix (stays set)
constexpr u8 RVOBJ_POS_CHANGED = 0x80;  // position changed (cleared by the next update)
// Behaviour flags.
constexpr u8 RVOBJ_FACE_CAMERA = 0x01;    // atomics of clump slot 0 face the camera
constexpr u8 RVOBJ_HEAD_TRACK = 0x02;     // head tracking active
constexpr u8 RVOBJ_WALL_TOUCH = 0x04;     // a fighter flying toward a wall touched one
constexpr u8 RVOBJ_FACE_OPPONENT = 0x08;  // a fighter turned toward the other every tick
constexpr u8 RVOBJ_PUSH_APART = 0x10;     // a fighter pushed apart from the other and the walls
constexpr u8 RVOBJ_TIGHTROPE = 0x20;      // a fighter held on the fighting line
constexpr u8 RVOBJ_PULL_DOWN = 0x40;      // pull down onto the ground
constexpr u8 RVOBJ_GROUNDED = 0x80;       // grounding on
// Frame flags.
constexpr u8 RVOBJ_REREAD_ROOT_HEADING = 0x01;  // at the next hierarchy update
constexpr u8 RVOBJ_PIN_BONE = 0x02;             // pin a bone to a world position
constexpr u8 RVOBJ_OWNS_FRAME = 0x08;
constexpr u8 RVOBJ_BARE_FRAME = 0x10;  // no renderer frame update
constexpr u8 RVOBJ_HIDDEN = 0x20;
constexpr u8 RVOBJ_FLIPPED = 0x40;  // animation mirrored through the flip table
// Extra flags.
constexpr u8 RVOBJ_PIVOT = 0x04;              // position refers to the pivot point
constexpr u8 RVOBJ_FIXED_SPEED = 0x20;        // ignores game_speed
constexpr u8 RVOBJ_OFF_LINE = 0x40;           // the fighting line's spacing walls ignore it
constexpr u8 RVOBJ_ROOT_HEADING_READ = 0x80;  // set when the root heading was re-read
// Ground-pass flags.
constexpr u8 RVOBJ_SEVERED_LIMB = 0x02;
constexpr u8 RVOBJ_CLOTH_ON = 0x04;           // the cloth update runs only while set
constexpr u8 RVOBJ_RELEASE_PIN = 0x08;        // after this grounding pass
constexpr u8 RVOBJ_GROUND_PASS_10 = 0x10;     // cleared by every grounding pass
constexpr u8 RVOBJ_RELEASE_PULL_DOWN = 0x20;  // after this grounding pass
constexpr u8 RVOBJ_GROUND_PASS_40 = 0x40;     // cleared by every grounding pass

// Object ids with a meaning of their own; others are chosen by the creating code.
constexpr s32 RVOBJ_ID_PLAYER_1 = 0x1001;
constexpr s32 RVOBJ_ID_PLAYER_2 = 0x1002;
constexpr s32 RVOBJ_ID_LIMB_1 = 0x1005;  // severed limbs of the two fighters
constexpr s32 RVOBJ_ID_LIMB_2 = 0x1006;
constexpr s32 RVOBJ_ID_LIMB_OTHER = 0x1007;    // any other severed limb
constexpr s32 RVOBJ_ID_DOUBLE_SIDED = 0x5004;  // atomics drawn double-sided

// Most limb slots a severed-limb object can list.
constexpr s32 RVOBJ_MAX_LIMB_SLOTS = 15;

// A row of an object's ground contact test: a point on a bone that must stay above the ground
// height. A negative bone index ends the table.
struct ground_coll_row {
  s32 bone;
  RVVECTOR offset;  // in the bone's space
  f32 radius;
};
static_assert(sizeof(ground_coll_row) == 20);

// The game object: one renderer frame, up to two clumps, the motion state that the object
// process turns into the frame's matrix, bones, sub-objects and the lists of things that die
// with it. 256 bytes from rvobj_heap.
struct rvobj {
  rvhdr hdr;                 // vtbl_rvobj
  u8 motion;                 // RVOBJ_GRAVITY ...
  u8 behaviour;              // RVOBJ_FACE_CAMERA ...
  u8 frame_flags;            // RVOBJ_REREAD_ROOT_HEADING ...
  u8 extra;                  // RVOBJ_PIVOT ...
  u8 ground_pass;            // RVOBJ_SEVERED_LIMB ...
  u8 spare_flags[3];         // cleared at creation
  s32 id;                    // RVOBJ_ID_* or the creator's own
  s32 clump_count;           // clump slots in use
  addr32<RpClump> clump[2];  // slot 0 the main model; slot 1 on a frame copying the matrix
  addr32<RwFrame> frame;
  addr32<RVMATRIX> matrix;       // the frame's modelling matrix, or a limb matrix of the body
  rvlist attachments;            // owning: lights, morphs, monitors, shapes, attached models ...
  u32 light_flags;               // the light lists that light the object
  f32 gravity;                   // added to the vertical velocity each tick while gravity is on
  f32 spare_float;               // 0 at creation
  s32 pinned_bone;               // kept at pin_pos while RVOBJ_PIN_BONE is set
  item source;                   // a severed limb's body
  rvlist held_items;             // owning: held items and weapon trails
  addr32<addr32<rvbone>> bones;  // bone table; entries may be null
  s32 bone_count;
  s32 root_bone;
  addr32<s32> limb_slots;  // limb numbers whose limb matrices follow this object
  s32 limb_slot_count;
  u32 further_words[2];  // 0 at creation; the first is cleared again at destruction
  f32 root_heading[2];   // the root bone's heading, re-read on request
  addr32<const ground_coll_row> ground_colls;  // null when not grounded
  f32 ground_y;                                // height of the floor under the object
  addr32<cloth_bone> cloth_bones;              // freed with free_mem
  s32 cloth_bone_count;
  rvlist cloth_force_bones;                  // owning
  rvlist cloth_colliders;                    // owning
  rvlist sobjs;                              // owning: the object's sub-objects
  rvlist further_list;                       // owning
  addr32<const flip_bone_table> flip_bones;  // used while RVOBJ_FLIPPED is set
  RVVECTOR pin_pos;                          // world position of the pinned bone
  RVVECTOR pos;                              // world position
  RVVECTOR pos_vel;                          // units per tick
  RVVECTOR pivot;    // pivot mode: the point the position refers to (rotated space)
  RVVECTOR ang;      // radians about x, y, z, applied in Y, X, Z order
  RVVECTOR ang_vel;  // radians per tick
  RVVECTOR scale;    // applied only while RVOBJ_SCALE is set
  u8 reserved[28];   // the rest of the object heap's 256-byte block
};
static_assert(sizeof(rvobj) == 256);
static_assert(offsetof(rvobj, id) == 16 && offsetof(rvobj, clump) == 24);
static_assert(offsetof(rvobj, bones) == 72 && offsetof(rvobj, sobjs) == 132);
static_assert(offsetof(rvobj, pos) == 156 && offsetof(rvobj, scale) == 216);

extern const rv_vtbl vtbl_rvobj;

inline rvobj* as_rvobj(rvhdr* h) { return reinterpret_cast<rvobj*>(h); }

// A new object over the frame, or over a bare frame of its own when frame is null (flags
// RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME); parked on master_clean_up_list. It takes the frame's
// position, and its first update writes position and rotation into the matrix. Null when
// memory runs out; nothing is left behind then.
rvobj* get_rvobj_frame(s32 id, RwFrame* frame);
// get_rvobj_frame over the clump's frame, with the clump in slot 0.
rvobj* get_rvobj(s32 id, RpClump* clump);

// Accessors: vectors are three floats copied in or out.
void obj_get_pos(const rvobj* obj, RVVECTOR* out);
void obj_set_pos(rvobj* obj, const RVVECTOR* pos);  // RVOBJ_POS_SET on
void obj_get_pos_vel(const rvobj* obj, RVVECTOR* out);
void obj_set_pos_vel(rvobj* obj, const RVVECTOR* vel);  // RVOBJ_POS_VEL on
void obj_get_ang(const rvobj* obj, RVVECTOR* out);
// Changes no flag: the matrix follows once a rotation flag is set.
void obj_set_ang(rvobj* obj, const RVVECTOR* ang);
void obj_get_ang_vel(const rvobj* obj, RVVECTOR* out);
void obj_set_ang_vel(rvobj* obj, const RVVECTOR* vel);  // RVOBJ_ANG_VEL on
// These four do nothing for a null object.
void obj_get_scale(const rvobj* obj, RVVECTOR* out);
void obj_set_scale(rvobj* obj, const RVVECTOR* scale);  // RVOBJ_SCALE on
void obj_set_gravity(rvobj* obj, f32 gravity);          // RVOBJ_GRAVITY on
void obj_turn_gravity_off(rvobj* obj);
void obj_set_light_flag(rvobj* obj, u32 flags);
void obj_set_flipped_bones(rvobj* obj, const flip_bone_table* table);
// obj_set_flipped_bones on the current fighter's object.
void rvh_set_flipped_bones(const flip_bone_table* table);
void obj_set_ground_colls(rvobj* obj, const ground_coll_row* table);
void obj_set_ground_colls_y(rvobj* obj, f32 y);
void hide_obj(rvobj* obj);
void unhide_obj(rvobj* obj);
RVMATRIX* rvobj_get_matrix(const rvobj* obj);
void rvobj_get_matrix_pos(const rvobj* obj, RVVECTOR* out);
void rvobj_get_matrix_right(const rvobj* obj, RVVECTOR* out);
void rvobj_get_matrix_at(const rvobj* obj, RVVECTOR* out);
// The first atomic of clump slot 0, or null.
RpAtomic* obj_get_1st_atomic(const rvobj* obj);
// Atomic walker that stores the atomic through data (RpAtomic**) and stops the walk.
RpAtomic* obj_get_1st_atomic_callback(RpAtomic* atomic, void* data);

// Destruction, in this order: stamp cleared; an owned frame destroyed; the further list,
// sub-objects, attachments, held items and the cloth lists destroyed; each clump taken out of
// the world, its texture pointers cleared (textures belong to art sections, never to an
// object) and destroyed; bones freed; the cloth-bone and limb-slot arrays freed; the record
// freed.
void destroy_rvobj(rvobj* obj);
void vdestroy_rvobj(rvhdr* obj);
// Destroys every live object of the foreground and particle lists whose id masked with
// oid_to_kill_mask equals oid_to_kill; the mask is all ones.
void destroy_rvobjs_oid(s32 id);
extern s32 oid_to_kill;
extern s32 oid_to_kill_mask;
// Out of the world, texture pointers cleared, destroyed.
void destroy_clump(RpClump* clump);

// Texture pointers of a material, written directly (no reference counting). which 0 is the
// material's own texture; any other value the bumped texture of a bump map, or the dual
// texture of a dual pass (with or without a coordinate transform).
RwTexture* material_get_texture_pointer(const RpMaterial* material, s32 which);
void material_set_texture_pointer(RpMaterial* material, RwTexture* texture, s32 which);
// Clears the material's texture and the texture pointers of its bump map (and its width
// factor) or of its dual pass.
RpMaterial* material_null_texture_pointer(RpMaterial* material);
RpAtomic* atomic_null_texture_pointers(RpAtomic* atomic);

// ---- Sub-objects ------------------------------------------------------------------------

// The sub-objects' own motion flag: 0x01, set at creation.
constexpr u8 RVSOBJ_CREATED = 0x01;

// Render flags (rvsobj::render).
constexpr u8 RVSOBJ_NO_FOG = 0x01;
constexpr u8 RVSOBJ_FORGET_PIPE_STATE = 0x02;  // forget the cached pipeline state first
constexpr u8 RVSOBJ_TRUE_CLIP = 0x04;
constexpr u8 RVSOBJ_DEBRIS_NO_CULL = 0x08;  // debris pieces are not culled one by one
constexpr u8 RVSOBJ_NO_CULL = 0x10;         // never frustum-culled
constexpr u8 RVSOBJ_FACE_CAMERA = 0x20;
constexpr u8 RVSOBJ_NO_ZTEST = 0x40;
constexpr u8 RVSOBJ_NO_ZWRITE = 0x80;

// Draw-order classes (any other number orders the same way).
constexpr s32 RVSOBJ_PRIORITY_NORMAL = 16;
constexpr s32 RVSOBJ_PRIORITY_TRANSLUCENT = 18;  // sorted by depth

// Blend word: source function << 16 | destination function, in the renderer's blend numbers.
constexpr u32 RV_BLEND_ZERO = 1;
constexpr u32 RV_BLEND_ONE = 2;
constexpr u32 RV_BLEND_SRCALPHA = 5;
constexpr u32 RV_BLEND_INVSRCALPHA = 6;

// The game's handle on one atomic: its own motion state, draw order, depth offset and render
// switches. 144 bytes from rvsobj_heap.
struct rvsobj {
  rvhdr hdr;  // vtbl_rvsobj
  u8 motion;  // RVOBJ_* motion flags and RVSOBJ_CREATED
  u8 render;  // RVSOBJ_NO_FOG ...
  u8 spare_flags[2];
  u32 id;        // the atomic's id word: RVSOBJ_TRANSLUCENT, RVSOBJ_DOUBLE_SIDED, the id
  s32 priority;  // RVSOBJ_PRIORITY_*
  addr32<RpAtomic> atomic;
  addr32<RwFrame> frame;  // the atomic's frame at creation
  addr32<rvobj> obj;      // the owner
  item owned;             // dies with the sub-object (debris data)
  f32 z_offset;           // added to the camera depth of a translucent sub-object
  u32 blend;              // 0: the atomic's own blending
  RVVECTOR pos;           // of the frame in its parent frame
  RVVECTOR pos_vel;
  RVVECTOR ang;
  RVVECTOR ang_vel;
  RVVECTOR scale;
  addr32<limbset> limbs;  // a skinned atomic's limb block, freed with RwFree
  u8 reserved[32];        // the rest of the sub-object heap's 144-byte block
};
static_assert(sizeof(rvsobj) == 144);
static_assert(offsetof(rvsobj, motion) == 8 && offsetof(rvsobj, render) == 9);
static_assert(offsetof(rvsobj, id) == 12 && offsetof(rvsobj, atomic) == 20);
static_assert(offsetof(rvsobj, pos) == 48 && offsetof(rvsobj, limbs) == 108);

// The sub-object operation table: the managed operations, then the per-tick update.
struct rvsobj_vtbl {
  rv_vtbl base;
  void (*update)(rvsobj* sobj);
};
extern const rvsobj_vtbl vtbl_rvsobj;

inline rvsobj* as_rvsobj(rvhdr* h) { return reinterpret_cast<rvsobj*>(h); }

// The limb block of a skinned sub-object: 15 limb matrices that severed limbs draw with, 15
// matrices of the skin renderer's own, and the severed mask (bit n: limb n is severed).
struct limbset {
  RVMATRIX limb[RVOBJ_MAX_LIMB_SLOTS];
  RVMATRIX skin[RVOBJ_MAX_LIMB_SLOTS];
  u32 severed_mask;
  u8 reserved[12];
};
static_assert(sizeof(limbset) == 1936);

// Makes the missing sub-objects of every atomic of both clump slots.
void obj_create_sobjs(rvobj* obj);
// The same for the atomics whose id matches (id 0: every atomic with a non-zero id); returns
// the last sub-object matched, or null.
rvsobj* obj_create_sobjs_by_id(rvobj* obj, u32 id);
void obj_set_all_sobjs_priority(rvobj* obj, s32 priority);
void obj_set_sobj_priority(rvobj* obj, u32 id, s32 priority);
void obj_force_culling_off(rvobj* obj);
// Makes sub-objects only when the object has none yet, then sets every sub-object's offset.
void obj_set_z_offsets(rvobj* obj, f32 offset);
rvsobj* obj_first_sobj(rvobj* obj);
rvsobj* obj_find_sobj_by_id(rvobj* obj, u32 id);
// Calls fn on every sub-object with the id, or on all of them for id 0.
void obj_apply_to_sobj_with_id(rvobj* obj, u32 id, void (*fn)(rvsobj* sobj));
void obj_set_sobj_pos(rvobj* obj, u32 id, const RVVECTOR* pos);
void obj_set_sobj_alpha(rvobj* obj, u32 id, u8 alpha);
// Searches the atomics of the frames below the object's frame, depth levels deep.
rvsobj* obj_find_child_sobj_by_id(rvobj* obj, u32 id, s32 depth);
rvsobj* rwframe_find_child_sobj_by_id(RwFrame* frame, u32 id, s32 depth);

// The atomic's sub-object (through its plug-in back-link), or null.
rvsobj* atomic_get_sobj(const RpAtomic* atomic);

void sobj_get_pos(const rvsobj* sobj, RVVECTOR* out);
void sobj_set_pos(rvsobj* sobj, const RVVECTOR* pos);  // RVOBJ_POS_CHANGED on
void sobj_get_pos_vel(const rvsobj* sobj, RVVECTOR* out);
void sobj_set_pos_vel(rvsobj* sobj, const RVVECTOR* vel);  // RVOBJ_POS_SET and _POS_VEL on
void sobj_get_ang(const rvsobj* sobj, RVVECTOR* out);
void sobj_set_ang(rvsobj* sobj, const RVVECTOR* ang);  // RVOBJ_ANG_CHANGED on
void sobj_get_ang_vel(const rvsobj* sobj, RVVECTOR* out);
void sobj_set_ang_vel(rvsobj* sobj, const RVVECTOR* vel);  // RVOBJ_ANG_VEL on
// The position row of the sub-object's frame's world matrix.
RVVECTOR* sobj_get_world_pos(rvsobj* sobj);

// Visibility is the atomic's render flag.
RpAtomic* hide_atomic(RpAtomic* atomic);
RpAtomic* unhide_atomic(RpAtomic* atomic);  // leaves only the render flag set
void hide_sobj(rvsobj* sobj);
void unhide_sobj(rvsobj* sobj);
bool is_sobj_hidden(const rvsobj* sobj);
// The same on the atomic and on every atomic of every frame below its frame.
void hide_sobj_and_children(rvsobj* sobj);
void unhide_sobj_and_children(rvsobj* sobj);
RwFrame* rwframe_hide_objects_and_children(RwFrame* frame, void* data);
RwFrame* rwframe_unhide_objects_and_children(RwFrame* frame, void* data);
RwObject* rwobject_hide_my_object(RwObject* object, void* data);
RwObject* rwobject_unhide_my_object(RwObject* object, void* data);
// Act on the first sub-object with the id and return it.
rvsobj* hide_sobj_by_sobj_id(rvobj* obj, u32 id);
rvsobj* unhide_sobj_by_sobj_id(rvobj* obj, u32 id);
bool sobj_does_atomic_have_children(const rvsobj* sobj);
// RVSOBJ_TRUE_CLIP on or off on the sub-object and the sub-objects of the atomics below it.
void set_true_clip_flag_on_sobj_and_children(rvsobj* sobj, bool on);

// Priority 18 marks the atomic translucent; leaving 18 clears the mark.
void sobj_set_priority(rvsobj* sobj, s32 priority);
void sobj_set_transl_flag(rvsobj* sobj);
RpAtomic* atomic_set_transl_flag(RpAtomic* atomic);
void sobj_no_zwrite(rvsobj* sobj);
void sobj_disable_blending(rvsobj* sobj);  // source one, destination zero
void sobj_set_alpha(rvsobj* sobj, u8 alpha);
void sobj_use_material_color(rvsobj* sobj);

// The sub-object's per-tick motion (vtbl_rvsobj's update), run at the start of its object's
// update with that object's obj_game_speed.
void update_rvsobj(rvsobj* sobj);
// Runs a live sub-object's update through its table.
void update_rvhdr_sobj(rvhdr* sobj);
void vdestroy_rvsobj(rvhdr* sobj);

// ---- Materials --------------------------------------------------------------------------

// Material lookups by the material id (low 12 bits of its plug-in id word) or by the name of
// its texture, ignoring case.
RpMaterial* obj_find_material_by_id(rvobj* obj, u32 id);
RpMaterial* sobj_find_material_by_id(const rvsobj* sobj, u32 id);
RpMaterial* sobj_find_material_with_texture(const rvsobj* sobj, const char* name);
RpMaterial* obj_find_material_with_texture(const rvobj* obj, const char* name);
// Replaces the texture pointer of the first material with the id (no reference counting).
void sobj_swap_material_texture(rvsobj* sobj, u32 material_id, RwTexture* texture);
void material_set_zbias(RpMaterial* material, f32 zbias);
void material_set_reflection_texture(RpMaterial* material, RwTexture* texture);
// Parks the reflection texture aside and clears it, unless one is parked already.
void material_cache_reflection_texture(RpMaterial* material);
// Puts a parked reflection texture back.
void material_restore_reflection_texture(RpMaterial* material);
// Red, green, blue and alpha of the first material with the id all set to value.
void obj_set_material_fade(rvobj* obj, u32 material_id, u8 value);
// Every material of the atomic's geometry takes the alpha; the geometry modulates by the
// material colour. Null geometry: nothing.
RpAtomic* set_atomic_material_alpha(RpAtomic* atomic, u8 alpha);
RpAtomic* force_atomic_material_alpha(RpAtomic* atomic, u8 alpha);
// Every material's specular coefficient multiplied by value / 255, ambient and diffuse kept.
// Null geometry: nothing.
RpAtomic* set_atomic_material_specular(RpAtomic* atomic, s32 value);
void obj_for_all_atomics_set_material_alpha(rvobj* obj, u8 alpha);

// Fades a material of the first sub-object with sobj_id by step colour units per tick for
// ticks ticks; a material that reaches black hides its object. The process, or null when the
// sub-object or material is missing.
constexpr s32 PID_FADE_MATERIAL = 0x5010;
rvproc* fade_material(rvobj* obj, u32 sobj_id, u32 material_id, f32 step, s32 ticks);
f32 p_fade_material();

// ---- The object process -----------------------------------------------------------------

constexpr s32 PID_OBJ = 0x5001;
constexpr s32 PRIORITY_OBJ = 15;
constexpr s32 PID_SCALE = 0x5022;

extern rvlist fgnd_rvobj_list;      // updated by the object process and drawn
extern rvlist particle_rvobj_list;  // updated but not drawn by the foreground pass
// Speed factor of the object being updated: 1 with RVOBJ_FIXED_SPEED, else game_speed.
extern f32 obj_game_speed;
// Rotation that faces the camera, recomputed by the display at the start of every object pass.
extern RVMATRIX camera_facing_matrix_ay;

// Empties the object lists (and, through rvobj_services, the light and effect render lists)
// and starts the object process (no stack, PID_OBJ, PRIORITY_OBJ). Called at every kernel reset.
void start_obj_proc();
f32 p_obj();
void insert_fgnd_rvobj(rvobj* obj);
void insert_particle_rvobj(rvobj* obj);
void remove_fgnd_rvobj(rvobj* obj);  // off the foreground list, not destroyed
// The per-tick update: sub-objects, angles, gravity, velocity, pivot and scale into the matrix,
// the frame, clump slot 1's frame and the limb matrices that follow the object.
void update_rvobj(rvobj* obj);
// Writes only the position into the matrix (and clump slot 1's frame and the further limb
// matrices).
void update_obj_pos(rvobj* obj);
// Copies the source's motion state, updates once, then takes the source's flags and lights.
void obj_match_pos_ang_to_src_obj(rvobj* obj, const rvobj* src);
// Turns the atomic's frame to camera_facing_matrix_ay; an atomic walker (data ignored).
RpAtomic* AtomicFaceCamera(RpAtomic* atomic, void* data);

// A row of a scale table; the caller keeps the table alive while the process runs.
constexpr u32 SCALE_STEP_END = 0x10000;        // end of the table
constexpr u32 SCALE_STEP_DRIVES = 0x40000;     // the step drives the scale
constexpr u32 SCALE_STEP_EASE_OUT = 0x400000;  // sine ease
constexpr u32 SCALE_STEP_EASE_IN = 0x800000;   // one-minus-cosine ease
struct scale_step {
  u32 flags;
  RVVECTOR target;
  f32 duration;  // ticks
};
static_assert(sizeof(scale_step) == 20);

// Data of a scale process.
struct scale_proc_data {
  rvhdr hdr;
  item obj;
  const scale_step* table;
  const scale_step* step;
  RVVECTOR start_scale;  // (1, 1, 1) at the start
  f32 time;              // spent in the current step, in game_speed units
};
// Animates the object's scale through the table (no stack, PID_SCALE, priority 32); the
// process's data, or null.
scale_proc_data* start_scale_proc(rvobj* obj, const scale_step* table);
f32 p_scale();

// ---- Bones ------------------------------------------------------------------------------

// Bone flags (rvbone::flags).
constexpr u8 RVBONE_HAS_CHILDREN = 0x01;
constexpr u8 RVBONE_LOCAL_ELSEWHERE = 0x02;  // the local matrix is written by someone else
constexpr u8 RVBONE_SKIP = 0x04;             // the hierarchy update leaves the bone alone
constexpr u8 RVBONE_TRACK_VEL = 0x08;        // track the world velocity
constexpr u8 RVBONE_CALC_WORLD = 0x10;       // the hierarchy update computes the world matrix
constexpr u8 RVBONE_CLOTH = 0x20;            // node-id bit 0x2000
constexpr u8 RVBONE_NODE_1000 = 0x40;        // node-id bit 0x1000
// Bone flags 2.
constexpr u8 RVBONE2_BLENDED = 0x02;          // another bone's rotation was blended in
constexpr u8 RVBONE2_REROOTED = 0x04;         // toggled by re-rooting
constexpr u8 RVBONE2_SCALED = 0x20;           // apply the bone scale
constexpr u8 RVBONE2_COLLAPSED_ABOVE = 0x40;  // collapsed through itself or an ancestor
constexpr u8 RVBONE2_COLLAPSED = 0x80;

// The game's record of one node of a model's animation hierarchy. From get_mem.
struct rvbone {
  RVMATRIX world;                // identity at creation
  addr32<RVMATRIX> local;        // object-space matrix in the hierarchy (what the skin uses)
  addr32<RVMATRIX> built_local;  // the same pointer as at build time
  s32 tag;                       // node id without its limb number
  s32 limb;                      // bits 16 to 19 of the node id; -1 at creation
  s32 index;                     // in the object's bone table
  u8 flags;                      // RVBONE_*
  u8 flags2;                     // RVBONE2_*
  u8 spare_flags[2];
  addr32<cloth_bone> cloth;
  f32 inv_length;  // 1 / length of the offset from the parent
  f32 rot_weight;  // used by the posing
  f32 pos_weight;
  s32 last_pose_tick;  // exec_tick_ctr of the last pose written
  addr32<rvbone> parent;
  addr32<rvbone> next_sibling;
  addr32<rvbone> first_child;
  addr32<rvbone> next_copy;    // chain of the bones that copy this one
  addr32<rvbone> copy_source;  // whose results this bone takes over unchanged
  rvlist bone_list;            // owning; destroyed with the bone
  RVQUAT accum_rot;            // rotation in object space, composed from the root
  RVVECTOR offset;             // from the parent, in the parent's space (root: object space)
  RVVECTOR scale;              // (1, 1, 1) at creation
  RVVECTOR world_vel;          // change of the world position in the last update
  RVQUAT local_rot;            // relative to the parent, written by the animation
  RVQUAT held_rot;             // the extra-arms blend's copy of the local rotation
  RVVECTOR smooth_vel;         // exponential average of world_vel
  RVVECTOR bind_pos;           // in the skin's bind pose, object space
};
static_assert(sizeof(rvbone) == 240);
static_assert(offsetof(rvbone, local) == 64 && offsetof(rvbone, flags) == 84);
static_assert(offsetof(rvbone, parent) == 108 && offsetof(rvbone, accum_rot) == 132);

// The bone n of the object, or null when n is outside the table.
inline rvbone* obj_bone(const rvobj* obj, s32 n) {
  return (n >= 0 && n < obj->bone_count) ? obj->bones.get()[n].get() : nullptr;
}

constexpr s32 PID_BONE_HIERARCHY = 0x5006;
constexpr s32 PRIORITY_BONE_HIERARCHY = 19;
// Most bones an object's hierarchy may hold: the update's visiting queue has room for this many.
constexpr s32 RVBONE_MAX_BONES = 150;

extern rvlist bone_hierarchy_rvobj_list;  // objects whose hierarchy the bone process updates
extern rvlist limb_bone_list;             // bones whose world position follows their object
extern rvlist ground_me_rvobj_list;       // objects grounded each tick

// Bone queries (n = -1 or a missing bone falls back to the object position).
void get_bone_world_pos(const rvobj* obj, s32 n, RVVECTOR* out);
void get_bone_relative_pos(const rvobj* obj, s32 n, RVVECTOR* out);
void get_bone_offset_world_pos(const rvobj* obj, s32 n, const RVVECTOR* offset, RVVECTOR* out);
// Bone n's local rotation, else the root bone's, else null.
RVQUAT* obj_get_bone_rot_quat(const rvobj* obj, s32 n);
rvbone* get_bone_with_tag(const rvobj* obj, s32 tag);
// World matrix = local matrix x object matrix, unless the hierarchy update maintains it.
void calc_bone_world_mat(const rvobj* obj, s32 n);
rvbone* force_calc_bone_world_mat(const rvobj* obj, s32 n);

// Bone state setters; a bone index outside the table or a missing bone does nothing.
void obj_set_bone_collapse_flag(rvobj* obj, s32 n);
void obj_clear_bone_collapse_flag(rvobj* obj, s32 n);
void obj_set_bone_calc_world_mat_flag(rvobj* obj, s32 n);
void rvobj_bones_dest_mat_no_update(rvobj* obj);
// Every bone's rotations and local matrix to identity, then update_rvobj.
void rvobj_zero_bone_rots(rvobj* obj);
// Moves the whole object so that bone n's world position is target (x and z only for _xz).
void set_bone_world_pos(rvobj* obj, s32 n, const RVVECTOR* target);
void set_bone_world_pos_xz(rvobj* obj, s32 n, const RVVECTOR* target);
// Keeps bone n's world position row following the object every tick (severed limbs).
void auto_calc_limbobj_bone_world_pos(rvobj* obj, s32 n);
void limb_bone_calc_world_pos(rvhdr* entry);

// Empties the three bone lists and starts the bone process (no stack, PID_BONE_HIERARCHY,
// PRIORITY_BONE_HIERARCHY). Called at every kernel reset.
void start_bone_hierarchy_proc();
f32 p_bone_hierarchy();
void insert_bone_hierarchy_rvobj(rvobj* obj);
void pull_bone_hierarchy_rvobj(rvobj* obj);
// Composes the local rotations and offsets from the root into the object-space matrices, and
// the world matrices of the bones that ask for them.
void update_bone_hierarchy(rvobj* obj);

// ---- Bone tables ------------------------------------------------------------------------

// Node-id bits of a hierarchy node.
constexpr s32 RVNODE_LIMB_MASK = 0xf0000;  // the limb number, bits 16 to 19
constexpr s32 RVNODE_LIMB_SHIFT = 16;
constexpr s32 RVNODE_COPY = 0x8000;   // copies an earlier bone with the same tag
constexpr s32 RVNODE_CLOTH = 0x2000;  // bone flag RVBONE_CLOTH
constexpr s32 RVNODE_1000 = 0x1000;   // bone flag RVBONE_NODE_1000
// A tag-list entry that reserves an extra bone outside the hierarchy.
constexpr s32 RVBONE_TAG_EXTRA = -1;

// Builds the object's bone table from its model's animation hierarchy: tag list entry i
// (zero-terminated; may be null) asks for the node with that tag to become bone i, -1 reserves
// an extra bone. 1 when built (or when the object has a table already); 0 when there is no
// hierarchy, memory runs out or the table would exceed RVBONE_MAX_BONES bones.
s32 build_bones_tbl(rvobj* obj, const s32* tags);
rvbone* alloc_bone();
// Bone index of the tag (0 when no bone carries it).
s32 obj_get_bid_for_tid(const rvobj* obj, s32 tag);
void rvobj_destroy_bones(rvobj* obj);
// The bone drops out of animation and of the hierarchy update.
void rvbone_remove(rvbone* bone);
void rvbone_insert_child_of_parent(rvbone* bone, rvbone* parent);
void rvbone_insert_child_of_clone_parent(rvbone* bone, rvbone* source);
// Re-roots the bone's tree at the bone, reversing the chain above it.
void bone_make_parents_my_children(rvbone* bone);

// ---- Services of neighbouring modules ---------------------------------------------------
// What this module calls in modules built on top of it. X(entry, type, provider, if null, what it
// is): see kernel/proc/services.h.
// clang-format off
#define RVOBJ_SERVICES(X)                                                                          \
  X(plyr_obj, rvobj*, fight, STOP, "the current fighter's object (plyr_obj), or null")             \
  X(update_camera_facing_matrix, void(), scene_render, SKIP,                                       \
    "recomputes camera_facing_matrix_ay (skipped: the matrix is kept)")                            \
  X(pull_clump_from_world, void(RpClump* clump), scene_render, SKIP,                               \
    "takes a clump out of the world (skipped: destroying the clump takes it out anyway)")          \
  X(init_light_lists, void(), scene_light, SKIP, "empties the twelve light lists")                 \
  X(init_effect_render_lists, void(), scene_pfx, SKIP, "empties the two effect render lists")      \
  X(ground_me, void(rvobj* obj), scene_light, SKIP,                                                \
    "grounds an object of ground_me_rvobj_list")                                                   \
  X(cloth_bone_index_for_tag, s32(const rvobj* obj, s32 tag), scene_cloth, DEFAULT(-1),            \
    "index of the first cloth bone whose bone carries the tag, or -1")
// clang-format on
SERVICE_TABLE(rvobj_services, RVOBJ_SERVICES);

// Fills the kernel's services this module provides (start_obj_proc, start_bone_hierarchy_proc)
// and the 2D layer's object and material entries.
void rvobj_install();
