// cmds_bench.cpp -- a script loop of vector math through the thin commands (a scaled add and a
// dot product each time round, as move scripts steer fighters) against the same loop in C; the
// ratio is what the script costs over calling the routines directly.

#include "kernel/mem/game_heaps.h"
#include "scene/cmds/script_cmds.h"
#include "tools/rvbasm.h"

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int LOOP_COUNT = 10000;

RVVECTOR pos, step = {0.25f, 0.0f, -0.5f};

std::string address(const void* p) { return std::to_string(addr_to_word(p)); }

// r1 counts the turns, r2 holds the last dot product; the loop ends when r1 reaches v3.
std::string script_text() {
  const std::string P = address(&pos), S = address(&step);
  return "function steer\n"
         "  ldv r4, v3\n"
         "  ld r1, 0\n"
         "  ld r3, 1\n"
         "again:\n"
         "  _v3_add_v3_scaled " +
         P + ", " + P + ", " + S +
         ", 0.5\n"
         "  _v3_dot_v3 " +
         P + ", " + S +
         "\n"
         "  mov r2, r0\n"
         "  add r1, r3\n"
         "  mov r0, r1\n"
         "  ge r0, r4\n"
         "  bz again\n"
         "  mov r0, r2\n"
         "end\n";
}

alignas(32) u8 script_buffer[4 * 1024];

cmo* bench_script() {
  static cmo* script = [] {
    game_heaps_init();
    init_cmdscript_system();
    script_cmds_install();
    std::vector<u8> image;
    std::string errors;
    if (!rvbasm_assemble(script_text(), "steer.rvs", &image, &errors) ||
        image.size() > sizeof script_buffer) {
      std::fprintf(stderr, "%s", errors.c_str());
      std::abort();
    }
    std::memcpy(script_buffer, image.data(), image.size());
    return cmdscript_load_buffer(1, "steer.rvb", nullptr, script_buffer, u32(image.size()),
                                 u32(image.size()), false);
  }();
  if (!script) std::abort();
  return script;
}

u32 run_script() {
  pos = {};
  u32 n = LOOP_COUNT;
  return cmdscript_call(bench_script(), 1, 1, &n);
}

f32 run_c() {
  pos = {};
  f32 dot = 0;
  for (int i = 0; i < LOOP_COUNT; ++i) {
    v3_add_v3_scaled(&pos, &pos, &step, 0.5f);
    dot = v3_dot_v3(&pos, &step);
    benchmark::DoNotOptimize(dot);
  }
  return dot;
}

// Both loops interleaved: the script's time per loop and its ratio to C's. The reported time is
// the script's.
void BM_SteerScriptVsC(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  u32 script_bits = run_script();
  f32 script_dot;
  std::memcpy(&script_dot, &script_bits, 4);
  if (script_dot != run_c()) {
    std::fprintf(stderr, "the loops disagree\n");
    std::abort();
  }
  double script_s = 0, c_s = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(run_script());
    auto t1 = clock::now();
    benchmark::DoNotOptimize(run_c());
    auto t2 = clock::now();
    script_s += std::chrono::duration<double>(t1 - t0).count();
    c_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * LOOP_COUNT);
  bench_report(state, "us/loop", script_s * 1e6 / double(state.iterations()), "us", script_s / c_s,
               "the same loop calling the routines from C");
}
BENCHMARK(BM_SteerScriptVsC)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
