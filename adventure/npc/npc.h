// npc.h -- the adventure's non-player characters: the data row a region script keeps for each,
// the NPC record with its event slots, path and navigation state, the navigation areas of a
// region, paths and movement along them, the events and schedules that drive an NPC's day, and
// the wait counter through which a hidden NPC's script waits. docs/adventure.md describes the
// module.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct anim_script;
struct rvobj;
struct rvproc;
struct rvpdata_anim;
struct collision_obj;
struct ani_texture_control;
struct RpMaterial;
struct RwTexture;

// Fills the characters' entries of the adventure core's table; after the hero's install, whose
// set-up steps it passes on.
void tarvel_npc_install();

// ---- The rows a region script keeps ---------------------------------------------------------

// A row of an NPC data table: 180 bytes read in place; the position and heading columns are
// written back while the NPC moves, so the script always reads its current place. Strings are
// script-pool addresses, tables addresses of data tables, functions 1-based function numbers
// (0 none).
struct npc_event_pair {
  s32 script;
  f32 parameter;
};
constexpr s32 NPC_MATERIAL_LIST = 15;
struct npc_data_row {
  addr32<const char> model;          // art item name, or a unique NPC's art file base name
  addr32<const char> texture;        // replacement texture on material 5; "0" none
  addr32<const char> mouth_texture;  // "0": found on the model
  s32 materials[NPC_MATERIAL_LIST];  // optional material ids shown, ended by -1
  u32 schedule;                      // schedule table, 0 none
  f32 pos[3];
  f32 heading;
  npc_event_pair events[7];  // event slots 0 to 6; slot 7 is never read from the row
  s32 unique;                // 1: the NPC's model is a file of its own
  s32 start_script;
  u32 spare_9c[2];
  s32 stand_anim;
  s32 walk_anim;
  s32 run_anim;
  u32 spare_b0;
};
static_assert(offsetof(npc_data_row, materials) == 0x0c);
static_assert(offsetof(npc_data_row, schedule) == 0x48);
static_assert(offsetof(npc_data_row, pos) == 0x4c);
static_assert(offsetof(npc_data_row, heading) == 0x58);
static_assert(offsetof(npc_data_row, events) == 0x5c);
static_assert(offsetof(npc_data_row, unique) == 0x94);
static_assert(offsetof(npc_data_row, start_script) == 0x98);
static_assert(offsetof(npc_data_row, stand_anim) == 0xa4);
static_assert(sizeof(npc_data_row) == 0xb4);

// A waypoint of a path table.
constexpr u32 WAYPOINT_STOP = 1;
struct npc_waypoint {
  f32 pos[3];
  f32 heading;  // faced when a travel command ends here
  u32 flags;    // WAYPOINT_STOP
  s32 script;   // run on arrival or placement; 0 none
};
static_assert(sizeof(npc_waypoint) == 24);

// A row of a schedule table: a time pattern (tarvel_time, -1 = any), the scripts of the
// period and its path.
struct npc_schedule_row {
  tarvel_time when;
  s32 event_0_script;
  s32 event_3_script;  // 0 keeps the current one
  u32 path;            // waypoint table
  s32 path_kind;       // 0 only when due, 1 the waypoint table, 2 and up a door path id
};
static_assert(sizeof(npc_schedule_row) == 40);

// ---- The NPC record --------------------------------------------------------------------------

// Flag word bits.
enum : u32 {
  NPC_ENGAGED = 0x80000000u,
  NPC_KEEP_SHOWN = 0x40000000u,
  NPC_ALWAYS_NEAR = 0x20000000u,
  NPC_SHOWN = 0x10000000u,
  NPC_IGNORE_EVENTS = 0x08000000u,
  NPC_SPEAKING = 0x04000000u,
  NPC_HOLD = 0x02000000u,
  NPC_INTERIOR = 0x00400000u,
  NPC_CUT_SCENE = 0x00200000u,
  NPC_KNOCKED_OUT = 0x00100000u,
  NPC_REPEL = 0x00040000u,
  NPC_NO_GROUNDING = 0x00020000u,
  NPC_HOLD_2 = 0x00010000u,
  NPC_FROZEN = 0x00008000u,
  NPC_IN_WORLD = 0x00004000u,
  NPC_SKIP_RESOLVE = 0x00002000u,
  NPC_RESET_TIMED = 0x00001000u,
};

constexpr s32 NPC_EVENTS = 8;
constexpr s32 NPC_ROW_EVENTS = 7;  // slots read from the row
enum : s32 {
  NPC_EV_NORMAL = 0,
  NPC_EV_HERO_NEAR = 1,
  NPC_EV_HERO_LEAVES = 2,
  NPC_EV_TALK = 3,
  NPC_EV_PUNCHED = 4,
  NPC_EV_SHOVED = 5,
  NPC_EV_VIOLENCE = 6,
  NPC_EV_OVERRIDE = 7,
};

struct npc_event_slot {
  s32 script;
  f32 parameter;
  s32 enabled;
};

// Path numbers of special meaning; door path ids start at 0x10000000.
constexpr s32 PATH_NEVER = -2;
constexpr s32 PATH_WORLD_TRIP = -1;
constexpr s32 DOOR_PATH_FIRST = 0x10000000;
constexpr s32 DOOR_PATH_ROWS = 4;
// Start waypoint codes of npc_set_path.
constexpr s32 PATH_START_FIRST = 0x10000000;
constexpr s32 PATH_START_NEAREST = 0x30000000;
constexpr s32 PATH_START_DOOR = 0x40000000;
// Travel modes (the top bit: do not turn to the waypoint's heading at the end).
constexpr u32 TRAVEL_NO_TURN = 0x80000000u;
constexpr u32 TRAVEL_WORLD = 0x80000007u;
constexpr s32 TRAVEL_VALUE_LAST = 0x20000000;
constexpr s32 TRAVEL_VALUE_FIRST = 0x10000000;

