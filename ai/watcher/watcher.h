// watcher.h -- the computer opponent's per-tick brain: the watcher that runs in a computer
// fighter's auxiliary process (its steps in a fixed order, the first that acts ending the tick),
// the perception pass that refreshes the record from the fight, the shared measures (clearances,
// the facing test, style-row counts), the external requests, the small watchers that seize an
// opportunity, and the scripted command stream with the simulated buttons that move scripts ask.
//
// Everything here runs with the current-fighter globals set to the computer fighter: "me" is
// plyr_pdata, "him" his opponent. Starting an action moves the fighter process (the player-info
// record's of my player number) into the action's entry and marks the record busy; the action
// ends through j_exit, which returns the fighter to drone_entry.
#pragma once

#include "ai/drone/drone.h"
#include "combat/stance/stance.h"

// ---- The watcher --------------------------------------------------------------------------------

// One tick of the computer opponent: 1.0 (sleep a tick) on every path but the hand-back of the
// fighter to a human, which gives 0.0. The fighter records' drone_ai_watcher entry.
f32 drone_ai_watcher();

// Moves the fighter process of my player number into `action`, marks the record busy; 1.
s32 drone_ai_start_action(DroneAI* ai, rvproc_entry* action);

// ---- Perception and shared measures -------------------------------------------------------------

// The perception pass: the round, both lives and the lead, the clock, the ladder level, the
// difficulty option, his chained presses and style switches, the distance, the skill refresh,
// his block ticks and the first attack lock.
void drone_ai_watcher_calculate_data();

// The distance from me to the nearest obstacle within 100 units behind me (100 when none), -1
// without an object. Room behind: a clearance above DRONE_ROOM_BEHIND.
constexpr f32 DRONE_ROOM_BEHIND = 2.1336f;
f32 drone_ai_clearance_behind();
// My clearances to either side, 100 each without an object; the clearer side as the side-step's
// direction: 0 when side A (my right-hand normal) is clearer, else 1.
void drone_ai_side_clearances(f32* side_a, f32* side_b);
s32 drone_ai_clearer_side();
// The cosine between the looker's facing (from his y angle) and the ground line to the target; 1
// without either object.
f32 drone_ai_facing_dot(const rvobj* looker, const rvobj* target);
// 1 when he is turned away from me: the line from me to him against his facing above -0.86.
s32 drone_ai_he_is_turned_away();
// The rows of AI move category k over my three movesets (0 for taunts and charge-ups while their
// restriction refuses).
s32 drone_ai_style_row_count(s32 category);
// chosen_move = move, its source (1 a character row, 2 the style), and the scripted attack
// started; 1.
s32 drone_ai_scripted_attack_with(DroneAI* ai, const drone_move_entry* move, s32 source);

// ---- External requests --------------------------------------------------------------------------

// Acknowledges a danger request, or notes a reached point, breaking a running action off for it
// (1 when it did).
s32 drone_ai_check_external_request_breakouts(DroneAI* ai);
// Starts the action of an acknowledged danger request or of a reached point (1 when it did).
s32 drone_ai_check_external_requests(DroneAI* ai);

// ---- Watchers: 1 when they acted ----------------------------------------------------------------

// For the hit reaction, with the victim as the current fighter: 1 when the computer blocks.
s32 drone_ai_check_block_at_reactions();
s32 drone_ai_is_dizzy_watcher();
s32 drone_ai_reversal_watcher();
s32 drone_ai_opponent_inair_watcher();
s32 drone_ai_enemy_inair_attack(DroneAI* ai);
s32 drone_ai_attacker_reacting_watcher();
s32 drone_ai_charge_up_watcher(DroneAI* ai);
s32 drone_ai_charge_up_watcher_defense(DroneAI* ai);
s32 drone_ai_taunt_watcher(DroneAI* ai);
s32 drone_ai_taunt_watcher_defense(DroneAI* ai);
s32 drone_ai_push_watcher(DroneAI* ai);
s32 drone_ai_attacker_not_facing_watcher();
s32 drone_ai_attacker_defenseless_watcher();
s32 drone_ai_attacker_defenseless(DroneAI* ai);
s32 drone_ai_beating_the_snot_out_of_him_watcher();
s32 drone_ai_process_background_states(DroneAI* ai);

// ---- The command stream and the simulated buttons -----------------------------------------------

