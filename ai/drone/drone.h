// drone.h -- the computer opponent ("drone"): its record, one per player, found again from the
// current fighter; the record's start values; the fighter process's entries of a computer fighter
// (start, the return after every action, the stance loop); the switch that suspends its thinking;
// the hand-back of a fighter to a human; the override that missions set; and its skill level with
// the difficulty calculators that blocking, hits and bosses read. The watcher that perceives and
// decides each tick is the fighter records' drone_ai_watcher entry.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/services.h"

// ---- The record ---------------------------------------------------------------------------------

// AI states: what the opponent is doing, the index of the state handlers. A value of
// DRONE_STATE_COUNT or more makes the watcher initialise the record again.
enum drone_ai_state : s32 {
  DRONE_PASSIVE,
  DRONE_ATTACK,
  DRONE_DEFEND,
  DRONE_EVADE,
  DRONE_MASS_ATTACK,
  DRONE_BERSERK,
  DRONE_DODGE_ATTACK,
  DRONE_KNOCKDOWN,
  DRONE_DUCKER,
  DRONE_STATE_COUNT
};

// Squared horizontal distance beyond which the fighters are out of close range (2.4384 squared).
constexpr f32 DRONE_CLOSE_RANGE_SQ = 5.945794582366943f;

// The words of an AI move row: its kind in the top 12 bits, its argument in the low 20.
constexpr u32 CMD_KIND_MASK = 0xFFF00000u, CMD_ARG_MASK = 0x000FFFFFu;
constexpr u32 CMD_BUTTON = 0x00000000u, CMD_MAX_HIS_COMBO = 0x00100000u,
              CMD_CHANGE_STYLE = 0x01000000u, CMD_WAIT = 0x02000000u, CMD_SPECIAL = 0x04000000u,
              CMD_WALK_FORWARD = 0x08000000u, CMD_WALK_BACKWARD = 0x10000000u,
              CMD_CHARACTER = 0x20000000u, CMD_NEEDS_MOVE = 0x40000000u,
              CMD_HIS_STATE = 0x80000000u;
constexpr s32 CMD_ROW_WORDS = 16;  // a row's words; a -1 word ends it sooner
constexpr u32 CMD_END = 0xFFFFFFFFu;

struct DroneAI;
// A move the opponent chose: its kind (0 to 4, STYLE_KIND_*) and value; the entries of a style's
// button table are such moves.
using drone_move_entry = style_button_entry;
constexpr s32 CMD_BUTTON_WORDS = 25;  // 5 button slots of 5 stick states
// What the watcher calls each tick while a victim handler is set: 1 when it took the tick.
typedef s32 drone_victim_handler(DroneAI* ai);

