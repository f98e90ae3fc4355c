// profile_test.cpp -- the adventure part of player 1's profile through its value kinds, the
// wallet's bounds, the inventory over a region script's pickup-item tables, mini missions and the
// training partner.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/math/mtrand2.h"
#include "saves/card/memcard.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

// Checks the adventure data kept in player 1's profile by calling the kernel's own functions and
// then reading the raw arrays they should have changed. A shared fixture zeroes the global profile
// before each test, and tests that need items load a small region script whose tables between two
// markers are the items. An item's position between the markers is also its bit in the inventory,
// which ties script order to saved data. A derived fixture adds a string bank and a mode record
// for the inventory screen's texts and pictures. State is global, so set-up and tear-down must
// keep their pairing.
extern std::vector<s32> recorded_sounds;

namespace {

// Items 0 (an inventory item), 1 (currency kind 0, 25 pieces), 2 (an inventory item without
// texts), 3 (currency kind 5), between the markers; a table after the footer.
constexpr char kRegion[] = R"(
table before int
  row 0
end
table pui_header int
  row 0
end
table staff int int string string int int int float float float float float int int int
  row 1, 0, "M", "STAFF", 0, 4, 5, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0
end
table coins int int string string int int int float float float float float int int int
  row 3, 0, "M", "COIN", 25, -1, -1, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0
end
table stone int int string string int int int float float float float float int int int
  row 1, 0, "M", "0", 0, -1, -1, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0
end
table gems int int string string int int int float float float float float int int int
  row 8, 0, "M", "GEM", 1000, 6, -1, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0
end
table pui_footer int
  row 0
end
table after int int string string int int int float float float float float int int int
  row 1, 0, "M", "X", 0, 1, 1, 0.0, 0.0, 0.0, 0.0, 1.0, 0, 0, 0
end
)";

// Kept apart from slot 2, where InventoryTexts loads its strings, so that both scripts stay loaded
// together.
constexpr int SLOT = 3;

class TarvelProfile : public testing::Test {
 protected:
  // The zeroed profile means no flags, no money and no owned items, and the tests' expected bits
  // count from there. Clearing the item tables matters too: until load_region runs there are zero
  // items, which the out-of-range test relies on.
  void SetUp() override {
    game_heaps_init();
    init_cmdscript_system();
    std::memset(&p1_profile, 0, sizeof p1_profile);
    p1_profile_tarvel = &p1_profile.tarvel;
    recorded_sounds.clear();
    set_pui_tables(nullptr, 0, 0);
  }
  // The tables are dropped before the script they were set from is unloaded, so the item code is
  // not left holding a script that is gone.
  void TearDown() override {
    set_pui_tables(nullptr, 0, 0);
    unload_script(SLOT);
  }
  // A failed ASSERT here returns from this helper only; a test body that called it carries on. The
  // markers are found by name, so tables may be added around them without changing indexes by
  // hand.
  void load_region() {
    script_ = load_text(SLOT, kRegion);
    ASSERT_NE(script_, nullptr);
    header_ = get_table_index_by_pointer(script_, get_data_table_by_name("pui_header"));
    set_pui_tables(script_, header_,
                   get_table_index_by_pointer(script_, get_data_table_by_name("pui_footer")));
  }
  // The item functions take the table itself as the item's identity, so this also serves for the
  // markers and "after", which must be rejected.
  const void* row(const char* name) { return get_data_table_by_name(name); }
  cmo* script_ = nullptr;
  s32 header_ = 0;
};

