// secwriter.cpp -- the 'SEC ' section writer and lister.

#include "tools/secwriter.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds big-endian section images in memory and reads their item tables back. The item builders
// wrap a body in a sec_item, choosing the alignment and phase that put its inner stream where the
// loader needs it. sec_write checks the whole list first, then appends the table, the names and
// the data to one growing buffer, filling in table rows as the offsets become known. sec_list
// walks the same layout in reverse, testing ranges before it reads names or reports data.
void put_be32(std::vector<u8>& b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}
// There is no bounds check here, so the caller must know that four bytes are readable at p.
u32 be32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }

bool is_texture(u32 kind) { return kind == SEC_KIND_TEXTURE || kind == SEC_KIND_TEXTURE_ORDINAL; }

// The result is false in every case, so a check can end with `return fail(...)`. A null err drops
// the message.
bool fail(std::string* err, const std::string& message) {
  if (err) *err = message;
  return false;
}

// Where the item's data goes: the first offset at or after `at` that is `phase` modulo `align`.
u32 place(u32 at, const sec_item& item) {
  // An alignment of 0 counts as 1, which makes the mask 0 and leaves `at` unchanged.
  const u32 align = item.align ? item.align : 1;
  // The subtraction may wrap; the mask keeps only its low bits, which is why align must be a power
  // of two. With at 100, phase 24 and align 32 the padding is 20, giving 120, and 120 modulo 32 is
  // 24.
  return at + ((item.phase - at) & (align - 1));
}

}  // namespace

const char* sec_kind_name(u32 kind) {
  static const char* const names[] = {nullptr,     "model",       "texture",   "texture-ordinal",
                                      "wiff",      "binary",      "collision", "navigation",
                                      "bloodpath", "relocatable", "animation", "lights"};
  // Unnamed kinds share this buffer per thread, so the returned text lasts only until the next
  // such call on the same thread. The longest text, "kind 4294967295", fits.
  static thread_local char other[24];
  if (kind < sizeof names / sizeof names[0] && names[kind]) return names[kind];
  std::snprintf(other, sizeof other, "kind %u", kind);
  return other;
}

// All checks run before `out` is touched, so a refused file leaves its old contents in place.
bool sec_write(const sec_file& file, std::vector<u8>& out, std::string* err) {
  if (file.file_id > 0xFFFF)
    return fail(err, "file id " + std::to_string(file.file_id) + " does not fit 16 bits");
  bool seen_texture = false;
  for (size_t i = 0; i < file.items.size(); ++i) {
    const sec_item& item = file.items[i];
    const std::string which = "item " + std::to_string(i) + " (\"" + item.name + "\")";
    // Names are stored NUL-terminated, so an inner NUL would cut the name short on reading.
    if (item.name.find('\0') != std::string::npos)
      return fail(err, which + ": a name may not hold a NUL byte");
    if (item.name.size() > SEC_NAME_MAX)
      return fail(err,
                  which + ": a name has at most " + std::to_string(SEC_NAME_MAX) + " characters");
    // Clearing the lowest set bit leaves 0 only for a power of two or for 0 itself, and place()
    // handles 0.
    if (item.align & (item.align - 1)) return fail(err, which + ": alignment not a power of two");
    if (is_texture(item.kind)) {
      if (!file.art) return fail(err, which + ": an animation section holds no textures");
      seen_texture = true;
    } else if (seen_texture && file.art) {
      return fail(err, which + ": every texture must come after the section's other items");
    }
  }
  const u32 n = u32(file.items.size());
  // The table is zeroed up front, so fields that are not written later stay 0. Two items give 28 +
  // 2 * 16 = 60 bytes, where the name pool then starts.
  out.assign(SEC_HEADER_SIZE + SEC_ITEM_SIZE * n, 0);
  put_be32(out, 0, SEC_TAG);
  put_be32(out, 12, file.file_id);
  put_be32(out, 16, n);
  const u32 names = u32(out.size());
  for (u32 i = 0; i < n; ++i) {
    // The offset counts from the pool's start and must be taken before the name is appended. Names
    // "ab" and "c" get 0 and 3.
    put_be32(out, SEC_HEADER_SIZE + SEC_ITEM_SIZE * i + 12, u32(out.size()) - names);
    const std::string& name = file.items[i].name;
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
  }
  for (u32 i = 0; i < n; ++i) {
    const sec_item& item = file.items[i];
    const size_t row = SEC_HEADER_SIZE + SEC_ITEM_SIZE * i;
    put_be32(out, row, item.kind);
    // The kind and the name offset are already in the row, so a null entry still lists properly.
    // In an art section an empty item does get an offset, with size 0.
    if (!file.art && item.data.empty()) continue;  // offset 0: a null entry
    const u32 at = place(u32(out.size()), item);
    out.resize(at, 0);
    out.insert(out.end(), item.data.begin(), item.data.end());
    // Rows are addressed by index, since the insertions above may move the buffer.
    put_be32(out, row + 4, at);
    put_be32(out, row + 8, u32(item.data.size()));
  }
  return true;
}

