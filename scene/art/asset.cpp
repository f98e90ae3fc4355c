// asset.cpp -- art and animation sections: their checks and in-place fix-up, the lookups by name
// and by art id, animated textures from wiff headers, and the model loaders.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/file/rv_fileinfo.h"
#include "platform/os.h"
#include "scene/anim/anim_block.h"
#include "scene/art/art.h"
#include "scene/art/art_local.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"

// Turns art and animation sections, read as big-endian bytes, into native data in the memory they
// were loaded to, and answers lookups over them. A reader checks the header and the items before
// it writes anything, then converts the item table, fixes up the data and marks the slot file
// processed. The table recorded in the slot file is the state the rest shares: lookups search it
// by name or art id, and their result becomes a texture, a data pointer, an animated-texture
// control or a model object. art_install hands the readers to the slot code and some lookups to
// the twod services.
SERVICE_TABLE_DEFINE(art_services, ART_SERVICES, scene_art);

namespace {

constexpr u32 ITEM_SIZE = 16;
// The row is chosen by player (0, or anything else for the second row);
// load_named_model_for_player tries the two slots of a row in this order.
constexpr sec_slot_handle PLAYER_ART_SLOTS[2][2] = {{0x3000a, 0x3000b}, {0x4000a, 0x4000b}};
constexpr sec_slot_handle BGND_ART_SLOT = 0x2001e;

// The section's name, with the bundle file that holds it (as the player finds it on the disc).
const char* file_name(const sec_slot_file* f) {
  const rv_file_info* r = f->record;
  if (!r || !r->name) return "(unnamed section)";
  const rv_file_table* bundle = r->table;
  if (!bundle || !bundle[0].record || !bundle[0].record->name) return r->name;
  // One static buffer serves every call, so a result holds only until the next call, and a message
  // can use just one such name. Two names of 63 characters, the text between them and the
  // terminator take 133 of the 136 bytes.
  static char name[2 * 64 + 8];
  std::snprintf(name, sizeof name, "%.63s (in %.63s)", r->name.get(), bundle[0].record->name.get());
  return name;
}

bool is_texture(u32 kind) {
  kind &= ART_SEC_KIND_MASK;
  return kind == ART_SEC_TEXTURE || kind == ART_SEC_TEXTURE_ORDINAL;
}

// Whether this slot file's section was processed before: only the section readers record an
// item table in the slot file, which the slot code clears for every file it queues. The
// section's own processed flag is outside data and is never trusted for this.
bool processed_before(const sec_slot_file* f, const u8* base) {
  return base && f->item_table.get() == base + ART_SEC_HEADER_SIZE;
}
// Marks the section processed (a non-zero flag in either byte order).
void set_processed_flag(u8* base) {
  // The bytes read as 1 in big-endian order and as 0x01000000 in little-endian order, so a test
  // against zero works in both.
  static const u8 one[4] = {0, 0, 0, 1};
  std::memcpy(base + 8, one, 4);
}

// ---- Checks -------------------------------------------------------------------------------------
// A read section as the checks see it: its bytes and, once the header passed, its table.
struct Section {
  const sec_slot_file* file;
  u8* base;
  u32 length;
  u32 count;
  u32 tableEnd;  // end of the item table, where item names are counted from
  // Does no range check: callers keep i below count, which check_header has shown to fit the
  // section.
  const u8* item(u32 i) const { return base + ART_SEC_HEADER_SIZE + ITEM_SIZE * i; }
};

bool refuse(const Section& s, s32 item, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Always returns false, so a check can report and fail in one return statement. A negative item
// means the complaint concerns the whole section; a longer reason is cut to fit the buffer.
bool refuse(const Section& s, s32 item, const char* fmt, ...) {
  char why[160];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(why, sizeof why, fmt, args);
  va_end(args);
  if (item >= 0)
    OSReport("section %s: item %d: %s; the section is not processed\n", file_name(s.file), item,
             why);
  else
    OSReport("section %s: %s; the section is not processed\n", file_name(s.file), why);
  return false;
}

// The header: a read section with the tag, whose item table fits its length.
bool check_header(Section& s) {
  // Nothing was read: the file layer has said why (the bundle cannot be opened, the member is
  // not in it, the section does not fit its slot).
  if (!s.base || s.length == 0) return false;
  if (s.length < ART_SEC_HEADER_SIZE || art_be32(s.base) != ART_SEC_TAG)
    return refuse(s, -1, "no 'SEC ' header");
  s.count = art_be32(s.base + 16);
  // Computed in 64 bits because the count comes from the file: 0x10000000 items of 16 bytes would
  // wrap to 0 in 32 bits and pass the test below.
  const u64 tableEnd = ART_SEC_HEADER_SIZE + u64(ITEM_SIZE) * s.count;
  if (tableEnd > s.length)
    return refuse(s, -1, "%u items do not fit its %u bytes", s.count, s.length);
  s.tableEnd = u32(tableEnd);
  return true;
}

// An item's data lies after the name pool and inside the section.
bool check_data(const Section& s, u32 i, u32 offset, u32 size, u32 dataStart) {
  // The sum is 64-bit so that offset 0xFFFFFFF0 with size 0x20 cannot wrap to 0x10 and seem to
  // fit. An empty item exactly at the section's end passes.
  if (offset < dataStart || u64(offset) + size > s.length)
    return refuse(s, s32(i), "data of %u bytes at %u lies outside %u to %u", size, offset,
                  dataStart, s.length);
  return true;
}

// Every name ends inside the section, within ART_SEC_NAME_MAX characters (which also bounds the
// work a section of many items can ask for); the end of the last one, where item data may begin.
bool check_names(const Section& s, u32* namesEnd) {
  *namesEnd = s.tableEnd;
  for (u32 i = 0; i < s.count; ++i) {
    const u32 name = art_be32(s.item(i) + 12);
    // The bytes from the name's start to the section's end, or 0 when it starts at or past that
    // end. With the table ending at 100, a name at 20 and a length of 130, 10 bytes are left to
    // search.
    const u64 left = u64(s.tableEnd) + name < s.length ? s.length - s.tableEnd - name : 0;
    const void* nul =
        left ? std::memchr(s.base + s.tableEnd + name, 0, std::min<u64>(left, ART_SEC_NAME_MAX + 1))
             : nullptr;
    if (!nul)
      return refuse(s, s32(i), "its name at %u does not end inside the section within %u bytes",
                    name, ART_SEC_NAME_MAX + 1);
    // One past the terminator, counted from the section's start. The largest is kept because names
    // need not be stored in item order.
    const u32 end = u32(static_cast<const u8*>(nul) + 1 - s.base);
    if (end > *namesEnd) *namesEnd = end;
  }
  return true;
}

// Everything the art fix-up and the texture reader rely on, before anything is written.
bool check_art_items(const Section& s) {
  // An art id carries the file id in its upper 16 bits, so a larger one could never be matched by
  // by_artid.
  if (art_be32(s.base + 12) > 0xFFFF)
    return refuse(s, -1, "file id %u does not fit 16 bits", art_be32(s.base + 12));
  u32 dataStart = 0;
  if (!check_names(s, &dataStart)) return false;
  s32 firstTexture = -1;
  u32 lastTextureOffset = 0, relocatedEnd = 0;
  for (u32 i = 0; i < s.count; ++i) {
    const u8* row = s.item(i);
    const u32 kind = art_be32(row) & ART_SEC_KIND_MASK, offset = art_be32(row + 4),
              size = art_be32(row + 8);
    if (!check_data(s, i, offset, size, dataStart)) return false;
    // Texture offsets must rise strictly because read_textures walks them with a single stream
    // that only moves forward.
    if (is_texture(kind)) {
      if (firstTexture >= 0 && offset <= lastTextureOffset)
        return refuse(s, s32(i), "texture data at %u does not follow the previous texture's (%u)",
                      offset, lastTextureOffset);
      if (firstTexture < 0) firstTexture = s32(i);
      lastTextureOffset = offset;
      continue;
    }
    // Textures must form the tail of the table: process_art_section_data hands everything after
    // the last other item to read_textures as one run.
    if (firstTexture >= 0)
      return refuse(s, firstTexture, "a texture comes before item %u, which is not one", i);
    if (kind != ART_SEC_RELOCATABLE) continue;
    // A relocatable block: on a word boundary, its count and words inside it, pointing inside
    // the section, and not overlapping an earlier block (a word relocated twice would point
    // anywhere).
    const u32 words = size >= 4 ? art_be32(s.base + offset) : 0;
    if (offset % 4)
      return refuse(s, s32(i), "its relocatable block at %u is not on a 4-byte boundary", offset);
    // The count word and its offsets must fit: 12 bytes hold two offsets (2 * 4 + 4), and three
    // would need 16. The 64-bit product keeps a huge count from wrapping to a small one.
    if (size < 4 || u64(words) * 4 + 4 > size)
      return refuse(s, s32(i), "a relocatable block of %u bytes cannot hold %u offsets", size,
                    words);
    // Comparing with the last end alone is enough because it also forces the blocks into rising
    // order.
    if (offset < relocatedEnd)
      return refuse(s, s32(i), "its relocatable block overlaps an earlier one");
    // Covers only the count and the offsets, the words relocate rewrites, not the rest of the
    // item. A block at 200 with 3 offsets ends here at 216.
    relocatedEnd = offset + 4 + 4 * words;
    for (u32 k = 0; k < words; ++k) {
      const u32 target = art_be32(s.base + offset + 4 + 4 * k);
      // Offsets count from the block's own start, its count word included: a target of 40 in a
      // block at 200 means byte 240 of the section.
      if (u64(offset) + target >= s.length)
        return refuse(s, s32(i),
                      "relocation %u points %u bytes past the block, outside the section", k,
                      target);
    }
  }
  return true;
}

// Animation blocks lie after the item table, one after another: each is turned into native
// order in place, and a byte turned twice would undo the checks made on it.
bool check_anim_items(const Section& s) {
  u32 previousEnd = s.tableEnd;
  for (u32 i = 0; i < s.count; ++i) {
    const u8* row = s.item(i);
    const u32 offset = art_be32(row + 4), size = art_be32(row + 8);
    // Offset 0 means there is no animation at this index; the row stays, so the later items keep
    // their numbers.
    if (!offset) continue;
    if (!check_data(s, i, offset, size, previousEnd)) return false;
    // Cannot wrap, since check_data has just bounded the sum by the section's length.
    previousEnd = offset + size;
  }
  return true;
}

// ---- Fix-up -------------------------------------------------------------------------------------
sec_item_rec* items_of(const sec_slot_file* f) {
  return static_cast<sec_item_rec*>(f->item_table.get());
}

// Storing the table address is also what makes processed_before true from now on, so it is done
// only for a section that passed its checks. The file id can be read at any point, because the
// fix-up leaves the header's fields other than the flag big-endian.
void record(sec_slot_file* f, const Section& s, bool art) {
  f->item_count = s32(s.count);
  f->item_table = s.base + ART_SEC_HEADER_SIZE;
  if (art) f->file_id = s32(art_be32(s.base + 12));
}

// Comes last in both readers: is_art accepts a file only once processed is set, so lookups don't
// see a half-converted table.
void finish(sec_slot_file* f) {
  sec_slot_file_free_async(f);
  f->processed = 1;
}

// The item table into native order; names become pointers in art sections.
void items_to_host_order(const Section& s, bool art) {
  auto* items = reinterpret_cast<sec_item_rec*>(s.base + ART_SEC_HEADER_SIZE);
  for (u32 i = 0; i < s.count; ++i) {
    // The row and items[i] are the same 16 bytes, so all four words are read before any is
    // written.
    const u8* row = s.item(i);
    const u32 kind = art_be32(row), data = art_be32(row + 4), size = art_be32(row + 8),
              name = art_be32(row + 12);
    items[i].kind = kind;
    items[i].data = data;
    items[i].size = size;
    // Art names become addresses that can be compared directly. Animation names were never
    // checked, so they stay plain offsets and must not be used as strings.
    if (art)
      items[i].name = reinterpret_cast<const char*>(s.base + s.tableEnd + name);
    else
      items[i].name.raw = name;
  }
}

// Replaces each offset with the address it stands for, so it must run exactly once per block. The
// count is kept in a local because word 0 is native after the first store; the offsets are words 1
// to count, inclusive.
void relocate(u8* block) {
  const u32 count = art_be32(block);
  auto* words = reinterpret_cast<u32*>(block);
  words[0] = count;
  for (u32 k = 1; k <= count; ++k) words[k] = addr_to_word(block + art_be32(block + 4 * k));
}

// Reads the texture records of items first..count-1 into textures over the section's pixels.
void read_textures(sec_slot_file* f, const Section& s, u32 first) {
  sec_item_rec* items = items_of(f);
  RwMemory mem = {s.base, s.length};
  RwStream* stream = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  for (u32 i = first; i < s.count; ++i) {
    const u32 offset = items[i].data;
    // Cleared before reading, so a texture that fails, or a stream that did not open, leaves 0 and
    // not a file offset that would pass for an address.
    items[i].data = 0;
    if (!stream) continue;
    // The stream stands where the previous read stopped. Going back is not possible, and the
    // unsigned difference in the skip below would wrap.
    if (u32(stream->position) > offset) {
      OSReport("section %s: item %d: its texture overlaps the one before; it stays empty\n",
               file_name(f), s32(i));
      continue;
    }
    RwStreamSkip(stream, offset - u32(stream->position));
    u8 n = 0;
    char name[256];
    u32 size[2];
    RwTexture* t = nullptr;
    // A record is a length byte, that many name characters, two size words and then the native
    // texture; the reads must keep this order.
    if (RwStreamRead(stream, &n, 1) != 1 || RwStreamRead(stream, name, n) != n ||
        !RwStreamReadInt32(stream, reinterpret_cast<s32*>(size), 8) ||
        !inplaceNativeTextureRead(stream, &t)) {
      OSReport("section %s: item %d: its texture cannot be read (%s)\n", file_name(f), s32(i),
               RwErrorGetMessage());
      continue;
    }
    // n is at most 255, so the terminator still falls inside the 256-byte buffer.
    name[n] = '\0';
    RwRaster* r = RwTextureGetRaster(t);
    // Only a raster with more than one level has mipmaps to filter between.
    RwTextureSetFilterMode(t, RwRasterGetNumLevels(r) > 1 ? rwFILTERMIPLINEAR : rwFILTERLINEAR);
    RwTextureSetName(t, name);
    r->originalWidth = s32(size[0]);
    r->originalHeight = s32(size[1]);
    items[i].data = addr_to_word(t);
  }
  if (stream) RwStreamClose(stream, nullptr);
}

// The section's length: the member's own length where its bundle's table lists it, else the
// bytes it occupies in the slot (its length rounded up to 128).
u32 section_length(const sec_slot_file* f) {
  const rv_file_info* record = f->record;
  // Row 0 is skipped, being the bundle's own entry, and a row without a record ends the table. A
  // member of 1000 bytes in 1024 occupied ones gives 1000; a listed length beyond the occupied
  // bytes is cut to them.
  if (record && record->table)
    for (const rv_file_table* row = record->table.get() + 1; row->record; ++row)
      if (row->record.get() == record) return row->length < f->occupied ? row->length : f->occupied;
  return f->occupied;
}

Section section_of(sec_slot_file* f) { return {f, f->address.get(), section_length(f), 0, 0}; }

}  // namespace

// ---- Section readers ----------------------------------------------------------------------------
void process_art_section_data(sec_slot_file* f) {
  Section s = section_of(f);
  if (!check_header(s)) return;
  // A second conversion would swap native rows back and relocate addresses as if they were
  // offsets, so only the finishing step is repeated. This comes before the flag test because the
  // first pass set that flag itself.
  if (processed_before(f, s.base)) {
    finish(f);
    return;
  }
  if (art_be32(s.base + 8) != 0) {
    refuse(s, -1, "its processed flag is set in the file");
    return;
  }
  if (!check_art_items(s)) return;
  // Recorded before the loops below, which reach the rows through items_of.
  record(f, s, true);
  items_to_host_order(s, true);
  // Finds where the textures begin: with three data items followed by two textures it ends at 2,
  // and reading starts at item 3. It stays -1 when all items are textures, and then reading starts
  // at 0.
  s32 lastOther = -1;
  for (u32 i = 0; i < s.count; ++i) {
    const sec_item_rec& item = items_of(f)[i];
    if (is_texture(item.kind)) continue;
    lastOther = s32(i);
    if ((item.kind & ART_SEC_KIND_MASK) == ART_SEC_RELOCATABLE) relocate(s.base + item.data);
  }
  if (lastOther + 1 < s32(s.count)) read_textures(f, s, u32(lastOther + 1));
  set_processed_flag(s.base);
  finish(f);
}

// Unlike the art reader, it still has work on a section processed before: the caller's output
// table is filled from the finished rows on each call.
void process_anim_section_data(sec_slot_file* f) {
  Section s = section_of(f);
  if (!check_header(s)) return;
  if (!processed_before(f, s.base)) {
    if (!check_anim_items(s)) return;
    items_to_host_order(s, false);
    // The table is reached through the section because record runs only after the blocks are
    // loaded, so items_of would not find it yet.
    sec_item_rec* items = reinterpret_cast<sec_item_rec*>(s.base + ART_SEC_HEADER_SIZE);
    for (u32 i = 0; i < s.count; ++i) {
      if (!items[i].data) continue;
      u8* block = s.base + items[i].data;
      char label[160];
      std::snprintf(label, sizeof label, "%s item %u", file_name(f), i);
      // On success the row's offset is replaced by the block's address and the script learns its
      // item number; on failure the row becomes 0, the same as an item without an animation.
      if (anim_block_load(block, items[i].size, label)) {
        reinterpret_cast<anim_script*>(block)->index = u16(i);
        items[i].data = addr_to_word(block);
      } else {
        items[i].data = 0;
      }
    }
    set_processed_flag(s.base);
    record(f, s, false);
  }
  if (f->output_table) {
    // The smaller count wins: ten animations for a table of eight fill entries 0 to 7, while
    // entries beyond a short section are left untouched.
    const u32 filled = std::min<u32>(s.count, f->output_count);
    if (filled < s.count)
      OSReport("section %s: %u animations for a table of %u; items %u on are left out\n",
               file_name(f), s.count, filled, filled);
    for (u32 i = 0; i < filled; ++i)
      f->output_table.get()[i] = word_to_addr<void>(items_of(f)[i].data);
  }
  finish(f);
}

// Destroys the textures made by read_textures; other items own nothing outside the section.
// Clearing each row makes a second call pass over it, and a file without a table is left alone.
void annihilate_art_section_data(sec_slot_file* f) {
  sec_item_rec* items = items_of(f);
  for (s32 i = 0; items && i < f->item_count; ++i) {
    if (!is_texture(items[i].kind) || !items[i].data) continue;
    RwTexture* t = word_to_addr<RwTexture>(items[i].data);
    // hand_out may have raised the count to 2, and RwTextureDestroy frees only when the count
    // drops to zero, so it is forced to 1 first.
    t->refCount = 1;
    RwTextureDestroy(t);
    items[i].data = 0;
  }
}

// ---- Item searches ------------------------------------------------------------------------------
namespace {

enum class Sort { any, texture, data };

// Sort::data means anything that is not a texture, relocatable blocks included.
bool of_sort(const sec_item_rec& item, Sort sort) {
  return sort == Sort::any || is_texture(item.kind) == (sort == Sort::texture);
}

// Guards every name comparison: only processed art sections hold names as pointers.
bool is_art(const sec_slot_file* f) {
  return f->processed && f->record && f->record->kind == RV_FILE_ART && f->item_table;
}

// The first item of the file with the name and of the sort, or -1.
s32 find_named(const sec_slot_file* f, const char* name, Sort sort) {
  const sec_item_rec* items = items_of(f);
  for (s32 i = 0; i < f->item_count; ++i)
    if (of_sort(items[i], sort) && !std::strcmp(items[i].name.get(), name)) return i;
  return -1;
}

// A null file means nothing was found, so test it before calling rec or data.
struct Found {
  sec_slot_file* file;
  s32 item;
  explicit operator bool() const { return file != nullptr; }
  sec_item_rec& rec() const { return items_of(file)[item]; }
  // Valid only for items that are not textures, whose data is still an offset; a texture row holds
  // the address of its RwTexture.
  u8* data() const { return file->address.get() + rec().data; }
};

// When several files hold the name, the earliest one in the slot wins. Files count from 1, and the
// first null ends the search.
Found named_first_to_last(sec_slot_handle slot, const char* name, Sort sort) {
  for (s32 n = 1; sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, n); ++n)
    if (s32 i = is_art(f) ? find_named(f, name, sort) : -1; i >= 0) return {f, i};
  return {nullptr, -1};
}

// When several files hold the name, the latest one in the slot wins; within a file it is still the
// first matching item.
Found named_last_to_first(sec_slot_handle slot, const char* name, Sort sort) {
  for (s32 n = get_slot_file_count(slot); n >= 1; --n) {
    sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, n);
    if (s32 i = f && is_art(f) ? find_named(f, name, sort) : -1; i >= 0) return {f, i};
  }
  return {nullptr, -1};
}

