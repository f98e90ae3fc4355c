// rv_cmdscript.h -- compiled command scripts (".rvb"): the 20 script slots, loading with
// validation, byte-swapping and fix-up, the C-table registry, lookups, string banks, and the
// interpreter that runs script functions.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "kernel/proc/rv_struct.h"
#include "kernel/scriptdef/script_builtins.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct rv_file_info;  // a file record of the bundle layer
struct rvproc;

// ---- Records of a loaded script (native byte order once loaded) ---------------------------

// A row of the function table.
struct cmo_function {
  u32 name;        // 1-based byte offset into the name pool, 0 for none
  u32 code_start;  // offset in words from the start of the code
  u32 data_table;  // 1-based table number of this script, 0 for none
};
static_assert(sizeof(cmo_function) == 12);

// A table descriptor.
struct cmo_table_desc {
  u32 name;       // 1-based byte offset into the name pool
  u32 format;     // byte offset into the column formats; 0: an import
  u32 first_row;  // local: word index of the first row in the table data; import: its address
  u32 row_count;
};
static_assert(sizeof(cmo_table_desc) == 16);

// A loaded script. The column formats stay in file byte order (count words big-endian).
struct cmo {
  char name[64];
  s32 slot;
  s32 function_count;
  s32 name_pool_bytes;
  s32 string_pool_bytes;
  s32 column_format_bytes;
  s32 code_bytes;
  s32 string_table;
  s32 buffer_size;
  s32 table_count;
  s32 table_data_bytes;
  addr32<cmo_table_desc> table_descs;
  addr32<u32> table_data;
  s32 tables_fixed;
  addr32<cmo_function> functions;
  addr32<char> name_pool;
  addr32<char> string_pool;
  addr32<u8> column_formats;
  addr32<u8> buffer;
  addr32<u32> code;
  addr32<u32> code_end;
  rvlist bound_list;  // owning list of objects that belong to the script
  u32 reserved;       // keeps the record at its 152 bytes
};
static_assert(sizeof(cmo) == 152);
static_assert(offsetof(cmo, table_descs) == 104 && offsetof(cmo, code_end) == 140);

constexpr s32 SCRIPT_SLOT_FREE = 0;
constexpr s32 SCRIPT_SLOT_LOADING = 1;
constexpr s32 SCRIPT_SLOT_LOADED = 2;
constexpr int SCRIPT_SLOT_COUNT = 20;

struct script_slot {
  s32 state;                         // SCRIPT_SLOT_*
  addr32<rv_file_info> file_record;  // the record the script was loaded from
  u32 file;                          // the open member while a load is being started
  u32 read;                          // the pending asynchronous read, or 0
  cmo script;
};
static_assert(sizeof(script_slot) == 168);

extern script_slot script_slot_list[SCRIPT_SLOT_COUNT];

// ---- Loading -------------------------------------------------------------------------------

// Makes the C-table registry (23 names, in SystemSwappableHeap, which must exist; otherwise it
// reports and every registration fails) and clears all 20 slots. Once, at kernel start-up; a
// repeated call frees the previous registry and starts an empty one.
void init_cmdscript_system();
// Stores a C data table under name (letter case does not matter), so imports and
// get_data_table_by_name find it. A second registration of the same name replaces the first.
// Returns false, with a message and nothing changed, for a null name, a table above 4 GB, a
// registry that does not exist, or a new name when all 23 names (or their key bytes) are used.
bool register_c_table(const char* name, void* table);

// Loads a whole ".rvb" file that lies in memory into a slot: checks every count, offset, table
// and command number against the file, then byte-swaps and fixes it up in place. buffer must
// be 32-byte aligned, lie below 4 GB and hold size bytes; buffer_size is the size to record
// (the file length rounded up to 2,048 by file loads). A script already in the slot is unloaded
// first. On success the slot owns the buffer (freed with hvMemFree at unload when owned is
// true). On a bad file it prints a message naming the file, leaves the slot free and the
// buffer unchanged, and returns null. Tests, benchmarks and tools load assembled images so.
cmo* cmdscript_load_buffer(int slot, const char* name, rv_file_info* record, void* buffer, u32 size,
                           u32 buffer_size, bool owned);

