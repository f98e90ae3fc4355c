// boardgame.h -- the board game's shared records: the mode's process data with the manager, the
// board of 100 cells, the two sides with their 17 piece records, the pieces and their move maps,
// the class definitions that the configuration script fills, the game definition; the definition
// commands; the move maps of the pieces and the move lines drawn when a piece is picked.
//
// Cells are addressed (x, y), each 0 to 9; cell (x, y) is element 10x + y of the board and its
// centre lies at (2x - 9, 0, 2y - 9). Side 0 starts on rows 0 and 1, side 1 on rows 9 and 8. A
// turn-stamped word (restrictions, expiry turns) holds while it is not below the manager's turn
// counter, which starts at 1. Everything runs on the main thread.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "platform/types.h"

struct anim_script;
struct cmo;
struct ground_coll_row;
struct rvobj;
struct rvpdata_anim;
struct rvproc;
struct rvpdata_screen_obj;
struct rvpdata_string_obj;
struct rvsobj;
struct rv_file_table;

// ---- Geometry ----------------------------------------------------------------------------------
constexpr s32 RVC_BOARD_SIZE = 10;
constexpr s32 RVC_CELLS = RVC_BOARD_SIZE * RVC_BOARD_SIZE;
constexpr s32 RVC_SIDES = 2;
constexpr s32 RVC_PIECES = 16;       // pieces a side starts with
constexpr s32 RVC_PIECE_SLOTS = 17;  // piece records a side owns; the graveyard fills from 16 down
constexpr s32 RVC_CLASSES = 6;       // 5 is the leader; 3 and 4 are the spellcasters
constexpr s32 RVC_LEADER = 5;
constexpr s32 RVC_DEFINITION_SLOTS = 5;
constexpr s32 RVC_SKILLS = 8;
constexpr s32 RVC_EVENTS = 64;
constexpr s32 RVC_MOVE_TARGETS = 8;
constexpr s32 RVC_RESTRICTIONS = 6;
constexpr s32 RVC_ROSTER_ROWS = 26;
constexpr u32 RVC_SHORT_NAME_LIMIT = 12;  // a roster row's short name is shorter
constexpr s32 RVC_SPELL_SLOTS = 4;
constexpr s32 RVC_SPELL_PICTURES = 19;
constexpr s32 RVC_HUD_PICTURES = 5;
constexpr s32 RVC_MAX_LOADED_CHARACTERS = 10;
constexpr u32 RVC_NO_SCRIPT = 0xABABAB00u;  // an event or stance script that is not set

constexpr bool rvc_on_board(s32 x, s32 y) {
  return x >= 0 && x < RVC_BOARD_SIZE && y >= 0 && y < RVC_BOARD_SIZE;
}
constexpr f32 rvc_cell_centre(s32 coordinate) { return f32(2 * coordinate - 9); }

// Restriction words of a piece.
constexpr s32 RVC_NO_ATTACKING = 0;
constexpr s32 RVC_NO_MOVING = 1;
constexpr s32 RVC_CANNOT_BE_ATTACKED = 2;
constexpr s32 RVC_NO_SPELLS = 3;

// Piece flags.
constexpr u8 RVC_PIECE_SNAP_TO_STANCE = 0x80;
constexpr u8 RVC_PIECE_GLITCH_TO_STANCE = 0x40;
constexpr u8 RVC_PIECE_NOT_HELD = 0x20;
constexpr u8 RVC_PIECE_TEAM_ANIMATED = 0x10;
constexpr u8 RVC_PIECE_EVENT_PENDING = 0x08;
constexpr u8 RVC_PIECE_KEEP_MOVE_MAP = 0x04;  // the board AI is counting: leave the move map alone

// Cell codes of a move map and kinds of its targets.
constexpr u32 RVC_CELL_UNREACHABLE = 0;
constexpr u32 RVC_CELL_REACHABLE = 1;
constexpr u32 RVC_CELL_ATTACKABLE = 2;
constexpr s32 RVC_TARGET_LINE_END = 0;
constexpr s32 RVC_TARGET_ATTACK = 1;

// Movement skills: kinds, and the flag that adds the backward directions.
constexpr u32 RVC_SKILL_ORTHOGONAL = 0;
constexpr u32 RVC_SKILL_DIAGONAL = 1;
constexpr u32 RVC_SKILL_BACKWARD = 0x200;

// ---- Rows of the configuration script's data tables ---------------------------------------------
// Configuration tables: 1 the roster, 16 the lights, 17 the classes, 18 the stance table.
constexpr s32 RVC_TABLE_ROSTER = 1;
constexpr s32 RVC_TABLE_LIGHTS = 16;
constexpr s32 RVC_TABLE_CLASSES = 17;
constexpr s32 RVC_TABLE_STANCE = 18;

// A roster row: the characters that may stand on the board.
struct rv_chess_roster_row {
  addr32<const char> short_name;  // names the piece art and the portrait; fewer than 12 characters
  s32 character;
  u32 hud_flag;
  u32 voice_flag;  // picks one of each pair of piece sounds
};
static_assert(sizeof(rv_chess_roster_row) == 16);

// A class row: the function that defines the class, with its icon and HUD width.
struct rv_chess_class_row {
  u32 class_number;
  addr32<const char> icon_name;
  s32 hud_width;
  u32 name_string;
  s32 define_function;
};
static_assert(sizeof(rv_chess_class_row) == 20);

// A help page of a spell: two lines of help and a bottom line (string ids).
struct rv_chess_help_page {
  u32 lines[3];
};
// A row of a spellcaster's spell table; a row whose script is 0 ends the table.
struct rv_chess_spell_row {
  u32 name;
  u32 rules[2];
  u32 protection_flags;
  addr32<const rv_chess_help_page> help[2];
  s32 script;
};
static_assert(sizeof(rv_chess_spell_row) == 28);

// ---- Classes ------------------------------------------------------------------------------------
struct rv_chess_movement_skill {
  u32 kind;         // RVC_SKILL_ORTHOGONAL, RVC_SKILL_DIAGONAL; other kinds give no moves
  u32 start_steps;  // start << 16 | steps: first examined cell, cells the line may run
  u32 flags;        // RVC_SKILL_BACKWARD
};
inline s32 rvc_skill_start(const rv_chess_movement_skill& s) { return s32(s.start_steps >> 16); }
inline s32 rvc_skill_steps(const rv_chess_movement_skill& s) { return s32(s.start_steps & 0xFFFF); }

constexpr u32 RVC_CLASS_SPELLCASTER = 0x80000000u;  // top bit of the class flags

struct rv_chess_class_definition {
  f32 initial_power;
  rv_chess_movement_skill skills[RVC_SKILLS];
  u32 skill_count;
  u32 event_scripts[RVC_EVENTS];  // function numbers, RVC_NO_SCRIPT when not set
  u32 class_flags;
  s32 hud_width;
  item class_icons[RVC_SIDES];
  const rv_chess_class_row* class_row;
  const rv_chess_spell_row* spell_table;
};

// The configuration: its script, the classes it defined and its roster and stance tables.
struct rv_chess_controller {
  cmo* configuration_script;  // "board_game_config.rvb" in script slot 16
  rv_chess_class_definition classes[RVC_CLASSES];
  const rv_chess_roster_row* roster;
  u32 roster_rows;    // rows the roster table holds
  const u32* stance;  // its first word is the default stance script
};
extern rv_chess_controller g_board_game_controller;

// Clears the configuration: no script, no tables, every class without skills or scripts.
void rv_chess_clear_controller();

// ---- The game definition ------------------------------------------------------------------------
struct rv_chess_side_definition {
  u32 computer;  // 1: the computer plays the side
  u32 spare;
  s32 characters[RVC_DEFINITION_SLOTS];  // by definition slot
};
struct rv_chess_definition {
  u32 arena;  // 35 or more: one of available_chess_bgnds at random
  rv_chess_side_definition sides[RVC_SIDES];
  u32 valid;  // 0: the default game
};
extern rv_chess_definition g_chess_definition_info;

extern const s32 available_chess_chars[RVC_ROSTER_ROWS];
extern const s32 available_chess_bgnds[5];
struct rv_chess_start_cell {
  u8 x, y;
};
extern const rv_chess_start_cell g_starting_cells[RVC_PIECES];  // by piece id, for side 0

// The definition slot a class takes its character from: 5 -> 0, 2 -> 1, 3 and 4 -> 2, 1 -> 3,
// 0 and any other value -> 4.
s32 rv_chess_definition_slot(s32 piece_class);
// +1 for side 0, -1 for side 1.
s32 rv_chess_fetch_current_side_based_on_ones(s32 side);

// ---- Board, pieces and sides --------------------------------------------------------------------
struct rv_chess_piece;

// What a piece's actions work with: its animation, the cells of the event being acted out, the
// opponent of a fight event and the ticks it takes to settle back into its cell.
struct rv_chess_piece_actor_data {
  rvhdr hdr;
  rvpdata_anim* anim_data;
  rv_chess_piece* piece;
  u8 from_x, from_y, to_x, to_y, stop_x, stop_y, spare[2];
  rv_chess_piece* other;
  f32 distance;
  f32 blend_frames;
};

struct rv_chess_cell {
  f32 position[3];
  rv_chess_piece* piece;  // null when empty
  rvobj* special_object;
  u32 emitter;         // the idle effect's emitter (an effect handle), 0 for none
  u32 charge_emitter;  // the charge effect's
  u32 special_type;    // 0 none, 1 power cell, 2 trap
  u8 flags;            // 0x80 idle effect, 0x40 charge effect, 0x20 hidden
  f32 parameters[4];
};

struct rv_chess_board {
  rv_chess_cell cells[RVC_CELLS];  // column-major: (x, y) is 10x + y
  rvproc* monitor;
};
inline rv_chess_cell* rvc_cell(rv_chess_board* board, s32 x, s32 y) {
  return &board->cells[RVC_BOARD_SIZE * x + y];
}

struct rv_chess_move_target {
  s32 x, y, kind;  // RVC_TARGET_*
};
struct rv_chess_move_map {
  rvhdr hdr;
  u32 rows[RVC_BOARD_SIZE];  // row y: column x in bits 3x to 3x + 2, an RVC_CELL_* code
  rv_chess_move_target targets[RVC_MOVE_TARGETS];
  u32 target_count;
};
inline u32 rvc_move_code(const rv_chess_move_map* map, s32 x, s32 y) {
  return (map->rows[y] >> (3 * x)) & 7;
}

// The spell list of a spellcaster: its four spells' protection flags and help pages.
struct rv_chess_piece_spells {
  rvhdr hdr;
  u32 protection_flags[RVC_SPELL_SLOTS];
  const rv_chess_help_page* help[RVC_SPELL_SLOTS][2];
};

struct rv_chess_piece {
  u8 id;     // 0 to 15, its place in the starting layout
  u8 flags;  // RVC_PIECE_*
  rvobj* object;
  rvlist attachments;
  s32 character;
  u32 roster_index;
  u32 busy;
  f32 power;  // 0 to 1
  u32 piece_class;
  u8 side, x, y;
  u32 script_timer;
  f32 cell_offset[3];
  u32 class_effects[2];  // the class glows' effect handles, 0 for none
  u32 queued_event, queued_event_turn;
  u32 script_to_run;
  u32 stance_script, default_stance_script;
  u32 stance_scratch;
  rvpdata_anim* anim_data;
  rvproc* process;  // null when the piece has no process
  u32 force_dead;
  rv_chess_piece_actor_data* actor_data;
  rv_chess_move_map* move_map;
  u32 restrictions[RVC_RESTRICTIONS];  // the turn until which each holds
  rv_chess_piece_spells* spells;
  u32 used_spells;
};

