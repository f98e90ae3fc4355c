// rv_cmdscript_exec.cpp -- the script interpreter: states, the run loop, the 22 built-in
// operations, call frames, argument parsing and synchronous calls from C.

#include "kernel/script/rv_cmdscript.h"

#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/script/script_functions.h"
#include "platform/console_words.h"
#include "platform/os.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

cmdscript* active_cmdscript;
u32* current_args;
cmdscript global_script_interpreter;

namespace {

inline f32 as_float(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}
inline u32 as_word(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Shift amounts use their low 6 bits; 32 to 63 shift everything out.
inline u32 shl(u32 x, u32 n) {
  n &= 63;
  return n >= 32 ? 0 : x << n;
}
inline u32 shr(u32 x, u32 n) {
  n &= 63;
  return n >= 32 ? 0 : x >> n;
}
inline u32 sar(u32 x, u32 n) {
  n &= 63;
  s32 v = s32(x);
  return u32(n >= 32 ? (v < 0 ? -1 : 0) : v >> n);
}

inline cmdscript_frame* frame_of(cmdscript* s) { return s->frame; }

void frames_to_start(cmdscript* s) {
  s->frame = &s->frames[0];
  s->next_frame = &s->frames[1];
}

const char* script_name(const cmdscript* s) { return s->script ? s->script->name : "(no script)"; }
const char* function_name(const cmdscript* s) {
  return s->function_name ? s->function_name.get() : "(no function)";
}

// ---- Built-in operations ------------------------------------------------------------------
// Each reads its operands from current_args (a[k] is argument k) and acts on active_cmdscript.
// The loader has checked that register and frame-word operands are in range.

// The index of the built-in operation whose function address a loaded command word holds, or
// SCRIPT_BUILTIN_COUNT for a command.
u32 builtin_index_of(u32 word);

void op_copy_register_to_instruction() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32* target = s->pc + a[2];
  // The patched instruction loses its in-place mark (the high half of its count word), so the
  // loop calls its function, which reads the new operand.
  u32* w = s->pc;
  u32* end = s->script->code_end;
  while (w < end && w <= target) {
    if (*w == 0) {
      ++w;
      continue;
    }
    u32* after = w + 2 + (w[1] & 0xFFFF);
    if (target < after) {
      // A register or frame-word operand fed in at run time must still name one.
      u32 op = builtin_index_of(*w);
      u32 k = u32(target - w) - 1;
      if (!cmdscript_builtin_operand_ok(op, k, s->reg[a[1]])) {
        cmdscript_refuse("%s gets %u as argument %u, which names no register or frame word",
                         SCRIPT_BUILTIN_INFO[op].name, s->reg[a[1]], k);
        return;
      }
      *target = s->reg[a[1]];
      w[1] &= 0xFFFF;
      return;
    }
    w = after;
  }
  // Loading keeps the patched word inside the code; a word offset fed in later may not.
  if (target >= end) {
    cmdscript_refuse("_copy_register_to_instruction patches word %u past the code end", a[2]);
    return;
  }
  *target = s->reg[a[1]];
}

void op_copy_constant_to_register() {
  const u32* a = current_args;
  active_cmdscript->reg[a[1]] = a[2];
}

void op_copy_register_to_register() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = s->reg[a[2]];
}

void op_copy_variable_to_register() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = frame_of(s)->w[a[2]];
}

void op_copy_register_to_variable() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  frame_of(s)->w[a[1]] = s->reg[a[2]];
}

void op_copy_constant_to_variable() {
  const u32* a = current_args;
  frame_of(active_cmdscript)->w[a[1]] = a[2];
}

