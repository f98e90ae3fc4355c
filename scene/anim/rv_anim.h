// rv_anim.h -- animation states and their processes: stepping frames, posing bones from
// animation blocks (weighted across states, with root motion, tags and the special channels),
// starting animations by set or transition, hand and face poses, and the shared animation sets
// with their loaders.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "scene/anim/anim_block.h"

struct rvobj;
struct rvpdata_anim;

// The bone-index map of mirrored poses: a count, then that many s32 entries; entry i is the
// bone that mirrors bone i.
struct flip_bone_table {
  s32 count;
};
inline s32 flip_bone(const flip_bone_table* table, u32 i) {
  return reinterpret_cast<const s32*>(table + 1)[i];
}

// ---- Slot flags -------------------------------------------------------------------------------
// Given by whoever starts an animation; one word per slot.
constexpr u32 ANIM_MODE_MASK = 0x7;         // frame mode:
constexpr u32 ANIM_MODE_LOOP = 0;           //   0 or 1: loop
constexpr u32 ANIM_MODE_PING_PONG = 2;      //   reflect at the ends
constexpr u32 ANIM_MODE_HOLD = 3;           //   hold at the ends
constexpr u32 ANIM_MODE_REPORT = 4;         //   call the wrap callback every tick
                                            //   5 to 7: free running
constexpr u32 ANIM_MIRROR = 0x8;            // toggles the object's flipped flag for this animation
constexpr u32 ANIM_PHASE = 0x10;            // start at the previous animation's phase
constexpr u32 ANIM_ROOT_WEIGHTED = 0x20;    // the root bone's position carries the channel weight
constexpr u32 ANIM_ROOT_STILL = 0x40;       // the root bone's position carries weight 0
constexpr u32 ANIM_KEEP_OBJECT = 0x80;      // start without touching the object
constexpr u32 ANIM_FROM_SNAPSHOT = 0x100;   // blend out of the pose snapshot; cleared at the end
constexpr u32 ANIM_REREAD_HEADING = 0x200;  // ask the object to re-read its root heading
constexpr u32 ANIM_PIN_CHANNELS = 0x400;    // pinned-bone channels are evaluated
constexpr u32 ANIM_MAIN_ONLY_BLENDING = 0x800;  // other objects' channels wait for weight 1
constexpr u32 ANIM_HALF_TURN_OUT = 0x1000;      // blended out with the root turned half a turn
constexpr u32 ANIM_FRAME_LAYOUT = 0x2000;       // copied from the animation when it starts
constexpr u32 ANIM_NO_FACE = 0x4000;            // pose channels leave the face slot alone
constexpr u32 ANIM_NO_PULL_TAGS = 0x10000;      // tags 0x500 to 0x502 are ignored
constexpr u32 ANIM_NO_PIN_TAGS = 0x20000;       // tags 0x503 and 0x504 are ignored

// ---- The animation state ----------------------------------------------------------------------

// Called by the frame modes with the state and the slot's frame, which it may change.
typedef void anim_wrap_fn(rvpdata_anim* state, f32* frame);

// The animation being played.
struct anim_slot {
  addr32<anim_script> anim;
  u32 flags;       // ANIM_*
  f32 prev_frame;  // the frame before the last step
  f32 frame;
  f32 low_frame, high_frame;  // the playing range
  f32 speed, extra_speed;     // frames per tick, added together
  codeaddr32<anim_wrap_fn> wrap;
  RVVECTOR root_acc;  // the root position the animation gave at the last pose
  f32 heading_acc;    // kept within one turn
  f32 move_weight;    // share of root motion that moves the object; 0 at creation
  f32 root_weight;    // share of root motion kept in the root bone; 1 at creation
};
static_assert(sizeof(anim_slot) == 60);

