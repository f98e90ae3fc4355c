// rv_cmdscript_exec.cpp -- the script interpreter: states, the run loop, the 22 built-in
// operations, call frames, argument parsing and synchronous calls from C.

#include "kernel/rv_cmdscript.h"

#include "kernel/rv_cmdscript_local.h"
#include "kernel/script_functions.h"
#include "platform/os.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The interpreter runs on shared globals: cmdscript_execute takes each instruction from the active
// state, points current_args at its operand words and calls the operation, which reads its input
// from those two globals. A caller therefore sets the active state first, then
// cmdscript_setup_execution chooses the function, then cmdscript_execute runs it; cmdscript_call
// does all three on its own global state. Operations steer the loop by changing pc, pushing frames
// or setting the state to CMDSCRIPT_STOP.
cmdscript* active_cmdscript;
u32* current_args;
cmdscript global_script_interpreter;

namespace {

// Registers and operands hold floats as their bit pattern, so 1.0 travels as 0x3F800000; memcpy
// moves the bits without converting the number or breaking aliasing rules.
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
  // C++ leaves a 32-bit shift by 32 or more undefined, hence the separate case. An amount of 33
  // gives 0, while 64 masks to 0 and leaves x as it was.
  return n >= 32 ? 0 : x << n;
}
inline u32 shr(u32 x, u32 n) {
  n &= 63;
  return n >= 32 ? 0 : x >> n;
}
inline u32 sar(u32 x, u32 n) {
  n &= 63;
  s32 v = s32(x);
  // Large amounts keep only the sign: -8 shifted by 40 gives -1, and 8 gives 0.
  return u32(n >= 32 ? (v < 0 ? -1 : 0) : v >> n);
}

inline cmdscript_frame* frame_of(cmdscript* s) { return s->frame; }

// The same pairing holds wherever frames are pushed or popped: next_frame is one past the current
// frame.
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

void op_copy_register_to_instruction() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  // pc has already moved past this instruction, so the index counts from the next one: 0 is its
  // operation word, 1 its count word and 2 its first argument.
  s->pc[a[2]] = s->reg[a[1]];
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
  // The index counts from the start of the frame, whose words 0 to 2 hold saved call state, so the
  // first parameter is word 3.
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
    case 2: { u16 v; std::memcpy(&v, p, 2); return u32(v) << 16; }
    // The bytes are joined lowest first, as a little-endian host reads them: 01 02 03 gives
    // 0x03020100, and write_top_bytes turns that back into 01 02 03.
    case 3: return (u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16) << 8;
    case 4: { u32 v; std::memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

// The inverse of read_top_bytes: the top n bytes of w stored as a native value of that width.
void write_top_bytes(u8* p, u32 w, u32 n) {
  switch (n) {
    case 1: *p = u8(w >> 24); break;
    case 2: { u16 v = u16(w >> 16); std::memcpy(p, &v, 2); break; }
    case 3: p[0] = u8(w >> 8); p[1] = u8(w >> 16); p[2] = u8(w >> 24); break;
    case 4: std::memcpy(p, &w, 4); break;
    default: break;
  }
}

// The cell lies at table + row * a[5] + a[4], in bytes: row 3 with a[5] = 20 and a[4] = 8 is 68
// bytes into the table. With a table address of 0 the destination register keeps its old value.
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
  // The value is taken from the top of the register, matching what op_copy_column_to_register
  // leaves there: with width 1, 0x05000000 stores 5 but a plain 5 stores 0.
  write_top_bytes(word_to_addr<u8>(address), s->reg[a[2]], a[3]);
}

