// variable_bank_test.cpp -- the game's bank of screen variables through the engine's dispatcher:
// the settings' ids, the bank's own values, the neutral answers of ids no table names and of rows
// whose owners are not there, the pop-up texts and their limits, the wallets' matrix, texture
// collections and their rows, int arrays, the language choice, and the heap after many requests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/client/client.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_services.h"
#include "scene/twod/twod.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

namespace {

// Counts the live blocks of the wave heap. Tests take it before and after their requests, and an
// equal count means that every block allocated in between was given back.
u32 wave_blocks() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(wave_heap, &info);
  return info.blockCount;
}

// Puts the bank behind the one shared dispatcher for the length of a test. The registration
// outlives the fixture object unless TearDown takes it out, so each Register needs its Unregister.
class BankTest : public KernelTest {
 protected:
  GameVariableDispatcher& d = _staticDispatcher;
  void SetUp() override {
    KernelTest::SetUp();
    init_gsettings();
    d.Register(&game_variables);
  }
  void TearDown() override {
    d.Unregister(&game_variables);
    KernelTest::TearDown();
  }
};

TEST_F(BankTest, TheSettingsIdsReadAndChangeTheRecord) {
  EXPECT_EQ(d.GetInt(11100), 75);
  // The last digit picks the volume: 11103 is index 3. By the same count 11105 would be index 5,
  // which is why that entry is checked for staying at 1.0f.
  d.SetInt(-1, 11103, 40);
  EXPECT_EQ(get_volume(3), 40);
  d.SetInt(-1, 11105, 10);  // the sixth volume has no id
  EXPECT_EQ(game_settings.volume[5], 1.0f);
  // This id does not give back what was written: 60 reads as 65.
  d.SetInt(-1, 13105, 60);
  EXPECT_EQ(d.GetInt(13105), 65);
  EXPECT_EQ(d.GetInt(13107), 3);
  char** list = nullptr;
  ASSERT_EQ(d.GetStringCollection(-1, 13302, &list), 100);
  EXPECT_STREQ(list[95], "OFF");
  EXPECT_STREQ(list[94], "94");
  EXPECT_STREQ(list[60], "60");
  ASSERT_EQ(d.GetStringCollection(-1, 13301, &list), 4);
  EXPECT_STREQ(list[3], "3");
}

TEST_F(BankTest, IdsNoTableNamesAndAbsentOwnersGiveNeutralAnswers) {
  EXPECT_STREQ(d.GetString(-1, 71), "UNFORMED");
  EXPECT_STREQ(d.GetString(-1, 200), "0.142_gc");
  EXPECT_STREQ(d.GetString(-1, 8052), "");  // the select screen is not there
  EXPECT_STREQ(d.GetString(-1, 8138), "0%");
  EXPECT_EQ(d.GetInt(99999), 0);
  EXPECT_EQ(d.GetInt(8071), 11);  // 8060..8083 are constants
  EXPECT_EQ(d.GetInt(8050), 1);
  // Starts as a non-null pointer so that the null check below proves the call itself cleared it.
  char** list = reinterpret_cast<char**>(1);
  EXPECT_EQ(d.GetStringCollection(-1, 13305, &list), 0);
  EXPECT_EQ(list, nullptr);
  // Asked of the bank directly, not through the dispatcher. 11100 is an integer id, so its float
  // answer is zero although GetInt gives 75.
  EXPECT_EQ(game_variables.GetFloat(11100), 0.0f);
  EXPECT_EQ(game_variables.IsValidOption(5), 1);
}

TEST_F(BankTest, OwnersAnswerThroughTheirEntries) {
  // Player 0's state 2 comes out of id 8050 as 3, and player 1's state 7 comes out of 8051 as 1.
  gamevar_services.get_player_state = [](s32 player) { return player == 0 ? s32(2) : s32(7); };
  gamevar_services.pselect_get_handicap = [](s32 player) { return player == 1 ? s32(85) : s32(0); };
  // The string is static so that the returned pointer outlives the call. Each call overwrites the
  // one before, so a result must be compared before the next name is asked for.
  gamevar_services.pselect_get_style_name = [](s32 player, s32 style) {
    static std::string name;
    name = std::to_string(player) + ":" + std::to_string(style);
    return name.c_str();
  };
  EXPECT_EQ(d.GetInt(8050), 3);  // playing
  EXPECT_EQ(d.GetInt(8051), 1);  // an unknown state shows as the computer
  EXPECT_EQ(d.GetInt(8139), 85);
  EXPECT_STREQ(d.GetString(-1, 8139), "85%");
  EXPECT_STREQ(d.GetString(-1, 8090), "0:1");
  EXPECT_STREQ(d.GetString(-1, 8094), "1:2");
}

