// neighbours.h -- stand-ins for the subsystems the fight runtime calls that are not built yet,
// each doing only what its caller needs, and each going when its subsystem lands
// (docs/neighbours.md lists them): the developer's switches in front of the attract mode;
// the sample stage itself in the arena's place and the fight camera's, with its sample fighters
// in the place of the fighter records; and the main menu and the round loop in the fight's
// loading.
#pragma once

#include "audio/game/game_sound.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"

// Fills the entries the stand-ins answer: the main loop's, and the fighters' and the arena's of
// the scene and sound tables. Runs after fight_install; the subsystems' own installs replace them.
void neighbours_install();

// ---- The front end
// -------------------------------------------------------------------------------

// The sample fight as the developer's switch starts it: a fight (p_gamelogic) on the sample
// stage, character 0 for a human on the first port against character 2 for the computer (both
// humans in versus).
f32 standin_sample_fight();
// Without a display (SDL's offscreen driver) a sample fight ends the program after its first
// match, with the winner, rounds won and lives on one line: these run before the ladder screen,
// the champion screen, the select screen and the main menu the match goes on to, which otherwise
// follow as they are.
f32 standin_headless_end_then_ladder();
f32 standin_headless_end_then_champion();
f32 standin_headless_end_then_pselect();
f32 standin_headless_end_then_main_menu();
// At the end of a run that ends with its recorded input: one line of the state the mode the
// command line started leaves, for the run's checks (the board game's special cells); nothing
// for the other modes. A run without a mode that ends in a fight reports the arena's level and
// the players' lives.
void standin_report_mode_at_end();

// ---- The sample stage as a mode
// ------------------------------------------------------------------

// The sample fighter's animation table (0 idle, 1 walk, 2 punch), and its bone table: bone i is
// the hierarchy node of tag i + 1; numbers the model does not use are extra bones.
constexpr s32 SAMPLE_ANIM_COUNT = 3;
extern const s32 sample_fighter_bones[];

// A sample fighter: its object and animation state, and the shadow block of its record (the
// shadows receive the fighter as its record, rvpdata_plyr).
struct sample_fighter {
  rvobj* obj;
  rvpdata_anim* anim;
  shadow_block shadow;
  item limbs[LIMB_COUNT];  // severed-limb objects, as the fighter record keeps them
  item limb_process;
};

// The mode body that p_sample_stage runs: `fighters` (1 or 2) sample fighters, each played by its
// own director (idle, walk and punch in turn, with their footsteps, whoosh, sparks and dust) when
// `directed`, else holding idle at frame 0 until the caller poses it.
void sample_stage_configure(s32 fighters, bool directed);
// A top-level entry (own stack): in its first turn the stage is read and set up in the world that
// the mode switch made: the camera, the sample arena (row 0) through the arena's load with its
// scrolling banner and animated lamp, the fighters facing each other with their effect banks, and a
// process that sets up the fight's sound banks and starts the round's music once they are loaded;
// then it idles. A file of the disc that cannot be used is reported and ends the program with
// status 1.
f32 p_sample_stage();
// True once the stage of the current mode is up.
bool sample_stage_ready();
// For the tests and benchmarks that need the stage: sample_stage_configure, the mode switch into
// p_sample_stage, and the frames' logic until the stage is up. False when it cannot be read.
bool sample_stage_enter(s32 fighters, bool directed);
sample_fighter* sample_fighter_of(s32 player);  // null for a player without a fighter
anim_script* sample_animation(s32 n);           // null outside the table
