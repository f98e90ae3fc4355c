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

// --hour 12 starts the adventure's clock at noon, where the default start is 5 in the morning:
// both runs reach the sample region and end alike a few game minutes past noon on the first day,
// on the reference picture: the hero from behind, the villager before his start shown beside him,
// faded in; the walker far out in the corner hidden.
TEST(AdventureHour, TheClockStartsAtTheHourGiven) {
  ReplayCase c{"adventure_noon", 5, -1, "adventure", true};
  c.args = "--hour 12";
  const std::vector<ReplayRun> runs = run_replay(c, 2);
  expect_replay_runs(c, runs);
  const ProgramRun& run = runs[0].program;
  const std::string clock = report_line(run, "duelforge: adventure:");
  EXPECT_NE(clock.find("region 1; day 0, weekday 0, 12:"), std::string::npos) << clock;
  const std::string greeter = report_line(run, "duelforge: adventure NPC npc_greeter:");
  EXPECT_NE(greeter.find("; shown, alpha 255"), std::string::npos) << greeter;
  const std::string walker = report_line(run, "duelforge: adventure NPC npc_walker:");
  EXPECT_NE(walker.find("; hidden, alpha 0"), std::string::npos) << walker;
}

INSTANTIATE_TEST_SUITE_P(SampleDisc, AdventureReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
