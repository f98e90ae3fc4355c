// tarvel.h -- the adventure mode's core: the calendar and the clock, the adventure part of player
// 1's profile read and written through its value kinds with the inventory over the region's
// pickup-item tables, the mode record with its game-mode stack, the survival record that crosses a
// mission fight, the mode's process chain and its per-tick loop, the fight and region
// transitions, the save permission, the title banner, the visibility of the heads-up display and
// the teardown. docs/adventure.md describes the module.
#pragma once

#include <cstddef>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/types.h"
#include "scene/light/light.h"

struct plyr_info_struct;

// ---- The calendar ---------------------------------------------------------------------------
// Twelve months of thirty days, a seven-day week. In an event time any field may be -1, "any".
struct tarvel_time {
  s32 year;     // 0 and up
  s32 month;    // 0..11
  s32 day;      // 0..29
  s32 weekday;  // 0..6
  s32 hour;     // 0..23
  s32 minute;   // 0..59
};
static_assert(sizeof(tarvel_time) == 24);
constexpr s32 TIME_ANY = -1;

// The time units of the running game speed, set at every region set-up: a game day lasts ten real
// minutes (36,000 ticks at 60 Hz, 30,000 at 50 Hz).
extern f32 ticks_per_game_day;
extern f32 ticks_per_hour;
extern f32 game_hours_per_tick;
extern f32 sun_angle_change_per_tick;
// Sets the four from the game speed.
void set_tarvel_time_units(f32 game_speed);

// The adders carry upward (minutes into hours, days, months, years) and move the weekday with the
// days: a month moves it by 2, a year by 3. A negative n changes nothing.
void add_minutes_to_time(tarvel_time* t, s32 n);
void add_hours_to_time(tarvel_time* t, s32 n);
void add_days_to_time(tarvel_time* t, s32 n);
void increment_day(tarvel_time* t);
void add_months_to_time(tarvel_time* t, s32 n);
void add_years_to_time(tarvel_time* t, s32 n);

// Year, month, day, hour and minute compared (never the weekday), the first difference deciding.
bool is_time_a_equal_to_time_b(const tarvel_time* a, const tarvel_time* b);
bool is_time_a_greater_than_time_b(const tarvel_time* a, const tarvel_time* b);

// Specificity: bit 0 year given, bit 1 month, bit 2 weekday, bit 3 day.
s32 event_specificity(const tarvel_time* event);
// False when all four date fields are given; otherwise true exactly when the hour is given.
bool is_valid_event_time(const tarvel_time* event);
bool does_event_a_trump_event_b(const tarvel_time* a, const tarvel_time* b);
// The event whose hour of day passed last before now (a null one loses); ties go to the later
// minute, then to b when it is more specific, else to a.
const tarvel_time* which_event_is_more_recent(const tarvel_time* now, const tarvel_time* a,
                                              const tarvel_time* b);
const tarvel_time* npc_which_event_is_more_recent(const tarvel_time* now, const tarvel_time* a,
                                                  const tarvel_time* b);
// The next moment after now at which the event happens: 1 with it in out, 0 when it never does
// (all four date fields given, a given year already past, a combination that cannot occur, an
// hour that is "any" or any field out of its range); out may then be partly written.
s32 calc_next_occurrence_of_event(tarvel_time* out, const tarvel_time* event,
                                  const tarvel_time* now);

// The clock of the mode record (nothing without one).
void start_time_passing();
void stop_time_passing();
void get_current_time(tarvel_time* out);
// A record with a wild date moves the clock to the next occurrence of it; otherwise every given
// field in its range replaces the current one. Then the hour of day follows, the clock is marked
// changed and the HUD clock is redrawn as on a new day.
void set_current_time(const tarvel_time* t);

// The HUD clock's texts: "%d:" of the hour of day modulo 12 (12 for 0), "%02d" of the minute,
// "AM" below hour 12 else "PM", and "%02d.%02d.%02d" of month, day and year as stored.
struct tarvel_clock_texts {
  char hour[8];
  char minute[8];
  char am_pm[4];
  char date[16];
};
void format_tarvel_clock(f32 hour_of_day, const tarvel_time* t, tarvel_clock_texts* out);
// Refreshes the HUD clock's texts in the mode record (and its weekday picture on a new day).
void update_time_screen_objs(s32 new_day);

