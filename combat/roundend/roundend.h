// roundend.h -- a fighter on the floor and at the end of a round: the stay-down rule, the get-ups
// from the ten floor poses and the roll-up checks; the launch timed to land on a frame, the waits
// for the landing and the landing chores with the combo message; the end of a round (staying down
// dead, the routing of winner and loser into their round-end moves), the reset to neutral, the
// round's start and end chores, the taunts that give life back; the small sound, voice and effect
// verbs of move scripts and the numbered verb table they call; and the round-end moves: victory,
// dizzy, the fall and the boss's endings.
//
// Everything works on the current fighter (plyr_pdata, plyr_obj, plyr_anim_pdata, plyr_anim_proc;
// his_pdata and his_obj once both fighters exist). "My life" is player 1's while the running
// process is player 1's fighter process (pid 0x1001), else player 2's; dead means exactly 0.0.
// The continuations (j_ and the round-end moves) are entered with jump_sleep(entry, 0) and never
// return to their caller. docs/round-end.md gives the decisions.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/anim/rv_anim.h"

// ---- Values ------------------------------------------------------------------------------------

// Floor poses (the record's getup_word), one per get-up.
constexpr s32 FLOOR_POSES = 10;
// Shared animations of the get-ups, the crouch from the back, the victory turn, the fall and the
// dizzy stand.
constexpr s32 SHARED_ANI_GETUP_BACK_3 = 132, SHARED_ANI_GETUP_BACK_6 = 134;
constexpr s32 SHARED_ANI_GETUP_BACK_9 = 136, SHARED_ANI_GETUP_BACK_12 = 138;
constexpr s32 SHARED_ANI_GETUP_FRONT_4 = 141, SHARED_ANI_GETUP_FRONT_6 = 142;
constexpr s32 SHARED_ANI_GETUP_FRONT_10 = 145, SHARED_ANI_GETUP_FRONT_12 = 146;
constexpr s32 SHARED_ANI_GETUP_SIT_6 = 147, SHARED_ANI_GETUP_SIT_12 = 148;
constexpr s32 SHARED_ANI_VICTORY_TURN = 156;
constexpr s32 SHARED_ANI_FALL = 201;
constexpr s32 SHARED_ANI_DIZZY = 203;
// Character animations (index into the record's own animations, id 400 + index).
constexpr s32 CHAR_ANI_FOUR_ARMS_DIZZY = 8;  // character 30's own dizzy stand
constexpr s32 CHAR_ANI_BOSS_WALK = 12, CHAR_ANI_BOSS_TURN = 25;
constexpr s32 CHAR_ANI_FIRST_REACTION = 20;  // the first reaction played on the victim (id 420)

// The get-up's speed, and the frame of shared 201 where the fall lands.
constexpr f32 GETUP_SPEED = 1.2f;
constexpr f32 FALL_LAND_FRAME = 49.0f;
// A launch lands at its object's height less this (its feet below its origin).
constexpr f32 LAUNCH_FEET_OFFSET = 0.19f;
// The discriminant of the landing time is raised to this when smaller.
constexpr f32 LAUNCH_MIN_DISCRIMINANT = 0.001f;
// The combo message: shown for COMBO_TEXT_HITS hits or more, or for two with more than
// COMBO_TEXT_TWO_HIT_DAMAGE of damage.
constexpr s32 COMBO_TEXT_HITS = 3;
constexpr f32 COMBO_TEXT_TWO_HIT_DAMAGE = 0.15f;

// The round-end states (the winner's and the loser's).
constexpr s32 STATE_VICTORY_NO_SCRIPT = 0x4253;
// The waits of the winner, at most.
constexpr s32 VICTORY_WAIT_TICKS = 240;
// victory_proper_flip_flags when the victory turn was played mirrored.
constexpr u32 VICTORY_FLIP = 8;
// Dizzy character 1 tries this many style changes to leave a weapon style.
constexpr s32 DIZZY_STYLE_TRIES = 3;
// The boss's idle frames between his round-end steps, and the distance (squared) that makes him
// walk off once more.
constexpr s32 BOSS_IDLE_FRAMES = 29;
constexpr f32 BOSS_WALK_AGAIN_DISTANCE_SQ = 7.5f;
constexpr s32 SND_BOSS_GRUNT_1 = 436, SND_BOSS_GRUNT_2 = 437;
// The command-script function a boss's death runs.
constexpr const char* BOSS_DEATH_FUNCTION = "boss_death";

