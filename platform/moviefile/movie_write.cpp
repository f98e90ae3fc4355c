// movie_write.cpp -- writing movie files for the disc through FFmpeg: MPEG-1 video at a fixed
// quantiser and MPEG audio layer II, interleaved into an MPEG program stream.

#include "platform/moviefile/movie_file_local.h"

#include <algorithm>
#include <cstring>

// Encodes raw pictures and 16-bit sound and multiplexes them into a program stream file. Opening
// checks the settings, sets up the encoders and streams, and then creates the file and writes its
// header. Each added picture goes straight to the encoder, while sound gathers in a buffer until
// it fills an encoder frame; both end in the same encode step, which shares one packet. Finishing
// drains the encoders, writes the trailer and end code and frees the writer, so a writer is ended
// by either finish or abort, not both.
struct MovieWriter {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  std::vector<s16> pending;  // audio waiting for a whole encoder frame
  s64 pictures = 0, samples = 0;
  s32 channels = 0;
};

namespace {

constexpr s64 kVideoBitRate = 4000000;  // what the multiplexer plans its packets for
constexpr u32 kProgramEndCode = 0x000001B9;

// Adds FFmpeg's text for the code to the message. The result is false in all cases, so callers can
// report and leave in a single return.
bool fail(char* error, u32 error_size, const char* what, int code) {
  char text[128] = "";
  av_strerror(code, text, sizeof text);
  movie_file_error(error, error_size, "%s: %s", what, text);
  return false;
}

AVCodecContext* make_encoder(AVCodecID id) {
  const AVCodec* codec = avcodec_find_encoder(id);
  // Null when this FFmpeg build lacks the encoder or memory runs out; open_video and open_audio
  // test for it.
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (c) c->thread_count = 1;  // the same bytes from every build
  return c;
}

// Sends a frame (null: the end) to an encoder and writes every packet it gives back.
bool encode(MovieWriter* w, AVCodecContext* c, AVStream* s, const AVFrame* frame, char* error,
            u32 error_size) {
  int got = avcodec_send_frame(c, frame);
  if (got < 0) return fail(error, error_size, "encoding", got);
  for (;;) {
    got = avcodec_receive_packet(c, w->packet);
    // EAGAIN means the encoder wants another frame first; EOF comes once it has been drained after
    // a null frame. Either way there is nothing more to write now.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return fail(error, error_size, "encoding", got);
    // The encoder counts pictures or samples, but the multiplexer may have chosen another unit for
    // the stream when the header was written. At 25 pictures a second, picture 2 becomes 7200 in
    // units of 1/90000.
    av_packet_rescale_ts(w->packet, c->time_base, s->time_base);
    w->packet->stream_index = s->index;
    // Takes over the packet's data and leaves the packet blank, so the same one can receive the
    // next output.
    got = av_interleaved_write_frame(w->format, w->packet);
    if (got < 0) return fail(error, error_size, "writing the movie", got);
  }
}

bool encode_audio_frames(MovieWriter* w, bool flush, char* error, u32 error_size) {
  // Counted in single values, not bytes: a layer II frame of 1152 samples in stereo is 2304
  // values.
  const size_t whole = size_t(w->audio->frame_size) * size_t(w->channels);
  // What is left here is shorter than a frame, so the resize only grows it. The empty test avoids
  // adding a whole frame of silence when the sound ended exactly on a frame.
  if (flush && !w->pending.empty()) w->pending.resize(whole, 0);  // silence to a whole frame
  size_t used = 0;
  while (w->pending.size() - used >= whole) {
    // The encoder may still hold a reference to the buffer from the last round; this gives us a
    // private one before it is overwritten.
    int got = av_frame_make_writable(w->sound);
    if (got < 0) return fail(error, error_size, "audio frame", got);
    std::memcpy(w->sound->data[0], w->pending.data() + used, whole * sizeof(s16));
    // Time stamps count samples per channel, matching the encoder's time base of one over the
    // rate.
    w->sound->pts = w->samples;
    w->samples += w->audio->frame_size;
    used += whole;
    if (!encode(w, w->audio, w->audio_stream, w->sound, error, error_size)) return false;
  }
  // Consumed values are removed in one go after the loop, so the remainder is moved once rather
  // than for each frame.
  w->pending.erase(w->pending.begin(), w->pending.begin() + std::ptrdiff_t(used));
  return true;
}

bool open_video(MovieWriter* w, const MovieWriterSettings& s, char* error, u32 error_size) {
  w->video = make_encoder(AV_CODEC_ID_MPEG1VIDEO);
  w->video_stream = avformat_new_stream(w->format, nullptr);
  w->picture = av_frame_alloc();
  if (!w->video || !w->video_stream || !w->picture) {
    movie_file_error(error, error_size, "no MPEG-1 video encoder");
    return false;
  }
  AVCodecContext* c = w->video;
  c->width = s.width;
  c->height = s.height;
  // One tick is one picture, the inverse of the rate, so the running picture number can serve as
  // the time stamp.
  c->time_base = AVRational{s.rate_den, s.rate_num};
  c->framerate = AVRational{s.rate_num, s.rate_den};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 15;
  c->max_b_frames = 0;
  c->bit_rate = kVideoBitRate;
  c->flags |= AV_CODEC_FLAG_QSCALE;
  // With the fixed-quantiser flag this sets the quality, 1 being the finest and 31 the coarsest; a
  // setting of 0 is raised to 1. FFmpeg takes the value in its lambda scale, hence the factor.
  c->global_quality = FF_QP2LAMBDA * std::clamp(s.quality, 1, 31);
  int got = avcodec_open2(c, c->codec, nullptr);
  if (got < 0) return fail(error, error_size, "opening the video encoder", got);
  avcodec_parameters_from_context(w->video_stream->codecpar, c);
  w->video_stream->time_base = c->time_base;
  w->picture->format = c->pix_fmt;
  w->picture->width = c->width;
  w->picture->height = c->height;
  // Allocates the planes from the format and size set above, so those must come first.
  got = av_frame_get_buffer(w->picture, 0);
  return got >= 0 || fail(error, error_size, "picture buffer", got);
}

bool open_audio(MovieWriter* w, const MovieWriterSettings& s, char* error, u32 error_size) {
  w->channels = s.audio_channels;
  w->audio = make_encoder(AV_CODEC_ID_MP2);
  w->audio_stream = avformat_new_stream(w->format, nullptr);
  w->sound = av_frame_alloc();
  if (!w->audio || !w->audio_stream || !w->sound) {
    movie_file_error(error, error_size, "no MPEG audio layer II encoder");
    return false;
  }
  AVCodecContext* c = w->audio;
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->sample_rate = s.audio_rate;
  av_channel_layout_default(&c->ch_layout, s.audio_channels);
  c->bit_rate = s.audio_channels == 2 ? 192000 : 128000;
  c->time_base = AVRational{1, s.audio_rate};
  int got = avcodec_open2(c, c->codec, nullptr);
  if (got < 0) return fail(error, error_size, "opening the audio encoder", got);
  avcodec_parameters_from_context(w->audio_stream->codecpar, c);
  w->audio_stream->time_base = c->time_base;
  w->sound->format = c->sample_fmt;
  // The encoder fixes its frame size while opening, so the sound frame can be shaped only after
  // avcodec_open2.
  w->sound->nb_samples = c->frame_size;
  w->sound->sample_rate = c->sample_rate;
  av_channel_layout_copy(&w->sound->ch_layout, &c->ch_layout);
  got = av_frame_get_buffer(w->sound, 0);
  return got >= 0 || fail(error, error_size, "audio buffer", got);
}

}  // namespace

