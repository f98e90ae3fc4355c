// fighter.h -- the fighter record rvpdata_plyr, its pool of two, the current-fighter context
// (plyr_pdata and the globals beside it, declared with the game record) that a fighter's processes
// load when they wake and clear when they sleep, borrowing that context from outside a fighter
// process, and the accessors and small services on a fighter. docs/fighters.md gives the
// record's size and the context's rules.
#pragma once

#include "audio/hsl/hsl.h"
#include "fight/game/game_info.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"

struct cmo;            // a loaded compiled script
struct rv_file_table;  // a bundle's file table

// ---- Characters --------------------------------------------------------------------------------

// A row of the character table: which files make up a character.
struct player_data_row {
  const char* name;          // the display name
  rv_file_table* table;      // the character's bundle; null: not on this disc
  rv_file_table* alt_table;  // the alternate costume's bundle (the same table without one)
  const char* script;        // the compiled character script, a member of either bundle
};
// One row per character id 0 to 43; the disc's own table (the sample disc's library defines it).
extern player_data_row global_player_data[];

// The character record: the first row of the character script's first data table, one word a
// column (docs/fighters.md lists the columns for script authors). Pairs and quadruples are
// indexed by costume (normal, alternate) and, where four, by palette within it.
constexpr s32 CHAR_MALE = 0x01;          // flags: the character is a man
constexpr s32 CHAR_HAS_SIDEKICK = 0x02;  // the character has a partner object
constexpr s32 CHAR_BIG_BOSS = 0x04;
constexpr s32 CHAR_BLIND = 0x08;
// The computer opponent's move categories, in the character record (the character's special
// moves) and in each style table (the style's moves).
constexpr s32 STYLE_AI_CATEGORIES = 14;
constexpr s32 STYLE_AI_ROW_BYTES = 64;
// A move category of the computer opponent: its row count (made at load) and its table of
// STYLE_AI_ROW_BYTES-byte rows.
struct style_ai_category {
  s32 rows;
  addr32<const u32> table;
};
struct character_record {
  s32 flags;                               // CHAR_*
  addr32<const char> art_section[4];       // normal, alternate palette, alternate costume, both
  addr32<const char> facedam_material[4];  // the material the facial damage shows on; 0 none
  addr32<const char> anim_section[2];      // the character's own animations
  addr32<const s32> bone_table[2];         // tag list for build_bones_tbl, zero-terminated
  s32 reflection_word[2];                  // copied into the fighter record
  s32 object_word[2];                      // copied into the fighter object at start
  s32 startup_function[2];                 // run once in the fighter's script at start; 0 none
  addr32<const char> shared_art_section;   // into the player's second art slot; 0 none
  addr32<const char> style_script[3];      // one compiled script per fighting style; 0 none
  addr32<const char> puzzle_anim_section;  // in place of the styles' animations in puzzle mode
  addr32<const u32> effect_banks[2];       // a table of bank names ending with a 0 row; 0 none
  u32 finisher, computer, getup, victory, pain, button5;  // read by the moves and the opponent
  s32 reaction_cleanup_function;                          // run before a partner swap; 0 none
  style_ai_category ai[STYLE_AI_CATEGORIES];              // the counts are written at load
};
constexpr s32 CHARACTER_RECORD_COLUMNS = s32(sizeof(character_record) / 4);

// ---- Fighting styles ---------------------------------------------------------------------------

constexpr s32 MOVESET_ANIMS = 78;
// From this slot on, the animations an opponent hit by the style plays (the moveset's second
// table).
constexpr s32 MOVESET_OPPONENT_ANIMS = 57;
constexpr s32 MOVESET_COUNT = 8;  // 0-2 player 1's styles, 3-5 player 2's, 6-7 the arena's
constexpr s32 STYLE_ATTACK_BUTTONS = 4;
constexpr s32 STYLE_STICK_STATES = 5;  // neutral, up, down, toward, away

// What a button entry of a style table runs, by its kind.
constexpr s32 STYLE_KIND_STYLE_SCRIPT = 0;  // a function of the style's own script
constexpr s32 STYLE_KIND_MOVE = 1;          // a move function of the program
constexpr s32 STYLE_KIND_OWN_SCRIPT = 2;    // a function of the fighter's character script
constexpr s32 STYLE_KIND_HIS_SCRIPT = 3;    // a function of the opponent's character script
constexpr s32 STYLE_KIND_REACTIONS = 4;     // a function of the shared reactions script

struct style_button_entry {
  s32 kind;  // STYLE_KIND_*
  s32 value;
};

// The style word of a style whose table holds a push move (the computer's push reads it).
constexpr s32 STYLE_WORD_PUSH = 5;

