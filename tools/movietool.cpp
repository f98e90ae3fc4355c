// movietool.cpp -- the movie tool: encodes a movie for the disc from generated pictures and an
// optional WAV file, through the platform's movie writer.

#include "platform/moviefile/movie_file.h"
#include "tools/bundle.h"
#include "tools/moviegen.h"
#include "tools/quoted.h"
#include "tools/wav.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns a command line into one movie_encode call. parse fills an Options, checking each value as
// it is read; main then loads the WAV file if one was named and starts the encoding. The exit
// status is 2 for a bad command line, 1 when reading or encoding fails, and 0 for success or help.
const char kUsage[] =
    "usage: movietool -o OUT.SFD --size WxH --frames N [--rate N[/D]] [--pattern bars|rings]\n"
    "                 [--wav FILE] [--quality Q]\n"
    "  encodes N pictures of the pattern (bars by default) at the rate (30 a second by default)\n"
    "  and the WAV file's sound (16-bit or 8-bit PCM at 32000, 44100 or 48000 Hz, cut to the\n"
    "  movie's length) into an MPEG program stream; quality 1 (best) to 31, 3 by default\n"
    "       movietool --help\n";

// A whole positive number no larger than max, or 0.
s32 number(const std::string& s, s32 max) {
  // Nine digits fit even a 32-bit long, so strtol cannot overflow. Signs, spaces and fractions are
  // refused here, which is why no end pointer is needed below.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  const long v = std::strtol(s.c_str(), nullptr, 10);
  return v > 0 && v <= max ? s32(v) : 0;
}

// "A" + separator + "B" as two numbers; false when either is not one.
bool pair_of(const std::string& s, char separator, s32 max, s32* a, s32* b) {
  // The split is at the first separator, so in "1x2x3" the second half is "2x3", which number
  // refuses.
  const size_t at = s.find(separator);
  if (at == std::string::npos) return false;
  *a = number(s.substr(0, at), max);
  *b = number(s.substr(at + 1), max);
  return *a && *b;
}

struct Options {
  std::string output, wav, pattern = "bars";
  // Zero width and frames mean "not given yet". The last two fields, the sound's rate and
  // channels, stay 0 here because movie_encode takes them from the WAV data.
  MovieWriterSettings settings{0, 0, 30, 1, 3, 0, 0};
  s32 frames = 0;
};

// Parses the command line; returns 0, or the exit status after a message.
int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      // A negative status lets main tell help, which ends with 0, from parse's own 0, which means
      // carry on.
      return -1;
    }
    const bool valued = a == "-o" || a == "--size" || a == "--frames" || a == "--rate" ||
                        a == "--pattern" || a == "--wav" || a == "--quality";
    if (!valued) {
      std::fprintf(stderr, "movietool: %s %s\n",
                   !a.empty() && a[0] == '-' ? "unknown option" : "unexpected argument",
                   tool_quoted(a).c_str());
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "movietool: %s needs a value\n", a.c_str());
      return 2;
    }
    // The next argument is taken as the value even if it begins with '-'. An option given again
    // replaces the earlier value.
    const std::string v = argv[++i];
    bool ok = true;
    if (a == "-o") {
      o.output = v;
    } else if (a == "--wav") {
      o.wav = v;
    } else if (a == "--pattern") {
      o.pattern = v;
      ok = movie_pattern_known(v);
    } else if (a == "--size") {
      // Both sides must be even because the chroma planes hold one sample for each 2x2 block.
      ok = pair_of(v, 'x', MOVIE_MAX_SIDE, &o.settings.width, &o.settings.height) &&
           o.settings.width % 2 == 0 && o.settings.height % 2 == 0;
    } else if (a == "--frames") {
      ok = (o.frames = number(v, 100000)) != 0;
    } else if (a == "--rate") {
      // A whole rate goes up to 1000, while a fraction such as 30000/1001 needs the larger limit
      // on both parts.
      if (v.find('/') == std::string::npos) {
        o.settings.rate_num = number(v, 1000);
        o.settings.rate_den = 1;
        ok = o.settings.rate_num != 0;
      } else {
        ok = pair_of(v, '/', 1000000, &o.settings.rate_num, &o.settings.rate_den);
      }
    } else {
      ok = (o.settings.quality = number(v, 31)) != 0;
    }
    if (!ok) {
      std::fprintf(stderr, "movietool: %s %s is not valid\n", a.c_str(), tool_quoted(v).c_str());
      return 2;
    }
  }
  // Testing the width is enough for --size, since pair_of accepts only two nonzero numbers.
  if (o.output.empty() || !o.settings.width || !o.frames) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const int status = parse(argc, argv, o)) return status < 0 ? 0 : status;
  std::string problem;
  WavData wav;
  // Without --wav the WavData stays as constructed; movie_encode writes no sound when it holds no
  // frames.
  if (!o.wav.empty()) {
    std::vector<u8> bytes;
    if (!bundle_read_file(o.wav, bytes, problem)) {  // its message names the file
      std::fprintf(stderr, "movietool: %s\n", tool_printable(problem).c_str());
      return 1;
    }
    if (!wav_read(bytes, wav, problem)) {
      std::fprintf(stderr, "movietool: %s: %s\n", tool_quoted(o.wav).c_str(), problem.c_str());
      return 1;
    }
  }
  if (!movie_encode(o.output, o.pattern, o.settings.width, o.settings.height, o.frames,
                    o.settings.rate_num, o.settings.rate_den, o.settings.quality, &wav, problem)) {
    std::fprintf(stderr, "movietool: %s: %s\n", tool_quoted(o.output).c_str(), problem.c_str());
    return 1;
  }
  return 0;
}
