// profile_test.cpp -- the player profiles: the default record's card image against one built by
// hand from the card layout, the unlock marks, the union over the cards and the lock test, the
// moves between the players, the unload, counts as shown and the view's statistics.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"
#include "saves/card/memcard.h"

namespace {

// Gives each test two default players and two empty card slots. Profiles, slot states and rumble
// flags are plain globals, so tests write them directly, call one function and read the globals
// back. Tests that need a card fill storage_status in memory; no card image file is involved. Some
// tests also hang a lambda or a local variable on the service tables, and such a pointer must not
// be used once its test is over.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    init_player_profiles();
    profile_code_state[0] = profile_code_state[1] = 0;
    p1_rumble_on = p2_rumble_on = 0;
    for (storage_device_status& s : storage_status) {
      std::memset(&s, 0, sizeof s);
      s.state = MEMCARD_NO_CARD;
    }
  }
  // Runs the same reset again, so that later tests in the program don't inherit card states or
  // profiles from here.
  void TearDown() override { SetUp(); }
  service_guard services_;
};

// Writes the highest byte first, the order of the card image, whatever the host's own order:
// 0x01020304 becomes the bytes 01 02 03 04. The caller must leave four bytes of room at the
// offset.
void put_be32(std::vector<u8>& image, u32 offset, u32 value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = u8(value >> (24 - 8 * i));
}

// The expected image is built from literal offsets and not from the record's fields, so moving or
// resizing a field in player_profile shows up as a difference in a certain byte. Changing the
// layout would make existing saves unreadable.
TEST_F(Profile, DefaultRecordWithMarksMatchesTheCardLayoutByteForByte) {
  player_profile& p = p1_profile;
  p.arcade_wins = 0x01020304;
  p.wallet[5] = 0x00ABCDEF;
  p.puzzle_counters[5] = 77;
  p.slot_used = 1;
  p.identity = 0xA1B2C3D4;
  set_coffin_bit(p.vault_bits, 9, 1);
  mark_as_unlocked(&p, UNLOCK_CHARACTER, 40);
  mark_as_unlocked(&p, UNLOCK_ARENA, 31);
  mark_as_unlocked(&p, UNLOCK_MUSIC, 0);

  // Starts from zeros, so each byte not set below must be zero in the real image too, the four
  // after the identity included.
  std::vector<u8> expected(1472, 0);
  expected[0x000] = 1;
  std::memcpy(&expected[0x008], "EMPTY", 5);
  put_be32(expected, 0x01c, 0x01020304);
  put_be32(expected, 0x054, 0x00ABCDEF);
  // Bits are counted from the lowest bit of each byte: bit 9 is bit 1 of the second byte, which
  // gives 0x02.
  expected[0x0b9] = 0x02;  // vault bit 9
  // Sixteen words with one bit each, the diagonal of a 16 by 16 table: row 0 holds 1, row 3 holds
  // 8 and row 15 holds 0x8000.
  for (u32 row = 0; row < 16; ++row) put_be32(expected, 0x108 + 4 * row, 1u << row);
  put_be32(expected, 0x148, 0x00000100);  // character 40: bit 8 of the high word
  put_be32(expected, 0x158, 0x80000000);
  put_be32(expected, 0x16c, 0x000007FF);  // ten open tracks and track 0
  put_be32(expected, 0x174, 0x015804FB);  // bios, low word
  put_be32(expected, 0x1f8, 10);          // the adventure part's training partner
  put_be32(expected, 0x540, 77);
  put_be32(expected, 0x5b4, 1);
  put_be32(expected, 0x5b8, 0xA1B2C3D4);

  std::vector<u8> image(1472);
  player_profile_to_image(p, image.data());
  for (size_t i = 0; i < image.size(); ++i)
    ASSERT_EQ(image[i], expected[i]) << "byte 0x" << std::hex << i;
}

