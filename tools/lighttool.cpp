// lighttool.cpp -- the light-definition writer's command line: lighttool build INPUT -o OUTPUT

#include <cstdio>
#include <cstring>
#include <string>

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
    std::string name;
    for (const char* c = argv[1]; *c; ++c) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u8(*c));
      name += (*c >= 0x20 && *c < 0x7F) ? std::string(1, *c) : std::string(hex);
    }
    std::fprintf(stderr, "lighttool: unknown command \"%s\"\n", name.c_str());
    usage(stderr);
    return 2;
  }
  if (argc != 5 || std::strcmp(argv[3], "-o")) {
    usage(stderr);
    return 2;
  }
  return light_build_file(argv[2], argv[4]) ? 0 : 1;
}