// The computer opponent's whole state. "exec" ticks are values of exec_tick_ctr (every frame),
// "game" ticks of game_tick_ctr (unpaused frames); both unsigned. Distances are squared and
// horizontal. The perception refreshes the fields so marked every watcher tick.
struct DroneAI {
  s32 ai_state;               // drone_ai_state
  s32 round_number;           // perception: the game record's round number
  s32 rounds_won;             // perception: rounds this side won in the match
  f32 life_lead;              // perception: own life minus his, each 0 to 1
  s32 round_seconds_left;     // perception
  rvpdata_plyr* fighter;      // the fighter this record drives
  s32 ladder_level;           // 0 to 8: drone_ai_start_level, or the board game's in its fights
  s32 option_difficulty;      // 0 to 4: the fight difficulty option
  u32 skill_refresh_tick;     // exec: the last refresh of `skill`
  u32 next_decision_tick;     // exec: no new AI state before it
  u32 next_style_check_tick;  // exec: no style change tried before it
  f32 his_life;
  f32 my_life;                    // 0 makes the watcher idle
  f32 distance_sq;                // between the two fighters
  s32 beyond_close_range;         // 1 while distance_sq is over DRONE_CLOSE_RANGE_SQ
  s32 air_follow_up_done;         // 1 at start; cleared when a jump attack begins
  s32 skill;                      // 0 to 8: the index of the skill tables
  s32 may_react;                  // 1 while the fighter stands in the stance loop
  s32 evading;                    // a block reaction, counter, evasion or jump away runs
  s32 counter_request;            // attack at once at the next return to the stance loop
  s32 his_block_ticks;            // perception: how long he has been blocking
  s32 reaction_armed;             // a special-move reaction is armed
  s32 block_started_in_reaction;  // 1 at start; spent on one super-defence roll
  s32 reaction_kind;
  s32 reaction_countdown;
  s32 reaction_secondary_state;
  const drone_move_entry* chosen_move;  // the next scripted attack's move
  s32 chosen_move_source;               // 1 a character special-move row, 2 the style
  s32 busy;  // 1 while the fighter process runs an action the opponent started
  drone_victim_handler* victim_handler;
  s32 attack_category;  // the move category the attack draws from
  s32 block_extended;   // the last block was held past its minimum
  s32 no_move_found;
  s32 special_request;        // the next attack decision asks for a special move
  s32 arena_collision_state;  // arena-edge contact, one bit a watcher tick, newest in bit 0
  s32 arena_collision_data;   // its set bits
  s32 arena_evade_state;      // 1 once they went above 24
  f32 obstacle_x, obstacle_y, obstacle_z;
  s32 danger_flag;
  s32 avoid_danger_request, avoid_danger_acknowledged;
  u32 danger_zone;
  s32 taunt_request;
  s32 blocks_in_a_row;  // blocks chosen since the fighter was last hit
  s32 dizzy_state;
  s32 combo_in_progress;
  s32 super_combo_in_progress;
  s32 avoid_position_request;
  f32 avoid_position_x, avoid_position_y, avoid_position_z;
  s32 avoid_position_reached;
  s32 phase_timer;      // watcher ticks left in the boss's phase
  s32 passive_phase;    // 1 while a boss is in his passive phase
  s32 losses_in_a_row;  // perception: the human's continues after losses
  s32 combo_request;
  s32 his_chained_presses;       // perception
  s32 strong_opponent;           // he chains presses or style switches well
  s32 style_switching_opponent;  // he switched style inside a combo more than 3 times
  s32 first_lock_pending;        // 1 at start: the first perception locks the attacks
  s32 pushes_left;               // 4 at start
  s32 danger_countdown;
  s32 boss_stage;
  u32 boss_window_end_tick;  // game: the end of the boss's damage window; BOSS_WINDOW_NO_END
  u32 his_duck_start_tick;   // game: 0 while he does not duck
  u32 duck_until_tick;       // game: when the fighter's own duck began
  s32 boss_voice_state;
  const s32* cmd_row;  // the move row whose command words play; null: no stream
  s32 cmd_index;       // 0 to 15
  s32 cmd_character;   // the character the row is restricted to; -1 none
  f32 cmd_wait;        // ticks before the next command word
  f32 walk_ticks;
  s32 cmd_needs_move;              // special move that must be enabled; 0 none
  s32 cmd_his_state;               // his state condition; 0 none
  s32 cmd_max_his_combo;           // his combo count limit; 0 none
  drone_move_entry special_entry;  // {2, script function} built for a special move
  f32 avoid_area_ticks;
  f32 avoid_area_x, avoid_area_y, avoid_area_z;
  u32 next_block_tick;  // game: no block chosen before it, unless the difficulty option is 4
  s32 throw_attempt_state;
};

extern DroneAI g_DroneAI1;  // player number 0's
extern DroneAI g_DroneAI2;  // player number 1's, and an object's of neither player
// The fights in which a computer fighter started (drone_start raises it).
extern s32 g_game_number;

// The record of the fighter whose object it is: player number 0's is g_DroneAI1, any other
// (player 2, an object of neither player, none) g_DroneAI2.
DroneAI* drone_ai_of(rvobj* obj);
// The current fighter's record (by plyr_obj).
DroneAI* my_drone_ai();

