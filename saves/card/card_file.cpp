// card_file.cpp -- the records of the game's file and their big-endian card images, and the
// integrity word.

#include <cstring>
#include <span>

#include "saves/card/memcard.h"

u32 memcard_integrity_word(const u8* image, u32 length) {
  u32 sum = 0;
  for (u32 i = 0; i + 4 < length; ++i) sum += u32(image[i] | (0x80u >> (i % 8)));
  return sum;
}

void memcard_store_integrity(u8* image, u32 length, u32 word) {
  u8* p = image + length - 4;
  p[0] = u8(word >> 24), p[1] = u8(word >> 16), p[2] = u8(word >> 8), p[3] = u8(word);
}

u32 memcard_stored_integrity(const u8* image, u32 length) {
  const u8* p = image + length - 4;
  return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

namespace {

// A run of words that the card keeps big-endian: its offset in the record, its count and width.
struct word_run {
  u16 offset;
  u16 count;
  u8 width;  // 4 or 8
};

// The words of a player profile; everything else is bytes. 64-bit masks go high word first,
// which is a 64-bit big-endian word.
constexpr word_run kProfileWords[] = {
    {offsetof(player_profile, arcade_wins), 7, 4},
    {offsetof(player_profile, wallet), 5 * CURRENCY_KINDS, 4},
    {offsetof(player_profile, rumble), 17, 4},  // and the button layout
    {offsetof(player_profile, unlock_characters), 2, 8},
    {offsetof(player_profile, unlock_arenas), 1, 4},
    {offsetof(player_profile, unlock_endings), 1, 8},
    {offsetof(player_profile, unlock_special_moves), 2, 4},
    {offsetof(player_profile, unlock_bios), 3, 8},
    {offsetof(player_profile, unlock_puzzle_arenas), 1, 4},
    {offsetof(player_profile, tarvel) + offsetof(tarvel_profile, place_saved), 9, 4},
    {offsetof(player_profile, tarvel) + offsetof(tarvel_profile, hero_position), 4, 4},
    {offsetof(player_profile, tarvel) + offsetof(tarvel_profile, objective_index), 2, 4},
    {offsetof(player_profile, boardgame_counters), 18, 4},  // to the puzzle counters
    {offsetof(player_profile, slot_used), 2, 4},
};

// Swaps the runs of a record copied at `base` (a swap both makes and reads an image).
void swap_runs(u8* base, std::span<const word_run> runs) {
  for (const word_run& run : runs)
    for (u32 i = 0; i < run.count; ++i) {
      u8* p = base + run.offset + i * run.width;
      if (run.width == 8) {
        u64 v;
        std::memcpy(&v, p, 8);
        v = __builtin_bswap64(v);
        std::memcpy(p, &v, 8);
      } else {
        u32 v;
        std::memcpy(&v, p, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
      }
    }
}

constexpr word_run kBlockWords[] = {
    {offsetof(memcard_profile_block, settings), sizeof(gsettings) / 4, 4},
    {offsetof(memcard_profile_block, integrity), 1, 4},
};

void force_name_terminator(player_profile* profile) { profile->name[sizeof profile->name - 1] = 0; }

}  // namespace

void player_profile_to_image(const player_profile& profile, u8 image[sizeof(player_profile)]) {
  std::memcpy(image, &profile, sizeof profile);
  swap_runs(image, kProfileWords);
}

void player_profile_from_image(const u8 image[sizeof(player_profile)], player_profile* profile) {
  auto* bytes = reinterpret_cast<u8*>(profile);
  std::memcpy(bytes, image, sizeof *profile);
  swap_runs(bytes, kProfileWords);
  force_name_terminator(profile);
}

void memcard_profile_block_to_image(const memcard_profile_block& block,
                                    u8 image[MEMCARD_PROFILE_BLOCK_SIZE]) {
  std::memcpy(image, &block, sizeof block);
  swap_runs(image, kBlockWords);
  for (s32 s = 0; s < MEMCARD_PROFILE_SLOTS; ++s)
    swap_runs(image + offsetof(memcard_profile_block, profiles) + s * sizeof(player_profile),
              kProfileWords);
}

void memcard_profile_block_from_image(const u8 image[MEMCARD_PROFILE_BLOCK_SIZE],
                                      memcard_profile_block* block) {
  auto* bytes = reinterpret_cast<u8*>(block);
  std::memcpy(bytes, image, sizeof *block);
  swap_runs(bytes, kBlockWords);
  for (player_profile& profile : block->profiles) {
    swap_runs(reinterpret_cast<u8*>(&profile), kProfileWords);
    force_name_terminator(&profile);
  }
}
