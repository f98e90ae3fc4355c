// lighttool.cpp -- the light-definition writer's command line: lighttool build INPUT -o OUTPUT

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quoted.h"
#include "tools/lightwriter.h"

namespace {
void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: lighttool build INPUT.lights -o OUTPUT   write the block of light sets that\n"
      "                                                the text description INPUT gives\n"
      "       lighttool --help\n"
      "The text form is described in docs/lights.md.\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "build")) {
    std::fprintf(stderr, "lighttool: unknown command %s\n", tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  if (argc != 5 || std::strcmp(argv[3], "-o")) {
    usage(stderr);
    return 2;
  }
  return light_build_file(argv[2], argv[4]) ? 0 : 1;
}
