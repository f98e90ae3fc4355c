// bank.cpp -- sound banks: the checked load of the bank and wave files (byte order, offsets,
// counts and strings checked against the file before anything is relocated), the asynchronous
// load one bank at a time with its queue of 20 requests, preparing and unloading banks, and
// finding waves by name or id.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/bank_local.h"
#include "audio/hsl/hsl_local.h"
#include "audio/hsl/stream_local.h"
#include "kernel/file/hvfile.h"
#include "platform/os.h"

namespace {

// Turns a pair of files, .mbg for sounds and .msg for waves, into one bank used in place.
// hslBankLoadAsync queues a request, and start_next hands one at a time to a chain of callbacks
// sharing g_load: open both files, relocate the bank, read the wave header in two steps, move
// resident samples to auxiliary memory, then prepare the sounds in final_step. A step that fails
// calls fail_load, which releases what the load holds. queue_done reports to the caller and starts
// the next request. hslBankLoadTick has to be called regularly, as it retries steps that found no
// free slot.
constexpr u32 kPathMax = 260;
constexpr u32 kNameMax = 255;
constexpr u8 kReadPriority = 1;
constexpr u8 kResidentPriority = 1;
// Written over freed queue entries, so a read through a stale pointer finds 0xDC bytes instead of
// plausible old data.
constexpr u8 kFreedFill = 0xDC;
constexpr u32 kMaxSampleRate = 192000;

// ---- Byte order --------------------------------------------------------------------------------

u32 be32(u32 v) { return __builtin_bswap32(v); }
// These overloads convert in place, so a field may pass through only once; a second pass restores
// the file's order.
void swap32(u32& v) { v = be32(v); }
void swap32(s32& v) { v = static_cast<s32>(be32(static_cast<u32>(v))); }
void swap16(s16& v) { v = static_cast<s16>(__builtin_bswap16(static_cast<u16>(v))); }
void swap16(u16& v) { v = __builtin_bswap16(v); }
// The bytes go through an integer, because a float with its bytes in the wrong order may be a
// signalling NaN that a floating-point load could alter.
void swapf(f32& v) {
  u32 w;
  std::memcpy(&w, &v, 4);
  w = be32(w);
  std::memcpy(&v, &w, 4);
}
template <class T>
void swap_addr(addr32<T>& a) {
  swap32(a.raw);
}

void swap_sound_entry(SPSoundEntry& e) {
  swap32(e.type);
  swap32(e.sampleRate);
  swap32(e.loopAddr);
  swap32(e.loopEndAddr);
  swap32(e.endAddr);
  swap32(e.currentAddr);
  for (auto& pair : e.adpcm.a)
    for (s16& c : pair) swap16(c);
  swap16(e.adpcm.gain);
  swap16(e.adpcm.pred_scale);
  swap16(e.adpcm.yn1);
  swap16(e.adpcm.yn2);
  swap16(e.adpcmloop.loop_pred_scale);
  swap16(e.adpcmloop.loop_yn1);
  swap16(e.adpcmloop.loop_yn2);
}

// ---- Checks --------------------------------------------------------------------------------

// Writes why a file is refused; returns the format error.
__attribute__((format(printf, 3, 4))) s32 refuse(char* why, u32 whySize, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(why, whySize, fmt, args);
  va_end(args);
  return HSL_ERROR_FORMAT;
}

// The 64-bit fields keep start + length from wrapping: 0xFFFFFFF0 + 0x20 gives 0x100000010 and
// fails the upper bound instead of passing as 0x10.
struct Range {
  u64 start, length;
  const char* what;
};

// Every range lies in [lo, hi] (an empty one too: its address is still made), and no two
// non-empty ones overlap.
bool ranges_fit(std::vector<Range> ranges, u64 lo, u64 hi, const char*& bad) {
  for (const Range& r : ranges)
    if (r.start < lo || r.start + r.length > hi) {
      bad = r.what;
      return false;
    }
  // An empty range covers nothing, yet one starting at 0x80 inside a table from 0x40 to 0xC0 would
  // fail the neighbour test below.
  std::erase_if(ranges, [](const Range& r) { return r.length == 0; });
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  // After sorting, comparing neighbours is enough to find an overlap. Ranges that only touch pass:
  // 0x40 + 0x20 is not greater than a next start of 0x60.
  for (size_t i = 0; i + 1 < ranges.size(); i++)
    if (ranges[i].start + ranges[i].length > ranges[i + 1].start) {
      bad = ranges[i].what;
      return false;
    }
  return true;
}

// The bank's data area: [data, end of file); a string there must end before the file does.
struct DataArea {
  const u8* base;
  u32 start, size;
  u32 last_nul;  // file offset of the area's last NUL, or 0 for none

  DataArea(const u8* file, u32 dataOffset, u32 fileSize)
      : base(file), start(dataOffset), size(fileSize), last_nul(0) {
    for (u32 i = fileSize; i-- > dataOffset;)
      if (file[i] == 0) {
        last_nul = i + 1;  // stored + 1 so that 0 means none
        break;
      }
  }
  bool holds_string(u32 offset) const {
    // A string ends inside the file if some NUL lies at or after its start. With start 0x100 and
    // the last NUL at 0x1FF, last_nul is 0x200, so offset 0xFF passes as an empty string. The
    // first test also keeps start + offset from wrapping.
    return offset < size - start && last_nul != 0 && start + offset < last_nul;
  }
};

}  // namespace

// ---- Bank file -------------------------------------------------------------------------------

