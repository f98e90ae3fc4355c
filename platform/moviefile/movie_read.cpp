// movie_read.cpp -- reading movie files through FFmpeg: the program-stream demuxer over the
// caller's byte source, the MPEG video and audio decoders, and the resampler that brings the
// audio to the mixing rate as 16-bit samples.

#include "platform/moviefile/movie_file_local.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns a caller's byte source into pictures and resampled sound, one small step per call. Opening
// wires the source into FFmpeg's I/O layer, picks the streams and opens their decoders. After
// that, movie_reader_next asks the wanted stream's decoder for a frame, and if there is none,
// feeds it a queued packet or demuxes one more. Packets for the other stream wait in its queue, so
// pictures and sound can be pulled at different paces. Both streams share one frame, one demuxer
// position and one time line, which a rewind carries on rather than restarts.
constexpr int kIoBufferBytes = 32 * 1024;
// How much of the stream the demuxer may look at to find the streams (bytes, microseconds).
constexpr int kProbeBytes = 256 * 1024;
// Both limits bound the work of opening: probing stops at whichever is reached first, so a stream
// that first appears later in the file may not be found.
constexpr int kAnalyzeMicroseconds = 1000000;
// An audio time further than this from the running count re-anchors the count (seconds).
constexpr f64 kAudioAnchorSlack = 0.1;
// Packets of one stream read ahead while the other is being looked for.
constexpr size_t kMaxQueuedPackets = 1024;

// FFmpeg's read callback. The source answers with a byte count, 0 at its end or a negative number
// on failure. FFmpeg needs the last two as distinct error codes, since a plain 0 is not its sign
// for the end.
int io_read(void* opaque, uint8_t* buffer, int size) {
  auto* r = static_cast<MovieReader*>(opaque);
  const s32 n = r->source.read(r->source.user, buffer, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  // Kept in step with the source by hand, because io_seek works out relative seeks from it.
  r->position += n;
  return n;
}

int64_t io_seek(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<MovieReader*>(opaque);
  // A size query is not a seek: it is answered without moving the source or the position.
  if (whence & AVSEEK_SIZE) return r->source.size;
  s64 to = offset;
  // AVSEEK_FORCE is only a hint that may be or'ed into whence, so it is masked off before the
  // comparison.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to += r->position; break;
    case SEEK_END: to += r->source.size; break;
    default: return AVERROR(EINVAL);
  }
  // Seeking to exactly the size is allowed, and the next read then reports the end. The position
  // changes only after the source has accepted the move, so a refused seek leaves it as it was.
  if (to < 0 || to > r->source.size || !r->source.seek(r->source.user, to)) return AVERROR(EIO);
  r->position = to;
  return to;
}

// True when the last four bytes are the program stream's end code; the position is put back.
bool ends_with_end_code(MovieReader* r) {
  // A source too short to hold the code counts as not ending with it, so the movie is reported as
  // truncated.
  if (r->source.size < 4) return false;
  u8 tail[4] = {};
  bool ok = r->source.seek(r->source.user, r->source.size - 4) &&
            r->source.read(r->source.user, tail, 4) == 4;
  ok = ok && tail[0] == 0 && tail[1] == 0 && tail[2] == 1 && tail[3] == 0xB9;
  // Goes to the start, not to wherever the source stood before. This fits because the check runs
  // before the I/O context exists; later it would move the source underneath FFmpeg's buffer.
  r->source.seek(r->source.user, 0);
  r->position = 0;
  return ok;
}

// Returns an opened context that the caller owns, or null with the message filled in. A missing
// codec and a failed allocation share the first exit, where freeing a null context does nothing.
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
  // Tells the decoder the unit of the packets' time stamps, which it needs when it has to adjust
  // or derive frame times.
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

// Converts a stream time stamp to seconds on the reader's own time line. With a base of 1/90000, a
// start of 0.5 and a pass offset of 10, stamp 90000 becomes 1.0 - 0.5 + 10 = 10.5. A missing stamp
// gives NAN, which callers must test for because comparisons with it are false.
f64 seconds(const MovieReader* r, int64_t ts, AVRational base) {
  return ts == AV_NOPTS_VALUE ? NAN : f64(ts) * av_q2d(base) - r->start + r->pass_offset;
}