// ---- The adventure part of the profile -------------------------------------------------------
enum : s32 {
  TPV_STORY_FLAG = 0,
  TPV_NONE = 1,
  TPV_MINI_STARTED = 2,
  TPV_MINI_ACTIVE = 3,
  TPV_MINI_COMPLETED = 4,
  TPV_MISSION_PASSES = 5,
  TPV_ITEM_OWNED = 6,
  TPV_CURRENCY_0 = 7,  // to 12: currency kinds 0 to 5
  TPV_CURRENCY_5 = 12,
  TPV_SCRIPT_BYTE = 13,
};
constexpr s32 TPV_STORY_FLAGS = 300;
constexpr s32 TPV_MINI_MISSIONS = 200;
constexpr s32 TPV_MISSIONS = 450;
constexpr s32 TPV_SCRIPT_BYTES = 24;
constexpr s32 TPV_INVENTORY_BITS = 219 * 8;
constexpr u32 TPV_WALLET_MAX = 999999;

// Every access goes to player 1's adventure part and wallet. A kind above 13 or an index out of
// its range reads 0 and writes nothing.
s32 get_tarv_profile_value(s32 kind, s32 index);
void set_tarv_profile_value(s32 kind, s32 index, s32 value);
// Currency kinds only; the wallet stays within 0 and 999,999.
void add_to_tarv_profile_value(s32 kind, s32 amount);

// The pickup-item table: one data table per item between "pui_header" and "pui_footer" in the
// region script, each row read in place with these fifteen columns.
struct pui_item_row {
  s32 type;                    // 0 plain pickup or chest, 1 inventory item, 3..8 currency 0..5
  s32 collect_again;           // an owned item may spawn again; its removal clears ownership
  addr32<const char> model;    // in the pickup art slot
  addr32<const char> picture;  // "0" none
  s32 amount;                  // of currency
  s32 name_text;               // -1 none
  s32 description_text;        // -1 none
  f32 position[3];             // an x of 1000 or more lies in an interior
  f32 heading;
  f32 radius;           // of its trigger
  s32 spawn_function;   // region-script functions, 0 none
  s32 pickup_function;  // run by its trigger
  s32 remove_function;
};
static_assert(offsetof(pui_item_row, amount) == 0x10 && offsetof(pui_item_row, position) == 0x1C);
static_assert(offsetof(pui_item_row, spawn_function) == 0x30 && sizeof(pui_item_row) == 0x3C);
constexpr s32 PUI_ROW_COLUMNS = 15;
constexpr s32 PUI_TYPE_PLAIN = 0;
constexpr s32 PUI_TYPE_INVENTORY = 1;
constexpr s32 PUI_TYPE_CURRENCY_0 = 3;
constexpr s32 PUI_TYPE_CURRENCY_5 = 8;

// The region script and the marker tables' numbers the inventory reads (the region set-up records
// them; tests set them on a script of their own).
void set_pui_tables(const cmo* script, s32 header_table, s32 footer_table);
s32 get_num_puis();
const pui_item_row* get_pui_item_at_inv_bit_index(s32 n);
s32 get_pui_inventory_bit_index(const void* row);
void player_add_item_to_inventory(const void* row);
void player_remove_item_from_inventory(const void* row);
s32 player_has_item(const void* row);
s32 find_next_item_in_inventory(s32 after);
s32 get_number_items_in_inventory();
const char* get_tarv_profile_value_item_name(s32 n);
const char* get_tarv_profile_value_item_description(s32 n);

void start_mini_mission(s32 n);
void mini_mission_completed(s32 n);
void mini_mission_inactive(s32 n);
s32 is_mini_mission_started(s32 n);
s32 is_mini_mission_active(s32 n);
s32 is_mini_mission_completed(s32 n);

s32 is_character_unlocked_in_profile(s32 character, s32 alternate);
s32 get_last_character_trained_with();
void set_last_character_trained_with(s32 character);
void set_monk_age(s32 age);
s32 get_monk_age();

// ---- The mode record ------------------------------------------------------------------------
constexpr s32 TARVEL_MODE_PID = 0x2001;
constexpr s32 TARVEL_MODE_PRIORITY = 35;
constexpr s32 TARVEL_FIXED_BLOCKS = 1400;
constexpr s32 TARVEL_MODE_STACK_DEPTH = 4;

// The two records the mode's fixed-block heaps are made for, one block each: a world object
// placed on a tile and the info of one of its pieces (the adventure world fills them).
struct tarvel_obj;
struct tarvel_template;
struct tarvel_door_path;
struct collision_obj_list;
constexpr s32 TARVEL_EFFECT_NAME = 32;