struct path_data_struct {
  const npc_waypoint* table;  // null: the home is the only point
  s32 path_number;            // PATH_NEVER, PATH_WORLD_TRIP, table number or door path id
  s32 rows;
  s32 run;
  u32 mode;
  f32 world_target[3];
  s32 anim_override;
  s32 override_anim;
  s32 current;  // -1 while heading for the path from elsewhere
  s32 target;
  s32 reached;
  s32 direction;  // +1 or -1
  f32 speed;      // speed factor
};

// The data of a shown NPC's own process (generic process data): the model object, its collision
// cylinder, its mouth texture, the word the dialog uses, the animation process and its state, the
// owner and the fade alpha. The model is ready while the object and the animation process live.
struct npc_process_data {
  rvhdr hdr;
  item obj;
  item shape;  // collision_obj on the global collision list
  ani_texture_control* mouth;
  s32 dialog;
  rvproc* anim_process;
  item anim;  // rvpdata_anim
  struct tarvel_npc_struct* owner;
  s32 started;  // the first slice has run
  s32 alpha;
};

struct tarvel_npc_struct {
  const char* name;  // the row's table name, or null
  npc_data_row* row;
  path_data_struct path;
  u32 flags;
  f32 event_start[3];
  f32 anim_speed;
  s32 tile;
  s32 table_number;  // 1-based when the row is the first of its table, else 0
  f32 home[4];       // x, y, z, heading
  s32 event;
  s32 saved_anim;
  f32 saved_frame;
  s32 saved_anim_mode;
  s32 conversation_counter;
  u32 dialog_anims;  // the dialog animation table played while the NPC speaks; 0 none
  s32 punch_counter;
  f32 wait_counter;  // 0: not waiting
  f32 script_anim_speed;
  s32 running_script;
  f32 camera_distance;
  npc_event_slot slots[NPC_EVENTS];
  const npc_schedule_row* next_entry;
  tarvel_time next_entry_time;
  tarvel_time wake_up_time;
  s32 schedule_rows;
  // Navigation: previous, current and goal area; the goal's x and z at the last lookup.
  s32 nav_previous, nav_current, nav_goal;
  f32 nav_goal_x, nav_goal_z;
  s32 mouth_texture_id;  // 0 not looked up, -1 none
  s32 collision_id;      // 0x10001 + table number
  // Presentation: the model slot reserved while shown, whether the model is ready (an object
  // and its animation process), the fade alpha, and the script parked while hidden.
  struct npc_model_slot* slot;
  s32 model_ready;
  s32 has_process;
  s32 alpha;
  cmdscript_parked parked;
  // The NPC's own process and its data while shown (null while hidden); the model object's flag
  // word and gravity as the current event found them; the running turn process.
  rvproc* process;
  npc_process_data* pdata;
  u32 saved_object_flags;
  f32 saved_gravity;
  rvproc* turn_process;
  tarvel_npc_struct* next;
};

// ---- The region script seams -----------------------------------------------------------------
// What the NPC code asks of the region script and the hero; the defaults read the mode record's
// script and hero object, tests put their own.
struct npc_world_hooks {
  // The table whose rows start at `table`: its 1-based number when `table` is its first row,
  // its row count and name. 0 when it is no table's first row.
  s32 (*table_info)(const void* table, s32* rows, const char** name);
  // The hero object's position; false when there is no hero.
  bool (*hero_position)(f32 out[3]);
  // Starts a waypoint script (function of the region script) for an NPC.
  void (*run_waypoint_script)(tarvel_npc_struct* npc, s32 script);
  // The door path of a door id (a 4-row waypoint table), or null; the doors fill it.
  const npc_waypoint* (*door_path)(s32 door_id);
};
extern npc_world_hooks npc_hooks;
void npc_hooks_reset();

// ---- Records and the list --------------------------------------------------------------------

// The NPC whose script is running; NPC commands act on it.
extern tarvel_npc_struct* g_active_npc;

// A fresh record of a row: navigation state unset, speeds 1, the path record made.
tarvel_npc_struct* npc_make_record(npc_data_row* row);
// Makes an NPC record from a row and appends it to the list; null (nothing added) when the
// row's table number does not fit 16 bits.
tarvel_npc_struct* add_npc(npc_data_row* row);
void remove_npc(const void* row);
tarvel_npc_struct* find_npc_by_data(const void* row);
tarvel_npc_struct* npc_list_first();
s32 npc_list_count();
// Destroys every record and clears g_active_npc.
void npc_list_reset();
npc_data_row* get_active_npc_data();
// One line for each NPC of the list, for a headless run's checks: its table's name, its row's x and
// z, the path it walks (its table number) and the waypoint it last reached, shown or hidden, and
// the alpha of its fade.
void npc_report_state();

// Every row of `list` is a single table reference: each target row is added.
void add_npc_list_to_world(const void* list);
// Every 180-byte row of an NPC data table is removed; the near list is then rebuilt at once.
void remove_npc_list(const void* rows);
// The model object of the NPC of a row while its model is ready, else null.
void* npc_get_obj(const void* row);
// A waypoint script runs in its own scriptable process, its NPC the active NPC there.
constexpr s32 NPC_WAYPOINT_SCRIPT_PID = 0xa017;
constexpr s32 NPC_WAYPOINT_SCRIPT_PRIORITY = 31;

// Positions and headings: the row's columns (and the tile); a shown NPC's object (its pinned bone
// released) is moved or turned with them. `npc_set_row_pos` writes the row and tile only, as the
// NPC's own object reports where it went.
void npc_set_row_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z);
void npc_set_world_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z);
// The centre of the NPC's tile plus the offset; nothing when the NPC stands on no tile.
void npc_set_my_pos(tarvel_npc_struct* npc, f32 x, f32 y, f32 z);
void npc_set_ang_y(tarvel_npc_struct* npc, f32 angle);

// The animation commands' hidden forms: the saved animation, mode and frame that the model starts
// with when it is next shown.
void npc_glitch_to_ani(tarvel_npc_struct* npc, s32 anim, s32 mode);
void npc_set_ani_frame(tarvel_npc_struct* npc, f32 frame);
void npc_set_ani_flags(tarvel_npc_struct* npc, s32 bits);
void npc_set_ani_speed(tarvel_npc_struct* npc, f32 speed);