// The item of an art id, searching files last to first by file id.
Found by_artid(sec_slot_handle slot, artid id, Sort sort) {
  for (s32 n = get_slot_file_count(slot); n >= 1; --n) {
    sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, n);
    if (!f || !is_art(f) || u32(f->file_id) != id >> 16) continue;
    // Id 0x00120003 means item 3 of the file whose id is 0x12. The last file with that id decides:
    // if its item is out of range or of the wrong sort, earlier files are not tried.
    const s32 i = s32(id & 0xFFFF);
    if (i >= f->item_count || !of_sort(items_of(f)[i], sort)) return {nullptr, -1};
    return {f, i};
  }
  return {nullptr, -1};
}

RwTexture* hand_out(const Found& found, const char* name) {
  RwTexture* t = found ? word_to_addr<RwTexture>(found.rec().data) : nullptr;
  if (!t) return nullptr;
  // Sets the count rather than adding to it: one RwTextureDestroy by the receiver leaves the
  // texture alive for the section, however often it is handed out.
  t->refCount = 2;
  if (name) RwTextureSetName(t, name);
  return t;
}

// Gives a pointer into the section, not a copy, so it is good only while the section stays in its
// slot. The size is written only when an item was found.
void* data_block(const Found& found, u32* size) {
  if (!found) return nullptr;
  if (size) *size = found.rec().size;
  return found.data();
}

