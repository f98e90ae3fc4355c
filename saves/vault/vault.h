// vault.h -- the prize tables of the vault and of the adventure's chests: 40-byte records followed
// by a blob of texts in the current language, read from a language variant of a disc file.
#pragma once

#include <cstddef>

#include "kernel/file/rv_fileinfo.h"
#include "platform/console_memory.h"
#include "platform/types.h"

// A prize: what it costs, what it shows and what it unlocks. Big-endian on the disc; in memory the
// two text fields point into the loaded blob.
struct coffin_item {
  s32 label_depth;  // 4: the labels stand further forward
  s32 price;        // currency amount; the key's number for kind 6
  s32 currency;     // 0..5 a wallet kind, 6 an adventure key
  s32 art_entry;    // row of the prize art bundle, the thumbnail's item
  s32 prize_kind;   // 0..63; -1 once loaded when the file's kind was out of range
  addr32<const char> blurb;
  s32 award_sound;  // 0..2 into the award sounds; -1 once loaded when out of range
  s32 unlock_type;  // 0 none, 1..19 unlock masks, 20 movie, 100..105 currency
  s32 unlock_id;
  addr32<const char> description;
};
static_assert(sizeof(coffin_item) == 40);
static_assert(offsetof(coffin_item, blurb) == 0x14 && offsetof(coffin_item, description) == 0x24);

constexpr s32 PRIZE_KINDS = 64;
constexpr s32 AWARD_SOUNDS = 3;
constexpr s32 COFFIN_ITEMS = 439;
constexpr s32 CHEST_ITEMS = 73;

// Reads count records and the text blob after them from the language variant of record (a member
// of the current bundle) into two blocks of the wave heap. Returns 1 at once when *loaded is set;
// otherwise 1 with *table, *blob and *loaded set, or 0 with a report and nothing kept when the file
// is missing, shorter than its records, unreadable or memory runs out. Text offsets past the blob
// point at its end (an empty text), the blob always ends in a terminator, and a prize kind or award
// sound out of its range reads -1.
s32 load_binary_data(rv_file_info* record, coffin_item** table, char** blob, s32* loaded,
                     s32 count);
// The same over an image in memory (the file's bytes), for the loader and its tests.
s32 parse_binary_data(const u8* image, u32 length, coffin_item** table, char** blob, s32 count);
// Frees what a load made and clears the three.
void unload_binary_data(coffin_item** table, char** blob, s32* loaded);
