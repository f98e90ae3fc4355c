// fighters.h -- the puzzle mode's two small fighters: the engine record g_pz_fighters_engine that
// holds their shared state, the events of the boards turned into move requests (a two-entry
// buffer ranked by priority, and immediate requests that pre-empt it), the positions the fighters
// keep along the line through them, the puzzle attack verb, and the director process that carries
// the requests out each tick. docs/puzzle-fighters.md gives the decisions.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "puzzle/puzzle.h"

// ---- Move requests ------------------------------------------------------------------------------

// Request kinds of a move record: what the director carries out.
enum : u32 {
  PZ_REQ_SPECIAL = 1,
  PZ_REQ_END_OF_ROUND = 2,
  PZ_REQ_MOVE = 3,
  PZ_REQ_RELIEF = 6,
  PZ_REQ_OHNO = 7,
  PZ_REQ_PEAK = 10,
  PZ_REQ_OHYEAH = 11,
  PZ_REQ_WINNING_BIG = 19,
};
// Fight-request codes.
enum : s32 {
  PZ_CODE_BREAK = 0,
  PZ_CODE_CHAIN = 1,
  PZ_CODE_STIR = 2,
  PZ_CODE_RELIEF = 5,
  PZ_CODE_OHNO = 6,
  PZ_CODE_PEAK = 7,
  PZ_CODE_OHYEAH = 8,
  PZ_CODE_WINNING_BIG = 9,
};
// Immediate-request codes.
enum : u32 {
  PZ_IMM_SPECIAL = 1,
  PZ_IMM_WINDUP = 4,
  PZ_IMM_SUPER_DONE = 5,
  PZ_IMM_BREAKER_1 = 8,
  PZ_IMM_BREAKER_2 = 9,
  PZ_IMM_SUPER_AVAILABLE = 18,
};
// Landing flags of a move.
constexpr u32 PZ_LANDS = 0x01;
constexpr u32 PZ_KEEP_DISTANCE = 0x04;
// The first continuation byte.
constexpr u8 PZ_CONT_IMMEDIATE_SPECIAL = 0x80;
constexpr u8 PZ_CONT_WINDUP_SEEN = 0x40;
constexpr u8 PZ_CONT_END_SEEN = 0x20;
constexpr u8 PZ_CONT_SUPER_BREAKER = 0x10;
constexpr u8 PZ_CONT_ALLOWED = 0x08;
constexpr u8 PZ_CONT_REQUESTED = 0x04;
constexpr u8 PZ_CONT_EASY = 0x02;
// The second continuation byte.
constexpr u8 PZ_CONT_OPEN = 0x80;

// A requested move, in the buffer and as the current move.
struct pz_move_record {
  u32 request_kind;    // PZ_REQ_*
  u32 priority;        // 1 (lowest) to 16
  u32 move_kind;       // classified kind 0..13 of an ordinary move; the request code otherwise
  u32 player;          // the acting player
  u32 distance_class;  // 1, 2 or 4, set by the handlers
  u32 landing;         // PZ_LANDS, PZ_KEEP_DISTANCE
  u32 interruptible;   // 1: a higher request may cut it short
  u8 cont[2];          // PZ_CONT_* (first byte), PZ_CONT_OPEN (second)
  u8 cont_unused[2];
  u32 cont_kind;
  u32 cont_priority;
};
static_assert(sizeof(pz_move_record) == 40);

// ---- The engine record
// ----------------------------------------------------------------------------

// Activity codes: what each fighter is busy with.
enum : s32 {
  PZ_ACT_FREE = 0,
  PZ_ACT_WALKING_HOME = 1,
  PZ_ACT_ACTING = 2,
  PZ_ACT_WATCHING = 3,
  PZ_ACT_HIT = 4,
  PZ_ACT_ROUND_WINNER = 6,
  PZ_ACT_ROUND_LOSER = 7,
  PZ_ACT_WARMUP = 8,
  PZ_ACT_INTERRUPTED = 9,
};
// The flag byte.
constexpr u8 PZ_SCRIPT_LOADED = 0x80;
constexpr u8 PZ_FIRST_MOVE_MADE = 0x40;
constexpr u8 PZ_WINNING_BIG_SENT_0 = 0x10;
constexpr u8 PZ_WINNING_BIG_SENT_1 = 0x08;

