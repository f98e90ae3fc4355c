// hashtable_test.cpp -- the case-insensitive string hash table and its fixed pools.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/file/hashtable.h"

namespace {

// Checks storing, lookup, replacement, walking order and capacity of the hash table, then its hash
// function and the pak system's start state. The memory system is set up before each fixture test
// because tables take their pools from the permanent heap. A test picks its own capacity, which
// fixes the number of entries and the key bytes at 64 an entry, and the fixture destroys the
// shared table afterwards.
class HashTable : public ::testing::Test {
 protected:
  void SetUp() override { hvMemUserConfigInitMemSystem(); }
  void TearDown() override { hashtable_destroy(&table); }
  hashtable table{};  // invalid until a test initialises it
};

// Only the addresses of these matter: the table hands back the stored pointer, and no test reads
// the integers.
int values[8];

TEST_F(HashTable, FindsKeysWhateverTheirCase) {
  ASSERT_EQ(hashtable_dynamic_init(&table, 23, permanent_heap), 1);
  EXPECT_EQ(hashtable_store(&table, "g_game_info", &values[0]), 1);
  EXPECT_EQ(hashtable_store(&table, "monk_ground_colls", &values[1]), 1);
  EXPECT_EQ(hashtable_get(&table, "G_GAME_INFO"), &values[0]);
  EXPECT_EQ(hashtable_get(&table, "Monk_Ground_Colls"), &values[1]);
  // One letter short of a stored key, so a match on the prefix alone would be caught here.
  EXPECT_EQ(hashtable_get(&table, "g_game_inf"), nullptr);
  EXPECT_EQ(hashtable_get(&table, nullptr), nullptr);
  EXPECT_EQ(hashtable_store(&table, nullptr, &values[2]), 0);
}

TEST_F(HashTable, StoringAnExistingKeyReplacesItsValueInPlace) {
  ASSERT_EQ(hashtable_dynamic_init(&table, 4, permanent_heap), 1);
  ASSERT_EQ(hashtable_store(&table, "table", &values[0]), 1);
  ASSERT_EQ(hashtable_store_with_instance(&table, "TABLE", &values[1], &values[2]), 1);
  EXPECT_EQ(table.entries_used, 1u);
  // Five letters and a terminator. A second copy of the key for "TABLE" would have made it 12.
  EXPECT_EQ(table.key_pool_used, 6u);
  EXPECT_EQ(hashtable_get(&table, "table"), &values[1]);
  EXPECT_EQ(table.entries.get()[0].instance.get(), &values[2]);
}

TEST_F(HashTable, RefusesKeysBeyondItsPools) {
  ASSERT_EQ(hashtable_dynamic_init(&table, 2, permanent_heap), 1);
  ASSERT_EQ(hashtable_store(&table, "a", &values[0]), 1);
  ASSERT_EQ(hashtable_store(&table, "b", &values[1]), 1);
  EXPECT_EQ(hashtable_store(&table, "c", &values[2]), 0);  // two entries only
  EXPECT_EQ(hashtable_get(&table, "c"), nullptr);
  EXPECT_EQ(hashtable_store(&table, "A", &values[3]), 1);  // an existing key still updates
  EXPECT_EQ(hashtable_get(&table, "a"), &values[3]);

  // 2 x 64 key bytes: one 100-character key fits, a second does not.
  hashtable keys;
  ASSERT_EQ(hashtable_dynamic_init(&keys, 2, permanent_heap), 1);
  std::string long_key(100, 'k');
  EXPECT_EQ(hashtable_store(&keys, long_key.c_str(), &values[0]), 1);
  std::string other(100, 'q');
  // One entry is still free, so the key bytes are what refuses this: the first key took 101 of 128
  // and left 27.
  EXPECT_EQ(hashtable_store(&keys, other.c_str(), &values[1]), 0);
  EXPECT_EQ(hashtable_get(&keys, other.c_str()), nullptr);
  // This table is local to the test, so the fixture's teardown does not reach it.
  hashtable_destroy(&keys);
  EXPECT_EQ(keys.valid, 0u);
}

std::vector<void*> visited;
void visit(void* value) { visited.push_back(value); }

TEST_F(HashTable, ForeachWalksBucketsInOrderNewestFirst) {
  ASSERT_EQ(hashtable_dynamic_init(&table, 3, permanent_heap), 1);
  const char* keys[] = {"alpha", "beta", "gamma"};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(hashtable_store(&table, keys[i], &values[i]), 1);
  // The letters put "beta" in bucket 1 and both "alpha" and "gamma" in bucket 2, so the walk gives
  // values 1, 2, 0: "gamma" was stored after "alpha" and comes first.
  std::vector<void*> expected;
  for (u32 b = 0; b < 3; ++b)
    for (int i = 2; i >= 0; --i)
      if (hashtable_hash(keys[i]) % 3 == b) expected.push_back(&values[i]);
  visited.clear();
  hashtable_foreach(&table, visit);
  EXPECT_EQ(visited, expected);
}

// With eight w's the last step reaches 0xeeeee9e7. Its top nibble shifts down as 0xffffffe0, and
// XOR with that and with 0xe0000000 gives 0xf1111607; a logical shift would end at 0x0eeee907.
TEST(HashFunction, MixesHighBitsAndIgnoresCase) {
  EXPECT_EQ(hashtable_hash(""), 0u);
  EXPECT_EQ(hashtable_hash("a"), 0x61u);
  EXPECT_EQ(hashtable_hash("ab"), 0x61u * 16 + 0x62u);
  EXPECT_EQ(hashtable_hash("AB"), hashtable_hash("ab"));
  // Past seven characters the top nibble is folded back in with an arithmetic shift.
  EXPECT_EQ(hashtable_hash("wwwwwwww"), 0xf1111607u);
  // A byte above 0x7f counts as negative: 0xffffffe9, whose top nibble folds back in.
  EXPECT_EQ(hashtable_hash("\xe9"), 0xf0000019u);
}

TEST(PakFiles, InitMarksTheMemberTableInvalid) {
  // Set to 1 first, so that the 0 below must come from the initialisation.
  member_hashtable.valid = 1;
  EXPECT_EQ(init_pakfile_system(), 1);
  EXPECT_EQ(member_hashtable.valid, 0u);
}

}  // namespace
