// trig.h -- the adventure's triggers and the stateful pieces of world objects. A trigger is a
// spot of the region with a radius, conditions and a region-script function that runs in a
// process of its own when the hero is near and the conditions hold; the region script declares
// them as data tables, interiors and scripts add temporary ones. Pieces of world objects (doors,
// gates, lids) stand in numbered states reached at once or by a timed movement; doors open and
// close by themselves and give the characters a path through the doorway. docs/adventure.md
// describes the module.
#pragma once

#include <atomic>
#include <cstddef>

#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "platform/types.h"
#include "scene/fxbank/pfxscript.h"

// ---- Triggers -----------------------------------------------------------------------------------
// A trigger definition as the region script lays it out (and the 40-byte block of a temporary
// trigger).
struct trigger_def {
  s32 kind;        // TRIGGER_*
  u32 conditions;  // bit k: entry k + 1 of the condition table
  f32 centre[3];
  f32 radius;
  s32 function;  // the region-script function to run, 0 none
  s32 enabled;   // bit 0 on; bit 1 the tile set-up chose the state before the list existed
  u32 unused_20;
  addr32<void> pickup;  // kind 2: the pickup record
};
static_assert(offsetof(trigger_def, function) == 0x18 && offsetof(trigger_def, enabled) == 0x1C);
static_assert(offsetof(trigger_def, pickup) == 0x24 && sizeof(trigger_def) == 40);

enum : s32 { TRIGGER_ONE_SHOT = 1, TRIGGER_PICKUP = 2, TRIGGER_DOOR = 3 };
enum : u32 { TRIGGER_IN_RANGE = 1, TRIGGER_BUTTON = 2, TRIGGER_LEAVING = 4 };

// The trigger record's flags.
enum : u8 {
  TRF_FIRE = 0x80,
  TRF_BUTTON = 0x40,
  TRF_TEMPORARY = 0x10,
  TRF_RUNNING = 0x08,
  TRF_ACTIVE = 0x04,
  TRF_INSIDE = 0x02,
  TRF_SCRIPT_SET = 0x01,  // the enabled state was chosen by a script (kept with the region)
};

enum : s32 { TRIGGER_TIMED_NONE = 0, TRIGGER_TIMED_ENABLE = 1, TRIGGER_TIMED_DISABLE = 2 };

// Who fired a trigger last: nobody in particular (its conditions, fire_trigger), or a non-player
// character (npc_fire_trigger), recorded by the character's data row, which lives as long as the
// region's triggers (the character's own record may be removed first).
enum : s32 { TRIGGER_SOURCE_NONE = 0, TRIGGER_SOURCE_NPC = 3 };

constexpr s32 PID_TRIGGER_SCRIPT = 0x9019;
constexpr s32 TRIGGER_SCRIPT_PRIORITY = 24;
constexpr s32 TRIGGER_PROXIMITY_TICKS = 120;
// The hero is near a trigger within this distance beyond its radius.
constexpr f32 TRIGGER_NEAR_MARGIN = 43.2f;

struct vtbl_trigger_struct {
  rvhdr hdr;
  trigger_def* definition;
  const char* name;  // the definition table's name; null for a temporary trigger
  tarvel_obj* object;
  s32 id;
  s32 tile;
  item process;
  u8 flags;  // TRF_*
  tarvel_time timed_time;
  s32 timed_action;  // TRIGGER_TIMED_*
  s32 source_kind;   // TRIGGER_SOURCE_* of the last firing
  const void* source;
};
using trigger_struct = vtbl_trigger_struct;

// What the triggers need of the pickups: each entry may be null (no pickup is then activated,
// rested or placed in an interior). The pickups fill them.
struct trigger_pickup_seam {
  // Dresses the pickup of a pickup trigger entering the active list (not yet active only).
  void (*activate)(trigger_struct* trigger);
  // Puts the pickup of a pickup trigger leaving the active list to rest.
  void (*rest)(trigger_struct* trigger);
  // 1 when the pickup belongs to the current interior.
  s32 (*in_current_interior)(const void* pickup);
  // The pickup's object handed to the trigger's function as its first parameter.
  u32 (*script_parameter)(const void* pickup);
  // The heading of the pickup's item row: the hero acts on it from its front side only.
  f32 (*heading)(const void* pickup);
};
extern trigger_pickup_seam trigger_pickups;

