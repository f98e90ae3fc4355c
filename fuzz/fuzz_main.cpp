// fuzz_main.cpp -- the libFuzzer programs' start: console memory, then the fuzzer on the game's
// low-stack main thread, so the entry function runs where game code runs.

#include "fuzz/fuzz_support.h"

#include "platform/console_memory.h"

// Leaks the leak checker ignores in this program however it is started: SDL keeps a per-thread
// error buffer that it frees only for threads it created itself, and the runner's thread is not
// one of them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2\n"; }

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const uint8_t* data, size_t size));

namespace {
struct Args {
  int argc;
  char** argv;
};

int run_fuzzer(void* p) {
  Args* args = static_cast<Args*>(p);
  return LLVMFuzzerRunDriver(&args->argc, &args->argv, LLVMFuzzerTestOneInput);
}
}  // namespace

int main(int argc, char** argv) {
  console_memory_init();
  Args args{argc, argv};
  return console_run_on_low_stack(run_fuzzer, &args);
}
