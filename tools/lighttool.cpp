// lighttool.cpp -- the light-definition writer's command line: lighttool build INPUT -o OUTPUT

#include <cstdio>

#include "tools/build_command.h"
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
  return run_build_command(argc, argv, "lighttool", usage, light_build_file);
}
