// prizetool.cpp -- the prize-table writer's command line:
// prizetool build INPUT --count N --language L -o OUTPUT

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/prizewriter.h"
#include "tools/quoted.h"

namespace {

// The caller picks the stream: help that was asked for goes to stdout with exit code 0, a wrong
// command line to stderr with exit code 2.
void usage(FILE* to) {
  std::fprintf(
      to,
      "usage: prizetool build INPUT.txt --count N --language L -o OUTPUT\n"
      "           write the prize table of INPUT: N records of 40 bytes (the prizes, then\n"
      "           empty records), then the texts of language L (eng, spa, ger, fre or ita;\n"
      "           a prize without texts of L takes its English ones)\n"
      "       prizetool --help\n"
      "The text form is described in docs/adventure.md.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  // The order of the arguments is fixed, so nine words including the program name is the one
  // accepted length; argc is tested first because the strcmp calls need those entries to exist.
  if (argc != 9 || std::strcmp(argv[1], "build") || std::strcmp(argv[3], "--count") ||
      std::strcmp(argv[5], "--language") || std::strcmp(argv[7], "-o")) {
    usage(stderr);
    return 2;
  }
  char* end = nullptr;
  const long count = std::strtol(argv[4], &end, 10);
  // An empty count leaves end on the terminator but yields 0, which the range test refuses; 12x
  // stops at the x.
  if (*end || count <= 0 || count > 100000) {
    std::fprintf(stderr, "prizetool: the count %s is not a number from 1 to 100000\n",
                 tool_quoted(argv[4]).c_str());
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "prizetool: cannot read %s\n", tool_quoted(argv[2]).c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<prize_record> records;
  std::string errors;
  if (!prize_parse(text.str(), argv[2], &records, &errors)) {
    // tool_printable would turn a newline into \x0a, so the message text is cut into lines first
    // and each is escaped alone.
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
      std::fprintf(stderr, "%s\n", tool_printable(line).c_str());
    return 1;
  }
  const std::string language = argv[6];
  // prize_write does not check the language: an unknown one would match no text and quietly take
  // the English ones.
  if (language != "eng" && language != "spa" && language != "ger" && language != "fre" &&
      language != "ita") {
    std::fprintf(stderr, "prizetool: unknown language %s\n", tool_quoted(language).c_str());
    return 2;
  }
  std::vector<u8> image;
  std::string error;
  if (!prize_write(records, language, u32(count), &image, &error)) {
    std::fprintf(stderr, "prizetool: %s\n", error.c_str());
    return 1;
  }
  // Written to a temporary name and renamed, so that a failed run leaves no half file.
  const std::string temporary = std::string(argv[8]) + ".part";
  std::ofstream out(temporary, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  out.close();
  // Closing first flushes the stream, so a late write error still shows in out before the rename.
  if (!out || std::rename(temporary.c_str(), argv[8]) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "prizetool: cannot write %s\n", tool_quoted(argv[8]).c_str());
    return 1;
  }
  return 0;
}