// Plays the current word when it acts on its own (1: the watcher's tick ends), or notes a
// condition. Only the fighters' auxiliary processes play it.
s32 drone_ai_process_scripted_cmd();
// The move scripts' questions for a computer fighter: the current word presses the logical
// button (7, 4, 6, 5, 3 for slots 0 to 4), holds the stick state, or switches to the style; each
// also asks whether to go on with the chain.
s32 drone_ai_check_button_press(s32 button);
s32 drone_ai_check_button_direction(s32 stick_state);
s32 drone_ai_check_switching_to(s32 style_id);
// 1 to go on with a chain: skill, distance, his guard and the difficulty decide anew each time.
s32 drone_ai_check_continue_combo();
// The fighter process entries the stream starts.
f32 drone_ai_scripted_attack();
f32 drone_ai_scripted_special_attack();
f32 drone_ai_scripted_change_style();

// ---- Attack decision ----------------------------------------------------------------------------

// Attack kinds of the decision.
enum drone_attack_kind : s32 {
  DRONE_ATTACK_NORMAL = 0,
  DRONE_ATTACK_COMBO = 1,
  DRONE_ATTACK_SPECIAL = 2,
  DRONE_ATTACK_JUMP = 3,
  DRONE_ATTACK_POP_UP = 5
};
// 1 to attack now, with *kind; `force` 1 skips the attack roll but not the kind's.
s32 drone_ai_should_be_attacking(DroneAI* ai, s32* kind, s32 force);
// 1 when a low attack is preferred.
s32 drone_ai_change_attack_to_low(DroneAI* ai);
// The category of a normal or special attack by the distance band and his posture.
s32 drone_ai_attack_category(DroneAI* ai, s32 low);
// 1 when an attack was started (run at once in the fighter process with `in_process` 1).
s32 drone_ai_check_attack(DroneAI* ai, s32 force, s32 in_process);
// The jump at him: the follow-up allowed again, the jump started, state 0.
void drone_ai_perform_jump_attack(DroneAI* ai);
// 1 when a push was started.
s32 drone_ai_check_push(DroneAI* ai);
// 1 when an evasive attack should be made.
s32 drone_ai_should_evade_attack(DroneAI* ai);
// 1 when a change of style was started (the style timer, the override, character 27's odds).
s32 drone_ai_check_change_style(DroneAI* ai);
// Fighter process entries: an attack of attack_category, the combo opener, the range attack of a
// boss, the random style change.
f32 drone_ai_perform_attack();
f32 drone_ai_perform_combo_attack();
f32 drone_ai_perform_range_attack();
f32 drone_ai_change_style();

// 1 when the fighter may push: ready, and of character 0.
s32 drone_ai_can_push(DroneAI* ai);
// The fighter process's run of chosen_move: a special move of a character row after the skill's
// wait; nothing in the air; otherwise the move. Continues in j_exit.
f32 drone_ai_perform_script_attack();
// The style change: style -1 the next one, 3 taken as 0. 0 for a boss, with the override's no
// style change, during a combo, and in a move unless the style is 3; 0 when it is the active one.
s32 drone_ai_force_change_style(DroneAI* ai, s32 style);
// Runs `move` in the fighter process as the executors do (steps of a scripted attack after the
// side-step): airborne ends at once; the attack start; a low button entry sets state 0x1300;
// then the move by its kind. Continues in j_exit.
f32 drone_ai_run_move(const drone_move_entry* move);

// ---- Movement choosers --------------------------------------------------------------------------

// Each state's choice of where to go when its handler has not attacked, by the distance band with
// fixed chances: 1 when it started a movement action, else 0 (the fighter keeps standing). The
// dodge chooser always starts one; the knockdown state uses the berserker's.
s32 drone_ai_check_for_aggressive_movement(DroneAI* ai);
s32 drone_ai_check_for_big_boss_aggressive_movement(DroneAI* ai);
s32 drone_ai_check_for_big_boss_passive_movement(DroneAI* ai);
s32 drone_ai_check_for_passive_movement(DroneAI* ai);
s32 drone_ai_check_for_defend_movement(DroneAI* ai);
s32 drone_ai_check_for_evade_movement(DroneAI* ai);
s32 drone_ai_check_for_berserker_movement(DroneAI* ai);
s32 drone_ai_check_for_dodge_movement(DroneAI* ai);
s32 drone_ai_check_for_ducker_movement(DroneAI* ai);

// ---- Walks and side-steps ----------------------------------------------------------------------

// Stop tests of the walks: 1 to stop.
typedef s32 drone_stop_test();  // always_true and always_false (ai/drone) among them
s32 InAttackRange();            // closer than 1.2192
s32 InAttackRange2();           // closer than 1.8288
s32 InAttackRange_close();      // closer than 1
s32 HeIsNotFacing();            // he is turned away from me
// In the fighter process: a walk toward him (forward 1) or away until the stop test or `ticks`
// game ticks (the start ignoring the limit with keep_going 1), back in the stance; and a
// side-step to side 1 or 0 until the stop test or `ticks` exec ticks, after which the side-step
// move is unavailable for 40 ticks (120 for a boss).
void drone_walk_FB_true(drone_stop_test* stop, s32 ticks, s32 forward, s32 keep_going);
void drone_step_LR_true(drone_stop_test* stop, s32 ticks, s32 side);

