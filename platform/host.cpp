// host.cpp -- command-line options, the console reset by re-execution, and the program start.

#include "platform/host.h"

#include "platform/console_memory.h"
#include "platform/os.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// The values are positional and must follow the order of HostOptions' members: a member added in
// the middle shifts each value after it.
HostOptions g_options{nullptr, nullptr, 0,       OS_LANG_ENGLISH, 0,       false, false,   false,
                      false,   nullptr, nullptr, false,           false,   0,     nullptr, nullptr,
                      false,   -1,      nullptr, false,           nullptr, -1,    -1,      nullptr,
                      0};
// Options that belong to one run are left out too: the input recording, the replay, its end and
// the shots. It stays empty until parse runs, and OSResetSystem takes that as having nothing to
// restart.
std::vector<std::string> g_argv;  // the command line, less any --reset-code, for a reset
// The strings here own the characters that g_options points to, so they must not change once their
// c_str() has been stored there.
std::string g_disc_default;
std::string g_save_default;
std::string g_card_paths[2];  // slots A and B, resolved
// Grows while parse reads the options. g_options gets its address only afterwards, since a
// push_back can move the elements.
std::vector<HostShot> g_shots;

// Printed as it stands by --help. --reset-code is accepted by parse but not listed, as
// OSResetSystem is what adds it.
const char kUsage[] =
    "usage: duelforge [--disc DIR] [--save-dir DIR] [--language en|es|de|fr|it]\n"
    "                 [--tv ntsc|pal|mpal|eurgb60] [--component-cable] [--unpaced] [--verbose]\n"
    "                 [--logic-only] [--time-frames]\n"
    "                 [--card-a PATH|none] [--card-b PATH|none] [--show-collision]\n"
    "                 [--record-input FILE | --replay-input FILE] [--seed N] [--humans 0|1|2]\n"
    "                 [--mode NAME] [--hazard K] [--hour H] [--end-with-replay]\n"
    "                 [--last-frame FILE] [--shot N FILE]\n"
    "  --disc DIR       the directory that stands for the game disc (default: the sample disc)\n"
    "  --save-dir DIR   where memory cards and settings are kept (default: "
    "$XDG_DATA_HOME/duelforge)\n"
    "  --language L     the console's language: en, es, de, fr or it (default: en)\n"
    "  --tv FORMAT      the television format: ntsc, pal (50 Hz), mpal or eurgb60 (default: ntsc)\n"
    "  --component-cable  a cable that allows progressive scan is connected\n"
    "  --unpaced        run frames as fast as possible instead of at the television's rate\n"
    "  --logic-only     run the frames' logic only, never drawing them (with --unpaced, to time\n"
    "                   the game's logic)\n"
    "  --time-frames    when the program ends, report the frames run and the time that the\n"
    "                   start-up, the frames' logic (its process pass, its file and sound ticks)\n"
    "                   and their drawing took\n"
    "  --card-a PATH    the memory card in slot A: a card image, made blank when missing, or\n"
    "                   none (default: cards/slot-a.card in the save directory)\n"
    "  --card-b PATH    the memory card in slot B: a card image, empty while it does not exist,\n"
    "                   or none (default: cards/slot-b.card in the save directory)\n"
    "  --record-input FILE  record every controller read into FILE\n"
    "  --replay-input FILE  read the controllers from a recorded FILE, then from the devices\n"
    "  --end-with-replay  end the program once the replayed input is used up\n"
    "  --last-frame FILE  when the program ends, write the last frame shown to FILE (PNG)\n"
    "  --shot N FILE    write the frame shown once the replay's read N (from 1) has been drawn to\n"
    "                   FILE (PNG); may be given again with a larger N\n"
    "  --verbose        also report the developer's notes: the libraries' diagnostics and the\n"
    "                   services not built yet\n"
    "  --show-collision draw the fight's collision shapes over the frame: the fighters' spheres\n"
    "                   and cylinders, the arena's obstacles\n"
    "  --seed N         seed the random numbers with N (0 to 4294967295) instead of the\n"
    "                   start-up's time, so that a run can be repeated\n"
    "  --humans N       start straight into the sample fight with N human players: 0 the\n"
    "                   computer on both sides, 1 the first controller against the computer, 2\n"
    "                   the first two controllers against each other\n"
    "  --mode NAME      start in a mode instead of the main menu: puzzle (a human against the\n"
    "                   computer), puzzle-demo (the computer on both sides), board (the board\n"
    "                   game, two players), board-computer (the board game, the first\n"
    "                   controller against the computer), board-demo (the board game's\n"
    "                   demonstration),\n"
    "                   options, controls or music (the game options, the controller set-up or\n"
    "                   the soundtrack player, then the main menu), adventure (the main\n"
    "                   menu's adventure entry on the first controller), menu (the main menu,\n"
    "                   past the title and the memory card screen)\n"
    "  --hazard K       a puzzle match's arena hazard is kind K whatever its arena: 0 the\n"
    "                   grinder, 1 the chomper, 2 the crusher, 3 the falling weights, 4 the\n"
    "                   lightning, 5 the snake, 6 the flame pit\n"
    "  --hour H         the adventure starts with its clock at H o'clock (0 to 23) instead of\n"
    "                   5 in the morning\n";

