// fighters_local.h -- what the small fighters' files share: the fighter process bodies of the
// moves, scenes and reactions (until their own code lands each is a stand-in that blends to stance
// and exits, see docs/puzzle-fighters.md), the hazard layer's steps, and small helpers.
#pragma once

#include "puzzle/fighters/fighters.h"

// ---- Move bodies
// -----------------------------------------------------------------------------------
// clang-format off
#define PZ_BODIES(X)                                                                               \
  X(pz_fighter_bow_warmup) X(pz_fighter_active_warmup1) X(pz_fighter_active_warmup2)               \
  X(pz_fighter_showoff_warmup1) X(pz_fighter_showoff_warmup2)                                      \
  X(pz_fighters_react_to_bomb_explosion) X(pz_fighter_big_time_happy) X(pz_fighter_whatever2)      \
  X(pz_fighter_round_victory) X(pz_fighter_round_failure) X(pz_fighter_round_whew)                 \
  X(pz_fighter_round_ground_pound) X(pz_fighter_disbelief) X(r_pz_call_script_function)            \
  X(pz_fighter_back_and_forth_showoff) X(pz_fighter_punch_dizzyfall) X(pz_fighter_footstomp)       \
  X(pz_fighter_laugh_small) X(pz_fighter_random_taunt) X(pz_fighter_smart_flippy)                  \
  X(pz_fighter_light_propell) X(pz_fighter_dummy_propell)                                          \
  X(pz_fighter_perform_center_pos_minor_adjustement)                                               \
  X(pz_fighter_perform_center_pos_single_close_move)                                               \
  X(pz_fighter_perform_center_pos_single_range_move)                                               \
  X(pz_fighter_perform_center_pos_range_attack) X(pz_fighter_perform_dist_attack)                  \
  X(pz_fighter_perform_off_wall_attack) X(pz_fighter_give_present)                                 \
  X(pz_fighter_perform_super_move_just_enabled)                                                    \
  X(pz_fighter_perform_other_guy_super_move_just_enabled) X(pz_fighter_perform_ohyeah_move)        \
  X(pz_fighter_perform_other_guy_ohyeah) X(pz_fighter_perform_holding_onto_super_move)             \
  X(pz_fighter_perform_other_guy_holding_onto_super_move) X(pz_fighter_perform_ohno_move)          \
  X(pz_fighter_perform_other_guy_ohno) X(pz_fighter_perform_peak_move)                             \
  X(pz_fighter_perform_relief_move) X(pz_fighter_perform_special_move)                             \
  X(pz_fighter_perform_scripted_move) X(pz_fighter_dizzy)
// clang-format on
#define PZ_DECLARE_BODY(name) f32 name();
PZ_BODIES(PZ_DECLARE_BODY)
#undef PZ_DECLARE_BODY

// Ends the running move: the fighter goes back to p_plyr_pz_fighter_entry.
[[noreturn]] void pz_fighter_exit();
// The fighter script's function number that the scripted round-end scene runs.
constexpr s32 PZ_SCENE_FUNCTION = 46;

// ---- The hazard layer's steps -------------------------------------------------------------------
// Until the hazards land these are stand-ins: the preparation sets the phase in progress with a
// countdown of PZ_STANDIN_HAZARD_TICKS, the others do nothing, the round's hazard business is over.
constexpr s32 PZ_STANDIN_HAZARD_TICKS = 60;
void pz_fighters_endstrike_normal_fighting(s32 on);
void pz_fighters_endstrike_unload();
void pz_fighters_endstrike_start(u32 winner, u32 loser, pz_fighters_engine* engine);
void pz_fighters_endstrike_pre_round();
void pz_fighter_load_place_endstrike_elements(f32 element);
void pz_fighters_endstrike_round_over();
void pz_fighters_endstrike_prep_chores();
void pz_fighters_endstrike_in_progress();
void pz_fighter_check_endstrike_random_event();
s32 pz_fighter_endstrike_during_round_stuff_over();

// ---- Helpers ------------------------------------------------------------------------------------
// The fighter's state word; 0 without a record.
s32 pz_state(s32 player);
// Adds state bits to the fighter's state.
void pz_add_state(s32 player, s32 bits);
// Moves the fighter's own process into a body; nothing without one.
void pz_send(s32 player, rvproc_entry* body);
// A float count of an event turned into a whole number (truncated; 0 for values below 1).
u32 pz_count(f32 value);
// The super bar level of player 0 or 1.
f32 pz_bar(s32 player);
// The fighter record's dizzy request word.
s32& pz_dizzy_request(rvpdata_plyr* record);
// The one-time loads of the set-up: 1 when all went well (the props may have stopped it).
s32 pz_fighters_setup_loads();
// The props, projectile models and screen sprite of the set-up: 1 when every prop loaded.
s32 pz_fighters_load_props();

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

// ---- Walking (the animations' code owns the walk itself; see docs/puzzle-fighters.md)
// --------------
typedef s32 pz_walk_test();
// The current fighter walks forward (toward the opponent) or backward a step a tick until the test
// holds or `ticks` ticks have passed.
void pz_fighter_walk_FB_true(pz_walk_test* test, s32 ticks, s32 forward);
s32 pz_fighter_walk_until_fight_distance();
s32 pz_fighter_walk_until_danger_or_in_wrong_direction();
constexpr f32 PZ_WALK_STEP = 0.02f;      // linear units a tick
constexpr f32 PZ_FIGHT_DISTANCE = 0.8f;  // squared distance the walk to fight holds at
// The signed squared distance of a player from his desired point.
f32 pz_signed_distance(s32 player);

// ---- Reactions (their own code lands later)
// ------------------------------------------------------ Puts the opponent of the current fighter
// into puzzle reaction `reaction`: until the reactions land, his process goes into a stand-in body
// that blends to stance and exits; the last reaction asked for is kept for the tests.
void pz_fighter_reaction_xfer_him(s32 reaction);
extern s32 pz_last_reaction;
