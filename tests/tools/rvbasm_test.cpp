// rvbasm_test.cpp -- the script assembler: the exact ".rvb" layout it writes, and its errors
// with file and line.

#include "kernel/scriptdef/script_command_names.h"
#include "tools/rvbasm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Assembles four bytes, high byte first, so the checks do not depend on the host's byte order.
// Each byte is widened to u32 before its shift, which keeps a high byte of 0x80 or more out of the
// sign bit of int. The index is not checked: at + 3 must lie inside v.
u32 be(const std::vector<u8>& v, size_t at) {
  return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}

// Here from is a byte offset and count a number of words, so words(v, 44, 4) covers bytes 44 to
// 59.
std::vector<u32> words(const std::vector<u8>& v, size_t from, size_t count) {
  std::vector<u32> w;
  for (size_t i = 0; i < count; ++i) w.push_back(be(v, from + 4 * i));
  return w;
}

// Every section's start is computed from the sizes before it: 32 header bytes, one function row of
// 12 and two descriptors of 16 put the name pool at 76. A change in one section's size therefore
// moves every later check.
TEST(Rvbasm, WritesTheFileLayoutExactly) {
  const char* text = R"(
; a small script with every part
import g_game_info
table rows int string command
  row 5, "hi", cmd:_branch
end
function go data rows
  ld r2, -1
  _branch fn:go       // a command by name
end
)";
  std::vector<u8> v;
  std::string errors;
  ASSERT_TRUE(rvbasm_assemble(text, "small.rvs", &v, &errors)) << errors;
  // Header: F, C, N, S, K, string table, T, D.
  const std::vector<u32> header = words(v, 0, 8);
  // The code size of 32 bytes is eight words: four for ld (word, count, two operands), three for
  // the command (number, count, operand) and the end marker. The names take 3 + 12 + 5 = 20 bytes.
  // The sixth word is 0 because the script has neither a strings table nor a main line.
  EXPECT_EQ(header, (std::vector<u32>{1, 4 * 8, 20, 4, 12, 0, 2, 4 * 4}));
  // Function row: name offset 1 ("go"), code start 0, data table 2.
  EXPECT_EQ(words(v, 32, 3), (std::vector<u32>{1, 0, 2}));
  // Descriptors: the import (format 0, first row 0), then the local table.
  EXPECT_EQ(words(v, 44, 4), (std::vector<u32>{4, 0, 0, 0}));
  // Name offsets are stored one higher than the position in the pool: "rows" begins at byte 15 and
  // is stored as 16, as "go" at 0 is stored as 1. The 4 is the byte offset of the table's column
  // format, just past the zero word.
  EXPECT_EQ(words(v, 60, 4), (std::vector<u32>{16, 4, 1, 1}));
  // Name pool "go\0g_game_info\0rows\0" (20 bytes); string pool "hi\0" padded to 4.
  const size_t names = 76;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[names])), "go");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[names + 3])), "g_game_info");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[names + 15])), "rows");
  const size_t strings = names + 20;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[strings])), "hi");
  // Column formats: a zero word, then {3, types 1, 4, 6} padded.
  const size_t formats = strings + 4;
  EXPECT_EQ(be(v, formats), 0u);
  EXPECT_EQ(be(v, formats + 4), 3u);
  EXPECT_EQ(v[formats + 8], 1);
  EXPECT_EQ(v[formats + 9], 4);
  EXPECT_EQ(v[formats + 10], 6);
  // Table data: the table's number, then its row.
  const size_t data = formats + 12;
  // The row int 5, "hi", cmd:_branch becomes 5, 1, 3. The string is its pool offset 0 plus one,
  // and the command is its number 3, the same number that opens the _branch call in the code.
  EXPECT_EQ(words(v, data, 4), (std::vector<u32>{2, 5, 1, 3}));
  // Code: the built-in as 0x01000002, its count, operands; the command by number; end marker.
  const size_t code = data + 16;
  // The register r2 is stored as plain 2 and -1 as all one bits. fn:go becomes 1, since functions
  // are numbered from one.
  EXPECT_EQ(words(v, code, 8), (std::vector<u32>{0x01000002u, 2, 2, 0xFFFFFFFFu, 3, 1, 1, 0}));
  // The 32 bytes are the eight code words, so this also proves that nothing follows the code.
  EXPECT_EQ(v.size(), code + 32);
}

