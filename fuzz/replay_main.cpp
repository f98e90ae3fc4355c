// replay_main.cpp -- a fuzz target as a test: every file of the folders (or the files) named
// on the command line goes once through the target's entry function, on the game's low-stack
// main thread. A failing input ends the program as it would end the fuzzer.

#include "fuzz/fuzz_support.h"

#include "platform/console_memory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
struct Args {
  int argc;
  char** argv;
};

int replay(void* p) {
  const Args* args = static_cast<const Args*>(p);
  std::vector<fs::path> files;
  for (int i = 1; i < args->argc; i++) {
    fs::path arg = args->argv[i];
    if (!fs::is_directory(arg)) {
      files.push_back(arg);
      continue;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(arg))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", args->argv[0], f.c_str());
      return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", f.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return files.empty() ? 1 : 0;
}
}  // namespace

int main(int argc, char** argv) {
  console_memory_init();
  Args args{argc, argv};
  return console_run_on_low_stack(replay, &args);
}
