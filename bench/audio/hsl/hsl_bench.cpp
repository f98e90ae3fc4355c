// hsl_bench.cpp -- one second of output with 48 looping ADPCM sounds at 48 pitches (every voice
// rate-converted), mixed by the library's audio frames with its sound ticks, as processor time
// over real time; against a plain copy mix of 48 PCM voices into the same stereo output.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/hsl/hsl.h"
#include "kernel/file/hvfile.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/ax.h"
#include "platform/dvd.h"
#include "tools/hslbank.h"

namespace {

constexpr int kVoices = 48;
constexpr u32 kFramesPerSecond = AX_SAMPLE_RATE / AX_FRAME_SAMPLES;  // 200

WavData tone(u32 rate, f32 hz) {
  WavData w;
  w.rate = rate;
  w.channels = 1;
  w.samples.resize(rate);
  for (u32 i = 0; i < rate; i++)
    w.samples[i] = static_cast<s16>(9000 * std::sin(2 * M_PI * hz * i / rate) +
                                    2000 * std::sin(2 * M_PI * 7.3 * hz * i / rate));
  return w;
}

// The library with a bank of two looping waves (22,050 and 32,000 Hz) and 48 of its sounds
// playing at different pitches and pans.
void start_library() {
  static bool started;
  if (started) return;
  started = true;
  const auto disc = std::filesystem::temp_directory_path() / "hsl_bench_disc";
  std::filesystem::create_directories(disc / "sndsgc");
  dvd_host_set_root(disc.c_str());
  game_heaps_init();
  hvfile_init_for_rv(0);
  ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
  hslSetDebugPrintSink([](const char*) {});
  const hslInitParam init{12, 1, 3};
  const hslSysInitParam sysinit{20, 0, 0, 64, ARAM_HSL_GetBase(), ARAM_HSL_GetSize()};
  _hslSystem* sys = hslInit(&init, &sysinit);
  hslSetWavePath(sys, "/cdrom/sndsgc/");

  HslBankDesc d;
  d.name = "bench";
  d.waves = {{"low", "", false, tone(22050, 220)}, {"high", "", false, tone(32000, 330)}};
  for (int s = 0; s < 2; s++) {
    HslBankItemDef play;
    play.type = HSL_ITEM_PLAY;
    play.ref = d.waves[s].key;
    play.count = 0;  // loops
    HslBankItemDef wait;
    wait.type = HSL_ITEM_END;
    wait.delay = HSL_DELAY_FOREVER;
    d.sounds.push_back({s, 0, {play, wait}});
  }
  std::vector<u8> mbg, msg;
  std::string error;
  hslbank_build(d, mbg, msg, error);
  std::ofstream(disc / "sndsgc/bench.mbg", std::ios::binary)
      .write(reinterpret_cast<const char*>(mbg.data()), static_cast<std::streamsize>(mbg.size()));
  std::ofstream(disc / "sndsgc/bench.msg", std::ios::binary)
      .write(reinterpret_cast<const char*>(msg.data()), static_cast<std::streamsize>(msg.size()));
  _hslAsyncResponse r{};
  hslBankLoadAsync(sys, 0, "bench.msb", &r);
  while (r.status == HSL_ASYNC_PENDING) {
    hslTick();
    std::this_thread::yield();
  }
  _hslBank* bank = hslResponseBank(&r);
  for (int v = 0; v < kVoices; v++)
    hslBankPlayVolPanPitch(bank, v % 2, -1, 0, 0, 0.6f, -2.0f + 4.0f * v / kVoices,
                           0.71f + 0.013f * static_cast<f32>(v));
}

// One second of output: 200 audio frames, with a sound tick every 1/60 s.
void library_second() {
  static s16 out[kFramesPerSecond * 2 * AX_FRAME_SAMPLES];
  u32 done = 0;
  for (u32 tick = 1; tick <= 60; tick++) {
    const u32 upto = tick * kFramesPerSecond / 60;
    ai_host_run_frames(upto - done, out + done * 2 * AX_FRAME_SAMPLES);
    done = upto;
    hslTick();
  }
  benchmark::DoNotOptimize(out[0]);
}

// The baseline: 48 PCM voices copied into a stereo mix with a gain each, clamped to 16 bits.
void copy_second() {
  static std::vector<s16> pcm = [] {
    std::vector<s16> p(AX_SAMPLE_RATE + kVoices);
    for (u32 i = 0; i < p.size(); i++) p[i] = static_cast<s16>(8000 * std::sin(i * 0.05));
    return p;
  }();
  static f32 mix[2 * AX_FRAME_SAMPLES];
  static s16 out[2 * AX_FRAME_SAMPLES];
  for (u32 f = 0; f < kFramesPerSecond; f++) {
    std::fill(std::begin(mix), std::end(mix), 0.0f);
    for (int v = 0; v < kVoices; v++) {
      const s16* src = pcm.data() + v + f * AX_FRAME_SAMPLES;
      const f32 gl = 0.01f * static_cast<f32>(v), gr = 0.5f - 0.01f * static_cast<f32>(v);
      for (u32 j = 0; j < AX_FRAME_SAMPLES; j++) {
        mix[2 * j] += src[j] * gl;
        mix[2 * j + 1] += src[j] * gr;
      }
    }
    for (u32 i = 0; i < 2 * AX_FRAME_SAMPLES; i++)
      out[i] = static_cast<s16>(std::clamp(std::lrint(mix[i]), -32768L, 32767L));
    benchmark::DoNotOptimize(out[0]);
  }
}

template <class F>
double cpu_seconds(F second) {
  const double t0 = thread_seconds();
  second();
  return thread_seconds() - t0;
}

// Processor time of one second of output from the library (the goal: below 20 ms) and its ratio
// to the plain copy mix, each the median of alternating runs.
void BM_Hsl48AdpcmVoicesOneSecond(benchmark::State& state) {
  start_library();
  constexpr int kRuns = 9;
  library_second();
  copy_second();
  std::vector<double> lib, ratio;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; i++) {
      lib.push_back(cpu_seconds(library_second));
      ratio.push_back(lib.back() / cpu_seconds(copy_second));
    }
  }
  bench_report(state, "ms/second", bench_median(lib) * 1e3, "ms", bench_median(ratio),
               "a plain copy mix of 48 PCM voices");
}
BENCHMARK(BM_Hsl48AdpcmVoicesOneSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