// The animation being blended away from (a transition copies the current slot into it).
struct anim_prev_slot {
  addr32<anim_script> anim;
  u32 flags;
  f32 frame;
  f32 low_frame, high_frame;
  f32 speed, extra_speed;
  codeaddr32<anim_wrap_fn> wrap;
  RVVECTOR root_acc;
  f32 heading_acc;
  f32 move_weight;  // kept, but posing uses the current slot's weights
  f32 root_weight;
};
static_assert(sizeof(anim_prev_slot) == 56);

// The state of an animated object, the data of its animation process. 260 bytes.
struct rvpdata_anim {
  rvhdr hdr;      // vtbl_rvpdata_anim
  item process;   // the process that owns the state
  item obj;       // the object whose bones are posed; a dead object stops posing
  item fighter;   // the fighter record the channels reach (weapons, shapes, hand processes)
  u32 hand_face;  // 1 for the states of hand and face processes
  s32 last_tick;  // exec_tick_ctr at the last pose
  s32 poses_this_tick;
  anim_slot cur;
  anim_prev_slot prev;
  f32 blend;       // progress of a transition, 0 to 1; 1 = none
  f32 blend_rate;  // the two rates are added, times the speed factor, each tick
  f32 blend_rate2;
  f32 weight;       // of this state's contribution to the bones, 0 to max_weight
  f32 weight_rate;  // per tick, times the speed factor
  f32 max_weight;
  u32 cursor_capacity;                // channels with cursors
  addr32<addr32<const u8>> cursors;   // 2 x capacity key cursors: current slot, then previous
  addr32<const anim_tag> tag_cursor;  // the current animation's current tag
  // Optional map of a channel's bone index to another (bytes); it must cover every bone index
  // of the animations played on the state.
  addr32<const u8> bone_remap;
  addr32<anim_script> next_hand_pose;  // chosen by pose channels
  addr32<anim_script> prev_hand_pose;
  f32 hand_pose_mix;    // share of the next hand pose; 1 at creation
  u32 hand_pose_flags;  // 0, or ANIM_MIRROR for a mirrored hand
  u32 further[11];      // not used by the animation code
};
static_assert(sizeof(rvpdata_anim) == 260);
static_assert(offsetof(rvpdata_anim, cur) == 44 && offsetof(rvpdata_anim, prev) == 104);
static_assert(offsetof(rvpdata_anim, blend) == 160 && offsetof(rvpdata_anim, cursors) == 188);
static_assert(offsetof(rvpdata_anim, hand_pose_flags) == 212);

extern const rv_vtbl vtbl_rvpdata_anim;
// A new state, or null when memory runs out: blend, weight, maximum weight, root weight and hand
// pose mix 1, everything else zero or none.
rvpdata_anim* get_rvpdata_anim();
// Frees the key cursors, clears the stamp and frees the record.
void vdestroy_rvpdata_anim(rvhdr* state);
// The state when the object is one, else null.
rvpdata_anim* as_rvpdata_anim(rvhdr* object);

// ---- Processes --------------------------------------------------------------------------------

constexpr s32 PRIORITY_ANIM = 11;       // the main animation
constexpr s32 PRIORITY_ANIM2 = 12;      // a second animation on the same object
constexpr s32 PRIORITY_HAND_ANIM = 13;  // hand and face poses

// Tiny-stack processes that die with their state. Each makes a state, stores it through `out`
// (the caller then sets its object and fighter), makes the process with the state as its data,
// the wake hook pw_anim and the sleep hook ps_anim, and records the process in the state. Null
// when no process could be made; the state is destroyed then and must not be used. The hand and
// face forms mark the state as a hand or face state.
rvproc* create_rvproc_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** out);
rvproc* create_rvproc_anim2(s32 pid, rvproc_entry* entry, rvpdata_anim** out);
rvproc* create_rvproc_hand_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** holder);
rvproc* create_rvproc_face_anim(s32 pid, rvproc_entry* entry, rvpdata_anim** holder);