struct tarvel_sobj_info {
  tarvel_obj* object;
  s32 instance;  // slot in the batch, or 0 while a single template draws it; -1 not drawn
  tarvel_template* tmpl;
  f32 position[3];
  f32 rotation[3];
  f32 initial_position[3];
  f32 initial_rotation[3];
  s32 current_state;
  item door_process;            // the door's opening and closing, while it runs
  tarvel_door_path* door_path;  // a door's path through its doorway, null for other pieces
  tarvel_sobj_info* next;
};

struct tarvel_obj {
  s32 uid;
  s32 tile;
  s32 hidden;
  u32 collision_item;
  collision_obj_list* collisions;
  char effect_name[TARVEL_EFFECT_NAME];
  u32 emitter;
  f32 effect_position[3];
  tarvel_sobj_info* infos;  // the first is the template's own piece
  void* tracked_sound;
  tarvel_obj* next_on_tile;
};

// The values of the game-mode stack: what the hero is busy with.
enum : s32 {
  TGM_FREE_ROAM = 0,
  TGM_NPC = 1,
  TGM_CUT_SCENE = 3,
  TGM_MEDITATION = 4,
  TGM_PUNCHED = 5,
  TGM_AWARD = 6,
  TGM_MAP = 7,
  TGM_TELEPORT = 8,
  TGM_PORTAL = 9,
  TGM_INVENTORY = 10,
  TGM_CHEST = 11,
  TGM_ACTION = 12,
};

constexpr u8 TARVEL_REGION_LOADED = 0x80;
constexpr u8 TARVEL_TILE_SETUP_RUNNING = 0x40;
constexpr u8 TARVEL_SKIP_CONVERSATION = 0x10;

// The map data row of a region script: the first row of the table its header names. Strings are
// script-pool addresses (0 when absent), table refs addresses of data tables.
struct tarvel_map_data {
  addr32<const char> tiles_section;
  addr32<const char> interiors_section;
  addr32<const char> map_section;
  u32 npc_tables[2];
  u32 unused_14;
  addr32<const char> extra_section;
  addr32<const char> effect_bank;
  s32 weather_on;
  s32 arena_value;
  s32 tile_setup_function;
  u32 npc_table_3;
  u32 dialog_sequences;
  u32 object_states;
  u32 unused_38;
  f32 far_clip;
  f32 fog_distance;
  f32 fog_density;
  u32 sun_colours, world_ambient_colours, sky_ambient_colours, sky_colours;
  u32 unused_58[2];
  s32 ambient_day, ambient_night, ambient_region;
  s32 ambient_day_one_shot, ambient_night_one_shot;  // random one-shot groups; -1 none
  s32 chime_sound;
  f32 portal_x;
  u32 unused_7c;
  f32 portal_z;
  u32 pickup_tables[2];
  u32 pickup_events;
};
static_assert(offsetof(tarvel_map_data, extra_section) == 0x18);
static_assert(offsetof(tarvel_map_data, weather_on) == 0x20);
static_assert(offsetof(tarvel_map_data, tile_setup_function) == 0x28);
static_assert(offsetof(tarvel_map_data, object_states) == 0x34);
static_assert(offsetof(tarvel_map_data, far_clip) == 0x3C);
static_assert(offsetof(tarvel_map_data, sun_colours) == 0x48);
static_assert(offsetof(tarvel_map_data, sky_colours) == 0x54);
static_assert(offsetof(tarvel_map_data, ambient_day) == 0x60);
static_assert(offsetof(tarvel_map_data, ambient_region) == 0x68);
static_assert(offsetof(tarvel_map_data, chime_sound) == 0x74);
static_assert(offsetof(tarvel_map_data, portal_x) == 0x78);
static_assert(offsetof(tarvel_map_data, portal_z) == 0x80);
static_assert(offsetof(tarvel_map_data, pickup_tables) == 0x84);
static_assert(offsetof(tarvel_map_data, pickup_events) == 0x8C);
static_assert(sizeof(tarvel_map_data) == 0x90);

// The HUD's pictures, which hiding, showing and fading the HUD reach together.
constexpr s32 HUD_PICTURES = 9;
constexpr s32 HUD_ARROW = 0;  // of the pictures
constexpr s32 HUD_CLOCK_LEFT = 1;
constexpr s32 HUD_CLOCK_MIDDLE = 2;
constexpr s32 HUD_CLOCK_RIGHT = 3;
constexpr s32 HUD_NAME_PANEL = 4;
constexpr s32 HUD_WEEKDAY = 5;
constexpr s32 HUD_COMPASS = 6;
constexpr s32 HUD_NEEDLE = 7;
constexpr s32 HUD_REGION_NAME = 8;
constexpr s32 HUD_STRINGS = 5;
constexpr s32 HUD_HOUR = 0;  // of the strings
constexpr s32 HUD_MINUTE = 1;
constexpr s32 HUD_AM_PM = 2;
constexpr s32 HUD_DATE = 3;
constexpr s32 HUD_TILE_LABEL = 4;

