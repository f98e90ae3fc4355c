// fxbank.cpp -- effect banks: loading from bank scripts into the fifteen bank slots, owners and
// load contexts, effect handles with their cache, and the lookups by name, owner and id.

#include <cstring>

#include "kernel/proc/rv_mem.h"
#include "scene/fxbank/pfxbank_local.h"
#include "platform/os.h"

// Loads effect banks by running their scripts, then hands out packed handles to the effects those
// scripts built. A load picks a free slot, makes one memory block for the bank, publishes it as
// current_effect_bank and runs each table row; the builders add their effects through
// register_effect. Lookups walk the live slots and return handles, which resolve_pfx_handle turns
// back into pointers after checking generation and stamp. A bank is attached to an owner object or
// process and takes its remaining effects with it when destroyed.
item banks[FX_BANK_SLOTS];
// Loads made into each slot, modulo 256. The value becomes the bank's generation and the top byte
// of its handles, so a handle to a slot's previous bank no longer matches.
s32 bank_instance_counter[FX_BANK_SLOTS];
// Set only while a load is running its rows; register_effect refuses effects when it is null.
effectbank* current_effect_bank;
fx_handle cached_handle;
fx_info cached_info;
u32 cached_stamp;
SERVICE_TABLE_DEFINE(pfxscript_services, PFXSCRIPT_SERVICES, scene_fxbank);

const rv_vtbl vtbl_effectbank = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                 vdestroy_effectbank};

