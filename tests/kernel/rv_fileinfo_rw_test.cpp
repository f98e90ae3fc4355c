// rv_fileinfo_rw_test.cpp -- the renderer kit's own file access is switched off.

#include <gtest/gtest.h>

#include "kernel/rv_fileinfo_rw.h"

namespace {

TEST(RendererFiles, EveryEntryAnswersZeroOnceDisabled) {
  disable_default_filesystem();
  RwFileFunctions* f = RwOsGetFileInterface();
  // Also passed below as the stream, though it is no open file.
  char buffer[4] = {1, 2, 3, 4};
  // This path normally exists on Linux, so null shows a refusal, not a missing file.
  EXPECT_EQ(f->rwfopen("/etc/hostname", "rb"), nullptr);
  EXPECT_EQ(f->rwfclose(buffer), 0);
  EXPECT_EQ(f->rwfread(buffer, 1, 4, buffer), 0u);
  EXPECT_EQ(f->rwfwrite(buffer, 1, 4, buffer), 0u);
  EXPECT_EQ(f->rwfseek(buffer, 4, 0), 0);
  EXPECT_EQ(f->rwftell(buffer), 0);
  EXPECT_EQ(f->rwfflush(buffer), 0);
  // A read that answers 0 must leave its destination as it was.
  EXPECT_EQ(buffer[0], 1);
}

}  // namespace