constexpr s32 PZ_PROPS = 9;  // eight hazard props and the present
// The props' places in the engine's list: the loser's two eyes, the flesh chunks A to E (E is
// the heart's model), the chomper's heart, the present.
constexpr s32 PZ_EYE_PROPS[2] = {0, 1};
constexpr s32 PZ_CHUNK_PROPS[5] = {2, 3, 4, 5, 6};
constexpr s32 PZ_HEART_PROP = 7;
constexpr s32 PZ_PRESENT_PROP = 8;

// The fighters' shared state; one static record, cleared whole by the mode's clean-up. The
// hazard layer's words keep its own names (endstrike phase, endstrike in progress, hazard
// countdown, centre weight).
struct pz_fighters_engine {
  f32 centre_weight;  // -0.9..0.9; positive moves the centre toward player 0's side
  RVVECTOR line_dir;  // unit vector on the ground from player 1 toward player 0
  RVVECTOR cross_dir;
  RVVECTOR centre;
  RVVECTOR desired[2];
  RVVECTOR home_post[2];  // x and z used
  u32 fighting;
  u32 round_over;
  u32 move_in_progress;
  pz_move_record current;
  u32 pending_count;
  pz_move_record pending[2];  // highest priority first
  u32 at_rest;
  item director;
  u32 repositioning_issued;
  s32 activity[2];
  u32 force_repel;
  u32 endstrike_phase;
  u32 endstrike_in_progress;
  f32 endstrike_parameter;
  u32 endstrike_winner;
  u32 endstrike_loser;
  item props[PZ_PROPS];
  item projectile_model[2];
  u32 hazard_words[2];  // the blow landed, the push pause
  u32 breakout;
  u32 height_constraint_on[2];
  f32 height_limit[2];
  s32 hazard_countdown;
  f32 hazard_value;
  item screen_sprite[2];  // only the first is made
  item sprite_animation[2];
  s32 centre_countdown;
  f32 target_centre_weight;
  u8 flags;  // PZ_SCRIPT_LOADED ...
  u8 flags_unused[3];
  u32 immediate_player;
  u32 immediate_code;
  s32 immediate_delay;
  u32 immediate_pending;
  u32 warmup_style;  // 0 bow, 1 active, 2 show-off
  u32 centre_moved;
  u32 present_state;
  u32 super_scenario_allowed;
  s32 taunt_timer;
  u32 reaction_word;
  u32 hazard_kind;    // which hazard the arena's row loaded
  u32 reactions_off;  // 1 while the fighters take no reactions
};
extern pz_fighters_engine g_pz_fighters_engine;

// The swing check's memory: board 0's gem count when the boards were last close, and whether such
// a close position is remembered.
extern s32 block_line;
extern s32 old_position_state_in_center;

// ---- Events and requests
// --------------------------------------------------------------------------

// Takes one event of the boards or the mode (kinds 0 to 25; others are ignored).
void pz_fighter_event(const pz_event_record* event);
// The decision path of a fight request (code PZ_CODE_*).
void pz_fighter_fight_request(u32 player, u32 amount, u32 type, s32 code);
// Classifies (amount, type, code) into a move kind and a priority; codes 0 and 1 roll randu0(100).
void pz_fighter_classify_move(u32 amount, u32 type, u32* kind, u32* priority, s32 code);
// Inserts a move with the given fields (the others zero) by priority, arrival order among equals;
// a third entry is dropped.
void pz_fighter_buffer_new_move(u32 request_kind, u32 player, u32 move_kind, u32 priority);
// Raises an immediate request unless one is pending; sets breakout.
void pz_fighter_immediate_request(u32 player, u32 code, s32 delay);
// Serves the pending immediate request (run by the director).
void pz_fighter_process_immediate_request();
// Code 4 and 5 mark the current move (returning 0), code 1 returns 1, any other 0.
s32 pz_fighter_should_handle_special_move(u32 player, u32 code);
// The running move's continuation closed (allowed and open flags cleared).
void pz_fighter_disallow_continuation();

// ---- Queries ------------------------------------------------------------------------------------

s32 pz_fighter_endstrike_over();
s32 pz_fighter_is_round_over();
s32 pz_fighter_is_losing_big(s32 player);
s32 pz_fighter_is_winning_big(s32 player);
s32 pz_fighter_close_enough_to_super_move(s32 player);
s32 pz_fighter_should_he_breakout();
// In a fighter process: ends the move when breakout is set, else returns 0.0.
f32 pz_fighter_check_breakout();
// Player 0's fighter object for 0, player 1's for any other; null while he has none.
rvobj* pz_fighter_get_player_obj(s32 player);
// The squared ground distance between the two fighters; the largest float while either is missing.
f32 pz_fighters_distance();
rvproc* pz_fighter_get_player_proc(s32 player);
rvpdata_plyr* pz_get_pdata_by_id(s32 player);
pz_move_record* pz_get_fighter_move();
void pz_fighter_force_repel_during_attack();
void pz_fighter_dont_fudge_desired_distance();
// 1 while the current move's continuation is requested (the script's continue-move flag).
s32 pz_fighter_should_continue_move();

