// colltool.cpp -- the collision-data writer's command line: colltool build INPUT -o OUTPUT

#include <cstdio>
#include <cstring>

#include "tools/collwriter.h"
#include "tools/quoted.h"

namespace {
void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: colltool build INPUT.coll -o OUTPUT   write the collision item (obstacle blocks\n"
      "                                             of polygons) that the text INPUT describes\n"
      "       colltool --help\n"
      "The text form is described in docs/collision.md.\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "build")) {
    std::fprintf(stderr, "colltool: unknown command %s\n", tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  if (argc != 5 || std::strcmp(argv[3], "-o")) {
    usage(stderr);
    return 2;
  }
  return collision_build_file(argv[2], argv[4]) ? 0 : 1;
}
