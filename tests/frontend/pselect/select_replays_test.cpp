// select_replays_test.cpp -- the player select as a user plays it, headless, from the main menu on
// recorded input that the build writes from sample/replays: each replay runs twice with its seed
// and must end alike, on its reference pictures (the select screen, then the fight it leads to).

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // Arcade: the select screen with both cursors; the ladder's tower with the computer's fighter
    // on the first rung; after the won fight, the tower at the second rung, the beaten opponent
    // aside on the first; the second rung's fight beginning, one win counted.
    {"arcade_ladder", 3, -1, "menu", false, {400, 900, 3500}},
    // Versus: player 2's cursor on player 1's cell, player 1 chosen; the fight of the two pads,
    // player 2 in the other palette.
    {"versus_select", 3, -1, "menu", false, {500}},
    // Practice: the pad on the opponent's cursor after player 1 chose; the practice fight.
    {"practice_select", 3, -1, "menu", false, {540}},
    // The sigil of the profile that adventure_profile made: the entry open on the select screen
    // (START, the symbols being entered), then closed with the profile loaded.
    {"arcade_sigil", 3, -1, "menu", true, {500}, "adventure_profile", {}, "menu"},
};

class SelectReplays : public testing::TestWithParam<ReplayCase> {};

TEST_P(SelectReplays, TwoRunsEndAlikeOnTheReferencePictures) { expect_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SampleDisc, SelectReplays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
