// hvmem_check.h -- test helpers for the heap library: a full consistency walk of one heap and
// a capture of the library's report texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"

// Every report text the library produced since the last clear.
inline std::vector<std::string>& captured_reports() {
  static std::vector<std::string> texts;
  return texts;
}
inline void capture_report(const char* text) { captured_reports().push_back(text); }

struct ReportCapture {
  ReportCapture() {
    captured_reports().clear();
    hvMemUserConfigSetPrintSink(capture_report);
  }
  ~ReportCapture() { hvMemUserConfigSetPrintSink(nullptr); }
  int count_containing(const std::string& needle) const {
    int n = 0;
    for (const std::string& t : captured_reports()) n += t.find(needle) != std::string::npos;
    return n;
  }
};

inline hvMemBlockHeader* header_of(void* block) {
  u8* p = static_cast<u8*>(block);
  return reinterpret_cast<hvMemBlockHeader*>(p - 16 - p[-1]);
}

// A heap record's magic, also once the heap is destroyed and its record lies in a free block.
__attribute__((no_sanitize_address)) inline u32 heap_magic(const _hvMemHeap* heap) {
  return heap->magic;
}

// The tag lies in the free block's bytes, which sanitizer builds mark unaddressable.
__attribute__((no_sanitize_address)) inline u32 boundary_tag(hvMemBlockHeader* h) {
  u32 w;
  std::memcpy(&w, reinterpret_cast<u8*>(h) + 16 + h->size - 4, 4);
  return w;
}

// Checks every invariant of a heap of any kind but virtual and returns a failure message, or an
// empty string. live: the user blocks the caller holds in this heap, child heap records
// included. For kinds 0 to 4 each must be on the used list; for the header-less kind, which
// keeps no used list, their count must match the statistics.
inline std::string check_heap(_hvMemHeap* heap, const std::set<void*>& live) {
  char msg[256];
  if (heap->magic != HV_HEAP_MAGIC_LIVE) return "heap not live";
  u32 used = 0, count = 0;
  std::set<void*> used_blocks;
  if (heap->kind != HV_HEAP_HEADERLESS) {
    hvMemBlockHeader* prev = nullptr;
    for (hvMemBlockHeader* h = heap->usedList; h; prev = h, h = h->next) {
      if (h->prev.get() != prev) return "used list back link broken";
      if (h->flags & HV_BLOCK_FREE) return "free block on the used list";
      u32 stat = heap->kind == HV_HEAP_FIXED ? heap->blockSize + heap->blockPad + 16 : h->size + 16;
      used += stat;
      count++;
      used_blocks.insert(reinterpret_cast<u8*>(h) + 16 + h->leadPad);
      if (count > 100000) return "used list loops";
    }
    for (void* b : live)
      if (!used_blocks.count(b)) return "a live block is not on the used list";
  } else {
    used = static_cast<u32>(live.size()) * (heap->blockSize + heap->blockPad);
    count = static_cast<u32>(live.size());
  }
  if (heap->usedBytes != used || heap->blockCount != count) {
    std::snprintf(msg, sizeof msg, "statistics: used %u count %u, walk gives %u %u",
                  heap->usedBytes, heap->blockCount, used, count);
    return msg;
  }
  if (heap->freeBytes != heap->capacity - heap->usedBytes) return "free bytes wrong";

  if (heap->kind == HV_HEAP_FIXED || heap->kind == HV_HEAP_HEADERLESS) {
    u32 stride = heap->blockSize + heap->blockPad + (heap->kind == HV_HEAP_FIXED ? 16 : 0);
    u32 slots = (heap->dataSize - heap->firstOffset) / stride;
    u32 free_count = 0;
    for (hvMemBlockHeader* h = heap->freeHead; h; h = h->next) {
      if (!(h->flags & HV_BLOCK_FREE)) return "fixed free block without free bit";
      if (heap->kind == HV_HEAP_HEADERLESS && h->prev.raw != ~h->next.raw)
        return "header-less free block without its complement link";
      if (++free_count > slots) return "fixed free list too long";
    }
    if (free_count + count != slots) {
      std::snprintf(msg, sizeof msg, "fixed: %u free + %u used != %u slots", free_count, count,
                    slots);
      return msg;
    }
    return "";
  }

  // Normal kinds: walk memory block by block.
  std::vector<hvMemBlockHeader*> free_in_memory;
  u8* p = heap->dataStart;
  bool prev_free = false;
  u32 blocks = 0;
  while (p < heap->dataEnd.get()) {
    hvMemBlockHeader* h = reinterpret_cast<hvMemBlockHeader*>(p);
    bool is_free = h->flags & HV_BLOCK_FREE;
    if (((h->flags & HV_BLOCK_PREV_FREE) != 0) != prev_free) {
      std::snprintf(msg, sizeof msg, "previous-free bit wrong at offset %ld",
                    long(p - heap->dataStart.get()));
      return msg;
    }
    if (is_free && prev_free) return "two adjacent free blocks";
    if (is_free && h->size >= 4) {
      if (boundary_tag(h) != addr_to_word(h)) return "boundary tag wrong";
    }
    if (is_free) {
      free_in_memory.push_back(h);
    } else if (!used_blocks.count(p + 16 + h->leadPad)) {
      return "used block missing from the used list";
    }
    if (h->size % 16) return "block size not a multiple of 16";
    prev_free = is_free;
    p += 16 + h->size;
    if (++blocks > 100000) return "memory walk does not end";
  }
  if (p != heap->dataEnd.get()) return "blocks do not end at the data end";
  std::vector<hvMemBlockHeader*> free_list;
  hvMemBlockHeader* prev = nullptr;
  for (hvMemBlockHeader* h = heap->freeHead; h; prev = h, h = h->next) {
    if (h->prev.get() != prev) return "free list back link broken";
    free_list.push_back(h);
    if (free_list.size() > 100000) return "free list loops";
  }
  if (heap->freeTail.get() != prev) return "free list tail wrong";
  if (free_list != free_in_memory) return "free list differs from the free blocks in memory";
  return "";
}
