// morph.h -- morph-target animation (keyed blends between the morph targets of one atomic's
// geometry, advanced by one standing process) and the bone matcher, which keeps a bone of one
// object on a bone of another.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "renderkit/rpworld.h"

struct rvobj;

// ---- Morph-target animation ---------------------------------------------------------------------

// A key: from its frame on, the atomic shows `position` of the way from its start morph target to
// its end morph target.
struct morph_key {
  u16 frame;
  u8 start_target;
  u8 end_target;
  f32 position;  // 0 to 1
};
static_assert(sizeof(morph_key) == 8);

// The caller's animation: key_count keys and one more, whose frame is the animation's frame count.
// Frames do not decrease and the first is 0; the targets name morph targets of the geometry.
struct morph_anim {
  u32 key_count;
  addr32<const morph_key> keys;
};

struct rv_morph;
// Called by the frame modes with the record and its frame, which it may change.
typedef void morph_wrap_fn(rv_morph* morph, f32* frame);

// Frame modes (rv_morph::mode, bits 0 to 2).
constexpr u32 MORPH_MODE_MASK = 0x7;
constexpr u32 MORPH_MODE_LOOP = 0;       // 1 loops too, at the high end only
constexpr u32 MORPH_MODE_PING_PONG = 2;  // reflect at the ends
constexpr u32 MORPH_MODE_HOLD = 3;       // stop at the high end
constexpr u32 MORPH_MODE_REPORT = 4;     // call the wrap callback every pose
                                         // 5 to 7: free running

// A running morph: generic process data of 64 bytes on the morph process's data list.
struct rv_morph {
  rvhdr hdr;         // vtbl_rvpdata_generic
  s32 target_count;  // morph targets of the atomic's geometry
  addr32<RpAtomic> atomic;
  addr32<RpInterpolator> interpolator;  // the atomic's
  addr32<const morph_anim> anim;
  addr32<const morph_key> keys;
  s32 key_count;
  addr32<const morph_key> cursor;  // the key the last search ended on
  u32 mode;                        // MORPH_MODE_*
  f32 frame, low_frame, high_frame;
  f32 speed;                       // frames per tick, not scaled by game_speed
  codeaddr32<morph_wrap_fn> wrap;  // or none
  u32 spare;
};
static_assert(sizeof(rv_morph) == 64 && offsetof(rv_morph, frame) == 40);

constexpr s32 PID_MORPH = 0x500b;
constexpr s32 PRIORITY_MORPH = 18;

// The standing morph process (no stack, PID_MORPH, PRIORITY_MORPH, no data), kept in morph_proc.
// Called at every kernel reset.
void start_morph_proc();
extern rvproc* morph_proc;
// Advances (frame += speed) and poses every live morph on its data list; sleeps 1 tick.
f32 p_morph();

// Starts a morph on an atomic of the object: the sub-object with that id (made when missing), or
// the object's first atomic for id 0. Speed 1, frame 0, low 0, high the frame of the last key
// before the end key. It is posed once, then owned by the morph process and by the object's
// attachments (so it dies with either). Without an atomic the record is returned neither posed
// nor listed. Null when a non-zero id names no atomic, memory runs out, or the animation does not
// fit the atomic's geometry (reported: no keys, frames out of order, a target it lacks).
rv_morph* obj_start_morph(rvobj* obj, u32 sobj_id, const morph_anim* anim, u32 mode);
// Applies the frame modes, finds the keys around the frame and writes the blend into the
// atomic's interpolator (marking it dirty, and updating the atomic's frame unless the
// interpolator asks not to).
void pose_morph(rv_morph* morph);

// ---- The bone matcher
// -----------------------------------------------------------------------------