// The style table: the first row of a style script's first data table, read in place (pointers
// fixed up by the script's load). Words named unread_* are the style's own.
struct style_table_row {
  u32 style_word;
  addr32<const void> weapon[2];     // the weapon descriptors; 0 none
  addr32<const char> sign_name;     // the style sign's picture in its art section; 0 none
  s32 sign_width;                   // the sign's width in screen units
  addr32<const char> sign_section;  // the art section that holds the sign; 0 none
  addr32<const char> anim_section;
  s32 turned_stance;        // steps and side steps end in the turned stance when non-zero
  style_button_entry push;  // a push style's push move (style word STYLE_WORD_PUSH)
  f32 step_forward[3];      // animation speed, animation weight, frame of the first leg
  u32 unread_34;
  f32 step_backward[3];  // the same
  u32 unread_44;
  f32 walk_forward_speed;
  u32 unread_4c;
  f32 walk_backward_speed;
  u32 unread_54;
  f32 side_step[3];  // last frame of the dodge scan, animation speed, animation weight
  u32 unread_64[6];
  f32 camera_value;  // read by the fight camera
  style_ai_category ai[STYLE_AI_CATEGORIES];
  style_button_entry buttons[STYLE_ATTACK_BUTTONS][STYLE_STICK_STATES];  // attack 1 to 4
};
static_assert(offsetof(style_table_row, sign_name) == 0x0c);
static_assert(offsetof(style_table_row, anim_section) == 0x18);
static_assert(offsetof(style_table_row, push) == 0x20);
static_assert(offsetof(style_table_row, step_forward) == 0x28);
static_assert(offsetof(style_table_row, step_backward) == 0x38);
static_assert(offsetof(style_table_row, walk_forward_speed) == 0x48);
static_assert(offsetof(style_table_row, walk_backward_speed) == 0x50);
static_assert(offsetof(style_table_row, side_step) == 0x58);
static_assert(offsetof(style_table_row, camera_value) == 0x7c);
static_assert(offsetof(style_table_row, ai) == 0x80);
static_assert(offsetof(style_table_row, buttons) == 0xf0);
static_assert(sizeof(style_table_row) == 0x190);
// A style script's first table needs this many columns to hold a style table.
constexpr s32 STYLE_TABLE_COLUMNS = s32(sizeof(style_table_row) / 4);

// The row counts of the computer opponent's move categories of a character record or a style
// table, whose tables are the script's: each the table's rows but the last, unless that last row
// begins with a word other than -1 (so a table of one row counts none). A category whose table is
// no table of the script, or whose rows are not 16 words wide, is reported and counted as empty,
// never read. `owner` names the script's kind in the report ("style", "character").
void count_ai_move_rows(const cmo* script, style_ai_category* categories, const char* owner);

// A fighting style: its compiled script, whose first data table's first row is the style table,
// and its animations.
struct moveset {
  s32 style_word;  // the style table's first word
  addr32<style_table_row> style_table;
  cmo* script;
  item weapons[4];      // the four weapon slots' weapons (0 and 1 the hand weapons)
  item reflections[4];  // their reflection copies
  item matchers[4];     // the bone matchers that hold them in the fighter's hands
  item style_sign;
  addr32<anim_script> anims[MOVESET_ANIMS];  // the style's animation section, in item order
};
extern moveset global_movesets[MOVESET_COUNT];
// Whether the first row of the script's first table can be read as a style table: enough columns,
// every cell read as an address a string or table column or 0, every move entry's a move column.
bool holds_style_table(const cmo* script);

// ---- The fighter record ------------------------------------------------------------------------

// Character ids tested by number.
constexpr s32 CHAR_BLADES_AND_JAW = 1;
constexpr s32 CHAR_HERO = 25, CHAR_HERO_2 = 26;  // the adventure hero's two forms
constexpr s32 CHAR_PARTNERS = 27;
constexpr s32 CHAR_FOUR_ARMS = 30;
constexpr s32 CHARACTER_COUNT = 44;  // ids 0 to 43; NO_CHARACTER (44) is none

// Flag byte of the record.
constexpr u8 PLYR_PARTNER_PROJECTILE = 0x01;
constexpr u8 PLYR_NO_PROJECTILE_HITS = 0x02;  // invulnerable to projectiles
constexpr u8 PLYR_STANCE_RETURN = 0x04;       // set and cleared by the return to stance
constexpr u8 PLYR_HELD_BY_HAZARD = 0x08;
constexpr u8 PLYR_DIZZY = 0x10;
constexpr u8 PLYR_FROZEN_LOOK = 0x40;
constexpr u8 PLYR_CREATION_CLEARED = 0x80;  // cleared when the record is taken

constexpr s32 PLYR_CHAR_ANIMS = 86;     // the character's own animations (ids 400 up)
constexpr s32 PLYR_FACE_ANIM = 49;      // its 50th entry, the face animation
constexpr s32 PLYR_ATTACHED = 16;       // attached objects; the last names the other fighter
constexpr s32 PLYR_EXTRA_HANDS = 4;     // only for the four-armed character
constexpr s32 PLYR_DISABLED_MOVES = 4;  // the most recently disabled moves, newest first
constexpr s32 PLYR_AI_WORDS = 8;        // the computer opponent's words; [0] block start tick
constexpr s32 NO_REACTION = 0xFFFF;     // own attack reaction id: none
constexpr s32 NO_ACTIVE_STYLE = -1;     // before the first style is chosen
constexpr s32 ARENA_WEAPON_STYLE = 3;   // the active style index of an arena weapon style
constexpr s32 COLLISION_NONE = -1;      // collision result before an attack's outcome
// Words of the computer opponent that the crouch writes: the tick (exec_tick_ctr) a computer
// crouch-block began, and the blocking-in-reaction flag it clears.
constexpr s32 AI_WORD_BLOCK_START = 0, AI_WORD_BLOCKING_IN_REACTION = 1;
// The opponent's attack counter when the computer last decided to block it (kept twice), and
// when its duck under an attack last saw a new one.
constexpr s32 AI_WORD_BLOCKED_ATTACK = 2, AI_WORD_DUCK_ATTACK = 3, AI_WORD_BLOCKED_ATTACK_2 = 4;