// Reads n (0 to 4) bytes at p as a native value of that width, placed in the top bytes of a
// word: the value a big-endian machine gets by copying the bytes into the front of a zeroed word.
u32 read_top_bytes(const u8* p, u32 n) {
  switch (n) {
    case 1: return u32(*p) << 24;
    case 2: {
      u16 v;
      std::memcpy(&v, p, 2);
      return u32(v) << 16;
    }
    case 3: return (u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16) << 8;
    case 4: {
      u32 v;
      std::memcpy(&v, p, 4);
      return v;
    }
    default: return 0;
  }
}

// The inverse of read_top_bytes: the top n bytes of w stored as a native value of that width.
void write_top_bytes(u8* p, u32 w, u32 n) {
  switch (n) {
    case 1: *p = u8(w >> 24); break;
    case 2: {
      u16 v = u16(w >> 16);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:
      p[0] = u8(w >> 8);
      p[1] = u8(w >> 16);
      p[2] = u8(w >> 24);
      break;
    case 4: std::memcpy(p, &w, 4); break;
    default: break;
  }
}

void op_copy_column_to_register() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 table = s->reg[a[2]];
  if (table == 0) return;
  u32 cell = table + s->reg[a[3]] * a[5] + a[4];
  s->reg[a[1]] = read_top_bytes(word_to_addr<const u8>(cell), a[6]);
}

void op_copy_column_address_to_register() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 table = s->reg[a[2]];
  if (table == 0) return;
  s->reg[a[1]] = table + s->reg[a[3]] * a[5] + a[4];
}

void op_copy_register_to_address() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 address = s->reg[a[1]];
  if (address == 0) {
    cmdscript_refuse("_copy_register_to_address writes to address 0 (register %u)", a[1]);
    return;
  }
  write_top_bytes(word_to_addr<u8>(address), s->reg[a[2]], a[3]);
}

// The arithmetic and comparisons, by operation number.
inline u32 combine_int(u32 op, u32 x, u32 y) {
  s32 sx = s32(x), sy = s32(y);
  switch (op) {
    case 0: return x + y;
    case 1: return x - y;
    case 2: return x * y;
    // Division by zero gives 0; the one overflowing quotient wraps as the hardware's would.
    case 3: return sy == 0 ? 0 : (sy == -1 ? 0u - x : u32(sx / sy));
    case 4: return (sy == 0 || sy == -1) ? 0 : u32(sx % sy);
    case 5: return x & y;
    case 6: return x | y;
    case 7: return shl(x, y);
    case 8: return sar(x, y);
    default: return 0;
  }
}

inline u32 combine_uint(u32 op, u32 x, u32 y) {
  switch (op) {
    case 0: return x + y;
    case 1: return x - y;
    case 2: return x * y;
    case 3: return y == 0 ? 0 : x / y;
    case 4: return y == 0 ? 0 : x % y;
    case 5: return x & y;
    case 6: return x | y;
    case 7: return shl(x, y);
    case 8: return shr(x, y);
    default: return 0;
  }
}

inline u32 combine_float(u32 op, u32 x, u32 y) {
  f32 fx = as_float(x), fy = as_float(y);
  switch (op) {
    case 0: return as_word(fx + fy);
    case 1: return as_word(fx - fy);
    case 2: return as_word(fx * fy);
    case 3: return as_word(fx / fy);
    default: return as_word(0.0f);
  }
}

template <class T>
u32 compare(T x, T y, u32 op) {
  switch (op) {
    case 12: return x != 0 && y != 0;
    case 13: return x != 0 || y != 0;
    case 14: return x != y;
    case 15: return x == y;
    case 16: return x > y;
    case 17: return x >= y;
    case 18: return x < y;
    case 19: return x <= y;
    default: return 0;
  }
}

inline u32 compare_int(u32 op, u32 x, u32 y) { return compare<s32>(s32(x), s32(y), op); }
inline u32 compare_uint(u32 op, u32 x, u32 y) { return compare<u32>(x, y, op); }
// Floats have no logical operations: 12 and 13 give 0 like any unknown operation.
inline u32 compare_float(u32 op, u32 x, u32 y) {
  return op >= 14 ? compare<f32>(as_float(x), as_float(y), op) : 0;
}