// ---- Navigation areas --------------------------------------------------------------------------
constexpr s32 NAV_MAX_EDGES = 15;
constexpr s32 NAV_TILE_MAX_AREAS = 70;
constexpr f32 NAV_TOLERANCE = 0.35f;
constexpr f32 NAV_TILE_REACH = 30.6f;

// Finds "NAV" in the region's art and reads it; false (no navigation) without one or when the
// block is refused.
bool tarvel_nav_init();
// Reads a NAV block as the art loader leaves it: the area count and the areas' addresses in
// native order, the areas big-endian. Every count and offset is checked against `size` first; a
// refused block is reported and leaves the region without navigation. Registers the areas on the
// tiles of the current grid.
bool nav_load_block(const u8* block, u32 size);
void nav_reset();
s32 nav_area_count();
// The areas registered on a tile, with their count.
const s32* nav_tile_areas(s32 tile, s32* count);

s32 nav_what_area_is_point_in(const f32 point[3], s32 hint);
s32 nav_which_area_is_next(s32 from, s32 to);
void nav_get_unit_vector_to_nav_portal(f32 out[3], const f32 point[3], s32 from, s32 to);
s32 nav_get_unit_vector_to_area(s32 area, f32 out[3], const f32 point[3]);
s32 nav_get_unit_vector_to_closest_area(f32 out[3], const f32 point[3]);

// ---- Paths and movement ------------------------------------------------------------------------
constexpr f32 NPC_WALK_STEP = 0.03f;
constexpr f32 NPC_RUN_STEP = 0.0525f;
constexpr f32 NPC_WALK_TURN = 0.108f;
constexpr f32 NPC_RUN_TURN = 0.144f;

void npc_set_path(tarvel_npc_struct* npc, const npc_waypoint* table, s32 number, s32 rows,
                  s32 start, s32 keep_position);
// The waypoint after the current one in a travel mode, turning the direction at an end as
// walking does when `turn` is set.
s32 npc_next_waypoint(path_data_struct* path, u32 mode, bool turn);
s32 is_npc_at_destination(tarvel_npc_struct* npc, u32 mode, s32 value);
// One manager step of a hidden NPC's travel: 1 when arrived.
s32 npc_update_pos_on_path(tarvel_npc_struct* npc, u32 mode, s32 value);
// The speed factor truncated to a whole number.
void npc_change_path_speed(tarvel_npc_struct* npc, f32 speed);
// A hidden NPC's trip to a world position, stepped by the manager: 1 when it has ended (also at
// once when the target lies within sqrt 2 in x-z).
s32 npc_world_trip_step(tarvel_npc_struct* npc, const f32 target[3], s32 run);
// The heading moved toward `wanted` by rate x the shorter difference, in [0, 2 pi) on a 20-bit
// circle.
f32 npc_steer_heading(f32 heading, f32 wanted, f32 rate);
f32 npc_heading_reduce(f32 heading);
// The turn rate of an NPC steering toward a point `distance` away (negative: along a direction).
f32 npc_turn_rate(const tarvel_npc_struct* npc, f32 distance);
// The travel commands of the active NPC. Inside the manager (hidden) one step a frame, the
// script parked until the NPC arrives; inside the NPC's own process (shown, model ready) the walk,
// run or override animation moves the object while its heading is steered each tick, until the
// travel mode's condition holds at a waypoint (then it turns to the waypoint's heading unless the
// mode has TRAVEL_NO_TURN). A run of 2 or more counts as 1.
void npc_travel_path(u32 mode, s32 value, s32 run);
void npc_travel_path_anim_override(u32 mode, s32 value, s32 anim, s32 run);
// A trip to a world position (none within the square root of 2 in x-z); the path number becomes
// PATH_WORLD_TRIP in any case.
void npc_travel_to_world_position(const f32 position[3], s32 run);
// Turns the NPC's object toward `direction` (x-z, may be null: toward the goal point of its
// path) by one tick's turn rate.
void npc_update_current_direction(tarvel_npc_struct* npc, const f32* direction);
// Starts turning the hero object toward a point, 0.1 radian a tick, without waiting.
void hero_turn_to_face_position(const f32 position[3]);
// The door path hook that npc_hooks_reset puts back: the doors' own once they are installed.
extern const npc_waypoint* (*npc_default_door_path)(s32 door_id);

// ---- Events and schedules ----------------------------------------------------------------------
void npc_set_flags(tarvel_npc_struct* npc, u32 mask, s32 on);
u32 npc_get_flag_state(const tarvel_npc_struct* npc, u32 mask);
void npc_enable_event(tarvel_npc_struct* npc, s32 event, s32 enabled);
// A shown NPC's object stops: velocity and angular velocity zeroed.
void npc_stop_object(const tarvel_npc_struct* npc);
void npc_take_control_of_him(tarvel_npc_struct* npc, s32 script);
void npc_restart_his_normal_behavior(tarvel_npc_struct* npc);
void npc_signal_event(tarvel_npc_struct* npc, s32 event);
void npc_set_state_for_npc(tarvel_npc_struct* npc, s32 event);
void npc_force_state_for_npc(tarvel_npc_struct* npc, s32 event);
void npc_resolve_events(tarvel_npc_struct* npc);
// Runs the set-up of the NPC's current event (when its script starts afresh).
void npc_run_event_setup(tarvel_npc_struct* npc);
// Ends an event whose script ran to its end: back to event 0.
void npc_event_script_ended(tarvel_npc_struct* npc);
s32 plyr_near_check(tarvel_npc_struct* npc, f32 radius);
s32 plyr_leave_area_check(tarvel_npc_struct* npc, f32 radius);