// The index of the file's first kind-3 item, or -1.
s32 first_ordinal_item(const sec_slot_file* f) {
  const sec_item_rec* items = items_of(f);
  for (s32 i = 0; i < f->item_count; ++i)
    if ((items[i].kind & ART_SEC_KIND_MASK) == ART_SEC_TEXTURE_ORDINAL) return i;
  return -1;
}

// The texture of item i, when it is a texture item that was read.
RwTexture* texture_of(const sec_slot_file* f, s32 i) {
  if (i < 0 || i >= f->item_count || !is_texture(items_of(f)[i].kind)) return nullptr;
  return word_to_addr<RwTexture>(items_of(f)[i].data);
}

// An animated-texture control over the frames a wiff header names.
ani_texture_control* build_wiff(const Found& found) {
  if (!found) return nullptr;
  if (found.rec().size < 12) {
    OSReport("section %s: item %d: a wiff header needs 12 bytes, it has %u\n",
             file_name(found.file), found.item, found.rec().size);
    return nullptr;
  }
  const u8* header = found.data();
  const u32 frames = art_be32(header), alpha = art_be32(header + 8);
  const s32 firstOrdinal = s32(art_be32(header + 4));
  if (frames > u32(ANI_TEXTURE_MAX_FRAMES)) {
    OSReport("section %s: item %d: %u animated-texture frames, at most %d\n", file_name(found.file),
             found.item, frames, ANI_TEXTURE_MAX_FRAMES);
    return nullptr;
  }
  ani_texture_control* c = get_ani_texture_control();
  if (!c) return nullptr;
  set_ani_texture_framerate(c, 1.0f);
  const s32 first = first_ordinal_item(found.file);
  // The ordinal counts from the file's first ordinal texture, and frames then follow item by item.
  // With that texture at item 6 and ordinal 4, three frames with alpha use items 10 to 15, colour
  // and alpha in turn. The sum is 64-bit so that an extreme ordinal cannot overflow before the
  // range test.
  s64 item = s64(first) + firstOrdinal;
  auto take = [&](RwTexture** out) {
    *out = first >= 0 && item >= 0 && item < found.file->item_count
               ? texture_of(found.file, s32(item))
               : nullptr;
    if (!*out) return false;
    // Replaces the filter chosen in read_textures, so frames do not use mipmaps; wrapping is kept
    // to rasters with power-of-two sides.
    RwTextureSetFilterMode(*out, rwFILTERLINEAR);
    RwTextureSetAddressing(*out, is_raster_power_of_two(RwTextureGetRaster(*out))
                                     ? rwTEXTUREADDRESSWRAP
                                     : rwTEXTUREADDRESSCLAMP);
    ++item;
    return true;
  };
  for (u32 j = 0; j < frames; ++j) {
    RwTexture* frame = nullptr;
    if (!take(&frame)) {
      destroy_ani_texture_control(c);
      return nullptr;
    }
    // The count is raised to take in frame j before its textures are set.
    set_ani_texture_numframes(c, s32(j + 1));
    set_ani_texture_rwtexture(c, s32(j), frame);
    if (!alpha) continue;
    if (!take(&frame)) {
      destroy_ani_texture_control(c);
      return nullptr;
    }
    set_ani_texture_rwtexture_a(c, s32(j), frame);
    ani_texture_has_alpha_frames(c);
  }
  return c;
}

}  // namespace

