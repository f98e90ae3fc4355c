// memcard.h -- the game's file on the memory card. The file "RVQ" holds the header the card menu
// shows, the profile block (the game settings and seven player profiles) and a region block per
// profile and adventure region. Records are native in memory; the card holds them big-endian,
// each ending in an integrity word computed over that image. docs/card-file.md describes the
// file.
#pragma once

#include <cstddef>

#include "platform/card/card.h"
#include "platform/types.h"

// ---- The file ---------------------------------------------------------------------------------
inline constexpr char MEMCARD_FILE_NAME[] = "RVQ";
constexpr u32 MEMCARD_FILE_SIZE = 0x74000;  // 58 blocks
constexpr u8 MEMCARD_FILE_ATTRIBUTES = CARD_ATTR_PUBLIC | CARD_ATTR_NO_COPY;
constexpr u32 MEMCARD_BLOCK_SIZE = 8192;      // the only sector size the game accepts
constexpr u32 MEMCARD_TRANSFER_SIZE = 32768;  // the largest write image
constexpr u32 MEMCARD_ICON_MAX = 4160;        // the header (the icon file) at most
constexpr u32 MEMCARD_COMMENT_SIZE = 32;      // each of the two comments
constexpr u32 MEMCARD_ICON_ADDRESS = 64;      // the icon image follows the comments
inline constexpr char MEMCARD_COMMENT_1[] = "Grimholt Tressil";
inline constexpr char MEMCARD_COMMENT_2[] = "profiles and game settings";

constexpr s32 MEMCARD_PROFILE_SLOTS = 7;
constexpr s32 MEMCARD_REGIONS = 8;  // adventure regions 1 to 8
constexpr u32 MEMCARD_PROFILE_BLOCK_SIZE = 10424;
constexpr u32 MEMCARD_REGION_BLOCK_SIZE = 8020;

// Logical offsets name records: 0 the profile block, then the region blocks of slot 0 to 6 and
// region 1 to 8, slot by slot.
constexpr u32 memcard_region_offset(s32 slot, s32 region) {
  return MEMCARD_PROFILE_BLOCK_SIZE + u32(8 * slot + region - 1) * MEMCARD_REGION_BLOCK_SIZE;
}
// The block a logical offset lies in: 0 for the profile block (blocks 0 and 1 with the header),
// 2 + 8 s + (r - 1) for a region block.
constexpr s32 memcard_block_of_offset(u32 logical_offset) {
  return logical_offset < MEMCARD_PROFILE_BLOCK_SIZE
             ? 0
             : s32((logical_offset - MEMCARD_PROFILE_BLOCK_SIZE) / MEMCARD_REGION_BLOCK_SIZE + 2);
}

// The integrity word of a record image of `length` bytes (at least 4): the wrapping sum over
// bytes 0 to length - 5 of (byte i OR 0x80 >> (i mod 8)). It is kept big-endian in the last four.
u32 memcard_integrity_word(const u8* image, u32 length);
// Stores a word big-endian into the image's last four bytes; reads them back.
void memcard_store_integrity(u8* image, u32 length, u32 word);
u32 memcard_stored_integrity(const u8* image, u32 length);

// ---- Records ----------------------------------------------------------------------------------
// The adventure part of a profile, 876 bytes. Bit arrays count bits from the least significant
// bit of byte i / 8.
struct tarvel_profile {
  u32 place_saved;        // the hero's place and the characters' states were saved with the region
  u32 clock_saved;        // the calendar holds a saved game time
  u32 arrived_by_portal;  // the next region set-up plays the portal arrival
  s32 calendar[6];        // year, month, day, weekday, hour, minute
  u8 story_flags[38];     // 300 bits
  u8 reserved_04a[2];
  f32 hero_position[3];
  f32 hero_heading;  // radians
  u8 hero_age;       // 0..4
  u8 current_region;
  u8 previous_region;
  u8 regions_saved;       // bit r - 1: region r has been saved
  u8 region_generations;  // bit r - 1 toggles at each save of region r
  u8 reserved_061[3];
  s32 objective_index;
  s32 last_training_partner;  // 10 in a new profile
  u8 mission_pass_counters[450];
  u8 script_bytes[24];
  u8 mini_missions_started[25];  // 200 bits each
  u8 mini_missions_active[25];
  u8 mini_missions_completed[25];
  u8 inventory[219];  // a bit per pickup item
};
static_assert(sizeof(tarvel_profile) == 876);
static_assert(offsetof(tarvel_profile, hero_position) == 0x4c);
static_assert(offsetof(tarvel_profile, last_training_partner) == 0x68);
static_assert(offsetof(tarvel_profile, inventory) == 0x291);

