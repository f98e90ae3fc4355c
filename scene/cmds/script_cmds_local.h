// script_cmds_local.h -- how the commands of this module read their argument words, leave
// their results in R0 and call the services of the subsystems above the scene.
#pragma once

#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

#include <bit>
#include <tuple>
#include <type_traits>

namespace script_cmds {

// Argument word k (from 1) of the instruction being run.
inline u32 arg(int k) { return current_args[k]; }
// Three float words from argument k on, as one vector.
inline RVVECTOR vector_arg(int k) { return {float_arg(k), float_arg(k + 1), float_arg(k + 2)}; }

inline u32& reg(int n) { return active_cmdscript->reg[n]; }

// Leaves a routine's result in R0: a float as its bits, an address or an integer as the word.
template <class R>
void set_result(R value) {
  if constexpr (std::is_same_v<R, f32>)
    reg(0) = std::bit_cast<u32>(value);
  else if constexpr (std::is_pointer_v<R>)
    reg(0) = addr_to_word(value);
  else
    reg(0) = u32(value);
}

// The name of command n.
inline const char* command_name(u32 n) { return script_command_names[n - 1]; }

// The entry of a table that command n calls; a null entry stops the program, naming the command.
#define CMD_SERVICE(table, n, entry) SERVICE_FOR(table, entry, ::script_cmds::command_name(n))

// Refuses argument k of command n, an address given as 0: the run stops with a message.
void refuse_zero_address(u32 n, int k);

// Address arguments a routine dereferences must not be 0; the ground table of an object may
// (0: the object is not grounded).
template <class T>
inline constexpr bool nullable_arg = false;
template <>
inline constexpr bool nullable_arg<const ground_coll_row*> = true;

// Reads the argument words of command n in order, by the types of the routine's parameters:
// integers and bytes as their (low) bits, floats as their bits, an animation as its number
// (get_animation), any other pointer as an address. A zero address where one is needed is
// refused (the run stops with a message) and the routine is not called.
struct arg_reader {
  u32 command;
  int k = 0;
  bool ok = true;
  int anims = 0;           // animations read so far
  anim_script* anim[2]{};  // the first two of them

  template <class T>
  T next() {
    const u32 w = arg(++k);
    if constexpr (std::is_same_v<T, f32>) {
      return std::bit_cast<f32>(w);
    } else if constexpr (std::is_same_v<T, anim_script*>) {
      anim_script* a = get_animation(s32(w));
      if (anims < 2) anim[anims] = a;
      ++anims;
      return a;
    } else if constexpr (std::is_pointer_v<T>) {
      if (w == 0 && !nullable_arg<T> && ok) {
        refuse_zero_address(command, k);
        ok = false;
      }
      return word_to_addr<std::remove_pointer_t<T>>(w);
    } else {
      static_assert(std::is_integral_v<T>, "an argument is an integer, a float or an address");
      return T(w);
    }
  }
};

// What a binding does with the routine's result and its animations.
enum : unsigned {
  KEEP_R0 = 0,        // the command has no result: R0 stays as it was
  RESULT = 1,         // the routine's result goes to R0
  ANIMS_TO_REGS = 2,  // the animations read go to R1 (and the second to R2) before the call
};

// Reads the arguments for fn, then calls it (arguments are read before the call: the routine
// may sleep the process, and current_args belongs to whichever instruction runs last).
template <u32 N, unsigned Flags, class R, class... A>
void call_with_args(R (*fn)(A...)) {
  arg_reader in{N};
  // Braced initialisation reads the words in order.
  std::tuple<A...> args{in.template next<A>()...};
  if (!in.ok) return;
  if constexpr ((Flags & ANIMS_TO_REGS) != 0) {
    for (int i = 0; i < in.anims && i < 2; ++i) reg(1 + i) = addr_to_word(in.anim[i]);
  }
  if constexpr ((Flags & RESULT) != 0) {
    static_assert(!std::is_void_v<R>, "a command with a result calls a routine with one");
    R value = std::apply(fn, args);
    set_result(value);
  } else {
    std::apply(fn, args);
  }
}

// A command that calls a routine of the scene or the kernel.
template <u32 N, auto Fn, unsigned Flags>
void thin() {
  call_with_args<N, Flags>(Fn);
}

// The bindings of each source file.
void bind_core_commands();
void bind_object_commands();

}  // namespace script_cmds

// Rows of a binding table: the command "_routine" calls routine, with or without a result.
#define SCRIPT_CMD_CALL(n, routine) \
  { n, "_" #routine, &::script_cmds::thin<n, routine, ::script_cmds::KEEP_R0> }
#define SCRIPT_CMD_GET(n, routine) \
  { n, "_" #routine, &::script_cmds::thin<n, routine, ::script_cmds::RESULT> }
// The same through the table's entry of that name; flags as above.
#define SCRIPT_CMD_SVC(n, table, routine, flags) \
  SCRIPT_CMD_SVC_AS(n, "_" #routine, table, routine, flags)
// A command whose name is not its routine's.
#define SCRIPT_CMD_SVC_AS(n, name, table, routine, flags)                                     \
  {                                                                                           \
    n, name, [] {                                                                             \
      ::script_cmds::call_with_args<n, ::script_cmds::flags>(CMD_SERVICE(table, n, routine)); \
    }                                                                                         \
  }