// The per-side monitors' records (the manager, the monitors and the input below).
struct rv_chess_input_monitor_pdata;
struct rv_chess_team_monitor_pdata;
struct rv_chess_drone_monitor_pdata;

struct rv_chess_team {
  rvhdr hdr;
  rv_chess_piece* pieces[RVC_PIECE_SLOTS];  // live first; the graveyard from element 16 down
  u32 live_count;
  u32 dead_count;
  rv_chess_input_monitor_pdata* input_monitor_data;
  rvproc* input_monitor;
  rvproc* team_monitor;
  rv_chess_team_monitor_pdata* team_monitor_data;
  rvproc* drone_monitor;
  rv_chess_drone_monitor_pdata* drone_monitor_data;
  item hud_pictures[RVC_HUD_PICTURES];  // border, power-bar frame, red and green fills, banner
  item class_portraits[RVC_CLASSES];
  item imprison_model;
  u32 watchdog;
  u32 stall_counter, pacing_delay;
  u32 knowledge_base[RVC_CLASSES];
  u32 strategy[RVC_CLASSES];
  u32 ai_spell_slot, ai_caster, ai_spell_action;
  u32 ai_target_x[2], ai_target_y[2];  // the cursor targets; a second x of 255: none
  s32 ai_trap_mark_countdown, ai_trap_moves_left;
  u32 ai_step;
  u32 trap_x, trap_y;
};

struct rv_chess_cursor {
  item marker;
  u8 x, y;
};

// The spell record: the data of the spell menu's process, and the current spell while one is under
// way. States 0 to 19 are the menu's and the targeting's, 20 to 23 the cast's.
struct rv_chess_spell_record {
  rvhdr hdr;
  s32 side;  // the casting side
  u32 state;
  s32 slide_offset, slide_step;  // the panels' slide
  u32 input;      // RVC_SPELL_INPUT_*: posted by the buttons or the computer, cleared when consumed
  rvlist images;  // pictures to fade out
  s32 caster_index;  // which of the side's casters (0 or 1)
  s32 spell_slot;    // the row of the caster's spell table
  rv_chess_piece* caster;
  s32 menu_slot;                 // the highlighted entry, counted among the available spells only
  u32 rule;                      // the target rule in force
  rvlist texts;                  // the menu's text objects
  rv_chess_piece* held;          // a piece a spell script took off the board and has not put back
  u32 target_x[2], target_y[2];  // the targets' cells (low byte); 0xFF: not chosen
  s32 cast;                      // 1 when the targeting ended with a confirmed choice
  item portrait;                 // the dead piece's portrait that the rescue choice shows
  s32 rescue_class;              // the dead piece's class chosen for a rescue
  // The menu's own bookkeeping.
  s32 choosing;  // the target being chosen (0 or 1)
  s32 wait;      // ticks left of a wait
  s32 bar_x;     // the list bars' x
  f32 top_y, bottom_y, background_y, background_scale;
  item prompt;         // the rescue choice's prompt
  item bottom_text;    // the targeting scroll's bottom line
  s32 paper_alpha[3];  // the targeting scroll's papers: the two upper, the lower
};
constexpr u32 RVC_SPELL_CASTING_FIRST = 19, RVC_SPELL_CASTING_LAST = 23;
constexpr u32 RVC_SPELL_INPUT_NONE = 0, RVC_SPELL_INPUT_UP = 1, RVC_SPELL_INPUT_DOWN = 2;
constexpr u32 RVC_SPELL_INPUT_LEFT = 3, RVC_SPELL_INPUT_RIGHT = 4, RVC_SPELL_INPUT_UP_RIGHT = 5;
constexpr u32 RVC_SPELL_INPUT_DOWN_RIGHT = 6, RVC_SPELL_INPUT_UP_LEFT = 7;
constexpr u32 RVC_SPELL_INPUT_DOWN_LEFT = 8, RVC_SPELL_INPUT_CONFIRM = 9;
constexpr u32 RVC_SPELL_INPUT_CANCEL = 10;
// The trap placement's record, made by the trap-selection screen: its legend strings and title,
// each side's marker on its cell, the input each side's buttons (or the computer) post, the cell
// each side marked, and the placement's own state.
constexpr u32 RVC_TRAP_MARK = 1, RVC_TRAP_NOTHING = 2, RVC_TRAP_CONFIRM = 3;
constexpr u32 RVC_TRAP_DIRECTION_FIRST = 4, RVC_TRAP_DIRECTION_LAST = 11;
constexpr s32 RVC_TRAP_LEGEND_STRINGS = 6;
struct rv_chess_trap_marker {
  item object;
  u8 x, y;
};
struct rv_chess_trap_placement {
  rvhdr hdr;
  item strings[RVC_TRAP_LEGEND_STRINGS];  // the key legend
  item title;
  rv_chess_trap_marker markers[RVC_SIDES];
  u32 input[RVC_SIDES];  // 0 none, RVC_TRAP_*, or a direction 4 to 11
  u32 marked_x[RVC_SIDES], marked_y[RVC_SIDES];
  u8 marked[RVC_SIDES], confirmed[RVC_SIDES];
  item ready[RVC_SIDES];  // the "ready" pictures of the sides that confirmed
};

// The board camera's record. The camera bodies of the fight runtime move the look point and call
// the callbacks through their own record, which the set-ups below fill from this one.
struct rv_chess_camera_info {
  s32 viewing_quadrant;  // 0 looking toward -z, 1 toward -x, 2 toward +z, 3 toward +x
  u32 flags;             // RVC_CAMERA_*
  f32 look_point[3];
  void (*path_end)();      // called in the camera process when the path ends
  void (*look_reached)();  // called once the look point has reached the look target
  rv_chess_piece* zoom_target;
  rv_chess_piece* framed_piece;
  f32 saved_position[3];  // where the zoom began; the camera's place before a capture fight
  f32 look_target[3];
  s32 look_steps;
  s32 zoom_sound;  // 1: the path starts the zoom sound
  s32 zoom_held;   // 1 from the start of a zoom in until the zoom button is released
};
constexpr u32 RVC_CAMERA_ZOOM = 0x01;  // the zoom button is held

constexpr u8 RVC_MANAGER_SKIP_RECOUNT = 0x20;  // the next power-cell recount is skipped once
struct rv_chess_manager_info {
  u8 flags;  // RVC_MANAGER_*
  u32 side_to_move;
  u32 winning_side;
  u32 game_mode;  // 13 before play starts
  u32 saved_game_mode;
  rv_chess_piece* last_picked[RVC_SIDES];
  rv_chess_piece* active_piece;
  rv_chess_piece* attacker;
  rv_chess_piece* defender;
  item spell_pictures[RVC_SPELL_PICTURES];
  rv_chess_spell_record* spell_record;
  rv_chess_trap_placement* trap_placement;
  u32 turn_counter;
  u32 move_line_track;  // RVC_TRACK_*: the line the square cursor came along
  rvlist tracked_sounds;
  u32 turn_ticks_left;
  u32 turn_expiry_state;
  u32 last_fight_turn;  // the turn of the last capture fight
};

struct rv_chess_pdata_t {
  rvhdr hdr;
  rv_chess_cursor square_cursor;
  rv_chess_cursor side_cursors[RVC_SIDES];
  rv_chess_cursor marker_cursor;
  rv_chess_board* board;
  rv_chess_team* teams[RVC_SIDES];
  rv_chess_manager_info manager;
  rv_chess_camera_info camera;
  u32 board_music;
  u32 zoom_sound;
  u32 loaded_count;
  s32 loaded_characters[RVC_MAX_LOADED_CHARACTERS];
  const rv_chess_roster_row* last_loaded_row;
};
// The mode's process data while the mode runs, else null.
extern rv_chess_pdata_t* rv_chess_pdata;

// Makes the board block and both side records with their 17 piece records each (wave heap), every
// cell at its centre and empty; returns false (nothing kept) when memory runs out.
bool rv_chess_make_board_records(rv_chess_pdata_t* pdata);
// Every cell at its centre, empty and plain.
void rv_chess_clear_board(rv_chess_board* board);
// The manager record of the running mode, or null.
rv_chess_manager_info* rv_chess_fetch_manager_info();
// The side number of a side record of the running mode, or -1.
s32 rv_chess_side_of_team(const rv_chess_team* team);
// Whether restriction r of the piece is in force this turn.
bool rv_chess_restricted(const rv_chess_piece* piece, s32 r);

// ---- Definitions --------------------------------------------------------------------------------
extern rv_chess_piece* g_active_piece;
extern rv_chess_team* g_active_team;
extern rv_chess_piece* g_active_piece_being_defined;
extern rv_chess_class_definition* g_active_class_definition;

// Fills piece record `element` of the side as a new piece of the roster row with the given power,
// its model standing on (x, y) when placed, else hidden at the origin, its stance started at the
// frame randu0(45) draws; it becomes the piece being defined. A piece whose model cannot be made
// has no object. Refused, with no piece being defined, for side 2 or more, id 16 or more, element
// 17 or more, a roster index outside the table or a short name of 12 or more characters. Returns
// the piece or null.
rv_chess_piece* rv_chess_create_piece(u8 side, u32 element, u8 id, u8 x, u8 y, u32 roster_index,
                                      s32 placed, f32 power);

// Class scope: on g_active_class_definition, nothing when there is none.
void rv_chess_define_class_initial_power(f32 power);
void rv_chess_add_movement_skill(u32 kind, u32 start, u32 steps, u32 flags);  // at most 8
void rv_chess_make_spellcaster(const rv_chess_spell_row* spell_table);
void rv_chess_set_piece_event_script(u32 event, u32 function);  // events 0 to 63
// On the active piece alone, else both stance scripts of the piece being defined, else nothing.
void rv_chess_set_normal_stance_script(u32 function);
// Gives the piece being defined its class: stance script, spell list, and the class's power
// unless keep_power is set.
void rv_chess_set_piece_type_as(u32 piece_class, u32 keep_power);
// Piece `id` of g_active_team on its starting cell with power 1.0; counted live when made.
void rv_chess_init_piece(u32 id, u32 roster_index);
rv_chess_team* rv_chess_fetch_active_defined_team();
// The character of the defining side's definition slot for the class; 0 without a defining side.
s32 rv_chess_fetch_active_defined_teams_class(s32 piece_class);
// The roster row holding the character, 0 when none does.
s32 rv_chess_fetch_bp_num_based_on_pchr_num(s32 character);

// ---- Move maps and move lines -------------------------------------------------------------------
// Recomputes the piece's move map from its class's skills; returns 0.
s32 rv_chess_calc_all_moves_cb(rv_chess_piece* piece);
// Walks one direction of one skill from the piece's cell into the map.
void rv_chess_iterate_thru_move(rv_chess_piece* piece, rv_chess_move_map* map,
                                const rv_chess_movement_skill* skill, s32 dx, s32 dy);