// ---- Action entries: each ends in j_exit (or another entry) ------------------------------------

f32 walk_forward_attackdist_with_jexit();        // into reach, 60 ticks at most
f32 walk_forward_attackdist_close_with_jexit();  // within 1, 60 ticks at most
f32 walk_backward_walk_ticks_jexit();            // back for walk_ticks, at most 200; then 0
f32 side_step_to_center_with_jexit();            // 25, 50 or 75 ticks to the clearer side
f32 dash_back_with_jexit();                      // a boss steps back instead
f32 jump_towards_opponent_with_jexit();
f32 step_forward_with_jexit();
f32 step_backward_with_jexit();
f32 jump_away_opponent_with_jexit();
f32 side_step_to_center_long_with_jexit();    // 60, 120 or 180 ticks to the clearer side
f32 side_step_to_center_attack_with_jexit();  // 30, 60 or 90 ticks, until he is turned away
f32 catch_opponent();                         // a long-range special of my character's rows
f32 drone_ai_avoid_position_now();            // a side-step to the clearer side
f32 drone_ai_special_attack_now();            // a special attack run at once in the process
f32 drone_walk_backwards_with_jexit();        // back for 10, 20 or 30 ticks
// Into the first style with taunts (charge-ups) and one of them; a charge-up also asks for a
// counter attack on the return, commits to the attack state and decides nothing for 240 ticks.
f32 drone_ai_perform_taunt();
f32 drone_ai_perform_charge_up();
// The push: into the first of styles 0 and 1 whose style word is STYLE_WORD_PUSH, and that
// style's push move run as a scripted attack; without such a style, or with the change refused,
// only back to the stance.
f32 drone_ai_perform_push();
// The knockdown state's follow-up: into the first style with knockdown moves (category 9), one of
// them run in the process (a low one in the low attack's state), then back to the stance.
f32 drone_ai_perform_knockdown();
// Away from a danger area: a side-step, a dash or a walk back with room behind, else a jump at him
// (a side-step inside a danger zone).
f32 drone_ai_avoid_danger_area_now();

// ---- Blocking and rolling answers --------------------------------------------------------------

// 1 to block his attack now. `force` 1 only asks whether an attack that can be defended against
// comes (and notes his attack counter as answered); 0 also rolls the blocking likelihood, with
// the repeated-move rule and the limit of blocks in a row.
s32 drone_ai_should_be_blocking(DroneAI* ai, s32 force);
// For the block loop at a new attack: 1 when the block ends now for a counter (no new block for
// 10 ticks, the block counted as extended), 0 to keep blocking.
s32 drone_ai_check_next_block_state();
// The fighter process where a computer fighter's block ends: back in the stance, a counter or a
// combo requested by the counter roll and the hits blocked, then drone_entry.
f32 drone_blocking_done();
// 1 to roll on getting up (1 for a human); `asked` 1 makes it likelier.
s32 drone_ai_should_roll(s32 asked);
// The counter chance after a block or a side-step (0 with the override's no counters), and its
// roll (1: counter).
s32 drone_ai_counter_chance(const DroneAI* ai);
s32 drone_ai_counter_roll(const DroneAI* ai);
// After answering a move he entered by input: the next 800 ticks refuse blocks unless the lockout
// rolls (option 4 always) clear it.
void drone_ai_set_special_lockout(DroneAI* ai);
// The decision against an ordinary attack: a super defence once a threat, then a block, duck,
// dodge or jump by his block requirement; 1 when it acted.
s32 drone_ai_check_for_normal_blocking(DroneAI* ai);

// ---- Special-move reactions ---------------------------------------------------------------------

// The dispatcher over his (and my) class codes: 1 when a reaction started or the tick is taken.
s32 drone_ai_check_for_special_move_reaction(DroneAI* ai);
// The shared roll whether to react to a special move at all; on yes the lockout and evading.
s32 drone_ai_special_move_block_roll(DroneAI* ai);
s32 drone_ai_check_projectile_head_on(DroneAI* ai);
s32 drone_ai_check_projectile_side(DroneAI* ai);
s32 drone_ai_check_propel_attack(DroneAI* ai);
s32 drone_ai_check_dont_touch_attack_phase1(DroneAI* ai);
s32 drone_ai_check_dont_touch_attack_phase2(DroneAI* ai);
s32 drone_ai_check_from_ground_attack_phase1(DroneAI* ai);
s32 drone_ai_check_from_ground_attack_phase2(DroneAI* ai);
s32 drone_ai_check_all_over_ground_phase1(DroneAI* ai, s32 delay);
s32 drone_ai_check_all_over_ground(DroneAI* ai);
s32 drone_ai_check_cant_dodge_attack(DroneAI* ai);
s32 drone_ai_check_cant_dodge_attack2(DroneAI* ai);
s32 drone_ai_check_avoid_danger_area(DroneAI* ai);
s32 drone_ai_check_attack_from_above(DroneAI* ai);
s32 drone_ai_check_mid_high_spinner(DroneAI* ai);
// One character's move-script questions: fly into a kick, slam the ground.
s32 drone_ai_should_pallux_fly_kick();
s32 drone_ai_should_pallux_ground_slam();

