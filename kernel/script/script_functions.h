// script_functions.h -- the script command table (1,713 entries in compiled-script order), the
// 22 move-exit continuations, and the services of other subsystems that the script control
// commands use.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>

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
  // The kinds of the argument words ('i' an integer, 'f' a float, 's' a text, 'b' a byte: the
  // word's low 8 bits) and of the result (0 none, 'i', 'f'), where the family states them (rows
  // read by kind, and rows written out with SCRIPT_ROW_KINDS or SCRIPT_CALL_ROW); null otherwise.
  const char* kinds = nullptr;
  char result = 0;
};
// A row whose command is "_fn" and whose function runs the statements given, reading the
// instruction's words with int_arg, float_arg and addr_arg.
#define SCRIPT_ROW(n, fn, ...)      \
  {                                 \
    n, "_" #fn, [] { __VA_ARGS__; } \
  }
// The same, for a family that states the kinds of the command's words and result: while the
// statements run, debug builds check each word they read and the result they leave against those
// kinds (script_reading). SCRIPT_CALL_ROW names the command and runs a function or lambda.
#define SCRIPT_ROW_KINDS(n, fn, kinds, result, ...) \
  SCRIPT_ROW_KINDS_AS(n, "_" #fn, kinds, result, __VA_ARGS__)
#define SCRIPT_CALL_ROW(n, name, kinds, result, ...) \
  SCRIPT_ROW_KINDS_AS(n, name, kinds, result, (__VA_ARGS__)())
#define SCRIPT_ROW_KINDS_AS(n, name, kinds, result, ...)                    \
  {                                                                         \
    n, name,                                                                \
        [] {                                                                \
          [[maybe_unused]] const script_reading reading_(n, kinds, result); \
          __VA_ARGS__;                                                      \
        },                                                                  \
        kinds, result                                                       \
  }
// ---- Rows read by the kinds of their words ----------------------------------------------------
// The arena and finisher families describe each command by the kinds of its argument words and
// of its result. The reader takes the words in those kinds: the int and text words fill the
// operation's integer and address parameters in order, the float words its float parameters in
// order, however the operation interleaves the two; words the operation does not take are not
// read, and a command never invents one (a row whose operation wants more does not compile). A
// text word goes through script_text_arg. An address parameter given as 0 stops the run
// ("_name: argument k is 0 where an address is needed") and the operation is not called, unless
// the row says the operation takes a null (SCRIPT_NULL_OK); texts may always be null. The result,
// when the row has one, goes to R0 after the call (an integer or address as its word, a float as
// its bits); without one R0 is left alone.

// A string of kinds as a template argument: "iff" for int, float, float.
template <size_t N>
struct script_kinds {
  char s[N];
  constexpr script_kinds(const char (&v)[N]) { std::copy_n(v, N, s); }
  constexpr int size() const { return int(N) - 1; }
  // The word number (from 1) of the nth (from 0) word of the class of float when is_float, or of
  // int and text otherwise; 0 when there is none.
  constexpr int word_of(bool is_float, int nth) const {
    for (int k = 0; k < size(); ++k)
      if ((s[k] == 'f') == is_float && nth-- == 0) return k + 1;
    return 0;
  }
  constexpr bool valid() const {
    for (int k = 0; k < size(); ++k)
      if (s[k] != 'i' && s[k] != 'f' && s[k] != 's') return false;
    return true;
  }
};

enum : unsigned { SCRIPT_NULL_OK = 1 };  // the operation takes null addresses

// Refuses argument k of command n, an address given as 0: the run stops with a message.
void script_refuse_zero_address(u32 n, int k);

namespace script_kind_detail {

template <class F>
struct signature;
template <class R, class... A>
struct signature<R (*)(A...)> {
  using result = R;
  using params = std::tuple<A...>;
  static constexpr int count = sizeof...(A);
};

template <class P>
constexpr bool is_float_param = std::is_floating_point_v<P>;

// Word numbers of each parameter of the operation, by the rule above.
template <class Params, script_kinds K, size_t... I>
constexpr auto words_of(std::index_sequence<I...>) {
  std::array<int, sizeof...(I)> out{};
  int floats = 0, others = 0;
  ((out[I] = is_float_param<std::tuple_element_t<I, Params>> ? K.word_of(true, floats++)
                                                             : K.word_of(false, others++)),
   ...);
  return out;
}

template <class P, char Kind>
P read_word(u32 n, int k, unsigned flags, bool& ok) {
  const u32 w = current_args[k];
  if constexpr (std::is_floating_point_v<P>) {
    return std::bit_cast<f32>(w);
  } else if constexpr (std::is_pointer_v<P>) {
    using T = std::remove_cv_t<std::remove_pointer_t<P>>;
    if constexpr (Kind == 's') {
      static_assert(std::is_same_v<T, char>, "a text word fills a text parameter");
      return script_text_arg(k);
    } else {
      if (w == 0 && !std::is_same_v<T, char> && !(flags & SCRIPT_NULL_OK) && ok) {
        script_refuse_zero_address(n, k);
        ok = false;
      }
      return word_to_addr<std::remove_pointer_t<P>>(w);
    }
  } else {
    static_assert(std::is_integral_v<P> || std::is_enum_v<P>,
                  "a word fills an integer, a float or an address");
    static_assert(Kind != 's', "a text word fills an address parameter");
    return P(w);
  }
}

}  // namespace script_kind_detail

// Command N: reads its words by the kinds K, calls the function that Get gives once and stores its
// result by the kind R.
template <u32 N, auto Get, script_kinds K, char R, unsigned Flags = 0>
void script_kind_call() {
  using namespace script_kind_detail;
  using F = decltype(Get());
  using S = signature<F>;
  using Params = typename S::params;
  static_assert(K.valid(), "kinds are 'i', 'f' and 's'");
  [[maybe_unused]] static constexpr auto words =
      words_of<Params, K>(std::make_index_sequence<S::count>{});
  [&]<size_t... I>(std::index_sequence<I...>) {
    static_assert(((words[I] != 0) && ...), "the operation takes a word the command does not have");
    bool ok = true;
    // Braced initialisation reads the words in order, all before the call (which may sleep).
    std::tuple<std::tuple_element_t<I, Params>...> args{
        read_word<std::tuple_element_t<I, Params>, K.s[words[I] - 1]>(N, words[I], Flags, ok)...};
    if (!ok) return;
    using Res = typename S::result;
    if constexpr (R == 0) {
      std::apply(Get(), args);
    } else {
      static_assert(!std::is_void_v<Res>, "a command with a result calls an operation with one");
      Res value = std::apply(Get(), args);
      if constexpr (R == 'f') {
        static_assert(std::is_floating_point_v<Res>, "a float result");
        set_r0(f32(value));
      } else {
        static_assert(R == 'i', "results are 'i' and 'f'");
        if constexpr (std::is_pointer_v<Res>)
          set_r0(static_cast<const void*>(value));
        else
          set_r0(u32(value));
      }
    }
  }
  (std::make_index_sequence<S::count>{});
}

// A row whose command "_fn" calls fn with its words read by kinds ("ifs") and its result kind
// (0, 'i' or 'f'). SCRIPT_KIND_ROW_AS names the command and calls any expression that gives a
// function (a cast of an overloaded one, a service entry).
#define SCRIPT_KIND_ROW(n, fn, kinds, result) SCRIPT_KIND_ROW_AS(n, "_" #fn, &fn, kinds, result)
#define SCRIPT_KIND_ROW_AS(n, name, get, kinds, result) \
  SCRIPT_KIND_ROW_FLAGS(n, name, get, kinds, result, 0)
#define SCRIPT_KIND_ROW_FLAGS(n, name, get, kinds, result, flags)                            \
  {                                                                                          \
    n, name, &::script_kind_call<n, [] { return get; }, kinds, result, flags>, kinds, result \
  }

// Binds every row of a family's table. A number another family has already bound to a different
// function stops the program, naming the family: a compiled script calls commands by number, so
// two owners of one number would break it.
void script_bind_family(const char* family, std::span<const script_binding> rows);
// The row a family bound command n with (its name, function and stated kinds), or null when no
// family's table bound it.
const script_binding* script_command_row(u32 n);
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
