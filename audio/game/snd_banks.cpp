// snd_banks.cpp -- sound banks by mode and fighter: the bank records, the slots, the lists each
// mode applies with their indirect entries, asynchronous loads and the waits for them.

#include <cstdio>
#include <iterator>

#include "audio/game/snd_local.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"

namespace {

// Base names: the load asks for name + ".msb", which names the files name + ".mbg" and
// name + ".msg" under the wave path.
constexpr const char* kBankNames[SND_BANKS] = {
    "permanent", "frontend", "frontend_music", "ladder_music", "soundtrack", "vault", "announcer",
    "fight_fx", "finisher_music", "ending_music",
    // 10..32: arenas
    "arena00", "arena01", "arena02", "arena03", "arena04", "arena05", "arena06", "arena07",
    "arena08", "arena09", "arena10", "arena11", "arena12", "arena13", "arena14", "arena15",
    "arena16", "arena17", "arena18", "arena19", "arena20", "arena21", "arena22",
    // 33..60: characters
    "char00", "char01", "char02", "char03", "char04", "char05", "char06", "char07", "char08",
    "char09", "char10", "char11", "char12", "char13", "char14", "char15", "char16", "char17",
    "char18", "char19", "char20", "char21", "char22", "char23", "char24", "char25", "char26",
    "char27",
    // 61..64: footstep surfaces
    "foot_concrete", "foot_marble", "foot_dirt", "foot_wood",
    // 65..89: voice banks, named by group (rows 88 and 89 hold groups 24 and 23)
    "voice00", "voice01", "voice02", "voice03", "voice04", "voice05", "voice06", "voice07",
    "voice08", "voice09", "voice10", "voice11", "voice12", "voice13", "voice14", "voice15",
    "voice16", "voice17", "voice18", "voice19", "voice20", "voice21", "voice22", "voice24",
    "voice23",
    // 90..112: board game, adventure
    "board", "board_music", "board_transitions", "adv_intro", "adv_map", "adv_region0",
    "adv_region1", "adv_region2", "adv_region3", "adv_region4", "adv_region5", "adv_region6",
    "adv_region7", "adv_voice0", "adv_voice1", "adv_voice2", "adv_voice3", "adv_voice4",
    "adv_voice5", "adv_voice6", "adv_voice7", "adv_mission", "adv_mission_voice",
    // 113..135: puzzle mode
    "puzzle", "puzzle_fight_fx", "pz_super00", "pz_super01", "pz_super02", "pz_super03",
    "pz_super04", "pz_super05", "pz_super06", "pz_super07", "pz_super08", "pz_super09",
    "pz_super10", "pz_super11", "pz_fighter0", "pz_fighter1", "pz_finisher0", "pz_finisher1",
    "pz_finisher2", "pz_finisher3", "pz_finisher4", "pz_finisher5", "pz_finisher6"};

// The index of a bank within its family: the arena, character, surface, voice group, super
// move or finishing move it serves (the puzzle fighters are characters 28 and 29).
constexpr u32 family_index(s32 row) {
  // The first matching range wins. A row in no family, such as the soundtrack's 4, gets 0, so
  // index 0 alone does not show that a bank belongs to a family.
  if (row >= SB_FIRST_ARENA && row < SB_FIRST_ARENA + SB_ARENAS) return row - SB_FIRST_ARENA;
  if (row >= SB_FIRST_CHARACTER && row < SB_FIRST_CHARACTER + SB_CHARACTERS) {
    return row - SB_FIRST_CHARACTER;
  }
  if (row >= SB_FIRST_FOOTSTEPS && row < SB_FIRST_VOICES) return row - SB_FIRST_FOOTSTEPS;
  // Searched backwards through voice_bank_row because a subtraction would swap the last two
  // groups: row 88 holds group 24 and row 89 group 23.
  for (s32 group = 0; group < SND_VOICE_GROUPS; ++group) {
    if (voice_bank_row(group) == row) return group;
  }
  if (row >= SB_FIRST_PUZZLE_SUPER && row < SB_FIRST_PUZZLE_SUPER + SB_PUZZLE_SUPERS) {
    return row - SB_FIRST_PUZZLE_SUPER;
  }
  if (row >= SB_FIRST_PUZZLE_FIGHTER && row < SB_FIRST_PUZZLE_FINISHER) {
    return SB_CHARACTERS + row - SB_FIRST_PUZZLE_FIGHTER;
  }
  if (row >= SB_FIRST_PUZZLE_FINISHER) return row - SB_FIRST_PUZZLE_FINISHER;
  return 0;
}

std::array<sound_bank_record, SND_BANKS> make_bank_records() {
  std::array<sound_bank_record, SND_BANKS> records{};
  for (s32 row = 0; row < SND_BANKS; ++row) {
    // Kept in the top byte, where place() shifts it back out. Row 63, the dirt footsteps, is 63 -
    // 61 = 2 and is stored as 0x02000000.
    records[row].group = family_index(row) << 24;
    records[row].name = kBankNames[row];
    // load_async hands the address of this field to the load, and lsba_callbank reads the row back
    // through it, so the records must stay where they are.
    records[row].own_index = row;
  }
  return records;
}

std::array<sound_bank_slot, SND_SLOTS> empty_slots() {
  std::array<sound_bank_slot, SND_SLOTS> slots;
  // Empty has to be -1, since 0 is the row of the permanent bank.
  slots.fill({-1, 0});
  return slots;
}

// ---- The lists -------------------------------------------------------------------------------

// Indirect entry n.
constexpr u32 ind(u32 n) { return SND_INDIRECT + n; }

// Each pair is a bank, then its slot: {4, 28} puts the soundtrack bank into slot 28.
// drop_permanent_banks also reads this list as its set of permanent banks.
constexpr sound_bank_entry no_sounds_bank_list[] = {{4, 28}, {0, 0}, {6, 4}};
constexpr sound_bank_entry shell_sounds_bank_list[] = {{4, 28}, {0, 0}, {6, 4}, {2, 12}, {1, 11}};
// The slots matter as much as the banks: entries 1 and 3 must land in 9 and 10, the voice slots,
// and entry 7 in 8, the footstep slot, because other code reads the group bytes there.
constexpr sound_bank_entry in_game_sounds_bank_list[] = {
    {4, 28},      {0, 0},      {6, 4},      {7, 5},      {ind(0), 6}, {ind(1), 9}, {ind(2), 7},
    {ind(3), 10}, {ind(4), 1}, {ind(5), 2}, {ind(6), 3}, {ind(7), 8}, {8, 13}};
constexpr sound_bank_entry tarvel_sounds_bank_list[] = {
    {4, 28}, {0, 0}, {94, 22}, {ind(12), 23}, {ind(13), 24}};
constexpr sound_bank_entry ossary_sounds_bank_list[] = {
    {4, 28}, {0, 0}, {6, 4}, {7, 5}, {ind(4), 1}, {ind(5), 2}, {ind(6), 3}, {ind(7), 8}};
// Keeps the voice, footstep and announcer slots of the in-game list, but puts the puzzle fight
// effects, row 114, into slot 5 where the in-game list has row 7.
constexpr sound_bank_entry puzzle_fighter_sounds_bank_list[] = {
    {4, 28},      {0, 0},       {6, 4},        {114, 5},    {ind(8), 6}, {ind(1), 9}, {ind(9), 19},
    {ind(10), 7}, {ind(3), 10}, {ind(11), 20}, {ind(7), 8}, {8, 13},     {113, 18}};
constexpr sound_bank_entry chess_sounds_bank_list[] = {{4, 28},  {0, 0},   {6, 4},  {7, 5},
                                                       {90, 15}, {91, 16}, {92, 17}};
constexpr sound_bank_entry chess_over_sounds_bank_list[] = {
    {4, 28}, {0, 0}, {6, 4}, {7, 5}, {91, 16}};
constexpr sound_bank_entry vqend_sounds_bank_list[] = {{4, 28},     {0, 0},      {ind(4), 1},
                                                       {ind(5), 2}, {ind(6), 3}, {ind(7), 8}};
constexpr sound_bank_entry jukebox_sounds_bank_list[] = {{4, 28}, {0, 0}, {1, 11}};
constexpr sound_bank_entry ending_sounds_bank_list[] = {{4, 28}, {0, 0}, {6, 4}, {7, 5}, {9, 26}};
constexpr sound_bank_entry one_player_ladder_sounds_bank_list[] = {
    {4, 28}, {0, 0}, {6, 4}, {7, 5}, {3, 27}};
// The early lists repeat pairs of the in-game list with the same slots, so when that list is
// applied later, load_async finds these banks loaded or loading and starts nothing twice.
constexpr sound_bank_entry in_game_p1_la_sounds_bank_list[] = {{ind(0), 6}, {ind(1), 9}};
constexpr sound_bank_entry in_game_p2_la_sounds_bank_list[] = {{ind(2), 7}, {ind(3), 10}};
constexpr sound_bank_entry in_game_bgnd_la_sounds_bank_list[] = {
    {ind(4), 1}, {ind(5), 2}, {ind(6), 3}, {ind(7), 8}};

constexpr s32 WHOLE_SET = 0;
constexpr s32 EARLY_PART = 2;
constexpr s32 LIST_NO_SOUNDS = 0;
constexpr s32 LIST_IN_GAME = 2;

}  // namespace