constexpr s32 RVC_MOVE_LINE_PID = 0xC020;
constexpr s32 RVC_DOTS = 36;  // pebbles of a dot set
// Pebble sets of a side's move lines: the strips, the attack bursts and the dots.
constexpr s32 rvc_strip_set(s32 side) { return 10 + side; }
constexpr s32 rvc_burst_set(s32 side) { return 12 + side; }
constexpr s32 rvc_dot_set(s32 side) { return 14 + side; }
// Pebble fields.
constexpr s32 PEBBLE_SPIN = 4;
constexpr s32 PEBBLE_YAW = 7;
constexpr s32 PEBBLE_X = 9, PEBBLE_Y = 10, PEBBLE_Z = 11;
constexpr s32 PEBBLE_SCALE_X = 12, PEBBLE_SCALE_Y = 13, PEBBLE_SCALE_Z = 14;
constexpr s32 PEBBLE_STATE = 15;  // 0 free, 4 drawn, 9 a dot
constexpr f32 PEBBLE_FREE = 0.0f, PEBBLE_DRAWN = 4.0f, PEBBLE_DOT = 9.0f;

// Starts drawing the move line from (x0, y0) to (x1, y1) with pebble `index` of strip set `set`
// (attack: the line ends half a cell short and a burst marks the target). Returns the drawing
// process, or null when none could be made.
rvproc* rv_chess_place_move_line_from_to(s32 set, s32 index, s32 x0, s32 y0, s32 x1, s32 y1,
                                         s32 attack);
f32 p_rv_chess_move_line();
f32 p_rv_chess_attack_burst();

// ---- Piece art, pieces and their processes ------------------------------------------------------
// A piece's model and portrait come from the piece art of its character, "rvc_<short name>.sec"
// (the short name in lower case) in the board-game bundle: its model is named by the short name,
// its portrait "PORT_<short name>". At most ten characters' art is loaded in a game, each into
// the art slot of its load order.
constexpr s32 RVC_PIECE_OBJECT_ID = 0xA00A;
constexpr s32 RVC_PICTURE_ID = 0xC01C;
constexpr u32 RVC_PIECE_KIND = 0x200;  // the piece objects' kind word
constexpr f32 RVC_PIECE_SCALE = 2.2f;
constexpr s32 RVC_PORTRAIT_LAYER = 0x51;
constexpr u32 RVC_SIDE_1_PICTURE = 0x20000000u;  // the flags of side 1's pictures
constexpr s32 RVC_STANCE_FRAMES = 45;            // a new piece's stance starts at 0 to 44
constexpr s32 RVC_PIECE_PID = 0xC01E;
constexpr s32 RVC_PIECE_PRIORITY = 31;
constexpr s32 RVC_ANIMS = 64;          // entries of the board animations' table
constexpr s32 RVC_START_TOGETHER = 6;  // a side of 7 or more starts this many processes at once

constexpr sec_slot_handle RVC_BOARD_ART_SLOT = 0xD003C;
constexpr sec_slot_handle RVC_ANIM_SLOT = 0x12005E;
constexpr s32 RVC_CONFIGURATION_SLOT = 16;  // the configuration script's script slot
constexpr s32 RVC_MARKER_ID = 0xA00B;       // the board art's models: cursors, markers, imprison
extern const sec_slot_handle piece_model_ss_tbl[RVC_MAX_LOADED_CHARACTERS];
extern const s32 rv_chess_piece_bones[];
extern const ground_coll_row rv_chess_piece_ground_colls[];
// The board animations; rvc_animations points at them once they are loaded.
extern addr32<anim_script> rvc_anims[RVC_ANIMS];
extern addr32<anim_script>* rvc_animations;
// The in-game animations of the board's fights, loaded at set-up.
extern addr32<anim_script> rvc_in_fight_anims[RVC_ANIMS];
// Live piece processes.
extern u32 G_BOARD_GAME_BIGSTACK_COUNTER;

// Loads what the board needs of the current bundle (the board-game bundle) whatever the sides:
// the board art (in the game's language) into its slot, the string bank, the configuration script
// with its roster, stance and class tables (each refused, with a message, unless its columns are
// the rows' own), each class row's definition function run with its class being defined and its
// icons made, the lights of its table 16, the effect bank, the fonts, the board animations, the
// four cursor markers and the spell-menu pictures. False, with a message, without a running mode
// or a usable configuration script.
bool rv_chess_load_common_data();
// The manager's 19 spell-menu pictures, hidden.
void rv_chess_load_board_spell_hud();
// The side's HUD pictures (hidden; side 1's mirrored) and its imprison model (hidden).
void rv_chess_load_team_art(s32 side);
// The sides' colour markers: a template model per kind and side whose first sub-object, hidden,
// is copied into the kind's pebble set of the side: strips 10 + side (8), bursts 12 + side (8),
// dots 14 + side (36), outlines 16 + side (16).
void rv_chess_load_team_fx();
// A marker model of the board art's item (its sub-objects made, on the foreground list, at the
// render priority), or null with a message when the art lacks it.
constexpr u32 RVC_ITEM_SIDE_0_MARKER = 0x12, RVC_ITEM_SIDE_1_MARKER = 0x11;
rvobj* rv_chess_make_board_marker(u32 item_index, s32 priority);
// Loads "chess_fast_anims.sec" of the current bundle into the board animations' slot, afresh,
// and points rvc_animations at its table.
void rv_chess_load_board_anims();

// Roster row `index` of the configuration, or null outside the table.
const rv_chess_roster_row* rv_chess_roster_row_at(u32 index);
// The section name of the row's piece art, "rvc_<short name in lower case>.sec"; false (nothing
// written) for a short name that is missing, has 12 or more characters, or holds '/', '\' or
// "..": a bundle member's name, never a path.
bool rv_chess_piece_art_name(const rv_chess_roster_row* row, char (&name)[24]);

// Loads the piece art of the characters both sides define, class by class (5, 0, 1, 3, 2), side
// 0 before side 1, while fewer than ten are loaded.
void rv_chess_load_piece_art();
// The row's piece model (not yet set up), loading its character's art first when needed; null
// when ten other characters are loaded, or when the art or its model is missing.
rvobj* rv_chess_create_piece_model_from_library(const rv_chess_roster_row* row);
// The character's portrait, hidden, on layer 0x51 with the flags; null when its art is not
// loaded or holds no portrait.
struct rvpdata_screen_obj;
rvpdata_screen_obj* rv_chess_create_portrait_from_library(const rv_chess_roster_row* row,
                                                          u32 flags);
// Makes the side's portrait of the class once, hidden, from the row (side 1's mirrored).
void rv_chess_register_name_and_portrait_in_team(s32 side, u32 piece_class,
                                                 const rv_chess_roster_row* row);
// Makes the piece's model object (kind 0x200, scale 2.2, facing pi x side, its bone table, on the
// foreground and ground lists) and makes it the piece's object; null (the piece keeps none) when
// there is no model or it refuses the bone table.
rvobj* rv_chess_create_piece_obj(rv_chess_piece* piece, s32 side, const rv_chess_roster_row* row);

// Starts the processes of the live pieces of side 0, then side 1. A side of seven or more live
// pieces starts its first six at once; every other piece's process is started after the one
// before it has ended, the caller sleeping a tick at a time meanwhile. A caller that cannot sleep
// (no own stack) starts them all at once.
void rv_chess_alive_pieces_initialize();
// The piece processes' hooks: the piece becomes g_active_piece while its process runs.
void rv_chess_piece_pre_wake(rvproc* process);
void rv_chess_piece_post_sleep(rvproc* process);
// A piece process's life: the stance script run to its end, then the piece settles into its cell
// (at once when nearly there, else over 120 or 300 ticks) and the process ends.
f32 p_rv_chess_piece_init();
f32 p_rv_chess_piece_proc_entry();
f32 p_rv_chess_piece_constrain_to_cell();
f32 p_rv_chess_piece_proc();

// The active piece takes the look of its fight opponent (the attacker, or the defender when the
// active piece attacks): a new model of the opponent's character on the active piece's side, at
// its place, playing board animation `animation` from `frame` with the flags `arg` at `speed`.
// Its old object is hidden, not destroyed. Nothing without an active piece or an opponent, or
// when no model can be made.
void rv_chess_shifter_switch(u32 animation, u32 arg, f32 speed, f32 frame);

// ---- The arena's board row and the special cells ------------------------------------------------
constexpr s32 RVC_ARENA_ROW_WORDS = 7;  // words of an arena's board row the mode reads
// Stores the arena's board row (words 0, 2 and 3 functions of the arena script, 6 the board
// music). The row must be the first row of a table of the running script with at least seven
// columns; anything else is refused with a message, the stored row unchanged.
void rv_chess_load_chess_table(const u32* row);
// The stored row of the current arena, or null.
const u32* rv_chess_fetch_chess_table();

constexpr u32 RVC_CELL_POWER = 1, RVC_CELL_TRAP = 2;
constexpr s32 RVC_POWER_CELL_ID = 0xC01D;
constexpr u8 RVC_CELL_IDLE_EFFECT = 0x80, RVC_CELL_CHARGED = 0x40, RVC_CELL_HIDDEN = 0x20;
// Makes cell (x, y) special (type 0 none, 1 power cell, 2 trap) with its four parameters, its
// flags cleared; a power cell gets its base model on the cell and its idle effect. Activated, a
// power cell with a piece on it is charged: flag 0x40, the charge effect, the piece's side and id
// in parameters 2 and 3. Nothing for x or y of 10 or more or a type of 3 or more.
void rv_chess_place_special_cell_at(u32 x, u32 y, u32 type, f32 p1, f32 p2, f32 p3, f32 p4,
                                    s32 activated);

// ---- The snapshot of a game across a capture fight ----------------------------------------------
// Outside the mode's memory, so that it survives the jumps into the fight and back.
constexpr s32 RVC_SAVED_EFFECTS = 5;
struct rv_chess_saved_effect {
  u32 kind, expiry_turn;
};
struct rv_chess_saved_piece {
  u8 id;
  u32 piece_class;
  u8 x, y;
  f32 power;
  u32 roster_index;
  u32 used_spells;
  u32 event_pending;  // 0 or 1
  u32 queued_event, queued_event_turn;
  u32 restrictions[RVC_RESTRICTIONS];
  rv_chess_saved_effect effects[RVC_SAVED_EFFECTS];
  u32 effect_count;
};
constexpr s32 RVC_STATISTICS = 5;  // pieces left at the end, ..., fights won (the fifth)
constexpr s32 RVC_STAT_FIGHTS_WON = 4;
struct rv_chess_saved_side {
  u32 live_count, dead_count;
  rv_chess_saved_piece pieces[RVC_PIECE_SLOTS];  // the side's array: live first, dead from 16
  u32 statistics[RVC_STATISTICS];
  u32 strategy[RVC_CLASSES];
  u32 knowledge_base[RVC_CLASSES];
  u32 trap_x, trap_y;
};
struct rv_chess_saved_cell {
  u32 special_type;
  f32 parameters[4];
};
constexpr u8 RVC_SAVE_DEMO = 0x01;  // board flags: the game is the attract demo
struct rv_chess_save_data {
  u32 snapshot_present;  // 1 from the snapshot before a capture fight until the restore
  u8 board_flags;        // RVC_SAVE_*
  u8 game_over_flags;
  f32 camera_return[3];
  rv_chess_saved_side sides[RVC_SIDES];
  u32 fight_word;
  u8 last_picked[4];  // x of side 0's, x of side 1's, y of side 0's, y of side 1's
  u32 side_to_move;
  u32 fighter_ids[RVC_SIDES];
  f32 fighter_powers[RVC_SIDES];
  f32 fight_start_lives[RVC_SIDES];  // players 1 and 2 when the fight started
  u32 turn_counter;
  u32 winning_side;
  rv_chess_saved_cell cells[RVC_CELLS];  // x outer, y inner, as the board
  u8 attacker_cell[2], defender_cell[2];
};
extern rv_chess_save_data board_game_save_data;

