// camera.h -- the fight camera: the one camera process that owns the camera object and the
// renderer camera, its bodies swapped only through xfer_camera; the follow step that frames the
// two fighters, the shake and offset overlay, cuts, the timed straight and orbit moves, the play
// position and the small accessors.
#pragma once

#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "renderkit/rpworld.h"
#include "scene/anim/rv_anim.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"

// ---- Constants ---------------------------------------------------------------------------------

constexpr s32 CAMERA_OBJECT_ID = 0x1003;
constexpr s32 PID_CAMERA = 0x5005;
constexpr s32 PRIORITY_CAMERA = 29;  // after the fighters, their collision and the fighting line
constexpr s32 PID_CAMERA_SHAKE = 0x1007;
constexpr s32 PRIORITY_CAMERA_SHAKE = 30;
constexpr f32 DEFAULT_FIELD_OF_VIEW = 72.0f;  // degrees, horizontal
constexpr f32 DEFAULT_ASPECTRATIO = 4.0f / 3.0f;
constexpr f32 CAMERA_NEAR_PLANE = 0.25f;
constexpr f32 CAMERA_FAR_PLANE = 125.0f;
constexpr f32 CAMERA_MIN_DISTANCE = 2.6f;  // the follow distance's range
constexpr f32 CAMERA_MAX_DISTANCE = 7.5f;
// The fighter state that counts as standing still (fallen, or the loser of a finished match).
constexpr s32 STATE_STATIONARY = 0x4200;

// Flags of the camera record.
constexpr u8 CAMERA_AT_DESTINATION = 0x80;  // a mode camera reached its destination
constexpr u8 CAMERA_CUT_TO_DESTINATION = 0x40;
constexpr u8 CAMERA_MIRROR_ANIMATION = 0x20;
constexpr u8 CAMERA_PARENT_MATRIX = 0x04;  // the parent matrix applies before the animation

// An event of a camera animation: 20 bytes, in a list ended by a CAMERA_EVENT_END record.
enum : s32 {
  CAMERA_EVENT_HOLD = 0,              // the posing pass at its time is skipped
  CAMERA_EVENT_SOUND = 1,             // pan_vol_snd_req(value, b, a)
  CAMERA_EVENT_ARENA_SCRIPT = 2,      // the arena script's function `value`, one-shot
  CAMERA_EVENT_ADVENTURE_SCRIPT = 3,  // the adventure script's function `value`
  CAMERA_EVENT_END = 4,
};
struct camera_event {
  s32 kind;  // CAMERA_EVENT_*
  f32 time;  // the animation frame at 60 ticks a second; its whole part counts
  s32 value;
  f32 a;  // the sound's volume
  f32 b;  // the sound's pan
};
static_assert(sizeof(camera_event) == 20);

// A rectangle of the frame buffer, in pixels.
struct camera_rect {
  s32 x, y, w, h;
};

// ---- The camera record -------------------------------------------------------------------------

// The camera process's data, zeroed when the process is made. Nothing reads it by offset: on this
// host its pointers are 64-bit, and the record is 320 bytes with its header, as the console's
// was with 4-byte pointers and other padding; docs/camera.md.
struct rvpdata_camera {
  rvhdr hdr;                   // vtbl_rvpdata_camera
  RwCamera* camera;            // Camera
  RVVECTOR destination;        // where the follow and mode cameras want the camera
  RVVECTOR target_angles;      // pitch, yaw, roll the camera turns toward
  rvobj* followed;             // the object the adventure's follow camera keeps in view
  rvobj* attacker;             // the winner for the victory and kick cameras
  rvobj* victim;               // the loser for the victory camera
  const f32* victory_params;   // the victory camera's seven parameters
  f32 speed;                   // the camera animation's speed; the mode cameras' rate scale
  item anim_record;            // the animation record that plays the camera animation
  item camera_model;           // the camera-bone model
  anim_script* animation;      // the animation to play
  const camera_event* events;  // the camera animation's event list, or null
  u8 flags;                    // CAMERA_AT_DESTINATION ...
  u8 pad[3];
  f32 intro_pause;         // ticks to hold the first frame of the next camera animation
  s32 intro_path;          // 1 while an arena's animated intro plays
  RVMATRIX parent_matrix;  // its translation row is the parent position
  RVMATRIX mirror_matrix;
  RVMATRIX offset_matrix;  // the shake offsets as a matrix; its translation is cam_pos_offset
};
static_assert(sizeof(rvpdata_camera) == 320);