s32 is_this_a_current_event_for_today(const npc_schedule_row* row, const tarvel_time* now);
void setup_current_and_next_events(tarvel_npc_struct* npc, s32 current);
void npc_check_next_event(tarvel_npc_struct* npc);
void npc_setup_path_for_event(tarvel_npc_struct* npc, const npc_schedule_row* row, s32 current);
void npc_dispatch_timed_events_for_all_npcs();
void npc_reset_all_timed_events();
void npc_set_wake_up_time(tarvel_npc_struct* npc, s32 unit, s32 amount);

// ---- The manager: near list, visibility, showing and hiding, model slots --------------------
constexpr s32 NPC_MAX_SHOWN = 15;
constexpr s32 NPC_MAX_UNIQUE_SHOWN = 2;
constexpr s32 NPC_MODEL_SLOTS = 22;
constexpr s32 NPC_UNIQUE_SLOTS = 2;
constexpr s32 NPC_NEAR_PERIOD = 7;
constexpr s32 NPC_NEWCOMERS_PER_BUILD = 2;
constexpr f32 NPC_VIEW_AHEAD = 3.0f;
constexpr f32 NPC_VIEW_RADIUS = 1.0f;
constexpr f32 NPC_SHOW_D2 = 2500.0f;
constexpr f32 NPC_FADE_D2 = 1600.0f;
constexpr f32 NPC_FADE_SPAN = 900.0f;
constexpr s32 NPC_FADE_STEP = 20;
constexpr s32 NPC_PRIORITY_FADING = 19;
constexpr s32 NPC_PRIORITY_OPAQUE = 16;

// A model slot: a prepared model kept for reuse while free (shared slots), or a unique NPC's
// model while it is shown.
struct npc_model_slot {
  u32 art_id;  // 0 in a unique slot
  void* model;
  const npc_data_row* reserved;
  f32 age;  // frames spent free
  s32 free;
  char name[64];
  ani_texture_control* mouth;  // the mouth texture attached to the model's material 1
  // Every material's texture as the model was prepared, put back before each dressing.
  std::vector<std::pair<RpMaterial*, RwTexture*>> textures;
};

struct npc_manager_t {
  s32 tile;
  s32 shown;
  s32 unique_shown;
  tarvel_npc_struct* visible[NPC_MAX_SHOWN];
  npc_model_slot unique_slots[NPC_UNIQUE_SLOTS];
  npc_model_slot slots[NPC_MODEL_SLOTS];
  s32 countdown;
  std::vector<tarvel_npc_struct*> near_list;  // the near list, front first
};
extern npc_manager_t* npc_manager_pdata;

// What showing and hiding ask of the camera, the art and the NPC's process; the defaults use the
// game camera, the NPC art slot and the scheduler, tests put their own.
struct npc_view_hooks {
  // The camera object's position and its forward axis (normalised); false without a camera.
  bool (*camera)(f32 pos[3], f32 forward[3]);
  // Whether a sphere touches the camera's view.
  bool (*sphere_in_view)(const f32 centre[3], f32 radius);
  // The art id of a model item of the NPC art slot; 0 when there is none.
  u32 (*model_art_id)(const char* name);
  // Destroys a cached model that a slot gives up.
  void (*destroy_model)(void* model);
  // Starts and ends the NPC's own process (which loads its model). Null until the NPC processes
  // land: a shown NPC then keeps its slot without a model.
  void (*start_process)(tarvel_npc_struct* npc);
  void (*end_process)(tarvel_npc_struct* npc);
};
extern npc_view_hooks npc_view;
void npc_view_reset();

// Makes the manager record (all slots free) and stores the current tile; once per region.
npc_manager_t* npc_manager_start();
void cleanup_npc_manager();
// The per-frame update: timed events, the free slots' ages, and every 7 frames (or when forced)
// the near list with the NPCs to show and hide.
void npc_update(s32 force);
// The near list chosen again from the tiles around the hero, with no showing or hiding.
void npc_build_near_list();
s32 npc_check_visibility_and_calc_dist(tarvel_npc_struct* npc);
s32 is_it_safe_to_make_this_npc_visible(tarvel_npc_struct* npc);
void npc_make_visible(tarvel_npc_struct* npc);
void npc_make_invisible(tarvel_npc_struct* npc);
bool npc_is_evictable(const tarvel_npc_struct* npc);
// Takes an NPC whose record is about to go out of the visible table, its slot and the near list.
void npc_manager_forget(tarvel_npc_struct* npc);
// The alpha of a model at a squared camera distance, from its current alpha, and the render
// priority that goes with it.
s32 npc_fade_alpha(f32 distance2, s32 alpha, bool cut_scene, s32* priority);
// Whether an optional material shows for a row's material list: -1 for an id below 20 (never
// touched), else 1 shown or 0 hidden.
s32 npc_material_shown(s32 material_id, const s32* list);

// Hides the NPC again after its model could not be had: visible entry, flag and slot given back.
void npc_manager_release_shown(tarvel_npc_struct* npc);

// ---- A shown NPC's process and its model -------------------------------------------------------
constexpr s32 NPC_PROCESS_PID = 0xa002;
constexpr s32 NPC_PROCESS_PRIORITY = 8;
constexpr f32 NPC_SHAPE_RADIUS = 0.3f;
constexpr f32 NPC_SHAPE_HEIGHT = 3.0f;
constexpr s32 NPC_FAST_ANIMS = 175;
// The region's NPC animations (numbers 1000 and up).
extern addr32<struct anim_script> npc_fast_anims[NPC_FAST_ANIMS];

// Loads the region's NPC art into its slot, its NPC animations and its dialog string bank, as
// the region's map data row names them; nothing when it names no NPC art.
void initialize_npc_data();
// The process of a shown NPC (the default npc_view.start_process and end_process): made with
// its data, scriptable, with its hooks; ended with the script parked in the record (unless the
// NPC is an interior one), the object's place written back, the collision shape and animation
// process destroyed and the model put out of the world for its slot.
void npc_start_process(tarvel_npc_struct* npc);
void npc_end_process(tarvel_npc_struct* npc);
// Parks the script of the NPC's process in the record, its remaining sleep as the wait counter.
void npc_park_process_script(tarvel_npc_struct* npc);
f32 p_npc_proc();
f32 p_npc_idle();
void npc_pre_wake(rvproc* process);
void npc_post_sleep(rvproc* process);
// npc_force_state_for_npc, then the NPC's process (shown, model ready) moved to `entry`.
void npc_xfer(tarvel_npc_struct* npc, f32 (*entry)(), s32 event);

