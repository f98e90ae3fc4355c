// fields.cpp -- the particle field tables, field lookups, the description lists that lay an
// effect's fields out in its streams, and the effect record's small accessors.

#include "particles/core/particle_local.h"

#include <array>
#include <cstring>
#include <initializer_list>

// Every table ends with a row of type 0; lookups stop there.
constexpr pfx_field_row render_fields[] = {
    {PFX_POSITION, PFX_RF_POSITION, PFX_TYPE_VECTOR},
    {PFX_TEXCOORD, PFX_RF_TEXCOORD, PFX_TYPE_VECTOR},
    {PFX_COLOR, PFX_RF_COLOR, PFX_TYPE_COLOR},
    {PFX_SIZE, PFX_RF_SIZE, PFX_TYPE_FLOAT},
    {PFX_ROTATION, PFX_RF_ROTATION, PFX_TYPE_FLOAT},
    {PFX_SHADER, PFX_RF_SHADER, PFX_TYPE_VECTOR},
    {0, 0, 0},
};
// Counts the rows of render_fields without the closing zero row, so it must be changed together
// with that table.
const s32 _num_render_fields = 6;

// Row order matters here: fill_field_description and pfx_particle_estimate_size walk this table
// from the top, so it is also the layout order of the property stream. With velocity, vector A and
// age in the mask, the offsets are 0, 12 and 24.
constexpr pfx_field_row properties[] = {
    {PFX_VELOCITY, PFX_PF_VELOCITY, PFX_TYPE_VECTOR},
    {PFX_VECTOR_A, PFX_PF_VECTOR_A, PFX_TYPE_VECTOR},
    {PFX_VECTOR_B, PFX_PF_VECTOR_B, PFX_TYPE_VECTOR},
    {PFX_AGE, PFX_PF_AGE, PFX_TYPE_FLOAT},
    {PFX_TABLE_INDEX, PFX_PF_TABLE_INDEX, PFX_TYPE_INT},
    {PFX_FLOAT_A, PFX_PF_FLOAT_A, PFX_TYPE_FLOAT},
    {PFX_FLOAT_B, PFX_PF_FLOAT_B, PFX_TYPE_FLOAT},
    {PFX_INT_A, PFX_PF_INT_A, PFX_TYPE_INT},
    {PFX_INT_B, PFX_PF_INT_B, PFX_TYPE_INT},
    {PFX_ROUNDROBIN, PFX_PF_ROUNDROBIN, PFX_TYPE_PAIR},
    {0, 0, 0},
};

// These rows supply value types only. Their flags are 0 because add_field turns a 0x4xx field into
// the flag of the render field with the same low byte.
constexpr pfx_field_row parametric_fields[] = {
    {PFX_PARAM_START, 0, PFX_TYPE_VECTOR},
    {PFX_PARAM_SIZE, 0, PFX_TYPE_FLOAT},
    {PFX_PARAM_ROTATION, 0, PFX_TYPE_FLOAT},
    {0, 0, 0},
};

namespace {

// Value type by field id, made from the tables: the instructions ask for it per instruction.
constexpr s32 kTypedIds = 0x500;
// Built at compile time. An id without a row keeps type 0, which get_size turns into size 0, and a
// table row with an id of 0x500 or more would stop the build.
constexpr std::array<u8, kTypedIds> kFieldTypes = [] {
  std::array<u8, kTypedIds> types = {};
  for (const pfx_field_row* table : {render_fields, properties, parametric_fields})
    for (const pfx_field_row* row = table; row->type != 0; ++row)
      types[row->id] = static_cast<u8>(row->type);
  types[PFX_EFFECT_VECTOR_2] = PFX_TYPE_VECTOR;
  return types;
}();

// Linear search that relies on the closing row of type 0. An unknown field gives null, which the
// callers turn into a size or flag of 0.
const pfx_field_row* find_row(const pfx_field_row* table, pfx_field_id field) {
  for (const pfx_field_row* row = table; row->type != 0; ++row)
    if (row->id == field) return row;
  return nullptr;
}

// The render stream's fields in the order they are laid out, with their element sizes.
struct render_layout_row {
  pfx_field_id id;
  u32 flag;
  // Bytes reserved in the element, which can differ from the size of the value type: a texcoord
  // takes 16 here, while get_size gives 12 for its vector type.
  s32 size;
};
// This order, not that of render_fields, decides the offsets. The shader field has no row because
// it takes no room inside the element.
constexpr render_layout_row render_layout[] = {
    {PFX_POSITION, PFX_RF_POSITION, 12}, {PFX_ROTATION, PFX_RF_ROTATION, 4},
    {PFX_COLOR, PFX_RF_COLOR, 4},        {PFX_SIZE, PFX_RF_SIZE, 4},
    {PFX_TEXCOORD, PFX_RF_TEXCOORD, 16},
};

// Rounds up when the mask is a power of two less one and the addend equals it: with 15 for both,
// 12 becomes 27 & ~15 = 16. With both 0 the offset stays as it is.
s32 align_render_offset(s32 offset) {
  return (offset + _pfx_config.align_addend) & ~_pfx_config.align_mask;
}

// Returns the first match and depends on the end entry with id -1 to stop. An effect without a
// description list has no described fields.
const pfx_field_desc* find_description(const pfx_effect* effect, pfx_field_id field) {
  const pfx_field_desc* d = effect->descriptions;
  if (!d) return nullptr;
  for (; d->id != -1; ++d)
    if (d->id == field) return d;
  return nullptr;
}

}  // namespace

