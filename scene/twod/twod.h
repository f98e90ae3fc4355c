// twod.h -- the scene's 2D layer: fonts, the built-in texts and text objects; pictures, the one
// layer-ordered screen list and animated textures; screen fades, 2D alpha and texture
// scrolling; the TGA image writer.
#pragma once

#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "renderkit/rpworld.h"

// ---- Services of neighbouring modules -----------------------------------------------------
// What the 2D layer asks of the art loader, the objects and the game. The art loader reaches the
// animated-texture controls of this module, so this module reaches it (and the others) through
// this table. X(entry, type, provider, if null, what it is): see kernel/proc/services.h. The text
// language is the kernel's (rv_language_setting).
struct ani_texture_control;
// clang-format off
#define TWOD_SERVICES(X)                                                                           \
  /* ---- Art sections ---- */                                                                     \
  X(load_tga, RwTexture*(sec_slot_handle slot, u32 art_id), scene_art, DEFAULT(nullptr),           \
    "the texture of an art id")                                                                    \
  X(load_named_tga_from_slot, RwTexture*(sec_slot_handle slot, const char* name), scene_art,       \
    DEFAULT(nullptr), "the texture of a name")                                                     \
  X(load_binary_block, void*(sec_slot_handle slot, u32 art_id, u32* size), scene_art,              \
    DEFAULT(nullptr), "a data block and its size")                                                 \
  X(get_artid_of_named_item_in_slot, u32(sec_slot_handle slot, const char* name), scene_art,       \
    DEFAULT(0u), "the art id of a name, 0 for none")                                               \
  X(get_wiff_atc_block, ani_texture_control*(sec_slot_handle slot, u32 art_id), scene_art,         \
    DEFAULT(nullptr),                                                                              \
    "a fresh control with the wiff's frames (made with get_ani_texture_control)")                  \
  /* ---- Objects and materials ---- */                                                            \
  X(clump_object, rvhdr*(RpClump* clump), scene_obj, DEFAULT(nullptr),                             \
    "the object made around the clump")                                                            \
  X(object_resources, rvlist*(rvhdr* object), scene_obj, DEFAULT(nullptr),                         \
    "the object's list of attached resources")                                                     \
  X(sobj_atomic, RpAtomic*(rvhdr* sobj), scene_obj, DEFAULT(nullptr), "the sub-object's atomic")   \
  X(obj_create_sobjs_by_id, rvhdr*(rvhdr* object, s32 id), scene_obj, DEFAULT(nullptr),            \
    "the object's sub-object of the id, made when missing")                                        \
  X(material_id_word, u32(const RpMaterial* material), scene_obj, DEFAULT(0u),                     \
    "the material plug-in's id word")                                                              \
  X(get_alpha_pass_texture, RwTexture*(const RpMaterial* material), scene_pipes, DEFAULT(nullptr), \
    "the material's alpha-pass texture")                                                           \
  X(set_alpha_pass_texture, void(RpMaterial* material, RwTexture* texture), scene_pipes, SKIP,     \
    "sets it")                                                                                     \
  /* ---- The game ---- */                                                                         \
  X(is_controller_removed, s32(), fight, DEFAULT(0), "a controller has been pulled out")           \
  X(is_online, s32(), fight, DEFAULT(0), "the game record's online flag")                          \
  X(snd_get_game_vol, f32(), audio_game, DEFAULT(1.0f), "the game's sound volume")                 \
  X(snd_set_game_vol, void(f32 volume), audio_game, SKIP, "sets it (skipped: left alone)")         \
  X(game_volume, f32, frontend, DEFAULT(1.0f), "the player's volume setting")                      \
  X(is_screen_engine, bool(const rvhdr* entry), frontend, DEFAULT(false),                          \
    "whether a screen-list entry is one of the screen engine's")                                   \
  X(screen_engine_render, void(rvhdr* entry, s32 pass), frontend, SKIP,                            \
    "draws a screen-engine entry of the screen list")
// clang-format on
SERVICE_TABLE(twod_services, TWOD_SERVICES);

