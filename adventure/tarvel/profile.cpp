// profile.cpp -- the adventure part of player 1's profile: the value kinds that scripts read and
// write, the inventory over the region's pickup-item tables, mini missions and the training
// partner.
#include <algorithm>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "saves/card/memcard.h"

namespace {

constexpr s32 SOUND_MINI_MISSION_START = 5532;
constexpr s32 SOUND_MINI_MISSION_DONE = 5537;
constexpr s32 CHARACTERS = 44;

// The item tables lie strictly between the header and footer tables of the script, and a table's
// place in that run is its inventory bit. With header 10 and footer 14, tables 11, 12 and 13 are
// bits 0, 1 and 2.
const cmo* pui_script = nullptr;
s32 pui_header = 0, pui_footer = 0;

// Every profile access below goes through here or through p1_profile itself; the pointer, when
// set, takes precedence over the record embedded in p1_profile.
tarvel_profile* tp() { return p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel; }

bool in(s32 index, s32 count) { return index >= 0 && index < count; }

// Capped while still unsigned, so a stored amount over the ceiling reads as the ceiling. The
// stored amount itself is left alone.
s32 read_currency(s32 kind) { return s32(std::min<u32>(p1_profile.wallet[kind], TPV_WALLET_MAX)); }

void write_currency(s32 kind, s64 value) {
  p1_profile.wallet[kind] = u32(std::clamp<s64>(value, 0, TPV_WALLET_MAX));
}

}  // namespace

// The values are stored unchecked; get_num_puis judges them at each use. The script is kept by
// pointer, so it has to stay loaded while items are looked up.
void set_pui_tables(const cmo* script, s32 header_table, s32 footer_table) {
  pui_script = script;
  pui_header = header_table;
  pui_footer = footer_table;
}

s32 get_num_puis() {
  // A missing script, a header index of 0 or below, or a footer directly after the header all mean
  // no items, which makes the lookups below fail cleanly.
  if (!pui_script || pui_header <= 0 || pui_footer <= pui_header + 1) return 0;
  return std::min(pui_footer - pui_header - 1, TPV_INVENTORY_BITS);
}

const pui_item_row* get_pui_item_at_inv_bit_index(s32 n) {
  // The unsigned comparison also rejects negative n, which becomes a huge number.
  if (u32(n) >= u32(get_num_puis())) return nullptr;
  const s32 table = pui_header + n + 1;
  u32 columns = 0;
  const u8* types = get_column_types_for_table(pui_script, table, &columns);
  // The row is read in place: a table too narrow for its columns is not an item.
  if (!types || columns < PUI_ROW_COLUMNS || get_row_count_for_table(pui_script, table) < 1)
    return nullptr;
  return static_cast<const pui_item_row*>(get_data_table(pui_script, table));
}

// The inverse of get_pui_item_at_inv_bit_index: from a row pointer back to its bit, or -1 for a
// row that is not one of the region's items.
s32 get_pui_inventory_bit_index(const void* row) {
  if (!row || !pui_script) return -1;
  const s32 table = get_table_index_by_pointer(pui_script, row);
  if (table <= pui_header || table >= pui_footer) return -1;
  const s32 n = table - pui_header - 1;
  // The range test above does not know the cap on inventory bits or unset header and footer
  // values; this one does.
  return n < get_num_puis() ? n : -1;
}

s32 get_tarv_profile_value(s32 kind, s32 index) {
  tarvel_profile* p = tp();
  switch (kind) {
    case TPV_STORY_FLAG: return get_u8_bit(p->story_flags, TPV_STORY_FLAGS, index);
    case TPV_MINI_STARTED: return get_u8_bit(p->mini_missions_started, TPV_MINI_MISSIONS, index);
    case TPV_MINI_ACTIVE: return get_u8_bit(p->mini_missions_active, TPV_MINI_MISSIONS, index);
    case TPV_MINI_COMPLETED:
      return get_u8_bit(p->mini_missions_completed, TPV_MINI_MISSIONS, index);
    case TPV_MISSION_PASSES: return in(index, TPV_MISSIONS) ? p->mission_pass_counters[index] : 0;
    case TPV_ITEM_OWNED: {
      const pui_item_row* row = get_pui_item_at_inv_bit_index(index);
      // Only inventory-type items count as owned here. A collected currency item has its bit set
      // too, yet reads 0, so the inventory walks skip it; player_has_item reads the bare bit
      // instead.
      if (!row || row->type != PUI_TYPE_INVENTORY) return 0;
      return get_u8_bit(p->inventory, get_num_puis(), index);
    }
    case TPV_SCRIPT_BYTE: return in(index, TPV_SCRIPT_BYTES) ? p->script_bytes[index] : 0;
    default:
      if (kind >= TPV_CURRENCY_0 && kind <= TPV_CURRENCY_5)
        return read_currency(kind - TPV_CURRENCY_0);
      return 0;
  }
}