namespace {

// Where a bank of a load context goes and who owns it.
struct context_row {
  // The key that context_row_of compares with the load context's art slot; a context without a row
  // cannot load a bank.
  sec_slot_handle art_slot;
  s32 script_slot;
  s32 owner_bits;
  // Selects the object the bank is attached to. PROCESS yields no object, which the loader accepts
  // only together with FX_OWNER_PROCESS.
  enum { PLAYER_1, PLAYER_2, BACKGROUND, CONTEXT_WORD, PROCESS } owner;
};

constexpr context_row kContexts[] = {
    {0x3000b, 16, FX_OWNER_PLAYER_1, context_row::PLAYER_1},
    {0x4000b, 17, FX_OWNER_PLAYER_2, context_row::PLAYER_2},
    {0xd003c, 17, FX_OWNER_ARENA, context_row::BACKGROUND},
    {0x2001e, 18, FX_OWNER_ARENA, context_row::BACKGROUND},
    {0x8003d, 18, FX_OWNER_ARENA, context_row::BACKGROUND},
    {0x140064, 18, FX_OWNER_ARENA, context_row::BACKGROUND},
    {0x60029, 18, FX_OWNER_ARENA, context_row::CONTEXT_WORD},
    {0x60030, 18, FX_OWNER_ARENA, context_row::CONTEXT_WORD},
    {0x70036, 18, FX_OWNER_ARENA, context_row::PLAYER_1},
    {0x70038, 19, FX_OWNER_ARENA, context_row::PLAYER_1},
    {0x90046, 18, FX_OWNER_PROCESS, context_row::PROCESS},
};

const context_row* context_row_of(sec_slot_handle slot) {
  for (const context_row& row : kContexts)
    if (row.art_slot == slot) return &row;
  return nullptr;
}

rvobj* player_obj(s32 player) { return SERVICE(pfxscript_services, player_obj)(player); }

rvobj* owner_object(const context_row& row, const load_context* context) {
  switch (row.owner) {
    case context_row::PLAYER_1: return player_obj(0);
    case context_row::PLAYER_2: return player_obj(1);
    case context_row::BACKGROUND: return SERVICE(pfxscript_services, background_obj)();
    case context_row::CONTEXT_WORD: return context->owner;
    case context_row::PROCESS: return nullptr;
  }
  return nullptr;
}

// A bank table row: {definition function number, effects it defines}.
struct bank_row {
  // Counted from 1; a number outside the script's functions runs nothing.
  s32 function;
  // Must not be negative. The sum over the rows becomes the bank's capacity.
  s32 effects;
};

// Columns of local table n (1-based) of a loaded script, from its column format (whose count word
// stays big-endian); 0 for an import or a table the script does not have.
s32 table_columns(const cmo* script, s32 n) {
  if (n < 1 || n > script->table_count) return 0;
  const u32 format = script->table_descs.get()[n - 1].format;
  // Reads the last byte of the four-byte count, which in big-endian order is the low one, so a
  // count up to 255 comes out whole.
  return format ? script->column_formats.get()[format + 3] : 0;
}

// Slots are numbered from 1 so that 0 can mean no slot; slot 1 is banks[0].
effectbank* live_bank(s32 slot) {
  return reinterpret_cast<effectbank*>(item_check(&banks[slot - 1]));
}

// The bank of a bank handle {slot, stamp with its low four bits cleared}, or null.
effectbank* bank_of_bank_handle(u32 handle) {
  const u32 slot = handle & 0xF;
  if (slot < 1 || slot > u32(FX_BANK_SLOTS)) return nullptr;
  effectbank* bank = live_bank(s32(slot));
  // The slot number took the place of the stamp's low four bits, so only the upper 28 can be
  // compared.
  return bank && (bank->hdr.instance & ~0xFu) == (handle & ~0xFu) ? bank : nullptr;
}

// Packs the slot in bits 0 to 3, the index from bit 4, the kind at bit 14 and the generation from
// bit 24. Slot 2, index 5, generation 1 gives 0x01000052 plus the kind bits. The index must stay
// below 1024 or it would spill into the kind.
fx_handle handle_of(const effectbank* bank, s32 index) {
  return u32(bank->slot) | u32(index) << 4 | FX_KIND_EFFECT << 14 | u32(bank->generation) << 24;
}

// The first live effect, in slot then effect order, of the banks whose owner meets `bits`
// that `match` accepts.
template <class Match>
fx_handle find_effect(s32 bits, Match match) {
  for (s32 slot = 1; slot <= FX_BANK_SLOTS; slot++) {
    effectbank* bank = live_bank(slot);
    // The owner is a bit mask: one shared bit is enough, and bits of 0 match no bank.
    if (!bank || !(bank->owner & bits)) continue;
    for (s32 i = 0; i < bank->count; i++)
      if (pfx* p = effect_at(bank, i); p && match(p)) return handle_of(bank, i);
  }
  return 0;
}

bool named(const pfx* p, const char* name) {
  return name && p->effect.name && std::strcmp(p->effect.name, name) == 0;
}

// The script run of one bank row, on the loader's own interpreter.
void build_row(cmdscript* interp, cmo* script, const load_context* context, bank_row row) {
  // A load can be started by a running script, so that script is put back as the active one once
  // the row is done.
  cmdscript* previous = active_cmdscript;
  active_cmdscript = interp;
  cmdscript_set_load_context(script, context);
  // The counter lives here rather than in the script's table, so that the script, which stays
  // loaded, builds its effects again when the bank is loaded again.
  s32 remaining = row.effects;
  if (!pfxscript_env.active) {
    // Only what this row builds is finished below: an effect left from an earlier row or bank
    // may be gone by now, and a row whose effect could not be made builds none.
    pfxscript_env.effect_object = nullptr;
    pfxscript_env.active = 1;
    // Points at a local variable, so it must be cleared before this function returns.
    pfxscript_env.row_counter = &remaining;
  }
  if (row.function >= 1 && row.function <= script->function_count) {
    cmdscript_setup_execution(script, row.function);
    cmdscript_execute(script);
  }
  // Picked up before the environment is released; stays null when the row built nothing, and the
  // metrics step is then skipped.
  pfx* built = pfxscript_env.effect_object;
  pfxscript_env.active = 0;
  pfxscript_env.row_counter = nullptr;
  active_cmdscript = previous;
  if (built && built->effect.metrics) pfxmetrics_init(built->effect.metrics, built->effect.name);
}

}  // namespace

// ---- Load contexts ------------------------------------------------------------------------------

load_context* cmdscript_load_context(const cmo* script) {
  // The script's reserved word holds the context's address in 32 bits; 0 means no context.
  return script ? reinterpret_cast<load_context*>(static_cast<uintptr_t>(script->reserved))
                : nullptr;
}

// Stores the address, not a copy, so the context must outlive every later lookup through this
// script.
void cmdscript_set_load_context(cmo* script, const load_context* context) {
  script->reserved = addr32<const load_context>(context).raw;
}

// ---- Loading and unloading ----------------------------------------------------------------------

void pfxscript_initialize() {
  for (item& b : banks) item_clear(&b);
  // The slot counters are not reset along with the cache, so handles issued before a new start do
  // not match the next banks by generation.
  cached_handle = 0;
  cached_info = {};
  if (find_rvproc_pid(PID_UPDATE_EFFECTS)) return;  // one process runs every bank
  const u32 flags = RVPROC_NO_DESTROY;
  create_rvproc(PRIORITY_UPDATE_EFFECTS, get_rvproc_nostack(&flags), PID_UPDATE_EFFECTS,
                p_update_effects, nullptr);
}