// ---- Positioning --------------------------------------------------------------------------------

// The screen factor: 1.1 on a screen wider than 650 pixels, else 1.0.
f32 pz_screen_factor();
void pz_fighter_calculate_start_pos();
// The current fighter's squared distance from the centre point, signed.
f32 pz_fighter_fetch_distance_to_center_pos();
f32 pz_fighter_fetch_plyr_to_home_post_distance(s32 player);
void pz_fighters_calc_distance_to_desired_idle_pos(f32* d0, f32* d1);
void pz_fighters_calc_distance_to_desired_idle_pos_abs(f32* d0, f32* d1, f32* u0, f32* u1);
s32 pz_fighter_distance_check_wo_super_check();
s32 pz_fighter_distance_check();
// Moves the current fighter and his opponent apart or together to squared distance `desired`;
// the new distance.
f32 pz_fighter_snap_to_distance(f32 desired, f32 current);
void check_fighter_constraints();
void pz_fighter_set_y_constrain(rvobj* obj, s32 on, f32 height);
f32 pz_fighter_move_into_desired_position();
void pz_fighter_move_into_fighting_position();
f32 pz_fighter_move_into_fighting_position_now();

// ---- The attack verb
// ------------------------------------------------------------------------------

// The attack description: 15 words, as constants of the program or a row of the script's data.
struct pz_attack_desc {
  f32 attack_end_frame;
  f32 blend;
  f32 speed;
  u32 voice_cue;   // frame << 16 | voice group
  u32 whoosh_cue;  // frame << 16 | whoosh
  u32 anim_flags;
  f32 last_value;
  f32 desired_distance;
  f32 hit_distance;
  f32 anim_end_frame;
  f32 hit_frame;
  u32 walk_first;
  u32 zero_last_value;
  u32 mode;  // 2: the blow never lands
  u32 interruptible;
};
static_assert(offsetof(pz_attack_desc, attack_end_frame) == 0);
static_assert(offsetof(pz_attack_desc, voice_cue) == 12);
static_assert(offsetof(pz_attack_desc, last_value) == 24);
static_assert(offsetof(pz_attack_desc, desired_distance) == 28);
static_assert(offsetof(pz_attack_desc, hit_distance) == 32);
static_assert(offsetof(pz_attack_desc, anim_end_frame) == 36);
static_assert(offsetof(pz_attack_desc, hit_frame) == 40);
static_assert(offsetof(pz_attack_desc, walk_first) == 44);
static_assert(offsetof(pz_attack_desc, mode) == 52);
static_assert(offsetof(pz_attack_desc, interruptible) == 56);
static_assert(sizeof(pz_attack_desc) == 60);

extern const pz_attack_desc pz_attack_uppercut, pz_attack_shove, pz_attack_shove_far;

void pz_fighter_attack(anim_script* anim, const pz_attack_desc* d, s32 reaction);
void pz_fighter_startup_attack(anim_script* anim, u32 voice_cue, u32 whoosh_cue, u32 anim_flags,
                               u32 mode, f32 end_frame, f32 blend, f32 speed, f32 last_value,
                               f32 desired_distance);
void pz_fighter_ani_attack(s32 reaction, u32 mode, f32 end_frame, f32 hit_frame, f32 hit_distance);

// ---- The director and the fighter bodies
// ----------------------------------------------------------

constexpr s32 PID_PZ_DIRECTOR = 0x600E;
f32 p_puzzle_fighter_master();
// One tick of the director, without its sleep: -1.0 once the end-of-match hazard has run out.
f32 pz_director_tick();
void pz_fighters_handle_next_pending_move();
void pz_fighters_handle_next_pending_move_simplified();
s32 pz_fighter_check_for_player_to_center_position_control();
s32 pz_fighter_individual_plyr_do_something(s32 player, s32 other_code);
void pz_fighters_idle_process();
void pz_fighters_inside_super_move_scenerio();
void pz_fighter_perform_end_of_round_anims(u32 winner, u32 loser);
void pz_fighter_first_block_has_been_placed(s32 player);
f32 pz_fighter_process_random_endstrike_event(pz_move_record* record, rvproc_entry* body);

