// colltool.cpp -- the collision-data writer's command line: colltool build INPUT -o OUTPUT

#include <cstdio>

#include "tools/build_command.h"
#include "tools/collwriter.h"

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
  return run_build_command(argc, argv, "colltool", usage, collision_build_file);
}
