// rv_cmdscript.cpp -- the script slots: checking a compiled script against its own header,
// byte-swapping and fixing it up in place, the C-table registry, unloading and the lookups.

#include "kernel/script/rv_cmdscript.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/file/hashtable.h"
#include "kernel/mem/hvmem.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/scriptdef/script_command_names.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Turns a compiled script image into a usable record inside the buffer it was read into.
// script_checker reads the big-endian image without changing it, cmdscript_prepare_slot resets the
// slot's record, and cmdscript_lay_out swaps the words and replaces offsets and numbers by 32-bit
// addresses. The layout and fix-up steps repeat no range checks, so they depend on the checker
// having passed. Imports are resolved once, during the fix-up, so C tables must be registered
// before a script that names them is loaded. The lookups then read the laid-out records, with
// table and function numbers counted from 1 and 0 for none.
script_slot script_slot_list[SCRIPT_SLOT_COUNT];

namespace {

constexpr u32 HEADER_BYTES = 32;

// Whether each slot's buffer is to be freed at unload (the slot record has no room for it).
bool slot_owns_buffer[SCRIPT_SLOT_COUNT];

// The C tables that scripts import by name: a name table of 23 buckets in the swappable heap
// (names compared without letter case), made by init_cmdscript_system.
constexpr s32 C_TABLE_BUCKETS = 23;
hashtable c_table_list;

void* find_c_table(const char* name) { return hashtable_get(&c_table_list, name); }

// Reads byte by byte, so neither alignment nor host order matters. It serves the checker before
// the swap and also the column count words afterwards, because those stay big-endian for the
// script's whole life.
u32 be32(const u8* p) {
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

}  // namespace

// Only register and frame-word operands have a limit here. Other operand kinds, and operation
// numbers outside the built-in table, are answered with true, so a true result does not mean that
// the operation itself exists.
bool cmdscript_builtin_operand_ok(u32 op, u32 k, u32 value) {
  if (op >= SCRIPT_BUILTIN_COUNT) return true;
  switch (script_builtin_operand(op, k)) {
    case 'R': return value < SCRIPT_REGISTERS;
    case 'V': return value < SCRIPT_FRAME_WORDS;
    default: return true;
  }
}

namespace {

// Checks a compiled script in file byte order against its own header, before anything in the
// buffer is changed. On the first fault it prints a message naming the file and returns false.
class script_checker {
 public:
  script_checker(const char* name, const u8* file, u32 size) : name_(name), f_(file), size_(size) {}

  // Runs the checks in a fixed order: the header sizes first, because the section pointers are
  // derived from them, then the code, because check_functions uses the words_ and boundary_ that
  // check_code fills in.
  bool check() {
    if (size_ < HEADER_BYTES)
      return fail("the file has %u bytes, less than its 32-byte header", size_);
    F_ = be32(f_ + 0);
    C_ = be32(f_ + 4);
    N_ = be32(f_ + 8);
    S_ = be32(f_ + 12);
    K_ = be32(f_ + 16);
    strtab_ = be32(f_ + 20);
    T_ = be32(f_ + 24);
    D_ = be32(f_ + 28);
    // Summed in 64 bits so that huge counts cannot wrap round to a small total. With 2 functions,
    // 1 table, pools of 8, 12 and 8 bytes, 16 data bytes and 20 code bytes, the need is 32 + 24 +
    // 16 + 28 + 16 + 20 = 136 bytes. A longer file is accepted, since file loads may be padded.
    u64 need = u64(HEADER_BYTES) + 12ull * F_ + 16ull * T_ + u64(N_) + S_ + K_ + D_ + C_;
    if (need > size_)
      return fail(
          "its header counts (%u functions, %u tables, %u name, %u string, %u format, "
          "%u table-data and %u code bytes) need %llu bytes but the file has %u",
          F_, T_, N_, S_, K_, D_, C_, static_cast<unsigned long long>(need), size_);
    // The three pools need a multiple of four only as a sum, because just the table data after
    // them is read as words: pools of 5, 6 and 5 bytes make 16 and pass. The 32-bit sum cannot
    // wrap here, as the total was already held against the file size.
    if ((N_ + S_ + K_) % 4 != 0 || D_ % 4 != 0 || C_ % 4 != 0)
      return fail(
          "its table data or code does not start and end on a word boundary "
          "(name %u, string %u, format %u, table-data %u, code %u bytes)",
          N_, S_, K_, D_, C_);
    if (strtab_ > T_) return fail("its string table is table %u but it has %u tables", strtab_, T_);
    // The sections follow each other without gaps in this order, and cmdscript_lay_out derives its
    // native pointers from the same order. A change to one must be made in the other.
    functions_ = f_ + HEADER_BYTES;
    descs_ = functions_ + 12ull * F_;
    names_ = descs_ + 16ull * T_;
    strings_ = names_ + N_;
    formats_ = strings_ + S_;
    data_ = formats_ + K_;
    code_ = data_ + D_;
    return check_code() && check_functions() && check_tables();
  }

