// moves.h -- special moves' own machinery: the spear on a chain, thrown at the opponent (or at the
// camera, or upward from a get-up), its flight, sticking in the victim or springing back from a
// block, its return to the hand, and the chain laid as particles along a decaying wave.
#pragma once

#include "combat/hits/hits.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"

struct rvobj;
struct rvpdata_plyr;
struct pfx;

constexpr s32 PID_VN_SPEAR = 0x5019;
constexpr s32 PRIORITY_VN_SPEAR = 2;
constexpr s32 PID_VN_SPEAR_CHAIN = 0x501a;
constexpr s32 PRIORITY_VN_SPEAR_CHAIN = 45;

// Flags of the spear's payload.
constexpr u8 VN_SPEAR_BLOCKED = 0x80, VN_SPEAR_SCRIPTED = 0x40, VN_SPEAR_UPWARD = 0x20;
constexpr u8 VN_SPEAR_CAMERA = 0x10;

constexpr f32 VN_SPEAR_SPEED = 0.15f;
constexpr f32 VN_SPEAR_HIT_REACH = 0.2f;      // squared, in the ground plane
constexpr f32 VN_SPEAR_RANGE = 200.0f;        // squared
constexpr f32 VN_SPEAR_CATCH_REACH = 1.5f;    // squared, at the thrower
constexpr f32 VN_SPEAR_FACING_DOT = 0.75f;    // below it the thrower has turned away
constexpr f32 VN_SPEAR_SPRING_BACK = -2.25f;  // horizontal velocity factor of the way back
constexpr s32 VN_SPEAR_BLINKS = 8;            // turns of the blocked flashing, 3 ticks apart
constexpr s32 VN_SPEAR_REACTION = 0xA3;
constexpr f32 VN_SPEAR_DAMAGE = 0.06f;
constexpr s32 VN_SPEAR_PUZZLE_REACTION = 0x22;
constexpr s32 VN_SPEAR_CHAIN_PARTICLES = 100;
constexpr s32 SND_VN_SPEAR_THROW = 716;
constexpr s32 SND_VN_SPEAR_STICK = 717, SND_VN_SPEAR_STICK_HERO = 779;
constexpr s32 SND_VN_SPEAR_BLOCK = 718, SND_VN_SPEAR_BLOCK_HERO = 780;

// The spear process's payload: attacker data whose header is the thrower's opponent, copied at
// the throw.
struct vn_spear_pdata {
  rvhdr hdr;
  attacker_header victim;
  u8 flags;  // VN_SPEAR_*
  u8 flags_unused[3];
  addr32<rvpdata_plyr> thrower;
  item spear;
  item bone_matcher;  // the matcher that glues the spear to the victim's bone
  item target;        // given by scripts; kept, not used by the steps
  s32 victim_bone;
  s32 blink;
  item chain;
};

// The chain effect's fields (its user data).
struct vn_spear_chain {
  item spear_proc;  // the spear process whose payload it follows
  s32 waves;        // n
  s32 hand_bone;    // 24 or 25
  s32 steps;        // the step count the running time is measured against
  f32 amplitude;    // A
  f32 phase;
  f32 decay;
  f32 growth;  // spacing growth, at most 1.02
  f32 growth_increment;
  f32 running_time;  // ticks the effect has run, by game_speed
};

// While a spear step runs: its payload and its object (null otherwise).
extern vn_spear_pdata* pdata_vn_spear;
extern rvobj* vn_spear_obj;

// ---- Throwing ----------------------------------------------------------------------------------
// The current fighter throws his spear toward the opponent in the ground plane, or straight ahead
// when the opponent stands behind him. The spear process or null.
rvproc* start_vexmire_spear(s32 victim_bone);
// Throws the fighter's spear with the velocity; scripted: a script takes over after a hit; upward:
// the get-up's version. The spear process, or null without a live spear.
rvproc* fire_vn_spear(rvpdata_plyr* thrower, const RVVECTOR* velocity, s32 victim_bone,
                      s32 scripted, rvobj* target, s32 upward);
// The spear at the camera: from the fighter raised by 0.8 to the camera in `ticks` ticks.
rvproc* fire_spear_at_camera(rvpdata_plyr* thrower, s32 ticks);

// ---- Scripts' hold on a spear ------------------------------------------------------------------
void xfer_spearproc_to_retract(rvproc* process);
void retract_spear_from_camera(rvproc* process);
void destroy_spearproc_bonematcher(rvproc* process);
void insert_rvobj_spearproc_parentobjitem(rvobj* object, rvproc* process);
rvobj* get_spearobj_from_spearproc(rvproc* process);

// ---- The steps ---------------------------------------------------------------------------------
f32 p_vn_spear1();
f32 p_vn_spear2();
f32 p_vn_spear_blocked();
f32 p_vn_spear3_pre();
f32 p_vn_spear3();
f32 p_vn_spear4();
f32 p_vn_spear_retract();
f32 p_vn_spear2_getup();
f32 p_vn_spear4_getup();
f32 p_vn_spear2_victory();
f32 p_vn_spear_retract_victory();
f32 p_vn_spear4_victory();
f32 p_vn_spear_kill();
f32 p_pfx_vn_spear();

// The data table the spear takes, thrown or in hand, by character; -1: it keeps its table.
s32 vn_spear_table(s32 character, s32 thrown);

// The chain's wave, one tick: advances the wave while the running time is ahead of the step
// count, then lays at most `max` particle positions from the spear back toward the hand. Returns
// the number laid.
s32 vn_spear_lay_chain(vn_spear_chain* c, const RVVECTOR* spear, const RVVECTOR* hand, bool blocked,
                       f32 speed, RVVECTOR* out, s32 max);

// What the spear needs of the weapons and of the puzzle fighters. X(entry, type, provider, if
// null, what it is): see kernel/proc/services.h.
// clang-format off
#define MOVES_SERVICES(X)                                                                          \
  X(spear_obj, rvobj*(rvpdata_plyr* record), weapons, DEFAULT(nullptr),                            \
    "the fighter's auxiliary weapon object (his spear), or null")                                  \
  X(set_aux_weapon_state, void(rvpdata_plyr* record, s32 thrown, s32 table), weapons, SKIP,        \
    "the auxiliary weapon's thrown word and, unless -1, its data table")                           \
  X(plyr_aux_weapon_release, void(rvpdata_plyr* record, rvobj* weapon), weapons, SKIP,             \
    "lets the auxiliary weapon go from the fighter's hand")                                        \
  X(pz_fighter_reaction_xfer_him, void(s32 reaction), puzzle, SKIP,                                \
    "the puzzle fighter's reaction on his opponent")
// clang-format on
SERVICE_TABLE(moves_services, MOVES_SERVICES);

// Binds the spear's commands.
void moves_install();
