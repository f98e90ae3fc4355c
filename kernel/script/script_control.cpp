// script_control.cpp -- the script control commands: branches and calls inside the running
// script, the move-ending exits, weak item references, timers and the debug commands.

#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/script/script_control_local.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

#include <cstdio>
#include <cstring>

namespace {

// A command whose service is not installed stops the program, naming the command: doing nothing
// would let a fighter's move go wrong silently.
#define COMMAND_SERVICE(entry, command) SERVICE_FOR(script_services, entry, command)

// Commands take no parameters and return nothing: they read their operands through current_args
// and act on active_cmdscript, whose reg[0], pc, state and exit_continuation carry their results.
// Both globals must therefore belong to the running instruction whenever a command is called.
cmdscript* state() { return active_cmdscript; }
// Operand words count from 1 in the commands here, so arg(1) is a command's first argument. The
// word is raw: each command casts it to a signed number, an address or a float itself.
u32 arg(int k) { return current_args[k]; }

// Ends the running script. The continuation is stored together with the stop, so no command leaves
// a stopped script holding an older continuation.
void stop_into(process_entry_fn* continuation) {
  cmdscript* s = state();
  s->exit_continuation = continuation;
  s->state = CMDSCRIPT_STOP;
}

// The exit table entry a1, or null after refusing an index outside the table.
process_entry_fn* exit_entry(u32 index) {
  // The index is unsigned, so a script word of -1 arrives as 0xFFFFFFFF and is refused by this one
  // test.
  if (index >= SCRIPT_EXIT_COUNT) {
    cmdscript_refuse("exit %u; the exit table has %u entries", index, SCRIPT_EXIT_COUNT);
    return nullptr;
  }
  return script_exit_table[index];
}

// ---- Calls and jumps inside the running script ---------------------------------------------

void _true_branch() {
  // With reg[0] at 0 nothing is changed and the script carries on with its next instruction.
  if (state()->reg[0] != 0) cmdscript_jump_to_function(s32(arg(1)));
}

void _branch() { cmdscript_jump_to_function(s32(arg(1))); }

// Unlike _branch, this pushes a stack frame before moving to the function. The function number is
// 1-based and must be checked here, because cmdscript_function_code indexes functions[f - 1]
// without a check of its own.
void _gosub() {
  cmdscript* s = state();
  u32 f = arg(1);
  cmo* script = s->script;
  // The unsigned comparison also refuses negative numbers, which become very large.
  if (f < 1 || f > u32(script->function_count)) {
    cmdscript_refuse("gosub to function %u; the script has %d functions", f,
                     script->function_count);
    return;
  }
  push_script_stack_frame(1);
  // The push can itself stop the script. Returning here leaves pc and function_name as they were
  // instead of entering the function on a stopped script.
  if (s->state == CMDSCRIPT_STOP) return;
  s->pc = cmdscript_function_code(script, s32(f));
  s->function_name = cmdscript_function_name(script, s32(f));
}

// Jumps only when the collision service answers exactly the wanted value: 0 for a miss, 1 for a
// hit, 2 for a block. With any other answer the script falls through.
void branch_on_collision(s32 wanted, const char* command) {
  s32 f = s32(arg(1));  // read before the service runs: arguments belong to this instruction
  if (COMMAND_SERVICE(collision_result, command)() == wanted) cmdscript_jump_to_function(f);
}
void _miss_branch() { branch_on_collision(0, "_miss_branch"); }
void _hit_branch() { branch_on_collision(1, "_hit_branch"); }
void _block_branch() { branch_on_collision(2, "_block_branch"); }

// The jump is taken when the states differ. If argument 1 is 5 and the service answers 5, the
// script falls through; if it answers 6, it goes to the function in argument 2.
void _check_his_state() {
  s32 wanted = s32(arg(1));
  s32 f = s32(arg(2));
  if (COMMAND_SERVICE(his_state, "_check_his_state")() != wanted) cmdscript_jump_to_function(f);
}

// Answer 1 picks the function in argument 1 and answer 2 the one in argument 2. Any other answer,
// 0 included, falls through.
void pz_distance_branch(s32 answer) {
  if (answer == 1)
    cmdscript_jump_to_function(s32(arg(1)));
  else if (answer == 2)
    cmdscript_jump_to_function(s32(arg(2)));
}
void _pz_fighter_distance_check() {
  pz_distance_branch(COMMAND_SERVICE(pz_fighter_distance_check, "_pz_fighter_distance_check")());
}
void _pz_fighter_distance_check_wo_super_check() {
  pz_distance_branch(COMMAND_SERVICE(pz_fighter_distance_check_wo_super_check,
                                     "_pz_fighter_distance_check_wo_super_check")());
}

// ---- Ending a fighter's move ---------------------------------------------------------------

void _script_exit() {
  if (process_entry_fn* entry = exit_entry(arg(1))) stop_into(entry);
}

// The null continuation sets this apart from the other exits: the script stops without naming a
// function to go on with.
void _script_return() { stop_into(nullptr); }

// Copies arguments 1 to 6 into words[0] to words[5] and hands them to the service before stopping.
// The react flag goes to the service and also selects the continuation, so the two cannot
// disagree.
void exit_with_params(bool react, const char* command) {
  u32 words[6];
  for (int k = 0; k < 6; ++k) words[k] = arg(k + 1);
  COMMAND_SERVICE(set_exit_params, command)(words, react);
  stop_into(react ? script_exit_j_exit_react : script_exit_j_exit_6);
}
void _exit_6() { exit_with_params(false, "_exit_6"); }
void _exit_attack_with() { exit_with_params(false, "_exit_attack_with"); }
void _exit_react() { exit_with_params(true, "_exit_react"); }

void _exit_float_int() {
  process_entry_fn* entry = exit_entry(arg(1));
  // A refused index returns before the service is called, so no exit parameters are set for an
  // exit that will not happen.
  if (!entry) return;
  f32 value;
  u32 w = arg(2);
  // Argument 2 holds the bit pattern of a float, not an integer to convert: 0x3F800000 becomes
  // 1.0. Copying the bytes avoids reading a u32 through a float pointer.
  std::memcpy(&value, &w, 4);
  COMMAND_SERVICE(set_exit_float_int, "_exit_float_int")(value, arg(3));
  stop_into(entry);
}

// Stops this script and leaves f in next_function, with j_call_player_script_function as the
// continuation. This differs from _branch, which moves inside the script that is still running.
void continue_in_function(s32 f) {
  state()->next_function = f;
  stop_into(j_call_player_script_function);
}

void _branch_next_style() {
  // Read before the service runs, while current_args still belongs to this instruction.
  s32 f = s32(arg(1));
  COMMAND_SERVICE(advance_my_moveset, "_branch_next_style")();
  continue_in_function(f);
}

void _true_branch_next_style() {
  if (state()->reg[0] == 0) return;
  s32 f = s32(arg(1));
  COMMAND_SERVICE(advance_my_moveset, "_true_branch_next_style")();
  continue_in_function(f);
}

// Same test and exit as _true_branch_next_style, but advance_my_moveset is not called.
void _true_branch_next_sidekick_style() {
  if (state()->reg[0] != 0) continue_in_function(s32(arg(1)));
}

// ---- Weak references -------------------------------------------------------------------------

item* item_arg(int k) { return word_to_addr<item>(arg(k)); }

void _init_item_obj() {
  if (item* it = item_arg(1)) item_clear(it);
}
// The object comes first and the item second, the reverse of what the other item commands suggest.
// A zero item address is ignored.
void _insert_item_obj() {
  if (item* it = item_arg(2)) item_set(it, word_to_addr<rvhdr>(arg(1)));
}
// The answer goes into reg[0], where a following _true_branch can test it. A zero item address
// gives 0, the same as an item whose check yields null.
void _ck_item_obj() {
  item* it = item_arg(1);
  state()->reg[0] = it ? addr_to_word(item_check(it)) : 0;
}
void _destroy_item_obj() {
  if (item* it = item_arg(1)) item_destroy(it);
}

// ---- Timers and debug ------------------------------------------------------------------------

OSTime usec_timer_start;

// There is one start time for the whole program, so a second start, from any script, replaces the
// first.
void _start_usec_timer() { usec_timer_start = OSGetTime(); }
// The start time is left in place, so several stops after one start each print the time since that
// start.
void _stop_usec_timer() {
  s64 elapsed = OSTicksToMicroseconds(OSGetTime() - usec_timer_start);
  std::printf("Elapsed time: %d\n", static_cast<int>(static_cast<u32>(elapsed)));
}

void _debug_print_message() {
  const char* text = get_script_string_arg(1);
  SERVICE(script_services, debug_print_message)(text);
}

// Bound on purpose to commands that have no effect here. Left unbound, their numbers would keep
// the placeholder, which stops the program when a script reaches it.
void no_operation() {}

}  // namespace

