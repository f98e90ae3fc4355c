// pfxscript.h -- the game's effect layer: effect banks built from bank scripts into fifteen bank
// slots, the packed effect handles that name their effects, effect control by handle, name and
// effect object, the effect-update process, and the effect definitions with the script commands
// that write them.
#pragma once

#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/pfx/rv_particle.h"

// ---- Load contexts ----------------------------------------------------------------------------
// What a loaded script was loaded for: the art slot that holds its textures, an owner object
// and a word of the loader's. A bank's owner, script slot and texture slot follow from it.
struct load_context {
  sec_slot_handle art_slot;
  addr32<rvobj> owner;
  u32 word;
};
static_assert(sizeof(load_context) == 12);

// The script's load context (kept in the last word of its record), or null.
load_context* cmdscript_load_context(const cmo* script);
void cmdscript_set_load_context(cmo* script, const load_context* context);

// ---- Banks and handles ------------------------------------------------------------------------
typedef u32 fx_handle;  // 0 is none

constexpr s32 FX_BANK_SLOTS = 15;
constexpr s32 FX_BANK_MAX_EFFECTS = 1024;   // what a handle's 10-bit index can name
constexpr u32 FX_BANK_HANDLE = 0xDEADBABE;  // what game code gets for a loaded bank

// Handle fields: slot (bits 0-3), effect index (4-13), kind (14-15), emitter (16-19),
// generation (24-31).
constexpr u32 FX_KIND_EFFECT = 1;
constexpr u32 FX_KIND_EMITTER = 2;
inline u32 fx_handle_slot(fx_handle h) { return h & 0xF; }
inline s32 fx_handle_index(fx_handle h) { return s32((h >> 4) & 0x3FF); }
inline u32 fx_handle_kind(fx_handle h) { return (h >> 14) & 3; }
inline u32 fx_handle_generation(fx_handle h) { return h >> 24; }
inline s32 emitter_id_from_handle(fx_handle h) { return s32((h >> 16) & 0xF); }

// Owner bits of a bank.
constexpr s32 FX_OWNER_PLAYER_1 = 1;
constexpr s32 FX_OWNER_PLAYER_2 = 2;
constexpr s32 FX_OWNER_ARENA = 4;  // the arena or the mode
constexpr s32 FX_OWNER_PROCESS = 8;
constexpr s32 FX_OWNER_ANY = 255;

// A weak reference to one effect object of a bank.
struct fx_ref {
  addr32<pfx> effect;
  u32 stamp;
};

// A loaded bank: a managed object allocated in one piece with its arrays and name.
struct effectbank {
  rvhdr hdr;  // vtbl_effectbank
  s32 slot;   // 1 to 15
  s32 generation;
  addr32<char> name;
  s32 owner;  // FX_OWNER_* bits
  s32 capacity;
  s32 count;
  addr32<fx_ref> effects;       // capacity entries
  addr32<fx_handle> transfers;  // per effect: the effect that receives its particles, or 0
};
extern const rv_vtbl vtbl_effectbank;

// The bank table (slot n at index n - 1) and the slots' generation counters.
extern item banks[FX_BANK_SLOTS];
extern s32 bank_instance_counter[FX_BANK_SLOTS];
// The bank being filled by a load, or null.
extern effectbank* current_effect_bank;

// What a handle stands for.
struct fx_info {
  effectbank* bank;
  s32 index;
  pfx* effect;
};
// The last handle resolved and its answer.
extern fx_handle cached_handle;
extern fx_info cached_info;

// Empties the bank table and the cache and starts the effect-update process. Called by the mode
// teardown after unload_all_effect_banks.
void pfxscript_initialize();
// Loads a bank with the running interpreter's load context: FX_BANK_HANDLE, or 0 without an
// interpreter or context.
u32 load_effect_bank(const char* name);
// Loads the bank script `name` into the script slot its context chooses and builds its effects
// into the first free bank slot; the bank dies with its owner (the context's object, else the
// running process). The bank, or null: unknown context, missing owner, no data table, a capacity
// above FX_BANK_MAX_EFFECTS or negative, all fifteen slots live, no memory.
effectbank* load_effect_bank_with_context(const char* name, const load_context* context);
void unload_all_effect_banks();
// Destroys every live bank whose owner bits meet `bits`.
void fxbanks_unload_by_owner(s32 bits);
void bank_destroy(effectbank* bank);
void vdestroy_effectbank(rvhdr* bank);

