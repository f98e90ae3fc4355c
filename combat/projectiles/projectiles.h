// projectiles.h -- objects a fighter throws or fires at his opponent, each in a process of its
// own: the data block, the launch from a bone within a cone, the set-up calls of move scripts,
// the flight with its contact (hit, block, reflection, lodging), the ground trap, the upward
// attack, the tracking light and the small processes that run the thrower's script functions for
// the projectile's events.
#pragma once

#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "fight/fighter/fighter.h"
#include "scene/light/light.h"

constexpr s32 PID_PROJECTILE = 0x2026;
constexpr s32 PRIORITY_PROJECTILE = 31;
constexpr s32 PID_PROJECTILE_SCRIPT = 0xB00A;
constexpr s32 PROJECTILE_OBJECT_ID = 0xD000;
constexpr s32 PROJECTILE_SOBJ_PRIORITY = 0x13;
// Launch values.
constexpr f32 PROJECTILE_TICKS = 240.0f;
constexpr f32 PROJECTILE_RETARGET_TICKS = 300.0f;
constexpr f32 PROJECTILE_LODGED_TICKS = 1800.0f;
constexpr f32 PROJECTILE_RADIUS = 0.2f;
constexpr f32 PROJECTILE_FAR_RANGE = 100.0f;
constexpr f32 PROJECTILE_FLOOR_MARGIN = 0.2f;
constexpr f32 PROJECTILE_TRAP_HEIGHT = 0.3f;
constexpr s32 PROJECTILE_MAX_LODGED = 3;
// The bone of the target that homing and the falling attack aim at.
constexpr s32 PROJECTILE_TARGET_BONE = 16;
// A target in this state turns the projectile back toward its thrower.
constexpr s32 STATE_REFLECTING = 0x1222;

// Flag byte A.
constexpr u8 PROJ_A_HIT_GND_SCRIPT = 0x01;
constexpr u8 PROJ_A_BLOCK_SCRIPT = 0x02;
constexpr u8 PROJ_A_END_SCRIPT = 0x04;
constexpr u8 PROJ_A_HIT_SCRIPT = 0x08;
constexpr u8 PROJ_A_NEAR_RANGE = 0x10;
constexpr u8 PROJ_A_RANDOM_ROT = 0x20;
constexpr u8 PROJ_A_RANDOM_POS = 0x40;
constexpr u8 PROJ_A_IMPALE = 0x80;
// Flag byte B.
constexpr u8 PROJ_B_CONTINUE_THRU = 0x08;
constexpr u8 PROJ_B_TRACK_3D = 0x10;
constexpr u8 PROJ_B_TRACK_2D = 0x20;
constexpr u8 PROJ_B_NOT_DUCKABLE = 0x40;
constexpr u8 PROJ_B_DAMP = 0x80;

// How a projectile lodges in its victim; a constant record of script data, native order:
//   +0  target bone (int32), a bone of the victim's object
//   +4  offset on the target bone (3 floats)
//   +16 projectile bone (int32), a bone of the projectile object
//   +20 offset on the projectile bone (3 floats)
//   +32 root angles (3 floats: pitch, heading, roll), applied in Y, X, Z order to the root bone
struct projectile_impale_info {
  s32 target_bone;
  RVVECTOR target_offset;
  s32 projectile_bone;
  RVVECTOR projectile_offset;
  RVVECTOR root_angles;
};
static_assert(sizeof(projectile_impale_info) == 44);
static_assert(offsetof(projectile_impale_info, projectile_bone) == 16 &&
              offsetof(projectile_impale_info, root_angles) == 32);

// The projectile process's data (attacker data: hit resolution finds the victim in `target`).
struct projectile_pdata {
  rvhdr hdr;
  attacker_header target;  // the target's process, record and object
  item own_proc;
  item owner_obj;  // the thrower's object: whose script functions the runners run
  item obj;        // the flying object
  f32 ticks_left;
  s32 hit_script, end_script, block_script, hit_gnd_script;  // functions of the owner's script
  s32 reaction;                                              // -1 none
  f32 damage;
  s32 block_requirement;
  f32 radius;      // reach, contact sphere and trap cylinder
  f32 near_range;  // squared horizontal distances from the owner
  f32 far_range;
  f32 ground_lifetime;
  f32 launch_floor;
  RVVECTOR damp;
  RVVECTOR target_pos;
  const projectile_impale_info* impale;
  RVVECTOR random_pos;
  RVVECTOR random_rot;
  hsl_sound_handle flight_sound;
  item light;
  s32 hit_sound, block_sound, down_sound;
  u8 flags_a, flags_b;
  u8 unused[2];
};

