// render.h -- the frame's render and the renderer's start-up and teardown: init_display,
// display_shutdown and Render with its shadow, sky, 3D and 2D passes; the camera-facing matrix,
// the warm-up passes, the screen snapshot and the debug screen capture; and the render sort tree,
// through which every visible atomic and effect is drawn in order of priority and camera depth.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"

// ---- Start-up and teardown ----------------------------------------------------------------------
// Starts the renderer: memory hooks on the permanent heap and a 0x48000-byte resource arena, the
// plug-ins, the engine opened on display 0 and started, its file interface switched off, the
// sort tree emptied. 1 on success; 0 when a step fails (the only start-up failure that ends
// main).
s32 init_display();
// The mode switch's teardown before the world is rebuilt: the master clean-up list, the font
// layer, Camera (through the camera module), the shadow system, the snapshot, and, when World
// exists, every light of the world and the world itself. The engine stays up.
void display_shutdown();

// ---- The frame ----------------------------------------------------------------------------------
// Draws one frame while World exists: render mode, shadows, clear, sky, the 3D pass through the
// sort tree, fog off, the post effect, the collision overlay, 2D layer 0, and the show. With the
// display off only the particle frame begins and the frame is cleared to black; without a camera
// the frame is cleared to black and neither 3D nor 2D is drawn.
void Render();
// Render's part in a frame that is not drawn (--logic-only): the steps the game's course depends
// on, taken as Render takes them. The particle frame begins (marked skipped in a dropped PAL
// frame), so the effects' stream pools step to their other halves; and the random block that the
// frame's draws used up is refilled where Render refills it (not in a dropped frame, nor with the
// display off or without a camera). The puzzle display's counters run in the frames in which
// Render would run its list, drawing nothing.
void render_without_drawing();

extern s32 pal50_video_frame_dropping;  // debug: drop one frame in six
extern s32 save_screen;                 // debug: capture the next frame to "/hostwrite/NNN.tga"
extern s32 capture_num;                 // number of the next capture file; 1 at start

// The screen snapshot of the fade transitions.
struct fading_screen_rec {
  RwTexture* texture;        // 256 x 256 picture of the view, or null
  s32 snapshot_in_progress;  // set around a snapshot's nested frame
  item fade_object;          // the transition's object, or none
};
extern fading_screen_rec fading_screen;

// ---- The disc-error screen's text ---------------------------------------------------------------
constexpr s32 DISC_ERROR_FONT = 6;
// Clears the screen to opaque black and draws the text in font 6, its lines centred within the
// widest and the block centred across the screen, its first baseline half the text's height below
// the middle; three times, so that every frame buffer shows it. Without Camera, or with a disc
// that lacks the font, the console's ROM font draws the text instead. An empty text only clears.
void draw_text_with_game_font(const char* text);

// ---- Camera-facing matrix and warm-up -----------------------------------------------------------
// Recomputes camera_facing_matrix_ay from the camera object's yaw (the identity without one);
// the object process calls it every tick.
void update_camera_facing_matrix();
// The warm-up: the camera object at (0, 0, -50), every atomic drawn behind the full-screen fade
// box until end_first_pass_render, so that everything is uploaded before the fight is seen.
void start_first_pass_render();
void end_first_pass_render();
// Renders the view once into a 256 x 256 texture kept in fading_screen (none when a part of the
// snapshot camera cannot be made); the visible screen keeps its picture.
void TakeCameraSnapShot();
void DeleteCameraSnapShot();

constexpr s32 PID_SCREEN_CAPTURE = 0x7005;
constexpr s32 PID_SCREEN_CAPTURE_HALT = 0x208a;
// The capture process (own stack): the view rendered into a 640 x 480 raster pair and written as
// a TGA file; and the freeze that holds the game while a capture process exists.
f32 _print_screen_to_tga();
f32 halt_during_screen_save();

// ---- The render sort tree -----------------------------------------------------------------------
constexpr s32 TRANSL_SORT_NODE_COUNT = 250;
enum : u8 {
  TRANSL_NODE_BLACK = 0x80,
  TRANSL_NODE_PFX = 0x40,        // the item is an effect object
  TRANSL_NODE_PFX_CLONE = 0x20,  // the item is an effect clone; neither: an atomic
};

// A node of the red-black tree: priority first, then depth along the camera's view (farther
// first); equal keys keep their insertion order.
struct transl_sort_node {
  transl_sort_node* parent;
  transl_sort_node* after;   // the subtree drawn after this node
  transl_sort_node* before;  // the subtree drawn before
  u8 flags;
  u8 spare[3];
  s32 priority;
  f32 key;
  void* item;
};

extern transl_sort_node transl_sort_nodes[TRANSL_SORT_NODE_COUNT];
extern s32 num_render_nodes;
extern transl_sort_node* BTREE_ROOT;
extern s32 in_batch;  // 1 while a run of effects is being drawn
// Items refused this frame because every node was in use; reported once a frame in debug builds
// and cleared when the tree is emptied.
extern s32 transl_sort_drops;

