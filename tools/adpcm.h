// adpcm.h -- the encoder of the console's 4-bit ADPCM: 8-byte frames of a header byte (the
// coefficient pair in bits 4-6, the scale shift in bits 0-3) and 14 samples, predicted from the
// two samples before with one of eight coefficient pairs.
#pragma once

#include "platform/types.h"

#include <vector>

// An encoded channel: its frames, the decoder's context and what the decoder will produce.
struct AdpcmChannel {
  std::vector<u8> data;  // ceil(samples / 14) frames of 8 bytes
  u32 samples = 0;
  s16 coefs[8][2] = {};      // 5.11 fixed point
  u8 firstHeader = 0;        // the first frame's header byte
  std::vector<s16> decoded;  // the decoder's output for these frames, sample for sample
};

// The coefficient pairs the encoder predicts with.
extern const s16 kAdpcmCoefs[8][2];

// Encodes samples, choosing per frame the pair and the scale with the least error, against the
// decoder's own reconstruction so that errors do not build up.
void adpcm_encode(const s16* pcm, u32 count, AdpcmChannel& out);

// The nibble address (from the first frame's header at 0) of sample i.
constexpr u32 adpcm_nibble_of_sample(u32 i) { return (i / 14) * 16 + 2 + i % 14; }