// ---- Lookups ------------------------------------------------------------------------------------
u32 get_artid_of_named_item_in_slot(sec_slot_handle slot, const char* name) {
  const Found found = named_first_to_last(slot, name, Sort::any);
  // Packs file id and item the way by_artid unpacks them: file 0x12, item 3 gives 0x00120003. A
  // failed search returns 0.
  return found ? u32(found.file->file_id) << 16 | u32(found.item) : 0;
}

RwTexture* load_named_tga_from_slot(sec_slot_handle slot, const char* name) {
  return hand_out(named_first_to_last(slot, name, Sort::texture), name);
}

RwTexture* load_tga(sec_slot_handle slot, artid id) {
  return hand_out(by_artid(slot, id, Sort::texture), nullptr);
}

// The alpha texture is the item directly after the first item of that name and must bear the same
// name. A file where this pair is incomplete is passed over, and the search goes on with the next.
RwTexture* load_named_alpha_texture_from_slot(sec_slot_handle slot, const char* name) {
  for (s32 n = 1; sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, n); ++n) {
    const s32 i = is_art(f) ? find_named(f, name, Sort::any) : -1;
    if (i < 0 || i + 1 >= f->item_count) continue;
    const sec_item_rec& partner = items_of(f)[i + 1];
    if (is_texture(partner.kind) && !std::strcmp(partner.name.get(), name))
      return hand_out({f, i + 1}, name);
  }
  return nullptr;
}

