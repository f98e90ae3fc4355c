// util.h -- small services of the fight runtime that every mode shares: a process made the
// common way (proc_create), the comparisons of frame-counter ticks and the lockout tick, and the
// formatter of disc texts used as formats.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "kernel/proc/rv_proc.h"
#include "platform/types.h"

// ---- Processes -------------------------------------------------------------------------------

constexpr s32 PROC_CREATE_PRIORITY = 31;
constexpr u32 PROC_CREATE_DATA_BYTES = 40;  // the generic data's size, its header included

// The generic data of the process proc_create made last, for its caller to fill (null after a
// failed creation).
extern rvhdr* kiq_generic_pdata;
// A process with its own stack, priority 31, and 40 bytes of generic data (zeroed), left in
// kiq_generic_pdata; null when it cannot be made.
rvproc* proc_create(rvproc_entry* entry, s32 pid);
// The words of generic process data, after its header.
inline s32* pdata_words(rvhdr* data) {
  return reinterpret_cast<s32*>(reinterpret_cast<u8*>(data) + sizeof(rvhdr));
}

// ---- Ticks ----------------------------------------------------------------------------------

// Ticks of the frame counters are compared two ways, and each test keeps its own: signed (a tick
// "not later than" another) or unsigned (a tick "below" another). They differ for a tick that is
// negative, which the signed test takes for long past and the unsigned one for far ahead.
inline bool tick_not_later(s32 tick, s32 than) { return tick <= than; }
inline bool tick_below(s32 tick, s32 than) { return u32(tick) < u32(than); }
// The game tick `ticks` ticks of 60 Hz from now, game_tick_ctr + int(ticks x inverse_game_speed
// + 0.5), so that a lockout lasts as long at 50 Hz as at 60; the sum wraps as the counter does.
s32 game_tick_after(s32 ticks);

// ---- Disc texts as formats -------------------------------------------------------------------

// One value a text is formatted with, and the conversion the caller expects it to fill: "%d",
// "%02d" or "%s".
struct text_arg {
  enum kind_t : u8 { DECIMAL, DECIMAL_02, STRING } kind;
  s32 number;
  const char* text;
};
inline text_arg fmt_d(s32 n) { return {text_arg::DECIMAL, n, nullptr}; }
inline text_arg fmt_02d(s32 n) { return {text_arg::DECIMAL_02, n, nullptr}; }
inline text_arg fmt_s(const char* s) { return {text_arg::STRING, 0, s}; }

// Formats a text that comes from the disc (a string bank's, a script's) with the caller's values.
// Each value fills the first place of its conversion after the previous one; every other '%'
// sequence, and a conversion left over when the values are used up, is copied as it stands,
// except "%%", which gives '%'. A null string value prints as "". The result is cut to fit `size`
// and always ends in a zero (nothing is written when size is 0). Returns the length written.
size_t format_text(char* out, size_t size, const char* format,
                   std::initializer_list<text_arg> args);
