// standin.h -- the stand-in for the fight runtime until its main loop exists: the game's start-up
// as far as it is built, a fight on the sample disc's stage (world, camera, lights, floor, sky and
// the sample fighters playing their animations), and the frame of the main loop. The fight
// runtime's start-up, mode switch and main loop replace it.
#pragma once

#include "audio/game/game_sound.h"
#include "scene/anim/rv_anim.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "scene/shadow/shadow.h"

// The game's start-up, in main's order as far as it is built: the reset watch, the heaps, the boot
// picture, the hardware, the renderer, the disc-error screen's callback on the drive, the file
// system and its mounts, the particle interface, the kernel, the sections, the hardware files, the
// sound library and the permanent sound banks, and the permanent art and strings. The service
// tables are filled before it (services_install). False when the renderer cannot start (the only
// step whose failure ends start-up); without sound it goes on.
bool standin_start_game();

// ---- What the stand-in provides in the place of the fight runtime and the arenas ----------------
// fight/services.cpp fills these into the service tables; they go when their subsystems land.

// The fight runtime's game state: the main loop's frame counter, the game speed, the mode of play
// (the sample fight is an arcade fight) and the language, which follows the console's: its index,
// and its slot for text lookups (1 Spanish to 4 Italian, else 5, English).
extern s32 exec_tick_ctr;
extern f32 game_speed;
extern s32 mode_of_play;
s32 get_language();
s32 get_language_setting();
// 1 once start-up has loaded the system art (fonts and pictures); before that no text can be
// drawn through the font layer.
extern s32 gameart_is_loaded;
// Stops pad port's rumble motor at once (ports 0 to 3); stops the rumble process and every motor.
void turn_rumble_off(s32 port);
void turn_all_rumble_motors_off();

// The game record as far as the stand-in keeps it: the stage's floor height and sky, its arena
// row (flags and sounds, in the first arena's place), and the fighters' objects.
extern const f32 standin_floor_height;
extern const s32 standin_arena_index;
rvobj* standin_sky_object();
u32 standin_bgnd_flags();
const bgnd_sound_row* standin_arena_row();
rvobj* standin_player_obj(s32 player);  // null for a player without a fighter
bool standin_camera_position(RVVECTOR* position);

// The stand-in's fighters as the fighter records, player-info records and character records
// that the shadows, limb severing, the frame render and the sound banks read. They cast their
// own shadows (the fight runtime's cast through their reflection objects).
bool standin_render_player(s32 index, render_player* out);
shadow_block* standin_shadow_block(rvpdata_plyr* record);
s32 standin_player_index(rvpdata_plyr* record);
plyr_info_struct* standin_player_info(s32 player);
void standin_limb_player(plyr_info_struct* info, limb_player* out);
void standin_limb_fighter(rvpdata_plyr* record, limb_fighter* out);
const char_sound_banks* standin_character_banks(s32 player);

// The sample fighter's animation table (0 idle, 1 walk, 2 punch), and its bone table: bone i is
// the hierarchy node of tag i + 1; numbers the model does not use are extra bones.
constexpr s32 STANDIN_ANIM_COUNT = 3;
extern const s32 sample_fighter_bones[];

// A sample fighter: its object and animation state, and the shadow block of its record (the
// shadows receive the fighter as its record, rvpdata_plyr).
struct standin_fighter {
  rvobj* obj;
  rvpdata_anim* anim;
  shadow_block shadow;
  item limbs[LIMB_COUNT];  // severed-limb objects, as the fighter record keeps them
  item limb_process;
};

// The mode switch into a fight on the sample stage: the animated-texture and scroll processes
// restarted around the kernel reset, the world and the camera, the stage's floor, sky, scrolling
// banner, animated lamp and light sets, and `fighters` (1 or 2) sample fighters facing each other,
// each with its effect bank; a process sets up the fight's sound banks and starts the round's music
// once they are loaded. With `directed` each fighter's own process plays idle, walk and punch in
// turn, with their footsteps, whoosh, sparks and dust; without, each holds idle at frame 0 until
// the caller poses it. False (with a message) when a file of the disc cannot be used.
bool standin_enter_fight(s32 fighters, bool directed);
standin_fighter* standin_fighter_of(s32 player);  // null for a player without a fighter
anim_script* standin_animation(s32 n);            // null outside the table
// The mode switch out of the fight: everything of the mode goes (the music stops), the display is
// shut down.
void standin_leave_fight();

// One frame of the main loop: the frame counter, delayed frees, the controllers' frame boundary,
// the particle environment, the process pass, the file library's and the sound library's ticks,
// Render while the world exists, the clean-up purge. The two halves are the logic (up to the
// sound tick) and the drawing (from Render).
void standin_frame();
void standin_frame_logic();
void standin_frame_render();

// The program's body until the main loop exists: start-up, the fight, and frames until the window
// is closed; without a display (SDL's offscreen driver) it renders three seconds, captures the
// frame to "/hostwrite/001.tga" (the save directory's hostwrite folder) and ends. The program's
// exit status.
int standin_main();
