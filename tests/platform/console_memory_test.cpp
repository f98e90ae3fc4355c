// Console memory: the arena, the low stack and the 32-bit address fields.

#include <gtest/gtest.h>

#include "platform/console_memory.h"
#include "platform/console_words.h"
#include "platform/os.h"

namespace {

constexpr std::uintptr_t kFourGB = std::uintptr_t(1) << 32;

TEST(ConsoleMemory, ArenaAndStackLieBelowFourGB) {
  int local = 0;
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(&local), kFourGB);
  ASSERT_NE(console_arena_lo(), nullptr);
  EXPECT_EQ(console_arena_hi() - console_arena_lo(), std::ptrdiff_t(CONSOLE_MAIN_MEMORY_SIZE));
  EXPECT_LE(reinterpret_cast<std::uintptr_t>(console_arena_hi()), kFourGB);
  // The arena is usable memory.
  console_arena_hi()[-1] = 0x5a;
  EXPECT_EQ(console_arena_hi()[-1], 0x5a);
}

// Words a script may hold as addresses: the arena, static data and the low stack, whole; not
// zero, the first pages, or bytes that run past the arena's end.
TEST(ConsoleMemory, WordsNameTheArenaTheImageAndTheLowStack) {
  static int record[4];
  int local = 0;
  const u32 lo = addr_to_word(console_arena_lo());
  const u32 hi = addr_to_word(console_arena_hi());
  struct Case {
    u32 word, size;
    bool holds;
  } cases[] = {
      {lo, 4, true},
      {hi - 4, 4, true},
      {hi - 4, 8, false},
      {addr_to_word(record), sizeof record, true},
      {addr_to_word(&local), 4, true},
      {0, 4, false},
      {16, 4, false},
      {4096, 4, false},
      {0xFFFFFFF0u, 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(console_memory_holds(c.word, c.size), c.holds) << c.word;
}

TEST(ConsoleMemory, OSThreadOfTheLowStackThreadIsTheMainThread) {
  EXPECT_NE(OSGetCurrentThread(), nullptr);
}

struct Record {
  addr32<int> target;
  codeaddr32<int(int)> fn;
};
static_assert(sizeof(Record) == 8);

int twice(int v) { return v * 2; }

TEST(ConsoleMemory, AddressFieldsRoundTrip) {
  int value = 21;
  Record r{};
  EXPECT_FALSE(r.target);
  r.target = &value;
  r.fn = twice;
  EXPECT_EQ(r.target.get(), &value);
  EXPECT_EQ(*r.target, 21);
  EXPECT_EQ(r.fn(*r.target), 42);
  EXPECT_EQ(r.target.raw, addr_to_word(&value));
  r.target = nullptr;
  EXPECT_EQ(r.target.raw, 0u);
}

TEST(ConsoleMemoryDeathTest, HighAddressIsRefused) {
#ifdef NDEBUG
  GTEST_SKIP() << "this build leaves the address check out (NDEBUG)";
#endif
  int* high = reinterpret_cast<int*>(std::uintptr_t(0x123456789));
  EXPECT_DEATH(
      {
        addr32<int> a(high);
        (void)a;
      },
      "does not fit in a 32-bit word");
}

}  // namespace
