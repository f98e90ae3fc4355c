// ax_sample.h -- what the voices play, apart from any device: the sample formats and their
// address units, the ADPCM frame, the decoder's context records and the decoding of one sample.
// The sound tables, the sound bank's file records and the tools that write them use it without
// the voice library.
#pragma once

#include "platform/types.h"

// Sample formats. Addresses count in the format's units: nibbles for ADPCM (byte address x 2),
// samples for PCM16 (byte address / 2), bytes for PCM8.
constexpr u16 AX_PB_FORMAT_ADPCM = 0;
constexpr u16 AX_PB_FORMAT_PCM16 = 1;
constexpr u16 AX_PB_FORMAT_PCM8 = 2;

// A byte address or count in the format's units.
constexpr u32 ax_units_of_bytes(u16 format, u32 bytes) {
  return format == AX_PB_FORMAT_ADPCM   ? bytes << 1
         : format == AX_PB_FORMAT_PCM16 ? bytes >> 1
                                        : bytes;
}

// ADPCM frames: 8 bytes; a header byte (bits 4-6 the coefficient pair, bits 0-3 the scale
// shift) then 14 four-bit samples, high nibble first.
constexpr u32 AX_ADPCM_FRAME_BYTES = 8;
constexpr u32 AX_ADPCM_FRAME_SAMPLES = 14;

struct AXPBADPCM {
  s16 a[8][2];  // coefficient pairs, 5.11 fixed point
  u16 gain;     // kept; this host's decoder applies none
  u16 pred_scale;
  s16 yn1, yn2;
};

struct AXPBADPCMLOOP {
  u16 loop_pred_scale;
  s16 loop_yn1, loop_yn2;
};

// One decoded sample: clamp16((((nibble << scale) << 11) + c0 * yn1 + c1 * yn2 + 1024) >> 11)
// for the signed nibble, the frame's scale shift and coefficient pair, and the two samples
// before it. In 64 bits: coefficients and history from a file can take the sum past 32.
inline s16 ax_adpcm_sample(s32 nibble, u32 scale, const s16* pair, s32 yn1, s32 yn2) {
  const s64 v = (s64(nibble) << (scale + 11)) + s64(pair[0]) * yn1 + s64(pair[1]) * yn2 + 1024;
  const s64 y = v >> 11;
  return static_cast<s16>(y < -32768 ? -32768 : y > 32767 ? 32767 : y);
}