extern const rv_vtbl vtbl_rvpdata_camera;
// Zeroes the stamp and frees the block.
void vdestroy_rvpdata_camera(rvhdr* data);

// ---- Globals -----------------------------------------------------------------------------------
// Camera, camera_item and camera_mat live with the display (scene/display/display.h).

extern rvobj* camera_obj;  // as camera_item holds it; read it through camera_object()
struct camera_info_struct {
  item process;
  rvpdata_camera* record;  // valid while the process lives
};
extern camera_info_struct camera_info;
extern s32 camera_mode;  // 1 from creation and the end of every intro: the follow step runs
extern f32 camera_speed, cam_rot_speed;  // 0.05 from creation
extern f32 cam_fov;  // last field of view: radians from the pre-wake hook, degrees from the focal
                     // length; informative only
// 1 / tan(half the horizontal field of view), refreshed by the pre-wake hook every tick.
extern f32 field_of_view_ratio;
extern RVVECTOR cam_right_uv, cam_forward_uv, cam_up_uv;  // the camera frame's axes
// The view's left and right clipping planes of the picture, their normals pointing out of the
// view, and the directions of the picture's left and right edges (normal x up, up x normal).
extern RVVECTOR left_frustum_plane_normal, right_frustum_plane_normal;
extern f32 left_frustum_plane_dist, right_frustum_plane_dist;
extern RVVECTOR left_frustum_vector, right_frustum_vector;
extern f32 last_camera_distance;  // the follow distance of the previous tick; 2.6 at start
// Raised by whoever repositions the fighters: the next follow step reframes even when both
// stand still. Cleared by the reframe.
extern s32 force_midpoint_calculation_update;
extern RVVECTOR midpoint;                // framing centre; (0, 1.55, 0) at start
extern RVVECTOR cam_unit_vector;         // horizontal, midpoint toward camera; (0, 0, 1) at start
extern RVVECTOR midpoint_to_cam_vector;  // cam_unit_vector x the follow distance
// The offsets laid over the camera (shakes write the angle offsets), and those applied now.
extern RVVECTOR cam_ang_offset, cam_pos_offset;
extern RVVECTOR old_cam_ang_offset, old_cam_pos_offset;

// ---- Creation and control ----------------------------------------------------------------------

// Makes Camera (frame, 640 x 480 frame buffer and depth rasters; near 0.25, far 125, 72 degrees at
// 4:3, perspective), the camera object 0x1003 on the foreground list with its velocity bits, and
// the camera process (own stack, pid 0x5005, priority 29, body p_camera_proc, pre-wake hook
// prewake_camera, record rvpdata_camera); camera_mode 1, speeds 0.05. 1 on success; 0 when Camera
// exists already, or when a part cannot be made: then everything made is destroyed, Camera stays
// null and "Cannot create camera." is reported. The mode switch calls it.
s32 init_camera();
// The camera process restarts in `entry` at its next turn; with `reset` the default view comes
// back (72 degrees, 4:3, perspective) and the object's velocity bits are set. Nothing without a
// camera process. Returns whether the reset was done.
s32 xfer_camera(rvproc_entry* entry, s32 reset);
// xfer_camera(p_idle_camera, 1).
void camera_idle();
f32 p_idle_camera();                    // sleeps 60 ticks at a time
rvproc* get_camera_proc();              // null without a camera process
rvpdata_camera* get_pdata_of_camera();  // null without a camera process
// Off: the display-off flag set and Camera out of its world. On: Camera into World when it is in
// none and the flag cleared. Nothing without Camera.
void turn_camera_off();
void turn_camera_on();
// Destroys the camera object (clearing camera_item and camera_obj), takes the camera out of its
// world, destroys its frame, rasters and the camera itself. The display's shutdown calls it.
void CameraDestroy(RwCamera* camera);
// Sizes the view: over the whole frame buffer the window is (view_tan, view_tan / aspect), as on
// the console's full-screen picture; over a rectangle of width w and height h it is (view_tan,
// view_tan x h / w) when h < w, else (view_tan x w / h, view_tan). The camera's rasters stay the
// whole frame buffer (the renderer kit has no sub-rasters).
void CameraSize(RwCamera* camera, const camera_rect* rect, f32 view_tan, f32 aspect);
// view_tan = 20.7 / (2 f), cam_fov = 114.592 x atan(view_tan) degrees, CameraSize at 4:3.
void set_camera_focal_length(f32 focal_length);

