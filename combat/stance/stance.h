// stance.h -- the way back into the fighting stance after every move: the stance returns (the
// animation side), the exits that a move's script or code ends in (the process side) and the
// animation process's landing; and the human fighter's stance loop, which turns the stick into
// steps, sidesteps, a crouch or a block, with the sidestep's dodge and the angle jumps.
//
// Everything here works on the current fighter (plyr_pdata, plyr_obj, plyr_anim_pdata,
// plyr_anim_proc; his_pdata and his_obj once both fighters' objects exist) and runs in his own
// fighter process, which has a stack; aniproc_land runs in his main animation process. The
// continuations (the j_ and p_ bodies below) are entered with jump_sleep(entry, 0) and never
// return to their caller. docs/stance.md gives the decisions.
#pragma once

#include "combat/motion/motion.h"
#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/anim/rv_anim.h"

// ---- Values ------------------------------------------------------------------------------------

// Animations of a fighting style that the stance code plays, by slot.
constexpr s32 STYLE_ANIM_STANCE = 0;
constexpr s32 STYLE_ANIM_STEP_FORWARD = 1, STYLE_ANIM_STEP_BACKWARD = 2;
constexpr s32 STYLE_ANIM_SIDE_STEP_LEFT = 3, STYLE_ANIM_SIDE_STEP_RIGHT = 4;
constexpr s32 STYLE_ANIM_WALK_FORWARD = 5, STYLE_ANIM_WALK_BACKWARD = 6;
constexpr s32 STYLE_ANIM_WALK_LEFT = 7, STYLE_ANIM_WALK_RIGHT = 8;
constexpr s32 STYLE_ANIM_WEAPON_DUCK_BLOCK = 14;
constexpr s32 STYLE_ANIM_CROUCH = 20;
constexpr s32 STYLE_ANIM_DASH_BACK_LAYER = 77;  // played beside the dash back when the style has it
// Shared animations (shared_ani) the exits, the crouch and the movement moves play.
constexpr s32 SHARED_ANI_DASH_BACK = 8;
constexpr s32 SHARED_ANI_WALL_DODGE = 106, SHARED_ANI_WALL_DODGE_OTHER_SIDE = 107;
constexpr s32 SHARED_ANI_JUMP_TOWARDS = 120, SHARED_ANI_JUMP_AWAY = 121;
constexpr s32 SHARED_ANI_SEATED_ROLLUP = 122;
constexpr s32 SHARED_ANI_FRONT_ROLL_LEFT = 124, SHARED_ANI_FRONT_ROLL_RIGHT = 125;
constexpr s32 SHARED_ANI_BACK_ROLL_LEFT = 126, SHARED_ANI_BACK_ROLL_RIGHT = 127;
constexpr s32 SHARED_ANI_FRONT_ROLLUP = 146;  // stays on the fighting line
constexpr s32 SHARED_ANI_CHAMBER = 149;
constexpr s32 SHARED_ANI_CHAMBER_2 = 150;
constexpr s32 SHARED_ANI_REVERSE = 156;
constexpr s32 SHARED_ANI_DUCK_BLOCK = 185;

// The exit kinds of the duck counter read by j_exit_react and j_exit_6.
constexpr s32 EXIT_KIND_STANCE = 0, EXIT_KIND_BLEND_TURNED = 1, EXIT_KIND_GLITCH_TURNED = 2;
// Blend frames (exit word 1) outside this range become EXIT_BLEND_DEFAULT.
constexpr s32 EXIT_BLEND_MIN = 3, EXIT_BLEND_MAX = 100, EXIT_BLEND_DEFAULT = 20;
// A non-zero attack lockout (exit word 2) outside this range becomes EXIT_LOCKOUT_MIN.
constexpr s32 EXIT_LOCKOUT_MIN = 2, EXIT_LOCKOUT_MAX = 60;
// Blend frames (script float 1) of the two in-x exits outside this range become their minimum.
constexpr f32 BLEND_IN_X_MIN = 3.0f, BLEND_IN_X_MAX = 30.0f;

// The moves the stance loop locks out, by move id (disable_this_move_exec).
constexpr s32 MOVE_DODGE = 0x6004;
constexpr s32 MOVE_REPEAT_LOCK =
    40;  // ticks a sidestep's dodge or a dash back stays locked after it
