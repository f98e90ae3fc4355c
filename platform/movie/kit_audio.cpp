// kit_audio.cpp -- a movie's sound: the queue of decoded sound between the server thread and the
// main thread, and the voices that play it as 16-bit samples from a ring in auxiliary memory.
// Each tick writes the ring a little ahead of the voices, sample i holding the movie's sound at
// time base + i / rate; the voices' rate is nudged so that what they play keeps to the clock.

#include "platform/movie/kit_local.h"

#include "platform/aram.h"
#include "platform/os.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moviekit {
namespace {

constexpr f64 kRate = MOVIE_AUDIO_RATE;
constexpr u32 kRingSamples = 8192;  // per channel, a power of two
constexpr u32 kRingBytes = kRingSamples * sizeof(s16);
constexpr s32 kRings = 4;        // players that can sound at once
constexpr s64 kLead = 4800;      // samples written ahead of the voices (150 ms)
constexpr s64 kGuard = 160;      // the least lead after the voices overtook the writing (5 ms)
constexpr f64 kResync = 0.2;     // seconds off the clock that set the voices again
constexpr f64 kNudgeGain = 0.5;  // rate change per second off the clock
constexpr f64 kMaxNudge = 0.005;

// The rings live in the auxiliary memory left free beside the sound library's and the virtual
// memory's, taken once (its allocator is a stack) and kept.
u32 g_aram;
bool g_ring_used[kRings];

u32 ring_bytes_at(s32 ring, s32 channel) { return g_aram + u32(ring * 2 + channel) * kRingBytes; }

s32 take_ring() {
  if (!g_aram && ARCheckInit()) g_aram = ARAlloc(kRings * 2 * kRingBytes);
  if (!g_aram) return -1;
  for (s32 r = 0; r < kRings; r++)
    if (!g_ring_used[r]) {
      g_ring_used[r] = true;
      return r;
    }
  return -1;
}

void drop(Player* p, s64 frames) {
  const u32 n = u32(std::min<s64>(frames, p->queue_count));
  p->queue_head = (p->queue_head + n) % kQueueFrames;
  p->queue_count -= n;
  p->queue_time += n / kRate;
}

// Sound the clock has passed, when nothing plays it.
void drop_past(Player* p) {
  const s64 late = s64(std::floor((p->clock - p->queue_time) * kRate));
  if (late > 0) drop(p, late);
}

// Writes n ring samples from position at (queue frames, or silence without them); interrupts
// are disabled by the caller, as the voices read the ring in the audio frames.
void write_ring(Player* p, s64 at, s64 n, bool silence) {
  const Voices& v = p->voices;
  for (s32 c = 0; c < v.count; c++) {
    u8* ring = ARHostAddress(ring_bytes_at(v.ring, c));
    for (s64 i = 0; i < n; i++) {
      s16 sample = 0;
      if (!silence) {
        const u32 frame = (p->queue_head + u32(i)) % kQueueFrames;
        sample = p->queue[frame * u32(p->channels) + u32(std::min(c, p->channels - 1))];
      }
      u8* to = ring + ((at + i) & (kRingSamples - 1)) * 2;
      to[0] = u8(u16(sample) >> 8);  // big-endian, as the voices read samples
      to[1] = u8(sample);
    }
  }
}

bool start(Player* p) {
  Voices& v = p->voices;
  if (!AXIsInit()) return false;
  v.ring = take_ring();
  if (v.ring < 0) return false;
  const s32 wanted = std::min(p->channels, 2);
  for (s32 c = 0; c < wanted; c++) {
    // At the highest priority no other request can take the voice away: no loss callback.
    AXVPB* voice = AXAcquireVoice(AX_PRIORITY_MAX, nullptr, 0);
    if (!voice) {
      voices_release(p);
      return false;
    }
    v.voice[v.count++] = voice;
    const u32 first = ring_bytes_at(v.ring, c) / 2;
    const AXPBADDR addr{1, AX_PB_FORMAT_PCM16, first, first + kRingSamples - 1, first};
    AXSetVoiceType(voice, AX_PB_TYPE_NORMAL);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceSrcRatio(voice, 1.0f);
    MIXInitChannel(voice, 0, p->volume, -960, -960, wanted == 1 ? 64 : c * 127, 127, 0);
  }
  v.played = v.written = 0;
  v.last_position = 0;
  v.base = p->clock;
  BOOL level = OSDisableInterrupts();
  write_ring(p, 0, kRingSamples, true);
  OSRestoreInterrupts(level);
  if (!p->paused)
    for (s32 c = 0; c < v.count; c++) AXSetVoiceState(v.voice[c], AX_PB_STATE_RUN);
  return true;
}

// Where the voices are, and how far their sound is from the clock.
void follow(Player* p) {
  Voices& v = p->voices;
  const u32 first = ring_bytes_at(v.ring, 0) / 2;
  BOOL level = OSDisableInterrupts();
  const u32 position = (v.voice[0]->pb.addr.currentAddress - first) & (kRingSamples - 1);
  const s64 step = (position - v.last_position) & (kRingSamples - 1);
  write_ring(p, v.played, step, true);  // played once: silence if the voices lap the writing
  OSRestoreInterrupts(level);
  v.last_position = position;
  v.played += step;
  const f64 off = v.base + f64(v.played) / kRate - p->clock;
  f32 ratio = 1.0f;
  if (std::fabs(off) > kResync) {
    v.base = p->clock - f64(v.played) / kRate;
    v.written = v.played + kGuard;
  } else {
    ratio = f32(1.0 - std::clamp(off * kNudgeGain, -kMaxNudge, kMaxNudge));
  }
  for (s32 c = 0; c < v.count; c++) AXSetVoiceSrcRatio(v.voice[c], ratio);
  if (v.written < v.played + kGuard) v.written = v.played + kGuard;
}

// Writes the ring up to kLead samples ahead of the voices from the queue.
void fill(Player* p) {
  Voices& v = p->voices;
  const s64 target = v.played + kLead;
  if (target <= v.written) return;
  s64 n = target - v.written;
  const f64 time = v.base + f64(v.written) / kRate;
  const s64 skip = std::llround((time - p->queue_time) * kRate);
  if (skip > 0) drop(p, skip);
  const s64 silence = p->queue_count == 0 ? n : std::clamp<s64>(-skip, 0, n);
  const s64 sound = std::min<s64>(n - silence, p->queue_count);
  BOOL level = OSDisableInterrupts();
  write_ring(p, v.written, silence, true);
  write_ring(p, v.written + silence, sound, false);
  write_ring(p, v.written + silence + sound, n - silence - sound, true);
  OSRestoreInterrupts(level);
  drop(p, sound);
  v.written = target;
}

}  // namespace

