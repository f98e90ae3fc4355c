// script_process_local.h -- the script commands and entries that work on processes.
#pragma once

// Binds the commands and process entries that work on processes (sleep, transfers, p_idle).
void script_process_bind_commands();