 private:
  // The format attribute counts the hidden object argument as number 1, hence 2 and 3. The result
  // is false in every case so that a check can report and leave in one return statement; text
  // beyond the 512-byte buffer is cut off.
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    OSReport("%s: script refused: %s\n", name_, text);
    return false;
  }

  // A 1-based pool offset: 0 (none) when allowed, or a NUL-terminated text inside the pool.
  static bool pool_text_ok(const u8* pool, u32 bytes, u32 offset, bool allow_none) {
    if (offset == 0) return allow_none;
    // This comes before the search because the length below would wrap for an offset past the
    // pool. For offset 5 in an 8-byte pool the search covers bytes 4 to 7, and without a NUL there
    // the text is refused.
    if (offset > bytes) return false;
    return std::memchr(pool + offset - 1, 0, bytes - (offset - 1)) != nullptr;
  }

  // Walks the code one instruction at a time, marking each start in boundary_. A zero word stands
  // alone; any other word is followed by a count word and that many arguments, so an instruction
  // at word 10 with 3 arguments puts the next start at word 15. fixup_code later takes the same
  // steps without bounds checks.
  bool check_code() {
    words_ = C_ / 4;
    boundary_.assign(words_ + 1, 0);
    boundary_[words_] = 1;  // the code end: a branch may land there and end the run
    u32 w = 0;
    while (w < words_) {
      boundary_[w] = 1;
      u32 word = be32(code_ + 4 * w);
      if (word == 0) {
        ++w;
        continue;
      }
      u32 index;
      script_word_kind kind = script_classify_word(word, &index);
      if (kind == SCRIPT_WORD_INVALID) {
        if (index >= SCRIPT_BUILTIN_COUNT && (word - 1) & SCRIPT_BUILTIN_MASK)
          return fail("code word %u selects built-in operation %u; there are %u", w, index,
                      SCRIPT_BUILTIN_COUNT);
        return fail("code word %u holds command number %u; commands run from 1 to %u", w, word,
                    SCRIPT_COMMAND_COUNT);
      }
      // The count word must exist before it is read on the next line. Only its low 16 bits are the
      // argument count; the high half is ignored here and overwritten by fixup_code.
      if (w + 2 > words_) return fail("the instruction at code word %u runs past the code end", w);
      u32 argc = be32(code_ + 4 * (w + 1)) & 0xFFFF;
      if (u64(w) + 2 + argc > words_)
        return fail("the instruction at code word %u has %u arguments and runs past the code end",
                    w, argc);
      if (kind == SCRIPT_WORD_BUILTIN && !check_builtin(w, index, argc)) return false;
      w += 2 + argc;
    }
    // Branch targets can only be checked once every instruction start is known.
    for (const auto& b : branches_)
      if (b.target < 0 || b.target > s64(words_) || !boundary_[b.target])
        return fail(
            "the branch at code word %u lands at word %lld, which is not the start of "
            "an instruction of the code",
            b.at, static_cast<long long>(b.target));
    return true;
  }