// One line naming what is wrong, and status 2; the usage is for --help.
[[noreturn]] void usage_error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The format attribute is on the separate declaration above because it cannot follow the parameter
// list of a definition. With it the compiler checks each call's arguments against the format.
[[noreturn]] void usage_error(const char* fmt, ...) {
  std::fprintf(stderr, "duelforge: ");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, " (duelforge --help lists the options)\n");
  std::exit(2);
}

// Whether a file can be made in the directory: tried, as permission bits do not tell for every
// user and file system.
bool can_create_file_in(const char* dir) {
  // mkstemp overwrites the six X's in place, so the name must be in a writable buffer, and the
  // same buffer then holds the real name for unlink.
  std::string probe = std::string(dir) + "/.duelforge-write-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

// A directory the program reads (the disc) or writes (the saves): it must exist as a directory
// and allow that access. A missing save directory is made, with its missing parents.
void check_directory(const char* option, const char* path, bool write, bool make_missing) {
  struct stat st;
  // Declared out here because why may point into it until the message is printed.
  std::string made_error;
  // Only a path that does not exist is made. Another failure, such as a parent that is a plain
  // file, falls through to the second stat, which reports it.
  if (stat(path, &st) != 0 && errno == ENOENT && make_missing) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) made_error = "cannot be made (" + ec.message() + ")";
  }
  const char* why = nullptr;
  // Asked again because the directory may just have been made, and so that errno belongs to this
  // call. A failed creation gives its own reason in preference to "does not exist". Reading needs
  // both R_OK, to list the directory, and X_OK, to reach the files in it.
  if (stat(path, &st) != 0)
    why = !made_error.empty() ? made_error.c_str()
          : errno == ENOENT   ? "does not exist"
                              : std::strerror(errno);
  else if (!S_ISDIR(st.st_mode))
    why = "is not a directory";
  else if (write ? !can_create_file_in(path) : access(path, R_OK | X_OK) != 0)
    why = write ? "cannot be written" : "cannot be read";
  if (!why) return;
  std::fprintf(stderr, "duelforge: %s %s: %s\n", option, path, why);
  std::exit(2);
}

// Matches the exact lower-case name. *out is written only on a match, so an unknown name leaves
// the caller's value as it was.
bool parse_tv_format(const char* s, u8* out) {
  // The video library's format numbers.
  static const struct {
    const char* name;
    u8 format;
  } kFormats[] = {{"ntsc", 0}, {"pal", 1}, {"mpal", 2}, {"eurgb60", 5}};
  for (const auto& f : kFormats)
    if (std::strcmp(s, f.name) == 0) {
      *out = f.format;
      return true;
    }
  return false;
}

// Works as parse_tv_format does: an exact match, with *out untouched when the code is unknown.
bool parse_language(const char* s, u8* out) {
  static const struct {
    const char* name;
    u8 lang;
  } kLangs[] = {{"en", OS_LANG_ENGLISH},
                {"de", OS_LANG_GERMAN},
                {"fr", OS_LANG_FRENCH},
                {"es", OS_LANG_SPANISH},
                {"it", OS_LANG_ITALIAN}};
  for (const auto& l : kLangs)
    if (std::strcmp(s, l.name) == 0) {
      *out = l.lang;
      return true;
    }
  return false;
}

