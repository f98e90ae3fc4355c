// rv_pdata.cpp -- generic process data.

#include "kernel/proc/rv_pdata.h"

#include <cstring>

const rv_vtbl vtbl_rvpdata_generic = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                      vdestroy_rvpdata_generic};

rvhdr* get_rvpdata_generic(u32 size) { return get_rvhdr(&vtbl_rvpdata_generic, size); }

void zero_pdata_payload(u32 size, rvhdr* data) {
  // The subtraction is unsigned, so a size below the 8-byte header would wrap to a huge clear;
  // size 12 clears 4 bytes.
  if (size > sizeof(rvhdr))
    std::memset(reinterpret_cast<u8*>(data) + sizeof(rvhdr), 0, size - sizeof(rvhdr));
}

void destroy_rvpdata_generic(rvhdr* data) { vdestroy_rvpdata_generic(data); }

void vdestroy_rvpdata_generic(rvhdr* data) {
  // Must precede the free: zero marks the object dead to code that checks the stamp.
  data->instance = 0;
  rvhdr_memfree(data);
}
