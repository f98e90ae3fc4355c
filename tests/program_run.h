// program_run.h -- runs one of the project's programs as a user would, from a shell command
// line, and captures its exit status and both output streams (for command-line tests).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;  // what it wrote to standard output
  std::string err;  // and to standard error
};

// Runs "program args" through the shell.
inline ProgramRun run_program(const std::string& program, const std::string& args) {
  char err_path[] = "/tmp/df_program_run_XXXXXX";
  ProgramRun r;
  const int fd = mkstemp(err_path);
  if (fd < 0) return r;
  close(fd);
  if (FILE* p = popen((program + " " + args + " 2>" + err_path).c_str(), "r")) {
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
