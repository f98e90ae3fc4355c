// rv_cmdscript_fixture.h -- test helpers: assemble a script's text form and load it into a slot
// from a buffer that lies below 4 GB.
#pragma once

#include "kernel/script/rv_cmdscript.h"
#include "tools/rvbasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

constexpr u32 TEST_SCRIPT_BUFFER_BYTES = 32 * 1024;

// One buffer per slot, in the program's static data (below 4 GB).
inline u8* test_script_buffer(int slot) {
  alignas(32) static u8 buffers[SCRIPT_SLOT_COUNT][TEST_SCRIPT_BUFFER_BYTES];
  return buffers[slot];
}

inline std::vector<u8> assemble_or_fail(const std::string& text, const char* name = "test.rvs") {
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, name, &image, &errors)) << errors;
  return image;
}

// Loads an image into the slot's buffer; null when the loader refuses it.
inline cmo* load_image(int slot, const std::vector<u8>& image, const char* name = "test.rvb") {
  u8* buffer = test_script_buffer(slot);
  EXPECT_LE(image.size(), TEST_SCRIPT_BUFFER_BYTES);
  std::memcpy(buffer, image.data(), image.size());
  return cmdscript_load_buffer(slot, name, nullptr, buffer, u32(image.size()),
                               (u32(image.size()) + 2047) & ~2047u, false);
}

inline cmo* load_text(int slot, const std::string& text, const char* name = "test.rvb") {
  return load_image(slot, assemble_or_fail(text), name);
}

// Clears the in-place mark of every instruction of a loaded script, so that the run loop calls
// each operation's function, as it does for an instruction whose operands were patched.
inline void call_every_operation(cmo* script) {
  for (u32* w = script->code; w < script->code_end.get();) {
    if (*w == 0) {
      ++w;
      continue;
    }
    w[1] &= 0xFFFF;
    w += 2 + w[1];
  }
}

// Runs function f twice from the same interpreter state: in place, then with every operation
// called through its function. Expects both runs to give the same result, and returns it.
inline u32 call_both_ways(cmo* script, s32 f) {
  const cmdscript before = global_script_interpreter;
  const u32 in_place = cmdscript_call(script, f);
  global_script_interpreter = before;
  call_every_operation(script);
  const u32 called = cmdscript_call(script, f);
  EXPECT_EQ(in_place, called) << "run in place and through the operations' functions";
  return in_place;
}

inline s32 fn(const cmo* script, const char* name) {
  s32 f = get_script_function_by_name(script, name);
  EXPECT_NE(f, 0) << "no function " << name;
  return f;
}

inline u32 f2w(f32 f) {
  u32 w;
  std::memcpy(&w, &f, 4);
  return w;
}
inline f32 w2f(u32 w) {
  f32 f;
  std::memcpy(&f, &w, 4);
  return f;
}
