// movie_bench.cpp -- a 640 x 448 movie of 60 pictures played full screen at the display's pace,
// as Simple_MoviePlayFullScreen plays it: the kit's decode time per picture (its own thread),
// the main thread's processor time per pass of the loop, and the pictures dropped; against the
// baseline of a player that decodes on the main thread ("inline": decode and show each picture
// on the calling thread), with the ratio of the main thread's time per pass to it.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <time.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/movie/movie_local.h"
#include "kernel/mem/game_heaps.h"
#include "platform/dvd.h"
#include "platform/moviefile/movie_file.h"
#include "platform/sdl/vi.h"
#include "scene/glue/gcdisplay.h"
#include "tools/moviegen.h"

namespace {

constexpr s32 kWidth = 640, kHeight = 448, kPictures = 60;

std::filesystem::path g_disc;
u32 g_dropped;

// The movie on a disc of its own: drifting rings, which change everywhere in every picture.
void start() {
  static bool started;
  if (started) return;
  started = true;
  g_disc = std::filesystem::temp_directory_path() / "movie_bench_disc";
  std::filesystem::create_directories(g_disc / "moviegc");
  std::string error;
  movie_encode((g_disc / "moviegc" / "BENCH.SFD").string(), "rings", kWidth, kHeight, kPictures, 30,
               1, 3, nullptr, error);
  dvd_host_set_root(g_disc.c_str());
  game_heaps_init();
  gc_native_display_init();
  uFrameBlastCount = 1;
  gc_native_display_render(nullptr, nullptr);
  hvMovieSetLogSink([](const char* text) {
    if (std::strstr(text, "dropped frame")) g_dropped++;
  });
}

// The baseline: a player that decodes on the main thread. The same movie is read and decoded
// inline, and each picture shown through the same display; processor seconds per picture.
double inline_seconds() {
  std::ifstream in(g_disc / "moviegc" / "BENCH.SFD", std::ios::binary);
  std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
  struct Cursor {
    std::vector<u8>* bytes;
    size_t at;
  } cursor{&bytes, 0};
  const MovieByteSource source{&cursor,
                               [](void* u, u8* out, s32 size) {
                                 auto* c = static_cast<Cursor*>(u);
                                 const size_t n = std::min(size_t(size), c->bytes->size() - c->at);
                                 std::memcpy(out, c->bytes->data() + c->at, n);
                                 c->at += n;
                                 return s32(n);
                               },
                               [](void* u, s64 offset) {
                                 static_cast<Cursor*>(u)->at = size_t(offset);
                                 return true;
                               },
                               s64(bytes.size())};
  Movie* m = MovieNewFullScreen(kWidth, kHeight);  // its display, not its kit player
  std::vector<u8> picture(size_t(kWidth * kHeight * 3 / 2));
  char error[256];
  const double t0 = thread_seconds();
  MovieReader* r = movie_reader_open(source, -1, error, sizeof error);
  s32 pictures = 0;
  for (MovieReadResult got = MOVIE_READ_NOTHING;
       r && got != MOVIE_READ_END && got != MOVIE_READ_ERROR;) {
    MoviePicture p;
    MovieAudio a;
    got = movie_reader_next(r, MOVIE_STREAM_PICTURES, &p, &a, error, sizeof error);
    if (got != MOVIE_READ_PICTURE) continue;
    u8* to = picture.data();
    for (int plane = 0; plane < 3; plane++) {
      const s32 w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
      for (s32 y = 0; y < h; y++, to += w)
        std::memcpy(to, p.plane[plane] + y * p.stride[plane], size_t(w));
    }
    m->player->frame = MovieFrame{picture.data(), kWidth, kHeight, pictures++, p.time};
    displayMovieFrame(m->player);
    gc_native_display_render_movie();
  }
  movie_reader_close(r);
  const double seconds = thread_seconds() - t0;
  MovieDelete(m);
  return seconds / std::max(pictures, 1);
}

// The main thread's processor time per pass and its ratio to decoding and showing a picture on
// the main thread; counters: "decode ms/picture" on the kit's thread and "dropped" pictures.
void BM_MovieFullScreen640x448(benchmark::State& state) {
  start();
  vi_host_set_paced(TRUE);
  double main_seconds = 0, decode_ns = 0, decoded = 0, passes = 0;
  g_dropped = 0;
  for (auto _ : state) {
    Movie* m = MovieNewFullScreen(kWidth, kHeight);
    MoviePlayFullScreen(m, "BENCH.SFD");
    const double t0 = thread_seconds();
    for (;;) {
      const u32 drawn = scn_ctrl.frames_drawn;
      if (MovieUpdate(m)) break;
      if (scn_ctrl.frames_drawn == drawn) movie_redraw_last_frame();
      gc_native_display_render_movie();
      passes++;
    }
    main_seconds += thread_seconds() - t0;
    const MovieKitHostStats stats = movie_kit_host_stats(m->player->handle);
    decode_ns += f64(stats.decode_ns);
    decoded += f64(stats.pictures_decoded);
    MovieDelete(m);
  }
  vi_host_set_paced(FALSE);
  const double baseline = inline_seconds();
  state.counters["decode ms/picture"] = decode_ns / 1e6 / std::max(decoded, 1.0);
  state.counters["dropped"] = g_dropped;
  const double per_pass = main_seconds / std::max(passes, 1.0);
  bench_report(state, "main ms/pass", per_pass * 1e3, "ms", per_pass / baseline,
               "decoding and showing a picture on the main thread");
}
BENCHMARK(BM_MovieFullScreen640x448)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
