// movie_fixture.h -- movies for the movie tests: test patterns and tones encoded by the disc
// tools into a temporary disc directory, which the drive then reads.
#pragma once

#include <gtest/gtest.h>

#include "platform/dvd.h"
#include "tools/moviegen.h"
#include "tools/wav.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace moviefix {

// A tone on each of `channels` channels at the mixing rate, `seconds` long.
inline WavData tone(s32 channels, f64 seconds) {
  WavData w;
  w.rate = 32000;
  w.channels = u32(channels);
  const u32 frames = u32(seconds * w.rate);
  for (u32 i = 0; i < frames; i++)
    for (s32 c = 0; c < channels; c++)
      w.samples.push_back(s16(8000 * std::sin(i * 0.05 * (c + 1))));
  return w;
}

// Writes frames pictures of the pattern at 30 a second (with a tone on `channels` channels for
// the movie's length) to path.
inline void write_movie(const std::string& path, s32 width, s32 height, s32 frames,
                        const char* pattern = "bars", s32 channels = 0) {
  const WavData sound = tone(channels, frames / 30.0);
  std::string error;
  ASSERT_TRUE(movie_encode(path, pattern, width, height, frames, 30, 1, 3, &sound, error)) << error;
}

inline std::vector<u8> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::vector<u8>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A disc directory of its own with the movie folder, made the drive's disc while it lives.
struct TempDisc {
  std::filesystem::path root;
  TempDisc() {
    root = std::filesystem::temp_directory_path() /
           ("movie_disc_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root / "moviegc");
    dvd_host_set_root(root.string().c_str());
  }
  ~TempDisc() {
    dvd_host_set_root(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string movie(const std::string& name) const { return (root / "moviegc" / name).string(); }
};

}  // namespace moviefix
