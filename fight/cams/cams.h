// cams.h -- the camera bodies that scripts and the other modes put into the camera process: the
// scripted camera driven by a parameter block, the victory and kick cameras of the round's end,
// the special-move swing, the adventure's interaction camera, the sound's camera-relative terms,
// the attract director, the adventure, vault and puzzle loops and the board game's cameras.
#pragma once

#include "fight/camera/camera.h"
#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"

// ---- The scripted camera -----------------------------------------------------------------------

constexpr s32 PID_CAMERA_SCRIPT = 0x9006;
constexpr s32 PRIORITY_CAMERA_SCRIPT = 29;
constexpr s32 PRIORITY_INTERACTION_SCRIPT = 31;
constexpr u32 CAMERA_COLLISION_MASK = 0x10002;  // the world solids the cameras never pass through

// Where the camera goes.
enum : s32 {
  CAM_MOVE_NONE = 0,
  CAM_MOVE_FOCUS_XZ = 1,      // focus x and z plus the offset's, at the offset's height
  CAM_MOVE_FOCUS = 2,         // focus + offset
  CAM_MOVE_RADIAL = 3,        // around the focus along the attacker's direction turned
  CAM_MOVE_ABSOLUTE = 4,      // the offset is the point
  CAM_MOVE_FOCUS_REL = 5,     // focus + offset turned by the focus's matrix
  CAM_MOVE_FOCUS_REL_XZ = 6,  // as 5 at the offset's height
  CAM_MOVE_ROTATE = 7,        // the swing vector turned around the centre every tick
};
// Where it points.
enum : s32 {
  CAM_LOOK_NONE = 0,
  CAM_LOOK_ANGLES = 1,          // the offset as angles, stopping within the threshold
  CAM_LOOK_ANGLES_SNAP = 2,     // the same, snapping onto them
  CAM_LOOK_HEADING = 3,         // pitch, and the attacker heading + yaw
  CAM_LOOK_POINT = 4,           // the offset is the point
  CAM_LOOK_FOCUS = 5,           // the focus
  CAM_LOOK_FOCUS_FIXED = 6,     // the focus, looked at straight
  CAM_LOOK_FOCUS_AT = 7,        // the focus at the offset's height
  CAM_LOOK_FOCUS_AT_FIXED = 8,  // the same, looked at straight
  CAM_LOOK_FOCUS_REL = 9,       // focus + offset turned by the focus's matrix
};

// The scripted camera's parameters: cleared at every script start and end. The radial position,
// rotation and sweep keep their values in fields of their own rather than in words of the
// timed-move fields.
struct scripted_camera_block {
  s32 movement_mode;  // CAM_MOVE_*
  s32 look_mode;      // CAM_LOOK_*
  RVVECTOR movement_offset;
  RVVECTOR lookat_offset;
  s32 glitch;  // the next tick puts the camera on its targets; cleared after every tick
  f32 rotation_rate;
  f32 movement_rate;
  rvobj* movement_focus;
  rvobj* lookat_focus;
  s32 mirror;                   // the attacker stands right of the victim: angles are mirrored
  f32 attacker_heading;         // attacker to victim, [0, 2 pi)
  RVVECTOR attacker_direction;  // horizontal unit vector attacker to victim
  s32 position_done;
  s32 angle_done;
  s32 check_collisions;  // the path is tested against the world collision list
  s32 custom_movement;   // the timed moves instead of the movement rate
  RVVECTOR centre;       // of the timed orbit and the rotations
  f32 travel_time;       // seconds
  s32 rotation_direction;
  f32 initial_speed;  // -1 none
  f32 final_speed;    // -1 none
  s32 radial_movement;
  f32 radius;  // the rotation's and the radial position's
  f32 radial_angle;
  RVVECTOR swing;  // the rotation's vector from the centre
  f32 angle_per_tick;
};
extern scripted_camera_block scripted_camera_data;
extern item camera_script_monitor_item;

