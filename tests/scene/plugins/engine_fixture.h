// engine_fixture.h -- starts the renderer for each test on the game heaps with the plug-ins the
// game attaches (the kit's own, then the engine's), and checks that every block it took from
// the permanent heap is given back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "kernel/mem/game_heaps.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/rwmem.h"
#include "scene/plugins/rv_plugins.h"
#include "tools/rwwriter.h"

inline u32 permanent_blocks() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(permanent_heap, &info);
  return info.blockCount;
}

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    baseline_ = permanent_blocks();
    ASSERT_TRUE(RwEngineInit(setup_memory_functions(), 0, 0x48000));
    // The game's attach order.
    ASSERT_TRUE(RpWorldPluginAttach());
    ASSERT_TRUE(RpSkinPluginAttach());
    ASSERT_TRUE(RpHAnimPluginAttach());
    ASSERT_TRUE(RpSpecularPluginAttach());
    ASSERT_TRUE(RpMatFXPluginAttach());
    ASSERT_TRUE(RpClumpRvobjPluginAttach());
    ASSERT_TRUE(RpAtomicRvsobjPluginAttach());
    ASSERT_TRUE(RpMaterialRvmaterialPluginAttach());
    ASSERT_TRUE(RpColorSetPluginAttach());
    ASSERT_TRUE(RwEngineOpen(nullptr));
    ASSERT_TRUE(RwEngineStart());
  }

  void TearDown() override {
    EXPECT_TRUE(RwEngineTerm());
    EXPECT_EQ(permanent_blocks(), baseline_) << "blocks of the permanent heap were not given back";
  }

  u32 baseline_ = 0;
};

// A read stream of the kit over bytes (which must outlive it).
struct ByteStream {
  explicit ByteStream(std::vector<u8>& bytes) : mem{bytes.data(), u32(bytes.size())} {
    s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  }
  ~ByteStream() { RwStreamClose(s, nullptr); }
  RwMemory mem;
  RwStream* s;
};

// Big-endian words.
inline std::vector<u8> be_words(std::initializer_list<u32> words) {
  rww_stream w;
  for (u32 v : words) rww_u32(&w, v);
  return w.bytes;
}
inline u32 f32_bits(f32 f) {
  u32 u;
  std::memcpy(&u, &f, 4);
  return u;
}
