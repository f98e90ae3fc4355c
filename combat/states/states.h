// states.h -- a fighter's state words and the questions asked about the two fighters (airborne,
// blocking, which side of the screen, mirrored), the blocking switches, the input tests that move
// scripts branch on (the stick, and the button presses they consume from the input log at the
// fighter's cursor), the lockouts of inputs, attacks and special moves, and the attack a fighter
// announces to the computer opponent.
//
// Verbs without a record argument act on the current fighter ("my", plyr_pdata and the globals
// beside it) and his opponent ("his"); outside a fighter's context they answer 0 and change
// nothing. Predicates answer 1 or 0.
#pragma once

#include "combat/anim/anim_verbs.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/services.h"
#include "scene/obj/rv_obj.h"

// ---- State values and bits ----------------------------------------------------------------------

// Bits of a state that the combat code tests.
constexpr s32 STATE_CROUCHING = 0x100;  // the stance returns choose the crouch
constexpr s32 STATE_IN_MOVE = 0x200;    // a move or a reaction is in progress
constexpr s32 STATE_HIT = 0x400;        // a hit reaction: throws cannot take him
constexpr s32 STATE_BLOCKING = 0x800;   // a computer fighter blocks exactly while it is set
constexpr s32 STATE_ATTACKING = 0x1000;

// State values (STATE_STANCE and STATE_TURNING_AROUND with the move verbs).
constexpr s32 STATE_CROUCH = 0x0100;  // the crouch's first state: the stick down reads as nothing
constexpr s32 STATE_CROUCHED = 0x0101;
constexpr s32 STATE_PASSED_OVER = 0x0302;  // attacks of block requirement 0 or 5 pass over him
constexpr s32 STATE_HIT_GROUND = 0x0600;
constexpr s32 STATE_HIT_WALL = 0x0601;
constexpr s32 STATE_WALL_ELIGIBLE = 0x0602;
constexpr s32 STATE_SPEAR_HIT_1 = 0x0603, STATE_SPEAR_HIT_2 = 0x0604;
constexpr s32 STATE_LAUNCHED = 0x0605;
constexpr s32 STATE_DANGER_ZONE_ELIGIBLE = 0x0609;
constexpr s32 STATE_GROUNDED_REACTION = 0x060C;  // never airborne; may block in the air
constexpr s32 STATE_DUCK_BLOCK = 0x0900;
constexpr s32 STATE_DUCK_BLOCK_START = 0x0901;
constexpr s32 STATE_BLOCK = 0x0A00;  // to 0x0A03: the four standing blocks
constexpr s32 STATE_BLOCK_REACTION = 0x0F00;
constexpr s32 STATE_ATTACK = 0x1200;
constexpr s32 STATE_SHOVED = 0x120B;
constexpr s32 STATE_STEP_THROW = 0x120C;
constexpr s32 STATE_ATTACK_DOWN = 0x1300;
constexpr s32 STATE_STEP_FORWARD = 0x2000, STATE_STEP_BACKWARD = 0x2001, STATE_SIDESTEP = 0x2003;
constexpr s32 STATE_FLYING_ATTACK = 0x3200;
constexpr s32 STATE_WATCHING_FALL = 0x3202;  // the winner watching the loser fall: airborne
constexpr s32 STATE_SLAM = 0x3203;
constexpr s32 STATE_KNOCKED_OUT = 0x4200;
constexpr s32 STATE_VICTORY = 0x4201;
constexpr s32 STATE_DIZZY = 0x4203;
constexpr s32 STATE_LIFTED = 0x4206;  // a fighter who was lifted cannot be impaled
constexpr s32 STATE_FINISHER_STANCE = 0x420D;
constexpr s32 STATE_JUMP_LAUNCH = 0x6000;
constexpr s32 STATE_JUMP_AIRBORNE = 0x6001;
// A kick or a punch pressed during a jump's launch: the early flying attack follows it.
constexpr s32 STATE_JUMP_KICK_EARLY = 0x6002, STATE_JUMP_PUNCH_EARLY = 0x6003;
constexpr s32 STATE_JUMP_AWAY = 0x6200;
constexpr s32 STATE_COUNTER_STANCE = 0x6205;
constexpr s32 STATE_DASH_BACK = 0x6208;
constexpr s32 STATE_FROZEN = 0xC600;
constexpr s32 STATE_FROZEN_IN_AIR = 0xC602;
constexpr s32 STATE_HELD_VICTIM = 0xC603;
constexpr s32 STATE_SPEAR_THROW = 0xD200;

