// pfx_fixture.h -- effects for the particle library's tests, made the way the effect object
// makes them (defaults, size estimate, one block, layout, compile, one empty frame), in static
// memory below 4 GB, with readers for this frame's particles.
#pragma once

#include "particles/core/particle.h"

#include <gtest/gtest.h>

#include <string>

struct effect_desc {
  s32 max = 16;
  u32 render = PFX_RF_POSITION;
  u32 property = 0;
  s32 behaviors = 1;
  s32 emitters = 1;
  bool parametric = false;
  s32 metrics = 0;
  u8 options = 0;
  s32 extra = 0;
  s32 user = 0;
  const char* name = "test";
};

// Clears the pools, the system values, the metrics hooks and the effect store; seeds the
// generator.
class PfxTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A laid-out effect, not yet compiled; emitter 0 runs every frame (not stopped).
pfx_effect* make_effect(const effect_desc& desc, pfx_size_record* size = nullptr);
// Compiles the effect and runs its first, empty frame, as the effect object does.
void start_effect(pfx_effect* effect);
// One frame of the system and of the given effects.
void run_frame(std::initializer_list<pfx_effect*> effects, f32 dt = 1.0f);

// This frame's value of a particle field for particle i (all behaviours packed in order).
template <class T>
T& particle(pfx_effect* effect, pfx_field_id field, s32 i) {
  u8* base = static_cast<u8*>(pfx_get_field(effect, -2, field));
  EXPECT_NE(base, nullptr) << "field 0x" << std::hex << field;
  return *reinterpret_cast<T*>(base + pfx_get_struct_size(effect, field) * i);
}

// Runs fn with the debug report captured; returns what it printed.
template <class Fn>
std::string reported(Fn fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}
