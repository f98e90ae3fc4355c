// rv_particle.h -- effect objects: the managed wrapper that puts one particle-library effect into
// the scene (its memory, its emitters and drawing bound to objects, bones and sub-objects, its
// own process, the render lists and the sort-tree drawing), and effect clones that draw an
// effect's particles a second time under another matrix.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "particles/core/particle.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

// Effect object flags (pfx::flags).
constexpr u8 PFX_OBJ_DESTROYING = 0x80;
constexpr u8 PFX_OBJ_OWNS_RENDER = 0x40;  // the render object dies with the effect
constexpr u8 PFX_OBJ_ACTIVE = 0x10;       // drawn, and run by the effect control
constexpr u8 PFX_OBJ_NOT_SORTED = 0x08;   // kept out of the render sort tree

// Emitter binding flag: the bound object dies with the effect.
constexpr u8 PFX_BINDING_OWNS = 0x80;

// Effect clone flags (pfx_clone::flags).
constexpr u8 PFX_CLONE_DESTROYING = 0x80;
constexpr u8 PFX_CLONE_OWNS_FIRST = 0x40;
constexpr u8 PFX_CLONE_OWNS_SECOND = 0x20;

constexpr s32 PRIORITY_PFX = 46;         // effect processes run after the scene's
constexpr s32 PFX_RENDER_PRIORITY = 18;  // draw-order class of a new effect or clone
constexpr f32 PFX_NO_KILL_PLANE = -10000.0f;

// Where one emitter is born: the object (an rvobj, an rvsobj or another managed object) whose
// matrix the emitter follows.
struct pfx_binding {
  item obj;
  u8 flags;  // PFX_BINDING_OWNS
  u8 pad[3];
};
static_assert(sizeof(pfx_binding) == 12);

// Called before an effect is drawn, with apfx set to it.
typedef void pfx_pre_render_fn();
// Fills in a new effect before it is laid out: the record, whose one emitter is a scratch one.
typedef void pfx_setup_fn(pfx_effect* effect);

constexpr s32 PFX_LAYER_WORDS = 16;

struct pfx {
  rvhdr hdr;  // vtbl_pfx
  u8 flags;   // PFX_OBJ_*
  u8 further_flags[3];
  item process;                    // the effect's own process, when it has one
  addr32<RVMATRIX> render_matrix;  // drawn under it (with pre_render), or null
  item render_obj;                 // what render_matrix belongs to
  addr32<pfx_binding> bindings;    // one per emitter, or null
  f32 depth_offset;                // added to the camera depth in the sort tree
  s32 render_priority;             // draw-order class in the sort tree
  s32 last_run_tick;               // exec_tick_ctr when the process last woke
  f32 ticks_slept;                 // sum of the whole ticks the process slept
  f32 time_slept;                  // the same, times game_speed
  addr32<void> memory;             // the bindings and the effect's block
  codeaddr32<pfx_pre_render_fn> pre_render;
  addr32<rvobj> fighter;  // the fighter a definition bound emitter 0 to, or null
  pfx_effect effect;
  u32 layer_words[PFX_LAYER_WORDS];  // scratch of game code's effect routines; 0 at creation
  // The caller's user data follows.
};

// Draws an effect's particles again under the clone's matrix.
struct pfx_clone {
  rvhdr hdr;  // vtbl_pfx_clone
  u8 flags;   // PFX_CLONE_*
  u8 pad[3];
  addr32<pfx> source;
  u32 source_stamp;         // the source's stamp: a clone outliving its source is destroyed
  addr32<RVMATRIX> matrix;  // null until bound
  item first_obj;
  item second_obj;
  f32 depth_offset;
  s32 render_priority;
};

extern const rv_vtbl vtbl_pfx;  // answers the process-data query
extern const rv_vtbl vtbl_pfx_clone;

inline pfx* as_pfx(rvhdr* h) { return reinterpret_cast<pfx*>(h); }
inline bool is_pfx(const rvhdr* h) { return h && h->vtbl.get() == &vtbl_pfx; }
// The caller's user data behind the record.
inline void* pfx_user_data(pfx* p) { return p + 1; }

// ---- Globals ----------------------------------------------------------------------------------
// Owning lists of every effect object and every clone; emptied at every kernel reset.
extern rvlist pfx_render_list;
extern rvlist pfx_clone_render_list;
// The effect whose process runs now or that is being drawn, and the objects bound to its
// emitter 0 and to its drawing (by type: a game object or a sub-object, else null).
extern pfx* apfx;
extern rvobj* apfx_emitter_obj;
extern rvsobj* apfx_emitter_sobj;
extern rvobj* apfx_render_obj;
extern rvsobj* apfx_render_sobj;
// The current camera's world matrix, taken once a frame when the effects join the sort tree.
extern RVMATRIX inverse_camera_matrix;

// ---- Creation and destruction -----------------------------------------------------------------
// A new effect object with user_size bytes of user data: defaults, masks, the set-up function's
// emitter and fields (when given), one block for the bindings and the effect, one empty frame.
// With an entry function it gets a no-stack process (PRIORITY_PFX, pid, entry) that dies with
// it, whose turns open and close the effect's frame. It joins pfx_render_list. Returns the
// process (null without one); *out is the effect object, or null when the renderer cannot draw
// the mask, memory runs out, the counts are unusable or no stream memory is left.
rvproc* new_pfx_create_raw_userdata(const pfx_build_info* build, u32 user_size, s32 max_particles,
                                    u32 render_mask, u32 property_mask, pfx_setup_fn* setup,
                                    s32 pid, rvproc_entry* entry, pfx** out);
