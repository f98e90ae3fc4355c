// util.cpp -- proc_create and the formatter of disc texts.

#include "fight/util/util.h"

#include <cstdio>
#include <cstring>

#include "fight/game/game_info.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"

// Makes processes with cleared generic data, turns 60 Hz durations into game ticks, and fills disc
// texts with typed values. proc_create hands the data over through this global, which it clears on
// entry and sets once the payload is zeroed, so a caller must read it before the next creation.
// format_text does not hand the disc text to printf: it walks the text itself, lets conversion_of
// name the one conversion it may fill next, and leaves the cutting to bounded_out.
rvhdr* kiq_generic_pdata = nullptr;

rvproc* proc_create(rvproc_entry* entry, s32 pid) {
  kiq_generic_pdata = nullptr;
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(pid, PROC_CREATE_PRIORITY, entry,
                                                    PROC_CREATE_DATA_BYTES, &data);
  if (!process) return nullptr;
  zero_pdata_payload(PROC_CREATE_DATA_BYTES, data);
  kiq_generic_pdata = data;
  return process;
}

s32 game_tick_after(s32 ticks) {
  // Adding 0.5 before truncating rounds to the nearest tick: 31 ticks at a factor of 0.8 give 24.8
  // + 0.5 = 25.3, so 25.
  const s32 scaled = trunc_s32_sat(f32(ticks) * inverse_game_speed + 0.5f);
  // The sum is unsigned because signed overflow is undefined in C++.
  return s32(u32(game_tick_ctr) + u32(scaled));
}

namespace {

// The conversion an argument fills, as it is written in a format.
const char* conversion_of(const text_arg& arg) {
  switch (arg.kind) {
    case text_arg::DECIMAL: return "%d";
    case text_arg::DECIMAL_02: return "%02d";
    case text_arg::STRING: return "%s";
  }
  return "";
}

// Appends to a bounded buffer, keeping room for the closing zero.
struct bounded_out {
  char* out;
  size_t size;
  size_t length = 0;
  void put(const char* text, size_t n) {
    if (size == 0) return;
    // length stays at or below size - 1, so this cannot wrap: size 8 with 5 written leaves room
    // for 2.
    const size_t room = size - 1 - length;
    if (n > room) n = room;
    std::memcpy(out + length, text, n);
    length += n;
  }
};

}  // namespace

size_t format_text(char* out, size_t size, const char* format,
                   std::initializer_list<text_arg> args) {
  bounded_out o{out, size};
  const text_arg* next = args.begin();
  const char* p = format ? format : "";
  while (*p) {
    if (*p != '%') {
      const char* end = std::strchr(p, '%');
      const size_t n = end ? size_t(end - p) : std::strlen(p);
      o.put(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      o.put("%", 1);
      p += 2;
      continue;
    }
    // A value that does not match stays pending for a later '%': "%s %d" with the single decimal 7
    // gives "%s 7".
    if (next != args.end()) {
      const char* conversion = conversion_of(*next);
      const size_t n = std::strlen(conversion);
      if (std::strncmp(p, conversion, n) == 0) {
        char number[16];
        if (next->kind == text_arg::STRING) {
          const char* s = next->text ? next->text : "";
          o.put(s, std::strlen(s));
        } else {
          const int len =
              std::snprintf(number, sizeof number, next->kind == text_arg::DECIMAL ? "%d" : "%02d",
                            int(next->number));
          o.put(number, size_t(len));
        }
        ++next;
        p += n;
        continue;
      }
    }
    o.put(p, 1);  // a '%' that starts no expected conversion is a character of the text
    ++p;
  }
  if (size) out[o.length] = '\0';
  return o.length;
}
