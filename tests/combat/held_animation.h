// held_animation.h -- a held animation of a known length for the move code's tests: one key at
// each end on bone 0, written by the animation writer into a block of game memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/proc/rv_mem.h"
#include "scene/anim/anim_block.h"
#include "tools/animwriter.h"

// The animation of `frames` frames (0 to frames - 1), loaded; its block is added to `blocks`,
// which the caller frees. Null, with a failure reported, when it cannot be made.
inline anim_script* held_animation(s32 frames, std::vector<void*>* blocks) {
  const std::string text = "frames " + std::to_string(frames) +
                           "\nchannel quat bone 0\n  0 0 0 0 1\n  " + std::to_string(frames - 1) +
                           " 0 0 0 1\n";
  AnimDesc desc;
  std::string errors;
  std::vector<u8> block;
  if (!anim_parse(text, "fixture", &desc, &errors) || !anim_write(desc, &block, &errors)) {
    ADD_FAILURE() << errors;
    return nullptr;
  }
  void* mem = get_mem(u32(block.size()));
  if (!mem) return nullptr;
  std::memcpy(mem, block.data(), block.size());
  blocks->push_back(mem);
  EXPECT_TRUE(anim_block_load(mem, u32(block.size()), "fixture"));
  return static_cast<anim_script*>(mem);
}
