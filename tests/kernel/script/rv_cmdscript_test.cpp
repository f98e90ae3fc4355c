// rv_cmdscript_test.cpp -- loading compiled scripts: fix-up of every column type and of imports,
// refusal of corrupt files, the lookups and string banks, and the command table.

#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/script_functions.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ScriptLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    game_heaps_init();  // the C-table registry lives in the swappable heap
    init_cmdscript_system();
  }
  void TearDown() override {
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
  }
};

u32 g_c_table[4] = {11, 22, 33, 44};
u32 g_shadowed[2] = {5, 6};

const char* const kColumns = R"(
import g_c_table            ; a registered C table
import shared_rows          ; a local table of the script in slot 0
import g_shadowed           ; registered and also local in slot 0: the C table wins
import later_rows           ; only a script loaded later has it: stays 0
strings texts
  "hello"
  "world"
end
table moves int float string command table word type:9
  row 7, 1.5, "jab", cmd:p_idle, tab:texts, 0x12345678, 3
  row -1, 2, 0, 0, 0, 0, 0
  row 0, -0.5, "hello", cmd:_script_sleep, tab:g_c_table, 4, 0
end
function first data moves
  ld r0, 1
end
function second
end
)";

const char* const kShared = R"(
table shared_rows word
  row 100
  row 200
end
table g_shadowed word
  row 9
end
strings bank
  "permanent"
end
)";

TEST_F(ScriptLoad, FixesUpEveryColumnTypeAndImport) {
  ASSERT_TRUE(register_c_table("g_c_table", g_c_table));
  ASSERT_TRUE(register_c_table("g_shadowed", g_shadowed));
  cmo* shared = load_text(0, kShared, "shared.rvb");
  ASSERT_NE(shared, nullptr);
  cmo* s = load_text(3, kColumns, "columns.rvb");
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "columns.rvb");
  EXPECT_EQ(s->slot, 3);
  EXPECT_EQ(s->function_count, 2);
  EXPECT_EQ(s->table_count, 6);
  EXPECT_EQ(s->string_table, 5);
  EXPECT_EQ(s->tables_fixed, 1);

  EXPECT_EQ(get_data_table(s, 1), g_c_table);
  EXPECT_EQ(get_data_table(s, 2), get_data_table(shared, 1));
  EXPECT_EQ(get_data_table(s, 3), g_shadowed);
  EXPECT_EQ(get_data_table(s, 4), nullptr);

  const u32* rows = static_cast<const u32*>(get_data_table(s, 6));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(get_row_count_for_table(s, 6), 3);
  EXPECT_STREQ(get_name_of_table(s, 6), "moves");
  EXPECT_EQ(s32(rows[0]), 7);
  EXPECT_EQ(w2f(rows[1]), 1.5f);
  EXPECT_STREQ(word_to_addr<const char>(rows[2]), "jab");
  EXPECT_EQ(rows[3], addr_to_word(reinterpret_cast<const void*>(p_idle)));
  EXPECT_EQ(word_to_addr<void>(rows[4]), get_data_table(s, 5));
  EXPECT_EQ(rows[5], 0x12345678u);
  EXPECT_EQ(rows[6], 3u);  // a type the loader does not know stays as it is
  // Second row: zeros stay zero in every column; an integer written in a float column.
  EXPECT_EQ(s32(rows[7]), -1);
  EXPECT_EQ(w2f(rows[8]), 2.0f);
  for (int c = 9; c < 14; ++c) EXPECT_EQ(rows[c], 0u) << "column " << c - 7;
  EXPECT_STREQ(word_to_addr<const char>(rows[16]), "hello");
  EXPECT_EQ(rows[16], static_cast<const u32*>(get_data_table(s, 5))[0]);  // one pooled copy
  EXPECT_EQ(rows[17], script_callable_function_table[0].raw);
  EXPECT_EQ(word_to_addr<void>(rows[18]), g_c_table);

  EXPECT_EQ(get_function_attributes_table(s, 1), rows);
  EXPECT_EQ(get_function_attributes_table(s, 2), nullptr);
  EXPECT_EQ(get_function_attributes_table(s, 3), nullptr);
  EXPECT_EQ(get_script_function_by_name(s, "second"), 2);
  EXPECT_EQ(check_script_function_exists(s, "third"), 0);

  EXPECT_EQ(get_table_index_by_pointer(s, rows), 6);
  EXPECT_EQ(get_row_count_for_table_by_pointer(s, rows), 3);
  EXPECT_STREQ(get_name_of_table_by_pointer(s, rows), "moves");
  EXPECT_EQ(get_table_index_by_pointer(s, rows + 1), 0);   // one word inside the table
  EXPECT_EQ(get_table_index_by_pointer(s, g_c_table), 0);  // an import is not local

  EXPECT_EQ(get_data_table_by_name("g_shadowed"), g_shadowed);
  EXPECT_EQ(get_data_table_by_name("G_Shadowed"), g_shadowed);  // C names ignore letter case
  EXPECT_EQ(get_data_table_by_name("shared_rows"), get_data_table(shared, 1));
  EXPECT_EQ(get_data_table_by_name("nothing"), nullptr);

  // A script loaded later does not complete an import resolved before it.
  ASSERT_NE(load_text(7, "table later_rows word\n row 1\nend\n", "later.rvb"), nullptr);
  EXPECT_EQ(get_data_table(s, 4), nullptr);
}

