// main_road_test.cpp -- the game from power-on as a user plays it, headless, on recorded input that
// the build writes from sample/replays: the attract mode's legal screen, the card boot screen, the
// title and the main menu, a profile made on the blank card and its sigil entered on the arcade's
// select screen; then the program started again on the save directory that run left, whose boot
// screen lists the profile. Each replay runs twice with its seed and must end alike, on its
// reference pictures.

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // The legal screen (read 300), the boot screen on the blank card (650), the main menu after
    // the title (1200), the sigil entry open on the select screen (5289), then closed with the
    // profile loaded.
    {"main_road", 3, -1, nullptr, true, {300, 650, 1200, 5289}},
    // Power-on again on what main_road wrote: the boot screen lists the profile "AB" on card A.
    {"main_road_again", 3, -1, nullptr, true, {}, "main_road"},
};

class MainRoad : public testing::TestWithParam<ReplayCase> {};

TEST_P(MainRoad, TwoRunsEndAlikeOnTheReferencePictures) { expect_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SampleDisc, MainRoad, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