// (Re)makes the resampler for sound in this layout, format and rate; the output stays as the
// movie was opened with (its channel count, 16 bits, the mixing rate).
bool resample_from(MovieReader* r, AVChannelLayout* layout, int format, int rate) {
  // Anything the old resampler still held back is discarded with it.
  swr_free(&r->resampler);
  AVChannelLayout out;
  // r->channels must already be set here, which is why open_audio assigns it before the first
  // call.
  av_channel_layout_default(&out, r->channels);
  if (rate <= 0 ||
      swr_alloc_set_opts2(&r->resampler, &out, AV_SAMPLE_FMT_S16, MOVIE_AUDIO_RATE, layout,
                          AVSampleFormat(format), rate, 0, nullptr) < 0 ||
      swr_init(r->resampler) < 0)
    return false;
  // The accepted input form is remembered so that take_audio can compare each frame with it and
  // rebuild only on a change.
  r->in_format = format;
  r->in_rate = rate;
  r->in_channels = layout->nb_channels;
  return true;
}

// audio_channel counts audio streams, not all streams. A negative number, a number past the last
// audio stream or a stream of another codec opens the movie silently and still succeeds; false is
// kept for a decoder or resampler that cannot be set up.
bool open_audio(MovieReader* r, s32 audio_channel, char* error, u32 error_size) {
  if (audio_channel < 0) return true;
  s32 seen = 0;
  for (unsigned i = 0; i < r->format->nb_streams; i++) {
    const AVStream* s = r->format->streams[i];
    // The order of the two tests matters: seen advances only for audio streams. With streams
    // video, audio, audio and audio_channel 1, index 1 is passed over with seen at 0 and index 2
    // is taken.
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || seen++ != audio_channel) continue;
    if (!is_mpeg_audio(s->codecpar->codec_id)) return true;  // not ours to play: no audio
    r->audio = open_decoder(s, error, error_size);
    if (!r->audio) return false;
    r->audio_stream = int(i);
    // Sound with more than two channels is brought down to stereo by the resampler.
    r->channels = r->audio->ch_layout.nb_channels >= 2 ? 2 : 1;
    if (!resample_from(r, &r->audio->ch_layout, r->audio->sample_fmt, r->audio->sample_rate)) {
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
  // The size announced at opening holds for the whole movie, so a change in the middle is an error
  // rather than something the caller must adapt to.
  if (f->width != r->width || f->height != r->height) {
    movie_file_error(error, error_size, "the picture size changes from %dx%d to %dx%d", r->width,
                     r->height, f->width, f->height);
    return MOVIE_READ_ERROR;
  }
  f64 t = seconds(r, f->best_effort_timestamp, r->format->streams[r->video_stream]->time_base);
  // A missing stamp, or one more than half a picture early, is replaced by the expected time. With
  // 0.04 s pictures and 1.00 expected, 0.97 becomes 1.00 while 0.99 is kept. A later stamp such as
  // 1.50 is also kept, so gaps in the stream survive.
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
  return MOVIE_READ_PICTURE;
}

MovieReadResult take_audio(MovieReader* r, MovieAudio* audio, char* error, u32 error_size) {
  const AVFrame* f = r->frame;
  // A damaged stream may change its sound's layout, format or rate from one frame to the next.
  if ((f->format != r->in_format || f->sample_rate != r->in_rate ||
       f->ch_layout.nb_channels != r->in_channels) &&
      !resample_from(r, &r->frame->ch_layout, f->format, f->sample_rate)) {
    movie_file_error(error, error_size, "the movie's audio changes to a form it cannot take");
    return MOVIE_READ_ERROR;
  }
  // This is an upper bound that includes samples held back from earlier frames, so the buffer is
  // sized by it while the true count comes from swr_convert.
  const int capacity = swr_get_out_samples(r->resampler, f->nb_samples);
  if (capacity <= 0) return MOVIE_READ_NOTHING;
  r->samples.resize(size_t(capacity) * size_t(r->channels));
  // The output is packed 16-bit, so channels are interleaved in a single plane and one pointer is
  // enough.
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(r->samples.data())};
  const int n = swr_convert(r->resampler, out, capacity,
                            const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (n < 0) {
    movie_file_error(error, error_size, "the movie's audio cannot be resampled");
    return MOVIE_READ_ERROR;
  }
  // The resampler may swallow a short input while it fills its filter; the samples come out with a
  // later frame.
  if (n == 0) return MOVIE_READ_NOTHING;
  const f64 stamp =
      seconds(r, f->best_effort_timestamp, r->format->streams[r->audio_stream]->time_base);
  f64 t = r->next_audio_time;
  // Normally time is counted from the samples delivered, which hides small jitter in the stamps.
  // With 2.00 expected, a stamp of 2.05 is ignored and 2.30 moves the count to 2.30. A jump
  // backwards by more than the slack is followed too.
  if (!std::isnan(stamp) && std::fabs(stamp - t) > kAudioAnchorSlack) t = stamp;
  // Points into r->samples, so the data holds only until the next audio frame is taken or the
  // reader is closed.
  audio->samples = r->samples.data();
  audio->frames = n;
  audio->channels = r->channels;
  audio->time = t;
  r->next_audio_time = t + f64(n) / MOVIE_AUDIO_RATE;
  return MOVIE_READ_AUDIO;
}

// Hands the decoder of stream d its next packet, or the end of the data once the demuxer has
// none left; false on a damaged packet.
bool feed(MovieReader* r, int d, AVCodecContext* c) {
  std::deque<AVPacket*>& queue = r->packets[d];
  if (queue.empty()) {
    // A null packet starts draining. The flag makes sure it is sent once per pass, as a second one
    // would be refused.
    if (!r->flushed[d]) avcodec_send_packet(c, nullptr);
    r->flushed[d] = true;
    return true;
  }
  AVPacket* packet = queue.front();
  const int sent = avcodec_send_packet(c, packet);
  if (sent == AVERROR(EAGAIN)) return true;  // it still has output: the packet stays queued
  // Accepted or rejected, the packet leaves the queue and is freed. A damaged packet is therefore
  // reported once, and the next call goes on with the one behind it.
  queue.pop_front();
  av_packet_free(&packet);
  return sent >= 0;
}

// Reads one packet and queues it for its stream's decoder.
MovieReadResult demux(MovieReader* r, char* error, u32 error_size) {
  AVPacket* packet = av_packet_alloc();
  // A failed packet allocation is folded into the read error, so both take the same exit below.
  const int got = packet ? av_read_frame(r->format, packet) : AVERROR(ENOMEM);
  if (got == AVERROR_EOF) {
    // The end of the file is not the end of the movie: queued packets and frames inside the
    // decoders are still to come, so the result is NOTHING and the caller keeps asking.
    r->demuxed_all = true;
    av_packet_free(&packet);
    return MOVIE_READ_NOTHING;
  }
  if (got < 0) {
    av_packet_free(&packet);
    movie_file_error(error, error_size, "the movie file cannot be read");
    return MOVIE_READ_ERROR;
  }
  // A queued packet now belongs to the queue and is freed by feed or drop_packets. Packets of
  // other streams get -1 and are freed at once.
  const int d = packet->stream_index == r->video_stream   ? 0
                : packet->stream_index == r->audio_stream ? 1
                                                          : -1;
  // A stream whose packets pile up unread is a damaged interleave: its excess is dropped.
  if (d >= 0 && r->packets[d].size() < kMaxQueuedPackets)
    r->packets[d].push_back(packet);
  else
    av_packet_free(&packet);
  return MOVIE_READ_NOTHING;
}

void drop_packets(MovieReader* r) {
  for (std::deque<AVPacket*>& queue : r->packets) {
    // This frees through the loop's copy, so the queue holds stale pointers until the clear below.
    for (AVPacket* packet : queue) av_packet_free(&packet);
    queue.clear();
  }
}

}  // namespace

