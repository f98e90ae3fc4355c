// controllers.cpp -- the controllers' rumble stop, until the pads' code exists: the rumble process
// and every port's motor.

#include "fight/neighbours/neighbours.h"
#include "kernel/proc/rv_proc.h"
#include "scene/glue/gcutils.h"

namespace {
constexpr s32 PID_RUMBLE = 0x2064;
constexpr s32 PAD_PORTS = 4;
}  // namespace

void turn_all_rumble_motors_off() {
  if (find_rvproc_pid(PID_RUMBLE)) destroy_rvprocs_pid(PID_RUMBLE);
  for (s32 port = 0; port < PAD_PORTS; ++port) pad_motor_stop(port);
}