typedef void plyr_tick_fn(rvpdata_plyr* record);
// The style-change hook one character's set-up installs: the record and a weapon record.
typedef void plyr_style_hook_fn(rvpdata_plyr* record, void* weapon_record);

// The main animation's state that every sleep of a fighter process saves.
struct plyr_saved_anim {
  addr32<anim_script> anim;
  u32 flags;
  f32 frame;
  f32 speed;
};

// One fighter of the fight: the data of his fighter process, auxiliary process and animation
// processes. Nothing reads it by offset; items are weak handles, ticks values of game_tick_ctr.
struct rvpdata_plyr {
  rvhdr hdr;  // vtbl_rvpdata_plyr; while free, the first word links the next free record
  // The opponent.
  item his_proc;
  rvpdata_plyr* his_pdata;
  rvobj* his_obj;
  plyr_info_struct* plyr_info;  // owns this fighter; its object is the fighter's object
  u8 flags;                     // PLYR_*; bit numbers of scripts count from its 0x80
  u8 flags_unused[3];
  // Processes and objects.
  item own_proc;
  item aux_proc;
  item obj;
  item grab_partner;     // the other fighter while one holds the other in a grab
  item look_obj;         // a second object of special looks and weapon reflections
  item spare_obj;        // destroyed with the record
  item reflection_proc;  // the process that poses the reflection double like the fighter
  item held_opponent;    // the bone matcher that holds a grabbed opponent
  item anim_proc;        // main animation process, pid 0x5002, body p_anim_idle
  item lefthand_anim_proc;
  item righthand_anim_proc;
  item face_anim_proc;
  item hand3_anim_proc;
  item hand4_anim_proc;
  item face2_anim_proc;
  item extra_hand_procs[PLYR_EXTRA_HANDS];
  item movement;  // the record that moves the fighter under a force
  RVVECTOR impale_pos, impale_dir;
  item spear;
  item charge_obj;
  rvlist anim_textures;  // the fighter's animated-texture controls (facial damage)
  s32 anim_texture_word;
  rvlist carried_items;  // floor items picked up; destroyed with the record
  item floor_item;       // the floor item of the latest grab
  item attached[PLYR_ATTACHED];
  plyr_tick_fn* tick_callback;  // called every tick by the auxiliary process unless computer-driven
  void* effect_set;             // per-hit effect settings
  // Who he is.
  s32 character;  // row of global_player_data, 0 to 43
  s32 plyr_num;   // 0 or 1
  s32 reflection_word;
  // Combat words (their Parts give their meanings).
  s32 collision_result;   // COLLISION_NONE, 0 missed, 1 hit, 2 blocked
  s32 attack_phase;       // 1 while an attack's window runs, 3 once it is over; 0 none
  s32 attack_start_tick;  // game_tick_ctr when the attack started
  s32 open_when_hit;
  s32 block_disabled;
  s32 launched;
  s32 no_block_until[2];  // ordinary, launches
  s32 no_input_until;
  s32 no_attack_until;
  s32 style_lockout_until[2];
  s32 dodge;
  struct {
    s32 tick;
    s32 move;
  } disabled_moves[PLYR_DISABLED_MOVES];
  s32 vertical_held;
  s32 f_constrained;
  s32 sequence_word;  // 1 once a special move's input matched
  s32 combo_breakers_left;
  s32 attack_word;
  s32 secondary_state;
  s32 state;
  s32 previous_state;
  s32 switch_record;  // the controlling port, copied from the player-info record
  s32 hit_count, air_hit_count, unanswered_hits, combo_count;
  s32 combo_word;
  s32 attack_info[3];
  s32 collision_test_word;
  s32 dash_back_word;  // the tick of the last press away from the opponent, 0 when none
  s32 charge_state;
  s32 boost_until;
  f32 boost_multiplier;
  f32 life_raise_factor;  // 1.0 from the start of each fight
  f32 bleed_rate;         // life lost per tick while bleeding
  f32 combo_damage;
  f32 damage_multiplier;
  s32 block_kind;
  s32 exit_words[3];
  s32 duck_counter;
  s32 finisher_style;  // the finisher stance's ticks left
  s32 facial_damage_full;
  f32 script_floats[3];
  s32 computer_controlled;  // 1 while the computer opponent drives him
  s32 computer_takeover;    // non-zero hands him to the computer at the next stance tick
  s32 hold;                 // non-zero holds him: the computer opponent does not act
  s32 block_tally;          // the computer's blocks held: the block loops raise and lower it
  s32 collision_disable;
  s32 ai_words[PLYR_AI_WORDS];
  s32 block_requirement;
  s32 own_attack_reaction;  // NO_REACTION
  // Styles and animations.
  moveset* styles[3];
  s32 active_style;  // 0 to 2, ARENA_WEAPON_STYLE, NO_ACTIVE_STYLE
  moveset* active_moveset;
  void* weapon_record;  // the active moveset's weapons
  style_table_row* style_table;
  addr32<anim_script> anims[PLYR_CHAR_ANIMS];  // from entry 20 the reactions played on the opponent
  item reflection_double;                      // the "REFLECT" copy of the fighter, or none
  shadow_block shadow;                         // the shadow box made with the reflection double
  cmo* script;                                 // the character's compiled script
  u32 blood_data[4];
  void* blood_block;  // a managed block, destroyed with the record
  s32 projectile_word;
  f32 projectile_floats[3];
  plyr_saved_anim saved_anim;
  f32 facial_damage;
  s32 attack_region_word;
  s32 attack_type;
  s32 pad_words[2];
  s32 block_loop_words[3];
  s32 walk_word;
  hsl_sound_handle reaction_sound;  // the looping sound of a slipping reaction, or 0
  s32 announced_attack[2];
  s32 getup_word;
  character_record* char_record;  // the count words of its move categories are written at load
  s32 puzzle_word;
  item jaw_monitor;
  item blade_monitor;
  // Weapons: the auxiliary weapon (a spear or a prop held outside the styles) with its bone
  // matcher, whether it is thrown (1) or in hand (0) and the script table it uses; the weapons
  // lodged in him by an impale with their matchers; the weapon record shown (the active
  // style's, or another style's while a temporary weapon is out; null: the active style's).
  item aux_weapon;
  item aux_matcher;
  s32 aux_weapon_thrown;
  s32 aux_weapon_table;
  item impaled[2];
  item impale_matchers[2];
  void* shown_weapon_record;
  plyr_style_hook_fn* moveset_callback;  // called when the active style advances; or null
  s32 bgnd_repel_obj;
  s32 bgnd_reaction_override;  // -1 none
  s32 ai_duck_request;         // 1 stand up, 2 crouch-block, 3 block
  s32 lodged_projectiles;      // at most 3
  item sidekick_obj;           // the partner object of a partner character
  item sidekick_anim_proc;
  s32 sidekick_active;  // which partner is in front, 0 or 1
  s32 has_sidekick;
  s32 stance_entry;
  s32 taunt_count;
  s32 online_condition;  // the condition an online opponent waits on; -1 none (always offline)
  s32 frozen;            // 1 while an arena finisher or a level transition holds the fight
  // What the computer opponent watches of him: style switches inside move scripts this fight,
  // wall slams taken in a row, damage dealt to him that a reaction has still to show.
  s32 style_switches;
  s32 wall_slams;
  s32 pending_damage;
  // Set while a juggled fighter is held against a wall; his air hits push the attacker back.
  s32 cornered;
  // What severing keeps in the record.
  item limbs[LIMB_COUNT];
  item limb_process;
  rvlist limb_list;
};

