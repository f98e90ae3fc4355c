// script_builtins.h -- the compiled-script format's built-in operations, described once: number,
// name, operands and whether the run loop runs them in place. The loader's checks, the
// interpreter's function table and in-place codes, the assembler and the tests derive every
// form they need from SCRIPT_BUILTINS.
#pragma once

#include "platform/types.h"

// Registers, frame words and the column types that loading turns into addresses; every other
// column type is a plain word.
constexpr u32 SCRIPT_REGISTERS = 14;
constexpr u32 SCRIPT_FRAME_WORDS = 20;
// Frame words 0 to 2 keep what a call saves; a call's arguments fill the rest.
constexpr u32 SCRIPT_FRAME_SAVED_WORDS = 3;
constexpr u8 CMO_COLUMN_WORD = 0;
constexpr u8 CMO_COLUMN_INT = 1;
constexpr u8 CMO_COLUMN_FLOAT = 2;
constexpr u8 CMO_COLUMN_STRING = 4;
constexpr u8 CMO_COLUMN_FUNCTION = 6;
constexpr u8 CMO_COLUMN_TABLE = 0x85;
// A move function of the program (a fighter-process entry), by its name in the name pool; the
// loader refuses a name no move was registered under.
constexpr u8 CMO_COLUMN_MOVE = 7;

// The operands of a built-in, one letter for each argument word a1, a2, ... in order:
//   R  a register (0 to 13)              V  a frame word (0 to 19)
//   K  a constant word                   B  a byte count, 0 to 4
//   O  the operation (arithmetic 0-8, comparison 12-19)
//   L  a branch distance in words from the next instruction
//   T  a table of the script             F  a function of the script
//   W  a word offset from the next instruction, inside the code (the word that is patched)
//   N  a count of the words that follow it in the instruction
//   *  any number of further words (the call's arguments, the stream's words)
// In place: 0 never (the loop calls the operation's function), 1 when the instruction has
// exactly its operands' count of arguments, 2 always.
//
//   X(number, name, operands, in place)
#define SCRIPT_BUILTINS(X)                          \
  X(0, copy_register_to_instruction, "RW", 0)       \
  X(1, copy_constant_to_register, "RK", 1)          \
  X(2, copy_register_to_register, "RR", 1)          \
  X(3, copy_variable_to_register, "RV", 1)          \
  X(4, copy_register_to_variable, "VR", 1)          \
  X(5, copy_constant_to_variable, "VK", 1)          \
  X(6, copy_column_to_register, "RRRKKB", 0)        \
  X(7, copy_column_address_to_register, "RRRKK", 1) \
  X(8, copy_register_to_address, "RRB", 0)          \
  X(9, combine_int_int, "RRO", 1)                   \
  X(10, combine_uint_uint, "RRO", 1)                \
  X(11, combine_float_float, "RRO", 1)              \
  X(12, compare_int_int, "RRO", 1)                  \
  X(13, compare_uint_uint, "RRO", 1)                \
  X(14, compare_float_float, "RRO", 1)              \
  X(15, conditional_branch, "L", 1)                 \
  X(16, unconditional_branch, "L", 1)               \
  X(17, load_table_address, "RT", 0)                \
  X(18, call_script_function, "F*", 2)              \
  X(19, copy_stream_to_address, "RN*", 0)           \
  X(20, get_bit_field, "RRKK", 1)                   \
  X(21, set_bit_field, "RRKK", 0)

// The operations by name: script_builtin_copy_constant_to_register is 1.
enum script_builtin : u32 {
#define SCRIPT_BUILTIN_ENUM(number, name, operands, in_place) script_builtin_##name = number,
  SCRIPT_BUILTINS(SCRIPT_BUILTIN_ENUM)
#undef SCRIPT_BUILTIN_ENUM
};

// Number of built-in operations of the interpreter.
constexpr u32 SCRIPT_BUILTIN_COUNT = 0
#define SCRIPT_BUILTIN_COUNT_ONE(number, name, operands, in_place) +1
    SCRIPT_BUILTINS(SCRIPT_BUILTIN_COUNT_ONE);
#undef SCRIPT_BUILTIN_COUNT_ONE

// What a caller needs of one operation, derived from its operand letters.
struct script_builtin_info {
  const char* name;      // the operation's name as scripts and messages write it
  const char* operands;  // the letters above
  u8 argc;               // arguments it always reads (the letters before any '*')
  bool variadic;         // further words may follow
  u8 registers;          // bit k-1: argument k names a register
  u8 variables;          // bit k-1: argument k names a frame word
  u8 in_place;           // 0, 1 or 2 as above
};

namespace script_builtin_detail {
constexpr u8 argc_of(const char* s) {
  u8 n = 0;
  while (s[n] && s[n] != '*') ++n;
  return n;
}
constexpr bool has(const char* s, char c) {
  for (; *s; ++s)
    if (*s == c) return true;
  return false;
}
constexpr u8 mask_of(const char* s, char c) {
  u8 m = 0;
  for (u8 k = 0; s[k] && s[k] != '*'; ++k)
    if (s[k] == c) m |= u8(1u << k);
  return m;
}
}  // namespace script_builtin_detail

constexpr script_builtin_info SCRIPT_BUILTIN_INFO[SCRIPT_BUILTIN_COUNT] = {
#define SCRIPT_BUILTIN_INFO_ROW(number, name, operands, in_place) \
  {"_" #name,                                                     \
   operands,                                                      \
   script_builtin_detail::argc_of(operands),                      \
   script_builtin_detail::has(operands, '*'),                     \
   script_builtin_detail::mask_of(operands, 'R'),                 \
   script_builtin_detail::mask_of(operands, 'V'),                 \
   in_place},
    SCRIPT_BUILTINS(SCRIPT_BUILTIN_INFO_ROW)
#undef SCRIPT_BUILTIN_INFO_ROW
};

// The letter of argument k (1-based) of operation op: '*' past its fixed operands for a
// variadic operation, 0 past the end of any other.
constexpr char script_builtin_operand(u32 op, u32 k) {
  const script_builtin_info& b = SCRIPT_BUILTIN_INFO[op];
  if (k >= 1 && k <= b.argc) return b.operands[k - 1];
  return b.variadic ? '*' : 0;
}