  // Checks the operands the built-in's table row describes. info.argc is a minimum: further
  // arguments are accepted, and are looked at only as far as a counted operand covers them.
  bool check_builtin(u32 w, u32 op, u32 argc) {
    const script_builtin_info& info = SCRIPT_BUILTIN_INFO[op];
    const char* opname = info.name;
    if (argc < info.argc)
      return fail("%s at code word %u has %u arguments; it needs %u", opname, w, argc, info.argc);
    // Argument 1 lies two words after the instruction start, behind the count word, so k = 0 would
    // read the count word itself. The running interpreter's current_args uses the same numbering.
    auto arg = [&](u32 k) { return be32(code_ + 4 * (w + 1 + k)); };
    // Branch and patch distances count from the word after the instruction. At word 10 with 2
    // arguments next is 14, so a branch operand of 0xFFFFFFFA, which is -6, lands at word 8.
    const u32 next = w + 2 + argc;
    for (u32 k = 1; k <= info.argc; ++k) {
      const u32 v = arg(k);
      switch (info.operands[k - 1]) {
        case 'R':
          if (v >= SCRIPT_REGISTERS)
            return fail("%s at code word %u names register %u; registers are 0 to %u", opname, w, v,
                        SCRIPT_REGISTERS - 1);
          break;
        case 'V':
          if (v >= SCRIPT_FRAME_WORDS)
            return fail("%s at code word %u names frame word %u; frames have %u words", opname, w,
                        v, SCRIPT_FRAME_WORDS);
          break;
        case 'B':
          if (v > 4) return fail("%s at code word %u copies %u bytes; at most 4", opname, w, v);
          break;
        case 'L': branches_.push_back({w, s64(next) + s32(v)}); break;
        case 'W':  // the patched word must lie inside the code
          // The distance is taken as unsigned, so a patch reaches forward only. Unlike a branch,
          // it may not name the code end, because a real word has to be there.
          if (u64(next) + v >= words_)
            return fail("%s at code word %u patches word %u past the code end", opname, w,
                        next + v);
          break;
        case 'N':  // the counted words follow this argument inside the instruction
          // Argument k holds the count and the counted words come after it. With 5 arguments and
          // the count in argument 2, a count of 3 fits exactly and 4 is refused.
          if (u64(k) + v > argc)
            return fail("%s at code word %u copies %u words after argument %u; it has %u", opname,
                        w, v, k, argc);
          break;
        default: break;
      }
    }
    // A call's arguments go into the frame's variable words.
    if (op == script_builtin_call_script_function &&
        argc - 1 > SCRIPT_FRAME_WORDS - SCRIPT_FRAME_SAVED_WORDS)
      return fail("%s at code word %u passes %u arguments; a frame holds %u", opname, w, argc - 1,
                  SCRIPT_FRAME_WORDS - SCRIPT_FRAME_SAVED_WORDS);
    return true;
  }

  bool check_functions() {
    for (u32 i = 0; i < F_; ++i) {
      const u8* row = functions_ + 12 * i;
      u32 name = be32(row), start = be32(row + 4), table = be32(row + 8);
      if (!pool_text_ok(names_, N_, name, true))
        return fail("function %u has name offset %u outside the %u-byte name pool", i + 1, name,
                    N_);
      // A start equal to words_ passes, because the code end is marked as a boundary too; such a
      // function is simply empty. The size test comes first to keep the index inside boundary_.
      if (start > words_ || !boundary_[start])
        return fail(
            "function %u starts at code word %u, which is not the start of an "
            "instruction of the %u-word code",
            i + 1, start, words_);
      if (table > T_)
        return fail("function %u names table %u; the script has %u", i + 1, table, T_);
    }
    return true;
  }