f32 p_plyr_pz_fighter_start();
f32 p_plyr_pz_fighter_entry();
f32 p_plyr_pz_fighter_loop();

// ---- What the arena hazards use
// -------------------------------------------------------------------

// The fighter's state word; 0 without a record.
s32 pz_state(s32 player);
// Adds state bits to the fighter's state.
void pz_add_state(s32 player, s32 bits);
// Moves the fighter's own process into a body; nothing without one.
void pz_send(s32 player, rvproc_entry* body);
// End the running move with an exit blend of 10 (20 for the long exit), the exit words and the move
// timer cleared: the fighter goes back to p_plyr_pz_fighter_entry.
[[noreturn]] void pz_fighter_exit();
[[noreturn]] void pz_fighter_long_exit();
// The command that asks for the puzzle fight's finishing move from a fighter script: stops the
// script into the end-him request, which then runs in the fighter's process (the far propel when
// the fighters stand more than 2.0 apart, else the finishing shared function); answers 0.
s32 pz_end_him_request_command();
// Stops the pushes acting on the current fighter.
void pz_fighter_clear_out_external_forces();
// The winner's scene while the loser is ground up.
f32 pz_fighter_disgusted_with_grinding();
// The grinder post on `player`'s side: of the two home posts, the one at negative x for player 0,
// at positive x for player 1 (x and z used).
void pz_fighter_get_grinder_post(s32 player, RVVECTOR* out);
// Stops every push acting on the object (a fighter's).
void pz_fighter_clear_out_all_external_forces(rvobj* obj);
// The fight camera shakes `count` times with `intensity`, the boards' backgrounds with it.
void pz_fighter_shake_camera(s32 count, f32 intensity);
// The fighter record's request to play the dizzy loser (1), as the won match sets it.
s32& pz_dizzy_request(rvpdata_plyr* record);
// Bodies the hazards send the fighters into: the winner's points, backflips, taunt and victory
// scenes, the loser's reaction to being pointed at and his lying still, and the plain exit.
f32 pz_fighter_backflip_and_point();
f32 pz_fighter_execute_point();
f32 pz_fighter_execute_point_reaction_no_space();
f32 pz_fighter_just_backflip();
f32 pz_fighter_perform_taunt();
f32 pz_fighter_wipe_blood_off();
f32 pz_fighter_one_arm_victory2();
f32 pz_fighter_completely_prone();
f32 pz_fighter_exit_body();
f32 pz_fighter_shove();
f32 pz_fighter_execute_point_no_space_check();
f32 pz_fighter_execute_R_coming_down();
f32 pz_fighter_won2();
// The winner steps back from the loser (stands in for the spacing move's dash: he only exits).
f32 pz_fighter_dash_back();

// ---- The hazards' shared moves and gore -------------------------------------------------------

// The winner's blows: each walks into reach, lands its reaction (56, 24, 23, 22), sets the blow
// landed word and exits.
f32 pz_fighter_endstrike_victim_to_exact_spot();
f32 pz_fighter_endstrike_good_solid_kick();
f32 pz_fighter_endstrike_huge_shove();
f32 pz_fighter_endstrike_medium_shove();
// The loser walks forward for at most 500 ticks (the stop test never stops him).
f32 pz_fighter_walk_forward();
s32 pz_fighter_always_continue();
// Three blows that leave the loser lying.
f32 pz_fighter_victim_endstrike_bouncy();

// The face-bleeding process (its own pid: 0x2001 is the mode process's).
constexpr s32 PID_PZ_FACE_BLEEDING = 0x2011;
struct pz_face_bleeding_record {
  rvhdr hdr;
  u32 duration;  // ticks until the process ends
  u32 period;    // ticks between two bleedings
  u32 ticks;
  addr32<rvobj> obj;
  addr32<rvpdata_plyr> fighter;
};
f32 p_face_bleeding();
void pw_face_bleeding(rvproc* process);
void ps_face_bleeding(rvproc* process);
// The fighter bleeds from the mouth every `period` ticks until `duration`; null when no process
// could be made.
rvproc* pz_fighter_start_face_bleeding(rvpdata_plyr* fighter, u32 duration, u32 period);

