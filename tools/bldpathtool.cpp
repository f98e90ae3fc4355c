// bldpathtool.cpp -- the blood-path writer's command line: bldpathtool build INPUT -o OUTPUT

#include <cstdio>
#include <cstring>

#include "tools/bldpathwriter.h"
#include "tools/quoted.h"

namespace {
void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: bldpathtool build INPUT.txt -o OUTPUT   write the blood-path item (vertices by\n"
      "                                               bone, triangles, ten paths) that the text\n"
      "                                               INPUT describes\n"
      "       bldpathtool --help\n"
      "The text form is described in docs/blood.md.\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "build")) {
    std::fprintf(stderr, "bldpathtool: unknown command %s\n", tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  if (argc != 5 || std::strcmp(argv[3], "-o")) {
    usage(stderr);
    return 2;
  }
  return bloodpath_build_file(argv[2], argv[4]) ? 0 : 1;
}