// 255 does not fit the accepted range 0 to 254, and a refused write leaves the old value: after
// 254 is stored, writing -1 still reads 254. Indexes 449 and 23 are the last ones of their arrays.
TEST_F(TarvelProfile, CountersAndBytesRefuse255) {
  set_tarv_profile_value(TPV_MISSION_PASSES, 3, 255);
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 3), 0);
  set_tarv_profile_value(TPV_MISSION_PASSES, 3, 254);
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 3), 254);
  set_tarv_profile_value(TPV_MISSION_PASSES, 3, -1);
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 3), 254);
  set_tarv_profile_value(TPV_MISSION_PASSES, 449, 7);
  EXPECT_EQ(p1_profile.tarvel.mission_pass_counters[449], 7);
  set_tarv_profile_value(TPV_SCRIPT_BYTE, 23, 200);
  EXPECT_EQ(get_tarv_profile_value(TPV_SCRIPT_BYTE, 23), 200);
  set_tarv_profile_value(TPV_SCRIPT_BYTE, 23, 255);
  EXPECT_EQ(p1_profile.tarvel.script_bytes[23], 200);
}

// Bit n lives in byte n / 8 under mask 1 << (n % 8): 299 gives byte 37 and bit 3, hence 0x08; 9
// gives byte 1 and bit 1, hence 0x02. A nonzero value such as 5 is stored as one bit and reads
// back as 1.
TEST_F(TarvelProfile, BitsLandInTheirArrays) {
  set_tarv_profile_value(TPV_STORY_FLAG, 299, 5);
  EXPECT_EQ(p1_profile.tarvel.story_flags[37], 0x08);
  EXPECT_EQ(get_tarv_profile_value(TPV_STORY_FLAG, 299), 1);
  set_tarv_profile_value(TPV_MINI_COMPLETED, 9, 1);
  EXPECT_EQ(p1_profile.tarvel.mini_missions_completed[1], 0x02);
  set_tarv_profile_value(TPV_STORY_FLAG, 299, 0);
  EXPECT_EQ(get_tarv_profile_value(TPV_STORY_FLAG, 299), 0);
}

TEST_F(TarvelProfile, KindsAndIndexesOutOfRangeTouchNothing) {
  // A nonzero purse makes a stray write of 1 to it show up in the byte comparison below.
  p1_profile.wallet[0] = 40;
  const player_profile before = p1_profile;
  // The indexes are one past the end or negative. The owned-item case fails at index 0 because no
  // item tables are set here.
  struct Case {
    s32 kind, index;
  } cases[] = {{TPV_NONE, 0},
               {14, 0},
               {99, 1},
               {-1, 0},
               {TPV_STORY_FLAG, 300},
               {TPV_STORY_FLAG, -1},
               {TPV_MINI_ACTIVE, 200},
               {TPV_MISSION_PASSES, 450},
               {TPV_SCRIPT_BYTE, 24},
               {TPV_ITEM_OWNED, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " index " << c.index);
    set_tarv_profile_value(c.kind, c.index, 1);
    EXPECT_EQ(get_tarv_profile_value(c.kind, c.index), 0);
  }
  EXPECT_EQ(std::memcmp(&before, &p1_profile, sizeof before), 0);
}

TEST_F(TarvelProfile, WalletStaysBetweenZeroAndItsCeiling) {
  set_tarv_profile_value(TPV_CURRENCY_0, 0, 2000000);
  EXPECT_EQ(p1_profile.wallet[0], 999999u);
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0, 77), 999999);  // the index is ignored
  p1_profile.wallet[0] = 3;
  add_to_tarv_profile_value(TPV_CURRENCY_0, -5);
  EXPECT_EQ(p1_profile.wallet[0], 0u);  // never wraps to a huge count
  set_tarv_profile_value(TPV_CURRENCY_5, 0, -20);
  EXPECT_EQ(p1_profile.wallet[5], 0u);
  // 999990 + 2147483647 is 2148483637, beyond a signed 32-bit integer, so a plain s32 sum would
  // overflow before it could be clamped.
  p1_profile.wallet[5] = 999990;
  add_to_tarv_profile_value(TPV_CURRENCY_5, 0x7FFFFFFF);
  EXPECT_EQ(p1_profile.wallet[5], 999999u);
  add_to_tarv_profile_value(TPV_STORY_FLAG, 1);  // not a currency
  EXPECT_EQ(get_tarv_profile_value(TPV_STORY_FLAG, 0), 0);
  p1_profile.wallet[2] = 0xFFFFFFF0u;  // a damaged card's wallet reads at the ceiling
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0 + 2, 0), 999999);
}