// ---- Bodies and hooks --------------------------------------------------------------------------

// The wake hook: the frame's axes, the left and right clipping planes and edges, cam_fov and
// field_of_view_ratio from the renderer camera.
void prewake_camera(rvproc* process);
// The fight camera: adj_cam_pos each tick while the top game state is 7, 15 or 18 and the fight
// is not loading.
f32 p_camera_proc();
// Holds the camera where it was put, re-applying the offsets each tick.
f32 p_hold_camera_in_place();
// One follow step: reframes the fighters when they moved (or when forced), then closes in on the
// destination around the midpoint and turns toward the target angles, offsets removed first and
// added last. Nothing without the camera object, either fighter, the fighting line, or in a
// camera mode other than 1.
void adj_cam_pos();
// Moves the camera by `rate` of the way in radius, angle and height around `centre`, toward
// `destination`. 1 (and nothing moved) when it is there; 0 otherwise or without a camera object.
s32 radial_move_to_game_position(const RVVECTOR* destination, const RVVECTOR* centre, f32 rate);

// ---- Cuts, offsets and shakes ------------------------------------------------------------------

// The process holds the camera at pos, aimed at target (or with explicit angles).
void go_to_camera_cut(const RVVECTOR* pos, const RVVECTOR* target);
void go_to_camera_cut_with_angle(const RVVECTOR* pos, const RVVECTOR* angles);
// add: the current offsets become the applied ones and are added to the camera object's angles
// and position; remove: the applied ones are subtracted.
void add_camera_offsets();
void remove_camera_offsets();
// A process (tiny stack, pid 0x1007, priority 30) that sets the pitch (shake_camera) or yaw
// (shake_camera_y) offset to the amplitude for 3 ticks and to 0 for 3 ticks, count times, then
// dies: a square wave of period 6 ticks, without decay.
void shake_camera(s32 count, f32 amplitude);
void shake_camera_y(s32 count, f32 amplitude);

// ---- Accessors ---------------------------------------------------------------------------------
// Each does nothing (or answers 0) without a live camera object.

rvobj* camera_object();  // the camera object while camera_item holds it, else null
void set_camera_position(const RVVECTOR* v);
void get_camera_position(RVVECTOR* out);
void set_camera_angle(const RVVECTOR* v);
void get_camera_angle(RVVECTOR* out);
void set_camera_velocity(const RVVECTOR* v);  // also sets the linear-velocity bit
void get_camera_velocity(RVVECTOR* out);
void look_at_target(const RVVECTOR* target);  // precise trigonometry
void get_current_target(RVVECTOR* out);       // 2 units ahead along cam_forward_uv
// On the camera record: the destination (clearing CAMERA_AT_DESTINATION), the target angles, the
// speed scalar. Nothing without a camera process.
void set_camera_destination(const RVVECTOR* v);
void set_camera_target_angle(const RVVECTOR* v);
void camera_set_speed_scalar(f32 s);
void cam_set_ground_plane(f32 y);  // the camera object's ground height
s32 intro_done();                  // the intro-done bit of g_game_info, 0 or 1

// ---- Timed moves -------------------------------------------------------------------------------

// out = unit(to - from) x |to - from| / (time x 60 x 0.6); nothing when a pointer is null.
void get_target_movement_vector(const RVVECTOR* from, const RVVECTOR* to, RVVECTOR* out, f32 time);
// One tick of a straight move to `end` over `time` seconds of 60 ticks: a speed of -1 means none
// given; with one given, 20 % of the ticks blend from it (or toward it). Returns 1 when finished
// (then *final_speed is the speed reached and the next call starts a new move); `reset` ends a
// move at once.
s32 move_to_end_point(const RVVECTOR* end, const f32* initial_speed, f32* final_speed, s32 reset,
                      f32 time);