extern const rv_vtbl vtbl_rvpdata_plyr;

// ---- The pool ----------------------------------------------------------------------------------

extern rvpdata_plyr _rvpdata_plyrs[2];
extern rvpdata_plyr* free_rvpdata_plyrs;

// Zeroes both records and chains them: record 1, then record 2, then none.
void init_rvpdata_plyrs();
// The head of the free list with its table, a fresh stamp and its per-fight state cleared; null
// while both records are in use.
rvpdata_plyr* get_rvpdata_plyr();
// Destroys the fourteen objects and processes the record owns (object, look and spare objects,
// the main, hand and face animation processes, the extra hands) that still live, the carried
// items and the blood block, and puts the record back at the head of the free list, stamp 0. The
// animated-texture and limb lists only name objects owned elsewhere: their nodes are released.
void destroy_rvpdata_plyr(rvpdata_plyr* record);
void vdestroy_rvpdata_plyr(rvhdr* record);
// The record when the object is one (its table is vtbl_rvpdata_plyr), else null.
rvpdata_plyr* as_rvpdata_plyr(rvhdr* object);

// ---- The current-fighter context ---------------------------------------------------------------

extern rvproc* plyr_lefthand_anim_proc;
extern rvproc* plyr_righthand_anim_proc;

// The wake hook of fighter and auxiliary processes: the globals from the running data (the
// opponent's only once both players' fighter objects exist).
void pw_plyr();
// The sleep hook: the main animation's state saved into the record, the globals cleared (the
// hand globals keep their values).
void ps_plyr();
// The hooks in the scheduler's form, for the fighter's processes.
void pw_plyr_hook(rvproc* process);
void ps_plyr_hook(rvproc* process);
// Borrowing from outside a fighter process: player 1's (2's) record becomes the running data
// and the globals are loaded; the running process's own data is kept in apdata_save. Borrowing
// does not nest: while a borrow is held, these refuse (returning false) and change nothing.
bool become_plyr1_proc();
bool become_plyr2_proc();
// The running record's opponent becomes the running data; nothing is saved.
void swap_active_plyr_proc();
// Saves the animation state, clears the globals and gives back the borrowing process's data.
void exit_plyr_proc();
// Called by the mode switch; the globals are cleared by init_global_vars.
void cleanup_player_globals();

// ---- Accessors ---------------------------------------------------------------------------------

