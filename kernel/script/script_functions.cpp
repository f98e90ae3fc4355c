// script_functions.cpp -- the script command table and the exit table: every entry starts as a
// placeholder that stops the program naming the command, and subsystems bind their functions.

#include "kernel/script/script_functions.h"

#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/script/script_control_local.h"
#include "kernel/script/script_process_local.h"
#include "platform/os.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

// Command n lives at index n - 1, so command 1706 is at index 1705.
codeaddr32<script_command_fn> script_callable_function_table[SCRIPT_COMMAND_COUNT];
const u32 number_of_script_functions = SCRIPT_COMMAND_COUNT;

// The position in this list is the index a script passes to _script_exit, and script_exit_table
// runs parallel to it: 0 is p_blend_to_stance_in_10 and 6 is j_exit. Reordering the names would
// change where scripts end.
const char* const script_exit_names[SCRIPT_EXIT_COUNT] = {
    "p_blend_to_stance_in_10",
    "p_reverse_to_stance_in_10",
    "p_blend_to_fstance_in_10",
    "p_chamber_to_stance",
    "p_chamber_to_stance_2",
    "p_comboexit_to_stance",
    "j_exit",
    "j_getup_back_3",
    "j_getup_back_6",
    "j_getup_back_9",
    "j_getup_back_12",
    "j_getup_front_12",
    "j_getup_front_4",
    "j_getup_sit_12",
    "j_getup_sit_6",
    "j_blend_to_stance_in_x",
    "j_blend_to_fstance_in_x",
    "j_sleep_forever",
    "j_call_player_script_function",
    "j_getup_front_6",
    "j_getup_front_10",
    "joy_dash_back",
};
codeaddr32<process_entry_fn> script_exit_table[SCRIPT_EXIT_COUNT];
// These two continuations have no index in the exit table. The exit commands that carry six
// parameter words use them directly, and script_exit_bind sets them by name.
codeaddr32<process_entry_fn> script_exit_j_exit_6;
codeaddr32<process_entry_fn> script_exit_j_exit_react;

SERVICE_TABLE_DEFINE(script_services, SCRIPT_SERVICES, kernel_script);

namespace {

// Process entries return float where commands return void, so these numbers get their own
// placeholder type and their own bind function.
constexpr u32 FIRST_ENTRY = 119;  // numbers 119 to 125 are process entries
constexpr u32 LAST_ENTRY = 125;

bool is_entry_number(u32 n) { return n >= FIRST_ENTRY && n <= LAST_ENTRY; }

[[noreturn]] void command_not_built(u32 n) {
  OSPanic(__FILE__, __LINE__,
          "script command %s (number %u) is not built yet: its subsystem has not bound it",
          script_command_names[n - 1], n);
}

// One function is made for each number because a command receives no number when called; the
// template argument is how the panic message can name it.
template <u32 N>
void command_placeholder() {
  command_not_built(N);
}

template <u32 N>
float entry_placeholder() {
  command_not_built(N);
}

template <std::size_t... I>
void fill_placeholders(std::index_sequence<I...>) {
  static script_command_fn* const commands[] = {&command_placeholder<I + 1>...};
  for (u32 i = 0; i < SCRIPT_COMMAND_COUNT; ++i) script_callable_function_table[i] = commands[i];
  for (u32 n = FIRST_ENTRY; n <= LAST_ENTRY; ++n) {
    static process_entry_fn* const entries[] = {entry_placeholder<119>, entry_placeholder<120>,
                                                entry_placeholder<121>, entry_placeholder<122>,
                                                entry_placeholder<123>, entry_placeholder<124>,
                                                entry_placeholder<125>};
    // The cast only stores the address in the shared table. A caller must turn it back into a
    // process_entry_fn before calling it, since calling through the wrong function type is
    // undefined.
    script_callable_function_table[n - 1] =
        reinterpret_cast<script_command_fn*>(entries[n - FIRST_ENTRY]);
  }
}

[[noreturn]] void exit_not_built(const char* name) {
  OSPanic(__FILE__, __LINE__,
          "move continuation %s is not built yet: a fighter's move script ended into it", name);
}

// Formats its panic from the name at the same index as its slot, so an unbound continuation is
// reported by name when it runs, not when the script selects it.
template <u32 I>
float exit_placeholder() {
  exit_not_built(script_exit_names[I]);
}
float j_exit_6_placeholder() { exit_not_built("j_exit_6"); }
float j_exit_react_placeholder() { exit_not_built("j_exit_react"); }

template <std::size_t... I>
void fill_exit_placeholders(std::index_sequence<I...>) {
  static process_entry_fn* const entries[] = {&exit_placeholder<I>...};
  for (u32 i = 0; i < SCRIPT_EXIT_COUNT; ++i) script_exit_table[i] = entries[i];
  script_exit_j_exit_6 = j_exit_6_placeholder;
  script_exit_j_exit_react = j_exit_react_placeholder;
}

// Placeholders keep the command table full from the start, so a non-null address proves nothing.
// This array records which numbers have received a real function.
bool bound[SCRIPT_COMMAND_COUNT];

// Placeholders must go in first: filling them later would wipe out the two kernel continuations
// and the commands bound below.
bool make_tables() {
  fill_placeholders(std::make_index_sequence<SCRIPT_COMMAND_COUNT>());
  fill_exit_placeholders(std::make_index_sequence<SCRIPT_EXIT_COUNT>());
  script_exit_table[SCRIPT_EXIT_SLEEP_FOREVER] = j_sleep_forever;
  script_exit_table[SCRIPT_EXIT_CALL_PLAYER_SCRIPT_FUNCTION] = j_call_player_script_function;
  script_control_bind_commands();
  script_process_bind_commands();
  return true;
}

// The tables are made before anything can bind into them, whatever the order of static
// initialisation (start-up is single-threaded).
bool tables_ready;
// The flag is set before make_tables because the binding done inside it comes back here through
// script_command_is_bound and script_command_bind. Setting it afterwards would recurse without
// end. The flag is zero before any initialiser runs, so an early caller from another file builds
// the tables correctly.
void ensure_tables() {
  if (tables_ready) return;
  tables_ready = true;
  make_tables();
}
// Makes the tables during start-up even when no other initialiser binds anything.
const bool tables_made = (ensure_tables(), true);

// Stops the program on a bad binding. The range test must come first, since the name lookup uses n
// - 1 and would read outside the list for 0. Comparing names catches a number that has slipped by
// one.
void check_binding(u32 n, const char* name, bool entry) {
  if (n < 1 || n > SCRIPT_COMMAND_COUNT)
    OSPanic(__FILE__, __LINE__, "script_command_bind: number %u for %s is outside 1 to %u", n, name,
            SCRIPT_COMMAND_COUNT);
  if (std::strcmp(script_command_names[n - 1], name) != 0)
    OSPanic(__FILE__, __LINE__, "script_command_bind: command %u is %s, not %s", n,
            script_command_names[n - 1], name);
  if (is_entry_number(n) != entry)
    OSPanic(__FILE__, __LINE__, "script_command_bind: %s (number %u) is %s", name, n,
            entry ? "a command, not a process entry" : "a process entry, not a command");
}

}  // namespace

