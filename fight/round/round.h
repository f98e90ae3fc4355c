// round.h -- the round loop of a fight: the body of the fight process after loading, one call a
// round, from placing the fighters to deciding the round, then either the next round or the end
// of the match with a jump to the next mode; and around it the round clock, the winner rule, the
// end of a round with its counting of rounds, match wins and awards, the reset between rounds, the
// announcements at a round's start and end, the demonstration fight's timer and the floating
// combo texts. docs/round-loop.md gives the flag bits of a round and the decisions taken.
#pragma once

#include "fight/camera/camera.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "kernel/math/rv_math.h"
#include "platform/types.h"

struct rvpdata_plyr;
struct rvpdata_string_obj;

// ---- Globals ---------------------------------------------------------------------------------

// The round's result is round_winner (fight/loading): 0 none yet, then one of these.
constexpr s32 ROUND_WINNER_NONE = 0, ROUND_WINNER_P1 = 1, ROUND_WINNER_P2 = 2, ROUND_DRAW = 3;

extern s32 winner;                     // the match's winner, 1 or 2; -1 after game_init
extern s32 game_time_tick;             // ticks left in the clock's current second
extern s32 last_timer_sec;             // the clock value last drawn; -1 forces a redraw
extern item game_timer_item;           // the clock's text
extern s32 game_loop_count;            // matches played
extern s32 go_into_major_pain_please;  // the round's loser lies down in pain
extern s32 go_into_twitch_death_please;
extern s32 g_GameLossesInARow;  // matches the single human lost in a row

// The clock's second, whatever the television's rate, and the value that turns it off.
constexpr s32 TICKS_PER_CLOCK_SECOND = 60;
constexpr s32 CLOCK_NO_LIMIT = 95;
constexpr s32 CLOCK_TICK_SOUND = 0x1AA7;  // each second below CLOCK_TICK_BELOW
constexpr s32 CLOCK_TICK_BELOW = 11;
constexpr s32 CLOCK_TEXT_ID = 0x2013, CLOCK_TEXT_FONT = 20, CLOCK_TEXT_Y = 406;
constexpr s32 DEMO_TIMER_TICKS = 2100;
constexpr s32 PID_DEMO_BLINKER = 0x2005, PID_COMBO_TEXT = 0x2028, PID_FIGHTING_LINE = 0x1003;
constexpr s32 PID_LIFE_BARS = 0x2003;

// ---- Ending timings --------------------------------------------------------------------------

// Waits in ticks of a character's endings: [0..2] the finishing-move waits of the finisher
// window, [3..4] the waits after a finishing move, [5..7] those after an ordinary win.
struct plyr_ending_timing_row {
  s32 character;  // -1 ends the table and serves any character not listed
  f32 ticks[8];
};
constexpr s32 PLYR_ENDING_TIMING_ROWS = 27;
extern const plyr_ending_timing_row plyr_ending_timings[PLYR_ENDING_TIMING_ROWS];
// The waits after an arena finishing move, by its kind.
struct deathtrap_ending_timing_row {
  s32 kind;  // a negative kind ends the table
  f32 ticks[3];
};
extern const deathtrap_ending_timing_row deathtrap_ending_timings[];

// The character's row, the end row for a character not listed.
const plyr_ending_timing_row* ending_timings_of(s32 character);
// The kind's row; null for a kind not listed.
const deathtrap_ending_timing_row* deathtrap_timings_of(s32 kind);

// ---- The fight and its rounds ----------------------------------------------------------------

// Once a fight, after loading: no rounds won, no winner, round 1, the finisher window closed, and
// the mode's displays (life bars, the practice input log, clock) set up.
void game_init();
// A round's set-up: lives, the round's flag bits and requests cleared, the demonstration's
// press-start text, the fighters at their start in round 1, the fighting line, clock and music.
void round_init();
// Forgets the demonstration's press-start text and its blinker (the attract mode's start-button
// items), as a demonstration's match ends.
void clear_demo_blinker();
// Both fighters to the arena's start positions and angles (the row keeps the heading each had),
// and shown.
void move_plyrs_to_round_start();
// The fight process's body after loading: one call plays one round; it returns 1 (the next round
// follows a tick later) or ends the match with a jump to the next mode.
f32 p_game_loop();
// The end of a round: 1 when the match is over, 0 when another round follows (the fighters reset).
s32 round_over();
// Between rounds: projectiles and impalements cleared, the loser up and the winner back, or after
// an arena finishing move a fresh start at the start positions.
void reset_fight(s32 arena_finisher_done);

// ---- The clock and the winner ----------------------------------------------------------------

