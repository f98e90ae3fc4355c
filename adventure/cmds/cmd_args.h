// cmd_args.h -- how the adventure's commands read the words that are texts or references.
//
// A text word is 0 (no text), a 1-based offset into the script's string pool, or the address of
// a text inside a loaded script's image; any other word gives the operation no text.
// A reference word (an object, a vector, a record or a table the script holds) is 0, which the
// operation takes as none, or an address inside console memory; any other word makes the command
// do nothing, with a result of 0 where it has one, and is reported once in debug builds.
#pragma once

#include <type_traits>

#include "kernel/script/rv_cmdscript.h"
#include "platform/types.h"

// Argument k as a text.
inline const char* text_arg(int k) { return script_text_arg(k); }

// Whether reference argument k may be used: 0, or size bytes inside console memory.
bool ref_word_ok(int k, u32 size);
template <class T>
bool ref_ok(int k) {
  if constexpr (std::is_void_v<T>)
    return ref_word_ok(k, 4);
  else
    return ref_word_ok(k, sizeof(T));
}
