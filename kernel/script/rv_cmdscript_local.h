// rv_cmdscript_local.h -- what the script modules of the kernel share between themselves.
#pragma once

#include "kernel/script/rv_cmdscript.h"

// Checks a compiled script in file byte order against its own header; prints a message naming
// the file and returns false on the first fault.
bool cmdscript_check_file(const char* name, const u8* file, u32 size);
// Clears a slot's record for a new script of that name from that file record.
void cmdscript_prepare_slot(int slot, const char* name, rv_file_info* record);
// Lays a checked file out over its buffer in the slot (named by cmdscript_prepare_slot):
// byte-swaps it, fixes up its tables and code and marks the slot loaded. owned: the buffer is
// freed with hvMemFree when the slot is unloaded.
cmo* cmdscript_lay_out(int slot, u8* file, u32 buffer_size, bool owned);

// Destroys the objects bound to a script (its owning bound list) and empties the list.
void cmdscript_destroy_bound_list(cmo* script);

// Whether value may stand as argument k of built-in operation op: a register or frame-word
// operand must name one (true for every other operand, and for op 22 or more).
bool cmdscript_builtin_operand_ok(u32 op, u32 k, u32 value);

// The 22 built-in operations, by index.
extern void (*const builtin_script_function_table[])();

// The in-place code that loading stores in the high half of a built-in instruction's count
// word (0: the loop calls the instruction's function).
u32 cmdscript_inline_code(u32 index, u32 argc, u32 a3);

// The first instruction of function f (1-based, in range) of script.
inline u32* cmdscript_function_code(const cmo* script, s32 f) {
  return script->code + script->functions[f - 1].code_start;
}