// The clock from the mode (practice off; the demonstration 95; else the settings' round time),
// 95 turning it off; the round's start tick, and one update.
void reset_game_timer();
// One tick: 0 once the round has a winner (round_winner) or the demonstration timer ran out, 1
// otherwise. Counts the clock down a second each 60 ticks while it is on and no arena transition
// or finishing move plays, with a tick sound below 11, and redraws it as "%02d".
s32 update_game_timer();
// 0 none yet, 1 player 1, 2 player 2, 3 a draw. A loser decided here has his life set to 0.
s32 check_for_winner();
s32 is_timer_off();
// Once a frame: the seconds of play, and of fighting in the fight and puzzle states.
void service_game_timers();
// The demonstration fight's timer (pid 0x2070), and its blinking press-start text (pid 0x2005).
f32 p_demo_fight_timer();
f32 p_flash_demo_fight_text();
rvpdata_string_obj* round_clock_text();  // the clock's text object, or null
const char* round_clock_digits();        // the clock as last drawn ("%02d"); "" before

// ---- Announcements and texts -----------------------------------------------------------------

// "ROUND", the round's number and "FIGHT" with the announcer's call; returns once they are gone.
void do_fight_effect();
// The round's result: the winner's text (or the draw's) with his name call, the flawless text,
// the waits of his ending timings, and the awards shown at the match's end.
void do_win_effect();
// The two floating combo texts of a side (0 left, 1 right): the hits and the damage.
void show_damage_text(s32 side, s32 hits, s32 damage);
// Removes the fight's 2D objects: the texts 0x2022 and 0x2013, the life bars and the clock.
void destroy_onscreen_fight_2d_objects();
// Zeroes the movesets; the mode switch calls it.
void cleanup_fight();

// ---- The finisher window, join-in, continue and the ladder's ending ----------------------------

constexpr s32 PID_ANNOUNCER = 0x900A;
constexpr s32 ANNOUNCER_SOUND_MALE = 20, ANNOUNCER_SOUND_FEMALE = 21;
constexpr f32 DIZZY_WAIT_TICKS = 420.0f;  // for the loser to become dizzy
constexpr f32 DIZZY_HOLD_TICKS = 300.0f;  // while he stays dizzy and no finisher starts
constexpr s32 LOSER_WITH_OWN_WAIT = 29;   // a loser whose finisher is waited 600 ticks for
constexpr f32 OWN_FINISHER_WAIT = 600.0f;
constexpr s32 CONTINUE_SECONDS = 10;
constexpr f32 CONTINUE_SECOND_TICKS = 70.0f;
constexpr s32 TARGET_GAME_MODE_CONTINUE = 6;  // the continue screen's answer: play on
constexpr s32 JOIN_IN_SOUND = 0x1AA5, JOIN_IN_DEMO_SOUND = 0x1B47;

extern s32 continue_timer;     // seconds left on the continue screen
extern s32 winner_for_ending;  // the player (0 or 1) who completed the ladder
extern s32 char_for_ending;    // and his character

// 1 when the match's winner may close it with a finishing move: a winner, no big boss on either
// side, a finisher record for the winner's character (in his costume), outside the adventure's
// fights, no arena finishing move this round, and blood on.
s32 ck_endstrike_available();
// After a decided match, in the fight process: opens the finisher window with the announcer's
// call when it is allowed, waits for the loser's dizziness and for a finishing move (at most 420
// then 300 ticks), closes it, and lets the loser fall or waits out the finishing move.
void ck_do_endstrike();
// The announcer's call that opens the window (pid 0x900A; its first data word: the loser is a
// woman): the call, then the two pictures grown, held while the window is open, faded.
f32 p_say_end_him();
// 1 when a player pressing start on the computer's port may join the fight.
s32 ok_to_join_in();
// The join-in (pid 0x2073; its first data word the port start was pressed on): leaves a
// demonstration for the attract mode, or makes both players human and goes to the select screen.
f32 do_join_in();
const char* join_in_player_text();  // the joining player's line as last formatted; "" before
// After a match the single human lost: the continue screen's countdown of ten 70-tick steps; a
// continue goes to the select screen, else the profiles are saved and the main menu follows.
f32 do_continue();
s32 get_continue_timer();
// After a completed ladder: the winner's ending unlocked in his profile, the profiles saved, and
// the champion screen.
f32 p_do_ending();

// ---- What the round loop asks of the subsystems around it ------------------------------------

// An arena's start row for one player: his position and angles at a round's start, and the
// heading his object had when the round loop last placed him there.
struct round_start_row {
  RVVECTOR pos;
  RVVECTOR angles;
  f32 heading;
};