s32 hslBankUpdatePtrs(_hslBank* bank, u32 size, char* why, u32 whySize) {
  // Converts and relocates a bank image in place, once per image, because neither the swaps nor
  // the change from offsets to addresses can be repeated. A table's bounds are checked before its
  // contents are touched. After an error the image may be partly converted, so the caller must
  // drop it; why then holds the reason.
  if (size < sizeof(_hslBank))
    return refuse(why, whySize, "file of %u bytes holds no header", size);
  u8* const file = reinterpret_cast<u8*>(bank);
  swap32(bank->version);
  swap32(bank->formatFlags);
  if (bank->version != HSL_BANK_VERSION)
    return refuse(why, whySize, "Can't parse bank version %d.  Must use version %d", bank->version,
                  HSL_BANK_VERSION);
  if (!(bank->formatFlags & HSL_BANK_FORMAT_NO_NAMES))
    return refuse(why, whySize,
                  "HSL compiled with HSL_SKIP_SOUND_NAMES, but the bank has sound names");
  if (bank->formatFlags & HSL_BANK_FORMAT_CALLBACK_DATA)
    return refuse(why, whySize, "HSL compiled to use callback data, but the bank has none");
  if (bank->formatFlags & HSL_BANK_FORMAT_LOOP_MARKERS)
    return refuse(why, whySize, "HSL compiled to use LOOP markers, but the bank has none");
  swap16(bank->waveCount);
  swap16(bank->soundCount);
  swap16(bank->idCount);
  swap_addr(bank->waves);
  swap_addr(bank->sounds);
  swap_addr(bank->soundRecords);
  swap_addr(bank->items);
  swap_addr(bank->ids);
  swap32(bank->otherTable);
  swap_addr(bank->data);
  // Refused before the casts below, where -1 would turn into 4294967295 records.
  if (bank->waveCount < 0 || bank->soundCount < 0 || bank->idCount < 0)
    return refuse(why, whySize, "negative count (waves %d, sounds %d, ids %d)", bank->waveCount,
                  bank->soundCount, bank->idCount);
  const u32 dataOffset = bank->data.raw;
  if (dataOffset < sizeof(_hslBank) || dataOffset > size)
    return refuse(why, whySize, "data area at 0x%x lies outside the file (%u bytes)", dataOffset,
                  size);
  const u32 w = bank->waves.raw, bs = bank->sounds.raw, sr = bank->soundRecords.raw;
  const u32 it = bank->items.raw, ids = bank->ids.raw;
  // ORing tests four offsets at once, as a low bit set in one survives: 0x40 | 0x82 is 0xC2, which
  // leaves 2 when divided by 4.
  if ((w | bs | sr | it) % 4 || ids % 2)
    return refuse(why, whySize, "a section offset is not aligned");
  const u32 nw = static_cast<u32>(bank->waveCount), ns = static_cast<u32>(bank->soundCount);
  const char* bad = nullptr;
  // The item table is not in the list yet: its size depends on the sound records, which may be
  // read only after this first check.
  std::vector<Range> sections = {{w, u64(nw) * sizeof(_hslWaveRecord), "wave records"},
                                 {bs, u64(ns) * sizeof(_hslBankSound), "bank sounds"},
                                 {sr, u64(ns) * sizeof(_hslSoundRecord), "sound records"},
                                 {ids, u64(bank->idCount) * 2, "sound-id table"}};
  if (!ranges_fit(sections, sizeof(_hslBank), dataOffset, bad))
    return refuse(why, whySize,
                  "%s lie outside the tables' part of the file or overlap another table", bad);

  // The items of the sounds follow one another: their count comes from the sound records.
  _hslSoundRecord* records = reinterpret_cast<_hslSoundRecord*>(file + sr);
  // 64 bits wide, because the sum of up to 32767 counts, each as large as 2147483647, does not fit
  // in 32.
  u64 itemCount = 0;
  for (u32 i = 0; i < ns; i++) {
    swap32(records[i].word0);
    swap32(records[i].word1);
    swap32(records[i].itemCount);
    if (records[i].itemCount < 0)
      return refuse(why, whySize, "sound %u has %d items", i, records[i].itemCount);
    itemCount += static_cast<u32>(records[i].itemCount);
  }
  sections.push_back({it, itemCount * sizeof(_hslCmdItem), "command items"});
  if (!ranges_fit(sections, sizeof(_hslBank), dataOffset, bad))
    return refuse(why, whySize,
                  "%s lie outside the tables' part of the file or overlap another table", bad);

  // The section offsets become addresses.
  bank->waves = reinterpret_cast<_hslWaveRecord*>(file + w);
  bank->sounds = reinterpret_cast<_hslBankSound*>(file + bs);
  bank->soundRecords = records;
  bank->items = reinterpret_cast<_hslCmdItem*>(file + it);
  bank->ids = reinterpret_cast<s16*>(file + ids);
  bank->data = reinterpret_cast<char*>(file + dataOffset);

  const DataArea area(file, dataOffset, size);
  const bool ids_only = bank->formatFlags & HSL_BANK_FORMAT_WAVE_IDS;
  // A reference becomes an address into the data area, or stays an id, or 0 for none.
  auto relocate = [&](u32& ref, const char* what, u32 index) -> bool {
    if (ref == HSL_REFERENCE_NONE) {
      ref = 0;
      return true;
    }
    if (hsl_reference_is_id(ref)) return true;
    if (!area.holds_string(ref)) {
      refuse(why, whySize, "%s %u: name at 0x%x of the data area does not end inside the file",
             what, index, ref);
      return false;
    }
    // References count from the start of the data area: 0x10 in an area at 0x400 becomes the
    // address of file byte 0x410.
    ref = addr_to_word(file + dataOffset + ref);
    return true;
  };

  _hslWaveRecord* waves = bank->waves;
  for (u32 i = 0; i < nw; i++) {
    swap32(waves[i].reference);
    swap32(waves[i].flags);
    waves[i].wave = nullptr;
    waves[i].bank = bank;
    if (!ids_only && !relocate(waves[i].reference, "wave record", i)) return HSL_ERROR_FORMAT;
  }
  _hslCmdItem* items = reinterpret_cast<_hslCmdItem*>(file + it);
  for (u64 i = 0; i < itemCount; i++) {
    _hslCmdItem& c = items[i];
    swap32(c.reference);
    swap32(c.reference2);
    swap16(c.count);
    swap32(c.arg);
    swap32(c.arg2);
    swapf(c.delay);
    swapf(c.duration);
    swapf(c.volume);
    swapf(c.pan);
    swapf(c.pitch);
    c.wave = nullptr;
    for (f32 v : {c.delay, c.duration, c.volume, c.pan, c.pitch})
      if (!std::isfinite(v))
        return refuse(why, whySize, "command item %u holds a number that is not finite",
                      static_cast<u32>(i));
    // Replaced after the finite test, which the file's marker for an endless delay has to pass as
    // well.
    if (c.delay == HSL_DELAY_FOREVER) c.delay = -1.0f;
    const s8 type = static_cast<s8>(c.type & ~HSL_ITEM_DISABLED);
    // Loop start and loop back items fall through to relocate even in a bank of ids, so a
    // reference there that is neither an id nor the none marker must be text.
    if (ids_only && type != HSL_ITEM_LOOP_START && type != HSL_ITEM_LOOP_BACK) {
      // References stay as stored: ids (or unread words) in a bank of ids.
      if (c.reference == HSL_REFERENCE_NONE) c.reference = 0;
      if (c.reference2 == HSL_REFERENCE_NONE) c.reference2 = 0;
      if (type == HSL_ITEM_CALLBACK) c.reference = c.reference2 = 0;
      continue;
    }
    if (!relocate(c.reference, "command item", static_cast<u32>(i)) ||
        !relocate(c.reference2, "command item", static_cast<u32>(i)))
      return HSL_ERROR_FORMAT;
  }
  _hslBankSound* sounds = bank->sounds;
  // Item lists are cut from the one table in sound order: counts of 2, 0 and 3 give starts at
  // items 0, 2 and 2. The sum was checked above, so next ends exactly at the table's end.
  _hslCmdItem* next = items;
  for (u32 i = 0; i < ns; i++) {
    swap32(sounds[i].flags);
    sounds[i].record = &records[i];
    sounds[i].loaded = nullptr;
    sounds[i].bank = bank;
    records[i].items = next;
    next += records[i].itemCount;
  }
  s16* idTable = bank->ids;
  for (s32 i = 0; i < bank->idCount; i++) swap16(idTable[i]);
  bank->fileSize = size;
  bank->system = nullptr;
  bank->runtime34 = bank->runtime38 = 0;
  bank->waveFile = nullptr;
  bank->waveHeader = nullptr;
  bank->aram = nullptr;
  return HSL_ERROR_NONE;
}

// ---- Wave file -------------------------------------------------------------------------------