  bool check_tables() {
    for (u32 i = 0; i < T_; ++i) {
      const u8* d = descs_ + 16 * i;
      u32 name = be32(d), format = be32(d + 4), first = be32(d + 8), rows = be32(d + 12);
      // A local table may go without a name, but an import must have one: fixup_data_tables forms
      // the name's address from this offset without testing for 0.
      if (!pool_text_ok(names_, N_, name, format != 0))
        return fail("table %u has name offset %u outside the %u-byte name pool", i + 1, name, N_);
      if (format == 0) continue;  // an import: resolved at load by name
      // Room for the 4-byte count word is proved before it is read, and room for the column types
      // after that. The 64-bit sums keep a format offset near the 32-bit limit from wrapping.
      if (u64(format) + 4 > K_)
        return fail("table %u has column format offset %u past the %u format bytes", i + 1, format,
                    K_);
      u32 columns = be32(formats_ + format) & 0xFF;
      if (u64(format) + 4 + columns > K_)
        return fail("table %u: its %u column types run past the %u format bytes", i + 1, columns,
                    K_);
      // Word first - 1 holds the table's number, so first is at least 1. With 10 data words, 3
      // rows of 3 columns from word 1 end at 10 and pass, while 4 rows would end at 13 and are
      // refused.
      if (first < 1 || u64(first) + u64(rows) * columns > D_ / 4)
        return fail(
            "table %u: %u rows of %u columns from data word %u lie past the %u "
            "table-data words",
            i + 1, rows, columns, first, D_ / 4);
      if (be32(data_ + 4 * (first - 1)) != i + 1)
        return fail("table %u: the word before its first row holds %u, not its table number", i + 1,
                    be32(data_ + 4 * (first - 1)));
      const u8* types = formats_ + format + 4;
      // The table-number word and the cells: no word may belong to two tables, or the fix-up
      // would convert it twice.
      spans_.push_back({first - 1u, first + u64(rows) * columns, i + 1});
      // Without columns the range test above puts no limit on the row count, so leaving here also
      // avoids a loop of up to four billion empty rows.
      if (columns == 0) continue;  // no cells, however many rows it claims
      for (u32 r = 0; r < rows; ++r)
        for (u32 c = 0; c < columns; ++c) {
          u32 v = be32(data_ + 4 * (first + u64(r) * columns + c));
          bool ok = true;
          u32 index;
          // Each case accepts exactly what fixup_data_tables can convert. Cells of other column
          // types are plain values and pass unexamined. Move names lie in the name pool, not the
          // string pool, and must be known to the program already.
          switch (types[c]) {
            case CMO_COLUMN_STRING: ok = pool_text_ok(strings_, S_, v, true); break;
            case CMO_COLUMN_FUNCTION:
              ok = v == 0 || script_classify_word(v, &index) != SCRIPT_WORD_INVALID;
              break;
            case CMO_COLUMN_TABLE: ok = v <= T_; break;
            case CMO_COLUMN_MOVE:
              if (v == 0) break;
              if (!pool_text_ok(names_, N_, v, false))
                return fail("table %u row %u column %u has name offset %u outside the name pool",
                            i + 1, r, c, v);
              if (!script_move_find(reinterpret_cast<const char*>(names_ + v - 1)))
                return fail("table %u row %u column %u names move %s, which the program lacks",
                            i + 1, r, c, reinterpret_cast<const char*>(names_ + v - 1));
              break;
            default: break;
          }
          if (!ok)
            return fail(
                "table %u row %u column %u (type 0x%02x) holds %u, which names nothing "
                "in the script",
                i + 1, r, c, types[c], v);
        }
    }
    // Once sorted by start, comparing neighbours is enough to find any overlap. Table 1 with 9
    // cells from word 1 covers [0, 10); if table 2 has its first row at word 10, its number word
    // is 9, and the two share it.
    std::sort(spans_.begin(), spans_.end(),
              [](const span& a, const span& b) { return a.begin < b.begin; });
    for (size_t k = 1; k < spans_.size(); ++k)
      if (spans_[k].begin < spans_[k - 1].end)
        return fail("tables %u and %u share table-data word %u", spans_[k - 1].table,
                    spans_[k].table, u32(spans_[k].begin));
    return true;
  }

  // The target is signed and wide so that a branch to before the code shows as a negative number
  // instead of wrapping to a large index.
  struct branch {
    u32 at;
    s64 target;
  };
  // The table-data words of a local table: its number word and its cells, [begin, end).
  struct span {
    u64 begin, end;
    u32 table;
  };