// The same speed profile turning around `centre` toward `end`: direction 1 turns the heading up,
// 0 down; radius and height change in step with the angle. *final_speed is linear at the end.
s32 orbit_position_to_end_point(const RVVECTOR* centre, const RVVECTOR* end,
                                const f32* initial_speed, f32* final_speed, s32 direction,
                                s32 reset, f32 time);

// Ends both timed moves at once: the next call of either starts a new move.
void reset_timed_moves();

// ---- Animated cameras --------------------------------------------------------------------------
// A camera animation is a skeletal animation of the camera model "CAM_BONE" (permanent art, slot
// 0): its first bone's rotation, turned half a turn about the vertical axis, is the camera's, and
// the animation's root translation its position. The model and its animation state are made at
// the first run, owned by the camera object, and reused by every later one.

constexpr s32 CAMERA_MODEL_ID = 0x900d;
extern const char CAMERA_MODEL_NAME[];  // "CAM_BONE"
// The camera model's bone table: bone i is the node tagged i + 1.
extern const s32 camera_bones[10];
// The half turn about y, diagonal (-1, 1, -1), from the camera bone's axes to the camera's.
extern const RVMATRIX camera_anim_fixup_matrix;
// The body the camera returns to when its animation ends.
extern rvproc_entry* old_camera_function;

// Prepares a camera animation: the animation, the body to return to (return_fn, or the camera
// process's current body when null), parent and mirror matrices identity, mirroring off, speed 1,
// no events. Nothing without a camera process.
void camera_init_animation(anim_script* animation, rvproc_entry* return_fn);
// camera_run_animation_start_end(wait, 0, 0, 0).
void camera_run_animation(s32 wait);
// Loads the camera model and makes its animation state when they are gone, sets the animation at
// frame `start` (ranged: playing only start to end) or 0, and moves the camera process into
// p_animate_camera_move with the default view. With `wait` the calling process sleeps a tick at a
// time until the animation has ended. Without a camera process only the model and state are
// prepared, and nothing waits.
void camera_run_animation_start_end(s32 wait, s32 ranged, f32 start, f32 end);
// Sleeps the calling process a tick at a time while the camera plays an animation.
void camera_wait_for_animation_completion();
// The mirror matrix: identity, then plane 1 negates its up row's y, 2 its at row's z, 3 its right
// row's x, and mirroring is turned on; plane 0 only makes it identity (mirroring stays as it was);
// any other plane turns mirroring on with the identity.
void camera_set_animation_mirror_plane(s32 plane);
// The parent matrix's translation, and its rotation from Y-X-Z angles; parent_first 1 applies the
// parent before the animation's rotation, 0 after it.
void camera_set_animation_parent_position(const RVVECTOR* v);
void camera_set_animation_parent_angle(const RVVECTOR* angles, s32 parent_first);
// The event list of the next animation (null: none). The list is read while it plays.
void camera_set_anim_aux_data(const camera_event* list);
void cam_set_intro_cam_speed(f32 s);            // the animation's speed, as camera_set_speed_scalar
void cam_set_intro_cam_pause_ticks(f32 ticks);  // the first frame of the next run is held this long
void set_intro_camera_path(s32 n);
s32 get_intro_camera_path();  // 0 without a camera process

// The animated body: poses the model a tick at a time and copies its camera bone into the camera,
// handling the events (at most one a tick); holds the first frame for the intro pause; returns to
// old_camera_function after the last frame, or at once when the model or its state is gone.
f32 p_animate_camera_move();
// The animated intro's end: the intro-done bit, follow mode, no forced reframe, the timed moves
// reset, the destination and target angles where the camera is; then it waits for the fight
// camera to take over.
f32 p_animated_intro_done();
// The fight camera's start without an intro: the camera at the play position, aimed between the
// fighters a little below their heads; follow mode, the intro-done bit, a reframe forced.
void skip_camera_intro();
// Keeps the last animated pose: the camera object no longer integrates; sleeps for good.
f32 p_animate_and_freeze();
// The fight's intro of round one, run in the round loop's process, which it sleeps until the
// intro has played: the arena's intro camera animation (not in practice), with the arena's set-up
// and end scripts around it and the screen faded in from black over 20 ticks as it starts; without
// one the camera is turned on at the play position (skip_camera_intro) and the screen faded in.
void play_fight_intro();

