// modeltool.cpp -- the sample models' command line: modeltool build INPUT -o STREAM --png PNG

#include <cstdio>
#include <cstring>

#include "tools/build_command.h"
#include "tools/modelwriter.h"

namespace {
void usage(FILE* to) {
  std::fprintf(to,
               "usage: modeltool build INPUT.model -o OUTPUT.dff --png TEXTURE.png\n"
               "           write the clump stream and the texture the text description gives\n"
               "       modeltool --help\n"
               "The text form is described in docs/models.md.\n");
}
}  // namespace

int main(int argc, char** argv) {
  // A status of 0 or more ends the run here with that exit code; a negative one lets the build go
  // on.
  if (const int status = build_command_prelude(argc, argv, "modeltool", usage); status >= 0)
    return status;
  // The count of 7 covers the program name, the subcommand, the input and two option pairs, which
  // must stand in this order.
  if (argc != 7 || std::strcmp(argv[3], "-o") || std::strcmp(argv[5], "--png")) {
    usage(stderr);
    return 2;
  }
  return model_build_file(argv[2], argv[4], argv[6]) ? 0 : 1;
}
