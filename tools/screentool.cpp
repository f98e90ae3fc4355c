// screentool.cpp -- the screen-set writer's command line:
// screentool build INPUT --screen OUT.screen --strings OUT.strings

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quoted.h"
#include "tools/screenwriter.h"

namespace {

// The stream is a parameter because help that was asked for goes to standard output, while a wrong
// command line prints the same text to standard error.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: screentool build INPUT.screens --screen OUT --strings OUT\n"
               "                              write a screen set's SCREEN block and STRINGS\n"
               "                              block from the text description INPUT\n"
               "       screentool --help\n"
               "sectool packs the two blocks into the set's section as the binary items\n"
               "\"SCREEN\" and \"STRINGS\". The text form is described in docs/screens.md.\n");
}

}  // namespace

// Exit status is 0 for success or help, 1 when the build fails and 2 when the command line is
// wrong.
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
    std::fprintf(stderr, "screentool: unknown command %s\n", tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  std::string in, screen, strings;
  for (int i = 2; i < argc; ++i) {
    // An option counts only with a value after it and while its path is still empty, so a repeated
    // option or a trailing "--screen" drops through to the error branch.
    if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc && screen.empty()) {
      screen = argv[++i];
    } else if (std::strcmp(argv[i], "--strings") == 0 && i + 1 < argc && strings.empty()) {
      strings = argv[++i];
    } else if (argv[i][0] != '-' && in.empty()) {
      in = argv[i];
    } else {
      std::fprintf(stderr, "screentool: unexpected argument %s\n", tool_quoted(argv[i]).c_str());
      usage(stderr);
      return 2;
    }
  }
  // All three paths are required, in whatever order they came.
  if (in.empty() || screen.empty() || strings.empty()) {
    usage(stderr);
    return 2;
  }
  // No message is needed here, since screen_build_file prints its own errors.
  return screen_build_file(in, screen, strings) ? 0 : 1;
}