// Flags A.
constexpr u8 BM_TURN_CHILD_BONE = 0x01;   // turn the child bone 20 % a tick toward the parent's
constexpr u8 BM_SHARE_ENDS = 0x02;        // the parent's share drops to 0 once the approach ends
constexpr u8 BM_FACE_AWAY = 0x04;         // child angles := the parent's, half a turn about y
constexpr u8 BM_COPY_ANGLES = 0x08;       // child angles := the parent's
constexpr u8 BM_KEEP_CHILD_ROT = 0x10;    // leave the child bone's rotation alone
constexpr u8 BM_ATTACHED_FOLLOWS = 0x20;  // the attached object follows the parent bone
constexpr u8 BM_CHILD_ON_PARENT_BONE = 0x40;  // child matrix := the parent bone's world matrix
constexpr u8 BM_PAUSED = 0x80;
// Flags B.
constexpr u8 BM_TURN_CHILD_BONE_FULLY = 0x20;  // turn the child bone all the way
constexpr u8 BM_FOLLOW_FLIP = 0x40;            // the child's flipped flag follows the parent's
constexpr u8 BM_IGNORE_PARENT_FLIP = 0x80;

// A bone matcher: generic process data of 272 bytes. Callers set the flags, the share and the
// targets directly. Scripts address flags A and B, with the two bytes after them, as one flag
// word by bit number.
struct bone_matcher {
  rvhdr hdr;
  u8 flags_a;  // BM_TURN_CHILD_BONE ...
  u8 flags_b;  // BM_TURN_CHILD_BONE_FULLY ...
  u8 spare_flags[2];
  f32 parent_share;  // of the position correction applied to the parent (0: the child moves)
  item parent;
  s32 parent_bone;
  RVVECTOR parent_offset;  // in the parent bone's space
  item child;
  item attached;  // follows the parent bone with BM_ATTACHED_FOLLOWS
  s32 child_bone;
  RVVECTOR child_offset;  // in the child bone's space
  f32 approach_time;      // ticks left over which the correction is spread
  u32 spare;
  RVMATRIX captured_rot;         // the child bone's local rotation rows at the start
  RVMATRIX mirrored_rot;         // captured_rot turned half a turn about z
  RVQUAT start_rot;              // the child bone's local rotation at the start
  RVVECTOR target_child_offset;  // approached by the child offset while the child bone turns
  u32 spare2;
  RVQUAT mirrored_start_rot;  // start_rot with y and z negated
  RVVECTOR mirrored_target_child_offset;
  u32 spare3;
};
static_assert(sizeof(bone_matcher) == 272);
static_assert(offsetof(bone_matcher, flags_a) == 8 && offsetof(bone_matcher, parent_share) == 12);
static_assert(offsetof(bone_matcher, captured_rot) == 80 &&
              offsetof(bone_matcher, start_rot) == 208);

constexpr s32 PID_BONE_MATCHER = 0x500f;
constexpr s32 PRIORITY_BONE_MATCHER = 21;

// Starts a matcher process (no stack, PID_BONE_MATCHER, PRIORITY_BONE_MATCHER) that moves the
// child each tick so that its bone meets the parent's bone, spread over approach_time ticks.
// Flags, share and offsets start at 0; the parent bone keeps its world matrix current from then
// on; the child bone's rotation at the start is captured. Null when either bone is missing or
// has no local matrix, or memory runs out.
bone_matcher* start_bone_matcher(rvobj* parent, s32 parent_bone, rvobj* child, s32 child_bone,
                                 f32 approach_time);
void bone_matcher_parent_set_offset(bone_matcher* matcher, const RVVECTOR* offset);
void bone_matcher_child_set_offset(bone_matcher* matcher, const RVVECTOR* offset);
void bm_force_fake_child_bid(bone_matcher* matcher, s32 bone);
// One tick of the matcher on apdata; the process dies with its data, its parent or its child, or
// when a bone it matches (or its attached object) is gone.
f32 p_bone_matcher();

// Puts start_morph_proc into the kernel's reset services and the bone matcher into the script
// commands' services.
void morph_install();
