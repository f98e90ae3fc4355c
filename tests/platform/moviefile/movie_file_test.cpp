// movie_file_test.cpp -- movie files: pictures and sound written by the writer come back from
// the reader at their times and near their values; a rewound movie goes on in time; a cut file
// is told apart; bytes that are no movie are refused with a message.

#include <gtest/gtest.h>

#include "platform/moviefile/movie_file.h"
#include "tests/platform/movie/movie_fixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads from a byte vector.
struct Bytes {
  std::vector<u8> data;
  s64 at = 0;
  // The source points back at this object, so the object has to stay in place for as long as a
  // reader uses it. Its size starts at 0, and whoever opens a reader fills that in once the data
  // is loaded.
  MovieByteSource source() {
    return {this,
            [](void* u, u8* out, s32 size) {
              auto* b = static_cast<Bytes*>(u);
              // A request past the end is shortened: with 3000 bytes and at = 2990, asking for 100
              // copies 10, and the next call returns 0.
              const s32 n = s32(std::min<s64>(size, s64(b->data.size()) - b->at));
              std::memcpy(out, b->data.data() + b->at, size_t(n));
              b->at += n;
              return n;
            },
            [](void* u, s64 offset) {
              static_cast<Bytes*>(u)->at = offset;
              return true;
            },
            0};
  }
};

struct Read {
  std::vector<MoviePicture> pictures;  // planes not kept
  // Rows are packed without stride padding, so pixel (x, y) is at y * width + x.
  std::vector<u8> first_luma;
  s64 sound_frames = 0;
  s32 channels = 0;
  MovieReadResult last = MOVIE_READ_NOTHING;
};

// Pictures and sound frames add up over the passes, while last keeps only the result that ended
// the latest sound loop.
Read read_all(MovieReader* r, int passes = 1) {
  Read out;
  char error[256] = "";
  for (int pass = 0; pass < passes; pass++) {
    if (pass) {
      EXPECT_TRUE(movie_reader_rewind(r, error, sizeof error)) << error;
    }
    // All the pictures, then all the sound: the reader keeps the other stream's packets.
    for (MovieStream stream : {MOVIE_STREAM_PICTURES, MOVIE_STREAM_SOUND}) {
      for (;;) {
        MoviePicture p{};
        MovieAudio a{};
        out.last = movie_reader_next(r, stream, &p, &a, error, sizeof error);
        if (out.last == MOVIE_READ_PICTURE) {
          // Only the first picture's luma is copied, a row at a time because the stride may differ
          // from the width.
          if (out.pictures.empty())
            for (s32 y = 0; y < p.height; y++)
              out.first_luma.insert(out.first_luma.end(), p.plane[0] + y * p.stride[0],
                                    p.plane[0] + y * p.stride[0] + p.width);
          out.pictures.push_back(p);
        } else if (out.last == MOVIE_READ_AUDIO) {
          out.sound_frames += a.frames;
          out.channels = a.channels;
        } else if (out.last != MOVIE_READ_NOTHING) {
          // MOVIE_READ_NOTHING asks again, while the end or any other result stops this stream.
          break;
        }
      }
    }
  }
  return out;
}

struct MovieFile : testing::Test {
  moviefix::TempDisc disc;
  Bytes bytes;
  // Refills the fixture's one byte buffer, so a test must close its reader before opening another.
  // A failed open is recorded here but still returns null, hence the ASSERT_NE in the tests.
  MovieReader* open(const std::string& name, s32 audio_channel = 0) {
    bytes.data = moviefix::read_bytes(disc.movie(name));
    bytes.at = 0;
    MovieByteSource s = bytes.source();
    s.size = s64(bytes.data.size());
    char error[256] = "";
    MovieReader* r = movie_reader_open(s, audio_channel, error, sizeof error);
    EXPECT_NE(r, nullptr) << error;
    return r;
  }
};