typedef u32 binary_fn(u32 op, u32 x, u32 y);

// reg[a1] = reg[a1] op reg[a2], op = a3.
template <binary_fn F>
void op_binary() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = F(a[3], s->reg[a[1]], s->reg[a[2]]);
}

// Loading checks every branch offset; one patched in at run time by
// _copy_register_to_instruction must still land inside the code.
void branch_by(cmdscript* s, u32 words) {
  u32* target = s->pc + s32(words);
  if (target < s->script->code || target > s->script->code_end) {
    cmdscript_refuse("branch of %d words leaves the code", s32(words));
    return;
  }
  s->pc = target;
}

void op_conditional_branch() {
  cmdscript* s = active_cmdscript;
  if (s->reg[0] == 0) branch_by(s, current_args[1]);
}

void op_unconditional_branch() { branch_by(active_cmdscript, current_args[1]); }

void op_load_table_address() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = addr_to_word(get_data_table(s->script, s32(a[2])));
}

void op_call_script_function() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s32 f = s32(a[1]);
  cmo* script = s->script;
  if (f < 1 || f > script->function_count) {
    cmdscript_refuse("call of function %d; the script has %d functions", f, script->function_count);
    return;
  }
  push_script_stack_frame(1);
  if (s->state == CMDSCRIPT_STOP) return;
  u32 argc = a[0] & 0xFFFF;
  cmdscript_frame* frame = s->frame;
  // The loader keeps calls within the 17 variable words of a frame.
  for (u32 k = 2; k <= argc; ++k) frame->w[3 + k - 2] = a[k];
  s->pc = cmdscript_function_code(script, f);
  s->function_name = cmdscript_function_name(script, f);
}

// Copies the a2 words of the instruction that begin at a3.
void op_copy_stream_to_address() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 address = s->reg[a[1]];
  if (address == 0) {
    cmdscript_refuse("_copy_stream_to_address writes to address 0 (register %u)", a[1]);
    return;
  }
  // Loading keeps the copied words inside the instruction; a count fed in later may not.
  u32 argc = a[0] & 0xFFFF;
  if (u64(a[2]) + 2 > argc) {
    cmdscript_refuse("_copy_stream_to_address copies %u words; the instruction holds %u", a[2],
                     argc - 2);
    return;
  }
  std::memcpy(word_to_addr<u8>(address), &a[3], 4 * a[2]);
}

void op_get_bit_field() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = shr(s->reg[a[2]] & a[4], a[3] >> 16);
}

void op_set_bit_field() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 address = s->reg[a[1]];
  if (address == 0) {
    cmdscript_refuse("_set_bit_field writes to address 0 (register %u)", a[1]);
    return;
  }
  u8* p = word_to_addr<u8>(address);
  u32 word;
  std::memcpy(&word, p, 4);
  word = (word & ~a[4]) | shl(s->reg[a[2]], a[3] >> 16);
  std::memcpy(p, &word, 4);
}

// The arithmetic and comparisons under the names of their operations.
constexpr auto op_combine_int_int = op_binary<combine_int>;
constexpr auto op_combine_uint_uint = op_binary<combine_uint>;
constexpr auto op_combine_float_float = op_binary<combine_float>;
constexpr auto op_compare_int_int = op_binary<compare_int>;
constexpr auto op_compare_uint_uint = op_binary<compare_uint>;
constexpr auto op_compare_float_float = op_binary<compare_float>;

}  // namespace

void (*const builtin_script_function_table[SCRIPT_BUILTIN_COUNT])() = {
#define SCRIPT_BUILTIN_FUNCTION(number, name, operands, in_place) op_##name,
    SCRIPT_BUILTINS(SCRIPT_BUILTIN_FUNCTION)
#undef SCRIPT_BUILTIN_FUNCTION
};