void script_control_bind_commands() {
  // The table must be static, because script_bind_family keeps pointers to its rows. Each number
  // and name must agree with script_command_names, or binding panics at start-up.
  static const script_binding bindings[] = {
      {2, "_true_branch", _true_branch},
      {3, "_branch", _branch},
      {4, "_gosub", _gosub},
      {5, "_print_s", no_operation},
      {6, "_print_i", no_operation},
      {7, "_print_f", no_operation},
      {8, "_print_v", no_operation},
      {9, "_script_return", _script_return},
      {10, "_script_exit", _script_exit},
      {11, "_exit_float_int", _exit_float_int},
      {12, "_exit_6", _exit_6},
      {13, "_exit_react", _exit_react},
      {43, "_miss_branch", _miss_branch},
      {44, "_block_branch", _block_branch},
      {45, "_hit_branch", _hit_branch},
      {49, "_true_branch_next_style", _true_branch_next_style},
      {50, "_true_branch_next_sidekick_style", _true_branch_next_sidekick_style},
      {52, "_branch_next_style", _branch_next_style},
      {61, "_drone_combo", no_operation},
      {62, "_drone_super_combo", no_operation},
      {64, "_check_his_state", _check_his_state},
      {68, "_pz_fighter_distance_check", _pz_fighter_distance_check},
      {69, "_pz_fighter_distance_check_wo_super_check", _pz_fighter_distance_check_wo_super_check},
      {75, "_exit_attack_with", _exit_attack_with},
      {97, "_insert_item_obj", _insert_item_obj},
      {98, "_init_item_obj", _init_item_obj},
      {99, "_ck_item_obj", _ck_item_obj},
      {100, "_destroy_item_obj", _destroy_item_obj},
      {116, "_start_usec_timer", _start_usec_timer},
      {117, "_stop_usec_timer", _stop_usec_timer},
      {118, "_script_hang", no_operation},
      {1706, "_debug_print_message", _debug_print_message},
  };
  script_bind_family("script_control_bind_commands", bindings);
}
