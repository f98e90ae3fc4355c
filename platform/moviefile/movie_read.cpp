// movie_read.cpp -- reading movie files through FFmpeg: the program-stream demuxer over the
// caller's byte source, the MPEG video and audio decoders, and the resampler that brings the
// audio to the mixing rate as 16-bit samples.

#include "platform/moviefile/movie_file_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
// How much of the stream the demuxer may look at to find the streams (bytes, microseconds).
constexpr int kProbeBytes = 256 * 1024;
constexpr int kAnalyzeMicroseconds = 1000000;
// An audio time further than this from the running count re-anchors the count (seconds).
constexpr f64 kAudioAnchorSlack = 0.1;

int io_read(void* opaque, uint8_t* buffer, int size) {
  auto* r = static_cast<MovieReader*>(opaque);
  const s32 n = r->source.read(r->source.user, buffer, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  r->position += n;
  return n;
}

int64_t io_seek(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MovieReader*>(opaque);
  if (whence & AVSEEK_SIZE) return r->source.size;
  s64 to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to += r->position; break;
    case SEEK_END: to += r->source.size; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0 || to > r->source.size || !r->source.seek(r->source.user, to)) return AVERROR(EIO);
  r->position = to;
  return to;
}

// True when the last four bytes are the program stream's end code; the position is put back.
bool ends_with_end_code(MovieReader* r) {
  if (r->source.size < 4) return false;
  u8 tail[4] = {};
  bool ok = r->source.seek(r->source.user, r->source.size - 4) &&
            r->source.read(r->source.user, tail, 4) == 4;
  ok = ok && tail[0] == 0 && tail[1] == 0 && tail[2] == 1 && tail[3] == 0xB9;
  r->source.seek(r->source.user, 0);
  r->position = 0;
  return ok;
}

AVCodecContext* open_decoder(const AVStream* stream, char* error, u32 error_size) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!c || avcodec_parameters_to_context(c, stream->codecpar) < 0) {
    avcodec_free_context(&c);
    movie_file_error(error, error_size, "no decoder for the movie's %s",
                     avcodec_get_name(stream->codecpar->codec_id));
    return nullptr;
  }
  c->thread_count = 1;  // decoding already runs on the movie kit's own thread
  c->pkt_timebase = stream->time_base;
  if (avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    movie_file_error(error, error_size, "the movie's %s cannot be decoded", codec->name);
    return nullptr;
  }
  return c;
}

bool is_mpeg_video(AVCodecID id) {
  return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO;
}
bool is_mpeg_audio(AVCodecID id) { return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2; }

f64 seconds(const MovieReader* r, int64_t ts, AVRational base) {
  return ts == AV_NOPTS_VALUE ? NAN : f64(ts) * av_q2d(base) - r->start + r->pass_offset;
}

bool open_audio(MovieReader* r, s32 audio_channel, char* error, u32 error_size) {
  if (audio_channel < 0) return true;
  s32 seen = 0;
  for (unsigned i = 0; i < r->format->nb_streams; i++) {
    const AVStream* s = r->format->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || seen++ != audio_channel) continue;
    if (!is_mpeg_audio(s->codecpar->codec_id)) return true;  // not ours to play: no audio
    r->audio = open_decoder(s, error, error_size);
    if (!r->audio) return false;
    r->audio_stream = int(i);
    r->channels = r->audio->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout out;
    av_channel_layout_default(&out, r->channels);
    if (swr_alloc_set_opts2(&r->resampler, &out, AV_SAMPLE_FMT_S16, MOVIE_AUDIO_RATE,
                            &r->audio->ch_layout, r->audio->sample_fmt, r->audio->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(r->resampler) < 0) {
      movie_file_error(error, error_size, "the movie's audio (%d Hz) cannot be resampled",
                       r->audio->sample_rate);
      return false;
    }
    return true;
  }
  return true;
}

MovieReadResult take_picture(MovieReader* r, MoviePicture* picture, char* error, u32 error_size) {
  const AVFrame* f = r->frame;
  if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P) {
    movie_file_error(error, error_size, "the movie's pictures are not 4:2:0");
    return MOVIE_READ_ERROR;
  }
  if (f->width != r->width || f->height != r->height) {
    movie_file_error(error, error_size, "the picture size changes from %dx%d to %dx%d", r->width,
                     r->height, f->width, f->height);
    return MOVIE_READ_ERROR;
  }
  f64 t = seconds(r, f->best_effort_timestamp, r->format->streams[r->video_stream]->time_base);
  if (std::isnan(t) || t < r->next_video_time - r->frame_duration * 0.5) t = r->next_video_time;
  for (int i = 0; i < 3; i++) {
    picture->plane[i] = f->data[i];
    picture->stride[i] = f->linesize[i];
  }
  picture->width = f->width;
  picture->height = f->height;
  picture->time = t;
  picture->duration = r->frame_duration;
  r->next_video_time = t + r->frame_duration;
  if (r->next_video_time > r->pass_end) r->pass_end = r->next_video_time;
  return MOVIE_READ_PICTURE;
}

