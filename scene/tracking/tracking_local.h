// tracking_local.h -- helpers shared by the head-tracking, extra-arms and reflection files.
#pragma once

#include "scene/tracking/tracking.h"

#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
