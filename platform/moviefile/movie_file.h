// movie_file.h -- movie files on this host: MPEG program streams of MPEG-1 or MPEG-2 video
// (4:2:0) and MPEG audio layer I or II, read into pictures of luma and quarter-size chroma planes
// and into 16-bit audio at the mixing rate, and written from such pictures and audio by the disc
// tools. Only this module sees the codec libraries.
#pragma once

#include "platform/types.h"

// Decoded audio comes out at this rate, mono or stereo (more channels are mixed down to two).
constexpr u32 MOVIE_AUDIO_RATE = 32000;
// Pictures wider or higher than this are refused.
constexpr s32 MOVIE_MAX_SIDE = 1024;

// ---- Reading ---------------------------------------------------------------------------------

// Where a reader's bytes come from; the reader calls it on the thread that calls the reader.
struct MovieByteSource {
  void* user;
  // Up to size bytes at the current position into buffer: the count read, 0 at the end of the
  // data, -1 on a read error (which ends the movie).
  s32 (*read)(void* user, u8* buffer, s32 size);
  // Moves the position to offset bytes from the start; false when it cannot.
  bool (*seek)(void* user, s64 offset);
  s64 size;  // total bytes
};

// A decoded picture, valid until the next call of the reader. Times are seconds from the start
// of the first pass; they go on growing across the passes of a rewound movie.
struct MoviePicture {
  const u8* plane[3];  // luma, blue-difference chroma, red-difference chroma
  s32 stride[3];       // bytes from one row to the next
  s32 width, height;   // luma size; the chroma planes are (width + 1) / 2 x (height + 1) / 2
  f64 time;
  f64 duration;
};

// Decoded audio at MOVIE_AUDIO_RATE, valid until the next call of the reader.
struct MovieAudio {
  const s16* samples;  // interleaved when stereo
  s32 frames;          // samples per channel
  s32 channels;        // 1 or 2
  f64 time;            // of the first sample
};

enum MovieReadResult : s32 {
  MOVIE_READ_PICTURE,  // *picture holds the next picture
  MOVIE_READ_AUDIO,    // *audio holds the next sound
  MOVIE_READ_NOTHING,  // a packet was read or decoded without output yet: call again
  MOVIE_READ_END,      // the stream asked for is over
  MOVIE_READ_ERROR,    // a damaged or unsupported movie: the message says why
};

// The stream a reader call decodes; packets of the other one are kept for it meanwhile.
enum MovieStream : s32 { MOVIE_STREAM_PICTURES, MOVIE_STREAM_SOUND };

struct MovieReader;

// Opens a movie from source: the container must be an MPEG program stream holding one video
// stream; audio_channel picks an audio stream (0 the first; a negative number or a missing
// stream: no audio). Null with a message in error when the data is not such a movie.
MovieReader* movie_reader_open(const MovieByteSource& source, s32 audio_channel, char* error,
                               u32 error_size);
void movie_reader_close(MovieReader* reader);
// Picture size and audio channels (0: no audio) found when the movie was opened.
s32 movie_reader_width(const MovieReader* reader);
s32 movie_reader_height(const MovieReader* reader);
s32 movie_reader_audio_channels(const MovieReader* reader);
// One step toward the stream's next picture or sound: a decoded one, or a packet read or fed to
// the decoder (MOVIE_READ_NOTHING).
MovieReadResult movie_reader_next(MovieReader* reader, MovieStream stream, MoviePicture* picture,
                                  MovieAudio* audio, char* error, u32 error_size);
// Starts the movie again from its first byte for another pass; times go on from the end of the
// pass before. False (with a message) when the source cannot go back.
bool movie_reader_rewind(MovieReader* reader, char* error, u32 error_size);
// True when the data ended without the stream's end code: the file was cut short.
bool movie_reader_truncated(const MovieReader* reader);

// ---- Writing (disc tools) ---------------------------------------------------------------------

struct MovieWriterSettings {
  s32 width, height;       // even, at most MOVIE_MAX_SIDE
  s32 rate_num, rate_den;  // pictures per second as a fraction (30000/1001, 25/1, ...)
  s32 quality;             // quantiser 1 (best) to 31
  s32 audio_rate;          // 32000, 44100 or 48000 when there is audio
  s32 audio_channels;      // 0 (no audio), 1 or 2
};

struct MovieWriter;

// Creates the file at path: MPEG-1 video and MPEG audio layer II in an MPEG program stream.
// Null with the reason in error (which does not repeat the path) when it cannot.
MovieWriter* movie_writer_open(const char* path, const MovieWriterSettings& settings, char* error,
                               u32 error_size);
// Adds the next picture: full-size luma and half-size (rounded up) chroma planes.
bool movie_writer_add_picture(MovieWriter* writer, const u8* const plane[3], const s32 stride[3],
                              char* error, u32 error_size);
// Adds audio that follows the audio added before (interleaved when stereo).
bool movie_writer_add_audio(MovieWriter* writer, const s16* samples, s32 frames, char* error,
                            u32 error_size);
// Encodes what is left, ends the stream and closes the file; the writer is gone either way.
bool movie_writer_finish(MovieWriter* writer, char* error, u32 error_size);
// Closes the file as it stands and forgets the writer (after a failure).
void movie_writer_abort(MovieWriter* writer);