ani_texture_control* load_named_wiff_from_slot(sec_slot_handle slot, const char* name) {
  return build_wiff(named_last_to_first(slot, name, Sort::data));
}

ani_texture_control* get_wiff_atc_block(sec_slot_handle slot, artid id) {
  return build_wiff(by_artid(slot, id, Sort::data));
}

void* load_named_binary_block(sec_slot_handle slot, const char* name, u32* size) {
  return data_block(named_last_to_first(slot, name, Sort::data), size);
}

// Searches only file n of the slot, counted from 1, and does not fall back to the others.
void* load_named_binary_block_from_file(sec_slot_handle slot, s32 n, const char* name, u32* size) {
  sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, n);
  const s32 i = f && is_art(f) ? find_named(f, name, Sort::data) : -1;
  return i >= 0 ? data_block({f, i}, size) : nullptr;
}

void* load_binary_block(sec_slot_handle slot, artid id, u32* size) {
  return data_block(by_artid(slot, id, Sort::data), size);
}

void* load_named_cdf_data_from_slot(sec_slot_handle slot, const char* name) {
  return data_block(named_last_to_first(slot, name, Sort::data), nullptr);
}
void* get_cdf_data(sec_slot_handle slot, artid id) {
  return data_block(by_artid(slot, id, Sort::data), nullptr);
}
void* get_nav_data(sec_slot_handle slot, artid id) {
  return data_block(by_artid(slot, id, Sort::data), nullptr);
}
void* load_named_bloodpath_data_from_slot(sec_slot_handle slot, const char* name) {
  return data_block(named_last_to_first(slot, name, Sort::data), nullptr);
}

