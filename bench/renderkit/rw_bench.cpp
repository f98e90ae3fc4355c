// rw_bench.cpp -- the renderer kit's stream reading and frame hierarchy updates.

#include <benchmark/benchmark.h>

#include "kernel/mem/game_heaps.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/rwmem.h"
#include "tools/rwwriter.h"

namespace {

struct KitSession {
  KitSession() {
    hvMemUserConfigInitMemSystem();
    RwEngineInit(setup_memory_functions(), 0, 0x48000);
    RpWorldPluginAttach();
    RpSkinPluginAttach();
    RpHAnimPluginAttach();
    RwEngineOpen(nullptr);
    RwEngineStart();
  }
  ~KitSession() { RwEngineTerm(); }
};

void BM_ReadSkinnedClump(benchmark::State& state) {
  KitSession kit;
  rww_stream w;
  rww_clump_chunk(&w, rww_sample_skinned_box());
  for (auto _ : state) {
    RwMemory mem = {w.bytes.data(), u32(w.bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RpClump* c =
        RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(s) : nullptr;
    RwStreamClose(s, nullptr);
    if (!c) {
      state.SkipWithError("clump refused");
      break;
    }
    RpClumpDestroy(c);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
}
BENCHMARK(BM_ReadSkinnedClump);

void BM_SyncBoneChain(benchmark::State& state) {
  KitSession kit;
  const int n = 150;
  RwFrame* root = RwFrameCreate();
  RwFrame* last = root;
  const RwV3d step = {0, 0.1f, 0}, axis = {0, 1, 0};
  for (int i = 1; i < n; ++i) {
    RwFrame* f = RwFrameCreate();
    RwFrameTranslate(f, &step, rwCOMBINEREPLACE);
    RwFrameAddChild(last, f);
    last = f;
  }
  for (auto _ : state) {
    RwFrameRotate(root, &axis, 1.0f, rwCOMBINEPRECONCAT);
    benchmark::DoNotOptimize(RwFrameGetLTM(last)->pos.y);
  }
  RwFrameDestroyHierarchy(root);
}
BENCHMARK(BM_SyncBoneChain);

}  // namespace