// Must run before the options are read, since they replace the pointers set here. The disc's
// default is beside the executable, whatever the current directory is.
void set_defaults(const char* argv0) {
  std::string exe = argv0;
  char buf[4096];
  // readlink does not end the text with a zero, so its length is taken from n. When the link
  // cannot be read, argv0 stays as the fallback.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) exe.assign(buf, static_cast<std::size_t>(n));
  // For example /opt/game/duelforge gives /opt/game/disc, and a bare "duelforge" without a slash
  // gives ./disc.
  std::size_t slash = exe.rfind('/');
  g_disc_default = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/disc";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A variable that is set but empty counts as unset. With HOME=/home/p and no XDG_DATA_HOME the
  // result is /home/p/.local/share/duelforge; with neither it starts at the current directory.
  if (xdg && *xdg)
    g_save_default = std::string(xdg) + "/duelforge";
  else
    g_save_default = std::string(home && *home ? home : ".") + "/.local/share/duelforge";
  g_options.disc_dir = g_disc_default.c_str();
  g_options.save_dir = g_save_default.c_str();
}

// A slot's card image: the option's path (checked: not a directory, in a directory that
// exists), "" for "none", or the default under the save directory.
// A file the program writes: not a directory, in a directory that exists.
void check_file_to_write(const char* option, const char* path) {
  // Empty for a bare name such as "last.png", in which case the current directory is the one
  // checked below.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  struct stat st;
  const char* why = nullptr;
  // A path that does not exist yet is no error, as the file can be made later; only its directory
  // has to be there.
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
    why = "is a directory";
  else if (stat(parent.empty() ? "." : parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    why = "its directory does not exist";
  if (!why) return;
  std::fprintf(stderr, "duelforge: %s %s: %s\n", option, path, why);
  std::exit(2);
}

// Reads g_options.save_dir, so it must be called once all options are in. The default path is not
// checked here, so a cards directory that is still missing does not end the program.
void resolve_card(const char* option, const char* given, const char* name, std::string* out) {
  if (!given) {
    *out = std::string(g_options.save_dir) + "/cards/" + name;
    return;
  }
  // The bare word is reserved; a card image that really has this name can be given as ./none.
  if (std::strcmp(given, "none") == 0) {
    out->clear();
    return;
  }
  *out = given;
  check_file_to_write(option, given);
}

// Sets the defaults, reads the options from left to right, then makes the checks that involve
// several options, and resolves the card paths last. A repeated option replaces its earlier value,
// except --shot, which adds to the list. Any error ends the program with status 2.
void parse(int argc, char** argv) {
  set_defaults(argv[0]);
  bool save_dir_given = false;
  const char* card_given[2] = {nullptr, nullptr};
  g_argv.assign(1, argv[0]);
  for (int i = 1; i < argc; i++) {
    // value() moves i on to the option's value, so the option's own index is kept for the copy
    // into g_argv at the end of the loop.
    const int first = i;
    const char* a = argv[i];
    // Takes the next word whatever it looks like: in "--disc --verbose" the second word is the
    // directory's name, not an option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage_error("%s needs a value", a);
      return argv[++i];
    };
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (std::strcmp(a, "--disc") == 0) {
      g_options.disc_dir = value();
      check_directory("--disc", g_options.disc_dir, false, false);
    } else if (std::strcmp(a, "--save-dir") == 0) {
      g_options.save_dir = value();
      check_directory("--save-dir", g_options.save_dir, true, true);
      save_dir_given = true;
    } else if (std::strcmp(a, "--verbose") == 0) {
      g_options.verbose = true;
    } else if (std::strcmp(a, "--show-collision") == 0) {
      g_options.show_collision = true;
    } else if (std::strcmp(a, "--language") == 0) {
      const char* v = value();
      if (!parse_language(v, &g_options.language)) usage_error("unknown language '%s'", v);
    } else if (std::strcmp(a, "--tv") == 0) {
      const char* v = value();
      if (!parse_tv_format(v, &g_options.tv_format))
        usage_error("unknown television format '%s'", v);
    } else if (std::strcmp(a, "--component-cable") == 0) {
      g_options.component_cable = true;
    } else if (std::strcmp(a, "--unpaced") == 0) {
      g_options.unpaced = true;
    } else if (std::strcmp(a, "--logic-only") == 0) {
      g_options.logic_only = true;
    } else if (std::strcmp(a, "--time-frames") == 0) {
      g_options.time_frames = true;
    } else if (std::strcmp(a, "--card-a") == 0 || std::strcmp(a, "--card-b") == 0) {
      // "--card-" is seven characters long, so a[7] is the slot's letter and the comparison gives
      // index 0 for a and 1 for b. The path is resolved after the loop because --save-dir may
      // still follow.
      card_given[a[7] == 'b'] = value();
    } else if (std::strcmp(a, "--record-input") == 0) {
      g_options.record_input = value();
      continue;  // a reset starts a fresh run on the devices: the file was this run's
    } else if (std::strcmp(a, "--replay-input") == 0) {
      g_options.replay_input = value();
      continue;
    } else if (std::strcmp(a, "--end-with-replay") == 0) {
      g_options.end_with_replay = true;
      continue;  // as the replay, this run's alone
    } else if (std::strcmp(a, "--last-frame") == 0) {
      g_options.last_frame = value();
      check_file_to_write("--last-frame", g_options.last_frame);
    } else if (std::strcmp(a, "--shot") == 0) {
      const char* v = value();
      char* end;
      // strtoull reports overflow only through errno and does not clear it on success, so an old
      // ERANGE would otherwise refuse a good number.
      errno = 0;
      // The checks below refuse an empty word, trailing characters and a first '-', which strtoull
      // would accept and wrap round to a huge number.
      const unsigned long long read = std::strtoull(v, &end, 10);
      if (!*v || *end || *v == '-' || errno == ERANGE || read == 0)
        usage_error("bad --shot read '%s' (a whole number from 1)", v);
      // Because the list is kept strictly ascending, comparing with the last entry is enough:
      // after 10, 25 is accepted and another 10 is refused.
      if (!g_shots.empty() && read <= g_shots.back().read)
        usage_error("--shot %s: the shots' reads must ascend", v);
      const char* file = value();
      check_file_to_write("--shot", file);
      g_shots.push_back({read, file});
      continue;  // as the replay, this run's alone
    } else if (std::strcmp(a, "--seed") == 0) {
      const char* v = value();
      char* end;
      errno = 0;
      // Base 0 also takes hexadecimal and octal: 0x10 is 16 and 010 is 8. The --shot read above is
      // decimal only.
      const unsigned long long seed = std::strtoull(v, &end, 0);
      if (!*v || *end || *v == '-' || errno == ERANGE || seed > 0xFFFFFFFFull)
        usage_error("bad seed '%s' (a whole number from 0 to 4294967295)", v);
      // Kept apart from the value so that --seed 0 differs from no seed at all.
      g_options.seed_given = true;
      g_options.seed = static_cast<u32>(seed);
    } else if (std::strcmp(a, "--humans") == 0) {
      const char* v = value();
      // Exactly one character is accepted, so "02" is refused, and the digit's distance from '0'
      // is the number.
      if (std::strlen(v) != 1 || v[0] < '0' || v[0] > '2')
        usage_error("bad number of human players '%s' (0, 1 or 2)", v);
      g_options.humans = s8(v[0] - '0');
    } else if (std::strcmp(a, "--mode") == 0) {
      // Stored as given; the name is not compared with the known modes here.
      g_options.mode = value();
    } else if (std::strcmp(a, "--hazard") == 0) {
      const char* v = value();
      if (std::strlen(v) != 1 || v[0] < '0' || v[0] > '6')
        usage_error("bad hazard kind '%s' (0 to 6)", v);
      g_options.hazard = s8(v[0] - '0');
    } else if (std::strcmp(a, "--hour") == 0) {
      const char* v = value();
      char* end;
      const long hour = std::strtol(v, &end, 10);
      // A first character that is a digit rules out an empty word, a sign and leading spaces, so
      // hour cannot be negative. An overflowing number comes back as LONG_MAX and fails the upper
      // bound, so errno is not needed. The cast is there because isdigit is undefined for negative
      // char values.
      if (!std::isdigit(static_cast<unsigned char>(v[0])) || *end || hour > 23)
        usage_error("bad hour '%s' (a whole number from 0 to 23)", v);
      g_options.hour = s8(hour);
    } else if (std::strcmp(a, "--reset-code") == 0) {
      const char* v = value();
      char* end;
      // OSResetSystem writes the code in decimal without leading zeros, which base 0 reads back as
      // the same number.
      unsigned long code = std::strtoul(v, &end, 0);
      if (*end || code > 0xFFFFFFFFul) usage_error("bad reset code '%s'", v);
      g_options.reset_code = static_cast<u32>(code);
      continue;  // not kept for the next reset: that one brings its own code
    } else {
      usage_error("unknown option '%s'", a);
    }
    // Keeps the option and any value it took for a reset: "--seed 7" adds both words, "--unpaced"
    // just one. Options that left through continue above never get here.
    for (int k = first; k <= i; k++) g_argv.push_back(argv[k]);
  }
  // Tested after the loop because the options may come in any order.
  if (g_options.end_with_replay && !g_options.replay_input)
    usage_error("--end-with-replay needs --replay-input FILE");
  if (!g_shots.empty() && !g_options.replay_input) usage_error("--shot needs --replay-input FILE");
  if (g_options.logic_only && (g_options.last_frame || !g_shots.empty()))
    usage_error("--last-frame and --shot need the frames drawn, which --logic-only skips");
  // The list is complete now, so its address stays valid.
  g_options.shots = g_shots.data();
  g_options.shot_count = u32(g_shots.size());
  // The default directory is checked, and made when missing, only if no other was given, so a run
  // with --save-dir leaves no unused default behind.
  if (!save_dir_given) check_directory("the save directory", g_options.save_dir, true, true);
  resolve_card("--card-a", card_given[0], "slot-a.card", &g_card_paths[0]);
  resolve_card("--card-b", card_given[1], "slot-b.card", &g_card_paths[1]);
  // An empty path is a slot without a card, so two slots set to "none" do not clash.
  if (!g_card_paths[0].empty() && !g_card_paths[1].empty()) {
    std::error_code ea, eb;
    // weakly_canonical resolves links and ".." in the part of the path that exists and keeps the
    // rest, so it also works for an image not made yet: cards/x.card and ./cards/../cards/x.card
    // compare equal.
    const auto a = std::filesystem::weakly_canonical(g_card_paths[0], ea);
    const auto b = std::filesystem::weakly_canonical(g_card_paths[1], eb);
    // If either path could not be resolved, the two are compared as plain text instead.
    if (ea || eb ? g_card_paths[0] == g_card_paths[1] : a == b) {
      std::fprintf(stderr, "duelforge: --card-a and --card-b name the same card image %s\n",
                   g_card_paths[0].c_str());
      std::exit(2);
    }
  }
  g_options.card_a = g_card_paths[0].c_str();
  g_options.card_b = g_card_paths[1].c_str();
}

int (*g_game_main)();
// Adapts the game's entry, which takes no argument, to the signature console_run_on_low_stack is
// given. The entry comes through g_game_main, which must be set first.
int run_game(void*) { return g_game_main(); }
}  // namespace

