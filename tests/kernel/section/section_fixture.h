// section_fixture.h -- shared set-up of the bundle, hardware-file and section tests: the heaps,
// the kernel, the file library on a temporary disc, and bundles packed by the bundle tool whose
// records and tables live in static storage (below 4 GB, as the build's tables do).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/file/rv_fileinfo.h"
#include "tools/bundle.h"

namespace section_test {

const std::string& disc_dir();

// The language index and refresh rate the tests choose (the code under test asks for them).
extern s32 test_language;
extern s32 test_refresh_rate;

constexpr s32 MAX_MEMBERS = 48;

// A packed bundle and its records and table. Declare instances at namespace scope.
struct TestBundle {
  rv_file_info self;
  rv_file_info records[MAX_MEMBERS];
  rv_file_table rows[MAX_MEMBERS + 2];
  char names[MAX_MEMBERS + 1][40];
  s32 count;
  std::vector<u8> image;
  rv_file_info* member(s32 n) { return &records[n]; }
  rv_file_table* table() { return rows; }
};

// Bytes of a member made with seed: byte i = pattern_byte(seed, i).
inline u8 pattern_byte(u32 seed, u32 i) { return u8((i * 37u + seed * 101u + (i >> 8)) & 0xFF); }
std::vector<u8> pattern(u32 size, u32 seed);
::testing::AssertionResult holds_pattern(const u8* at, u32 size, u32 seed);

// Packs the members into "art/<name>" of the disc and fills b's records and table to match.
void make_bundle(TestBundle& b, const char* name, const std::vector<BundleMember>& members);

// Runs frames (process pass, then file tick) until done() holds; false after a few seconds.
// `frames` (when given) receives the number of frames run.
bool run_frames_until(const std::function<bool()>& done, int* frames = nullptr);
// Ticks the file library until done() holds; false after a few seconds.
bool tick_until(const std::function<bool()>& done);

}  // namespace section_test
