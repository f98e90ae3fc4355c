// art_test.cpp -- each hazard kind's content on the sample disc, loaded as a user's run loads it:
// the program runs the puzzle mode's demonstration with `--hazard K` on recorded input that
// leaves the pads alone, through the kind's load and the first round's start, and must end
// normally without a word about the kind's art, effects or sound bank missing, nor about the small
// fighters' props (the eyes and chunks of the fighting art, the heart, the present and the screen
// sprite of the puzzle players' art, their effect bank). The kind's effect bank belongs to player
// 1's small fighter, so a fighter that was not made shows as "the hazard goes without its effects".

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace {

struct kind_case {
  int kind;
  const char* name;
  const char* sound_bank;  // the kind's bank of sndsgc/
};

class PzHazardOnDisc : public testing::TestWithParam<kind_case> {};

TEST_P(PzHazardOnDisc, LoadsWithoutAWordMissing) {
  namespace fs = std::filesystem;
  const kind_case& k = GetParam();
  const fs::path dir = fs::temp_directory_path() /
                       ("df_hazard_" + std::string(k.name) + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "saves");
  const std::string args = std::string("--disc ") + DF_SAMPLE_DISC + " --save-dir " +
                           (dir / "saves").string() +
                           " --unpaced --logic-only --mode puzzle-demo --hazard " +
                           std::to_string(k.kind) + " --seed 7 --replay-input " + DF_REPLAY_DIR +
                           "/pz_hazard_load.rec --end-with-replay --verbose";
  const ProgramRun run = run_program(DUELFORGE, args);
  fs::remove_all(dir);
  EXPECT_EQ(run.status, 0) << run.err;
  // The kind's sound bank was opened, and nothing of the kind came up short.
  const std::string bank = std::string("/cdrom/sndsgc/") + k.sound_bank + ".mbg";
  EXPECT_NE(run.err.find(bank), std::string::npos) << bank;
  for (const std::string& complaint :
       {std::string("goes without its art"), std::string("models are missing"),
        std::string("is left out"), std::string("no slot 0x70036"), bank + ": not on the disc",
        std::string("the hazard goes without its effects"), std::string("the set-up stops"),
        std::string("go without their props"), std::string("screen sprite")})
    EXPECT_EQ(run.err.find(complaint), std::string::npos) << complaint << "\n" << run.err;
}

const kind_case kKinds[] = {
    {0, "grinder", "pz_finisher1"},
    {6, "flame_pit", "pz_finisher3"},
    {2, "crusher", "pz_finisher0"},
    {4, "lightning", "pz_finisher4"},
};

INSTANTIATE_TEST_SUITE_P(SampleDisc, PzHazardOnDisc, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<kind_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
