// hazards.h -- the arena hazard of a puzzle match: the kind in play and its loader, the phases the
// small fighters' engine and director drive (load and place, pre-round, fighting, round over,
// start, preparation, in progress, unload) dispatched to the kind's handlers, the hazard state and
// the common fields of a hazard's controller process, the random push into the grinder during a
// match, the clean-up, and the grinder kind. docs/puzzle-hazards.md gives the decisions.
#pragma once

#include "audio/hsl/hsl.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "puzzle/fighters/fighters.h"

struct RwTexture;
struct rvsobj;

// ---- Kinds and their loaders --------------------------------------------------------------------

enum : u32 {
  PZ_HAZARD_GRINDER = 0,
  PZ_HAZARD_CHOMPER = 1,
  PZ_HAZARD_CRUSHER = 2,
  PZ_HAZARD_OBJECTS_FALLING = 3,
  PZ_HAZARD_LIGHTNING = 4,
  PZ_HAZARD_SNAKE = 5,
  PZ_HAZARD_BURN = 6,
};
constexpr u32 PZ_HAZARD_KINDS = 7;
constexpr s32 PZ_HAZARD_PHASE_ENTRIES = 10;  // the phase tables' length; 7 to 9 stay empty

struct pz_endstrike_row;
typedef void pz_hazard_loader(const pz_endstrike_row* row);
// A row of the kind table: the loader in the second word; the other words carry nothing.
struct pz_endstrike_row {
  u32 word0;
  pz_hazard_loader* loader;
  u32 word2;
};
struct pz_endstrike_table {
  u32 word;
  pz_endstrike_row rows[15];  // 0 to 6 the kinds' loaders, 7 to 14 empty
};
extern const pz_endstrike_table g_endstrikeTable;

// The hazard art's section slot (group 7, slot 0x36) and the sound slot of the hazard's bank.
constexpr sec_slot_handle PZ_HAZARD_ART_SLOT = 0x70036;
constexpr s32 PID_PZ_HAZARD = 0xc001;  // the controllers and the meat throw
constexpr s32 PZ_HAZARD_PRIORITY = 31;

// ---- The controller -----------------------------------------------------------------------------

// The grinder's part of a controller: the two grinders' spins (first, second).
struct pz_grinder_spins {
  f32 spin[2];    // the model's vertical angular velocity
  f32 target[2];  // what the spin runs toward
  f32 accel[2];   // added per tick while the spin is away from its target
};

// The flame pit's part: the roar cool-downs of the left and right pits, in ticks.
struct pz_burn_roars {
  s32 cooldown[2];
};

// The crusher's and the chomper's part: each side has two moving parts (the crusher's block is
// part 0 and its part 1 stays still; the chomper's moving jaw is part 0, its other jaw part 1),
// indexed side * 2 + part.
struct pz_jaw_fields {
  s32 step;       // the pre-round's step
  f32 target[4];  // the heights the parts run toward
  f32 speed[4];   // vertical units per tick; 0 once arrived
  s32 state[2];   // PZ_JAW_* of each side's cycle
};
enum : s32 {
  PZ_JAW_IDLE = 0,
  PZ_JAW_START = 1,
  PZ_JAW_RISING = 2,
  PZ_JAW_SLAMMING = 3,
  PZ_JAW_RISING_BACK = 4,
  PZ_JAW_RESTING = 5,
  PZ_JAW_BIRD_FLYING = 6,
  PZ_JAW_BIRD_AT_0 = 7,
  PZ_JAW_BIRD_AT_1 = 8,
};

// The falling weights' part: the swing of part 4 on each side and the hoisting of the weights.
struct pz_weights_fields {
  f32 swing[2];      // x units per tick
  u32 hoist[2];      // 1: placed and hoisted at the next pre-round, 0: hoisting, 2: hoisted
  u32 first_fight;   // 1 until the first fighting turn
  u32 sound_played;  // 1 once the pre-round's sound was played
};