MovieReadResult take_audio(MovieReader* r, MovieAudio* audio, char* error, u32 error_size) {
  const AVFrame* f = r->frame;
  const int capacity = swr_get_out_samples(r->resampler, f->nb_samples);
  if (capacity <= 0) return MOVIE_READ_NOTHING;
  r->samples.resize(size_t(capacity) * size_t(r->channels));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(r->samples.data())};
  const int n = swr_convert(r->resampler, out, capacity,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n < 0) {
    movie_file_error(error, error_size, "the movie's audio cannot be resampled");
    return MOVIE_READ_ERROR;
  }
  if (n == 0) return MOVIE_READ_NOTHING;
  const f64 stamp =
      seconds(r, f->best_effort_timestamp, r->format->streams[r->audio_stream]->time_base);
  f64 t = r->next_audio_time;
  if (!std::isnan(stamp) && std::fabs(stamp - t) > kAudioAnchorSlack) t = stamp;
  audio->samples = r->samples.data();
  audio->frames = n;
  audio->channels = r->channels;
  audio->time = t;
  r->next_audio_time = t + f64(n) / MOVIE_AUDIO_RATE;
  if (r->next_audio_time > r->pass_end) r->pass_end = r->next_audio_time;
  return MOVIE_READ_AUDIO;
}

// A frame waiting in one of the decoders, if any.
MovieReadResult receive(MovieReader* r, MoviePicture* picture, MovieAudio* audio, char* error,
                        u32 error_size) {
  AVCodecContext* decoders[2] = {r->video, r->audio};
  for (int d = 0; d < 2; d++) {
    if (!decoders[d] || r->decoder_done[d]) continue;
    const int got = avcodec_receive_frame(decoders[d], r->frame);
    if (got == AVERROR(EAGAIN)) continue;
    if (got == AVERROR_EOF) {
      r->decoder_done[d] = true;
      continue;
    }
    if (got < 0) {
      movie_file_error(error, error_size, "the movie's %s data is damaged",
                       d == 0 ? "picture" : "audio");
      return MOVIE_READ_ERROR;
    }
    MovieReadResult result = d == 0 ? take_picture(r, picture, error, error_size)
                                    : take_audio(r, audio, error, error_size);
    av_frame_unref(r->frame);
    return result;
  }
  return MOVIE_READ_NOTHING;
}

}  // namespace

void movie_file_error(char* error, u32 error_size, const char* fmt, ...) {
  if (!error || !error_size) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(error, error_size, fmt, args);
  va_end(args);
}

void movie_file_quiet_library() {
  static bool done;
  if (!done) av_log_set_level(AV_LOG_QUIET);  // failures reach the caller as messages
  done = true;
}