constexpr s32 VERTICAL_HELD_DODGE_LOCK = 30;  // ticks, renewed while up or down stays held
// The dodge of a sidestep: closer than 3 units (squared), its speeds and its sound.
constexpr f32 DODGE_DISTANCE_SQ = 9.0f;
constexpr f32 DODGE_SPEED = 1.75f, DODGE_EXTRA_SPEED = 1.2f;
constexpr s32 SOUND_DODGE = 3523;
// The opponent's attack word that no dodge answers.
constexpr s32 ATTACK_WORD_NO_DODGE = 3;
// The wait for the no-input-until tick on the way back into stance, at most.
constexpr s32 NO_INPUT_WAIT_TICKS = 60;
// The crouch: crouched once the counter is above CROUCHED_AFTER; it counts one a tick and
// CROUCH_ATTACKED_EXTRA more while the opponent attacks.
constexpr s32 CROUCHED_AFTER = 5;
constexpr s32 CROUCH_ATTACKED_EXTRA = 3;
constexpr s32 STAND_UP_TICKS = 5;  // the wait after blending out of a crouch
// The computer opponent's duck requests.
constexpr s32 DUCK_REQUEST_STAND = 1, DUCK_REQUEST_DUCK_BLOCK = 2, DUCK_REQUEST_BLOCK = 3;
// Counters of the adventure missions' statistics the stance loop counts.
constexpr s32 TRIAL_COUNT_STEP_FORWARD = 14, TRIAL_COUNT_STEP_BACKWARD = 15;
constexpr s32 TRIAL_COUNT_CROUCH = 17, TRIAL_COUNT_DODGE = 21, TRIAL_COUNT_DASH_BACK = 23;

// The movement moves.
constexpr f32 SIDEWAYS_WALK_SPEED = 0.9f;
// A forward walk stops turning toward an airborne opponent closer than this (squared).
constexpr f32 WALK_STOP_FACING_DISTANCE_SQ = 1.0f;
constexpr s32 SOUND_DASH = 3441;
constexpr s32 VOICE_GROUP_MOVE = 9;  // the voice of jumps, dashes and rollups
// The jumps: the launch plays the jump toward to this frame at this speed; the flight plays
// JUMP_FLIGHT_FRAMES frames; the landing plays on to JUMP_LAND_EARLY frames before the end.
constexpr f32 JUMP_LAUNCH_FRAME = 11.0f, JUMP_LAUNCH_SPEED = 2.0f;
constexpr f32 JUMP_FLIGHT_FRAMES = 18.0f;
constexpr f32 JUMP_LAND_EARLY = 10.0f;
// A jump toward a grounded opponent closer than this (squared) flies farther, higher and faster.
constexpr f32 JUMP_CLOSE_DISTANCE_SQ = 2.25f;
constexpr f32 JUMP_CLOSE_BOOST_XZ = 1.2f, JUMP_CLOSE_BOOST_Y = 1.3f,
              JUMP_CLOSE_BOOST_GRAVITY = 1.1f;
// The jump away: its speed away from the opponent, its launch and its flight.
constexpr f32 JUMP_AWAY_SPEED = 0.008f;
constexpr f32 JUMP_AWAY_VELOCITY_Y = 0.07f, JUMP_AWAY_GRAVITY = -0.0035f;
constexpr f32 JUMP_AWAY_START_FRAME = 8.0f;
constexpr f32 JUMP_AWAY_SOUND_VOLUME = 0.5f;
// The roll test of a wall dodge (drone_ai_should_roll).
constexpr s32 ROLL_KIND_WALL_DODGE = 1;
// A rollup's frames played on its own before the exit blends over the last ROLLUP_BLEND_FRAMES.
constexpr f32 ROLLUP_MORE_FRAMES = 15.0f, ROLLUP_BLEND_FRAMES = 15.0f;
// The character who dashes back in two hops on his own animation CHAR_ANIM_DOUBLE_DASH.
constexpr s32 CHAR_DOUBLE_DASH = 43, CHAR_ANIM_DOUBLE_DASH = 12;

// The words of the main animation state (its spare words) that the jumps leave for the landing:
// the frame the landing plays to and the last frame to restore afterwards.
constexpr s32 ANIM_SCRATCH_LAND_FRAME = 1;
constexpr s32 ANIM_SCRATCH_LAST_FRAME = 2;
f32 anim_scratch_float(const rvpdata_anim* state, s32 word);
void set_anim_scratch_float(rvpdata_anim* state, s32 word, f32 value);

// ---- Stance returns ----------------------------------------------------------------------------
// Each first sleeps one tick when the skeleton was already posed this tick. With the stick held
// down in a crouching state (bit 0x100) the active style's crouch is blended in at the rate;
// otherwise its stance, blended (blend_) or at once (glitch_). Then the animation process
// animates the fighter again and he is grounded on the fighting line. The blend forms set the
// speed to 1.0 and answer 1 when the crouch was chosen; the glitch forms leave the speed alone.

s32 blend_to_stance(f32 rate);
void glitch_to_stance(f32 rate);
// The same after turning the fighter around: his object's and his animation's mirroring toggled
// together, his weapons following.
s32 blend_to_fstance(f32 rate);
void glitch_to_fstance(f32 rate);

// ---- Exits -------------------------------------------------------------------------------------