// ---- Mode entry and set-up
// ------------------------------------------------------------------------ The mode's entry, which
// gamelogic_jump(5, p_rv_chess) starts (the front end's board-game choice and the attract mode's
// demo): the mode's globals and the snapshot cleared, then as p_rv_chess_continue.
// p_rv_chess_continue is the entry back from a capture fight, keeping the snapshot: it makes the
// mode's own process (pid 0x2001, priority 35, own stack, data rv_chess_pdata) in p_rv_chess_init
// and ends; a failure goes to the attract mode.
f32 p_rv_chess();
f32 p_rv_chess_continue();
// The mode's process: a snapshot present goes to the restore (p_rv_chess_game_restore), else the
// definition is completed (the default game when none is valid) and the game set up in
// p_rv_chess_game_setup, which ends idle in p_rv_chess_loop.
f32 p_rv_chess_init();
f32 p_rv_chess_game_setup();
// The board rebuilt from the snapshot after a capture fight: the arena, the common data and piece
// art, the sides (rv_chess_restore_teams), the arena row's word 3, the camera at its saved place,
// the manager and the piece processes, the special cells (rv_chess_restore_board), the music; the
// snapshot marked used, the fight's result applied with the round loop's winner, and the turn
// ended. Ends idle in p_rv_chess_loop.
f32 p_rv_chess_game_restore();
// Each side from its snapshot block: reset, its HUD art, its live pieces made again on their
// cells (the side's fighter with its player's life at the fight's end) with their queued events,
// classes (keeping power), used spells, restrictions and attached effects, which are started
// again for the turns they had left; its captured pieces made again, unplaced, in the graveyard's
// elements; its knowledge, strategy and trap cell. Counts past a side's records are cut down, with
// a message.
void rv_chess_restore_teams();
// Every cell's special type and parameters from the snapshot, placed activated.
void rv_chess_restore_board();
// The capture fight's result (1: player 1, side 0, won; 2: player 2, side 1) on the pieces of
// the snapshot's attacker and defender cells: the knowledge of both sides, then the winner at
// least 0.03 power, a fight won for its side and its sounds (a power cell's cheer and the next
// recount skipped when the attacker took one, a leader's call), and the capture's outcome.
// Nothing, with a message, when the cells do not hold two opposing pieces.
void rv_chess_apply_fight_result(s32 fight_winner);
// The board's special effect `effect` (0 to 32; others do nothing) on target 0 or 1 (the running
// spell's target cells) or 2 (the active piece), with its parameter (the turns of a protection,
// 1, or an imprisonment, 2; the delay of a fade, 12 and 13). An effect whose piece, cell or model
// is missing is left out. Effects 1 and 2 also start a piece's attachment again after a capture
// fight.
void rv_chess_launch_special_fx(u32 effect, s32 target, s32 parameter);
// Starts the script function in the process of the piece of spell target 0 or 1, as an action
// starts (a small stack for stack kind 1); 0, and nothing done, when there is no such piece or it
// is the active piece (always so for target 2), else 1.
s32 rv_chess_xfer_piece_from_scripts(s32 target, u32 script, u32 stack_kind);
// Binds the effects' script commands. Once, at start-up, before any script loads.
void boardgame_effects_cmds_install();
f32 p_rv_chess_loop();  // 1.0: a tick at a time

constexpr s32 RVC_MODE_PID = 0x2001;
constexpr s32 RVC_MODE_PRIORITY = 35;
constexpr u32 RVC_DEFAULT_ARENA = 16;
constexpr u32 RVC_ARENAS = 35;  // an arena of 35 or more in a definition is drawn at random
constexpr s32 RVC_CHARACTER_DRAWS = 50;

// The definitions: the default game (arena 16, two humans, characters drawn), the attract demo's
// (an arena of available_chess_bgnds drawn, two computer sides, characters drawn), and the
// passed-in one completed (an arena of 35 or more drawn; characters drawn for each computer side).
// Drawing a side's characters: slots 0 to 4 in order, each draws randu0(26) of
// available_chess_chars until the character is neither in an earlier slot of the side nor locked;
// its 50th draw is character 0 whatever it gave.
void rv_chess_set_default_chess_game();
void rv_chess_set_default_chess_demo_game();
void rv_chess_set_up_passed_in_chess_game();
// Resets a side for a new game: no live or dead pieces, no portraits, the computer's step 0, the
// knowledge of every class 4, and the computer's strategy drawn for the board game's difficulty
// (redrawn in the attract demo).
void rv_chess_team_init(s32 side);
// After a fight of p0 (side 0) and p1 (side 1), their powers the fight's end lives, won by
// `winner` (1 side 0, 2 side 1): each side's knowledge of the other fighter's class from the two
// sides' losses since the fight's start lives of the snapshot.
void rv_chess_calc_knowledge_base(const rv_chess_piece* p0, const rv_chess_piece* p1, s32 winner);
// The board camera: a view tangent of tan(0.287979); at (0, 30.2, -33.2), or (0, 30.2, 33.2) when
// side 1 is to move, or the snapshot's return position, looking at the board's centre. For the
// trap placement it looks from (-38.45, 24.8, 0).
void rv_chess_camera_init();
void rv_chess_camera_init_for_place_traps();
// The demo's orbit: 1 and 0.1 in *out while the camera object's z is at most 20.3, else 0.
s32 rv_chess_fake_demo_cam(f32* out);
// Clears the configuration, the mode's data and the definition globals; every mode switch calls it.
void rv_chess_cleanup();
// Runs word 2 of the arena's board row (a function of the arena's script), when there is one; the
// arena's loading calls it in a capture fight.
void rv_chess_init_bgnd_for_fight_mode();

// Fills the entries of other tables that the board game answers: the mode switch's clean-up and
// the button handlers of the board-game states.
void boardgame_install();

// ---- The manager, its monitors and the turn timer -----------------------------------------------
// Game modes of the manager (rv_chess_set_game_mode).
constexpr u32 RVC_MODE_FREE = 0;         // the side to move chooses a piece
constexpr u32 RVC_MODE_PICKED = 1;       // a piece is picked and its move lines show
constexpr u32 RVC_MODE_MOVING = 2;       // announced: a piece moves or a fight result is applied
constexpr u32 RVC_MODE_FIGHT = 3;        // a capture fight is requested
constexpr u32 RVC_MODE_FIGHT_START = 4;  // announced: the fight is about to start
constexpr u32 RVC_MODE_FIGHT_BACK = 5;   // announced: back from a fight, no board data yet
constexpr u32 RVC_MODE_ZOOM = 6;         // the camera zooms; the mode before it is saved
constexpr u32 RVC_MODE_ZOOM_DONE = 7;    // the saved mode comes back
constexpr u32 RVC_MODE_GAME_OVER = 8;
constexpr u32 RVC_MODE_SPELLS = 9;  // the spell menu
constexpr u32 RVC_MODE_TRAPS = 10;  // the trap placement
constexpr u32 RVC_MODE_TURN_ENDING = 11;
constexpr u32 RVC_MODE_LOADING = 13;  // play has not started

constexpr s32 RVC_MONITOR_PID = 0xC01D;
constexpr s32 RVC_MONITOR_PRIORITY = 31;
constexpr s32 RVC_SIDE_MARKER_PID = 0xC021;
constexpr s32 RVC_MESSAGE_PID = 0xC023;
constexpr s32 RVC_TURN_EXPIRED_PID = 0xC027;

constexpr u32 RVC_TURN_TICKS = 1800;            // a turn at 60 ticks a second
constexpr u32 RVC_CONFIRMED_TURN_TICKS = 3000;  // once a move or a capture is confirmed
constexpr u32 RVC_COUNTDOWN_BELOW = 620;        // the countdown shows only below this
constexpr u32 RVC_WATCHDOG_TICKS = 800;         // a computer side's idle ticks before a nudge
constexpr u32 RVC_STALL_TICKS = 300;
constexpr u32 RVC_TURN_RUNNING = 0, RVC_TURN_EXPIRED = 1, RVC_TURN_CANCEL_SENT = 3;

// A side's input monitor: the repeat delay and the debounce of its directions.
struct rv_chess_input_monitor_pdata {
  rvhdr hdr;
  s32 side;
  s32 repeat_countdown;  // passes of the repeat delay left; 9 when a direction move fires
  s32 held_row;          // the single direction's switch row that fired (12 to 15), -1: diagonal
  s32 diagonal_code;     // RVC_COMBO_*: the combination seen last
  s32 debounce;          // ticks before a changed combination fires
};
// Direction combinations of the input monitor.
constexpr s32 RVC_COMBO_SINGLE = 0, RVC_COMBO_LEFT_UP = 5, RVC_COMBO_LEFT_DOWN = 6;
constexpr s32 RVC_COMBO_RIGHT_UP = 7, RVC_COMBO_RIGHT_DOWN = 8;
constexpr s32 RVC_REPEAT_PASSES = 9, RVC_DEBOUNCE_TICKS = 2;

// A side's team monitor: the cursor effects, the turn banner, the bottom panel.
constexpr u8 RVC_TM_TRACKER = 0x80;    // the cursor tracker glides the square cursor
constexpr u8 RVC_TM_GROW = 0x40;       // the cursor grow effect runs
constexpr u8 RVC_TM_POP = 0x20;        // the cursor pop effect runs
constexpr u8 RVC_TM_POP_PHASE = 0x18;  // its phase, 0 to 2
constexpr u8 RVC_TM_POP_HIDE = 0x04;   // hide the square cursor when the pop ends
constexpr u8 RVC_TM_PANEL_MOVING = 0x02;
constexpr u8 RVC_TM_PANEL_OUT = 0x01;
constexpr u8 RVC_BANNER_SLIDING = 0x80, RVC_BANNER_OUT = 0x40;
constexpr u8 RVC_BANNER_FORFEIT = 0x20;  // the side loses at the end of this turn
struct rv_chess_team_monitor_pdata {
  rvhdr hdr;
  u8 flags;         // RVC_TM_*
  u8 banner_flags;  // RVC_BANNER_*
  u32 side;
  u8 target_x, target_y;
  f32 effect_factor;
  rv_chess_piece* panel_shown;    // the bottom panel's piece on display
  rv_chess_piece* panel_to_show;  // and the piece it is to show
};

// A side's computer monitor.
constexpr u8 RVC_DRONE_COMPUTER = 0x80;  // the computer plays the side
constexpr u8 RVC_DRONE_ACT_NOW = 0x40;
constexpr u8 RVC_DRONE_TRAP = 0x20;  // the computer places its trap
struct rv_chess_drone_monitor_pdata {
  rvhdr hdr;
  u8 flags;  // RVC_DRONE_*
  u32 side;
};

