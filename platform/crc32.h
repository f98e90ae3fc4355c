// crc32.h -- the common 32-bit cyclic redundancy check (the polynomial of zip and PNG, reflected,
// starting from and finished with all ones), eight bytes a step.
#pragma once

#include "platform/types.h"

#include <array>

namespace crc32_detail {

// tables[0] is the classic byte table; tables[k][b] is the remainder of byte b followed by k
// zero bytes, so that eight table look-ups consume eight bytes.
constexpr std::array<std::array<u32, 256>, 8> make_tables() {
  std::array<std::array<u32, 256>, 8> t{};
  for (u32 i = 0; i < 256; i++) {
    u32 c = i;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (u32 i = 0; i < 256; i++)
    for (int k = 1; k < 8; k++) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

inline constexpr std::array<std::array<u32, 256>, 8> kTables = make_tables();

}  // namespace crc32_detail

// The check of n bytes at p; passing the check of earlier bytes as crc continues it over them.
inline u32 crc32(const u8* p, std::size_t n, u32 crc = 0) {
  const auto& t = crc32_detail::kTables;
  crc = ~crc;
  for (; n >= 8; n -= 8, p += 8) {
    const u32 lo = crc ^ (u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n; n--, p++) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