// Needs a running script that carries a load context; without one it loads nothing and returns 0.
// Otherwise the result is the constant FX_BANK_HANDLE, whether or not a bank was made.
u32 load_effect_bank(const char* name) {
  cmdscript* s = active_cmdscript;
  load_context* context = s ? cmdscript_load_context(s->script) : nullptr;
  if (!context) return 0;
  load_effect_bank_with_context(name, context);
  return FX_BANK_HANDLE;
}

// Validates the context, script and bank table before allocating the bank, then runs the rows.
// Every failure after the interpreter exists goes through release, which frees the temporaries and
// returns a null bank.
effectbank* load_effect_bank_with_context(const char* name, const load_context* context) {
  cmdscript* interp = alloc_cmdscript();
  if (!interp) return nullptr;
  // Declared before the first goto, because C++ does not let a jump to release skip an
  // initialisation in the same scope.
  effectbank* bank = nullptr;
  const context_row* where = context ? context_row_of(context->art_slot) : nullptr;
  rvobj* owner = where ? owner_object(*where, context) : nullptr;
  cmo* script = nullptr;
  const bank_row* rows = nullptr;
  s32 row_count = 0;
  s64 capacity = 0;
  s32 slot = 0;

  if (!where || (!owner && where->owner_bits != FX_OWNER_PROCESS)) goto release;
  script = cmdscript_loadfile_by_name(where->script_slot, name);
  if (!script) goto release;
  // Lookups made while the rows run, such as fx, find the load context through the active
  // interpreter's script.
  interp->script = script;
  cmdscript_set_load_context(script, context);
  rows = static_cast<const bank_row*>(get_data_table(script, 1));
  if (!rows) goto release;
  // A bank_row spans two columns, so a narrower table would make rows[i] read across row
  // boundaries.
  if (table_columns(script, 1) < 2) {
    OSReport("%s: the bank table needs two columns (definition, effects)\n", name);
    goto release;
  }
  row_count = get_row_count_for_table(script, 1);
  // All rows are checked before any runs, so a bad later row leaves no half-built bank. Counts of
  // 3, 0 and 4 give a capacity of 7; the 64-bit sum cannot wrap before it is compared with the
  // limit.
  for (s32 i = 0; i < row_count; i++) {
    if (rows[i].effects < 0) {
      OSReport("%s: bank row %d asks for %d effects\n", name, i + 1, rows[i].effects);
      goto release;
    }
    capacity += rows[i].effects;
  }
  if (capacity > FX_BANK_MAX_EFFECTS) {
    OSReport("%s: an effect bank holds at most %d effects; this one asks for %lld\n", name,
             FX_BANK_MAX_EFFECTS, static_cast<long long>(capacity));
    goto release;
  }
  // Takes the lowest free slot. When all are in use the loop ends at FX_BANK_SLOTS + 1 and the
  // load is given up.
  for (slot = 1; slot <= FX_BANK_SLOTS && live_bank(slot); slot++) {
  }
  if (slot > FX_BANK_SLOTS) goto release;

  {
    const u32 cap = u32(capacity);
    const u32 name_bytes = u32(std::strlen(name)) + 1;
    // One block holds the bank, its effect references, its transfer targets and its name with the
    // terminator, in that order. The pointers set below follow this layout and must change with
    // it.
    const u32 bytes = sizeof(effectbank) + cap * (sizeof(fx_ref) + sizeof(fx_handle)) + name_bytes;
    // Exists only for the duration of a load; release frees it and clears the pointer.
    behavior_buffer =
        static_cast<pfx_behavior_rec*>(get_mem(PFX_MAX_BEHAVIORS * sizeof(pfx_behavior_rec)));
    auto* made = reinterpret_cast<effectbank*>(get_rvhdr(&vtbl_effectbank, bytes));
    if (!behavior_buffer || !made) {
      if (made) rvhdr_destroy(&made->hdr);
      goto release;
    }
    u8* tail = reinterpret_cast<u8*>(made + 1);
    made->slot = slot;
    made->capacity = s32(cap);
    made->count = 0;
    // No owner bits yet, so lookups and unloading by owner pass over the bank until it is attached
    // below.
    made->owner = 0;
    made->effects = reinterpret_cast<fx_ref*>(tail);
    made->transfers = reinterpret_cast<fx_handle*>(tail + cap * sizeof(fx_ref));
    made->name = reinterpret_cast<char*>(tail + cap * (sizeof(fx_ref) + sizeof(fx_handle)));
    // A zero stamp reads as no effect in effect_at, and a zero transfer means no target.
    std::memset(tail, 0, cap * (sizeof(fx_ref) + sizeof(fx_handle)));
    std::memcpy(made->name.get(), name, name_bytes);
    item_set(&banks[slot - 1], &made->hdr);
    // Advanced before use and kept to eight bits to fit the handle: the first load into a slot
    // gets generation 1, and 255 is followed by 0.
    bank_instance_counter[slot - 1] = (bank_instance_counter[slot - 1] + 1) & 0xFF;
    made->generation = bank_instance_counter[slot - 1];
  }
  current_effect_bank = bank_of_bank_handle(u32(slot) | (live_bank(slot)->hdr.instance & ~0xFu));
  if (!current_effect_bank) goto release;
  bank = current_effect_bank;
  // The bank dies with its owner: the context's object, else the running process.
  if (owner)
    rv_insert(&bank->hdr, &owner->attachments);
  else if (aproc)
    rv_append(&bank->hdr, &aproc->data_list);
  // Set before the rows run, so that a row's script can already find effects built by earlier rows
  // through the owner lookups.
  bank->owner = where->owner_bits;

  // Effects are registered in the order they are built, so row order decides their indexes and
  // which of two equal names is found first.
  for (s32 i = 0; i < row_count; i++) build_row(interp, script, context, rows[i]);

release:
  // From here on register_effect turns effects away again.
  current_effect_bank = nullptr;
  if (behavior_buffer) free_mem(behavior_buffer);
  behavior_buffer = nullptr;
  rvhdr_destroy(&interp->hdr);
  return bank;
}