namespace {

// Tests a channel's first sound against the bytes of data present. Addresses are in the format's
// units, not bytes, and endAddr is the last unit itself: with 100 units it may be 99 at most.
// loopAddr counts only for looped types, which are the odd ones.
bool sound_entry_fits(const SPSoundEntry& e, u32 bytes, bool streamed) {
  if (e.type > SP_TYPE_PCM8_LOOPED || e.sampleRate == 0 || e.sampleRate > kMaxSampleRate)
    return false;
  if (streamed && SPEntryFormat(e.type) != AX_PB_FORMAT_ADPCM) return false;
  const u32 units = ax_units_of_bytes(SPEntryFormat(e.type), bytes);
  const bool looped = e.type % 2 == 1;
  return e.endAddr < units && e.currentAddr <= e.endAddr && (!looped || e.loopAddr <= e.endAddr);
}

u32 round_up(u32 v, u32 to) { return static_cast<u32>((u64(v) + to - 1) / to * to); }

}  // namespace

// Reads unconverted bytes and leaves them unchanged, so the same header can still be converted
// afterwards. It runs on the small first read, to learn how much to read, and again inside
// hslWaveFileLoadHeader. headerSize is written only on success.
s32 hslWaveFileCheckHeader(const u8* raw, u32 fileSize, u32* headerSize, char* why, u32 whySize) {
  auto word = [&](size_t field) {
    u32 v;
    std::memcpy(&v, raw + field, 4);
    return be32(v);
  };
  const s32 version = static_cast<s32>(word(offsetof(hsl_wave_file, version)));
  const s32 count = static_cast<s32>(word(offsetof(hsl_wave_file, count)));
  const u32 size = word(offsetof(hsl_wave_file, headerSize));
  if (version != HSL_WAVE_FILE_VERSION)
    return refuse(why, whySize, "Asset header is of wrong version - expected %d, got version %d",
                  HSL_WAVE_FILE_VERSION, version);
  // count < 1 is tested first, so the cast to u64 never sees a negative number. A count of 1 means
  // entry 0 alone, for which the loops over sound tables do nothing.
  if (count < 1 || u64(count) * sizeof(_ConsoleFileEntry) + HSL_WAVE_FILE_HEADER_BYTES > size ||
      size > fileSize)
    return refuse(why, whySize, "%d entries do not fit a header part of %u bytes (file %u)", count,
                  size, fileSize);
  *headerSize = size;
  return HSL_ERROR_NONE;
}

s32 hslWaveFileLoadHeader(hsl_wave_file* h, u32 fileSize, char* why, u32 whySize) {
  u32 size = 0;  // the header part's bytes, set by the check
  if (s32 err =
          hslWaveFileCheckHeader(reinterpret_cast<const u8*>(h), fileSize, &size, why, whySize))
    return err;
  u8* const base = reinterpret_cast<u8*>(h);
  swap32(h->version);
  swap32(h->count);
  swap32(h->headerSize);
  swap32(h->namesOffset);
  swap32(h->residentOffset);
  swap32(h->residentSize);
  h->runtimeBuffer = 0;
  const u32 count = static_cast<u32>(h->count);
  const u32 entriesEnd = HSL_WAVE_FILE_HEADER_BYTES + count * sizeof(_ConsoleFileEntry);
  // The header part runs in the order entries, sound tables, names, so this offset is also the
  // upper limit for the tables.
  if (h->namesOffset < entriesEnd || h->namesOffset >= size)
    return refuse(why, whySize, "name table at 0x%x lies outside the header part", h->namesOffset);
  if (u64(h->residentOffset) + h->residentSize > fileSize)
    return refuse(why, whySize, "resident data 0x%x + 0x%x lies past the end of the file",
                  h->residentOffset, h->residentSize);
  for (u32 i = 0; i < count; i++) {
    _ConsoleFileEntry& e = h->entries[i];
    for (u32* word : {&e.name, &e.offset1, &e.size, &e.table1.raw, &e.unread0, &e.resident,
                      &e.stereo, &e.name2, &e.offset2, &e.unread1, &e.table2.raw, &e.unread2})
      swap32(*word);
  }

  // Names: every entry's first name in order, then the stereo entries' second names.
  u32 at = h->namesOffset;
  // Names are taken by position: the stored word only tells an id from a text, and a text's word
  // is replaced by its address. If the table at 0x200 holds "ab" and "cd", the first lies at 0x200
  // and the second at 0x203. An id uses up no text.
  auto take_name = [&](u32& field, u32 i) -> bool {
    if (hsl_reference_is_id(field)) return true;
    const u8* end =
        at < size ? static_cast<const u8*>(std::memchr(base + at, 0, size - at)) : nullptr;
    if (!end) {
      refuse(why, whySize, "entry %u: the name table ends before its name does", i);
      return false;
    }
    field = addr_to_word(base + at);
    at = static_cast<u32>(end - base) + 1;
    return true;
  };
  for (u32 i = 0; i < count; i++)
    if (!take_name(h->entries[i].name, i)) return HSL_ERROR_FORMAT;
  // Has to be a second loop, since the second names follow the whole run of first names. Entry 0
  // takes none.
  for (u32 i = 1; i < count; i++)
    if (h->entries[i].stereo && !take_name(h->entries[i].name2, i)) return HSL_ERROR_FORMAT;

  // Sound tables lie between the entries and the names, one per channel, never shared.
  std::vector<Range> tables;
  // First pass: places and sizes are checked while the tables are still in file order. Converting
  // here would go wrong if two entries named the same table, which would then be swapped twice.
  for (u32 i = 1; i < count; i++) {
    _ConsoleFileEntry& e = h->entries[i];
    const bool stereo = e.stereo != 0;
    for (int c = 0; c < (stereo ? 2 : 1); c++) {
      addr32<SPSoundTable>& t = c ? e.table2 : e.table1;
      const u32 off = t.raw;
      if (off % 4 || off < entriesEnd || u64(off) + 4 > h->namesOffset)
        return refuse(why, whySize, "entry %u: sound table at 0x%x lies outside its place", i, off);
      const u32 n = be32(*reinterpret_cast<const u32*>(base + off));
      const u64 bytes = 4 + u64(n) * sizeof(SPSoundEntry);
      if (n < 1 || off + bytes > h->namesOffset)
        return refuse(why, whySize, "entry %u: sound table at 0x%x with %u entries does not fit", i,
                      off, n);
      tables.push_back({off, bytes, "sound table"});
    }
  }
  const char* bad = nullptr;
  if (!ranges_fit(tables, entriesEnd, h->namesOffset, bad))
    return refuse(why, whySize, "two wave entries share or overlap a sound table");

  // Second pass: no table overlaps another now, so each is converted once and its offset gives way
  // to an address.
  for (u32 i = 1; i < count; i++) {
    _ConsoleFileEntry& e = h->entries[i];
    const bool stereo = e.stereo != 0;
    for (int c = 0; c < (stereo ? 2 : 1); c++) {
      SPSoundTable* t = reinterpret_cast<SPSoundTable*>(base + (c ? e.table2 : e.table1).raw);
      swap32(t->entries);
      for (u32 k = 0; k < t->entries; k++) swap_sound_entry(t->sound[k]);
      (c ? e.table2 : e.table1) = t;
      if (!sound_entry_fits(t->sound[0], e.size, !e.resident))
        return refuse(why, whySize, "entry %u: its sound table does not match its %u bytes of data",
                      i, e.size);
    }
    if (e.size == 0) return refuse(why, whySize, "entry %u has no sample data", i);
    // Offsets of a resident entry count from the start of the resident part, those of a streamed
    // entry from the start of the file, hence the different limits.
    if (e.resident) {
      if (u64(e.offset1) + e.size > h->residentSize ||
          (stereo && u64(e.offset2) + e.size > h->residentSize))
        return refuse(why, whySize, "entry %u: resident data lies outside the resident part", i);
    } else if (stereo) {
      // The channels alternate in blocks, so the second must start exactly one block after the
      // first. The 32-bit subtraction could wrap to the right difference, which the second test
      // catches. Sizes are rounded up to whole blocks to find where the data ends.
      if (e.offset2 - e.offset1 != HSL_STREAM_INTERLEAVE || e.offset2 < e.offset1 ||
          u64(e.offset1) + 2 * u64(round_up(e.size, HSL_STREAM_INTERLEAVE)) > fileSize ||
          e.table2->sound[0].endAddr != e.table1->sound[0].endAddr)
        return refuse(why, whySize,
                      "entry %u: streamed stereo data is not interleaved in 0x%x blocks", i,
                      HSL_STREAM_INTERLEAVE);
    } else if (u64(e.offset1) + round_up(e.size, HSL_STREAM_MONO_ALIGN) > fileSize) {
      return refuse(why, whySize, "entry %u: streamed data lies past the end of the file", i);
    }
  }
  return HSL_ERROR_NONE;
}