// Covers operands that are rewritten on the way to the code. The call to g is a forward reference,
// and the label top is used backwards while end_ is used forwards, so names must resolve in both
// directions.
TEST(Rvbasm, MnemonicsLabelsAndOperands) {
  const char* text = R"(
strings s
  "one"
  "two  spaces"
end
function f
top:
  call g, 7, 2.5
  feed r1, 2
  getbits r0, r1, 3, 0xF8
  stream r1, 1, 2
  bz top
  jmp end_
end_:
end
function g
end
)";
  std::vector<u8> v;
  std::string errors;
  ASSERT_TRUE(rvbasm_assemble(text, "m.rvs", &v, &errors)) << errors;
  // The sizes are taken from the header instead of being written out, so the offsets below follow
  // the image even if padding changes the pools.
  const u32 F = be(v, 0), C = be(v, 4), N = be(v, 8), S = be(v, 12), K = be(v, 16), T = be(v, 24),
            D = be(v, 28);
  EXPECT_EQ(be(v, 20), 1u);  // the strings table is the string table
  const size_t strings = 32 + 12 * F + 16 * T + N;
  // "one" and its zero byte fill the first four bytes of the string pool, so the second string
  // begins at 4. Its two spaces must survive the splitting of the line.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[strings + 4])), "two  spaces");
  const size_t code = strings + S + K + D;
  const std::vector<u32> c = words(v, code, C / 4);
  // The function g is the second in the script, hence operand 2. The literal 2.5 is stored as the
  // bits of a 32-bit float, not converted to an integer.
  std::vector<u32> expect = {script_builtin_word(18),
                             3,
                             2,
                             7,
                             0x40200000u,  // call g, 7, 2.5
                             script_builtin_word(0),
                             2,
                             1,
                             3,  // feed: argument 2 is word 3
                             script_builtin_word(20),
                             4,
                             0,
                             1,
                             3u << 16,
                             0xF8,
                             script_builtin_word(19),
                             4,
                             1,
                             2,
                             1,
                             2,  // stream: the count, then the words
                             script_builtin_word(15),
                             1,
                             u32(-24),  // back to the top
                             script_builtin_word(16),
                             1,
                             0,   // to the end marker just after
                             0,   // end of f
                             0};  // g
  EXPECT_EQ(c, expect);
}

// One faulty script, the line (counted from 1) its error must name, and a fragment that the
// message must contain.
struct bad_source {
  const char* text;
  int line;
  const char* message;
};

TEST(Rvbasm, ErrorsNameFileAndLine) {
  const bad_source cases[] = {
      {"function f\n  _no_such_thing 1\nend\n", 2, "unknown command or operation _no_such_thing"},
      {"function f\n  ld r14, 1\nend\n", 2, "must be a register r0 to r13"},
      {"function f\n  ldv r1, v20\nend\n", 2, "frame word v0 to v19"},
      {"function f\n  bz nowhere\nend\n", 2, "no label nowhere"},
      {"function f\n  _branch fn:missing\nend\n", 2, "no function named missing"},
      {"function f\n  ld r1\nend\n", 2, "ld takes 2 operands"},
      {"function f\n  _print_s \"open\nend\n", 2, "not closed"},
      {"function f\n  ld r1, 12q\nend\n", 2, "bad number 12q"},
      {"function f\n  ld r1, 0x1FFFFFFFF\nend\n", 2, "bad number"},
      {"table t int int\n  row 1\nend\n", 2, "the row has 1 values"},
      {"table t int\n  row 1\nend\ntable t int\nend\n", 4, "already defined at line 1"},
      {"table t wide\nend\n", 1, "unknown column type wide"},
      {"table t string\n  row 5\nend\n", 2, "holds strings"},
      {"table t command\n  row \"x\"\nend\n", 2, "holds commands"},
      {"table t int\n  row \"x\"\nend\n", 2, "does not hold strings"},
      {"table t move\n  row cmd:p_idle\nend\n", 2, "holds moves (move:name)"},
      {"table t int\n  row move:step_left\nend\n", 2, "move:step_left belongs in a move column"},
      {"function f\n  ld r1, 1\n", 1, "function f has no end"},
      {"end\n", 1, "end without a function or table"},
      {"bogus line\n", 1, "expected function, table, strings, import or main"},
      {"function f data nope\nend\n", 1, "no table named nope"},
      {"function f\nx:\nx:\nend\n", 3, "label x is already defined"},
      {"function f\n  _branch somename\nend\n", 2, "no function or table named somename"},
      {"strings a\nend\nstrings b\nend\n", 3, "only one strings table"},
      {"main t\nstrings a\nend\n", 2, "one main table"},
      {"table t int\nend\nmain t\nmain t\n", 4, "one main table"},
      {"main nope\n", 1, "main names no table of this script: nope"},
      {"function f\n  _print_s \"\\q\"\nend\n", 2, "unknown escape"},
      {"function f\n  _print_i r1\nend\n", 2, "operands of built-in operations only"},
      {"function f\n  ld r1, 1\x1b[2J\nend\n", 2, "bad number 1\\x1b[2J"},
  };
  for (const bad_source& c : cases) {
    // The vector starts with three bytes so that the check for an empty result proves that a
    // failed run clears it.
    std::vector<u8> v{1, 2, 3};
    std::string errors;
    EXPECT_FALSE(rvbasm_assemble(c.text, "bad.rvs", &v, &errors)) << c.text;
    EXPECT_TRUE(v.empty()) << c.text;
    // One line of the errors names the file and line and holds the message.
    const std::string where = "bad.rvs:" + std::to_string(c.line) + ": ";
    // Place and message are looked for in the same line of the errors. Searching the whole text
    // would let the place of one error pair up with the message of another.
    bool found = false;
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);)
      found |= l.rfind(where, 0) == 0 && l.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.text << "\nwanted " << where << "..." << c.message << "\ngot "
                       << errors;
  }
}