// The taunts: the life a taunt gives (times the factor), the factor's fall, the lockout.
constexpr f32 TAUNT_LIFE = 0.1f, TAUNT_DECAY = 0.8f;
constexpr s32 TAUNT_LOCKOUT_TICKS = 70;
constexpr s32 TRIAL_COUNT_TAUNT = 27;
// The bleeding of an impaled fighter: a full life in 2400 ticks.
constexpr f32 IMPALE_BLEED_RATE = -0.000416667f;
constexpr s32 PID_TARVEL_BLEEDING = 0x900F;
// Combo breakers at a round's start.
constexpr s32 ROUND_COMBO_BREAKERS = 3;
// The verb table: slots 0 to 52.
constexpr s32 QOV_SLOTS = 53;

// ---- Get-ups -----------------------------------------------------------------------------------

// 1 when the current fighter stays on the floor: dead, and, once the match is decided, also a
// capture fight that says fall, dizzy (0x4203) or a finished finishing move. When the match is not
// decided the object's velocity is zeroed too.
s32 stay_down_check();
// The ten get-ups (script exits 7 to 14, 19 and 20), by floor pose 0 to 9.
f32 j_getup_back_9();
f32 j_getup_back_6();
f32 j_getup_back_12();
f32 j_getup_back_3();
f32 j_getup_front_12();
f32 j_getup_sit_6();
f32 j_getup_sit_12();
f32 j_getup_front_4();
f32 j_getup_front_6();
f32 j_getup_front_10();
// The roll-up checks of a lying fighter: each returns (0.0) or continues in a roll.
void back_rollup_check();
void back_rollup_check_reverse();
void front_rollup_check();
// 0 when dead; a computer fighter's choice to roll; a human holding back or up.
s32 is_fast_getup();
// From the back into the crouch: pushed away, the first frames of the back get-up, the crouch.
f32 back_to_crouch();

// ---- Launch and landing ------------------------------------------------------------------------

// Vertical velocity and gravity; gravity and ground-and-line bits on.
void launch_me_up(f32 velocity_y, f32 gravity);
// The ticks until an object at height h above its landing, launched at v under gravity g, lands:
// the root of h + v t + g t^2 / 2 = 0 that lies ahead (the discriminant at least
// LAUNCH_MIN_DISCRIMINANT). Not raised to a tick: the caller does. A gravity of 0 gives 1 tick.
f32 launch_land_ticks(f32 velocity_y, f32 gravity, f32 height);
// The animation started without root motion, played to the launch frame at the launch speed, the
// fighter launched, the animation's speed set to reach the land frame when he lands (at least a
// tick), then played there; the wait for the landing and the landing chores.
void launch_n_land_ani(anim_script* anim, s32 sound, f32 launch_frame, f32 launch_speed,
                       f32 land_frame, f32 velocity_y, f32 gravity, f32 blend);
// A fall backward at gravity -0.01 until the gravity bit goes; then grounded.
void wait_for_backland();
void match_my_ypos_with_his();
void hit_START_chores(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude);
void land_chores(s32 sound_1, s32 sound_2, f32 shake_ticks, f32 amplitude);
// Shows the combo's damage text when due, registers it with the mission, clears the counts.
void check_for_combo_message();

// ---- Round end ---------------------------------------------------------------------------------

extern u32 victory_proper_flip_flags;

// A fighter on the floor at the round's end: stays there while dead (or gets up for the round-end
// moves), else back into the stance and the fight.
f32 j_stay_down_dead();
// Moves the current fighter into his round-end move once the round is over; returns otherwise.
void end_of_round_check();
void back_to_normal();
void player_initialize_chores();
void player_postround_chores();
void taunt_raise_my_life_bar();
s32 taunt_increase_life(f32 gain, f32 decay);

// ---- Verbs of move scripts ---------------------------------------------------------------------

void play_sound_1(s32 sound);
void play_sound_2(s32 sound_1, s32 sound_2);
void random_voice_him(s32 row);
void random_hit_n_voice(s32 hit_row, s32 voice_row);
// Camera shake (ticks 0: none), hit sound, voice and the running fighter's rumble.
void shake_hit_voice(s32 ticks, s32 hit_row, s32 voice_row, f32 amplitude);
void vexmire_voice_call();
void special_move_cam_him(f32 orbit, f32 radius, f32 height, f32 yaw, f32 pitch, s32 move, s32 hold,
                          s32 extra);