s32 plyr_pdata_get_state(rvpdata_plyr* record);
s32 plyr_pdata_get_previous_state(rvpdata_plyr* record);
s32 plyr_pdata_get_pchr(rvpdata_plyr* record);  // the character id
cmo* plyr_pdata_get_cmo(rvpdata_plyr* record);
s32 plyr_pdata_get_plyr_num(rvpdata_plyr* record);
rvobj* plyr_pdata_get_his_obj(rvpdata_plyr* record);
rvpdata_plyr* plyr_pdata_get_his_plyr_pdata(rvpdata_plyr* record);
plyr_info_struct* plyr_pdata_get_plyr_info(rvpdata_plyr* record);
rvobj* plyr_pdata_get_plyr_obj(rvpdata_plyr* record);
s32 plyr_pdata_sidekick_active(rvpdata_plyr* record);
s32 plyr_pdata_is_alt_costume(plyr_info_struct* info);  // 0 or 1
f32 plyr_anim_get_frame(rvpdata_anim* state);
// Of the current fighter; the object, the info and the partner are null outside a fighter's
// context (script commands may ask there), the player number needs one.
rvpdata_plyr* get_my_plyr_pdata();
rvpdata_anim* get_my_plyr_anim_pdata();
rvobj* get_my_plyr_obj();
s32 get_my_plyr_num();
rvpdata_plyr* get_his_plyr_pdata();
rvobj* get_his_plyr_obj();
plyr_info_struct* get_plyr_info();
// From the player-info record of player n; null for any n but 0 and 1.
rvpdata_plyr* get_plyr_pdata_plyr_num(s32 n);
rvobj* get_plyr_obj_plyr_num(s32 n);
// Effect bank 1 for player number 0, 2 otherwise.
s32 get_my_particle_player_bank_num();
// The partner object while its item is valid, else null.
rvobj* plyr_pdata_get_sidekick_obj(rvpdata_plyr* record);
rvobj* get_my_sidekick_obj();
// 0 for object id 0x1001, 1 for 0x1002, else -1.
s32 get_player_number(rvobj* obj);
// The current fighter's position on an axis: 1 y, 2 z, any other x.
f32 plyr_get_pos(s32 axis);
// The control state: 0 computer, otherwise human.
void set_player_state(plyr_info_struct* info, s32 value);
void set_attack_type(s32 value);

// ---- Predicates and small services -------------------------------------------------------------

// The adventure hero's special move's number in the profile's unlocks, -2 for a move of no
// number.
s32 fetch_odrevan_special_number_for(s32 move);
// 1 unless the record's character is the adventure hero (25, 26), whose numbered moves are
// available only once unlocked in the owner's profile (item type 4).
s32 is_special_move_available(rvpdata_plyr* record, s32 move);
void plyr_invulnerable_to_projectiles(rvpdata_plyr* record, s32 on);
// 1 when the record's main animation plays one of the two spin reactions (by animation name).
s32 plyr_in_spin_react(rvpdata_plyr* record);
// The looping sound of a slipping reaction (fighter sound 67), started once; and stopped.
void setup_vomit_slip_sound();
void stop_vomit_slip_sound();
// Runs function `function` of the current (or the given) fighter's script once in a new
// tiny-stack scriptable process (priority 31) of pid `pid`, which then dies; a zero function
// dies at once. The process, or null when it could not be made.
rvproc* plyr_start_script_in_proc(s32 pid, s32 function);
rvproc* plyr_start_script_in_plyr_pdata_proc(rvpdata_plyr* record, s32 pid, s32 function);
f32 p_plyr_script_in_proc();
// Shows, of every material of every atomic of the object's model, one partner's and hides every
// other: with a non-zero flag the first partner's (engine id with bit 0x400 clear), with 0 the
// second partner's (bit 0x400 set); either way only ids below 6 modulo 10 without that bit (the
// meat chunks stay hidden).
void tag_team_activate_player(rvobj* obj, s32 flag);

// ---- The fighters' processes and the random character -----------------------------------------

// The fighter process and the auxiliary process of player n are 0x1001 + n and 0x100A + n.
constexpr s32 PID_PLYR_PROC = 0x1001;
constexpr s32 PID_PLYR_AUX_PROC = 0x100A;
// Draws of a random character before falling back to character 0 in the normal costume.
constexpr s32 RANDOM_CHARACTER_DRAWS = 49;

// The first body of a fighter process: sleeps a tick, forever, until the process is moved on.
f32 player_sleep_forever();
// Moves a fighter's process into another body: its interpreter's calls are dropped (frame 0,
// idle; its script and pending function stay), then its next turn starts afresh in `entry`.
void xfer_player_proc(rvproc* process, rvproc_entry* entry);
// The auxiliary process's body: sleeps a tick at a time until the opponent's fighter object exists
// (the process of pid 0x100A waits for player 2's, any other for player 1's), then goes on in
// p_plyr_aux2 at once.
f32 p_plyr_aux();
// Every tick, for the running fighter: the bleeding's damage while the round and the match go on;
// then the computer opponent's watcher when the computer drives him, else the record's tick
// callback when one is set. Sleeps one tick.
f32 p_plyr_aux2();
// A character and costume drawn for a player-info record: character randu0(44), the alternate
// costume one draw in `costume_odds`, drawn again while the pair is locked; after
// RANDOM_CHARACTER_DRAWS locked draws, character 0 in the normal costume. Sets the record's
// character and its alternate-costume bit.
void draw_random_character(plyr_info_struct* info, u32 costume_odds);
// Both players get a random character (the alternate costume one draw in four), then the select
// screen's palettes are resolved.
void rnd_plyrs();

