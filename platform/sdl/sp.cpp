// sp.cpp -- sound-table set-up: relative sample addresses made absolute for the voices.

#include "platform/sdl/sp.h"

// Each entry's type picks a voice format, the format scales the auxiliary-memory base into that
// voice's units, and the scaled base is added to the stored addresses in place; unlisted types
// count as ADPCM.
u16 SPEntryFormat(u32 type) {
  switch (type) {
    case SP_TYPE_PCM16_ONESHOT:
    case SP_TYPE_PCM16_LOOPED: return AX_PB_FORMAT_PCM16;
    case SP_TYPE_PCM8_ONESHOT:
    case SP_TYPE_PCM8_LOOPED: return AX_PB_FORMAT_PCM8;
    default: return AX_PB_FORMAT_ADPCM;
  }
}

namespace {
// A byte address in the voice units of a format.
u32 units(u16 format, u32 byte_address) {
  // ADPCM counts 4-bit nibbles and PCM16 counts two-byte samples, so byte address 0x1000 becomes
  // 0x2000 or 0x800.
  switch (format) {
    case AX_PB_FORMAT_ADPCM: return byte_address << 1;
    case AX_PB_FORMAT_PCM16: return byte_address >> 1;
    default: return byte_address;
  }
}
}  // namespace

// Run this once per table: the sums overwrite the relative addresses, so a second call would add
// the base again.
void SPInitSoundTable(SPSoundTable* table, u32 aramBase, u32 zeroBase) {
  if (!table) return;
  for (u32 i = 0; i < table->entries; i++) {
    SPSoundEntry& e = table->sound[i];
    const u16 format = SPEntryFormat(e.type);
    const u32 base = units(format, aramBase);
    const bool looped = e.type == SP_TYPE_ADPCM_LOOPED || e.type == SP_TYPE_PCM16_LOOPED ||
                        e.type == SP_TYPE_PCM8_LOOPED;
    e.loopAddr = looped ? e.loopAddr + base : units(format, zeroBase);
    e.loopEndAddr += base;
    e.endAddr += base;
    e.currentAddr += base;
  }
}

SPSoundEntry* SPGetSoundEntry(SPSoundTable* table, u32 index) {
  return table && index < table->entries ? &table->sound[index] : nullptr;
}
