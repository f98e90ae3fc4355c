// movie_seeds.cpp -- seed inputs for the movie reader target: movie_seeds DIR movie_reader writes
// movies made by our movie writer from the disc tools' patterns: pictures alone, pictures with
// mono and stereo sound, an odd size, and a movie cut short.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/moviefile/movie_file.h"
#include "tools/moviegen.h"

namespace {

bool write(const std::string& path, s32 width, s32 height, s32 frames, const char* pattern,
           s32 channels) {
  MovieWriterSettings s{width, height, 30, 1, 8, channels ? 32000 : 0, channels};
  char error[256] = "";
  MovieWriter* w = movie_writer_open(path.c_str(), s, error, sizeof error);
  MoviePlanes planes;
  const s32 per_picture = 32000 / 30;
  std::vector<s16> tone(size_t(per_picture) * size_t(channels ? channels : 1));
  for (s32 f = 0; w && f < frames; f++) {
    movie_pattern_draw(pattern, f, frames, width, height, planes);
    const u8* plane[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
    const s32 stride[3] = {width, width / 2, width / 2};
    bool ok = movie_writer_add_picture(w, plane, stride, error, sizeof error);
    for (size_t i = 0; i < tone.size(); i++) tone[i] = s16(6000 * std::sin((f * 1000 + i) * 0.03));
    if (ok && channels)
      ok = movie_writer_add_audio(w, tone.data(), per_picture, error, sizeof error);
    if (!ok) {
      movie_writer_abort(w);
      w = nullptr;
    }
  }
  if (!w || !movie_writer_finish(w, error, sizeof error)) {
    std::fprintf(stderr, "movie_seeds: %s: %s\n", path.c_str(), error);
    return false;
  }
  return true;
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
