// cli_test.cpp -- the program's command line: --help on standard output; one line naming the
// fault, with status 2, for a bad option or seed, a --disc or --save-dir that cannot serve and a
// card image that cannot; a missing save directory made; and a disc without the game's files
// named file by file.

#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class GameCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("df_cli_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "disc");
    fs::create_directories(dir_ / "saves");
    std::ofstream(dir_ / "file") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(GameCommandLine, HelpListsTheOptions) {
  const ProgramRun r = run_program(DUELFORGE, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--save-dir DIR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--card-a PATH|none"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--show-collision"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--humans N"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--hazard K"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--hour H"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  // The switch is taken as an option, before --help ends the run.
  EXPECT_EQ(run_program(DUELFORGE, "--show-collision --help").status, 0);
}

TEST_F(GameCommandLine, DirectoriesThatCannotServeAreRefusedInOneLine) {
  const std::string kHelp = " (duelforge --help lists the options)\n";
  const std::string saves = " --save-dir " + path("saves");
  const struct {
    std::string args, message;
  } cases[] = {
      {"--disc " + path("missing") + saves, "--disc " + path("missing") + ": does not exist\n"},
      {"--disc " + path("file") + saves, "--disc " + path("file") + ": is not a directory\n"},
      {"--disc " + path("disc") + " --save-dir " + path("file"),
       "--save-dir " + path("file") + ": is not a directory\n"},
      {"--disc " + path("disc") + " --save-dir " + path("file") + "/saves",
       "--save-dir " + path("file") + "/saves: " + std::strerror(ENOTDIR) + "\n"},
      {"--frobnicate", "unknown option '--frobnicate' (duelforge --help lists the options)\n"},
      {"--disc " + path("disc") + saves + " --card-a " + path("saves"),
       "--card-a " + path("saves") + ": is a directory\n"},
      {"--disc " + path("disc") + saves + " --card-b " + path("missing") + "/b.card",
       "--card-b " + path("missing") + "/b.card: its directory does not exist\n"},
      {"--disc " + path("disc") + saves + " --card-a " + path("x.card") + " --card-b " +
           path("saves") + "/../x.card",
       "--card-a and --card-b name the same card image " + path("x.card") + "\n"},
      {"--disc " + path("disc") + saves + " --card-b",
       "--card-b needs a value (duelforge --help lists the options)\n"},
      {"--seed -1", "bad seed '-1' (a whole number from 0 to 4294967295)" + kHelp},
      {"--seed 4294967296", "bad seed '4294967296' (a whole number from 0 to 4294967295)" + kHelp},
      {"--seed 12x", "bad seed '12x' (a whole number from 0 to 4294967295)" + kHelp},
      {"--humans 3", "bad number of human players '3' (0, 1 or 2)" + kHelp},
      {"--humans 01", "bad number of human players '01' (0, 1 or 2)" + kHelp},
      {"--hazard 7", "bad hazard kind '7' (0 to 6)" + kHelp},
      {"--hazard -1", "bad hazard kind '-1' (0 to 6)" + kHelp},
      {"--hour 24", "bad hour '24' (a whole number from 0 to 23)" + kHelp},
      {"--hour -1", "bad hour '-1' (a whole number from 0 to 23)" + kHelp},
      {"--hour 12.5", "bad hour '12.5' (a whole number from 0 to 23)" + kHelp},
      {"--hour noon", "bad hour 'noon' (a whole number from 0 to 23)" + kHelp},
      {"--hour 99999999999999999999",
       "bad hour '99999999999999999999' (a whole number from 0 to 23)" + kHelp},
      {"--end-with-replay", "--end-with-replay needs --replay-input FILE" + kHelp},
      {"--disc " + path("disc") + saves + " --last-frame " + path("missing") + "/last.png",
       "--last-frame " + path("missing") + "/last.png: its directory does not exist\n"},
      {"--disc " + path("disc") + saves + " --last-frame " + path("saves"),
       "--last-frame " + path("saves") + ": is a directory\n"},
      {"--shot 0 " + path("a.png"), "bad --shot read '0' (a whole number from 1)" + kHelp},
      {"--shot 5x " + path("a.png"), "bad --shot read '5x' (a whole number from 1)" + kHelp},
      {"--shot 9 " + path("a.png") + " --shot 9 " + path("b.png"),
       "--shot 9: the shots' reads must ascend" + kHelp},
      {"--shot 9 " + path("saves"), "--shot " + path("saves") + ": is a directory\n"},
      {"--shot 9 " + path("a.png"), "--shot needs --replay-input FILE" + kHelp},
      {"--logic-only --last-frame " + path("a.png"),
       "--last-frame and --shot need the frames drawn, which --logic-only skips" + kHelp},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(DUELFORGE, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "duelforge: " + c.message) << c.args;
  }
}

TEST_F(GameCommandLine, AMissingSaveDirectoryIsMade) {
  const std::string saves = path("new") + "/saves";
  const ProgramRun r = run_program(DUELFORGE, "--save-dir " + saves + " --help");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_directory(saves));
}

// A disc without the game's files: each one the game asks for is named once, with what is
// wrong; the game goes on without its sounds, the card screen that cannot be shown times out into
// the attract mode, whose demonstration fight finds no arena, and the game ends with status 1
// when it cannot go on. The libraries' notes (heap sizes, the audio device)
// are not shown.
TEST_F(GameCommandLine, ABrokenDiscIsNamedFileByFile) {
  const ProgramRun r = run_program(
      "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LSAN_OPTIONS=print_suppressions=0 " +
          std::string(DUELFORGE),
      "--disc " + path("disc") + " --save-dir " + path("saves"));
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.err.substr(at, end - at));
  std::sort(lines.begin(), lines.end());  // sound and art load side by side
  const std::string no_sound = ": not on the disc; the game goes on without its sounds";
  const std::vector<std::string> expected = {
      "Memory card: no icon file of 65 to 4160 bytes (read 0); the game's file cannot be written",
      "bundle /art/arena_sample.ssf: not on the disc",
      "bundle /art/gameart.ssf: not on the disc",
      "bundle /art/loading.ssf: not on the disc",
      "bundle /art/nameentryart.ssf: not on the disc",
      "duelforge: arena 0 (arena_sample.rvb) cannot be loaded: its script cannot be read",
      "duelforge: the card screen common/memory_card/mc_main cannot be opened",
      "duelforge: the load screen has no \"LOADING_METER\"; it goes on without a meter",
      "sound bank /cdrom/sndsgc/announcer.mbg" + no_sound,
      "sound bank /cdrom/sndsgc/frontend.mbg" + no_sound,
      "sound bank /cdrom/sndsgc/frontend_music.mbg" + no_sound,
      "sound bank /cdrom/sndsgc/permanent.mbg" + no_sound,
      "sound bank /cdrom/sndsgc/soundtrack.mbg" + no_sound,
  };
  EXPECT_EQ(lines, expected) << r.err;
  EXPECT_EQ(r.out, "");
}

// A directory no file can be made in, for every user: the process file system.
TEST_F(GameCommandLine, AnUnwritableSaveDirectoryIsRefused) {
  const ProgramRun r = run_program(DUELFORGE, "--disc " + path("disc") + " --save-dir /proc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "duelforge: --save-dir /proc: cannot be written\n");
}

}  // namespace