// 1 when the fighter may act now: both his lock ticks (inputs, attacks) not later than
// game_tick_ctr, his hold flag clear and no move in progress (state bit 0x200).
s32 drone_ai_fighter_ready(const rvpdata_plyr* fighter);
// 1 while the round's fight runs and the round is not over.
s32 drone_round_live();
// Abandons the scripted command stream: no row, index 0, no character (-1), no wait, no
// conditions, no combo in progress. The walk's ticks stay.
void drone_ai_reset_ai_cmd(DroneAI* ai);
// The current fighter's stream moves on to its next word, and ends after the 16th word or at a -1
// word.
void advance_cur_cmd_idx();
// The current word of the record's stream; -1 (the end) when none runs.
u32 drone_ai_cmd_word(const DroneAI* ai);

// The level the match's place asks for, 0 to 8: the ladder rung (at most 7); 8 in the attract
// demo; the mission drone's level in adventure fights; 4 in board-game capture fights.
s32 drone_ai_start_level();
// The record's start values: passive with skill 0 and a first decision 120 to 179 ticks away for a
// start level below 3; else attack or evade at even odds with skill 4, deciding at once; skill 7
// in the attract demo. The fields the perception refreshes each tick keep their values, as do the
// obstacle point, the danger zone, the avoid position, the passive phase, both opponent marks,
// the duck tick and the special entry; every other field is cleared, but for its start value.
void drone_ai_initialize(DroneAI* ai);
// Both players' records initialised again (after every round), each found by its player's
// fighter object.
void drone_ai_reset_all();

// ---- The fighter process of a computer fighter --------------------------------------------------

// The entry of a computer fighter: from the second round on he is reset to neutral and turned to
// his opponent; g_game_number raised, both opponent marks cleared, the record initialised and
// driving the fighter (the drone flag set); the entry waits a tick at a time for the round's fight,
// then goes on in drone_entry.
f32 drone_start();
// The return after every action: reset to neutral facing the opponent, the round's end checked,
// the requests of one return cleared; a ducker that was crouching crouches again; then, the
// fighter ready, the round fighting and the controllers on, the stance loop (else a tick's wait
// and again).
f32 drone_entry();
// The stance loop: at the round's end back to drone_entry; not ready, a tick; else the fighter
// stands in his stance for the skill's wait (1 to 8 ticks). It starts nothing itself: the watcher
// moves the process into every action.
f32 drone_loop();

// ---- Thinking and control
// -------------------------------------------------------------------------

// Suspend and resume the watcher of every computer player (control state 0): the auxiliary
// process goes to drone_ai_stupid_watcher, or to drone_ai_watcher_body. Humans are not touched.
void drone_ai_dont_think();
void drone_ai_ok_to_think();
f32 drone_ai_stupid_watcher();  // does nothing, a tick at a time
f32 drone_ai_watcher_body();    // the fighter records' drone_ai_watcher, a tick at a time
// The control swap of a computer fighter whose swap request a mission set: the request and the
// drone flag cleared, the record busy, the fighter process into j_exit (which hands him to the
// human stance loop) and the auxiliary process back to p_plyr_aux2. 1 when it was done, else 0
// (no request). The watcher asks it first each tick.
s32 drone_ai_check_control_swap(DroneAI* ai);

// The fighter process of the player whose object it is: player number 0's is player 1's, any
// other player 2's.
rvproc* get_player_proc(rvobj* obj);