// Fills the kernel's services this module provides (init_2d_obj_lists, init_font_system).
void twod_install();

// ---- Fonts --------------------------------------------------------------------------------
// Font numbers run to 31: the fight draws its clock in font 20 and its announcements in font 29,
// the practice input log in font 31. A row without a name has no art and never loads.
constexpr s32 FONT_COUNT = 32;

struct font_table_row {
  const char* name;  // upper-case asset name, matched without regard to case; null: no font
  u32 texture_id;    // art ids
  u32 metrics_id;
  sec_slot_handle slot;
  pfxfont_font font;  // null texture and metrics until loaded
};
extern font_table_row font_table[FONT_COUNT];

// pfxfont_system_init with get_mem and delayed_free; the kernel's start-up and reset run it.
void init_font_system();
// free_mem_delayed with a countdown of 4 frames (display lists are read after the frame).
void delayed_free(void* block);
// Loads the row when its texture is null (texture nearest and clamped, metrics made native);
// returns the row's font either way. A font number outside 0..31, or a row without a font,
// gives null.
pfxfont_font* load_font(s32 font);
pfxfont_font* load_named_font(const char* name);  // null for an unknown name
pfxfont_font* load_font_in_slot(s32 font, sec_slot_handle slot, u32 texture_id, u32 metrics_id);
void unload_font(s32 font);
void destroy_fonts();
f32 get_font_height(s32 font);  // nominal height; 0 when not loaded
f32 get_string_width_by_font_num(s32 font, const char* text);

// ---- Built-in texts ---------------------------------------------------------------------------
constexpr s32 LANGUAGE_SLOTS = 6;  // English, Spanish, German, French, Italian, English again
constexpr s32 string_tbl_size = 155;
typedef const char* string_row[LANGUAGE_SLOTS];
extern const string_row string_table[string_tbl_size];

// The row's text in the current language slot; a row outside 0..154 gives " ".
const char* get_string(s32 row);
// The same in a caller's table of `count` rows (rows 0..count accepted).
const char* get_string_ext(const string_row* table, s32 count, s32 row);

// A switch-map row: logical switch bit, handler entry, name.
struct switch_map_row {
  u32 switch_bit;
  codeaddr32<rvproc_entry> handler;  // the handler process's body
  addr32<const char> name;
};
static_assert(sizeof(switch_map_row) == 12);
// The move-list font's button glyphs by bit number.
extern const char movelist_charmap[18];
// Rewrites in place every character of text found in charmap to the character of the bit its
// switch-map row holds (0x2000 and 0x8000 exchanged when swap is set). A row that does not hold
// exactly one bit leaves the character as it is.
void rewrite_button_string(const char* charmap, char* text, s32 swap, const switch_map_row* rows);

// ---- Text objects -------------------------------------------------------------------------------
constexpr u32 STRING_OBJ_HIDDEN = 0x80000000u;
constexpr u32 STRING_OBJ_SHOW_SUPPRESSED = 0x40000000u;  // drawn while normal 2D is off

struct rvpdata_string_obj {
  rvhdr hdr;
  s32 id;
  u32 flags;
  s32 x, y;
  s32 wrap_width, box_height;
  s32 halign, valign;  // 0 left, 1 centre, 2 right / 0 top, 1 centre, 2 baseline
  s32 draw_x, draw_y;
  s32 width, height;
  addr32<const char> text;  // the caller's, not copied
  pfxfont_string string;
  s32 layer;
};
extern const rv_vtbl vtbl_rvpdata_string_obj;

rvpdata_string_obj* string_left_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer);
rvpdata_string_obj* string_center_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer);
rvpdata_string_obj* string_right_xy(s32 id, s32 font, const char* text, s32 x, s32 y, s32 layer);
// Not inserted: the caller inserts it with insert_2d_obj.
rvpdata_string_obj* create_wrapped_string(s32 id, const pfxfont_font* font, const char* text, s32 x,
                                          s32 y, s32 wrap_width, s32 box_height, s32 halign,
                                          s32 valign);