// ---- Models -------------------------------------------------------------------------------------
namespace {

// RwTexDictionaryDestroy also destroys the textures it still holds. These belong to the section's
// items, so they are unlinked first.
void empty_dictionary(RwTexDictionary* d) {
  while (!rwLinkListEmpty(&d->texturesInDict))
    RwTexDictionaryRemoveTexture(
        rwLLLinkGetData(d->texturesInDict.link.next, RwTexture, lInDictionary));
}

// RpClumpForAllAtomics stops at a null result, so the atomic returned by the call is passed on.
RpAtomic* mark_translucent(RpAtomic* atomic, void*) { return atomic_set_transl_flag(atomic); }

// Takes over the clump: if no object can be had, the clump is destroyed here, so a null result
// leaves the caller nothing to release.
rvobj* make_model_object(RpClump* clump, s32 object_id, bool translucent) {
  if (!clump) return nullptr;
  rvobj* obj = get_rvobj(object_id, clump);
  if (!obj) {
    destroy_clump(clump);
    return nullptr;
  }
  // Links the clump back to its object before the services are called with it.
  RpClumpGetRvobjData(clump)->object = obj;
  specular_condition_clump(clump);
  SERVICE(art_services, setup_pipeline)(clump, obj);
  SERVICE(art_services, add_clump_to_world)(clump);
  if (translucent) RpClumpForAllAtomics(clump, mark_translucent, nullptr);
  return obj;
}

rvobj* model_of(const Found& found, s32 object_id, bool translucent) {
  return found ? make_model_object(LoadDffFromSecInMemory(found.file, found.item), object_id,
                                   translucent)
               : nullptr;
}

}  // namespace