// Mission overrides: a scale of both blocking likelihoods (0 stops blocking) and the behaviours
// switched off.
constexpr s32 DRONE_OVERRIDE_NO_STYLE_CHANGE = 0x02;
constexpr s32 DRONE_OVERRIDE_NO_SPECIAL_ATTACKS = 0x04;
constexpr s32 DRONE_OVERRIDE_NO_SPECIAL_DEFENCE = 0x08;
constexpr s32 DRONE_OVERRIDE_NO_ATTACKS = 0x10;
constexpr s32 DRONE_OVERRIDE_NO_COUNTERS = 0x20;
constexpr s32 DRONE_OVERRIDE_NO_THROWS = 0x40;
struct DroneOverrideInfo {
  f32 block_scale;
  s32 override_bits;
};
extern DroneOverrideInfo g_DroneOverrideInfo;  // {1.0, 0} when no override is set
extern s32 g_droneOverrideActiviated;          // the `on` last given
// Resets the override to {1.0, 0}, keeps `on`, and with `on` 1 copies `info` (read only then:
// it may be null otherwise; a null `info` with `on` 1 leaves the reset override).
void setDroneOverrideSwitch(s32 on, const DroneOverrideInfo* info);

// Small services of the opponent.
void drone_ai_finished_request();  // the current fighter's record no longer busy
void drone_ai_hit();               // the current fighter's blocks in a row cleared
f32 drone_super_combo_refresh();   // no super combo in progress; 0
// The current fighter's special move (a cloud, a decoy) asks his computer opponent to keep away
// from `position` for `ticks`; nothing without a current fighter, against a human, or for 0
// ticks. The clear ends it for player number n's record.
void drone_ai_set_avoidance_area(const RVVECTOR* position, f32 ticks);
void drone_ai_clear_avoidance_area_duration(s32 player_number);
// A boss's footstep: sound 432, 433 or 434 at equal odds and a short camera shake.
void random_wz_foot();
// The script command that would force the opponent's style: the opponent chooses its styles
// itself, so it does nothing.
void force_ai_style();

// ---- Skill level and difficulty -----------------------------------------------------------------

constexpr s32 SKILL_LEVELS = 9;
// The skill tables, rows of one table indexed by skill 0 to 8 (ST_BLOCK_COUNTER_ADJUSTOR by AI
// state). % a percentage rolled with randu0(100), per mille with randu0(1000), ticks game ticks.
enum skill_table : s32 {
  ST_LIKELIHOOD_FOR_COMBO_BREAKER,            // % combo breaker
  ST_LIKELIHOOD_FOR_COMBO_BREAKOUT,           // % base of abandoning a combo
  ST_MIN_BLOCK_HELD_TIME,                     // ticks he must block before a throw
  ST_LIKELIHOOD_TO_THROW,                     // % throw
  ST_MIN_EXTREME_BLOCK_HELD_TIME,             // ticks of blocking before an extreme throw
  ST_LIKELIHOOD_TO_AGGRESSIVE_THROW,          // % aggressive throw
  ST_MIN_DECISION_BASE_WAIT_TIME,             // ticks in stance per pass
  ST_RANDOM_DECISION_BASE_WAIT_TIME,          // random extra ticks in stance
  ST_LIKELIHOOD_OF_BLOCK_COUNTER,             // % counter-attack after a block
  ST_MIN_TIME_IN_BLOCK,                       // ticks, base of the minimum block time
  ST_BLOCK_FAKE_OUT_PERCENTAGE,               // % base of a block fake-out
  ST_LIKELIHOOD_OF_ROLLING,                   // % roll on getting up
  ST_LIKELIHOOD_FOR_SUPER_DEFENSE,            // %
  ST_LIKELIHOOD_FOR_SUPER_MOVE_BLOCKING,      // % block a special move
  ST_LIKELIHOOD_OF_REACT_ATTACK,              // % attack a reacting opponent
  ST_MAXIMUM_NUM_BLOCKS_IN_A_ROW,             // blocks in a row before a miss
  ST_BIG_BOSS_BLOCK_ADJUSTER,                 // % added for a boss
  ST_LIKELIHOOD_OF_BLOCKING,                  // % base of blocking
  ST_LIKELIHOOD_OF_BLOCKING_IN_REACTION,      // % base of blocking while reacting
  ST_LIKELIHOOD_OF_DUCK_COUNTER,              // % answer a ducking opponent
  ST_LIKELIHOOD_OF_MIN_OPP_DUCKING_IN_TICKS,  // ducking ticks below which that is 0 %
  ST_LIKELIHOOD_OF_MAX_OPP_DUCKING_IN_TICKS,  // ducking ticks above which it is 100 %
  ST_LIKELIHOOD_OF_ATTACKING,                 // per mille attack
  ST_LIKELIHOOD_OF_COMBO_ATTACKING,           // % combo attack
  ST_LIKELIHOOD_OF_POP_UP_ATTACKING,          // % pop-up attack
  ST_LIKELIHOOD_OF_SPECIAL_ATTACKING,         // % special attack
  ST_LIKELIHOOD_OF_EVADE_ATTACKING,           // per mille evasive attack
  ST_LIKELIHOOD_OF_NOT_FACING_ATTACKING,      // % attack a turned opponent
  ST_MIN_BLOCK_HI_HELD_TIME,                  // ticks he must block before a push
  ST_BLOCK_COUNTER_ADJUSTOR,                  // % added to the block counter, by AI state
  ST_BASE_SPECIAL_MOVE_WAIT,                  // ticks before a special move
  ST_RAND_SPECIAL_MOVE_WAIT,                  // random extra ticks before it
  ST_LIKELIHOOD_OF_IN_AIR_ATTACK,             // % attack an airborne opponent
  ST_LIKELIHOOD_OF_PASSIVE_SWITCH,            // % a boss turns passive when ahead
  SKILL_TABLE_COUNT
};
extern const s32 g_skill_tables[SKILL_TABLE_COUNT][SKILL_LEVELS];
// A table's entry; an index outside 0 to 8 reads the nearest end.
s32 skill_value(skill_table table, s32 index);

