// hslbank_main.cpp -- the sound bank builder program: a bank description and its WAV files to
// the bank's ".mbg" and ".msg" files.

#include "tools/bundle.h"
#include "tools/hslbank.h"
#include "tools/quoted.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Turns one description and an -o stem into a pair of bank files. main parses the description,
// loads the waves it names and builds both files in memory, and writes only after all of that has
// succeeded, so a faulty description leaves earlier output untouched. A bad command line exits
// with 2, a failed step with 1.
const char kUsage[] =
    "usage: hslbank DESCRIPTION.txt -o OUT   writes OUT.mbg and OUT.msg; WAV files are found\n"
    "                                        beside the description\n"
    "       hslbank --help\n";

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!a.empty() && a[0] != '-' && input.empty()) {
      input = a;
    } else {
      std::fprintf(stderr, "hslbank: %s %s\n",
                   !a.empty() && a[0] == '-' ? "unknown option" : "unexpected argument",
                   tool_quoted(a).c_str());
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  std::vector<u8> text;
  HslBankDesc desc;
  std::vector<u8> mbg, msg;
  bool ok = bundle_read_file(input, text, error) &&
            hslbank_parse(std::string(text.begin(), text.end()), input, desc, error) &&
            hslbank_read_waves(desc, std::filesystem::path(input).parent_path().string(), error);
  // An unnamed bank takes the last part of the output path: -o out/town gives town. This has to
  // follow the parse, which may set the name, and precede the build.
  if (ok && desc.name.empty()) desc.name = std::filesystem::path(output).filename().string();
  if (!ok || !hslbank_build(desc, mbg, msg, error)) {
    std::fprintf(stderr, "hslbank: %s\n", error.c_str());
    return 1;
  }
  // The extension is appended, not swapped: -o a.b gives a.b.mbg and a.b.msg.
  for (const auto& [ext, bytes] : {std::pair{".mbg", &mbg}, std::pair{".msg", &msg}})
    if (!bundle_write_file(output + ext, bytes->data(), bytes->size(), error)) {
      std::fprintf(stderr, "hslbank: %s\n", error.c_str());
      return 1;
    }
  return 0;
}