constexpr s32 CURRENCY_KINDS = 6;

// A player profile, 1,472 bytes on the card. 64-bit masks go high word first there.
struct player_profile {
  u8 valid;  // 1 once the defaults have been written
  u8 reserved_001[7];
  char name[11];  // up to 10 characters and a terminator
  u8 sigil[6];    // symbols 1..12, 0 where unset
  u8 icon;        // 0..24
  u8 reserved_01a[2];
  u32 arcade_wins, arcade_losses;
  u32 versus_wins, versus_losses;      // against another player
  u32 versus_wins_2, versus_losses_2;  // the same, the game record's second two-player kind
  u32 ladders_finished;
  u8 reserved_038[8];
  u32 wallet[CURRENCY_KINDS];
  u32 earned[CURRENCY_KINDS];
  u32 spent[CURRENCY_KINDS];
  u32 won_by_wager[CURRENCY_KINDS];
  u32 lost_by_wager[CURRENCY_KINDS];
  u8 vault_bits[75];  // 600 bits, one per vault item
  u8 reserved_103;
  u32 rumble;
  u32 button_layout[16];  // the logical switch bit of each switch-map row
  u64 unlock_characters;  // unlock type 1
  u64 unlock_costumes;    // 2
  u32 unlock_arenas;      // 3
  u32 reserved_15c;
  u64 unlock_endings;            // 6
  u32 unlock_special_moves;      // 4
  u32 unlock_music;              // 5
  u64 unlock_bios;               // 7
  u64 unlock_alt_bios;           // 8
  u64 unlock_puzzle_characters;  // 9
  u32 unlock_puzzle_arenas;      // 10
  u32 reserved_18c;
  tarvel_profile tarvel;
  u32 boardgame_counters[6];  // three won / lost pairs
  u32 boardgame_team_saved;
  u32 boardgame_team[5];
  u32 puzzle_counters[6];  // three won / lost pairs
  u8 reserved_544[112];
  u32 slot_used;  // 1 in a card slot that holds a profile
  u32 identity;   // drawn when the profile is made
  u8 reserved_5bc[4];
};
static_assert(sizeof(player_profile) == 1472);
static_assert(offsetof(player_profile, arcade_wins) == 0x1c);
static_assert(offsetof(player_profile, wallet) == 0x40 &&
              offsetof(player_profile, rumble) == 0x104);
static_assert(offsetof(player_profile, unlock_characters) == 0x148);
static_assert(offsetof(player_profile, unlock_puzzle_arenas) == 0x188);
static_assert(offsetof(player_profile, tarvel) == 0x190);
static_assert(offsetof(player_profile, boardgame_counters) == 0x4fc);
static_assert(offsetof(player_profile, slot_used) == 0x5b4);

// The profile block: the game settings record (27 words), then the seven card profiles (an empty
// slot holds a default profile whose slot_used is 0), then the integrity word.
constexpr u32 GSETTINGS_WORDS = 27;
struct memcard_profile_block {
  u32 settings[GSETTINGS_WORDS];
  u32 reserved_108;
  player_profile profiles[MEMCARD_PROFILE_SLOTS];
  u32 reserved_10416;
  u32 integrity;
};
static_assert(sizeof(memcard_profile_block) == MEMCARD_PROFILE_BLOCK_SIZE);
static_assert(offsetof(memcard_profile_block, profiles) == 112);

// Card images of the records: the bytes in card order, big-endian. A record and its image may not
// overlap. The integrity word travels as it is; the write stores the real one in the image.
void player_profile_to_image(const player_profile& profile, u8 image[sizeof(player_profile)]);
void player_profile_from_image(const u8 image[sizeof(player_profile)], player_profile* profile);
void memcard_profile_block_to_image(const memcard_profile_block& block,
                                    u8 image[MEMCARD_PROFILE_BLOCK_SIZE]);
// Also forces a terminator into every profile's name, which the card may lack.
void memcard_profile_block_from_image(const u8 image[MEMCARD_PROFILE_BLOCK_SIZE],
                                      memcard_profile_block* block);