// The end of every move: the finisher stance (a finisher style while the finishing-move window is
// open), else the puzzle fighter's loop in the puzzle mode, else the computer opponent's loop for
// a computer-controlled fighter, else p_joy_entry.
f32 j_exit();
// The exits of the six-word exit commands: the animation plays on by itself, the exit words set
// the blend (exit word 1), the attack lockout (exit word 2), the input and block lockouts and the
// opponent's launched flag (exit word 3); the fighter waits until the animation's last B frames
// (B the blend), which then play in B ticks while the stance of the duck counter's kind blends in.
// A speed of 0 counts as less than one frame left: the animation snaps to its last frame.
f32 j_exit_react();
f32 j_exit_6();
f32 j_exit_blend_stance();
// Blend over script float 1's frames (3 outside 3 to 30) into the stance, or the turned stance.
f32 j_blend_to_stance_in_x();
f32 j_blend_to_fstance_in_x();
f32 p_blend_to_stance_in_10();
f32 p_blend_to_fstance_in_10();
f32 p_glitch_to_stance();
f32 p_reverse_to_stance_in_10();
// Plays at script float 1's speed to script float 2's frame, then blends into the stance.
f32 p_comboexit_to_stance();
f32 p_chamber_to_stance();
// Blends into its animation at the rate held in the animation state's first spare float.
f32 p_chamber_to_stance_2();
// A body of the main animation process: plays to the land frame, restores the last frame and
// blends into the stance, then animates as p_animate.
f32 aniproc_land();
// The exit commands' parameters into the current fighter's record: exit words 1 and 2, the
// no-input-until word, the no-block-until word of launches (react) or the ordinary one, exit
// word 3 and the duck counter; or script float 1 and exit word 1.
void set_exit_params(const u32 words[6], bool react);
void set_exit_float_int(f32 value, u32 word1);

// ---- The stance loop ---------------------------------------------------------------------------

// The state the next crouch starts in (0 none): set by p_joy_entry to stay crouched.
extern s32 my_next_duck_state;

// A human fighter's first stance tick (from p_plyr_start).
f32 p_joy_start();
// The way back into stance after a move: the fighter reset to neutral and turned toward the
// opponent, the no-input lockout waited out (at most NO_INPUT_WAIT_TICKS), then the crouch when
// down is held, else the stance loop.
f32 p_joy_entry();
// One tick of the stance loop: it sleeps one tick or continues in a move.
f32 p_joy_loop();
// The crouch, held while down is held (the computer's: until its duck request says stand up).
f32 joy_duck_loop();
// Called every tick of a sidestep: turns it into an evasive dodge while the opponent attacks
// close by.
void dodge_3d_scan();
// The angle jumps: toward or away from the opponent by the side he stands on, then the stance.
f32 x_angle_jump_left();
f32 x_angle_jump_right();

// ---- Movement moves ----------------------------------------------------------------------------
// Fighter entries; each ends in j_exit. A step plays the style's step at its table values,
// turning toward the opponent every frame, and becomes the matching walk when the stick still
// stands where it stood at the start; otherwise it blends into the stance (the turned stance when
// the style table's flag says so). A sidestep scans for the dodge (dodge_3d_scan) up to the
// style's frame, then locks the dodge for MOVE_REPEAT_LOCK ticks. A walk lasts while the stick
// stays where it was and a dead loser leaves it at the next tick.

f32 step_forward();
f32 step_backward();
f32 step_left();
f32 step_right();
f32 walk_forward();  // stops turning for good toward an opponent jumping in close
f32 walk_backward();
f32 walk_left();  // state STATE_SIDESTEP, no turning
f32 walk_right();
// The dash back (state 0x6208) with the style's layer beside it; locked MOVE_REPEAT_LOCK ticks.
f32 joy_dash_back();
// 1 when the current fighter lost the round with no life left, else 0.
s32 check_for_dead_movement();
// The exits of the fight reset: the stance at once, then a wait until the fighter has life; or
// the stance blended in over 0.1.
f32 glitch_to_stance_j_exit();
f32 blend_to_stance_j_exit();

// Continuations of the movement moves while they are not built: the fighter holds his stance a
// tick and the stance loop runs again.
f32 p_joy_move_not_built();

// ---- Jumps
// ---------------------------------------------------------------------------------------
// Subroutines of the fighter process that return once he has landed: the landing hands the rest
// of the jump's animation to the animation process (aniproc_land), which blends into the stance.