// `ticks` of a 60 Hz turn at the game speed: the product with inverse_game_speed in single
// precision, truncated.
u32 rv_chess_scaled_ticks(u32 ticks);
// The manager for a new game (0) or after a capture fight (1): the side to move and the turn, per
// side its input, team and computer monitors, the board monitor, the cursors, the turn's ticks,
// the move maps, the sides' markers and the players' control states. Play has not started (mode
// 13) until the set-up or the restore chooses the first mode.
void rv_chess_game_manager_init(s32 restoring);
// The monitors' process entries; each runs every tick.
f32 p_team_monitor();
f32 p_drone_monitor();
f32 p_board_monitor();
// One tick of the turn timer of the side to move; 1 when the turn was lost this tick. A side of 2
// or more (the trap placement's timer) only counts down and shows the countdown.
s32 rv_chess_handle_turn_timeout_scenerios(u32 side);
// Countdown message 0 to 4 (five to one), or 5: the turn is lost.
void rv_chess_timeout_msg(s32 message, u32 side);
// Whether the side has exactly one live piece and it has no plain move.
bool rv_chess_about_to_forfeit(u32 side);
// The lost turn's process (pid 0xC027): cancels a pick or the spell menu, then ends the turn.
f32 p_rv_chess_turn_expired();

// ---- The turn ---------------------------------------------------------------------------------
// What changing the game mode does: 0 free selection for the side to move, 1 the pick of the
// piece under its cursor with its move lines, 6 and 7 the zoom's save and restore, 8 the game
// over, 10 the trap display; 2, 4, 5 and 12 or more change nothing.
void rv_chess_set_game_mode(u32 mode);
// Moves the piece to the empty cell (x, y): its protections end, it may be attacked again, game
// event 4, two ticks, the board updated; the turn ends when end_turn is set. Sleeps in the caller.
void rv_chess_request_piece_move(rv_chess_piece* piece, u8 x, u8 y, s32 end_turn);
// Ends the turn of the side to move and starts the other's, the final fight, or the game over.
// Sleeps in the caller (its own stack).
void rv_chess_end_of_turn();
// With one piece left on each side, the final fight of the two; 1.0 when it started it.
f32 rv_chess_check_leader_vs_leader_condition();
// Fires the piece's queued event when it is due on this turn; 1 when it fired.
s32 rv_chess_handle_buffered_events_cb(rv_chess_piece* piece);
// Add one to side 0's (p1) or side 1's (p2) power-cell count when (x, y) is a power cell holding
// a piece of that side.
void rv_chess_count_p1_power_squares(s32 x, s32 y);
void rv_chess_count_p2_power_squares(s32 x, s32 y);
// The side's power-cell count, 0 to 3 (kept in the snapshot's board flags).
u32 rv_chess_power_cells(s32 side);
// The side marker's process (pid 0xC021): the outlines under the side's pieces grow to 1.2.
f32 p_rv_chess_show_my_side();

// The event data a game event passes to the pieces' scripts, laid out as the actor data from its
// from-cell to its distance.
struct rv_chess_event_data {
  u8 from_x, from_y, to_x, to_y;
  u8 stop_x = 0, stop_y = 0, spare[2] = {};
  rv_chess_piece* other = nullptr;
  f32 distance = 0.0f;
};

// ---- The cursors and the viewing quadrant -------------------------------------------------------
// The line the square cursor came along (the manager's move-line track).
constexpr u32 RVC_TRACK_ON_PIECE = 0, RVC_TRACK_ACROSS = 1, RVC_TRACK_UP_DOWN = 2;
constexpr u32 RVC_TRACK_DIAGONAL_15 = 3, RVC_TRACK_DIAGONAL_37 = 4;
// Screen directions: 0 down, 1 right and down, 2 right, 3 right and up, 4 up, 5 left and up,
// 6 left, 7 left and down.

// Side cursors hidden, the square and marker cursors set up again and hidden, and all three
// cursors on the first piece of the side to move (columns outer, rows inner).
void rv_chess_reset_cursors();
// The cursor on (x, y), its marker (if any) at the cell's world position.
void rv_chess_place_cursor(rv_chess_cursor* cursor, s32 x, s32 y);
// The piece under the side to move's cursor, or null.
rv_chess_piece* rv_chess_fetch_piece_at_cursor();
// The quadrant the side's steps use: 0 for a side the computer plays, else the camera's.
s32 rv_chess_quadrant_for_side(s32 side);
// One board step of screen direction d in the side's quadrant: the row part, then the column
// part, each undone when it leaves the board (columns 0 to 9, rows first_row to end_row - 1).
// 1 when the cell changed.
s32 move_cursor_based_on_quadrant(s32 side, s32* column, s32* row, s32 direction, s32 first_row,
                                  s32 end_row);
// Board region `which` (0 the first, 1 the second) of cell (x, y) for screen direction d in the
// quadrant of the side to move; a region code of 0 leaves the outputs as they were. Clamped:
// firsts at most 10, ends at least 0.
void rv_chess_fetch_quadrant_params(s32 column, s32 row, s32 direction, s32* first_column,
                                    s32* first_row, s32* end_column, s32* end_row, s32 which);
// Free selection: the side's cursor to the next own piece in the direction (straight on, then by
// distance in two regions), or the nearest in the diagonal's quarter. Sound 874 when one is found.
void rv_chess_move_cursor_to_next_piece(s32 side, s32 direction);
void rv_chess_move_cursor_to_next_diagnal_piece(s32 side, s32 direction);
// A piece picked: the square cursor along the picked piece's move lines, turning around it.
// Sound 877 when it moved.
void rv_chess_move_cursor_to_next_square_track_line(s32 side, s32 direction);
// The viewing quadrant from the camera object's frame.
void rv_chess_set_viewing_quadrant(rvobj* camera);
s32 rv_chess_allow_setting_of_viewing_quadrant();  // 1

// ---- The buttons --------------------------------------------------------------------------------
// The handlers of game state 23 and the one of state 24 (the game-over screen's confirm).
f32 p_board_switch_1();
f32 p_board_switch_2();
f32 p_board_switch_3();
f32 p_board_switch_4();
f32 p_board_switch_l1();
f32 p_board_switch_r2();  // the handler of PAD_R1: PAD_R2 is the zoom button
f32 p_board_switch_over_3();
// 1 when a button handler may act: the right side, input not swallowed, modes 0, 1, 9 or 10,
// not the attract demo.
s32 rv_chess_input_possibile();
// 1 when the handler's player is the side to move, or anyone in the trap placement.
s32 rv_chess_check_input_from_correct_side_no_ai();
// A side's input monitor (pid 0xC01D): the repeat delay, the zoom watch, the directions.
f32 p_monitor_chess_input();
// The repeat delay of the last direction move; sleeps in the calling process.
void rv_chess_handle_repeatable_input(s32 port, rv_chess_input_monitor_pdata* record);
// The button moves, entries of a side's input-monitor process; each goes back to the monitor.
f32 x_chess_1();
f32 x_chess_2();
f32 x_chess_3();
f32 x_chess_4();
f32 x_chess_l1();
f32 x_chess_r2();
f32 x_chess_down();
f32 x_chess_right_and_down();
f32 x_chess_right();
f32 x_chess_right_and_up();
f32 x_chess_up();
f32 x_chess_left_and_up();
f32 x_chess_left();
f32 x_chess_left_and_down();
// The pad port of the side to move's player.
s32 rv_chess_return_active_pad();
// 1 when the side to move's controller is enabled and play is neither loading nor placing traps.
s32 rv_chess_allow_cam_control();

// ---- Special cells, traps and the graveyard
// ------------------------------------------------------ The power-cell check of one cell, run by
// the board monitor while the turn ends: a piece that has landed on a power cell (height below 2.5,
// squared distance to the centre below 1.0) and is not the one it last charged gets its charge: the
// charge effect, "monster_health", sound 881, the power cells counted again (unless the manager
// skips it once) with a taunt after 30 ticks for a side holding both, else sound 47, and piece
// event 23.
void rv_chess_cell_monitor(s32 x, s32 y);
// The trap check of one cell at the end of a turn: an enemy piece on a trap (after it has landed,
// at most 239 ticks) disarms it when a leader (the message, game event 6, the cell plain again),
// else springs it (the traps-sprung statistic, game event 7). Sleeps in the caller.
void rv_chess_cell_end_of_turn(s32 x, s32 y);
// Hides (1) or shows again (0) a special cell: its model and its effects.
void rv_chess_cell_hide(s32 x, s32 y, s32 hide);
// One line of the board's special cells for a run that ends with its recorded input: each side's
// traps sprung, then every special cell (column-major) with its kind, a trap's owner, a power
// cell's charge and the piece on it. Prints nothing when no board game runs.
void rv_chess_report_special_cells();
void rv_chess_deactivate_all_special_cells(s32 hide);
// "DISARMED_MSG" grown at the screen's centre, 50 pixels lower; sound 44.
void rv_chess_disarmed_msg();
// The trap placement, the mode's process after set-up: both sides move their markers over their
// halves (rows 0 to 4, 5 to 9), mark a plain cell and confirm, against the turn timer; 180 ticks
// after both have confirmed the traps are placed and play starts in free selection. At the
// time-out an unmarked side marks (its marker stepping right off a special cell, wrapping onto
// the next row of its half) and a marked one confirms.
f32 p_rv_chess_place_traps();
// Its parts: the placement run until 180 ticks after both sides confirmed (sleeps in the caller;
// nothing, with a message, without a caller that can sleep); the confirmed sides' traps placed on
// their marked cells; the screen's pictures, strings, markers and record gone.
void rv_chess_run_trap_placement();
void rv_chess_place_marked_traps();
void rv_chess_end_trap_placement();
// The piece on the cell into its side's graveyard (its bones uncollapsed, its class glows faded
// or paused), off its side and off the board. Nothing for an empty cell.
void rv_chess_remove_piece_at_cell_into_graveyard(u8 x, u8 y);
// The piece off its side's live pieces (its attachments destroyed): the last live piece takes its
// element; into the graveyard, it takes the graveyard's next element (16 - dead count), hidden.
void rv_chess_remove_piece_from_team(rv_chess_piece* piece, s32 into_graveyard);
// The piece off its cell; a side whose last-picked piece it was takes its first piece on the
// board, columns outer and rows inner, or none.
void rv_chess_remove_piece_from_board(rv_chess_piece* piece);
// The rescue: the dead piece of the side's element `element` back on (x, y) as a live piece with
// its class's power, its process started, its glows on. The dead count becomes 0, so the other
// captured pieces leave the graveyard. Sleeps two ticks in a caller with its own stack.
void rv_chess_move_piece_from_graveyard_to(u32 side, u32 element, u8 x, u8 y);
// One tick of the cursor tracker: the square cursor's marker glides toward its cell (0.3, 0.9
// beyond a squared distance of 9, 1.8 beyond 14), snapping onto it when near or beyond 50.
void rv_chess_cursor_tracker_update(rv_chess_team_monitor_pdata* record);
// Starts the piece's process as the set-up does.
void rv_chess_start_piece_process(rv_chess_piece* piece);
// Both sides' power-cell counts cleared and counted again over the board.
void rv_chess_recount_power_cells();
// The side marker of the side to move: its outlines grow under its pieces (pid 0xC021).
void rv_chess_start_side_marker(u32 side);

// ---- Board messages and small presentations
// ------------------------------------------------------
constexpr s32 RVC_BLINK_PID = 0xC026;
constexpr s32 RVC_FIGHT_LOGO_PID = 0x9030;
constexpr s32 RVC_SCREEN_WIDTH = 640, RVC_SCREEN_HEIGHT = 480;

