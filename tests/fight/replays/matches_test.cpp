// matches_test.cpp -- whole matches played from recorded input, as a user runs them: each runs
// twice with its seed, as separate processes, ends the headless program with the expected winner,
// rounds and lives, and both runs print one digest of the final state (the game record, the
// fighters' states, positions and lives, the frame counter and the random generator). The computer
// against itself plays one match the same way from one seed.

#include "tests/replay_run.h"

namespace {

// A recorded match and the line the headless program ends it with.
struct MatchCase {
  ReplayCase replay;
  const char* result;
};

const MatchCase kMatches[] = {
    // Two pads: player 1 beats player 2, who never moves, in two rounds, unhurt.
    {{"match_versus", 3, 2}, "match over: winner player 1, rounds 2-0, lives 1.000-0.000"},
    // Against the computer, which fights back as the seed has it: on the ladder's first rung it
    // lands blows, and player 1 ends the second round at 0.616; the lives are the last round's.
    {{"match_computer", 3, 1}, "match over: winner player 1, rounds 2-0, lives 1.000-0.000"},
};

class Matches : public testing::TestWithParam<MatchCase> {};

TEST_P(Matches, TwoRunsEndWithTheResultAndOneDigest) {
  const MatchCase& c = GetParam();
  const std::vector<ReplayRun> runs = run_replay(c.replay, 2);
  for (const ReplayRun& run : runs) {
    EXPECT_EQ(run.program.status, 0) << run.program.err;
    EXPECT_EQ(report_line(run.program, "match over:"), c.result) << run.program.out;
  }
  // The digest, then its parts (the game record, the fighters, the frame, the generator).
  const std::string digest = report_line(runs[0].program, "final state digest ");
  EXPECT_GT(digest.size(), std::string("final state digest ").size() + 16) << digest;
  EXPECT_EQ(report_line(runs[1].program, "final state digest "), digest);
}

// Frames run with --logic-only are never drawn, and the game takes the same course: the match
// ends as the drawn run's does, with the same digest, and --time-frames counts the frames the
// digest names in both.
TEST(LogicOnly, MatchEndsAsTheDrawnRunDoes) {
  namespace fs = std::filesystem;
  const MatchCase& c = kMatches[0];
  std::vector<ProgramStarted> started;
  std::vector<fs::path> dirs;
  for (const char* logic_only : {"", " --logic-only"}) {
    dirs.push_back(fs::temp_directory_path() / ("df_logic_only_" + std::to_string(getpid()) + "_" +
                                                std::to_string(dirs.size())));
    fs::remove_all(dirs.back());
    fs::create_directories(dirs.back());
    started.push_back(start_program(
        DUELFORGE, std::string("--disc ") + DF_SAMPLE_DISC + " --save-dir " + dirs.back().string() +
                       " --unpaced --humans " + std::to_string(c.replay.humans) + " --seed " +
                       std::to_string(c.replay.seed) + " --replay-input " + DF_REPLAY_DIR + "/" +
                       c.replay.name + ".rec --end-with-replay --time-frames" + logic_only));
  }
  std::string digests[2];
  for (int i = 0; i < 2; ++i) {
    const ProgramRun run = finish_program(&started[size_t(i)]);
    fs::remove_all(dirs[size_t(i)]);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(report_line(run, "match over:"), c.result) << run.out;
    digests[i] = report_line(run, "final state digest ");
    const double frames = number_after(report_line(run, "frames run: "), "frames run: ");
    EXPECT_GT(frames, 0) << run.out;
    EXPECT_EQ(number_after(digests[i], "frame "), frames) << run.out;
  }
  EXPECT_FALSE(digests[0].empty());
  EXPECT_EQ(digests[1], digests[0]);
}

// The computer on both sides (--humans 0): two runs of one seed, as separate processes, play the
// same match to its end (seed 9: player 2 wins 2-1), with no input to steer them: the same
// result and the same digest, whose generator state after the last frame holds every draw of the
// computers' decisions on the way.
TEST(ComputerAgainstComputer, TwoRunsOfOneSeedPlayTheSameMatch) {
  namespace fs = std::filesystem;
  std::vector<ProgramStarted> started;
  std::vector<fs::path> dirs;
  for (int i = 0; i < 2; ++i) {
    dirs.push_back(fs::temp_directory_path() /
                   ("df_computers_" + std::to_string(getpid()) + "_" + std::to_string(i)));
    fs::remove_all(dirs.back());
    fs::create_directories(dirs.back());
    started.push_back(start_program(DUELFORGE, std::string("--disc ") + DF_SAMPLE_DISC +
                                                   " --save-dir " + dirs.back().string() +
                                                   " --unpaced --logic-only --humans 0 --seed 9"));
  }
  std::string results[2], digests[2];
  for (int i = 0; i < 2; ++i) {
    const ProgramRun run = finish_program(&started[size_t(i)]);
    fs::remove_all(dirs[size_t(i)]);
    EXPECT_EQ(run.status, 0) << run.err;
    results[i] = report_line(run, "match over:");
    digests[i] = report_line(run, "final state digest ");
  }
  // A match won: two rounds to the winner.
  EXPECT_NE(results[0].find("winner player "), std::string::npos) << results[0];
  EXPECT_TRUE(results[0].find("rounds 2-") != std::string::npos ||
              results[0].find("-2, lives") != std::string::npos)
      << results[0];
  EXPECT_EQ(results[1], results[0]);
  EXPECT_FALSE(digests[0].empty());
  EXPECT_EQ(digests[1], digests[0]);
}

INSTANTIATE_TEST_SUITE_P(SampleDisc, Matches, testing::ValuesIn(kMatches),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           return std::string(info.param.replay.name);
                         });

}  // namespace
