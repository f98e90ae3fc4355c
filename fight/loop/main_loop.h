// main_loop.h -- the game's heartbeat: start-up, the frame loop, the one way between game modes
// (gamelogic_jump, get_clean_system, init_global_vars) and the microsecond timers. The steps
// whose subsystems are not built yet are the entries of main_loop_services.
#pragma once

#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/glue/gcutils.h"

struct DroneOverrideInfo;  // the computer opponent's mission override

// ---- The program
// ---------------------------------------------------------------------------------

// The game: start-up, then frames until the program ends (the window closed, or end_game_loop).
// The program's exit status: 0, or 1 after a start-up step or a top-level process failed (each
// reported on one line).
int game_main();
// Start-up, in main's order: the reset watch, the heaps, the boot picture, the hardware, the
// renderer, the file system, the particle interface, the language, the game speed, the state
// stack, the kernel, sections and file tables, controllers, memory card, sound, settings and
// profiles, the permanent art and strings, the particle system, the random seed (the start-up's
// microseconds, or --seed), and the first top-level process (the attract mode). False, with one
// line naming the step, when hardware_init, init_display, init_controller or init_memcard fails.
// The service tables are filled before it (services_install). Once per run.
bool game_startup();
// One pass of the frame loop: its logic, then its drawing. False once the program is to end:
// end_game_loop was called, the window was closed, a top-level process could not be made twice, or
// under --end-with-replay the replayed input is used up (status 0) or was refused or damaged
// (status 1).
bool game_frame();
// The pass's two halves, for the tests and the frame benchmark that time or skip the drawing.
// The logic: the counters, delayed frees, pads, timers, the card message, unstacking, the
// particle environment, the process pass, the file and sound ticks; false when a mode switch
// abandoned the frame (or the program is to end), and the drawing is then not done. The drawing:
// Render while the world exists (under --logic-only only render_without_drawing), then the
// clean-up purge.
bool game_frame_logic();
void game_frame_render();
// Asks the frame loop to end the program with `status` once the running pass is over.
void end_game_loop(int status);
// The status the program ends with so far: -1 while it runs on.
int game_exit_status();

// The time the run's parts have taken so far, in seconds (--time-frames reports them): the
// start-up; the frames, whole (game_frame, with any wait for the retrace); their logic, mode
// switches included, of which the process pass and the file and sound ticks; their drawing.
// `frames` counts the passes whose logic ran.
struct frame_timings {
  u64 frames;
  f64 startup, whole, logic, processes, files_and_sound, drawing;
};
const frame_timings& game_frame_timings();

// The pid and priority of a mode's top-level process.
constexpr s32 PID_TOP_LEVEL = 0x2001;
constexpr s32 TOP_LEVEL_PRIORITY = 31;

// ---- Modes
// ---------------------------------------------------------------------------------------

// Jump modes: they choose the fixed-block heap sizes of the mode entered.
constexpr s32 JUMP_ATTRACT = 0;
constexpr s32 JUMP_SELECT = 1;
constexpr s32 JUMP_FIGHT = 2;
constexpr s32 JUMP_PUZZLE = 3;
constexpr s32 JUMP_ADVENTURE = 4;
constexpr s32 JUMP_BOARD_GAME = 5;
constexpr s32 JUMP_MENUS = 6;
constexpr s32 JUMP_VAULT = 7;
constexpr s32 JUMP_ENDINGS = 9;
constexpr s32 JUMP_CREDITS = 10;

// The one way between modes. The game-state stack becomes [1] and the controllers go off; then
// everything of the mode goes (get_clean_system, with the heaps sized for `mode`), a new top-level
// process starts in `entry` (own stack, PID_TOP_LEVEL, TOP_LEVEL_PRIORITY, no data) and the
// controllers come on. From a process's turn it never returns: the turn ends as rvproc_die ends
// it, the rest of the pass is not run, and the frame loop switches instead of ticking the files
// and sound and rendering, then starts the next frame. Outside a pass it switches at once (at
// start-up, in tests) and returns; from the frame loop's other steps (a file completion), the loop
// switches after that step.
void gamelogic_jump(s32 mode, rvproc_entry* entry);
// Tears down and rebuilds everything that lives for one mode, sizing the fixed-block heaps for
// jump_target_mode: processes, objects, fonts, lights, effect banks, the world, the sounds.
void get_clean_system();
// The game's globals for a new mode: the stamp counter rearmed, the arena block and flag bytes 0
// to 2 cleared, the current-fighter globals and weak handles cleared, the state stack rebuilt on
// its top, the controllers on, the tables that scripts read registered.
void init_global_vars();

// ---- Microsecond timers
// --------------------------------------------------------------------------

constexpr s32 USEC_TIMERS = 9;
struct usec_timer_data {
  s32 running;
  s32 unused;
  u64 start;    // microseconds
  u64 elapsed;  // microseconds
};
extern usec_timer_data usec_timers[USEC_TIMERS];
// Start timer n (0 to 8; others are ignored); stop it and return the microseconds since its start.
void start_usec_timer(s32 n);
u64 stop_usec_timer(s32 n);