// The light definitions of the mode record, in order.
constexpr s32 TARVEL_LIGHT_SUN = 0, TARVEL_LIGHT_SKY_AMBIENT = 1, TARVEL_LIGHT_WORLD_AMBIENT = 2;
constexpr s32 TARVEL_LIGHTS = 3;

// The mode record: the generic process data of the mode process. Later parts of the adventure add
// their fields here.
struct tarvel_pdata_t {
  rvhdr hdr;
  rvproc* mode_process;
  u8 state_flags;  // TARVEL_*
  s32 game_mode_stack[TARVEL_MODE_STACK_DEPTH];
  s32 game_mode_top;  // -1 empty
  cmo* region_script;
  const tarvel_map_data* map_data;
  s32 speed_ramp;
  s32 npc_count;
  s32 letterbox;
  s32 hud_shown;
  item hud_pictures[HUD_PICTURES];  // screen objects; the objective arrow first
  item hud_strings[HUD_STRINGS];    // string objects: hour, minute, AM/PM, date, tile label
  item hero;
  item hero_anim;  // the animation data of the hero's state process
  rvproc* hero_state_process;
  s32 port;
  s32 current_tile;
  s32 tile_columns, tile_rows;
  s32 hero_state;
  s32 camera_turned;
  s32 hero_move;
  f32 hour_of_day;  // 0 up to 24
  tarvel_time calendar;
  s32 time_passing;
  s32 time_changed;
  s32 region_number;
  s32 current_portal_uid;  // the portal the next arrival comes through; 0 none
  tarvel_clock_texts clock;
  tarvel_clock_texts clock_shown;  // the texts the HUD's strings were last laid out with
  s32 clock_new_day;               // set with a new day's texts; the HUD's weekday picture takes it
  item beam;
  s32 beam_shown;  // the objective arrow is shown: an objective is active and its target found
  void* objective_table;
  s32 objective_rows;
  item mini_frame;            // made hidden; not part of the HUD's show and hide
  RVVECTOR objective_target;  // (x, 0, z)
  s32 target_kind;            // TARGET_*
  s32 target_object_table;    // the world object's table number in the region script
  const void* target_npc_row;
  RVVECTOR target_offset;
  f32 beam_scale;
  s32 objective_refresh;  // the target is looked up again on the next tick
  s32 inventory_item;     // the inventory screen's current item, written by the screen
  char tile_label[16];    // the tile label's text ("%c - %d"), which its string object shows
  u8 pickup_status[219];
  s32 hero_nav_area;  // -1 without a hero
  f32 hero_shadow_strength;
  f32 weather_light_factor;
  // The region's lights as the set-up makes them (TARVEL_LIGHT_*): the defaults copied in at the
  // mode's start.
  light_def light_defs[TARVEL_LIGHTS];
  // The world's and the hero's fields.
  f32 sky_distance;
  f32 sun_shadow_strength;
  s32 footfall_index;
  s32 time_ramp;           // 1 while a game-speed ramp runs
  s32 time_rates_changed;  // set each time a ramp changes the time units
  // The hit an NPC's attack leaves for the hero's next knock-down: the game hours he lies
  // unconscious (0 gets up at once) and the camera script run meanwhile.
  s32 unconscious_hours;
  s32 unconscious_camera_script;
  cmo* camera_scripts;
  rvproc* collision_process;
  item hero_npc;
  // The triggers: every trigger of the region, those near the hero, the pickup trigger running.
  rvlist trigger_world;
  rvlist trigger_active;
  item running_pickup_trigger;
  // Conversations and dialog: the NPC talked to (its data row), the random lines waiting to be
  // picked, the turn-taking record, the object the camera may look at as a second listener, the
  // spirit guide's object, NPC row and sound.
  const void* conversation_target;
  s32 random_line_count;
  struct {
    s32 row;
    u32 anims;
  } random_lines[20];
  struct {
    s32 line;
    u32 anims;
    s32 speaker_mode;
    s32 previous_mode;
    s32 event_counter;
  } conversation;
  item second_listener;
  item wispel_object;
  const void* wispel_npc;
  u32 wispel_sound;
  // The pickups: the records present, the item row scripts chose, the currency award's two
  // texts, the next occurrence of each timed-event row (general memory, freed at the teardown).
  rvlist pui_list;
  const void* reference_pui;
  item award_texts[2];
  tarvel_time* pui_events;
  s32 pui_event_count;
};

