// rv_cmdscript_bench.cpp -- the script interpreter against Lua 5.4 on the same two loops, timed
// interleaved in one run: tight integer arithmetic, and a loop that calls a small function each
// time round.

#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "tools/rvbasm.h"

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"
#include <lua.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the same two summing loops in the script interpreter and in Lua 5.4 and reports the
// script's time and its ratio to Lua's. Each interpreter is set up once, on first use, by a
// function-local static that later calls reuse. The benchmark compares both results before it
// starts timing, so a wrong sum aborts the run, and that first pass also keeps assembly and Lua
// start-up out of the timed loop.
constexpr int LOOP_COUNT = 100000;

// sum = 1 + 2 + ... + n in r2, with n in v3.
const char* const kScript = R"(
function arith
  ldv r4, v3      ; n
  ld r1, 0        ; i
  ld r2, 0        ; sum
  ld r3, 1
loop:
  add r1, r3
  add r2, r1
  mov r0, r1
  ge r0, r4
  bz loop
  mov r0, r2
end

function calls
  ldv r4, v3
  ld r1, 0
  ld r2, 0
  ld r3, 1
again:
  call step
  mov r0, r1
  ge r0, r4
  bz again
  mov r0, r2
end

function step     ; i += 1; sum += i
  add r1, r3
  add r2, r1
end
)";

// The Lua step shares i and sum with calls as upvalues, just as the script's step works on its
// caller's r1 and r2. They outlive a call, so calls must zero them or a second run would return at
// once with the old sum.
const char* const kLua = R"(
function arith(n)
  local i, sum = 0, 0
  while i < n do
    i = i + 1
    sum = sum + i
  end
  return sum
end

local i, sum = 0, 0
local function step()
  i = i + 1
  sum = sum + i
end

function calls(n)
  i, sum = 0, 0
  while i < n do
    step()
  end
  return sum
end
)";

alignas(32) u8 script_buffer[16 * 1024];

cmo* load_bench_script() {
  static cmo* script = [] {
    game_heaps_init();
    init_cmdscript_system();
    std::vector<u8> image;
    std::string errors;
    if (!rvbasm_assemble(kScript, "bench.rvs", &image, &errors) ||
        image.size() > sizeof script_buffer) {
      std::fprintf(stderr, "%s", errors.c_str());
      std::abort();
    }
    // The vector is freed when this lambda returns, while the static buffer lasts as long as the
    // cached script.
    std::memcpy(script_buffer, image.data(), image.size());
    return cmdscript_load_buffer(1, "bench.rvb", nullptr, script_buffer, u32(image.size()),
                                 u32(image.size()), false);
  }();
  if (!script) std::abort();
  return script;
}

lua_State* bench_lua() {
  static lua_State* L = [] {
    lua_State* l = luaL_newstate();
    luaL_openlibs(l);
    if (luaL_dostring(l, kLua) != LUA_OK) {
      std::fprintf(stderr, "%s\n", lua_tostring(l, -1));
      std::abort();
    }
    return l;
  }();
  return L;
}

u32 run_script(const char* function) {
  cmo* s = load_bench_script();
  u32 n = LOOP_COUNT;
  return cmdscript_call(s, get_script_function_by_name(s, function), 1, &n);
}

long long run_lua(const char* function) {
  lua_State* L = bench_lua();
  lua_getglobal(L, function);
  lua_pushinteger(L, LOOP_COUNT);
  lua_call(L, 1, 1);
  long long r = lua_tointeger(L, -1);
  // The state is shared by every call, so the result is popped to keep its stack from growing with
  // each iteration.
  lua_pop(L, 1);
  return r;
}

// 100000 * 100001 / 2 is 5000050000, which wraps to 705082704 in 32 bits. The product is taken in
// u64 so that the halving comes before the wrap; check cuts Lua's 64-bit sum down the same way.
constexpr u32 EXPECTED = u32(u64(LOOP_COUNT) * (LOOP_COUNT + 1) / 2);

void check(u32 script, long long lua) {
  if (script != EXPECTED || u32(lua) != EXPECTED) {
    std::fprintf(stderr, "loops disagree: script %u, lua %lld, expected %u\n", script, lua,
                 EXPECTED);
    std::abort();
  }
}

// Both languages on the same loop, interleaved: the script's time per loop and its ratio to
// Lua's (below 1: the script interpreter is faster). The reported time is the script's.
void BM_ScriptVsLua(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const char* loop = state.range(0) == 0 ? "arith" : "calls";
  check(run_script(loop), run_lua(loop));
  double script_s = 0, lua_s = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(run_script(loop));
    auto t1 = clock::now();
    benchmark::DoNotOptimize(run_lua(loop));
    auto t2 = clock::now();
    script_s += std::chrono::duration<double>(t1 - t0).count();
    lua_s += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.SetItemsProcessed(state.iterations() * LOOP_COUNT);
  state.SetLabel(loop);
  // This ratio divides the summed times, so longer iterations weigh more than they would in a
  // median of ratios.
  bench_report(state, "us/loop", script_s * 1e6 / double(state.iterations()), "us",
               script_s / lua_s, "Lua 5.4 running the same loop");
}
BENCHMARK(BM_ScriptVsLua)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
