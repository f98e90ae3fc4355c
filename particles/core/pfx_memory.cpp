// pfx_memory.cpp -- an effect's defaults, the size of its one memory block and the carving of
// that block, later blocks for the effect, the copy of prepared behaviour programs, and the
// compile step that binds the programs and repairs definition conflicts.

#include "particles/core/particle_local.h"

#include "kernel/proc/rv_mem.h"

#include <bit>
#include <cstring>

namespace {

// The block's share per behaviour: its record and the pointer to it.
constexpr s32 kBehaviorBytes = sizeof(pfx_behavior_rec) + 4;
// The parametric block's reservation beyond its slots.
constexpr s32 kParametricBlockBytes = 856;
// pfx_set_memory lays the struct at the start of this reservation, so a struct grown past 856
// bytes would eat into the slots' share. The build stops here instead.
static_assert(kParametricBlockBytes >= static_cast<s32>(sizeof(pfx_parametric_block)));
constexpr s32 kStreamSetBytes = 2 * sizeof(pfx_stream_set);
constexpr pfx_color kWhite = {255, 255, 255, 255};

// Counts come from definitions: a block that would not fit 32 bits (or a negative count) gets no
// estimate, as an effect without particles gets none. The bound counts every part at its most.
bool layout_fits(s32 max, const pfx_build_info* build) {
  const s32 counts[] = {build->behavior_count, build->emitter_count, build->metrics_entries,
                        build->extra_bytes, build->user_bytes};
  for (s32 c : counts)
    if (c < 0) return false;
  constexpr s64 kFixedParts = 4096;  // block headers, descriptions, stream sets, rounding
  const s64 name = build->name ? static_cast<s64>(std::strlen(build->name)) + 1 : 0;
  // Each product has a 64-bit operand, so the sum itself cannot wrap. With max 100,000,000 and
  // user_bytes 64 the user area alone is 6,400,000,000 bytes, above INT32_MAX, and the layout is
  // refused before pfx_estimate_size does its 32-bit products.
  const s64 largest =
      static_cast<s64>(max) * (static_cast<s64>(sizeof(pfx_parametric_slot)) + build->user_bytes) +
      static_cast<s64>(build->behavior_count) * kBehaviorBytes +
      static_cast<s64>(build->emitter_count) * static_cast<s64>(sizeof(pfx_emitter_rec)) +
      static_cast<s64>(build->metrics_entries) * static_cast<s64>(sizeof(pfx_metrics_record)) +
      build->extra_bytes + name + kFixedParts;
  return largest <= INT32_MAX;
}

// Rounds up to a multiple of 16: 0x1004 gives 0x1010, and 0x1010 stays.
u8* align16(u8* p) {
  return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

}  // namespace

void pfxvm_init(pfx_effect* effect) {
  // Clears the whole record, including the head of the extra_blocks list, so an effect that still
  // owns blocks must not come through here: their links would be lost.
  std::memset(effect, 0, sizeof *effect);
  effect->field_200 = {0.0f, -0.003f, 0.0f};
  // Both values start as global. pfxvm_compile drops the global size again when the render mask
  // asks for a size per particle.
  effect->render_options = PFX_RO_GLOBAL_SIZE | PFX_RO_GLOBAL_COLOR;
  effect->global_size = 0.13f;
  effect->width_factor = 1.0f;
  effect->height_factor = 1.0f;
  effect->global_color = kWhite;
  // The clear left these matrices all zero, which would collapse every point to the origin.
  for (pfx_frame_slot& slot : effect->frame_slots) RVMatrixSetIdentity(&slot.transform);
}

// Reads the particle limit and both field masks, so these must be final before the call and
// unchanged until pfx_set_memory carves by the same record. The strides and shader_bytes are
// reported only and are not part of total.
void pfx_estimate_size(const pfx_effect* effect, pfx_size_record* size,
                       const pfx_build_info* build) {
  const s32 max = effect->max_particles;
  // On this return the record is not written at all; the caller sees whatever it held before.
  if (max <= 0 || !layout_fits(max, build)) return;
  const bool parametric = pfx_is_parametric(effect);
  const pfx_field_masks masks = {effect->render_mask, effect->property_mask};

  size->property_stride = parametric ? 0 : pfx_particle_estimate_size(masks.property);
  size->render_stride = pfx_estimate_render_size(masks.render);
  size->shader_bytes =
      parametric || !_pfx_config.shader_size ? 0 : _pfx_config.shader_size(masks.render);
  size->parametric_bytes =
      parametric ? max * static_cast<s32>(sizeof(pfx_parametric_slot)) + kParametricBlockBytes : 0;
  size->emitter_matrix_bytes = build->options & PFX_BUILD_EMITTER_MATRIX ? sizeof(RVMATRIX) : 0;
  size->name_bytes = build->name ? static_cast<s32>(std::strlen(build->name)) + 1 : 0;
  size->stream_set_bytes = kStreamSetBytes;
  size->metrics_entries = build->metrics_entries;
  size->metrics_bytes = pfxmetrics_estimate_size(build->metrics_entries);
  size->description_count = get_field_count(&masks) + (parametric ? 4 : 0);
  // Reserves one entry more than the count: 5 fields on a parametric effect count as 9 and take
  // room for 10. With nothing to describe, not even the extra entry is reserved.
  size->description_bytes =
      size->description_count ? (size->description_count + 1) * sizeof(pfx_field_desc) : 0;
  size->behavior_count = build->behavior_count;
  size->behavior_bytes = build->behavior_count * kBehaviorBytes;
  size->emitter_count = build->emitter_count;
  size->emitter_bytes = build->emitter_count * static_cast<s32>(sizeof(pfx_emitter_rec));
  // Room to start the extra block on a 16-byte boundary.
  size->extra_bytes = build->extra_bytes > 0 ? ((build->extra_bytes + 3) & ~3) + 12 : 0;
  size->property_field_count = count_bits(masks.property);
  size->property_stride_again = size->property_stride;
  size->user_bytes = build->user_bytes;
  // The 16 bytes pay for rounding the carve up to 16 after the user area.
  size->total = size->parametric_bytes + size->emitter_matrix_bytes + size->name_bytes +
                size->behavior_bytes + size->description_bytes + size->emitter_bytes +
                size->metrics_bytes + size->extra_bytes + size->user_bytes * max +
                size->stream_set_bytes + 16;
}

// Carves the block by advancing p past each part by the size recorded for it, so a part added or
// resized here needs the same change in the estimate's total. The block must hold size->total
// bytes and outlive the effect's use of it, since the effect keeps pointers into it.
void pfx_set_memory(pfx_effect* effect, void* block, const pfx_size_record* size) {
  std::memset(block, 0, size->total);
  u8* p = static_cast<u8*>(block);
  const s32 max = effect->max_particles;
  const bool parametric = pfx_is_parametric(effect);

  if (!parametric) {
    effect->user_size = size->user_bytes;
    effect->user_area = size->user_bytes ? p : nullptr;
    p += size->user_bytes * max;
    effect->property_stride = size->property_stride;
  }
  // The user area can end anywhere: 3 particles of 6 bytes from 0x1000 end at 0x1012, and the next
  // part starts at 0x1020.
  p = align16(p);
  for (pfx_frame_slot& slot : effect->frame_slots) slot.render_stride = size->render_stride;

  if (parametric) {
    pfx_parametric_block* pb = reinterpret_cast<pfx_parametric_block*>(p);
    pb->slot_count = max;
    pb->lowest_height = -10000.0f;
    effect->parametric = pb;
    p += size->parametric_bytes;
  } else {
    effect->parametric = nullptr;
  }

  effect->emitter_count = size->emitter_count;
  effect->emitters = size->emitter_count ? reinterpret_cast<pfx_emitter_rec*>(p) : nullptr;
  p += size->emitter_bytes;

  if (size->emitter_matrix_bytes) {
    // The matrix belongs to emitter 0 alone. Without an emitter its bytes are still skipped, which
    // keeps p in step with the estimate.
    if (effect->emitter_count > 0) effect->emitters.get()[0].transform = at<RVMATRIX>(p);
    p += size->emitter_matrix_bytes;
  }

  if (size->extra_bytes) {
    // p advances from its unrounded value, because extra_bytes already includes the padding. For
    // 20 bytes the estimate is 32: with p 4 past a boundary, 12 go to rounding and 20 to the data.
    // This relies on p being a multiple of 4.
    effect->extra = align16(p);
    p += size->extra_bytes;
  }

  effect->behavior_count = size->behavior_count;
  if (size->behavior_count) {
    // The 32-bit pointers come first and the records follow directly: with 3 behaviours the
    // records start at p + 12.
    addr32<pfx_behavior_rec>* pointers = at<addr32<pfx_behavior_rec>>(p);
    pfx_behavior_rec* records = at<pfx_behavior_rec>(p + 4 * size->behavior_count);
    for (s32 i = 0; i < size->behavior_count; ++i) pointers[i] = &records[i];
    effect->behaviors = pointers;
  } else {
    effect->behaviors = nullptr;
  }
  p += size->behavior_bytes;

  if (size->description_bytes) {
    const pfx_field_masks masks = {effect->render_mask, effect->property_mask};
    effect->descriptions = at<pfx_field_desc>(p);
    // The count comes from what was actually filled in, while p moves on by the reserved size.
    effect->description_count = fill_field_description(effect->descriptions, &masks, parametric);
  }
  p += size->description_bytes;

  effect->metrics = pfxmetrics_set_mem(p, size->metrics_entries);
  p += size->metrics_bytes;

  effect->previous = at<pfx_stream_set>(p);
  effect->current = at<pfx_stream_set>(p + sizeof(pfx_stream_set));
  p += size->stream_set_bytes;

  // Only the room is assigned. As the block was cleared, the name reads as an empty string until
  // text is copied in.
  if (size->name_bytes) effect->name = reinterpret_cast<char*>(p);
}

// Each block starts with a word linking to the block allocated before it, and the effect holds the
// newest. The caller gets an aligned address past that link, not the address get_mem returned.
void* pfx_effect_memory_alloc(pfx_effect* effect, s32 bytes, s32 alignment) {
  // The mask below needs a power of two, so 24 becomes 32 and anything under 4 becomes 4.
  const u32 align = std::bit_ceil(static_cast<u32>(alignment < 4 ? 4 : alignment));
  u8* block = static_cast<u8*>(get_mem(static_cast<u32>(bytes) + align + 4));
  // Returns before the list is touched, so a failed allocation leaves the earlier blocks linked.
  if (!block) return nullptr;
  *at<u32>(block) = effect->extra_blocks.raw;
  effect->extra_blocks = block;
  u8* const after_link = block + 4;
  u8* const data = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(after_link) + align - 1) &
                                         ~uintptr_t{align - 1});
  // When rounding leaves a gap, the word after the link records where the data starts. With
  // alignment 16, a block at 0x1008 has data at 0x1010 and that address stored at 0x100C; a block
  // at 0x100C has no gap and no such word.
  if (data != after_link) *at<u32>(after_link) = addr_to_word(data);
  return data;
}