// Loads a compiled script member of the current bundle into a slot, blocking (a process with a
// stack sleeps a tick per poll meanwhile): the record itself, the record found by name, or the
// record's variant for the game's language. Loading the record a slot already holds or is
// loading finishes that load instead of reading again. Null when the record is no member, the
// file cannot be read or is refused (with a message naming it).
cmo* cmdscript_loadfile(int slot, rv_file_info* record);
cmo* cmdscript_loadfile_by_name(int slot, const char* name);
cmo* cmdscript_loadfile_language(int slot, rv_file_info* record);
cmo* cmdscript_loadfile_language_by_name(int slot, const char* name);
// Start the read of the language variant and return the slot's (not yet usable) script record,
// or null; the script is usable after cmdscript_finish_load.
cmo* cmdscript_loadfile_language_async(int slot, rv_file_info* record);
cmo* cmdscript_loadfile_language_by_name_async(int slot, const char* name);
// Waits for a slot's pending read, then checks, lays out and fixes the script up (once). The
// slot's script, or null when the slot is free or the file was refused.
cmo* cmdscript_finish_load(int slot);
// A string bank: the language variant of the named script into slot (id >> 16) - 1.
cmo* load_string_bank(u32 id, const char* name);
cmo* load_string_bank_async(u32 id, const char* name);

// The loaded script of a slot, or null when the slot is not loaded (or out of range).
cmo* cmdscript_of_slot(int slot);
// Frees the script's slot: the buffer (when owned), the bound list and the record.
void cmdscript_unload(cmo* script);
void unload_script(int slot);
// Unloads slots 1 to 19 (slot 0 keeps the permanent strings) and clears
// global_script_interpreter.
void script_system_reset();

// ---- Strings and lookups ------------------------------------------------------------------

// The string (slot + 1) << 16 | row: the first column of that row of the slot's string table
// (the table header word 5 names, which may have any shape) when it is a text column of the
// script's own; null otherwise, and for an id below 0x10000, a free slot or a row out of range.
const char* get_string_by_id(u32 id);
// A registered C table of that name, else the first local table of that name in the loaded
// scripts (slot order, then table order), else null.
void* get_data_table_by_name(const char* name);
// The 1-based number of the first function of that name, or 0.
s32 get_script_function_by_name(const cmo* script, const char* name);
s32 check_script_function_exists(const cmo* script, const char* name);
// Table n (1-based): a local table's first row or an import's resolved address; null when n is
// 0 or above the table count (or an import resolved to nothing).
void* get_data_table(const cmo* script, s32 n);
s32 get_row_count_for_table(const cmo* script, s32 n);
// The column types (CMO_COLUMN_*) of local table n and their count; null (count 0) for an import
// or a table out of range.
const u8* get_column_types_for_table(const cmo* script, s32 n, u32* count);
const char* get_name_of_table(const cmo* script, s32 n);
// The data table of function f (1-based), or null when it has none or f is out of range.
void* get_function_attributes_table(const cmo* script, s32 f);
// The number, row count or name of the local table whose first row is at address; 0 or null.
s32 get_table_index_by_pointer(const cmo* script, const void* address);
s32 get_row_count_for_table_by_pointer(const cmo* script, const void* address);
const char* get_name_of_table_by_pointer(const cmo* script, const void* address);
// The name of function f (1-based), or null.
const char* cmdscript_function_name(const cmo* script, s32 f);

// ---- The interpreter -----------------------------------------------------------------------