namespace {

u32 builtin_index_of(u32 word) {
  u32 i = 0;
  for (; i < SCRIPT_BUILTIN_COUNT; ++i)
    if (addr_to_word(reinterpret_cast<const void*>(builtin_script_function_table[i])) == word)
      break;
  return i;
}

}  // namespace

// ---- States ----------------------------------------------------------------------------------

void cmdscript_clear(cmdscript* state) {
  rvhdr hdr = state->hdr;
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  state->hdr = hdr;
  frames_to_start(state);
}

void cmdscript_setup_execution(cmo* script, s32 f) {
  cmdscript* s = active_cmdscript;
  if (!s || !script || f < 1 || f > script->function_count) return;
  s->script = script;
  s->next_frame = s->frame + 1;
  s->data_table = addr_to_word(get_function_attributes_table(script, f));
  SERVICE(script_services, trial_register_script_function)(f);
  s->function_name = cmdscript_function_name(script, f);
  s->exit_continuation = nullptr;
  s->pc = cmdscript_function_code(script, f);
  s->instruction_start = s->pc;
}

void cmdscript_set_parameters(cmdscript* state, int count, ...) {
  if (!state || count < 1 || count > CMDSCRIPT_MAX_PARAMETERS) return;
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) state->frame->w[3 + i] = va_arg(ap, u32);
  va_end(ap);
}

namespace {

// The run loop runs the common built-in operations in place, keeping pc in a register; every
// other instruction is called through the function address in its first word. Loading marks
// the instructions it may run in place with a code in the high half of their count word, which
// the file leaves uninterpreted; a mark promises the operation and its usual argument count.
enum inline_code : u32 {
  IC_NONE,         // call the instruction's function
  IC_OP = 1,       // IC_OP + operation: run in place
  IC_BINARY = 32,  // IC_BINARY + family: arithmetic or comparison with the operation in a3
  IC_FIXED = 64,   // IC_FIXED + family * 32 + operation: the operation fixed at load
};
static_assert(IC_OP + SCRIPT_BUILTIN_COUNT <= IC_BINARY);

constexpr u32 in_place(script_builtin op) { return u32{IC_OP} + op; }
constexpr u32 fixed_code(u32 family, u32 op) { return IC_FIXED + family * 32 + op; }

// The families of arithmetic and comparisons, from _combine_int_int on.
constexpr u32 family_of(u32 op) { return op - script_builtin_combine_int_int; }
constexpr bool is_binary(u32 op) {
  return op >= script_builtin_combine_int_int && op <= script_builtin_compare_float_float;
}

// The operations that have a case of their own in the loop.
constexpr bool has_fixed_case(u32 family, u32 op) {
  switch (family) {
    case 0: return op <= 2 || op == 5 || op == 6;
    case 1: return op <= 1 || op == 5 || op == 6;
    case 2: return op <= 2;
    case 3: return op >= 14 && op <= 19;
    case 4: return op >= 16 && op <= 19;
    case 5: return op == 16 || op == 18;
    default: return false;
  }
}

inline u32 binary(u32 family, u32 op, u32 x, u32 y) {
  switch (family) {
    case 0: return combine_int(op, x, y);
    case 1: return combine_uint(op, x, y);
    case 2: return combine_float(op, x, y);
    case 3: return compare_int(op, x, y);
    case 4: return compare_uint(op, x, y);
    default: return compare_float(op, x, y);
  }
}

}  // namespace

u32 cmdscript_inline_code(u32 index, u32 argc, u32 a3) {
  if (index >= SCRIPT_BUILTIN_COUNT) return IC_NONE;
  const script_builtin_info& info = SCRIPT_BUILTIN_INFO[index];
  if (info.in_place == 0 || (info.in_place == 1 && argc != info.argc)) return IC_NONE;
  if (is_binary(index)) {
    const u32 family = family_of(index);
    return has_fixed_case(family, a3) ? fixed_code(family, a3) : IC_BINARY + family;
  }
  return IC_OP + index;
}