void queue_clear(Player* p) {
  p->queue_head = 0;
  p->queue_count = 0;
  p->queue_time = 0;
}

void queue_push(Player* p, const MovieAudio& audio) {
  if (!p->queue || audio.channels != p->channels) return;
  const f64 expected = p->queue_time + p->queue_count / kRate;
  if (p->queue_count == 0 || std::fabs(audio.time - expected) > 0.1) {
    queue_clear(p);
    p->queue_time = audio.time;
  }
  // Sound that finds the queue full is dropped: the pictures must never wait for the voices.
  const u32 n = std::min(u32(audio.frames), kQueueFrames - p->queue_count);
  const u32 channels = u32(p->channels);
  for (u32 i = 0; i < n; i++) {
    const u32 frame = (p->queue_head + p->queue_count + i) % kQueueFrames;
    std::memcpy(&p->queue[frame * channels], &audio.samples[i * channels], channels * sizeof(s16));
  }
  p->queue_count += n;
}

void voices_service(Player* p) {
  if (!p->queue || !p->channels) return;
  if (!p->voices.count && !start(p)) return drop_past(p);
  follow(p);
  fill(p);
}

void voices_pause(Player* p, bool paused) {
  for (s32 c = 0; c < p->voices.count; c++)
    AXSetVoiceState(p->voices.voice[c], paused ? AX_PB_STATE_STOP : AX_PB_STATE_RUN);
}

void voices_release(Player* p) {
  Voices& v = p->voices;
  for (s32 c = 0; c < v.count; c++) {
    MIXReleaseChannel(v.voice[c]);
    AXFreeVoice(v.voice[c]);
    v.voice[c] = nullptr;
  }
  v.count = 0;
  if (v.ring >= 0) g_ring_used[v.ring] = false;
  v.ring = -1;
}

void voices_volume(Player* p) {
  for (s32 c = 0; c < p->voices.count; c++) MIXSetInput(p->voices.voice[c], p->volume);
}

}  // namespace moviekit