constexpr s32 CMDSCRIPT_IDLE = 0;
constexpr s32 CMDSCRIPT_RUNNING = 1;
constexpr s32 CMDSCRIPT_STOP = 2;
constexpr int CMDSCRIPT_REGISTERS = SCRIPT_REGISTERS;
constexpr int CMDSCRIPT_FRAMES = 4;
constexpr int CMDSCRIPT_FRAME_WORDS = SCRIPT_FRAME_WORDS;
constexpr int CMDSCRIPT_MAX_PARAMETERS = 5;

typedef float process_entry_fn();

// One call frame: words 0 to 2 keep what a call from this frame saves (return pc, continue
// marker, the call's instruction start); words 3 to 19 are the function's variables.
struct cmdscript_frame {
  u32 w[CMDSCRIPT_FRAME_WORDS];
};
static_assert(sizeof(cmdscript_frame) == 80);

// Interpreter state: a managed object that a scriptable process keeps on its data list.
struct cmdscript {
  rvhdr hdr;
  addr32<cmo> script;
  addr32<const char> function_name;
  addr32<u32> pc;
  addr32<u32> instruction_start;
  s32 state;       // CMDSCRIPT_*
  u32 data_table;  // the data table of the function set up, or 0
  s32 next_function;
  u32 reg[CMDSCRIPT_REGISTERS];  // reg[0] is the result and condition register
  u32 pad0;
  cmdscript_frame frames[CMDSCRIPT_FRAMES];
  addr32<cmdscript_frame> frame;
  addr32<cmdscript_frame> next_frame;
  codeaddr32<process_entry_fn> exit_continuation;
  u32 pad1;
};
static_assert(sizeof(cmdscript) == 432);
static_assert(offsetof(cmdscript, reg) == 36 && offsetof(cmdscript, frames) == 96);

// The state all operations and commands act on; set around every turn of a scriptable process.
extern cmdscript* active_cmdscript;
// The count word of the instruction being run; argument k is current_args[k].
extern u32* current_args;

// A command whose row states the kinds of its words and result ('i' int, 'f' float, 's' text, 'b'
// byte; result 0, 'i' or 'f') holds one of these while its statements run. In debug builds each
// word read of that instruction is checked against its stated kind (int_arg, word_arg and
// references read 'i' or 'b' words, float_arg 'f', script_text_arg 's'; a word past the stated
// ones is read in no kind), and when the command returns to the same instruction, the result left
// in R0 against the stated result kind; a disagreement stops the program naming the command. Reads
// of other instructions (a command that slept, a script run from inside the command) are not
// checked. Release builds check nothing.
struct script_reading {
#ifndef NDEBUG
  script_reading(u32 n, const char* kinds, char result);
  ~script_reading();
  script_reading(const script_reading&) = delete;
  script_reading& operator=(const script_reading&) = delete;

 private:
  u32 saved_n_;
  const char* saved_kinds_;
  char saved_result_, saved_r0_kind_;
  const u32* saved_args_;
#else
  constexpr script_reading(u32, const char*, char) {}
#endif
};
#ifndef NDEBUG
// The instruction whose reads are checked, its kinds, and the kind of the result it left so far.
extern const u32* script_reading_args;
void script_reading_check(int k, char kind);
void script_reading_result(char kind);
#define SCRIPT_READ_AS(k, kind) \
  (script_reading_args == current_args ? script_reading_check(k, kind) : void())
#define SCRIPT_RESULT_AS(kind) \
  (script_reading_args == current_args ? script_reading_result(kind) : void())
#else
#define SCRIPT_READ_AS(k, kind) void()
#define SCRIPT_RESULT_AS(kind) void()
#endif

