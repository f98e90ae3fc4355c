// fields_test.cpp -- field tables and lookups, description lists, the size estimate and the
// carving of an effect's block.

#include "tests/particles/core/pfx_fixture.h"

#include <cstring>

namespace {

using PfxFields = PfxTest;

// Checks the type, size and stream lookups row by row. A size of 0 means the field has no element
// of its own in a particle stream, as with the parametric and effect fields, and stream -1 marks
// fields such as the environment that belong to no stream.
TEST_F(PfxFields, TablesTypesAndFlags) {
  struct Case {
    pfx_field_id id;
    s32 type;
    s32 size;
    s32 stream;
  };
  for (const Case& c :
       {Case{PFX_POSITION, 1, 12, 0}, Case{PFX_TEXCOORD, 1, 12, 0}, Case{PFX_COLOR, 2, 4, 0},
        Case{PFX_SHADER, 1, 12, 0}, Case{PFX_VELOCITY, 1, 12, 1}, Case{PFX_AGE, 3, 4, 1},
        Case{PFX_INT_B, 4, 4, 1}, Case{PFX_ROUNDROBIN, 5, 8, 1}, Case{PFX_PARAM_SIZE, 3, 0, 2},
        Case{PFX_EFFECT_VECTOR_2, 1, 0, 3}, Case{PFX_EMITTER_WORLD, 0, 0, 3},
        Case{PFX_ENVIRONMENT, 0, 0, -1}, Case{PFX_USER, 0, 0, -1}}) {
    EXPECT_EQ(pfx_field_get_type(c.id), c.type) << std::hex << c.id;
    EXPECT_EQ(get_field_size(c.id), c.size) << std::hex << c.id;
    EXPECT_EQ(map_field_to_stream(c.id), c.stream) << std::hex << c.id;
  }
  // The render table has an end row of its own: a lookup past its six rows finds nothing.
  EXPECT_EQ(_num_render_fields, 6);
  // Entry 6 is one past the last counted row. Its zero flag and type are what a failed lookup
  // reports, so a new render field has to go in before this row and raise the count.
  EXPECT_EQ(render_fields[6].flag, 0u);
  EXPECT_EQ(render_fields[6].type, 0);
  EXPECT_EQ(map_field_to_renderflag(PFX_PARAM_START), 0u);
  EXPECT_EQ(get_renderfield_size(PFX_PARAM_START), 0);

  // Three fields go in but only two bits come out: the parametric rotation sets the ordinary
  // rotation flag, age sets its property flag, and the emitter's world field sets nothing. The
  // count therefore stays at 2.
  pfx_field_masks m = {};
  add_field(&m, PFX_PARAM_ROTATION);  // parametric fields map onto the render flags
  add_field(&m, PFX_AGE);
  add_field(&m, PFX_EMITTER_WORLD);
  EXPECT_EQ(m.render, PFX_RF_ROTATION);
  EXPECT_EQ(m.property, PFX_PF_AGE);
  EXPECT_EQ(get_field_count(&m), 2);
}

TEST_F(PfxFields, LookupsWithAndWithoutAnEffect) {
  // With no effect, only the system-wide environment value can be resolved. Stream and effect
  // fields need an owner and give null.
  EXPECT_EQ(pfx_get_field(nullptr, 0, PFX_ENVIRONMENT), &pfxsystem_globals.environment);
  EXPECT_EQ(pfx_get_field(nullptr, -2, PFX_POSITION), nullptr);
  EXPECT_EQ(pfx_get_field(nullptr, 0, PFX_EFFECT_VECTOR), nullptr);

  // Position takes 12 bytes and colour 4, so colour starts at 12 in a 16-byte render element.
  // Velocity and age pack the same way in the property stream, which is why both strides checked
  // below are 16.
  pfx_effect* e = make_effect({.render = PFX_RF_POSITION | PFX_RF_COLOR,
                               .property = PFX_PF_VELOCITY | PFX_PF_AGE,
                               .user = 8});
  start_effect(e);
  run_frame({e});
  // The second argument selects the stream set for particle fields: -2 reads the current set and
  // -1 the previous one. Zero and positive values find nothing here, while effect, emitter and
  // user fields resolve with 0.
  EXPECT_EQ(pfx_get_field(e, 0, PFX_POSITION), nullptr) << "no stream set chosen";
  EXPECT_EQ(pfx_get_field(e, 5, PFX_POSITION), nullptr);
  EXPECT_EQ(pfx_get_field(e, 0, PFX_EFFECT_VECTOR), &e->field_200);
  EXPECT_EQ(pfx_get_field(e, 0, PFX_EMITTER_POSITION), &pfx_get_emitter(e, 0)->position);
  EXPECT_EQ(pfx_get_field(e, 0, PFX_USER), e->user_area.get());
  EXPECT_EQ(pfx_get_field(e, -2, PFX_COLOR), e->current->stream[PFX_STREAM_RENDER].base.get() + 12);
  EXPECT_EQ(pfx_get_field(e, -1, PFX_AGE),
            e->previous->stream[PFX_STREAM_PROPERTY].base.get() + 12);
  EXPECT_EQ(pfx_get_field(e, -2, PFX_INT_A), nullptr) << "not laid out";
  EXPECT_EQ(pfx_get_struct_size(e, PFX_COLOR), 16);
  EXPECT_EQ(pfx_get_struct_size(e, PFX_AGE), 16);
  EXPECT_EQ(pfx_get_struct_size(e, PFX_USER), 8);
  EXPECT_EQ(pfx_get_struct_size(e, PFX_EFFECT_VECTOR), 0);
  // Effect and emitter offsets are signed, so a negative result is valid. Zero comes back both for
  // the environment and for a field this effect does not lay out, so it cannot serve as a test for
  // presence.
  EXPECT_EQ(get_field_offset(e, PFX_EFFECT_VECTOR), -24);
  EXPECT_EQ(get_field_offset(e, PFX_EMITTER_WORLD), -12);
  EXPECT_EQ(get_field_offset(e, PFX_EFFECT_FLOAT), 12);
  EXPECT_EQ(get_field_offset(e, PFX_ENVIRONMENT), 0);
  EXPECT_EQ(get_field_offset(e, PFX_INT_A), 0);
  // The death check runs the call in a child process, so the abort does not end the test program.
  EXPECT_DEATH(pfx_get_struct_size(e, 0x700), "Invalid field ID for get_struct_size");
}

TEST_F(PfxFields, ParametricEffectsResolveToTheirSlots) {
  pfx_effect* e = make_effect({.render = PFX_RF_POSITION | PFX_RF_SIZE,
                               .property = PFX_PF_VELOCITY,
                               .behaviors = 0,
                               .parametric = true});
  // In a parametric effect the -2 lookups lead into the first slot instead of a stream. Fields of
  // one slot lie side by side, so stepping from one particle to the next takes the whole 40-byte
  // slot, whichever field is asked for.
  pfx_parametric_slot* slot = pfx_parametric_slots(e->parametric);
  EXPECT_EQ(pfx_get_field(e, -2, PFX_PARAM_START), &slot->start);
  EXPECT_EQ(pfx_get_field(e, -2, PFX_PARAM_SIZE), &slot->size);
  EXPECT_EQ(pfx_get_field(e, -2, PFX_VELOCITY), &slot->velocity);
  EXPECT_EQ(pfx_get_field(e, -2, PFX_AGE), nullptr) << "a parametric particle has no age";
  EXPECT_EQ(pfx_get_struct_size(e, PFX_VELOCITY), 40);
  EXPECT_EQ(pfx_get_struct_size(e, PFX_PARAM_START), 40);
  // The slot still has room for a velocity, but the lookup consults the property mask first, so
  // clearing the bit hides the field.
  e->property_mask = 0;
  EXPECT_EQ(pfx_get_field(e, -2, PFX_VELOCITY), nullptr);
}

TEST_F(PfxFields, DescriptionsLayTheStreamsOut) {
  pfx_field_desc list[20];
  const pfx_field_masks masks = {PFX_RF_POSITION | PFX_RF_TEXCOORD | PFX_RF_SIZE | PFX_RF_ROTATION |
                                     PFX_RF_COLOR | PFX_RF_SHADER,
                                 PFX_PF_ROUNDROBIN | PFX_PF_AGE | PFX_PF_VELOCITY};
  // The masks name nine fields, but without a shader hook the shader field is left out, giving
  // five render and three property entries. The returned 8 does not count the closing entry of
  // -1s, so a caller's array needs one more place than the result.
  ASSERT_EQ(fill_field_description(list, &masks, 0), 8);
  const pfx_field_desc expected[] = {
      {PFX_POSITION, 0, 0}, {PFX_ROTATION, 0, 12},   {PFX_COLOR, 0, 16},
      {PFX_SIZE, 0, 20},    {PFX_TEXCOORD, 0, 24},   {PFX_VELOCITY, 1, 0},
      {PFX_AGE, 1, 12},     {PFX_ROUNDROBIN, 1, 16}, {-1, -1, -1}};
  // Runs to 9 so that the closing entry is compared too. Offsets restart at 0 for each stream:
  // velocity ends at 12, where age begins, and age ends at 16, where the round-robin field begins.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(list[i].id, expected[i].id) << i;
    EXPECT_EQ(list[i].stream, expected[i].stream) << i;
    EXPECT_EQ(list[i].offset, expected[i].offset) << i;
  }
  EXPECT_EQ(pfx_estimate_render_size(masks.render), 40);
  EXPECT_EQ(pfx_particle_estimate_size(masks.property), 24);

