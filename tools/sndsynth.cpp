// sndsynth.cpp -- the synthesiser's instruments, voices and music, and the recipe's parser and
// bank layout.

#include "tools/sndsynth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <set>
#include <sstream>

#include "audio/hslfile/hsl_file.h"
#include "tools/quoted.h"

namespace {

// Turns a text recipe into 16-bit mono waves and bank descriptions. sndsynth_parse checks the
// lines and fills in default parameters, sndsynth_render sends one parsed wave to its generator,
// and sndsynth_bank joins rendered waves, looked up by name, to ranges of sound ids, so the waves
// must be rendered before a bank is built. The generators add up noise, sines, saws and filters in
// a float buffer and end in finish, which sets the level. Noise and filter state is local to a
// call, so a result depends only on its parameters.
constexpr f32 kRate = static_cast<f32>(SNDSYNTH_RATE);
constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;

// ---- Building blocks ---------------------------------------------------------------------------

// White noise from -1 to 1; the same seed gives the same sound on every machine.
struct Noise {
  u32 state;
  // A state of zero would stay zero through the shifts in next(); the added constant gives seed 0
  // a usable start.
  explicit Noise(u32 seed) : state(seed * 2654435761u + 0x9e3779b9u) {}
  f32 next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Dividing by 2^31 maps the 32-bit state to 0 to 2, and the subtraction centres it: a state of
    // 2147483648 gives 0.
    return static_cast<f32>(state) / 2147483648.0f - 1.0f;
  }
};