// Set by the wake hook for the running animation process, cleared by its sleep hook.
extern rvpdata_anim* anim_pdata;
extern rvobj* anim_obj;
// Wake hook: sets anim_pdata, anim_obj and the current fighter; when the object is gone the
// process is destroyed instead of running. Sleep hook: clears the three.
void pw_anim(rvproc* process);
void ps_anim(rvproc* process);

// Advance and pose once a tick while the weight is above 0 (a state already posed this tick is
// left alone); at weight 0 the process idles, with weight 1 restored, until someone moves it
// back into p_animate.
f32 p_animate();
f32 p_anim_idle();  // sleeps 1000 ticks at a time
f32 p_anim_reset_weight_idle();
// Body of a hand or face process: poses the hand pose chosen by the main animation once, then
// idles.
f32 p_pose_handanim();

// ---- Stepping and posing ----------------------------------------------------------------------

// One tick of weight, blend and frame stepping without posing. 1 while the current frame lies
// in [low, high + 1), also when the weight has just run out; 0 once it has left that range.
s32 advance_anim(rvpdata_anim* state);
// Poses the state's animations into its object's bones (and those of the fighter's weapons and
// extra object). 1 normally, 0 when the current frame wrapped, bounced, was held or reported;
// 1 with nothing posed when the object is dead. move_obj 1 lets root motion move the object.
s32 pose_anim(rvpdata_anim* state, s32 move_obj);
// The keys around a sought frame: on a key, `on` is that key; otherwise t is the previous key's
// share, (next frame - sought) / (next frame - previous frame).
struct anim_key_pair {
  const u8* prev;
  const u8* next;
  const u8* on;
  f32 t;
};
// The key search of one channel: keys are records of key_size bytes from first to end, each
// opening with its u16 frame, in non-decreasing frame order, the first at frame 0, the last at or
// after `sought` (which is not negative). The search starts at the cursor (a cursor outside the
// keys starts at the first) for small steps, and chooses between the cursor and the far end for
// large ones; the cursor is left on the result.
anim_key_pair anim_search_keys(const u8* first, const u8* end, u32 key_size, const u8** cursor,
                               f32 sought);
// Changes the root and movement weights without the root's visible place jumping.
void set_root_and_obj_movement_weights(rvpdata_anim* state, f32 root_weight, f32 move_weight);
// High frame of the current slot := frame, clamped to [1, frame count - 1].
void anim_set_hiframe(rvpdata_anim* state, f32 frame);
// Frame count - 1; 0 for no animation.
f32 anim_script_lastframe(const anim_script* anim);
// Toggles the object's flipped flag and both slots' mirrored flags: the pose stays the same.
void toggle_obj_and_ani_flips(rvpdata_anim* state);
// The kernel reset's step for animation data: nothing to do.
void reset_ani_data_space();

// ---- Starting animations ----------------------------------------------------------------------

// The pose jumps to the animation, at the frame (or at the previous animation's phase with
// ANIM_PHASE). 0 for no animation; otherwise 1 when it was already the current one (it
// restarts), 0 when it changed.
s32 set_anim_script_frame(rvpdata_anim* state, anim_script* anim, u32 flags, f32 frame);
s32 set_anim_script(rvpdata_anim* state, anim_script* anim, u32 flags);
// The current animation fades out (or the pose fades out of a snapshot, during a transition or
// with ANIM_FROM_SNAPSHOT) while the new one fades in at `rate` a tick. 0 for no animation; with
// no current animation it is set_anim_script_frame at frame 0 and gives its result; otherwise 1.
s32 transition_to_anim_script_frame(rvpdata_anim* state, anim_script* anim, u32 flags, f32 rate,
                                    f32 frame);
s32 transition_to_anim_script(rvpdata_anim* state, anim_script* anim, u32 flags, f32 rate);

// ---- Shared animation sets --------------------------------------------------------------------

