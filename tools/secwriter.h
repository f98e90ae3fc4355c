// secwriter.h -- packs art and animation sections ('SEC ' files): the header, the table of
// 16-byte items, the name pool and the item data, with every renderer stream placed on a
// multiple of 32 bytes from the section's start so that its native data stays aligned; and the
// item bodies the loader reads (models, texture records, animated-texture headers, relocatable
// blocks). Test fixtures and the sample disc use it.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "tools/rwnative.h"
#include "tools/rwwriter.h"

// The container (big-endian).
constexpr u32 SEC_TAG = 0x53454320;  // 'SEC '
constexpr u32 SEC_HEADER_SIZE = 28;
constexpr u32 SEC_ITEM_SIZE = 16;
constexpr u32 SEC_NAME_MAX = 255;  // characters of an item's name

// Item kinds. The loader acts on 2, 3 and 9; the other values are this writer's own, so that a
// listing says what an item holds.
enum SecItemKind : u32 {
  SEC_KIND_MODEL = 1,            // s32 first and last texture ordinals, then a clump stream
  SEC_KIND_TEXTURE = 2,          // texture record
  SEC_KIND_TEXTURE_ORDINAL = 3,  // texture record counted as a texture ordinal
  SEC_KIND_WIFF = 4,             // animated-texture header
  SEC_KIND_BINARY = 5,
  SEC_KIND_COLLISION = 6,
  SEC_KIND_NAVIGATION = 7,
  SEC_KIND_BLOODPATH = 8,
  SEC_KIND_RELOCATABLE = 9,  // u32 count, count u32 offsets from the block's start, data
  SEC_KIND_ANIMATION = 10,
  SEC_KIND_LIGHTS = 11,
};
const char* sec_kind_name(u32 kind);  // "model", "texture", ...; "kind N" for others

struct sec_item {
  u32 kind = SEC_KIND_BINARY;
  std::string name;
  std::vector<u8> data;
  // The data's first byte goes at a section offset equal to `phase` modulo `align` (a power of
  // two). An empty item of an animation section gets offset 0 (a null entry).
  u32 align = 16;
  u32 phase = 0;
};

struct sec_file {
  u32 file_id = 0;  // the upper half of the items' art ids; below 65536
  bool art = true;  // an art section: texture items must come after every other item
  std::vector<sec_item> items;
};

// Lays the section out: header, item table, name pool, then each item's data in table order.
// False, with a message naming the item, for a name holding a NUL or longer than SEC_NAME_MAX, a
// file id of 65536 or more, a texture before a non-texture item of an art section, or a texture
// in an animation section.
bool sec_write(const sec_file& file, std::vector<u8>& out, std::string* err);

// ---- Item bodies ----------------------------------------------------------------------------
// A model: texture ordinals first to last (last = first - 1: none of its own), then the clump
// stream, which starts on a multiple of 32 bytes. The stream must have been written with base 0.
sec_item sec_model_item(const std::string& name, s32 first, s32 last,
                        const std::vector<u8>& clump_stream);
// The clump written by the renderer-kit writer; native: every geometry in the console's native
// form (see sec_native_clump_stream).
sec_item sec_model_item(const std::string& name, s32 first, s32 last, const rww_clump& clump,
                        bool native = false);
// A clump stream (base 0) whose geometries are native: display lists and vertex arrays; a
// skinned geometry carries its skin as a second struct chunk after its native data (format bit
// 0x100) instead of in its extension.
std::vector<u8> sec_native_clump_stream(const rww_clump& clump,
                                        const rww_native_options& options = {});
// A texture record: the name as a length byte and its bytes (at most 255), the image's own width
// and height, then a native texture struct chunk written with base 0 (it starts on a multiple
// of 32 bytes). ordinal: kind 3, else kind 2.
sec_item sec_texture_item(const std::string& name, bool ordinal, u32 width, u32 height,
                          const std::vector<u8>& native_struct);
sec_item sec_texture_item(const std::string& name, bool ordinal, const rww_native_texture& t);
// An animated-texture header: frame count, first texture ordinal, has-alpha.
sec_item sec_wiff_item(const std::string& name, u32 frames, s32 first_ordinal, bool alpha);
// A relocatable block: the count, a table of pointers that the loader turns into addresses (here
// the block offsets of the given payload offsets), then the payload.
sec_item sec_relocatable_item(const std::string& name, const std::vector<u8>& payload,
                              const std::vector<u32>& offsets);
// A relocatable block written whole by another tool (a region's "NAV" item): its count and
// offsets, from the block's start, are checked to lie inside it; false with *err otherwise.
bool sec_relocatable_block_item(const std::string& name, const std::vector<u8>& block,
                                sec_item* out, std::string* err);
sec_item sec_data_item(u32 kind, const std::string& name, const std::vector<u8>& data);

// ---- Reading back ------------------------------------------------------------------------------
struct sec_listed_item {
  u32 kind, offset, size;
  std::string name;
};
// The items of a section file as written (offsets not yet fixed up). False, with a message,
// when the bytes are not a well-formed section.
bool sec_list(const std::vector<u8>& bytes, u32* file_id, std::vector<sec_listed_item>& items,
              std::string* err);