void op_combine_int_int() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 x = s->reg[a[1]], y = s->reg[a[2]];
  s32 sx = s32(x), sy = s32(y);
  u32 r;
  switch (a[3]) {
    // Sums, differences and products use the unsigned words, so overflow wraps instead of being
    // undefined; the low 32 bits are the same for signed values.
    case 0: r = x + y; break;
    case 1: r = x - y; break;
    case 2: r = x * y; break;
    // Division by zero gives 0; the one overflowing quotient wraps as the hardware's would.
    case 3: r = sy == 0 ? 0 : (sy == -1 ? 0u - x : u32(sx / sy)); break;
    // The smallest integer % -1 overflows in C++, and a remainder by -1 is 0 anyway, so -1 shares
    // the zero case. Other results take the sign of x: -7 % 2 gives -1.
    case 4: r = (sy == 0 || sy == -1) ? 0 : u32(sx % sy); break;
    case 5: r = x & y; break;
    case 6: r = x | y; break;
    case 7: r = shl(x, y); break;
    case 8: r = sar(x, y); break;
    default: r = 0; break;
  }
  s->reg[a[1]] = r;
}

void op_combine_uint_uint() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 x = s->reg[a[1]], y = s->reg[a[2]];
  u32 r;
  switch (a[3]) {
    case 0: r = x + y; break;
    case 1: r = x - y; break;
    case 2: r = x * y; break;
    case 3: r = y == 0 ? 0 : x / y; break;
    case 4: r = y == 0 ? 0 : x % y; break;
    case 5: r = x & y; break;
    case 6: r = x | y; break;
    case 7: r = shl(x, y); break;
    case 8: r = shr(x, y); break;
    default: r = 0; break;
  }
  s->reg[a[1]] = r;
}

void op_combine_float_float() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  f32 x = as_float(s->reg[a[1]]), y = as_float(s->reg[a[2]]);
  f32 r;
  switch (a[3]) {
    case 0: r = x + y; break;
    case 1: r = x - y; break;
    case 2: r = x * y; break;
    // Division by zero is not special here, unlike in the integer versions: under IEEE rules it
    // yields an infinity or NaN, stored as its bits.
    case 3: r = x / y; break;
    default: r = 0.0f; break;
  }
  s->reg[a[1]] = as_word(r);
}

// The result is 1 or 0 and replaces the first operand's register. T decides the ordering:
// 0xFFFFFFFF is less than 1 as s32 but greater as u32.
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

void op_compare_int_int() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = compare<s32>(s32(s->reg[a[1]]), s32(s->reg[a[2]]), a[3]);
}

void op_compare_uint_uint() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  s->reg[a[1]] = compare<u32>(s->reg[a[1]], s->reg[a[2]], a[3]);
}

void op_compare_float_float() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 op = a[3];
  // Floats have no logical and/or: codes 12 and 13 give 0 before compare is reached.
  s->reg[a[1]] = op >= 14 ? compare<f32>(as_float(s->reg[a[1]]), as_float(s->reg[a[2]]), op) : 0;
}

void op_conditional_branch() {
  cmdscript* s = active_cmdscript;
  // Branches when register 0 is zero, so a true comparison falls through. The offset is in words
  // from the next instruction: 0 changes nothing and 5 skips 20 bytes.
  if (s->reg[0] == 0) s->pc.raw += 4 * current_args[1];
}

void op_unconditional_branch() { active_cmdscript->pc.raw += 4 * current_args[1]; }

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
    cmdscript_refuse("call of function %d; the script has %d functions", f,
                     script->function_count);
    return;
  }
  // The frame must be pushed while pc still points after the call, since that is the return
  // address it saves.
  push_script_stack_frame(1);
  if (s->state == CMDSCRIPT_STOP) return;
  u32 argc = a[0] & 0xFFFF;
  cmdscript_frame* frame = s->frame;
  // The loader keeps calls within the 17 variable words of a frame.
  for (u32 k = 2; k <= argc; ++k) frame->w[3 + k - 2] = a[k];
  s->pc = cmdscript_function_code(script, f);
  s->function_name = cmdscript_function_name(script, f);
}

void op_copy_stream_to_address() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  u32 address = s->reg[a[1]];
  if (address == 0) {
    cmdscript_refuse("_copy_stream_to_address writes to address 0 (register %u)", a[1]);
    return;
  }
  // a[3] is the data's position in words from the count word, so 4 means right after the operands;
  // a[2] is the length in words.
  std::memcpy(word_to_addr<u8>(address), &a[a[3]], 4 * a[2]);
}

