// ai.cpp -- the audio output devices: SDL2's audio output pulling 5 ms frames, the null device
// that runs frames on its own clock, and the file device that runs frames on request and can
// write them to a WAV file. In a run meant to repeat, the SDL and null devices run their frames
// from the video retrace instead, so sound ends and stream refills land on the same game frames
// from run to run.

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sdl/ax.h"
#include "platform/sdl/ax_local.h"
#include "platform/host.h"
#include "platform/os.h"

namespace {

constexpr u32 kFrameValues = 2 * AX_FRAME_SAMPLES;

struct Output {
  AIHostDevice wanted = AI_HOST_DEVICE_SDL;
  std::string wanted_path;
  AIHostDevice device = AI_HOST_DEVICE_SDL;
  bool started = false;
  u64 frames = 0;  // counted with interrupts disabled

  // SDL: the part of the last frame the device has not taken yet.
  SDL_AudioDeviceID sdl_device = 0;
  s16 rest[kFrameValues];
  u32 rest_at = kFrameValues;

  std::thread clock;
  std::atomic<bool> stop{false};

  // Frames run by the retrace (a run meant to repeat), and the part of a frame still owed.
  bool stepped = false;
  f64 owed = 0.0;

  std::FILE* wav = nullptr;
  u32 wav_bytes = 0;
};
Output g_out;

void put_le(u8* p, u32 v, int n) {
  for (int i = 0; i < n; i++) p[i] = static_cast<u8>(v >> (8 * i));
}

// Writes (or rewrites) the 44-byte header for the sample bytes written so far.
void wav_header() {
  u8 h[44];
  std::memcpy(h, "RIFF", 4);
  put_le(h + 4, 36 + g_out.wav_bytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le(h + 16, 16, 4);
  put_le(h + 20, 1, 2);  // PCM
  put_le(h + 22, 2, 2);
  put_le(h + 24, AX_SAMPLE_RATE, 4);
  put_le(h + 28, AX_SAMPLE_RATE * 4, 4);
  put_le(h + 32, 4, 2);
  put_le(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  put_le(h + 40, g_out.wav_bytes, 4);
  std::fseek(g_out.wav, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, g_out.wav);
  std::fseek(g_out.wav, 0, SEEK_END);
}

void sdl_pull(void*, Uint8* stream, int len) {
  s16* out = reinterpret_cast<s16*>(stream);
  u32 want = static_cast<u32>(len) / sizeof(s16);
  while (want > 0) {
    if (g_out.rest_at == kFrameValues) {
      ax_run_frame(g_out.rest);
      g_out.rest_at = 0;
    }
    const u32 n = std::min(want, kFrameValues - g_out.rest_at);
    std::memcpy(out, g_out.rest + g_out.rest_at, n * sizeof(s16));
    g_out.rest_at += n;
    out += n;
    want -= n;
  }
}

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

// Where no sound card is found, the ALSA library (which SDL loads) writes its own complaints to
// standard error. A run without notes takes the null device quietly: the library's error
// handler is silenced before SDL looks for a device (the library stays loaded for SDL).
void quiet_alsa() {
  if (os_host_notes_on()) return;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using handler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto set = reinterpret_cast<int (*)(handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(say_nothing);
}

bool start_sdl() {
  quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    os_host_note("AI: no SDL audio (%s); sound runs on the null device\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = AX_SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 4 * AX_FRAME_SAMPLES;
  // Stepped by the retrace: the frames are queued to the device rather than pulled by it.
  want.callback = g_out.stepped ? nullptr : sdl_pull;
  // SDL converts to what the device takes.
  g_out.sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_out.sdl_device == 0) {
    os_host_note("AI: cannot open an SDL audio device (%s); sound runs on the null device\n",
                 SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_out.sdl_device, 0);
  return true;
}

void run_clock() {
  using clock = std::chrono::steady_clock;
  auto next = clock::now();
  while (!g_out.stop.load(std::memory_order_relaxed)) {
    ax_run_frame(nullptr);
    next += std::chrono::microseconds(1000000 / (AX_SAMPLE_RATE / AX_FRAME_SAMPLES));
    std::this_thread::sleep_until(next);
  }
}

void stop_device() {
  if (g_out.sdl_device) {
    SDL_CloseAudioDevice(g_out.sdl_device);
    g_out.sdl_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (g_out.clock.joinable()) {
    g_out.stop = true;
    g_out.clock.join();
  }
  if (g_out.wav) {
    std::fclose(g_out.wav);
    g_out.wav = nullptr;
  }
}

}  // namespace

void ai_start_device() {
  g_out.device = g_out.wanted;
  g_out.started = true;
  const HostOptions& options = host_options();
  g_out.stepped = options.replay_input || options.seed_given;
  std::atexit(stop_device);
  switch (g_out.device) {
    case AI_HOST_DEVICE_SDL:
      if (start_sdl()) break;
      g_out.device = AI_HOST_DEVICE_NULL;
      [[fallthrough]];
    case AI_HOST_DEVICE_NULL:
      if (!g_out.stepped) g_out.clock = std::thread(run_clock);
      break;
    case AI_HOST_DEVICE_FILE:
      if (!g_out.wanted_path.empty()) {
        g_out.wav = std::fopen(g_out.wanted_path.c_str(), "wb");
        if (g_out.wav)
          wav_header();
        else
          OSReport("AI: cannot write %s; frames are not recorded\n", g_out.wanted_path.c_str());
      }
      break;
  }
}

void ai_count_frame() { g_out.frames++; }

void ai_host_step_retrace(f64 retrace_hz) {
  if (!g_out.started || !g_out.stepped || g_out.device == AI_HOST_DEVICE_FILE || retrace_hz <= 0.0)
    return;
  constexpr f64 kFramesPerSecond = f64(AX_SAMPLE_RATE) / AX_FRAME_SAMPLES;
  // An unpaced run outruns the device: past a quarter second queued, the frames still run (the
  // game sees its sounds end on time) but their samples are dropped.
  constexpr u32 kMostQueued = AX_SAMPLE_RATE / 4 * 2 * sizeof(s16);
  g_out.owed += kFramesPerSecond / retrace_hz;
  s16 frame[kFrameValues];
  for (; g_out.owed >= 1.0; g_out.owed -= 1.0) {
    ax_run_frame(frame);
    if (g_out.sdl_device && SDL_GetQueuedAudioSize(g_out.sdl_device) < kMostQueued)
      SDL_QueueAudio(g_out.sdl_device, frame, sizeof frame);
  }
}

void ai_host_set_device(AIHostDevice device, const char* path) {
  g_out.wanted = device;
  g_out.wanted_path = path ? path : "";
}

AIHostDevice ai_host_device() { return g_out.device; }

BOOL ai_host_run_frames(u32 frames, s16* out) {
  if (!g_out.started || g_out.device != AI_HOST_DEVICE_FILE) return FALSE;
  s16 frame[kFrameValues];
  for (u32 f = 0; f < frames; f++) {
    ax_run_frame(frame);
    if (out) std::memcpy(out + f * kFrameValues, frame, sizeof frame);
    if (g_out.wav) {
      u8 le[sizeof frame];
      for (u32 i = 0; i < kFrameValues; i++) put_le(le + 2 * i, static_cast<u16>(frame[i]), 2);
      std::fwrite(le, 1, sizeof le, g_out.wav);
      g_out.wav_bytes += sizeof le;
    }
  }
  if (g_out.wav) {
    wav_header();
    std::fflush(g_out.wav);
  }
  return TRUE;
}

u64 ai_host_frames_done() {
  BOOL level = OSDisableInterrupts();
  const u64 n = g_out.frames;
  OSRestoreInterrupts(level);
  return n;
}

void AIInit(u8*) {}
