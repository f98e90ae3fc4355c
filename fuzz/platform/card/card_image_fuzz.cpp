// card_image_fuzz.cpp -- memory-card images: any bytes give either a valid card, which writes
// back as the very same bytes and whose files fit its geometry, or a damaged one with a reason
// and a geometry a card can have.

#include "fuzz/fuzz_support.h"
#include "platform/card/card_local.h"
#include "platform/crc32.h"

#include <cstring>

namespace {

// Parses the bytes and checks what the result promises.
void check(const u8* data, size_t size) {
  card::Image image;
  std::string why, geometry_why;
  const bool valid = card::parse(data, size, &image, &why);
  fuzz_require(card::valid_properties(image.props, &geometry_why), "geometry: %s",
               geometry_why.c_str());
  if (!valid) {
    fuzz_require(image.damaged && image.files.empty() && !why.empty(),
                 "a refused image without a reason, or with files");
    return;
  }
  fuzz_require(!image.damaged, "a valid image marked damaged");
  const std::vector<u8> bytes = card::serialize(image);
  fuzz_require(bytes.size() == size && std::memcmp(bytes.data(), data, size) == 0,
               "%zu bytes written back as %zu others", size, bytes.size());
  fuzz_require(image.files.size() <= image.props.entries, "more files than entries");
  fuzz_require(card::blocks_used(image) <= image.props.capacity, "more blocks than the card has");
  for (const card::File& f : image.files) {
    CARDStat st{};
    st.bannerFormat = f.status.banner_format;
    st.iconAddr = f.status.icon_addr;
    st.iconFormat = f.status.icon_format;
    st.iconSpeed = f.status.icon_speed;
    st.commentAddr = f.status.comment_addr;
    (void)card_data_offset(&st);
    fuzz_require(f.entry < image.props.entries && !f.data.empty() &&
                     f.data.size() % image.props.sector_size == 0,
                 "file %u breaks the card's geometry", f.entry);
  }
}

void put32(u8* p, u32 v) {
  for (int i = 0; i < 4; i++) p[i] = u8(v >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(data, size);
  // The same bytes with their length and checksum made right, so that mutations reach the
  // header's fields and the directory behind the checksum.
  if (size >= card::kHeaderSize + card::kTrailerSize && size <= 0xFFFFFFFFu) {
    std::vector<u8> fixed(data, data + size);
    put32(fixed.data() + card::kOffLength, u32(size));
    put32(fixed.data() + size - card::kTrailerSize, crc32(fixed.data(), size - card::kTrailerSize));
    check(fixed.data(), size);
  }
  return 0;
}
