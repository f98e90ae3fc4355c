// vault_test.cpp -- the prize-table reader: records read big-endian with their texts pointing into
// the blob, and the files it refuses or mends (too short, offsets past the blob, no terminator,
// kinds and sounds out of range, a table already loaded).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "saves/vault/vault.h"

namespace {

void put_be32(std::vector<u8>* out, u32 v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(u8(v >> s));
}

// A file of records {kind, sound, blurb offset, description offset} (other fields numbered) and
// the blob bytes.
std::vector<u8> image(const std::vector<std::array<u32, 4>>& records, const std::string& blob) {
  std::vector<u8> out;
  u32 n = 0;
  for (const auto& r : records) {
    put_be32(&out, 4);           // label depth
    put_be32(&out, 100 + n);     // price
    put_be32(&out, n % 7);       // currency
    put_be32(&out, 20 + n);      // art entry
    put_be32(&out, r[0]);        // prize kind
    put_be32(&out, r[2]);        // blurb
    put_be32(&out, r[1]);        // award sound
    put_be32(&out, 101);         // unlock type
    put_be32(&out, 0xFFFFFFFB);  // unlock id -5
    put_be32(&out, r[3]);        // description
    ++n;
  }
  out.insert(out.end(), blob.begin(), blob.end());
  return out;
}

class PrizeTable : public testing::Test {
 protected:
  void SetUp() override { game_heaps_init(); }
  void TearDown() override { unload_binary_data(&table_, &blob_, &loaded_); }
  coffin_item* table_ = nullptr;
  char* blob_ = nullptr;
  s32 loaded_ = 0;
};

TEST_F(PrizeTable, RecordsAndTheirTexts) {
  const std::string blob("Sword\0A long blade\0Gem\0", 24);
  const auto file = image({{12, 2, 0, 6}, {63, 0, 19, 23}}, blob);
  ASSERT_EQ(parse_binary_data(file.data(), u32(file.size()), &table_, &blob_, 2), 1);
  EXPECT_EQ(table_[0].label_depth, 4);
  EXPECT_EQ(table_[1].price, 101);
  EXPECT_EQ(table_[1].currency, 1);
  EXPECT_EQ(table_[0].art_entry, 20);
  EXPECT_EQ(table_[0].prize_kind, 12);
  EXPECT_EQ(table_[1].prize_kind, 63);
  EXPECT_EQ(table_[0].award_sound, 2);
  EXPECT_EQ(table_[0].unlock_type, 101);
  EXPECT_EQ(table_[0].unlock_id, -5);
  EXPECT_STREQ(table_[0].blurb.get(), "Sword");
  EXPECT_STREQ(table_[0].description.get(), "A long blade");
  EXPECT_STREQ(table_[1].blurb.get(), "Gem");
  EXPECT_STREQ(table_[1].description.get(), "");  // the last byte of the blob
}

TEST_F(PrizeTable, UntrustedFieldsAreMended) {
  const std::string blob = "no terminator";  // the file's last text runs to its end
  const auto file = image({{64, 3, 3, 0xFFFFFFF0}, {0xFFFFFFFF, 0xFFFFFFFF, 400, 13}}, blob);
  ASSERT_EQ(parse_binary_data(file.data(), u32(file.size()), &table_, &blob_, 2), 1);
  EXPECT_EQ(table_[0].prize_kind, -1);
  EXPECT_EQ(table_[0].award_sound, -1);
  EXPECT_EQ(table_[1].prize_kind, -1);
  EXPECT_EQ(table_[1].award_sound, -1);
  EXPECT_STREQ(table_[0].blurb.get(), "terminator");
  EXPECT_STREQ(table_[0].description.get(), "");  // past the blob: its end
  EXPECT_STREQ(table_[1].blurb.get(), "");
  EXPECT_STREQ(table_[1].description.get(), "");
}

TEST_F(PrizeTable, AFileShorterThanItsRecordsIsRefused) {
  auto file = image({{1, 1, 0, 0}, {1, 1, 0, 0}}, "");
  file.pop_back();
  EXPECT_EQ(parse_binary_data(file.data(), u32(file.size()), &table_, &blob_, 2), 0);
  EXPECT_EQ(table_, nullptr);
  EXPECT_EQ(blob_, nullptr);
  EXPECT_EQ(parse_binary_data(file.data(), u32(file.size()), &table_, &blob_, 0), 0);
  EXPECT_EQ(parse_binary_data(nullptr, 80, &table_, &blob_, 2), 0);
  // Exactly the records and no blob: every text is empty.
  file = image({{1, 1, 0, 9}}, "");
  ASSERT_EQ(parse_binary_data(file.data(), u32(file.size()), &table_, &blob_, 1), 1);
  EXPECT_STREQ(table_[0].description.get(), "");
}

TEST_F(PrizeTable, ALoadedTableIsNotReadAgain) {
  loaded_ = 1;
  EXPECT_EQ(load_binary_data(nullptr, &table_, &blob_, &loaded_, CHEST_ITEMS), 1);
  loaded_ = 0;
  EXPECT_EQ(load_binary_data(nullptr, &table_, &blob_, &loaded_, CHEST_ITEMS), 0);
  EXPECT_EQ(loaded_, 0);
}

}  // namespace