// Effect-level fields get the number PFX_STREAM_NONE, while system fields and the user area give
// -1, so the two cases stay distinct for callers.
s32 map_field_to_stream(pfx_field_id field) {
  switch (field_class(field)) {
    case 0x100: return PFX_STREAM_RENDER;
    case 0x200: return PFX_STREAM_NONE;
    case 0x300: return PFX_STREAM_PROPERTY;
    case 0x400: return PFX_STREAM_PARAMETRIC;
    default: return -1;
  }
}

s32 get_size(s32 type) {
  switch (type) {
    case PFX_TYPE_VECTOR: return 12;
    case PFX_TYPE_COLOR:
    case PFX_TYPE_FLOAT:
    case PFX_TYPE_INT: return 4;
    case PFX_TYPE_PAIR: return 8;
    default: return 0;
  }
}

// The range test guards the array index, so ids from 0x500 up and negative ids have type 0.
s32 pfx_field_get_type(pfx_field_id field) {
  return field >= 0 && field < kTypedIds ? kFieldTypes[field] : 0;
}

s32 get_propfield_size(pfx_field_id field) {
  const pfx_field_row* row = find_row(properties, field);
  return row ? get_size(row->type) : 0;
}

// Gives the size of the value, not the room it takes in the stream: 12 for a texcoord, which
// render_layout gives 16 bytes.
s32 get_renderfield_size(pfx_field_id field) {
  const pfx_field_row* row = find_row(render_fields, field);
  return row ? get_size(row->type) : 0;
}

s32 get_field_size(pfx_field_id field) {
  // The value type table is made from the render and property tables (and field 0x201).
  const s32 c = field_class(field);
  // The class test matters because some other ids have types too: 0x201 and 0x400 are vectors in
  // the type table but give 0 here.
  return c == 0x100 || c == 0x300 ? get_size(pfx_field_get_type(field)) : 0;
}

u32 map_field_to_propertyflag(pfx_field_id field) {
  const pfx_field_row* row = find_row(properties, field);
  return row ? row->flag : 0;
}

u32 map_field_to_renderflag(pfx_field_id field) {
  const pfx_field_row* row = find_row(render_fields, field);
  return row ? row->flag : 0;
}

void add_field(pfx_field_masks* masks, pfx_field_id field) {
  switch (field_class(field)) {
    case 0x100:
    // A parametric field needs its render counterpart to be drawn, so only the low byte is kept:
    // 0x403 becomes 0x103 and sets the rotation flag.
    case 0x400: masks->render |= map_field_to_renderflag(0x100 | (field & 0xff)); break;
    case 0x300: masks->property |= map_field_to_propertyflag(field); break;
    default: break;
  }
}

s32 count_bits(u32 word) { return __builtin_popcount(word); }

s32 get_field_count(const pfx_field_masks* masks) {
  return count_bits(masks->render) + count_bits(masks->property);
}