void auto_ani_off();
void auto_ani_on();
void disable_both_repel_flags();
void head_tracking_on();
void head_tracking_off();
void impale_him();
void start_impale_bleeding();
void gut_bleed_me(s32 level);
void face_bleed_me(s32 level);
void temp_vomit();
void zero_my_hit_count();
void set_my_float_1(f32 x);
void slamdown_reaction_max_hit_rules();
void popup_reaction_max_hit_rules();
extern f32 debug_x, debug_y, debug_z;
extern s32 debug_int_1, debug_int_2;
void init_debug_variables();

// The verb table; an empty slot is null.
typedef void qov_fn();
extern qov_fn* const qov_function_pointers[QOV_SLOTS];
// Calls slot n when it is filled; n outside 0 to 52 is ignored.
void qov_call(s32 n);

// ---- Round-end moves ---------------------------------------------------------------------------

f32 victory();
f32 dizzy();
f32 fall_dead();
f32 big_boss_end_of_round();
f32 big_boss_death();
u32 get_victory_flip_flags();
void idle_his_anim_proc();
void clear_his_f_constrained();
s32 get_endstrike_available_flag();

// ---- What these moves ask of the subsystems not built yet --------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define ROUNDEND_SERVICES(X)                                                                       \
  X(rv_chess_should_i_fall_down, s32(), boardgame, DEFAULT(0),                                     \
    "1 when the capture fight's loser stays on the floor")                                         \
  X(rv_chess_did_the_king_just_lose, s32(), boardgame, DEFAULT(0),                                 \
    "1 when the capture fight's leader has just lost")                                             \
  X(rv_chess_set_breaker_value, s32(), boardgame, DEFAULT(ROUND_COMBO_BREAKERS),                   \
    "the combo breakers of a capture fight's fighter")                                             \
  X(skip_end_of_trial_wrapup, void(), adventure, SKIP,                                             \
    "the mission fight's end without its wrap-up")                                                 \
  X(end_of_trial_wrapup, void(s32 won), adventure, SKIP, "the mission fight's wrap-up")            \
  X(trial_run_loser_animation_script, rvproc_entry, adventure, STOP,                               \
    "the mission's own fall of the loser")                                                         \
  X(trial_register_combo, void(s32 player, s32 hits, f32 damage), adventure, SKIP,                 \
    "tells the mission of a finished combo")                                                       \
  X(p_tarvel_register_bleeding, rvproc_entry, adventure, STOP,                                     \
    "the adventure's record of a bleeding fighter")                                                \
  X(in_fight_random_snd_check, void(), combat, SKIP, "a chance of a character's random sound")     \
  X(go_into_twitch_death, rvproc_entry, combat, DEFAULT(j_stay_down_dead),                         \
    "the twitching death throe; null: he lies still")                                              \
  X(go_into_major_pain, rvproc_entry, combat, DEFAULT(j_stay_down_dead),                           \
    "the major-pain throe; null: he lies still")                                                   \
  X(r_jump_slambounce_final_hit, rvproc_entry, combat, STOP, "a slammed victim's final hit")       \
  X(r_jump_chin3_final_hit, rvproc_entry, combat, STOP, "a juggled victim's final hit")            \
  X(dizzy_kill_pfx, void(), finishers, SKIP, "stops the dizzy eye effects")                        \
  X(plyr_bleed_small_cycle_ext, void(rvobj* fighter, s32 level, rvobj* source), finishers, SKIP,   \
    "a small bleeding cycle")                                                                      \
  X(plyr_bleed_medium_cycle, void(rvobj* fighter, s32 level), finishers, SKIP,                     \
    "a medium bleeding cycle")                                                                     \
  X(plyr_bleed_large_ext, void(rvobj* fighter, s32 level, rvobj* source), finishers, SKIP,         \
    "a large bleeding")
// clang-format on
SERVICE_TABLE(roundend_services, ROUNDEND_SERVICES);

// Fills the entries these moves answer in the stance's, the fighters', the round's, the hits', the
// move verbs' and the script commands' tables, binds the get-ups as script exits and the
// commands of the round-end moves.
void roundend_install();