TEST_F(Profile, UnlockMarks) {
  struct Case {
    s32 type, index;
    u32 offset;  // of the 32-bit word in the card image that changes, or 0 for none
    u32 word;    // its value after the mark (defaults included)
  };
  // Music is the one type with an offset: bits 0 to 9 are open from the start, so index n sets bit
  // n + 10. Index 0 gives 0x3FF + 0x400 = 0x7FF, index 10 gives 0x1003FF, and 11 is refused. In
  // 64-bit marks the high word comes first, so ending 33 is bit 1 of the word at 0x160. Rows with
  // offset 0 are indexes or types that must be refused.
  const Case cases[] = {
      {UNLOCK_ARENA, 31, 0x158, 0x80000000},
      {UNLOCK_ARENA, 33, 0, 0},
      {UNLOCK_PUZZLE_ARENA, 32, 0, 0},
      {UNLOCK_PUZZLE_ARENA, 3, 0x188, 0x8},
      {UNLOCK_MUSIC, 0, 0x16c, 0x7FF},
      {UNLOCK_MUSIC, 10, 0x16c, 0x1003FF},
      {UNLOCK_MUSIC, 11, 0, 0},
      {UNLOCK_SPECIAL_MOVE, 10, 0x168, 0x400},
      {UNLOCK_SPECIAL_MOVE, 11, 0, 0},
      {UNLOCK_CHARACTER, 43, 0x148, 0x800},
      {UNLOCK_CHARACTER, 44, 0, 0},
      {UNLOCK_COSTUME, 0, 0x154, 1},
      {UNLOCK_ENDING, 33, 0x160, 2},
      {UNLOCK_BIO, 2, 0x174, 0x015804FF},
      {UNLOCK_ALT_BIO, 31, 0x17c, 0x80000000},
      {UNLOCK_PUZZLE_CHARACTER, 32, 0x180, 1},
      {0, 1, 0, 0},
      {11, 1, 0, 0},
      {UNLOCK_CHARACTER, -1, 0, 0},
  };
  std::vector<u8> before(1472), after(1472);
  for (const Case& c : cases) {
    // Marks add up in the profile, so it is reset for each row; the expected words hold the
    // defaults plus one mark only.
    init_player_profiles();
    player_profile_to_image(p2_profile, before.data());
    mark_as_unlocked(&p2_profile, c.type, c.index);
    player_profile_to_image(p2_profile, after.data());
    // A refused mark must leave the entire image as it was, not just its own word, and must read
    // back as not unlocked.
    if (c.offset == 0) {
      EXPECT_EQ(before, after) << "type " << c.type << " index " << c.index;
      EXPECT_EQ(is_mark_as_unlocked(&p2_profile, c.type, c.index), 0);
      continue;
    }
    // Each byte is widened to u32 before the shift, because a byte would otherwise be promoted to
    // int and a high bit moved up by 24 would land in the sign.
    const u32 word = u32(after[c.offset]) << 24 | u32(after[c.offset + 1]) << 16 |
                     u32(after[c.offset + 2]) << 8 | after[c.offset + 3];
    EXPECT_EQ(word, c.word) << "type " << c.type << " index " << c.index;
    EXPECT_EQ(is_mark_as_unlocked(&p2_profile, c.type, c.index), 1);
    mark_as_locked(&p2_profile, c.type, c.index);
    EXPECT_EQ(is_mark_as_unlocked(&p2_profile, c.type, c.index), 0);
  }
}

// The mark functions go by which record they are given: only the two players' own profiles count.
// A record inside a card image is neither written nor read, even when its bits are set by hand as
// below. Character 0 reads as open for a player although the default record stores no character
// bits.
TEST_F(Profile, MarksActOnTheLiveProfilesOnly) {
  EXPECT_EQ(is_mark_as_unlocked(&p1_profile, UNLOCK_CHARACTER, 0), 1);  // open from the start
  EXPECT_EQ(is_mark_as_unlocked(&p1_profile, UNLOCK_CHARACTER, 2), 0);
  player_profile& card = storage_status[0].card_image.profiles[0];
  set_profile_to_default(&card);
  mark_as_unlocked(&card, UNLOCK_CHARACTER, 2);
  EXPECT_EQ(card.unlock_characters, 0u);
  card.unlock_characters = 0xFF;
  EXPECT_EQ(is_mark_as_unlocked(&card, UNLOCK_CHARACTER, 1), 0);
}

