// movietool_test.cpp -- the movie tool as a user runs it: a movie of the pattern with a WAV
// file's sound that the reader reads back, and the command lines and files it refuses.

#include <gtest/gtest.h>

#include "platform/moviefile/movie_file.h"
#include "tests/program_run.h"
#include "tools/bundle.h"
#include "tools/wav.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A movie held in memory with the position of the next read. The reader's two callbacks share it
// through the user pointer.
struct Bytes {
  std::vector<u8> data;
  size_t at = 0;
};

// Pictures and sound frames of a movie file, read back; -1 pictures when it does not open.
std::pair<s32, s64> read_back(const std::string& path) {
  // Declared ahead of the source and the reader because both reach it by address until
  // movie_reader_close.
  Bytes b;
  std::string error;
  if (!bundle_read_file(path, b.data, error)) return {-1, 0};
  const MovieByteSource source{&b,
                               [](void* u, u8* out, s32 size) {
                                 auto* m = static_cast<Bytes*>(u);
                                 // A request past the end is cut to the bytes that are left, so
                                 // the reader gets a short count and then 0, not bytes from beyond
                                 // the vector.
                                 const size_t n = std::min(size_t(size), m->data.size() - m->at);
                                 std::memcpy(out, m->data.data() + m->at, n);
                                 m->at += n;
                                 return s32(n);
                               },
                               [](void* u, s64 offset) {
                                 static_cast<Bytes*>(u)->at = size_t(offset);
                                 return true;
                               },
                               s64(b.data.size())};
  char text[256];
  MovieReader* r = movie_reader_open(source, 0, text, sizeof text);
  if (!r) return {-1, 0};
  s32 pictures = 0;
  s64 sound = 0;
  // Each stream is drained separately, pictures first. MOVIE_READ_NOTHING keeps the loop going. An
  // error ends it just as the end does, so a movie that breaks off shows as counts that are too
  // low, not as -1.
  for (MovieStream stream : {MOVIE_STREAM_PICTURES, MOVIE_STREAM_SOUND})
    for (MovieReadResult got = MOVIE_READ_NOTHING;
         got != MOVIE_READ_END && got != MOVIE_READ_ERROR;) {
      MoviePicture p;
      MovieAudio a;
      got = movie_reader_next(r, stream, &p, &a, text, sizeof text);
      pictures += got == MOVIE_READ_PICTURE;
      if (got == MOVIE_READ_AUDIO) sound += a.frames;
    }
  movie_reader_close(r);
  return {pictures, sound};
}

TEST(MovieTool, WritesTheMovieItIsAskedForAndRefusesWhatItCannot) {
  const fs::path dir = fs::temp_directory_path() / "movietool_test";
  fs::create_directories(dir);
  WavData wav;
  wav.rate = 44100;
  wav.channels = 2;
  // 44100 * 2 interleaved samples are one second of stereo sound, about twice the movie's length,
  // so the tool has to cut it.
  for (u32 i = 0; i < 44100 * 2; i++) wav.samples.push_back(s16(5000 * std::sin(i * 0.01)));
  const std::vector<u8> image = wav_write(wav);
  std::ofstream(dir / "sound.wav", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));

  const std::string out = (dir / "OUT.SFD").string();
  ProgramRun r = run_program(MOVIETOOL, "-o " + out +
                                            " --size 96x64 --frames 15 --rate 30000/1001"
                                            " --pattern rings --wav " +
                                            (dir / "sound.wav").string());
  ASSERT_EQ(r.status, 0) << r.err;
  // 15 pictures at 30000/1001 a second last 0.5005 s, so the sound should come to about half of
  // MOVIE_AUDIO_RATE in frames. Left uncut it would be about twice that.
  const auto [pictures, sound] = read_back(out);
  EXPECT_EQ(pictures, 15);
  // Half a second of sound, cut to the movie (resampled to the mixing rate).
  EXPECT_NEAR(f64(sound), 15 * 1001.0 / 30000 * MOVIE_AUDIO_RATE, 1500);

  // Each command line is complete apart from one fault, so the text looked for belongs to that
  // fault. The last one leaves out -o.
  const struct {
    std::string args;
    const char* says;
  } refused[] = {
      {"-o " + out + " --size 95x64 --frames 2", "--size \"95x64\" is not valid"},
      {"-o " + out + " --size 64x64 --frames 0", "--frames \"0\" is not valid"},
      {"-o " + out + " --size 64x64 --frames 2 --pattern stripes", "--pattern \"stripes\""},
      {"-o " + out + " --size 64x64 --frames 2 --frob", "unknown option \"--frob\""},
      {"-o " + out + " --size 64x64 --frames 2 --wav " + (dir / "none.wav").string(), "none.wav"},
      {"--size 64x64 --frames 2", "usage:"},
  };
  for (const auto& c : refused) {
    r = run_program(MOVIETOOL, c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
  fs::remove_all(dir);
}

}  // namespace