// ---- Item bodies ----------------------------------------------------------------------------
sec_item sec_model_item(const std::string& name, s32 first, s32 last,
                        const std::vector<u8>& clump_stream) {
  // Two ordinal words precede the stream, so phase 24 puts the stream itself at 24 + 8 = 32.
  sec_item item{SEC_KIND_MODEL, name, {}, 32, 32 - 8};
  rww_stream s;
  rww_u32(&s, u32(first));
  rww_u32(&s, u32(last));
  rww_bytes(&s, clump_stream.data(), clump_stream.size());
  item.data = std::move(s.bytes);
  return item;
}

sec_item sec_model_item(const std::string& name, s32 first, s32 last, const rww_clump& clump,
                        bool native) {
  if (native) return sec_model_item(name, first, last, sec_native_clump_stream(clump));
  rww_stream s;
  rww_clump_chunk(&s, clump);
  return sec_model_item(name, first, last, s.bytes);
}

namespace {
// A native geometry chunk at the stream's end; with a skin plug-in, the skin goes after the
// native data as a struct chunk and the format says so.
void native_geometry(rww_stream* s, rww_geometry g, const rww_native_options& options) {
  // `g` is a copy, so taking the skin out of its plug-ins leaves the caller's clump as it was.
  std::vector<u8> skin;
  bool mesh = false;
  for (size_t i = 0; i < g.plugins.size(); ++i) {
    mesh = mesh || g.plugins[i].id == 0x50E;
    if (g.plugins[i].id == 0x116) {
      skin = g.plugins[i].body;
      // Stepping i back makes the loop visit the plug-in that slides into the erased place. At
      // index 0 it wraps and the loop's ++i brings it back to 0.
      g.plugins.erase(g.plugins.begin() + std::ptrdiff_t(i--));
    }
  }
  // The native writer fills in the mesh chunk's counts; the display lists need one.
  if (!mesh) g.plugins.insert(g.plugins.begin(), {0x50E, {}});
  const size_t at = s->bytes.size();
  rww_native_geometry_chunk(s, g, options);
  if (skin.empty()) return;
  // The format is the first word of the struct's payload, past the geometry's and the struct's
  // 12-byte chunk headers.
  put_be32(s->bytes, at + 24, be32(&s->bytes[at + 24]) | 0x100);  // the struct's format word
  rww_chunk(s, 0x01, skin);
  // The geometry chunk was closed before the skin was added, so its size is rewritten to take the
  // skin in.
  put_be32(s->bytes, at + 4, u32(s->bytes.size() - at - 12));
}
}  // namespace

std::vector<u8> sec_native_clump_stream(const rww_clump& clump, const rww_native_options& options) {
  rww_stream s;
  rww_clump_chunk(&s, clump);
  // The clump's children: struct, frame list, then the geometry list, which is written anew.
  size_t list = 12;
  // Starts past the clump's own header and steps over two children, each a 12-byte header plus the
  // size held in its second word.
  for (int child = 0; child < 2; ++child) list += 12 + be32(&s.bytes[list + 4]);
  const size_t listEnd = list + 12 + be32(&s.bytes[list + 4]);
  rww_stream g;
  // The new list will sit at offset `list` of the clump, so its stream counts positions from
  // there.
  g.base = u32(list);
  rww_begin(&g, 0x1A);
  rww_begin(&g, 0x01);
  rww_u32(&g, u32(clump.geometries.size()));
  rww_end(&g);
  for (const rww_geometry& geometry : clump.geometries) native_geometry(&g, geometry, options);
  rww_end(&g);
  std::vector<u8> out(s.bytes.begin(), s.bytes.begin() + std::ptrdiff_t(list));
  out.insert(out.end(), g.bytes.begin(), g.bytes.end());
  out.insert(out.end(), s.bytes.begin() + std::ptrdiff_t(listEnd), s.bytes.end());
  // The native list differs in length from the one it replaces, so the clump's size must be set
  // again.
  put_be32(out, 4, u32(out.size() - 12));
  return out;
}

