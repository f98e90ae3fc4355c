// Service tables: what a null entry does by its row (skip, a default value or function, a stop
// naming the caller), filled entries, the rows as the report and the documentation read them,
// the report of null entries and the guard that restores every table.

#include "kernel/proc/services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Builds a small service table with rows for each kind of null behaviour and checks how its
// entries act when null and when filled. SERVICE picks the entry by name: a null one is skipped,
// replaced by its default or stops the program, according to its row. The same rows also supply
// the texts for the documentation and for the report of null entries. The table is a global, so
// the fixture empties it before each test and a service_guard puts the earlier contents back.
s32 double_it(s32 x) { return 2 * x; }
// A named constant, so that the rows test can tell that the table keeps the text
// DEFAULT(TEST_DEFAULT) and not the 7 it stands for.
constexpr s32 TEST_DEFAULT = 7;

// clang-format off
#define TEST_SERVICES(X)                                                                           \
  X(skipped, void(s32* out), test_provider, SKIP, "writes 1 into out")                             \
  X(counted, s32(), test_provider, DEFAULT(TEST_DEFAULT), "a count")                               \
  X(doubled, s32(s32 x), other_provider, DEFAULT(double_it), "twice x")                            \
  X(object, void*(), test_provider, DEFAULT(nullptr), "an object, or none")                        \
  X(needed, s32(), test_provider, STOP, "must be there")                                           \
  X(speed, f32, test_provider, DEFAULT(1.5f), "a speed the provider keeps")                        \
  X(flag, volatile s32, test_provider, DEFAULT(0), "a flag another thread sets")                   \
  X(limit, s32, test_provider, STOP, "a limit that must be there")
// clang-format on
SERVICE_TABLE(test_services, TEST_SERVICES);
SERVICE_TABLE_DEFINE(test_services, TEST_SERVICES, tests_kernel_proc);

// Every test starts with the table empty and leaves the tables as it found them.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { test_services = {}; }
  // Members are built before SetUp runs, so the guard has saved the tables by the time
  // test_services is emptied.
  service_guard guard_;
};

// Covers the SKIP and DEFAULT rows; a stop ends the program and needs a death test. The skipped
// call leaves out at 0, and doubled falls back to a function, so 21 gives 42.
TEST_F(ServicesTest, NullEntriesDoWhatTheirRowsSay) {
  s32 out = 0;
  SERVICE(test_services, skipped)(&out);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(SERVICE(test_services, counted)(), 7);
  EXPECT_EQ(SERVICE(test_services, doubled)(21), 42);
  EXPECT_EQ(SERVICE(test_services, object)(), nullptr);
  EXPECT_EQ(SERVICE(test_services, speed), 1.5f);
  EXPECT_EQ(SERVICE(test_services, flag), 0);
}

TEST_F(ServicesTest, FilledEntriesAreCalledAndRead) {
  // The table holds addresses and the functions capture nothing, so the values they use must be
  // static.
  static s32 object_storage = 0;
  static const f32 speed = 1.2f;
  static volatile s32 flag = 1;
  static const s32 limit = 30;
  test_services.skipped = [](s32* out) { *out = 1; };
  test_services.counted = [] { return 3; };
  // Differs from the default on purpose: 21 gives 22 here, where double_it would give 42.
  test_services.doubled = [](s32 x) { return x + 1; };
  test_services.object = [] { return static_cast<void*>(&object_storage); };
  test_services.needed = [] { return 11; };
  test_services.speed = &speed;
  test_services.flag = &flag;
  test_services.limit = &limit;

  s32 out = 0;
  SERVICE(test_services, skipped)(&out);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(SERVICE(test_services, counted)(), 3);
  EXPECT_EQ(SERVICE(test_services, doubled)(21), 22);
  EXPECT_EQ(SERVICE(test_services, object)(), &object_storage);
  EXPECT_EQ(SERVICE(test_services, needed)(), 11);
  EXPECT_EQ(SERVICE(test_services, speed), 1.2f);
  EXPECT_EQ(SERVICE(test_services, limit), 30);
  // An object entry is read where the provider keeps it, each time.
  EXPECT_EQ(SERVICE(test_services, flag), 1);
  flag = 0;
  EXPECT_EQ(SERVICE(test_services, flag), 0);
}