// Argument word k (from 1) of the instruction being run, read as its parameter's type. A command
// that may sleep reads every word before it does: current_args belongs to whichever instruction
// runs last.
inline u32 word_arg(int k) { return SCRIPT_READ_AS(k, 'i'), current_args[k]; }
inline s32 int_arg(int k) { return SCRIPT_READ_AS(k, 'i'), s32(current_args[k]); }
inline f32 float_arg(int k) { return SCRIPT_READ_AS(k, 'f'), std::bit_cast<f32>(current_args[k]); }
template <class T>
T* addr_arg(int k) {
  return SCRIPT_READ_AS(k, 'i'), word_to_addr<T>(current_args[k]);
}

// Leaves a command's result in R0 of the state that is active after the call (a command may
// have switched it); a float goes as its bits, an address as its word.
inline void set_r0_word(u32 value) {
  if (active_cmdscript) active_cmdscript->reg[0] = value;
}
inline void set_r0(u32 value) { SCRIPT_RESULT_AS('i'), set_r0_word(value); }
inline void set_r0(s32 value) { set_r0(u32(value)); }
inline void set_r0(f32 value) { SCRIPT_RESULT_AS('f'), set_r0_word(std::bit_cast<u32>(value)); }
inline void set_r0(const void* p) { set_r0(addr_to_word(p)); }
// The state that synchronous calls from C run on.
extern cmdscript global_script_interpreter;

// Clears a state as a fresh one: no script, idle, frame 0 current, frames and registers zero.
void cmdscript_clear(cmdscript* state);
// The operation table of interpreter states (answers the process-data query).
extern const rv_vtbl vtbl_cmdscript;
// A new cleared state (a managed object), or null.
cmdscript* alloc_cmdscript();
// Zeroes the stamp and frees the state.
void vdestroy_cmdscript(rvhdr* state);

// ---- Scripts in processes --------------------------------------------------------------------

// Gives the process an interpreter state of its own (once) and marks it scriptable.
void set_process_as_scriptable(rvproc* process);
// The process's interpreter state, or null.
cmdscript* get_cmdscript_for_proc(rvproc* process);
// active_cmdscript = the running process's state (null when it has none); and back to null.
void activate_cmdscript();
void deactivate_cmdscript();
// Runs the prepared function of script in the running process, then jumps the process (no
// sleep) to the state's exit continuation, or to j_exit when none was set. Never returns.
[[noreturn]] void call_player_script_function(cmo* script);
// Runs function f of script to its end in a new tiny-stack process (pid 0x9028, priority 31);
// with wait non-zero a caller that can sleep (a process with a stack) sleeps a tick at a time
// while that process lives; other callers return at once. Returns the process, or null when it
// could not be made.
rvproc* one_shot_script_func(cmo* script, s32 f, s32 wait);
constexpr s32 ONE_SHOT_SCRIPT_PID = 0x9028;
// Fills the kernel's services that the interpreter provides: activate and deactivate around the
// turns of scriptable processes, init_cmdscript_system at start-up.
void script_install();

// Prepares the active state to run function f (1-based) of script; nothing when f is out of
// range or no state is active.
void cmdscript_setup_execution(cmo* script, s32 f);
// Stores count (1 to 5) 32-bit words (u32 arguments; a float goes as its bit pattern) into
// words 3 onward of the state's current frame.
void cmdscript_set_parameters(cmdscript* state, int count, ...);
// Runs the active state until the function set up ends or a stop is requested.
void cmdscript_execute(cmo* script);
// Frame 0 current, idle: of the active state, or of the given one.
void cmdscript_reset_stack();
void cmdscript_reset_stack_of(cmdscript* state);
// The instruction being run runs again next.
void cmdscript_step_backward();
// Number of frames above frame 0.
s32 get_script_stack_depth();
// A script's state parked outside its interpreter, so that another interpreter (or the same one
// later) takes the run up where it stood: the program counter as an offset in words from the
// script's code, the four call frames as they were, the frame depth and the function's data
// table.
struct cmdscript_parked {
  u32 pc;
  s32 depth;
  u32 data_table;
  cmdscript_frame frames[CMDSCRIPT_FRAMES];
};
// Inside a command: requests a stop, steps back to the start of the running command (so that it
// runs again first when the state is taken up) and copies the state into out. False, with
// nothing parked, when no state runs a script.
bool cmdscript_park(cmdscript_parked* out);
// Takes a parked state up into state for script: frames copied back, the function's name and
// data table, the program counter, the frame pointer at the parked depth and the frame limit one
// frame further; the state is then run with cmdscript_execute. False, with the state left alone,
// when the counter lies outside the script's code or the depth outside the frames.
bool cmdscript_take_up(cmdscript* state, cmo* script, const char* function_name,
                       const cmdscript_parked* in);

