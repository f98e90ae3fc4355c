// fuzz_support.cpp -- heap start-up and the heap guard of the fuzz targets.

#include "fuzz/fuzz_support.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "platform/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// The heap library's reports: a block freed twice or not a block at all is a fault of the
// input's loader; everything else (start-up figures, out-of-memory notes) is dropped.
void check_report(const char* text) {
  fuzz_require(std::strstr(text, "; ignored") == nullptr, "fuzz: the heap library reports: %s",
               text);
}

template <class F>
void for_each_heap(F f) {
  for (_hvMemHeap* h = HeapList; h; h = h->listNext.get()) f(h);
}
}  // namespace

void fuzz_start_heaps() {
  static bool started = false;
  if (started) return;
  started = true;
  hvMemUserConfigSetPrintSink(check_report);
  game_heaps_init();
}

FuzzHeapGuard::FuzzHeapGuard() : count_(0) {
  for_each_heap([&](_hvMemHeap* h) {
    fuzz_require(count_ < kMaxHeaps, "fuzz: more than %d heaps", kMaxHeaps);
    marks_[count_++] = {h, h->blockCount, h->usedBytes};
  });
}

FuzzHeapGuard::~FuzzHeapGuard() {
  int seen = 0;
  for_each_heap([&](_hvMemHeap* h) {
    const Mark* mark = nullptr;
    for (int i = 0; i < count_; i++)
      if (marks_[i].heap == h) mark = &marks_[i];
    const char* name = h->name ? h->name.get() : "(unnamed)";
    fuzz_require(mark != nullptr, "fuzz: the input left a new heap \"%s\"", name);
    seen++;
    fuzz_require(h->blockCount == mark->blocks && h->usedBytes == mark->bytes,
                 "fuzz: heap \"%s\" holds %u blocks (%u bytes) after the input, %u (%u bytes) "
                 "before",
                 name, h->blockCount, h->usedBytes, mark->blocks, mark->bytes);
  });
  fuzz_require(seen == count_, "fuzz: the input destroyed %d heaps", count_ - seen);
}

void fuzz_require(bool ok, const char* fmt, ...) {
  if (ok) return;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
  os_host_abort();
}