void bank_destroy(effectbank* bank) {
  if (bank && bank->hdr.instance) rvhdr_destroy(&bank->hdr);
}

// The cache is dropped first because it may point into this bank. The effects go before the
// memory, since the array that lists them lies in the same block as the bank.
void vdestroy_effectbank(rvhdr* object) {
  auto* bank = reinterpret_cast<effectbank*>(object);
  cached_handle = 0;
  cached_info = {};
  std::memset(bank->transfers.get(), 0, size_t(bank->capacity) * sizeof(fx_handle));
  // effect_at yields null for an effect that was already destroyed through its object, so it is
  // not destroyed twice.
  for (s32 i = 0; i < bank->count; i++)
    if (pfx* p = effect_at(bank, i); p && is_pfx(&p->hdr)) rvhdr_destroy(&p->hdr);
  // bank_destroy takes an instance of 0 as already destroyed.
  bank->hdr.instance = 0;
  rvhdr_memfree(&bank->hdr);
}

void unload_all_effect_banks() { fxbanks_unload_by_owner(FX_OWNER_ANY); }

// Unloads each bank that shares at least one bit with the mask, so a bank with several owner bits
// goes when any one of them is named.
void fxbanks_unload_by_owner(s32 bits) {
  for (s32 slot = 1; slot <= FX_BANK_SLOTS; slot++) {
    effectbank* bank = live_bank(slot);
    if (!bank || !(bank->owner & bits)) continue;
    bank_destroy(bank);
    item_clear(&banks[slot - 1]);
  }
}

// Called by the builders for every effect that passes verification.
bool register_effect(pfx* p) {
  effectbank* bank = current_effect_bank;
  // Returns false outside a load, or when the rows build more effects than the table announced;
  // the arrays have no room beyond capacity.
  if (!bank || bank->count >= bank->capacity) return false;
  // The stamp is kept beside the pointer so that effect_at can tell this effect from a later
  // object at the same address.
  bank->effects.get()[bank->count] = {p, p->hdr.instance};
  bank->transfers.get()[bank->count] = 0;
  bank->count++;
  return true;
}

// ---- Handles ------------------------------------------------------------------------------------

pfx* effect_at(effectbank* bank, s32 index) {
  // The index must lie within the bank's capacity; an entry not filled yet is zero and gives null.
  fx_ref& ref = bank->effects.get()[index];
  pfx* p = ref.effect;
  return p && ref.stamp != 0 && rv_read_instance(&p->hdr) == ref.stamp ? p : nullptr;
}