// Refers to the live options, so a caller sees the command line's values only after platform_main
// has parsed them.
const HostOptions& host_options() { return g_options; }

// Parsing comes first so that a bad option or --help ends the program before the console's memory
// is set up, and so that the verbose flag is known to the next line.
int platform_main(int argc, char** argv, int (*game_main)()) {
  parse(argc, argv);
  os_host_set_notes(g_options.verbose);  // a normal run reports only what the player must know
  console_memory_init();
  g_game_main = game_main;
  return console_run_on_low_stack(run_game, nullptr);
}

// A restart replaces the process image, so no variable survives it; the reset code travels on the
// command line. After "duelforge --unpaced --replay-input r", code 5 starts "duelforge --unpaced
// --reset-code 5", and parse puts the 5 in reset_code.
void OSResetSystem(int reset, u32 resetCode, BOOL forceMenu) {
  if (reset == OS_RESET_SHUTDOWN || g_argv.empty()) os_host_exit_now(0);
  std::fflush(nullptr);  // the new program image starts with empty buffers
  // Works on a copy, so the code is not added to g_argv itself.
  std::vector<std::string> args = g_argv;
  args.push_back("--reset-code");
  args.push_back(std::to_string(resetCode));
  std::vector<char*> cargs;
  // The pointers are taken only once args is complete, as a later push_back could move the
  // strings' characters. execv needs the closing null to find the end of the list.
  for (std::string& s : args) cargs.push_back(s.data());
  cargs.push_back(nullptr);
  // This link names the running executable, so the restart depends neither on argv[0] nor on the
  // current directory. execv returns only when it fails, which leads to the panic.
  execv("/proc/self/exe", cargs.data());
  OSPanic(__FILE__, __LINE__, "OSResetSystem: could not restart the program");
}