sec_item sec_texture_item(const std::string& name, bool ordinal, u32 width, u32 height,
                          const std::vector<u8>& native_struct) {
  // The length must fit one byte. The item keeps the full name, so sec_write still refuses one
  // over 255 characters.
  const std::string record = name.substr(0, 255);
  // The phase makes up for the bytes before the struct. A 4-character name gives head 13 and phase
  // 19, and 19 + 13 = 32; a head of exactly 32 gives phase 0.
  const u32 head = 1 + u32(record.size()) + 8;
  sec_item item{
      ordinal ? SEC_KIND_TEXTURE_ORDINAL : SEC_KIND_TEXTURE, name, {}, 32, (32 - head % 32) % 32};
  rww_stream s;
  rww_u8(&s, u8(record.size()));
  rww_bytes(&s, record.data(), record.size());
  rww_u32(&s, width);
  rww_u32(&s, height);
  rww_bytes(&s, native_struct.data(), native_struct.size());
  item.data = std::move(s.bytes);
  return item;
}

sec_item sec_texture_item(const std::string& name, bool ordinal, const rww_native_texture& t) {
  rww_stream s;
  rww_native_texture_struct(&s, t);
  return sec_texture_item(name, ordinal, t.width, t.height, s.bytes);
}

sec_item sec_wiff_item(const std::string& name, u32 frames, s32 first_ordinal, bool alpha) {
  rww_stream s;
  rww_u32(&s, frames);
  rww_u32(&s, u32(first_ordinal));
  rww_u32(&s, alpha ? 1 : 0);
  return {SEC_KIND_WIFF, name, std::move(s.bytes), 4, 0};
}

sec_item sec_relocatable_item(const std::string& name, const std::vector<u8>& payload,
                              const std::vector<u32>& offsets) {
  // Payload offsets are shifted by the count and the table. With two offsets head is 12, so
  // payload offset 8 is stored as 20.
  const u32 head = 4 + 4 * u32(offsets.size());
  rww_stream s;
  rww_u32(&s, u32(offsets.size()));
  for (u32 offset : offsets) rww_u32(&s, head + offset);
  rww_bytes(&s, payload.data(), payload.size());
  return {SEC_KIND_RELOCATABLE, name, std::move(s.bytes), 16, 0};
}

bool sec_relocatable_block_item(const std::string& name, const std::vector<u8>& block,
                                sec_item* out, std::string* err) {
  // Counting in 64 bits keeps 4 + 4 * count from wrapping: 0x40000000 offsets would come to just 4
  // in 32 bits.
  const u64 count = block.size() >= 4 ? be32(block.data()) : 0;
  if (block.size() < 4 || 4 + 4 * count > block.size())
    return fail(err, "a block of " + std::to_string(block.size()) + " bytes cannot hold " +
                         std::to_string(count) + " offsets");
  for (u64 k = 0; k < count; ++k) {
    const u32 offset = be32(&block[4 + 4 * k]);
    if (offset >= block.size() || offset % 4)
      return fail(err, "offset " + std::to_string(k) + " (" + std::to_string(offset) +
                           ") is not a word inside the block");
  }
  *out = {SEC_KIND_RELOCATABLE, name, block, 16, 0};
  return true;
}

sec_item sec_data_item(u32 kind, const std::string& name, const std::vector<u8>& data) {
  return {kind, name, data, 16, 0};
}

// ---- Listing ----------------------------------------------------------------------------------
bool sec_list(const std::vector<u8>& b, u32* file_id, std::vector<sec_listed_item>& items,
              std::string* err) {
  // On a later failure `items` keeps the entries read before the bad one, so use the list only
  // when the result is true.
  items.clear();
  if (b.size() < SEC_HEADER_SIZE || be32(b.data()) != SEC_TAG)
    return fail(err, "not a section: no 'SEC ' header");
  const u64 n = be32(&b[16]);
  const u64 names = SEC_HEADER_SIZE + SEC_ITEM_SIZE * n;
  if (names > b.size())
    return fail(err, std::to_string(n) + " items do not fit the " + std::to_string(b.size()) +
                         "-byte file");
  *file_id = be32(&b[12]);
  for (u64 i = 0; i < n; ++i) {
    const u8* row = &b[SEC_HEADER_SIZE + SEC_ITEM_SIZE * i];
    sec_listed_item item{be32(row), be32(row + 4), be32(row + 8), {}};
    const u64 name = names + be32(row + 12);
    // Finding the NUL within the file first is what lets the assignment below read the name as a C
    // string.
    const void* end = name < b.size() ? std::memchr(&b[name], 0, b.size() - name) : nullptr;
    if (!end) return fail(err, "item " + std::to_string(i) + ": its name lies outside the file");
    item.name.assign(reinterpret_cast<const char*>(&b[name]));
    // The sum is taken in 64 bits so that a huge offset cannot wrap into range. A null entry, 0
    // and 0, passes.
    if (u64(item.offset) + item.size > b.size())
      return fail(err, "item " + std::to_string(i) + ": its data lies outside the file");
    items.push_back(std::move(item));
  }
  return true;
}
