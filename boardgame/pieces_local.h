// pieces_local.h -- what the piece processes, the piece events and the piece actor share: the
// object flags the piece scripts switch, and the running piece process's piece.
#pragma once

#include "boardgame/boardgame.h"
#include "scene/obj/rv_obj.h"

// Behaviour flags of a piece's object: grounding keeps it on the ground it follows (ground
// following), and pulls its height onto the ground every tick (ground snap).
constexpr u8 RVC_OBJ_FOLLOW_GROUND = RVOBJ_GROUNDED;
constexpr u8 RVC_OBJ_GROUND_SNAP = RVOBJ_PULL_DOWN;
// The board's own flag of a piece's object (its first spare flag byte): the y angle follows the
// animation's root heading.
constexpr u8 RVC_OBJ_Y_ANG_FOLLOW = 0x01;

// The piece held in a piece process's data, or null.
rv_chess_piece* rv_chess_piece_of_process(rvproc* process);
// The running piece process's piece; a process without one ends.
rv_chess_piece* rv_chess_running_piece();
// Runs the script function to its end in the running process's interpreter (nothing for 0 or
// RVC_NO_SCRIPT or without a configuration script).
void rv_chess_run_piece_script(u32 script);
