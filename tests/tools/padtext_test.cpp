// padtext_test.cpp -- recorded input from its text form: the statuses the words give, the bytes
// of a small file, faulty text refused line by line, and files read back as text that builds
// the same file again.

#include "tools/padtext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// For text that must parse. A refusal is recorded as a failure with the parser's own messages, but
// the test goes on with whatever runs the parser left.
std::vector<PadTextRun> parse(const std::string& text) {
  std::vector<PadTextRun> runs;
  std::string errors;
  EXPECT_TRUE(padtext_parse(text, "t.txt", &runs, &errors)) << errors;
  return runs;
}

std::string hex(const std::vector<u8>& bytes) {
  std::string out;
  for (u8 b : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Comparing field by field makes a failure name the field that differs, and keeps any unused bytes
// of the struct out of the comparison.
void expect_status(const PADStatus& s, const PADStatus& want) {
  EXPECT_EQ(s.button, want.button);
  EXPECT_EQ(s.stickX, want.stickX);
  EXPECT_EQ(s.stickY, want.stickY);
  EXPECT_EQ(s.substickX, want.substickX);
  EXPECT_EQ(s.substickY, want.substickY);
  EXPECT_EQ(s.triggerLeft, want.triggerLeft);
  EXPECT_EQ(s.triggerRight, want.triggerRight);
  EXPECT_EQ(s.analogA, want.analogA);
  EXPECT_EQ(s.analogB, want.analogB);
  EXPECT_EQ(s.err, want.err);
}

// The words l and r set button bits and leave the analogue triggers at 0; those need trigger_l=
// and trigger_r=. A direction word moves its axis to 100 or -100, while the stick= and cstick=
// forms reach the full -128 to 127. An err word can stand beside others: "a err=transfer" keeps
// the button and sets err to -3.
TEST(PadText, WordsGiveTheStatusesTheyName) {
  // button, stick x y, C-stick x y, triggers L R, analogue A B, err
  const PADStatus idle = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // No controller means err -1 with all else zero, unlike idle, which is a connected pad holding
  // nothing and has err 0.
  const PADStatus absent = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
  const struct {
    const char* port;
    PADStatus want;
  } cases[] = {
      {"-", idle},
      {"none", absent},
      {"a b x y z l r start", {0x1F70, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"dpad_up dpad_down dpad_left dpad_right", {0x000F, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"stick_right stick_up", {0, 100, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"stick_left cstick_down", {0, -100, 0, 0, -100, 0, 0, 0, 0, 0}},
      {"stick=-56,20 cstick=127,-128", {0, -56, 20, 127, -128, 0, 0, 0, 0, 0}},
      {"trigger_l=255 trigger_r=1 analog_a=7 analog_b=200", {0, 0, 0, 0, 0, 255, 1, 7, 200, 0}},
      {"err=not_ready", {0, 0, 0, 0, 0, 0, 0, 0, 0, -2}},
      {"a err=transfer", {0x0100, 0, 0, 0, 0, 0, 0, 0, 0, -3}},
      {"err=no_controller stick_down", {0, 0, -100, 0, 0, 0, 0, 0, 0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const std::vector<PadTextRun> runs = parse(std::string("5 ") + c.port);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].reads, 5u);
    expect_status(runs[0].port[0], c.want);
    // A line that names one port leaves the other three without a controller, not idle.
    for (s32 p = 1; p < PAD_MAX_CONTROLLERS; ++p) expect_status(runs[0].port[p], absent);
  }
  // Ports after the first, with or without spaces around the bars; comments and blank lines.
  const std::vector<PadTextRun> runs = parse(
      "# two players\n"
      "\n"
      "2 a|stick_left | - |none  # the fourth has none\n");
  ASSERT_EQ(runs.size(), 1u);
  expect_status(runs[0].port[0], {0x0100, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  expect_status(runs[0].port[1], {0, -100, 0, 0, 0, 0, 0, 0, 0, 0});
  expect_status(runs[0].port[2], idle);
  expect_status(runs[0].port[3], absent);
}

TEST(PadText, WritesOneRecordPerReadWithTheChangedPorts) {
  // The two runs make 3 reads. After the 12-byte header each read starts with a byte holding one
  // bit per changed port, followed by 12 bytes for each set bit: 0f covers all four ports, 00
  // none, 02 port 1. Buttons are stored low byte first, so 0x0100 is written 00 01. The stick at
  // 1,-1 gives 01 ff, and err -1 is the ff in a record's eleventh byte.
  const std::vector<u8> file = padtext_encode(parse("2 a\n1 a | b stick=1,-1\n"));
  EXPECT_EQ(hex(file),
            "4446504144524543"  // "DFPADREC"
            "01000000"          // version 1
            // The first read names every port: A on port 0, the others without a controller.
            "0f"
            "000100000000000000000000"
            "00000000000000000000ff00"
            "00000000000000000000ff00"
            "00000000000000000000ff00"
            // The second read repeats them all; the third changes port 1 alone.
            "00"
            "02"
            "000201ff0000000000000000");
}

TEST(PadText, FaultyLinesAreNamedEachWithItsReason) {
  // Messages are matched from the start of the error text, so some entries stop before its end.
  // 200000 + 16001 reads make 216001, one over the limit, and the line that crosses it is named.
  // The escape byte 0x1b has to come out as the four characters \x1b, so that printing the error
  // sends no control code to a terminal.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a b\n", "t.txt:1: a line starts with its number of reads, 1 to 216000, not \"a\""},
      {"0 a\n", "t.txt:1: a line starts with its number of reads, 1 to 216000, not \"0\""},
      {"+3 a\n", "t.txt:1: a line starts with its number of reads, 1 to 216000, not \"+3\""},
      {"216001 -\n",
       "t.txt:1: a line starts with its number of reads, 1 to 216000, not "
       "\"216001\""},
      {"| a\n", "t.txt:1: a line starts with its number of reads, 1 to 216000"},
      {"1\n",
       "t.txt:1: port 0: holds no word (\"-\" is a connected port holding nothing, "
       "\"none\" no controller)"},
      {"1 - | - | - | - | -\n", "t.txt:1: a line holds at most 4 ports, not 5"},
      {"1 a |\n", "t.txt:1: port 1: holds no word"},
      {"1 a banana\n", "t.txt:1: port 0: unknown word \"banana\""},
      {"1 a a\n", "t.txt:1: port 0: \"a\" is named twice"},
      {"1 - a\n", "t.txt:1: port 0: \"-\" stands alone for its port"},
      {"1 a none\n", "t.txt:1: port 0: \"none\" stands alone for its port"},
      {"1 stick_left stick_right\n",
       "t.txt:1: port 0: \"stick_right\": the stick's x is given "
       "twice"},
      {"1 cstick_up cstick=0,0\n",
       "t.txt:1: port 0: \"cstick=0,0\": the cstick's y is given "
       "twice"},
      {"1 stick=128,0\n",
       "t.txt:1: port 0: \"stick=128,0\": the stick takes x,y, each from "
       "-128 to 127"},
      {"1 stick=3\n", "t.txt:1: port 0: \"stick=3\": the stick takes x,y"},
      {"1 stick=,3\n", "t.txt:1: port 0: \"stick=,3\": the stick takes x,y"},
      {"1 trigger_l=256\n", "t.txt:1: port 0: \"trigger_l=256\": trigger_l takes 0 to 255"},
      {"1 analog_b=-1\n", "t.txt:1: port 0: \"analog_b=-1\": analog_b takes 0 to 255"},
      {"1 analog_a=1 analog_a=2\n", "t.txt:1: port 0: \"analog_a=2\": analog_a is given twice"},
      {"1 err=gone\n",
       "t.txt:1: port 0: \"err=gone\": err takes no_controller, not_ready or "
       "transfer"},
      {"1 - | \x1b[2J\n", "t.txt:1: port 1: unknown word \"\\x1b[2J\""},
      {"200000 -\n16001 -\n", "t.txt:2: the text holds more than 216000 reads"},
      {"# nothing\n\n", "t.txt: no reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<PadTextRun> runs;
    std::string errors;
    EXPECT_FALSE(padtext_parse(c.text, "t.txt", &runs, &errors));
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
    EXPECT_EQ(errors.back(), '\n');
  }
  // Every faulty line is named, the good ones between them pass.
  std::vector<PadTextRun> runs;
  std::string errors;
  EXPECT_FALSE(padtext_parse("1 a\n1 q\n1 b\nx\n", "t.txt", &runs, &errors));
  EXPECT_EQ(errors,
            "t.txt:2: port 0: unknown word \"q\"\n"
            "t.txt:4: a line starts with its number of reads, 1 to 216000, not \"x\"\n");
}

TEST(PadText, AFileReadsBackAsTextThatBuildsTheSameFile) {
  // Equal lines in a row become one; the words come in the text form's order; trailing ports
  // without a controller are left out.
  const std::string text =
      "3 start | -\n"
      "2 start | -\n"
      "1 stick=40,-3 r a | err=not_ready | none | -\n"
      "4 stick_down stick_left cstick_right trigger_r=9 | stick=100,0 err=no_controller\n";
  const std::vector<u8> file = padtext_encode(parse(text));
  std::vector<PadTextRun> runs;
  std::string error;
  ASSERT_TRUE(padtext_decode(file, "t.rec", &runs, &error)) << error;
  // The 3 and 2 reads of "start | -" merge into 5, and 5 + 1 + 4 gives the 10 in the heading.
  // stick=100,0 comes back as stick_right because both give x 100 and y 0. The third line keeps
  // its last "-", since an idle pad is not an absent one.
  const std::string back = padtext_format(runs);
  EXPECT_EQ(back,
            "# 10 reads. Each line: its number of reads, then port 0 | port 1 | port 2 | port 3 "
            "(ports left out have no controller)\n"
            "5 start | -\n"
            "1 a r stick=40,-3 | err=not_ready | none | -\n"
            "4 stick_down stick_left cstick_right trigger_r=9 | stick_right err=no_controller\n");
  // The two texts differ in wording, so equality is asked of the encoded files: merging equal
  // lines must not change the reads.
  EXPECT_EQ(padtext_encode(parse(back)), file);
}

TEST(PadText, DamagedFilesAreRefusedWithTheirReason) {
  // The first read takes 1 + 4 * 12 = 49 bytes after the 12-byte header, so read 1 starts at byte
  // 61, the offset in the message below. It changes port 0 alone and takes 13 bytes.
  std::vector<u8> file = padtext_encode(parse("1 a\n1 b\n"));
  std::vector<PadTextRun> runs;
  std::string error;
  // These five bytes are a true beginning of the signature but not all of it, and get the
  // wrong-kind message, not the cut-short one.
  EXPECT_FALSE(padtext_decode({'D', 'F', 'P', 'A', 'D'}, "t.rec", &runs, &error));
  EXPECT_EQ(error, "t.rec: not a recorded-input file (it must start with \"DFPADREC\")");
  file.pop_back();  // the second read cut short
  EXPECT_FALSE(padtext_decode(file, "t.rec", &runs, &error));
  EXPECT_EQ(error, "t.rec: read 1 (byte 61): the record is cut short; the replay ends here");
}

}  // namespace