// The skill level 0 to 8 from the match's place, the difficulty option, the round, the life lead,
// the opponent's strength and match-win streak, and the human's continues after losses. In the
// attract demo it also stores 8 into the record's skill and ladder level.
s32 handicap_get_current_difficulty(DroneAI* ai);
// The perception's refresh: once more than 60 exec ticks have passed since the last, the skill
// worked out again; 8 in the attract demo; in board-game capture fights the board game's level for
// the side, with the board-game difficulty option and the ladder level it implies.
void drone_ai_refresh_skill(DroneAI* ai);

// Percentages of blocking, and of blocking while reacting to an attack, scaled by the override's
// block scale; never below 0.
u32 handicap_calc_likelihood_of_blocking(DroneAI* ai);
u32 handicap_calc_likelihood_of_blocking_in_reaction(DroneAI* ai);
// Ticks a computer fighter keeps a block up at least; of the record, and of the current fighter's.
s32 handicap_calc_min_time_in_block(DroneAI* ai);
s32 drone_ai_get_min_time_in_block();
// 1 when the current (computer) fighter should let his block go early.
s32 drone_ai_check_block_fakeout();
// The percentage of breaking a combo, and its roll for the current fighter (1: break it). The
// first round never spends the last breaker.
s32 handicap_likelihood_for_combo_breaker(DroneAI* ai);
s32 drone_ai_check_combo_breaker();

// The boss's damage window that has no end, from his sixth stage on.
constexpr u32 BOSS_WINDOW_NO_END = 0xFFFFFFFFu;
// A boss's script command: the next stage, with a damage window of 240 game ticks (none that
// ends past stage 5), and the other player struck into script function 111 of his script.
// Records of neither player are ignored.
void drone_ai_increase_big_boss_stage(rvpdata_plyr* fighter);
// What the damage done to the fighter is multiplied by: 1 for a human or a record of neither
// player; for a computer boss by the difficulty option, larger inside the damage window.
f32 drone_ai_get_big_boss_damage_scale(rvpdata_plyr* fighter);
// The boss's phase clock, once a mass-attack tick: 1 when a phase just ended and the next was
// chosen, else 0 (a passive phase may still begin).
s32 drone_ai_should_passive_state_switch(DroneAI* ai);