namespace {

// An end marker: the function returns to the frame that called it (pc becomes the saved
// return pc). False when the run ends instead: in frame 0, or when the call was made with
// continue marker 0.
inline bool return_from_function(cmdscript* s, u32*& pc) {
  cmdscript_frame* frame = s->frame;
  if (frame == &s->frames[0]) return false;
  s->next_frame = frame;
  --frame;
  s->frame = frame;
  s->instruction_start.raw = frame->w[2];
  pc = word_to_addr<u32>(frame->w[0]);
  return frame->w[1] != 0;
}

}  // namespace

void cmdscript_execute(cmo* script) {
  cmdscript* s = active_cmdscript;
  if (!s || !script) return;
  s->script = script;
  s->state = CMDSCRIPT_RUNNING;
  s->next_function = 0;
  u32* const code = script->code;
  u32* const end = script->code_end;
  u32* pc = s->pc;
  if (pc < code || pc > end) {
    cmdscript_refuse("run of %s started outside its code (no function was set up)", script->name);
  } else {
    u32* const reg = s->reg;
    for (;;) {
      if (pc == end) break;
      u32 word = *pc;
      if (word == 0) {
        if (!return_from_function(s, pc)) break;
        continue;
      }
      const u32* a = pc + 1;
      switch (a[0] >> 16) {
        case in_place(script_builtin_copy_constant_to_register):
          reg[a[1]] = a[2];
          pc += 4;
          continue;
        case in_place(script_builtin_copy_register_to_register):
          reg[a[1]] = reg[a[2]];
          pc += 4;
          continue;
        case in_place(script_builtin_copy_variable_to_register):
          reg[a[1]] = s->frame->w[a[2]];
          pc += 4;
          continue;
        case in_place(script_builtin_copy_register_to_variable):
          s->frame->w[a[1]] = reg[a[2]];
          pc += 4;
          continue;
        case in_place(script_builtin_copy_constant_to_variable):
          s->frame->w[a[1]] = a[2];
          pc += 4;
          continue;
        case in_place(script_builtin_copy_column_address_to_register):
          if (reg[a[2]] != 0) reg[a[1]] = reg[a[2]] + reg[a[3]] * a[5] + a[4];
          pc += 7;
          continue;
        case in_place(script_builtin_conditional_branch):
          pc += 3 + (reg[0] == 0 ? s32(a[1]) : 0);
          continue;
        case in_place(script_builtin_unconditional_branch): pc += 3 + s32(a[1]); continue;
        case in_place(script_builtin_get_bit_field):
          reg[a[1]] = shr(reg[a[2]] & a[4], a[3] >> 16);
          pc += 6;
          continue;
#define BINARY_CASE(family)                                 \
  case IC_BINARY + (family):                                \
    reg[a[1]] = binary(family, a[3], reg[a[1]], reg[a[2]]); \
    pc += 5;                                                \
    continue;
          BINARY_CASE(0)
          BINARY_CASE(1)
          BINARY_CASE(2)
          BINARY_CASE(3)
          BINARY_CASE(4)
          BINARY_CASE(5)
#undef BINARY_CASE
#define FIXED_CASE(family, op, expr)  \
  case fixed_code(family, op): {      \
    u32 x = reg[a[1]], y = reg[a[2]]; \
    reg[a[1]] = u32(expr);            \
    pc += 5;                          \
    continue;                         \
  }
          FIXED_CASE(0, 0, x + y)
          FIXED_CASE(0, 1, x - y)
          FIXED_CASE(0, 2, x * y)
          FIXED_CASE(0, 5, x & y)
          FIXED_CASE(0, 6, x | y)
          FIXED_CASE(1, 0, x + y)
          FIXED_CASE(1, 1, x - y)
          FIXED_CASE(1, 5, x & y)
          FIXED_CASE(1, 6, x | y)
          FIXED_CASE(2, 0, as_word(as_float(x) + as_float(y)))
          FIXED_CASE(2, 1, as_word(as_float(x) - as_float(y)))
          FIXED_CASE(2, 2, as_word(as_float(x) * as_float(y)))
          FIXED_CASE(3, 14, s32(x) != s32(y))
          FIXED_CASE(3, 15, s32(x) == s32(y))
          FIXED_CASE(3, 16, s32(x) > s32(y))
          FIXED_CASE(3, 17, s32(x) >= s32(y))
          FIXED_CASE(3, 18, s32(x) < s32(y))
          FIXED_CASE(3, 19, s32(x) <= s32(y))
          FIXED_CASE(4, 16, x > y)
          FIXED_CASE(4, 17, x >= y)
          FIXED_CASE(4, 18, x < y)
          FIXED_CASE(4, 19, x <= y)
          FIXED_CASE(5, 16, as_float(x) > as_float(y))
          FIXED_CASE(5, 18, as_float(x) < as_float(y))
#undef FIXED_CASE
        case in_place(script_builtin_call_script_function): {
          // The call pushes a frame that saves the pc after it.
          u32* next = pc + 2 + (a[0] & 0xFFFF);
          s->pc = next;
          s->instruction_start = pc;
          current_args = pc + 1;
          op_call_script_function();
          pc = s->pc;
          if (s->state == CMDSCRIPT_STOP) goto stopping;
          continue;
        }
        default: break;
      }
      s->instruction_start = pc;
      current_args = pc + 1;
      s->pc = pc + 2 + (a[0] & 0xFFFF);
      reinterpret_cast<script_command_fn*>(static_cast<std::uintptr_t>(word))();
      pc = s->pc;
      if (s->state == CMDSCRIPT_STOP) goto stopping;  // only commands and calls request one
    }
  }
  goto finished;
stopping:
  // A stop ends the run before the next instruction; end markers met first still return from
  // their functions.
  while (pc != script->code_end.get() && *pc == 0 && return_from_function(s, pc)) {
  }
finished:
  s->pc = pc;
  frames_to_start(s);
  s->state = CMDSCRIPT_IDLE;
}

