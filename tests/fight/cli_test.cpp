// cli_test.cpp -- the program's command line: --help on standard output, and one line naming
// the fault, with status 2, for a bad option, a --disc or --save-dir that cannot serve and a card
// image that cannot.

#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
  EXPECT_EQ(r.err, "");
}

TEST_F(GameCommandLine, DirectoriesThatCannotServeAreRefusedInOneLine) {
  const std::string saves = " --save-dir " + path("saves");
  const struct {
    std::string args, message;
  } cases[] = {
      {"--disc " + path("missing") + saves, "--disc " + path("missing") + ": does not exist\n"},
      {"--disc " + path("file") + saves, "--disc " + path("file") + ": is not a directory\n"},
      {"--disc " + path("disc") + " --save-dir " + path("file"),
       "--save-dir " + path("file") + ": is not a directory\n"},
      {"--disc " + path("disc") + " --save-dir " + path("missing"),
       "--save-dir " + path("missing") + ": does not exist\n"},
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
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(DUELFORGE, c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, "duelforge: " + c.message) << c.args;
  }
}

// A directory no file can be made in, for every user: the process file system.
TEST_F(GameCommandLine, AnUnwritableSaveDirectoryIsRefused) {
  const ProgramRun r = run_program(DUELFORGE, "--disc " + path("disc") + " --save-dir /proc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "duelforge: --save-dir /proc: cannot be written\n");
}

}  // namespace
