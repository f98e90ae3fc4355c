// adpcm.cpp -- closed-loop ADPCM encoding: each frame tries every coefficient pair at the
// smallest scales that hold its residual, and keeps the one the decoder reproduces best.

#include "tools/adpcm.h"

#include "platform/ax_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Silence, first-order predictors (1, 0.5, 0.75 of the last sample) and second-order ones
// from linear extrapolation down to smooth low-frequency curves.
const s16 kAdpcmCoefs[8][2] = {{0, 0},        {2048, 0},     {1024, 0},     {4096, -2048},
                               {3584, -1536}, {3072, -1024}, {3840, -1920}, {1536, -512}};

namespace {

constexpr u32 kFrameSamples = AX_ADPCM_FRAME_SAMPLES;

struct Trial {
  u8 nibbles[kFrameSamples];
  s16 out[kFrameSamples];
  s64 error;
};

// Encodes one frame with one pair and scale, exactly as the decoder will read it back.
void trial(const s16* x, u32 n, const s16* c, u32 scale, s32 h1, s32 h2, Trial& t) {
  t.error = 0;
  for (u32 i = 0; i < kFrameSamples; i++) {
    const s32 prediction = c[0] * h1 + c[1] * h2;
    const s32 want = i < n ? x[i] : 0;
    const f64 step = 2048.0 * static_cast<f64>(1 << scale);
    s32 nib = static_cast<s32>(std::lround((static_cast<f64>(want) * 2048.0 - prediction) / step));
    nib = std::clamp(nib, -8, 7);
    const s16 out = ax_adpcm_sample(nib, scale, c, h1, h2);
    t.nibbles[i] = static_cast<u8>(nib & 15);
    t.out[i] = out;
    if (i < n) {
      const s64 d = static_cast<s64>(want) - out;
      t.error += d * d;
    }
    h2 = h1;
    h1 = out;
  }
}

}  // namespace

void adpcm_encode(const s16* pcm, u32 count, AdpcmChannel& out) {
  std::copy(&kAdpcmCoefs[0][0], &kAdpcmCoefs[0][0] + 16, &out.coefs[0][0]);
  const u32 frames = (count + kFrameSamples - 1) / kFrameSamples;
  out.samples = count;
  out.data.assign(frames * 8, 0);
  out.decoded.assign(count, 0);
  s32 h1 = 0, h2 = 0;
  for (u32 f = 0; f < frames; f++) {
    const s16* x = pcm + f * kFrameSamples;
    const u32 n = std::min(kFrameSamples, count - f * kFrameSamples);
    Trial best;
    best.error = -1;
    u8 header = 0;
    for (u32 p = 0; p < 8; p++) {
      const s16* c = kAdpcmCoefs[p];
      // The smallest scale whose nibbles can hold the largest open-loop residual.
      s32 peak = 0, g1 = h1, g2 = h2;
      for (u32 i = 0; i < n; i++) {
        const s32 r = x[i] - ((c[0] * g1 + c[1] * g2 + 1024) >> 11);
        peak = std::max(peak, std::abs(r));
        g2 = g1;
        g1 = x[i];
      }
      u32 scale = 0;
      while (scale < 12 && (7 << scale) < peak) scale++;
      for (u32 s = scale > 0 ? scale - 1 : 0; s <= std::min(scale + 1, 12u); s++) {
        Trial t;
        trial(x, n, c, s, h1, h2, t);
        if (best.error < 0 || t.error < best.error) {
          best = t;
          header = static_cast<u8>((p << 4) | s);
        }
      }
    }
    u8* frame = &out.data[f * 8];
    frame[0] = header;
    for (u32 i = 0; i < kFrameSamples; i += 2)
      frame[1 + i / 2] = static_cast<u8>((best.nibbles[i] << 4) | best.nibbles[i + 1]);
    for (u32 i = 0; i < n; i++) out.decoded[f * kFrameSamples + i] = best.out[i];
    h1 = best.out[kFrameSamples - 1];
    h2 = best.out[kFrameSamples - 2];
    if (f == 0) out.firstHeader = header;
  }
}