  const char* name_;
  const u8* f_;
  u32 size_;
  // Header words 0 to 7 in file order: functions, code bytes, the name, string and format pool
  // bytes, the string table's number, tables, and table-data bytes.
  u32 F_ = 0, C_ = 0, N_ = 0, S_ = 0, K_ = 0, strtab_ = 0, T_ = 0, D_ = 0;
  const u8 *functions_ = nullptr, *descs_ = nullptr, *names_ = nullptr, *strings_ = nullptr;
  const u8 *formats_ = nullptr, *data_ = nullptr, *code_ = nullptr;
  u32 words_ = 0;
  std::vector<u8> boundary_;
  std::vector<branch> branches_;
  std::vector<span> spans_;
};

// Reverses the words unconditionally, so a second pass over the same range would put file order
// back. Each section must go through here exactly once.
void swap_words(void* p, u32 count) {
  u32* w = static_cast<u32*>(p);
  for (u32 i = 0; i < count; ++i) w[i] = __builtin_bswap32(w[i]);
}

// Gives the address of table n whether it is local or imported, relying on the import pass having
// put an address into first_row; 0 means the import was not found. n is not checked, so callers
// must rule out 0 and numbers past the table count.
u32 local_table_address(const cmo* s, u32 n) {
  const cmo_table_desc& d = s->table_descs[n - 1];
  return d.format ? addr_to_word(s->table_data + d.first_row) : d.first_row;
}

// The first local table of that name in the loaded scripts, slots in order.
u32 find_local_table(const char* name) {
  for (auto& slot : script_slot_list) {
    if (slot.state != SCRIPT_SLOT_LOADED) continue;
    const cmo& s = slot.script;
    for (s32 i = 0; i < s.table_count; ++i) {
      const cmo_table_desc& d = s.table_descs[i];
      // Requiring a format skips imports, so one import cannot resolve to another. The comparison
      // respects letter case, unlike the C-table registry, so a name may match there and not here.
      if (d.format && d.name && std::strcmp(s.name_pool + d.name - 1, name) == 0)
        return addr_to_word(s.table_data + d.first_row);
    }
  }
  return 0;
}

// Works in two passes because a table cell may refer to an import, whose address must be known by
// then. The tables_fixed flag guards against a second run, which would take the addresses already
// stored for offsets. Local tables keep a word index in first_row.
void fixup_data_tables(cmo* s) {
  if (s->tables_fixed) return;
  for (s32 i = 0; i < s->table_count; ++i) {
    cmo_table_desc& d = s->table_descs[i];
    if (d.format) continue;
    const char* name = s->name_pool + d.name - 1;
    void* c_table = find_c_table(name);
    d.first_row = c_table ? addr_to_word(c_table) : find_local_table(name);
  }
  for (s32 i = 0; i < s->table_count; ++i) {
    const cmo_table_desc& d = s->table_descs[i];
    if (!d.format) continue;
    const u8* format = s->column_formats + d.format;
    u32 columns = be32(format) & 0xFF;
    const u8* types = format + 4;
    if (columns == 0) continue;
    u32* row = s->table_data + d.first_row;
    for (u32 r = 0; r < d.row_count; ++r, row += columns)
      for (u32 c = 0; c < columns; ++c) {
        u32& v = row[c];
        // Zero means none for every converted type and stays 0, which later reads as a null
        // address. It also keeps the 1-based offsets below from reaching one byte before a pool.
        if (v == 0) continue;
        switch (types[c]) {
          case CMO_COLUMN_STRING: v = addr_to_word(s->string_pool + v - 1); break;
          case CMO_COLUMN_FUNCTION: v = script_command_address(v); break;
          case CMO_COLUMN_TABLE: v = local_table_address(s, v); break;
          case CMO_COLUMN_MOVE:
            v = codeaddr32<process_entry_fn>(script_move_find(s->name_pool + v - 1)).raw;
            break;
          default: break;
        }
      }
  }
  s->tables_fixed = 1;
}

void fixup_code(cmo* s) {
  u32* w = s->code;
  u32* end = s->code_end;
  while (w < end) {
    if (*w == 0) {
      ++w;
      continue;
    }
    u32 argc = w[1] & 0xFFFF;
    u32 index;
    // Classified before the word is replaced, since the classification needs the command number
    // and not the address. Argument 3 lies at w[4] and is read only when there are at least three.
    // For a built-in with 3 arguments and an inline code of 5 the count word becomes 0x00050003;
    // for a command the high half becomes 0.
    const bool builtin = script_classify_word(*w, &index) == SCRIPT_WORD_BUILTIN;
    *w = script_command_address(*w);
    // The high half of the count word is not interpreted; the loop keeps its marks there.
    w[1] = builtin ? argc | cmdscript_inline_code(index, argc, argc >= 3 ? w[4] : 0) << 16 : argc;
    w += 2 + argc;
  }
}

}  // namespace

void init_cmdscript_system() {
  hashtable_destroy(&c_table_list);  // a repeated start-up (tests) frees the previous registry
  if (!SystemSwappableHeap)
    OSReport(
        "init_cmdscript_system: the swappable heap does not exist; no C table can be "
        "registered\n");
  else if (!hashtable_dynamic_init(&c_table_list, C_TABLE_BUCKETS, SystemSwappableHeap))
    OSReport("init_cmdscript_system: no room for the C-table registry in the swappable heap\n");
  // All-zero bytes form a valid empty slot, as SCRIPT_SLOT_FREE is 0. Nothing is freed by this, so
  // loaded scripts have to be unloaded before a repeated call.
  std::memset(script_slot_list, 0, sizeof script_slot_list);
  for (bool& owned : slot_owns_buffer) owned = false;
  cmdscript_clear(&global_script_interpreter);
}