void cmdscript_reset_stack() {
  if (active_cmdscript) cmdscript_reset_stack_of(active_cmdscript);
}

void cmdscript_reset_stack_of(cmdscript* state) {
  state->frame = &state->frames[0];
  state->state = CMDSCRIPT_IDLE;
}

void cmdscript_step_backward() {
  if (active_cmdscript) active_cmdscript->pc = active_cmdscript->instruction_start;
}

bool cmdscript_park(cmdscript_parked* out) {
  cmdscript* s = active_cmdscript;
  if (!s || !s->script || !s->pc || !out) return false;
  s->state = CMDSCRIPT_STOP;
  s->pc = s->instruction_start;
  out->pc = u32(s->pc.get() - s->script->code.get());
  out->depth = s32(s->frame.get() - &s->frames[0]);
  out->data_table = s->data_table;
  std::memcpy(out->frames, s->frames, sizeof out->frames);
  return true;
}

bool cmdscript_take_up(cmdscript* state, cmo* script, const char* function_name,
                       const cmdscript_parked* in) {
  if (!state || !script || !in) return false;
  const u32 words = u32(script->code_end.get() - script->code.get());
  if (in->pc >= words || in->depth < 0 || in->depth >= CMDSCRIPT_FRAMES) return false;
  std::memcpy(state->frames, in->frames, sizeof state->frames);
  state->script = script;
  state->function_name = function_name;
  state->data_table = in->data_table;
  state->pc = script->code.get() + in->pc;
  state->instruction_start = state->pc;
  state->frame = &state->frames[in->depth];
  state->next_frame = state->frame + 1;
  state->state = CMDSCRIPT_IDLE;
  return true;
}