  // The shader field marks the end of the render element while a shader hook is installed.
  _pfx_config.shader_size = [](u32) { return 32; };
  EXPECT_EQ(fill_field_description(list, &masks, 0), 9);
  EXPECT_EQ(list[5].id, PFX_SHADER);
  EXPECT_EQ(list[5].offset, 40);
  // The last argument asks for the parametric layout: the eight stream entries without the shader,
  // then four entries for the slot, starting at index 8. The same velocity, rotation and size
  // appear twice, once per stream element and once at their slot offsets.
  EXPECT_EQ(fill_field_description(list, &masks, 1), 12) << "not for parametric effects";
  // The hook is global, so it is taken out as soon as the last call that depends on it has
  // returned; the checks below only read the list.
  _pfx_config.shader_size = nullptr;
  EXPECT_EQ(list[8].id, PFX_PARAM_START);
  EXPECT_EQ(list[9].offset, 12);   // velocity
  EXPECT_EQ(list[10].offset, 28);  // rotation
  EXPECT_EQ(list[11].offset, 32);  // size
}

// Before layout, requiring a field adds its bit, and a parametric rotation also sets its own
// option. After layout the strides are fixed by the masks, so a late bit would promise bytes the
// block does not have, and the request is ignored.
TEST_F(PfxFields, ALaidOutEffectNeverGainsAField) {
  pfx_effect e;
  pfxvm_init(&e);
  pfxvm_require_field(&e, PFX_AGE);
  pfxvm_require_field(&e, PFX_PARAM_ROTATION);
  EXPECT_EQ(e.property_mask, PFX_PF_AGE);
  EXPECT_EQ(e.render_mask, PFX_RF_ROTATION);
  EXPECT_TRUE(e.render_options2 & PFX_RO2_PARAM_ROTATION);

  pfx_effect* laid = make_effect({.property = PFX_PF_AGE});
  pfxvm_require_field(laid, PFX_VELOCITY);
  pfxvm_require_field(laid, PFX_COLOR);
  EXPECT_EQ(laid->property_mask, PFX_PF_AGE);
  EXPECT_EQ(laid->render_mask, PFX_RF_POSITION);
}