bool register_c_table(const char* name, void* table) {
  if (!name) {
    OSReport("register_c_table: a C table without a name\n");
    return false;
  }
  // Scripts hold table addresses in 32-bit words.
  if (reinterpret_cast<std::uintptr_t>(table) > 0xFFFFFFFFu) {
    OSReport("register_c_table: \"%s\" lies above 4 GB\n", name);
    return false;
  }
  if (!hashtable_store(&c_table_list, name, table)) {
    OSReport("register_c_table: cannot register \"%s\"\n", name);
    return false;
  }
  return true;
}

// Lays a checked file out over its buffer in a slot whose name, number and record are set:
// byte-swaps it into native order and fixes up its tables and code.
cmo* cmdscript_lay_out(int slot, u8* file, u32 buffer_size, bool owned) {
  script_slot& sl = script_slot_list[slot];
  cmo* s = &sl.script;
  slot_owns_buffer[slot] = owned;

  u32* header = reinterpret_cast<u32*>(file);
  // The header is swapped first because its counts give the position and length of all the other
  // sections.
  swap_words(header, 8);
  s->function_count = header[0];
  s->code_bytes = header[1];
  s->name_pool_bytes = header[2];
  s->string_pool_bytes = header[3];
  s->column_format_bytes = header[4];
  s->string_table = header[5];
  s->table_count = header[6];
  s->table_data_bytes = header[7];
  s->buffer_size = buffer_size;
  s->buffer = file;
  s->functions = reinterpret_cast<cmo_function*>(file + HEADER_BYTES);
  s->table_descs = reinterpret_cast<cmo_table_desc*>(file + HEADER_BYTES + 12 * s->function_count);
  s->name_pool = reinterpret_cast<char*>(s->table_descs.get() + s->table_count);
  s->string_pool = s->name_pool + s->name_pool_bytes;
  s->column_formats = reinterpret_cast<u8*>(s->string_pool + s->string_pool_bytes);
  s->table_data = reinterpret_cast<u32*>(s->column_formats + s->column_format_bytes);
  s->code =
      reinterpret_cast<u32*>(reinterpret_cast<u8*>(s->table_data.get()) + s->table_data_bytes);
  s->code_end = s->code + s->code_bytes / 4;

  // Only the word sections are swapped. The name and string pools are bytes, and the column
  // formats mix a count word with type bytes, so they stay as in the file and are read with be32.
  swap_words(s->functions, 3 * s->function_count);
  swap_words(s->table_descs, 4 * s->table_count);
  swap_words(s->table_data, s->table_data_bytes / 4);
  swap_words(s->code, s->code_bytes / 4);

  // Loaded before the tables are fixed up, so the script's imports can find its own tables.
  sl.state = SCRIPT_SLOT_LOADED;
  fixup_data_tables(s);
  fixup_code(s);
  return s;
}

namespace {

// Whether a buffer can hold a script on this host: word-aligned and wholly below 4 GB.
bool buffer_usable(const char* name, const void* buffer, u32 size) {
  auto at = reinterpret_cast<std::uintptr_t>(buffer);
  // Everything in the image must have an address that fits a 32-bit word. On a 64-bit host, 0x1000
  // bytes at 0xFFFFF000 end at 0x100000000 and are refused.
  if (!buffer || at % 4 != 0 || at + size > 0xFFFFFFFFull) {
    OSReport("%s: script refused: its buffer is not word-aligned memory below 4 GB\n", name);
    return false;
  }
  return true;
}

}  // namespace

// Clears a slot's record for a new script of that name from that file record.
void cmdscript_prepare_slot(int slot, const char* name, rv_file_info* record) {
  script_slot& sl = script_slot_list[slot];
  cmo* s = &sl.script;
  // This drops the old buffer address and bound list without releasing them, so a used slot must
  // go through unload_script first. The slot's state is left for the caller to set.
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  // Copying one byte less than the field leaves the last zero from the clearing in place, so a
  // name longer than 63 characters is cut but still terminated.
  std::strncpy(s->name, name, sizeof s->name - 1);
  s->slot = slot;
  sl.file_record = record;
  sl.file = 0;
  sl.read = 0;
}

