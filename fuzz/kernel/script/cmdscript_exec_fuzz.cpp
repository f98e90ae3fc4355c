// cmdscript_exec_fuzz.cpp -- any bytes as a compiled script that is loaded and run: every
// function is called with parameters taken from the input. Only scripts whose instructions stay
// inside the interpreter run: register and frame moves, arithmetic and comparisons, bit-field
// reads, table addresses and column addresses (computed, never read), forward branches and at
// most eight calls. Reading or writing memory through an address is what the format intends a
// script to be able to do, so those operations, the code patch and the commands are left out;
// forward branches and few calls keep every run short.

#include "fuzz/fuzz_support.h"

#include "kernel/script/rv_cmdscript.h"
#include "kernel/scriptdef/script_command_names.h"

#include <cstring>

namespace {
constexpr int kSlot = 2;
constexpr u32 kMaxBytes = 16 * 1024;
constexpr u32 kMaxCalls = 8;
alignas(32) u8 g_buffer[kMaxBytes];

u32 be32(const uint8_t* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

bool runs_inside_the_interpreter(u32 op) {
  switch (op) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:  // moves
    case 7:  // a column's address, not its value
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:  // arithmetic and comparisons
    case 15:
    case 16:
    case 17:
    case 18:
    case 20:  // branches, table, call, bit field
      return true;
    default: return false;
  }
}

// Whether the file's code (read from its header, before the loader's checks) holds only such
// instructions; the loader refuses what does not parse.
bool only_safe_instructions(const uint8_t* f, size_t size) {
  if (size < 32) return false;
  const u64 start = 32 + 12ull * be32(f) + 16ull * be32(f + 24) + u64(be32(f + 8)) + be32(f + 12) +
                    be32(f + 16) + be32(f + 28);
  const u64 end = start + be32(f + 4);
  if (end > size) return false;
  u32 calls = 0;
  for (u64 at = start; at + 4 <= end;) {
    const u32 word = be32(f + at);
    if (word == 0) {
      at += 4;
      continue;
    }
    u32 op;
    if (script_classify_word(word, &op) != SCRIPT_WORD_BUILTIN ||
        !runs_inside_the_interpreter(op) || at + 12 > end)
      return false;
    const u32 argc = be32(f + at + 4) & 0xFFFF;
    if ((op == 15 || op == 16) && s32(be32(f + at + 8)) < 0) return false;
    if (op == 18 && ++calls > kMaxCalls) return false;
    at += 8 + 4ull * argc;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz_start_heaps();
    init_cmdscript_system();
    return true;
  }();
  (void)started;
  if (size > kMaxBytes || !only_safe_instructions(data, size)) return 0;
  FuzzHeapGuard guard;
  std::memcpy(g_buffer, data, size);
  cmo* s = cmdscript_load_buffer(kSlot, "fuzz.rvb", nullptr, g_buffer, u32(size),
                                 (u32(size) + 2047) & ~2047u, false);
  if (!s) return 0;
  u32 params[CMDSCRIPT_MAX_PARAMETERS] = {};
  std::memcpy(params, data, size < sizeof params ? size : sizeof params);
  for (s32 f = 1; f <= s->function_count; ++f)
    (void)cmdscript_call(s, f, CMDSCRIPT_MAX_PARAMETERS, params);
  unload_script(kSlot);
  return 0;
}