MovieReader* movie_reader_open(const MovieByteSource& source, s32 audio_channel, char* error,
                               u32 error_size) {
  movie_file_quiet_library();
  auto* r = new MovieReader();
  r->source = source;
  r->truncated = !ends_with_end_code(r);
  auto* buffer = static_cast<u8*>(av_malloc(kIoBufferBytes));
  r->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, r, io_read, nullptr, io_seek)
                 : nullptr;
  r->format = avformat_alloc_context();
  r->packet = av_packet_alloc();
  r->frame = av_frame_alloc();
  if (!r->io || !r->format || !r->packet || !r->frame) {
    if (!r->io) av_free(buffer);
    movie_file_error(error, error_size, "out of memory opening the movie");
    movie_reader_close(r);
    return nullptr;
  }
  r->format->pb = r->io;
  r->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  r->format->probesize = kProbeBytes;
  r->format->max_analyze_duration = kAnalyzeMicroseconds;
  // The container is named, never guessed from the data.
  if (avformat_open_input(&r->format, nullptr, av_find_input_format("mpeg"), nullptr) < 0) {
    movie_file_error(error, error_size, "not an MPEG program stream");
    movie_reader_close(r);
    return nullptr;
  }
  if (avformat_find_stream_info(r->format, nullptr) < 0) {
    movie_file_error(error, error_size, "the movie's streams cannot be read");
    movie_reader_close(r);
    return nullptr;
  }
  for (unsigned i = 0; i < r->format->nb_streams; i++) {
    const AVCodecParameters* p = r->format->streams[i]->codecpar;
    if (r->video_stream < 0 && p->codec_type == AVMEDIA_TYPE_VIDEO && is_mpeg_video(p->codec_id))
      r->video_stream = int(i);
  }
  if (r->video_stream < 0) {
    movie_file_error(error, error_size, "the movie holds no MPEG video");
    movie_reader_close(r);
    return nullptr;
  }
  const AVStream* vs = r->format->streams[r->video_stream];
  r->width = vs->codecpar->width;
  r->height = vs->codecpar->height;
  if (r->width <= 0 || r->height <= 0 || r->width > MOVIE_MAX_SIDE || r->height > MOVIE_MAX_SIDE) {
    movie_file_error(error, error_size, "unsupported picture size %dx%d", r->width, r->height);
    movie_reader_close(r);
    return nullptr;
  }
  AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  r->frame_duration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
  if (!(r->frame_duration > 0.001 && r->frame_duration < 1.0)) r->frame_duration = 1.0 / 30;
  r->video = open_decoder(vs, error, error_size);
  if (!r->video || !open_audio(r, audio_channel, error, error_size)) {
    movie_reader_close(r);
    return nullptr;
  }
  for (unsigned i = 0; i < r->format->nb_streams; i++)
    if (int(i) != r->video_stream && int(i) != r->audio_stream)
      r->format->streams[i]->discard = AVDISCARD_ALL;
  r->start =
      r->format->start_time != AV_NOPTS_VALUE ? f64(r->format->start_time) / AV_TIME_BASE : 0.0;
  return r;
}

void movie_reader_close(MovieReader* r) {
  if (!r) return;
  avcodec_free_context(&r->video);
  avcodec_free_context(&r->audio);
  swr_free(&r->resampler);
  av_packet_free(&r->packet);
  av_frame_free(&r->frame);
  avformat_close_input(&r->format);
  if (r->io) av_freep(&r->io->buffer);
  avio_context_free(&r->io);
  delete r;
}

s32 movie_reader_width(const MovieReader* r) { return r->width; }
s32 movie_reader_height(const MovieReader* r) { return r->height; }
s32 movie_reader_audio_channels(const MovieReader* r) { return r->audio ? r->channels : 0; }
bool movie_reader_truncated(const MovieReader* r) { return r->truncated; }

MovieReadResult movie_reader_next(MovieReader* r, MoviePicture* picture, MovieAudio* audio,
                                  char* error, u32 error_size) {
  MovieReadResult waiting = receive(r, picture, audio, error, error_size);
  if (waiting != MOVIE_READ_NOTHING) return waiting;
  if (r->draining)
    return (r->decoder_done[0] || !r->video) && (r->decoder_done[1] || !r->audio)
               ? MOVIE_READ_END
               : MOVIE_READ_NOTHING;
  const int got = av_read_frame(r->format, r->packet);
  if (got == AVERROR_EOF) {
    // Drain both decoders of the pictures and audio they still hold.
    r->draining = true;
    avcodec_send_packet(r->video, nullptr);
    if (r->audio) avcodec_send_packet(r->audio, nullptr);
    return MOVIE_READ_NOTHING;
  }
  if (got < 0) {
    movie_file_error(error, error_size, "the movie file cannot be read");
    return MOVIE_READ_ERROR;
  }
  AVCodecContext* decoder = r->packet->stream_index == r->video_stream   ? r->video
                            : r->packet->stream_index == r->audio_stream ? r->audio
                                                                         : nullptr;
  const int sent = decoder ? avcodec_send_packet(decoder, r->packet) : 0;
  av_packet_unref(r->packet);
  if (sent < 0 && sent != AVERROR(EAGAIN)) {
    movie_file_error(error, error_size, "the movie's %s data is damaged",
                     decoder == r->video ? "picture" : "audio");
    return MOVIE_READ_ERROR;
  }
  return MOVIE_READ_NOTHING;
}

bool movie_reader_rewind(MovieReader* r, char* error, u32 error_size) {
  if (av_seek_frame(r->format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    movie_file_error(error, error_size, "the movie cannot start again from its beginning");
    return false;
  }
  avcodec_flush_buffers(r->video);
  if (r->audio) avcodec_flush_buffers(r->audio);
  r->draining = false;
  r->decoder_done[0] = r->decoder_done[1] = false;
  r->pass_offset = r->pass_end;
  r->next_video_time = r->next_audio_time = r->pass_end;
  return true;
}
