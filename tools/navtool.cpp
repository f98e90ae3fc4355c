// navtool.cpp -- the navigation writer's command line: navtool build INPUT -o OUTPUT

#include <cstdio>

#include "tools/build_command.h"
#include "tools/navwriter.h"

namespace {
// Supplies navtool's help text and passes the command line to the shared run_build_command, with
// nav_build_file as the step that makes OUTPUT from INPUT.
void usage(FILE* to) {
  std::fprintf(to,
               "usage: navtool build INPUT.txt -o OUTPUT   write the \"NAV\" item (walkable areas\n"
               "                                           and the portals between them) that the\n"
               "                                           text INPUT describes\n"
               "       navtool --help\n"
               "The text form is described in docs/adventure.md.\n");
}
}  // namespace

int main(int argc, char** argv) {
  // The status that run_build_command returns becomes the program's exit status.
  return run_build_command(argc, argv, "navtool", usage, nav_build_file);
}