// The snake's part: the two snakes' animation states (player 1's snake first).
struct pz_snake_fields {
  item anim[2];
};

// The payload of a hazard's controller process: the phase flags every kind shares, then the
// kind's own fields.
struct pz_hazard_controller {
  rvhdr hdr;
  u32 unload;      // 1: the controller ends at its next turn
  u32 round_over;  // set by the round-over phase, cleared by the start phase
  u32 finishing;   // the last 12 ticks of the finish (burn, snake, grinder)
  u32 entering;    // set by the start phase
  u32 fighting;    // 1 while a round is fought
  u32 pre_round;   // 1 until the round's opening display is done
  u32 word;        // the grinder: winding down
  u32 winner;      // player numbers, stored by the start phase
  u32 loser;
  s32 preround_ticks;
  hsl_sound_handle sound;  // the grinder: its grinding sound
  f32 volume;              // 0.3 before a round, 0.6 at the finish
  union {
    pz_grinder_spins grinder;
    pz_burn_roars burn;
    pz_jaw_fields jaws;  // the rest timer is preround_ticks
    pz_weights_fields weights;
    pz_snake_fields snake;
    u32 words[24];
  };
};

// ---- The hazard state ---------------------------------------------------------------------------

struct pz_hazard_side {
  // The crusher's block; the chomper's moving jaw and its other jaw; the falling weights' parts
  // 1, 3, 4 and 5 (part 1 of the first side is the weight that falls).
  addr32<rvsobj> part[4];
  u32 words[2];
};
struct pz_endstrike_engine {
  addr32<rvobj> first;   // player 1's side (negative x)
  addr32<rvobj> second;  // player 2's side (positive x)
  pz_hazard_side side[2];
  addr32<pz_hazard_controller> controller;  // null until the loader made it
  s32 stage;
  union {
    addr32<RwTexture> grinder_bloody;  // the grinder's bloody texture
    struct {
      addr32<RwTexture> bloody_spikes;  // the chomper's
      s32 countdown;                    // the preparation's wait (all kinds that point first)
    } jaws;
    u32 words[7];
  };
};
static_assert(sizeof(pz_endstrike_engine) == 4 * (2 + 12 + 1 + 1 + 7));
extern pz_endstrike_engine g_pz_fighter_endstrike_engine;

// The controller record, or null (no hazard loaded, or its process could not be made).
pz_hazard_controller* pz_hazard_ctrl();
// The kind in play when it is one of the seven, else -1.
s32 pz_hazard_kind_in_play();

// ---- The phases ---------------------------------------------------------------------------------

void pz_fighter_load_place_endstrike_elements(u32 kind);
void pz_fighters_endstrike_preround_event();
void pz_fighters_endstrike_normal_fighting(s32 on);
void pz_fighters_endstrike_round_over();
void pz_fighters_endstrike_start(u32 winner, u32 loser);
void pz_fighters_endstrike_prep_chores();
void pz_fighters_endstrike_in_progress();
void pz_fighters_endstrike_unload();

// 1: the hazards never hold a round open.
s32 pz_fighter_endstrike_during_round_stuff_over();
// Tried when the fighters are idle: 1 if it started a push into the grinder, else 0.
s32 pz_fighter_check_endstrike_random_event();
// The push's move, in the pushing fighter's process.
f32 pz_fighter_attempt_push_into_grinder();
// Zeroes the hazard state and the flying flesh chunk's globals.
void cleanup_pz_endstrike_stuff();

// ---- What the kinds share -----------------------------------------------------------------------