void update_string_obj(rvpdata_string_obj* obj, s32 font, const char* text);
void update_string_obj_pfx(rvpdata_string_obj* obj, const pfxfont_font* font, const char* text);
void string_obj_set_halign(rvpdata_string_obj* obj, s32 alignment);
void string_obj_set_valign(rvpdata_string_obj* obj, const pfxfont_font* font, s32 alignment);
void hide_string_obj(rvpdata_string_obj* obj);
void unhide_string_obj(rvpdata_string_obj* obj);
void del_string_obj_by_id(s32 id);
void destroy_string_obj(rvpdata_string_obj* obj);
void pull_string_obj(rvpdata_string_obj* obj);
void render_string_obj(rvpdata_string_obj* obj);

// ---- Pictures and the screen list ---------------------------------------------------------------
constexpr u32 SCREEN_OBJ_LIVE = 0x80000000u;      // forced on at creation
constexpr u32 SCREEN_OBJ_CLEARED = 0x40000000u;   // forced off at creation
constexpr u32 SCREEN_OBJ_MIRRORED = 0x20000000u;  // applied once, at creation
constexpr u32 SCREEN_OBJ_HIDDEN = 0x10000000u;
constexpr u32 SCREEN_OBJ_FADE_BOX = 0x08000000u;
constexpr u32 SCREEN_OBJ_PASS_1 = 0x04000000u;  // drawn in pass 1 instead of pass 0
constexpr u32 SCREEN_OBJ_SHOW_SUPPRESSED = 0x02000000u;

struct rvpdata_screen_obj {
  rvhdr hdr;
  s32 id;
  u32 flags;
  addr32<RwRaster> raster;
  s32 x, y;
  s32 layer;
  s32 words[2];
  f32 scale_x, scale_y;
  u32 blend;                 // 0, or source blend << 16 | destination blend
  addr32<pfx2d_obj> sprite;  // the pool sprite that draws it
};
static_assert(sizeof(rvpdata_screen_obj) == 56);
extern const rv_vtbl vtbl_rvpdata_screen_obj;

extern rvlist screen_obj_list;
extern s32 suppress_normal_2d_items;

rvpdata_screen_obj* load_2d_pfxobj(sec_slot_handle slot, s32 id, u32 art_id, u32 flags, s32 layer);
rvpdata_screen_obj* load_named_2d_pfxobj(sec_slot_handle slot, s32 id, const char* name, u32 flags,
                                         s32 layer);
rvpdata_screen_obj* load_2d_pfxobj_xy(sec_slot_handle slot, s32 id, u32 art_id, u32 flags, s32 x,
                                      s32 y, s32 layer);
rvpdata_screen_obj* load_named_2d_pfxobj_xy(sec_slot_handle slot, s32 id, const char* name,
                                            u32 flags, s32 x, s32 y, s32 layer);
// Makes the picture and inserts it; null when no record or sprite can be had.
rvpdata_screen_obj* load_2d_pfxobj_with_texture(s32 id, RwTexture* texture, u32 flags, s32 layer);
rvpdata_screen_obj* load_wiff_screen_pfxobj(sec_slot_handle slot, u32 wiff_id, s32 id,
                                            ani_texture_control** control, u32 flags, s32 layer);
// Inserts any item by its sort key: key 0 at the end, else before the first item whose key is
// not above its own (a lower layer is drawn later, in front). All three are one operation.
rvhdr* insert_2d_obj(rvhdr* item);
rvhdr* insert_screen_obj(rvhdr* item);
rvhdr* insert_string_obj(rvhdr* item);
void pull_screen_obj(rvpdata_screen_obj* picture);
void destroy_screen_obj(rvpdata_screen_obj* picture);
void delete_screen_obj_oid(s32 id);
void hide_screen_obj(rvpdata_screen_obj* picture);
void unhide_screen_obj(rvpdata_screen_obj* picture);
void init_2d_obj_lists();
// Draws the list for pass 0 (last in the frame) or pass 1 (before the 3D foreground).
void render_2d_objs(s32 pass);
void toggle_normal_2d_rendering(s32 on);

