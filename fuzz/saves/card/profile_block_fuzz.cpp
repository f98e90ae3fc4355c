// profile_block_fuzz.cpp -- the profile block from outside bytes, as a card read hands it over:
// its integrity word computed, the image read into the settings and the seven profiles (every
// name then ends within its field), written back to an image and read again, which must give
// the same records.
//
// Input: the block's card image; shorter inputs are padded with zeros, longer ones cut.

#include <algorithm>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "saves/card/memcard.h"

namespace {

u8 g_image[MEMCARD_PROFILE_BLOCK_SIZE];
u8 g_again[MEMCARD_PROFILE_BLOCK_SIZE];
memcard_profile_block g_block, g_reread;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(g_image, 0, sizeof g_image);
  std::memcpy(g_image, data, std::min(size, sizeof g_image));
  memcard_integrity_word(g_image, sizeof g_image);
  std::memset(&g_block, 0, sizeof g_block);
  memcard_profile_block_from_image(g_image, &g_block);
  for (const player_profile& p : g_block.profiles)
    fuzz_require(std::memchr(p.name, 0, sizeof p.name) != nullptr, "a name read without its end");
  memcard_profile_block_to_image(g_block, g_again);
  std::memset(&g_reread, 0, sizeof g_reread);
  memcard_profile_block_from_image(g_again, &g_reread);
  fuzz_require(std::memcmp(&g_block, &g_reread, sizeof g_block) == 0,
               "the block written back does not read as the same records");
  return 0;
}
