// movie_seeds.cpp -- seed inputs for the movie reader target: movie_seeds DIR movie_reader writes
// movies encoded by the disc tools from their patterns: pictures alone, pictures with
// mono and stereo sound, an odd size, and a movie cut short.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/moviegen.h"
#include "tools/wav.h"

namespace {

bool write(const std::string& path, s32 width, s32 height, s32 frames, const char* pattern,
           s32 channels) {
  WavData sound;
  sound.rate = 32000;
  sound.channels = u32(channels);
  for (u32 i = 0; i < u32(frames) * 32000 / 30 * u32(channels); i++)
    sound.samples.push_back(s16(6000 * std::sin(i * 0.03)));
  std::string error;
  if (movie_encode(path, pattern, width, height, frames, 30, 1, 8, &sound, error)) return true;
  std::fprintf(stderr, "movie_seeds: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[2]) != "movie_reader") {
    std::fprintf(stderr, "usage: %s DIR movie_reader\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = write(dir + "/pictures.sfd", 32, 32, 4, "bars", 0) &&
            write(dir + "/mono.sfd", 48, 32, 3, "rings", 1) &&
            write(dir + "/stereo.sfd", 32, 16, 3, "bars", 2) &&
            write(dir + "/odd.sfd", 22, 10, 2, "rings", 0);
  if (ok) {
    // The stereo movie cut in half.
    std::ifstream in(dir + "/stereo.sfd", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(dir + "/cut.sfd", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size() / 2));
  }
  return ok ? 0 : 1;
}