extern tarvel_pdata_t* tarvel_pdata;

// The game-mode stack: pushing the value on top, or onto a full stack, changes nothing; the base
// entry is never popped.
void tarvel_push_game_mode(s32 value);
void tarvel_pop_game_mode();
// Sleeps the running process a tick at a time while v is in the stack but not on top, then pops.
void tarvel_wait_pop_game_mode(s32 value);
s32 get_tarvel_game_mode();  // 0 when the stack is empty or there is no mode record
bool is_game_mode_in_stack(s32 value);

// ---- The record that survives a mission fight -----------------------------------------------
struct tarvel_save_data_t {
  s32 returning;
  s32 region;
  f32 hero_x, hero_y, hero_z, hero_angle;
  char return_function[64];
  s32 first_fighter;
  s32 second_fighter;
  s32 mission_flags;
  s32 drone_level;
  s32 mission_number;
  s32 fight_place;
  s32 last_mission_passed;
  s32 pending_age_progression;
};
extern tarvel_save_data_t tarvel_save_data;

// The chests' prize table and its texts, read at the region set-up.
struct coffin_item;
struct rvpdata_screen_obj;
struct RwTexture;
extern coffin_item* chest_data;
extern char* tarvel_prize_description_block;

extern f32 original_game_speed;
extern s32 tarvel_data_loaded;
extern s32 in_exit_meditation;
extern s32 g_fade_hud_in;

// ---- Regions ----------------------------------------------------------------------------------
constexpr s32 TARVEL_REGIONS = 9;
// A row of the region table: the region's bundle, its mission fights' bundle, the file names of
// its script and of its mission dialog's English string bank, its realm's name, and the two
// sound banks the adventure's bank list loads for it (its sounds and its characters' voices;
// -1 none).
struct tarvel_region_row {
  rv_file_table* bundle;
  rv_file_table* fight_files;
  const char* script;
  const char* dialog_bank;
  const char* realm;
  s32 sound_banks[2] = {-1, -1};
};
// The disc's region table (the disc data defines it; the program's wiring hands it to the
// region set-up through tarvel_services).
extern const tarvel_region_row tarvel_region_data[TARVEL_REGIONS];
// The disc's row of a region 0..8; a row the disc lacks (or a region out of range) is null.
const tarvel_region_row* tarvel_region(s32 region);
rv_file_table* tarvel_common_files();
// Null when the region script's map data row has the shape it is read with, else the fault.
const char* check_tarvel_map_data(const cmo* script);
// The objective table's current row: searched from the last row down, the first whose kind is -1
// or whose profile value is set; 0 when none is.
s32 tarvel_objective_index(const void* objective_table, s32 rows);
void load_and_init_tarvel_map_specific_data(s32 region);
// The HUD's tile label: the current tile's column letter and row number.
void set_tarvel_tile_label();

// ---- The process chain -----------------------------------------------------------------------
f32 p_tarvel_mode();
// The mode's two fixed-block heaps in the wave heap, 1,400 blocks each of a world object and of a
// piece's info, where the world places its objects; those that exist are kept.
void tarvel_make_object_heaps();
f32 p_init_tarvel_mode();
f32 p_setup_tarvel_map();
f32 p_tarvel_loop();
// One pass of the loop's steps (what p_tarvel_loop does before it sleeps).
void tarvel_loop_step();

// A fighter set-up word, (costume word << 16) | character: the character, and the alternate
// costume when the costume word is not 0.
void set_fighter_setup(plyr_info_struct* info, s32 setup);
void tarvel_transition_to_fight(s32 save);
void tarvel_transition_from_fight();
void save_hero_position_and_angle_prior_to_fight(f32 extra_angle);
void tarvel_restore_saved_state();
void transition_to_region(s32 region);
void set_tarvel_region_number(s32 region);
s32 get_previous_tarvel_region_number();
const tarvel_map_data* get_tarvel_region_table();
s32 check_skip_conversation_flag();
s32 tarvel_is_save_allowed();
void display_tarvel_title();
void tarvel_hide_hud();
void tarvel_show_hud();
void tarvel_fade_hud(s32 fade_in);
void cleanup_tarvel();
void tarvel_state_init();
// One line of the running adventure's state for a headless run's checks: its region, the clock's
// day and time; nothing outside the adventure.
void tarvel_report_state();