// Saves pc, marker and instruction start in the current frame and moves to the next frame; a
// push past the last frame requests a stop instead.
void push_script_stack_frame(u32 marker);

// Runs function f of script on global_script_interpreter with up to five parameters (the
// function must not sleep); restores the previously active state. Returns reg[0].
u32 cmdscript_call(cmo* script, s32 f, int count = 0, const u32* params = nullptr);

// Reads argument words of the running instruction by format: 'i' int, 'u' unsigned, 'f' float,
// 'v' raw word, 's' string (0 null; below the string-pool size an offset into the running
// script's pool; else an address), 'c' command (0 null; 1..1713 the command's function; else
// an address).
void parse_args(const char* format, ...);
// Argument k read as 's' does.
const char* get_script_string_arg(int k);
// Argument k read as a text of the game's command families: 0 gives null, a word below the
// string pool's size the pool's text at that 1-based offset, and any other word the text at that
// address only when it lies inside a loaded script's image (a pool, a resolved text column, a
// string bank; get_string_by_id hands out such texts) and ends inside it. Any other word gives
// null, reported once a program in debug builds.
const char* script_text_arg(int k);
// Whether argument k may be used as a reference to size bytes aligned to align (an object, a
// vector, a record or a table the script holds): 0, which the operation takes as none, or an
// address on that alignment whose size bytes lie inside console memory. Any other word is
// reported once a program in debug builds; the command then does nothing, with a result of 0
// where it has one. An untyped reference is a word-aligned row or table of at least one word.
bool script_ref_arg_ok(int k, u32 size, u32 align);
template <class T>
bool script_ref_ok(int k) {
  if constexpr (std::is_void_v<T>)
    return script_ref_arg_ok(k, 4, 4);
  else
    return script_ref_arg_ok(k, sizeof(T), alignof(T));
}
// Whether size bytes at address at lie inside one loaded script's image.
bool script_image_holds(std::uintptr_t at, std::uintptr_t size);
// Argument k as a reference to a T, read only when script_ref_ok<Checked>(k) allows it (0 gives
// null); nothing otherwise, and the command then does nothing. Checked is what the operation
// reads through the pointer when that is more than one T (three floats read through a float
// pointer, two table entries):
//   if (const auto row = script_ref_arg<const void>(1)) pickup_pui(*row);
//   if (const auto at = script_ref_arg<const f32, f32[3]>(2)) start_fx_at(*at);
template <class T, class Checked = std::remove_const_t<T>>
std::optional<T*> script_ref_arg(int k) {
  if (!script_ref_ok<Checked>(k)) return std::nullopt;
  return addr_arg<T>(k);
}
// Argument k as the three floats of a position or direction the script holds, read as
// script_ref_arg reads: all three must lie inside console memory.
inline std::optional<const f32*> script_vector_arg(int k) {
  return script_ref_arg<const f32, f32[3]>(k);
}
// Whether p is a text that lies inside a loaded script's image and ends inside it.
bool script_text_is_loaded(const char* p);

// Reports a script fault of the running state (a bad function number, exit index or branch),
// naming the script and function, and requests a stop.
void cmdscript_refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Jumps the running state to function f of its script (pc, data table, name); refuses an
// out-of-range number. Returns false when refused.
bool cmdscript_jump_to_function(s32 f);
