// hero.h -- the adventure's hero: his state table (stand, walk, run, punch, look about,
// meditate, punched, get up, unconscious) with its entry rule, the game-speed ramps of meditation,
// the main stick turned into walking and running, his buttons (punch, act, meditate, map, START)
// and the small services around them. docs/adventure.md describes the module.
#pragma once

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "kernel/math/rv_math.h"
#include "platform/types.h"

struct anim_script;
struct ground_coll_row;
struct flip_bone_table;
struct rvobj;
struct rvproc;
struct rvpdata_plyr;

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
// The motion trail of a speed-up: its blend rate at the start and its rise with each step (the
// slow-down lowers it by the same step and ends the trail).
constexpr u8 FEEDBACK_START = 50;
constexpr s32 FEEDBACK_STEP = 30;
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
// The heading after one turn of at most 0.2 radians toward the target.
f32 turn_toward_heading(f32 heading, f32 target);
void change_monk_age(s32 age);
void set_monk_position(f32 x, f32 y, f32 z, f32 heading);
// The hero's movement for this collision tick: none on the first tick after a placement.
RVVECTOR hero_collision_motion(const RVVECTOR* position);
extern RVVECTOR old_hero_position;
extern hsl_sound_handle meditate_stream;  // the meditation's sound loop
constexpr f32 HERO_NO_PREVIOUS_HEIGHT = 500.0f;
// The collision process into p_collide_monk (with no previous position) or into p_idle.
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
// The same without the one-tick wait for the pose.
void hero_stop_here();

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

// ---- The model and the state process
// -------------------------------------------------------------
// The hero's animation table holds animation numbers 700 to 899; his state table's 14 rows pick
// their animations from it.
constexpr s32 TARVEL_ANIMATIONS = 200;
constexpr s32 HERO_BONES = 16;
constexpr s32 HERO_LEFT_FOOT = 7, HERO_RIGHT_FOOT = 8, HERO_HEAD_BONE = 10;
constexpr s32 PID_LOAD_HERO_ART = 0x4003;
constexpr s32 PID_COLLIDE_MONK = 0x822A;
constexpr s32 PID_HEAD_TRACKING = 0x6005;
// The flag of the hero object's frame flags that says he stands still (the camera reads it).
constexpr u8 HERO_STANDING = 0x80;

// The hero's animations by entry, from the hero's animation section: entry 13 is the rising from
// unconsciousness, 29 and 30 the side-steps toward a doorway (to the left, to the right), 31 the
// portal and teleport animation. `tarvel_animation_count` is the number of entries the section
// filled (0 before it is loaded); `hero_animation` answers null past it and for a missing entry.
extern addr32<anim_script> tarvel_animations[TARVEL_ANIMATIONS];
extern s32 tarvel_animation_count;
anim_script* hero_animation(s32 entry);
constexpr s32 HERO_STEP_LEFT_ANIMATION = 29, HERO_STEP_RIGHT_ANIMATION = 30;
constexpr s32 HERO_PORTAL_ANIMATION = 31;
extern const s32 tarvel_human_bones[HERO_BONES + 1];
extern const flip_bone_table* const flipped_tarvel_human_bones;
extern const ground_coll_row monk_ground_colls[];
extern const ground_coll_row monk_laying_on_ground_colls[];
// The fighter record that holds the hero's shadow.
extern rvpdata_plyr* pdata_monk;
// 1 turns the shadow box by a half turn once at its next update.
extern s32 fix_camera_flip;

// The hero's art of his age loaded, his model made and his state process started on the
// animation; the process, or null when the model is missing.
rvproc* load_hero_model(anim_script* animation);
f32 p_load_hero_art_section();
// 1 when the bundle the hero's art comes from holds the art of the age (0 to 4).
s32 hero_art_present(s32 age);
// The hero made of a model already loaded: skeleton, ground points, grounding, the state process
// (pid 0x5002), the shadow; recorded in the mode record as the hero in state 0.
rvproc* make_hero_process(rvobj* hero, anim_script* animation);

// The state process's entry and the state functions it continues in.
f32 p_control_tarvel_monk();
rvproc_entry* hero_state_function(s32 state);
f32 p_monk_move();
f32 p_monk_punch();
f32 p_monk_meditate();
f32 p_monk_punch_react();
f32 p_monk_getup();
f32 p_monk_unconscious();

// Scripts take the hero over and give him back.
void suspend_hero_state_process();
void resume_hero_state_process();
void idle_hero_anim_proc();
void transition_hero_to_anim_script(s32 number, s32 flags, f32 blend, f32 speed);
void set_hero_punched_ground_collisions(s32 on);
void set_camera_to_look_at_hero();
// Function `number` of the region's camera scripts; with hold set the camera stays scripted until
// the script is ended.
void tarvel_run_camera_script(s32 number, s32 hold);

// Collisions: the process (pid 0x822A) and one tick of it.
rvproc* start_hero_collision_process();
void collide_monk_step();
f32 p_collide_monk();
// Head tracking: the process (pid 0x6005) and one tick of it from the head angle; the new angle.
rvproc* start_head_tracking();
f32 head_tracking_step(f32 angle);
f32 p_head_tracking();
// The frame render's hook for the hero's shadow.
void render_tarvel_shadows();
// The mode's teardown of the hero's shadow (its box, raster and texture) and of the shared shadow
// cameras and rasters; the hero's record is let go.
void teardown_tarvel_shadows();
// The region set-up's steps the hero owns ("shadow_system_init", "hero_animations",
// "load_hero_model", "p_collide_monk", "lights", "p_head_tracking"); 1 when the step was the
// hero's.
s32 tarvel_hero_setup_step(const char* step);