s32 get_script_stack_depth() {
  cmdscript* s = active_cmdscript;
  return s ? s32(s->frame.get() - &s->frames[0]) : 0;
}

void push_script_stack_frame(u32 marker) {
  cmdscript* s = active_cmdscript;
  if (!s) return;
  cmdscript_frame* frame = s->frame;
  frame->w[0] = s->pc.raw;
  frame->w[1] = marker;
  frame->w[2] = s->instruction_start.raw;
  // Four frames allow three nested calls; a fourth stops the run instead of overrunning.
  if (frame + 1 >= &s->frames[CMDSCRIPT_FRAMES]) {
    s->state = CMDSCRIPT_STOP;
    return;
  }
  s->frame = frame + 1;
  s->next_frame = frame + 2;
}

u32 cmdscript_call(cmo* script, s32 f, int count, const u32* params) {
  cmdscript* saved = active_cmdscript;
  cmdscript* s = &global_script_interpreter;
  active_cmdscript = s;
  if (params && count >= 1 && count <= CMDSCRIPT_MAX_PARAMETERS)
    for (int i = 0; i < count; ++i) s->frame->w[3 + i] = params[i];
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
  u32 result = s->reg[0];
  active_cmdscript = saved;
  return result;
}

// ---- Arguments -------------------------------------------------------------------------------

namespace {

const char* string_arg(u32 w) {
  if (w == 0) return nullptr;
  cmdscript* s = active_cmdscript;
  const cmo* script = s ? s->script.get() : nullptr;
  if (script && w < u32(script->string_pool_bytes)) return script->string_pool + w - 1;
  return word_to_addr<const char>(w);
}

u32 command_arg(u32 w) {
  if (w == 0) return 0;
  if (w <= SCRIPT_COMMAND_COUNT) return script_callable_function_table[w - 1].raw;
  return w;
}

}  // namespace

void parse_args(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const u32* a = current_args;
  for (int k = 1; format[k - 1]; ++k) {
    u32 w = a[k];
    switch (format[k - 1]) {
      case 'i': *va_arg(ap, s32*) = s32(w); break;
      case 'u': *va_arg(ap, u32*) = w; break;
      case 'f': *va_arg(ap, f32*) = as_float(w); break;
      case 'v': *va_arg(ap, u32*) = w; break;
      case 's': *va_arg(ap, const char**) = string_arg(w); break;
      case 'c': *va_arg(ap, u32*) = command_arg(w); break;
      default:
        OSPanic(__FILE__, __LINE__, "parse_args: unknown format character '%c' in \"%s\"",
                format[k - 1], format);
    }
  }
  va_end(ap);
}

const char* get_script_string_arg(int k) { return string_arg(current_args[k]); }

namespace {

// The bytes from address at to the end of the loaded script's image that holds it; 0 when no
// loaded image holds it.
std::uintptr_t script_image_bytes_from(std::uintptr_t at) {
  for (const script_slot& slot : script_slot_list) {
    if (slot.state != SCRIPT_SLOT_LOADED || !slot.script.buffer) continue;
    const auto begin = reinterpret_cast<std::uintptr_t>(slot.script.buffer.get());
    const auto end = begin + u32(slot.script.buffer_size);
    if (at >= begin && at < end) return end - at;
  }
  return 0;
}

}  // namespace

bool script_image_holds(std::uintptr_t at, std::uintptr_t size) {
  const std::uintptr_t left = script_image_bytes_from(at);
  return left != 0 && size <= left;
}

bool script_text_is_loaded(const char* p) {
  const std::uintptr_t left = script_image_bytes_from(reinterpret_cast<std::uintptr_t>(p));
  return left != 0 && std::memchr(p, 0, left) != nullptr;
}

#ifndef NDEBUG
const u32* script_reading_args;
namespace {
u32 reading_n;
const char* reading_kinds;
char reading_result, reading_r0_kind;
}  // namespace