// Loads the kind's art section into PZ_HAZARD_ART_SLOT and its effect bank with that slot as the
// bank's context; 1 when the section is there.
s32 pz_hazard_load_files(const char* section, const char* effects);
// Makes the controller process with its record's phase flags cleared and stores it in the hazard
// state; null when it cannot be made.
pz_hazard_controller* pz_hazard_make_controller(rvproc_entry* entry);
// The common phases: the start stores winner and loser, clears round over and finishing and sets
// entering; round over sets its flag; unload raises the unload flag, lets go of the record (it
// ends with its process) and unloads the sound bank.
void pz_hazard_common_start(u32 winner, u32 loser);
void pz_hazard_common_round_over();
void pz_hazard_common_unload();
// The in-progress phase of the kinds that wind down: finishing is raised (and entering cleared)
// when 12 ticks are left.
void pz_hazard_finish_at_12();
// The loser's signed squared distance from a target in x and z: positive while he stands between
// the target and the stage centre.
f32 pz_hazard_signed_distance(s32 player, const RVVECTOR& target);
// The preparation of the kinds that shove the loser to a spot, with d his signed distance from it:
// once he is within 0.014 (or beyond) after a blow landed, the prep is done, the loser's process
// goes into `death`, the winner's into `winner_move`, and `ticks` remain; otherwise, while both
// fighters are idle, the winner kicks (d below 0.19), shoves (below 1.3) or shoves hard. 1 when
// done.
s32 pz_hazard_prep_blow(f32 d, rvproc_entry* death, rvproc_entry* winner_move, s32 ticks);
// The engine's prop n as an object, or null.
rvobj* pz_hazard_prop(s32 n);

// ---- The grinder (kind 0) -----------------------------------------------------------------------

constexpr u32 PZ_GRINDER_ART_FILE = 0x81e;
constexpr s32 PZ_GRINDER_OBJECT_ID = 0x6021;
constexpr s32 PZ_GRINDER_SOUND_BANK = 0x82;
constexpr s32 PZ_GRINDER_SOUND = 0x1ab7;
constexpr s32 PZ_GRINDER_KILL_TICKS = 180;
constexpr s32 PID_PZ_GRINDER_NOISE = 0x2012;  // its own pid: 0x2001 is the mode process's

// The meat thrown into a grinder.
struct pz_meat_throw_record {
  rvhdr hdr;
  u32 target_side;  // 0: into player 1's grinder, 1: player 2's
  u32 delay;
  u32 thrown;
  addr32<rvobj> chunk;
};
struct pz_grinder_noise_record {
  rvhdr hdr;
  u32 duration;
  u32 ticks;
};

void pz_fighter_load_and_place_initial_grinders(const pz_endstrike_row* row);
void pz_fighter_grinder_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_grinder_unload();
void pz_fighter_grinder_round_over();
void pz_fighter_grinder_actively_fighting(s32 on);
void pz_fighters_grinder_endstrike_preround();
void pz_fighters_grinder_endstrike_prep();
void pz_fighters_grinder_endstrike_in_progress();
f32 p_grinder_controller();
f32 r_pz_fighter_grinding();
f32 p_grinder_noise();
f32 p_grinder_meat_throw_controller();
// Starts a meat throw; null when no process could be made.
pz_meat_throw_record* pz_grinder_start_meat_throw(u32 target_side, u32 delay, u32 thrown,
                                                  rvobj* chunk);
rvproc* pz_grinder_start_noise(u32 duration);
// The kill's last chunk (E), thrown from the victim's grinder across into the winner's, with the
// meat throw that watches it land; null without the chunk or its process.
pz_meat_throw_record* pz_grinder_throw_last_chunk(s32 victim);

// ---- The flame pit (kind 6) ---------------------------------------------------------------------

constexpr u32 PZ_BURN_ART_FILE = 0x824;
constexpr s32 PZ_BURN_SOUND_BANK = 0x84;
constexpr s32 PZ_BURN_KILL_TICKS = 138;

