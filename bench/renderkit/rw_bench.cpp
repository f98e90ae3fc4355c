// rw_bench.cpp -- the renderer kit's stream reading (against a memcpy of the stream) and frame
// hierarchy updates (against composing the same matrices directly), each side timed on the
// thread's processor clock, interleaved in one run.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <cstring>
#include <vector>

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

// Reading a skinned clump from a memory stream against copying the stream's bytes (memcpy).
void BM_ReadSkinnedClump(benchmark::State& state) {
  KitSession kit;
  rww_stream w;
  rww_clump_chunk(&w, rww_sample_skinned_box());
  std::vector<u8> copy(w.bytes.size());
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    RwMemory mem = {w.bytes.data(), u32(w.bytes.size())};
    RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
    RpClump* c =
        RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(s) : nullptr;
    RwStreamClose(s, nullptr);
    const double t1 = thread_seconds();
    if (!c) {
      state.SkipWithError("clump refused");
      break;
    }
    RpClumpDestroy(c);
    const double t2 = thread_seconds();
    std::memcpy(copy.data(), w.bytes.data(), copy.size());
    benchmark::ClobberMemory();
    const double t3 = thread_seconds();
    ours_s += t1 - t0;
    ratios.push_back((t1 - t0) / (t3 - t2));
    state.SetIterationTime(t1 - t0);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
  bench_report(state, "us/clump", ours_s * 1e6 / double(state.iterations()), "us",
               bench_median(ratios), "a memcpy of the stream's bytes");
}
BENCHMARK(BM_ReadSkinnedClump)->UseManualTime();

// The last frame's world matrix of a 150-frame chain after its root turns, against composing
// the same chain of matrices with RwMatrixMultiply.
void BM_SyncBoneChain(benchmark::State& state) {
  KitSession kit;
  const int n = 150;
  RwFrame* root = RwFrameCreate();
  RwFrame* last = root;
  const RwV3d step = {0, 0.1f, 0}, axis = {0, 1, 0};
  std::vector<RwMatrix> locals(n), world(n);
  for (int i = 1; i < n; ++i) {
    RwFrame* f = RwFrameCreate();
    RwFrameTranslate(f, &step, rwCOMBINEREPLACE);
    RwFrameAddChild(last, f);
    last = f;
  }
  for (int i = 0; i < n; ++i) locals[i] = *RwFrameGetMatrix(root);
  constexpr int kTurns = 100;
  std::vector<double> ratios;
  double ours_s = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    for (int k = 0; k < kTurns; ++k) {
      RwFrameRotate(root, &axis, 1.0f, rwCOMBINEPRECONCAT);
      benchmark::DoNotOptimize(RwFrameGetLTM(last)->pos.y);
    }
    const double t1 = thread_seconds();
    for (int k = 0; k < kTurns; ++k) {
      world[0] = locals[0];
      for (int i = 1; i < n; ++i) RwMatrixMultiply(&world[i], &locals[i], &world[i - 1]);
      benchmark::DoNotOptimize(world[n - 1].pos.y);
    }
    const double t2 = thread_seconds();
    ours_s += t1 - t0;
    ratios.push_back((t1 - t0) / (t2 - t1));
    state.SetIterationTime(t1 - t0);
  }
  RwFrameDestroyHierarchy(root);
  bench_report(state, "us/sync", ours_s * 1e6 / (double(state.iterations()) * kTurns), "us",
               bench_median(ratios), "RwMatrixMultiply down the same chain");
}
BENCHMARK(BM_SyncBoneChain)->UseManualTime();

}  // namespace