TEST_F(ServicesTest, AStopNamesTheEntryAndTheCallersLine) {
  // Part of a regular expression: the dot is escaped, and the quote closes the path the message
  // prints before the line number.
  const std::string file = "services_test\\.cpp\" on line ";
  // clang-format off
  EXPECT_DEATH(SERVICE(test_services, needed)(), "test_services\\.needed is not built yet in \".*" + file + std::to_string(__LINE__));
  // The macro and __LINE__ must stay on one source line, or the expected number would no longer
  // match the one in the message. That is why formatting is switched off here.
  EXPECT_DEATH((void)SERVICE(test_services, limit), "test_services\\.limit is not built yet in \".*" + file + std::to_string(__LINE__));
  // SERVICE_FOR also takes the name of the function that needs the entry, and the message shows it
  // in brackets.
  EXPECT_DEATH(SERVICE_FOR(test_services, needed, "_x")(), "test_services\\.needed is not built yet \\(needed by _x\\) in \".*" + file + std::to_string(__LINE__));
  // clang-format on
}

TEST_F(ServicesTest, RowsKeepWhatTheDocumentationShows) {
  const std::span<const service_row> rows = decltype(test_services)::rows();
  ASSERT_EQ(rows.size(), 8u);
  struct Want {
    const char* entry;
    const char* type;
    const char* provider;
    const char* if_null;
  };
  // These are the source texts of the rows, character for character, so changing a row above means
  // changing its line here.
  const Want want[] = {
      {"skipped", "void(s32* out)", "test_provider", "SKIP"},
      {"counted", "s32()", "test_provider", "DEFAULT(TEST_DEFAULT)"},
      {"doubled", "s32(s32 x)", "other_provider", "DEFAULT(double_it)"},
      {"object", "void*()", "test_provider", "DEFAULT(nullptr)"},
      {"needed", "s32()", "test_provider", "STOP"},
      {"speed", "f32", "test_provider", "DEFAULT(1.5f)"},
      {"flag", "volatile s32", "test_provider", "DEFAULT(0)"},
      {"limit", "s32", "test_provider", "STOP"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(want[i].entry);
    EXPECT_STREQ(rows[i].entry, want[i].entry);
    EXPECT_STREQ(rows[i].type, want[i].type);
    EXPECT_STREQ(rows[i].provider, want[i].provider);
    EXPECT_STREQ(rows[i].if_null, want[i].if_null);
    EXPECT_EQ(rows[i].offset, i * sizeof(void*));  // one pointer each, in row order
  }
  EXPECT_STREQ(rows[0].text, "writes 1 into out");
}

// The report's entries of the test table, as "entry provider" strings.
std::vector<std::string> test_table_gaps() {
  std::vector<std::string> gaps;
  // Other tables in the program may have null entries too, so those of the test table are picked
  // out by name.
  for (const service_gap& g : services_report())
    if (std::string(g.table) == "test_services")
      gaps.push_back(std::string(g.entry) + " " + g.provider);
  return gaps;
}

TEST_F(ServicesTest, TheReportListsNullEntriesWithTheirProviders) {
  const auto tables = service_tables();
  // Exactly one match shows that the table registered itself once, under the module name given in
  // its definition.
  ASSERT_EQ(std::count_if(tables.begin(), tables.end(),
                          [](const auto* t) {
                            return std::string(t->name) == "test_services" &&
                                   std::string(t->module) == "tests_kernel_proc";
                          }),
            1);
  EXPECT_EQ(test_table_gaps(),
            (std::vector<std::string>{"skipped test_provider", "counted test_provider",
                                      "doubled other_provider", "object test_provider",
                                      "needed test_provider", "speed test_provider",
                                      "flag test_provider", "limit test_provider"}));
  static const s32 limit = 1;
  // This is the same function the row has as its default, yet the entry now counts as filled and
  // leaves the report: what matters is the pointer, not what a call would do.
  test_services.doubled = double_it;
  test_services.limit = &limit;
  EXPECT_EQ(test_table_gaps(),
            (std::vector<std::string>{"skipped test_provider", "counted test_provider",
                                      "object test_provider", "needed test_provider",
                                      "speed test_provider", "flag test_provider"}));
}

// Works without the fixture, whose own guard would otherwise be at work around the one tested
// here. It therefore empties the table itself at both ends.
TEST(ServiceGuard, PutsBackEveryTableAsItWas) {
  test_services = {};
  test_services.counted = [] { return 1; };
  {
    service_guard guard;
    test_services.counted = [] { return 2; };
    // This entry was null when the guard was made, so it must go back to null and not keep the
    // function.
    test_services.doubled = double_it;
    EXPECT_EQ(SERVICE(test_services, counted)(), 2);
  }
  EXPECT_EQ(SERVICE(test_services, counted)(), 1);
  EXPECT_EQ(test_services.doubled, nullptr);
  test_services = {};
}

}  // namespace
