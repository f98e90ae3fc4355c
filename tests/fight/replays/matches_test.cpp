// matches_test.cpp -- whole matches played from recorded input, as a user runs them: each runs
// twice with its seed, as separate processes, ends the headless program with the expected winner,
// rounds and lives, and both runs print one digest of the final state (the game record, the
// fighters' states, positions and lives, the frame counter and the random generator).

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
    // Against the computer, which fights back as the seed has it.
    {{"match_computer", 3, 1}, "match over: winner player 1, rounds 2-0, lives 1.000-0.000"},
};

// The program's report line that begins with `what`, or "".
std::string report_line(const ProgramRun& run, const std::string& what) {
  for (const std::string* text : {&run.out, &run.err}) {
    const size_t at = text->find(what);
    if (at == std::string::npos) continue;
    const size_t end = text->find('\n', at);
    return text->substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return "";
}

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

INSTANTIATE_TEST_SUITE_P(SampleDisc, Matches, testing::ValuesIn(kMatches),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           return std::string(info.param.replay.name);
                         });

}  // namespace