// Flag kinds store any nonzero value as 1. Counters and script bytes ignore a value outside 0 to
// 254 and keep the old one, while currencies are clamped. An unknown kind does nothing.
void set_tarv_profile_value(s32 kind, s32 index, s32 value) {
  tarvel_profile* p = tp();
  const s32 on = value != 0;
  switch (kind) {
    case TPV_STORY_FLAG: set_u8_bit(p->story_flags, TPV_STORY_FLAGS, index, on); return;
    case TPV_MINI_STARTED:
      set_u8_bit(p->mini_missions_started, TPV_MINI_MISSIONS, index, on);
      return;
    case TPV_MINI_ACTIVE: set_u8_bit(p->mini_missions_active, TPV_MINI_MISSIONS, index, on); return;
    case TPV_MINI_COMPLETED:
      set_u8_bit(p->mini_missions_completed, TPV_MINI_MISSIONS, index, on);
      return;
    case TPV_MISSION_PASSES:
      if (in(index, TPV_MISSIONS) && value >= 0 && value < 255)
        p->mission_pass_counters[index] = u8(value);
      return;
    case TPV_ITEM_OWNED:
      if (in(index, get_num_puis())) set_u8_bit(p->inventory, get_num_puis(), index, on);
      return;
    case TPV_SCRIPT_BYTE:
      if (in(index, TPV_SCRIPT_BYTES) && value >= 0 && value < 255)
        p->script_bytes[index] = u8(value);
      return;
    default:
      if (kind >= TPV_CURRENCY_0 && kind <= TPV_CURRENCY_5)
        write_currency(kind - TPV_CURRENCY_0, value);
      return;
  }
}

// Kinds other than the currencies are ignored. A wallet of 30 with amount -50 sums to -20 and is
// stored as 0.
void add_to_tarv_profile_value(s32 kind, s32 amount) {
  if (kind < TPV_CURRENCY_0 || kind > TPV_CURRENCY_5) return;
  // Summed wide: the wallet is clamped at 0 and at its ceiling, never wrapped.
  write_currency(kind - TPV_CURRENCY_0, s64(get_tarv_profile_value(kind, 0)) + amount);
}

// A currency item pays its amount at each call, whether or not its bit was already set.
void player_add_item_to_inventory(const void* row) {
  const s32 n = get_pui_inventory_bit_index(row);
  if (n < 0) return;
  set_u8_bit(tp()->inventory, get_num_puis(), n, 1);
  const pui_item_row* item = get_pui_item_at_inv_bit_index(n);
  // The item types and the profile kinds must list the currencies in the same order: the offset
  // from the first type is added to the first kind.
  if (item && item->type >= PUI_TYPE_CURRENCY_0 && item->type <= PUI_TYPE_CURRENCY_5)
    add_to_tarv_profile_value(TPV_CURRENCY_0 + item->type - PUI_TYPE_CURRENCY_0, item->amount);
}

// Clears the bit only; currency that the item paid out stays in the wallet.
void player_remove_item_from_inventory(const void* row) {
  const s32 n = get_pui_inventory_bit_index(row);
  if (n >= 0) set_u8_bit(tp()->inventory, get_num_puis(), n, 0);
}

s32 player_has_item(const void* row) {
  const s32 n = get_pui_inventory_bit_index(row);
  return n < 0 ? 0 : get_u8_bit(tp()->inventory, get_num_puis(), n);
}

// Start with -1 and pass each result back in. A walk has to stop at the first -1, since passing
// that in starts again from bit 0.
s32 find_next_item_in_inventory(s32 after) {
  const s32 count = get_num_puis();
  if (after < -1 || after >= count) return -1;
  for (s32 i = after + 1; i < count; ++i)
    if (get_tarv_profile_value(TPV_ITEM_OWNED, i)) return i;
  return -1;
}