// The slide and fade processes' record: the slide moves the picture's x by `step` a tick to
// `target_x` after `delay` ticks and calls `callback`; the fade lowers its alpha by `step` a tick
// after `delay` ticks and destroys it.
struct rv_chess_display_msg_pdata {
  rvhdr hdr;
  rvpdata_screen_obj* picture;
  u32 picture_stamp;
  void (*callback)();
  s32 step;
  s32 target_x;
  s32 delay;
};
// The scale process's record: the picture grows by `scale_step` a tick from `start_scale` to
// `end_scale` after `delay` ticks, centred on (centre_x, centre_y); with `destroy` it is destroyed
// `hold` ticks later; with `fade` it fades by 10 a tick once past the middle scale.
struct rv_chess_scale_msg_pdata {
  rvhdr hdr;
  rvpdata_screen_obj* picture;
  u32 picture_stamp;
  f32 scale_step, start_scale, end_scale;
  s32 delay;
  s32 centre_x, centre_y;
  u32 width;
  s32 destroy;
  s32 hold;
  s32 fade;
};
// The blink process's record: the string shows when the counter reaches 0 and hides (the counter
// back at the period) when it reaches -period.
struct rv_chess_blink_pdata {
  rvhdr hdr;
  item string;
  s32 counter;
  s32 period;
};
// The single-piece fade's record.
struct rv_chess_fade_piece_pdata {
  rvhdr hdr;
  rv_chess_piece* piece;
  u8 colour[4];  // red, green, blue, alpha
  s32 target;
  s32 delay;
  s32 step;
};
// The processes (tiny stack, pid 0xC023, priority 31); each ends by itself.
f32 p_rv_chess_slide_display_msg_handler();
f32 p_rv_chess_fade_display_msg_handler();
f32 p_rv_chess_scale_display_msg_handler();
f32 p_rv_chess_blink_string();        // pid 0xC026; runs until destroyed
f32 p_rv_chess_show_fight_message();  // pid 0x9030: "DRAGON_LOGO" grows for at most 600 ticks
f32 p_rv_chess_fade_single_piece();
// Starts a slide, fade or scale process on the picture, which the caller has shown; the record,
// or null when no process could be made.
rv_chess_display_msg_pdata* rv_chess_slide_picture(rvpdata_screen_obj* picture, s32 step,
                                                   s32 target_x, s32 delay, void (*callback)());
rv_chess_display_msg_pdata* rv_chess_fade_picture(rvpdata_screen_obj* picture, s32 step, s32 delay);
rv_chess_scale_msg_pdata* rv_chess_show_scale_message(rvpdata_screen_obj* picture, s32 centre_x,
                                                      s32 centre_y, f32 start, f32 step, f32 end,
                                                      s32 destroy, s32 hold);
// Blinks the string (pid 0xC026), which then belongs to the process; null when none was made.
rvproc* rv_chess_blink_string(rvpdata_string_obj* string, s32 counter, s32 period);
// A picture of the board art grown from 0.25 by 0.076667 a tick to 1.4 at the screen's centre
// (50 pixels lower), held `hold` ticks and removed: the turn timer's and the final fight's
// messages.
void rv_chess_show_scaling_message(const char* name, s32 hold);
// The trap-selection screen: its record made and kept by the manager, the title, the blinking
// prompt, the key legend and both sides' markers on (5, 4) and (5, 5).
void rv_chess_show_select_trap_hud();
// The attract demo's caption, blinking 20 ticks shown and 20 hidden.
void rv_chess_show_demo_caption();
// Copies at most five live attached effects of the piece, in list order, {kind, expiry turn};
// the count.
u32 rv_chess_save_attachments(const rv_chess_piece* piece, rv_chess_saved_effect* out);
// The piece's class glows: classes 3, 4 and 5, by side.
void rv_chess_activate_piece_properties(rv_chess_piece* piece);
// Launches the effect at the active piece's x and z plus dx and dz, at height y.
void rv_chess_launch_fx_at_active_piece_with_offset(const char* name, f32 dx, f32 y, f32 dz);

// ---- The board HUD
// ------------------------------------------------------------------------------- The side's panel
// is to show the piece: it slides in when no panel rests, else switches at the next tick. Nothing
// for a null piece.
void rv_chess_hud_set_piece_portrait(s32 side, rv_chess_piece* piece);
// Each tick while the panel's piece on display differs from the piece to show: the slide in or
// out while the transition flag is set, else the switch at once.
void rv_chess_bottom_hud_transition_update(rv_chess_team_monitor_pdata* record);
void rv_chess_bottom_hud_snap_update(rv_chess_team_monitor_pdata* record, s32 skip_dimming);
// Whether the cursor of the record's side stands behind the panel of the side's piece on display:
// for a piece of side 0 right of 6 along the camera's right axis, for side 1 left of -6, and
// below -2.4 along its up axis.
bool rv_chess_panel_dimmed(const rv_chess_team_monitor_pdata* record);
bool rv_chess_cursor_behind_panel(const rvobj* cursor, u32 piece_side);
// A capture fight's set-up: the in-fight art and the string bank, both lives 1.0.
void rv_chess_in_fight_setup();
// At a capture fight's round start: the advantage banners slide in with their life bonuses, then
// the fight picture grows; both lives stored for the return. Sleeps in the fight loop's process.
void rv_chess_advantage_hud();
void rv_chess_on_pwr_cell_1_bonus_slid_into_place_cb();
void rv_chess_attacker_1_bonus_slid_into_place_cb();
void rv_chess_pwr_cell_1_bonus_slid_into_place_cb();
void rv_chess_on_pwr_cell_2_bonus_slid_into_place_cb();
void rv_chess_attacker_2_bonus_slid_into_place_cb();
void rv_chess_pwr_cell_2_bonus_slid_into_place_cb();

// ---- Piece events and piece scripts -------------------------------------------------------------
// Game events become piece events, which choose an action (0 to 63) of the piece's class table by
// the event's relative direction, distance and edge cells, and start it in the piece's process.
// Directions: board direction 0 (0, +), 1 (+, +), 2 (+, 0), 3 (+, -), 4 (0, - or 0), 5 (-, -),
// 6 (-, 0), 7 (-, +) by the signs of dx and dy; a piece's relative direction adds 4 (mod 8) for
// side 0, so that 4 is toward the other side's home rows. A cell is on the edge when x or y is at
// most 1 or at least 8.
constexpr u32 RVC_NO_ACTION = 64;
constexpr s32 RVC_PIECE_WAIT_TICKS = 600;  // the longest wait on a busy piece
constexpr u32 RVC_STACK_OWN = 0, RVC_STACK_SMALL = 1;
s32 rv_chess_board_direction(s32 dx, s32 dy);
s32 rv_chess_relative_direction(u32 side, s32 from_x, s32 from_y, s32 to_x, s32 to_y);
constexpr bool rvc_on_edge(s32 x, s32 y) { return x <= 1 || y <= 1 || x >= 8 || y >= 8; }
// The action of a move (piece event 4) and of a push back (piece event 6) in the piece's relative
// direction; RVC_NO_ACTION for none.
u32 rv_chess_move_action(s32 direction, s32 distance);
u32 rv_chess_pushed_back_action(s32 direction, bool target_on_edge);
// The one-cell attack action of the data's cells in the relative direction.
u32 rv_chess_fetch_single_space_attack_script(const rv_chess_event_data* data, s32 direction);
// The attack action for the data's distance (1 or 2; RVC_NO_ACTION otherwise); the distance
// through `distance` when it is not null.
u32 rv_chess_fetch_desired_attack_script(const rv_chess_piece* piece,
                                         const rv_chess_event_data* data, f32* distance);
// Starts the attack action of the data's distance; 1 when one was started.
s32 rv_chess_handle_attack_request(rv_chess_piece* piece, const rv_chess_event_data* data,
                                   f32* distance);
// The script function of an action of the class: the class's entry, the default table's for
// RVC_NO_SCRIPT (entries past the default table count as 0), 0 for none.
u32 rv_chess_action_script(u32 piece_class, u32 action);
// Starts the action in the piece's process (1 when a script was started): the piece busy, its
// script to run set; a new process (pid 0xC01E, priority 31, actions 0 and 28 to 33 on a small
// stack, the others on an own stack), or the running one restarted when its stack kind is the
// same, or sent to rv_chess_piece_proc_force_dead and replaced when it differs.
s32 rv_chess_xfer_to_piece_script(rv_chess_piece* piece, u32 action);
// The same with a script function and stack kind of the caller's choice.
s32 rv_chess_start_piece_script(rv_chess_piece* piece, u32 script, u32 stack_kind);
// Starts the action on the n-th (from 0) live piece of the class of the side, when there is one
// and it is not busy.
void rv_chess_piece_type_to_piece_script(u32 side, u32 piece_class, u32 n, u32 action);
// The n-th (from 0) live piece of the class of the side, or null.
rv_chess_piece* rv_chess_nth_piece_of_class(u32 side, u32 piece_class, u32 n);
// A game event (1 to 8) for its pieces; a count other than the event's delivers nothing. Events
// 5 (normal attack) and 6 and 7 (traps) may sleep the caller while the piece is busy.
void rv_chess_game_event(u32 event, rv_chess_piece** pieces, s32 count,
                         const rv_chess_event_data* data);
// One piece event (0 to 28) for the piece.
void rv_chess_piece_event(rv_chess_piece* piece, u32 event, const rv_chess_event_data* data);
// Script commands of the active piece: events for other pieces, the script of an action for a
// request, the event data.
void rv_chess_piece_event_from_script(u32 event);
u32 rv_chess_request_piece_script_for_action(u32 request);
f32 rv_chess_get_piece_event_data(u32 index);
// For n = 0 and 1: the other side's, then the own side's n-th piece of classes 1, 3, 4 and 2,
// each with randu0(100) below 50, runs action 29 when it exists and is not busy.
void rv_chess_random_specials_positive_reaction();
// A piece off its side's live pieces falls back onto the board: onto a random pair of empty cells
// (x, x + 1) of the central 4 by 4 square, nothing when there is none. Sleeps a tick in a caller
// that can.
void rv_chess_handle_guy_falling_from_sky_event(rv_chess_piece* piece);
// The class glows switched off as when a piece is picked.
void rv_chess_deactivate_piece_properties(rv_chess_piece* piece);
// The piece processes' action entries: the script to run and one follow-up, then the settle; and
// the end of a replaced process.
f32 rv_chess_piece_handle_event();
f32 rv_chess_piece_proc_force_dead();

