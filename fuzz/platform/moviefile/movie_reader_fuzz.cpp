// movie_reader_fuzz.cpp -- any bytes as a movie file: opened by the reader, its pictures and
// sound decoded in turn as the movie kit asks for them, and rewound once for a second pass as a
// looping movie is. Every picture must have the movie's size and whole planes, every piece of
// sound its channels; nothing may be left in the game's heaps.

#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstring>

#include "platform/moviefile/movie_file.h"

namespace {

// Enough steps for the seeds' movies; a damaged one may ask for many more.
constexpr int kSteps = 20000;

// Where the planes' bytes are summed, so that reading them is not optimised away.
volatile u32 g_sink;

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at;
};

s32 read(void* user, u8* out, s32 size) {
  auto* b = static_cast<Bytes*>(user);
  const size_t n = std::min(size_t(size), b->size - b->at);
  std::memcpy(out, b->data + b->at, n);
  b->at += n;
  return s32(n);
}

bool seek(void* user, s64 offset) {
  auto* b = static_cast<Bytes*>(user);
  if (offset < 0 || size_t(offset) > b->size) return false;
  b->at = size_t(offset);
  return true;
}

// Decodes pictures and sound in turn until both end (or the steps run out); false on an error.
bool play(MovieReader* r, s32 width, s32 height, s32 channels) {
  char error[256];
  bool ended[2] = {false, channels == 0};
  for (int step = 0; step < kSteps && !(ended[0] && ended[1]); step++) {
    const int s = ended[0] ? 1 : ended[1] ? 0 : step % 2;
    MoviePicture p{};
    MovieAudio a{};
    switch (movie_reader_next(r, s ? MOVIE_STREAM_SOUND : MOVIE_STREAM_PICTURES, &p, &a, error,
                              sizeof error)) {
      case MOVIE_READ_PICTURE: {
        fuzz_require(p.width == width && p.height == height, "fuzz: a %dx%d picture in %dx%d",
                     p.width, p.height, width, height);
        u32 sum = 0;  // every byte of the planes must be readable
        for (int plane = 0; plane < 3; plane++) {
          const s32 w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
          for (s32 y = 0; y < h; y++)
            for (s32 x = 0; x < w; x++) sum += p.plane[plane][y * p.stride[plane] + x];
        }
        g_sink = g_sink + sum;
        break;
      }
      case MOVIE_READ_AUDIO:
        fuzz_require(a.channels == channels && a.frames > 0 && a.samples != nullptr,
                     "fuzz: sound of %d channels and %d frames", a.channels, a.frames);
        break;
      case MOVIE_READ_NOTHING: break;
      case MOVIE_READ_END: ended[s] = true; break;
      case MOVIE_READ_ERROR: return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  FuzzHeapGuard guard;
  Bytes bytes{data, size, 0};
  char error[256] = "";
  MovieReader* r = movie_reader_open({&bytes, read, seek, s64(size)}, 0, error, sizeof error);
  if (!r) {
    fuzz_require(error[0] != 0, "fuzz: a refused movie without a message");
    return 0;
  }
  const s32 width = movie_reader_width(r), height = movie_reader_height(r);
  const s32 channels = movie_reader_audio_channels(r);
  fuzz_require(width > 0 && height > 0 && width <= MOVIE_MAX_SIDE && height <= MOVIE_MAX_SIDE &&
                   channels >= 0 && channels <= 2,
               "fuzz: a %dx%d movie with %d channels", width, height, channels);
  if (play(r, width, height, channels) && movie_reader_rewind(r, error, sizeof error))
    play(r, width, height, channels);
  movie_reader_close(r);
  return 0;
}
