// cli_test.cpp -- the tools' command lines: --help on standard output with status 0, unknown
// commands and options named on standard error with status 2, and a directory where a file is
// wanted refused with a message that says so.

#include "tests/program_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST(ToolCommandLines, HelpGoesToStandardOutput) {
  for (const char* program : {BUNDLETOOL, RVBASM, SCREENTOOL}) {
    const ProgramRun r = run_program(program, "--help");
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << program << ": " << r.out;
    EXPECT_EQ(r.err, "") << program;
  }
}

TEST(ToolCommandLines, UnknownCommandsAndOptionsAreNamed) {
  ProgramRun r = run_program(BUNDLETOOL, "frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bundletool: unknown command \"frobnicate\""), std::string::npos) << r.err;
  r = run_program(RVBASM, "--frobnicate x.rvs");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rvbasm: unknown option \"--frobnicate\""), std::string::npos) << r.err;
}

TEST(ToolCommandLines, TheScreenToolNamesTheLineOfAFault) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string in = dir + "/screentool_cli_test.screens";
  {
    std::FILE* f = std::fopen(in.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("screen s\n object r\n  frob x\n end\nend\n", f);
    std::fclose(f);
  }
  ProgramRun r = run_program(SCREENTOOL, "build " + in + " --screen " + dir +
                                             "/screentool_cli.screen --strings " + dir +
                                             "/screentool_cli.strings");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("screentool: " + in + ":3: unknown statement \"frob\""), std::string::npos)
      << r.err;
  r = run_program(SCREENTOOL, "build " + in);
  EXPECT_EQ(r.status, 2);
  std::remove(in.c_str());
}

TEST(ToolCommandLines, ADirectoryIsNotAFile) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  ProgramRun r = run_program(BUNDLETOOL, "list " + dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
  r = run_program(RVBASM, dir + " -o /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rvbasm: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a directory"), std::string::npos) << r.err;
}

}  // namespace