// The registry holds 23 names; a further name is refused while the registered ones, and new
// tables for them, still work. A repeated start-up empties it and keeps the heap's block count.
TEST_F(ScriptLoad, CTableRegistryCapacityAndRestart) {
  static u32 tables[24];
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("c_table_" + std::to_string(i));
  for (int i = 0; i < 23; ++i) ASSERT_TRUE(register_c_table(names[i].c_str(), &tables[i])) << i;
  EXPECT_FALSE(register_c_table(names[23].c_str(), &tables[23]));
  EXPECT_EQ(get_data_table_by_name(names[23].c_str()), nullptr);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(get_data_table_by_name(names[i].c_str()), &tables[i]) << i;
  EXPECT_TRUE(register_c_table("C_TABLE_5", &tables[23]));  // any case replaces the table
  EXPECT_EQ(get_data_table_by_name("c_table_5"), &tables[23]);
  EXPECT_FALSE(register_c_table(nullptr, &tables[0]));
  EXPECT_EQ(get_data_table_by_name(nullptr), nullptr);

  // An import of an unregistered name that no script has resolves to 0.
  cmo* s = load_text(2, "import c_table_23\nimport c_table_7\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(get_data_table(s, 1), nullptr);
  EXPECT_EQ(get_data_table(s, 2), &tables[7]);

  const u32 blocks = SystemSwappableHeap->blockCount;
  init_cmdscript_system();
  EXPECT_EQ(SystemSwappableHeap->blockCount, blocks);
  EXPECT_EQ(get_data_table_by_name("c_table_0"), nullptr);
  EXPECT_TRUE(register_c_table(names[23].c_str(), &tables[23]));
}

TEST_F(ScriptLoad, OutOfRangeLookupsAnswerZero) {
  cmo* s = load_text(2, kShared);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(get_data_table(s, 0), nullptr);
  EXPECT_EQ(get_data_table(s, 4), nullptr);
  EXPECT_EQ(get_row_count_for_table(s, -1), 0);
  EXPECT_EQ(get_name_of_table(s, 99), nullptr);
  EXPECT_EQ(get_function_attributes_table(s, 1), nullptr);
  EXPECT_EQ(cmdscript_of_slot(20), nullptr);
  EXPECT_EQ(cmdscript_of_slot(-1), nullptr);
}

TEST_F(ScriptLoad, EmptyScriptLoads) {
  cmo* s = load_text(1, "; nothing but a comment\n");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->function_count, 0);
  EXPECT_EQ(s->table_count, 0);
  EXPECT_EQ(s->code.get(), s->code_end.get());
}

