// rumble.cpp -- the fight runtime's rumble stops, until the controllers' code exists: one pad
// port's motor, and the rumble process with every motor (what the disc-error screen calls).

#include "fight/standin/standin.h"
#include "kernel/proc/rv_proc.h"
#include "platform/sdl/pad.h"

namespace {
constexpr s32 PID_RUMBLE = 0x2064;
constexpr s32 PAD_PORTS = 4;
}  // namespace

void turn_rumble_off(s32 port) { PADControlMotor(port, PAD_MOTOR_STOP); }

void turn_all_rumble_motors_off() {
  if (find_rvproc_pid(PID_RUMBLE)) destroy_rvprocs_pid(PID_RUMBLE);
  for (s32 port = 0; port < PAD_PORTS; ++port) turn_rumble_off(port);
}