// The item opens with two words, the first and last ordinal of its textures, and the clump chunk
// follows. The textures go into a temporary dictionary that is current while the clump is read,
// since RenderWare looks up material textures by name there.
RpClump* LoadDffFromSecInMemory(sec_slot_file* f, s32 item) {
  if (!f || !f->item_table || item < 0 || item >= f->item_count) return nullptr;
  const sec_item_rec& rec = items_of(f)[item];
  if (is_texture(rec.kind) || rec.size < 8) return nullptr;
  RwTexDictionary* current = RwTexDictionaryGetCurrent();
  // The model's stream ends with its item.
  RwMemory mem = {f->address.get(), rec.data + rec.size};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  if (!s) return nullptr;
  s32 ordinals[2] = {0, 0};
  RwStreamSkip(s, rec.data);
  RwStreamReadInt32(s, ordinals, 8);
  // The range is inclusive: 4 to 6 is three textures, while 0 to -1 is none and still a valid
  // model. The 64-bit difference cannot overflow.
  const s64 count = s64(ordinals[1]) - ordinals[0] + 1;
  RwTexDictionary* own = nullptr;
  if (count < 0) {
    OSReport("section %s: item %d: a model with texture ordinals %d to %d\n", file_name(f), item,
             ordinals[0], ordinals[1]);
    RwStreamClose(s, nullptr);
    return nullptr;
  }
  // If no dictionary can be created, the model is still read, with the previous dictionary left
  // current.
  if (count > 0 && (own = RwTexDictionaryCreate())) {
    RwTexDictionarySetCurrent(own);
    const s32 first = first_ordinal_item(f);
    s32 at = -1;
    // Walks to the item with the wanted ordinal. The counter moves only on ordinal textures,
    // because the kind is tested first: with these at items 5, 6 and 8, ordinal 2 stops at item 8.
    for (s32 i = first, ordinal = 0; first >= 0 && i < f->item_count && at < 0; ++i)
      if ((items_of(f)[i].kind & ART_SEC_KIND_MASK) == ART_SEC_TEXTURE_ORDINAL &&
          ordinal++ == ordinals[0])
        at = i;
    // From there it takes count neighbouring items by index, leaving out those that are not
    // textures or could not be read.
    for (s64 i = at; at >= 0 && i < at + count && i < f->item_count; ++i)
      if (RwTexture* t = texture_of(f, s32(i))) RwTexDictionaryAddTexture(own, t);
  }
  RpClump* clump = nullptr;
  u32 length = 0, version = 0;
  if (RwStreamFindChunk(s, rwID_CLUMP, &length, &version) &&
      _rwStreamVersionIsReadable(version, "clump"))
    clump = inplaceClumpStreamRead(s);
  if (!clump)
    OSReport("section %s: item %d: no model can be read (%s)\n", file_name(f), item,
             RwErrorGetMessage());
  RwStreamClose(s, nullptr);
  // The caller's dictionary is made current again before the temporary one is emptied and
  // destroyed, whether or not a clump was read.
  if (own) {
    RwTexDictionarySetCurrent(current);
    empty_dictionary(own);
    RwTexDictionaryDestroy(own);
  }
  return clump;
}