// Uses the same ownership test as find_next_item_in_inventory, so an index below this count can be
// reached by that walk.
s32 get_number_items_in_inventory() {
  s32 owned = 0;
  for (s32 i = 0; i < get_num_puis(); ++i) owned += get_tarv_profile_value(TPV_ITEM_OWNED, i);
  return owned;
}

namespace {

const char* item_text(s32 number) {
  if (number == -1) return "";
  // The low 16 bits select a text in the item bank at 0x30000, which the region set-up loads:
  // number 0x12 gives id 0x30012. A text that is not found becomes an empty string, so callers
  // never get null.
  const char* s = get_string_by_id(0x30000u | (u32(number) & 0xFFFFu));
  return s ? s : "";
}

}  // namespace

const char* get_tarv_profile_value_item_name(s32 n) {
  const pui_item_row* row = get_pui_item_at_inv_bit_index(n);
  return row ? item_text(row->name_text) : "";
}

const char* get_tarv_profile_value_item_description(s32 n) {
  const pui_item_row* row = get_pui_item_at_inv_bit_index(n);
  return row ? item_text(row->description_text) : "";
}

// ---- Mini missions ---------------------------------------------------------------------------

void start_mini_mission(s32 n) {
  snd_req(SOUND_MINI_MISSION_START);
  // A completed mission is not reopened, though the sound above has already been requested.
  if (is_mini_mission_completed(n)) return;
  set_tarv_profile_value(TPV_MINI_STARTED, n, 1);
  set_tarv_profile_value(TPV_MINI_ACTIVE, n, 1);
}

void mini_mission_completed(s32 n) {
  snd_req(SOUND_MINI_MISSION_DONE);
  set_tarv_profile_value(TPV_MINI_COMPLETED, n, 1);
  // Only the active flag is dropped; the started flag stays as a record that the mission was once
  // begun.
  set_tarv_profile_value(TPV_MINI_ACTIVE, n, 0);
}

// Neither completes nor forgets the mission, so start_mini_mission can make it active again.
void mini_mission_inactive(s32 n) { set_tarv_profile_value(TPV_MINI_ACTIVE, n, 0); }
s32 is_mini_mission_started(s32 n) { return get_tarv_profile_value(TPV_MINI_STARTED, n); }
s32 is_mini_mission_active(s32 n) { return get_tarv_profile_value(TPV_MINI_ACTIVE, n); }
s32 is_mini_mission_completed(s32 n) { return get_tarv_profile_value(TPV_MINI_COMPLETED, n); }

// ---- Characters -------------------------------------------------------------------------------

s32 is_character_unlocked_in_profile(s32 character, s32 alternate) {
  // The masks have 64 bits, and a shift outside 0 to 63 would be undefined.
  if (character < 0 || character > 63) return 0;
  // The default bits are merged in at reading, so characters open from the start need no bit in
  // the profile.
  const u64 mask = alternate ? (p1_profile.unlock_costumes | default_alt_char_bits)
                             : (p1_profile.unlock_characters | default_char_bits);
  return s32((mask >> character) & 1u);
}

// Until story flag 0 is set this is the stored partner; afterwards each call draws a new one and
// stores nothing, so two calls can differ.
s32 get_last_character_trained_with() {
  if (!get_tarv_profile_value(TPV_STORY_FLAG, 0)) return tp()->last_training_partner;
  // The draw counts unlocked characters, wrapping round the roster. With 0, 4 and 9 unlocked, a
  // draw of 5 passes 0, 4, 9, 0 and returns 4.
  const s32 t = randu0(CHARACTERS);
  if (t == 0) return 0;
  s32 count = 0;
  // Characters open from the start count as unlocked, so the walk ends within t turns.
  for (s32 step = 0, c = 0; step < CHARACTERS * CHARACTERS; ++step, c = (c + 1) % CHARACTERS) {
    if (is_mark_as_unlocked(&p1_profile, 1, c) && ++count == t) return c;
  }
  // Reached when the bounded walk finds too few unlocked characters, so the loop ends even if
  // there are none.
  return 0;
}

void set_last_character_trained_with(s32 character) { tp()->last_training_partner = character; }
// Stored in one byte: an age of 300 would be kept as 44.
void set_monk_age(s32 age) { tp()->hero_age = u8(age); }
s32 get_monk_age() { return tp()->hero_age; }