// ---- The fighters ------------------------------------------------------------------------------

// Where the fight camera frames the two fighters from now, without its hysteresis. Nothing
// without both fighter objects.
void get_play_camera_position(RVVECTOR* out);
// 1 when the fighter's state is STATE_STATIONARY or his animation process plays his active
// style's stance; 0 otherwise and for a null record.
s32 player_is_stationary(rvpdata_plyr* record);
// The camera margin of the fighter's active style table (its float at byte 0x7c); 0 without a
// style table or when the table's data ends before it.
f32 style_camera_margin(const rvpdata_plyr* record);

// ---- Projection ----------------------------------------------------------------------------

// The pixel of the 2D layer (x from the left, y up from the bottom of the frame buffer) where
// Camera shows the world point: 1, or 0 without Camera or for a point behind or at the camera,
// which has no place on the screen. A point in front but outside the view gets its pixel
// beyond the picture's edges.
s32 camera_get_screen_pos_from_world_pos(const RVVECTOR* world, RwV2d* out);

// ---- Letterbox bars ----------------------------------------------------------------------------

constexpr u32 LETTERBOX_ART = 1 << 16 | 0x17;  // the system art's black box
constexpr s32 LETTERBOX_SCREEN_ID = 0x2098;
constexpr s32 LETTERBOX_LAYER = 15;
constexpr s32 PID_LETTERBOX = 0x8229;
constexpr s32 PRIORITY_LETTERBOX = 31;
constexpr s32 SND_LETTERBOX = 0x15a4;
constexpr s32 LETTERBOX_TICKS = 60;                // a slide in or out
constexpr f32 LETTERBOX_UPPER_STEP = 7.0f / 6.0f;  // the upper bar's pixels a tick, any height

// The two bar pictures while they are up.
extern item upper_fade_box_item, lower_fade_box_item;
// Two black bars across the picture (pictures of LETTERBOX_ART on layer 15) that slide in over
// 60 ticks: the lower one's top rises to `height` pixels, the upper one's bottom falls by 7/6
// pixel a tick (so the two match for a height of 70). Bars already up or sliding are replaced.
// With the sound 0x15a4; the adventure's letterbox word is cleared, and set when they are in.
void add_widescreen_bars(s32 height);
// Stops a slide and slides the bars out over 60 ticks (the lower at a sixtieth of its height a
// tick, the upper at 7/6 pixel), then destroys them. Nothing more without bars.
void remove_widescreen_bars();
// The bar process (tiny stack, pid 0x8229, priority 31); it ends at once without both bars.
f32 p_move_widescreen_bars();

// ---- Danger zones ------------------------------------------------------------------------------

constexpr s32 MAX_DANGER_ZONES = 37;
// What a zone does when triggered.
enum : s32 {
  DANGER_ZONE_LIFT = 0,         // the camera is lifted over the sphere
  DANGER_ZONE_TRANSLUCENT = 1,  // the atomic is drawn at alpha 96
  DANGER_ZONE_HIDE = 2,         // the atomic is hidden
};
// What triggers it.
enum : s32 {
  DANGER_ZONE_INSIDE = 0,   // the camera position lies inside the shape
  DANGER_ZONE_BETWEEN = 1,  // the shape stands between the camera and the fighters
};
constexpr u8 DANGER_ZONE_ALPHA = 96;
constexpr s32 DANGER_ZONE_HOLD_TICKS = 60;  // an effect outlasts the trigger by this many ticks

// A volume of the arena that keeps the camera out, or clears the view of the scenery in it.
struct danger_zone {
  col_shape shape;   // a sphere, an upright cylinder or an upright box
  RpAtomic* atomic;  // the scenery acted on; may be null for a lift zone
  s32 effect;        // DANGER_ZONE_LIFT ...
  s32 test;          // DANGER_ZONE_INSIDE or DANGER_ZONE_BETWEEN
  s32 timer;     // set on triggering (60, or 1 for a lift), counted down while not triggered: the
                 // effect is undone at 0
  s32 disabled;  // 1: skipped
};

