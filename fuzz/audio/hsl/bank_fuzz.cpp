// bank_fuzz.cpp -- any bytes as a sound bank: a 4-byte big-endian length, that many bytes of
// bank file (".mbg"), the rest wave file (".msg"). Both go through the loader's checks and
// relocation; a bank that passes gets its resident data uploaded, is prepared, and every sound
// id is played for a few audio frames before the bank is unloaded. Nothing may be left behind.

#include "fuzz/fuzz_support.h"

#include <cstring>

#include "audio/hsl/aramblock_local.h"
#include "audio/hsl/bank_local.h"
#include "audio/hsl/extheap_local.h"
#include "audio/hsl/hsl_local.h"
#include "kernel/mem/game_heaps.h"
#include "platform/aram.h"
#include "platform/sdl/ax.h"

namespace {

void start_library() {
  static bool started;
  if (started) return;
  started = true;
  fuzz_start_heaps();
  ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
  hslSetDebugPrintSink([](const char*) {});
  const hslInitParam init{12, 1, 3};
  const hslSysInitParam sysinit{20, 0, 0, 64, ARAM_HSL_GetBase(), ARAM_HSL_GetSize()};
  fuzz_require(hslInit(&init, &sysinit) != nullptr, "fuzz: the sound library did not start");
}

// A copy of bytes in the sound heap, as the loader reads a file; null when it cannot be had.
void* heap_copy(const uint8_t* bytes, size_t size) {
  void* block = hslAlloc(static_cast<u32>(size ? size : 1), "fuzz input");
  if (block && size) std::memcpy(block, bytes, size);
  return block;
}

void play_every_sound(_hslBank* bank) {
  for (s32 id = 0; id < bank->idCount; id++)
    hslBankPlayVolPanPitch(bank, id, id % 5 - 1, id % 3, 0, 1.0f, 0.3f, 1.2f);
  for (int tick = 0; tick < 4; tick++) {
    ai_host_run_frames(3, nullptr);
    hslTick();
  }
  hslStopAll(gMsi);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_library();
  if (size < 4 || size > (1u << 24)) return 0;
  const u32 bankSize = (u32(data[0]) << 24) | (u32(data[1]) << 16) | (u32(data[2]) << 8) | data[3];
  if (bankSize > size - 4) return 0;
  const uint8_t* waves = data + 4 + bankSize;
  const u32 waveSize = static_cast<u32>(size - 4 - bankSize);
  const u32 aramBefore = g_HSL_GCN_ARAM_Heap->usedBytes;
  {
    FuzzHeapGuard guard;
    char why[200];
    _hslBank* bank = static_cast<_hslBank*>(heap_copy(data + 4, bankSize));
    if (!bank) return 0;
    if (hslBankUpdatePtrs(bank, bankSize, why, sizeof why) != HSL_ERROR_NONE) {
      hslFree(bank);
      return 0;
    }
    u32 headerSize = 0;
    if (waveSize < HSL_WAVE_FILE_HEADER_BYTES ||
        hslWaveFileCheckHeader(waves, waveSize, &headerSize, why, sizeof why) != HSL_ERROR_NONE) {
      hslFree(bank);
      return 0;
    }
    hsl_wave_file* header = static_cast<hsl_wave_file*>(heap_copy(waves, headerSize));
    if (!header || hslWaveFileLoadHeader(header, waveSize, why, sizeof why) != HSL_ERROR_NONE) {
      hslFree(header);
      hslFree(bank);
      return 0;
    }
    bank->waveHeader = header;
    if (header->residentSize) {
      HSLGCN_ARamBlock* block = HSLGCN_ARamBlock::CreateBankBlock(header->residentSize);
      if (!block) {
        hslFree(header);
        hslFree(bank);
        return 0;
      }
      bank->aram = block;
      std::memcpy(ARHostAddress(block->Address(0)), waves + header->residentOffset,
                  header->residentSize);
    }
    hslWaveFileSetupSoundTables(header, bank->aram ? bank->aram->Address(0) : 0);
    gMsi->bankCount++;
    if (hslBankUse(gMsi, bank) == HSL_ERROR_NONE) play_every_sound(bank);
    hslBankUnLoad(bank);
  }
  fuzz_require(g_HSL_GCN_ARAM_Heap->usedBytes == aramBefore,
               "fuzz: the bank left 0x%x bytes of auxiliary memory in use",
               g_HSL_GCN_ARAM_Heap->usedBytes - aramBefore);
  fuzz_require(g_hslSoundPool.usedCount == 0, "fuzz: %u sounds left in the pool",
               g_hslSoundPool.usedCount);
  return 0;
}
