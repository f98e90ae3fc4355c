// sp.cpp -- sound-table set-up: relative sample addresses made absolute for the voices.

#include "platform/sp.h"

// Rebases a sound table in place, adding a base scaled to each entry's voice format; types other
// than the four PCM ones fall to ADPCM.
u16 SPEntryFormat(u32 type) {
  switch (type) {
    case SP_TYPE_PCM16_ONESHOT:
    case SP_TYPE_PCM16_LOOPED: return AX_PB_FORMAT_PCM16;
    case SP_TYPE_PCM8_ONESHOT:
    case SP_TYPE_PCM8_LOOPED: return AX_PB_FORMAT_PCM8;
    default: return AX_PB_FORMAT_ADPCM;
  }
}

void SPInitSoundTable(SPSoundTable* table, u32 aramBase, u32 zeroBase) {
  if (!table) return;
  for (u32 i = 0; i < table->entries; i++) {
    SPSoundEntry& e = table->sound[i];
    const u16 format = SPEntryFormat(e.type);
    const u32 base = ax_units_of_bytes(format, aramBase);
    const bool looped = e.type == SP_TYPE_ADPCM_LOOPED || e.type == SP_TYPE_PCM16_LOOPED ||
                        e.type == SP_TYPE_PCM8_LOOPED;
    // A one-shot's stored loop address is replaced, not offset, since zeroBase is already
    // absolute.
    e.loopAddr = looped ? e.loopAddr + base : ax_units_of_bytes(format, zeroBase);
    e.loopEndAddr += base;
    e.endAddr += base;
    e.currentAddr += base;
  }
}

SPSoundEntry* SPGetSoundEntry(SPSoundTable* table, u32 index) {
  // The array is declared with one element, so entries is what bounds the index.
  return table && index < table->entries ? &table->sound[index] : nullptr;
}