// Fills the entries the adventure provides in the tables below it.
void tarvel_install();

// ---- The heads-up display, the objective arrow and beam, the compass ------------------------
constexpr s32 HUD_OBJ_ID = 0x8301;
constexpr s32 PID_OBJECTIVE_ARROW = 0x9016;
constexpr s32 PID_COMPASS = 0x9018;
constexpr s32 BEAM_OBJ_ID = 0x8039;
constexpr s32 BEAM_ADVANCE_SOUND = 0x158E;

// A row of the region script's "objective_table".
struct tarvel_objective_row {
  s32 kind;                         // OBJECTIVE_*
  addr32<const void> npc_row;       // kinds 2 and 3
  addr32<const void> object_table;  // kind 1: the world object's table
  f32 offset[3];                    // kind 1
  s32 condition_kind;               // a profile value kind; -1 none
  s32 condition_index;
};
static_assert(sizeof(tarvel_objective_row) == 32);
enum : s32 {
  OBJECTIVE_NONE = 0,
  OBJECTIVE_OBJECT = 1,
  OBJECTIVE_NPC = 2,
  OBJECTIVE_MOVING_NPC = 3
};

// A picture's four corners turned about a centre: corner i at angle a0 - i * pi/2, radius r, in
// the picture's own pixels. Corner 0 is the picture's top right (texture corner (1, 1)), then
// clockwise.
struct hud_corners {
  f32 x[4], y[4];
};
hud_corners turned_corners(f32 cx, f32 cy, f32 radius, f32 a0);
// The compass needle (128 pixels square) for a camera heading.
hud_corners compass_needle_corners(f32 camera_heading);
// The objective arrow (32 pixels square) for the objective's angle from the camera's heading: its
// centre 50 pixels from the picture's middle in that direction, the picture turned to match.
hud_corners objective_arrow_corners(f32 delta);
// Writes the corners into the picture's sprite.
void set_picture_corners(rvpdata_screen_obj* picture, const hud_corners& c);
// 1 + 4 d / 500.
f32 objective_beam_scale_for(f32 distance);

// The region set-up's beam model and objective arrow, and the arrow's process.
void make_objective_beam_and_arrow();
// The HUD's panels, clock texts, compass and region name; the compass process; the HUD hidden.
void init_heads_up_display();
void show_objective_arrow_and_beam();
void hide_objective_arrow_and_beam();
void set_objective_beam_scale(f32 distance);
void play_beam_advance_sound(s32 delay);
// One tick of the objective arrow's process: 1 to go on, 0 when the process ends.
s32 adjust_objective_arrow_and_beam_step();
f32 p_adjust_objective_arrow_and_beam();
// One tick of the compass: the needle turned by the camera's heading.
void adjust_compass_step();
f32 p_adjust_compass();

// ---- The map, the inventory and the pause menu ---------------------------------------------
constexpr s32 PID_TARVEL_MAP = 0x8244;
constexpr s32 PID_TARVEL_MAP_BLINK = 0x8245;
constexpr s32 PID_TARVEL_INVENTORY = 0x208C;
constexpr s32 PID_TARVEL_PAUSE_MENU = 0x902B;
constexpr s32 PID_AWARD = 0x8239;
// The inventory's screen (the pause menu's is the pause module's ADVENTURE_PAUSE_SCREEN); both are
// queued in the pause menu's art slot by the region set-up.
constexpr char TARVEL_INVENTORY_SCREEN[] = "tarvel/in_game/inventory";

// Where the map draws a region: scales and centre.
struct tarvel_map_frame {
  f32 scale_x, scale_y;
  f32 centre_x, centre_y;
};
tarvel_map_frame tarvel_map_frame_for(s32 region, f32 x0);
// A world point (x, z) on the map: the 32-pixel marker's corner.
void tarvel_world_to_map(const tarvel_map_frame& f, f32 x, f32 z, f32* mx, f32* my);

f32 p_tarvel_map_screen();
f32 p_tarvel_inventory_switch();
f32 p_tarvel_inventory();
f32 p_tarvel_pause_menu();
// Starts the map, the inventory check or the pause menu as its own process (the game's other
// processes paused); null when it cannot be made.
rvproc* start_tarvel_map_screen();
rvproc* start_tarvel_pause_menu();
// The inventory's checks (the upper face button of the hero's pad): its process started, or null
// when it may not open now.
rvproc* tarvel_inventory_switch();