void movie_file_error(char* error, u32 error_size, const char* fmt, ...) {
  // Callers that want no message may pass null or a zero size. Longer messages are cut to fit and
  // stay terminated.
  if (!error || !error_size) return;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(error, error_size, fmt, args);
  va_end(args);
}

void movie_file_quiet_library() {
  static bool done;
  // The log level is global to the FFmpeg library, so this affects its other users in the process
  // as well.
  if (!done) av_log_set_level(AV_LOG_QUIET);  // failures reach the caller as messages
  done = true;
}

MovieReader* movie_reader_open(const MovieByteSource& source, s32 audio_channel, char* error,
                               u32 error_size) {
  movie_file_quiet_library();
  auto* r = new MovieReader();
  r->source = source;
  // Must come before the I/O context and the demuxer, because it moves the source directly.
  r->truncated = !ends_with_end_code(r);
  auto* buffer = static_cast<u8*>(av_malloc(kIoBufferBytes));
  r->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, r, io_read, nullptr, io_seek)
                 : nullptr;
  r->format = avformat_alloc_context();
  r->frame = av_frame_alloc();
  if (!r->io || !r->format || !r->frame) {
    // Once the I/O context exists it owns the buffer, and movie_reader_close frees it there. Only
    // when creating the context failed is the buffer still ours to free.
    if (!r->io) av_free(buffer);
    movie_file_error(error, error_size, "out of memory opening the movie");
    movie_reader_close(r);
    return nullptr;
  }
  r->format->pb = r->io;
  // Keeps FFmpeg from closing the I/O context along with the format; movie_reader_close does that
  // itself.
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
    // The first MPEG video stream wins; later ones are ignored.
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
  // A picture lasts the inverse of the rate: 30000/1001 gives 1001/30000, about 0.0334 s. Without
  // a usable rate, 30 pictures a second are assumed.
  r->frame_duration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
  // Rates outside 1 to 1000 pictures a second are taken as nonsense. A declared 90000/1 would make
  // pictures of about 0.00001 s, so it too falls back to 1/30.
  if (!(r->frame_duration > 0.001 && r->frame_duration < 1.0)) r->frame_duration = 1.0 / 30;
  r->video = open_decoder(vs, error, error_size);
  if (!r->video || !open_audio(r, audio_channel, error, error_size)) {
    movie_reader_close(r);
    return nullptr;
  }
  // Streams nobody reads are discarded inside the demuxer, which spares demux their packets.
  for (unsigned i = 0; i < r->format->nb_streams; i++)
    if (int(i) != r->video_stream && int(i) != r->audio_stream)
      r->format->streams[i]->discard = AVDISCARD_ALL;
  // Times count from the first picture; the sound may begin a little before it.
  if (vs->start_time != AV_NOPTS_VALUE)
    r->start = f64(vs->start_time) * av_q2d(vs->time_base);
  else if (r->format->start_time != AV_NOPTS_VALUE)
    r->start = f64(r->format->start_time) / AV_TIME_BASE;
  return r;
}

