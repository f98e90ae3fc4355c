// test_main.cpp -- runs every test on a thread whose stack lies below 4 GB, as the game's main
// thread does, with console memory reserved.

#include <gtest/gtest.h>

#include "platform/console_memory.h"

namespace {
int run_all(void*) { return RUN_ALL_TESTS(); }
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Death tests re-run the program, so their child takes this same path to a low stack.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  console_memory_init();
  return console_run_on_low_stack(run_all, nullptr);
}
