// screenwriter_test.cpp -- the screen-set writer: a small block laid out byte by byte, the event
// records with their sub-actions after them, the string table shared by a screen's texts, the
// STRINGS lines, and the faults of descriptions and of the text form, each with its line.

#include "tools/screenwriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The writer's 32-bit words are big-endian. The offset counts from the start of the block, so an
// offset that is relative to a screen needs the screen's start added first.
u32 be32(const std::vector<u8>& v, size_t at) {
  return u32(v[at]) << 24 | u32(v[at + 1]) << 16 | u32(v[at + 2]) << 8 | v[at + 3];
}
u16 be16(const std::vector<u8>& v, size_t at) { return u16(v[at] << 8 | v[at + 1]); }

// Everything one run of the writer produces. The map gives the block offset of each node under a
// path such as "s/r", so a test can find a record without following the offsets to it.
struct Written {
  std::vector<u8> screen, strings;
  ScreenWriteMap map;
};

// Parses and writes in one step for texts that are expected to be good. It uses EXPECT because the
// ASSERT macros return without a value and so cannot stand in a function that returns one.
Written write(const std::string& text) {
  ScreenSetDesc d;
  std::string errors;
  Written w;
  EXPECT_TRUE(screen_parse(text, "t.screens", &d, &errors)) << errors;
  EXPECT_TRUE(screen_write(d, &w.screen, &w.strings, &errors, &w.map)) << errors;
  return w;
}

TEST(ScreenWriter, ASmallBlockByteByByte) {
  const Written w = write("screen s\n  object r\n  end\nend\n");
  // Header (20 bytes and one name offset), the screen table, the name, the screen record, the
  // root object.
  ASSERT_EQ(w.screen.size(), 24u + 4 + 4 + 24 + 32);
  // The sections follow each other without gaps: header to 24, screen table to 28, the padded name
  // to 32, screen record to 56 and root object to 88. The offsets checked below come from this
  // sum.
  EXPECT_EQ(be32(w.screen, 0), 0x53534554u);  // 'SSET'
  EXPECT_EQ(be32(w.screen, 8), 24u);          // the screen table
  EXPECT_EQ(be32(w.screen, 16), 1u);          // one screen
  EXPECT_EQ(be32(w.screen, 20), 28u);         // its name
  // Offsets in the header and the screen table count from the start of the block.
  EXPECT_EQ(be32(w.screen, 24), 32u);         // its record
  EXPECT_STREQ(reinterpret_cast<const char*>(&w.screen[28]), "s");
  EXPECT_EQ(be32(w.screen, 32), 0x534E4743u);  // 'SNGC'
  // From the screen record on, offsets count from that record: 32 + 24 = 56, where the root's tag
  // stands.
  EXPECT_EQ(be32(w.screen, 44), 24u);          // the root, from the screen record
  EXPECT_EQ(be32(w.screen, 48), 0u);           // no animation
  EXPECT_EQ(be32(w.screen, 52), 0u);           // no string table
  EXPECT_EQ(be32(w.screen, 56), 0x4F424A20u);  // 'OBJ '
  EXPECT_EQ(be32(w.screen, 56 + 12), 3u);      // draws and enabled
  // The remaining words of the 32-byte root are zero, as it has no events, children or other
  // parts. Byte 68 is 56 + 12, the flags checked just above.
  for (u32 at = 60; at < 88; at += 4) {
    if (at == 68) continue;  // the flags
    EXPECT_EQ(be32(w.screen, at), 0u) << at;
  }
  EXPECT_EQ(w.map.records.at("s/r"), 56u);
  EXPECT_TRUE(w.strings.empty());
}

// Nests actions two deep and uses the text "a" twice. This separates the order in which records
// are written from the order in the source, and shows whether equal texts are merged.
TEST(ScreenWriter, SubActionsFollowTheirActionAndTextsShareOneTable) {
  const Written w = write(R"(
screen s
  object r hidden disabled
    event 7
      action 1 string "a" do
        action 3 do
          action 5
        end
        action 4 string "a"
      end
      action 2 screen "b"
    end
  end
end
)");
  // With one screen the header ends at 24, so this word is the first entry of the screen table.
  // Every offset read below it has s added, as it is relative to the screen.
  const u32 s = be32(w.screen, 24);
  const u32 root = w.map.records.at("s/r");
  EXPECT_EQ(be32(w.screen, root + 12), 0u);  // hidden and disabled
  const u32 events = s + be32(w.screen, root + 16);
  ASSERT_EQ(be32(w.screen, events), 1u);
  // The event list is a count followed by one offset per event, so the first offset is at + 4.
  const u32 event = s + be32(w.screen, events + 4);
  EXPECT_EQ(be32(w.screen, event), 7u);
  ASSERT_EQ(be32(w.screen, event + 4), 5u);  // five records
  EXPECT_EQ(be32(w.screen, event + 8), 2u);  // two top-level
  // Records in order: 1, 2 (top level), 3, 4 (the subs of 1), 5 (the sub of 3).
  const u32 ids[5] = {1, 2, 3, 4, 5};
  // Records go level by level, so the subs of one action are neighbours and an index with a count
  // describes them. Action 1 points at index 2 for two records (3 and 4), and action 3, itself at
  // index 2, points at index 4 for one.
  const u16 first[5] = {2, 0, 4, 0, 0}, count[5] = {2, 0, 1, 0, 0};
  for (u32 i = 0; i < 5; ++i) {
    // An event starts with three words (id, all records, top-level records), and the records of 16
    // bytes come after them.
    const u32 at = event + 12 + 16 * i;
    EXPECT_EQ(be32(w.screen, at + 4), ids[i]) << i;
    EXPECT_EQ(be16(w.screen, at + 8), first[i]) << i;
    EXPECT_EQ(be16(w.screen, at + 10), count[i]) << i;
  }
  // "a" twice and "b": a table of two texts, parameters by index.
  const u32 table = s + be32(w.screen, s + 20);
  // The table is a count and then one offset for each distinct text, numbered in order of first
  // use: "a" is 0 and "b" is 1.
  ASSERT_EQ(be32(w.screen, table), 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&w.screen[s + be32(w.screen, table + 4)]), "a");
  EXPECT_STREQ(reinterpret_cast<const char*>(&w.screen[s + be32(w.screen, table + 8)]), "b");
  // Skips the event's 12 bytes and the first record's 16 to reach action 2, whose word at 12 leads
  // to its parameter list. That list is again a count followed by offsets, so the first parameter
  // is found through params + 4.
  const u32 params = s + be32(w.screen, event + 12 + 16 + 12);  // action 2's
  const u32 param = s + be32(w.screen, params + 4);
  EXPECT_EQ(be32(w.screen, param), 7u);      // a screen path
  EXPECT_EQ(be32(w.screen, param + 4), 1u);  // "b"
}

