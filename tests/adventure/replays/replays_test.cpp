// replays_test.cpp -- the adventure played from recorded input, as a user runs it: each replay of
// sample/replays runs twice with its seed and must end alike, on its reference pictures.

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // The main menu's adventure entry with the profile "AB" that adventure_profile (run from the
    // main menu, --mode menu) made on card A through the creation screens: region 0 moves on to
    // the sample region. Its pictures: the HUD (read 598), the map (690), the inventory (850);
    // "Save and quit" saves into the profile and the run ends on the main menu.
    {"adventure", 3, -1, "adventure", true, {598, 690, 850}, "adventure_profile", {}, "menu"},
};

class AdventureReplays : public testing::TestWithParam<ReplayCase> {};

TEST_P(AdventureReplays, TwoRunsEndAlikeOnTheReferencePictures) { expect_replay(GetParam()); }

// --hour 12 starts the adventure's clock at noon: both runs reach the sample region and end a few
// game minutes past noon on the first day, where the default start is 5 in the morning.
TEST(AdventureHour, TheClockStartsAtTheHourGiven) {
  ReplayCase c{"adventure_noon", 5, -1, "adventure"};
  c.args = "--hour 12";
  const std::vector<ReplayRun> runs = run_replay(c, 2);
  for (const ReplayRun& run : runs) {
    EXPECT_EQ(run.program.status, 0) << run.program.err;
    const std::string line = report_line(run.program, "duelforge: adventure:");
    EXPECT_NE(line.find("region 1; day 0, weekday 0, 12:"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(SampleDisc, AdventureReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