TEST_F(MovieFile, PicturesAndSoundComeBackAtTheirTimes) {
  moviefix::write_movie(disc.movie("a.sfd"), 64, 48, 10, "bars", 2);
  MovieReader* r = open("a.sfd");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(movie_reader_width(r), 64);
  EXPECT_EQ(movie_reader_height(r), 48);
  EXPECT_EQ(movie_reader_audio_channels(r), 2);
  EXPECT_FALSE(movie_reader_truncated(r));
  const Read got = read_all(r);
  EXPECT_EQ(got.last, MOVIE_READ_END);
  ASSERT_EQ(got.pictures.size(), 10u);
  for (size_t i = 0; i < got.pictures.size(); i++) {
    EXPECT_NEAR(got.pictures[i].time, i / 30.0, 1e-3);
    EXPECT_NEAR(got.pictures[i].duration, 1 / 30.0, 1e-6);
  }
  EXPECT_EQ(got.channels, 2);
  // The fixture's tone for 10 pictures is 10666 frames at 32000 a second; the margin lets the
  // decoded sound be somewhat longer or shorter.
  EXPECT_NEAR(f64(got.sound_frames), 10 / 30.0 * MOVIE_AUDIO_RATE, 2000);
  // The first bar (75% white) and the last (black), as the pattern drew them.
  MoviePlanes drawn;
  movie_pattern_draw("bars", 0, 10, 64, 48, drawn);
  // Row 8, columns 2 and 61: each lies two pixels in from its edge of the 64 wide picture, and the
  // margin of 6 allows for coding loss.
  EXPECT_NEAR(got.first_luma[8 * 64 + 2], drawn.y[8 * 64 + 2], 6);
  EXPECT_NEAR(got.first_luma[8 * 64 + 61], drawn.y[8 * 64 + 61], 6);
  movie_reader_close(r);
}

TEST_F(MovieFile, ARewoundMovieGoesOnInTimeAndNoAudioChannelMeansNoSound) {
  moviefix::write_movie(disc.movie("b.sfd"), 32, 32, 4, "rings", 1);
  // The file does carry a tone, so finding no channels shows that -1 turned the sound off.
  MovieReader* r = open("b.sfd", -1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(movie_reader_audio_channels(r), 0);
  const Read got = read_all(r, 2);
  ASSERT_EQ(got.pictures.size(), 8u);
  EXPECT_EQ(got.sound_frames, 0);
  // The step from i = 3 to i = 4 crosses the rewind: picture 4 must come 1/30 s after picture 3,
  // not back at time 0.
  for (size_t i = 1; i < got.pictures.size(); i++)
    EXPECT_NEAR(got.pictures[i].time - got.pictures[i - 1].time, 1 / 30.0, 1e-3);
  movie_reader_close(r);
}

TEST_F(MovieFile, ACutFileIsToldApartAndBytesThatAreNoMovieAreRefused) {
  moviefix::write_movie(disc.movie("c.sfd"), 64, 48, 20);
  std::vector<u8> whole = moviefix::read_bytes(disc.movie("c.sfd"));
  moviefix::write_bytes(disc.movie("cut.sfd"),
                        std::vector<u8>(whole.begin(), whole.begin() + whole.size() / 2));
  MovieReader* r = open("cut.sfd");
  ASSERT_NE(r, nullptr);
  // The cut is known on opening, before any picture has been read.
  EXPECT_TRUE(movie_reader_truncated(r));
  movie_reader_close(r);

  for (std::vector<u8> junk :
       {std::vector<u8>(3000, 0), std::vector<u8>(whole.begin(), whole.begin() + 40)}) {
    // Every seventh byte from byte 0 on is changed, so the 40 bytes taken from the real movie no
    // longer start as it does. junk is a copy, and whole stays as it was.
    for (size_t i = 0; i < junk.size(); i += 7) junk[i] ^= 0x5A;
    bytes.data = junk;
    bytes.at = 0;
    MovieByteSource s = bytes.source();
    s.size = s64(junk.size());
    char error[256] = "";
    EXPECT_EQ(movie_reader_open(s, 0, error, sizeof error), nullptr);
    EXPECT_STRNE(error, "");
  }
}

TEST_F(MovieFile, TheWriterRefusesWhatItCannotWrite) {
  char error[256] = "";
  // The first has an odd width of 63, the second a good size but sound at 22050.
  const MovieWriterSettings odd{63, 48, 30, 1, 3, 0, 0}, rate{64, 48, 30, 1, 3, 22050, 1};
  for (const MovieWriterSettings& s : {odd, rate}) {
    // Cleared on each turn, so that the first refusal's message cannot pass for the second's.
    error[0] = 0;
    EXPECT_EQ(movie_writer_open(disc.movie("x.sfd").c_str(), s, error, sizeof error), nullptr);
    EXPECT_STRNE(error, "");
  }
}

}  // namespace