// Answers a repeat of the last resolved handle from the cache; otherwise checks kind, slot,
// generation, index and stamp in turn. On failure the output is all zero, so callers need only
// test its effect pointer, and the cache keeps its earlier entry.
void resolve_pfx_handle(fx_handle handle, fx_info* out) {
  // The effect's stamp is checked too: game code may destroy a bank's effect by its object.
  if (handle == cached_handle && handle != 0 &&
      rv_read_instance(&cached_info.effect->hdr) == cached_stamp) {
    *out = cached_info;
    return;
  }
  *out = {};
  const u32 slot = fx_handle_slot(handle);
  // Emitter handles fail here; callers convert them with as_effect_handle first.
  if (fx_handle_kind(handle) != FX_KIND_EFFECT || slot < 1 || slot > u32(FX_BANK_SLOTS)) return;
  effectbank* bank = live_bank(s32(slot));
  // If slot 2 has been loaded twice, its bank has generation 2, and a handle from the first load,
  // with generation 1, stops here.
  if (!bank || u32(bank->slot) != slot || u32(bank->generation) != fx_handle_generation(handle))
    return;
  const s32 index = fx_handle_index(handle);
  if (index >= bank->count) return;
  pfx* p = effect_at(bank, index);
  if (!p) return;
  *out = {bank, index, p};
  cached_handle = handle;
  cached_info = *out;
  cached_stamp = p->hdr.instance;
}

fx_handle banks_find_owned_fx(const char* name, s32 bits) {
  return find_effect(bits, [name](const pfx* p) { return named(p, name); });
}

fx_handle fx_by_owner(const char* name, s32 bits) { return banks_find_owned_fx(name, bits); }

// Works out the owner bits from the running script's load context, or from the current process
// when there is none. A context decides alone: if its art slot is not listed the result is 0, and
// the process is not consulted.
fx_handle fx(const char* name) {
  s32 bits = 0;
  const cmdscript* s = active_cmdscript;
  if (const load_context* context = s ? cmdscript_load_context(s->script) : nullptr) {
    switch (context->art_slot) {
      case 0x3000b: bits = FX_OWNER_PLAYER_1; break;
      case 0x4000b: bits = FX_OWNER_PLAYER_2; break;
      case 0x2001e:
      case 0x8003d:
      case 0xd003c:
      case 0x70038:
      case 0x140064: bits = FX_OWNER_ARENA; break;
      default: bits = 0; break;
    }
  } else if (aproc) {
    switch (aproc->pid) {
      case 0x1001:
      case 0x100a: bits = FX_OWNER_PLAYER_1; break;
      case 0x1002:
      case 0x100b: bits = FX_OWNER_PLAYER_2; break;
      default: bits = FX_OWNER_ARENA; break;
    }
  }
  return bits ? banks_find_owned_fx(name, bits) : 0;
}

fx_handle fx2(u32 bank_handle, const char* name) {
  if (bank_handle != FX_BANK_HANDLE) return 0;
  effectbank* bank = bank_of_bank_handle(bank_handle);
  if (!bank) return 0;
  for (s32 i = 0; i < bank->count; i++)
    if (pfx* p = effect_at(bank, i); p && named(p, name)) return handle_of(bank, i);
  return 0;
}

fx_handle fx_by_id(s32 value, s32 bits) {
  return find_effect(bits, [value](const pfx* p) { return p->effect.association == value; });
}

pfx* find_pfx_by_handle(fx_handle handle) {
  fx_info info;
  resolve_pfx_handle(handle, &info);
  return info.effect;
}

pfx* pfx_from_handle(fx_handle handle) { return find_pfx_by_handle(handle); }

// Accepts both handle forms, whereas find_pfx_by_handle resolves effect handles only.
pfx* pfx_from_emitter(fx_handle handle) {
  const u32 kind = fx_handle_kind(handle);
  if (kind != FX_KIND_EFFECT && kind != FX_KIND_EMITTER) return nullptr;
  return find_pfx_by_handle(as_effect_handle(handle));
}

pfx* find_pfx_by_name(const char* name) {
  return find_pfx_by_name_by_bankowner(name, FX_OWNER_ANY);
}

pfx* find_pfx_by_name_by_bankowner(const char* name, s32 bits) {
  return find_pfx_by_handle(fx_by_owner(name, bits));
}

// Claims the first emitter that is exhausted or unused, resets it and returns a handle naming it.
// Returns 0 when every emitter is busy or the effect is gone.
fx_handle fx_next_emitter(fx_handle handle) {
  pfx* p = pfx_from_emitter(handle);
  if (!p) return 0;
  for (s32 i = 0; i < p->effect.emitter_count; i++) {
    pfx_emitter_rec* e = pfx_get_emitter(&p->effect, i);
    if (pfx_emitter_exhausted(e) || pfx_emitter_unused(e)) {
      pfx_emitter_reset(e);
      // Replaces the kind bits and puts the emitter number from bit 16: emitter 3 adds 0x30000.
      return (as_effect_handle(handle) & ~(3u << 14)) | FX_KIND_EMITTER << 14 | u32(i) << 16;
    }
  }
  return 0;
}
