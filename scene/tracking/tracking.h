// tracking.h -- jobs on a fighter's bones after posing: head tracking (toward the opponent or the
// camera), the extra arms of the four-armed character, the reflection copy that takes the
// fighter's pose every tick, and the mirror pass that flips it under a reflective floor.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"

struct rvobj;
struct rvpdata_plyr;  // the fight runtime's fighter record

// Fighter skeleton bones.
constexpr s32 FIGHTER_BONE_CHEST = 9;
constexpr s32 FIGHTER_BONE_NECK = 13;  // above the chest, carries the head
constexpr s32 FIGHTER_BONE_HEAD = 16;

// ---- Head tracking ------------------------------------------------------------------------------

constexpr s32 PID_HEADTRACK_OPPONENT = 0x6005;
constexpr s32 PID_HEADTRACK_CAMERA = 0x6006;
constexpr s32 PRIORITY_HEADTRACK = 20;

// The data of a head-tracking process.
struct headtrack_data {
  rvhdr hdr;
  item obj;                      // the fighter object; its death ends the process
  addr32<rvpdata_plyr> fighter;  // its fighter record, or none
  f32 pitch, heading;            // last applied, in the object's space
  f32 weight;                    // 0 (the animation's head) to 1 (the tracked head)
};
// The data of the running head-tracking process (between its wake and sleep hooks), or null.
extern headtrack_data* pdata_headtracking;

// Starts head tracking on the object (a no-stack process of PRIORITY_HEADTRACK with its own data
// and hooks) and sets its head-tracking flag. Fighters use PID_HEADTRACK_OPPONENT; the camera is
// tracked with PID_HEADTRACK_CAMERA. Null when the process cannot be made.
rvproc* create_rvproc_headtracking(s32 pid, rvobj* obj, rvpdata_plyr* fighter);
void trackhead_prewake(rvproc* process);  // ends a process that is not head tracking
void trackhead_postsleep(rvproc* process);
// One tick: the weight fades toward the head-tracking flag (out during the fighter states that
// forbid tracking); the head turns toward the opponent's head or chest, at most 0.2 radians of
// heading and 0.035 of pitch a tick and within 1 radian of the chest, or toward the camera, and
// is blended with the animated head by the weight; the bones below it follow.
f32 p_plyr_head_tracking();
// Moves every opponent-tracking process into p_headtracking_die.
void kill_head_tracking();
// Gives the head back to the animation and ends.
f32 p_headtracking_die();

// ---- Extra arms
// -----------------------------------------------------------------------------------

constexpr s32 PID_THULGAR_ARMS = 0x502e;
constexpr s32 PRIORITY_THULGAR_ARMS = 14;
// Spare-arm bones and the main-arm bones they lag behind.
struct bone_pair {
  s32 source, destination;
};
extern const bone_pair thulgar_arms_fixup_map[12];

// A no-stack process (PID_THULGAR_ARMS, PRIORITY_THULGAR_ARMS) whose data is the current fighter's
// object, held without owning it; then the four-armed character's extra weapons. The process, or
// null without a current fighter.
rvproc* rvh_start_thulgar_arms_fixup();
// Each tick, each spare arm bone that no animation posed this tick takes nine tenths of its own
// rotation and a tenth of its main arm bone's, marked as blended.
f32 p_thulgar_arms_fixup();

// ---- Reflection copies
// ----------------------------------------------------------------------------

constexpr s32 PRIORITY_SHADOW_OBJ = 42;
constexpr s32 PID_SHADOW_OBJ_PLAYER_1 = 0x6002;
constexpr s32 PID_SHADOW_OBJ_PLAYER_2 = 0x6003;

struct shadow_obj_data {
  rvhdr hdr;
  item fighter;
  item copy;
  addr32<rvpdata_plyr> record;
};

// Starts the reflection-copy process (no stack, PRIORITY_SHADOW_OBJ, runs while paused) and keeps
// it in the fighter record. Null, with the record's field cleared, when it cannot be made.
rvproc* create_shadow_proc(s32 pid, rvpdata_plyr* record, rvobj* fighter, rvobj* copy);
// Each tick: the copy takes the fighter's bone poses (through the record's bone map), matrix and
// weapon placements; a weapon copy whose weapon is gone is destroyed. Ends with the fighter or
// the copy.
f32 p_shadow_obj();
// During the frame's render under a reflective floor: the copy's bones and weapon copies are
// reflected in the floor's height.
void mirror_guy(rvobj* fighter, rvobj* copy, rvpdata_plyr* record);

// ---- Services of neighbouring modules ---------------------------------------------------------
// What these jobs read of the fight runtime, the combat and the arenas.

struct reflection_bone_pair {
  s32 fighter_bone;
  s32 copy_bone;
};
// One {weapon object, reflection copy} pair of a fighter record.
struct weapon_copy_pair {
  item* weapon;
  item* copy;
};
constexpr s32 FIGHTER_WEAPON_PAIRS = 3;  // the weapon holder's two slots, then the record's own

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define TRACKING_SERVICES(X)                                                                       \
  X(floor_height, f32, fight, STOP, "the floor height of the game record")                         \
  X(opponent_object, rvobj*(rvpdata_plyr* record), fight, STOP, "the opponent's object, or null")  \
  X(fighter_state, s32(rvpdata_plyr* record), fight, STOP, "the fighter state")                    \
  X(active_style_id, s32(rvpdata_plyr* record), fight, STOP,                                       \
    "the first word of the active moveset")                                                        \
  X(reflection_bone_map, s32(rvpdata_plyr* record, const reflection_bone_pair** pairs), fight,     \
    STOP, "the record's bone map for its reflection copy: the pairs and their count")              \
  X(weapon_pair, weapon_copy_pair(rvpdata_plyr* record, s32 k), fight,                             \
    DEFAULT(weapon_copy_pair{}),                                                                   \
    "pair k (below FIGHTER_WEAPON_PAIRS) of weapon items and their reflection copies; null "       \
    "items: none")                                                                                 \
  X(reflection_height_offset, f32(rvpdata_plyr* record), fight, STOP,                              \
    "the height offset of the reflection copy that the record's model state chooses")              \
  X(set_reflection_proc, void(rvpdata_plyr* record, rvproc* process), fight, STOP,                 \
    "keeps the reflection-copy process in the record")                                             \
  X(arena_reflection_offset, f32(), arenas, STOP,                                                  \
    "the current level's height offset of reflection copies")                                      \
  X(rvh_start_thulgar_xtra_weapons, void(), combat, STOP, "starts the extra arms' weapons")
// clang-format on
SERVICE_TABLE(tracking_services, TRACKING_SERVICES);

// Fills the frame render's mirror_guy.
void tracking_install();