// Fills out with the bank, index and effect object of an effect handle (kind 1), or {null, 0,
// null} when it does not resolve (dead bank or effect, reused slot, bad kind or slot).
void resolve_pfx_handle(fx_handle handle, fx_info* out);
// The first effect named `name`, in slot then effect order, of the live banks whose owner bits
// meet `bits`; 0 when absent.
fx_handle banks_find_owned_fx(const char* name, s32 bits);
fx_handle fx_by_owner(const char* name, s32 bits);
// The same with the caller's owner bits: from the running script's load context, else from the
// running process's pid (0x1001 and 0x100a player 1, 0x1002 and 0x100b player 2, any other the
// arena).
fx_handle fx(const char* name);
// The effect named `name` in the bank FX_BANK_HANDLE stands for; 0 for any other bank handle.
fx_handle fx2(u32 bank_handle, const char* name);
// The first effect whose association word is `value`.
fx_handle fx_by_id(s32 value, s32 bits);
pfx* find_pfx_by_handle(fx_handle handle);
pfx* pfx_from_handle(fx_handle handle);
pfx* pfx_from_emitter(fx_handle handle);  // an effect or emitter handle
pfx* find_pfx_by_name(const char* name);
pfx* find_pfx_by_name_by_bankowner(const char* name, s32 bits);
// Resets the first exhausted or unused emitter of the effect and returns its emitter handle;
// 0 when none is free or the handle does not resolve.
fx_handle fx_next_emitter(fx_handle handle);

// ---- Effect control ---------------------------------------------------------------------------
// By handle: each does nothing when the handle does not resolve. Emitter forms take an effect
// handle (emitter 0) or an emitter handle, and ignore an emitter the effect does not have.
void fx_hide(fx_handle handle, s32 on);
void fx_set(fx_handle handle, pfx_field_id field, f32 value);         // 0x2xx only
void fx_get_v3(fx_handle handle, pfx_field_id field, RVVECTOR* out);  // 0x2xx only
// 0x202 moves the handle's emitter rather than emitter 0.
void fx_set_param_v3(fx_handle handle, pfx_field_id field, f32 x, f32 y, f32 z);
void fx_disable_ztest(fx_handle handle, s32 on);
void fx_set_render_priority(fx_handle handle, s32 priority);
// Effect `handle` hands its particles to effect `target` every frame (0: no longer).
void fx_transfer(fx_handle handle, fx_handle target);
// The emitter reset and the effect emptied (no particles, time 0).
void fx_reset(fx_handle handle);
void fx_reset_emit(fx_handle handle);
// The effect active; the emitter's cycle restarted from cycle 0.
void fx_restart_emit(fx_handle handle);
void fx_pause_emit(fx_handle handle);
void fx_resume_emit(fx_handle handle);  // and the effect active
void fx_bind_emitter_to_obj_bone(fx_handle handle, rvobj* obj, s32 bone);
void fx_bind_render_to_sobj(fx_handle handle, rvsobj* sobj);
void fx_bind_render_to_obj_bone(fx_handle handle, rvobj* obj, s32 bone);

// By name (the first effect of that name in any bank) and by effect object.
void reset_effect(const char* name);
void reset_effect_ppfx(pfx* p);  // inactive, every emitter reset, emptied
void restart_effect(const char* name);
void restart_effect_ppfx(pfx* p);  // active, emitter 0's cycle restarted
void resume_effect(const char* name);

// System fields (0x5xx; others are ignored).
void fxsys_set(pfx_field_id field, f32 value);
void fxsys_set_v3(pfx_field_id field, f32 x, f32 y, f32 z);

constexpr s32 FX_LAUNCH_OBJ_ID = 0x8227;
// The game object the effect's emitter 0 follows, or null when it follows none (or no object).
rvobj* fx_emitter0_obj(fx_handle handle);
// Resets the effect and emits it at (x, y, z) from the object its emitter 0 follows, or from a
// new one; the object, or null when the handle does not resolve.
rvobj* launch_fx_at_pos_with_obj(fx_handle handle, f32 x, f32 y, f32 z);
// The same for one emitter of an effect, on a new object of its own.
rvobj* rv_chess_launch_fx_at_pos_with_obj_emit_based(fx_handle emitter, f32 x, f32 y, f32 z);

