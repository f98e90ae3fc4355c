// profile.cpp -- the two live player profiles and their companions, their defaults and moves, the
// unlock marks and their union over the cards, the vault bits, the display form of counts and the
// profile view's statistics; the cards' state in memory that the union and the view read.

#include <cstdio>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_services.h"
#include "saves/card/memcard.h"

// Keeps the two live player profiles with their companion values (status, card device, slot, code
// state, rumble flag) and the in-memory state of the memory cards. Operations on a player go
// through live_of, which gathers pointers to these globals, so a reset, unload or move changes
// profile and companions together. Unlock marks are written to a live profile, while
// summarize_unlocked_items builds gp_data from the defaults and the card images, and
// is_char_locked answers from gp_data. The statistics view also reads card images, not live
// profiles. profile_install hands these functions to the other modules through their service
// tables.
player_profile p1_profile, p2_profile;
// Status 0 means the player's place is free, which move_profile demands of its target. Device and
// slot name the card position the profile belongs to, and -1 in both means none.
s32 p1_profile_status = 0, p2_profile_status = 0;
s32 p1_profile_device = -1, p2_profile_device = -1;
s32 p1_profile_slot = -1, p2_profile_slot = -1;
// These alias parts of the live profiles. Moves and loads copy contents into the same objects, so
// the pointers stay valid throughout.
char* p1_profile_common = p1_profile.name;
char* p2_profile_common = p2_profile.name;
tarvel_profile* p1_profile_tarvel = &p1_profile.tarvel;
tarvel_profile* p2_profile_tarvel = &p2_profile.tarvel;
s32 profile_code_state[2] = {};

const pne_sigil_button pne_sigil_data_table[SIGIL_BUTTONS] = {{12, 1}, {15, 2}, {14, 3}, {13, 4},
                                                              {2, 5},  {0, 6},  {3, 7},  {1, 8},
                                                              {4, 9},  {7, 10}, {6, 11}, {5, 12}};
gp_data_t gp_data;
// A slot starts with no card, everything else empty.
constexpr storage_device_status no_card_status() {
  storage_device_status status{};
  status.state = MEMCARD_NO_CARD;
  return status;
}
// One initializer per slot: an element left out would start at state 0, which is_device_present
// counts as present.
storage_device_status storage_status[CARD_NUM_SLOTS] = {no_card_status(), no_card_status()};