// ---- The AI state -------------------------------------------------------------------------------

// A character's weights of the AI states 0 to 8 (percentages), below skill 6 and from 6 on.
struct drone_character_weights {
  s32 character;  // -1: every character without a row of his own
  s32 weights[2][DRONE_STATE_COUNT];
};
constexpr s32 DRONE_CHARACTER_WEIGHT_ROWS = 40;
extern const drone_character_weights g_likelihoodOfPCHRChangingState[DRONE_CHARACTER_WEIGHT_ROWS];
// The weights the next state is drawn with: the beginner's at ladder level 0, the weakest at skill
// 0, the easy ones below skill 3, the strongest above skill 4 at difficulty option 4, else the
// fighter's character's by skill.
const s32* drone_ai_state_weights(const DroneAI* ai);
// The next AI state. Once its decision tick has come (at once late in a round the computer is not
// winning, from skill 3 on), a state is drawn by its weight and the next decision put 60 to 449
// exec ticks ahead; late in such a round the draw becomes an attack unless it is one already (or
// berserk, knockdown or dodge attack), and in the attract demo passive and defend become attack.
// Before the decision tick, or when the weights reach no state, the state stays.
s32 drone_ai_fetch_next_AIState(DroneAI* ai);
void drone_ai_check_next_AIState(DroneAI* ai);  // ai_state = the above
// The rules that override the state before its handler runs, in order: a state outside 0 to 8
// initialises the record; difficulty option 2 or more at ladder level 4 (but in capture fights)
// makes a ducker; the attract demo turns passive and ducker into attack; a boss masses attacks.
void drone_ai_override_state(DroneAI* ai);

// ---- The state handlers -------------------------------------------------------------------------

// The handler of each AI state, in drone_ai_state order. Each finds its record from the current
// fighter, tries its state's actions in turn and stops at the first that starts something; the
// result (0, or 1 on one mass-attack path) means nothing. They run in the fighter's auxiliary
// process; what they start runs in his fighter process.
typedef f32 drone_ai_state_handler();
f32 drone_ai_passive();
f32 drone_ai_attack();
f32 drone_ai_defend();
f32 drone_ai_evade();
f32 drone_ai_mass_attack();
f32 drone_ai_berserk();
f32 drone_ai_dodge_attack();
f32 drone_ai_knockdown();
f32 drone_ai_ducker();
extern drone_ai_state_handler* const g_DroneAIJumpTable[DRONE_STATE_COUNT];

// Starts an action: the fighter process of my player number moved into `action` and the record
// busy until the fighter is back in drone_entry; 1.
s32 drone_ai_start_action(DroneAI* ai, rvproc_entry* action);
// The world at a mode switch: both records cleared, with no pointer left into the fight that ends
// (fighter, chosen move, victim handler, command row).
void cleanup_drone_ai();

// ---- Move categories and move choice ----------------------------------------------------------

// The move categories the opponent chooses from (others are data only).
enum ai_move_category : s32 {
  AI_CAT_CLOSE = 0,
  AI_CAT_MID_RANGE = 1,
  AI_CAT_LONG_RANGE = 2,
  AI_CAT_LOW = 3,
  AI_CAT_REVERSAL = 5,
  AI_CAT_ESCAPE = 6,
  AI_CAT_TAUNT = 7,
  AI_CAT_CHARGE_UP = 8,
  AI_CAT_DOWNED = 9,
  AI_CAT_POP_UP = 10,
  AI_CAT_THROW = 11,
  AI_CAT_AIRBORNE = 12,
};
// Button words 2, 12 and 17: buttons of slots 0, 2 and 3 with the stick down, the low attacks.
bool is_low_attack_entry(const moveset* style, const drone_move_entry* entry);
// The move a button word presses: for the four attack buttons (words 0 to 19) the entry of the
// style table; for the fifth slot (20 to 24), the throw button, which has no entries in a style
// table and throws whatever the stick, the throw move (x_attack_5, the character's own throw);
// null for any other word or without a table.
const drone_move_entry* drone_button_move(const style_table_row* table, u32 word);

