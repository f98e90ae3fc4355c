// rv_fileinfo_rw.h -- turns off the renderer kit's own file access, so that every file goes
// through the bundle layer. Included by the start-up code, which links the renderer kit.
#pragma once

#include "renderkit/rwcore.h"

// What every entry of the renderer's file interface does from now on: nothing, answering 0.
inline void* renderware_fs_not_implemented_open(const char*, const char*) { return nullptr; }
inline s32 renderware_fs_not_implemented(void*) { return 0; }
inline u32 renderware_fs_not_implemented_read(void*, u32, u32, void*) { return 0; }
inline u32 renderware_fs_not_implemented_write(const void*, u32, u32, void*) { return 0; }
inline s32 renderware_fs_not_implemented_seek(void*, s32, s32) { return 0; }

// Fills every entry of the renderer's file interface with a function that answers 0; the
// renderer therefore never opens a file itself.
inline void disable_default_filesystem() {
  RwFileFunctions* f = RwOsGetFileInterface();
  f->rwfopen = renderware_fs_not_implemented_open;
  f->rwfclose = renderware_fs_not_implemented;
  f->rwfread = renderware_fs_not_implemented_read;
  f->rwfwrite = renderware_fs_not_implemented_write;
  f->rwfseek = renderware_fs_not_implemented_seek;
  f->rwftell = renderware_fs_not_implemented;
  f->rwfflush = renderware_fs_not_implemented;
}