void op_get_bit_field() {
  cmdscript* s = active_cmdscript;
  const u32* a = current_args;
  // The mask applies before the shift, which is the high half of a[3]: 0xABC with mask 0xF0 and
  // shift 4 gives 0xB.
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
  // The mask clears only the old field, so the new value must fit it. Writing 0xA with mask 0xF00
  // and shift 8 turns 0x12345678 into 0x12345A78.
  word = (word & ~a[4]) | shl(s->reg[a[2]], a[3] >> 16);
  std::memcpy(p, &word, 4);
}

}  // namespace

// The array size is fixed by the constant, so a forgotten entry would compile and leave a null
// pointer at the end.
void (*const builtin_script_function_table[SCRIPT_BUILTIN_COUNT])() = {
    op_copy_register_to_instruction, op_copy_constant_to_register,
    op_copy_register_to_register,    op_copy_variable_to_register,
    op_copy_register_to_variable,    op_copy_constant_to_variable,
    op_copy_column_to_register,      op_copy_column_address_to_register,
    op_copy_register_to_address,     op_combine_int_int,
    op_combine_uint_uint,            op_combine_float_float,
    op_compare_int_int,              op_compare_uint_uint,
    op_compare_float_float,          op_conditional_branch,
    op_unconditional_branch,         op_load_table_address,
    op_call_script_function,         op_copy_stream_to_address,
    op_get_bit_field,                op_set_bit_field,
};

// ---- States ----------------------------------------------------------------------------------

void cmdscript_clear(cmdscript* state) {
  // The header is kept across the wipe; the frame pointers are zeroed with the rest and must be
  // set again before any frame is used.
  rvhdr hdr = state->hdr;
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  state->hdr = hdr;
  frames_to_start(state);
}

// Leaves the frame's variable words alone, so parameters may be stored before or after this call.
// Function numbers start at 1; a bad number or a null script changes nothing.
void cmdscript_setup_execution(cmo* script, s32 f) {
  cmdscript* s = active_cmdscript;
  if (!s || !script || f < 1 || f > script->function_count) return;
  s->script = script;
  s->next_frame = s->frame + 1;
  s->data_table = addr_to_word(get_function_attributes_table(script, f));
  if (g_script_services.trial_register_script_function)
    g_script_services.trial_register_script_function(f);
  s->function_name = cmdscript_function_name(script, f);
  s->exit_continuation = nullptr;
  s->pc = cmdscript_function_code(script, f);
  s->instruction_start = s->pc;
}

void cmdscript_set_parameters(cmdscript* state, int count, ...) {
  if (!state || count < 1 || count > CMDSCRIPT_MAX_PARAMETERS) return;
  va_list ap;
  va_start(ap, count);
  // Each argument is read as a 32-bit integer, so a float must be passed as its bits: a plain one
  // would be promoted to double.
  for (int i = 0; i < count; ++i) state->frame->w[3 + i] = va_arg(ap, u32);
  va_end(ap);
}