TEST_F(ScriptLoad, StringBanksAndReset) {
  ASSERT_NE(load_text(0, kShared, "strings.rvb"), nullptr);
  ASSERT_NE(load_text(1, kColumns, "columns.rvb"), nullptr);
  EXPECT_STREQ(get_string_by_id(0x10000), "permanent");
  EXPECT_EQ(get_string_by_id(0x10001), nullptr);  // the row equals the row count
  EXPECT_EQ(get_string_by_id(5), nullptr);
  EXPECT_STREQ(get_string_by_id(0x20001), "world");
  EXPECT_EQ(get_string_by_id(0x30000), nullptr);   // slot 2 is free
  EXPECT_EQ(get_string_by_id(0x150000), nullptr);  // no slot 20
  script_system_reset();
  EXPECT_STREQ(get_string_by_id(0x10000), "permanent");
  EXPECT_EQ(get_string_by_id(0x20000), nullptr);
  EXPECT_EQ(cmdscript_of_slot(1), nullptr);
}

// A reference or a text a script names may lie in a loaded image: wholly inside it, never across
// its end, and never in a slot that has been unloaded.
TEST_F(ScriptLoad, ImageBoundsOfLoadedScripts) {
  ASSERT_NE(load_text(2, kShared, "bounds.rvb"), nullptr);
  const auto begin = reinterpret_cast<std::uintptr_t>(script_slot_list[2].script.buffer.get());
  const std::uintptr_t size = u32(script_slot_list[2].script.buffer_size);
  ASSERT_GT(size, 8u);
  EXPECT_TRUE(script_image_holds(begin, size));
  EXPECT_FALSE(script_image_holds(begin, size + 1));
  EXPECT_TRUE(script_image_holds(begin + size - 4, 4));
  EXPECT_FALSE(script_image_holds(begin + size - 4, 5));
  EXPECT_FALSE(script_image_holds(begin + size, 1));
  EXPECT_FALSE(script_image_holds(begin - 1, 1));
  const char* bank = get_string_by_id(0x30000);
  ASSERT_STREQ(bank, "permanent");
  EXPECT_TRUE(script_text_is_loaded(bank));
  EXPECT_FALSE(script_text_is_loaded("permanent"));  // not in any image
  EXPECT_FALSE(script_text_is_loaded(nullptr));
  unload_script(2);
  EXPECT_FALSE(script_image_holds(begin, 1));
}

TEST_F(ScriptLoad, LoadingIntoAFullSlotReplacesTheScript) {
  ASSERT_NE(load_text(4, kShared, "a.rvb"), nullptr);
  cmo* b = load_text(4, "function only\nend\n", "b.rvb");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(cmdscript_of_slot(4)->name, "b.rvb");
  EXPECT_EQ(get_data_table_by_name("shared_rows"), nullptr);
  cmdscript_unload(b);
  EXPECT_EQ(script_slot_list[4].state, SCRIPT_SLOT_FREE);
}

// ---- Corrupt files ------------------------------------------------------------------------------

u32 get_be(const std::vector<u8>& v, size_t at) {
  return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}
void put_be(std::vector<u8>& v, size_t at, u32 w) {
  v[at] = u8(w >> 24);
  v[at + 1] = u8(w >> 16);
  v[at + 2] = u8(w >> 8);
  v[at + 3] = u8(w);
}

// Byte offsets of the parts of an image, from its header.
struct layout {
  size_t functions, descs, names, strings, formats, data, code, end;
  explicit layout(const std::vector<u8>& v) {
    functions = 32;
    descs = functions + 12 * get_be(v, 0);
    names = descs + 16 * get_be(v, 24);
    strings = names + get_be(v, 8);
    formats = strings + get_be(v, 12);
    data = formats + get_be(v, 16);
    code = data + get_be(v, 28);
    end = code + get_be(v, 4);
  }
};

const char* const kVictim = R"(
strings texts
  "a"
end
table t string command table
  row "a", cmd:_branch, tab:texts
end
function main data t
  ld r1, 3
  bz done
  _branch fn:main
done:
end
)";

struct corruption {
  const char* what;
  std::function<void(std::vector<u8>&, const layout&)> change;
  const char* message;  // a part of the refusal message
};

