// movie_file_local.h -- the reader's state and the module's shared helpers, private to the
// movie-file module.
#pragma once

#include "platform/moviefile/movie_file.h"

#include <cstdarg>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

struct MovieReader {
  MovieByteSource source{};
  s64 position = 0;  // of the byte source
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int video_stream = -1, audio_stream = -1;
  SwrContext* resampler = nullptr;
  int in_format = -1, in_rate = 0, in_channels = 0;  // the sound the resampler takes
  AVFrame* frame = nullptr;
  std::vector<s16> samples;  // the last audio, resampled
  s32 width = 0, height = 0, channels = 0;
  f64 frame_duration = 0;
  f64 start = 0;        // the container's first time stamp
  f64 pass_offset = 0;  // added to the times of this pass
  f64 next_video_time = 0, next_audio_time = 0;
  // Per stream, pictures then sound: packets read but not yet decoded, the end of the data sent
  // to the decoder, and the decoder emptied.
  std::deque<AVPacket*> packets[2];
  bool flushed[2] = {false, false};
  bool decoder_done[2] = {false, false};
  bool demuxed_all = false;  // the demuxer has read the whole file
  bool truncated = false;
};

// Formats a message into error (when there is room for one).
void movie_file_error(char* error, u32 error_size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// The libraries report through our messages, never on their own.
void movie_file_quiet_library();