// A second-order filter with the usual low-pass, high-pass and band-pass (0 dB peak) shapes.
struct Biquad {
  // These defaults pass the input through unchanged until set() is called.
  f32 b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  // The last two inputs and outputs. set() leaves them alone, so a filter can be retuned in the
  // middle of a sound without restarting.
  f32 x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  enum Shape { LOW, HIGH, BAND };
  void set(Shape shape, f32 hz, f32 q) {
    // The clamp keeps the corner above zero and below half the sample rate, where these formulas
    // hold. q must be above 0, as alpha divides by it.
    const f32 w = kTwoPi * std::clamp(hz, 10.0f, 0.45f * kRate) / kRate;
    const f32 c = std::cos(w), alpha = std::sin(w) / (2.0f * q), a0 = 1.0f + alpha;
    switch (shape) {
      case LOW: b0 = b2 = (1.0f - c) / 2.0f, b1 = 1.0f - c; break;
      case HIGH: b0 = b2 = (1.0f + c) / 2.0f, b1 = -(1.0f + c); break;
      case BAND: b0 = alpha, b1 = 0.0f, b2 = -alpha; break;
    }
    // Dividing by a0 here spares run() a division for each sample.
    b0 /= a0, b1 /= a0, b2 /= a0;
    a1 = -2.0f * c / a0, a2 = (1.0f - alpha) / a0;
  }
  f32 run(f32 x) {
    const f32 y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older values must move first; setting x1 or y1 earlier would lose what x2 and y2 need.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

Biquad filter(Biquad::Shape shape, f32 hz, f32 q) {
  Biquad f;
  f.set(shape, hz, q);
  return f;
}

// A sawtooth with its jumps smoothed (polyBLEP), so high notes do not alias.
struct Saw {
  f32 phase = 0;
  f32 next(f32 hz) {
    // dt is the part of a cycle that one sample covers, and also the width of the smoothed zone on
    // both sides of the jump.
    const f32 dt = hz / kRate;
    phase += dt;
    // One subtraction is enough as long as hz stays below the sample rate.
    if (phase >= 1.0f) phase -= 1.0f;
    f32 v = 2.0f * phase - 1.0f;
    // Within one sample of the wrap a parabola bends the wave towards the middle of the jump. At
    // phase 0 the raw -1 becomes 0, and just below phase 1 the raw value near 1 also comes close
    // to 0, so the two sides meet.
    if (phase < dt) {
      const f32 t = phase / dt;
      v -= t + t - t * t - 1.0f;
    } else if (phase > 1.0f - dt) {
      const f32 t = (phase - 1.0f) / dt;
      v -= t * t + t + t + 1.0f;
    }
    return v;
  }
};

// Falls from 1 at t = 0 to about 0.37 at t = time. It needs a time above 0.
f32 decay(f32 t, f32 time) { return std::exp(-t / time); }
f32 attack(f32 t, f32 time) { return 1.0f - std::exp(-t / time); }
// Note 69 is 440 Hz and 12 notes are an octave, so note 57 gives 220 Hz.
f32 midi_hz(f32 note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }
// The fraction is dropped, so a length shorter than one sample gives 0 samples, which
// sndsynth_render reports as an error.
u32 samples_of(f32 seconds) { return static_cast<u32>(seconds * kRate); }

// Scales to a peak of `peak` of full scale and converts to 16 bits.
WavData finish(const std::vector<f32>& mix, f32 peak) {
  // The tiny floor avoids a division by zero when the mix is silent.
  f32 top = 1e-9f;
  for (f32 v : mix) top = std::max(top, std::fabs(v));
  WavData w;
  w.rate = SNDSYNTH_RATE;
  w.channels = 1;
  w.samples.reserve(mix.size());
  // v / top lies within -1 to 1, so a peak of up to 1 cannot overflow 16 bits; 0.9 gives at most
  // 29490.
  for (f32 v : mix) w.samples.push_back(static_cast<s16>(std::lround(v / top * peak * 32767.0f)));
  return w;
}

// ---- Impacts and swings --------------------------------------------------------------------

// A blow: a thump whose pitch drops onto `low`, a slap of noise below `bright`, and for
// `crack` above 0 the crackle of breaking.
WavData hit(f32 low, f32 bright, f32 length, f32 crack, u32 seed) {
  Noise noise(seed);
  Biquad slap = filter(Biquad::LOW, bright, 0.8f);
  Biquad crackle = filter(Biquad::BAND, 2600.0f, 2.5f);
  std::vector<f32> out(samples_of(length));
  f32 phase = 0;
  for (size_t i = 0; i < out.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    // The pitch starts at 2.4 times `low` and settles onto it: for 80 Hz it is 192 Hz at first and
    // about 121 Hz after 12 ms. Adding up the phase keeps the sine continuous while the frequency
    // moves.
    phase += kTwoPi * low * (1.0f + 1.4f * decay(t, 0.012f)) / kRate;
    const f32 thump = std::sin(phase) * decay(t, length * 0.3f);
    const f32 s = slap.run(noise.next()) * attack(t, 0.0008f) * decay(t, 0.028f);
    // Noise is spread over -1 to 1, so a threshold of 0.92 lets through about 4 % of samples at
    // the start and fewer later. The draws happen even when `crack` is 0, so `crack` does not
    // alter the slap for a given seed.
    const f32 grain = noise.next() > 1.0f - 0.08f * decay(t, 0.05f) ? noise.next() * 4.0f : 0.0f;
    out[i] = 0.9f * thump + 0.7f * s + crack * crackle.run(grain);
  }
  return finish(out, 0.9f);
}

// A swing through the air: noise in a band that rises from `from` to `peak` and falls to `to`.
WavData whoosh(f32 from, f32 peak, f32 to, f32 length, u32 seed) {
  Noise noise(seed);
  // `band` is tuned in the loop's first pass, before its first use.
  Biquad band, air = filter(Biquad::HIGH, 3000.0f, 0.7f);
  std::vector<f32> out(samples_of(length));
  for (size_t i = 0; i < out.size(); i++) {
    const f32 x = static_cast<f32>(i) / static_cast<f32>(out.size());
    // Retuning costs a cosine, a sine and a power, so it is done once per 32 samples; the filter's
    // history carries over.
    if (i % 32 == 0) {
      // The glide is geometric, even to the ear: from 400 to 1800 Hz it passes about 849 Hz
      // halfway through the rise. The frequencies must be above 0.
      const f32 hz = x < 0.6f ? from * std::pow(peak / from, x / 0.6f)
                              : peak * std::pow(to / peak, (x - 0.6f) / 0.4f);
      band.set(Biquad::BAND, hz, 2.2f);
    }
    // The power shifts the loudest point to about 37 % of the length, ahead of the highest pitch
    // at 60 %. Squaring the shape below softens both ends.
    const f32 shape = std::sin(std::numbers::pi_v<f32> * std::pow(x, 0.7f));
    const f32 n = noise.next();
    out[i] = (band.run(n) + 0.08f * air.run(n)) * shape * shape;
  }
  return finish(out, 0.8f);
}

// A footstep on a surface: the heel's thud, the scuff of the sole, and what the surface adds
// (the ring of hollow wood, the click of stone, the grit of dirt). `weight` 0 is a light tap,
// 1 a landing.
bool step(const std::string& surface, f32 weight, u32 seed, WavData& out, std::string& error) {
  struct Surface {
    const char* name;
    // A ring_time of 0 means the surface does not ring. ring_q must still be above 0, because the
    // ring filter is set up in any case.
    f32 thud_hz, thud_time, scuff_hz, click, ring_hz, ring_q, ring_time, grit;
  };
  static const Surface kSurfaces[] = {
      {"concrete", 90, 0.025f, 3000, 0.3f, 0, 1, 0, 0.1f},
      {"marble", 110, 0.02f, 5000, 0.9f, 2700, 9, 0.05f, 0},
      {"dirt", 70, 0.03f, 1800, 0.0f, 0, 1, 0, 0.8f},
      {"wood", 120, 0.03f, 2200, 0.2f, 340, 6, 0.09f, 0.05f},
  };
  const Surface* s = nullptr;
  for (const Surface& k : kSurfaces) {
    if (surface == k.name) s = &k;
  }
  if (!s) {
    error = "unknown surface " + tool_quoted(surface) + " (concrete, marble, dirt or wood)";
    return false;
  }
  Noise noise(seed);
  Biquad scuff = filter(Biquad::LOW, s->scuff_hz, 0.7f);
  Biquad click = filter(Biquad::HIGH, 4000.0f, 0.7f);
  Biquad ring = filter(Biquad::BAND, std::max(s->ring_hz, 20.0f), s->ring_q);
  Biquad grit = filter(Biquad::LOW, 2500.0f, 0.7f);
  // sndsynth_render clamps the weight to 0 to 1, so a step lasts 0.12 to 0.27 seconds and a toe_at
  // of 1 second is never reached.
  const f32 length = 0.12f + 0.15f * weight;
  // The toe follows the heel, softer; a landing comes down all at once.
  const f32 toe_at = weight < 0.8f ? 0.035f : 1.0f;
  std::vector<f32> mix(samples_of(length));
  f32 phase = 0;
  for (size_t i = 0; i < mix.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    const f32 toe = t >= toe_at ? 0.45f * decay(t - toe_at, 0.015f) : 0.0f;
    const f32 strike = decay(t, 0.012f) + toe;
    phase += kTwoPi * s->thud_hz / kRate;
    // The sole, the stone click and the ring share this one draw, so they are heard as parts of
    // the same contact.
    const f32 n = noise.next();
    const f32 thud = std::sin(phase) * (0.5f + weight) * decay(t, s->thud_time * (1.0f + weight));
    const f32 sole = scuff.run(n) * strike;
    const f32 stone = s->click * click.run(n) * decay(t, 0.006f);
    // The test also keeps decay() from dividing by a ring_time of 0.
    const f32 body = s->ring_time > 0 ? ring.run(n * strike) * 6.0f * decay(t, s->ring_time) : 0;
    // A threshold of 0.7 passes about 15 % of samples, which makes separate grains instead of a
    // steady hiss.
    const f32 grain = noise.next() > 0.7f ? noise.next() : 0.0f;
    mix[i] = thud + 0.6f * sole + stone + body + s->grit * grit.run(grain) * decay(t, 0.05f);
  }
  out = finish(mix, 0.85f);
  return true;
}

// A rising interface blip.
WavData blip(f32 from, f32 to, f32 length) {
  std::vector<f32> out(samples_of(length));
  f32 phase = 0;
  for (size_t i = 0; i < out.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    // Rises by equal ratios and reaches `to` at the end: from 880 to 1320 Hz it passes about 1078
    // Hz halfway.
    phase += kTwoPi * from * std::pow(to / from, t / length) / kRate;
    out[i] = std::sin(phase) * attack(t, 0.002f) * decay(t, length * 0.3f);
  }
  return finish(out, 0.7f);
}

// ---- Voices --------------------------------------------------------------------------------

// One stretch of speech: formants gliding from `from` to `to`, the voice's pitch (a factor of
// the speaker's) and loudness, and breath or hiss noise in a band.
struct Segment {
  // The word table fills these fields by position, so a field added or moved here shifts the
  // values of its rows. growl comes last because most rows leave it out.
  f32 seconds;
  f32 from[3], to[3];
  f32 pitch_from, pitch_to;
  f32 voice_from, voice_to;
  f32 noise, noise_hz, noise_q;
  f32 growl = 0;  // roughness of a scream
};

constexpr f32 A[3] = {730, 1090, 2440}, I[3] = {270, 2290, 3010}, U[3] = {300, 870, 2240},
              UH[3] = {640, 1190, 2390}, O[3] = {570, 840, 2410};

// Segments play back to back. One with neither voice nor noise is a stop: in "hup" 0.03 seconds
// without a source come before the closing burst of noise. A new entry needs no other change,
// since voice() lists the keys in its error message.
const std::map<std::string, std::vector<Segment>> kWords = {
    {"hah",
     {{0.06f, A[0], A[1], A[2], A[0], A[1], A[2], 1.2f, 1.2f, 0.0f, 0.3f, 0.5f, 1500, 0.6f},
      {0.18f, A[0], A[1], A[2], A[0], A[1], A[2], 1.2f, 0.95f, 1.0f, 0.8f, 0.05f, 1500, 0.6f},
      {0.08f, A[0], A[1], A[2], UH[0], UH[1], UH[2], 0.95f, 0.85f, 0.8f, 0.0f, 0.1f, 1500, 0.6f}}},
    {"hyah",
     {{0.05f, I[0], I[1], I[2], I[0], I[1], I[2], 1.3f, 1.3f, 0.0f, 0.2f, 0.5f, 2500, 0.6f},
      {0.12f, I[0], I[1], I[2], A[0], A[1], A[2], 1.3f, 1.35f, 0.6f, 1.0f, 0.05f, 1500, 0.6f},
      {0.3f, A[0], A[1], A[2], A[0], A[1], A[2], 1.35f, 1.0f, 1.0f, 0.9f, 0.05f, 1500, 0.6f},
      {0.12f, A[0], A[1], A[2], UH[0], UH[1], UH[2], 1.0f, 0.85f, 0.9f, 0.0f, 0.1f, 1500, 0.6f}}},
    {"ugh",
     {{0.04f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 0.9f, 0.9f, 0.0f, 1.0f, 0.0f, 1000, 1.0f},
      {0.16f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 0.9f, 0.72f, 1.0f, 0.7f, 0.03f, 1000, 1.0f,
       0.3f},
      {0.03f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 0.72f, 0.7f, 0.3f, 0.0f, 0.3f, 1800,
       2.0f}}},
    {"oof",
     {{0.12f, O[0], O[1], O[2], U[0], U[1], U[2], 0.95f, 0.8f, 1.0f, 0.8f, 0.02f, 1000, 1.0f},
      {0.1f, U[0], U[1], U[2], U[0], U[1], U[2], 0.8f, 0.8f, 0.2f, 0.0f, 0.35f, 5000, 1.2f}}},
    {"hup",
     {{0.04f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 1.1f, 1.1f, 0.0f, 0.3f, 0.5f, 1500, 0.6f},
      {0.1f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 1.1f, 1.0f, 1.0f, 0.9f, 0.03f, 1500, 0.6f},
      {0.03f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1500, 0.6f},
      {0.02f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 1.0f, 1.0f, 0.0f, 0.0f, 0.6f, 1200, 1.0f}}},
    {"argh",
     {{0.08f, A[0], A[1], A[2], A[0], A[1], A[2], 1.3f, 1.4f, 0.2f, 1.0f, 0.2f, 1500, 0.6f, 0.5f},
      {0.45f, A[0], A[1], A[2], UH[0], UH[1], UH[2], 1.4f, 0.75f, 1.0f, 0.9f, 0.1f, 1500, 0.6f,
       0.6f},
      {0.2f, UH[0], UH[1], UH[2], UH[0], UH[1], UH[2], 0.75f, 0.6f, 0.9f, 0.0f, 0.1f, 1500, 0.6f,
       0.6f}}},
    // A spoken phrase for the adventure's characters: five syllables with a falling contour,
    // voice breaking off between them, so a mouth can be keyed to it (about 1.2 seconds).
    {"phrase",
     {{0.05f, UH[0], UH[1], UH[2], A[0], A[1], A[2], 1.1f, 1.15f, 0.0f, 0.6f, 0.3f, 2500, 0.8f},
      {0.17f, A[0], A[1], A[2], O[0], O[1], O[2], 1.15f, 1.05f, 0.9f, 0.7f, 0.03f, 1500, 0.6f},
      {0.06f, O[0], O[1], O[2], I[0], I[1], I[2], 1.05f, 1.0f, 0.2f, 0.1f, 0.3f, 4000, 1.0f},
      {0.18f, I[0], I[1], I[2], I[0], I[1], I[2], 1.1f, 1.0f, 0.9f, 0.8f, 0.03f, 1500, 0.6f},
      {0.06f, I[0], I[1], I[2], UH[0], UH[1], UH[2], 1.0f, 0.95f, 0.2f, 0.1f, 0.3f, 1800, 1.0f},
      {0.2f, UH[0], UH[1], UH[2], A[0], A[1], A[2], 1.0f, 0.95f, 0.9f, 0.9f, 0.03f, 1500, 0.6f},
      {0.06f, A[0], A[1], A[2], U[0], U[1], U[2], 0.95f, 0.9f, 0.2f, 0.1f, 0.3f, 1200, 1.0f},
      {0.16f, O[0], O[1], O[2], O[0], O[1], O[2], 0.95f, 0.9f, 0.9f, 0.8f, 0.03f, 1500, 0.6f},
      {0.05f, O[0], O[1], O[2], A[0], A[1], A[2], 0.9f, 0.9f, 0.2f, 0.1f, 0.3f, 2500, 1.0f},
      {0.21f, A[0], A[1], A[2], UH[0], UH[1], UH[2], 0.9f, 0.75f, 1.0f, 0.0f, 0.05f, 1500, 0.6f}}},
    {"fight",
     {{0.09f, A[0], A[1], A[2], A[0], A[1], A[2], 1.0f, 1.0f, 0.0f, 0.0f, 0.5f, 5000, 1.0f},
      {0.3f, A[0], A[1], A[2], I[0], I[1], I[2], 1.05f, 0.8f, 1.0f, 0.7f, 0.02f, 1500, 0.6f},
      {0.05f, I[0], I[1], I[2], I[0], I[1], I[2], 0.8f, 0.8f, 0.0f, 0.0f, 0.0f, 4000, 1.0f},
      {0.03f, I[0], I[1], I[2], I[0], I[1], I[2], 0.8f, 0.8f, 0.0f, 0.0f, 0.8f, 4000, 1.5f}}},
};

// A glottal buzz at the speaker's `pitch` through three formant resonators, with breath.
bool voice(const std::string& word, f32 pitch, u32 seed, WavData& out, std::string& error) {
  const auto it = kWords.find(word);
  if (it == kWords.end()) {
    std::string known;
    for (const auto& [w, _] : kWords) known += (known.empty() ? "" : ", ") + w;
    error = "unknown word " + tool_quoted(word) + " (" + known + ")";
    return false;
  }
  // The noise, the buzz, the filters and the vibrato live outside the segment loop, so they run on
  // across segment borders without a restart.
  Noise noise(seed);
  Saw buzz;
  Biquad tilt = filter(Biquad::LOW, 1400.0f, 0.7f);
  Biquad formant[3], hiss;
  static constexpr f32 kGain[3] = {1.0f, 0.7f, 0.45f}, kBandwidth[3] = {90, 110, 150};
  std::vector<f32> mix;
  f32 vibrato = 0;
  for (const Segment& s : it->second) {
    hiss.set(Biquad::BAND, s.noise_hz, s.noise_q);
    const u32 n = samples_of(s.seconds);
    for (u32 i = 0; i < n; i++) {
      // x goes from 0 to just below 1 within the segment, and lerp below uses it for all the
      // gliding values.
      const f32 x = static_cast<f32>(i) / static_cast<f32>(n);
      auto lerp = [x](f32 a, f32 b) { return a + (b - a) * x; };
      // i starts at 0 in each segment, so the formants are tuned before the segment's first
      // sample.
      if (i % 16 == 0) {
        for (int k = 0; k < 3; k++) {
          const f32 hz = lerp(s.from[k], s.to[k]);
          // A q of centre over bandwidth holds the width in Hz steady while the formant moves: 730
          // Hz with a 90 Hz width gives a q of about 8.1.
          formant[k].set(Biquad::BAND, hz, hz / kBandwidth[k]);
        }
      }
      vibrato += kTwoPi * 5.5f / kRate;
      // Makes the pitch flutter at random, swelling at six times the vibrato rate. A growl of 0.6
      // keeps the factor between 0.4 and 1.6, and a growl of 0 gives exactly 1.
      const f32 rough = 1.0f + s.growl * std::sin(vibrato * 6.0f) * noise.next();
      // The speaker's pitch times the segment's factor, with 1 % of vibrato at 5.5 Hz. A pitch of
      // 180 and a factor of 1.2 centre on 216 Hz.
      const f32 f0 = pitch * lerp(s.pitch_from, s.pitch_to) * (1.0f + 0.01f * std::sin(vibrato));
      const f32 source = tilt.run(buzz.next(f0 * rough)) * lerp(s.voice_from, s.voice_to);
      const f32 breath = noise.next() * s.noise;
      f32 v = 0;
      // Breath sounds through the mouth's resonances too; hiss (f, t) only in its own band.
      for (int k = 0; k < 3; k++) v += kGain[k] * formant[k].run(source + 0.6f * breath);
      // The two factors only balance the mouth against the hiss; finish() sets the final level.
      mix.push_back(v * 3.0f + 0.5f * hiss.run(breath));
    }
  }
  out = finish(mix, 0.85f);
  return true;
}

// ---- Music ---------------------------------------------------------------------------------

// A loop of whole bars. Notes are added at their place modulo the loop's length, so the tail
// of the last bar sounds under the first and the loop repeats without a seam.
struct Track {
  // The size is fixed before notes are added, and it is the loop's length in samples.
  std::vector<f32> mix;
  // When false, whatever runs past the end of the mix is dropped.
  bool wrap;
  void add(size_t at, const std::vector<f32>& note, f32 gain) {
    for (size_t i = 0; i < note.size(); i++) {
      const size_t k = at + i;
      if (k < mix.size()) {
        mix[k] += gain * note[i];
      } else if (wrap) {
        // In a mix of 1000 samples, a 300-sample note placed at 900 puts its last 200 samples at 0
        // to 199. The remainder also copes with notes longer than the loop.
        mix[k % mix.size()] += gain * note[i];
      }
    }
  }
};

std::vector<f32> kick() {
  std::vector<f32> out(samples_of(0.35f));
  f32 phase = 0;
  for (size_t i = 0; i < out.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    // The pitch drops from 158 Hz towards 48 Hz, which gives the drum its punch.
    phase += kTwoPi * (48.0f + 110.0f * decay(t, 0.03f)) / kRate;
    out[i] = std::sin(phase) * decay(t, 0.17f);
  }
  return out;
}

std::vector<f32> snare(u32 seed) {
  Noise noise(seed);
  Biquad body = filter(Biquad::BAND, 1800.0f, 0.8f);
  std::vector<f32> out(samples_of(0.25f));
  f32 phase = 0;
  for (size_t i = 0; i < out.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    phase += kTwoPi * 185.0f / kRate;
    out[i] =
        1.6f * body.run(noise.next()) * decay(t, 0.08f) + 0.5f * std::sin(phase) * decay(t, 0.04f);
  }
  return out;
}

std::vector<f32> hat(u32 seed, f32 length) {
  Noise noise(seed);
  Biquad air = filter(Biquad::HIGH, 7000.0f, 0.7f);
  // The buffer holds three decay times, by which point the level is down to about 5 %.
  std::vector<f32> out(samples_of(length * 3.0f));
  for (size_t i = 0; i < out.size(); i++) {
    out[i] = air.run(noise.next()) * decay(static_cast<f32>(i) / kRate, length);
  }
  return out;
}

// A saw voice through a low-pass whose cutoff falls from `bright` to `dark` over `sweep`.
std::vector<f32> saw_note(f32 hz, f32 seconds, f32 bright, f32 dark, f32 sweep, f32 rise,
                          f32 release, f32 detune = 0.0f) {
  // Both saws start at phase 0 and drift apart only through detuning; `b` is used only when detune
  // is above 0.
  Saw a, b;
  Biquad lp;
  // The note sounds for `seconds` and then fades over `release`, so it takes up more room than its
  // written length.
  std::vector<f32> out(samples_of(seconds + release));
  for (size_t i = 0; i < out.size(); i++) {
    const f32 t = static_cast<f32>(i) / kRate;
    if (i % 32 == 0) lp.set(Biquad::LOW, dark + (bright - dark) * decay(t, sweep), 1.1f);
    // Fading with 0.3 of the release time leaves under 4 % at the cut, which hides the end of the
    // buffer.
    const f32 level = attack(t, rise) * (t < seconds ? 1.0f : decay(t - seconds, release * 0.3f));
    // A detune of 0.004 at 220 Hz gives 220.88 and 219.12 Hz, a slow beat of 1.76 Hz. Halving the
    // sum keeps the level near that of one saw.
    const f32 v =
        detune > 0 ? 0.5f * (a.next(hz * (1 + detune)) + b.next(hz * (1 - detune))) : a.next(hz);
    out[i] = lp.run(v) * level;
  }
  return out;
}

struct Piece {
  const char* name;
  // Beats per minute, used when the recipe gives no tempo above 0.
  f32 tempo;
  f32 root;                              // MIDI note of the key
  std::vector<std::vector<int>> chords;  // one per bar: semitones from the root
  // A piece with wrap false takes the sting's path in music(), which ignores the other two flags.
  bool drums, pad, wrap;
};

// music() finds pieces here by name, but its error message spells the names out, so the two must
// be changed together.
const Piece kPieces[] = {
    // i - VI - III - VII in A minor, driving.
    {"arena", 132, 57, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, true, false, true},
    // i - VI - III - VII in D minor, calm.
    {"menu", 90, 50, {{0, 3, 7}, {-4, 0, 3}, {3, 7, 10}, {-2, 2, 5}}, false, true, true},
    // One struck chord that rings out.
    {"sting", 100, 57, {{0, 3, 7, 12}, {0, 3, 7, 12}}, false, true, false},
};

bool music(const std::string& name, f32 tempo, u32 seed, WavData& out, std::string& error) {
  const Piece* piece = nullptr;
  for (const Piece& p : kPieces) {
    if (name == p.name) piece = &p;
  }
  if (!piece) {
    error = "unknown piece " + tool_quoted(name) + " (arena, menu or sting)";
    return false;
  }
  if (tempo <= 0) tempo = piece->tempo;
  // A sixteenth lasts a multiple of 56 samples, so that a loop of whole bars fills whole 2 KB
  // blocks of encoded data (3,584 samples) and a streamed loop has no padding to skip.
  const size_t sixteenth =
      std::max<size_t>(56, static_cast<size_t>(std::lround(kRate * 15.0f / tempo / 56.0f)) * 56);
  // The rounded sixteenth in seconds. Note lengths come from this and not from the tempo, so they
  // fit the grid that is actually used.
  const f32 step = static_cast<f32>(sixteenth) / kRate;
  const size_t bars = piece->chords.size();
  // Four bars of 16 sixteenths in units of 56 samples make 4 * 16 * 56 = 3584, one whole block. A
  // looping piece with another number of bars may not fill whole blocks.
  Track track{std::vector<f32>(bars * 16 * sixteenth), piece->wrap};

  const std::vector<f32> bass_drum = kick();
  for (size_t bar = 0; bar < bars; bar++) {
    const std::vector<int>& chord = piece->chords[bar];
    const size_t at = bar * 16 * sixteenth;
    // The first number of a chord is its bass note: in the arena's second bar, 57 - 4 = 53.
    const f32 root = piece->root + static_cast<f32>(chord[0]);
    // The second bar of the sting adds no notes; it only gives the chord room to ring.
    if (!piece->wrap) {  // the sting: one chord, once
      if (bar > 0) break;
      track.add(at, bass_drum, 1.2f);
      track.add(at, hat(seed, 0.5f), 0.5f);
      for (int n : chord) {
        track.add(at,
                  saw_note(midi_hz(piece->root + n), 1.6f, 3500, 600, 0.6f, 0.01f, 0.8f, 0.004f),
                  0.25f);
      }
      track.add(at, saw_note(midi_hz(piece->root - 24), 1.8f, 600, 200, 0.5f, 0.005f, 0.6f), 0.6f);
      continue;
    }
    if (piece->drums) {
      for (size_t s = 0; s < 16; s++) {
        if (s == 0 || s == 6 || s == 8 || s == 10) track.add(at + s * sixteenth, bass_drum, 1.0f);
        // The snare falls on beats two and four. Its seed depends on the place in the bar alone,
        // so the hits repeat from bar to bar, while the hats below get a new seed for each place
        // in the piece.
        if (s == 4 || s == 12)
          track.add(at + s * sixteenth, snare(seed + static_cast<u32>(s)), 0.7f);
        if (s % 2 == 0)
          track.add(at + s * sixteenth,
                    hat(seed + static_cast<u32>(bar * 16 + s), s % 4 ? 0.02f : 0.04f), 0.25f);
      }
      // Bass in eighths, the octave on the off-beats.
      for (size_t s = 0; s < 16; s += 2) {
        // Two octaves below the chord's root, or one on odd eighths. For the arena's first bar
        // that is note 33, 55 Hz, in turn with note 45, 110 Hz.
        const f32 note = root - 24 + ((s / 2) % 2 ? 12.0f : 0.0f);
        track.add(at + s * sixteenth,
                  saw_note(midi_hz(note), step * 1.6f, 1400, 250, 0.06f, 0.003f, 0.03f), 0.55f);
      }
    } else {
      // Without drums one low note holds for the bar, and its release runs into the next.
      track.add(at, saw_note(midi_hz(root - 24), step * 16, 500, 200, 0.5f, 0.01f, 0.2f), 0.5f);
    }
    if (piece->pad) {
      for (int n : chord) {
        track.add(
            at, saw_note(midi_hz(piece->root + n), step * 16, 1400, 900, 1.0f, 0.25f, 0.5f, 0.003f),
            0.18f);
      }
    }
    // An arpeggio over the chord: sixteenths in the fight, quarters in the menus.
    const size_t every = piece->drums ? 1 : 4;
    for (size_t s = 0, k = 0; s < 16; s += every, k++) {
      // Walks through the chord and lifts each second pass by an octave. For {0, 3, 7} the notes
      // are 0, 3, 7, 12, 15, 19 and then 0 again; with quarters a bar ends after the 12.
      const int n = chord[k % chord.size()] + 12 * static_cast<int>((k / chord.size()) % 2);
      track.add(at + s * sixteenth,
                saw_note(midi_hz(piece->root + 12 + n), step * every * 0.8f, 4000, 900, 0.05f,
                         0.002f, 0.08f),
                piece->drums ? 0.16f : 0.22f);
    }
  }
  // Two bars at 100 beats per minute last about 4.8 seconds. The sting's longest notes end after
  // 2.4 seconds, so the cut to 2.5 takes off only silence.
  if (!piece->wrap) track.mix.resize(samples_of(2.5f));
  out = finish(track.mix, 0.8f);
  return true;
}

// ---- The recipe ------------------------------------------------------------------------------

// The parameters each kind takes, with their defaults, and whether it takes a word.
struct Kind {
  const char* name;
  bool word;
  // Also the list of accepted names: parse_wave refuses a key that is not in this map.
  std::map<std::string, f32> params;
};

// sndsynth_render looks parameters up by these names and would throw on a missing one, so a
// renamed key must change there too. A tempo of 0 stands for the piece's own.
const Kind kKinds[] = {
    {"hit", false, {{"low", 80}, {"bright", 2000}, {"length", 0.25f}, {"crack", 0}, {"seed", 1}}},
    {"whoosh", false, {{"from", 400}, {"peak", 1800}, {"to", 600}, {"length", 0.3f}, {"seed", 1}}},
    {"step", true, {{"weight", 0.5f}, {"seed", 1}}},
    {"voice", true, {{"pitch", 180}, {"seed", 1}}},
    {"blip", false, {{"from", 880}, {"to", 1320}, {"length", 0.08f}}},
    {"music", true, {{"tempo", 0}, {"seed", 1}}},
};

// Null for an unknown name; otherwise a pointer into the constant table, which stays valid.
const Kind* find_kind(const std::string& name) {
  for (const Kind& k : kKinds) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

bool number(const std::string& s, f32& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  // The number must use up the whole word, so "1.5x" fails, and so do "inf" and "nan". `out` is
  // written even when the result is false.
  return !s.empty() && *end == '\0' && std::isfinite(out);
}

bool whole(const std::string& s, s32& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  // The upper limit also catches overflow, since strtol then returns the largest or smallest long.
  // `out` is set only on success.
  if (s.empty() || *end != '\0' || v < 0 || v > 32766) return false;
  out = static_cast<s32>(v);
  return true;
}

// The word list is the split line, with "wave" itself at index 0. On failure the wave may be half
// filled and should be dropped.
bool parse_wave(const std::vector<std::string>& w, const std::string& where, SynthWave& wave,
                std::string& error) {
  if (w.size() < 3) {
    error = where + "wave takes a name and a kind";
    return false;
  }
  wave.name = w[1];
  wave.kind = w[2];
  const Kind* kind = find_kind(wave.kind);
  if (!kind) {
    error = where + "unknown kind " + tool_quoted(wave.kind) +
            " (hit, whoosh, step, voice, blip or music)";
    return false;
  }
  size_t at = 3;
  if (kind->word) {
    if (at >= w.size()) {
      error = where + "a " + wave.kind + " wave names what it is after its kind";
      return false;
    }
    wave.word = w[at++];
  }
  // Starts from the defaults, so a parsed wave has a value for each parameter of its kind; the
  // loop then overwrites those given. If a key is repeated, the last value wins.
  wave.params = kind->params;
  while (at < w.size()) {
    const std::string& key = w[at++];
    // Tested before the parameter lookup because it is a flag without a number, allowed anywhere
    // among the parameters.
    if (key == "stream") {
      wave.stream = true;
      continue;
    }
    f32 value;
    // The order matters: w[at] is read only once the key is known and another word exists. The
    // message then tells an unknown key from a missing or bad number.
    if (!kind->params.count(key) || at >= w.size() || !number(w[at], value)) {
      error = where + "a " + wave.kind + " wave takes no " + tool_quoted(key) +
              (kind->params.count(key) ? " without a number" : "");
      return false;
    }
    wave.params[key] = value;
    at++;
  }
  return true;
}

bool parse_ids(const std::vector<std::string>& w, const std::string& where, SynthSounds& s,
               std::string& error) {
  if (w.size() < 3) {
    error = where + "ids takes a range and a wave";
    return false;
  }
  const std::string& range = w[1];
  const size_t dash = range.find('-');
  // Without a dash, find gives npos and both calls read the whole text, so "7" becomes 7 to 7. A
  // leading dash leaves the first part empty and is refused.
  if (!whole(range.substr(0, dash), s.first) ||
      !whole(dash == std::string::npos ? range : range.substr(dash + 1), s.last) ||
      s.last < s.first) {
    error = where + "ids takes FIRST or FIRST-LAST, sound indices from 0 to 32766";
    return false;
  }
  s.wave = w[2];
  for (size_t at = 3; at < w.size();) {
    const std::string& key = w[at++];
    bool ok = true;
    if (key == "loop") {
      s.loop = true;
    } else if (key == "vol") {
      // at++ takes the number along with the key, and the bounds test before it covers a key at
      // the line's end.
      ok = at < w.size() && number(w[at++], s.volume) && s.volume >= 0 && s.volume <= 1;
    } else if (key == "pitch") {
      ok = at < w.size() && number(w[at++], s.pitch_first) && s.pitch_first > 0;
      s.pitch_last = s.pitch_first;
      f32 last;
      // The second pitch is optional, so the word is consumed only if it reads as a number. In
      // "pitch 0.9 loop" the word "loop" stays for the next pass and both pitches are 0.9.
      if (ok && at < w.size() && number(w[at], last)) {
        s.pitch_last = last;
        at++;
      }
      ok = ok && s.pitch_last > 0;
    } else {
      ok = false;
    }
    if (!ok) {
      error = where + "ids takes vol V (0 to 1), pitch P [P2] (above 0) and loop; not " +
              tool_quoted(key) + " as written";
      return false;
    }
  }
  return true;
}

}  // namespace

// Adds to `recipe` without clearing it, and the checks for repeated names see only this text.
// After a failure the recipe still holds the lines before the bad one.
bool sndsynth_parse(const std::string& text, const std::string& origin, SynthRecipe& recipe,
                    std::string& error) {
  std::istringstream in(text);
  std::string raw;
  std::set<std::string> waves, banks;
  int line = 0;
  while (std::getline(in, raw)) {
    line++;
    // Everything from a # on is dropped. Without one, find returns npos and substr keeps the whole
    // line.
    raw = raw.substr(0, raw.find('#'));
    std::vector<std::string> w;
    std::istringstream words(raw);
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string where = origin + ":" + std::to_string(line) + ": ";
    if (w[0] == "wave") {
      SynthWave wave;
      if (!parse_wave(w, where, wave, error)) return false;
      if (!waves.insert(wave.name).second) {
        error = where + "wave " + tool_quoted(wave.name) + " is named twice";
        return false;
      }
      recipe.waves.push_back(wave);
    } else if (w[0] == "bank") {
      if (w.size() != 2 || !banks.insert(w[1]).second) {
        error = where + "bank takes one name, not used before";
        return false;
      }
      recipe.banks.push_back({w[1], {}});
    } else if (w[0] == "ids") {
      if (recipe.banks.empty()) {
        error = where + "ids before the first bank line";
        return false;
      }
      SynthSounds s;
      if (!parse_ids(w, where, s, error)) return false;
      // Waves must stand above the ids lines that use them, because this set holds only the names
      // read so far.
      if (!waves.count(s.wave)) {
        error = where + "no wave " + tool_quoted(s.wave) + " above this line";
        return false;
      }
      for (const SynthSounds& other : recipe.banks.back().sounds) {
        // Two ranges overlap when each starts no later than the other ends: 3-9 and 9-12 clash,
        // 3-9 and 10-12 do not. Only the current bank is searched, so another bank may use the
        // same indices.
        if (s.first <= other.last && other.first <= s.last) {
          error = where + "sound indices " + w[1] + " are given twice in the bank";
          return false;
        }
      }
      recipe.banks.back().sounds.push_back(s);
    } else {
      error = where + "unknown line " + tool_quoted(w[0]) + " (wave, bank or ids)";
      return false;
    }
  }
  return true;
}

// Expects a wave filled in by sndsynth_parse, since the lookups below throw for a parameter that
// is not there.
bool sndsynth_render(const SynthWave& wave, WavData& out, std::string& error) {
  auto p = [&wave](const char* key) { return wave.params.at(key); };
  const auto seeded = wave.params.find("seed");
  // A blip has no seed parameter and takes the default of 1, which it does not use. Any fraction
  // in a seed is dropped.
  const u32 seed = seeded == wave.params.end() ? 1 : static_cast<u32>(seeded->second);
  bool ok = true;
  if (wave.kind == "hit") {
    out = hit(p("low"), p("bright"), p("length"), p("crack"), seed);
  } else if (wave.kind == "whoosh") {
    out = whoosh(p("from"), p("peak"), p("to"), p("length"), seed);
  } else if (wave.kind == "step") {
    ok = step(wave.word, std::clamp(p("weight"), 0.0f, 1.0f), seed, out, error);
  } else if (wave.kind == "voice") {
    ok = voice(wave.word, p("pitch"), seed, out, error);
  } else if (wave.kind == "blip") {
    out = blip(p("from"), p("to"), p("length"));
  } else {
    ok = music(wave.word, p("tempo"), seed, out, error);
  }
  // Reached when the length comes to less than one sample.
  if (ok && out.samples.empty()) {
    error = "it lasts no time";
    ok = false;
  }
  // Generators report only what went wrong; the wave's name is put in front here, in one place.
  if (!ok) error = "wave " + tool_quoted(wave.name) + ": " + error;
  return ok;
}

// `waves` holds the rendered samples by wave name, while `recipe` supplies the streaming flag; a
// sound's wave must be found in both. `out` is reset first and is incomplete after a failure.
bool sndsynth_bank(const SynthRecipe& recipe, const SynthBank& bank,
                   const std::map<std::string, WavData>& waves, HslBankDesc& out,
                   std::string& error) {
  out = {};
  out.name = bank.name;
  std::set<std::string> used;
  for (const SynthSounds& s : bank.sounds) {
    const auto wave = std::find_if(recipe.waves.begin(), recipe.waves.end(),
                                   [&s](const SynthWave& w) { return w.name == s.wave; });
    const auto data = waves.find(s.wave);
    if (wave == recipe.waves.end() || data == waves.end()) {
      error = "bank " + tool_quoted(bank.name) + ": no wave " + tool_quoted(s.wave);
      return false;
    }
    // Several ids lines may share a wave, so its samples go into the bank only on first use.
    if (used.insert(s.wave).second)
      out.waves.push_back({s.wave, s.wave + ".wav", wave->stream, data->second});
    // The playing time at pitch 1, used below to time the end of one-shot sounds.
    const f32 seconds =
        static_cast<f32>(data->second.frames()) / static_cast<f32>(data->second.rate);
    for (s32 id = s.first; id <= s.last; id++) {
      // Runs from 0 at the first id to 1 at the last, spreading the pitch evenly. For ids 10-14
      // with pitch 0.8 to 1.2, id 12 gets 0.5 and so pitch 1.0. A single id takes 0, which avoids
      // dividing by zero.
      const f32 x = s.last > s.first ? static_cast<f32>(id - s.first) / (s.last - s.first) : 0.0f;
      HslBankItemDef play;
      play.type = HSL_ITEM_PLAY;
      play.ref = s.wave;
      play.volume = s.volume;
      play.pitch = s.pitch_first + (s.pitch_last - s.pitch_first) * x;
      play.flags = HSL_ITEM_FLAG_DUCK;
      play.count = s.loop ? 0 : 1;
      HslBankSoundDef sound;
      sound.id = id;
      // Sounds of a streamed wave are marked to be loaded on demand, in step with the stream flag
      // stored with the wave.
      sound.flags = wave->stream ? HSL_SOUND_LOAD_ON_DEMAND : 0;
      sound.items.push_back(play);
      // A one-shot sound ends when its wave has played (a lower pitch plays longer).
      if (!s.loop) {
        HslBankItemDef end;
        end.type = HSL_ITEM_END;
        // A one-second wave at pitch 0.5 ends after 2.05 seconds; the extra 0.05 keeps the end
        // item clear of the last samples. parse_ids makes sure the pitch is above 0.
        end.delay = seconds / play.pitch + 0.05f;
        sound.items.push_back(end);
      }
      out.sounds.push_back(sound);
    }
  }
  return true;
}