TEST_F(Profile, UnionTakesReadyCardsAndUsedSlotsOnly) {
  for (storage_device_status& s : storage_status) {
    s.state = MEMCARD_SUCCESS;
    s.free_blocks = 100;
    s.free_files = 10;
    for (player_profile& p : s.card_image.profiles) set_profile_to_default(&p);
  }
  storage_status[0].card_image.profiles[3].slot_used = 1;
  storage_status[0].card_image.profiles[3].unlock_characters = u64(1) << 42;
  storage_status[0].card_image.profiles[3].unlock_special_moves = 0xFF;  // not in the union
  storage_status[0].card_image.profiles[4].unlock_costumes = 1;          // slot not used
  storage_status[1].card_image.profiles[0].slot_used = 1;
  storage_status[1].card_image.profiles[0].unlock_puzzle_arenas = 0x80000000;
  s32 refreshes = 0;
  // The service takes a plain function pointer, so the lambda can't capture anything; it reaches
  // the local count through this static pointer instead.
  static s32* counter;
  counter = &refreshes;
  memcard_services.pselect_update_profile_settings = [] { ++*counter; };

  summarize_unlocked_items();
  // Mark 42 is bit 10 of the high word, hence 0x400 there, joined with the characters open from
  // the start.
  EXPECT_EQ(gp_data.characters, 0x0000040000000000ull | 0xC97C4EFB);
  EXPECT_EQ(gp_data.alternate_costumes, 0u);
  EXPECT_EQ(gp_data.puzzle_arenas, 0x800C0101ull);
  EXPECT_EQ(gp_data.music, 0x3FFu);
  EXPECT_EQ(gp_data.bios, 0x015804FBull);
  EXPECT_EQ(refreshes, 1);

  storage_status[1].state = MEMCARD_DATA_DAMAGED;  // its image still holds the profile
  // The second pass shows that the union is rebuilt from nothing: arena bit 31 came only from the
  // damaged card and is gone, while character 42 from the good card remains.
  summarize_unlocked_items();
  EXPECT_EQ(gp_data.puzzle_arenas, 0x000C0101ull);
  EXPECT_EQ(gp_data.characters, 0x0000040000000000ull | 0xC97C4EFB);
}

TEST_F(Profile, CharacterLocks) {
  // With no card in either slot the union holds just the defaults, and the lock test reads that
  // union, so it has to be built first.
  summarize_unlocked_items();
  EXPECT_EQ(is_char_locked(0, 0), 0);   // bit 0 of 0xC97C4EFB
  EXPECT_EQ(is_char_locked(2, 0), 1);   // bit 2 clear
  EXPECT_EQ(is_char_locked(0, 1), 1);   // no costume open
  EXPECT_EQ(is_char_locked(44, 0), 1);  // no such character
  EXPECT_EQ(is_char_locked(-1, 0), 1);
  // The mode is read through a pointer, and puzzle mode switches to another set of characters.
  // 0x16B has bits 0, 1, 3, 5, 6 and 8, so 3 is open and 2 is not, while 31 is open only in the
  // fighting set.
  s32 mode = MODE_OF_PLAY_PUZZLE;
  rv_services.mode_of_play = &mode;
  EXPECT_EQ(is_char_locked(3, 0), 0);  // 0x16B has bit 3
  EXPECT_EQ(is_char_locked(2, 0), 1);
  EXPECT_EQ(is_char_locked(31, 0), 1);  // open to fight, not in the puzzle
}

// A profile's status, device, slot, code state and rumble flag live outside the record and must
// move with it, or the other player would save to the wrong place. The source is left as a default
// player with device and slot at -1.
TEST_F(Profile, MovesCarryTheCompanionsAndARefusedMoveChangesNothing) {
  std::strcpy(p1_profile.name, "ALDOR");
  p1_profile.wallet[0] = 5;
  p1_profile_status = 1, p1_profile_device = 1, p1_profile_slot = 4;
  profile_code_state[0] = 3;
  p1_rumble_on = 1;
  EXPECT_EQ(move_profile_p1_to_p2(), 1);
  EXPECT_STREQ(p2_profile.name, "ALDOR");
  EXPECT_EQ(p2_profile.wallet[0], 5u);
  EXPECT_EQ(p2_profile_status, 1);
  EXPECT_EQ(p2_profile_device, 1);
  EXPECT_EQ(p2_profile_slot, 4);
  EXPECT_EQ(profile_code_state[1], 3);
  EXPECT_EQ(p2_rumble_on, 1);
  EXPECT_STREQ(p1_profile.name, "EMPTY");
  EXPECT_EQ(p1_profile_status, 0);
  EXPECT_EQ(p1_profile_device, -1);
  EXPECT_EQ(p1_profile_slot, -1);
  EXPECT_EQ(profile_code_state[0], 0);
  EXPECT_EQ(p1_rumble_on, 0);

  std::strcpy(p1_profile.name, "BERIN");
  p1_profile_status = 1;
  // Both records are copied before the attempt, since a refused move must not have reset the
  // source or half overwritten the target.
  const player_profile p1_before = p1_profile, p2_before = p2_profile;
  EXPECT_EQ(move_profile_p1_to_p2(), 0);  // player 2 plays on a card profile
  EXPECT_EQ(std::memcmp(&p1_profile, &p1_before, sizeof p1_before), 0);
  EXPECT_EQ(std::memcmp(&p2_profile, &p2_before, sizeof p2_before), 0);
  EXPECT_EQ(p1_profile_status, 1);
  EXPECT_EQ(move_profile_p2_to_p1(), 0);
}

