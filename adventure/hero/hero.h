// hero.h -- the adventure's hero: his state table (stand, walk, run, punch, look about,
// meditate, punched, get up, unconscious) with its entry rule, the game-speed ramps of meditation,
// the main stick turned into walking and running, his buttons (punch, act, meditate, map, START)
// and the small services around them. docs/adventure.md describes the module.
#pragma once

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "kernel/math/rv_math.h"
#include "platform/types.h"

enum : s32 {
  HERO_STAND = 0,
  HERO_WALK = 1,
  HERO_RUN = 2,
  HERO_PUNCH = 3,
  HERO_HEAD_TURN = 4,
  HERO_HEAD_HOLD = 5,
  HERO_HEAD_TURN_OTHER = 6,
  HERO_HEAD_HOLD_OTHER = 7,
  HERO_SIT_DOWN = 8,
  HERO_MEDITATE = 9,
  HERO_RISE = 10,
  HERO_PUNCHED = 11,
  HERO_GET_UP = 12,
  HERO_UNCONSCIOUS = 13,
};
constexpr s32 HERO_STATES = 14;
constexpr s32 HERO_STATE_ROWS = 29;

struct monk_state_row {
  s32 footfall_count;
  s32 footfall_frames[4];
  s32 footfall_bones[4];
  s32 priority;
  s32 animation;  // entry of the hero's animation table
  f32 speed;
  s32 anim_flags;
};
extern monk_state_row monk_state_data[HERO_STATE_ROWS];

// The entry rule: a requested state takes effect only when it differs from the current one and
// its priority is at least the current state's. 1 when it took effect.
s32 request_hero_state(s32 state);
s32 get_hero_state();

// ---- Time ramps ---------------------------------------------------------------------------------
constexpr s32 PID_SPEED_RAMP = 0x8233;
constexpr s32 PID_MEDITATION_MONITOR = 0x8238;
constexpr s32 RAMP_STEP_TICKS = 20;
struct speed_ramp {
  f32 factor;
  f32 target_multiple;
};
// The speed-up and slow-down ramps of the running refresh rate.
speed_ramp hero_speed_up_ramp();
speed_ramp hero_slow_down_ramp();
// The game speed after each 20-tick step of a ramp from `start`, the last one set exactly to the
// target; fills at most `max` values and returns their count.
s32 ramp_game_speed_steps(speed_ramp ramp, f32 start, f32 base, f32* out, s32 max);
// 1 when seven game days have passed since `start`.
s32 meditation_time_is_up(const tarvel_time* start, const tarvel_time* now);

// ---- Punches and the hero's place -------------------------------------------------------------
constexpr f32 PUNCH_REACH = 3.0f;
constexpr f32 PUNCH_ANGLE = 1.2f;
// Whether a punch from (x, z) facing `heading` is aimed at a target at (tx, tz).
s32 punch_is_aimed(f32 x, f32 z, f32 heading, f32 tx, f32 tz);
// The heading after one turn of at most 0.2 radians toward the target.
f32 turn_toward_heading(f32 heading, f32 target);
void change_monk_age(s32 age);
void set_monk_position(f32 x, f32 y, f32 z, f32 heading);
// The hero's movement for this collision tick: none on the first tick after a placement.
RVVECTOR hero_collision_motion(const RVVECTOR* position);
extern RVVECTOR old_hero_position;
extern hsl_sound_handle meditate_stream;  // the meditation's sound loop
void start_hero_collisions();
void stop_hero_collisions();

// ---- Controls ---------------------------------------------------------------------------------
constexpr f32 STICK_DEAD_ZONE = 32.0f / 128.0f;
constexpr f32 RUN_DEFLECTION = 0.625f;
struct stick_move {
  f32 side, depth;
  f32 deflection;  // 0..1 after the dead zone
};
stick_move hero_stick_move(f32 side, f32 vertical);
// One tick of the main stick for the hero (the stick values given): the state, speeds and
// heading it sets. `camera_heading` is the camera's heading.
void handle_monk_stick(f32 side, f32 vertical, s32 run_button, f32 camera_heading);
void handle_monk_input();
void hero_stop_moving();

// Button entries of the hero's pad (each ends its handler process).
f32 p_tarvel_switch_1();
f32 p_tarvel_switch_3();
f32 p_tarvel_switch_4();
f32 p_tarvel_switch_R1();
f32 p_switch_proc_start();
// The presses those entries act on, for a press from `port`: 1 when it did something.
s32 tarvel_punch_press(s32 port);
s32 tarvel_meditate_press(s32 port);
s32 tarvel_act_press(s32 port);
s32 tarvel_start_allowed(s32 port);

s32 get_save_progress_flag();
void set_save_progress_flag(s32 value);

// The hero's entries in the tables of the modules below.
void tarvel_hero_install();

// ---- The state sequences ------------------------------------------------------------------------
// What happens when the animation of `state` has played to its end (or, for the punched state,
// reached frame 50): the chains 4 to 5, 6 to 7, 8 to 9 (meditation begins), 10 to 0, 11 to 12 or
// 13, 12 and 13 back to 0 with the hit-reaction mode popped, and the punch back to 0.
void hero_state_sequence_ended(s32 state);
// The game-speed ramp (pid 0x8233) and the meditation's seven-day monitor (pid 0x8238).
rvproc* start_speed_ramp(speed_ramp ramp);
f32 p_ramp_game_speed();
f32 p_monitor_meditation_time();
// Ends a meditation: the rise, the slow-down ramp (waited for by the calling process when it
// has a stack), the meditation mode popped.
void exit_meditation();
