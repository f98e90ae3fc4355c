// replays_test.cpp -- the front end's screens played from recorded input, as a user runs them:
// each replay of sample/replays runs twice with its seed and must end alike, on its reference
// picture. A replay is added with its text and one row here.

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // The game options: the music volume raised, "Save and exit" lit.
    {"options", 3, -1, "options", true},
    // The game options saved with the music volume raised, and the program started again on the
    // same save directory: the options show the volume that was saved (85, where the default is
    // 75: the number is compared on its own, the whole frame would not tell them apart).
    {"options_saved", 3, -1, "options", true, {}, "options_save", {504, 116, 32, 22}},
    // The controller set-up: two of player 1's actions take other buttons, which swap.
    {"controls", 3, -1, "controls", true},
    // The soundtrack player: the second track chosen and played.
    {"music", 3, -1, "music", true},
    // The pause menu over the sample fight, its second item lit.
    {"pause_menu", 5, 2},
    // The move list of player 1's fighter, opened from the pause menu.
    {"movelist", 5, 2},
    // Paused, the move list opened and left, and the fight resumed.
    {"pause", 5, 2},
};

class FrontEndReplays : public testing::TestWithParam<ReplayCase> {};

TEST_P(FrontEndReplays, TwoRunsEndAlikeOnTheReferencePicture) { expect_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SampleDisc, FrontEndReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
