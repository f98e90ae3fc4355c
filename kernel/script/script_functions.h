// script_functions.h -- the script command table (1,713 entries in compiled-script order), the
// 22 move-exit continuations, and the services of other subsystems that the script control
// commands use.
#pragma once

#include <span>

#include "kernel/script/rv_cmdscript.h"
#include "kernel/proc/services.h"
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

// One row of a family's binding table: the command's number, the table's name for it, and the
// function it runs.
struct script_binding {
  u32 n;
  const char* name;
  script_command_fn* fn;
};
// A row whose command is "_fn" and whose function runs the statements given, reading the
// instruction's words with int_arg, float_arg and addr_arg.
#define SCRIPT_ROW(n, fn, ...)      \
  {                                 \
    n, "_" #fn, [] { __VA_ARGS__; } \
  }
// Binds every row of a family's table. A number another family has already bound to a different
// function stops the program, naming the family: a compiled script calls commands by number, so
// two owners of one number would break it.
void script_bind_family(const char* family, std::span<const script_binding> rows);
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

// ---- Moves named by scripts --------------------------------------------------------------------

// Move functions that a table cell of type CMO_COLUMN_MOVE may name (`move:name`). A name bound
// twice keeps the later entry.
void script_move_bind(const char* name, process_entry_fn* entry);
// The move bound under the name, or null.
process_entry_fn* script_move_find(const char* name);

// ---- Services of other subsystems ----------------------------------------------------------

// What the control commands read and write of the current fighter and of the puzzle and
// adventure modes. X(entry, type, provider, if null, what it is): see services.h. A command whose
// entry is missing stops the program, naming the command.
// clang-format off
#define SCRIPT_SERVICES(X)                                                                         \
  X(collision_result, s32(), fight, STOP,                                                          \
    "the current fighter's collision result: -1 none, 0 missed, 1 hit, 2 blocked")                 \
  X(his_state, s32(), fight, STOP, "the opponent's fighter state")                                 \
  X(set_exit_params, void(const u32 words[6], bool react), fight, STOP,                            \
    "stores the six exit parameters; react chooses the reaction-exit field for the fourth word "   \
    "(else the attack-exit field)")                                                                \
  X(set_exit_float_int, void(f32 value, u32 param1), fight, STOP,                                  \
    "stores the float exit parameter and exit parameter 1")                                        \
  X(advance_my_moveset, void(), combat, STOP, "moves the current fighter to its next style")       \
  X(pw_plyr, void(), fight, STOP, "loads the current-fighter globals from the running process")    \
  X(active_moveset_script, cmo*(), combat, STOP,                                                   \
    "the compiled script of the current fighter's active moveset")                                 \
  X(trial_register_script_function, void(s32 f), adventure, SKIP,                                  \
    "reports a scripted move to the running mission's checks (nothing outside a mission)")         \
  X(pz_fighter_distance_check, s32(), puzzle, STOP,                                                \
    "1 near the home post, 2 far, 0 while the opponent's super bar is nearly full")                \
  X(pz_fighter_distance_check_wo_super_check, s32(), puzzle, STOP,                                 \
    "the same without the super bar")                                                              \
  X(debug_print_message, void(const char* text), fight, SKIP,                                      \
    "the debug-message hook (prints nothing in the game)")
// clang-format on
SERVICE_TABLE(script_services, SCRIPT_SERVICES);

// Process entries of the script system.
float j_sleep_forever();
float j_call_player_script_function();