// Moves the active NPC's animation process to another body; nothing without one.
void npc_set_anim_proc(f32 (*entry)());
rvobj* npc_model_object(const tarvel_npc_struct* npc);
rvpdata_anim* npc_anim_data(const tarvel_npc_struct* npc);
// The process data holds a live object and a live animation process.
bool npc_model_is_ready(const tarvel_npc_struct* npc);
// The object's four flag bytes as one word (motion byte first), and back.
u32 npc_object_flag_word(const rvobj* obj);
void npc_set_object_flag_word(rvobj* obj, u32 word);
// The animation verbs of the active NPC: inside the manager they keep the saved animation fields
// and wait by the parked counter; inside the NPC's own process they drive its animation process
// and sleep the process a tick at a time.
void npc_ani_1_frame();
void npc_ani_to_frame_x(f32 x);
void npc_ani_to_end();
void npc_ani_to_blend_frame(f32 x);
void npc_ani_for_x_ticks(s32 ticks);
void npc_blend_to_ani(s32 anim, s32 mode, f32 blend, f32 speed);
void npc_blend_to_ani_with_offset(s32 anim, s32 mode, f32 blend, f32 speed);
// `table` holds `rows` animation numbers played one after the other.
void npc_blend_to_ani_string(const s32* table, s32 rows);
void npc_stand_still();
// Waits until the NPC's event changes: never passes in the manager; in the NPC's process plays a
// frame a tick until the process is moved to another entry.
void npc_wait_for_state_change();
// Turning: a turn process of 0.1 radian a tick for a shown NPC in the world, waited for; the
// row's heading at once otherwise.
void npc_turn_and_face_angle(tarvel_npc_struct* npc, f32 angle);
void npc_face_current_waypoint_angle();
void npc_turn_and_face_next_waypoint();
// Also turns the hero toward the NPC when `both` is set.
void npc_turn_and_face_player(s32 both);

// Whether the NPC is the hero made into an NPC.
bool npc_is_hero_npc(const tarvel_npc_struct* npc);
// The hero made into an NPC (made at the first call) and the spirit guide around a given object:
// records of the region script's "hero_npc" and "wispel_npc" rows, kept shown, with an idle
// process; not in the NPC list. Null when the row or the object is missing.
extern tarvel_npc_struct* npc_hero_npc;
extern tarvel_npc_struct* npc_wispel_npc;
tarvel_npc_struct* tarvel_make_monk_an_npc();
// Sets and clears the no-foot-grounding flag of the hero NPC; nothing without one.
void suspend_hero_grounding();
void restore_hero_grounding();
tarvel_npc_struct* make_wispel_npc(rvobj* obj);
// Destroys the spirit guide's record, its process and the animation process made for it.
void destroy_wispel_npc();
// Destroys the two and their processes.
void npc_special_reset();
// The NPC whose collision cylinder is `shape` (a collision_obj), or null.
tarvel_npc_struct* npc_of_collision(const void* shape);

// Where models come from: a new object of the NPC's model (from the NPC art, or for a unique NPC
// from its own art file loaded into unique section `unique_slot`, -1 for the NPC art), the art id
// of an item of the NPC art, a texture of the NPC art. Tests put their own.
struct npc_model_hooks {
  rvobj* (*load_object)(const tarvel_npc_struct* npc, s32 unique_slot);
  u32 (*art_id)(const char* name);
  RwTexture* (*texture)(const char* name);
};
extern npc_model_hooks npc_models;
void npc_models_reset();
// Gives the shown NPC a ready model in its reserved slot, dressed from its row, with animation
// process, collision cylinder and place in the world; without one the NPC stays unready.
void load_model_for_npc(tarvel_npc_struct* npc);
rvobj* npc_manager_find_model_for_npc(tarvel_npc_struct* npc);
rvobj* npc_manager_load_new_npc_model(tarvel_npc_struct* npc);
// Shows or hides one optional material by the row's -1-terminated list (ids below 20 untouched).
void hide_npc_materials(RpMaterial* material, const s32* list);
// The model's alpha on every material but the hidden optional ones.
void npc_set_model_alpha(tarvel_npc_struct* npc, rvobj* obj, s32 alpha);
// Whether a texture name begins with "trv_mouth0" in any case.
bool npc_texture_name_is_mouth(const char* name);

// ---- Hidden NPCs' scripts ----------------------------------------------------------------------
constexpr s32 NPC_MANAGER_PID = 0xa014;
constexpr s32 NPC_MANAGER_PRIORITY = 31;
// Makes the manager record and its scriptable process (once), runs every NPC's start script and
// builds the near list.
void start_running_npcs();
f32 p_npc_manager();
// One slice of a hidden NPC's current event script in the running interpreter state: the parked
// state taken up when it belongs to the script and its counter runs, else a fresh start; an event
// script that runs to its end returns the NPC to event 0.
void npc_invisible_update(tarvel_npc_struct* npc, cmo* script);
// Readies script function f of the NPC in `state` (the active interpreter state) for its next
// run: the parked state taken up when it belongs to f and the wait counter runs, else a fresh
// start with the row as parameter 1 and the counter cleared. A taken-up script keeps its own
// frame words. True when taken up.
bool npc_take_up_or_start(tarvel_npc_struct* npc, cmo* script, cmdscript* state, s32 f);
// True while the manager runs a hidden NPC's script: waiting commands then park.
bool npc_in_manager();
// A waiting command's run in the manager: 1 when it passes; otherwise the script is parked in
// the record and the command runs again next frame.
s32 npc_manager_wait(f32 initial);
// A command that never passes in the manager: parked with the fixed counter.
void npc_manager_wait_forever(f32 fixed);

