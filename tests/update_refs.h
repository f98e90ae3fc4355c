// update_refs.h -- the switch that makes a test write its reference (a picture, a recording, a
// generated note) instead of comparing against it: DF_UPDATE_REFS=1, and no other value.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool update_refs() {
  const char* value = std::getenv("DF_UPDATE_REFS");
  return value && std::strcmp(value, "1") == 0;
}