// The effect-update process: every active effect of every bank once a tick, transfers between
// them, effects falling inactive once empty and spent. Not while the game is paused.
constexpr s32 PID_UPDATE_EFFECTS = 0x7777;
constexpr s32 PRIORITY_UPDATE_EFFECTS = 46;
f32 p_update_effects();
void bank_run_fx(effectbank* bank);

// ---- Definitions ------------------------------------------------------------------------------
// The one definition environment: which effect, emitter and behaviour the commands write.
struct pfxscript_environment {
  s32 active;                 // 1 while a bank row runs
  s32 parametric;             // 1 while a parametric effect is built
  addr32<pfx> effect_object;  // built last
  addr32<pfx_effect> effect;  // being defined, from its initialisation on
  addr32<pfx_emitter_rec> emitter;
  addr32<s32> row_counter;   // effects the bank row still builds
  addr32<pfx_table> tables;  // two table records collected for the effect
  addr32<const char> name_override;
  addr32<const char> texture_name;
  s32 emitter_definition;  // script function that defines the emitter
  f32 drag_coefficient, growth_coefficient;
  s32 reserved;
  s32 behavior_count;
  addr32<pfx_behavior_rec> behavior;       // written by update, kill and initial commands
  addr32<pfx_behavior_rec> next_behavior;  // target of change commands; null for the last
};
extern pfxscript_environment pfxscript_env;
extern cmo* g_pfx_cmo;
extern s32 g_profile_enabled;
extern f32 parametric_birthrate;
// The loader's scratch behaviours (PFX_MAX_BEHAVIORS records) while a bank loads.
extern pfx_behavior_rec* behavior_buffer;

// The rows that bank scripts describe effects with.
struct fx_texture_row {
  addr32<const char> name;
  s32 frame_count;
  f32 frame_fraction;  // frame width as a fraction of the texture's width
  f32 ticks_per_frame;
};
struct fx_emitter_row {
  RVVECTOR origin;
  s32 function;  // the emitter's definition function
};
struct fx_step_row {
  addr32<const char> name;
  s32 association;
  addr32<const fx_texture_row> texture;
  addr32<const fx_emitter_row> emitter;
  addr32<const s32> behaviors;  // one definition function per row
  f32 rate;
  u32 unused;
  f32 max_particles;
  s32 blend_mode;
  f32 depth_offset;
};
static_assert(sizeof(fx_step_row) == 40);
struct fx_parametric_row {
  addr32<const char> name;
  s32 association;
  addr32<const char> texture;
  addr32<const fx_emitter_row> emitter;
  addr32<const f32> size_curve;
  addr32<const f32> rotation_curve;
  addr32<const s32> color_curve;  // rows of r, g, b, a
  RVVECTOR acceleration;
  u32 unused0;
  f32 vertical_acceleration;
  u32 unused1;
  f32 lifetime;
  f32 rate;
  f32 budget;  // max particles = budget x 1.1
  s32 blend_mode;
  f32 depth_offset;
};
static_assert(sizeof(fx_parametric_row) == 72);
static_assert(offsetof(fx_parametric_row, vertical_acceleration) == 44);

// Build an effect of the row with emitter_count emitters into the current bank (with the running
// script's functions); nothing outside a bank row, when the row has built its effects already, or
// for fewer than one emitter.
void build_step_effect(cmo* script, fx_step_row* row, s32 emitter_count);
void build_parametric_effect_from_table(cmo* script, fx_parametric_row* row, s32 emitter_count);
// The effect objects' set-up function for definitions.
void initialize_effect(pfx_effect* effect);

// Binds the script commands 1,610 to 1,705 and fills the script commands' fx_transfer. Once, at
// start-up, before any script loads.
void pfxscript_install();

// ---- Services of neighbouring modules ---------------------------------------------------------
// The fight runtime's game record. X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define PFXSCRIPT_SERVICES(X)                                                                      \
  X(player_obj, rvobj*(s32 player), fight, DEFAULT(nullptr),                                       \
    "the fighter object of player 0 or 1")                                                         \
  X(background_obj, rvobj*(), fight, DEFAULT(nullptr), "the arena's background object")
// clang-format on
SERVICE_TABLE(pfxscript_services, PFXSCRIPT_SERVICES);
