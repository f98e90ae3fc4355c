// fuzz_support.h -- what every fuzz target shares: the game's heaps, made once, and a guard
// that fails the input when it leaves any heap holding blocks it did not hold before.
#pragma once

#include <cstddef>
#include <cstdint>

// The entry function every target defines; the fuzzer and the replay program call it on the
// game's low-stack main thread with console memory reserved.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Makes every game heap (once; cheap afterwards). From then on a free the heap library refuses
// (a block freed twice, or no block) ends the program; its other reports are dropped.
void fuzz_start_heaps();

// Notes the blocks and bytes every live heap holds; the destructor compares and ends the
// program with a message naming the heap (the fuzzer keeps the input) when an input leaked,
// freed what it did not own, or made or destroyed a heap.
class FuzzHeapGuard {
 public:
  FuzzHeapGuard();
  ~FuzzHeapGuard();
  FuzzHeapGuard(const FuzzHeapGuard&) = delete;
  FuzzHeapGuard& operator=(const FuzzHeapGuard&) = delete;

 private:
  static constexpr int kMaxHeaps = 64;
  struct Mark {
    const void* heap;
    uint32_t blocks, bytes;
  };
  Mark marks_[kMaxHeaps];
  int count_;
};

// Ends the program with the message (printf form) when ok is false: a check of the target
// failed, and the fuzzer keeps the input as a finding.
void fuzz_require(bool ok, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
