// replays_test.cpp -- the game played from recorded input, as a user runs it: each replay of
// sample/replays runs twice with its seed and must end alike, on its reference picture. A replay
// is added with its text and one row here.

#include "tests/replay_run.h"

namespace {

const ReplayCase kReplays[] = {
    // Both players step, walk and sidestep; player 1 dashes back, jumps toward and away.
    {"movement", 7, 2},
    // Player 1 walks up to player 2 and lands punches and kicks.
    {"hits", 5, 2},
    // Player 1 walks toward, sidesteps, crouches, jumps toward and dashes back: a picture in
    // each.
    {"moves", 11, 2, nullptr, false, {520, 566, 620, 662, 730}},
    // Player 1 presses each attack button, throws two special moves and the throw: pictures of
    // an attack (attack 1's punch) and of a special move (the spear's throw).
    {"specials", 13, 2, nullptr, false, {542, 706}},
    // Three blows, a throw onto the back, a blow on the block; it ends on a blow's reaction. A
    // picture of the blow taken on the block.
    {"reactions", 5, 2, nullptr, false, {856}},
    // A throw: it ends with player 2 flat on his back.
    {"knockdown", 5, 2},
    // A throw, then a second one that player 2 breaks: it ends on the breaker's picture, which
    // floats above the half of the frame compared and is compared as a detail.
    {"breaker", 5, 2, nullptr, false, {}, nullptr, {184, 146, 128, 28}},
    // Player 1 against the computer: he walks up and lands blows, the computer fights back as
    // the seed has it; it ends in the middle of the fight.
    {"computer", 9, 1},
    // Player 1 throws his spear into player 2: pictures of the chain paying out in flight and
    // of player 2 pulled in on it.
    {"spear", 5, 2, nullptr, false, {510, 560}},
    // Player 2 leaves a smoke cloud where he stands and player 1 walks into it: a picture of the
    // cloud billowing.
    {"cloud", 5, 2, nullptr, false, {530, 610}},
    // Three rising uppercuts bleed player 2's mouth at the default blood level: sprays and
    // glops as each lands, then the trickles down his chin and front, their drips and splats on
    // the floor and his footprints in them as he steps back and forth; it ends with them in view.
    // The whole frame is compared (the sprays fly high), and a detail at full size: the
    // trickle at his mouth down to the splats and prints by the feet.
    {"blood", 5, 2, nullptr, true, {558}, nullptr, {280, 180, 200, 290}},
    // A match won with finisher 1 once the loser stands dizzy: pictures of the finisher camera
    // circling the pair as the opening's punch lands and as the victim falls back, and of the
    // finisher's titles under the fading winner's text; it ends on the black after the match.
    {"finisher", 3, 2, nullptr, true, {2150, 2250, 2500}},
    // Player 2 backs up to the far pillar and player 1's kicks knock him into its shaft: a
    // picture of the pillar's top bursting into rubble where it lands, and it ends on the rubble
    // at rest.
    {"pillar", 5, 2, nullptr, false, {840}},
};

class Replays : public testing::TestWithParam<ReplayCase> {};

TEST_P(Replays, TwoRunsEndAlikeOnTheReferencePicture) { expect_replay(GetParam()); }

INSTANTIATE_TEST_SUITE_P(SampleDisc, Replays, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<ReplayCase>& info) {
                           return std::string(info.param.name);
                         });

// Player 2 sidesteps off the line through the far pillar, then player 1 follows him to the upper
// floor's edge and knocks him off it with the rising uppercut: a picture of him on his back on the
// lower floor's crack, the crate and the spectator behind; it ends with both up again on the lower
// floor, the arena on its lower level and player 2's life down by the uppercut's blow.
TEST(LedgeReplay, AnUppercutAtTheEdgeDropsTheFightToTheLowerFloor) {
  const ReplayCase c = {"ledge", 5, 2, nullptr, false, {985}};
  const std::vector<ReplayRun> runs = run_replay(c, 2);
  expect_replay_runs(c, runs);
  for (const ReplayRun& run : runs)
    EXPECT_EQ(report_line(run.program, "duelforge: fight: "),
              "duelforge: fight: arena level 1; lives 1.000-0.872")
        << run.program.out << run.program.err;
}

}  // namespace