// ---- Services on a fighter's object -------------------------------------------------------------

// Objects that show_player leaves hidden (weapons, shown by their own style).
constexpr s32 RVOBJ_ID_WEAPON = 0x1008;
// The extra animation processes of a fighter, and his partner's.
constexpr s32 PID_PLYR_ANIM = 0x5002;
// The outgoing partner's process of player n is PID_PLYR_SIDEKICK + n; the partner's effects script
// runs in a process of its own.
constexpr s32 PID_PLYR_SIDEKICK = 0xC028;
constexpr s32 PID_SIDEKICK_SCRIPT = 0xC025;
// The bone scale table of puzzle-mode fighters: x, y and z scale by row.
constexpr s32 PUZZLE_SCALE_ROWS = 11;
extern const RVVECTOR minigame_sd_bid[PUZZLE_SCALE_ROWS];

// Shows the fighter object; the active style's weapon (through its weapon record); the look and
// spare objects and every object on the fighter object's attachments but weapons (id 0x1008),
// dropping dead nodes; the reflection double when the arena row has flag 0x08 and the shadow box
// when it has flag 0x01. A null record does nothing.
void show_player(rvpdata_plyr* record);
// Hides the fighter object, the weapons of his three styles when with_weapons is non-zero, the
// look and spare objects, every attached object and the reflection double; the shadow box only
// when there is a reflection double. A null record does nothing.
void hide_player(rvpdata_plyr* record, s32 with_weapons);
// The fighter of a player-info record: his shadow box shown when the arena row has flag 0x01,
// hidden only while he has a reflection double too; his reflection double shown when the arena
// row has flag 0x08, and hidden. Each does nothing without the record, its fighter record or the
// object it turns.
void plyr_turn_on_shadowbox(plyr_info_struct* info);
void plyr_turn_off_shadowbox(plyr_info_struct* info);
void plyr_turn_on_mirrorguy(plyr_info_struct* info);
void plyr_turn_off_mirrorguy(plyr_info_struct* info);
// Puts the object at the position with the angles (its matrix written at once), moves its cloth by
// the change of position and records the position as the fighting line's last position of the
// player whose object it is (player 1's object, else player 2).
void move_player(rvobj* obj, const RVVECTOR* position, const RVVECTOR* angles);
// The same without the fighting line's record.
void move_player_no_constrain_update(rvobj* obj, const RVVECTOR* position, const RVVECTOR* angles);
// An extra animation process (PID_PLYR_ANIM) running body on the current fighter's object and
// record, with the animation in its data; null without a current fighter or when it cannot start.
rvproc* plyr_spawn_anim(anim_script* anim, rvproc_entry* body);
// The spawned animation's script, as plyr_spawn_anim left it in the state.
anim_script* spawned_anim_script(const rvpdata_anim* state);
// A body for plyr_spawn_anim: sets the animation, poses it once a tick for 11 ticks, then dies.
f32 p_animate_weapon_rest();
// Loads the weapon of a weapon description (script data) on the current fighter, puts it in his
// hand (the description's grab bone) and shows it; the weapon object, or null.
rvobj* load_aux_weapon(const void* desc);
// The scale-table row of a bone of a puzzle fighter, -1 for a bone that is not scaled.
s32 puzzle_fighter_scale_row(s32 bone);
// Marks bones 0 to 46 and 48 (the last only when it is in the hierarchy) as scaled, with their
// row's scale (factor 1.0) or 1.0 + factor x row.
void puzzle_fighter_scale(rvobj* obj, f32 factor);

// The partner characters: the fighter object is the partner in front (sidekick_active says
// which, 0 or 1), the partner object the other. 0 unless the info's record has a live partner
// object, else which partner is in front.
s32 is_sidekick_active(plyr_info_struct* info);
// The partner object of player n, made during his creation: the first voice set selected, then,
// for a character with a partner outside puzzle mode, partner present, a second model with the
// fighter object's set-up at the start position (x -1.0, or 1.0 for player 2; y 1.05; turned a
// quarter turn about y), animated (PID_PLYR_ANIM, bound to the object only) into the active
// style's stance, grounded and hidden.
void create_sidekick(s32 n, plyr_info_struct* info);
// Swaps the partners: the one behind takes the fighter object's place, pose and materials, the
// one in front steps out on the partner object (p_plyr_sidekick, PID_PLYR_SIDEKICK + n) and
// vanishes; his voice set is selected. With style change: sound 3521 and the next style. Nothing
// without a live fighter object and partner object.
void active_sidekick_swap(rvpdata_plyr* record, s32 with_style_change);
// The swap that lands the new front partner 2.0 units behind the opponent, on the floor (the
// outgoing partner hidden at once).
void active_sidekick_swap_from_behind(rvpdata_plyr* record);
// The swap that drops the new front partner from 4.0 above the floor, 3.0 units from the opponent
// on his own side.
void active_sidekick_swap_from_sky(rvpdata_plyr* record);
// The swap with style change; the fighter process then runs script function 124 of his script.
void active_sidekick_swap_change_style(rvpdata_plyr* record);
// The outgoing partner: to frame 12 and 17 of the taken-over animation, a footstep, turned round
// into the stance, then sidekick_cool_vanish.
f32 p_plyr_sidekick();
// The partner object leaves (the front partner's own animation, sound and effects script) and is
// hidden. Sleeps: the caller must be a process with a stack.
void sidekick_cool_vanish(rvpdata_plyr* record);