TEST_F(TarvelProfile, InventoryOverThePickupTables) {
  load_region();
  // Four tables lie strictly between the markers; the markers themselves are not counted.
  ASSERT_EQ(get_num_puis(), 4);
  EXPECT_EQ(get_pui_inventory_bit_index(row("coins")), 1);
  EXPECT_EQ(get_pui_inventory_bit_index(row("pui_header")), -1);
  EXPECT_EQ(get_pui_inventory_bit_index(row("after")), -1);
  EXPECT_EQ(get_pui_inventory_bit_index(nullptr), -1);
  EXPECT_EQ(get_pui_item_at_inv_bit_index(-1), nullptr);
  EXPECT_EQ(get_pui_item_at_inv_bit_index(4), nullptr);
  EXPECT_EQ(get_pui_item_at_inv_bit_index(3)->amount, 1000);

  EXPECT_EQ(find_next_item_in_inventory(-1), -1);
  // The first column picks the purse: 3 pays into wallet[0] and 8 into wallet[5], with the fifth
  // column as the amount. The inventory bit is set as well, so player_has_item says 1 although the
  // owned-item value reads 0.
  player_add_item_to_inventory(row("coins"));
  EXPECT_EQ(p1_profile.wallet[0], 25u);
  EXPECT_EQ(get_tarv_profile_value(TPV_ITEM_OWNED, 1), 0);  // a currency item is no item
  EXPECT_EQ(player_has_item(row("coins")), 1);
  player_add_item_to_inventory(row("gems"));
  EXPECT_EQ(p1_profile.wallet[5], 1000u);
  player_add_item_to_inventory(row("stone"));
  player_add_item_to_inventory(row("after"));  // not an item of the region: nothing
  EXPECT_EQ(player_has_item(row("after")), 0);
  // The search starts after the given bit, with -1 meaning from the beginning. From 2 it passes
  // over the gems at bit 3, as they are currency; -2 and 4 are outside the range and end the
  // search.
  EXPECT_EQ(find_next_item_in_inventory(-1), 2);
  EXPECT_EQ(find_next_item_in_inventory(2), -1);
  EXPECT_EQ(find_next_item_in_inventory(-2), -1);
  EXPECT_EQ(find_next_item_in_inventory(4), -1);
  player_add_item_to_inventory(row("staff"));
  EXPECT_EQ(find_next_item_in_inventory(-1), 0);
  // Staff and stone count; the coins and gems do not, though their bits are set. Removing the
  // staff clears bit 0 alone, leaving 2 + 4 + 8 = 0x0E.
  EXPECT_EQ(get_number_items_in_inventory(), 2);
  player_remove_item_from_inventory(row("staff"));
  EXPECT_EQ(get_number_items_in_inventory(), 1);
  EXPECT_EQ(p1_profile.tarvel.inventory[0], 0x0E);  // bits 1, 2 and 3

  set_tarv_profile_value(TPV_ITEM_OWNED, 0, 1);
  EXPECT_EQ(get_tarv_profile_value(TPV_ITEM_OWNED, 0), 1);
  set_tarv_profile_value(TPV_ITEM_OWNED, 4, 1);  // past the last item
  EXPECT_EQ(p1_profile.tarvel.inventory[0] & 0x10, 0);
}

// Item 0 has a valid name number, 4, so its empty result comes from the absent bank, while the
// others fail on the number or the item.
TEST_F(TarvelProfile, ItemTextsDefaultToEmpty) {
  load_region();
  EXPECT_STREQ(get_tarv_profile_value_item_name(1), "");         // number -1
  EXPECT_STREQ(get_tarv_profile_value_item_description(2), "");  // number -1
  EXPECT_STREQ(get_tarv_profile_value_item_name(9), "");         // no such item
  EXPECT_STREQ(get_tarv_profile_value_item_name(0), "");         // no string bank loaded
}