TEST_F(ScriptLoad, RefusesCorruptFilesAndLeavesThemUntouched) {
  const std::vector<u8> good = assemble_or_fail(kVictim);
  const layout L(good);
  // Table t is table 2; its descriptor is the second, its data follows table 1's.
  const size_t t_desc = L.descs + 16;
  const size_t t_first_row = L.data + 4 * get_be(good, t_desc + 8);
  const corruption cases[] = {
      {"shorter than the header", [](auto& v, auto&) { v.resize(20); }, "32-byte header"},
      {"truncated code", [](auto& v, auto&) { v.resize(v.size() - 4); }, "need"},
      {"code count past the end", [](auto& v, auto&) { put_be(v, 4, get_be(v, 4) + 8); }, "need"},
      {"huge table count", [](auto& v, auto&) { put_be(v, 24, 0x10000000); }, "need"},
      {"misaligned code",
       [](auto& v, auto&) {
         put_be(v, 8, get_be(v, 8) + 1);
         put_be(v, 4, get_be(v, 4) - 1);
       },
       "word boundary"},
      {"string table past the tables", [](auto& v, auto&) { put_be(v, 20, 3); },
       "string table is table 3"},
      {"function starts inside an instruction",
       [](auto& v, auto& l) { put_be(v, l.functions + 4, 1); }, "not the start of an instruction"},
      {"function past the code", [](auto& v, auto& l) { put_be(v, l.functions + 4, 1000); },
       "not the start of an instruction"},
      {"function names a missing table", [](auto& v, auto& l) { put_be(v, l.functions + 8, 3); },
       "names table 3"},
      {"function name outside the pool", [](auto& v, auto& l) { put_be(v, l.functions, 999); },
       "name offset"},
      {"rows past the table data", [&](auto& v, auto&) { put_be(v, t_desc + 12, 50); }, "lie past"},
      {"first row at 0", [&](auto& v, auto&) { put_be(v, t_desc + 8, 0); }, "lie past"},
      {"wrong table number word", [&](auto& v, auto&) { put_be(v, t_first_row - 4, 7); },
       "not its table number"},
      {"format past the formats", [&](auto& v, auto&) { put_be(v, t_desc + 4, 4000); },
       "column format"},
      {"string cell outside the pool", [&](auto& v, auto&) { put_be(v, t_first_row, 400); },
       "names nothing"},
      {"command cell past the table", [&](auto& v, auto&) { put_be(v, t_first_row + 4, 1714); },
       "names nothing"},
      {"table cell past the tables", [&](auto& v, auto&) { put_be(v, t_first_row + 8, 3); },
       "names nothing"},
      {"command number past the table", [](auto& v, auto& l) { put_be(v, l.code, 1714); },
       "command number 1714"},
      {"built-in operation 22", [](auto& v, auto& l) { put_be(v, l.code, 0x01000000u + 22 + 1); },
       "built-in operation 22"},
      {"arguments past the code", [](auto& v, auto& l) { put_be(v, l.code + 4, 0xFFFF); },
       "past the code end"},
      {"register 14", [](auto& v, auto& l) { put_be(v, l.code + 8, 14); }, "names register 14"},
      {"branch into an argument", [](auto& v, auto& l) { put_be(v, l.code + 24, u32(-2)); },
       "branch"},
      // The string table's rows grow over table 2's number word: its fix-up would convert
      // that word, then table 2's own cells read a changed neighbour.
      {"tables sharing a word", [](auto& v, auto& l) { put_be(v, l.descs + 12, 2); },
       "tables 1 and 2 share table-data word 2"},
  };
  for (const corruption& c : cases) {
    std::vector<u8> bad = good;
    c.change(bad, L);
    testing::internal::CaptureStderr();
    cmo* s = load_image(6, bad, "victim.rvb");
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s, nullptr) << c.what;
    EXPECT_EQ(script_slot_list[6].state, SCRIPT_SLOT_FREE) << c.what;
    EXPECT_NE(message.find("victim.rvb"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(std::memcmp(test_script_buffer(6), bad.data(), bad.size()), 0)
        << c.what << ": the refused file was changed";
  }
  // The unchanged file loads.
  EXPECT_NE(load_image(6, good, "victim.rvb"), nullptr);
}

// _copy_stream_to_address copies the a2 words of the instruction that begin at a3: they must
// lie inside the instruction, whatever their values.
TEST_F(ScriptLoad, StreamWordsLieInsideTheInstruction) {
  std::vector<u8> image =
      assemble_or_fail("function f\n  stream r1, 0x12345678, 0x9ABCDEF0\nend\n");
  const layout L(image);
  ASSERT_EQ(get_be(image, L.code + 12), 2u);  // a2: the count; a3 and a4 are the words
  put_be(image, L.code + 12, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_image(3, image, "stream.rvb"), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("copies 3 words after argument 2"),
            std::string::npos);
  put_be(image, L.code + 12, 2);
  EXPECT_NE(load_image(3, image, "stream.rvb"), nullptr);
}

// The table header word 5 names is a script's main table, of any shape (an arena's data rows):
// the script loads, its first row comes back resolved, and a string id answers a row's first
// column only when that column holds texts.
TEST_F(ScriptLoad, MainTableOfAnyShapeLoadsAndAnswersTextColumnsOnly) {
  const std::string text = R"(
table counts int string
  row 5, "five"
end
table level word
  row 9
end
table data string int table command
  row "arena one", 42, tab:level, cmd:p_idle
  row "arena two", -7, 0, 0
end
table empty int
  row 1
end
)";
  std::vector<u8> image = assemble_or_fail(text);
  const layout L(image);
  // No columns for table 4: it keeps its number word and claims one row of no cells.
  put_be(image, L.formats + get_be(image, L.descs + 3 * 16 + 4), 0);
  struct {
    u32 main_table;
    const char* row0;  // the answers for rows 0, 1 and 2
    const char* row1;
  } cases[] = {
      {3, "arena one", "arena two"},
      {1, nullptr, nullptr},  // the first column holds ints
      {2, nullptr, nullptr},  // plain words
      {4, nullptr, nullptr},  // no columns at all
  };
  for (const auto& c : cases) {
    put_be(image, 20, c.main_table);
    cmo* s = load_image(3, image, "arena.rvb");
    ASSERT_NE(s, nullptr) << "main table " << c.main_table;
    EXPECT_EQ(s->string_table, s32(c.main_table));
    const char* row0 = get_string_by_id(0x40000);
    const char* row1 = get_string_by_id(0x40001);
    if (c.row0) {
      EXPECT_STREQ(row0, c.row0);
      EXPECT_STREQ(row1, c.row1);
    } else {
      EXPECT_EQ(row0, nullptr) << "main table " << c.main_table;
      EXPECT_EQ(row1, nullptr) << "main table " << c.main_table;
    }
    EXPECT_EQ(get_string_by_id(0x40002), nullptr);  // the row equals the row count
  }

  put_be(image, 20, 3);
  cmo* s = load_image(3, image, "arena.rvb");
  ASSERT_NE(s, nullptr);
  const u32* rows = static_cast<const u32*>(get_data_table(s, s->string_table));
  ASSERT_NE(rows, nullptr);
  EXPECT_STREQ(word_to_addr<const char>(rows[0]), "arena one");
  EXPECT_EQ(s32(rows[1]), 42);
  EXPECT_EQ(word_to_addr<void>(rows[2]), get_data_table(s, 2));
  EXPECT_EQ(*word_to_addr<const u32>(rows[2]), 9u);
  EXPECT_EQ(rows[3], addr_to_word(reinterpret_cast<const void*>(p_idle)));
  EXPECT_EQ(s32(rows[5]), -7);
  EXPECT_EQ(rows[6], 0u);
  EXPECT_EQ(rows[7], 0u);
}