// Grabs, for the current fighter: flips 2 mirrored, 1 not, 0 as he is. Unless a grab is held the
// opponent is flipped too, loses the fighting line's hold and is pinned to the grabber's root
// bone by a bone matcher (approach 5.0 ticks, grabber's share 0.75), which the record holds.
void plyr_grab_other_flip_states(s32 my_flip, s32 his_flip);
// The grabber's fighting-line flags back; a held grab partner gets his back, the matcher goes and
// the opponent's root motion stays in his root bone.
void release_other_player();
// 1 after releasing a held opponent, else 0.
s32 check_release_other_player();

// ---- Creating and deleting the fighters -------------------------------------------------------

// The art slots of player n: the character's art, the shared art and effect banks, the
// animations; and the first of its four script slots (the character, then one per style).
constexpr sec_slot_handle PLAYER_CHAR_SLOT[2] = {0x3000a, 0x4000a};
constexpr sec_slot_handle PLAYER_SHARED_SLOT[2] = {0x3000b, 0x4000b};
constexpr sec_slot_handle PLAYER_ANIM_SLOT[2] = {0x3000c, 0x4000c};
constexpr s32 PLAYER_SCRIPT_SLOT[2] = {3, 7};
constexpr s32 REACTIONS_SCRIPT_SLOT = 14;
constexpr u8 PLYR_ALT_PALETTE = 0x40;  // of the player-info record's first flag byte
constexpr s32 PRIORITY_PLYR = 8;
constexpr s32 PID_PLYR_PRELOAD = 0x9032;     // + player: load_plyr_model_async
constexpr s32 PID_PLYR_REFLECTION = 0x5002;  // the reflection double's object id
// Ticks the fighter process waits for the opponent before it goes on without him.
constexpr s32 OPPONENT_WAIT_TICKS = 600;

extern cmo* reactions_cmo;  // the shared reactions script (slot 14)

// The character record of the record's character script, or null.
const character_record* plyr_char_record(const rvpdata_plyr* record);
// The character predicates: 1 when the fighter and his character record exist and the flag is
// set, else 0. am_i_female is 0 only for a character marked male, so a missing fighter or record
// counts as female.
s32 has_sidekick(rvpdata_plyr* record);
s32 is_big_boss(rvpdata_plyr* record);
s32 is_blind(rvpdata_plyr* record);
s32 am_i_female(rvpdata_plyr* record);
// The character's script function run before a partner swap, 0 for none.
s32 reaction_cleanup_function(rvpdata_plyr* record);
// A second "COSTUME" of the record's character for his partner, with the fighter object's set-up
// and bone table (no blood paths); null when it cannot be had.
rvobj* load_partner_model(rvpdata_plyr* record);
// Both fighters from the player-info records, then their sound banks, then both fighter processes
// into p_plyr_start.
void start_plyrs();
// Fighter n (0 or 1) for the info: its record, processes, scripts, art, model, animations and
// styles, effect banks; 1 when made. A fighter that cannot be made is deleted again and reported
// (0): no record, script or character record; a bone table that is bad or refused. Without its
// "COSTUME" model the fighter keeps record, processes and scripts but has no object (0).
s32 create_player(s32 n, plyr_info_struct* info);
// The record's animation processes, styles, style scripts and animations; only when its object
// lives.
void setup_plyr_anims(rvpdata_plyr* record);
// The body a fighter process is moved into once both fighters are made: the reflection double,
// the opponent's wait (at most OPPONENT_WAIT_TICKS), head tracking, then the control of a human,
// the computer or the puzzle by the player's control state.
f32 p_plyr_start();
// Undoes create_player for fighter 0 or 1 (any other value does nothing).
void delete_player(s32 n);
// Starts the preload of a character's art while a player chooses (pid PID_PLYR_PRELOAD + player):
// the costume word's sign bit chooses the alternate costume, bit 30 the alternate palette.
void load_plyr_model_async(s32 player, s32 character, s32 costume_word);
f32 p_load_plyr_model_async();
// Style 0 made active (the combat code's style change replaces it).
void select_first_style(rvpdata_plyr* record);
// What the scene reads of a fighter record: its shadow block, its player, its character, its
// severed limbs; and a player's fighter as the frame's render draws it (false without one).
shadow_block* plyr_shadow_block(rvpdata_plyr* record);
void plyr_limb_player(plyr_info_struct* info, limb_player* out);
void plyr_limb_fighter(rvpdata_plyr* record, limb_fighter* out);
bool plyr_render_player(s32 index, render_player* out);