MovieWriter* movie_writer_open(const char* path, const MovieWriterSettings& s, char* error,
                               u32 error_size) {
  movie_file_quiet_library();
  // The sides must be even because 4:2:0 chroma has half the width and half the height of the
  // picture.
  if (s.width <= 0 || s.height <= 0 || s.width > MOVIE_MAX_SIDE || s.height > MOVIE_MAX_SIDE ||
      (s.width & 1) || (s.height & 1)) {
    movie_file_error(error, error_size,
                     "a picture size of %dx%d cannot be written (even sides "
                     "of 2 to %d)",
                     s.width, s.height, MOVIE_MAX_SIDE);
    return nullptr;
  }
  if (s.rate_num <= 0 || s.rate_den <= 0) {
    movie_file_error(error, error_size, "the picture rate must be positive");
    return nullptr;
  }
  // Zero channels means a movie without sound, and the rate is then not looked at.
  if (s.audio_channels < 0 || s.audio_channels > 2 ||
      (s.audio_channels && s.audio_rate != 32000 && s.audio_rate != 44100 &&
       s.audio_rate != 48000)) {
    movie_file_error(error, error_size,
                     "audio of %d channels at %d Hz cannot be written "
                     "(1 or 2 channels at 32000, 44100 or 48000 Hz)",
                     s.audio_channels, s.audio_rate);
    return nullptr;
  }
  auto* w = new MovieWriter();
  int got = avformat_alloc_output_context2(&w->format, nullptr, "mpeg", path);
  w->packet = av_packet_alloc();
  if (got < 0 || !w->packet) {
    fail(error, error_size, "no MPEG program stream writer", got);
    movie_writer_abort(w);
    return nullptr;
  }
  // The streams must exist before the header is written, as the header is made from them.
  if (!open_video(w, s, error, error_size) ||
      (s.audio_channels && !open_audio(w, s, error, error_size))) {
    movie_writer_abort(w);
    return nullptr;
  }
  // The file is created only after the encoders have opened, so unsupported settings do not
  // overwrite an existing file.
  got = avio_open(&w->format->pb, path, AVIO_FLAG_WRITE);
  if (got < 0) {
    fail(error, error_size, "cannot be created", got);  // the caller names the file
    movie_writer_abort(w);
    return nullptr;
  }
  got = avformat_write_header(w->format, nullptr);
  if (got < 0) {
    fail(error, error_size, "writing the stream's header", got);
    movie_writer_abort(w);
    return nullptr;
  }
  return w;
}

