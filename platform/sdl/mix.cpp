// mix.cpp -- mixer channels: levels in tenths of a decibel and pans turned into the stereo
// gains of each voice.

#include "platform/sdl/mix.h"

#include <algorithm>
#include <cmath>

#include "platform/os.h"

namespace {

// Keeps one settings record per voice and turns it into a left and a right gain when
// MIXUpdateSettings runs. The setters go through with_channel, which edits the record with
// interrupts disabled and marks it changed, so several sets between two updates cost one
// computation. Input level, fader, pan, surround pan and the global sound mode enter the gains;
// the other settings are only stored.
struct Channel {
  bool active;
  bool changed;
  u32 mode;
  int input, auxA, auxB, fader, pan, span;
};

struct Mixer {
  Channel channel[AX_MAX_VOICES];
  AXVPB* voice[AX_MAX_VOICES];
  u32 sound_mode = MIX_SOUND_MODE_STEREO;
};
Mixer g_mix;

// Decibels divide by 20 and tenths by another 10, hence 200: 0 gives 1.0 and -60 gives about 0.5.
f32 db_gain(int tenths) {
  return tenths <= MIX_DB_SILENT ? 0.0f : std::pow(10.0f, static_cast<f32>(tenths) / 200.0f);
}

// Equal-power pan: 64 is about -3 dB on each side, 0 and 127 full on one side.
void pan_gains(int pan, f32& left, f32& right) {
  // Pan 0..127 covers a quarter circle, so the squares of both gains sum to 1; 64 gives about
  // 0.703 left and 0.711 right.
  const f32 angle = static_cast<f32>(pan) / 127.0f * 1.5707963f;
  left = std::cos(angle);
  right = std::sin(angle);
}

template <class F>
void with_channel(AXVPB* vpb, F&& f) {
  if (!vpb || vpb->index >= AX_MAX_VOICES) return;
  BOOL level = OSDisableInterrupts();
  Channel& c = g_mix.channel[vpb->index];
  f(c);
  c.changed = true;
  g_mix.voice[vpb->index] = vpb;
  OSRestoreInterrupts(level);
}

int clamp_pan(int p) { return std::clamp(p, 0, 127); }

}  // namespace

void MIXInit() {}

void MIXSetSoundMode(u32 mode) {
  BOOL level = OSDisableInterrupts();
  g_mix.sound_mode = mode;
  // The mode affects every channel's pan, so all gains are due again.
  for (Channel& c : g_mix.channel) c.changed = true;
  OSRestoreInterrupts(level);
}

u32 MIXGetSoundMode() { return g_mix.sound_mode; }

void MIXInitChannel(AXVPB* vpb, u32 mode, int input, int auxA, int auxB, int pan, int span,
                    int fader) {
  with_channel(vpb, [&](Channel& c) {
    c = Channel{true, true, mode, input, auxA, auxB, fader, clamp_pan(pan), clamp_pan(span)};
  });
}

void MIXReleaseChannel(AXVPB* vpb) {
  with_channel(vpb, [](Channel& c) { c.active = false; });
  // Silenced directly, because MIXUpdateSettings skips inactive channels and would leave the old
  // gains.
  if (vpb) AXSetVoiceMixGains(vpb, 0.0f, 0.0f);
}

void MIXSetInput(AXVPB* vpb, int dB) {
  with_channel(vpb, [&](Channel& c) { c.input = dB; });
}
void MIXSetAuxA(AXVPB* vpb, int dB) {
  with_channel(vpb, [&](Channel& c) { c.auxA = dB; });
}
void MIXSetAuxB(AXVPB* vpb, int dB) {
  with_channel(vpb, [&](Channel& c) { c.auxB = dB; });
}
void MIXSetFader(AXVPB* vpb, int dB) {
  with_channel(vpb, [&](Channel& c) { c.fader = dB; });
}
void MIXSetPan(AXVPB* vpb, int pan) {
  with_channel(vpb, [&](Channel& c) { c.pan = clamp_pan(pan); });
}
void MIXSetSPan(AXVPB* vpb, int span) {
  with_channel(vpb, [&](Channel& c) { c.span = clamp_pan(span); });
}

int MIXGetFader(AXVPB* vpb) { return vpb ? g_mix.channel[vpb->index].fader : 0; }
int MIXGetPan(AXVPB* vpb) { return vpb ? g_mix.channel[vpb->index].pan : 0; }
int MIXGetSPan(AXVPB* vpb) { return vpb ? g_mix.channel[vpb->index].span : 0; }

void MIXUpdateSettings() {
  BOOL level = OSDisableInterrupts();
  for (u32 i = 0; i < AX_MAX_VOICES; i++) {
    Channel& c = g_mix.channel[i];
    if (!c.changed) continue;
    c.changed = false;
    if (!c.active) continue;
    // Adding levels multiplies gains: input -60 and fader -60 give -120, about 0.25. The silence
    // limit applies to the sum.
    const f32 gain = db_gain(c.input + c.fader);
    f32 left, right;
    pan_gains(g_mix.sound_mode == MIX_SOUND_MODE_MONO ? 64 : c.pan, left, right);
    // Behind the listener: up to 3 dB lower, as a stereo fold-down of the rear speakers.
    const f32 rear = 1.0f - 0.29f * (1.0f - static_cast<f32>(c.span) / 127.0f);
    // The rear factor is 0.71 at span 0, about 0.86 at 64 and 1.0 at 127.
    AXSetVoiceMixGains(g_mix.voice[i], gain * left * rear, gain * right * rear);
  }
  OSRestoreInterrupts(level);
}
