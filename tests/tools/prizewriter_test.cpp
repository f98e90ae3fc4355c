// prizewriter_test.cpp -- prize tables written from their text form and read back by the game's
// reader: the records' numbers and texts, a language without its own texts, the empty records
// that pad the table, and faulty text or too many prizes refused.

#include "tools/prizewriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "saves/vault/vault.h"

namespace {

const char kText[] =
    "# two prizes\n"
    "prize 4 250 6 12 3 2 100 -5\n"
    "text eng \"Coins\" \"A purse of \\\"old\\\" coins.\"\n"
    "text ger \"Muenzen\" \"Ein Beutel.\"\n"
    "prize 0 0 0 1 70 9 0 0\n";

class PrizeWriter : public testing::Test {
 protected:
  void SetUp() override { game_heaps_init(); }
  void TearDown() override { unload_binary_data(&table_, &blob_, &loaded_); }

  // The table of `language` written with `count` records and read by the game.
  void Read(const std::string& language, u32 count) {
    std::vector<prize_record> records;
    std::string errors;
    ASSERT_TRUE(prize_parse(kText, "p.txt", &records, &errors)) << errors;
    std::vector<u8> image;
    std::string error;
    ASSERT_TRUE(prize_write(records, language, count, &image, &error)) << error;
    unload_binary_data(&table_, &blob_, &loaded_);
    ASSERT_EQ(parse_binary_data(image.data(), u32(image.size()), &table_, &blob_, s32(count)), 1);
  }

  coffin_item* table_ = nullptr;
  char* blob_ = nullptr;
  s32 loaded_ = 0;
};

TEST_F(PrizeWriter, TheGamesReaderReadsTheRecordsAndTexts) {
  Read("ger", 73);
  const coffin_item& a = table_[0];
  EXPECT_EQ(a.label_depth, 4);
  EXPECT_EQ(a.price, 250);
  EXPECT_EQ(a.currency, 6);
  EXPECT_EQ(a.art_entry, 12);
  EXPECT_EQ(a.prize_kind, 3);
  EXPECT_EQ(a.award_sound, 2);
  EXPECT_EQ(a.unlock_type, 100);
  EXPECT_EQ(a.unlock_id, -5);
  EXPECT_STREQ(a.blurb.get(), "Muenzen");
  EXPECT_STREQ(a.description.get(), "Ein Beutel.");
  // A prize without texts has empty ones; its kind and sound out of range read -1.
  EXPECT_STREQ(table_[1].blurb.get(), "");
  EXPECT_EQ(table_[1].prize_kind, -1);
  EXPECT_EQ(table_[1].award_sound, -1);
  // The padding records are skipped by their kind and sound.
  for (s32 i = 2; i < 73; ++i) {
    EXPECT_EQ(table_[i].prize_kind, -1) << i;
    EXPECT_EQ(table_[i].award_sound, -1) << i;
    EXPECT_STREQ(table_[i].blurb.get(), "") << i;
  }
}

TEST_F(PrizeWriter, ALanguageWithoutItsOwnTextsTakesTheEnglish) {
  Read("fre", 2);
  EXPECT_STREQ(table_[0].blurb.get(), "Coins");
  EXPECT_STREQ(table_[0].description.get(), "A purse of \"old\" coins.");
}

TEST(PrizeWriterFaults, BadLinesAreRefusedByLineAndTooManyPrizesDoNotFit) {
  std::vector<prize_record> records;
  std::string errors;
  EXPECT_FALSE(
      prize_parse("text eng \"a\" \"b\"\n"
                  "prize 1 2 3\n"
                  "prize 1 2 3 4 5 6 7 x\n"
                  "prize 1 2 3 4 5 6 7 8\n"
                  "text xx \"a\" \"b\"\n"
                  "text eng \"a\n"
                  "chest 1\n",
                  "p.txt", &records, &errors));
  for (const char* line : {"p.txt:1:", "p.txt:2:", "p.txt:3:", "p.txt:5:", "p.txt:6:", "p.txt:7:"})
    EXPECT_NE(errors.find(line), std::string::npos) << line << " in " << errors;
  EXPECT_EQ(errors.find("p.txt:4:"), std::string::npos) << errors;

  ASSERT_TRUE(prize_parse(kText, "p.txt", &records, &errors)) << errors;
  std::vector<u8> image;
  std::string error;
  EXPECT_FALSE(prize_write(records, "eng", 1, &image, &error));
  EXPECT_NE(error.find("do not fit"), std::string::npos) << error;
  ASSERT_TRUE(prize_write(records, "eng", 2, &image, &error));
  EXPECT_GT(image.size(), 2 * PRIZE_RECORD_BYTES);
}

}  // namespace
