// fighters_local.h -- what the small fighters' files share: the fighter process bodies of the
// moves, scenes and reactions (until their own code lands each is a stand-in that blends to stance
// and exits, see docs/puzzle-fighters.md), and small helpers.
#pragma once

#include "puzzle/fighters/fighters.h"
#include "scene/fxbank/pfxscript.h"

// ---- Move bodies
// -----------------------------------------------------------------------------------
// Each is a fighter process body: it runs in the fighter's own process with him as the current
// fighter and ends by sending the process on.
// clang-format off
#define PZ_SCENES(X)                                                                               \
  X(pz_fighter_bow_warmup) X(pz_fighter_active_warmup1) X(pz_fighter_active_warmup2)               \
  X(pz_fighter_showoff_warmup1) X(pz_fighter_showoff_warmup2) X(pz_fighter_won2)                   \
  X(pz_fighter_wipe_blood_off) X(pz_fighter_double_arm_victory) X(pz_fighter_whatever2)            \
  X(pz_fighter_disgusted_with_grinding) X(pz_fighter_one_arm_victory)                              \
  X(pz_fighter_one_arm_victory2) X(pz_fighter_round_ground_pound) X(pz_fighter_disbelief2)         \
  X(pz_fighter_disbelief) X(pz_fighter_happy_dance) X(pz_fighter_dont_get_me)                      \
  X(pz_fighter_go_get_him) X(pz_fighter_one_arm_swing) X(pz_fighter_select_taunt_1)                \
  X(pz_fighter_select_taunt_2) X(pz_fighter_select_taunt_3) X(pz_fighter_workthecrowd)             \
  X(pz_fighter_beg) X(pz_fighter_laugh_small) X(pz_fighter_laugh) X(pz_fighter_big_time_happy)     \
  X(pz_fighter_fast_look) X(pz_fighter_peak) X(pz_fighter_round_whew)                              \
  X(pz_fighter_round_failure) X(pz_fighter_round_victory) X(pz_fighter_give_present)               \
  X(pz_fighter_footstomp) X(pz_fighter_punch_dizzyfall) X(pz_fighter_back_and_forth_showoff)       \
  X(pz_fighter_completely_prone)
// The controller-side moves.
#define PZ_MOVES(X)                                                                                \
  X(pz_fighters_react_to_bomb_explosion) X(pz_fighter_random_taunt) X(pz_fighter_smart_flippy)     \
  X(pz_fighter_light_propell) X(pz_fighter_dummy_propell) X(pz_fighter_propell)                    \
  X(pz_fighter_far_propell) X(pz_fighter_perform_center_pos_minor_adjustement)                     \
  X(pz_fighter_perform_center_pos_single_close_move)                                               \
  X(pz_fighter_perform_center_pos_single_range_move)                                               \
  X(pz_fighter_perform_center_pos_range_attack) X(pz_fighter_perform_dist_attack)                  \
  X(pz_fighter_perform_off_wall_attack) X(pz_fighter_perform_super_move_just_enabled)              \
  X(pz_fighter_perform_other_guy_super_move_just_enabled) X(pz_fighter_perform_ohyeah_move)        \
  X(pz_fighter_perform_other_guy_ohyeah) X(pz_fighter_perform_holding_onto_super_move)             \
  X(pz_fighter_perform_other_guy_holding_onto_super_move) X(pz_fighter_perform_ohno_move)          \
  X(pz_fighter_perform_other_guy_ohno) X(pz_fighter_perform_peak_move)                             \
  X(pz_fighter_perform_relief_move) X(pz_fighter_perform_special_move)                             \
  X(pz_fighter_perform_scripted_move) X(pz_fighter_dizzy) X(pz_fighter_vexmire_attack_start)       \
  X(pz_fighter_dremmik_attack_start) X(pz_fighter_perform_taunt) X(pz_fighter_execute_point)       \
  X(pz_fighter_execute_distracts_and_hit) X(pz_fighter_execute_point_no_space_check)               \
  X(pz_fighter_execute_R_coming_down) X(pz_fighter_execute_point_reaction_no_space)                \
  X(pz_fighter_just_backflip) X(pz_fighter_backflip_and_point) X(pz_fighter_flying_dive)           \
  X(pz_fighter_shove) X(pz_fighter_exit_body)
