// rk_fixture.h -- starts the renderer kit on the game heaps for each test (with the kit's own
// plug-ins attached in the game's order) and checks that every block it took is given back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel/mem/game_heaps.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/rwmem.h"

inline u32 permanent_blocks() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(permanent_heap, &info);
  return info.blockCount;
}

class RenderKit : public testing::Test {
 protected:
  // Tests that register plug-ins of their own do it in this hook (before the engine opens).
  virtual void AttachPlugins() {}

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    baseline_ = permanent_blocks();
    ASSERT_TRUE(RwEngineInit(setup_memory_functions(), 0, 0x48000));
    ASSERT_TRUE(RpWorldPluginAttach());
    ASSERT_TRUE(RpSkinPluginAttach());
    ASSERT_TRUE(RpHAnimPluginAttach());
    ASSERT_TRUE(RpMatFXPluginAttach());
    AttachPlugins();
    ASSERT_TRUE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineStart());
  }

  void TearDown() override {
    EXPECT_TRUE(RwEngineTerm());
    EXPECT_EQ(permanent_blocks(), baseline_) << "the kit leaked blocks of the permanent heap";
  }

  // Reads a chunk of the given type from bytes with reader, as the game does: find, then read.
  template <class T>
  static T* read_chunk(const std::vector<u8>& bytes, u32 type, T* (*reader)(RwStream*)) {
    RwMemory mem = {const_cast<u8*>(bytes.data()), u32(bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    if (!s) return nullptr;
    T* out = RwStreamFindChunk(s, type, nullptr, nullptr) ? reader(s) : nullptr;
    RwStreamClose(s, nullptr);
    return out;
  }

  // Writes with writer into a memory stream of the kit and returns the bytes.
  template <class T>
  static std::vector<u8> write_chunk(const T* object, const T* (*writer)(const T*, RwStream*)) {
    RwMemory mem = {nullptr, 0};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMWRITE, &mem);
    EXPECT_NE(s, nullptr);
    const bool ok = writer(object, s) != nullptr;
    RwStreamClose(s, &mem);
    EXPECT_TRUE(ok) << RwErrorGetMessage();
    std::vector<u8> out(mem.start, mem.start + mem.length);
    RwFree(mem.start);
    return out;
  }

  u32 baseline_ = 0;
};