// Needs the records that pfx_set_memory carved. A different count copies nothing and reports
// nothing.
void pfx_copy_behavior_list(pfx_effect* effect, s32 count, const pfx_behavior_rec* source) {
  if (count != effect->behavior_count) return;
  for (s32 i = 0; i < count; ++i) {
    pfx_behavior_rec* b = pfx_behavior(effect, i);
    const pfx_behavior_rec& s = source[i];
    b->update_count = s.update_count;
    // Copies the full array, including entries beyond the count.
    std::memcpy(b->update, s.update, sizeof b->update);
    b->kill_count = s.kill_count;
    std::memcpy(b->kill, s.kill, sizeof b->kill);
    b->initial_count = s.initial_count;
    std::memcpy(b->initial, s.initial, sizeof b->initial);
  }
  // Only the first behaviour takes this value over; the others keep their own.
  if (count > 0) pfx_behavior(effect, 0)->reserved = source[0].reserved;
}

// The emitter is compiled last so that spawn instructions added here as defaults get their stream
// and offset too.
void pfxvm_compile(pfx_effect* effect) {
  for (s32 i = 0; i < effect->behavior_count; ++i)
    bind_behavior_to_effect(pfx_behavior(effect, i), effect);

  // Each conflict is repaired so that the effect still builds; the report names it.
  if ((effect->render_mask & PFX_RF_SIZE) && (effect->render_options & PFX_RO_GLOBAL_SIZE)) {
    effect->render_options &= ~PFX_RO_GLOBAL_SIZE;
    pfx_report(effect, "Specified both global and per-particle size! (per-particle size kept)");
  }
  pfx_emitter_rec* emitter = pfx_get_emitter(effect, 0);
  if (emitter && (effect->property_mask & PFX_PF_AGE) && !has_spawncode_for(emitter, PFX_AGE)) {
    pfxvm_spawn_value(emitter, PFX_AGE, 0.0f);
    pfx_report(effect, "Age initialized to 0 by default");
  }
  if (emitter && (effect->render_mask & PFX_RF_COLOR) && !pfx_is_parametric(effect) &&
      !has_spawncode_for(emitter, PFX_COLOR)) {
    pfxvm_spawn_point_color(emitter, PFX_COLOR, kWhite);
    pfx_report(effect, "Color initialized to (255, 255, 255, 255) by default");
  }
  _pfx_emitter_compile(effect);
}