// Tries the sources in a fixed order: system fields, values in the effect record, parametric
// slots, then the described streams. The result for a stream field points into this or last
// frame's pool memory, so it must be fetched again each frame.
void* pfx_get_field(pfx_effect* effect, s32 which, pfx_field_id field) {
  switch (field) {
    case PFX_ENVIRONMENT: return &pfxsystem_globals.environment;
    case PFX_SYSTEM_VECTOR: return &pfxsystem_globals.vector;
    case PFX_SYSTEM_FLOAT: return &pfxsystem_globals.value;
    default: break;
  }
  // System fields have been handled by now, which is why they resolve even with a null effect.
  if (!effect) return nullptr;
  switch (field) {
    case PFX_EFFECT_VECTOR: return &effect->field_200;
    case PFX_EFFECT_VECTOR_2: return &effect->field_201;
    case PFX_EMITTER_WORLD: return &effect->field_203;
    case PFX_EFFECT_FLOAT: return &effect->field_204;
    case PFX_EMITTER_POSITION:
      return effect->emitter_count > 0 ? &effect->emitters.get()->position : nullptr;
    case PFX_USER: return effect->user_area.get();
    default: break;
  }
  // Parametric fields resolve to slot 0, and callers step from there by the size of a slot. Render
  // fields of a parametric effect fall through to the stream lookup below.
  if (pfx_is_parametric(effect) && effect->parametric) {
    pfx_parametric_slot* slot = pfx_parametric_slots(effect->parametric);
    // Velocity is the one property kept in a slot, and it resolves only when the property mask
    // asks for it. Other property fields of a parametric effect give null.
    if (field_class(field) == 0x300) {
      const bool velocity = field == PFX_VELOCITY && (effect->property_mask & PFX_PF_VELOCITY);
      return velocity ? &slot->velocity : nullptr;
    }
    switch (field) {
      case PFX_PARAM_START: return &slot->start;
      case PFX_PARAM_SIZE: return &slot->size;
      case PFX_PARAM_ROTATION: return &slot->rotation;
      default: break;
    }
  }
  if (which != -1 && which != -2) return nullptr;
  const pfx_field_desc* d = find_description(effect, field);
  // Parametric entries have no array in the stream sets; they resolve through the slots above or
  // not at all.
  if (!d || d->stream == PFX_STREAM_PARAMETRIC) return nullptr;
  pfx_stream_set* set = which == -1 ? effect->previous.get() : effect->current.get();
  if (!set) return nullptr;
  u8* base = set->stream[d->stream].base;
  // The base is null when the pool lock failed this frame, and adding the offset to it would hide
  // that from callers testing for null.
  return base ? base + d->offset : nullptr;
}

s32 pfx_get_struct_size(const pfx_effect* effect, pfx_field_id field) {
  switch (field_class(field)) {
    // The render stride is read from frame slot 0 whichever slot is current.
    case 0x100: return effect->frame_slots[0].render_stride;
    case 0x300:
      // A parametric effect keeps velocity inside its slots, so the step between two velocities is
      // a whole slot, 40 bytes.
      return field == PFX_VELOCITY && pfx_is_parametric(effect)
                 ? static_cast<s32>(sizeof(pfx_parametric_slot))
                 : effect->property_stride;
    case 0x400: return sizeof(pfx_parametric_slot);
    case 0x200:
    case 0x500: return 0;
    case 0x600: return effect->user_size;
    default: pfx_halt("Invalid field ID for get_struct_size");
  }
}

s32 get_field_offset(const pfx_effect* effect, pfx_field_id field) {
  // Signed distance from field_201 in the record. The members lie in the order 200, 203, 201, 204,
  // each vector 12 bytes, so 0x200 gives -24, 0x203 gives -12 and 0x204 gives 12.
  const auto from_201 = [](size_t offset) {
    return static_cast<s32>(offset) - static_cast<s32>(offsetof(pfx_effect, field_201));
  };
  switch (field_class(field)) {
    case 0x500: return 0;
    case 0x200:
      switch (field) {
        case PFX_EFFECT_VECTOR: return from_201(offsetof(pfx_effect, field_200));
        case PFX_EMITTER_WORLD: return from_201(offsetof(pfx_effect, field_203));
        case PFX_EFFECT_FLOAT: return from_201(offsetof(pfx_effect, field_204));
        default: return 0;
      }
    default: {
      const pfx_field_desc* d = find_description(effect, field);
      return d ? d->offset : 0;
    }
  }
}

s32 has_field_description(const pfx_effect* effect, pfx_field_id field) {
  return find_description(effect, field) != nullptr;
}

// Works on a copy of the masks, so that a laid-out effect keeps the masks its strides and
// descriptions were made from. The two parametric options are set either way, and
// pfx_parametric_update checks them against the render mask.
void pfxvm_require_field(pfx_effect* effect, pfx_field_id field) {
  pfx_field_masks masks = {effect->render_mask, effect->property_mask};
  add_field(&masks, field);
  if (field == PFX_PARAM_ROTATION) effect->render_options2 |= PFX_RO2_PARAM_ROTATION;
  if (field == PFX_PARAM_SIZE) effect->render_options2 |= PFX_RO2_PARAM_SIZE;
  // The streams of a laid-out effect have no room for another field.
  if (pfx_memory_is_set(effect)) return;
  effect->render_mask = masks.render;
  effect->property_mask = masks.property;
}

void add_field_description(pfx_field_desc* entry, pfx_field_id field, s32 stream, s32 offset) {
  *entry = {field, stream, offset};
}