TEST_F(BankTest, PopupTextsKeepTheirLimits) {
  // The sizes are whole buffers, terminator included.
  const struct {
    void (*set)(const char*);
    const char* buffer;
    std::size_t bytes;
  } texts[] = {{set_popup_title_text, popup_title_text, 256},
               {set_popup_message_text, popup_message_text, 512},
               {set_popup_options_text, popup_options_text, 256}};
  for (const auto& t : texts) {
    // The longest text that fits: 255 characters and the terminator fill the title's 256 bytes.
    // One character more is not cut short; the whole text is replaced by the placeholder.
    const std::string fits(t.bytes - 1, 'x');
    t.set(fits.c_str());
    EXPECT_EQ(std::string(t.buffer), fits);
    t.set(std::string(t.bytes, 'y').c_str());
    EXPECT_STREQ(t.buffer, "uninitalized");
    t.set("short");
    EXPECT_STREQ(t.buffer, "short");
  }
  EXPECT_STREQ(d.GetString(-1, 8107), "short");
  set_popup_type(12);
  EXPECT_EQ(d.GetInt(8110), 12);
  // 12 is the highest type taken. 13 does not leave the earlier 12 standing but sets the type to
  // 0.
  set_popup_type(13);
  EXPECT_EQ(popup_type, 0);
  set_popup_type(-1);
  EXPECT_EQ(popup_type, 0);
}

TEST_F(BankTest, AWalletShowsSixCountsOnlyWithAProfile) {
  char** matrix = nullptr;
  int columns = 0;
  EXPECT_EQ(d.GetStringMatrixCollection(-1, 8175, &matrix, columns), 1);
  EXPECT_EQ(columns, 1);
  ASSERT_NE(matrix, nullptr);
  gamevar_services.profile_is_loaded = [](s32 player) { return s32(player == 1); };
  gamevar_services.profile_zell_count = [](s32 player, s32 kind) { return 100 * player + kind; };
  EXPECT_EQ(d.GetStringMatrixCollection(-1, 8175, &matrix, columns), 1);
  // 8176 asks for player 1, whose kinds 0 to 5 count 100 to 105. The rows run from the highest
  // kind down, so 105 comes first.
  ASSERT_EQ(d.GetStringMatrixCollection(-1, 8176, &matrix, columns), 6);
  const std::vector<std::string> rows(matrix, matrix + 6);
  EXPECT_EQ(rows, (std::vector<std::string>{"105", "104", "103", "102", "101", "100"}));
}

// Kept outside the test because the lambda that reads it captures nothing; each case sets it
// before asking.
s32 gallery_items;
TEST_F(BankTest, TextureCollectionsAnswerTheirRowsAndFreeTheirBlock) {
  gamevar_services.texture_collection_count = [](s32 id) { return id == 8169 ? gallery_items : 0; };
  const u32 baseline = wave_blocks();
  // Six items fill a row and a part row counts as one: 13 items take 6 + 6 + 1, so 3 rows, while
  // 12 take exactly 2.
  const struct { s32 items, rows; } galleries[] = {{13, 3}, {12, 2}, {1, 1}, {0, 0}};
  for (const auto& g : galleries) {
    gallery_items = g.items;
    GMTextureInfo_t info = {};
    unsigned per_row = 0;
    EXPECT_EQ(d.GetTextureCollection(8169, &info, per_row), g.rows) << g.items;
    EXPECT_EQ(per_row, 6u);
    EXPECT_EQ(info.count, g.items);
    d.FreeTextureCollection(8169, &info);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.textures, nullptr);
  }
  GMTextureInfo_t info = {};
  unsigned per_row = 0;
  EXPECT_EQ(d.GetTextureCollection(8162, &info, per_row), 7);  // seven icons, one a row
  EXPECT_EQ(per_row, 1u);
  // The second set of textures begins right behind the seven of the first.
  EXPECT_EQ(gm_second_textures(&info), info.textures + 7);
  d.FreeTextureCollection(8162, &info);
  EXPECT_EQ(d.GetTextureCollection(8173, &info, per_row), 1);  // no profiles: one row
  d.FreeTextureCollection(8173, &info);
  EXPECT_EQ(wave_blocks(), baseline);
}

