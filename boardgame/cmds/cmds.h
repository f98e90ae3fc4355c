// cmds.h -- the board game's script commands: the class and piece definitions that the
// configuration script runs, and the queries it picks its roster rows with.
#pragma once

// Binds the commands into the script command table. Once, at start-up, before any script loads.
void boardgame_cmds_install();
