// runs_test.cpp -- the puzzle mode run by the program as a user runs it, headless: the computer
// players' demonstration drawn and not drawn (--logic-only) takes one course from one seed, the
// boards clearing on the way.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

// The display's counters run in frames that are not drawn: the clearings end, the pieces above
// them fall and the boards play on exactly as in the drawn run.
TEST(PuzzleRuns, TheDemonstrationClearsAndEndsAlikeDrawnOrNot) {
  std::vector<ProgramStarted> started;
  std::vector<fs::path> dirs;
  for (const char* logic_only : {"", " --logic-only"}) {
    dirs.push_back(fs::temp_directory_path() /
                   ("df_pz_runs_" + std::to_string(getpid()) + "_" + std::to_string(dirs.size())));
    fs::remove_all(dirs.back());
    fs::create_directories(dirs.back());
    started.push_back(start_program(
        DUELFORGE, std::string("--disc ") + DF_SAMPLE_DISC + " --save-dir " + dirs.back().string() +
                       " --unpaced --mode puzzle-demo --seed 5 --replay-input " + DF_REPLAY_DIR +
                       "/pz_demo_idle.rec --end-with-replay" + logic_only));
  }
  std::string lines[2];
  for (int i = 0; i < 2; ++i) {
    const ProgramRun run = finish_program(&started[size_t(i)]);
    fs::remove_all(dirs[size_t(i)]);
    EXPECT_EQ(run.status, 0) << run.err;
    lines[i] = report_line(run, "duelforge: puzzle: round wins");
    EXPECT_FALSE(lines[i].empty()) << run.err;
  }
  EXPECT_EQ(lines[1], lines[0]);
  // Both boards scored: their clearings ran to their ends.
  int wins[2], scores[2];
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "duelforge: puzzle: round wins %d-%d; scores %d-%d",
                        &wins[0], &wins[1], &scores[0], &scores[1]),
            4)
      << lines[0];
  EXPECT_GT(scores[0], 0) << lines[0];
  EXPECT_GT(scores[1], 0) << lines[0];
}

}  // namespace