// Character ids of the big characters.
constexpr s32 CHAR_BIG_1 = 0, CHAR_BIG_2 = 33;
// The attack counter's word of the record's attack info, which the opponent watches.
constexpr s32 ATTACK_INFO_COUNTER = 0;

// ---- The state words ----------------------------------------------------------------------------

// previous state := state; state := s; a state of 0 also clears the secondary state.
void set_my_state(s32 s);
void set_my_secondary_state(s32 s);
s32 get_his_secondary_state();
s32 get_his_previous_state();

// ---- Predicates ---------------------------------------------------------------------------------

// A big boss never; states 0x0605, 0x3202, 0xC602 and 0x6001 always; 0x060C never; otherwise
// while the object's vertical velocity and its gravity are both non-zero (never without one).
s32 is_plyr_airborn(rvobj* obj, rvpdata_plyr* record);
s32 am_i_airborn();
s32 is_he_airborn();
// Player 1's record and object for x = 0, player 2's otherwise.
s32 is_pX_airborn(s32 x);
// 1 in state 0x0600 after 0x0605; otherwise the airborne test on me.
s32 am_i_airborn_check_in_reaction();
// My life is player 1's while the running process is player 1's fighter process (pid 0x1001),
// else player 2's; his is the other.
s32 do_i_have_life_left();
s32 does_he_have_life_left();
s32 am_i_a_big_character();  // characters 0 and 33
// A big boss, or a fighter whose active moveset carries weapons.
s32 should_weapon_block(rvpdata_plyr* record);
s32 should_i_weapon_block();
// The blocking test, its rules in order: not in 0x0605 or 0x3202; a computer fighter exactly
// while his state has bit 0x800; not without an object; not while the object is airborne, unless
// in 0x060C; not while blocking is disabled or he is launched, nor before either no-block-until
// tick; not where an adventure fight's mission forbids it; not before the fight starts; otherwise
// while the block button is held on his port.
s32 is_plyr_blocking(rvpdata_plyr* record);
s32 is_he_blocking();
s32 am_i_blocking();
// A computer fighter: state bits 0x800 and 0x100; a human: blocking with the stick held down.
s32 is_plyr_duck_blocking(rvpdata_plyr* record);
s32 is_he_duck_blocking();
s32 am_i_duck_blocking();
// His blocking test, not duck blocking, and not in 0x0101, 0x0302, 0x0900 or 0x0901.
s32 is_he_blocking_throw();
// Launched, or coming out of 0xC602, 0xC600 or 0x4206.
s32 disable_impale_check();
s32 was_i_hit_x_times(s32 n);  // my hit count >= n
// The other player's attack counter: player 2's in player 1's fighter process (pid 0x1001), else
// player 1's.
s32 get_his_attack_counter();
s32 plyr_get_f_constrained(rvpdata_plyr* record);

// ---- The screen side ----------------------------------------------------------------------------

// s = (H.x - C.x)(M.z - C.z) - (H.z - C.z)(M.x - C.x) with the camera at C, me at M and him at H
// in the ground plane: below 0 when I am on the left of the screen. 0 without the camera or
// either object.
f32 screen_side(const rvobj* me, const rvobj* him);
// A fighter's mirroring: the flipped bit of his object XOR the mirror flag of his animation.
s32 plyr_mirrored(rvpdata_plyr* record);
s32 am_i_on_the_left();
s32 am_i_on_the_left2(rvobj* me, rvobj* him);
s32 is_my_chest_to_screen();   // on the left XOR mirrored
s32 is_his_chest_to_screen();  // the same, seen from him
s32 am_i_flipped();
s32 is_he_flipped();
s32 am_i_flipped_or_turned();  // mirrored XOR (s > 0)

// ---- Blocking switches --------------------------------------------------------------------------

void disable_blocking();
void enable_his_blocking();     // his launched flag cleared
void enable_all_my_blocking();  // block-disabled, launched and both no-block-until ticks cleared

// ---- The stick ----------------------------------------------------------------------------------

// Stick states of the input log and of joypad_state_5.
constexpr s32 STICK_NEUTRAL = 0, STICK_UP = 1, STICK_DOWN = 2, STICK_TOWARD = 3, STICK_AWAY = 4;