// Runs function `function` of `script` in a new camera-script process (own stack, pid 0x9006,
// priority 29, scriptable), replacing one that runs, with the camera in p_scripted_camera. With
// hold 0 the camera goes back to the body it had when the function ends; with hold set it stays
// until camera_exit_script. 1, or 0 when no process could be made.
s32 run_camera_script(cmo* script, s32 function, s32 hold);
f32 p_run_camera_script();
// Ends the scripted camera: the block cleared, the previous body back, every camera script gone.
void camera_exit_script();
void init_scripted_camera();  // clears the block and the timed moves
// A reframe forced and the fight camera (the attract director in a demonstration) back.
void cam_recalc_midpoint();
f32 p_scripted_camera();
// One tick of the scripted camera's body, without its sleep.
void scripted_camera_step();

void camera_set_movement_mode(s32 n);
void camera_set_look_mode(s32 n);
void camera_set_movement_focus_obj(rvobj* obj);
void camera_set_lookat_focus(rvobj* obj);
void camera_set_movement_offset(const RVVECTOR* v);  // its height raised by the arena floor
void camera_set_movement_offset_explicit(f32 x, f32 y, f32 z);
void camera_set_movement_offset_obj_rel(const RVVECTOR* v);  // nothing without a focus
void camera_set_lookat_offset(const RVVECTOR* v);
void camera_set_lookat_offset_explicit(f32 x, f32 y, f32 z);
void camera_set_lookat_offset_obj_rel(const RVVECTOR* v);
void camera_set_rotation_rate(f32 r);
void camera_set_movement_rate(f32 r);
void camera_set_glitch_flag();
void camera_set_check_tarvel_collisions_flag(s32 n);
void camera_set_custom_camera_movement_flag(s32 n);
void camera_set_radial_movement(s32 n);
void camera_set_center_of_rotation(const RVVECTOR* v);
void camera_set_travel_time(f32 t);
void camera_set_rotation_direction(s32 n);
void camera_set_initial_speed(f32 s);
void camera_set_final_speed(f32 s);
void camera_setup_tightrope_angle_offset(f32 pitch, f32 yaw);
void camera_setup_radial_position(f32 radius, f32 angle, f32 height);
void camera_setup_simple_rotation(f32 angle, s32 ticks);
void camera_setup_radial_sweep(f32 sx, f32 sy, f32 sz, f32 f, f32 rate, f32 radius, f32 cx, f32 cy,
                               f32 cz);
void camera_set_attacker(rvobj* obj);
rvobj* camera_get_attacker();
void camera_set_victim(rvobj* obj);
rvobj* camera_get_victim();
s32 camera_get_mirror_flag();
f32 camera_get_pos(s32 axis);  // 1 y, 2 z, else x
s32 camera_is_pos_move_done();
s32 camera_is_ang_move_done();
void camera_reset_pos_done_flag();
void camera_reset_ang_done_flag();
void camera_wait_for_pos_move_done();
void camera_wait_for_ang_move_done();
void camera_wait_for_pos_and_ang_move_done();
void camera_pause_player();    // game_speed 0, its inverse kept
void camera_unpause_player();  // the television mode's game speed
// 1 when ((b - a) x up) points along the camera's forward axis.
s32 is_a_to_the_right_of_b(const rvobj* a, const rvobj* b);
// 0 the mirror and attacker's direction, 1 no mirror, 2 velocity toward the focus, 3 no
// velocity, 4 a cut to the play position with the camera off for a tick.
void camera_special_function(s32 n);
// The conversation's side: the candidate beside the person talked to nearer the camera.
void find_best_conversation_camera_position();
// Mirrors the movement offset on the axes (1 x, 2 z) that come nearer the camera, as allowed.
void camera_check_reverse_move_offset(s32 allowed, s32 blocked);

// ---- Victory and kick cameras ------------------------------------------------------------------

// The seven words the script passes: reach, angle, height, side angle, look height, turning
// ticks (int), travel time in seconds.
struct victory_camera_params {
  f32 reach;
  f32 angle;
  f32 height;
  f32 side_angle;
  f32 look_height;
  s32 turn_ticks;
  f32 travel_time;
};
static_assert(sizeof(victory_camera_params) == 28);

// In the winner's process: the camera swings to the framing of `params` (not in an adventure
// fight). The block is read where it lies while the camera moves.
void do_victory_camera(const victory_camera_params* params);
f32 generic_victory_camera();
void kick_the_camera();
f32 kick_camera();
constexpr s32 KICK_CAMERA_BONE = 16;