// Resolves the program of emitter 0 in place. A refused instruction ends the pass without setting
// the compiled flag, though the instructions before it have already been rewritten.
void _pfx_emitter_compile(pfx_effect* effect) {
  pfx_emitter_rec* emitter = pfx_get_emitter(effect, 0);
  if (!emitter) return;
  for (s32 i = 0; i < emitter->spawn_count; ++i) {
    pfx_spawn_insn& insn = emitter->spawn[i];
    if (!has_field_description(effect, insn.field)) {
#ifndef NDEBUG
      pfx_report(effect,
                 "emitter 0 spawns field 0x%x, which the effect does not lay out: the "
                 "emitter stays disabled",
                 static_cast<unsigned>(insn.field));
#endif
      return;
    }
    insn.stream = map_field_to_stream(insn.field);
    insn.offset = get_field_offset(effect, insn.field);
    if (insn.opcode == PFX_SPAWN_TABLE) {
      // Until this point the pointer field holds a table index, 0 or 1, and line by line it is
      // replaced by the table's address. A table instruction can therefore be resolved only once:
      // a second pass would take the address for an index and refuse it.
      const u32 index = insn.arg.table.table.raw;
      pfx_table* table = index < 2 ? effect->tables[index].get() : nullptr;
      if (!table || table->type != pfx_field_get_type(insn.field)) {
#ifndef NDEBUG
        pfx_report(effect,
                   "emitter 0 spawns field 0x%x from table %u, which is missing or of "
                   "another type: the emitter stays disabled",
                   static_cast<unsigned>(insn.field), index);
#endif
        return;
      }
      insn.arg.table.table = table;
    }
  }
  // Reached only when every instruction was resolved, or when there are none.
  emitter->flags |= PFX_EMITTER_COMPILED;
}