constexpr s32 SHARED_ANI_COUNT = 288;
constexpr s32 SHARED_ANI_HAND_BASE = 224;  // the hand-pose table: 64 entries from here
constexpr s32 HAND_POSE_COUNT = 64;
constexpr s32 FACE_POSE_COUNT = 26;  // a fighter's face-pose table
constexpr s32 PZ_SHARED_ANI_COUNT = 149;
constexpr s32 BGND_ANIMATION_COUNT = 33;

// Filled in item order by the section loader; null for items without data.
extern addr32<anim_script> shared_ani[SHARED_ANI_COUNT];
extern addr32<anim_script> pz_shared_ani[PZ_SHARED_ANI_COUNT];
extern addr32<anim_script> bgnd_animations[BGND_ANIMATION_COUNT];

// Each loader queues its sections (cleared from the tables when unloaded) and waits for them.
// The miscellaneous-animations bundle: slot 0xf0006 emptied, "shared_anims.sec" into shared_ani,
// "hand_anims.sec" into its hand-pose part.
void load_shared_and_hand_anims();
// The puzzle fighters' bundle: "reduced_shared_anims.sec" into shared_ani in slot 0x7003a (not
// emptied first); then "hand_anims.sec" of the miscellaneous bundle into the hand-pose part.
void load_reduced_shared_and_hand_anims();
// The puzzle fighters' bundle: slot 0x70051 emptied, "pz_shared_anims.sec" into pz_shared_ani.
void load_pz_shared_anims();
// The named section of the current bundle (its 50 Hz variant where there is one) into
// bgnd_animations, in the slot that mode_of_play and the arena row choose.
void load_background_anims(const char* section, s32 arena_row);

// ---- Services of neighbouring modules ----------------------------------------------------------
// What the animation code asks of the fight runtime, which is built on top of it. Each entry is
// filled in when the fight runtime starts; a null entry is skipped as its comment says.

// The collision-shape end points that a shape channel writes, each a bone and an offset in the
// bone's space.
struct anim_shape_ends {
  s32 bone_a;
  RVVECTOR offset_a;
  s32 bone_b;
  RVVECTOR offset_b;
};

// What the animation asks of the fight runtime. X(entry, type, provider, if null, what it is):
// see kernel/proc/services.h.
// clang-format off
#define RV_ANIM_SERVICES(X)                                                                        \
  X(set_current_fighter, void(rvhdr* fighter), fight, SKIP,                                        \
    "sets plyr_pdata to the running animation's fighter (null: none)")                             \
  X(fighter_object, rvobj*(rvhdr* fighter, s32 selector), fight, DEFAULT(nullptr),                 \
    "the live object of the fighter's first (1) or second (2) weapon slot or its extra object "    \
    "(3), or null")                                                                                \
  X(set_fighter_shape, void(rvhdr* fighter, s32 selector, const anim_shape_ends* ends), fight,     \
    SKIP,                                                                                          \
    "the collision shape of the first (1) or second (2) weapon slot or the fighter's own (3): "    \
    "with ends, turned on and given them; with null, turned off; nothing when there is no shape")  \
  X(fighter_pose_proc, rvproc*(rvhdr* fighter, s32 row, s32 twin), fight, DEFAULT(nullptr),        \
    "the live hand or face process of a pose slot row (0 face, 1 to 4 the hands), driven by the "  \
    "current animation (twin 0) or by the animation being blended out (twin 1), or null")          \
  X(fighter_face_poses, const addr32<anim_script>*(rvhdr* fighter), fight, DEFAULT(nullptr),       \
    "the fighter's face-pose table of FACE_POSE_COUNT animations, or null")                        \
  X(set_camera_focal_length, void(f32 focal_length), fight, SKIP,                                  \
    "the fight camera's focal length")
// clang-format on
SERVICE_TABLE(rv_anim_services, RV_ANIM_SERVICES);

// Fills the kernel's services this module provides (reset_ani_data_space).
void rv_anim_install();