// Gives each table its base address. A resident offset1 of 0x200 in a block at 0x4000 gives
// 0x4200; streamed entries get base 0. The header must already be converted by
// hslWaveFileLoadHeader, since the table addresses are followed here.
void hslWaveFileSetupSoundTables(hsl_wave_file* h, u32 aramBlock) {
  for (s32 i = 1; i < h->count; i++) {
    _ConsoleFileEntry& e = h->entries[i];
    const u32 base1 = e.resident ? aramBlock + e.offset1 : 0;
    const u32 base2 = e.resident ? aramBlock + e.offset2 : 0;
    SPInitSoundTable(e.table1, base1, g_hslSilenceStart);
    if (e.stereo) SPInitSoundTable(e.table2, base2, g_hslSilenceStart);
  }
}

// ---- Finding waves ---------------------------------------------------------------------------

namespace {

bool same_name(const char* a, const char* b) { return hvFileStringCompareIgnoreCase(a, b) == 0; }

// text must have at least n characters, which the caller makes sure of with strlen. The casts
// matter because std::tolower is undefined for most negative values, which a plain char may hold.
bool starts_with(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (std::tolower(static_cast<u8>(text[i])) != std::tolower(static_cast<u8>(prefix[i])))
      return false;
  return true;
}

}  // namespace

const char* hslReferenceName(const _hslBank* bank, u32 reference) {
  // A reference is text only in a bank of names, and only if it is neither 0 nor an id. Callers
  // take null as the sign to compare or print the raw word.
  const bool names = !(bank->formatFlags & HSL_BANK_FORMAT_WAVE_IDS);
  return names && reference && !hsl_reference_is_id(reference) ? word_to_addr<const char>(reference)
                                                               : nullptr;
}

void hslReportWave(const char* what, const _hslBank* bank, u32 reference) {
  if (const char* name = hslReferenceName(bank, reference))
    hslDebugPrintf("%s: [%s]\n", what, name);
  else
    hslDebugPrintf("%s: [%08x]\n", what, reference);
}

_hslWaveRecord* hslBankWavesFind(_hslBank* bank, u32 reference) {
  if (!bank || !reference) return nullptr;
  const bool ids = bank->formatFlags & HSL_BANK_FORMAT_WAVE_IDS;
  const char* name = hslReferenceName(bank, reference);
  if (!ids && !name) return nullptr;  // an id in a bank of names
  for (s32 i = 0; i < bank->waveCount; i++) {
    _hslWaveRecord& r = bank->waves[i];
    const char* other = hslReferenceName(bank, r.reference);
    if (ids ? r.reference == reference : other && same_name(other, name)) return &r;
  }
  return nullptr;
}

// An entry's text is the wave's name plus a suffix that tells mono from stereo, so key "door"
// matches an entry named door followed by the suffix for its own stereo field. Entry 0 is never
// returned, as the search starts at 1.
_ConsoleFileEntry* hslBankFileEntryFind(_hslBank* bank, u32 key) {
  hsl_wave_file* h = bank ? bank->waveHeader.get() : nullptr;
  if (!h || !key) return nullptr;
  // Entry names are addresses of the name table, or ids.
  const char* k = hslReferenceName(bank, key);
  const size_t n = k ? std::strlen(k) : 0;
  for (s32 i = 1; i < h->count; i++) {
    _ConsoleFileEntry& e = h->entries[i];
    if (!k) {
      if (e.name == key) return &e;
      continue;
    }
    if (hsl_reference_is_id(e.name)) continue;
    const char* name = word_to_addr<const char>(e.name);
    if (std::strlen(name) >= n && starts_with(name, k, n) &&
        same_name(name + n, e.stereo ? HSL_ENTRY_SUFFIX_STEREO : HSL_ENTRY_SUFFIX_MONO))
      return &e;
  }
  return nullptr;
}

// ---- Preparing and unloading -------------------------------------------------------------------

namespace {

bool is_lod(const _hslBankSound& bs) { return bs.flags & HSL_SOUND_LOAD_ON_DEMAND; }

// Every sound (played or template) of the bank freed, every loaded wave freed.
void unload_contents(_hslBank* bank) {
  // Sounds in the pool go first, then the bank's loaded sounds, then the waves, so a wave is freed
  // only after the sounds. The tables inside the bank are read here, so the bank must still be
  // allocated and relocated.
  for (u32 i = 0; i < g_hslSoundPool.elementCount; i++) {
    ListNode* node = &g_hslSoundPool.nodes[i];
    if (!ListNodeAllocated(node)) continue;
    _hslSound* s = hslSoundOf(node);
    if (s->bank == bank && s->bankSound && s->list && s->list != s->bankSound->record.get())
      hslSoundDeactivate(s, TRUE);
  }
  for (s32 i = 0; i < bank->soundCount; i++) {
    _hslBankSound& bs = bank->sounds[i];
    hslSoundUnload(bs.loaded);
    bs.loaded = nullptr;
  }
  for (s32 i = 0; i < bank->waveCount; i++) {
    hslWaveFree(bank->waves[i].wave);
    bank->waves[i].wave = nullptr;
  }
}

// A load-on-demand sound's play items must name streamed waves the bank has.
bool lod_waves_present(_hslBank* bank, const _hslBankSound& bs) {
  const _hslSoundRecord* r = bs.record;
  for (s32 i = 0; i < r->itemCount; i++) {
    const _hslCmdItem& it = r->items[i];
    if (it.type != HSL_ITEM_PLAY) continue;
    const _hslWaveRecord* w = hslBankWavesFind(bank, it.reference);
    const _ConsoleFileEntry* e = w ? hslBankFileEntryFind(bank, w->reference) : nullptr;
    // A load-on-demand sound takes its data from the file, so an entry marked resident is refused
    // just like a missing one.
    if (!e || e->resident) {
      hslReportWave("Unable to load wave", bank, w ? w->reference : it.reference);
      return false;
    }
  }
  return true;
}

void close_async(hvFile* file) {
  if (file) hvFileFreeCommand(hvFileCloseAsync(file, nullptr, nullptr));
}

}  // namespace