TEST_F(PfxFields, SizeEstimateAndCarvingOrder) {
  pfx_effect e;
  pfxvm_init(&e);
  pfx_size_record size;
  // The fill pattern shows whether the estimate wrote anything: each refused case must leave the
  // total as it was.
  std::memset(&size, 0x5a, sizeof size);
  pfx_build_info build = {};
  build.behavior_count = 1;
  build.emitter_count = 1;
  pfx_estimate_size(&e, &size, &build);
  EXPECT_EQ(size.total, 0x5a5a5a5a) << "max particles 0: no estimate";
  // Nor for definitions whose block would not fit 32 bits, or that ask for negative parts.
  e.max_particles = 100000000;
  // User bytes are per particle: 64 times 100,000,000 is 6,400,000,000, more than 32 bits can
  // hold.
  build.user_bytes = 64;
  pfx_estimate_size(&e, &size, &build);
  EXPECT_EQ(size.total, 0x5a5a5a5a);
  e.max_particles = 10;
  build.user_bytes = 0;
  build.emitter_count = -1;
  pfx_estimate_size(&e, &size, &build);
  EXPECT_EQ(size.total, 0x5a5a5a5a);

  effect_desc desc = {.max = 10,
                      .render = PFX_RF_POSITION | PFX_RF_COLOR,
                      .property = PFX_PF_AGE,
                      .behaviors = 2,
                      .emitters = 2,
                      .metrics = 3,
                      .options = PFX_BUILD_EMITTER_MATRIX,
                      .extra = 5,
                      .user = 6,
                      .name = "spark"};
  pfx_effect* fx = make_effect(desc, &size);
  EXPECT_EQ(size.render_stride, 16);
  EXPECT_EQ(size.property_stride, 4);
  // Five bytes were asked for, plus 15 so that the area can be moved up to a 16-byte boundary
  // wherever it falls.
  EXPECT_EQ(size.extra_bytes, 20);
  EXPECT_EQ(size.emitter_bytes, 2 * 748);
  // Each behaviour costs a 904-byte record and a 4-byte pointer to it.
  EXPECT_EQ(size.behavior_bytes, 2 * 908);
  EXPECT_EQ(size.description_count, 3);
  // Three fields and the closing entry, at 12 bytes each.
  EXPECT_EQ(size.description_bytes, 48);
  EXPECT_EQ(size.metrics_bytes, 3 * 32 + 272);
  EXPECT_EQ(size.name_bytes, 6);
  // The terms are emitters, extra, name, behaviours, descriptions, metrics, user area (10
  // particles of 6 bytes), emitter matrix, two 32-byte stream sets and 16 spare bytes for
  // alignment.
  EXPECT_EQ(size.total, 1496 + 20 + 6 + 1816 + 48 + 368 + 60 + 64 + 64 + 16);

  // In block order: user area, then from a 16-byte boundary emitters, emitter matrix, extra,
  // behaviour pointers and records, descriptions, metrics, stream sets, name.
  const u8* user = fx->user_area;
  const u8* emitters = reinterpret_cast<u8*>(fx->emitters.get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(emitters) % 16, 0u);
  // The 60 user bytes are rounded up to 64.
  EXPECT_EQ(emitters, user + 64);
  const u8* matrix = reinterpret_cast<u8*>(pfx_get_emitter(fx, 0)->transform.get());
  EXPECT_EQ(matrix, emitters + 2 * 748);
  EXPECT_EQ(pfx_get_emitter(fx, 1)->transform.get(), nullptr);
  const u8* extra = static_cast<u8*>(fx->extra.get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(extra) % 16, 0u);
  // The emitters' 1496 bytes leave the matrix 8 past a 16-byte boundary, so the extra area starts
  // at matrix + 72 and its five bytes end at 77, inside the 84 reserved. The behaviours follow the
  // whole reservation, not the aligned start.
  EXPECT_GE(extra, matrix + 64);
  EXPECT_LE(extra + 5, matrix + 64 + 20);
  const u8* pointers = reinterpret_cast<u8*>(fx->behaviors.get());
  EXPECT_EQ(pointers, matrix + 64 + 20);
  // Both 4-byte pointers come first, then the records, so the second record lies one record past
  // offset 8.
  EXPECT_EQ(reinterpret_cast<u8*>(pfx_behavior(fx, 1)), pointers + 8 + 904);
  const u8* descriptions = reinterpret_cast<u8*>(fx->descriptions.get());
  EXPECT_EQ(descriptions, pointers + 2 * 908);
  EXPECT_EQ(fx->description_count, 3);
  EXPECT_EQ(reinterpret_cast<u8*>(fx->metrics.get()), descriptions + 48);
  EXPECT_EQ(fx->metrics->capacity, 3);
  EXPECT_EQ(reinterpret_cast<u8*>(fx->previous.get()), descriptions + 48 + 368);
  EXPECT_EQ(reinterpret_cast<u8*>(fx->current.get()), descriptions + 48 + 368 + 32);
  EXPECT_EQ(reinterpret_cast<u8*>(fx->name.get()), descriptions + 48 + 368 + 64);
  EXPECT_STREQ(fx->name, "spark");
  EXPECT_LE(reinterpret_cast<u8*>(fx->name.get()) + 6, user + size.total);
  EXPECT_EQ(fx->frame_slots[2].render_stride, 16);
  EXPECT_EQ(fx->property_stride, 4);
  EXPECT_EQ(fx->user_size, 6);
  EXPECT_EQ(pfx_memory_is_set(fx), 1);

  // A parametric effect stores its particles as four 40-byte slots beside an 856-byte block, so it
  // has no property stream.
  pfx_effect* param = make_effect({.max = 4, .behaviors = 0, .parametric = true}, &size);
  EXPECT_EQ(size.parametric_bytes, 4 * 40 + 856);
  EXPECT_EQ(size.property_stride, 0);
  EXPECT_EQ(param->parametric->slot_count, 4);
  EXPECT_EQ(param->parametric->lowest_height, -10000.0f);
  EXPECT_EQ(param->user_area.get(), nullptr);
}

// Here 1 means accepted and 0 rejected: the effect fails without a texture, passes once it has
// one, and fails again when both the texture coordinate and shader fields are set.
TEST_F(PfxFields, VerifyNeedsATextureAndNotBothTextureFlags) {
  pfx_effect* e = make_effect({});
  EXPECT_EQ(pfx_verify(e), 0);
  e->render_options |= PFX_RO_TEXTURE;
  EXPECT_EQ(pfx_verify(e), 1);
  e->render_mask |= PFX_RF_TEXCOORD | PFX_RF_SHADER;
  EXPECT_EQ(pfx_verify(e), 0);
  pfx_table table = {3, 0, nullptr};
  pfx_register_table(e, 1, &table);
  pfx_register_table(e, 2, &table);  // only slots 0 and 1 exist
  EXPECT_EQ(e->tables[1].get(), &table);
}

}  // namespace
