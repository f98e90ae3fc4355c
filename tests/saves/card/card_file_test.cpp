// card_file_test.cpp -- the game file's records in their card images: integrity words worked out
// by hand, and the bytes a profile and the profile block put where the card keeps them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "saves/card/memcard.h"

namespace {

TEST(CardFile, IntegrityWordsOfKnownRecords) {
  // Zeros: each run of 8 bytes adds 0x80 + 0x40 + ... + 1 = 255; 8,016 bytes are summed.
  std::vector<u8> region(MEMCARD_REGION_BLOCK_SIZE, 0);
  // Zeros alone cannot tell a bit that is ORed into a byte from one that is added to it, since
  // both give 255 for each run. The letters below settle that.
  EXPECT_EQ(memcard_integrity_word(region.data(), u32(region.size())), 255510u);
  // 'a' | 0x80 = 225, 'b' | 0x40 = 98, 'c' | 0x20 = 99; the last four bytes are the word's.
  const u8 abc[7] = {'a', 'b', 'c', 0xFF, 0xFF, 0xFF, 0xFF};
  // 'b' and 'c' already have their bits set, so the OR leaves them at 98 and 99. Adding the bits
  // instead would give 225 + 162 + 131 = 518.
  EXPECT_EQ(memcard_integrity_word(abc, 7), 422u);

  u8 word[8] = {};
  memcard_store_integrity(word, 8, 0x01020304u);
  // The word goes into the record's last four bytes, high byte first whatever the host's byte
  // order.
  EXPECT_EQ(word[4], 1);
  EXPECT_EQ(word[7], 4);
  EXPECT_EQ(memcard_stored_integrity(word, 8), 0x01020304u);
}

TEST(CardFile, LogicalOffsetsMapToBlocks) {
  EXPECT_EQ(memcard_block_of_offset(0), 0);
  // The profile block is 10,424 bytes long and all its offsets map to block 0, even those past
  // 8,192. The first region therefore starts at block 2.
  EXPECT_EQ(memcard_block_of_offset(10423), 0);
  EXPECT_EQ(memcard_region_offset(0, 1), 10424u);
  EXPECT_EQ(memcard_block_of_offset(memcard_region_offset(0, 1)), 2);
  // Slots count from 0 and regions from 1, with eight blocks to a slot: 2 + 8 * slot + (region -
  // 1), so slot 1, region 3 is block 12.
  EXPECT_EQ(memcard_block_of_offset(memcard_region_offset(1, 3)), 2 + 8 + 2);
  EXPECT_EQ(memcard_block_of_offset(memcard_region_offset(6, 8)), 57);  // the file's last block
}

// Each byte is widened before its shift, as a top byte such as 0xA0 would overflow a signed int.
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

TEST(CardFile, ProfileImageHoldsEachFieldBigEndianAtItsOffset) {
  player_profile p{};
  p.valid = 1;
  // Eight bytes take in the terminator after the seven letters.
  std::memcpy(p.name, "KESTREL", 8);
  p.sigil[5] = 12;
  p.icon = 24;
  p.arcade_wins = 0x01020304;
  p.ladders_finished = 7;
  p.lost_by_wager[5] = 0xA0B0C0D0;
  // A high index checks the array's start as well: 0x102 - 74 = 0xb8, just past lost_by_wager[5]
  // at 0xb4.
  p.vault_bits[74] = 0x81;
  p.button_layout[15] = 0x400;
  // The 64-bit mask is stored high word first, at 0x148 and then 0x14c.
  p.unlock_characters = 0x1122334455667788ull;
  p.unlock_arenas = 0x80000000u;
  p.unlock_music = 0x3FF;
  p.unlock_puzzle_characters = 0x16B;
  p.unlock_puzzle_arenas = 0xC0101;
  p.tarvel.calendar[5] = 59;
  // Floats are stored as their IEEE bits, so 1.0f must appear as 0x3F800000.
  p.tarvel.hero_position[0] = 1.0f;
  p.tarvel.hero_age = 4;
  p.tarvel.last_training_partner = 10;
  p.tarvel.inventory[218] = 0x55;
  p.puzzle_counters[5] = 9;
  p.slot_used = 1;
  p.identity = 0xCAFEF00D;

  // The buffer is not cleared, so the writer itself has to store the zero expected at 0x180.
  u8 image[1472];
  player_profile_to_image(p, image);
  const struct {
    u32 offset;
    u32 word;
  } words[] = {
      {0x01c, 0x01020304},
      {0x034, 7},
      {0x0b4, 0xA0B0C0D0},
      {0x144, 0x400},
      {0x148, 0x11223344},
      {0x14c, 0x55667788},
      {0x158, 0x80000000},
      {0x16c, 0x3FF},
      {0x180, 0},
      {0x184, 0x16B},
      {0x188, 0xC0101},
      {0x190 + 0x20, 59},
      {0x190 + 0x4c, 0x3F800000},
      {0x190 + 0x68, 10},
      {0x540, 9},
      {0x5b4, 1},
      {0x5b8, 0xCAFEF00D},
  };
  for (const auto& w : words) EXPECT_EQ(be32(image + w.offset), w.word) << std::hex << w.offset;
  EXPECT_EQ(image[0], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(image + 8), "KESTREL");
  EXPECT_EQ(image[0x18], 12);
  EXPECT_EQ(image[0x19], 24);
  EXPECT_EQ(image[0x102], 0x81);
  EXPECT_EQ(image[0x190 + 0x5c], 4);
  EXPECT_EQ(image[0x190 + 0x36b], 0x55);

  player_profile back;
  player_profile_from_image(image, &back);
  // The comparison covers the whole struct, so fields left at zero must come back too.
  EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST(CardFile, ProfileBlockImageAndNamesWithoutTerminator) {
  auto block = std::make_unique<memcard_profile_block>();
  block->settings.volume[VOLUME_MUSIC] = 1.0f;
  block->settings.contrast = 50;
  block->profiles[3].identity = 0x12345678;
  block->profiles[6].unlock_bios = 0x015804FB;
  // This is not the block's real sum: both conversions carry the word as a plain field, and
  // neither works it out nor checks it.
  block->integrity = 0xDEADBEEF;
  std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
  memcard_profile_block_to_image(*block, image.data());
  EXPECT_EQ(be32(&image[0]), 0x3F800000u);
  EXPECT_EQ(be32(&image[104]), 50u);
  // Profiles follow 112 bytes of settings at 1,472 bytes each, which puts this identity at 112 +
  // 4,416 + 1,464 = 5,992.
  EXPECT_EQ(be32(&image[112 + 3 * 1472 + 0x5b8]), 0x12345678u);
  EXPECT_EQ(be32(&image[112 + 6 * 1472 + 0x174]), 0x015804FBu);
  EXPECT_EQ(be32(&image[10420]), 0xDEADBEEFu);

  // A card's name may fill all 11 bytes: it is read back with a terminator in the last.
  std::memset(&image[112 + 2 * 1472 + 8], 'Z', 11);
  auto back = std::make_unique<memcard_profile_block>();
  memcard_profile_block_from_image(image.data(), back.get());
  EXPECT_STREQ(back->profiles[2].name, "ZZZZZZZZZZ");
  // The overlong name in slot 2 must not disturb its neighbour.
  EXPECT_EQ(back->profiles[3].identity, 0x12345678u);
  EXPECT_EQ(back->integrity, 0xDEADBEEFu);
  EXPECT_EQ(back->settings.contrast, 50);
  EXPECT_EQ(back->settings.volume[VOLUME_MUSIC], 1.0f);
}

}  // namespace