// The row counts of the character record's categories (the fighter set-up calls it).
void generate_ai_table_player(rvpdata_plyr* fighter);
// A row index of a style category, in a window of its rows that the ladder level, difficulty
// option and skill of the current fighter's record choose (rows run from plain to strong); mode 1
// leans to stronger rows, 2 opens the window's bottom, 3 takes the last two rows.
s32 get_random_fightstyle_index(s32 category, const style_ai_category* cat, s32 mode);
// A move of the style's category for the current fighter, the rest of its row queued in his
// record's command stream; null (the stream reset) when three rows drawn were another
// character's, or the row holds no move this picker can use.
const drone_move_entry* get_random_fightstyle_attack(moveset* style, s32 category, s32 mode);
// The special move the current fighter's command stream stands on, past its conditions: the
// record's special_entry {2, function}; null (the stream reset) when a condition refuses it or the
// function is none of his script's.
const drone_move_entry* get_special_move();
// The rows of the current fighter's character category (0 without a character record).
s32 drone_ai_character_row_count(s32 category);
// A random row of the current fighter's character category set up as his command stream (from
// word 0, for his character) and turned into a special move by get_special_move; null when the
// category is empty or the row refuses.
const drone_move_entry* drone_ai_character_row(s32 category);
// A move of the category: one of the character's special moves taken with the chance 100 -
// `percent`, else a move of the active style, else that special move; *from_character says which
// (1 a special move, 0 a style move).
const drone_move_entry* drone_ai_choose_move_from_category(s32 category, s32 percent,
                                                           s32* from_character);
// The horizontal distance from the object along the horizontal unit vector `dir` to the nearest
// background obstacle, 100 when none lies within 100 (the obstacle segments pass spheres by).
f32 drone_ai_clearance_along(const rvobj* obj, const RVVECTOR& dir);
// The same behind the fighter (against his facing); -1 for a fighter without an object.
f32 drone_ai_clearance_behind(const rvpdata_plyr* fighter);

// The restriction predicates: code about to use category k asks entry k first and gives up on 0.
typedef s32 drone_restriction_fn();
s32 always_true();
s32 always_false();
s32 drone_ai_check_reversal_restrictions();    // not against an airborne or rising opponent
s32 drone_ai_check_escape_restrictions();      // room behind the fighter
s32 drone_ai_check_taunt_restrictions();       // always
s32 drone_ai_check_charge_up_restrictions();   // the charge-up's cool-down passed
s32 drone_ai_check_throw_restrictions();       // he can be thrown
constexpr s32 RESTRICTION_TABLE_ENTRIES = 14;  // categories 0 to 12 and a null
extern drone_restriction_fn* const fight_style_restriction_table[RESTRICTION_TABLE_ENTRIES];

