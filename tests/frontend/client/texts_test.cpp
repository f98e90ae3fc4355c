// texts_test.cpp -- the text lookup (tables, rows and languages out of range, English for the
// setting's 5, Latin-1 texts), bit arrays at their ends, and the menu actions on a scripted pad.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "frontend/client/client.h"
#include "frontend/client/client_local.h"
#include "kernel/proc/rv_services.h"

namespace {

// Checks the client's text, bit array and menu action helpers with a faked environment behind
// them. The text tests steer hux_find_text through this variable: a hook in rv_services returns
// it, so assigning it between two calls switches the language. The menu tests work alike, with a
// set of presses behind two client_services hooks. Both states have file scope because the hooks
// are lambdas without captures, and each fixture's SetUp resets its own before a test body runs.
// The bit array test uses neither.
s32 language;

class TextsTest : public testing::Test {
 protected:
  service_guard services_;
  void SetUp() override {
    language = 0;
    rv_services.get_language = [] { return language; };
  }
};

TEST_F(TextsTest, LookupsOutOfRangeGiveOneBlank) {
  // Each pair breaks one bound: table 1 ends at row 77, table 0 at row 144, and 2 and -1 name no
  // table even with the valid row 0.
  const struct {
    s32 row, table;
  } blanks[] = {{78, 1}, {-1, 1}, {145, 0}, {-1, 0}, {0, 2}, {0, -1}};
  for (const auto& b : blanks) EXPECT_STREQ(hux_find_text(b.row, b.table), " ") << b.row;
  EXPECT_STREQ(hux_find_text(144, 0), "Continue without formatting {, format =");
  EXPECT_STREQ(hux_find_text(0, 0), "CHECKING MEMORY CARD");
  EXPECT_STREQ(hux_find_text(77, 1),
               "You have been signed out because someone else signed in with your account.");
  EXPECT_STREQ(hux_find_text(62, 1), "");  // the empty text, not the blank
  EXPECT_STREQ(hux_find_text(106, 0), "Slot A");
}

TEST_F(TextsTest, EachLanguagesTextInLatin1) {
  // A hex escape swallows every hex digit after it. Here O, n and t follow, so each escape stays
  // one byte; a letter from a to f there would need a split literal.
  const char* row7[] = {"EMPTY", "VAC\xCDO", "LEER", "VIDE", "VUOTO"};
  const char* row63[] = {"game settings", "configuraci\xF3n del juego", "spieleinstellungen",
                         "param\xE8tres du jeu", "impostazioni gioco"};
  for (s32 l = 0; l < 5; ++l) {
    language = l;
    EXPECT_STREQ(hux_find_text(7, 1), row7[l]);
    EXPECT_STREQ(hux_find_text(63, 1), row63[l]);
    EXPECT_EQ(hux_get_language(), l);
  }
  // 5 is mapped to column 0, and hux_get_language reports the mapped value. 6 has no mapping, so
  // even valid rows turn blank.
  language = 5;  // the setting's English
  EXPECT_STREQ(hux_find_text(7, 1), "EMPTY");
  EXPECT_EQ(hux_get_language(), 0);
  language = 6;
  EXPECT_STREQ(hux_find_text(7, 1), " ");
  EXPECT_STREQ(hux_find_text(0, 0), " ");
}

// Every text is written, and every character of it is one of Latin-1 (a character outside it
// would show as '?').
TEST_F(TextsTest, EveryTextIsWrittenInEveryLanguage) {
  auto code_points = [](const char* s) {
    std::size_t n = 0;
    for (; *s; ++s) n += (u8(*s) & 0xC0) != 0x80;
    return n;
  };
  for (s32 l = 0; l < 5; ++l) {
    language = l;
    for (s32 table = 0; table < 2; ++table) {
      const hux_text_row* rows = table == 0 ? hux_card_texts : hux_general_texts;
      const s32 count = table == 0 ? HUX_CARD_TEXT_ROWS : HUX_GENERAL_TEXT_ROWS;
      for (s32 row = 0; row < count; ++row) {
        const char* source = rows[row].text[l];
        const char* shown = hux_find_text(row, table);
        ASSERT_NE(source, nullptr) << table << "/" << row << "/" << l;
        EXPECT_EQ(std::strlen(shown), code_points(source)) << table << "/" << row << "/" << l;
        // Compares presence instead of forbidding '?', since a source text may hold a question
        // mark of its own.
        EXPECT_EQ(std::strchr(shown, '?') != nullptr, std::strchr(source, '?') != nullptr)
            << table << "/" << row << "/" << l << ": " << source;
        if (!(table == 1 && row == 62)) {
          EXPECT_NE(*shown, 0) << table << "/" << row;
        }
      }
    }
  }
}

TEST(BitArrayTest, TheLastBitAndBeyond) {
  u8 buffer[76] = {};  // 600 bits in 75 bytes, and a guard byte
  // Bits run from the lowest up: 599 = 74 * 8 + 7 is mask 0x80 of byte 74, and 9 = 8 + 1 is mask
  // 0x02 of byte 1. Bit 600 would land in the guard byte.
  set_u8_bit(buffer, 600, 599, 1);
  EXPECT_EQ(buffer[74], 0x80);
  EXPECT_EQ(get_u8_bit(buffer, 600, 599), 1);
  set_u8_bit(buffer, 600, 600, 1);
  set_u8_bit(buffer, 600, -1, 1);
  EXPECT_EQ(buffer[75], 0);
  EXPECT_EQ(get_u8_bit(buffer, 600, 600), 0);
  EXPECT_EQ(get_u8_bit(buffer, 600, -1), 0);
  set_u8_bit(buffer, 600, 9, 1);
  EXPECT_EQ(buffer[1], 0x02);
  set_u8_bit(buffer, 600, 599, 0);
  EXPECT_EQ(buffer[74], 0);
  EXPECT_EQ(get_u8_bit(buffer, 600, 9), 1);
}

// A pad whose new presses are a set of (port, row).
std::set<std::pair<s32, s32>> presses;

class MenuActionTest : public testing::Test {
 protected:
  service_guard services_;
  void SetUp() override {
    presses.clear();
    client_services.check_switch_edge = [](s32 port, s32 row) {
      return s32(presses.count({port, row}));
    };
    client_services.eat_switch_edge = [](s32 port, s32 row) { presses.erase({port, row}); };
  }
};

TEST_F(MenuActionTest, StartAloneConfirmsAndEatingConfirmTakesBothRows) {
  presses = {{1, 11}};
  EXPECT_EQ(check_switch_action(1, MENU_ACTION_CONFIRM), 1);
  EXPECT_EQ(check_switch_action(0, MENU_ACTION_CONFIRM), 0);
  EXPECT_EQ(check_switch_action(1, MENU_ACTION_A), 0);  // A alone is row 6
  // If eating took only one row, the other press would still confirm at the next check.
  presses = {{1, 11}, {1, 6}};
  eat_switch_action(1, MENU_ACTION_CONFIRM);
  EXPECT_TRUE(presses.empty());
}

TEST_F(MenuActionTest, EachActionTestsItsRow) {
  const struct {
    s32 action, row;
  } rows[] = {
      {MENU_ACTION_CONFIRM, 6}, {MENU_ACTION_BACK, 7}, {MENU_ACTION_A, 6}, {MENU_ACTION_THIRD, 5}};
  for (const auto& r : rows) {
    presses = {{0, r.row}};
    EXPECT_EQ(check_switch_action(0, r.action), 1) << r.action;
    // The press belongs to port 0, so port -1 must neither see it nor use it up.
    EXPECT_EQ(check_switch_action(-1, r.action), 0);
    eat_switch_action(-1, r.action);
    EXPECT_EQ(presses.size(), 1u);
    eat_switch_action(0, r.action);
    EXPECT_TRUE(presses.empty());
  }
  // With every row the actions use pressed at once, an action 4 that fell through to one of them
  // would return 1 or shrink the set.
  presses = {{0, 5}, {0, 6}, {0, 7}, {0, 11}};
  EXPECT_EQ(check_switch_action(0, 4), 0);
  eat_switch_action(0, 4);
  EXPECT_EQ(presses.size(), 4u);
  presses = {{0, 7}};
  EXPECT_EQ(check_switch_action(0, MENU_ACTION_THIRD), 0);
}

}  // namespace
