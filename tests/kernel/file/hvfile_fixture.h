// hvfile_fixture.h -- shared set-up of the file library tests: the heaps, the library started
// as the game starts it, a temporary disc and host write directory, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include "kernel/file/hvfile_local.h"

#include <string>
#include <vector>

namespace hvfile_test {

// The temporary disc directory (the disc root) and host write directory.
const std::string& disc_dir();
const std::string& write_dir();

// Writes a file of the disc whose byte i is pattern_byte(seed, i).
void make_disc_file(const std::string& rel, u32 size, u32 seed);
inline u8 pattern_byte(u32 seed, u64 i) {
  return static_cast<u8>((i * 131u + seed * 7u + (i >> 9)) & 0xFF);
}
// True when buf holds bytes [offset, offset + n) of the file made with seed.
::testing::AssertionResult holds_pattern(const u8* buf, u32 n, u64 offset, u32 seed);

// Ticks until the command's completion was delivered; fails the test after a few seconds.
_hvFileAsyncResult wait(hvFileCommand* cmd);
// Opens a disc path and expects success.
hvFile* open_ok(const char* path);

// Records every device-error callback delivered for "cdrom".
struct ErrorLog {
  struct Entry {
    hvFileErrorState state;
    hvFileError error;
  };
  std::vector<Entry> entries;
};
ErrorLog& error_log();

}  // namespace hvfile_test
