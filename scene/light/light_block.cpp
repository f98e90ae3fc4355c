// light_block.cpp -- the light-definition blocks of the disc: checked whole, then turned into
// native order in place with their definition offsets made into addresses.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "scene/light/light.h"

namespace {

constexpr u32 HEADER_BYTES = sizeof(light_block_header);
// More sets than any arena uses; it bounds the checks' work.
constexpr u32 MAX_SETS = 64;

u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
u32 native32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// One form of the block: as the disc holds it (big-endian, offsets), or as loading left it
// (native, addresses).
struct block_form {
  const u8* base;
  u32 size;
  bool loaded;
  u32 word(u32 offset) const { return loaded ? native32(base + offset) : be32(base + offset); }
  // A set entry as an offset from the block's start (0: none).
  u32 entry_offset(u32 at) const {
    const u32 w = word(at);
    return loaded && w ? w - u32(reinterpret_cast<uintptr_t>(base)) : w;
  }
};

char reason[96];

// Why the block is refused, or null when every set and definition lies inside it.
const char* check(const block_form& f, u32* set_count, u32* offsets, u32* n_offsets) {
  if (f.word(4) != LIGHT_BLOCK_VERSION) return "its version is not 1";
  const u32 sets = f.word(8);
  if (sets > MAX_SETS) return "it holds more than 64 light sets";
  const u32 table_end = HEADER_BYTES + sets * sizeof(light_set);
  if (table_end > f.size) return "its light sets run past its end";
  u32 n = 0;
  for (u32 at = HEADER_BYTES; at < table_end; at += 4)
    if (const u32 off = f.entry_offset(at)) offsets[n++] = off;
  std::sort(offsets, offsets + n);
  n = u32(std::unique(offsets, offsets + n) - offsets);
  u32 end_of_last = table_end;
  for (u32 i = 0; i < n; ++i) {
    const u32 off = offsets[i];
    const char* fault = nullptr;
    u32 length = 0;
    if (off % 4)
      fault = "is not 4-byte aligned";
    else if (off < end_of_last)
      fault = off < table_end ? "lies among the sets" : "overlaps the one before";
    else if (off > f.size - 4)
      fault = "lies past the end";
    else if (!(length = light_def_size(s32(f.word(off)))))
      fault = "has a type other than 1 to 5";
    else if (length > f.size - off)
      fault = "runs past the end";
    else if (f.word(off + 4) != 0)
      fault = "names a tracking process";
    if (fault) {
      std::snprintf(reason, sizeof reason, "the definition at offset %u %s", off, fault);
      return reason;
    }
    end_of_last = off + length;
  }
  *set_count = sets;
  *n_offsets = n;
  return nullptr;
}

void swap_words(u8* p, u32 bytes) {
  for (u32 i = 0; i < bytes; i += 4) {
    const u32 v = be32(p + i);
    std::memcpy(p + i, &v, 4);
  }
}

}  // namespace

const light_set* light_block_load(void* block, u32 size, const char* label, u32* set_count) {
  *set_count = 0;
  auto* base = static_cast<u8*>(block);
  const char* why = nullptr;
  u32 offsets[MAX_SETS * 3];
  u32 sets = 0, n = 0;
  if (!block || reinterpret_cast<uintptr_t>(block) % 4) {
    why = "it is not 4-byte aligned";
  } else if (size < HEADER_BYTES) {
    why = "it is shorter than its header";
  } else if (native32(base) == LIGHT_BLOCK_LOADED) {
    why = check({base, size, true}, &sets, offsets, &n);
  } else if (be32(base) != LIGHT_BLOCK_MAGIC) {
    why = "it does not start with 'LDEF'";
  } else if (!(why = check({base, size, false}, &sets, offsets, &n))) {
    for (u32 i = 0; i < n; ++i)
      swap_words(base + offsets[i], light_def_size(s32(be32(base + offsets[i]))));
    auto* table = reinterpret_cast<light_set*>(base + HEADER_BYTES);
    for (u32 s = 0; s < sets; ++s)
      for (auto& def : table[s].defs) {
        const u32 off = be32(reinterpret_cast<const u8*>(&def));
        def = off ? reinterpret_cast<const light_def*>(base + off) : nullptr;
      }
    auto* head = reinterpret_cast<light_block_header*>(base);
    head->set_count = sets;
    head->version = LIGHT_BLOCK_VERSION;
    head->magic = LIGHT_BLOCK_LOADED;
  }
  if (why) {
    OSReport("%s: light definitions refused: %s\n", label ? label : "light block", why);
    return nullptr;
  }
  *set_count = sets;
  return reinterpret_cast<const light_set*>(base + HEADER_BYTES);
}