// ---- Animated textures
// ----------------------------------------------------------------------------
constexpr s32 ANI_TEXTURE_MAX_FRAMES = 44;
// Flag bits, from the top of the 16-bit word.
constexpr u16 ATC_DUAL = 0x8000;          // drive the material-effect texture
constexpr u16 ATC_ALPHA_FRAMES = 0x4000;  // every frame has an alpha texture
constexpr u16 ATC_CLUMP = 0x2000;         // collect materials over all atomics of a clump
constexpr u16 ATC_MATERIAL_COUNT_SHIFT = 11, ATC_MATERIAL_COUNT_MASK = 0x1800;
constexpr u16 ATC_MATERIAL_ID_SHIFT = 3, ATC_MATERIAL_ID_MASK = 0x07F8;

struct ani_texture_control {
  rvhdr hdr;
  s32 frame_index;
  u16 flags;
  u16 pad;
  f32 current_frame;
  s32 frame_count;  // at most 44
  f32 frame_rate;   // frames per tick
  addr32<const char> texture_name;
  addr32<RpMaterial> materials[3];
  addr32<RpAtomic> atomic;
  addr32<rvpdata_screen_obj> picture;
  u32 picture_stamp;
  addr32<RwTexture> frames[ANI_TEXTURE_MAX_FRAMES];
  addr32<RwTexture> alpha_frames[ANI_TEXTURE_MAX_FRAMES];
};
static_assert(sizeof(ani_texture_control) == 56 + 8 * ANI_TEXTURE_MAX_FRAMES);
extern const rv_vtbl vtbl_ani_texture_control;
extern rvlist ani_texture_control_list;

struct ani_texture_control_item {
  addr32<ani_texture_control> control;
  u32 stamp;
};
void insert_ani_texture_control_item(ani_texture_control* control, ani_texture_control_item* item);
ani_texture_control* ck_ani_texture_control_item(const ani_texture_control_item* item);

ani_texture_control* get_ani_texture_control();  // zeroed; null when out of memory
ani_texture_control* attach_wiff_to_atomic_material(sec_slot_handle slot, u32 wiff_id,
                                                    RpAtomic* atomic, const char* texture_name);
ani_texture_control* attach_named_wiff_to_first_material(sec_slot_handle slot, const char* wiff,
                                                         rvhdr* sobj);
ani_texture_control* append_wiff_to_clump_material(sec_slot_handle slot, u32 wiff_id,
                                                   RpClump* clump, const char* texture_name);
ani_texture_control* append_wiff_to_clump_material_id(sec_slot_handle slot, u32 wiff_id,
                                                      RpClump* clump, s32 material_id);
ani_texture_control* append_texture_by_name_to_atomic_material_id(sec_slot_handle slot,
                                                                  const char* texture,
                                                                  RpAtomic* atomic, s32 material_id,
                                                                  s32 dual);
ani_texture_control* find_atc_for_atomic_material_id(RpAtomic* atomic, s32 material_id);
void set_ani_texture_framerate(ani_texture_control* control, f32 rate);
void set_ani_texture_frame(ani_texture_control* control, s32 frame);
// Refused (nothing changes) above 44 frames.
void set_ani_texture_numframes(ani_texture_control* control, s32 count);
s32 get_ani_texture_numframes(const ani_texture_control* control);
// Frame n outside 0..43 is refused.
void set_ani_texture_rwtexture(ani_texture_control* control, s32 n, RwTexture* texture);
void set_ani_texture_rwtexture_a(ani_texture_control* control, s32 n, RwTexture* texture);
RwTexture* get_ani_texture_rwtexture(const ani_texture_control* control, s32 n);
void ani_texture_has_alpha_frames(ani_texture_control* control);
void set_ani_texture_screen_obj(ani_texture_control* control, rvpdata_screen_obj* picture);
void insert_ani_texture_control(ani_texture_control* control);
void pull_ani_texture_control(ani_texture_control* control);
void destroy_ani_texture_control(ani_texture_control* control);
void start_ani_texture_control();
void stop_ani_texture_control();
s32 is_raster_power_of_two(const RwRaster* raster);
// One tick of the animated-texture process (pid 0x4002) over the list.
f32 p_animate_textures();

