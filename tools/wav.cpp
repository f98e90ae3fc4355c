// wav.cpp -- PCM WAV reading and writing.

#include "tools/wav.h"

#include <cstring>

namespace {

// The top byte is widened to u32 before the shift, since a value of 0x80 or more shifted left by
// 24 would not fit in an int.
u32 le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (u32(p[3]) << 24); }
u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

void put32(std::vector<u8>& out, u32 v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void put16(std::vector<u8>& out, u32 v) {
  out.push_back(static_cast<u8>(v));
  out.push_back(static_cast<u8>(v >> 8));
}
// The array of 5 admits only four-character literals; the closing NUL is not written.
void put_tag(std::vector<u8>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<u8>(tag[i]));
}

}  // namespace

bool wav_read(const std::vector<u8>& bytes, WavData& out, std::string& error) {
  const size_t n = bytes.size();
  if (n < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    error = "not a RIFF/WAVE file";
    return false;
  }
  u32 format = 0, channels = 0, rate = 0, bits = 0;
  const u8* data = nullptr;
  u32 dataSize = 0;
  // Chunks may come in any order, and unknown ones are skipped. Fewer than 8 trailing bytes end
  // the walk without an error.
  for (size_t at = 12; at + 8 <= n;) {
    const u8* chunk = bytes.data() + at;
    const u32 size = le32(chunk + 4);
    // The loop condition keeps n - at - 8 from wrapping; adding size to at instead could overflow
    // where size_t is 32 bits.
    if (size > n - at - 8) {
      error = "chunk " + std::string(reinterpret_cast<const char*>(chunk), 4) +
              " runs past the end of the file";
      return false;
    }
    if (!std::memcmp(chunk, "fmt ", 4)) {
      if (size < 16) {
        error = "format chunk of " + std::to_string(size) + " bytes is too short";
        return false;
      }
      format = le16(chunk + 8);
      channels = le16(chunk + 10);
      rate = le32(chunk + 12);
      bits = le16(chunk + 22);
    } else if (!std::memcmp(chunk, "data", 4)) {
      data = chunk + 8;
      dataSize = size;
    }
    // Chunks are padded to even length, but the size field leaves the pad out: size 5 advances 14
    // bytes.
    at += 8 + size + (size & 1);
  }
  // A file with no format chunk also ends here, as format is still 0.
  if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0) {
    error = "only PCM WAV files of 8 or 16 bits, mono or stereo, are read (format " +
            std::to_string(format) + ", " + std::to_string(channels) + " channels, " +
            std::to_string(bits) + " bits)";
    return false;
  }
  if (!data) {
    error = "no data chunk";
    return false;
  }
  // out is first touched here, so a failed read leaves it as it was.
  out.rate = rate;
  out.channels = channels;
  const u32 width = bits / 8;
  // Rounds down to whole frames: 7 bytes of 16-bit stereo give 3 samples, then 2.
  const u32 count = dataSize / width / channels * channels;
  out.samples.resize(count);
  // 8-bit samples are unsigned around 128, so 0, 128 and 255 become -32768, 0 and 32512.
  for (u32 i = 0; i < count; i++)
    out.samples[i] = bits == 16 ? static_cast<s16>(le16(data + 2 * i))
                                : static_cast<s16>((static_cast<s32>(data[i]) - 128) * 256);
  return true;
}

std::vector<u8> wav_write(const WavData& wav) {
  std::vector<u8> out;
  const u32 bytes = static_cast<u32>(wav.samples.size() * 2);
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  put32(out, 36 + bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);
  put16(out, wav.channels);
  put32(out, wav.rate);
  put32(out, wav.rate * wav.channels * 2);
  put16(out, wav.channels * 2);
  put16(out, 16);
  put_tag(out, "data");
  put32(out, bytes);
  for (s16 s : wav.samples) put16(out, static_cast<u16>(s));
  return out;
}