namespace {

constexpr s32 EMPTY_NAME_TEXT = 7;  // general text "EMPTY"
constexpr s32 TRAINING_PARTNER_DEFAULT = 10;
constexpr s32 CHARACTERS = 44;

// Tests by address, not content: a copy of a live profile, or one inside a card image, does not
// count.
bool live(const player_profile* profile) {
  return profile == &p1_profile || profile == &p2_profile;
}

// One player's profile and companions, player 0 or (any other number) player 2.
struct live_profile {
  player_profile* profile;
  s32* status;
  s32* device;
  s32* slot;
  s32* code_state;
  s32* rumble_on;
  plyr_info_struct* info;
};
// The result holds pointers, so writing through even a const live_profile changes the globals.
// Only 0 selects player 1; a stray number such as 5 silently lands on player 2, so callers that
// must reject it check first.
live_profile live_of(s32 player) {
  if (player == 0)
    return {&p1_profile,
            &p1_profile_status,
            &p1_profile_device,
            &p1_profile_slot,
            &profile_code_state[0],
            &p1_rumble_on,
            &g_game_info.players[0]};
  return {&p2_profile,
          &p2_profile_status,
          &p2_profile_device,
          &p2_profile_slot,
          &profile_code_state[1],
          &p2_rumble_on,
          &g_game_info.players[1]};
}

// Leaves the rumble flag and code state alone, because unload and move_profile each give them
// their own values afterwards.
void reset_companions(const live_profile& p) {
  set_profile_to_default(p.profile);
  *p.status = 0;
  *p.device = -1;
  *p.slot = -1;
}

void unload(s32 player) {
  const live_profile p = live_of(player);
  // The slot must be released before reset_companions, which sets device and slot to -1 and so
  // loses the position. The range checks also cover a profile that came from no card.
  if (*p.device >= 0 && *p.device < CARD_NUM_SLOTS && *p.slot >= 0 &&
      *p.slot < MEMCARD_PROFILE_SLOTS)
    storage_status[*p.device].in_use[*p.slot] = 0;
  reset_companions(p);
  *p.rumble_on = 0;
  switch_map_unload_player_profile(p.info);
  *p.code_state = PROFILE_CODE_STATE_UNLOADED;
}

// Returns 1 when the move was made and 0 when the target is occupied; a refused move changes
// neither player.
s32 move_profile(s32 from, s32 to) {
  const live_profile source = live_of(from), target = live_of(to);
  if (*target.status != 0) return 0;
  *target.profile = *source.profile;
  *target.status = *source.status;
  *target.device = *source.device;
  *target.slot = *source.slot;
  *target.code_state = *source.code_state;
  *target.rumble_on = *source.rumble_on;
  // The card's in_use mark is deliberately not cleared as in unload: device and slot went along
  // with the profile, so the slot is still held, now by the target.
  reset_companions(source);
  *source.code_state = 0;
  *source.rumble_on = 0;
  return 1;
}

// The word and bit of an unlock mark; null word for a mark that names no bit.
struct unlock_mark {
  // At most one of the two pointers is set. Marks indexed by character need 64 bits, since 44
  // characters do not fit in a u32.
  u64* wide = nullptr;
  u32* narrow = nullptr;
  s32 bit = 0;
};
// Does the range check for each type, so callers can shift by the returned bit without checking
// again. An unknown type or an index out of range gives two null pointers, which set_mark ignores
// and is_mark_as_unlocked reports as 0.
unlock_mark find_mark(player_profile* profile, s32 type, s32 index) {
  auto wide = [&](u64* word) {
    return index >= 0 && index < CHARACTERS ? unlock_mark{word, nullptr, index} : unlock_mark{};
  };
  auto arenas = [&](u32* word) {
    return index >= 0 && index < 32 ? unlock_mark{nullptr, word, index} : unlock_mark{};
  };
  switch (type) {
    case UNLOCK_CHARACTER: return wide(&profile->unlock_characters);
    case UNLOCK_COSTUME: return wide(&profile->unlock_costumes);
    case UNLOCK_ARENA: return arenas(&profile->unlock_arenas);
    case UNLOCK_SPECIAL_MOVE:
      return index >= 0 && index <= 10 ? unlock_mark{nullptr, &profile->unlock_special_moves, index}
                                       : unlock_mark{};
    case UNLOCK_MUSIC:
      // Music marks sit ten bits up: index 0 is bit 10 and index 10 is bit 20. Bits 0 to 9 can't
      // be reached by a mark, only through whole-word values such as default_music_bits.
      return index >= 0 && index <= 10 ? unlock_mark{nullptr, &profile->unlock_music, index + 10}
                                       : unlock_mark{};
    case UNLOCK_ENDING: return wide(&profile->unlock_endings);
    case UNLOCK_BIO: return wide(&profile->unlock_bios);
    case UNLOCK_ALT_BIO: return wide(&profile->unlock_alt_bios);
    case UNLOCK_PUZZLE_CHARACTER: return wide(&profile->unlock_puzzle_characters);
    case UNLOCK_PUZZLE_ARENA: return arenas(&profile->unlock_puzzle_arenas);
    default: return {};
  }
}

// A profile that is not live is left unchanged without any report, so marks can't be set on a copy
// from memory_save_profile.
void set_mark(player_profile* profile, s32 type, s32 index, bool on) {
  if (!live(profile)) return;
  const unlock_mark m = find_mark(profile, type, index);
  // The one must be widened to u64 before the shift: bits run up to 43, past the width of a plain
  // int.
  if (m.wide) *m.wide = on ? *m.wide | u64(1) << m.bit : *m.wide & ~(u64(1) << m.bit);
  if (m.narrow) *m.narrow = on ? *m.narrow | 1u << m.bit : *m.narrow & ~(1u << m.bit);
}

bool has_bit(u64 mask, s32 bit) { return (mask >> bit) & 1; }

}  // namespace

// Touches only the structure it is given, so it also works on a profile that is not live; the
// companions are reset by reset_companions.
void set_profile_to_default(player_profile* profile) {
  std::memset(profile, 0, sizeof *profile);
  profile->valid = 1;
  // Copies at most one byte less than the array, so the last zero from the memset always ends the
  // name. strncpy also fills the rest with zeros, which same_profile relies on when it compares
  // whole arrays.
  std::strncpy(profile->name, hux_find_text(EMPTY_NAME_TEXT, HUX_TEXT_GENERAL),
               sizeof profile->name - 1);
  for (s32 row = 0; row < SWITCH_ROWS; ++row)
    profile->button_layout[row] = default_switch_map.rows[row].switch_bit;
  profile->tarvel.last_training_partner = TRAINING_PARTNER_DEFAULT;
  // Music and bios start with their default bits stored in the profile. The character word stays
  // zero, and is_mark_as_unlocked adds default_char_bits when it reads.
  profile->unlock_music = default_music_bits;
  profile->unlock_bios = default_bio_bits;
}

