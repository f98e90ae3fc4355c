// rvbasm_main.cpp -- the script assembler's command line: rvbasm INPUT.rvs -o OUTPUT.rvb

#include "tools/rvbasm.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (argv[i][0] != '-' && in.empty()) in = argv[i];
    else {
      in.clear();
      break;
    }
  }
  if (in.empty()) {
    std::fprintf(stderr, "usage: rvbasm INPUT.rvs [-o OUTPUT.rvb]\n");
    return 2;
  }
  if (out.empty()) {
    size_t dot = in.rfind('.');
    size_t slash = in.rfind('/');
    out = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? in.substr(0, dot) : in) + ".rvb";
  }
  return rvbasm_assemble_file(in, out) ? 0 : 1;
}