void cmdscript_execute(cmo* script) {
  cmdscript* s = active_cmdscript;
  if (!s || !script) return;
  s->script = script;
  s->state = CMDSCRIPT_RUNNING;
  s->next_function = 0;
  u32* const code = script->code;
  u32* const end = script->code_end;
  // pc equal to the end is accepted and finishes the run at once.
  if (s->pc.get() < code || s->pc.get() > end) {
    cmdscript_refuse("run of %s started outside its code (no function was set up)", script->name);
  } else {
    for (;;) {
      u32* pc = s->pc;
      if (pc == end) break;
      u32 word = *pc;
      if (word == 0) {
        // End marker: the function returns to the frame that called it, or the run ends.
        cmdscript_frame* frame = s->frame;
        // The outermost frame has no caller, so its end marker ends the run.
        if (frame == &s->frames[0]) break;
        s->next_frame = frame;
        --frame;
        s->frame = frame;
        s->instruction_start.raw = frame->w[2];
        s->pc.raw = frame->w[0];
        // A marker of 0 ends the run at this return instead of resuming the caller;
        // op_call_script_function pushes 1.
        if (frame->w[1] == 0) break;
        continue;
      }
      // A refusing operation only sets the state, and this test then keeps the next one from
      // running.
      if (s->state == CMDSCRIPT_STOP) break;
      s->instruction_start = pc;
      current_args = pc + 1;
      // pc advances before the call so that branches, calls and jumps can overwrite it. The step
      // covers the operation word, the count word and the arguments: 5 words for a count of 3.
      s->pc = pc + 2 + (pc[1] & 0xFFFF);
      // The code word is itself the operation's address, so callable functions must lie at
      // addresses that fit in 32 bits.
      reinterpret_cast<script_command_fn*>(static_cast<std::uintptr_t>(word))();
    }
  }
  // A run stopped inside nested calls is unwound here too; registers are kept, which lets
  // cmdscript_call read its result.
  frames_to_start(s);
  s->state = CMDSCRIPT_IDLE;
}

void cmdscript_reset_stack() {
  cmdscript* s = active_cmdscript;
  if (!s) return;
  s->frame = &s->frames[0];
  s->state = CMDSCRIPT_IDLE;
}

// Called from within an operation, this makes the loop run the same instruction again on its next
// turn, unless the script has stopped.
void cmdscript_step_backward() {
  if (active_cmdscript) active_cmdscript->pc = active_cmdscript->instruction_start;
}

s32 get_script_stack_depth() {
  cmdscript* s = active_cmdscript;
  return s ? s32(s->frame.get() - &s->frames[0]) : 0;
}

// Saves the return point in the current frame, not the new one, and leaves pc to the caller. When
// no frame is left it sets CMDSCRIPT_STOP, which the caller must test before storing parameters.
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

// Runs a function to its end and returns register 0, then makes the earlier state active again.
// That register is not cleared first, so a function that never sets it returns what was there.
// current_args is not restored, so an operation calling this must read its own arguments
// beforehand.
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
  // Pool offsets start at 1 because 0 means no string: 1 is the pool's first byte. Words at or
  // above the pool size are taken as addresses.
  if (script && w < u32(script->string_pool_bytes)) return script->string_pool + w - 1;
  return word_to_addr<const char>(w);
}

u32 command_arg(u32 w) {
  if (w == 0) return 0;
  // Small numbers are 1-based command indexes, so 1 selects entry 0; larger words pass through as
  // addresses.
  if (w <= SCRIPT_COMMAND_COUNT) return script_callable_function_table[w - 1].raw;
  return w;
}

}  // namespace

// Format character k-1 goes with argument k, since word 0 is the count. The format alone decides
// how many words are read, so it must match the instruction, and each pointer must have its
// character's type.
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
  // The position is counted in words from the start of the script's code, or is 0 when no script
  // or instruction is set.
  u32 at = s->script && s->instruction_start ? u32(s->instruction_start.get() - s->script->code) : 0;
  OSReport("%s: function %s, code word %u: %s; the script stops\n", script_name(s),
           function_name(s), at, text);
  // Control returns to the caller, which must leave by itself without doing the refused work.
  s->state = CMDSCRIPT_STOP;
}

// Unlike a call, this pushes no frame: the new function keeps the current variables, and its end
// marker returns to the original caller. An active state with a script is required.
bool cmdscript_jump_to_function(s32 f) {
  cmdscript* s = active_cmdscript;
  cmo* script = s->script;
  if (f < 1 || f > script->function_count) {
    cmdscript_refuse("jump to function %d; the script has %d functions", f, script->function_count);
    return false;
  }
  s->pc = cmdscript_function_code(script, f);
  s->data_table = addr_to_word(get_function_attributes_table(script, f));
  if (g_script_services.trial_register_script_function)
    g_script_services.trial_register_script_function(f);
  s->function_name = cmdscript_function_name(script, f);
  return true;
}