// ---- Throws and the evade attack ----------------------------------------------------------------

s32 drone_ai_check_for_throw(DroneAI* ai);
s32 drone_ai_check_for_extreme_throw(DroneAI* ai);
s32 drone_ai_check_for_aggressive_throw(DroneAI* ai);
s32 drone_ai_check_for_evade_attack(DroneAI* ai);
// Starts the attacking side-step and arms the counter when the roll comes up and he is turned
// away; always 1.
s32 drone_ai_check_for_side_step_counter_attack(DroneAI* ai);

// ---- Obstacles and the arena edge ---------------------------------------------------------------

s32 drone_ai_check_obstacles(DroneAI* ai);
s32 drone_ai_handle_arena_collisions(DroneAI* ai);
s32 drone_ai_check_evade_arena(DroneAI* ai);

// ---- Victim handlers ----------------------------------------------------------------------------

// g_game_number when the computer last chose a finishing move.
extern s32 g_endstrike_game_number;
s32 drone_ai_victim_dizzy(DroneAI* ai);
s32 drone_ai_victim_dizzy_2(DroneAI* ai);
s32 drone_ai_victim_dizzy_3(DroneAI* ai);
s32 drone_ai_victim_ducking(DroneAI* ai);
s32 drone_ai_victim_throw_attempt(DroneAI* ai);
s32 drone_ai_victim_avoid(DroneAI* ai);
s32 drone_ai_victim_frozen(DroneAI* ai);
s32 drone_ai_victim_slipping_on_vomit(DroneAI* ai);
s32 drone_ai_victim_speared(DroneAI* ai);
s32 drone_ai_victim_speared_2(DroneAI* ai);
// The percentage of simply blocking his throw attempt, by option, ladder level and skill.
s32 drone_ai_throw_block_chance(const DroneAI* ai);
// The dizzy computer fighter's own answer; 1 when it took the tick.
s32 drone_ai_im_dizzy();

// ---- The defence's action entries --------------------------------------------------------------

f32 drone_ai_perform_block();          // state 0xA00, the block start noted, into x_block
f32 drone_ai_perform_reversal();       // breaks off whatever runs
f32 drone_ai_perform_impale_attack();  // the same
f32 drone_ai_dodge_3d_with_counter();  // side-steps until he is turned away; the counter roll
f32 drone_ai_counter_attack_now();     // an attack at once, else a jump at him with a counter
f32 jump_towards_opponent_with_j_exit();
f32 jump_towards_opponent_with_attack();
f32 jump_away_opponent_with_j_exit();  // a side-step instead without room behind
f32 walk_forward_attackdist2_with_jexit();
f32 drone_walk_backwards_further_with_jexit();
f32 change_to_weapon_style_with_j_exit();
f32 drone_ai_perform_low_attack();
f32 drone_ai_perform_weapon_attack();
f32 drone_ai_attack_obstacle_now();
// Down under his attack, then a strike (a duck attack) or a throw; a boss blocks instead, and a
// new attack that cannot be ducked turns the duck into a block.
f32 drone_ai_duck_attack();
f32 drone_ai_duck_throw_attack();

// ---- What the watcher asks of others ------------------------------------------------------------

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The two defence
// decisions and the push are entries so that tests can watch the watcher call them.
// clang-format off
#define WATCHER_SERVICES(X)                                                                        \
  X(drone_ai_check_for_special_move_reaction, s32(DroneAI* ai), ai, DEFAULT(0),                    \
    "1 when the computer answered a special move on its way")                                      \
  X(drone_ai_check_for_normal_blocking, s32(DroneAI* ai), ai, DEFAULT(0),                          \
    "1 when the computer chose to block his attack")                                               \
  X(drone_ai_perform_push, rvproc_entry, ai, DEFAULT(j_exit),                                     \
    "the push action (drone_ai_perform_push)")
// clang-format on
SERVICE_TABLE(watcher_services, WATCHER_SERVICES);

// Fills the watcher's entries in the fighters', the states', the hits' and the script commands'
// tables.
void ai_watcher_install();
