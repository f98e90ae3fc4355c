// padrec.cpp -- the recorded-input tool's command line: padrec build INPUT -o OUTPUT writes a
// recorded-input file from its text form; padrec text INPUT prints a recorded-input file as text.

#include <cstdio>
#include <cstring>
#include <sstream>

#include "tools/bundle.h"
#include "tools/padtext.h"
#include "tools/quoted.h"

namespace {

// Converts recorded controller input between its text form and its binary file. build parses text
// into runs and encodes them, while text decodes a file into runs and prints them, so both
// directions share the run list. main picks one by the command word and the number of arguments.
// The exit status is 0 for success, 1 when reading, converting or writing fails, and 2 for a
// command line that fits neither form.
void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: padrec build INPUT.txt -o OUTPUT.rec   write the recorded-input file (for the\n"
      "                                               game's --replay-input) that the text\n"
      "                                               INPUT describes\n"
      "       padrec text INPUT.rec                  print a recorded-input file (one the game's\n"
      "                                               --record-input wrote) as that text\n"
      "       padrec --help\n"
      "Each line of the text: a number of reads (frames), then what ports 0 to 3 hold during\n"
      "them, separated by '|'. The text form is described in docs/controllers.md.\n");
}

bool read_input(const char* path, std::vector<u8>* bytes) {
  std::string error;
  if (bundle_read_file(path, *bytes, error)) return true;
  std::fprintf(stderr, "padrec: %s\n", tool_printable(error).c_str());
  return false;
}

int build(const char* in, const char* out) {
  std::vector<u8> bytes;
  if (!read_input(in, &bytes)) return 1;
  std::vector<PadTextRun> runs;
  std::string errors;
  if (!padtext_parse(std::string(bytes.begin(), bytes.end()), tool_printable(in), &runs, &errors)) {
    // errors may hold several lines, and splitting them gives each its own program prefix.
    std::istringstream lines(errors);
    for (std::string l; std::getline(lines, l);) std::fprintf(stderr, "padrec: %s\n", l.c_str());
    return 1;
  }
  const std::vector<u8> file = padtext_encode(runs);
  std::string error;
  if (!bundle_write_file(out, file.data(), file.size(), error)) {
    std::fprintf(stderr, "padrec: %s\n", tool_printable(error).c_str());
    return 1;
  }
  return 0;
}

int text(const char* in) {
  std::vector<u8> bytes;
  if (!read_input(in, &bytes)) return 1;
  std::vector<PadTextRun> runs;
  std::string error;
  if (!padtext_decode(bytes, tool_printable(in), &runs, &error)) {
    std::fprintf(stderr, "padrec: %s\n", error.c_str());
    return 1;
  }
  const std::string t = padtext_format(runs);
  // stdout is buffered, so a full disk may show only at the flush; both results have to be good
  // for status 0.
  return std::fwrite(t.data(), 1, t.size(), stdout) == t.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  // The order is fixed: -o must come after INPUT.
  if (argc == 5 && !std::strcmp(argv[1], "build") && !std::strcmp(argv[3], "-o"))
    return build(argv[2], argv[4]);
  if (argc == 3 && !std::strcmp(argv[1], "text")) return text(argv[2]);
  // strcmp is nonzero when the words differ, so this prints only for an unknown command; a known
  // one with the wrong number of arguments gets just the usage text.
  if (argc >= 2 && std::strcmp(argv[1], "build") && std::strcmp(argv[1], "text"))
    std::fprintf(stderr, "padrec: unknown command %s\n", tool_quoted(argv[1]).c_str());
  usage(stderr);
  return 2;
}