// ---- The piece actor
// ----------------------------------------------------------------------------- Commands of the
// piece scripts on the active piece (g_active_piece); nothing without one. Those that take time
// step the piece's animation (advance, pose, a tick's sleep) in its process.
void rv_chess_snap_to_stance();          // the stance script run inside the running script
void rv_chess_blend_to_normal_stance();  // the stance script follows the running one
void rv_chess_set_glitch_stance_flag();
s32 rv_chess_check_glitch_into_stance();
s32 rv_chess_check_snap_into_stance();
void rv_chess_dont_constrain_piece();  // the process ends after the script without settling
void rv_chess_set_piece_state(u32 state);
void rv_chess_piece_set_state(u32 state);
void rv_chess_piece_is_idle();  // busy word 0
// The piece's one timer (timer 0): 1 and rearmed to exec_tick_ctr + ticks once the counter has
// passed it (unsigned), else 0.
s32 rv_chess_piece_test_and_set_timer(u32 timer, u32 ticks);
// Queues the piece event to fire `turns` turns from now (flag 0x08).
void rv_chess_queue_up_piece_event(u32 event, u32 turns);
void rv_chess_deactivate_my_properties();
void rv_chess_activate_my_properties();
void rv_chess_set_piece_info(u32 field, f32 value);  // 3: the y angle
f32 rv_chess_get_piece_info(u32 field);              // 0, 1, 2 the position, 3 the y angle
s32 rv_chess_active_piece_near_edge();               // |x| or |z| at least 8
// Animation: to the last frame, to `frames` before it, to frame x (each stops after the step
// whose next frame would pass the end); one frame without a sleep; `ticks` steps.
void rv_chess_ani_to_end();
void rv_chess_ani_to_blend_frame(f32 frames);
void rv_chess_ani_to_frame_x(f32 frame);
void rv_chess_ani_1_frame();
void rv_chess_ani_loop_more_frames(f32 ticks);
void rv_chess_ani_idle();  // stopped on the ground; no longer animated by its side
void rv_chess_set_ani_speed(f32 speed);
void rv_chess_set_obj_move_weight(f32 weight);
void rv_chess_blend_to_ani(u32 animation, u32 flags, f32 blend_ticks, f32 speed);
void rv_chess_blend_to_ani_frame(u32 animation, u32 flags, f32 frame, f32 speed, f32 blend_ticks);
void rv_chess_glitch_to_ani_frame(u32 animation, u32 flags, f32 speed, f32 frame);
void rv_chess_piece_match_y_ang_to_anim();
// Steps (at most 1200) until the board camera's path passes 0.8.
void rv_chess_wait_until_attack_cam_closes_in();
// Movement: launched up with gravity; in the air; stopped on the ground.
void rv_chess_launch_up(f32 vy, f32 gravity);
void rv_chess_air_move();
void rv_chess_stop_me();
// A walk (hop 0) or hop walk (hop 1) from cell to cell over `ticks` steps at the same height.
void rv_chess_ani_until_reached_destination(f32 from_x, f32 from_y, f32 to_x, f32 to_y, f32 ticks,
                                            s32 hop);
// The ticks of a flight launched at vy under `gravity` from `height` down to the ground (0.19):
// the root of the discriminant (at least 0.001) chosen as the game does, at least one tick.
f32 rv_chess_flight_ticks(f32 vy, f32 gravity, f32 height);
// A jump from cell to cell: the animation blended in, played to the start frame, the launch, the
// flight timed so that the land frame comes on touchdown, turning toward the to-cell when asked.
void rv_chess_launch_n_land_ani_with_xz(u32 animation, f32 start_frame, f32 speed, f32 land_frame,
                                        f32 vy, f32 gravity, f32 blend_ticks, f32 from_x,
                                        f32 from_y, f32 to_x, f32 to_y, s32 turn, u32 sound);
// Turns toward cell (x, y) less the offset by `step` a tick; with both, the piece on that cell
// turns toward the active piece at the same time.
void rv_chess_rotate_towards_cell(f32 x, f32 y, f32 step, s32 both, f32 offset);
// Pushes the piece away from its fight opponent at `speed`; the push process (pid 0xC01E,
// priority 10) damps it after the delay for 0 < frames < 60 ticks, then stops it.
void rv_chess_force_away(f32 speed, s32 delay, f32 damping, s32 frames);
f32 p_rv_chess_apply_force();
// Cells: the piece onto a cell (mode 1 also its object, at the cell plus its offset); its offset
// (negated for side 1); its object onto its cell's centre; blends into its place.
void rv_chess_put_active_piece_at_cell(f32 x, f32 y, s32 mode);
void rv_chess_set_cell_offset(f32 x, f32 y, f32 z);
void rv_chess_snap_to_my_cell_now();
void rv_chess_blend_into_cell_orgin_in_x_frames(f32 ticks);
void rv_chess_blend_into_cell_orgin_in_x_frames_by_caller();
void rv_chess_blend_to_desired_cell_position_setting(f32 ticks);
void rv_chess_snap_into_cell_orgin_over_x_frames(f32 ticks);
void rv_chess_blend_to_my_cell_pos(f32 step);
// Removal: the piece on the active piece's cell into its graveyard; the active piece hidden and
// taken off the board and its side for a while.
void rv_chess_piece_die();
void rv_chess_piece_temporarily_gone();
// The piece sounds: kinds 1 to 13, pairs chosen by the roster row's voice flag.
void rv_chess_snd_request(u32 kind);
// The sound of a kind for the piece without a draw (kinds 4, 5, 6 and 10 draw: 0), 0 for none.
s32 rv_chess_piece_sound(u32 kind, const rv_chess_piece* piece);

// ---- Capture fights ----------------------------------------------------------------------------
// {low, high} fight-AI levels by the board game's difficulty (0 to 4) and piece class.
extern const u8 the_drone_master_handicap_levels[5][RVC_CLASSES][2];
// A move of the attacker onto the enemy piece on (x, y) fought out: the board readied (mode 3,
// the arena row's word 1, protections ended, move lines and side marker ended), the fight's
// players set, then the approach camera (immediate 0) or, for the final and spell-forced fights
// (immediate 1), 120 ticks; the board fades and the chores take the game into the fight. Sleeps
// in the caller. Nothing, with a message, when (x, y) holds no enemy piece.
void rv_chess_request_piece_fight(rv_chess_piece* attacker, u8 x, u8 y, s32 immediate);
// The approach path's end, in the camera process: the chores started, the look target drawn to
// the fighters' midpoint (0.15 of the way a tick, at most 100 ticks, from the 31st done within
// 0.003 squared).
void rv_chess_pre_fight_cam_ended();
// The chores before the jump (pid 0xC01E): the busy pieces waited for (at most 600 ticks each),
// 80 ticks for a shape shifter against another class, mode 4 and the fight logo, the fade to
// black, the snapshot, the board torn down, and gamelogic_jump(2, p_gamelogic) in the board's
// arena with mode of play 10.
f32 rv_chess_continue_pre_fight_chores();
// The board's cursors, monitors, animation and piece processes (the running one spared), fonts,
// configuration script, music, sides and the mode's process and data gone.
void rv_chess_teardown_for_fight();
// The board fading out around the two fighters (pid 0xC01E) and its per-piece callbacks.
f32 p_rv_chess_fade_scene_for_fight();
s32 rv_chess_deactivate_scene_except_selected_pieces_cb(rv_chess_piece* piece, s32 a, s32 b,
                                                        s32 alpha);
s32 rv_chess_hide_all_except_selected_pieces_cb(rv_chess_piece* piece, s32 a, s32 b, s32 alpha);
// The fight's players from the manager's attacker and defender: two humans, the board flags
// (attacker side, defender on a power cell), the power-cell counts without the attacker's own
// cell, characters and lives (a shape shifter against another class fights as its opponent with
// its opponent's power; two shape shifters each as themselves with 1.0).
void rv_chess_set_vars_for_a_rv_fight();
// The whole game into board_game_save_data, (x, y) the defender's cell.
void rv_chess_save_current_state(rv_chess_piece* attacker, u8 x, u8 y);
// A fighter's fight-AI level: the high level in the attract mode or before turn 15, the low one
// after turn 50, else by the fight's favourability (below 3 high, above 7 low, else a roll).
u32 rv_chess_fight_skill(const rv_chess_piece* piece, const rv_chess_piece* opponent, u32 turn,
                         bool attract);
// The snapshot's fight word by side: class, skill, leader.
u32 rv_chess_fight_word_class(s32 side);
u32 rv_chess_fight_word_skill(s32 side);
bool rv_chess_fight_word_leader(s32 side);
// The hooks a capture fight calls.
s32 rv_chess_get_current_difficulty_for_ai(s32 side);
s32 rv_chess_breakers_for_class(u32 piece_class);  // 0, 3, 4: 1; 1, 2: 2; 5: 3
void rv_chess_set_breaker_value();
s32 rv_chess_did_the_king_just_lose();
s32 rv_chess_should_i_fall_down();  // 0
// The round's end: a round without a winner given to player 1 with 0.03 life, the winner kept at
// 0.03 or more, "WIN_SQUARE" and the result texts, the sounds, a human's currency award against
// the computer. Sleeps in the fight process.
void rv_chess_game_just_ended();
s32 rv_chess_check_for_endstrike();
f32 p_rv_chess_start_endstrike();
// The board-game tallies of the loaded profiles for a decided game (1: player 1 won, 2: player 2),
// against the computer or a human, each capped at 999999.
void rv_chess_count_fight_tallies(s32 fight_winner);
// Leaves the fight: the game over when a leader fell, else the board restored with the winner's
// life held to its piece's old power. Jumps.
void rv_chess_transition_from_fight();
// The capture's outcome on the board, run by the restore: game event 3, the loser to its
// graveyard, the winning attacker onto (x, y) (the defender's cell); for a defender's win, (x, y)
// is the attacker's cell.
void rv_chess_request_attacker_won(rv_chess_piece* attacker, u8 x, u8 y);
void rv_chess_request_defender_won(rv_chess_piece* defender, u8 x, u8 y);

// ---- The board cameras --------------------------------------------------------------------------
rv_chess_camera_info* rv_chess_fetch_camera_info();
// Stops a playing zoom sound; with on = 1 starts sound 884 and keeps its handle.
void rv_chess_enable_cam_zoom_sound(s32 on);
// The zoom watch of the side to move's input monitor: the zoom button held in modes 0 and 6 with
// at least 660 x game_speed ticks left flies in to the piece under the cursor; its release flies
// back. Each start and return costs 5 x game_speed ticks unless 10 or fewer are left.
void rv_chess_monitor_cam_zoom_scenerios(rv_chess_input_monitor_pdata* record);
// The paths: fill the Bezier path and the camera record; the caller starts the flight body.
void rv_chess_set_up_zoom_cam(const RVVECTOR& piece);
void rv_chess_set_up_zoom_cam_return(const RVVECTOR& saved);
void rv_chess_set_up_fight_cam(const RVVECTOR& side_0, const RVVECTOR& side_1,
                               const RVVECTOR& attacker, const RVVECTOR& defender);
// Their choices: the class (1, or 2 when the path would cross the piece) and height class, the
// middle control points and the timing scenario (6 to 12) of a path from start to end.
struct rv_chess_cam_path {
  RVVECTOR p1, p2;
  s32 scenario;
};
s32 rv_chess_classify_zoom_cam_pos(const RVVECTOR& camera, const RVVECTOR& piece,
                                   const RVVECTOR& end);
s32 rv_chess_classify_zoom_cam_pos_return(const RVVECTOR& camera, const RVVECTOR& piece,
                                          const RVVECTOR& end);
rv_chess_cam_path rv_chess_choose_middle_control_points_for_zoom_cam(const RVVECTOR& start,
                                                                     const RVVECTOR& end, s32 cls,
                                                                     s32 height_class, s32 side);
rv_chess_cam_path rv_chess_choose_middle_control_points_for_zoom_cam_return(const RVVECTOR& start,
                                                                            const RVVECTOR& end,
                                                                            s32 cls, s32 side);
rv_chess_cam_path rv_chess_choose_middle_control_points_for_fight_cam(
    const RVVECTOR& camera, const RVVECTOR& side_0, const RVVECTOR& side_1, const RVVECTOR& end,
    s32* side_class, s32* height_class);