// A line is the language and key as a path, then four hex digits per character: "Hi" gives 0x0048
// and 0x0069. The slash inside the key a/b is kept, and the escape \xE4 comes out as the single
// character 0x00E4.
TEST(ScreenWriter, StringsLinesHoldOneGroupPerCharacter) {
  const Written w =
      write("string English-US a/b \"Hi\"\nstring German k \"\\xE4\"\nscreen s empty\n");
  const std::string text(w.strings.begin(), w.strings.end());
  EXPECT_EQ(text, "Strings/English-US/a/b/0x00480x0069\nStrings/German/k/0x00E4\n");
}

TEST(ScreenWriter, FaultsOfTheTextFormNameTheirLine) {
  // Each fault is a fragment of the expected message. Where it begins with the file name it also
  // pins the line, and a block left open is reported at the line that opened it.
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"screen\n", "t.screens:1: \"screen\" takes a name"},
      {"screen s\n object r\n  frob x\n end\nend\n", "t.screens:3: unknown statement \"frob\""},
      {"screen s\n object r\n end\n", "t.screens:1: this screen has no \"end\""},
      {"end\n", "t.screens:1: \"end\" without a block to end"},
      {"screen s\n object r\n end\n object q\n end\nend\n", "t.screens:4: a screen has one root"},
      {"screen s\n object r\n  control ABC\n end\nend\n", "\"ABC\" is not four characters"},
      {"screen s\n object r\n  event 1\n   action 2 frob 3\n  end\n end\nend\n",
       "t.screens:4: unknown parameter type \"frob\""},
      {"screen s\n object r\n  event 1\n   action 2 int x\n  end\n end\nend\n",
       "\"x\" is not a whole number"},
      {"screen s\n object r\n  poly p\n   corner 0 0 0 0 0\n  end\n end\nend\n",
       "t.screens:5: a poly takes four corners"},
      {"screen s\n object r\n end\n scene a\n  track 0\n   effect r\n    channel position\n"
       "     key 0 values 1 2 3 4 5\n",
       "t.screens:8: a key takes one to four values"},
      {"screen s\n object r\n end\n scene a\n  track 0\n   effect r\n    channel position\n"
       "     key 0 values 1\n     key 1 values 1 2\n",
       "t.screens:9: every key of a channel takes as many values as its first"},
      {"string English-US k \"open\n", "t.screens:1: a quoted text does not end"},
      {"bogus\n", "t.screens:1: expected \"string\" or \"screen\""},
  };
  for (const auto& c : cases) {
    ScreenSetDesc d;
    std::string errors;
    EXPECT_FALSE(screen_parse(c.text, "t.screens", &d, &errors)) << c.text;
    EXPECT_NE(errors.find(c.fault), std::string::npos) << c.text << "\n" << errors;
  }
}

// These texts are well formed line by line, so the parser accepts them. What is wrong shows up
// only against the rest of the description, such as a missing target or a repeated name, or when a
// text is to be stored, and so it falls to the writer.
TEST(ScreenWriter, FaultsOfDescriptionsAreRefused) {
  const struct {
    const char* text;
    const char* fault;
  } cases[] = {
      {"screen s\n object r\n  object r\n  end\n end\nend\n", "two nodes are named \"r\""},
      {"screen s\n object r\n  event 1\n   action 2 node nobody\n  end\n end\nend\n",
       "no node named \"nobody\""},
      {"screen s\n object r\n end\n scene a elements r\n  track 0\n   effect q\n   end\n  end\n"
       " end\nend\n",
       "\"q\" is not in its element list"},
      {"screen s\n object r\n end\n scene a share b\n end\nend\n", "shares the unknown scene"},
      {"screen s\n object r\n end\n scene a share a from t\n end\nend\n",
       "no earlier screen named \"t\""},
      {"screen s empty\nscreen s empty\n", "two screens are named \"s\""},
      {"string English-US k \"a\\x00b\"\n", "holds a zero byte"},
      {"string Eng/lish k \"a\"\n", "a language holds \"/\""},
  };
  for (const auto& c : cases) {
    ScreenSetDesc d;
    std::string errors;
    // Parsing has to succeed first, or the refusal below would say nothing about the writer.
    ASSERT_TRUE(screen_parse(c.text, "t.screens", &d, &errors)) << c.text << errors;
    std::vector<u8> screen, strings;
    EXPECT_FALSE(screen_write(d, &screen, &strings, &errors)) << c.text;
    EXPECT_NE(errors.find(c.fault), std::string::npos) << c.text << "\n" << errors;
  }
}

}  // namespace