// ---- The special-move camera -------------------------------------------------------------------

struct smc_params {
  item object;
  f32 orbit_angle;
  f32 radius;
  f32 height;  // with the arena floor
  f32 yaw_offset;
  f32 pitch;
  s32 move_ticks;
  s32 hold_ticks;
};
extern smc_params smc_data;

// The eased swing to a framing relative to the current fighter (mirrored for the fighter on the
// left); the fight camera takes over with a reframe after hold ticks + 1. Not in a demonstration.
void special_move_cam_setup(f32 orbit_angle, f32 radius, f32 height, f32 yaw_offset, f32 pitch,
                            s32 move_ticks, s32 hold_ticks, s32 extra);
void special_move_cam_setup2(f32 orbit_angle, f32 radius, f32 height, f32 yaw_offset, f32 pitch,
                             s32 move_ticks, s32 hold_ticks, s32 extra, rvobj* object,
                             rvobj* other);
void special_move_cam_end();
f32 p_special_move_cam();
void reset_camera_paths();

// ---- Camera-relative terms for sounds and displays ----------------------------------------------

// The offsets of pos from the camera along its forward, right and up axes.
void cam_calc_right_at_up_offsets(const RVVECTOR* pos, f32* at, f32* right, f32* up);
// 1 - (d - near) / (far - near) below far, else 0; -1 without a camera. With far = near: 1
// inside near and 0 at or beyond it.
f32 get_volume_from_distance(const RVVECTOR* pos, f32 far, f32 near);
// 0 ahead, -1 hard right, +1 hard left, up to 2 in size behind; 0 without a camera.
f32 get_pan_value(const RVVECTOR* pos);

// ---- The interaction camera --------------------------------------------------------------------

struct interaction_cam_params {
  item hero;
  item partner;
  f32 camera_angle, camera_radius, camera_height;
  f32 look_angle, look_radius, look_height;
  s32 ticks_left;
  s32 fresh_script;
  s32 mirrored;
  s32 glitched;
  s32 blocked;
};
extern interaction_cam_params g_ic_data;
extern RVVECTOR conversation_midpoint;
extern f32 conversation_interaction_angle;

void run_interaction_camera_script(cmo* script, s32 function);
f32 p_run_interaction_camera();
// Queues the next placement (waiting for a running move); a blocked camera holds and ends its
// move, so the next placement never waits for it.
void interaction_cam_set_target_info(f32 ticks, f32 camera_angle, f32 camera_radius,
                                     f32 camera_height, f32 look_angle, f32 look_radius,
                                     f32 look_height);
s32 interaction_cam_glitched();
void look_at_interaction_target(const RVVECTOR* point, s32 snap);
// The preparation of a placement: midpoint, line, mirroring, first-placement side, collision.
void check_reverse_interaction_cam_targets();
f32 p_interaction_cam();

// ---- Mode cameras ------------------------------------------------------------------------------

struct attract_shot {
  RVVECTOR centre;  // sweep: orbit centre; fly-by: velocity per tick
  rvobj* chased;    // chase: the chased fighter
  f32 angular_speed;
  f32 radius;
  f32 angle;
  f32 height;
  rvobj* camera;
  RVVECTOR look_point;
  RVVECTOR destination;
  RVVECTOR target_angles;
  f32 movement_rate;
  f32 rotation_rate;
  s32 shot;  // 0 sweep, 1 game camera, 2 chase, 3 fly-by; -1 before the first
  s32 ticks_left;
};
enum : s32 { ATTRACT_SWEEP = 0, ATTRACT_GAMECAM = 1, ATTRACT_CHASE = 2, ATTRACT_FLYBY = 3 };
extern attract_shot attract_cam;
struct attract_cam_row {
  void (*setup)(attract_shot*);
  void (*update)(attract_shot*);
  void (*move)(attract_shot*);
  void (*cut_move)(attract_shot*);
};
extern const attract_cam_row attract_cam_setup_table[4];
// The director's next shot: set up, its cut move next.
void attract_next_shot(attract_shot* s);
// One tick of the director, without its sleep.
void attract_camera_step(attract_shot* s, s32* cut);
f32 p_attract_camera();