// Copies the planes row by row, because the caller's stride and the frame's may differ. The
// caller's planes are not needed after the return.
bool movie_writer_add_picture(MovieWriter* w, const u8* const plane[3], const s32 stride[3],
                              char* error, u32 error_size) {
  const int got = av_frame_make_writable(w->picture);
  if (got < 0) return fail(error, error_size, "picture buffer", got);
  for (int p = 0; p < 3; p++) {
    // Plane 0 is luma at full size and the other two are chroma at half size: a 320x240 picture
    // has 240 rows of 320 bytes, then twice 120 rows of 160.
    const int rows = p ? (w->picture->height + 1) / 2 : w->picture->height;
    const int bytes = p ? (w->picture->width + 1) / 2 : w->picture->width;
    for (int y = 0; y < rows; y++)
      std::memcpy(w->picture->data[p] + y * w->picture->linesize[p], plane[p] + y * stride[p],
                  size_t(bytes));
  }
  w->picture->pts = w->pictures++;
  return encode(w, w->video, w->video_stream, w->picture, error, error_size);
}

bool movie_writer_add_audio(MovieWriter* w, const s16* samples, s32 frames, char* error,
                            u32 error_size) {
  if (!w->audio) {
    movie_file_error(error, error_size, "the movie was opened without audio");
    return false;
  }
  // frames counts samples per channel, and the channels are interleaved, so 100 stereo frames are
  // 200 values. Whatever does not fill an encoder frame waits for the next call.
  w->pending.insert(w->pending.end(), samples, samples + size_t(frames) * size_t(w->channels));
  return encode_audio_frames(w, false, error, error_size);
}

// Frees the writer whether it succeeds or fails, so w must not be used afterwards. After the first
// failure the remaining steps are skipped and its message is kept.
bool movie_writer_finish(MovieWriter* w, char* error, u32 error_size) {
  // The null frame makes the encoder hand over what it still holds. The sound is padded and
  // drained next, and both must be done before the trailer.
  bool ok = encode(w, w->video, w->video_stream, nullptr, error, error_size);
  if (ok && w->audio)
    ok = encode_audio_frames(w, true, error, error_size) &&
         encode(w, w->audio, w->audio_stream, nullptr, error, error_size);
  if (ok) {
    const int got = av_write_trailer(w->format);
    if (got < 0) ok = fail(error, error_size, "ending the stream", got);
    // The program end code last, by which a reader tells a whole file from a cut one.
    avio_wb32(w->format->pb, kProgramEndCode);
  }
  // Closing flushes buffered bytes, so a full disc may show up only here. It also nulls the
  // pointer, which keeps movie_writer_abort from closing the file again.
  if (ok && avio_closep(&w->format->pb) < 0) {
    movie_file_error(error, error_size, "the movie file cannot be closed");
    ok = false;
  }
  movie_writer_abort(w);
  return ok;
}

// Takes null or a half-opened writer. The file is closed but not deleted, so a partly written one
// stays on the disc.
void movie_writer_abort(MovieWriter* w) {
  if (!w) return;
  if (w->format && w->format->pb) avio_closep(&w->format->pb);
  avcodec_free_context(&w->video);
  avcodec_free_context(&w->audio);
  av_frame_free(&w->picture);
  av_frame_free(&w->sound);
  av_packet_free(&w->packet);
  // The streams belong to the format context and go with it.
  avformat_free_context(w->format);
  delete w;
}