// ---- What the fighter code asks of subsystems not built yet
// -------------------------------------- X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define FIGHTER_SERVICES(X)                                                                        \
  X(is_mark_as_unlocked, s32(s32 player, s32 type, s32 number), saves, DEFAULT(0),                 \
    "1 when the item is unlocked in player 0 or 1's profile; no profile: 0")                       \
  X(is_char_locked, s32(s32 character, s32 alt_costume), saves, DEFAULT(0),                        \
    "1 while that character and costume are not yet available; no profile: none is")               \
  X(resolve_alternate_palettes, void(plyr_info_struct* player), frontend, SKIP,                    \
    "the alternate palettes of the player and the other one, by characters and control states")    \
  X(damage_p1, void(f32 amount), combat, SKIP, "damages player 1's fighter by the amount")         \
  X(damage_p2, void(f32 amount), combat, SKIP, "damages player 2's fighter by the amount")         \
  X(drone_ai_watcher, void(rvpdata_plyr* record), ai, SKIP,                                        \
    "the computer opponent's watcher, every tick of a fighter it drives")                          \
  X(set_constrain_last_pos, void(s32 player, const RVVECTOR* position), fight_collision, SKIP,     \
    "the fighting line's last position of player 0 or 1")                                          \
  X(bgnd_clear_danger_zone_callback, void(rvpdata_plyr* record), arenas, SKIP,                     \
    "forgets the arena's danger-zone callback of the fighter")                                     \
  X(plyr_weapon_show, void(rvpdata_plyr* record, void* weapon_record), weapons, SKIP,              \
    "shows the weapons of the weapon record and the auxiliary weapons")                            \
  X(plyr_weapon_hide, void(rvpdata_plyr* record, s32 style), weapons, SKIP,                        \
    "hides the weapons of the record's style 0 to 2 and the auxiliary weapons")                    \
  X(load_weapon, rvobj*(const void* desc, rvobj* fighter), weapons, DEFAULT(nullptr),              \
    "loads a script's weapon description's weapon for the fighter object's player; null when "     \
    "missing or when the description does not lie in a loaded script")                            \
  X(plyr_aux_weapon_grab, void(rvpdata_plyr* record, rvobj* weapon), weapons, SKIP,                \
    "puts the auxiliary weapon in the fighter's hand")                                             \
  X(active_style_stance, anim_script*(rvpdata_plyr* record), combat, DEFAULT(nullptr),             \
    "the stance (first animation) of the record's active style, or null")                          \
  X(jump_to_pending_script_function, void(), combat, SKIP,                                         \
    "moves the running fighter process into r_call_script_function (its pending function)")       \
  X(reaction_cleanup_function, s32(rvpdata_plyr* record), fight_fighter, DEFAULT(0),               \
    "the character record's reaction clean-up function, 0 for none")                               \
  X(has_sidekick, s32(rvpdata_plyr* record), fight_fighter, DEFAULT(0),                   \
    "1 when the character record has the partner flag")                                            \
  X(load_partner_model, rvobj*(rvpdata_plyr* record), fight_fighter, DEFAULT(nullptr),             \
    "a second \"COSTUME\" of the fighter with his object set-up (no blood paths), or null")        \
  X(generate_ai_table_player, void(rvpdata_plyr* record), ai, SKIP,                                \
    "the computer opponent counts the character script's move tables")                             \
  X(generate_ai_table_moveset, void(moveset* style), combat, SKIP,                                 \
    "the row counts of the computer opponent's move categories in a style table")                  \
  X(load_style_weapons, void(rvpdata_plyr* record, moveset* style), combat, SKIP,                  \
    "a weapon style's weapons and reflections on the fighter")                                     \
  X(load_style_signs, void(rvpdata_plyr* record), combat, SKIP, "the fighter's style signs")       \
  X(remove_style_signs, void(s32 player), combat, SKIP, "removes player 0 or 1's style signs")     \
  X(advance_active_moveset, void(rvpdata_plyr* record), combat, DEFAULT(select_first_style),       \
    "the fighter's next style; without the combat code, style 0")                                  \
  X(init_player_collision, void(plyr_info_struct* info), fight, SKIP,                              \
    "the fighter's collision nodes")                                                               \
  X(end_player_collision, void(plyr_info_struct* info), fight, SKIP,                               \
    "ends the fighter's collision")                                                                \
  X(start_constrain_proc, void(), fight, SKIP, "starts the fighting line's process")               \
  X(load_blood_paths,                                                                              \
    void(rvpdata_plyr* record, rvobj* obj, const void* paths, u32 size, const char* item),         \
    finishers, SKIP, "the fighter's footprints and blood paths from his art (paths may be null)")  \
  X(player_initialize_chores, void(), combat, SKIP, "the move verbs' start of a fighter")          \
  X(p_joy_start, rvproc_entry, combat, STOP, "a human fighter's stance loop")                      \
  X(drone_start, rvproc_entry, ai, STOP, "the computer opponent's stance loop")                    \
  X(p_plyr_pz_fighter_start, rvproc_entry, puzzle, STOP, "a puzzle-mode fighter's loop")
// clang-format on
SERVICE_TABLE(fighter_services, FIGHTER_SERVICES);

// Fills the entries of the scene's and the kernel's tables that the fighter records answer.
void fighter_install();
