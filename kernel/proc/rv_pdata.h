// rv_pdata.h -- generic process data: a managed header followed by a payload whose size and
// layout the creator chooses.
#pragma once

#include "kernel/proc/rv_struct.h"

// Answers the process-data query; destroyed by vdestroy_rvpdata_generic.
extern const rv_vtbl vtbl_rvpdata_generic;
// Generic data of `size` bytes (the 8-byte header included), not cleared; null when out of
// memory.
rvhdr* get_rvpdata_generic(u32 size);
// Clears bytes 8 to size of a data object; its header is kept.
void zero_pdata_payload(u32 size, rvhdr* data);
// Zero the stamp, free.
void destroy_rvpdata_generic(rvhdr* data);
void vdestroy_rvpdata_generic(rvhdr* data);