script_reading::script_reading(u32 n, const char* kinds, char result)
    : saved_n_(reading_n),
      saved_kinds_(reading_kinds),
      saved_result_(reading_result),
      saved_r0_kind_(reading_r0_kind),
      saved_args_(script_reading_args) {
  reading_n = n;
  reading_kinds = kinds;
  reading_result = result;
  reading_r0_kind = 0;
  script_reading_args = current_args;
}

script_reading::~script_reading() {
  // A command that stopped the run leaves no result.
  const bool stopped = active_cmdscript && active_cmdscript->state == CMDSCRIPT_STOP;
  if (script_reading_args == current_args && !stopped && reading_r0_kind != reading_result)
    OSPanic(__FILE__, __LINE__, "%s: leaves a result of kind '%c' where its row states '%c'",
            script_command_names[reading_n - 1], reading_r0_kind ? reading_r0_kind : '0',
            reading_result ? reading_result : '0');
  reading_n = saved_n_;
  reading_kinds = saved_kinds_;
  reading_result = saved_result_;
  reading_r0_kind = saved_r0_kind_;
  script_reading_args = saved_args_;
}

void script_reading_check(int k, char kind) {
  const std::size_t count = std::strlen(reading_kinds);
  const char stated = k >= 1 && std::size_t(k) <= count ? reading_kinds[k - 1] : 0;
  const char as_read = stated == 'b' ? 'i' : stated;
  if (as_read != kind)
    OSPanic(__FILE__, __LINE__, "%s: reads argument %d as '%c' where its row states '%c'",
            script_command_names[reading_n - 1], k, kind, stated ? stated : '-');
}

void script_reading_result(char kind) { reading_r0_kind = kind; }
#endif

const char* script_text_arg(int k) {
  SCRIPT_READ_AS(k, 's');
  const u32 w = current_args[k];
  const cmdscript* s = active_cmdscript;
  const cmo* script = s ? s->script.get() : nullptr;
  if (w == 0 || (script && w < u32(script->string_pool_bytes))) return string_arg(w);
  const char* p = word_to_addr<const char>(w);
  if (script_text_is_loaded(p)) return p;
#ifndef NDEBUG
  static bool reported = false;
  if (!reported) {
    reported = true;
    OSReport("script: a text argument 0x%08x lies in no loaded script; the command gets no text\n",
             w);
  }
#endif
  return nullptr;
}

bool script_ref_arg_ok(int k, u32 size, u32 align) {
  SCRIPT_READ_AS(k, 'i');
  const u32 w = current_args[k];
  if (w == 0 || (console_memory_holds(w, size) && align && w % align == 0)) return true;
#ifndef NDEBUG
  static bool reported = false;
  if (!reported) {
    reported = true;
    OSReport(
        "script: argument %d (0x%08x) is not an aligned address in console memory; the command "
        "does nothing\n",
        k, w);
  }
#endif
  return false;
}

void cmdscript_refuse(const char* fmt, ...) {
  cmdscript* s = active_cmdscript;
  char text[400];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (!s) {
    OSReport("script: %s\n", text);
    return;
  }
  u32 at =
      s->script && s->instruction_start ? u32(s->instruction_start.get() - s->script->code) : 0;
  OSReport("%s: function %s, code word %u: %s; the script stops\n", script_name(s),
           function_name(s), at, text);
  s->state = CMDSCRIPT_STOP;
}

bool cmdscript_jump_to_function(s32 f) {
  cmdscript* s = active_cmdscript;
  cmo* script = s->script;
  if (f < 1 || f > script->function_count) {
    cmdscript_refuse("jump to function %d; the script has %d functions", f, script->function_count);
    return false;
  }
  s->pc = cmdscript_function_code(script, f);
  s->data_table = addr_to_word(get_function_attributes_table(script, f));
  SERVICE(script_services, trial_register_script_function)(f);
  s->function_name = cmdscript_function_name(script, f);
  return true;
}