bool cmdscript_check_file(const char* name, const u8* file, u32 size) {
  return script_checker(name, file, size).check();
}

cmo* cmdscript_load_buffer(int slot, const char* name, rv_file_info* record, void* buffer, u32 size,
                           u32 buffer_size, bool owned) {
  if (slot < 0 || slot >= SCRIPT_SLOT_COUNT) {
    OSReport("%s: script refused: slot %d is not one of the %d script slots\n", name, slot,
             SCRIPT_SLOT_COUNT);
    return nullptr;
  }
  u8* file = static_cast<u8*>(buffer);
  // Both checks come before the old script is unloaded, so a refusal leaves the slot's present
  // contents alone. The buffer then stays with the caller, even when owned is true.
  if (!buffer_usable(name, buffer, size) || !script_checker(name, file, size).check())
    return nullptr;
  if (script_slot_list[slot].state != SCRIPT_SLOT_FREE) unload_script(slot);
  cmdscript_prepare_slot(slot, name, record);
  return cmdscript_lay_out(slot, file, buffer_size, owned);
}

cmo* cmdscript_of_slot(int slot) {
  if (slot < 0 || slot >= SCRIPT_SLOT_COUNT) return nullptr;
  return script_slot_list[slot].state == SCRIPT_SLOT_LOADED ? &script_slot_list[slot].script
                                                            : nullptr;
}

void unload_script(int slot) {
  if (slot < 0 || slot >= SCRIPT_SLOT_COUNT) return;
  script_slot& sl = script_slot_list[slot];
  // A buffer being loaded into always came from the heap for that load.
  const bool owned = slot_owns_buffer[slot] || sl.state == SCRIPT_SLOT_LOADING;
  sl.state = SCRIPT_SLOT_FREE;
  if (sl.read) {
    // The cancel waits for the read; that wait must not sleep the calling process.
    hvFileCommand* read = word_to_addr<hvFileCommand>(sl.read);
    rvproc* saved = aproc;
    aproc = nullptr;
    rv_hwfile_cancel(&read, 0);
    aproc = saved;
    rv_hwfile_free_request(read);
  }
  sl.file = 0;
  sl.read = 0;
  sl.file_record = nullptr;
  // Freed only after the pending read has been cancelled, since that read may still be writing
  // into this memory. A slot that is already free has neither a read nor a buffer, which lets
  // script_system_reset call this without looking at states.
  if (sl.script.buffer && owned) hvMemFree(sl.script.buffer.get());
  slot_owns_buffer[slot] = false;
  // Must run before the record is cleared, because the clearing would lose the list and with it
  // the objects it owns.
  cmdscript_destroy_bound_list(&sl.script);
  std::memset(&sl.script, 0, sizeof sl.script);
}

void cmdscript_unload(cmo* script) {
  // Finds the slot by the record's address, so null or a pointer to anything but a slot's own
  // record does nothing.
  for (int slot = 0; slot < SCRIPT_SLOT_COUNT; ++slot)
    if (&script_slot_list[slot].script == script) {
      unload_script(slot);
      return;
    }
}

void script_system_reset() {
  for (int slot = 1; slot < SCRIPT_SLOT_COUNT; ++slot) unload_script(slot);
  cmdscript_clear(&global_script_interpreter);
}

// ---- Lookups ---------------------------------------------------------------------------------

namespace {

// The table number of a local table that starts at address, or 0.
s32 table_at(const cmo* s, const void* address) {
  if (!s || !s->table_data) return 0;
  const u32* p = static_cast<const u32*>(address);
  const u32* lo = s->table_data;
  const u32* hi = lo + s->table_data_bytes / 4;
  // The earliest first row is word 1, as a number word precedes it. An address equal to hi is
  // allowed: a table without rows may end the data, and its number word is still inside.
  if (p <= lo || p > hi) return 0;
  u32 n = p[-1];
  if (n < 1 || n > u32(s->table_count)) return 0;
  const cmo_table_desc& d = s->table_descs[n - 1];
  // The word before an arbitrary cell can look like a table number by chance, so the descriptor
  // must confirm that this table starts exactly here. An address of a later row therefore gives 0.
  return (d.format && lo + d.first_row == p) ? s32(n) : 0;
}

bool table_in_range(const cmo* s, s32 n) { return s && n >= 1 && n <= s->table_count; }

}  // namespace