// The region's trigger tables (those strictly between "trigger_table_header" and
// "trigger_table_footer") onto the world list.
void add_trigger_list_to_world();
trigger_struct* add_temporary_trigger(s32 id, s32 kind, u32 conditions, s32 enabled, s32 function,
                                      f32 x, f32 y, f32 z, f32 radius);
void delete_triggers_from_tile(s32 tile);
// Every trigger destroyed and both lists emptied (a region's end; tests).
void reset_triggers();

void enable_trigger(trigger_def* definition, s32 on);
void trigger_set_time_for_enable(trigger_def* definition, s32 on, s32 unit, s32 count);
void check_and_act_on_trigger_timed_action(trigger_struct* trigger);
// Fires the trigger of the definition, its conditions ignored.
void fire_trigger(trigger_def* definition);
// Fires a given trigger likewise: 1 when its process runs, its source then recorded.
s32 execute_trigger(trigger_struct* trigger, s32 source_kind = TRIGGER_SOURCE_NONE,
                    const void* source = nullptr);
trigger_struct* find_trigger_by_id(s32 id);
trigger_struct* find_trigger_by_definition(const trigger_def* definition);
void assign_obj_to_trigger(trigger_def* definition, s32 uid);
// The pickup activation of a trigger entering the active list.
void handle_trigger_preprocess(trigger_struct* trigger);

// The conditions, each answering 0 or 1.
s32 is_in_range(trigger_struct* trigger);
s32 is_button_pressed(trigger_struct* trigger);
s32 is_leaving_area(trigger_struct* trigger);

// The tick: conditions of the active triggers (not when forced), the proximity pass every 120
// ticks or when forced.
void trigger_update(s32 force);
// The action button in free roam: the active triggers the hero may act on take the press.
void trigger_action_button();
// Whether the hero's facing lets him act on the trigger (doors and pickups must be faced).
s32 check_additional_trigger_fire_requirements(const trigger_struct* trigger, const rvobj* hero);

// The trigger whose process is running now, or null (the interior's and doors' commands act on
// it).
trigger_struct* running_trigger();

f32 p_run_trigger_script();

// Walks: fn(trigger) for each live trigger of the world list, then the active list.
rvlist* trigger_world_list();
rvlist* trigger_active_list();

// The countdown to the next proximity pass.
extern s32 trigger_proximity_countdown;

// ---- Object states, doors and door paths
// ---------------------------------------------------------
constexpr s32 PID_TRANSITION_TO_STATE = 0x8231;
constexpr s32 PID_OPEN_DOOR = 0xA018;
constexpr s32 STATE_PROC_PRIORITY = 31;
constexpr f32 DOOR_HOLD_TICKS = 480.0f;
constexpr s32 DOOR_WAYPOINTS = 4;

// A row of the region's object-state table (the map data row's word 0x34).
struct object_state_row {
  s32 template_id;
  s32 partner;  // the other leaf's template id, -1 none
  s32 part;     // the piece's number within its object
  u32 states;   // table ref: the piece's states
  f32 facing;   // added to the initial turn: the doorway's direction
  f32 trigger_distance;
  f32 trigger_radius;
};
static_assert(sizeof(object_state_row) == 28);

// A state of a piece: the pose reached and how fast.
struct object_state {
  s32 sound;  // played when a transition into the state starts, -1 none
  f32 velocity[3];
  f32 position[3];  // x and z turned by the piece's initial turn
  f32 rotation_velocity[3];
  f32 rotation[3];
};
static_assert(sizeof(object_state) == 52);

struct door_waypoint {
  f32 position[3];
  f32 heading;
  s32 zero;
  s32 function;  // region-script function run on reaching it, 0 none
};
static_assert(sizeof(door_waypoint) == 24);
// Outside, inside, inside again, outside again.
struct tarvel_door_path {
  door_waypoint points[DOOR_WAYPOINTS];
};
static_assert(sizeof(tarvel_door_path) == 96);

// The row of a stateful piece (null for other pieces), and its state `state` (null past the end
// of its state table).
const object_state_row* object_state_row_of(const tarvel_sobj_info* info);
const object_state* object_state_of(const tarvel_sobj_info* info, s32 state);
tarvel_sobj_info* find_child_subobject_by_enumeration(tarvel_obj* object, s32 part);
tarvel_sobj_info* find_door_partner_sobj(const tarvel_sobj_info* info);
tarvel_sobj_info* find_stateful_piece(s32 uid, s32 part);

