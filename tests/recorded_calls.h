// recorded_calls.h -- stand-ins for the entries of service tables that record every call made to
// them (the routine's name and its arguments as words) and answer canned values, for the tests of
// script commands.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/math/rv_math.h"
#include "platform/console_memory.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

// A call to a stand-in: the routine's name and its arguments as words (floats as their bits,
// addresses as words, a vector as its three components).
struct recorded_call {
  std::string name;
  std::vector<u32> words;
  bool operator==(const recorded_call&) const = default;
};
inline std::vector<recorded_call> recorded_calls;

inline void put_word(std::vector<u32>& out, f32 v) { out.push_back(f2w(v)); }
inline void put_word(std::vector<u32>& out, const RVVECTOR* v) {
  out.insert(out.end(), {f2w(v->x), f2w(v->y), f2w(v->z)});
}
template <class T>
void put_word(std::vector<u32>& out, T* p) {
  out.push_back(addr_to_word(p));
}
template <class R, class... A>
void put_word(std::vector<u32>& out, R (*f)(A...)) {
  out.push_back(addr_to_word(reinterpret_cast<const void*>(f)));
}
template <class T>
void put_word(std::vector<u32>& out, T v) requires std::is_integral_v<T> {
  out.push_back(u32(v));
}

// What a stand-in answers: these values, and addresses of canned_block.
constexpr s32 CANNED_INT = 0x51;
constexpr f32 CANNED_FLOAT = 0.75f;
alignas(8) inline u8 canned_block[16];
inline u32 canned_address() { return addr_to_word(canned_block); }

template <class R>
R canned() {
  if constexpr (std::is_same_v<R, f32>)
    return CANNED_FLOAT;
  else if constexpr (std::is_pointer_v<R>)
    return static_cast<R>(static_cast<void*>(canned_block));
  else if constexpr (!std::is_void_v<R>)
    return R(CANNED_INT);
}

// A name as a template argument.
template <size_t N>
struct stand_in_name {
  char s[N];
  constexpr stand_in_name(const char (&v)[N]) { std::copy_n(v, N, s); }
};

// A stand-in that records its call under Name and answers canned<R>().
template <stand_in_name Name, class F>
struct stand_in;
template <stand_in_name Name, class R, class... A>
struct stand_in<Name, R (*)(A...)> {
  static R fn(A... a) {
    recorded_call c{Name.s, {}};
    (put_word(c.words, a), ...);
    recorded_calls.push_back(c);
    return canned<R>();
  }
};
#define STAND_IN(table, member) table.member = stand_in<#member, decltype(table.member)>::fn

// A recording fake of the operation op, linked in its place (the test links with
// -Wl,--wrap=symbol, op's mangled name): records the call under op's name and answers as a
// stand-in does. params are op's parameters, named; args their names.
#define RECORDING_FAKE(symbol, op, params, args)              \
  extern "C" auto __wrap_##symbol params->decltype(op args) { \
    return stand_in<#op, decltype(&op)>::fn args;             \
  }

// The word of an address, in decimal, for script text.
inline std::string w(const void* p) { return std::to_string(addr_to_word(p)); }
