// list_members.h -- the objects of a weak list, for tests that check what a walk would meet.
#pragma once

#include <vector>

#include "kernel/proc/rv_struct.h"

// The objects of a list, live ones only, in list order.
template <class T>
std::vector<T*> members(rvlist* list) {
  std::vector<T*> out;
  for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n))
    out.push_back(reinterpret_cast<T*>(n->target.get()));
  return out;
}