// The list needs room for one entry more than the returned count, for the end entry. Offsets must
// agree with pfx_estimate_render_size and pfx_particle_estimate_size, which walk the same tables
// with the same rounding.
s32 fill_field_description(pfx_field_desc* list, const pfx_field_masks* masks, s32 parametric) {
  pfx_field_desc* d = list;
  s32 offset = 0;
  for (const render_layout_row& row : render_layout) {
    if (!(masks->render & row.flag)) continue;
    add_field_description(d++, row.id, PFX_STREAM_RENDER, offset);
    // Rounding after each field places the next one. With rounding to 4 and all five fields
    // present, the offsets are 0, 12, 16, 20 and 24, and the element ends at 40.
    offset = align_render_offset(offset + row.size);
  }
  // Shader memory lies outside the element: the field marks where it starts.
  if (_pfx_config.shader_size && !parametric && (masks->render & PFX_RF_SHADER))
    add_field_description(d++, PFX_SHADER, PFX_STREAM_RENDER, offset);
  // Property offsets start again at 0 because that stream is a separate array. They need no
  // rounding, as the sizes are multiples of 4.
  offset = 0;
  for (const pfx_field_row* row = properties; row->type != 0; ++row) {
    if (!(masks->property & row->flag)) continue;
    add_field_description(d++, row->id, PFX_STREAM_PROPERTY, offset);
    offset += get_size(row->type);
  }
  // These four entries are written whatever the masks hold, since each slot has all of these
  // members.
  if (parametric) {
    add_field_description(d++, PFX_PARAM_START, PFX_STREAM_PARAMETRIC,
                          offsetof(pfx_parametric_slot, start));
    add_field_description(d++, PFX_VELOCITY, PFX_STREAM_PARAMETRIC,
                          offsetof(pfx_parametric_slot, velocity));
    add_field_description(d++, PFX_PARAM_ROTATION, PFX_STREAM_PARAMETRIC,
                          offsetof(pfx_parametric_slot, rotation));
    add_field_description(d++, PFX_PARAM_SIZE, PFX_STREAM_PARAMETRIC,
                          offsetof(pfx_parametric_slot, size));
  }
  add_field_description(d, -1, -1, -1);
  return static_cast<s32>(d - list);
}

// Gives the render stride without shader memory. A change to the offset steps in
// fill_field_description must be made here too, or elements would overlap or leave gaps.
s32 pfx_estimate_render_size(u32 render_mask) {
  s32 size = 0;
  for (const render_layout_row& row : render_layout)
    if (render_mask & row.flag) size = align_render_offset(size + row.size);
  return size;
}

// Sums plain sizes: velocity and age together give 12 + 4 = 16.
s32 pfx_particle_estimate_size(u32 property_mask) {
  s32 size = 0;
  for (const pfx_field_row* row = properties; row->type != 0; ++row)
    if (property_mask & row->flag) size += get_size(row->type);
  return size;
}

void field_copy(pfx_stream dst, pfx_stream src, s32 size, s32 count) {
  // Equal bases mean the data is already in place; the strides are not compared.
  if (dst.base == src.base) return;
  u8* d = dst.base;
  const u8* a = src.base;
  // The usual field sizes go to copies whose size is fixed at compile time. Any other size takes
  // the memcpy loop, whose source and target elements must not overlap.
  switch (size) {
    case 4: copy_strided<4>(count, d, dst.stride, a, src.stride); break;
    case 8: copy_strided<8>(count, d, dst.stride, a, src.stride); break;
    case 12: copy_strided<12>(count, d, dst.stride, a, src.stride); break;
    case 16: copy_strided<16>(count, d, dst.stride, a, src.stride); break;
    default:
      for (s32 i = 0; i < count; ++i) std::memcpy(element(dst, i), element(src, i), size);
  }
}

void copy_field_v3(pfx_stream dst, pfx_stream src, s32 count) { field_copy(dst, src, 12, count); }

void pfx_set_texture(pfx_effect* effect, RwTexture* texture) {
  effect->texture = texture;
  if (texture) effect->render_options |= PFX_RO_TEXTURE;
}

void pfx_render_set_blendmode(pfx_effect* effect, s32 mode) { effect->blend_mode = mode; }

void pfx_register_table(pfx_effect* effect, s32 index, pfx_table* table) {
  // Only two table pointers exist in the record, so any other index is ignored.
  if (index == 0 || index == 1) effect->tables[index] = table;
}

s32 pfx_verify(const pfx_effect* effect) {
  const u32 both = PFX_RF_TEXCOORD | PFX_RF_SHADER;
  if (!(effect->render_options & PFX_RO_TEXTURE)) return 0;
  return (effect->render_mask & both) == both ? 0 : 1;
}

// The previous stream set serves as the mark of a laid-out effect. pfx_frame_begin swaps the two
// sets but never clears them, so the answer holds from frame to frame.
s32 pfx_memory_is_set(const pfx_effect* effect) { return effect->previous ? 1 : 0; }