// The inventory screen's queries. The entries of the list are the owned items' pictures in
// inventory order, then null; its second half holds their alpha pictures.
void create_inventory_image_list(RwTexture** colour, RwTexture** alpha, s32 count);
// The current item's name (which = 1) or description (which = 0).
const char* locate_inventory_text(s32 which);
void tarvel_set_current_inventory_item(s32 index);
extern const char inv_item_default_string[];
extern const char inv_item_empty_string[];
// The texture (and alpha texture) named by the n-th pickup item's picture in the extra art slot;
// null when there is none.
RwTexture* get_tarv_profile_value_item_tga(s32 n);
RwTexture* get_tarv_profile_value_item_tga_alpha(s32 n);

// Whether the pause menu's quit saves the adventure first.
extern s32 tarvel_save_on_exit;

// ---- Steps of the adventure's other parts ------------------------------------------------------
// The mode's loop and set-up call these; the adventure's world, characters, pickups and missions
// fill them as they are built.
// clang-format off
#define TARVEL_SERVICES(X)                                                                         \
  X(correct_camera_angle, void(rvhdr* hero, s32 behind), adventure, SKIP,                           \
    "swings the camera behind the hero")                                                           \
  X(update_tile_grid, void(), adventure, SKIP, "the tiles around the hero")                        \
  X(npc_update, void(s32 forced), adventure, SKIP, "the non-player characters' tick")              \
  X(trigger_update, void(s32 forced), adventure, SKIP, "the triggers' tick")                       \
  X(pui_update, void(), adventure, SKIP, "the pickups' tick")                                      \
  X(trigger_action_button, void(), adventure, SKIP,                                                \
    "the action button handed to the triggers near the hero")                                      \
  X(nav_what_area_is_point_in, s32(const f32* point, s32 previous), adventure, DEFAULT(-1),        \
    "the navigation area of a point")                                                              \
  X(save_tarv_region_state, void(s32 region), adventure, SKIP,                                     \
    "the common data and the region's world into the region buffer")                               \
  X(profile_region_change, void(), adventure, SKIP, "the profile's save at a region change")       \
  X(update_visible_tiles, void(), adventure, SKIP, "shows the tiles around the restored hero")     \
  X(cleanup_npc_manager, void(), adventure, SKIP, "the non-player characters' teardown")           \
  X(cleanup_mission_state, void(), adventure, SKIP, "the mission's teardown")                      \
  X(stop_tracked_sounds, void(), adventure, SKIP,                                                  \
    "the region's tracked sounds stopped and freed with their process")                            \
  X(teardown_hero_shadow, void(), adventure, SKIP,                                                 \
    "the hero's shadow and the shadow cameras taken down")                                         \
  X(npc_reset_all_timed_events, void(), adventure, SKIP,                                           \
    "the characters' schedules after a time change")                                               \
  X(region_setup_step, void(const char* step), adventure, SKIP,                                    \
    "a step of the region set-up that the world, hero, characters, sky or saves own")              \
  X(find_object_position, s32(s32 table, RVVECTOR* out), adventure, DEFAULT(0),                    \
    "the position of the world object of that table; 0 when there is none")                        \
  X(find_npc_by_data, s32(const void* npc_row, RVVECTOR* out), adventure, DEFAULT(0),              \
    "the position of the non-player character of that data row; 0 when there is none")            \
  X(full_tarvel_save_to_memcard, s32(s32 region, s32 place_saved, s32 kind), adventure, DEFAULT(0),\
    "the whole adventure saved to the card; 1 when it succeeded")                                  \
  X(load_tarvel_tiles, void(), adventure, SKIP, "the region's tiles, objects and effect banks")    \
  X(load_sky, void(), adventure, SKIP, "the region's sky model")                                   \
  X(start_weather, void(), adventure, SKIP, "the weather's process")                               \
  X(start_sky_processes, void(), adventure, SKIP, "the sky's and the lights' tracking processes")  \
  X(default_light_defs, const light_def*(), adventure, DEFAULT(nullptr),                           \
    "the default definitions of the sun, the sky ambient and the world ambient lights")            \
  X(start_tarvel_ambient_sounds, void(), adventure, SKIP, "the ambient beds and their cross-fade") \
  X(region_table, const tarvel_region_row*(), sample, DEFAULT(nullptr),                            \
    "the disc's region table, nine rows")                                                          \
  X(common_file_table, rv_file_table*(), sample, DEFAULT(nullptr), "the adventure's common bundle") \
  X(award_tgas_file_table, rv_file_table*(), sample, DEFAULT(nullptr),                             \
    "the bundle of the inventory items' award pictures")                                           \
  X(set_trigger_enabled, void(rvhdr* trigger, s32 on), adventure, SKIP,                            \
    "turns a pickup's trigger off while its chest's lid turns, and on again")                      \
  X(conversation_action_button, void(), adventure, SKIP,                                           \
    "the action button during a conversation: the line typed at once, the conversation skipped")   \
  X(punch_target, const void*(f32* distance, f32* angle), adventure, DEFAULT(nullptr),             \
    "the data row of the non-player character in front of the hero, its distance and angle")        \
  X(punch_npc, s32(const void* npc_row, f32 frame, f32* position), adventure, DEFAULT(0),          \
    "the punch at this frame tried on the character of that row; 1 and its place while shown")     \
  X(npc_shadow_sun, void(s32 alpha, const RVVECTOR* light_angles), adventure, SKIP,                \
    "the characters' shadows take the sun's strength and the light's angles")                      \
  X(trial_get_monk, rvobj*(), adventure, DEFAULT(nullptr),                                         \
    "the mission's hero fighter during an adventure fight, or null")
