// debug_local.h -- the sound library's debug print and its stop for broken invariants.
#pragma once

#include "audio/hsl/hsl.h"

// Formats into a 260-byte buffer and hands the text to the print sink (hsl.h).
void hslDebugPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A state the library's own code must never reach: reports "HSL DID SOMETHING BAD!!!" and, in
// builds with assertions, stops the program naming file and line. Builds without assertions
// go on after the report, and the caller backs out of the operation.
void hslInvariantBroken(const char* what, const char* file, int line);
#define HSL_INVARIANT_BROKEN(what) hslInvariantBroken((what), __FILE__, __LINE__)
