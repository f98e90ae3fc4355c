// pad_record_fuzz.cpp -- recorded-input files: every read a replay gives is a status pads can
// report, and a damaged file ends the replay with a message.

#include "fuzz/fuzz_support.h"
#include "platform/padfile/pad_file.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  FuzzHeapGuard guard;
  pad::Replay replay;
  std::string error;
  if (!replay.open("input.rec", std::vector<u8>(data, data + size), &error)) {
    fuzz_require(!error.empty(), "a refused file without a reason");
    return 0;
  }
  PADStatus s[PAD_MAX_CONTROLLERS];
  size_t reads = 0;
  while (replay.next(s)) {
    reads++;
    for (const PADStatus& p : s) {
      fuzz_require((p.button & ~PAD_BUTTON_ALL) == 0, "read %zu: unknown buttons %#x", reads,
                   p.button);
      fuzz_require(p.err >= PAD_ERR_TRANSFER && p.err <= PAD_ERR_NONE, "read %zu: err %d", reads,
                   p.err);
    }
  }
  fuzz_require(reads <= size, "%zu reads from %zu bytes", reads, size);
  return 0;
}