const char* get_string_by_id(u32 id) {
  u32 bank = id >> 16;
  // The upper half is the slot number plus one: 0x00020005 means row 5 of the table in slot 1. Ids
  // below 0x10000 have bank 0 and are refused.
  if (bank == 0 || bank > u32(SCRIPT_SLOT_COUNT)) return nullptr;
  const cmo* s = cmdscript_of_slot(bank - 1);
  if (!s || !table_in_range(s, s->string_table)) return nullptr;
  const u32* table = static_cast<const u32*>(get_data_table(s, s->string_table));
  // A string table imported from elsewhere lies outside this script's data and gives 0. An import
  // that resolved to one of this script's own tables gives that table's number, which is why the
  // format and row count below go by n and not by string_table.
  s32 n = table_at(s, table);
  if (n == 0) return nullptr;
  // The table may have any shape (an arena's main table is its data rows): a row's text is its
  // first column, and only a text column holds a string address.
  const u8* format = s->column_formats + s->table_descs[n - 1].format;
  u32 columns = be32(format) & 0xFF;
  if (columns == 0 || format[4] != CMO_COLUMN_STRING) return nullptr;
  u32 row = id & 0xFFFF;
  if (row >= s->table_descs[n - 1].row_count) return nullptr;
  // The fix-up has already turned the cell into an address, or left 0, which gives null. With 3
  // columns, row 5 is read from word 15.
  return word_to_addr<const char>(table[u64(row) * columns]);
}

void* get_data_table_by_name(const char* name) {
  if (void* t = find_c_table(name)) return t;
  return word_to_addr<void>(find_local_table(name));
}

s32 get_script_function_by_name(const cmo* script, const char* name) {
  if (!script) return 0;
  for (s32 i = 0; i < script->function_count; ++i) {
    u32 off = script->functions[i].name;
    if (off && std::strcmp(script->name_pool + off - 1, name) == 0) return i + 1;
  }
  return 0;
}

s32 check_script_function_exists(const cmo* script, const char* name) {
  return get_script_function_by_name(script, name);
}

void* get_data_table(const cmo* script, s32 n) {
  if (!table_in_range(script, n)) return nullptr;
  return word_to_addr<void>(local_table_address(script, n));
}

s32 get_row_count_for_table(const cmo* script, s32 n) {
  // For an import this is the count in the importing script's own descriptor; resolving the import
  // fills in only the address.
  return table_in_range(script, n) ? s32(script->table_descs[n - 1].row_count) : 0;
}

const u8* get_column_types_for_table(const cmo* script, s32 n, u32* count) {
  *count = 0;
  if (!table_in_range(script, n) || !script->table_descs[n - 1].format) return nullptr;
  const u8* format = script->column_formats + script->table_descs[n - 1].format;
  *count = be32(format) & 0xFF;
  // Points into the script's buffer, just past the 4-byte count word, so it holds only until the
  // script is unloaded.
  return format + 4;
}

const char* get_name_of_table(const cmo* script, s32 n) {
  if (!table_in_range(script, n) || !script->table_descs[n - 1].name) return nullptr;
  return script->name_pool + script->table_descs[n - 1].name - 1;
}

void* get_function_attributes_table(const cmo* script, s32 f) {
  if (!script || f < 1 || f > script->function_count) return nullptr;
  // A function without a table has number 0 here, which get_data_table answers with null, so no
  // separate test is needed.
  return get_data_table(script, s32(script->functions[f - 1].data_table));
}

s32 get_table_index_by_pointer(const cmo* script, const void* address) {
  return table_at(script, address);
}

s32 get_row_count_for_table_by_pointer(const cmo* script, const void* address) {
  s32 n = table_at(script, address);
  return n ? s32(script->table_descs[n - 1].row_count) : 0;
}

const char* get_name_of_table_by_pointer(const cmo* script, const void* address) {
  s32 n = table_at(script, address);
  return n ? get_name_of_table(script, n) : nullptr;
}

const char* cmdscript_function_name(const cmo* script, s32 f) {
  if (!script || f < 1 || f > script->function_count || !script->functions[f - 1].name)
    return nullptr;
  return script->name_pool + script->functions[f - 1].name - 1;
}
