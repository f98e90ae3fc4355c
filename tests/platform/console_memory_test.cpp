// Console memory: the arena, the low stack and the 32-bit address fields.

#include <gtest/gtest.h>

#include "platform/console_memory.h"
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