// Runs in two passes: waves that load-on-demand sounds play are marked as streamed before the
// first sound is loaded, so no sound is loaded with the marks half set. An error leaves the sounds
// loaded so far for the caller to unload.
s32 hslBankUse(_hslSystem* system, _hslBank* bank) {
  bank->system = system;
  bank->runtime34 = bank->runtime38 = 0;
  for (s32 i = 0; i < bank->soundCount; i++) {
    const _hslBankSound& bs = bank->sounds[i];
    if (!is_lod(bs)) continue;
    for (s32 k = 0; k < bs.record->itemCount; k++) {
      const _hslCmdItem& it = bs.record->items[k];
      if (it.type != HSL_ITEM_PLAY) continue;
      if (_hslWaveRecord* w = hslBankWavesFind(bank, it.reference)) w->flags |= HSL_WAVE_STREAMED;
    }
  }
  for (s32 i = 0; i < bank->soundCount; i++) {
    _hslBankSound& bs = bank->sounds[i];
    if (is_lod(bs)) {
      hslSoundUnload(bs.loaded);
      bs.loaded = nullptr;
      if (!lod_waves_present(bank, bs)) return HSL_ERROR_PREPARE;
      continue;
    }
    if (bs.loaded) continue;
    bool fault;
    bs.loaded = hslSoundLoad(system, bank, &bs, bs.flags, &fault);
    // A null sound without fault is only reported and the bank stays in use; fault ends the
    // preparation.
    if (fault) return HSL_ERROR_PREPARE;
    if (!bs.loaded) hslDebugPrintf("Unable to load sound: [0x%08x]\n", static_cast<u32>(i));
  }
  return HSL_ERROR_NONE;
}

// The contents go first, since unloading reads tables inside the bank, and the bank's own memory
// goes last. The bank owns its wave header, wave file and block. There is no count of users: one
// call frees it for everyone who was given it.
void hslBankUnLoad(_hslBank* bank) {
  if (!bank) return;
  unload_contents(bank);
  hslFree(bank->waveHeader);
  close_async(bank->waveFile);
  if (bank->aram) bank->aram->Release();
  if (bank->system) bank->system->bankCount--;
  hslFree(bank);
}

// ---- One load at a time --------------------------------------------------------------------