// The same over a build description of one emitter whose options byte is `options`.
rvproc* pfx_create_raw_userdata(u32 user_size, u8 options, s32 max_particles, u32 render_mask,
                                u32 property_mask, pfx_setup_fn* setup, s32 pid,
                                rvproc_entry* entry, pfx** out);
// Destroys the owned render and emitter objects, frees the block three frames later, then the
// record. Nothing when it is already being destroyed.
void vdestroy_pfx(rvhdr* object);
// A clone of the effect on pfx_clone_render_list, or null.
pfx_clone* pfx_create_clone(pfx* source);
void vdestroy_pfx_clone(rvhdr* object);

// ---- Bindings ---------------------------------------------------------------------------------
// Emitter n (0 to the emitter count - 1; the forms without n use 0) or the drawing follows a
// bone's world matrix (kept up to date by the hierarchy update from now on; a missing bone: the
// object's matrix), a sub-object's frame or an object's frame. The drawing forms draw the effect
// under that matrix. Nothing when the effect or the object is missing or n is out of range.
void pfx_bind_emitter_num_to_obj_bone(pfx* p, rvobj* obj, s32 bone, s32 n);
void pfx_bind_emitter_to_obj_bone(pfx* p, rvobj* obj, s32 bone);
void pfx_bind_render_to_obj_bone(pfx* p, rvobj* obj, s32 bone);
void pfx_bind_emitter_num_to_sobj(pfx* p, rvsobj* sobj, bool owned, s32 n);
void pfx_bind_emitter_to_sobj(pfx* p, rvsobj* sobj, bool owned);
void pfx_bind_render_to_sobj(pfx* p, rvsobj* sobj, bool owned);
void pfx_bind_emitter_num_to_obj(pfx* p, rvobj* obj, bool owned, s32 n);
void pfx_bind_emitter_to_obj(pfx* p, rvobj* obj, bool owned);
void pfx_bind_render_to_obj(pfx* p, rvobj* obj, bool owned);
// Binds emitter n (0) to a new object with its own frame, owned by the effect and on the
// particle object list; when the emitter already owns a live object, that one is returned.
// The object, or null.
rvobj* pfx_bind_to_new_obj(pfx* p, s32 object_id);
rvobj* pfx_bind_emitter_num_to_new_obj(pfx* p, s32 object_id, s32 n);
// The clone draws under a new object of its own (owned, on the particle object list).
rvobj* pfx_clone_bind_render_to_new_obj(pfx_clone* clone, s32 object_id);

// ---- Queries and small operations -------------------------------------------------------------
// The live object bound to emitter n, or null.
rvhdr* pfx_get_emitter_obj(pfx* p, s32 n);
// Where the effect is: the world position of the frame of emitter 0's live object (nothing
// written for an object of another type), else the position of the current frame-slot transform.
void rvpfx_get_origin(pfx* p, RVVECTOR* out);
void hide_pfx(pfx* p, bool on);
// The texture of the art item, when found, becomes the effect's.
void set_pfx_texture(pfx_effect* effect, sec_slot_handle slot, artid id);

// ---- The frame --------------------------------------------------------------------------------
// Hands the camera-facing matrix and Camera to the particle system and starts the particle
// count; the end closes the count.
void rvpfx_camera_begin();
void rvpfx_camera_end();
// Once a frame: the floor height becomes the particle system's environment value (0x500).
void rvpfx_set_environment();
// Installs the metrics timers (microsecond timers n + 5). Returns 1.
s32 rvpfx_init();
// Around runs of effects in the sort tree; nothing to do on this platform.
void pfx_start_batch();
void pfx_end_batch();
// Takes the camera's world matrix and adds every live effect and clone to the sort tree.
void insert_PFXlist_in_transl_tree();
// An effect with live particles joins the sort tree at its render priority, keyed by the camera
// depth of its origin plus its depth offset, unless it is kept out of the tree. A clone joins
// keyed by its source's current transform; a clone whose source is gone is destroyed.
void InsertPFXInTranslTree(pfx* p);
void InsertPFXCloneInTranslTree(pfx_clone* clone);
// The sort tree's drawing of an effect and of a clone.
void render_pfx(pfx* p);
void render_pfx_clone(pfx_clone* clone);
// Pre-render function of the drawing bindings: the render matrix becomes the current frame
// slot's transform.
void apfx_set_transform_matrix();
// The hooks of effect processes: the frame opened before the turn and closed after it.
void pfx_pre_wake(rvproc* process);
void pfx_post_sleep(rvproc* process);
// Forgets both render lists (their nodes went with the wave memory).
void init_pfx_render_lists();

// ---- Services of neighbouring modules ---------------------------------------------------------
// What effect objects ask of the fight runtime, built on top of them. X(entry, type, provider, if
// null, what it is): see kernel/proc/services.h.
// clang-format off
#define RVPFX_SERVICES(X)                                                                          \
  X(floor_height, f32, fight, DEFAULT(0.0f),                                                       \
    "the floor height of the game record, the particles' environment value")                       \
  X(start_usec_timer, void(s32 n), fight, SKIP, "starts microsecond timer n")                      \
  X(stop_usec_timer, u64(s32 n), fight, DEFAULT(0), "its microseconds (the metrics read 0)")
// clang-format on
SERVICE_TABLE(rvpfx_services, RVPFX_SERVICES);

// Fills the objects' reset of the effect render lists, and the frame render's particle frame,
// camera hooks, the effects' insertion and drawing.
void rvpfx_install();