// The pose of a state at once (a running door process is ended).
void object_set_state(tarvel_sobj_info* info, s32 state);
// The timed movement into a state, sleeping the calling process a tick at a time (game-speed
// steps); ends in the exact pose.
void object_transition_to_state(tarvel_sobj_info* info, s32 state, s32 play_sound);
// The transition in a process of its own (pid 0x8231); null when none was made.
rvproc* tarvel_transition_sobj_to_state(tarvel_sobj_info* info, s32 state);
void tarvel_set_object_to_state(s32 uid, s32 part, s32 state);
void tarvel_transition_object_to_state(s32 uid, s32 part, s32 state);
// Opens a door (and its partner leaf): state 1, a hold of 480 ticks unless it stays open, then
// state 0. Opening a moving door restarts it from its pose without a second sound.
void tarvel_open_door_sobj(tarvel_sobj_info* info, s32 stay_open);
// The piece `part` of the running trigger's object.
void tarvel_open_door(s32 part, s32 stay_open);
f32 p_tarvel_open_door();

// The doors of the region (one per door: a single leaf, or the leaf of two whose partner id is
// the lower), their paths and triggers.
extern s32 door_count;
extern s32 door_paths_made;
extern tarvel_door_path* door_path_block;
s32 count_doors();
// A door's path and where its trigger stands.
void make_door_path(const tarvel_sobj_info* info, tarvel_door_path* path, f32 trigger_at[3]);
void generate_door_trigger(const tarvel_sobj_info* info, const f32 position[3], f32 radius);
void generate_door_paths();
void free_door_paths();
// code = (part << 28) | uid.
tarvel_door_path* get_door_path(s32 code);

// Turning the hero to walk out through the door of the building he leaves: he steps toward the
// doorway's axis when he stands off it, and turns toward the way out at most 0.04 a tick. The
// walk ends when his distance to the axis grows and he no longer turns, when he is within 0.8 of
// the axis and no longer turns, or after 120 ticks.
constexpr f32 DOOR_AXIS_NEAR = 0.8f;
constexpr f32 DOOR_TURN_STEP = 0.04f;
constexpr s32 DOOR_TURN_TICKS = 120;
enum : s32 { DOOR_TURN_GOING = 0, DOOR_TURN_STOP = 1, DOOR_TURN_DONE = 2 };
struct door_turn_state {
  f32 distance;  // the squared distance to the axis at the last tick
  s32 ticks;
};
f32 door_axis_distance2(const tarvel_door_path* path, const RVVECTOR& hero);
// The entry of the hero's animations he steps toward the axis with: farther than DOOR_AXIS_NEAR
// (squared) from it, the step to the right (30) on the side where the path's side value is 0 or
// more, the step to the left (29) on the other; -1 within it.
s32 door_step_animation(const tarvel_door_path* path, const RVVECTOR& hero);
// One tick: the heading turned; GOING, STOP (he stops walking, still turning) or DONE.
s32 door_turn_step(door_turn_state* state, const tarvel_door_path* path, const RVVECTOR& hero,
                   f32* heading);
// The door piece of the building the hero is in (the interiors fill it; null: no door).
extern tarvel_sobj_info* (*exterior_door_of_interior)();
void turn_to_face_exterior_door();

void restore_collision_volume_on_object();
void remove_collision_volume_on_object();
void restore_collision_volume_on_object_with_uid(s32 uid);
void remove_collision_volume_on_object_with_uid(s32 uid);

// ---- Region memory and the adventure save -------------------------------------------------------
constexpr s32 REGION_PICKUPS = 25;
constexpr s32 REGION_TRIGGERS = 200;
constexpr s32 REGION_NPCS = 150;  // the entries the block has room for
// The entries written: the card's integrity word takes the block's last four bytes, which are
// the end of entry 150.
constexpr s32 REGION_NPCS_STORED = REGION_NPCS - 1;
constexpr s32 REGION_PICKUPS_AT = 12;
constexpr s32 REGION_TRIGGERS_AT = 412;
constexpr s32 REGION_NPC_COUNT_AT = 2012;
constexpr s32 REGION_NPCS_AT = 2020;