// clang-format on
#define PZ_DECLARE_BODY(name) f32 name();
PZ_SCENES(PZ_DECLARE_BODY)
PZ_MOVES(PZ_DECLARE_BODY)
#undef PZ_DECLARE_BODY

// ---- Scenes, the present, the projectile, the shake and the move lists --------------------------

constexpr s32 PID_PZ_SHAKE = 0x1007;  // the background shake
constexpr s32 PID_PZ_SMALL = 0xc001;  // the projectile, the present, a forced reaction
// The fighter script's function the winner runs while giving the present.
constexpr s32 PZ_PRESENT_FUNCTION = 55;

// The background shake's process data.
struct pz_shake_record {
  rvhdr hdr;
  s32 count;  // up-and-down cycles
  f32 intensity;
};
// 1 from the start of a background shake until its process ends.
extern u32 g_pz_cam_already_shaking;
// The fight camera shakes; the two board backgrounds too unless they already do (a process of
// pid 0x1007 moves them by 340 x intensity, truncated, 3 ticks up and 3 down, `count` times).
void pz_fighter_shake_camera(s32 count, f32 intensity);
f32 p_pz_shake_camera();

// The present's states.
enum : u32 {
  PZ_PRESENT_ON_GIVER = 0,
  PZ_PRESENT_ON_RECEIVER = 1,
  PZ_PRESENT_EXPLODING = 2,
  PZ_PRESENT_GIVEN = 3,
  PZ_PRESENT_PASSING = 4,
  PZ_PRESENT_REMOVED = 5,
};
struct pz_present_record {
  rvhdr hdr;
  u32 state;  // PZ_PRESENT_*
  addr32<rvpdata_plyr> giver;
};
// The running present controller's record (the engine's present word), or null.
pz_present_record* pz_present();
// Passing-over ticks left (one counter for all presents).
extern s32 l_blend_ticks;
f32 p_present_control();
// The present made in the current fighter's hands (the engine's present word points at it).
f32 pz_fighter_present_on_attackers_hand();
f32 pz_fighter_present_given();    // state 3: handed over in 5 ticks
f32 pz_fighter_present_explode();  // state 2
void pz_fighter_kill_present();    // state 5
// The fighter script's present calls: 0 on the hand, 1 given, 2 explode; 3 and up do nothing.
void pz_fighter_function(u32 index);

// The projectile's states.
enum : u32 { PZ_PROJECTILE_HELD = 0, PZ_PROJECTILE_FLYING = 1, PZ_PROJECTILE_KILLED = 2 };
struct pz_projectile_record {
  rvhdr hdr;
  addr32<rvobj> projectile;  // the thrower's projectile model (may be missing)
  u32 released;              // the throw sets 1 when it lets go
  u32 state;                 // PZ_PROJECTILE_*
  addr32<rvobj> thrower_obj;
  addr32<rvobj> target_obj;
  addr32<rvpdata_plyr> thrower;
  addr32<rvpdata_plyr> target;
  s32 countdown;  // 5000 at creation, 300 of flight
  fx_handle effect;
  RVVECTOR position;  // where the projectile is; its model follows
  RVVECTOR velocity;  // per tick
};
// The one projectile there is, or null.
extern pz_projectile_record* g_global_projectile;
f32 p_pz_fighter_projectile_launcher();
// A projectile held in the current fighter's hand (process pid 0xc001, priority 31), which becomes
// the global projectile; null when no process could be made.
pz_projectile_record* pz_fighter_launch_projectile();
void pz_fighter_kill_global_projectile();