rvobj* load_named_model_from_slot(sec_slot_handle slot, const char* name, s32 object_id,
                                  s32 translucent) {
  return model_of(named_last_to_first(slot, name, Sort::data), object_id, translucent);
}

rvobj* load_model_from_slot(sec_slot_handle slot, artid id, s32 object_id) {
  return model_of(by_artid(slot, id, Sort::data), object_id, false);
}

rvobj* load_model_from_slot_transl(sec_slot_handle slot, artid id, s32 object_id) {
  return model_of(by_artid(slot, id, Sort::data), object_id, true);
}

// Looks only at the first file of each of the player's two slots; a match in the first slot wins,
// even if its model then fails to load.
rvobj* load_named_model_for_player(const char* name, s32 player, s32 object_id, s32 translucent) {
  for (sec_slot_handle slot : PLAYER_ART_SLOTS[player == 0 ? 0 : 1]) {
    sec_slot_file* f = get_nth_sec_slot_file_from_handle(slot, 1);
    // Only art sections have names to compare: an animation section keeps its name offsets.
    const s32 i = f && is_art(f) ? find_named(f, name, Sort::data) : -1;
    if (i >= 0) return model_of({f, i}, object_id, translucent);
  }
  return nullptr;
}

rvobj* load_named_model_for_bgnd(const char* name, s32 object_id, s32 translucent) {
  return model_of(named_last_to_first(BGND_ART_SLOT, name, Sort::data), object_id, translucent);
}

// ---- Installation -------------------------------------------------------------------------------
void art_install() {
  // Static, so the pointer given to the slot code stays valid after this function returns.
  static const section_readers readers = {process_art_section_data, process_anim_section_data,
                                          annihilate_art_section_data};
  set_section_readers(&readers);
  twod_services.load_tga = load_tga;
  twod_services.load_named_tga_from_slot = load_named_tga_from_slot;
  twod_services.load_binary_block = load_binary_block;
  twod_services.get_artid_of_named_item_in_slot = get_artid_of_named_item_in_slot;
  twod_services.get_wiff_atc_block = get_wiff_atc_block;
}
