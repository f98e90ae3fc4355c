// rwmem_test.cpp -- the renderer kit's own file access is switched off through the kernel.

#include <gtest/gtest.h>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_services.h"
#include "scene/gcinit/rwmem.h"

namespace {

TEST(RendererFiles, EveryEntryAnswersZeroOnceDisabled) {
  service_guard services;
  const RwFileFunctions before = *RwOsGetFileInterface();
  disable_default_filesystem();  // not installed yet: the kit's own interface stays
  EXPECT_EQ(RwOsGetFileInterface()->rwfopen, before.rwfopen);
  rv_services.disable_renderer_files = renderer_file_interface_off;
  disable_default_filesystem();
  RwFileFunctions* f = RwOsGetFileInterface();
  char buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(f->rwfopen("/etc/hostname", "rb"), nullptr);
  EXPECT_EQ(f->rwfclose(buffer), 0);
  EXPECT_EQ(f->rwfread(buffer, 1, 4, buffer), 0u);
  EXPECT_EQ(f->rwfwrite(buffer, 1, 4, buffer), 0u);
  EXPECT_EQ(f->rwfseek(buffer, 4, 0), 0);
  EXPECT_EQ(f->rwftell(buffer), 0);
  EXPECT_EQ(f->rwfflush(buffer), 0);
  EXPECT_EQ(buffer[0], 1);
}

}  // namespace
