// cmdscript_load_fuzz.cpp -- any bytes as a compiled script: the load's checks, byte-swap and
// fix-up, then every lookup a caller can make of what loaded, then the unload.

#include "fuzz/fuzz_support.h"

#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

#include <cstring>

namespace {
constexpr int kSlot = 1;
constexpr u32 kMaxBytes = 64 * 1024;
alignas(32) u8 g_buffer[kMaxBytes];  // program data lies below 4 GB, as script buffers must
u32 g_words[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Touches every byte of a string a lookup handed out: a wild pointer shows here. The length
// goes to a volatile sink, so the compiler keeps the read.
volatile size_t g_sink;
void use(const char* s) {
  if (s) g_sink = g_sink + std::strlen(s);
}

void look_up_everything(cmo* s) {
  for (s32 f = 0; f <= s->function_count + 1; f++) {
    const char* name = cmdscript_function_name(s, f);
    use(name);
    if (name) (void)get_script_function_by_name(s, name);
    (void)get_function_attributes_table(s, f);
  }
  for (s32 t = 0; t <= s->table_count + 1; t++) {
    void* rows = get_data_table(s, t);
    (void)get_row_count_for_table(s, t);
    const char* name = get_name_of_table(s, t);
    use(name);
    if (name) (void)get_data_table_by_name(name);
    (void)get_table_index_by_pointer(s, rows);
    (void)get_row_count_for_table_by_pointer(s, rows);
    use(get_name_of_table_by_pointer(s, rows));
  }
  if (s->string_table > 0) {
    s32 rows = get_row_count_for_table(s, s->string_table);
    for (s32 row = 0; row <= rows && row < 4096; row++)
      use(get_string_by_id(u32(kSlot + 1) << 16 | u32(row)));
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz_start_heaps();
    init_cmdscript_system();
    register_c_table("fuzz_words", g_words);              // something for imports to resolve to
    script_move_bind("fuzz_lunge", [] { return 0.0f; });  // and for move cells
    return true;
  }();
  (void)started;
  if (size > kMaxBytes) return 0;
  FuzzHeapGuard guard;
  std::memcpy(g_buffer, data, size);
  cmo* s = cmdscript_load_buffer(kSlot, "fuzz.rvb", nullptr, g_buffer, u32(size),
                                 (u32(size) + 2047) & ~2047u, false);
  if (s) {
    look_up_everything(s);
    unload_script(kSlot);
  }
  return 0;
}