// ---- The steps of subsystems not built yet
// ------------------------------------------------------- X(entry, type, provider, if null, what it
// is): see kernel/proc/services.h. Rows in the order the loop calls them: start-up, the frame, the
// mode switch, init_global_vars.
// clang-format off
#define MAIN_LOOP_SERVICES(X)                                                                      \
  /* ---- Start-up ---- */                                                                         \
  X(init_switch_log, void(), fight, SKIP, "empties the input logs")                                \
  X(init_memcard, s32(), saves, DEFAULT(1), "starts the memory-card library; 0 on failure")        \
  X(init_player_profiles, void(), saves, SKIP, "empties both players' profiles")                   \
  X(init_gsettings, void(), frontend, SKIP, "the game settings' defaults")                         \
  X(tarvel_state_init, void(), adventure, SKIP, "clears the adventure's state")                    \
  X(p_attract_mode, rvproc_entry, frontend, STOP, "the attract mode: the first top-level process")  \
  /* ---- The frame ---- */                                                                        \
  X(scan_switches, void(), fight, DEFAULT(handle_reset_switch),                                    \
    "reads the pads; null: the reset button and the window are still watched")                     \
  X(service_game_timers, void(), fight, SKIP, "the play-time counters")                            \
  X(is_controller_removed, s32(), fight, DEFAULT(0), "a controller has been pulled out")           \
  X(ck_mcard_msg, s32(), saves, DEFAULT(0), "a memory-card message is pending")                    \
  X(mcard_msg_handler, void(), saves, SKIP, "shows the pending memory-card message")               \
  X(unstack_switches, void(), fight, SKIP, "turns new presses into handler processes")             \
  /* ---- The mode switch (get_clean_system and gamelogic_jump) ---- */                            \
  X(turn_controllers_off, void(), fight, SKIP, "sets the controllers-off bit, clears the switches") \
  X(turn_controllers_on, void(), fight, SKIP, "clears it, enables the owned ports")                \
  X(turn_camera_off, void(), fight, SKIP, "stops the fight camera")                                \
  X(reset_obstacle_internal_id, void(), fight, SKIP, "restarts the obstacles' ids")                \
  X(turn_all_rumble_motors_off, void(), fight, SKIP, "stops the rumble process and every motor")   \
  X(turn_all_ports_on, void(), fight, SKIP, "enables every port")                                  \
  X(turn_switch_log_off, void(), fight, SKIP, "stops the input logging")                           \
  X(delete_player, void(s32 player), fight, SKIP, "deletes player 0 or 1's fighter")               \
  X(cleanup_player_globals, void(), fight, SKIP, "the fighters' globals")                          \
  X(destroy_background_extras, void(), arenas, SKIP, "the arena's extra objects and processes")    \
  X(terminate_bgnd_collisions, void(), fight, SKIP, "the arena's collision data")                  \
  X(clear_ground_fx, void(), combat, SKIP, "forgets the arena's two landing-effect hooks")         \
  X(screen_engine_cleanup, void(), frontend, SKIP, "the screen engine of the mode")                \
  X(cleanup_minigame_system, void(), puzzle, SKIP, "the puzzle mode")                              \
  X(cleanup_tarvel, void(), adventure, SKIP, "the adventure mode")                                 \
  X(rv_chess_cleanup, void(), boardgame, SKIP, "the board game")                                   \
  X(cleanup_drone_ai, void(), ai, SKIP, "the computer opponents' records")                         \
  X(cleanup_fight, void(), fight, SKIP, "the fight's records")                                     \
  X(term_collision_system, void(), fight, SKIP, "the collision system")                            \
  X(menu_init, void(), frontend, SKIP, "prepares the menus for the mode")                          \
  X(bleed_init, void(), finishers, SKIP, "the blood system for the mode")                          \
  X(initialize_background_danger_zones, void(), fight, SKIP, "the camera's danger zones")          \
  X(clear_mcard_msg_active, void(), saves, SKIP, "clears the memory-card message flag")            \
  X(init_collision_system, void(), fight, SKIP, "starts the collision system")                     \
  X(init_camera, void(), fight, SKIP, "makes the fight camera")                                    \
  X(init_screen_engine, void(), frontend, SKIP, "starts the screen engine for the mode")           \
  /* ---- init_global_vars ---- */                                                                 \
  X(init_bgnd_info_struct, void(), arenas, SKIP, "clears the arena block's per-mode words")        \
  X(setDroneOverrideSwitch, void(s32 on, const DroneOverrideInfo* info), ai, SKIP,                 \
    "the computer opponent's mission override, off")                                               \
  X(adventure_script_table, void*(const char* name), adventure, DEFAULT(nullptr),                  \
    "the adventure's table of that name that scripts read, or null")
// clang-format on
SERVICE_TABLE(main_loop_services, MAIN_LOOP_SERVICES);