// Accepts null and a partly opened reader, since movie_reader_open uses it on its error paths; the
// FFmpeg free calls take null members.
void movie_reader_close(MovieReader* r) {
  if (!r) return;
  drop_packets(r);
  avcodec_free_context(&r->video);
  avcodec_free_context(&r->audio);
  swr_free(&r->resampler);
  av_frame_free(&r->frame);
  // The format goes before the I/O context it reads through.
  avformat_close_input(&r->format);
  // Freed through the context rather than a saved pointer, because FFmpeg may have replaced the
  // buffer since opening.
  if (r->io) av_freep(&r->io->buffer);
  avio_context_free(&r->io);
  delete r;
}

s32 movie_reader_width(const MovieReader* r) { return r->width; }
s32 movie_reader_height(const MovieReader* r) { return r->height; }
s32 movie_reader_audio_channels(const MovieReader* r) { return r->audio ? r->channels : 0; }
bool movie_reader_truncated(const MovieReader* r) { return r->truncated; }

// Does one step and returns, so the caller loops while it gets MOVIE_READ_NOTHING. Asking for
// sound in a movie opened without it gives MOVIE_READ_END straight away, and each stream reaches
// its end separately.
MovieReadResult movie_reader_next(MovieReader* r, MovieStream stream, MoviePicture* picture,
                                  MovieAudio* audio, char* error, u32 error_size) {
  const int d = stream == MOVIE_STREAM_SOUND ? 1 : 0;
  AVCodecContext* c = d ? r->audio : r->video;
  if (!c || r->decoder_done[d]) return MOVIE_READ_END;
  // The decoder is asked for output before it is given input, since one packet may yield several
  // frames and a full decoder refuses more.
  const int got = avcodec_receive_frame(c, r->frame);
  if (got == 0) {
    const MovieReadResult result =
        d ? take_audio(r, audio, error, error_size) : take_picture(r, picture, error, error_size);
    av_frame_unref(r->frame);
    return result;
  }
  if (got == AVERROR_EOF) {
    r->decoder_done[d] = true;
    return MOVIE_READ_END;
  }
  if (got != AVERROR(EAGAIN)) {
    movie_file_error(error, error_size, "the movie's %s data is damaged", d ? "sound" : "picture");
    return MOVIE_READ_ERROR;
  }
  // With the queue empty but the file fully read, feed sends the end of the data. The decoder then
  // gives up its last frames and finally answers AVERROR_EOF above.
  if (!r->packets[d].empty() || r->demuxed_all) {
    if (feed(r, d, c)) return MOVIE_READ_NOTHING;
    movie_file_error(error, error_size, "the movie's %s data is damaged", d ? "sound" : "picture");
    return MOVIE_READ_ERROR;
  }
  return demux(r, error, error_size);
}

bool movie_reader_rewind(MovieReader* r, char* error, u32 error_size) {
  // Seeks by byte, as the start of the file is wanted whatever the time stamps say. It comes first
  // so that a failure leaves the queues and decoders as they were.
  if (av_seek_frame(r->format, -1, 0, AVSEEK_FLAG_BYTE) < 0) {
    movie_file_error(error, error_size, "the movie cannot start again from its beginning");
    return false;
  }
  drop_packets(r);
  // Besides dropping old reference pictures, the flush takes a drained decoder out of its end
  // state; without it new packets would be refused.
  avcodec_flush_buffers(r->video);
  if (r->audio) avcodec_flush_buffers(r->audio);
  r->demuxed_all = false;
  r->decoder_done[0] = r->decoder_done[1] = false;
  r->flushed[0] = r->flushed[1] = false;
  // The next pass starts where this one's pictures end.
  r->pass_offset = r->next_video_time;
  r->next_audio_time = r->next_video_time;
  return true;
}