// ---- What the opponent asks of the modules above it -------------------------------------------

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define AI_SERVICES(X)                                                                             \
  X(get_ladder_position, s32(), frontend, DEFAULT(0), "the one-player ladder's rung, 0 first")     \
  X(trial_get_drone_difficulty, s32(), adventure, DEFAULT(4),                                      \
    "the mission drone's level 0 to 8 in an adventure fight")                                      \
  X(rv_chess_get_current_difficulty_for_ai, s32(s32 player), boardgame, DEFAULT(4),                \
    "the level 0 to 8 the board game chose for player 0 or 1's side in a capture fight")           \
  X(boss_stage_strike, void(rvpdata_plyr* target), ai, SKIP,                                       \
    "a boss's stage strikes the fighter: his two block flags, his reaction clean-up and his "      \
    "process into script function 111 (the hit reactions' boss_stage_strike)")                     \
  X(drone_ai_check_attack, s32(DroneAI* ai, s32 force, s32 in_process), ai, DEFAULT(0),            \
    "the attack decision: 1 when an attack was started (or run, in the fighter process)")          \
  X(drone_ai_check_change_style, s32(DroneAI* ai), ai, DEFAULT(0),                                 \
    "1 when a change of fighting style was started")                                               \
  X(drone_ai_check_push, s32(DroneAI* ai), ai, DEFAULT(0), "1 when a push was started")            \
  X(drone_ai_perform_script_attack, rvproc_entry, ai, DEFAULT(drone_entry),                        \
    "the fighter process's run of the chosen move")                                                \
  X(drone_ai_perform_combo_attack, rvproc_entry, ai, DEFAULT(drone_entry),                         \
    "the fighter process's combo attack")                                                          \
  X(drone_ai_perform_range_attack, rvproc_entry, ai, DEFAULT(drone_entry),                         \
    "the fighter process's special move at range")                                                 \
  X(drone_ai_perform_knockdown, rvproc_entry, ai, DEFAULT(drone_entry),                            \
    "the fighter process's follow-up on a downed opponent")                                        \
  X(drone_ai_perform_taunt, rvproc_entry, ai, DEFAULT(drone_entry),                                \
    "the fighter process's taunt")                                                                 \
  X(drone_ai_check_for_throw, s32(DroneAI* ai), ai, DEFAULT(0), "1 when a throw was started")      \
  X(drone_ai_check_for_extreme_throw, s32(DroneAI* ai), ai, DEFAULT(0),                            \
    "1 when a throw against a long guard was started")                                             \
  X(drone_ai_check_for_aggressive_throw, s32(DroneAI* ai), ai, DEFAULT(0),                         \
    "1 when an aggressive throw was started")                                                      \
  X(drone_ai_check_for_evade_attack, s32(DroneAI* ai), ai, DEFAULT(0),                             \
    "1 when the evade state's attack was started")                                                 \
  X(drone_ai_check_for_passive_movement, s32(DroneAI* ai), ai, DEFAULT(0),                         \
    "the passive state's movement: 1 when one was started")                                        \
  X(drone_ai_check_for_aggressive_movement, s32(DroneAI* ai), ai, DEFAULT(0),                      \
    "the attack state's movement")                                                                 \
  X(drone_ai_check_for_defend_movement, s32(DroneAI* ai), ai, DEFAULT(0),                          \
    "the defend state's movement")                                                                 \
  X(drone_ai_check_for_evade_movement, s32(DroneAI* ai), ai, DEFAULT(0),                           \
    "the evade state's movement")                                                                  \
  X(drone_ai_check_for_big_boss_passive_movement, s32(DroneAI* ai), ai, DEFAULT(0),                \
    "a boss's movement in his passive phase")                                                      \
  X(drone_ai_check_for_big_boss_aggressive_movement, s32(DroneAI* ai), ai, DEFAULT(0),             \
    "a boss's movement in his aggressive phase")                                                   \
  X(drone_ai_check_for_berserker_movement, s32(DroneAI* ai), ai, DEFAULT(0),                       \
    "the berserk state's movement")                                                                \
  X(drone_ai_check_for_knockdown_movement, s32(DroneAI* ai), ai, DEFAULT(0),                       \
    "the knockdown state's movement")                                                              \
  X(drone_ai_check_for_dodge_movement, s32(DroneAI* ai), ai, DEFAULT(0),                           \
    "the dodge-attack state's movement")                                                           \
  X(drone_ai_check_for_ducker_movement, s32(DroneAI* ai), ai, DEFAULT(0),                          \
    "the ducker state's movement")
// clang-format on
SERVICE_TABLE(ai_services, AI_SERVICES);

// Fills the entries the opponent answers in the fighters', the stance's and the main loop's tables.
void ai_install();
