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

INSTANTIATE_TEST_SUITE_P(SampleDisc, AdventureReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