// Resets profile, status, device and slot without releasing any card slot or touching rumble and
// code state; unload is the call that does those.
void init_player_profiles() {
  reset_companions(live_of(0));
  reset_companions(live_of(1));
  p1_profile_common = p1_profile.name;
  p2_profile_common = p2_profile.name;
  p1_profile_tarvel = &p1_profile.tarvel;
  p2_profile_tarvel = &p2_profile.tarvel;
}

void unload_p1_player_profile() { unload(0); }
void unload_p2_player_profile() { unload(1); }
void unload_player_profiles() {
  unload_p1_player_profile();
  unload_p2_player_profile();
}

// Only the profile structure is copied, here and in memory_load_profile. Status, device and slot
// keep describing whatever they described before.
void memory_save_profile(s32 player, player_profile* destination) {
  *destination = *live_of(player).profile;
}

void memory_load_profile(s32 player, const player_profile* source) {
  *live_of(player).profile = *source;
}

s32 move_profile_p1_to_p2() { return move_profile(0, 1); }
s32 move_profile_p2_to_p1() { return move_profile(1, 0); }

// Compares the full arrays, including bytes after the name's terminator, so two names that read
// the same but differ in leftover bytes count as different. Progress and statistics play no part.
bool same_profile(const player_profile& a, const player_profile& b) {
  return std::memcmp(a.sigil, b.sigil, sizeof a.sigil) == 0 &&
         std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.identity == b.identity;
}

void mark_as_unlocked(player_profile* profile, s32 type, s32 index) {
  set_mark(profile, type, index, true);
}

void mark_as_locked(player_profile* profile, s32 type, s32 index) {
  set_mark(profile, type, index, false);
}

s32 is_mark_as_unlocked(const player_profile* profile, s32 type, s32 index) {
  if (!live(profile)) return 0;
  // find_mark only locates the word; nothing is written through it here.
  const unlock_mark m = find_mark(const_cast<player_profile*>(profile), type, index);
  if (m.wide) {
    // Default characters count as unlocked even though their bits need not be stored in the
    // profile. As a result, mark_as_locked can't make a default character read as locked.
    const u64 mask = type == UNLOCK_CHARACTER ? *m.wide | default_char_bits : *m.wide;
    return has_bit(mask, m.bit);
  }
  return m.narrow ? has_bit(*m.narrow, m.bit) : 0;
}

// Rebuilds the union from scratch, so unlocks from a removed card drop out on the next call. A
// mark set on a live profile does not show here until it is in a card image and this runs again.
void summarize_unlocked_items() {
  // The values are matched by position, so their order must follow the field order of gp_data_t.
  gp_data = {default_char_bits,    default_alt_char_bits, default_bgnd_bits,
             default_music_bits,   default_bio_bits,      0,
             default_pz_char_bits, default_pz_bgnd_bits};
  for (s32 device = 0; device < CARD_NUM_SLOTS; ++device) {
    // Only a card with display status 0 contributes; in any other state its image is not
    // consulted.
    if (find_device_display_status(device) != 0) continue;
    for (const player_profile& p : storage_status[device].card_image.profiles) {
      if (!p.slot_used) continue;
      gp_data.characters |= p.unlock_characters;
      gp_data.alternate_costumes |= p.unlock_costumes;
      gp_data.arenas |= p.unlock_arenas;
      gp_data.music |= p.unlock_music;
      gp_data.bios |= p.unlock_bios;
      gp_data.alternate_bios |= p.unlock_alt_bios;
      gp_data.puzzle_characters |= p.unlock_puzzle_characters;
      gp_data.puzzle_arenas |= p.unlock_puzzle_arenas;
    }
  }
  // Called last, so whatever it refreshes finds the finished union.
  SERVICE(memcard_services, pselect_update_profile_settings)();
}

// An index outside the 44 characters counts as locked. In puzzle mode the alternate flag is
// ignored, and the puzzle mask alone decides.
s32 is_char_locked(s32 character, s32 alternate) {
  if (character < 0 || character >= CHARACTERS) return 1;
  const u64 mask = rv_mode_of_play() == MODE_OF_PLAY_PUZZLE ? gp_data.puzzle_characters
                   : alternate                              ? gp_data.alternate_costumes
                                                            : gp_data.characters;
  return !has_bit(mask, character);
}

void set_coffin_bit(u8* vault_bits, s32 bit, s32 on) {
  set_u8_bit(vault_bits, VAULT_BITS, bit, on);
}