namespace {

// State of the single load in progress, shared by the file, stream and transfer callbacks. Until
// final_step clears it, this record is what owns the files and memory, even those the bank already
// points to.
struct LoadRecord {
  bool inUse;
  char path[kPathMax];
  hvFile* bankFile;
  hvFile* waveFile;
  u32 bankSize;
  // Bytes of the wave file's header part, not of the whole file.
  u32 waveSize;
  _hslBank* bank;
  _hslAsyncResponse* response;
  _hslSystem* system;
  u8* temp;  // the asset header as read
  hsl_wave_file* header;
  HSLGCN_ARamBlock* aram;
  // Handle for cancelling the read; 0 means there is nothing to cancel.
  u32 residentRequest;
  // Counted by finished transfers to auxiliary memory, not by finished reads.
  u32 residentLanded;
  bool residentQueued;  // false while the stream layer had no record free
  bool finalPending;    // the final step could not be queued on the tick ring
  bool preparing;       // templates may exist: the bank was relocated and is being prepared
};
LoadRecord g_load;

void load_failed(s32 code);

// What the last failed load found wrong, for the player: the file and what is wrong with it.
char g_failure[kPathMax + 212];  // a path, an extension of up to 4 and 200 characters of what

// Notes what is wrong with the bank's file of extension ext (".mbg", ".msg"; null: the name
// asked for), then fails the load with code.
void fail_load(s32 code, const char* ext, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The text is stored before load_failed runs, because that clears the path in g_load and calls
// back a caller who may ask hslBankLoadFailure for it at once.
void fail_load(s32 code, const char* ext, const char* fmt, ...) {
  char what[200];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(what, sizeof what, fmt, args);
  va_end(args);
  std::snprintf(g_failure, sizeof g_failure, "%s%.4s: %s", g_load.path, ext ? ext : "", what);
  load_failed(code);
}

// The callback runs last, so it finds status and result filled in, and nothing here touches the
// response after it.
void complete(_hslAsyncResponse* r, s32 status, u32 result) {
  r->status = status;
  r->result = result;
  if (r->callback) r->callback(r);
}

// The part after the last '.' that follows the last '/', ':' or '\\' is cut.
void cut_extension(char* path) {
  // "snd/v1.2/door" keeps its dot, which comes before the last separator, while "snd/door.mbg"
  // becomes "snd/door".
  char* dot = std::strrchr(path, '.');
  const char* sep = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == ':' || *p == '\\') sep = p;
  if (dot && dot > sep) *dot = '\0';
}

bool with_extension(char* out, const char* path, const char* ext) {
  const size_t n = std::strlen(path), e = std::strlen(ext);
  if (n + e >= kPathMax) return false;
  std::memcpy(out, path, n);
  std::memcpy(out + n, ext, e + 1);
  return true;
}

void final_step(void*) {
  LoadRecord& l = g_load;
  l.finalPending = false;
  if (!l.inUse) return;
  // Set before hslBankUse, so that a failure half-way makes load_failed unload the sounds already
  // made.
  l.preparing = true;
  if (s32 err = hslBankUse(l.system, l.bank)) {
    hslDebugPrintf("hslBankLoadAsync: preparing %s failed\n", l.path);
    fail_load(err, ".mbg", "its sounds cannot be prepared (error %d)", static_cast<int>(err));
    return;
  }
  hslFree(l.temp);
  _hslAsyncResponse* r = l.response;
  _hslBank* bank = l.bank;
  // Emptied before the response completes, because that leads through queue_done to the next load,
  // which uses the same record. The header, wave file and block are not freed: they are the bank's
  // now.
  l = {};
  complete(r, HSL_ASYNC_DONE, addr_to_word(bank));
}

void queue_final_step() {
  // With the ring full, the flag leaves the step to the next hslBankLoadTick.
  if (!hslTickCallBack_Queue(final_step, nullptr)) g_load.finalPending = true;
}

void resident_piece_landed(ARQRequest* request) {
  // Read first: once given back, the request belongs to the pool again and may be zeroed for
  // another user.
  const u32 bytes = request->length;
  i_ARQCALLBACK_ReturnArqAndUserStreamBuffer(request);
  LoadRecord& l = g_load;
  if (!l.inUse || !l.header) return;
  l.residentLanded += bytes;
  if (l.residentLanded >= l.header->residentSize) queue_final_step();
}

void resident_chunk(void* buffer, s32 offset, u32 size, s32 error, BOOL, void*) {
  LoadRecord& l = g_load;
  if (error) {
    if (buffer) hslStreamFile_ReturnBuffer(buffer);
    // load_failed cancels the read itself, so a cancelled piece must not report a second failure.
    if (error == HSL_STREAM_ERROR_CANCELLED) return;
    hslDebugPrintf("hslBankLoadResidentWaveChunkDone: Loading Resident Wave Data failed.\n");
    // Cleared so that load_failed does not try to cancel a request that has already ended in
    // error.
    l.residentRequest = 0;
    fail_load(HSL_ERROR_PREPARE, ".msg", "its resident waves cannot be read");
    return;
  }
  hslArqRequest* r = hslGetArqRequest();
  if (!r) {
    hslDebugPrintf("hslBankLoadResidentWaveChunkDone: ARQ DMA structure alloc failed.\n");
    hslStreamFile_ReturnBuffer(buffer);
    fail_load(HSL_ERROR_PREPARE, ".msg", "no transfer left to move its resident waves");
    return;
  }
  // The request carries the buffer to resident_piece_landed, which gives both back; until then the
  // buffer must stay untouched.
  r->user = buffer;
  // The transfer reads main memory and not the processor's cache, so cached bytes are written out
  // before it is posted.
  DCFlushRange(buffer, size);
  ARQPostRequest(&r->arq, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_LOW, addr_to_word(buffer),
                 l.aram->Address(0) + static_cast<u32>(offset), size, resident_piece_landed);
}

void queue_resident_read() {
  LoadRecord& l = g_load;
  // A result of 0 is not a failure: residentQueued stays false and hslBankLoadTick tries again.
  l.residentRequest =
      hslStreamFile_QueueRequest(l.waveFile, l.header->residentOffset, l.header->residentSize,
                                 kResidentPriority, resident_chunk, nullptr);
  l.residentQueued = l.residentRequest != 0;
}

void header_part_read(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  if (result.error || result.value != l.waveSize) {
    hslDebugPrintf("hslBankLoadComplete: Unable to read wave headers, err %d\n", result.error);
    fail_load(HSL_ERROR_READ, ".msg", "its wave headers cannot be read (%s)",
              result.error ? hvFileErrorText(result.error) : "the file ends early");
    return;
  }
  char why[200];
  // The checks work with 32-bit sizes; a longer file counts as 0xFFFFFFFF bytes instead of losing
  // its high bits.
  const u32 fileSize = static_cast<u32>(std::min<u64>(hvFileGetSize(l.waveFile), 0xFFFFFFFFu));
  if (hslWaveFileLoadHeader(l.header, fileSize, why, sizeof why)) {
    hslDebugPrintf("hslBankLoadComplete: %s: %s\n", l.path, why);
    fail_load(HSL_ERROR_FORMAT, ".msg", "%s", why);
    return;
  }
  // The bank gets these pointers now, but until the load is done load_failed frees them through
  // the load record and then frees the bank without hslBankUnLoad, so nothing is released twice.
  l.bank->waveHeader = l.header;
  l.bank->waveFile = l.waveFile;
  if (l.header->residentSize) {
    l.aram = HSLGCN_ARamBlock::CreateBankBlock(l.header->residentSize);
    if (!l.aram) {
      hslDebugPrintf("hslBankLoadComplete: Unable to alloc ARAM\n");
      fail_load(HSL_ERROR_OUT_OF_MEMORY, ".msg",
                "no room in auxiliary memory for its %u bytes of resident waves",
                l.header->residentSize);
      return;
    }
    // No AddRef: the block's single reference passes to the bank when the load succeeds.
    l.bank->aram = l.aram;
  }
  // Needs only the block's address, so it can run before the samples arrive.
  hslWaveFileSetupSoundTables(l.header, l.aram ? l.aram->Address(0) : 0);
  if (l.header->residentSize)
    queue_resident_read();
  else
    final_step(nullptr);
}

// Learns from the fixed first bytes how long the header part is, then allocates it and reads it
// whole, again from offset 0.
void asset_header_read(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  if (result.error || result.value != HSL_WAVE_FILE_HEADER_BYTES) {
    hslDebugPrintf("hslBankReadWavesComplete: Unable to read asset header, err %d\n", result.error);
    fail_load(HSL_ERROR_READ, ".msg", "%s",
              result.error ? hvFileErrorText(result.error) : "shorter than its header");
    return;
  }
  char why[200];
  const u32 fileSize = static_cast<u32>(std::min<u64>(hvFileGetSize(l.waveFile), 0xFFFFFFFFu));
  if (hslWaveFileCheckHeader(l.temp, fileSize, &l.waveSize, why, sizeof why)) {
    hslDebugPrintf("hslBankReadWavesComplete: %s: %s\n", l.path, why);
    fail_load(HSL_ERROR_FORMAT, ".msg", "%s", why);
    return;
  }
  l.header = static_cast<hsl_wave_file*>(hslCalloc(l.waveSize, "hsl wave headers"));
  if (!l.header) {
    hslDebugPrintf("hslBankReadWavesComplete() couldn't allocate memory\n");
    fail_load(HSL_ERROR_OUT_OF_MEMORY, ".msg", "no memory left for its %u bytes of wave headers",
              l.waveSize);
    return;
  }
  if (!hvFileReadAsync(l.waveFile, 0, l.header, l.waveSize, kReadPriority, header_part_read,
                       nullptr)) {
    hslDebugPrintf("hslBankReadWavesComplete: Unable to start asset information read\n");
    fail_load(HSL_ERROR_READ, ".msg", "its wave headers cannot be read");
  }
}

void bank_closed(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  // Cleared even when the close has failed, so that load_failed does not close the file again.
  l.bankFile = nullptr;
  if (result.error) {
    hslDebugPrintf("hslBankReadSoundsComplete: Unable to close bank file handle\n");
    fail_load(HSL_ERROR_READ, ".mbg", "%s", hvFileErrorText(result.error));
    return;
  }
  char why[200];
  if (hslBankUpdatePtrs(l.bank, l.bankSize, why, sizeof why)) {
    hslDebugPrintf("hslBankReadSoundsComplete: %s: %s\n", l.path, why);
    fail_load(HSL_ERROR_FORMAT, ".mbg", "%s", why);
    return;
  }
  l.temp = static_cast<u8*>(hslCalloc(HSL_WAVE_FILE_HEADER_BYTES, "hsl asset header"));
  if (!l.temp) {
    fail_load(HSL_ERROR_OUT_OF_MEMORY, ".msg", "no memory left to read its header");
    return;
  }
  if (!hvFileReadAsync(l.waveFile, 0, l.temp, HSL_WAVE_FILE_HEADER_BYTES, kReadPriority,
                       asset_header_read, nullptr)) {
    hslDebugPrintf("hslBankReadSoundsComplete: Could not kick of asset header read\n");
    fail_load(HSL_ERROR_READ, ".msg", "its header cannot be read");
  }
}

void bank_read(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  if (result.error || result.value != l.bankSize) {
    hslDebugPrintf("hslBankReadSoundsComplete: Unable to read input bank, err %d\n", result.error);
    fail_load(HSL_ERROR_READ, ".mbg", "%s",
              result.error ? hvFileErrorText(result.error) : "the file ends early");
    return;
  }
  if (!hvFileCloseAsync(l.bankFile, bank_closed, nullptr)) {
    hslDebugPrintf("hslBankReadSoundsComplete: Unable to close bank file handle\n");
    fail_load(HSL_ERROR_READ, ".mbg", "cannot be closed");
  }
}

void waves_opened(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  l.waveFile = hvFileResultFile(result);
  if (!l.waveFile) {
    hslDebugPrintf("hslBankOpenWavesComplete: Couldn't open WAVES file: %s\n", l.path);
    fail_load(HSL_ERROR_OPEN_WAVES, ".msg", "%s", hvFileErrorText(result.error));
    return;
  }
  // The bank is read only once both files are open, so a missing wave file ends the load before
  // any reading.
  if (!hvFileReadAsync(l.bankFile, 0, l.bank, l.bankSize, kReadPriority, bank_read, nullptr)) {
    hslDebugPrintf("hslBankOpenWavesComplete: couldn't kick off bank read: %s\n", l.path);
    fail_load(HSL_ERROR_OUT_OF_MEMORY, ".mbg", "cannot be read");
  }
}

void bank_opened(hvFileCommand* cmd, _hvFileAsyncResult result, void*) {
  hvFileFreeCommand(cmd);
  LoadRecord& l = g_load;
  l.bankFile = hvFileResultFile(result);
  if (!l.bankFile) {
    hslDebugPrintf("hslBankOpenSoundsComplete: Unable to open input bank: %s.\n", l.path);
    fail_load(HSL_ERROR_OPEN_BANK, ".mbg", "%s", hvFileErrorText(result.error));
    return;
  }
  const u64 size = hvFileGetSize(l.bankFile);
  if (size == 0) {
    hslDebugPrintf("hslBankOpenSoundsComplete: invalid input bank, file size <= 0  %s.\n", l.path);
    fail_load(HSL_ERROR_OPEN_BANK, ".mbg", "empty");
    return;
  }
  // A size over 32 bits differs from its clamped copy, so nothing is allocated and the load ends
  // as out of memory.
  l.bankSize = static_cast<u32>(std::min<u64>(size, 0xFFFFFFFFu));
  l.bank = size == l.bankSize ? static_cast<_hslBank*>(hslAlloc(l.bankSize, "hsl bank")) : nullptr;
  if (!l.bank) {
    hslDebugPrintf("hslBankOpenSoundsComplete: Out of memory for structure:%s\n", l.path);
    fail_load(HSL_ERROR_OUT_OF_MEMORY, ".mbg", "no memory left for its %llu bytes",
              static_cast<unsigned long long>(size));
    return;
  }
  char wavePath[kPathMax];
  if (!with_extension(wavePath, l.path, ".msg") ||
      !hvFileOpenAsync(wavePath, HVF_OPEN_READ, waves_opened, nullptr)) {
    hslDebugPrintf("hslBankOpenSoundsComplete: Couldn't start file read: %s\n", l.path);
    fail_load(HSL_ERROR_OUT_OF_MEMORY, ".msg", "cannot be opened");
  }
}

// Frees everything the load made and completes its response with the code.
void load_failed(s32 code) {
  LoadRecord& l = g_load;
  if (!l.inUse) {
    hslDebugPrintf(
        "CRITICAL ERROR: hslBankLoadAsyncFailed cannot report hslError #%d to NULL responder\n",
        code);
    return;
  }
  // Balances the increment made when the load started; after a success the count stays up until
  // hslBankUnLoad.
  if (l.system) l.system->bankCount--;
  // Cancelled before the file is closed and the block released, since the read takes from one and
  // its data goes to the other.
  if (l.residentRequest) hslStreamFile_CancelRequest(l.residentRequest, FALSE);
  // Only once preparing is set: in an earlier failure the bank's tables may still be file offsets,
  // or not read at all.
  if (l.preparing) unload_contents(l.bank);
  close_async(l.bankFile);
  close_async(l.waveFile);
  hslFree(l.temp);
  hslFree(l.header);
  if (l.aram) l.aram->Release();
  hslFree(l.bank);
  _hslAsyncResponse* r = l.response;
  l = {};
  if (!r) return;
  complete(r, HSL_ASYNC_FAILED, static_cast<u32>(code));
}

// A bank's name stays on the disc: no "..", no device (':') and no '\\' in it. A name alone
// (the wave path empty) is a whole disc path and may start with '/'; under a wave path it may not.
bool name_stays_on_disc(const char* name, bool alone) {
  if (!*name || (name[0] == '/' && !alone) || std::strpbrk(name, ":\\")) return false;
  // Looks at each part between slashes: "a/../b" is refused for its middle part, while "a..b"
  // passes, as only a whole part of two dots counts.
  for (const char* part = name; part;) {
    const char* slash = std::strchr(part, '/');
    const size_t n = slash ? static_cast<size_t>(slash - part) : std::strlen(part);
    if (n == 2 && part[0] == '.' && part[1] == '.') return false;
    part = slash ? slash + 1 : nullptr;
  }
  return true;
}

// Starts the load; a failure to start completes the response at once.
void hslBankLoadAsyncInternal(_hslSystem* system, const char* name, _hslAsyncResponse* response) {
  LoadRecord& l = g_load;
  l = {};
  l.inUse = true;
  l.system = system;
  l.response = response;
  // Raised before the first thing that can fail, because load_failed lowers it again.
  system->bankCount++;
  const size_t pathLen = std::strlen(system->wavePath), nameLen = std::strlen(name);
  if (!name_stays_on_disc(name, pathLen == 0) || pathLen + nameLen >= kPathMax) {
    hslDebugPrintf("hslBankLoadAsync Error: Couldn't start async open: %s\n", name);
    std::snprintf(l.path, sizeof l.path, "%.200s", name);
    fail_load(HSL_ERROR_OPEN_BANK, nullptr, "not the name of a bank on the disc");
    return;
  }
  std::memcpy(l.path, system->wavePath, pathLen);
  // No separator is added, so a wave path has to bring its own, as in "snd/" and "door".
  std::memcpy(l.path + pathLen, name, nameLen + 1);
  cut_extension(l.path);
  char bankPath[kPathMax];
  if (!with_extension(bankPath, l.path, ".mbg") ||
      !hvFileOpenAsync(bankPath, HVF_OPEN_READ, bank_opened, nullptr)) {
    hslDebugPrintf("hslBankLoadAsync Error: Couldn't start async open: %s\n", l.path);
    fail_load(HSL_ERROR_OPEN_BANK, ".mbg", "cannot be opened");
  }
}

// ---- The queue -------------------------------------------------------------------------------

constexpr int kQueueLength = 20;

// start_next takes a request from QUEUED to LOADING; a cancel on the way takes it from LOADING to
// CANCEL. A cancelled QUEUED request is removed at once and never reaches CANCEL.
enum : s32 { REQUEST_NEW = 0, REQUEST_QUEUED = 1, REQUEST_LOADING = 2, REQUEST_CANCEL = 3 };

// The response belongs to the caller and must live until it completes. While the load runs, its
// callback field holds queueCallback, and callerCallback keeps the caller's own.
struct LoadRequest {
  _hslSystem* system;
  u32 mode;
  char name[kNameMax + 1];
  _hslAsyncResponse* response;
  s32 state;
  hslAsyncCallback queueCallback;
  hslAsyncCallback callerCallback;
  bool inUse;
};

struct QueueNode {
  LoadRequest* request;
  QueueNode* next;
  QueueNode* prev;
  bool inUse;
};

struct LoadQueue {
  LoadRequest requests[kQueueLength];
  QueueNode nodes[kQueueLength];
  QueueNode* head;
  QueueNode* tail;
  bool busy;  // the queue is at work: a completion inside it does not start the next load
};
LoadQueue g_queue;

void queue_done(_hslAsyncResponse* response);

// Unlinks the node, then wipes the request and, after it, the node, whose pointer to the request
// is lost by that. The fill leaves inUse non-zero, so it is cleared afterwards, or the slot would
// look taken. Callers must copy what they still need beforehand.
void free_node(QueueNode* n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    g_queue.head = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    g_queue.tail = n->prev;
  std::memset(n->request, kFreedFill, sizeof *n->request);
  n->request->inUse = false;
  std::memset(n, kFreedFill, sizeof *n);
  n->inUse = false;
}

// A request in CANCEL counts as loading, because its load runs on to its end and occupies g_load.
QueueNode* loading_node() {
  for (QueueNode* n = g_queue.head; n; n = n->next)
    if (n->request->state == REQUEST_LOADING || n->request->state == REQUEST_CANCEL) return n;
  return nullptr;
}

// Starts queued requests until one is loading (a start that fails completes at once).
void start_next() {
  // A start that fails at once comes back here through queue_done while the loop below runs. The
  // flag makes that inner call return, and the loop goes on to the next request instead of
  // nesting.
  if (g_queue.busy) return;
  g_queue.busy = true;
  while (!loading_node()) {
    QueueNode* n = g_queue.head;
    while (n && n->request->state != REQUEST_QUEUED) n = n->next;
    if (!n) break;
    LoadRequest* r = n->request;
    // Changed before the start, because queue_done finds the request by its state and may run
    // before the start returns.
    r->state = REQUEST_LOADING;
    r->callerCallback = r->response->callback;
    r->response->callback = r->queueCallback;
    hslBankLoadAsyncInternal(r->system, r->name, r->response);
  }
  g_queue.busy = false;
}

void queue_done(_hslAsyncResponse* response) {
  QueueNode* n = loading_node();
  if (!n || n->request->response != response) return;
  LoadRequest* r = n->request;
  response->callback = r->callerCallback;
  const bool cancelled = r->state == REQUEST_CANCEL;
  _hslBank* bank = hslResponseBank(response);
  char name[kNameMax + 1];
  std::memcpy(name, r->name, sizeof name);
  // Copied before the callback, which may reuse the response for another load.
  const s32 status = response->status;
  const u32 result = response->result;
  // A cancel does not stop a running load, so a bank that arrived all the same is unloaded here
  // and the caller gets none.
  if (cancelled && bank) hslBankUnLoad(bank);

  // The loading request first, then the others of the same name in queue order.
  const bool wasBusy = g_queue.busy;
  // The callbacks below may call hslBankLoadAsync; with busy set that only queues, and the start
  // waits until the end of this function.
  g_queue.busy = true;
  // Freed before the callback, or hslBankLoadAsync would find the response still queued and ignore
  // its reuse.
  free_node(n);
  if (cancelled)
    complete(response, HSL_ASYNC_CANCELLED_LOADING, 0);
  else if (response->callback)
    response->callback(response);
  for (QueueNode* m = g_queue.head; m;) {
    QueueNode* next = m->next;
    LoadRequest* o = m->request;
    // One load serves the queued requests of the same name: they get the same status and result,
    // hence the same bank and not a copy. After a cancel they stay queued and are loaded afresh.
    if (hvFileStringCompareIgnoreCase(o->name, name) == 0) {
      _hslAsyncResponse* other = o->response;
      if (cancelled && o->state == REQUEST_CANCEL) {
        free_node(m);
        complete(other, HSL_ASYNC_CANCELLED_LOADING, 0);
      } else if (!cancelled && o->state == REQUEST_QUEUED) {
        free_node(m);
        complete(other, status, result);
      }
    }
    m = next;
  }
  g_queue.busy = wasBusy;
  // Returns at once if the queue was already busy on entry; the outer loop then starts the next
  // request.
  start_next();
}

}  // namespace