// ---- Waiting ---------------------------------------------------------------------------------
// One run of a waiting command in the manager: a counter of 0 is set to `initial` (1 + the wait
// in frames), then lowered by 1; 0 while the command must wait again, 1 when it passes.
s32 npc_wait_step(tarvel_npc_struct* npc, f32 initial);
// One run of a command that never passes in the manager: the counter is set to `fixed` every
// run and lowered by 1, so the script stays parked until its event changes.
void npc_wait_park(tarvel_npc_struct* npc, f32 fixed);
// The counter a hidden NPC's wait of `frames` animation frames starts at: 1 + frames / the
// script's animation speed (a speed of 0 or below counts as 1).
f32 npc_anim_wait_counter(const tarvel_npc_struct* npc, f32 frames);
// The counter of npc_sleep(ticks): 1 + ticks x inverse_game_speed.
f32 npc_sleep_counter(f32 ticks);
constexpr f32 NPC_WAIT_NEVER = 2.0f;
constexpr f32 NPC_WAIT_NEVER_LONG = 1001.0f;

// ---- Cut scenes, reactions and shadows ---------------------------------------------------------
// Their entries: the shadows' set-up step and process, the teardown, the collision callback and
// the cut scenes' animation table. tarvel_npc_install calls it.
void tarvel_scene_install();
struct rvobj;
struct rvproc;
struct RpAtomic;
struct RpMaterial;
struct ground_coll_row;

// The ground points of a standing NPC (its two feet), given back when a reaction ends.
extern const ground_coll_row npc_ground_colls[];

// Cut scenes: game mode 3 from tarvel_nis_init to tarvel_nis_end, the participants kept shown.
constexpr s32 PID_NIS_HOUSEKEEPING = 0x901c;
constexpr s32 PID_NIS_ANIMS_LOAD = 0x901b;
constexpr s32 NIS_PRIORITY = 31;
constexpr s32 NIS_SECTION_SLOT = 0xa002f;
constexpr s32 NIS_SKIP_SWITCH = 6;
constexpr s32 NIS_ANIMS = 100;  // animation numbers 900 to 999
constexpr s32 NIS_KIND_NPC = 0, NIS_KIND_HERO = 1;
struct nis_participant {
  s32 kind;
  tarvel_npc_struct* npc;
  const npc_data_row* row;  // to tell whether the NPC still lives at release
  rvproc_entry* entry;      // its animation process's body when taken over
};
extern addr32<void> tarv_nis_anims[NIS_ANIMS];
void tarvel_nis_init();
void tarvel_nis_end();
void nis_register_participant(s32 kind, const void* row);
const std::vector<nis_participant>& nis_participants();
void nis_remove_non_participants();
void nis_end_scene();
// One tick of the housekeeping: the tiles, and in region 0 the skip button.
void nis_housekeeping_step();
f32 p_tarvel_nis_housekeeping();
void nis_wait_for_region_load();
void wait_for_region_load();
void tarvel_start_nis_anims_load(const char* anims, const char* art);
s32 tarvel_nis_anims_loaded();
f32 p_tarvel_load_nis_anims();
void tarvel_load_interior_art();
void tarvel_camera_return_to_normal();

// Reactions to the hero: punches, shoves and violence nearby; the NPC's attack; blood and effects.
constexpr f32 HERO_PUNCH_CONE = 1.3962634f;
constexpr s32 HERO_COLLISION_ID_BASE = 0x10001;
constexpr f32 NPC_VIOLENCE_RADIUS2 = 100.0f;
constexpr u32 NPC_REACTING = NPC_KEEP_SHOWN | NPC_IGNORE_EVENTS | NPC_REPEL;
constexpr s32 PID_BLOOD_FALL = 0x601b;
constexpr s32 PID_BONE_MATCH = 0x500f;
constexpr s32 BLOOD_DROP_OBJ_ID = 0x6015;
constexpr s32 BLOOD_DROPS = 3;
constexpr f32 BLOOD_FALL_STEP = 0.003f;
constexpr s32 NPC_HEAD_BONE = 10;
extern const ground_coll_row npc_punched_ground_colls[];
s32 npc_hit_by_punch(const tarvel_npc_struct* npc, f32 reach, f32 cone);
// The hero's aimed punch at frame `frame`: a hit (event 4's slot enabled, not in event 4 yet,
// frames 6 to 8, reach from slot 4's parameter) counts a punch and signals event 4. 1 on a hit.
s32 npc_hero_punch_check(tarvel_npc_struct* npc, f32 frame);
// The running hero touched world shape `shape` of id `id`: an NPC's shape (id with the top bit
// clear) signals event 5 to the NPC that owns it unless it is in it already. 1 for an NPC's id.
s32 npc_collision_callback(s32 id, const void* shape);
void npc_notify_nearby_npcs_that_player_hit_someone(const tarvel_npc_struct* npc);
void npc_punch_reaction_standard_setup();
void npc_punch_reaction_standard_shutdown();
s32 npc_prepare_for_unconscious_state();
s32 npc_shove_reaction_standard_setup();
void npc_shove_reaction_standard_shutdown();
s32 npc_punch_reaction_check_data();
void npc_run_punch_animation(s32 anim, s32 mode, s32 blend, f32 gravity);
void npc_run_shove_animation(s32 anim);
void npc_snap_to_face_monk();
// The quarter of the hero around the NPC's heading from the two positions: 0 front, 2 behind.
s32 npc_collision_quarter(f32 heading, f32 dx, f32 dz);
s32 npc_get_collision_direction_in_script();
void npc_attack(s32 hit_kind, s32 hit_value);
void npc_start_blood_fall();
f32 p_blood_fall_control();
// One tick of the blood drops over `ground`: falling ones slow by 0.003, at most one lands. 0 when
// no drop is left.
struct blood_fall_pdata {
  rvhdr hdr;
  f32 ground;
  item drops[BLOOD_DROPS];
  u32 emitters[BLOOD_DROPS];
};
s32 blood_fall_step(blood_fall_pdata* d);
void npc_start_fx_at_position(const char* effect, const f32* offset);
void npc_start_fx_at_his_position(const void* row, const char* effect, const f32* offset);
void npc_switch_camera_focus(s32 mode);
void npc_start_thulgar_bone_match(const void* row);
void npc_stop_thulgar_bone_match();

