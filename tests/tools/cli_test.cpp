// cli_test.cpp -- the tools' command lines: --help on standard output with status 0, saying what
// the tool does; unknown commands, options and values named on standard error with status 2; an
// input that cannot be read named once, with the system's reason; the line of a fault in a
// screen description; and a directory where a file is wanted refused with a message that says so.

#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the command-line tools and compares their exit status and both output streams with what a
// user should see. Status 0 is success, 1 means that the command line was understood but a file
// could not be used, and 2 that the command line itself was wrong. Checks made on many tools are
// tables of cases; the others write a small input into the temporary directory, run one tool on it
// and look at the result. Most messages are compared whole or from their first character, so a
// change of wording in a tool has to be made here too.
TEST(ToolCommandLines, HelpGoesToStandardOutput) {
  // The usage line, then what the tool does.
  const struct {
    const char* program;
    const char* says;
  } cases[] = {
      {BUNDLETOOL, "bundletool list"},
      {RVBASM, "usage: rvbasm"},
      {SCREENTOOL, "screen set's SCREEN block"},
      {MOVIETOOL, "encodes"},
      {FONTSHEET, "Rasterises"},
      {ROMFONT, "ROM font"},
      {BOOTPIC, "boot picture"},
      {GFXDEMO, "tori"},
      {COLLTOOL, "collision item"},
      {PADREC, "recorded-input file"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(c.program, "--help");
    EXPECT_EQ(r.status, 0) << c.program;
    EXPECT_EQ(r.out.rfind("usage:", 0), 0u) << c.program << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.program << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.program;
  }
}

TEST(ToolCommandLines, AnUnreadableInputIsNamedOnceWithTheReason) {
  // The process id keeps two runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("df_tool_cli_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string missing = (dir / "missing").string(), text = (dir / "text").string();
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // a tool opens it. It is readable but valid for none of the tools given it, and its first word
  // is the "no" that padrec quotes.
  std::ofstream(text) << "no font, no bundle\n";
  const std::string out = (dir / "out").string();
  // The words come from the running system and are not spelled out, so the test does not depend on
  // one C library's wording.
  const std::string absent = std::strerror(ENOENT);  // the system's words for a missing file
  // "missing" is never created. It also serves as the parent directory of an output file, which
  // makes creating m.sfd fail with the same reason as reading a missing input.
  const struct {
    const char* program;
    std::string args, err;
  } cases[] = {
      {BUNDLETOOL, "list " + missing, "bundletool: " + missing + ": " + absent},
      {BUNDLETOOL, "list " + text, "bundletool: \"" + text + "\": not a bundle (no directory)"},
      {MOVIETOOL, "-o " + out + " --size 64x48 --frames 2 --wav " + missing,
       "movietool: " + missing + ": " + absent},
      {MOVIETOOL, "-o " + missing + "/m.sfd --size 64x48 --frames 2",
       "movietool: \"" + missing + "/m.sfd\": cannot be created: " + absent},
      {ROMFONT, missing + " " + out, "romfont: " + missing + ": " + absent},
      {BOOTPIC, missing + " " + out, "bootpic: " + missing + ": " + absent},
      {COLLTOOL, "build " + missing + " -o " + out, "colltool: " + missing + ": " + absent},
      {PADREC, "build " + missing + " -o " + out, "padrec: " + missing + ": " + absent},
      {PADREC, "text " + missing, "padrec: " + missing + ": " + absent},
      {PADREC, "text " + text,
       "padrec: " + text + ": not a recorded-input file (it must start with \"DFPADREC\")"},
      {PADREC, "build " + text + " -o " + out,
       "padrec: " + text + ":1: a line starts with its number of reads, 1 to 216000, not \"no\""},
      {FONTSHEET, missing + " 16 64 64 " + out, "fontsheet: " + missing + ": " + absent},
      // Only a file that can be read and is no font is called one.
      {ROMFONT, text + " " + out, "romfont: " + text + ": not a font FreeType can read"},
      {BOOTPIC, dir.string() + " " + out,
       "bootpic: " + dir.string() + ": is a directory, not a file"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(c.program, c.args);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.args;
    // The whole of standard error is compared with one line, so a second report of the same fault
    // would fail the test.
    EXPECT_EQ(r.err, c.err + "\n") << c.program << " " << c.args;
  }
  fs::remove_all(dir);
}

TEST(ToolCommandLines, AFrameCountMustBeANumber) {
  // One value with no digits, one below the range, and one that starts as a number but has a
  // letter after it, which must not be read as 12.
  for (const char* frames : {"abc", "0", "12x"}) {
    const ProgramRun r = run_program(GFXDEMO, std::string("--frames '") + frames + "'");
    EXPECT_EQ(r.status, 2) << frames;
    // The single quotes belong to the command line; the tool gets and repeats the bare value.
    EXPECT_EQ(r.err, std::string("gfxdemo: --frames ") + frames +
                         " is not a number of frames (1 to 1000000)\n")
        << frames;
  }
}

TEST(ToolCommandLines, UnknownCommandsAndOptionsAreNamed) {
  ProgramRun r = run_program(BUNDLETOOL, "frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bundletool: unknown command \"frobnicate\""), std::string::npos) << r.err;
  r = run_program(RVBASM, "--frobnicate x.rvs");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rvbasm: unknown option \"--frobnicate\""), std::string::npos) << r.err;
  // A font picture is a character and a letter, digit or the stick.
  for (const char* picture : {"=", "==", "=B", "==BB", "==-", "+=sticky"}) {
    // "==" ends before its letter, "=B" lacks the character, "==BB" has one letter too many, "==-"
    // has a sign in place of a letter, and "+=sticky" only begins with the word stick. The
    // complaint is about the picture although no f.ttf is made here, so options are checked before
    // the font is opened.
    r = run_program(FONTSHEET, std::string("--picture '") + picture + "' f.ttf 16 64 64 out");
    EXPECT_EQ(r.status, 2) << picture;
    EXPECT_EQ(r.err, std::string("fontsheet: --picture ") + picture +
                         ": not C=L (a letter or digit) or C=stick\n")
        << picture;
  }
}

