// script_control_local.h -- the kernel's own script commands, bound into the command table when
// the table is made.
#pragma once

// Binds the control commands of the script system (sleeping, branching, exits, items, debug).
void script_control_bind_commands();