// The data of a process that runs one of the owner's script functions for a projectile event.
struct projectile_script_pdata {
  rvhdr hdr;
  rvpdata_plyr* owner;
  rvpdata_plyr* target;
  s32 script;
  RVVECTOR last_pos;
  RVVECTOR velocity;
};

// The active projectile: the one the set-up calls change, or null.
extern projectile_pdata* proj_pdata;

// ---- Starting (in the owner's fighter process) ----------------------------------------------
// Launches a projectile from the bone of the current fighter (or of his partner object with
// from_partner when it lives): the given object, else the named model of his art, else a bare
// frame; aimed at the opponent within the cone (degrees). Returns the object, or null (no
// current fighter, no such bone, nothing to throw or no process); the new projectile is active.
rvobj* start_projectile_from_specific_plyr_bone(s32 bone, rvobj* obj, const char* model,
                                                const RVVECTOR* offset, s32 from_partner, f32 speed,
                                                f32 cone_angle);
rvobj* start_projectile_from_plyr_bone(s32 bone, rvobj* obj, const char* model,
                                       const RVVECTOR* offset, f32 speed, f32 cone_angle);
rvobj* start_projectile_from_sidekick_bone(s32 bone, rvobj* obj, const char* model,
                                           const RVVECTOR* offset, f32 speed, f32 cone_angle);
void active_projectile_setup_done();

// ---- Set-up of the active projectile (each does nothing without one) ------------------------
void set_active_projectile_rx_info(s32 reaction, f32 damage, s32 block_requirement);
void set_active_projectile_max_ticks(s32 ticks);
void set_active_projectile_collision_info(f32 radius, s32 near_check, f32 near_range,
                                          f32 far_range);
void set_active_projectile_sound(s32 flight, s32 hit, s32 block);
void set_active_projectile_dn_sound(s32 id);
void set_active_projectile_hit_script(s32 function);
void set_active_projectile_end_script(s32 function);
void set_active_projectile_block_script(s32 function);
void set_active_projectile_hit_gnd_script(s32 function);
void set_active_projectile_velocity(const RVVECTOR* velocity);
void set_active_projectile_velocity_damp(const RVVECTOR* damp);
void set_active_projectile_target_pos(const RVVECTOR* pos);
void set_active_projectile_random_pos(f32 x, f32 y, f32 z);
void set_active_projectile_random_rot(f32 x, f32 y, f32 z);
// bones: the projectile object's bone tag list, zero-terminated.
void set_active_projectile_impale_info(const projectile_impale_info* info, const s32* bones);
void set_active_projectile_continue_thru_hit();
void set_active_projectile_3d_track();
void set_active_projectile_2d_track();
void set_active_projectile_not_duckable();
void set_active_add_ang_y(f32 angle);
rvobj* set_active_projectile_tracking_light(const light_def* def);
void set_active_projectile_p_handler(rvproc_entry* body);
void set_active_projectile_target_ground(f32 distance, f32 ground_lifetime, f32 radius);
void set_active_projectile_velocity_to_hit_gnd(f32 distance);
void set_active_projectile_upward_attack(const RVVECTOR* target);

// ---- Queries of the owner's script functions run for a projectile ---------------------------
void get_projectile_script_velocity(RVVECTOR* out);
void get_projectile_script_last_pos(RVVECTOR* out);
rvpdata_plyr* get_projectile_script_plyr_pdata();
s32 get_projectile_script_plyr_num();  // 3 without a running runner or record
s32 get_projectile_his_plyr_num();

// The bone's mirror when the object is flipped and the bone lies within its flip table.
s32 get_bid_with_flip(const rvobj* obj, s32 bone);
// 1 when the fighter named by the data's target record holds an opponent.
s32 check_for_throw(const projectile_pdata* data);

// ---- Process bodies --------------------------------------------------------------------------
f32 p_projectile_handler();
f32 p_projectile_continue();
f32 p_projectile_die();
f32 p_proj_end_run_script();
f32 p_projectile_impaled();
f32 p_ground_target();
f32 p_ground_target_collide();
f32 p_projectile_launch_upward();
f32 p_projectile_downward();
f32 p_point_light_follower();
void pw_projectile(rvproc* process);
void ps_projectile(rvproc* process);

// clang-format off
#define PROJECTILES_SERVICES(X)                                                                    \
  X(pz_fighter_reaction_xfer_him, void(s32 reaction), puzzle, SKIP,                                \
    "a projectile's reaction on the puzzle mode's small fighters")
// clang-format on
SERVICE_TABLE(projectiles_services, PROJECTILES_SERVICES);
