// cmd_args.cpp -- the reference check of the adventure's commands.

#include "adventure/cmds/cmd_args.h"

#include "platform/console_words.h"
#include "platform/os.h"

// Zero passes untested, so callers must still expect none. The debug report's flag is one static
// shared by every command and argument, so later bad words fail silently.
bool ref_word_ok(int k, u32 size) {
  const u32 w = current_args[k];
  if (w == 0 || console_memory_holds(w, size)) return true;
#ifndef NDEBUG
  static bool reported = false;
  if (!reported) {
    reported = true;
    OSReport(
        "duelforge: an adventure command's argument %d (0x%08x) is not an address in console "
        "memory; the command does nothing\n",
        k, w);
  }
#endif
  return false;
}