f32 p_tarvel_camera_proc();
f32 tarvel_camera_loop();
f32 p_tarvel_interior_camera_proc();
f32 tarvel_interior_camera_loop();
f32 p_ossary_camera_proc();
f32 p_ossary_camera_loop();
f32 p_puzzle_game_camera_proc();
constexpr RVVECTOR OSSARY_CAMERA_START = {-28.5f, 4.4f, 55.0f};

// ---- The board game's cameras ------------------------------------------------------------------

struct bezier_camera {
  RVVECTOR p0, p1, p2, p3;
  f32 step;
  f32 step_change;
  f32 t;
  s32 ease_state;  // 0 constant, 1 accelerating, 2 decelerating
  f32 deceleration;
  f32 accelerate_until;
  f32 decelerate_from;
  f32 minimum_step;
  f32 maximum_step;
};
extern bezier_camera g_bezier_cam;
void BezierCamera_Init(bezier_camera* b, const RVVECTOR* p0, const RVVECTOR* p1, const RVVECTOR* p2,
                       const RVVECTOR* p3, f32 step);
void BezierCamera_SetOverallCameraTimeInTicks(bezier_camera* b, f32 ticks);
void BezierCamera_LinearAccelerateDeccelerate(bezier_camera* b, f32 acceleration, f32 deceleration,
                                              f32 accelerate_until, f32 decelerate_from,
                                              f32 minimum, f32 maximum);
// p0 first; once t has passed 1, p3 and 1.
s32 BezierCamera_GetNextPoint(bezier_camera* b, RVVECTOR* out);

// The board game's camera record, which the board game fills before it switches the bodies.
struct chess_cam_record {
  RVVECTOR look_point;
  void (*arrived)();
  void (*look_finished)();
  void* chased_piece;
  RVVECTOR target_look_point;
  s32 look_ticks;
  s32 zoom_sound;  // 1: the zoom sound plays during the flight
};
extern chess_cam_record g_chess_cam;
f32 p_rv_chess_cam_bezier_controller();
f32 p_rv_chess_cam_chase_cursor();
f32 p_rv_chess_cam_control();
// One tick of the chase and of the stick control, without the sleep.
void chess_cam_chase_step();
void chess_cam_control_step();
constexpr f32 CHESS_CHASE_STEP = 0.25f;

// ---- Services ----------------------------------------------------------------------------------
// clang-format off
#define CAMS_SERVICES(X)                                                                           \
  X(tarvel_hero, rvobj*(), adventure, DEFAULT(nullptr), "the adventure hero's object")             \
  X(conversation_partner, rvobj*(), adventure, DEFAULT(nullptr),                                   \
    "the object of the person the hero talks to")                                                  \
  X(conversation_word, s32(), adventure, DEFAULT(0),                                               \
    "the adventure record's conversation word (2: the placements turn by a half turn)")            \
  X(active_npc_no_camera, s32(), adventure, DEFAULT(0),                                            \
    "1 when the active person has the no-camera bit")                                              \
  X(tarvel_game_mode, s32(), adventure, DEFAULT(0), "the adventure's game mode")                   \
  X(chess_piece_under_cursor, void*(RVVECTOR* position), boardgame, DEFAULT(nullptr),              \
    "the piece under the cursor of the side to move and its position, or null")                    \
  X(chess_side_to_move, s32(), boardgame, DEFAULT(0), "the side to move, 0 or 1")                  \
  X(chess_game_mode, s32(), boardgame, DEFAULT(0), "the board game's mode (0: choosing a piece)")   \
  X(rv_chess_allow_cam_control, s32(), boardgame, DEFAULT(0),                                      \
    "1 while the player may turn the board camera")                                                \
  X(chess_set_quadrant_from_camera, void(), boardgame, SKIP,                                       \
    "the viewing quadrant from the camera's place")                                                \
  X(chess_zoom_sound, void(s32 on), boardgame, SKIP, "the board's zoom sound on or off")           \
  X(rv_chess_fake_demo_cam, s32(f32* x), boardgame, DEFAULT(0),                                    \
    "the demo's stick value for the orbit, 0 when none")
// clang-format on
SERVICE_TABLE(cams_services, CAMS_SERVICES);

// Fills the entries of the camera's command tables and of the round loop.
void cams_install();