// Shadows: fifteen "NPC_SHADOW" models, one per visible entry, flattened along the sun.
constexpr s32 PID_NPC_SHADOWS = 0xa01c;
constexpr s32 NPC_SHADOW_OBJ_ID = 0x7f00;
constexpr s32 NPC_SHADOW_SLOT = 0x60030;
constexpr f32 NPC_SHADOW_MIN_SUN = 0.5236f;
struct npc_shadow_state {
  f32 light[3];
  RVMATRIX projection;
  rvobj* objects[NPC_MAX_SHOWN];
  item handles[NPC_MAX_SHOWN];  // the same models, checked before they are touched again
  u8 flags;                     // 0x80 set up
  s32 intensity;
  f32 strength[NPC_MAX_SHOWN];
  RpMaterial* materials[NPC_MAX_SHOWN];
  RpAtomic* (*saved_callback)(RpAtomic*);
  s32 first_of_frame;
};
extern npc_shadow_state npc_shadows;
// (g + 0.3) / 0.15 below the ground, (0.5 - g) / 0.4 above it, before the strength and cap.
f32 npc_shadow_ground_factor(f32 ground);
// The width at a squared x-z camera distance: 0 when the shadow is hidden (35 units on).
f32 npc_shadow_width(f32 distance2);
// Identity with the second row (-dx / dy, 0, -dz / dy).
void npc_shadow_projection(RVMATRIX* out, const f32 light[3]);
void npc_shadow_init();
void npc_shadow_teardown();
void npc_shadow_set_alpha(s32 alpha);
void npc_shadow_set_light_angle(const RVVECTOR* angles);
void npc_shadow_update();
f32 p_update_npc_shadows();
void set_shadow_bones(rvobj* shadow, rvobj* npc, f32 width);
RpAtomic* shadow_render_callback(RpAtomic* atomic);
// ---- Conversations and dialog ------------------------------------------------------------------
// The talk target, the interaction frame around a conversation or a scripted scene with one NPC
// (talk.cpp), the dialog box that types a spoken line, the lip sync, spoken lines and turn-taking
// conversations (dialog.cpp), the spirit guide, story texts, time-progression pictures and the
// hero's mouth texture (guide.cpp).
struct ani_texture_control;
struct rvobj;
struct rvproc;

constexpr s32 PID_TARVEL_INTERACTION = 0xa01f;
constexpr s32 PID_TARVEL_DIALOG = 0xa012;
constexpr s32 PID_LIP_SYNC = 0x8232;
constexpr s32 PID_WAIT_FOR_DIALOG = 0x9025;
constexpr s32 PID_WIDESCREEN_BARS = 0x8229;

// What conversations and scenes do to a given NPC, the active one or another (the hero's NPC, a
// listener): the animation verbs applied to it, its playing animation and the frames left of it,
// its animation process's body, its mouth, its turn process and its own process's idle body. Each
// does nothing without a ready model; the one-frame step does nothing inside the manager.
struct anim_script;
void npc_talk_blend(tarvel_npc_struct* npc, s32 anim, s32 mode, f32 blend, f32 speed);
void npc_talk_1_frame(tarvel_npc_struct* npc);
// The playing animation (null without one) and its flags.
anim_script* npc_playing_anim(const tarvel_npc_struct* npc, u32* flags);
f32 npc_anim_frames_left(const tarvel_npc_struct* npc);
// Puts the animation process on p_animate at speed 1.0 playing the NPC's stand animation from
// frame 0 (idle 0), or on p_anim_idle (idle 1).
void npc_talk_anim_process(tarvel_npc_struct* npc, s32 idle);
// The live mouth texture of the NPC's model, or null.
ani_texture_control* npc_mouth_texture(const tarvel_npc_struct* npc);
// Ends the NPC's turn process when it runs.
void npc_end_turn_process(tarvel_npc_struct* npc);
// Puts the NPC's own process (not the running one) into p_npc_idle.
void npc_idle(tarvel_npc_struct* npc);
// The model object a conversation sees: the NPC's object while its model is ready.
rvobj* talk_model_object(const tarvel_npc_struct* npc);

// ---- Talking to an NPC (talk.cpp)
// The best NPC of the near list in front of the hero (smallest distance + angle, the first of
// equals) with its ground distance and angle, or null (distance 1000, angle 2 pi).
tarvel_npc_struct* tarvel_check_possible_interact_with_npc(f32* distance, f32* angle);
constexpr f32 TALK_DISTANCE = 2.0f, TALK_ANGLE = 0.8f;
void tarvel_start_npc_interaction();
void tarvel_end_npc_interaction();
void tarvel_start_npc_nis();
void tarvel_end_npc_nis();
void start_character_separation_process(f32 stand_off);
void set_movement_npc(s32 who);
void set_look_at_npc(s32 who);
void set_interaction_camera_script(s32 number);
// The NPC talked to, or null.
tarvel_npc_struct* conversation_target();

// The interaction process's data.
struct interaction_pdata {
  rvhdr hdr;
  const npc_data_row* npc;
  s32 separating;
  s32 turning;
  f32 stand_off;
  s32 ticks_left;
  s32 started;
  f32 last_good[3];
};
constexpr s32 SEPARATION_TICKS = 45;
constexpr f32 SEPARATION_STEP = 0.05f;
constexpr f32 INTERACTION_TURN = 0.07f;
// One tick of the interaction: 1 while it goes on, 0 when it ends.
s32 interaction_step(interaction_pdata* d);
f32 p_tarvel_interaction();
rvproc* start_interaction_process(tarvel_npc_struct* npc, f32 stand_off);