// The count comes from the array itself and the name from its identifier, so the argument must be
// a real array, not a pointer.
#define BANK_LIST(list, kind, parent) \
  { list, static_cast<s32>(std::size(list)), kind, parent, #list }

// The order is fixed: callers pass row numbers, and LIST_NO_SOUNDS and LIST_IN_GAME must stay the
// indices of rows 0 and 2.
const sound_bank_list bank_load_table[SND_BANK_LISTS] = {
    BANK_LIST(no_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(shell_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(in_game_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(tarvel_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(ossary_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(puzzle_fighter_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(chess_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(chess_over_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(vqend_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(jukebox_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(ending_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(one_player_ladder_sounds_bank_list, WHOLE_SET, -1),
    BANK_LIST(in_game_p1_la_sounds_bank_list, EARLY_PART, LIST_IN_GAME),
    BANK_LIST(in_game_p2_la_sounds_bank_list, EARLY_PART, LIST_IN_GAME),
    BANK_LIST(in_game_bgnd_la_sounds_bank_list, EARLY_PART, LIST_IN_GAME),
};

#undef BANK_LIST

std::array<sound_bank_record, SND_BANKS> sbank_data = make_bank_records();
std::array<bool, SND_BANKS> sbank_failure_told;
std::array<sound_bank_slot, SND_SLOTS> loaded_sbank_data = empty_slots();

// ---- Resolving entries -------------------------------------------------------------------------

s32 get_indirect_bank(u32 id) {
  // Unsigned, so an id below SND_INDIRECT wraps to a huge n, matches no range and gives -1.
  const u32 n = id - SND_INDIRECT;
  s32 bank = -1;
  if (n <= 3 || (n >= 8 && n <= 11)) {
    // Player 1 owns entries 0, 1, 8 and 9, player 2 entries 2, 3, 10 and 11.
    const s32 player = (n & 2) ? 1 : 0;
    const char_sound_banks* banks = SERVICE(snd_services, character_banks)(player);
    if (!banks) return -1;
    // Bit 0 picks the column and n < 8 the pair of columns. Entry 10 has bit 1 set and bit 0
    // clear, so it is the puzzle bank of player index 1; entry 9 is puzzle2 of player index 0.
    const bool fight_column = (n & 1) == 0;
    bank = n < 8 ? (fight_column ? banks->fight : banks->voice)
                 : (fight_column ? banks->puzzle : banks->puzzle2);
  } else if (n >= 4 && n <= 7) {
    const bgnd_sound_row* row = SERVICE(snd_services, arena_row)();
    if (!row) return -1;
    // Entry 7 reads banks[3], the footstep surface.
    bank = row->banks[n - 4];
  } else if (n == 12 || n == 13) {
    const s32* region = SERVICE(snd_services, region_banks)();
    if (!region) return -1;
    bank = region[n - 12];
  }
  // A row out of range in the data also becomes -1, so callers have one value to test for no bank.
  return bank >= 0 && bank < SND_BANKS ? bank : -1;
}

namespace {

// The bank row an entry names, or -1 for none.
s32 resolve(u32 id) {
  // The top byte tells the two kinds of entry apart: 0 is a plain bank row, 1 an indirect entry
  // looked up at the time of the call.
  switch (id >> 24) {
    case 0: return id < SND_BANKS ? static_cast<s32>(id) : -1;
    case 1: return get_indirect_bank(id);
    default: return -1;
  }
}

const sound_bank_list* list_of(s32 row) { return &bank_load_table[row]; }

// ---- Loading and dropping ----------------------------------------------------------------------

// The name a load asks for: the base name followed by ".msb".
void load_name(s32 b, char (&out)[64]) {
  // load_async and drop both build the name here, since a pending load is cancelled by the name it
  // was requested with.
  std::snprintf(out, sizeof out, "%s.msb", sbank_data[b].name.get());
}

// Starts loading bank b unless it is loaded or loading.
void load_async(s32 b) {
  sound_bank_record& r = sbank_data[b];
  if (r.bank || r.load_state == 1) return;
  char name[64];
  load_name(b, name);
  // Set before the request, so that a completion arriving during the call could not have its
  // cleared state overwritten with 1.
  r.load_state = 1;
  // The response lives in the record rather than on the stack because the load outlives this
  // function.
  r.response = {lsba_callbank, 0, 0, &r.own_index};
  hslBankLoadAsync(msi, 0, name, &r.response);
}

// Unloads bank b, or cancels its pending load (whose callback then clears the load state).
void drop(s32 b) {
  sound_bank_record& r = sbank_data[b];
  if (r.bank) {
    hslBankUnLoad(r.bank);
  } else if (r.load_state == 1) {
    char name[64];
    load_name(b, name);
    hslBankLoadAsyncCancelNamed(name);
  }
  // Only the record changes here; a slot naming this bank keeps its row until the caller clears or
  // refills it.
  r.bank = nullptr;
}

void place(s32 slot, s32 b) {
  // Overwrites the slot without dropping the bank it held.
  loaded_sbank_data[slot] = {b, static_cast<u8>(sbank_data[b].group >> 24)};
}

void empty_slot(s32 slot) { loaded_sbank_data[slot] = {-1, 0}; }

s32 slots_holding(s32 b) {
  s32 n = 0;
  // Counts banks still loading too, as slots are filled when a load starts. Two fighters with the
  // same character share one bank in slots 6 and 7, which gives 2.
  for (const sound_bank_slot& s : loaded_sbank_data) n += s.bank_row == b;
  return n;
}

bool on_list(const sound_bank_list* list, s32 b) {
  for (s32 i = 0; i < list->count; ++i) {
    // Entries are resolved afresh for each test, so the answer follows the current fighters and
    // arena. An unresolved entry is -1 and matches no bank row.
    if (resolve(list->list[i].bank) == b) return true;
  }
  return false;
}

bool slot_on_list(const sound_bank_list* list, s32 slot) {
  for (s32 i = 0; i < list->count; ++i) {
    // Compares the slot number, not the bank now in it: a slot passes as long as the list has a
    // bank to put there.
    if (list->list[i].slot == slot && resolve(list->list[i].bank) != -1) return true;
  }
  return false;
}

void unload_banks_not_on_list(s32 row) {
  for (s32 b = 0; b < SND_BANKS; ++b) {
    const sound_bank_record& r = sbank_data[b];
    // Banks shared by the old and new sets stay loaded; a pending load that is no longer wanted is
    // cancelled like a loaded bank is unloaded.
    if ((r.bank || r.load_state == 1) && !on_list(list_of(row), b)) drop(b);
  }
}

void load_banks_on_list_async(s32 row) {
  const sound_bank_list* list = list_of(row);
  for (s32 i = 0; i < list->count; ++i) {
    const s32 b = resolve(list->list[i].bank);
    // Without a fighter, arena or region behind the entry, its slot is left as it was.
    if (b == -1) continue;
    load_async(b);
    // Done even when the bank was already loaded, since its slot may have been emptied or may hold
    // another bank.
    place(list->list[i].slot, b);
  }
}

void unload_slots_not_on_list(s32 row) {
  for (s32 slot = 0; slot < SND_SLOTS; ++slot) {
    const s32 b = loaded_sbank_data[slot].bank_row;
    if (b == -1 || slot_on_list(list_of(row), slot)) continue;
    // Count before emptying: this slot is included, so 1 means no other slot needs the bank.
    // Coming from the shell list, slots 11 and 12 are not in the in-game list, and their frontend
    // banks go here.
    if (slots_holding(b) == 1) drop(b);
    empty_slot(slot);
  }
}

// The permanent list's banks that sit in one slot only are dropped for the time a fight's
// early lists load; the in-game list brings them back.
void drop_permanent_banks() {
  const sound_bank_list* list = list_of(LIST_NO_SOUNDS);
  for (s32 i = 0; i < list->count; ++i) {
    const s32 b = resolve(list->list[i].bank);
    // Only loaded banks are dropped; one still loading is left to finish.
    if (b == -1 || !sbank_data[b].bank || slots_holding(b) != 1) continue;
    drop(b);
    // The count above was 1, so this clears exactly one slot, whichever it is.
    for (sound_bank_slot& s : loaded_sbank_data) {
      if (s.bank_row == b) s = {-1, 0};
    }
  }
}

bool loading(s32 b) { return sbank_data[b].load_state == 1; }

bool any_loading() {
  for (s32 b = 0; b < SND_BANKS; ++b) {
    if (loading(b)) return true;
  }
  return false;
}

template <class Pred>
void wait_while(Pred pending) {
  // Tests before sleeping, so nothing pending means no delay. At the limit it returns without
  // telling the caller, who must cope with a bank that is still loading.
  for (s32 tick = 0; tick < SND_WAIT_TICKS && pending(); ++tick) rvproc_sleep(1.0f);
}

}  // namespace

// ---- Applying lists ----------------------------------------------------------------------------

void setup_sound_bank_list_by_mode(s32 row, s32 kind) {
  if (row < 0 || row >= SND_BANK_LISTS || kind < 0 || kind > 2) return;
  if (kind == WHOLE_SET) {
    // Unloading comes before the loads below, so the old set is released before the new one is
    // requested.
    unload_banks_not_on_list(row);
  } else {
    drop_permanent_banks();
    // Kind 1 skips this step and leaves the other slots alone. Kind 2 sweeps by the parent's list,
    // not by the short list itself, so banks the full set will need survive; it belongs to rows 12
    // to 14, which name a parent.
    if (kind == EARLY_PART) unload_slots_not_on_list(bank_load_table[row].parent);
  }
  load_banks_on_list_async(row);
}

void setup_sound_banks(s32 row) {
  if (row < 0 || row >= SND_BANK_LISTS) return;
  setup_sound_bank_list_by_mode(row, bank_load_table[row].kind);
}

void wait_for_sound_banks_to_load() { wait_while(any_loading); }

void wait_for_a_sound_bank_to_load(s32 bank) {
  if (bank < 0 || bank >= SND_BANKS) return;
  wait_while([bank] { return loading(bank); });
}

void check_and_load_sound_bank_async(s32 bank, s32 slot) {
  if (bank < 0 || bank >= SND_BANKS || slot < 0 || slot >= SND_SLOTS) return;
  const s32 held = loaded_sbank_data[slot].bank_row;
  if (held != -1) {
    // The old bank goes first, unless another slot still holds it; the count must be taken while
    // this slot is still filled.
    if (slots_holding(held) == 1) drop(held);
    empty_slot(slot);
  }
  load_async(bank);
  place(slot, bank);
}

void load_pz_fighter_endstrike_bank(s32 bank) {
  // The slot is filled at once, but the sounds can play only after the wait, which holds up the
  // calling process. A bank out of range makes both calls do nothing.
  check_and_load_sound_bank_async(bank, SLOT_PZ_FINISHER);
  wait_for_a_sound_bank_to_load(bank);
}

void unload_pz_fighter_endstrike_banks() {
  const s32 held = loaded_sbank_data[SLOT_PZ_FINISHER].bank_row;
  // A finisher bank that is still loading is cancelled here rather than unloaded.
  if (held != -1 && slots_holding(held) == 1) drop(held);
  empty_slot(SLOT_PZ_FINISHER);
}

void lsba_callbank(_hslAsyncResponse* response) {
  if (!response || !response->userData) return;
  // userData is the address of own_index set by load_async, which is how one callback serves all
  // the banks.
  const s32 b = *static_cast<const s32*>(response->userData);
  if (b < 0 || b >= SND_BANKS) return;
  sound_bank_record& r = sbank_data[b];
  switch (response->status) {
    case HSL_ASYNC_DONE:
      // From here load_async treats the bank as present, and clearing load_state lets the waiting
      // processes go on.
      r.bank = hslResponseBank(response);
      r.load_state = 0;
      break;
    case HSL_ASYNC_FAILED:
      // The game goes on without the bank's sounds: the player hears why once a run.
      if (!sbank_failure_told[b])
        OSReport("sound bank %s; the game goes on without its sounds\n", hslBankLoadFailure());
      // Set per bank, so a later failure of another bank is still reported.
      sbank_failure_told[b] = true;
      [[fallthrough]];
    case HSL_ASYNC_PENDING:
    case HSL_ASYNC_CANCELLED_QUEUED:
    case HSL_ASYNC_CANCELLED_LOADING:
      r.bank = nullptr;
      // Back to neither loaded nor loading: waits end, and the next list naming the bank tries the
      // load again, without a second message if it fails.
      r.load_state = 0;
      response->status = 0;
      break;
    default: break;
  }
}