struct region_pickup_entry {
  s32 inventory_index;
  f32 position[3];
};
struct region_trigger_entry {
  u8 state;  // bit 7 enabled; the other bits 1
  u8 pad[3];
  s32 id;  // -1 ends the list
};
struct region_npc_entry {
  u32 flags;  // the character's flag word without its shown bit
  f32 x, z, heading;
  s32 path;  // the path record's number, 0 without one
  f32 target_x, target_z;
  u32 events;  // bit k: event slot k enabled
  s8 current, target, direction;
  u8 unused[5];  // not written
};
static_assert(sizeof(region_npc_entry) == 40);

// The region buffer in the host's order; its card image is big-endian.
struct tarv_region_buffer {
  u8 valid;
  u8 generation;
  s32 region;
  s32 pickup_count;
  region_pickup_entry pickups[REGION_PICKUPS];
  region_trigger_entry triggers[REGION_TRIGGERS];
  s32 npc_count;  // the region's true count, which may exceed the entries written
  region_npc_entry npcs[REGION_NPCS];
};
extern tarv_region_buffer tarv_region_data_buffer;

// What the region memory needs of the characters and the pickups; null entries capture and
// restore nothing. The characters and the pickups fill them.
struct region_memory_seam {
  s32 (*count)();  // the region's characters, in list order
  void (*capture)(s32 index, region_npc_entry* out);
  void (*restore)(s32 index, const region_npc_entry* entry);
};
extern region_memory_seam region_memory_npcs;
struct region_memory_pickup_seam {
  // Fills at most max entries with the pickups worth remembering, in list order; their count.
  s32 (*capture)(region_pickup_entry* out, s32 max);
  // Spawns a remembered pickup at its place (an index that names no item is skipped).
  void (*restore)(const region_pickup_entry* entry);
};
extern region_memory_pickup_seam region_memory_pickups;

// The buffer to and from its card image (MEMCARD_REGION_BLOCK_SIZE bytes).
void region_buffer_to_image(const tarv_region_buffer& buffer, u8* image);
void region_buffer_from_image(const u8* image, tarv_region_buffer* buffer);

void clear_region_buffer();
// 1 when the buffer may stand for the region: always for a region never saved, else only a valid
// buffer of that region and of the profile's generation bit.
s32 validate_region_buffer(s32 region);
// The same test of a block image just read, for the profile's current region.
s32 validate_region_block(const u8* image);
s32 save_tarv_memory_to_tvd_buffer(s32 region);
// 0 when the buffer is stale for the profile or its characters do not match (their count differs,
// or exceeds what the buffer holds); triggers and pickups are restored before that test.
s32 load_tarv_memory_from_tvd_buffer();
void save_tarv_common_data_to_buffer();
// The profile first, then the region's block: 1 when both were written.
s32 full_tarvel_save_to_memcard(s32 region, s32 place_saved, s32 kind);
// The profile save it makes (tests replace it).
extern s32 (*region_memory_save_profile)(s32 player, s32 kind);
void profile_region_change();
s32 load_tvd_buffer_from_memcard(s32 player);
void full_tarvel_load_from_memcard();
// Set while an adventure save writes; the reset watch reads it from its own thread.
extern std::atomic<s32> f_writing_tarvel_profile;

// ---- Pickups ------------------------------------------------------------------------------------
// Things that lie, float or spin in a region and that the hero collects by walking onto them:
// inventory items, currency and chests. Each is an item row of the region script; while present it
// has a pickup record with an object and a pickup trigger that runs the row's pickup function.
constexpr s32 PID_SPAWN_DYNAMIC_PUI = 0xA021;
constexpr s32 PID_PUI_TIMED_EVENTS = 0xA019;
constexpr s32 PID_PUI_PFX_SEQUENCE = 0xA01D;
constexpr s32 PID_ZELL_AWARD_TEXT = 0x8247;
constexpr s32 PID_NPC = 0xA002, PID_NPC_MANAGER = 0xA014, PID_NPC_DIALOG = 0xA017;
constexpr s32 PUI_OBJ_ID = 0xA00D;
constexpr s32 PUI_PARTICLE_OBJ_ID = 0xA00E;
constexpr s32 PUI_EFFECT_OWNER = FX_OWNER_ARENA;
constexpr s32 PUI_PFX_SEQUENCE_PRIORITY = 31;
// The standing cylinder of a plain pickup (a chest): radius and height.
constexpr f32 PUI_CYLINDER_RADIUS = 1.0f, PUI_CYLINDER_HEIGHT = 3.0f;
constexpr s32 PUI_TIMED_EVENT_TICKS = 30;
constexpr s32 ZELL_AWARD_TICKS = 120;
constexpr f32 PUI_HOVER_SPEED = 0.005f, PUI_HOVER_RANGE = 0.25f, PUI_SPIN = 0.05f;
constexpr f32 PUI_THROW_FORWARD = 0.06f, PUI_THROW_UP = 0.15f, PUI_THROW_GRAVITY = -0.007f;
constexpr f32 PUI_BOUNCE = -1.05f, PUI_WALL_APPROACH = 0.6f;
constexpr s32 PUI_BOUNCES = 2;
constexpr f32 PUI_THROW_TRIGGER_TICKS = 60.0f;
constexpr s32 PUI_FADE_STEP = 15;

