// bldpathtool.cpp -- the blood-path writer's command line: bldpathtool build INPUT -o OUTPUT

#include <cstdio>

#include "tools/build_command.h"
#include "tools/bldpathwriter.h"

namespace {
// Hands the command line to run_build_command with the usage text and bloodpath_build_file, which
// writes OUTPUT only once INPUT has parsed without a fault.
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

// Returns 0, 1 or 2 as run_build_command decides.
int main(int argc, char** argv) {
  return run_build_command(argc, argv, "bldpathtool", usage, bloodpath_build_file);
}