// The callback may run before this returns, since start_next can begin the load and see it fail at
// once. Refusals complete the response too, but a null response or one already queued is left
// alone.
void hslBankLoadAsync(_hslSystem* system, u32 mode, const char* name, _hslAsyncResponse* response) {
  if (!response) return;
  for (QueueNode* n = g_queue.head; n; n = n->next)
    if (n->request->response == response) return;  // already queued: it reports once
  response->status = HSL_ASYNC_PENDING;
  response->result = 0;
  if (!system || !name || std::strlen(name) > kNameMax) {
    hslDebugPrintf("hslBankLoadAsync Error: Couldn't start async open: %s\n", name ? name : "");
    std::snprintf(
        g_failure, sizeof g_failure, "%.200s: %s", name ? name : "(no name)",
        system ? "not the name of a bank on the disc" : "the sound library is not started");
    complete(response, HSL_ASYNC_FAILED, HSL_ERROR_OPEN_BANK);
    return;
  }
  LoadRequest* r = nullptr;
  QueueNode* n = nullptr;
  for (int i = 0; i < kQueueLength; i++) {
    if (!r && !g_queue.requests[i].inUse) r = &g_queue.requests[i];
    if (!n && !g_queue.nodes[i].inUse) n = &g_queue.nodes[i];
  }
  // The request being loaded keeps its slot, so the limit of 20 counts it along with those
  // waiting.
  if (!r || !n) {
    std::snprintf(g_failure, sizeof g_failure, "%s: more than %d bank loads wait", name,
                  kQueueLength);
    complete(response, HSL_ASYNC_FAILED, HSL_ERROR_OUT_OF_MEMORY);
    return;
  }
  *r = {};
  r->inUse = true;
  r->system = system;
  r->mode = mode;
  std::memcpy(r->name, name, std::strlen(name) + 1);
  r->response = response;
  r->state = REQUEST_QUEUED;
  r->queueCallback = queue_done;
  *n = {};
  n->inUse = true;
  n->request = r;
  n->prev = g_queue.tail;
  if (g_queue.tail)
    g_queue.tail->next = n;
  else
    g_queue.head = n;
  g_queue.tail = n;
  start_next();
}