// Until the get-up and the step back are built: the fighter blends to his stance at his start
// position.
void blend_to_round_start(rvpdata_plyr* record);

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define ROUND_SERVICES(X)                                                                          \
  /* ---- The arena ---- */                                                                        \
  X(bgnd_start_row, round_start_row*(s32 player), arenas, DEFAULT(nullptr),                       \
    "the arena's start row of player 0 or 1; null: the fighters stay where they are")              \
  X(bgnd_swap_level, void(s32 level), arenas, SKIP, "makes the arena's level current")             \
  X(reset_camera_paths, void(), fight, SKIP, "forgets the camera paths of the last fight")         \
  X(p_attract_camera, rvproc_entry, fight, DEFAULT(p_camera_proc),                           \
    "the demonstration's camera body; null: the fight camera's")                                   \
  /* ---- Combat and finishers ---- */                                                            \
  X(bleed_startup, void(), finishers, SKIP, "the blood of a fight")                                \
  X(bleed_restart, void(), finishers, SKIP, "the blood back to a round's start")                   \
  X(create_wall_monitor, void(), combat, SKIP, "watches the fighters against the arena's walls")   \
  X(sidekick_intro_check, void(), combat, SKIP, "a partner character's entrance in round 1")       \
  X(big_boss_taunt_cam_cut, rvproc_entry, combat, STOP, "a big boss's taunt at round 1")          \
  X(big_boss_wait_for_intro, void(), combat, SKIP, "waits out a big boss's taunt")                 \
  X(run_reaction_cleanup, void(rvpdata_plyr* record), combat, SKIP,                                \
    "runs the fighter's pending reaction clean-up, if any")                                        \
  X(player_postround_chores, void(), combat, SKIP, "the fighters' chores between rounds")          \
  X(getup_from_ground, void(rvpdata_plyr* record), combat, DEFAULT(blend_to_round_start),          \
    "the round's loser gets up; null: he blends to his stance at his start")                       \
  X(give_some_distance, void(rvpdata_plyr* record), combat, DEFAULT(blend_to_round_start),         \
    "the round's winner steps back; null: he blends to his stance at his start")                   \
  X(unimpale_victim, void(rvpdata_plyr* record), combat, SKIP, "frees an impaled fighter")         \
  X(reload_fan, void(rvpdata_plyr* record), combat, SKIP, "gives a thrown weapon back")            \
  X(ck_do_endstrike, void(), fight, SKIP, "the finisher window at the match's end")                \
  X(play_final_endstrike_music, void(), finishers, SKIP,                                           \
    "stops the finisher's start sound and plays its close")                                        \
  X(endstrike_record_ready, s32(rvpdata_plyr* record, s32 alt_costume), finishers, DEFAULT(0),      \
    "1 when the character's finisher record has its first performer function (the second too in "  \
    "the alternate costume); null: no finishers")                                                  \
  X(big_boss_death, rvproc_entry, combat, STOP, "a defeated big boss's own death")                 \
  X(show_endstrike_titles, void(), finishers, SKIP, "the finishing move's title pictures")         \
  X(hide_endstrike_titles, void(), finishers, SKIP, "fades the title pictures out and removes them") \
  X(play_name_call, void(s32 player), combat, SKIP, "the announcer calls the winner's name")       \
  /* ---- Adventure and board game ---- */                                                        \
  X(trial_game_init, void(), adventure, SKIP, "a mission fight's start")                           \
  X(start_fade_snapshot, void(), finishers, SKIP, "a mission fight's fade over a frozen frame")    \
  X(trial_start_new_round, void(), adventure, SKIP, "a mission fight's round start")               \
  X(trial_round_init, void(), adventure, SKIP, "a mission fight's round set-up")                   \
  X(trial_get_round_length, s32(), adventure, DEFAULT(CLOCK_NO_LIMIT),                             \
    "a mission fight's clock")                                                                     \
  X(trial_check_state, s32(), adventure, DEFAULT(0), "a mission fight's winner; 0 none yet")       \
  X(trial_end_round, s32(), adventure, DEFAULT(0), "0 when the mission fight is over")             \
  X(mission_opponent_name, const char*(), adventure, DEFAULT(nullptr),                             \
    "the name of a mission fight's opponent")                                                      \
  X(trial_show_standard_fight_messages, s32(), adventure, DEFAULT(1),                              \
    "1 when the mission fight announces its rounds")                                               \
  X(tarvel_transition_from_fight, void(), adventure, STOP, "leaves a mission fight")               \
  X(rv_chess_advantage_hud, void(), boardgame, SKIP, "a capture fight's advantage display")        \
  X(rv_chess_check_for_endstrike, s32(), boardgame, DEFAULT(0),                                    \
    "1 when the capture fight allows a finishing move")                                            \
  X(rv_chess_game_just_ended, void(), boardgame, SKIP, "a capture fight's round end")              \
  X(rv_chess_transition_from_fight, void(), boardgame, STOP, "leaves a capture fight")             \
  /* ---- The front end: wagers, ladder and where a match ends ---- */                             \
  X(ck_restore_purselet, void(), frontend, SKIP, "gives the wagers back")                           \
  X(award_bet, void(), frontend, SKIP, "pays a placed wager to the match's winner")                \
  X(init_wagering, void(), frontend, SKIP, "the wager's display after its payment")                \
  X(advance_ladder_position, s32(), frontend, DEFAULT(0),                                          \
    "the ladder's next rung; 1 when the ladder is complete")                                       \
  X(p_atm_loop, rvproc_entry, frontend, STOP, "the attract sequence after a demonstration")        \
  X(p_ladder_select, rvproc_entry, frontend, STOP, "the ladder between arcade matches")            \
  X(p_champion_screen, rvproc_entry, frontend, STOP, "the champion screen after a completed ladder")
// clang-format on
SERVICE_TABLE(round_services, ROUND_SERVICES);
