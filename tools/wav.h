// wav.h -- PCM WAV files: reading 8- and 16-bit mono or stereo files into 16-bit samples, and
// writing 16-bit files.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

struct WavData {
  u32 rate = 0;
  u32 channels = 0;          // 1 or 2
  std::vector<s16> samples;  // interleaved when stereo
  u32 frames() const { return channels ? static_cast<u32>(samples.size() / channels) : 0; }
};

// Reads a RIFF/WAVE image of PCM data (format 1, 8 or 16 bits, 1 or 2 channels). False with a
// message for anything else or a damaged file.
bool wav_read(const std::vector<u8>& bytes, WavData& out, std::string& error);
// A 16-bit PCM RIFF/WAVE image.
std::vector<u8> wav_write(const WavData& wav);
