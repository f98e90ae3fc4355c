// movie_fixture.h -- movies for the movie tests: test patterns of the disc tools encoded by the
// platform's movie writer into a temporary disc directory, which the drive then reads.
#pragma once

#include <gtest/gtest.h>

#include "platform/dvd.h"
#include "platform/moviefile/movie_file.h"
#include "tools/moviegen.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace moviefix {

// Writes frames pictures of the pattern at 30 a second (with a tone on `channels` channels at
// the mixing rate for the movie's length) to path.
inline void write_movie(const std::string& path, s32 width, s32 height, s32 frames,
                        const char* pattern = "bars", s32 channels = 0) {
  MovieWriterSettings s{width, height, 30, 1, 3, channels ? 32000 : 0, channels};
  char error[256] = "";
  MovieWriter* w = movie_writer_open(path.c_str(), s, error, sizeof error);
  ASSERT_NE(w, nullptr) << error;
  MoviePlanes planes;
  const s32 per_picture = 32000 / 30;
  std::vector<s16> tone(size_t(per_picture) * size_t(channels ? channels : 1));
  for (s32 f = 0; f < frames; f++) {
    movie_pattern_draw(pattern, f, frames, width, height, planes);
    const u8* plane[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
    const s32 stride[3] = {width, width / 2, width / 2};
    ASSERT_TRUE(movie_writer_add_picture(w, plane, stride, error, sizeof error)) << error;
    if (!channels) continue;
    for (s32 i = 0; i < per_picture; i++)
      for (s32 c = 0; c < channels; c++)
        tone[size_t(i * channels + c)] =
            s16(8000 * std::sin((f * per_picture + i) * 0.05 * (c + 1)));
    ASSERT_TRUE(movie_writer_add_audio(w, tone.data(), per_picture, error, sizeof error)) << error;
  }
  ASSERT_TRUE(movie_writer_finish(w, error, sizeof error)) << error;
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