// The path's timing by scenario.
void rv_chess_apply_cam_scenario(s32 scenario);
// Hands the record's path (callbacks, look target and steps, zoom sound) to the camera process's
// flight body.
void rv_chess_start_cam_flight();
void rv_chess_zoom_completed();
void rv_chess_zoom_return_completed();
void rv_chess_fight_cam_target_reached();
// Fills the camera bodies' entries of the fight runtime.
void rv_chess_cams_install();

// ---- Game over and statistics -------------------------------------------------------------------
// The end of the game on the board (mode 8): "WIN_SQUARE" and the winner's texts for 400 ticks,
// the statistics, then the attract mode in the demo, else the profiles saved and the statistics
// screen. Sleeps in the caller; never returns to the board.
void rv_chess_game_over();
// The statistics screen (jump mode 5): until a confirm or 3600 ticks, then the main menu.
f32 p_rv_chess_game_over();
struct rv_chess_stats_location {
  u32 string_index;
  s32 font, x, y;
  u32 spare;
};
extern const rv_chess_stats_location g_rvc_stats_str_locations[10];
// Builds the statistics screen of stats (side 0's five, then side 1's: pieces left, fights won,
// spells cast, traps sprung, moves made) for the winning side; every string goes on the list.
void rv_chess_display_stats(rvlist* list, const u32 stats[10], u32 winning_side);
// The statistics screen's pictures for stats laid out as above: the winner's 16 pieces left are
// flawless, the loser's none an annihilation; both can show.
constexpr u32 RVC_BADGE_FLAWLESS = 1, RVC_BADGE_ANNIHILATION = 2;
u32 rv_chess_stats_badges(const u32 stats[10], u32 winning_side);
// Clears the confirm flag, then sleeps a tick at a time until a confirm sets it or 3600 ticks
// have passed; the ticks waited.
s32 rv_chess_wait_for_stats_confirm();

// ---- Spells -------------------------------------------------------------------------------------
// A spell row's rules: the kind in the low byte, class exclusions in bits 8 to 15.
constexpr u32 RVC_RULE_OWN = 1, RVC_RULE_ENEMY = 2, RVC_RULE_PIECE = 3, RVC_RULE_EMPTY_OR_OTHER = 7;
constexpr u32 RVC_RULE_DEAD = 8, RVC_RULE_HOME_ROWS = 16;
constexpr u32 RVC_RULE_DEAD_PIECE = 0x8;  // bit of the first rule: the first target is a dead piece
constexpr u32 RVC_EXCLUDE_LEADER = 0x200, RVC_EXCLUDE_CLASS_3 = 0x1000;
constexpr u32 RVC_EXCLUDE_CLASS_4 = 0x2000, RVC_ONLY_CLASSES_0_1 = 0x3A00;
// Protection flags of a spell row: a target under restriction word 4, or 5, is refused.
constexpr u32 RVC_PROTECTED_BY_4 = 0x4, RVC_PROTECTED_BY_5 = 0x1;
constexpr s32 RVC_CASTERS = 2;  // spellcasters offered a side
constexpr s32 RVC_SPELL_HUD_PID = 0xC022;
constexpr u32 RVC_SPELL_TICKS = 3000;    // the turn's time once a spell is cast
constexpr s32 RVC_STAT_SPELLS_CAST = 1;  // the spells-cast statistic
constexpr u32 RVC_NO_CELL = 0xFF;        // a target cell not chosen

// Whether the piece's class casts spells.
bool rv_chess_is_spellcaster(const rv_chess_piece* piece);
// The side's caster_index-th living spellcaster in team order, or null.
rv_chess_piece* rv_chess_spell_caster(s32 side, s32 caster_index);
// The caster's spell row of the slot, or null when its table ends before it.
const rv_chess_spell_row* rv_chess_spell_row_of(const rv_chess_piece* caster, s32 slot);
// Whether spell slot `slot` of the caster can be cast: its row exists, it is unused, and the
// caster's no-spells restriction has expired.
bool rv_chess_spell_available(const rv_chess_piece* caster, s32 slot);
// The slot-th available spell of the side (caster 0's slots first). With compare 0 the caster
// index, spell slot and caster go into the record and the answer is 1; otherwise nothing is stored
// and the answer is 1 only when that spell is (caster_index, spell). 0 when there are fewer.
s32 rv_chess_spell_hud_locate_spell_num(rv_chess_spell_record* record, s32 side, s32 slot,
                                        s32 caster_index, s32 spell, s32 compare);
// The target test of cell (x, y) under the record's rule: the power cell, the spell's protections,
// the rule (rv_chess_spell_hud_check_target_rules), and, for the second target, the first target's
// cell. first_side: the side of the piece chosen as target 0, 2 when none was. 1 or 0.
s32 rv_chess_check_spell_target_rules(rv_chess_spell_record* record, const rv_chess_cell* cell,
                                      s32 first_side, s32 x, s32 y);
s32 rv_chess_spell_hud_check_target_rules(rv_chess_spell_record* record, const rv_chess_cell* cell,
                                          s32 first_side, s32 x, s32 y);
// The cast, in the spell menu's process (state 20 on entry): the cursor onto the caster, its
// script started in its piece process, 3000 ticks; then waits for the script's completion.
f32 p_rv_chess_cast_spell();
// The spell scripts' operations on the current spell and its targets 0 and 1.
void rv_chess_spell_has_completed();
void rv_chess_spell_has_completed_but_wait_for_fight();
s32 rv_chess_spell_is_this_a_forced_fight();
void rv_chess_spell_force_fight();
void rv_chess_spell_show_target_portrait(s32 target);
f32 rv_chess_spell_get_target_health(s32 target);
f32 rv_chess_spell_get_target_max_health(s32 target);
void rv_chess_spell_set_target_health(s32 target, f32 power);  // held to 0 to 1
void rv_chess_spell_move_target_to_target(s32 from, s32 to);
void rv_chess_spell_kill_target(s32 target);
void rv_chess_spell_target_add_access_restrictions(s32 target, u32 restriction, u32 turns,
                                                   s32 replace);
void rv_chess_spell_move_target_to_temp_area(s32 target);
void rv_chess_spell_move_target_from_temp_area_to(s32 target);
void rv_chess_spell_rescue_current_target();
// The piece on the cell of target i of the current spell, or null.
rv_chess_piece* rv_chess_spell_target_piece(s32 target);

// ---- The spell menu -----------------------------------------------------------------------------
// Opens the spell menu for the side (its process, pid 0xC022, own stack; mode 9); nothing when the
// process cannot be made.
void rv_chess_show_spell_hud(u32 side);
f32 p_rv_chess_spell_hud();
f32 p_rv_chess_spell_targetting_hud();
// One command of the menu (state 4), of the rescue choice (state 11), of the targeting: the last
// returns 2 while choosing, 1 for a confirmed cell (stored as the target), 0 on cancel.
void rv_chess_spell_hud_pick_a_spell_input(rv_chess_spell_record* record);
void rv_chess_spell_hud_pick_a_piece_for_rescue(rv_chess_spell_record* record);
s32 rv_chess_spell_hud_choose_target_v2(rv_chess_spell_record* record, s32 target, s32* first_side);
// The lowest class with a dead piece in the side's graveyard; the next one above (up) or below
// it, wrapping; -1 when the graveyard is empty.
s32 rv_chess_rescue_candidate(s32 side, s32 from, s32 direction);
// The highlight at the slot-th available spell of the list; 0 when there are fewer.
s32 rv_chess_place_spell_hud_cursor_at_open_slot(rvpdata_screen_obj* highlight, s32 side, s32 slot);
void rv_chess_spell_hud_show_my_spells(rv_chess_spell_record* record);
void rv_chess_spell_hud_show_page(rv_chess_spell_record* record, s32 page);
void rv_chess_spell_targetting_display_hud(rv_chess_spell_record* record, s32 closing);
// The targeting scroll's speed factor: 1 at 60 ticks a second, else game_speed + 0.5 x
// (game_speed - 1).
f32 rv_chess_spell_scroll_speed();
// The screen-direction code (0 to 7) a targeting command (1 to 8) moves the marker in.
s32 rv_chess_spell_command_direction(u32 command);

// ---- Services of other subsystems ---------------------------------------------------------------
// The arena's pebble sets that the move lines and colour markers draw with, and its treatment of
// the board's models. X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define BOARDGAME_SERVICES(X)                                                                      \
  X(bgnd_pebble_set_current_pebble, void(s32 set, s32 index), arenas, SKIP,                        \
    "makes a pebble of a pebble set the current one")                                              \
  X(bgnd_pebble_set_current_info, void(s32 field, f32 value), arenas, SKIP,                        \
    "sets a field of the current pebble")                                                          \
  X(bgnd_pebble_fetch_current_info, f32(s32 field), arenas, DEFAULT(0.0f),                         \
    "reads a field of the current pebble")                                                         \
  X(bgnd_unhide_pebbles, void(s32 set), arenas, SKIP, "shows every pebble of a set")               \
  X(bgnd_hide_pebbles, void(s32 set), arenas, SKIP, "hides every pebble of a set")                 \
  X(bgnd_make_rvobj_transl, void(rvobj* obj), arenas, SKIP,                                        \
    "makes an object's first sub-object translucent")                                              \
  X(bgnd_create_pebbles_with_sobj, void(rvsobj* sobj, s32 set, s32 shared, s32 count), arenas,     \
    SKIP, "makes a pebble set of copies of a sub-object")                                          \
  X(bgnd_attach_to_background, void(rvobj* obj), arenas, SKIP,                                     \
    "attaches an object to the arena's background object")                                         \
  X(board_game_bundle, rv_file_table*(), fight, DEFAULT(nullptr),                                  \
    "the disc's board-game bundle rv_chess.ssf; null: the disc has none")                          \
  X(board_game_ingame_bundle, rv_file_table*(), fight, DEFAULT(nullptr),                           \
    "the disc's in-game bundle rvchess_ingame_art.ssf; null: the disc has none")                   \
  X(drone_think, s32(rv_chess_team* team), boardgame_ai, DEFAULT(0),                               \
    "the computer side's decision of its turn; 1 when an action was set up")                       \
  X(drone_think_in_trap_placement, s32(rv_chess_team* team), boardgame_ai, DEFAULT(0),             \
    "the computer side's next move of its trap placement")                                         \
  X(drone_complete_action, void(rv_chess_team* team), boardgame_ai, SKIP,                          \
    "one tick of the computer side's cursor and button presses")                                   \
  X(drone_setup_your_traps, void(rv_chess_team* team), boardgame_ai, SKIP,                         \
    "the computer side's trap cell and decoy moves, chosen as the trap placement starts")          \
  X(get_chess_coin_award, s32(s32 piece_class), frontend, DEFAULT(0),                              \
    "the currency award for beating a piece of the class")                                         \
  X(get_chess_leader_won_coin_award, s32(), frontend, DEFAULT(0),                                  \
    "the extra award when the winner's piece is a leader")                                         \
  X(get_rnd_chess_zell_type, const char*(), frontend, DEFAULT(nullptr),                            \
    "draws the award's currency kind into the game record")                                        \
  X(drone_calc_fight_favorability_rating,                                                          \
    u32(const rv_chess_piece* attacker, const rv_chess_piece* defender), boardgame_ai, DEFAULT(5), \
    "the computer player's rating of a capture fight, 1 (hopeless) to 100; 5: even")
// clang-format on
SERVICE_TABLE(boardgame_services, BOARDGAME_SERVICES);