enum : s32 {
  PUI_PLACED = 0,
  PUI_HOVERING = 1,
  PUI_HOVER_SPINNING = 2,
  PUI_THROWN = 3,
  PUI_SPINNING = 4,
};
// Where a pickup spawned by its row's spawn function stands.
enum : s32 { PUI_AT_ROW = 0, PUI_AT_TRIGGER = 1, PUI_AT_NPC = 2, PUI_AT_POSITION = 3 };

enum : u8 {
  PUIF_KILL_TIME = 0x80,
  PUIF_FADING_IN = 0x40,
  PUIF_DELAYED = 0x20,
  PUIF_SINGLE_EFFECT = 0x10,
  PUIF_HAS_EFFECT = 0x08,
  PUIF_INTERIOR = 0x04,
  PUIF_REMEMBERED = 0x02,
  PUIF_EFFECT_MODE = 0x01,
};

struct tarvel_pui {
  rvhdr hdr;
  item trigger;
  const pui_item_row* row;
  const char* table_name;
  s32 inventory_index;  // -1 none
  s32 spawn_mode;       // PUI_*
  item object;
  u8 flags;  // PUIF_*
  s32 alpha;
  s32 bounce_count;
  f32 trigger_countdown;
  f32 spawn_delay;
  f32 show_delay;
  f32 base_height;
  tarvel_time removal_time;
  // The effect played when the pickup appears before the hero: a single effect (PUIF_SINGLE_EFFECT)
  // or an effect sequence (PUIF_HAS_EFFECT without it).
  fx_handle pickup_effect;
  const void* pickup_sequence;   // rows of pui_pfx_row
  fx_handle kept_effect;         // drawn at sub-object 1 (PUIF_EFFECT_MODE: through `attached`)
  fx_handle second_kept_effect;  // drawn at sub-object 3
  rvobj* attached;
  rvobj* second_attached;
  s32 active;      // dressed for the hero near it
  item collision;  // the standing cylinder of a plain pickup (chest), or none
  item clone;      // the kept effect drawn a second time at sub-object 3, or none
};

// The pickup's model (tests put a loader of their own): the row's model from the pickup art slot
// as object 0xA00D, or null.
extern rvobj* (*pui_model_loader)(const char* name);
// A function of the region script run to its end with two parameters (tests put their own).
extern void (*pui_script_runner)(s32 function, u32 first, u32 second);
// The position of the character whose behaviour runs (its data row's), for a pickup it spawns;
// the characters fill it (null: the pickup stands at its row's place).
extern void (*pui_active_npc_position)(f32 out[3]);

// The region's pickup range: the rows strictly between the map data row's two pickup tables.
s32 is_pui_in_region_range(const void* row);
s32 is_pui_an_interior_item(const void* row);
s32 is_it_safe_to_spawn_pui(const void* row);
tarvel_pui* find_pui_by_row(const void* row);
tarvel_pui* create_new_tarvel_pui(const void* row, s32 mode, s32 at_row);
void setup_tarvel_pui(tarvel_pui* pui, const void* row);
tarvel_pui* spawn_pui(const void* row, s32 mode, s32 at_row);
// Runs the row's spawn function in a process of its own (pid 0xA021): 1 when it was started.
s32 spawn_dynamic_pui_at_pos(const void* row, s32 kind, const f32 position[3], rvhdr* source,
                             s32 remember);