// On the record's port, tested in this order: 1 up; 2 down (0 instead in state 0x0100); 3 toward
// the opponent, 4 away from him (stick right is toward while s < 0, stick left while s > 0);
// 0 none. A computer fighter reads 0.
s32 joypad_state_5(rvpdata_plyr* record);
s32 my_joypad_state_5();
// 1 left, 2 right (5 for either with down held), 3 up, 4 down, 0 none; a computer fighter reads 0.
s32 my_pad_position();
// My screen side value s; a computer fighter reads 0.
f32 which_way_is_towards();

// ---- Button presses consumed from the input log -------------------------------------------------

// The fighter's cursor on his player's general input log (p1_switch_log, p2_switch_log): the
// entry last consumed, and that entry's switch row and tick. -1 before the first entry.
extern s32 p1_current_log_index, p2_current_log_index;
extern s32 p1_current_switch_bit, p2_current_switch_bit;
extern s32 p1_current_switch_time, p2_current_switch_time;

// Puts my cursor on my newest entry (an attack starts reading the presses that follow it).
void set_my_current_switch_to_newest();
// Consumes every press made so far: my cursor and its switch on my newest entry (the switch last
// handled is the cursor's own on this host).
inline void update_my_last_switch() { set_my_current_switch_to_newest(); }
// Moves my cursor on by one entry unless it stands on the newest; when the newest entry then lies
// more than one entry ahead, the presses in between are dropped: the newest entry moves up to
// follow the cursor's entry directly. My player is player 1 when my object is player 1's.
void advance_my_current_switch();
// A press of `button` (a switch row) consumed from my input log. A mission's scripted fighter
// (control state 3) answers from the mission's switch word instead. Otherwise the entry after the
// cursor must hold the button and, when with_direction is non-zero, the stick state `direction`;
// then the cursor moves on. Each press found counts in the record's button-press counter.
s32 check_button_and_pad(s32 button, s32 direction, s32 with_direction);
// A computer fighter answers from the computer opponent's command stream, moving it on when the
// command presses the button (and holds the direction).
s32 was_button_pressed(s32 button);
s32 was_button_and_direction(s32 button, s32 direction);

// ---- Lockouts -----------------------------------------------------------------------------------

constexpr s32 SUPERCHARGE_LOCKOUT = 120;  // ticks

// Each duration is in ticks of 60 Hz (game_tick_after).
void disable_joy_temp(s32 ticks);    // no input until then
void disable_my_attacks(s32 ticks);  // no attack until then
// The per-style lockout of the active style: styles 0 and 1 only.
void disable_attack5(s32 ticks);
void disable_supercharge();

// The four most recently disabled moves, newest first. Disabling the move of the newest slot
// renews its tick; any other move shifts the slots down, the oldest dropped (a move in an older
// slot is not looked for, so it may hold two slots).
void disable_this_move_exec(s32 move, s32 ticks);
// The newest slot that holds the move is cleared.
void enable_this_move_exec(s32 move);
// 1 when the move is not unlocked for me, or a slot holds it and game_tick_ctr is below its tick
// (unsigned).
s32 is_this_move_disabled_exec(s32 move);

// ---- The announced attack -----------------------------------------------------------------------

// The move word the computer opponent reads, and how often it followed itself.
void plyr_going_to_attack_with_action(s32 action);
// The same with a style-table entry {kind, value}: its value.
void plyr_going_to_attack_with(const s32* entry);

// ---- What the states and input tests ask of the modules above -----------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define STATES_SERVICES(X)                                                                         \
  X(camera_obj, rvobj*(), fight, DEFAULT(nullptr), "the camera object; null while there is none")  \
  X(is_big_boss, s32(rvpdata_plyr* record), fight, DEFAULT(0),                                     \
    "1 when the fighter's character data marks a big boss")                                        \
  X(is_weapon_style, s32(moveset* style), combat, DEFAULT(0),                                      \
    "1 when the moveset's style table names a weapon")                                             \
  X(trial_block_callback, s32(s32 player), adventure, DEFAULT(1),                                  \
    "0 when the adventure fight's mission forbids the side to block")                              \
  X(drone_ai_check_button_press, s32(s32 button), ai, DEFAULT(0),                                  \
    "1 when the computer's current command presses the button")                                    \
  X(drone_ai_check_button_direction, s32(s32 direction), ai, DEFAULT(0),                           \
    "1 when the computer's current command holds the direction")                                   \
  X(advance_cur_cmd_idx, void(), ai, SKIP, "moves the computer's command stream on")
// clang-format on
SERVICE_TABLE(states_services, STATES_SERVICES);

// Fills the entries that the combat verbs answer in the pads', the move verbs' and the script
// commands' tables.
void combat_install();
