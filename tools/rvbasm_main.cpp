// rvbasm_main.cpp -- the script assembler's command line: rvbasm INPUT.rvs [-o OUTPUT.rvb]

#include "tools/quoted.h"
#include "tools/rvbasm.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Settles the input and output paths in one pass over the arguments, then leaves reading,
// assembling and writing to rvbasm_assemble_file. Command-line faults print the usage text and end
// before that call. The exit status is 0 for success or help, 1 when assembly fails and 2 for a
// bad command line.
const char kUsage[] =
    "usage: rvbasm INPUT.rvs [-o OUTPUT.rvb]   assemble a script (output: INPUT with .rvb)\n"
    "       rvbasm --help\n";

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "rvbasm: %s %s\n%s", what, tool_quoted(arg).c_str(), kUsage);
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return usage_error("missing the output after", argv[i]);
      out = argv[++i];
    } else if (argv[i][0] == '-') {
      return usage_error("unknown option", argv[i]);
    } else if (in.empty()) {
      in = argv[i];
    } else {
      return usage_error("a second input", argv[i]);
    }
  }
  if (in.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (out.empty()) {
    // Only a dot after the last slash starts an extension: demo/a.rvs gives demo/a.rvb, while
    // v1.2/a keeps its directory name and gives v1.2/a.rvb.
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot)
                                                                                 : in) +
        ".rvb";
  }
  return rvbasm_assemble_file(in, out) ? 0 : 1;
}
