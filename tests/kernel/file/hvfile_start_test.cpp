// hvfile_start_test.cpp -- the game's file-system start-up stops the program with a message
// naming the failed step when the library cannot start (here: no file heap exists).

#include <gtest/gtest.h>

#include "kernel/file/hvfile.h"

namespace {

TEST(HvFileStartDeathTest, FailureEndsTheProgramNamingTheStep) {
  EXPECT_EXIT(hvfile_init_for_rv(0), ::testing::ExitedWithCode(1),
              "file system could not start: hvFileInit failed with error -10 \\(the file heap is "
              "out of memory\\)");
}

}  // namespace
