// cli_test.cpp -- the tools' command lines: --help on standard output with status 0, unknown
// commands and options named on standard error with status 2, and a directory where a file is
// wanted refused with a message that says so.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ToolRun {
  int status;        // the program's exit status
  std::string out;   // what it wrote to standard output
  std::string err;   // and to standard error
};

ToolRun tool(const char* program, const std::string& args) {
  char err_path[] = "/tmp/df_cli_test_XXXXXX";
  const int fd = mkstemp(err_path);
  ToolRun r{-1, {}, {}};
  if (fd < 0) return r;
  close(fd);
  FILE* p = popen((std::string(program) + " " + args + " 2>" + err_path).c_str(), "r");
  if (p) {
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream in(err_path);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(err_path);
  return r;
}

TEST(ToolCommandLines, HelpGoesToStandardOutput) {
  for (const char* program : {BUNDLETOOL, RVBASM}) {
    const ToolRun r = tool(program, "--help");
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << program << ": " << r.out;
    EXPECT_EQ(r.err, "") << program;
  }
}

TEST(ToolCommandLines, UnknownCommandsAndOptionsAreNamed) {
  ToolRun r = tool(BUNDLETOOL, "frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("bundletool: unknown command \"frobnicate\""), std::string::npos) << r.err;
  r = tool(RVBASM, "--frobnicate x.rvs");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("rvbasm: unknown option \"--frobnicate\""), std::string::npos) << r.err;
}

TEST(ToolCommandLines, ADirectoryIsNotAFile) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  ToolRun r = tool(BUNDLETOOL, "list " + dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a directory"), std::string::npos) << r.err;
  r = tool(RVBASM, dir + " -o /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rvbasm: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a directory"), std::string::npos) << r.err;
}

}  // namespace
