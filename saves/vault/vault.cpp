// vault.cpp -- the prize-table reader.
#include "saves/vault/vault.h"

#include <cstring>

#include "kernel/mem/game_heaps.h"
#include "platform/os.h"

namespace {

constexpr u32 RECORD_BYTES = sizeof(coffin_item);

// Reading byte by byte gives the same result on a host of either byte order: 00 00 01 B7 becomes
// 439.
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

}  // namespace

// The outputs are written only at the very end, so a failure leaves the caller's pointers as they
// were. On success the caller owns both blocks.
s32 parse_binary_data(const u8* image, u32 length, coffin_item** table, char** blob, s32 count) {
  if (!image || !table || !blob || count <= 0) return 0;
  // The 64-bit product cannot wrap, and once the length check has passed it also fits in 32 bits.
  // 73 records need 2920 bytes, so a 3000-byte image leaves 80 bytes of text.
  const u64 records = u64(count) * RECORD_BYTES;
  if (length < records) {
    OSReport("duelforge: a prize table of %u bytes is shorter than its %d records\n", length,
             count);
    return 0;
  }
  const u32 text_bytes = length - u32(records);
  auto* items = static_cast<coffin_item*>(
      hvMemMalloc(wave_heap, u32(records), HV_MEM_ALIGN_16, "prize table"));
  // One byte more than the texts: the blob always ends in a terminator.
  auto* texts =
      static_cast<char*>(hvMemMalloc(wave_heap, text_bytes + 1, HV_MEM_ALIGN_16, "prize texts"));
  if (!items || !texts) {
    OSReport("duelforge: no memory for a prize table of %d records\n", count);
    hvMemFree(items);
    hvMemFree(texts);
    return 0;
  }
  std::memcpy(texts, image + records, text_bytes);
  texts[text_bytes] = '\0';
  for (s32 i = 0; i < count; ++i) {
    const u8* r = image + u64(i) * RECORD_BYTES;
    u32 w[10];
    for (int k = 0; k < 10; ++k) w[k] = be32(r + 4 * k);
    coffin_item& it = items[i];
    it.label_depth = s32(w[0]);
    it.price = s32(w[1]);
    it.currency = s32(w[2]);
    it.art_entry = s32(w[3]);
    // The signed reading turns a word of all ones into -1, which fails the lower bound; 63 is kept
    // and 64 becomes -1.
    it.prize_kind = s32(w[4]) >= 0 && s32(w[4]) < PRIZE_KINDS ? s32(w[4]) : -1;
    // Offsets count from the start of the texts, not of the file. With 80 text bytes, an offset of
    // 80 or more lands on the added terminator.
    it.blurb = texts + (w[5] < text_bytes ? w[5] : text_bytes);
    it.award_sound = s32(w[6]) >= 0 && s32(w[6]) < AWARD_SOUNDS ? s32(w[6]) : -1;
    it.unlock_type = s32(w[7]);
    it.unlock_id = s32(w[8]);
    it.description = texts + (w[9] < text_bytes ? w[9] : text_bytes);
  }
  *table = items;
  *blob = texts;
  return 1;
}

s32 load_binary_data(rv_file_info* record, coffin_item** table, char** blob, s32* loaded,
                     s32 count) {
  // This test comes first so that a repeated call cannot overwrite, and so leak, blocks already
  // loaded.
  if (loaded && *loaded) return 1;
  if (!record || !table || !blob || !loaded) return 0;
  rv_member_handle member = rv_file_open_language(record, nullptr, "rb");
  if (!member) {
    OSReport("duelforge: the prize table \"%s\" cannot be opened\n", record->name.get());
    return 0;
  }
  const u32 length = rv_file_length(member);
  u8* image = length
                  ? static_cast<u8*>(hvMemMalloc(wave_heap, length, HV_MEM_ALIGN_32, "prize file"))
                  : nullptr;
  s32 ok = 0;
  // The file is read as one item, so a short read counts as a failure.
  if (image && rv_file_read(image, length, 1, member) == 1)
    ok = parse_binary_data(image, length, table, blob, count);
  else
    OSReport("duelforge: the prize table \"%s\" cannot be read\n", record->name.get());
  rv_file_close(member);
  // The image can go even after success, because parsing copied the texts and converted the
  // records.
  hvMemFree(image);
  if (ok) *loaded = 1;
  return ok;
}

// The text pointers inside the records die with the blob. Clearing the three makes a second call
// harmless and lets load_binary_data load again.
void unload_binary_data(coffin_item** table, char** blob, s32* loaded) {
  if (table && *table) hvMemFree(*table);
  if (blob && *blob) hvMemFree(*blob);
  if (table) *table = nullptr;
  if (blob) *blob = nullptr;
  if (loaded) *loaded = 0;
}
