// tracking_local.h -- helpers shared by the head-tracking, extra-arms and reflection files.
#pragma once

#include "scene/tracking/tracking.h"

#include "kernel/proc/rv_pdata.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"

constexpr s32 MODE_OF_PLAY_PUZZLE = 6;

// The installed service, or a stop naming the entry that is not built yet.
template <class F>
F* need(F* service, const char* entry) {
  if (!service)
    OSPanic(__FILE__, __LINE__,
            "fighter bone jobs need %s of the fight runtime, which is not built yet", entry);
  return service;
}

inline s32 tracking_mode_of_play() {
  return tracking_services.mode_of_play ? *tracking_services.mode_of_play : -1;
}
inline s32 tracking_exec_tick() {
  return rvobj_services.exec_tick_ctr ? *rvobj_services.exec_tick_ctr : 0;
}
