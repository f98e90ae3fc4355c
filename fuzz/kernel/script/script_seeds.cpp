// script_seeds.cpp -- seed inputs for the script targets: small scripts of every part of the
// format (functions, data tables of every column type, the string table, imports, branches and
// commands), assembled by the script assembler into the folder named by the first argument.

#include "tools/rvbasm.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Turns a fixed list of script sources into binary seed files. Each pass of the loop in main
// assembles one source in memory and writes the image out under the seed's name, so a source that
// fails to assemble leaves no file of its own; seeds written before it stay.
struct Seed {
  // Serves as both the source label given to the assembler and the output file's stem, so it must
  // be unique: "arith" gives arith.rvs and arith.rvb.
  const char* name;
  const char* text;
};

// Edge cases sit among the ordinary ones: "tables" has an empty string and a table without rows,
// "counter" branches back to a label, and "forward" names labels and functions before they are
// defined.
const Seed kSeeds[] = {
    {"counter",
     "strings texts\n  \"ready\"\nend\n"
     "table limits int float\n  row 10, 0.5\nend\n"
     "function count data limits\n  ld r1, 0\n  ld r2, 1\n  ld r3, 10\nagain:\n"
     "  add r1, r2\n  mov r0, r1\n  ge r0, r3\n  bz again\n  mov r0, r1\nend\n"},
    {"tables",
     "import fuzz_words\n"
     "strings texts\n  \"Round one\"\n  \"Fight!\"\n  \"\"\nend\n"
     "table moves int float string command table word type:9\n"
     "  row 7, 1.5, \"jab\", cmd:p_idle, tab:texts, 3, 4\n"
     "  row 0, 2, 0, 0, tab:fuzz_words, 0, 0\nend\n"
     "table empty int\nend\n"
     "table lunges int move\n  row 2, move:fuzz_lunge\n  row 3, 0\nend\n"
     "function attack data moves\n  ldtab r1, tab:moves\n  call helper, 5, 2.5\nend\n"
     "function helper\n  ldv r0, v3\nend\n"},
    {"arith",
     "function f\n  ld r1, 7\n  ld r2, -3\n  mul r1, r2\n  divu r1, r2\n  fadd r3, r4\n"
     "  shl r1, r2\n  sar r1, r2\n  getbits r0, r1, 4, 8\n  setbits r0, r1, 0, 31\n"
     "  stv v5, r1\n  setv v6, 0x1F\nend\n"},
    {"forward",
     "table rows int float\n  row 1, 2.5\n  row 2, -1.0\nend\n"
     "function main data rows\n  ldv r1, v3\n  ld r2, 10\n  lt r1, r2\n  mov r0, r1\n"
     "  bz skip\n  call helper, 3, 0.5\nskip:\n  ldtab r4, tab:rows\n"
     "  lea r5, r4, r1, 8, 4\n  getbits r6, r2, 0x10000, 0xFF\n  jmp done\n  ld r0, 7\n"
     "done:\nend\n"
     "function helper\n  ldv r0, v3\n  ldv r1, v4\n  fmul r0, r1\n  call leaf\nend\n"
     "function leaf\n  setv v5, 9\n  ldv r0, v5\n  remu r0, r0\nend\n"},
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR LOADER\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : kSeeds) {
    std::vector<u8> image;
    std::string errors;
    // The .rvs name is only a label, since the text comes from memory.
    if (!rvbasm_assemble(seed.text, std::string(seed.name) + ".rvs", &image, &errors)) {
      std::fprintf(stderr, "%s", errors.c_str());
      return 1;
    }
    // The folder must already exist, because ofstream creates none.
    std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".rvb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A failed open also leaves the stream in a failed state, so this test catches it too.
    if (!out) return 1;
  }
  return 0;
}
