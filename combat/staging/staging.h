// staging.h -- what characters' move scripts call to stage their special moves: teleports next to
// or behind the opponent, the drop from the sky, the swap of the two fighters' places, the
// scale-out and scale-in of a teleporting fighter, the growing and fading blast, a scripted attack
// from a record, and the arena's level swap button. All act on the current fighter.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"

// ---- Placements --------------------------------------------------------------------------------

// The horizontal unit vector from the opponent's position to the mover's; (0, 0, 0) when they
// stand on one spot.
RVVECTOR unit_from_him(const RVVECTOR* mine, const RVVECTOR* his);

// The mover goes to the opponent's x and z plus u times k (k below 0: behind him).
void zephrin_teleport_position();        // k -2, height kept
void vexmire_teleport_position();        // k -3, at the floor + 2.2
void talvio_teleport_position();         // k 1.25, height kept
void ysvarra_sky_set_position();         // k 3, at the floor + 4
constexpr s32 ARENA_NO_LINE_UPDATE = 2;  // the arena whose fighting line the teleports leave alone

// For characters 4 and 27 only: 1 takes the mover off the fighting line and the ground and turns
// his collision off; any other value puts all three back.
void disable_ysvarra_collisions(s32 off);
constexpr s32 CHAR_SKY_DROP = 4;

// Player 1 to player 2's place and player 2 to player 1's, each keeping his angles and height.
void switch_plyr_positions();

// ---- The teleport scale ------------------------------------------------------------------------

constexpr s32 PID_TELEPORT_SCALE = 0xb00d;
constexpr s32 PRIORITY_STAGING = 31;
constexpr f32 TELEPORT_COUNTDOWN = 60.0f;
constexpr f32 TELEPORT_MIN_SCALE = 0.1f;

struct teleport_scale_pdata {
  rvhdr hdr;
  item obj;
  item record_proc;  // the mover's fighter process, whose record holds his reflection double
  rvpdata_plyr* record;
  f32 countdown;
  s32 phase;  // 0 shrinking, 1 growing
  f32 shrink_time;
  f32 scale;
  f32 step;
};

// Shrinks the mover by step a tick (not below 0.1) for shrink_time ticks, then grows him back;
// ends after 60 ticks at most, unscaled, with his floor reflection back.
void start_vexmire_teleport_scale(f32 step, f32 shrink_time);
f32 p_vexmire_scale();

// ---- The blast ---------------------------------------------------------------------------------

constexpr s32 PID_BLAST = 0x2026;
constexpr s32 BLAST_OBJECT_ID = 0x600a;
constexpr s32 BLAST_TICKS = 36;
constexpr s32 BLAST_START_ALPHA = 128, BLAST_END_ALPHA = 0;
constexpr f32 BLAST_START_SCALE = 0.2f, BLAST_GROWTH = 0.1f, BLAST_MAX_SCALE = 8.0f;

struct blast_pdata {
  rvhdr hdr;
  item obj;
  s32 remaining, total;
  s32 start_alpha, end_alpha;
};

// The "BLAST" model on the floor under the mover, growing and fading for 37 ticks.
void blast_effect_at_plyr();
f32 p_blast();
// The blast's alpha with `remaining` of `total` ticks left: the start alpha while none has passed,
// then end x (1 - t) + start x t, t = remaining / (total - remaining) clamped to 0..1.
s32 blast_alpha(s32 remaining, s32 total, s32 start, s32 end);

// ---- The scripted attack -----------------------------------------------------------------------

// The attack record of attack_opponent_with, script data of 13 words.
struct attack_record {
  f32 windup_end_frame;  // 0
  f32 hit_end_frame;     // 1
  f32 blend;             // 2
  f32 speed;             // 3
  f32 weight;            // 4
  s32 voice;             // 5
  s32 swing;             // 6
  s32 blend_mode;        // 7
  s32 region;            // 8
  f32 size;              // 9
  f32 attack;            // 10
  f32 damage;            // 11
  s32 block;             // 12: the block requirement, 0 none
};
static_assert(sizeof(attack_record) == 13 * 4);

// The wind-up to its frame, then the hit window, from the record; `c` the hit's reaction.
void attack_opponent_with(anim_script* anim, const attack_record* record, s32 c);

// ---- The spear throw ---------------------------------------------------------------------------

constexpr s32 SPEAR_WAIT_TICKS = 60;  // for the opponent to be hit or missed
constexpr s32 SPEAR_VICTIM_BONE = 9;  // the bone the spear aims at
constexpr s32 SPEAR_SECONDARY_STATE = 0x101;
constexpr s32 STATE_SPEAR_THROWN = 0xd200;
constexpr s32 STATE_SPEAR_HELD = 0x604, STATE_SPEAR_HIT = 0x603;  // the opponent is tugged in
constexpr s32 STATE_SPEAR_MISSED = 0x606, STATE_SPEAR_MISSED_2 = 0x607;  // the spear comes back
constexpr s32 REACTION_SPEAR_PULL = 0xA4;
constexpr s32 SPEAR_LOCKED_MOVE = 0x1203;
constexpr s32 SPEAR_LOCK_TICKS = 160;
// The spear moves' animations, numbers of the thrower's own table: throw, follow-through, pull;
// the adventure hero's set follows the others'.
constexpr s32 SPEAR_ANIM_THROW = 401, SPEAR_ANIM_FOLLOW = 402, SPEAR_ANIM_PULL = 403;
constexpr s32 SPEAR_HERO_ANIM_OFFSET = 3;

// The move: the spear thrown at the opponent; then tugged in, retracted or let be.
f32 throw_spear();
f32 tug_in_spear();
f32 retract_spear();
// A live spear of the current fighter goes to its end step.
void kill_spear();

// ---- The ice projectile and the temporary weapon -----------------------------------------------

constexpr f32 ICEBALL_SCALE = 1.3f;
constexpr f32 ICEBALL_SPIN = 0.4f;
// The ice projectile's looks: scaled, its core spinning, its glow and halo facing the camera.
void configure_iceball(rvobj* obj);

constexpr s32 PID_WATCH_WEAPON = 0xb00b;
constexpr s32 WATCH_WEAPON_TICKS = 60;
constexpr s32 STATE_FROZEN_HOLD = 0xc600;  // the temporary weapon stays out while he is held so

struct watch_weapon_pdata {
  rvhdr hdr;
  item fighter_proc;     // the fighter process watched
  rvproc_entry* entry;   // its function when the watch began
  rvpdata_plyr* record;  // its record (it lives while the process does)
  f32 countdown;
};

// The first weapon style's weapons in the fighter's hands until his move ends (or 60 ticks).
void start_special_weapon_monitor();
f32 p_watch_weapon();
f32 p_hide_and_die();

// ---- The level swap ----------------------------------------------------------------------------

extern s32 current_level;
// The level after `current` in a table of `rows` rows, whose last row is no level: wraps to 0.
s32 next_swap_level(s32 current, s32 rows);
// The level-swap button's handler body: the next level of the arena, the fighters at its start.
f32 p_swap_levels();

// Fills the services that the script commands and the pads call, and binds the commands.
void combat_staging_install();
