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

// A program started and not yet waited for.
struct ProgramStarted {
  FILE* pipe = nullptr;
  std::string err_path;
};

// Starts "program args" through the shell, so that several can run at once.
inline ProgramStarted start_program(const std::string& program, const std::string& args) {
  char err_path[] = "/tmp/df_program_run_XXXXXX";
  ProgramStarted s;
  const int fd = mkstemp(err_path);
  if (fd < 0) return s;
  close(fd);
  s.err_path = err_path;
  s.pipe = popen((program + " " + args + " 2>" + err_path).c_str(), "r");
  return s;
}

// Waits for a started program and collects what it wrote.
inline ProgramRun finish_program(ProgramStarted* s) {
  ProgramRun r;
  if (s->pipe) {
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), s->pipe)) > 0;)
      r.out.append(buf.data(), n);
    const int status = pclose(s->pipe);
    s->pipe = nullptr;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (s->err_path.empty()) return r;
  std::ifstream in(s->err_path);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(s->err_path.c_str());
  return r;
}

// Runs "program args" through the shell.
inline ProgramRun run_program(const std::string& program, const std::string& args) {
  ProgramStarted s = start_program(program, args);
  return finish_program(&s);
}

// The program's report line that begins with `what` (its output first, then its errors), or "".
inline std::string report_line(const ProgramRun& run, const std::string& what) {
  for (const std::string* text : {&run.out, &run.err}) {
    const size_t at = text->find(what);
    if (at == std::string::npos) continue;
    const size_t end = text->find('\n', at);
    return text->substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  return "";
}

// The number that follows `label` in a program's report `text`, or -1 when the label is missing.
inline double number_after(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + label.size());
}