// Flesh chunks.
constexpr s32 PID_PZ_FLESHCHUNK = 0xc00f;
typedef s32 pz_landing_callback();  // non-zero: rest at this landing
struct pz_fleshchunk_record {
  rvhdr hdr;
  addr32<rvobj> obj;
  u32 stamp;  // the object's instance stamp when the path was made
  s32 bounces;
  RVVECTOR velocity;  // the launch velocity per tick
  f32 gravity;        // added to the vertical velocity each tick in the air
  pz_landing_callback* landed;
  u32 word;
  f32 damping;  // per bounce
  f32 floor;    // the height at which the chunk lands
};
extern pz_fleshchunk_record* pdata_fleshchunk;
extern rvobj* fleshchunk_obj;
f32 p_es_bounce_path();
void es_fleshchunk_prewake(rvproc* process);
void es_fleshchunk_postsleep(rvproc* process);
// Throws an existing object along a bouncing path (a process without a stack, pid 0xc00f); null,
// with the object untouched, when no process could be made. `spin` is two floats.
pz_fleshchunk_record* es_create_flesh_path(rvobj* obj, const RVVECTOR* position, s32 flip,
                                           s32 random_velocity, const RVVECTOR* velocity,
                                           s32 random_spin, const f32* spin,
                                           pz_landing_callback* landed, f32 gravity, f32 damping,
                                           f32 floor);
struct RpMaterial;
// The per-material callback that puts a texture (an RwTexture) on a material.
RpMaterial* material_set_texture(RpMaterial* material, void* texture);

// ---- The arena hazard
// -----------------------------------------------------------------------------

// Without a hazard the end of the match has nothing to play: the preparation marks it in progress
// with no ticks left, so that the director ends it at its next tick.
void pz_fighters_no_hazard_prep();
// The grinder reaction (row 21) without a hazard: the fighter stands and exits.
f32 pz_fighter_no_grinding();

// The hazard's phases, its random push and its clean-up, which the engine and the director call.
// clang-format off
#define PZ_HAZARD_SERVICES(X)                                                                      \
  X(load_place_endstrike_elements, void(u32 kind), puzzle_hazards, SKIP,                          \
    "loads and places the arena's hazard of that kind (pz_fighter_load_place_endstrike_elements)")\
  X(endstrike_preround_event, void(), puzzle_hazards, SKIP,                                       \
    "the hazard's opening display of a round (pz_fighters_endstrike_preround_event)")             \
  X(endstrike_normal_fighting, void(s32 on), puzzle_hazards, SKIP,                                \
    "a round starts (1) or ends (0) for the hazard (pz_fighters_endstrike_normal_fighting)")      \
  X(endstrike_round_over, void(), puzzle_hazards, SKIP,                                           \
    "the round is over for the hazard (pz_fighters_endstrike_round_over)")                        \
  X(endstrike_start, void(u32 winner, u32 loser), puzzle_hazards, SKIP,                           \
    "the hazard turns to the loser's finish (pz_fighters_endstrike_start)")                       \
  X(endstrike_prep_chores, void(), puzzle_hazards, DEFAULT(pz_fighters_no_hazard_prep),           \
    "brings the loser into the hazard's reach (pz_fighters_endstrike_prep_chores)")               \
  X(endstrike_in_progress, void(), puzzle_hazards, SKIP,                                          \
    "one tick of the loser's finish (pz_fighters_endstrike_in_progress)")                         \
  X(endstrike_unload, void(), puzzle_hazards, SKIP,                                               \
    "ends the hazard's controller and unloads its sounds (pz_fighters_endstrike_unload)")         \
  X(check_endstrike_random_event, s32(), puzzle_hazards, DEFAULT(0),                              \
    "1 when it started a random push into the grinder (pz_fighter_check_endstrike_random_event)") \
  X(endstrike_during_round_stuff_over, s32(), puzzle_hazards, DEFAULT(1),                         \
    "1: the hazard holds no round open (pz_fighter_endstrike_during_round_stuff_over)")           \
  X(r_pz_fighter_grinding, rvproc_entry, puzzle_hazards, DEFAULT(pz_fighter_no_grinding),         \
    "the loser's death in the grinder, reaction row 21 (r_pz_fighter_grinding)")                  \
  X(cleanup_pz_endstrike_stuff, void(), puzzle_hazards, SKIP,                                     \
    "zeroes the hazard state and the flying flesh chunk (cleanup_pz_endstrike_stuff)")
// clang-format on
SERVICE_TABLE(pz_hazard_services, PZ_HAZARD_SERVICES);

// Fills the entries the small fighters provide.
void puzzle_fighters_install();