void init_rv_render();  // empty tree
// Every live object of the foreground list into the tree (render_rvobj).
void render_fgnd_rvobjs();
// Every atomic of the object's clumps that is to be drawn, at its sub-object's priority
// (translucent ones keyed by camera depth); hidden objects only during the warm-up.
void render_rvobj(rvobj* obj);
// Puts an item into the tree: an atomic (kind 0) or an effect object or clone; false, with the
// drop counted, when every node is in use.
bool transl_tree_insert(void* item, u8 kind, s32 priority, f32 key);
// Depth of a point along the camera's view, plus an offset.
f32 transl_depth_key(const RVVECTOR* point, f32 offset);
// Inserts a filled node (priority, key, item, flags).
void BTreeInsert(transl_sort_node* node);
// Draws the tree in order (lights switched per atomic, effects in batches) and empties it.
void render_transl_atomics();
// Draws one atomic with its sub-object's render switches, frustum-culled unless told otherwise.
void render_rvatomic(RpAtomic* atomic);
// Marks the atomic translucent; an atomic walker.
RpAtomic* set_transl_callback(RpAtomic* atomic, void* data);

// Debug file hooks, through the hardware file layer.
void* debug_file_open(const char* name, const char* mode);
s32 debug_file_write(void* file, const void* data, u32 size);
void debug_file_close(void* file);

// ---- Neighbours ---------------------------------------------------------------------------------
// What the frame asks of the subsystems drawn in it. Each fills its entries when it starts; a null
// entry is a step whose subsystem is not built, skipped as its comment says.
struct render_player {
  rvhdr* fighter_record;
  rvobj* fighter;     // the fighter object
  rvobj* reflection;  // the second instance of the model (mirror image and shadow caster)
  rvobj* shadow;      // the shadow object; hidden: no shadow
  bool fighter_record_object_alive;  // the record's handle of its own object is still valid
};
// What stands in for two of them: the camera with its frame and rasters destroyed here, and a
// process with its own stack, priority 31 and 40 bytes of generic data.
void destroy_camera_directly(RwCamera* camera);
rvproc* create_bigstack_proc(rvproc_entry* entry, s32 pid);

// X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The mode of play,
// the game speed and the pause come through the kernel's services.
// clang-format off
#define RENDER_SERVICES(X)                                                                         \
  /* ---- Fight runtime and arenas ---- */                                                         \
  X(load_meter_shown, bool(), fight, DEFAULT(false), "the loading screen is up")                   \
  X(sky_object, rvobj*(), fight, DEFAULT(nullptr), "the arena's sky object")                       \
  X(get_bgnd_flags, u32(), arenas, DEFAULT(0u), "the arena row's flags")                           \
  X(arena_sky_far_plane, const f32*(), arenas, DEFAULT(nullptr),                                   \
    "the arena row's far plane of the sky; null: no arena row")                                    \
  X(player, bool(s32 index, render_player* out), fight, DEFAULT(false),                            \
    "player 0 or 1; false when the player-info record has no fighter record")                      \
  X(plyr_turn_off_mirrorguy, void(s32 index), fight, SKIP, "hides the player's reflection object") \
  X(render_collision_regions, void(), fight, SKIP, "draws the collision shapes (debug)")           \
  X(CameraDestroy, void(RwCamera* camera), fight, DEFAULT(destroy_camera_directly),                \
    "destroys the game camera with its object")                                                    \
  X(proc_create, rvproc*(rvproc_entry* entry, s32 pid), fight, DEFAULT(create_bigstack_proc),      \
    "a process with its own stack")                                                                \
  /* ---- Shadows and reflections ---- */                                                          \
  X(UpdateShadow, void(rvobj* fighter, rvhdr* fighter_record, rvobj* reflection), scene_shadow,    \
    SKIP, "renders a fighter's shadow")                                                            \
  X(destroy_shadow_system, void(), scene_shadow, SKIP, "the shadow cameras and rasters go")        \
  X(mirror_guy, void(rvobj* fighter, rvobj* reflection, rvhdr* fighter_record), scene_tracking,    \
    SKIP, "poses a fighter's reflection copy")                                                     \
  /* ---- Adventure and puzzle modes ---- */                                                       \
  X(render_tarvel_shadows, void(), adventure, SKIP, "the adventure mode's shadows")                \
  X(mini_game_display_ctrl, bool(), puzzle, DEFAULT(false), "the puzzle display runs")             \
  X(render_minigame_list, void(), puzzle, SKIP, "draws the puzzle's list")                         \
  X(count_minigame_list, void(), puzzle, SKIP, "runs the puzzle list's counters, drawing nothing") \
  /* ---- Particles and effect objects ---- */                                                     \
  X(pfxsystem_frame_begin, void(), scene_pfx, SKIP, "opens the particle frame")                    \
  X(pfxsystem_skip_render_frame, void(), scene_pfx, SKIP, "a frame the particles do not draw")     \
  X(rvpfx_camera_begin, void(), scene_pfx, SKIP, "the effects' camera set-up")                     \
  X(rvpfx_camera_end, void(), scene_pfx, SKIP, "and its end")                                      \
  X(insert_PFXlist_in_transl_tree, void(), scene_pfx, SKIP,                                        \
    "puts the effects into the translucent sort tree")                                             \
  X(render_pfx, void(void* effect), scene_pfx, SKIP, "draws an effect of the tree")                \
  X(render_pfx_clone, void(void* clone), scene_pfx, SKIP, "draws an effect clone of the tree")     \
  X(pfx_start_batch, void(), scene_pfx, SKIP, "opens a batch of effects")                          \
  X(pfx_end_batch, void(), scene_pfx, SKIP, "closes it")
// clang-format on
SERVICE_TABLE(render_services, RENDER_SERVICES);

// Fills the objects' camera-facing matrix update and the disc-error screen's drawing in the game's
// font.
void render_install();
