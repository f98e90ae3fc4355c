// sp.h -- the console's sound-table library on this host: the records that describe a sample
// in auxiliary memory (format, rate, addresses, ADPCM context) and their set-up for a voice.
#pragma once

#include "platform/ax_sample.h"

// Entry types: the sample format and whether the sample loops by itself.
constexpr u32 SP_TYPE_ADPCM_ONESHOT = 0;
constexpr u32 SP_TYPE_ADPCM_LOOPED = 1;
constexpr u32 SP_TYPE_PCM16_ONESHOT = 2;
constexpr u32 SP_TYPE_PCM16_LOOPED = 3;
constexpr u32 SP_TYPE_PCM8_ONESHOT = 4;
constexpr u32 SP_TYPE_PCM8_LOOPED = 5;

// One sample. The addresses count in the format's voice units (ax_sample.h); as stored they are
// relative to the sample's first byte, and SPInitSoundTable makes them absolute.
struct SPSoundEntry {
  u32 type;        // SP_TYPE_*
  u32 sampleRate;  // Hz
  u32 loopAddr;
  u32 loopEndAddr;  // kept; the end address serves for looped samples too
  u32 endAddr;      // last sample, inclusive
  u32 currentAddr;  // first sample (for ADPCM, the first frame's header)
  AXPBADPCM adpcm;
  AXPBADPCMLOOP adpcmloop;
};
static_assert(sizeof(SPSoundEntry) == 72);

struct SPSoundTable {
  u32 entries;
  SPSoundEntry sound[1];  // entries of them
};

// The voice format of an entry type.
u16 SPEntryFormat(u32 type);
// Makes every entry's addresses absolute: sample data at auxiliary byte address aramBase; a
// one-shot entry's loop address becomes the start of the silent buffer at zeroBase.
void SPInitSoundTable(SPSoundTable* table, u32 aramBase, u32 zeroBase);
// Entry index of the table, or null past its end.
SPSoundEntry* SPGetSoundEntry(SPSoundTable* table, u32 index);