s32 get_coffin_bit(const u8* vault_bits, s32 bit) {
  return get_u8_bit(vault_bits, VAULT_BITS, bit);
}

const char* get_heros_name(s32 player) { return live_of(player).profile->name; }

// Shortens by cutting digits, never rounding: 45678 gives "45,678", 1999999 gives "1.99 M",
// 12345678 gives "12.3 M" and 4294967295 gives "4.29 G". The destination must hold
// PROFILE_VALUE_TEXT bytes.
void format_value_to_display(char* destination, u32 value) {
  // Ten digits for the largest u32 plus the terminator.
  char d[11];
  const s32 n = std::snprintf(d, sizeof d, "%u", value);
  const s32 size = PROFILE_VALUE_TEXT;
  // A 32-bit count has 1 to 10 digits.
  if (n <= 3)
    std::snprintf(destination, size, "%s", d);
  else if (n <= 6)
    std::snprintf(destination, size, "%.*s,%s", n - 3, d, d + n - 3);
  else if (n == 7)
    std::snprintf(destination, size, "%c.%.2s M", d[0], d + 1);
  else if (n == 8)
    std::snprintf(destination, size, "%.2s.%c M", d, d[2]);
  else if (n == 9)
    std::snprintf(destination, size, "%.3s M", d);
  else
    std::snprintf(destination, size, "%c.%.2s G", d[0], d + 1);
}

void get_profile_stats(s32 device, s32 slot, char texts[PROFILE_STATS][PROFILE_STAT_TEXT]) {
  // Filled in before the range check, so a bad device or slot still leaves readable text in every
  // row.
  for (s32 k = 0; k < PROFILE_STATS; ++k) std::snprintf(texts[k], PROFILE_STAT_TEXT, "0 / 0");
  if (device < 0 || device >= CARD_NUM_SLOTS || slot < 0 || slot >= MEMCARD_PROFILE_SLOTS) return;
  const player_profile& p = storage_status[device].card_image.profiles[slot];
  // The row order here is the order of the texts the caller receives; each row is the left number,
  // then the right.
  const u32 pairs[PROFILE_STATS][2] = {
      {p.arcade_wins, p.arcade_losses},
      {p.versus_wins, p.versus_losses},
      {p.versus_wins_2, p.versus_losses_2},
      {p.boardgame_counters[0], p.boardgame_counters[1]},
      {p.boardgame_counters[2], p.boardgame_counters[3]},
      {p.boardgame_counters[4], p.boardgame_counters[5]},
      {p.puzzle_counters[0], p.puzzle_counters[1]},
      {p.puzzle_counters[2], p.puzzle_counters[3]},
      {p.puzzle_counters[4], p.puzzle_counters[5]},
  };
  // Capping keeps the counts in the comma form: 2500000 shows as "999,999", and the M and G forms
  // never appear in the statistics.
  constexpr u32 SHOWN_MAX = 999999;
  for (s32 k = 0; k < PROFILE_STATS; ++k) {
    char won[PROFILE_VALUE_TEXT], lost[PROFILE_VALUE_TEXT];
    format_value_to_display(won, pairs[k][0] > SHOWN_MAX ? SHOWN_MAX : pairs[k][0]);
    format_value_to_display(lost, pairs[k][1] > SHOWN_MAX ? SHOWN_MAX : pairs[k][1]);
    std::snprintf(texts[k], PROFILE_STAT_TEXT, "%s / %s", won, lost);
  }
}

// ---- The cards' state ---------------------------------------------------------------------------

namespace {
// An invalid device gives -1, which is in none of the lists below, so presence and error tests
// answer no for it.
s32 state_of(s32 device) {
  return device >= 0 && device < CARD_NUM_SLOTS ? storage_status[device].state : -1;
}
bool state_in(s32 device, std::initializer_list<s32> states) {
  const s32 s = state_of(device);
  for (s32 t : states)
    if (s == t) return true;
  return false;
}
constexpr u32 FILE_BLOCKS = MEMCARD_FILE_SIZE / MEMCARD_BLOCK_SIZE;
}  // namespace

s32 is_device_present(s32 device) { return state_in(device, {0, 2, 3, 4, 5, 6, 7}); }
s32 is_device_error(s32 device) { return state_in(device, {3, 4, 6, 7}); }
// An unformatted card refuses the create as a wrong device.
s32 is_device_unformatted(s32 device) { return state_of(device) == MEMCARD_CREATE_WRONG_DEVICE; }
s32 is_device_full(s32 device) { return state_of(device) == MEMCARD_NO_SPACE; }

