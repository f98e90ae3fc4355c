// bank_local.h -- the checked, in-place load of the bank and wave files: each refuses a file
// whose offsets, counts, strings or tables do not fit it (HSL_ERROR_FORMAT, with the reason in
// why) before anything in it is used.
#pragma once

#include "audio/hslfile/hsl_file.h"

// Byte-swaps a bank file read whole into bank (size bytes, below 4 GB), checks every section,
// count and name against the file, and turns its offsets into addresses.
s32 hslBankUpdatePtrs(_hslBank* bank, u32 size, char* why, u32 whySize);
// Checks the first 28 bytes of a wave file of fileSize bytes (as stored, big-endian, at any
// alignment); stores the size of its header part.
s32 hslWaveFileCheckHeader(const u8* raw, u32 fileSize, u32* headerSize, char* why, u32 whySize);
// Byte-swaps and checks a wave file's header part (read whole into h): entries, names, sound
// tables and where each wave's data lies; names become addresses.
s32 hslWaveFileLoadHeader(hsl_wave_file* h, u32 fileSize, char* why, u32 whySize);
// Makes every wave's sound tables absolute: resident waves at aramBlock plus their offsets,
// streamed waves relative to their data; one-shot loops point at the silent buffer.
void hslWaveFileSetupSoundTables(hsl_wave_file* h, u32 aramBlock);