s32 spawn_dynamic_pui(const void* row);
s32 spawn_dynamic_pui_critical(const void* row);
f32 p_spawn_dynamic_pui();
void pickup_pui(const void* row);
void pickup_dynamic_pui(const void* row);
void kill_pui(const void* row);
void kill_dynamic_pui(const void* row);
void pui_update();
void update_tarvel_pui(tarvel_pui* pui);
void update_dropped_pui(tarvel_pui* pui);
s32 should_this_pui_be_saved(const tarvel_pui* pui);
void set_pui_status(const void* row, s32 value);
s32 get_pui_status(const void* row);
void pui_set_kill_time(const void* row, s32 unit, s32 count);
s32 pui_delay_spawn(const void* row, f32 ticks);
void pui_set_color(const void* row, u8 r, u8 g, u8 b, u8 a);
s32 get_tarvel_pui_inventory_bit_index(const tarvel_pui* pui);
void get_tarvel_pui_object_pos(RVVECTOR* out, const tarvel_pui* pui);
void set_reference_pui(const void* row);
rvobj* get_pickup_object();

// ---- Effects of pickups
// What pui_play_pfx and pui_play_pfx_sequence do with an effect.
enum : s32 {
  PUI_PFX_ON_APPEAR = 0,     // played whenever the pickup appears before the hero
  PUI_PFX_KEPT = 1,          // kept at sub-object 1, turning with the pickup
  PUI_PFX_KEPT_UPRIGHT = 2,  // kept at sub-object 1 through an object of its own (not turning)
  PUI_PFX_SECOND = 3,        // kept at sub-object 3
  PUI_PFX_NOW = 4,           // played now at sub-object 1 when in view
  PUI_PFX_NOW_TOO = 5,
};
// A row of an effect sequence: the ticks before the effect plays, and its name. The sequence ends
// after its second-to-last row has played (the last row only closes the table).
struct pui_pfx_row {
  f32 delay;
  addr32<const char> name;
};
static_assert(sizeof(pui_pfx_row) == 8);
void pui_play_pfx(const void* row, s32 kind, const char* name);
void pui_play_pfx_sequence(const void* row, s32 kind, const void* sequence);
// The sequence played at a place (pid 0xA01D); null when it has no row to play or no process
// could be made.
rvproc* start_pui_pfx_sequence(const f32 position[3], const void* sequence);
f32 p_pui_pfx_sequence();
// Prepares a pickup effect: resumed, each of its emitters given an object of its own out of sight
// (0xA00E at (0, -1000, 0)) that the pickup moves to itself; with `whole` the whole effect draws
// through the object, else only that emitter is bound to it.
void tarvel_setup_pui_particle(const char* name, s32 whole);
// Whether a sphere lies in the camera's view (tests put their own).
extern s32 (*pui_in_camera_view)(const f32 centre[3], f32 radius);
// Pulses sub-object `id` of the mode's pulsing object.
void start_subobject_pulsing_effect(s32 id);
// The pickup activation and rest that the triggers call.
void activate_tarvel_pui(trigger_struct* trigger);
void rest_tarvel_pui(trigger_struct* trigger);
// The currency award's text: the amount and the kind's picture for 120 ticks (pid 0x8247).
rvproc* show_zell_award_text(s32 amount, s32 kind);
f32 p_show_zell_award_text();
// The timed events: one pass over the region's table (every 30 ticks in its process).
void pui_timed_events_step();
f32 p_pui_timed_event_manager();
// The region set-up's step: the next occurrence of every timed-event row, and the process.
void init_pui_timed_events();
// Every pickup record destroyed (a region's end; tests).
void reset_puis();

// Chests: the chest sequence of a chest's pickup function (its lid opened, the chest row and the
// item owned, the award shown and waited for), the awards of rewards and the vault key, the hero
// placed before the reference chest, the chest's camera script ended.
void open_chest_and_give_item_to_player(const void* chest_row, const void* item_row);
void open_chest_and_unlock_vistry(const void* chest_row, s32 vault_item);
void give_reward_to_player(const void* row);
void give_ossary_key_to_player(const void* row, s32 vault_item);
void set_hero_position_relative_to_chest();
void stop_chest_camera_script();

// ---- Interiors ---------------------------------------------------------------------------------
// A building's inside is a room assembled far from the region (about the interior tile's centre)
// from the pieces of a shared room model that data tables place. Entering moves the hero, the
// camera and the lights there; leaving puts everything back and closes the building's door. The
// room stands about the interior tile's centre (INTERIOR_CENTRE, 0, INTERIOR_CENTRE).
constexpr s32 INTERIOR_EXIT_TRIGGER = 510;
constexpr s32 INTERIOR_ENTRY_ANIMATION = 701;
constexpr s32 ROOM_MODEL_OBJ_ID = 0x301E;
constexpr s32 GAME_STATE_INTERIOR = 20;