// Returns how many requests it hit. If "door" is loading and also waits once, the result is 2: the
// waiting one is reported right here, while the loading one is only marked, and queue_done reports
// it when its load ends. A request already marked is not counted again.
s32 hslBankLoadAsyncCancelNamed(const char* name) {
  if (!name) return 0;
  s32 count = 0;
  const bool wasBusy = g_queue.busy;
  g_queue.busy = true;
  for (QueueNode* n = g_queue.head; n;) {
    QueueNode* next = n->next;
    LoadRequest* r = n->request;
    if (hvFileStringCompareIgnoreCase(r->name, name) == 0) {
      if (r->state == REQUEST_QUEUED) {
        _hslAsyncResponse* response = r->response;
        free_node(n);
        complete(response, HSL_ASYNC_CANCELLED_QUEUED, 0);
        count++;
      } else if (r->state == REQUEST_LOADING) {
        r->state = REQUEST_CANCEL;
        count++;
      }
    }
    n = next;
  }
  g_queue.busy = wasBusy;
  return count;
}

// Has to be called again and again while a load runs: a final step held up by a full ring, or a
// resident read that found no free record, goes on only from here. l.aram is set only after the
// header has been checked, so testing it keeps the read from starting too early.
void hslBankLoadTick() {
  LoadRecord& l = g_load;
  if (!l.inUse) return;
  if (l.finalPending)
    final_step(nullptr);
  else if (l.header && l.header->residentSize && !l.residentQueued && l.aram)
    queue_resident_read();
}

// A later success does not clear the text, so it is worth reading only after a response has
// failed.
const char* hslBankLoadFailure() { return g_failure; }