TEST_F(TarvelProfile, TooNarrowAnItemTableIsNoItem) {
  script_ = load_text(SLOT,
                      "table pui_header int\n row 0\nend\ntable thin int\n row 1\nend\n"
                      "table pui_footer int\n row 0\nend\n");
  ASSERT_NE(script_, nullptr);
  // Table indexes count from 1 here: header 1, thin 2, footer 3. The count comes from the
  // positions alone, so the one-column table is counted, yet looking it up gives null and it can't
  // be owned.
  set_pui_tables(script_, 1, 3);
  ASSERT_EQ(get_num_puis(), 1);
  EXPECT_EQ(get_pui_item_at_inv_bit_index(0), nullptr);
  set_tarv_profile_value(TPV_ITEM_OWNED, 0, 1);
  EXPECT_EQ(get_tarv_profile_value(TPV_ITEM_OWNED, 0), 0);
  EXPECT_EQ(find_next_item_in_inventory(-1), -1);
}

TEST_F(TarvelProfile, MiniMissions) {
  start_mini_mission(7);
  EXPECT_EQ(is_mini_mission_started(7), 1);
  EXPECT_EQ(is_mini_mission_active(7), 1);
  mini_mission_completed(7);
  EXPECT_EQ(is_mini_mission_completed(7), 1);
  EXPECT_EQ(is_mini_mission_active(7), 0);
  // Started and active again? A completed one keeps its bits.
  set_tarv_profile_value(TPV_MINI_STARTED, 7, 0);
  // The started bit was cleared by hand first; otherwise it would read 1 whether or not this call
  // had set it again.
  start_mini_mission(7);
  EXPECT_EQ(is_mini_mission_started(7), 0);
  EXPECT_EQ(is_mini_mission_active(7), 0);
  start_mini_mission(8);
  mini_mission_inactive(8);
  EXPECT_EQ(is_mini_mission_active(8), 0);
  EXPECT_EQ(is_mini_mission_started(8), 1);
  // The whole list is compared, so the number and order of sounds both count.
  EXPECT_EQ(recorded_sounds, (std::vector<s32>{5532, 5537, 5532, 5532}));
}

TEST_F(TarvelProfile, TrainingPartner) {
  set_last_character_trained_with(10);
  EXPECT_EQ(get_last_character_trained_with(), 10);
  // Story flag 0 switches the getter from the stored character, 10, to a random draw.
  set_tarv_profile_value(TPV_STORY_FLAG, 0, 1);
  // A random unlocked character from now on.
  for (int i = 0; i < 50; ++i) {
    const s32 c = get_last_character_trained_with();
    ASSERT_GE(c, 0);
    ASSERT_LT(c, 44);
    EXPECT_TRUE(c == 0 || is_mark_as_unlocked(&p1_profile, 1, c)) << c;
  }
  // The t-th character open in the profile, counted from character 0 (2 is locked by default).
  ASSERT_EQ(default_char_bits & 0xFF, 0xFBu);
  // Each scripted draw makes the random number t out of 44. With 0xFB, bit 2 is clear, so the open
  // characters run 0, 1, 3, 4, 5, 6, 7: the third is 3 and the seventh is 7. A t of 0 also gives
  // character 0.
  for (auto [t, want] : {std::pair{0u, 0}, {1u, 0}, {2u, 1}, {3u, 3}, {7u, 7}}) {
    const u16 draw = randu0_draw(44, t);
    random_script(&draw, 1);
    EXPECT_EQ(get_last_character_trained_with(), want) << "t " << t;
  }
  // Opening character 2 in the profile adds it to the defaults, so the third open character
  // changes from 3 to 2.
  p1_profile.unlock_characters = 1ull << 2;
  const u16 draw = randu0_draw(44, 3);
  random_script(&draw, 1);
  EXPECT_EQ(get_last_character_trained_with(), 2);
  EXPECT_EQ(is_character_unlocked_in_profile(0, 0), s32(default_char_bits & 1));
  // 64 is past the last bit of a 64-bit mask and must read as locked. The second argument selects
  // the mask: 0 for characters, 1 for costumes.
  EXPECT_EQ(is_character_unlocked_in_profile(64, 0), 0);
  p1_profile.unlock_costumes = 1ull << 5;
  EXPECT_EQ(is_character_unlocked_in_profile(5, 1), 1);
  EXPECT_EQ(is_character_unlocked_in_profile(6, 1), 0);
  set_monk_age(3);
  EXPECT_EQ(get_monk_age(), 3);
}

}  // namespace

