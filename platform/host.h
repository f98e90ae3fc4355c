// host.h -- the program's host-side start: command-line options, console memory, the game's
// main thread on a low stack.
#pragma once

#include "platform/types.h"

// A picture of the replay's run to take (--shot): after the frame that took read `read`.
struct HostShot {
  u64 read;
  const char* file;
};

struct HostOptions {
  const char* disc_dir;      // --disc DIR: the directory that stands for the disc
  const char* save_dir;      // --save-dir DIR: where memory cards and settings are kept
  u32 reset_code;            // --reset-code N: passed by a console reset to the restarted program
  u8 language;               // --language en|de|fr|es|it: the console's language setting
  u8 tv_format;              // --tv ntsc|pal|mpal|eurgb60: the console's television format (VI_*)
  bool component_cable;      // --component-cable: a cable that allows progressive scan is connected
  bool unpaced;              // --unpaced: frames are not held to the television's retrace
  bool logic_only;           // --logic-only: frames run their logic and are never drawn
  bool time_frames;          // --time-frames: at the end, the time the frames' parts took
  const char* record_input;  // --record-input FILE: every pad read is recorded into FILE
  const char* replay_input;  // --replay-input FILE: pad reads come from FILE until it ends
  bool verbose;              // --verbose: the developer's notes and the libraries' diagnostics too
  bool seed_given;           // --seed N: the random generator's seed instead of the start-up's
  u32 seed;                  //   time in microseconds
  // --card-a PATH|none, --card-b PATH|none: the card images in slots A and B; "" for an empty
  // slot. Defaults: cards/slot-a.card and cards/slot-b.card under the save directory.
  const char* card_a;
  const char* card_b;
  bool show_collision;  // --show-collision: the fight draws its collision shapes over the frame
  // --humans 0|1|2: the program starts straight into the sample fight with that many human
  // players (0: the computer on both sides; 1: a player on the first port against the computer;
  // 2: players on the first two ports); -1 (the default): the title page and the menus.
  s8 humans;
  // --mode NAME: the game starts in that mode of the front end's instead of the main menu; null
  // for none. The front end checks the name.
  const char* mode;
  bool end_with_replay;    // --end-with-replay: the program ends once the replay is used up
  const char* last_frame;  // --last-frame FILE: the last frame shown is written to FILE (PNG)
  // --hazard K: a puzzle match's arena hazard is kind K (0 to 6) whatever its arena names; -1
  // (the default): the arena's own.
  s8 hazard;
  // --hour H: the adventure starts with its clock at H o'clock (0 to 23) instead of its morning
  // hour, for headless runs and pictures taken at a set time of day; -1 (the default): unchanged.
  s8 hour;
  // --shot N FILE (repeatable): the frame shown once the frame that took the replay's read N has
  // been drawn is written to FILE (PNG); in the order given, which is ascending N.
  const HostShot* shots;
  u32 shot_count;
};

// The options the program was started with (defaults until platform_main has parsed them).
const HostOptions& host_options();

// Parses the command line, reserves console memory, and runs game_main on the game's main
// thread; returns its result. --help prints the usage and ends with status 0. A bad option, a
// --disc that is no readable directory, a --save-dir that is no writable one, or a card image
// that is a directory, lies in no directory or serves both slots, prints one line naming it and
// ends with status 2. A missing save directory (the default or the one given) is created.
int platform_main(int argc, char** argv, int (*game_main)());

// The input layer reports the reset key through this.
void os_set_reset_button(BOOL down);
