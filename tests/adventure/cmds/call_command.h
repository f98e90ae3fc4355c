// call_command.h -- runs script command n as a compiled script calls it: the argument count in
// word 0, the arguments from word 1 on.
#pragma once

#include <cassert>
#include <initializer_list>
#include <iterator>

#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

inline void call_command(u32 n, std::initializer_list<u32> args) {
  static u32 words[16];
  assert(args.size() < std::size(words));
  u32 k = 0;
  words[k++] = u32(args.size());
  for (u32 a : args) words[k++] = a;
  current_args = words;
  script_callable_function_table[n - 1].get()();
}
