// script_functions.h -- the script command table (1,713 entries in compiled-script order), the
// 22 move-exit continuations, and the services of other subsystems that the script control
// commands use.
#pragma once

#include "kernel/script/rv_cmdscript.h"
#include "kernel/scriptdef/script_command_names.h"

typedef void script_command_fn();

// Entry n - 1 is the function of command n. Entries whose subsystem has not bound them stop
// the program with a message naming the command and its number when a script calls them.
// Numbers 119 to 125 are process entries (process_entry_fn), not commands.
extern codeaddr32<script_command_fn> script_callable_function_table[SCRIPT_COMMAND_COUNT];
extern const u32 number_of_script_functions;

// Binds command n to fn. name must be the table's name for n; a wrong name or number stops
// the program (a binding in the wrong place would break every compiled script). Bindings are
// made at start-up, before any script is loaded: loading copies the addresses into the code.
void script_command_bind(u32 n, const char* name, script_command_fn* fn);
void script_entry_bind(u32 n, const char* name, process_entry_fn* entry);
// Whether command n has been bound (the kernel binds its own at static initialisation).
bool script_command_is_bound(u32 n);
// The address that a valid command word (command number or built-in operation) stands for.
u32 script_command_address(u32 word);

// ---- Move-exit continuations ---------------------------------------------------------------

constexpr u32 SCRIPT_EXIT_COUNT = 22;
constexpr u32 SCRIPT_EXIT_J_EXIT = 6;
constexpr u32 SCRIPT_EXIT_SLEEP_FOREVER = 17;
constexpr u32 SCRIPT_EXIT_CALL_PLAYER_SCRIPT_FUNCTION = 18;

extern const char* const script_exit_names[SCRIPT_EXIT_COUNT];
// Process entries a fighter continues in when its move script ends, by exit index. Entries
// not bound yet stop the program with their name when a process reaches them.
extern codeaddr32<process_entry_fn> script_exit_table[SCRIPT_EXIT_COUNT];
// The two continuations of the six-parameter exits.
extern codeaddr32<process_entry_fn> script_exit_j_exit_6;
extern codeaddr32<process_entry_fn> script_exit_j_exit_react;
// Binds a continuation by its name: one of script_exit_names, "j_exit_6" or "j_exit_react".
void script_exit_bind(const char* name, process_entry_fn* entry);

// ---- Services of other subsystems ----------------------------------------------------------

// What the control commands read and write of the current fighter and of the puzzle and
// adventure modes. The owning subsystems install their functions at start-up; a command whose
// service is missing stops the program with a message naming the service.
struct script_services {
  // The current fighter's collision result: -1 none, 0 missed, 1 hit, 2 blocked.
  s32 (*collision_result)();
  // The opponent's fighter state.
  s32 (*his_state)();
  // Stores the six exit parameters; react chooses the reaction-exit field for the fourth word
  // (else the attack-exit field).
  void (*set_exit_params)(const u32 words[6], bool react);
  // Stores the float exit parameter and exit parameter 1.
  void (*set_exit_float_int)(f32 value, u32 param1);
  // Moves the current fighter to its next fighting style.
  void (*advance_my_moveset)();
  // Loads the current-fighter globals from the running process.
  void (*pw_plyr)();
  // The compiled script of the current fighter's active moveset.
  cmo* (*active_moveset_script)();
  // Reports a scripted move to the running mission's checks (does nothing outside a mission).
  void (*trial_register_script_function)(s32 f);
  // 1 near the home post, 2 far, 0 while the opponent's super bar is nearly full.
  s32 (*pz_fighter_distance_check)();
  s32 (*pz_fighter_distance_check_wo_super_check)();
  // The debug-message hook (prints nothing in the game; null: the message is dropped).
  void (*debug_print_message)(const char* text);
};

// The installed services (all null until the subsystems install theirs).
extern script_services g_script_services;

// Process entries of the script system.
float j_sleep_forever();
float j_call_player_script_function();