// The interior description, 24 words read by position.
struct interior_description {
  u32 room_objects;         // table ref
  u32 second_room_objects;  // table ref
  u32 pickups;              // table ref: a list of pickup item rows, 0 ended
  f32 exit_offset[3];
  f32 hero_offset[3];
  f32 hero_angles[3];
  f32 camera_offset[3];
  f32 camera_angles[3];
  u32 lights;  // table ref
  u32 npcs;    // table ref
  s32 on_entry, after_entry, on_exit, after_exit;
};
static_assert(sizeof(interior_description) == 96);

// A room-object row (32 bytes; a table ends at a row whose id is 0).
struct room_object_row {
  s32 id;
  s32 priority;
  f32 position[3];
  f32 turn;
  u32 collisions;  // filled at run time
  u32 textures;    // table ref: pairs {material index, texture name} ended by a zero index
};
static_assert(sizeof(room_object_row) == 32);

struct tarv_interior_state {
  item room_model;
  interior_description* description;
  s32 building;  // uid of the door trigger's object, 0 without one
  s32 door_bits;
  s32 functions[4];
  f32 entry_centre[3];
  RVVECTOR hero_position;
  f32 hero_facing;  // turned by pi: he leaves facing outward
  RVVECTOR camera_position;
  RVVECTOR camera_angles;
};
extern tarv_interior_state tarv_interior_save_data;

extern const s32 wall_id_list[];
extern const s32 floor_id_list[];
s32 get_door_enum_from_exterior_door_bits(s32 bits);
s32 get_primary_door_enum_for_exterior();
s32 get_doors_for_exterior();
s32 get_building_id_for_exterior();
void initialize_tarvel_interior();
// Inside a trigger's process only: 1 when the mode process moves into the interior.
s32 start_tarvel_interior(interior_description* description, u32 second_room_objects, u32 pickups,
                          u32 npcs, u32 wall_textures, u32 floor_textures, s32 door_bits);
void interior_exit_button_script();
void turn_to_face_interior_door();
void close_exterior_doors(s32 uid, s32 door_bits);
// The interior camera: the description's offset (plus the interior centre when absolute) and
// angles in the interior game state, else 0.
f32 get_ir_cam_pos(s32 axis, s32 absolute);
f32 get_ir_cam_ang(s32 axis);
void set_interior_cam_pos_and_ang();
s32 is_pui_in_current_interior(const void* row);
void place_interior_room_objects(room_object_row* table);
void remove_interior_room_objects();
f32 p_tarv_interior_entry_point();
f32 p_tarv_interior_loop();
f32 p_tarv_interior_exit_point();
// The hero's exterior place saved on entry (position and facing turned by pi) and the camera's;
// the step of entry and exit that moves them (the processes call them; tests too).
void interior_save_exterior_place();
void interior_restore_exterior_place();
// A mission fight in a building: the fight's background model dressed as a room by a room table
// (its pieces placed, without collisions).
void setup_interior_fighting_arena(rvobj* background, room_object_row* table);
// The same for the running fight: its background object and the data table named by
// global_fight_data_table_name.
void setup_interior_fighting_arena();
// The name of the room table of a mission fight in a building (the missions set it; null: none).
extern const char* global_fight_data_table_name;
// The interior's lights: the region's background lights set aside and the description's light
// set loaded in their place; and back.
void interior_load_lights(const interior_description* description);
void interior_restore_lights();

// What the interiors need of the characters: the interior's characters added (each found one given
// the flag) and removed again. Null entries add and remove none; the characters fill them.
struct interior_npc_seam {
  void (*add)(const void* npc_table, u32 flag);
  void (*remove)(u32 flag);
};
extern interior_npc_seam interior_npcs;
// The screen's fade to black (1) or from it (0) by an alpha step a tick, not waited for; null fades
// none.
extern void (*interior_fade)(s32 to_black, s32 step);

// ---- The module's entries ---------------------------------------------------------------------
void tarvel_trig_install();
void tarvel_pickups_install();
// The region memory takes the region's characters from their list.
void tarvel_region_memory_install();
void tarvel_interiors_install();