// The move lists the fighter script fills.
constexpr u32 PZ_MOVE_LISTS = 14;
constexpr u32 PZ_MOVE_LIST_ENTRIES = 15;
struct pz_move_entry {
  u32 function;   // of the fighter script
  u32 threshold;  // cumulative percentage 1..100
  u32 mask;       // distance classes 1, 2, 4
};
struct pz_move_list {
  u32 count;
  pz_move_entry entries[PZ_MOVE_LIST_ENTRIES];
};
struct pz_fighter_tables {
  u32 general_count;
  u32 general[PZ_MOVE_LIST_ENTRIES];
  pz_move_list lists[PZ_MOVE_LISTS];
};
static_assert(sizeof(pz_move_list) == 4 + 15 * 12);
static_assert(sizeof(pz_fighter_tables) == 64 + 14 * sizeof(pz_move_list));
extern pz_fighter_tables g_pz_fighter_tables;
// Kind 0 appends to the general list, kind 1 to list `list`; full lists, other kinds and lists
// outside 0 to 13 are left alone.
void pz_fighter_register_move(u32 function, u32 kind, u32 threshold, u32 mask, u32 list);
// The first entry above the roll whose mask holds the distance class; else the first with mask
// bit 1; else the first; 0 for an empty list.
u32 pz_fighter_choose_move(const pz_move_list* list, u32 roll, u32 distance_class);

// Bleeding cycles at the current fighter's bleed points 24 and 25.
void pz_fighter_wipe_blood_off_hands();

// The fighter script "pz_moves.rvb", once the set-up loaded it.
extern cmo* pz_shared_cmo;
// Runs function `n` of the fighter script in the current fighter's process to its end, then the
// process continues in `then` (at once when there is no script or no such function).
[[noreturn]] void pz_run_shared_function(s32 n, rvproc_entry* then);

// ---- Reactions ----------------------------------------------------------------------------------

constexpr s32 PZ_REACTIONS = 57;
constexpr u32 PZ_RX_ROUTINE = 1;  // the kind of a row that names a routine
// A row of the reaction table: kind 4 runs a function of the fighter script, 3 one of the
// attacker's character script, 0 one of the victim's moveset script, 2 one of his own character
// script; any other kind the routine. Flags: 0x2 an air move, else 0x1 a ground move and with 0x4
// a three-dimensional one (the other bits are not read here).
struct pz_xfer_entry {
  u32 kind;
  u32 function;
  rvproc_entry* routine;
  u32 power_level;
  u32 flags;
};
extern const pz_xfer_entry pz_tbl_xfer_addresses[PZ_REACTIONS];
// Puts the opponent of the running fighter record (apdata) into reaction 0..56; nothing while the
// reactions are off or for a number outside the table. The last reaction applied is kept.
void pz_fighter_reaction_xfer_him(s32 reaction);
extern s32 pz_last_reaction;

struct pz_forced_reaction_record {
  rvhdr hdr;
  s32 ticks_left;
  u32 reaction;
  addr32<rvpdata_plyr> attacker;
};
f32 p_force_reaction();
// A forced reaction on the current fighter's opponent after `ticks` ticks (process pid 0xc001).
void pz_fighter_force_reaction_in_ticks(s32 reaction, s32 ticks);

// The routines of the table and the script-function bodies.
f32 pz_fighter_r_null();
f32 r_pz_pallux_slam();
f32 r_pz_fighter_spear_hit();
f32 r_pz_fighter_spear_tug();
f32 r_pz_fighter_almost_in_grinder();
f32 r_pz_fighter_feet3_swept_out();
f32 r_pz_fighter_dizzyfall3_with_holdface();
f32 r_pz_fighter_block_lo();
f32 r_pz_fighter_block_hi();
f32 r_pz_fighter_rx_get_to_point();
f32 r_pz_call_script_function();
f32 r_call_player_script_function();
f32 r_call_character_cmo_function();
f32 r_call_other_pz_player_char_script_function();
// The push of the almost-in-grinder reaction at world x: speed 0 for none.
void pz_grinder_push(f32 x, f32* speed, f32* decay);

// Pushes the current fighter backward while his animation steps a frame a tick.
f32 pz_fighter_inline_force_away_with_ani(f32 speed, u32 push_ticks, f32 decay, u32 decay_ticks);
// Holds the current fighter in the air for `ticks`.
void suspend_in_midair(f32 ticks);
void pz_fighter_allow_easy_continuation();
void pz_fighter_allow_continuation();
void pz_fighter_reset_continuation();
void pz_fighter_clear_out_all_external_forces(rvobj* obj);

