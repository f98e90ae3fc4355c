// animtool.cpp -- the animation-block writer's command line: animtool build INPUT -o OUTPUT

#include "tools/animwriter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quoted.h"

namespace {

// Parses the command line and hands the two paths to anim_build_file, which does the work and
// prints its own errors. The exit status is 0 for success or help, 1 for a failed build and 2 for
// a wrong command line. Usage goes to stdout only when asked for.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: animtool build INPUT.txt -o OUTPUT   write the animation block that the\n"
               "                                            text description INPUT gives\n"
               "       animtool --help\n"
               "The text form is described in docs/animations.md.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "build") != 0) {
    std::fprintf(stderr, "animtool: unknown command %s\n", tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  std::string in, out;
  for (int i = 2; i < argc; ++i) {
    // A last or repeated "-o" fails this test and, as it starts with a dash, ends up as an
    // unexpected argument.
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc && out.empty()) {
      out = argv[++i];
    } else if (argv[i][0] != '-' && in.empty()) {
      in = argv[i];
    } else {
      std::fprintf(stderr, "animtool: unexpected argument %s\n", tool_quoted(argv[i]).c_str());
      usage(stderr);
      return 2;
    }
  }
  if (in.empty() || out.empty()) {
    usage(stderr);
    return 2;
  }
  return anim_build_file(in, out) ? 0 : 1;
}
