// test_main.cpp -- runs every test on a thread whose stack lies below 4 GB, as the game's main
// thread does, with console memory reserved.

#include <gtest/gtest.h>

#include "platform/console_memory.h"

// Leaks the leak checker ignores in this program however it is started: SDL keeps a per-thread
// error buffer that it frees only for threads it created itself, and the runner's thread is not
// one of them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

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