// ---- The dialog box (dialog.cpp)
constexpr s32 DIALOG_TEXT = 1000, DIALOG_LINE = 100;
constexpr s32 DIALOG_FONT = 6;
constexpr s32 DIALOG_X = 64, DIALOG_Y = 65, DIALOG_WIDTH = 500;
constexpr s32 DIALOG_STRING_ID = 0x8300;
constexpr s32 DIALOG_PRINT_SPEED = 3;
struct dialog_pdata {
  rvhdr hdr;
  item lines[3];                // string objects; typing uses 0 and 1
  const npc_data_row* speaker;  // the speaking NPC's row, or null
  s32 advance;
  s32 timed;
  char text[DIALOG_TEXT];
  char line_text[3][DIALOG_LINE];
  s32 font;
  s32 print_speed;
  s32 current_line;
  s32 ticks_left;
  // The typing's place (host only: where the next turn goes on).
  s32 at;        // the next character of text
  s32 word_end;  // the end of the word's typed part; -1 between words
  s32 skip_to;   // the end of the word in the text (past a cut part)
  s32 phase;     // 0 typing, 1 waiting for the lip sync, 2 done
};
// The 2D layer the dialog box draws through; tests record it.
struct dialog_twod_hooks {
  f32 (*width)(s32 font, const char* text);
  f32 (*line_height)(s32 font);
  rvhdr* (*make_line)(s32 font, const char* text, s32 x, s32 y);
  void (*set_line)(rvhdr* line, s32 font, const char* text);
};
extern dialog_twod_hooks dialog_twod;
void dialog_twod_reset();
// The typing's ticks until the next turn (one process turn), or -1 when the box is done.
f32 dialog_step(dialog_pdata* d);
f32 p_tarvel_dialog();
rvproc* create_dialog_proc(tarvel_npc_struct* speaker, const char* text, s32 print_speed);
void calc_print_speed_for_nis_dialog(rvproc* dialog, s32 duration);
// Shows a spoken line of the active NPC (null when none is shown) or, in an arcade fight, without
// a speaker; keys are lip-sync keys or null.
struct lip_sync_key;
rvproc* tarvel_set_dialog_text(const char* text, const lip_sync_key* keys);
// The action button during a conversation.
void conversation_action_button();

// ---- Lip sync, spoken lines, conversations (dialog.cpp)
struct lip_sync_key {
  f32 time;   // seconds
  s32 frame;  // negative ends
};
static_assert(sizeof(lip_sync_key) == 8);
struct dialog_row {
  s32 text_index;  // text id 0x20000 | index
  s32 sound;       // -1 none
  addr32<const lip_sync_key> keys;
};
static_assert(sizeof(dialog_row) == 12);
struct dialog_anim_row {
  s32 anim;
  s32 hold;  // ticks; 0 plays until 10 frames before the end
  f32 speed;
};
static_assert(sizeof(dialog_anim_row) == 12);
constexpr s32 RANDOM_LINES = 20;
enum : s32 { LIP_SYNC_STOP = 0, LIP_SYNC_MOUTH = 1, LIP_SYNC_ANIMS = 3 };
struct lip_sync_pdata {
  rvhdr hdr;
  s32 kind;
  const npc_data_row* owner;
  addr32<ani_texture_control> mouth;  // kind 1, alive while its stamp matches
  u32 mouth_stamp;
  const lip_sync_key* key;
  u32 sound;  // the sound id, then the playing sound's handle
  f32 time;   // ticks
  s32 stop;
  s32 started;
};
// Ticks of a lip sync: the ending key's time (0 when negative) x the refresh rate; 0 without keys.
f32 duration_of_lip_sync(const lip_sync_key* keys);
// One tick of a lip sync: 1 while it goes on, 0 when it ends.
s32 lip_sync_step(lip_sync_pdata* d);
f32 p_do_lip_synch();
rvproc* start_lip_sync(tarvel_npc_struct* npc, s32 sound, const lip_sync_key* keys);
void npc_lip_synch(s32 sound, const lip_sync_key* keys);
void kill_lip_sync_procs();
// The sound layer the lip sync plays through; tests record it.
struct lip_sync_sound_hooks {
  u32 (*play)(s32 id);
  bool (*playing)(u32 handle);
  void (*stop)(u32 handle);
};
extern lip_sync_sound_hooks lip_sync_sound;
void lip_sync_sound_reset();

const dialog_row* npc_dialog_row(s32 row);
void npc_set_random_dialog_and_anim_sequence(s32 row, u32 anims);
void npc_play_random_dialog_sequence();
void npc_play_dialog_and_anim_sequence(s32 row, u32 anims);
void npc_set_dialog_anim(u32 anims);
s32 npc_dialog_wait_for_widescreen_bars();
void npc_wait_for_dialog();
f32 p_wait_for_dialog();
void conversation_init(s32 mode);
void conversation_term();
void npc_play_conversation_part(s32 row, u32 anims, s32 speaker_mode);
// Loops for the rest of its process's life; a caller that cannot sleep gets one turn.
void hero_handle_conversation();
// One turn of the hero's side (the loop's body).
void hero_conversation_turn();
void npc_play_two_player_one_shot_anims(s32 npc_anim, s32 hero_anim);

// ---- The spirit guide, story texts, time-progression pictures (guide.cpp)
rvobj* tarvel_start_wispel(f32 x, f32 y, f32 z);
void tarvel_hide_wispel();
s32 display_tarvel_text(s32 text_id, s32 flags, f32 x, f32 y, f32 width);
void set_age_progression(s32 n);
// A row of the time-progression pictures: the region whose bundle holds them, the art section.
struct age_progression_row {
  s32 region;
  const char* art_section;
  s32 first_text, first_ticks;
  s32 second_text, second_ticks;
  f32 x, y, width;
};
constexpr s32 AGE_PROGRESSION_ROWS = 4;
extern const age_progression_row age_progression_table[AGE_PROGRESSION_ROWS];
void display_time_progression_images(s32 n);
ani_texture_control* tarvel_create_monk_face_ani_texture(rvhdr* object);
// Installs the conversations' entries; called by tarvel_npc_install.
void tarvel_talk_install();