TEST_F(BankTest, RepeatedOptionScreenRefreshesLeaveTheHeapAtItsBaseline) {
  const u32 baseline = wave_blocks();
  // Fifty rounds of five ids make 250 requests, so even one block lost per request would show
  // clearly in the count.
  for (int refresh = 0; refresh < 50; ++refresh)
    for (s32 id : {13300, 13303, 13304, 14300, 14301}) {
      char** list = nullptr;
      const int count = d.GetStringCollection(-1, id, &list);
      EXPECT_EQ(count, id == 13300 ? 5 : id == 13304 ? 4 : 2);
      ASSERT_NE(list, nullptr);
      for (int i = 0; i < count; ++i) EXPECT_STREQ(list[i], "");  // string bank 1 not loaded
      // The free call takes the same id and the count that the request returned.
      d.FreeStringCollection(-1, id, list, unsigned(count));
    }
  EXPECT_EQ(wave_blocks(), baseline);
}

std::vector<s32> chosen;
TEST_F(BankTest, IntArraysNeedTheirFourValues) {
  chosen.clear();
  gamevar_services.vistry_set_current_selection = [](s32 item) { chosen.push_back(item); };
  int values[4] = {0, 0, 2, 3};
  d.SetIntArray(-1, 8143, values, 4);
  EXPECT_EQ(chosen, std::vector<s32>{20});  // column 2 of row 3, six a row
  d.SetIntArray(-1, 8143, values, 3);       // too few: ignored
  EXPECT_EQ(chosen.size(), 1u);
  // The same column 2 and row 3 give 5 here, not 20, so this id does not count six a row.
  d.SetIntArray(-1, 8155, values, 4);
  EXPECT_EQ(get_multi_profile_cursor_p2(), 5);
  // Filled with nines so that the zeros below can only have been written by the call.
  int answer[4] = {9, 9, 9, 9};
  d.GetIntArray(-1, 8170, answer, 4);
  EXPECT_EQ(answer[2], 0);
  EXPECT_EQ(answer[3], 0);
}

s32 stored_language = -1;
TEST_F(BankTest, TheMenusLanguageChoiceIsStoredAndTheSystemArtMarked) {
  rv_services.set_language = [](s32 l) { stored_language = l; };
  rv_services.get_language = [] { return stored_language; };
  // Cleared first, so that the 1 below comes from this language choice.
  need_to_reload_systemart = 0;
  d.SetInt(-1, 12112, 3);
  EXPECT_EQ(stored_language, 3);
  EXPECT_EQ(need_to_reload_systemart, 1);
  EXPECT_EQ(d.GetInt(12112), 3);
}

TEST_F(BankTest, TheBanksOwnValues) {
  const s32 ids[] = {8134, 8148, 8190, 9101, 9102};
  for (s32 id : ids) {
    // Every id gets a value of its own, such as 134 for 8134, so an answer taken from another id
    // would not match.
    d.SetInt(-1, id, id - 8000);
    EXPECT_EQ(d.GetInt(id), id - 8000) << id;
  }
  // Any count is not kept here: 7 reads back as 1.
  d.SetInt(-1, 8181, 7);
  EXPECT_EQ(get_gameoption_exitwithsave(), 1);
  // Set only after the loop, which needs 8134 to answer its stored 134. That value is still there
  // now, so the 1 comes from being online.
  twod_services.is_online = [] { return s32(1); };
  EXPECT_EQ(d.GetInt(8134), 1);  // online, whatever the focus
}

}  // namespace