void pz_fighter_load_and_place_initial_burn(const pz_endstrike_row* row);
void pz_fighter_burn_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_burn_unload();
void pz_fighter_burn_round_over();
void pz_fighter_burn_actively_fighting(s32 on);
void pz_fighters_burn_endstrike_preround();
void pz_fighters_burn_endstrike_prep();
void pz_fighters_burn_endstrike_in_progress();
f32 p_burn_controller();
f32 r_pz_fighter_summon_burn();
f32 r_pz_fighter_burn();
// The x of the flame mark the loser is driven to on a side (0: player 1's, negative).
f32 pz_burn_mark_x(s32 side);
// 1 once the preparation launched its super roar, until the kill starts (or a loader runs).
s32 pz_burn_started();

// ---- The snake (kind 5) -------------------------------------------------------------------------

constexpr u32 PZ_SNAKE_ART_FILE = 0x823;
constexpr s32 PZ_SNAKE_SOUND_BANK = 0x86;
constexpr s32 PZ_SNAKE_KILL_TICKS = 210;

struct light_def;
// The lights of the skinned-object light list the snakes are lit by.
extern const light_def skinned_obj_light_def;
extern const light_def skinned_obj_ambient_light_def;
// The snake's animated bones 1 to 8, ended by 0.
extern const s32 pz_snake_bones[9];

void pz_fighter_load_and_place_initial_snake(const pz_endstrike_row* row);
void pz_fighter_snake_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_snake_unload();
void pz_fighter_snake_round_over();
void pz_fighter_snake_actively_fighting(s32 on);
void pz_fighters_snake_endstrike_preround();
void pz_fighters_snake_endstrike_prep();
void pz_fighters_snake_endstrike_in_progress();
f32 p_snake_controller();
f32 r_pz_fighter_eaten();
// The x of the mark the loser is brought to on a side (0: player 1's, negative), and the x he is
// held at while bitten.
f32 pz_snake_mark_x(s32 side);
f32 pz_snake_held_x(s32 side);
// The side's snake's animation state, or null.
struct rvpdata_anim;
rvpdata_anim* pz_snake_anim(s32 side);
// 1 while the winner's snake has been turned to its kill animation before the loser is in place.
s32 pz_snake_winner_animated();

// ---- The crusher (kind 2) and the chomper (kind 1)
// -----------------------------------------------

constexpr u32 PZ_CRUSHER_ART_FILE = 0x820;
constexpr u32 PZ_CHOMPER_ART_FILE = 0x81f;
constexpr s32 PZ_JAWS_SOUND_BANK = 0x81;
constexpr s32 PZ_CRUSHER_KILL_TICKS = 125;
constexpr s32 PZ_CHOMPER_KILL_TICKS = 285;
constexpr s32 PZ_CHOMPER_HEART_KILL_TICKS = 315;

// A bird reaching its end at screen x: beyond 300 it is at side 1's crusher (state 8), else at
// side 0's (state 7); a bird's cry.
void pz_fighters_endstrike_bird_in_place(f32 x);
// The stand-in for the screen-sprite mover: a bird flying from (x0, y0) to (x1, y1) in `ticks`,
// calling `arrived` with its x at the end (the sprite is not drawn). Null without its process.
typedef void pz_bird_arrival(f32 x);
rvproc* pz_hazard_fly_bird(f32 x0, f32 y0, f32 x1, f32 y1, s32 ticks, pz_bird_arrival* arrived);
// One turn of the crusher's or the chomper's cycle and the motion of its parts, as the controller
// runs it while a round is fought; `bird_in_100` is the chance of a bird on a random event.
void pz_jaws_round_turn(pz_hazard_controller* c, u32 bird_in_100);
// The height of part `part` of side `side` (the crusher's block, the chomper's jaw), or 0.
f32 pz_jaw_height(s32 side, s32 part);