// Binds the small fighters' script commands (758 to 842).
void puzzle_fighters_cmds_install();

// Reaction row 21: the grinder's death, which the hazard provides.
f32 pz_fighter_grinding_reaction();

// The moveset entry of special animation 1 (5 follow one another).
constexpr s32 PZ_SPECIAL_ANIMS = 68;
// The body of a special move by character index; a character-script function through `function`.
rvproc_entry* pz_special_move_body(s32 character, s32* function);
void pz_end_him_request();
void pz_fighter_back_flip();
f32 pz_fighter_shove_brush_back();
f32 pz_fighter_uppercut_brush_back();
void pz_fighter_shaking();
// The script commands that open room between the fighters, run in the fighter's process: by
// a back flip near his home post, else a brush-back (uppercut at 30 in 100, else shove), when
// they stand 1.5 or closer; for a special move, the room its start makes; and the step-forward
// throw, after which both fighters face each other again.
void pz_fighter_create_space_between_fighters();
void pz_fighter_create_space_between_fighters_for_special_moves();
void pz_fighter_step_throw_into_check();
void pz_fighter_check_to_toggle_obj_and_ani_flips(s32 player);
void pz_fighter_release_other_player(s32 reaction);
// The spear of the spear attack; the spear is not built yet: a stand-in that fires nothing.
void pz_fighter_fire_spear();
// The fighter script's function number that the scripted round-end scene runs.
constexpr s32 PZ_SCENE_FUNCTION = 46;

// ---- Helpers ------------------------------------------------------------------------------------
// A float count of an event turned into a whole number (truncated; 0 for values below 1).
u32 pz_count(f32 value);
// The super bar level of player 0 or 1.
f32 pz_bar(s32 player);
// The fighter record's dizzy request word.
s32& pz_dizzy_request(rvpdata_plyr* record);
// The one-time loads of the set-up: 1 when all went well (the props may have stopped it).
s32 pz_fighters_setup_loads();
// The props, projectile models and screen sprite of the set-up: 1 when every prop loaded; a
// missing prop stops the loads there and answers 0.
s32 pz_fighters_load_props();
// Destroys the screen sprite and its animation, which are on no list (the objects go with the
// mode's objects).
void pz_fighters_release_props();

// ---- Handlers -----------------------------------------------------------------------------------
// Each works on the current move record (its player is the actor).
void pz_fighter_handle_dual_off_center_Move();
void pz_fighter_handle_center_pos_minor_adjustment();
void pz_fighter_handle_center_pos_single_close_move();
void pz_fighter_handle_center_pos_single_range_move();
void pz_fighter_handle_center_pos_range_attack();
void pz_fighter_handle_distance_attack();
void pz_fighter_handle_off_wall_attack();
void pz_fighter_handle_winning_big_based_on_score_move();
void pz_fighter_handle_super_move_available();
void pz_fighter_handle_ohyeah_move();
void pz_fighter_handle_in_super_move();
void pz_fighter_handle_ohno_move();
void pz_fighter_handle_peak_move();
void pz_fighter_handle_relief_move();
void pz_fighter_handle_special_move();
void pz_fighter_handle_move();

// ---- Walking ------------------------------------------------------------------------------------
typedef s32 pz_walk_test();
// The current fighter walks forward (toward the opponent) or backward, a step and then the walk
// loop, until the test holds or `ticks` ticks have passed (nothing at all when it holds at once).
void pz_fighter_walk_FB_true(pz_walk_test* test, u32 ticks, s32 forward);
s32 pz_fighter_walk_until_fight_distance();
s32 pz_fighter_walk_until_danger_or_in_wrong_direction();
constexpr f32 PZ_FIGHT_DISTANCE = 0.95f;  // squared distance the walk to fight holds below
// The walk's animation weight and its forward and backward speeds.
extern f32 object_weight_setting, forward_speed, backward_speed;
// The signed squared distance of a player from his desired point.
f32 pz_signed_distance(s32 player);