// The inventory screen's texts: the staff (bit 0, texts 4 and 5) and the stone (bit 2, no texts)
// owned, the bank of item texts in its slot.
class InventoryTexts : public TarvelProfile {
 protected:
  void SetUp() override {
    TarvelProfile::SetUp();
    load_region();
    // Strings are numbered from 0, so the four fillers put the staff's name at 4 and its
    // description at 5, as its row asks.
    ASSERT_NE(load_text(2,
                        "strings texts\n \"a\"\n \"b\"\n \"c\"\n \"d\"\n \"STAFF\"\n"
                        " \"A GNARLED STAFF\"\nend\n"),
              nullptr);
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
  }
  // The global pointer is cleared first, since record_ dies with the fixture.
  void TearDown() override {
    tarvel_pdata = nullptr;
    unload_script(2);
    TarvelProfile::TearDown();
  }
  tarvel_pdata_t record_;
};

TEST_F(InventoryTexts, NoneDefaultAndIndexed) {
  // Nothing owned: the empty text for both.
  EXPECT_EQ(locate_inventory_text(1), inv_item_empty_string);
  EXPECT_EQ(locate_inventory_text(0), inv_item_empty_string);
  player_add_item_to_inventory(row("coins"));  // currency is no inventory item
  EXPECT_EQ(locate_inventory_text(1), inv_item_empty_string);
  player_add_item_to_inventory(row("staff"));
  player_add_item_to_inventory(row("stone"));
  // The index counts owned inventory items, not bits: 1 is the stone at bit 2. Text 1 is the name
  // and 0 the description; another number, or an index outside the two items, gives the default
  // text. The defaults are compared by address, the others by content.
  struct Case {
    s32 index, which;
    const char* want;  // null: the default text
  } cases[] = {{0, 1, "STAFF"}, {0, 0, "A GNARLED STAFF"}, {1, 1, ""},      {0, 2, nullptr},
               {2, 1, nullptr}, {3, 0, nullptr},           {-1, 1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " which " << c.which);
    tarvel_set_current_inventory_item(c.index);
    EXPECT_EQ(record_.inventory_item, c.index);
    const char* got = locate_inventory_text(c.which);
    if (c.want)
      EXPECT_STREQ(got, c.want);
    else
      EXPECT_EQ(got, inv_item_default_string);
  }
}

TEST_F(InventoryTexts, ImageListRunsOutIntoNulls) {
  player_add_item_to_inventory(row("stone"));  // picture "0": none
  // A non-null marker that is only compared, never followed. It proves the function wrote null
  // into each entry, including those past the single owned item.
  RwTexture* sentinel = reinterpret_cast<RwTexture*>(&record_);
  RwTexture* colour[3] = {sentinel, sentinel, sentinel};
  RwTexture* alpha[3] = {sentinel, sentinel, sentinel};
  create_inventory_image_list(colour, alpha, 3);
  for (s32 i = 0; i < 3; ++i) {
    EXPECT_EQ(colour[i], nullptr) << i;
    EXPECT_EQ(alpha[i], nullptr) << i;
  }
}