// The jump toward the opponent (states 0x6000, then 0x6001). A kick or a punch pressed during the
// launch (state 0x6002 or 0x6003 by then) continues in an early flying attack instead, which does
// not come back. Against a grounded opponent closer than JUMP_CLOSE_DISTANCE_SQ the jump flies
// farther and higher and stops facing him. The flight lasts flight_ticks of its launch, counted
// down by the game speed, while the animation plays JUMP_FLIGHT_FRAMES frames.
void jump_towards_opponent();
// The jump away from the opponent (state 0x6200), waiting until the grounding ends the fall.
void jump_away_opponent();
// The jump of an arena transition: the jump toward without the voice, the early flying attacks
// and the close boost, facing the opponent at once.
void jump_towards_opponent_bgnd_transition();
// The step forward started for a script, which plays it on: returns at once.
void forced_step_forward();

// ---- After a wall hit and a knock-down
// ----------------------------------------------------------- Fighter entries; each ends in a
// stance exit.

// The dodge along the wall, to the side of the stick choice (exit word 1: 1 up, 2 down) as the
// fighter's chest faces; the other side's dodge ends in the turned stance. No dodge, when the
// computer opponent chooses none: the stance.
f32 wall_dodge();
// The rollups: a side from the chest's facing, then rollup_finish into the turned stance.
f32 j_front_roll_left();
f32 j_front_roll_right();
f32 j_back_rollup_OUT();
f32 j_back_rollup_IN();
f32 front_rollup_left();
f32 front_rollup_right();
f32 back_rollup_left();
f32 back_rollup_right();
f32 rollup_finish();
// The front rollup that stays on the fighting line, and the seated one.
f32 front_rollup();
f32 j_ass_rollup();

// ---- What the stance code asks of the subsystems not built yet ---------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define STANCE_SERVICES(X)                                                                         \
  X(step_forward, rvproc_entry, combat, DEFAULT(p_joy_move_not_built),                             \
    "the step toward the opponent")                                                                \
  X(step_backward, rvproc_entry, combat, DEFAULT(p_joy_move_not_built),                            \
    "the step away from the opponent")                                                             \
  X(step_left, rvproc_entry, combat, DEFAULT(p_joy_move_not_built), "the sidestep to the left")    \
  X(step_right, rvproc_entry, combat, DEFAULT(p_joy_move_not_built), "the sidestep to the right")  \
  X(joy_dash_back, rvproc_entry, combat, DEFAULT(p_joy_move_not_built),                            \
    "the dash back, the continuation of exit 21")                                                  \
  X(jump_towards_opponent, void(), combat, STOP,                                                   \
    "the jump toward the opponent; returns once he has landed")                                    \
  X(jump_away_opponent, void(), combat, STOP,                                                      \
    "the jump away from the opponent; returns once he has landed")                                 \
  X(check_for_dead_movement, s32(), combat, DEFAULT(0),                                            \
    "1 when the current fighter lost the round with no life left")                                 \
  X(j_flying_kick1_early, rvproc_entry, combat, STOP,                                              \
    "the big character's flying kick asked for during a jump's launch")                            \
  X(j_flying_kick2_early, rvproc_entry, combat, STOP,                                              \
    "the flying kick asked for during a jump's launch")                                            \
  X(j_flying_punch_early, rvproc_entry, combat, STOP,                                              \
    "the flying punch asked for during a jump's launch")                                           \
  X(drone_ai_should_roll, s32(s32 kind), ai, DEFAULT(1),                                           \
    "1 when the fighter rolls: always for a human, by the computer opponent's choice otherwise")   \
  X(end_of_round_check, void(), combat, SKIP,                                                      \
    "moves the current fighter into his round-end move once the round is over")                    \
  X(back_to_normal, void(), combat, STOP, "the current fighter reset to neutral")                  \
  X(x_block, rvproc_entry, combat, STOP, "the block")                                              \
  X(j_duck_block_loop, rvproc_entry, combat, STOP, "the crouching block")                          \
  X(x_advance_endstrike, rvproc_entry, combat, STOP, "the finisher stance")                        \
  X(drone_entry, rvproc_entry, ai, STOP, "the computer opponent's loop after a move")              \
  X(drone_ai_finished_request, void(rvpdata_plyr* record), ai, SKIP,                               \
    "the computer opponent's duck request is done")                                                \
  X(p_plyr_pz_fighter_entry, rvproc_entry, puzzle, STOP, "the puzzle fighter's loop after a move") \
  X(round_winner, s32, fight, DEFAULT(0), "the round's winner: 0 none, 1 player 1, 2 player 2")    \
  X(trial_increment_state_value, void(s32 player, s32 counter, s32 value), adventure, SKIP,        \
    "counts an event in the running mission's statistics")                                         \
  X(trial_clear_provision, void(), adventure, SKIP,                                                \
    "clears the mission's pending required move of the current fighter")
// clang-format on
SERVICE_TABLE(stance_services, STANCE_SERVICES);

// Fills the entries the stance code answers: the fighters' human stance loop, the pads' crouch
// and angle jumps, the move verbs' stance return, the script exits and their parameters.
void stance_install();