TEST_F(Profile, UnloadFreesTheCardSlotAndResetsThePlayer) {
  // The same slot number is marked in use on both cards, so freeing it on the wrong device would
  // be noticed. Only the pair stored for the player, device 1 and slot 6, may be cleared.
  storage_status[1].in_use[6] = 1;
  storage_status[0].in_use[6] = 1;
  p2_profile_status = 1, p2_profile_device = 1, p2_profile_slot = 6;
  p2_profile.arcade_wins = 9;
  p2_rumble_on = 1;
  p2_use_temp_switch_map = 1;
  g_game_info.players[1].plyr_num = 1;
  unload_p2_player_profile();
  EXPECT_EQ(storage_status[1].in_use[6], 0);
  EXPECT_EQ(storage_status[0].in_use[6], 1);
  EXPECT_EQ(p2_profile.arcade_wins, 0u);
  EXPECT_EQ(p2_profile_status, 0);
  EXPECT_EQ(p2_profile_device, -1);
  EXPECT_EQ(p2_rumble_on, 0);
  EXPECT_EQ(p2_use_temp_switch_map, 0);
  // An unload leaves its own code state behind, unlike a move, which returns the source player's
  // state to 0.
  EXPECT_EQ(profile_code_state[1], PROFILE_CODE_STATE_UNLOADED);
  EXPECT_EQ(profile_code_state[0], 0);
}

TEST_F(Profile, CountsAsShown) {
  // Up to 999,999 the count is written in full with a comma. From a million on it keeps three
  // digits and cuts the rest without rounding, so 1,999,999,999 is 1.99 G and not 2.00 G.
  const std::pair<u32, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {999999, "999,999"},
      {1000000, "1.00 M"},
      {1234567, "1.23 M"},
      {12345678, "12.3 M"},
      {123456789, "123 M"},
      {1999999999, "1.99 G"},
      {4294967295u, "4.29 G"},
  };
  for (const auto& [value, shown] : cases) {
    char text[PROFILE_VALUE_TEXT];
    format_value_to_display(text, value);
    EXPECT_STREQ(text, shown) << value;
  }
}

// Each line pairs two counts. Here they stop at 999,999 and never reach the M form, so both
// 1,000,000 and the largest u32 show as 999,999.
TEST_F(Profile, StatisticsOfACardProfile) {
  player_profile& p = storage_status[1].card_image.profiles[2];
  p.arcade_wins = 1500;
  p.arcade_losses = 1000000;
  p.versus_losses_2 = 7;
  p.boardgame_counters[5] = 12;
  p.puzzle_counters[0] = 4294967295u;
  char texts[PROFILE_STATS][PROFILE_STAT_TEXT];
  get_profile_stats(1, 2, texts);
  const char* expected[PROFILE_STATS] = {"1,500 / 999,999", "0 / 0", "0 / 7",
                                         "0 / 0",           "0 / 0", "0 / 12",
                                         "999,999 / 0",     "0 / 0", "0 / 0"};
  for (s32 k = 0; k < PROFILE_STATS; ++k) EXPECT_STREQ(texts[k], expected[k]) << k;
  // The same buffer is used again, so reading "0 / 0" proves that a device past the two slots
  // still gets its texts written and doesn't leave the old 1,500 in place.
  get_profile_stats(2, 2, texts);
  EXPECT_STREQ(texts[0], "0 / 0");
  get_profile_stats(1, 7, texts);
  EXPECT_STREQ(texts[0], "0 / 0");
}

TEST_F(Profile, DisplayStatusOfASlot) {
  struct Case {
    s32 state;
    u32 free_blocks, free_files;
    s32 shown;
  };
  // Only state 2 looks at the free space: 58 blocks and 1 file give 3, while 57 blocks or no free
  // file give 2. The other states map directly, and a negative state falls to 1.
  const Case cases[] = {{0, 0, 0, 0}, {1, 100, 5, 1}, {2, 58, 1, 3}, {2, 57, 1, 2}, {2, 100, 0, 2},
                        {3, 0, 0, 4}, {4, 0, 0, 4},   {5, 0, 0, 2},  {6, 0, 0, 6},  {7, 0, 0, 5},
                        {8, 0, 0, 7}, {9, 0, 0, 8},   {10, 0, 0, 9}, {11, 0, 0, 8}, {-1, 0, 0, 1}};
  for (const Case& c : cases) {
    storage_status[0].state = c.state;
    storage_status[0].free_blocks = c.free_blocks;
    storage_status[0].free_files = c.free_files;
    EXPECT_EQ(find_device_display_status(0), c.shown) << "state " << c.state;
  }
  // There are two devices, so index 2 returns -1, a value that none of the states gives.
  EXPECT_EQ(find_device_display_status(2), -1);
}

}  // namespace