void pz_fighter_load_and_place_initial_chompers2(const pz_endstrike_row* row);
void pz_fighter_chomper2_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_chomper2_unload();
void pz_fighter_chomper2_round_over();
void pz_fighter_chomper2_actively_fighting(s32 on);
void pz_fighters_chomper2_preround();
void pz_fighters_chomper2_endstrike_prep();
void pz_fighters_chomper2_endstrike_in_progress();
f32 p_chomper2_controller();
f32 pz_fighter_chomper2_victim_crushed();

void pz_fighter_load_and_place_initial_chompers(const pz_endstrike_row* row);
void pz_fighter_chomper_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_chomper_unload();
void pz_fighter_chomper_round_over();
void pz_fighter_chomper_actively_fighting(s32 on);
void pz_fighters_chomper_preround();
void pz_fighters_chomper_endstrike_prep();
void pz_fighters_chomper_endstrike_in_progress();
f32 p_chomper_controller();
f32 pz_fighter_victim_head_poked();
f32 pz_fighter_chomper_victim_crushed();
s32 dropped_heart_snd_cb();

// ---- The falling weights (kind 3) ---------------------------------------------------------------

constexpr u32 PZ_WEIGHTS_ART_FILE = 0x821;
constexpr s32 PZ_WEIGHTS_SOUND_BANK = 0x83;
constexpr s32 PZ_WEIGHTS_KILL_TICKS = 150;

void pz_fighter_load_and_place_initial_objects_falling(const pz_endstrike_row* row);
void pz_fighter_set_objects_falling_obj(rvobj* first, rvobj* second);
void pz_fighter_objects_falling_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_objects_falling_unload();
void pz_fighter_objects_falling_round_over();
void pz_fighter_objects_falling_actively_fighting(s32 on);
void pz_fighters_objects_falling_preround();
void pz_fighters_objects_falling_endstrike_prep();
void pz_fighters_objects_falling_endstrike_in_progress();
f32 p_objects_falling_controller2();
f32 pz_fighter_objects_falling_victim_crushed();
// One turn of the swing of part 4 of both sides.
void pz_weights_swing(pz_hazard_controller* c);
// The prep's two flags (one last hit, start pointing); both 1 at program start and after a kill.
s32 pz_weights_prep_flags();
// Throws the loser's eyes (the engine's eye props) from his head toward the camera; they show two
// ticks later. 0 without his head.
s32 pz_fighter_endstrike_launch_eyes();

// ---- The lightning (kind 4)
// ----------------------------------------------------------------------

constexpr s32 PZ_LIGHTNING_SOUND_BANK = 0x85;
constexpr s32 PZ_LIGHTNING_KILL_TICKS = 180;
constexpr s32 PZ_THUNDERS = 92;

void pz_fighter_load_and_place_initial_lightning(const pz_endstrike_row* row);
void pz_fighter_lightning_entering_endstrike(u32 winner, u32 loser);
void pz_fighter_lightning_unload();
void pz_fighter_lightning_round_over();
void pz_fighter_lightning_actively_fighting(s32 on);
void pz_fighters_lightning_preround();
void pz_fighters_lightning_endstrike_prep();
void pz_fighters_lightning_endstrike_in_progress();
f32 p_lightning_controller();
f32 pz_fighter_lightning_strike_victim_1();
// The strike point of a side (0: player 1's, negative x).
f32 pz_lightning_strike_x(s32 side);
// A bolt at the point (null without its art); it lives until pz_lightning_destroy_bolt.
rvobj* pz_lightning_make_bolt(const RVVECTOR& at);
// One idle strike at x, in the controller's process: the bolt and its sound, then the spark and
// the fumes for 20 ticks while a round or its opening runs.
void pz_lightning_idle_strike(pz_hazard_controller* c, f32 x);
// The idle strikes made so far (their count), and the last one's x.
s32 pz_lightning_strikes();
f32 pz_lightning_last_strike_x();
// The prep's two flags (one last hit, start pointing).
s32 pz_lightning_prep_flags();

// Fills the hazard entries of the small fighters' service table.
void puzzle_hazards_install();