// Replaces whatever the slot holds, including an earlier binding; the test for conflicts is made
// only in script_bind_family.
void script_command_bind(u32 n, const char* name, script_command_fn* fn) {
  ensure_tables();
  check_binding(n, name, false);
  script_callable_function_table[n - 1] = fn;
  bound[n - 1] = true;
}

void script_entry_bind(u32 n, const char* name, process_entry_fn* entry) {
  ensure_tables();
  check_binding(n, name, true);
  script_callable_function_table[n - 1] = reinterpret_cast<script_command_fn*>(entry);
  bound[n - 1] = true;
}

// The rows of the families' tables, which are static: kept by number for their stated kinds.
namespace {
// Stays null for process entries and for commands bound directly with script_command_bind.
const script_binding* family_rows[SCRIPT_COMMAND_COUNT];
}  // namespace

void script_bind_family(const char* family, std::span<const script_binding> rows) {
  for (const script_binding& b : rows) {
    // Binding the same function again is accepted, but a different function for a bound number
    // panics. A number outside the table counts as unbound here and is then caught by
    // check_binding.
    if (script_command_is_bound(b.n) && script_callable_function_table[b.n - 1].raw !=
                                            addr_to_word(reinterpret_cast<const void*>(b.fn)))
      OSPanic(__FILE__, __LINE__, "%s: command %u (%s) is already bound elsewhere", family, b.n,
              b.name);
    script_command_bind(b.n, b.name, b.fn);
    // Keeps the address of the caller's row, so the array behind the span must live as long as the
    // program.
    family_rows[b.n - 1] = &b;
  }
}

const script_binding* script_command_row(u32 n) {
  return n >= 1 && n <= SCRIPT_COMMAND_COUNT ? family_rows[n - 1] : nullptr;
}

// n must already be a valid command number, as the name lookup does not check it.
void script_refuse_zero_address(u32 n, int k) {
  cmdscript_refuse("%s: argument %d is 0 where an address is needed", script_command_names[n - 1],
                   k);
}

bool script_command_is_bound(u32 n) {
  ensure_tables();
  return n >= 1 && n <= SCRIPT_COMMAND_COUNT && bound[n - 1];
}

// Turns a classified script word into the 32-bit address of its function. The index is 0-based for
// both tables, and a word that is neither a command nor a built-in gives 0. An unbound command
// still gives its placeholder's address.
u32 script_command_address(u32 word) {
  u32 index;
  switch (script_classify_word(word, &index)) {
    case SCRIPT_WORD_COMMAND: return script_callable_function_table[index].raw;
    case SCRIPT_WORD_BUILTIN:
      return addr_to_word(reinterpret_cast<const void*>(builtin_script_function_table[index]));
    default: return 0;
  }
}

void script_exit_bind(const char* name, process_entry_fn* entry) {
  ensure_tables();
  // These two names are not in script_exit_names, so they must be handled before the search, which
  // would otherwise end in the panic.
  if (std::strcmp(name, "j_exit_6") == 0) {
    script_exit_j_exit_6 = entry;
    return;
  }
  if (std::strcmp(name, "j_exit_react") == 0) {
    script_exit_j_exit_react = entry;
    return;
  }
  for (u32 i = 0; i < SCRIPT_EXIT_COUNT; ++i)
    if (std::strcmp(script_exit_names[i], name) == 0) {
      script_exit_table[i] = entry;
      return;
    }
  OSPanic(__FILE__, __LINE__, "script_exit_bind: %s is not a move continuation", name);
}

// ---- Moves named by scripts
// ----------------------------------------------------------------------

namespace {

// The map is built on first use, so moves can be bound from static initialisers in other files
// whatever their order.
std::map<std::string, process_entry_fn*>& moves_by_name() {
  static std::map<std::string, process_entry_fn*> moves;
  return moves;
}

}  // namespace

// The name is copied into the map's key and need not outlive the call. Binding a name again
// replaces its entry without a message.
void script_move_bind(const char* name, process_entry_fn* entry) { moves_by_name()[name] = entry; }

// Uses find rather than the index operator, which would insert a null entry for each unknown name.
// An unknown name gives null, for the caller to handle.
process_entry_fn* script_move_find(const char* name) {
  const auto it = moves_by_name().find(name);
  return it == moves_by_name().end() ? nullptr : it->second;
}