// The main line stands before table b is defined, so the name has to be resolved after the whole
// script is read. The word at 20 becomes 2, the number of b. It is the same header word that names
// the strings table, which is why a script with both is refused.
TEST(Rvbasm, MainLineNamesTheMainTable) {
  std::vector<u8> v;
  std::string errors;
  ASSERT_TRUE(rvbasm_assemble("table a int\nend\nmain b\ntable b int\n  row 1\nend\n", "m.rvs", &v,
                              &errors))
      << errors;
  EXPECT_EQ(be(v, 20), 2u);
}

TEST(Rvbasm, FileFormWritesOnlyOnSuccess) {
  namespace fs = std::filesystem;
  // The random number keeps two runs on one machine from sharing, and deleting, each other's
  // directory.
  fs::path dir =
      fs::temp_directory_path() / ("rvbasm_test_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  fs::path in = dir / "ok.rvs", out = dir / "ok.rvb", bad = dir / "bad.rvs",
           bad_out = dir / "bad.rvb";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the assembler opens it.
  std::ofstream(in) << "function f\n  ld r0, 1\nend\n";
  std::ofstream(bad) << "function f\n  nonsense\nend\n";
  EXPECT_TRUE(rvbasm_assemble_file(in.string(), out.string()));
  // "f" and its zero byte are padded to 4 bytes, the column formats are just their zero word, and
  // the code is five words: four for ld and the end marker.
  EXPECT_EQ(fs::file_size(out), 32u + 12 + 4 + 4 + 20);  // header, function, name, formats, code
  // The file form reports its errors on stderr instead of returning them, so the stream is
  // captured around this one call and read back right after it.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rvbasm_assemble_file(bad.string(), bad_out.string()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("bad.rvs:2: "), std::string::npos);
  // A failed run must leave no output file behind, since a build could take it for a finished
  // script.
  EXPECT_FALSE(fs::exists(bad_out));
  EXPECT_FALSE(rvbasm_assemble_file((dir / "missing.rvs").string(), bad_out.string()));
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The build assembled the fixture with the rvbasm program; it matches the library's image.
TEST(Rvbasm, TheProgramWritesWhatTheLibraryAssembles) {
  // The two directories are string literals set by the build, joined here to the file names by the
  // compiler. The files are opened in binary mode so that no byte is translated before the
  // comparison.
  std::ifstream src(RVBASM_FIXTURE_SRC "/counter.rvs", std::ios::binary);
  std::ifstream rvb(RVBASM_FIXTURE_OUT "/counter.rvb", std::ios::binary);
  ASSERT_TRUE(src && rvb);
  std::stringstream text;
  text << src.rdbuf();
  // The extra parentheses around the first argument keep the line from being read as a function
  // declaration.
  std::vector<u8> built((std::istreambuf_iterator<char>(rvb)), std::istreambuf_iterator<char>());
  std::vector<u8> image;
  std::string errors;
  ASSERT_TRUE(rvbasm_assemble(text.str(), "counter.rvs", &image, &errors)) << errors;
  EXPECT_EQ(built, image);
}

}  // namespace
