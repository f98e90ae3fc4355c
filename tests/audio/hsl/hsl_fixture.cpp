// hsl_fixture.cpp -- the sound library tests' environment and helpers.

#include "tests/audio/hsl/hsl_fixture.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/extheap_local.h"
#include "audio/hsl/stream_local.h"
#include "kernel/file/hvfile.h"
#include "kernel/mem/game_heaps.h"
#include "platform/sdl/ax.h"
#include "platform/dvd.h"

namespace fs = std::filesystem;

namespace hsl_test {
namespace {

// Set once by start; write_file and the exit handler build their paths from it, so banks can be
// written only after start has run.
std::string g_disc;
// Null until start has run, so it also serves as the mark that everything is already up.
_hslSystem* g_sys;

}  // namespace

void start(const char* wav) {
  if (g_sys) return;
  // The clock's count in the name gives each run a directory of its own, so left-over files of
  // another run are not read.
  g_disc =
      (fs::temp_directory_path() /
       ("hsl_test_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())))
          .string();
  // Makes the disc's root as well; write_file opens files but creates no directories.
  fs::create_directories(g_disc + "/sndsgc");
  dvd_host_set_root(g_disc.c_str());
  game_heaps_init();
  hvfile_init_for_rv(0);
  ai_host_set_device(AI_HOST_DEVICE_FILE, wav);
  PrintCapture quiet;  // the pools' attach reports
  const hslInitParam init{12, 1, 3};
  const hslSysInitParam sysinit{20, 0, 0, 64, ARAM_HSL_GetBase(), ARAM_HSL_GetSize()};
  g_sys = hslInit(&init, &sysinit);
  ASSERT_NE(g_sys, nullptr);
  hslSetWavePath(g_sys, "/cdrom/sndsgc/");
  // The handler captures nothing and reads g_disc, which was constructed before main and so
  // outlives it. The error_code overload keeps a failed removal from throwing at exit.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_disc, ec);
  });
}

_hslSystem* sys() { return g_sys; }
const std::string& disc_dir() { return g_disc; }

WavData sine(u32 rate, f32 seconds, f32 hz, f32 amplitude, u32 channels) {
  WavData w;
  w.rate = rate;
  w.channels = channels;
  const u32 frames = static_cast<u32>(seconds * static_cast<f32>(rate));
  w.samples.resize(frames * channels);
  // Samples are interleaved and channel c sounds at (c + 1) times hz: a stereo wave at 250 Hz has
  // 250 Hz on the left and 500 Hz on the right, so the channels can be told apart.
  for (u32 i = 0; i < frames; i++)
    for (u32 c = 0; c < channels; c++)
      w.samples[i * channels + c] = static_cast<s16>(
          amplitude * std::sin(2.0 * M_PI * hz * (c + 1) * i / static_cast<f64>(rate)));
  return w;
}

HslBankWaveDef wave(const std::string& key, const WavData& data, bool stream) {
  return {key, key + ".wav", stream, data};
}

HslBankItemDef item(s8 type, const std::string& ref, f32 delay) {
  HslBankItemDef i;
  i.type = type;
  i.ref = ref;
  i.delay = delay;
  return i;
}

HslBankSoundDef sound(s32 id, std::vector<HslBankItemDef> items, u32 flags) {
  return {id, flags, std::move(items)};
}

void build_bank(const HslBankDesc& desc, std::vector<u8>& mbg, std::vector<u8>& msg) {
  std::string error;
  ASSERT_TRUE(hslbank_build(desc, mbg, msg, error)) << error;
}

// Replaces a file of the same name. The stream is a temporary, so the file is closed, with its
// bytes written out, before a load can ask for it.
void write_file(const std::string& relative, const std::vector<u8>& bytes) {
  std::ofstream(g_disc + "/" + relative, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void write_bank(const std::string& name, const HslBankDesc& desc) {
  std::vector<u8> mbg, msg;
  build_bank(desc, mbg, msg);
  write_file("sndsgc/" + name + ".mbg", mbg);
  write_file("sndsgc/" + name + ".msg", msg);
}

// Takes a plain function pointer and a context so that the template in the header stays a thin
// wrapper. done is asked first: a condition that already holds returns true without a tick.
bool tick_until_impl(bool (*done)(void*), void* context) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done(context)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    hslTick();
    std::this_thread::yield();
  }
  return true;
}

void wait(const _hslAsyncResponse& r) {
  EXPECT_TRUE(tick_until([&] { return r.status != HSL_ASYNC_PENDING; })) << "load did not end";
}

_hslAsyncResponse load_response(const std::string& name) {
  // The load reports into r while the ticks run, so r has to stay in place until wait returns.
  _hslAsyncResponse r{};
  hslBankLoadAsync(g_sys, 0, (name + ".msb").c_str(), &r);
  wait(r);
  return r;
}

_hslBank* load(const std::string& name) {
  const _hslAsyncResponse r = load_response(name);
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT; callers
  // that need the bank check it themselves.
  EXPECT_EQ(r.status, HSL_ASYNC_DONE) << name << " failed with code " << r.result;
  return hslResponseBank(&r);
}

// Works in whole 5 ms frames: 0.4 s is 80 frames, run as 26 groups of three and one of two, which
// makes 27 ticks. A short last group is ticked too.
void advance(f32 seconds, std::vector<s16>* out) {
  u32 frames = static_cast<u32>(std::lround(seconds / HSL_FRAME_SECONDS));
  std::vector<s16> buffer(3 * 2 * AX_FRAME_SAMPLES);
  while (frames > 0) {
    const u32 n = std::min(frames, 3u);
    ai_host_run_frames(n, buffer.data());
    if (out) out->insert(out->end(), buffer.begin(), buffer.begin() + n * 2 * AX_FRAME_SAMPLES);
    hslTick();
    frames -= n;
  }
}

Usage usage() {
  hvMemHeapInfo info{};
  hvMemHeapGetInfo(HVSOUND_HEAP, &info);
  return {info.usedBytes,
          g_HSL_GCN_ARAM_Heap->usedBytes,
          hslArqRequestsInUse(),
          hslStreamFile_BuffersInUse(),
          hslStreamFile_RequestsInUse(),
          hslStreamCache_BuffersStreaming(),
          g_hslSoundPool.usedCount};
}

::std::ostream& operator<<(::std::ostream& os, const Usage& u) {
  return os << "{sound heap " << u.soundHeap << ", aram " << u.aramHeap << ", arq " << u.arq
            << ", stream buffers " << u.streamBuffers << ", requests " << u.streamRequests
            << ", rings " << u.rings << ", sounds " << u.sounds << "}";
}

int voices_in_use() {
  int n = 0;
  std::vector<AXVPB*> taken;
  // Voices that can still be had at the lowest priority are free.
  for (;;) {
    // At the lowest priority a request does not take a voice from a holder of higher priority, so
    // the loop ends once the free voices are used up; what is missing from the total was in use.
    AXVPB* v = AXAcquireVoice(AX_PRIORITY_MIN, nullptr, 0);
    if (!v) break;
    taken.push_back(v);
  }
  n = static_cast<int>(AX_MAX_VOICES - taken.size());
  // The probe's voices go back, or the next count would find them held.
  for (AXVPB* v : taken) AXFreeVoice(v);
  return n;
}

}  // namespace hsl_test