// Full means too few free blocks for one profile file or no free file entry; either alone is
// enough. This measures room, unlike is_device_full, which reports a state already recorded. An
// invalid device gives 0, which doesn't mean it has room.
s32 is_storage_device_full(s32 device) {
  if (device < 0 || device >= CARD_NUM_SLOTS) return 0;
  const storage_device_status& s = storage_status[device];
  return s.free_blocks < FILE_BLOCKS || s.free_files == 0;
}

// Reduces a card's state to one display number, where 0 means its profiles can be used, as
// summarize_unlocked_items requires. The order of tests matters: specific states are picked out
// first, because the broader presence and error tests could otherwise claim them.
s32 find_device_display_status(s32 device) {
  if (device < 0 || device >= CARD_NUM_SLOTS) return -1;
  switch (storage_status[device].state) {
    case MEMCARD_DATA_DAMAGED: return 6;
    case MEMCARD_BAD_SECTOR_SIZE: return 7;
    case MEMCARD_FOREIGN_CARD:
    case MEMCARD_CARD_DAMAGED: return 8;
    case MEMCARD_WRONG_DEVICE: return 9;
    default: break;
  }
  if (is_device_unformatted(device)) return 5;
  if (!is_device_present(device)) return 1;
  if (is_device_error(device)) return 4;
  if (is_device_full(device)) return 2;
  // Without a profile file the answer depends on room: 2 when one would not fit, 3 when it would.
  if (storage_status[device].state == MEMCARD_NO_FILE)
    return is_storage_device_full(device) ? 2 : 3;
  return 0;
}

// Entries that check for player 0 or 1 return 0 or do nothing for other numbers. Those that go
// straight to live_of treat every nonzero number as player 2.
void profile_install() {
  main_loop_services.init_player_profiles = init_player_profiles;
  fighter_services.is_mark_as_unlocked = [](s32 player, s32 type, s32 number) {
    return player == 0 || player == 1 ? is_mark_as_unlocked(live_of(player).profile, type, number)
                                      : 0;
  };
  fighter_services.is_char_locked = is_char_locked;
  pads_services.profile_status = [](s32 player) { return *live_of(player).status; };
  // Hands out a pointer into the live profile, not a copy, so its contents change with a later
  // load, move or unload.
  pads_services.profile_button_layout = [](s32 player) -> const u32* {
    return live_of(player).profile->button_layout;
  };
  gamevar_services.get_heros_name = get_heros_name;
  // Loaded means exactly 1 here, while move_profile treats any nonzero status as occupied.
  gamevar_services.profile_is_loaded = [](s32 player) { return s32(*live_of(player).status == 1); };
  gamevar_services.profile_zell_count = [](s32 player, s32 kind) {
    return kind >= 0 && kind < CURRENCY_KINDS ? s32(live_of(player).profile->wallet[kind]) : 0;
  };
  // The screens read a live profile's word by its byte offset (1300: the saved team's flag).
  screen_client_services.profile_word = [](s32 player, s32 offset) -> s32 {
    // Accepts only whole aligned words inside the structure, the last one starting at its size
    // minus 4. Since callers pass raw offsets, adding or reordering fields in player_profile
    // changes what they read.
    if ((player != 0 && player != 1) || offset < 0 || offset % 4 != 0 ||
        offset > s32(sizeof(player_profile)) - 4)
      return 0;
    s32 word;
    std::memcpy(&word, reinterpret_cast<const u8*>(live_of(player).profile) + offset, 4);
    return word;
  };
  screen_client_services.count_all_profiles = count_all_profiles;
  screen_client_services.unload_player_profile = [](s32 player) {
    if (player == 0 || player == 1) unload(player);
  };
  // The card's message boxes.
  main_loop_services.ck_mcard_msg = ck_mcard_msg;
  main_loop_services.mcard_msg_handler = mcard_msg_handler;
  main_loop_services.clear_mcard_msg_active = clear_mcard_msg_active;
  client_services.mcard_msg_no_cards_at_settings = mcard_msg_no_cards_at_settings;
  client_services.mcard_msg_no_storage = mcard_msg_no_storage;
  client_services.mcard_msg_end = mcard_msg_end;
  memcard_services.mcard_msg_format_confirmation = mcard_msg_format_confirmation;
  memcard_services.mcard_msg_formating = mcard_msg_formating;
  memcard_services.mcard_msg_card_changed_at_format = mcard_msg_card_changed_at_format;
  memcard_services.mcard_msg_format_failed = mcard_msg_format_failed;
  memcard_services.mcard_msg_format_successful = mcard_msg_format_successful;
  card_flow_install();
}
