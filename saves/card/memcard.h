// memcard.h -- the game's file on the memory card and the card device layer. The file "RVQ"
// holds the header the card menu shows, the profile block (the game settings and seven player
// profiles) and a region block per profile and adventure region. Records are native in memory;
// the card holds them big-endian, each ending in an integrity word computed over that image. The
// device layer is the only code that calls the memory-card library: it reads and writes one
// record, creates, deletes and formats, reads serial numbers and notices cards coming and going.
// Every call blocks and answers a card result code. docs/card-file.md describes the file.
#pragma once

#include <atomic>
#include <cstddef>

#include "frontend/client/client.h"
#include "kernel/proc/services.h"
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

// The profile block: the game settings record, then the seven card profiles (an empty slot holds
// a default profile whose slot_used is 0), then the integrity word.
struct memcard_profile_block {
  gsettings settings;  // 27 32-bit words on the card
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

// ---- Player profiles ---------------------------------------------------------------------------
// Two profiles are live, one per player; each has its companions: whether it came from a card
// (status 1) or is the defaults (0), the card slot (0, 1) and profile slot (0..6) it came from, -1
// for none, and pointers to its name and its adventure part, from which the vault, the gallery and
// the adventure address it. Its rumble flag (p1_rumble_on, p2_rumble_on) and the select screen's
// sigil-entry state (profile_code_state) travel with it between the players.
extern player_profile p1_profile, p2_profile;
extern s32 p1_profile_status, p2_profile_status;
extern s32 p1_profile_device, p2_profile_device;
extern s32 p1_profile_slot, p2_profile_slot;
extern char* p1_profile_common;
extern char* p2_profile_common;
extern tarvel_profile* p1_profile_tarvel;
extern tarvel_profile* p2_profile_tarvel;
extern s32 profile_code_state[2];

// The pad's buttons of a sigil, each with its symbol (1 to 12); START clears a sigil being entered.
constexpr s32 SIGIL_BUTTONS = 12;
struct pne_sigil_button {
  s32 row;  // switch-map row
  u8 symbol;
};
extern const pne_sigil_button pne_sigil_data_table[SIGIL_BUTTONS];
constexpr s32 PROFILE_CODE_STATE_UNLOADED = 8;

// Every byte 0, then: valid 1, the name "EMPTY" (general text 7 in the current language), the
// default switch map's bits as button layout, the adventure part's training partner 10, the ten
// music tracks open from the start and the character bios known from the start.
void set_profile_to_default(player_profile* profile);
// Start-up: both live profiles on the defaults, status 0, card and slot -1, pointers set.
void init_player_profiles();
// The player's profile back to the defaults: the card slot it came from is no longer in use, his
// rumble and temporary map are reset and his sigil entry is unloaded (8).
void unload_p1_player_profile();
void unload_p2_player_profile();
void unload_player_profiles();  // player 1, then player 2
// Player 0's live profile (any other number: player 2's) to or from a record.
void memory_save_profile(s32 player, player_profile* destination);
void memory_load_profile(s32 player, const player_profile* source);
// Hands player 1's profile, with its companions, to player 2 and puts player 1 on the defaults: 1,
// or 0 without a change while player 2 plays on a card profile. The second is its mirror.
s32 move_profile_p1_to_p2();
s32 move_profile_p2_to_p1();
// Two records hold the same profile when sigil, name and identity number agree.
bool same_profile(const player_profile& a, const player_profile& b);

// Unlock types and the index range each takes.
enum unlock_type : s32 {
  UNLOCK_CHARACTER = 1,         // 0..43
  UNLOCK_COSTUME = 2,           // 0..43
  UNLOCK_ARENA = 3,             // 0..34; 32..34 name no bit
  UNLOCK_SPECIAL_MOVE = 4,      // 0..10
  UNLOCK_MUSIC = 5,             // 0..10, bit n + 10: tracks 0..9 are open from the start
  UNLOCK_ENDING = 6,            // 0..43
  UNLOCK_BIO = 7,               // 0..43
  UNLOCK_ALT_BIO = 8,           // 0..43
  UNLOCK_PUZZLE_CHARACTER = 9,  // 0..43
  UNLOCK_PUZZLE_ARENA = 10,     // 0..34; 32..34 name no bit
};
// Set or clear one unlock mark. Only the two live profiles are changed; another record, a type
// outside 1..10 or an index outside its range is ignored.
void mark_as_unlocked(player_profile* profile, s32 type, s32 index);
void mark_as_locked(player_profile* profile, s32 type, s32 index);
// 1 when the mark is set in a live profile (characters open from the start count as set), else 0.
s32 is_mark_as_unlocked(const player_profile* profile, s32 type, s32 index);

// What is unlocked over the defaults and every profile on a ready card.
struct gp_data_t {
  u64 characters;          // type 1
  u64 alternate_costumes;  // 2
  u64 arenas;              // 3, in the low 32 bits
  u32 music;               // 5
  u64 bios;                // 7
  u64 alternate_bios;      // 8
  u64 puzzle_characters;   // 9
  u64 puzzle_arenas;       // 10, in the low 32 bits
};
extern gp_data_t gp_data;
constexpr u64 default_char_bits = 0xC97C4EFBull;
constexpr u64 default_alt_char_bits = 0;
constexpr u64 default_bgnd_bits = 0x003E6145ull;
constexpr u32 default_music_bits = 0x3FF;
constexpr u64 default_bio_bits = 0x015804FBull;
constexpr u64 default_pz_char_bits = 0x0000016Bull;
constexpr u64 default_pz_bgnd_bits = 0x000C0101ull;
// Rebuilds gp_data from the defaults and the used profile slots of each card whose display status
// is 0 (ready), then lets the select screens refresh.
void summarize_unlocked_items();
// 1 while a character (0..43) is not available in this costume: outside 0..43 always; in the
// puzzle mode by the puzzle mask, else by the costume or the character mask of gp_data.
s32 is_char_locked(s32 character, s32 alternate);

// Vault bits: bit n of byte n / 8 from the least significant; bits of 600 and more are ignored.
constexpr s32 VAULT_BITS = 600;
void set_coffin_bit(u8* vault_bits, s32 bit, s32 on);
s32 get_coffin_bit(const u8* vault_bits, s32 bit);

// The live profile's name, player 0 or (any other number) player 2.
const char* get_heros_name(s32 player);

// A count as the profile screens show it, digits cut, not rounded: up to 3 digits as they are,
// 4 to 6 with a thousands comma, 7 to 9 in millions ("1.23 M", "12.3 M", "123 M"), 10 in billions
// ("4.29 G"). The destination holds at least PROFILE_VALUE_TEXT bytes.
constexpr s32 PROFILE_VALUE_TEXT = 16;
void format_value_to_display(char* destination, u32 value);
// The view screen's nine "wins / losses" texts of the card profile at (device 0..1, slot 0..6),
// each count shown at most as 999,999; "0 / 0" each for another position.
constexpr s32 PROFILE_STATS = 9;
constexpr s32 PROFILE_STAT_TEXT = 2 * PROFILE_VALUE_TEXT + 4;
void get_profile_stats(s32 device, s32 slot, char texts[PROFILE_STATS][PROFILE_STAT_TEXT]);

// ---- The cards in memory ------------------------------------------------------------------------
// What the game knows of the card in each slot: its last result code (1, no card, until a card is
// read), its free space, how many of its profile slots are used and which of them a player has
// loaded, and its profile block as last read.
struct storage_device_status {
  s32 state;
  u32 free_blocks;
  u32 free_files;
  u8 profile_count;
  char card_name[11];  // always empty
  s32 in_use[MEMCARD_PROFILE_SLOTS];
  memcard_profile_block card_image;
};
extern storage_device_status storage_status[CARD_NUM_SLOTS];
s32 is_device_present(s32 device);
s32 is_device_error(s32 device);
s32 is_device_unformatted(s32 device);
s32 is_device_full(s32 device);
s32 is_storage_device_full(s32 device);
// What the card screens show of a slot: -1 outside 0..1, 0 ready, 1 no card, 2 full, 3 no file and
// room for one, 4 error, 5 unformatted, 6 damaged, 7 wrong sector size, 8 foreign or damaged
// card, 9 wrong device.
s32 find_device_display_status(s32 device);

// ---- Save and load flows ------------------------------------------------------------------------
// Every flow runs in the calling game process and sleeps it: it writes or reads, judges the result,
// shows the messages and asks the player, and starts again while his answer asks for a retry.
// Every write and every read is tried twice before its result is judged. A flow writes its
// slot's free blocks and file entries, as the card last reported them, into the slot's record.

// Save kinds: what a save shows while it writes and after.
enum memcard_save_kind : s32 {
  SAVE_KIND_QUIET = 0,           // nothing
  SAVE_KIND_MENU = 1,            // saving (9), then successful (38) or failed (39)
  SAVE_KIND_AUTO = 2,            // auto-saving (37), then as kind 1
  SAVE_KIND_CREATE = 3,          // creating the file (10) with progress, then 40 or 41
  SAVE_KIND_ERASE_PROFILE = 4,   // deleting data (11), then 45 or 46
  SAVE_KIND_ERASE_REGION = 5,    // deleting data (11)
  SAVE_KIND_NEW_PROFILE = 6,     // as kind 1
  SAVE_KIND_ADVENTURE = 7,       // saving (9); failed only, success after a region save
  SAVE_KIND_ADVENTURE_AUTO = 8,  // auto-saving (37), then as kind 7
};

// Start-up: the library, the icon, and both slots with no card (state 1). 1 when it started.
s32 init_memcard();
// A slot's record back to nothing known: state -1, no profile in use, the image's profiles and
// settings the defaults, no profile counted (the unlock union is rebuilt). Other devices: nothing.
void reset_storage_device_status_structure(s32 device);
void reset_all_storage_devices_status_structure();
// One profile slot of a record back to the defaults and not in use.
void reset_sg_status(storage_device_status* record, s32 slot);
// Recounts the record's profile count from the slot-used words.
void storage_status_change_calculations(s32 device);
void mark_profile_as_in_use(s32 device, s32 slot);
s32 count_all_profiles();  // both cards
// A card appeared in the slot: its profile block is read (with the load's messages, none in the
// adventure mode) and every unused profile slot is named "EMPTY". Gone: the record is reset and
// says no card.
void insert_mu(s32 device);
void remove_mu(s32 device);
// The file-creation progress in percent; each change is announced with screen event 8123.
constexpr s32 MU_PROGRESS_EVENT = 8123;
s32 get_mu_access_progress();

// Reads the slot's profile block into `destination` (native): 1 on success. Outside the adventure
// mode the result is judged with messages and may be retried; in it, no message is shown.
s32 load_from_memcard_w_error(s32 device, s32 kind, memcard_profile_block* destination,
                              const char* text);
// Writes the profile block `block` to the slot, creating the file first when `create` is set
// (kind 3 also writes every region block empty, with progress): 1 on success. In the adventure
// mode a failed automatic save (kinds 2, 8) leaves the mode.
s32 save_to_memcard_w_error(s32 device, s32 kind, const char* text,
                            const memcard_profile_block* block, s32 create);
// Creates the game's file on a card that has none (state 2): 1 when created.
s32 create_new_rvz_profile_file(s32 device);
// Formats the card (asking first), then creates the file on it: the create's 1 or 0, 0 when the
// format did not happen.
s32 format_card_and_create_rvcp_file(s32 device);
// Writes the profile block with the live settings copied into it: 1 on success; a set `create`
// refuses at once.
s32 save_settings_to_memcard_w_error(s32 device, s32 kind, const char* text,
                                     memcard_profile_block* block, s32 create);
// Writes or reads the region block of (slot 0..6, region 1..8): 1 on success, 0 at once for a
// region outside 1..8. `region_buffer` holds MEMCARD_REGION_BLOCK_SIZE bytes, its card image.
s32 save_tarvel_region_to_memcard_w_error(s32 device, s32 slot, s32 kind, s32 region,
                                          u8* region_buffer);
s32 load_tarvel_region_from_memcard_w_error(s32 device, s32 kind, s32 slot, s32 region,
                                            u8* destination);
// Removes a profile from a card: its regions written empty, then the profile block without it.
void erase_player_profile(s32 device, s32 slot);
// 1 when the player's profile is on a card, possibly after moving his device and slot to where it
// is now; else the player is asked to put it back (2, or 32 and 36 in the adventure mode).
s32 validate_save_location(s32 player);
s32 validate_tarv_save_location(s32 player);
s32 validate_tarv_load_location(s32 player);
// After a card was read: marks the slots the players' profiles came from as in use, following a
// profile to the new card when it is not where his device and slot say.
void check_new_mu_for_in_use_profiles(s32 device);
// Judges a card result, with messages: 1 when the flow may end, 0 to try again.
s32 check_load_profile_result(s32 result, s32 device, const char* text);
s32 check_save_profile_result(s32 result, s32 device, const char* text);
s32 check_load_region_data_result(s32 result, s32 device, s32 damaged, s32 in_flow);
s32 check_save_region_data_result(s32 result, s32 device, s32 kind);
// The message after a write of that kind (caller 0 the profile block, 1 a region, 2 the settings).
void end_save_message(s32 kind, s32 result, s32 device, s32 caller);
// Unloads both profiles and goes to the menus.
void quit_from_tarvel();
// No card scanner process is ever started: 0, and nothing to kill.
s32 is_memcard_scanner_running();
void kill_async_memcard_scan();

// Fills the entries this module provides in the tables of the fight runtime and the front end.
void profile_install();
void card_flow_install();

// ---- Card result codes ------------------------------------------------------------------------
enum memcard_result : s32 {
  MEMCARD_SUCCESS = 0,
  MEMCARD_NO_CARD = 1,
  MEMCARD_NO_FILE = 2,
  MEMCARD_ERROR = 4,
  MEMCARD_NO_SPACE = 5,
  MEMCARD_DATA_DAMAGED = 6,  // integrity word or status wrong; or the file exists at a create
  MEMCARD_CREATE_WRONG_DEVICE = 7,
  MEMCARD_BAD_SECTOR_SIZE = 8,
  MEMCARD_FOREIGN_CARD = 9,
  MEMCARD_WRONG_DEVICE = 10,
  MEMCARD_CARD_DAMAGED = 11,
};

// ---- The device layer -------------------------------------------------------------------------
// Starts the library, forgets which slots held cards and loads the icon (load_icon_data). Once,
// from the card start-up.
void init_gc_memcard();
// Reads the icon file through memcard_services.read_icon_file and keeps it for the header: 1 when
// there is one of 65 to 4,160 bytes, else 0 after a report (without an icon the profile block
// cannot be written).
s32 load_icon_data();
// Keeps `length` bytes of an icon file (65 to 4,160; else 0 and no icon).
s32 set_icon_data(const u8* file, u32 length);

// Reads the record at a logical offset into destination (its card image, `length` bytes): a card
// result. Outputs (any may be null): the card's free blocks and free file entries, and damaged =
// 1 when the integrity word did not match (the bytes are copied all the same).
s32 load_from_memcard2(s32 device, u32 logical_offset, const char* file_name, void* destination,
                       u32 length, s32* free_blocks, s32* free_files, s32* damaged);
// Writes the record image at a logical offset, creating the file first when `create` is set; the
// integrity word (0 with no_integrity) is stored into the source's last four bytes first.
// Outputs the free blocks and file entries left.
s32 save_to_memcard2(s32 device, u32 logical_offset, s32 create, const char* file_name,
                     void* source, u32 length, s32 no_integrity, s32* free_blocks, s32* free_files);
// 1 when the file was deleted and the card unmounted, else 0.
s32 gc_delete_file(s32 device, const char* file_name);
// Asks, then formats the card in the slot (messages 19, 20, 44, 22, 21): 1 when formatted.
s32 gc_format_procedure(s32 device);
// A library-style code (0, wrong device, no card, broken, encoding, fatal...) and the card's
// serial number, 0 when none could be read.
s32 gc_get_memcard_serial_number(s32 device, u64* serial);

// Change detection: marks the slot inserted, removed (a swapped card is both) and present.
void gc_mem_card_status_changes_for_one_device(s32 device);
// Polls the slot: a removal calls remove_mu, then an insertion insert_mu (each after restarting
// the what's-loaded screen's time-out). 1 when the slot changed.
s32 update_storage_status_for_one_device(s32 device);
// Both slots; 1 when either changed. The argument is not used.
s32 update_storage_status(s32 ignored);

// The write image of the record being written (header and record for the profile block, else the
// record alone, in whole blocks): 1, or 0 when it cannot be built (no icon, too long).
s32 create_memorycard_write_buffer(const void* source, u32 length);
void unload_memorycard_write_buffer();
// Sets the open file's status as the game's file has it: 1 when set.
s32 update_memory_card_status(CARDFileInfo* file);

// The slot's display name: "Slot A" for device 0, "Slot B" for 1 (card texts 106 and 107, in the
// current language); an empty text for any other device.
const char* get_device_reference_name(s32 device);

// Detach callbacks: a card pulled during an operation shows up as no card at the next call.
void detached_slot_a(s32 chan, s32 result);
void detached_slot_b(s32 chan, s32 result);

// Non-zero while the game writes to a card (read by the reset watch on another thread).
extern std::atomic<s32> f_writing_to_memcard;

// The change masks (bit 1 slot A, bit 2 slot B), for the flows and tests.
struct memcard_change_masks {
  u32 present, removed, inserted;
  u64 last_serial[CARD_NUM_SLOTS];
};
extern memcard_change_masks memcard_changes;

// A library call answering busy is asked again, for at most this long; then it counts as an I/O
// error. Tests shorten it.
constexpr u32 MEMCARD_BUSY_LIMIT_MS = 5000;
void memcard_set_busy_limit_ms(u32 milliseconds);

// ---- Card message boxes -------------------------------------------------------------------------
// Every card situation the player must see or decide is a message on a pop-up screen: a title, a
// body and an options line from the card texts (hux_find_text table 0, "{" "}" "=" the buttons'
// glyphs) and a layout type. A question (a halting message) freezes the game in game state 26
// until a menu action answers it; a progress message tells what the calling process is doing
// while it goes on. Every message function runs in the calling process and sleeps it: a question
// returns once answered (its answer word), a progress message after its listed ticks. The flow
// that showed a message ends it with mcard_msg_end; messages 18, 25, 27 and 42 end themselves.
constexpr s32 MCARD_MSG_COUNT = 47;
constexpr s32 MCARD_MSG_SAVE = 9;
constexpr s32 MCARD_MSG_AUTO_SAVE = 37;
// The pop-up screens: the adventure mode's (its own set), the menus' and the pause menu's.
inline constexpr char MCARD_POPUP_ADVENTURE[] = "tarvel/tarvel_generic_popup";
inline constexpr char MCARD_POPUP_COMMON[] = "common/c_generic_popup";
inline constexpr char MCARD_POPUP_PAUSE[] = "pause_menu/pause_generic_popup";

extern s32 mcard_msg_active;        // the message on screen (1..46), 0 for none
extern s32 mcard_hault_msg_active;  // 1 while a question waits for its answer
// Each message's answer word: 0 while its question is open, then 1, 2 or 3.
extern s32 mcard_msg_answer[MCARD_MSG_COUNT];
// Of messages 2, 32 and 36: the player (0 or 1) whose pad alone answers.
extern s32 mcard_msg_player[MCARD_MSG_COUNT];

// The messages by id. `text` is the caller's text (what was being saved; a blank when null),
// `device` the card slot, `player` 0 or (any other number) 1, `name` a profile name (at most 10
// characters are read; an empty one shows "error"). Questions return their answer.
s32 mcard_msg_card_gone(s32 player, const char* name);    // 2: 1 retry, 2 no
void mcard_msg_no_storage(const char* text);              // 3
s32 mcard_msg_no_file(s32 device);                        // 4: 1 create, 2 no
s32 mcard_msg_crc_failure(const char* text, s32 device);  // 5: 1 continue, 2 retry, 3 delete
void mcard_msg_deleting_file(s32 device);                 // 6
void mcard_msg_delete_successful(s32 device);             // 7
void mcard_msg_delete_failed(s32 device);                 // 8
void mcard_msg_save(s32 device);                          // 9
void mcard_msg_create(s32 device);                        // 10
void mcard_msg_deleting_data(s32 device);                 // 11
// 12 to 17: 1 continue without, 2 retry; 13 and 14 also 3 format.
s32 mcard_msg_mu_removed(const char* text, s32 device);
s32 mcard_msg_sys_corrupt(const char* text, s32 device);
s32 mcard_msg_another_market(const char* text, s32 device);
s32 mcard_msg_card_damaged(const char* text, s32 device);
s32 mcard_msg_wrong_device(const char* text, s32 device);
s32 mcard_msg_incompatible_card(const char* text, s32 device);
// 18, the card is full: 0 to go on without saving, 1 to retry. The third answer (manage the
// card) restarts the game (manage_memory_card_restart).
s32 gc_no_space_routine(const char* text, s32 device);
s32 mcard_msg_format_confirmation(s32 device);  // 19: 1 format, 2 no
void mcard_msg_formating(s32 device);           // 20
void mcard_msg_format_successful(s32 device);   // 21
s32 mcard_msg_format_failed(s32 device);        // 22: 1 retry, 2 no
s32 gc_boot_space_check(const char* text);      // 25: 1 continue without, 2 retry
void mcard_msg_name_conflict();                 // 27: closes on confirm
s32 mcard_msg_no_cards_at_settings();           // 29: 1 continue without, 2 retry
s32 mcard_msg_save_error_tarv_region();         // 30: 1 retry, 2 quit
s32 mcard_msg_quit_confirmation();              // 31: 1 quit, 2 no
s32 mcard_msg_save_no_card_tarv_region_hault(s32 player, const char* name);  // 32: 1 retry, 2 no
s32 mcard_msg_cant_enter_tarvel(const char* name);  // 33: 2 remove (confirm), 1 main menu (back)
s32 mcard_msg_profile_reset_confirmation();         // 34: 2 no (confirm), 1 yes (back)
void mcard_msg_profile_damaged_in_tarvel();         // 35: closes on confirm
s32 mcard_msg_load_no_card_tarv_region_hault(s32 player, const char* name);  // 36: 1 retry, 2 quit
void mcard_msg_auto_save(s32 device);                                        // 37
void mcard_msg_save_successful();                                            // 38
void mcard_msg_save_failed();                                                // 39
void mcard_msg_create_successful();                                          // 40
void mcard_msg_create_failed();                                              // 41
s32 mcard_msg_confirm_erase();                                               // 42: 1 erase, 2 no
void mcard_msg_card_inaccessable_in_tarv();        // 43: closes on confirm
s32 mcard_msg_card_changed_at_format(s32 device);  // 44: 1 format (third), 2 no
void mcard_msg_delete_successful_generic();        // 45
void mcard_msg_delete_failed_generic();            // 46

// The message on screen ends: a progress message first stays 120 ticks to be read; the pop-up
// goes, the game resumes (recover_from_message), the writing flag clears. Nothing without one.
void mcard_msg_end();
// The pause after a write: 60 ticks while the save (9) or auto-save (37) message is up, except
// for save kinds 7 and 8 of the profile block save (caller 0).
void mcard_msg_middle_sleep(s32 kind, s32 caller);
// Once a frame while a question is up: its answer routine, with the controllers on meanwhile. A
// new press of one of its menu actions (on the named player's pad, else on either player's) is
// consumed on both pads, sound 6821 plays, the game resumes, the pop-up goes and the answer word
// is set; actions pressed in one frame are taken confirm, back, third, the last answer holding.
// An id outside 0..46 only resumes the game and removes the pop-up.
void mcard_msg_handler();
s32 is_this_a_hault_message();  // 1 when the message on screen is a question
// A question's halting flag, else whether any message is on screen.
s32 is_mcardmsg_active();
s32 ck_mcard_msg();  // the halting flag: the main loop pumps while it is set
// The mode switch forgets the message without resuming anything.
void clear_mcard_msg_active();
void mcard_msg_read();  // nothing

// The pop-up's texts, each refused for "uninitalized" from 256, 512 and 128 characters on; types
// outside 0..12 become 2.
void set_memcard_popup_message_title_text(const char* text);
void set_memcard_popup_message_body_text(const char* text);
void set_memcard_popup_message_options_text(const char* text);
void set_memcard_popup_message_type(s32 type);
// The pop-up screen of the current section memory scheme: the adventure's in scheme 1, the
// menus' in schemes 4, 7, 9 and 10, the pause menu's in any other.
const char* memcard_popup_screen();
// Removes any pop-up (event 8107) at once and stops the rumble.
void init_memcard_msg_screen();
// Loads the pop-up screen into the pause menu's art slot.
void fire_up_memcard_mesage_screen();
void mcard_msg_remove_screen();  // event 8107
// A question freezes the game: halting flag, the running process stops running while paused,
// every game process pauses, game state 26 goes on top.
void prepare_for_haulting_message();
// A progress message: the running process alone goes on while the game is paused.
void prepare_for_sleeping_message();
// Resumes the game: writing flag and the running process's run-while-paused flag cleared,
// processes resumed, game state 26 taken off the top, halting flag cleared.
void recover_from_message();
// The host's answer to "manage the memory card" of message 18: one line naming the card's image
// and cardtool (which frees space on it), the sound stopped, the picture black, and the game
// restarted.
[[noreturn]] void manage_memory_card_restart(s32 device);

// ---- Services ---------------------------------------------------------------------------------
// What the device layer asks of the flows, screens and message boxes above it. X(entry, type,
// provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define MEMCARD_SERVICES(X)                                                                        \
  X(read_icon_file, u32(u8* buffer, u32 capacity), frontend, DEFAULT(0u),                          \
    "reads the card icon file into the buffer; its length, 0 when none (or over capacity)")        \
  X(insert_mu, void(s32 device), saves, SKIP, "reads the card inserted into the slot")             \
  X(remove_mu, void(s32 device), saves, SKIP, "forgets the card taken out of the slot")            \
  X(reset_ppwls_timeout, void(), saves, SKIP, "restarts the what's-loaded screen's time-out")      \
  X(mcard_msg_format_confirmation, s32(s32 device), saves, DEFAULT(2),                             \
    "asks before formatting; the answer, 1 to format")                                             \
  X(mcard_msg_formating, void(s32 device), saves, SKIP, "shows the formatting message")            \
  X(mcard_msg_card_changed_at_format, s32(s32 device), saves, DEFAULT(2),                          \
    "the card changed before formatting; the answer, 1 to format it all the same")                 \
  X(mcard_msg_format_failed, s32(s32 device), saves, DEFAULT(2),                                   \
    "the format failed; the answer, 1 to try again")                                               \
  X(mcard_msg_format_successful, void(s32 device), saves, SKIP, "shows the format succeeded")      \
  X(pselect_update_profile_settings, void(), frontend, SKIP,                                       \
    "lets the select screens show what is unlocked now")                                           \
  X(validate_region_buffer, s32(const u8* region_block), adventure, DEFAULT(1),                    \
    "whether a region block read from the card belongs to the adventure's current region")        \
  X(clear_region_buffer, void(), adventure, SKIP, "empties the adventure's region buffer")
// clang-format on
SERVICE_TABLE(memcard_services, MEMCARD_SERVICES);
