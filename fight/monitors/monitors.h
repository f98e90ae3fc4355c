// monitors.h -- fighter features that live beside the fighter record: the facial-damage texture
// that darkens as a fighter takes hits.
#pragma once

#include "fight/fighter/fighter.h"

// Frames of the facial-damage texture by level: the last (4) only at the full level and only
// for a texture of more than 4 frames; then 3 above 0.85, 2 above 0.5, 1 above 0.25, else 0.
s32 facial_damage_frame(f32 level, s32 frames);
// Raises the current fighter's facial-damage level by the amount (at most 1.0, the full flag set
// when it reaches 1.0) and shows the matching frame of his first live facial-damage texture.
// Nothing for the partner characters or with the blood setting off.
void add_facial_damage(f32 amount);

// ---- The blades and the jaw of character 1 ----------------------------------------------------

constexpr s32 PID_BLADES = 0xC003, PRIORITY_BLADES = 31;
constexpr s32 PID_JAW = 0xC002, PRIORITY_JAW = 18;
constexpr s32 BLADE_BONE_LEFT = 58, BLADE_BONE_RIGHT = 59;
constexpr s32 JAW_BONE_TAG = 1;
constexpr f32 BLADE_RATE = 0.1f;
constexpr s32 SND_BLADES = 355;

// The blade monitor's data: the blades are shown by their bones' x scale (0 in, 1 out), moved
// toward their targets at their rates each tick.
struct blades_pdata {
  rvhdr hdr;
  item obj;
  f32 target[2];  // left, right
  f32 rate[2];
  s32 blade_out;  // set when a blade reaches a target other than 0
};

// A row of a jaw movement: the turn a tick and its ticks; a negative tick count ends the table,
// JAW_RESTORE putting the jaw back as it was at the start.
struct jaw_step {
  f32 change;
  s32 ticks;
};
constexpr s32 JAW_RESTORE = -2;
extern const jaw_step idle_jaw_movement[];

struct jaw_pdata {
  rvhdr hdr;
  item obj;
  item anim;  // the fighter's main animation state
  const jaw_step* request;
  s32 jaw_index;
  RVQUAT saved;
  const jaw_step* table;
  s32 step;
  s32 ticks_left;
};

// Starts the current fighter's blade monitor (bones 58 and 59 scaled to 0 in x); nothing, with a
// report, when his object lacks either bone.
void start_quillon_blades_monitor();
f32 p_quillon_blades_controller();
// Through the record's blade monitor: one blade out (0 the left, else the right), the other in.
void show_quillon_one_blade_only(rvpdata_plyr* record, s32 which);
void register_quillon_cb_functions();
// The moveset callback: the blades go in, and come out again when the third style is entered;
// the other styles show their weapons.
void quillon_advance_active_moveset(rvpdata_plyr* record, void* weapon_record);
// Starts the current fighter's jaw monitor on his bone tagged 1 (none: a report, no monitor).
void start_quillon_jaw_monitor();
// One tick of the jaw monitor on its jaw bone.
void jaw_monitor_tick(jaw_pdata* d, rvbone* jaw);
f32 p_quillon_jaw_controller();
void monitors_bind_commands();

// ---- The arena's weapon style ------------------------------------------------------------------

constexpr s32 ARENA_MOVESET_FIRST = 6;  // global_movesets 6 and 7
constexpr s32 SND_ARENA_WEAPON_STYLE = 3527;
// For n 0 or 1 (other values do nothing): the arena's moveset 6 + n becomes the fighter's active
// style, with its weapons in his hands (his own let go), its reflection and its sign.
void switch_to_bgnd_moveset(rvpdata_plyr* record, s32 n);

// Fills the combat commands' facial-damage entry and binds the monitors' commands.
void monitors_install();