// An imported string table may resolve to a table of the script that holds no texts: its
// cells are no string addresses, so no string is handed out.
TEST_F(ScriptLoad, StringTableImportOfAWordTableGivesNoStrings) {
  std::vector<u8> image = assemble_or_fail(R"(
import elsewhere
table own_words word
  row 1
end
)");
  const layout L(image);
  put_be(image, L.descs, get_be(image, L.descs + 16));  // the import is named own_words
  put_be(image, 20, 1);                                 // and is the string table
  cmo* s = load_image(3, image, "words.rvb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(get_data_table(s, 1), get_data_table(s, 2));
  EXPECT_EQ(get_string_by_id(0x40000), nullptr);
}

// A table without columns holds no cells however many rows it claims: the load does no work
// per row, and the row count stays what the file says.
TEST_F(ScriptLoad, TableWithoutColumnsAndBillionsOfRowsLoads) {
  std::vector<u8> image = assemble_or_fail("table empty int\n  row 1\nend\n");
  const layout L(image);
  put_be(image, L.formats + get_be(image, L.descs + 4), 0);
  put_be(image, L.descs + 12, 0xFFFFFFF0u);
  cmo* s = load_image(3, image, "empty.rvb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(get_row_count_for_table(s, 1), s32(0xFFFFFFF0u));
}

// A move cell keeps its name in the file and becomes the registered move's address at load; a
// name no move was registered under refuses the file.
TEST_F(ScriptLoad, MoveCellsNameRegisteredMovesAndUnknownNamesRefuseTheFile) {
  static process_entry_fn* const move = [] { return 0.0f; };
  script_move_bind("test_lunge", move);
  cmo* s = load_text(3, "table t int move move\n  row 5, move:test_lunge, 0\nend\n", "moves.rvb");
  ASSERT_NE(s, nullptr);
  const u32* row = static_cast<const u32*>(get_data_table(s, 1));
  EXPECT_EQ(row[0], 5u);
  EXPECT_EQ(row[1], codeaddr32<process_entry_fn>(move).raw);
  EXPECT_EQ(row[2], 0u);  // none
  unload_script(3);

  const std::vector<u8> image =
      assemble_or_fail("table t move\n  row move:test_lunge_unbound\nend\n");
  EXPECT_EQ(load_image(3, image, "unknown.rvb"), nullptr);
}

// ---- The command table --------------------------------------------------------------------------

TEST(ScriptCommandTable, NamesAndNumbers) {
  EXPECT_EQ(number_of_script_functions, 1713u);
  EXPECT_STREQ(script_command_names[0], "_script_sleep");
  EXPECT_STREQ(script_command_names[123], "p_idle");
  EXPECT_STREQ(script_command_names[1712], "_tag_team_activate_player");
  EXPECT_EQ(script_command_number("_hit_branch"), 45u);
  EXPECT_EQ(script_command_number("_no_such_command"), 0u);
  EXPECT_EQ(script_builtin_index("_set_bit_field"), 21);
  u32 index;
  EXPECT_EQ(script_classify_word(1713, &index), SCRIPT_WORD_COMMAND);
  EXPECT_EQ(script_classify_word(1714, &index), SCRIPT_WORD_INVALID);
  EXPECT_EQ(script_classify_word(script_builtin_word(21), &index), SCRIPT_WORD_BUILTIN);
  EXPECT_EQ(index, 21u);
  EXPECT_EQ(script_classify_word(script_builtin_word(22), &index), SCRIPT_WORD_INVALID);
  EXPECT_TRUE(script_command_is_bound(1));
  EXPECT_TRUE(script_command_is_bound(124));
  EXPECT_FALSE(script_command_is_bound(14));
}

TEST(ScriptCommandTableDeathTest, BindingUnderTheWrongNameStops) {
  EXPECT_DEATH(script_command_bind(14, "_blend_to_stance", [] {}), "command 14 is _blend_to_ani");
  EXPECT_DEATH(script_command_bind(124, "p_idle", [] {}), "process entry");
}

// A family may bind its own table again, but a number another family holds stops the program
// (bound inside the death test, so the table here keeps command 14 unbound).
TEST(ScriptCommandTableDeathTest, AFamilyCannotTakeAnotherFamilysNumber) {
  static const script_binding mine[] = {SCRIPT_ROW(14, blend_to_ani, set_r0(7))};
  static const script_binding theirs[] = {SCRIPT_ROW(14, blend_to_ani, set_r0(8))};
  EXPECT_DEATH(
      {
        script_bind_family("mine", mine);
        script_bind_family("mine", mine);
        script_bind_family("theirs", theirs);
      },
      "theirs: command 14 \\(_blend_to_ani\\) is already bound elsewhere");
}

}  // namespace