// ---- Fades
// ----------------------------------------------------------------------------------------
constexpr s32 FADE_PID = 0x2098;
constexpr s32 FADEBOX_ID = 0x2057;
constexpr s32 WHITE_FADEBOX_ID = 0x2056;
constexpr s32 FADE_TIMEOUT_TICKS = 260;

struct fade_pdata {
  rvhdr hdr;
  s32 direction;   // 1 out to the colour, 0 in from it
  s32 alpha_step;  // low byte used
  s32 white;
  s32 volume;  // the game volume fades with the picture
  addr32<rvpdata_screen_obj> box;
  u32 box_stamp;
  u8 colour[4];
};

// Each starts a fade and waits, sleeping the calling process (which must have a stack), until it
// ends; a fade already running makes them return at once.
void fade_to_black(s32 step, s32 volume);
void fade_to_white(s32 step, s32 volume);
void fade_from_black(s32 step, s32 volume);
void fade_from_white(s32 step, s32 volume);
void fade_screen(s32 step, s32 white, s32 volume, s32 direction);
f32 p_fade_screen();
void create_fade_box();
void destroy_fade_box();

// ---- 2D alpha
// ----------------------------------------------------------------------------------------
void pfx_2d_obj_set_alpha(rvpdata_screen_obj* picture, u8 alpha);
void set_screen_obj_alpha(rvpdata_screen_obj* picture, f32 alpha);  // 0..1, clamped
void set_string_obj_alpha(rvpdata_string_obj* obj, f32 alpha);      // first segment only
void pfx_2d_obj_set_alpha_by_id(s32 id, u8 alpha);

// ---- Texture scrolling
// ----------------------------------------------------------------------------
constexpr s32 UV_SCROLL_PID = 0x2020;

struct uv_scroll_control {
  rvhdr hdr;
  addr32<rvhdr> owner;
  u32 owner_stamp;
  addr32<void> target;  // a material (kind 0) or an atomic (kind 1)
  s32 kind;
  s32 passes;  // 1: first coordinates scroll; 2: second
  f32 speed_u1, speed_v1, speed_u2, speed_v2;
  RwMatrix first, second;  // translation x and y are the offsets
  // The scrolled materials point at `first` and `second`: the control holds a reference on its
  // material or on its atomic's geometry, and its destructor takes its matrices off every
  // material still pointing at them before releasing it, so no material keeps a dangling matrix.
  addr32<RpGeometry> geometry;
};
extern rvlist uv_scroll_control_list;

uv_scroll_control* material_start_uv_scroll(rvhdr* object, RpMaterial* material, f32 u1, f32 v1,
                                            f32 u2, f32 v2);
uv_scroll_control* sobj_start_uv_scroll(rvhdr* object, rvhdr* sobj, f32 u1, f32 v1, f32 u2, f32 v2);
uv_scroll_control* start_sobj_uv_scroll(rvhdr* object, s32 sobj_id, f32 u1, f32 v1, f32 u2, f32 v2);
uv_scroll_control* find_uv_scroll_control_for_obj(rvhdr* object);
ani_texture_control* replace_sobj_texture_with_named_wiff(rvhdr* sobj, sec_slot_handle slot,
                                                          const char* wiff, const char* texture);
// The scroll process (pid 0x2020): empties the list and starts it / destroys both.
void start_uv_scroll_process();
void stop_uv_scroll_process();
f32 p_process_uvscrolling();

// ---- TGA writer
// ---------------------------------------------------------------------------------- Writes the
// image (32-bit RGBA, rows from the top) as an uncompressed 24-bit TGA, bottom row first; returns
// it, or null when the file cannot be opened or the row buffer had.
RwImage* ImageWriteTGA(RwImage* image, const char* name);