// Registered in order, never removed one by one.
extern danger_zone background_danger_zones[MAX_DANGER_ZONES];
extern s32 number_of_danger_zones;

// Clears the table (the mode switch and arena scripts).
void initialize_background_danger_zones();
// The next zone: the atomic, effect and test; with an atomic its shape is the atomic's world
// bounding sphere, and a translucent zone makes the atomic modulate its material colours and
// sorts it as translucent. Null when the table is full, or for a translucent or hiding zone
// without an atomic.
danger_zone* add_background_danger_zone(RpAtomic* atomic, s32 effect, s32 test);
// A zone of the sub-object's atomic, triggered while the camera is inside an upright box (the
// centre and four values as build_col_shape_vertical_box takes them) or an upright cylinder on
// the sub-object's world position: the "hide" ones make the atomic translucent, the "turn off"
// ones hide it. Null when the table is full or the sub-object has no atomic.
danger_zone* hide_sobj_if_camera_is_in_rectangle(rvsobj* sobj, const RVVECTOR* centre, f32 a, f32 b,
                                                 f32 c, f32 d);
danger_zone* turn_off_sobj_if_camera_is_in_rectangle(rvsobj* sobj, const RVVECTOR* centre, f32 a,
                                                     f32 b, f32 c, f32 d);
danger_zone* hide_sobj_if_camera_is_in_cylinder(rvsobj* sobj, f32 radius, f32 height);
danger_zone* turn_off_sobj_if_camera_is_in_cylinder(rvsobj* sobj, f32 radius, f32 height);
// A sphere's or cylinder's radius scaled and its centre (or base) raised; a box is left alone.
void set_danger_zone_properties(danger_zone* zone, f32 radius_scale, f32 height_offset);
// Zone n on or off; numbers outside the zones in use are ignored.
void toggle_danger_zone(s32 n);
void set_material_alpha(RpMaterial* material, u8 alpha);
// Runs every enabled zone against the wanted camera position, once a tick: a lift zone raises
// pos over its sphere, the scenery zones apply or undo their effect. 1 when pos was moved;
// always 0 before the intro has ended.
s32 keep_camera_out_of_danger_zones(RVVECTOR* pos);
// 1 when the zone's sphere or cylinder (seen horizontally) stands between the camera at pos and
// the fighters: in front of the camera, not beyond player 2 along their line, more than a unit
// off it on the camera's side, and within the angle the two fighters span from the camera.
s32 is_shape_in_frustum(const RVVECTOR* pos, const danger_zone* zone);
// Each zone's shape in red while its timer runs, in green otherwise (collision debug drawing).
void render_background_danger_areas();

// ---- Services ----------------------------------------------------------------------------------
// What the camera asks of the subsystems above it. X(entry, type, provider, if null, what it
// is): see kernel/proc/services.h.
// clang-format off
#define CAMERA_SERVICES(X)                                                                         \
  X(set_tarvel_letterbox, void(s32 on), adventure, SKIP,                                           \
    "the adventure record's letterbox word: 1 while the letterbox bars are in")                    \
  X(bgnd_intro_camera_animation, anim_script*(), arenas, DEFAULT(nullptr),                         \
    "the arena's intro camera animation of round one, or null")                                    \
  X(bgnd_anim_camera_setup, void(), arenas, SKIP,                                                  \
    "the arena script's function run before its intro camera (pause, speed, events, mirror)")      \
  X(bgnd_anim_camera_ended, void(), arenas, SKIP,                                                  \
    "the arena script's function run after its intro camera")                                      \
  X(bgnd_script_function, void(s32 f), arenas, SKIP,                                               \
    "runs function f of the arena's compiled script in a one-shot script process")                 \
  X(adventure_script_function, void(s32 f), adventure, SKIP,                                       \
    "runs function f of the adventure mode's script")
// clang-format on
SERVICE_TABLE(camera_services, CAMERA_SERVICES);

// Fills the camera's entries of the service tables.
void camera_install();