TEST(ToolCommandLines, TheScreenToolNamesTheLineOfAFault) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string in = dir + "/screentool_cli_test.screens";
  {
    // The file is written and closed inside this block, so the tool reads all of it. "frob" stands
    // on the third line, the number the message must give.
    std::FILE* f = std::fopen(in.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("screen s\n object r\n  frob x\n end\nend\n", f);
    std::fclose(f);
  }
  ProgramRun r = run_program(SCREENTOOL, "build " + in + " --screen " + dir +
                                             "/screentool_cli.screen --strings " + dir +
                                             "/screentool_cli.strings");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("screentool: " + in + ":3: unknown statement \"frob\""), std::string::npos)
      << r.err;
  // The input still has its fault, but with no output options the answer is status 2: the command
  // line is judged before the file.
  r = run_program(SCREENTOOL, "build " + in);
  EXPECT_EQ(r.status, 2);
  std::remove(in.c_str());
}

TEST(ToolCommandLines, TheCollisionToolWritesAnItemOrNamesTheLineOfAFault) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string in = dir + "/colltool_cli_test.coll", out = dir + "/colltool_cli_test.cdf";
  std::ofstream(in) << "obstacle 61\npolygon 0 0 0  1 0 0  0 2 0\n";
  ProgramRun r = run_program(COLLTOOL, "build " + in + " -o " + out);
  EXPECT_EQ(r.status, 0) << r.err;
  // 52 bytes: the number of obstacles (4), the obstacle's polygon count and id (8), the polygon's
  // vertex count (4), and three vertices of three 4-byte floats (36).
  EXPECT_EQ(std::filesystem::file_size(out), 4u + 8u + 4u + 36u);
  // Opening the file again empties it first. The second line now holds five numbers, which do not
  // divide into threes.
  std::ofstream(in) << "obstacle 61\npolygon 0 0 0  1 0\n";
  r = run_program(COLLTOOL, "build " + in + " -o " + out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "colltool: " + in + ":2: a polygon takes x y z for each of its vertices\n");
  // Leaving out -o is a fault of the command line, so it gives status 2 even though this input is
  // faulty as well.
  r = run_program(COLLTOOL, "build " + in);
  EXPECT_EQ(r.status, 2);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(ToolCommandLines, TheInputRecorderWritesAFileAndPrintsItBackAsText) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string in = dir + "/padrec_cli_test.txt", out = dir + "/padrec_cli_test.rec";
  // The first line stands for two reads with the same input and the second for one more, so the
  // file holds three reads.
  std::ofstream(in) << "2 a | -  # both ports\n1 none\n";
  ProgramRun r = run_program(PADREC, "build " + in + " -o " + out);
  // A read costs one byte plus 12 for each port it names: four ports make 49, none makes 1, and
  // two make 25. With the 12-byte header the file is 87 bytes.
  EXPECT_EQ(r.status, 0) << r.err;
  // The header, the first read naming every port, a read repeating them, one naming port 0 and 1.
  EXPECT_EQ(std::filesystem::file_size(out), 12u + 49u + 1u + 25u);
  r = run_program(PADREC, "text " + out);
  EXPECT_EQ(r.status, 0) << r.err;
  // The text is made again from the binary file, so the comment in the input is gone. The leading
  // line end in the search means that something comes before the first read.
  EXPECT_NE(r.out.find("\n2 a | -\n1 none\n"), std::string::npos) << r.out;
  r = run_program(PADREC, "build " + in);
  EXPECT_EQ(r.status, 2);
  r = run_program(PADREC, "play " + in);
  EXPECT_EQ(r.status, 2);
  // Only the start is compared, which leaves room for usage text after the complaint.
  EXPECT_EQ(r.err.rfind("padrec: unknown command \"play\"\n", 0), 0u) << r.err;
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(ToolCommandLines, ADirectoryIsNotAFile) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  // The temporary directory itself is given as the input, since it is sure to exist.
  ProgramRun r = run_program(BUNDLETOOL, "list " + dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
  // With /dev/null as the output, nothing is left behind should the assembler get as far as
  // writing.
  r = run_program(RVBASM, dir + " -o /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rvbasm: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a directory"), std::string::npos) << r.err;
}

}  // namespace