// clang-format on
SERVICE_TABLE(tarvel_services, TARVEL_SERVICES);

// ---- Chests and award pictures ---------------------------------------------------------------
// A chest's lid (sub-object 10 of its model) turns about its hinge between 5 pi / 4 (open) and 0
// (shut); its trigger is off while it turns. The award picture shows a vault prize of the chests'
// table (kind 0), an inventory item (1) or a character's reward (2) until the action button.
struct rvsobj;
constexpr s32 CHEST_OPEN = 0, CHEST_CLOSE = 1;
constexpr f32 CHEST_OPEN_ANGLE = 3.92699f;     // 5 pi / 4
constexpr f32 CHEST_CLOSED_FULL = 6.2831853f;  // 2 pi, where opening starts
constexpr f32 CHEST_SHUT_LIMIT = 6.2231855f;   // past it the lid is shut (angle 0)
constexpr s32 AWARD_VAULT_ITEM = 0, AWARD_INVENTORY_ITEM = 1, AWARD_REWARD = 2;
constexpr s32 AWARD_DISCARD_TICKS = 30;  // an action press this early is discarded
// What an award of kind 1 or 2 shows, from the pickups' item row: its picture name ("..ICON_x"
// names section "x.sec"), its type (3..8 a currency of kind type - 3) and amount, and its name
// (for a currency, the currency's name).
struct award_row {
  const char* picture;
  s32 type;
  s32 amount;
  const char* name;
};
// Set by the action press that finds the game-mode stack too full for mode 12 over an award.
extern s32 tarvel_award_action;
f32 chest_lid_start_angle(s32 state);
// One tick of the lid: 1 when it has reached its end (open: 5 pi / 4; shut: 0).
s32 chest_lid_step(f32* angle, s32 state);
f32 p_close_tarvel_chest();
// Starts the lid turning (state CHEST_OPEN or CHEST_CLOSE) with the trigger off until it ends;
// the lid process (pid 0xA022), or null without a lid.
rvproc* pui_set_chest_state(rvsobj* lid, rvhdr* trigger, s32 state);
void pui_restore_open_chest(rvsobj* lid);
// A chest spawned within 0.5 of an old chest replaces it.
bool chest_replaces_old(const RVVECTOR& fresh, const RVVECTOR& old);
// The caption in capitals: a..z and 0xE0..0xFE less 0x20, but 0xF7 and 0xFF as they are.
void award_caption_upper(char* text);
void award_caption_text(const award_row& row, char* out, s32 size);
// The art section of an award picture name: the text after "ICON_" lower-cased, ".sec" added.
bool award_section_name(const char* picture, char* out, s32 size);
// One tick of the award's wait for the action button, `waited` ticks after it was shown: 1 when
// it ends. Presses in the first 30 ticks are discarded.
s32 award_wait_step(s32 waited);
f32 p_display_award_image();
// The award process (pid 0x8239) with game mode 6 pushed; null when it cannot be made.
rvproc* tarvel_display_award_tga(const award_row* row, s32 vault_item, s32 kind);
// The chest entry point of the pickups: game mode 11, the lid opened, the award shown and waited
// for, mode 11 popped. 1, or 0 when the award could not be shown.
s32 open_chest_and_show_award(rvsobj* lid, rvhdr* trigger, const award_row* row, s32 vault_item,
                              s32 kind);
