// client.h -- the game's side of the front end: the settings record the option screens change (and
// the card keeps), the texts the program carries in five languages, bit arrays and the menu pad
// actions, and the game's bank of screen variables (rvGameVariables), which maps variable ids to
// the values the screens show and set.
#pragma once

#include <cstddef>

#include "frontend/screen/screen.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "particles/twod/pfx2d.h"

struct RwTexture;
struct plyr_info_struct;
struct rv_file_table;

// ---- The settings record ----------------------------------------------------------------------
// 27 consecutive 32-bit words, also the first record of the card's profile block.
enum gsettings_volume : s32 {
  VOLUME_MUSIC,  // also the volume of full-screen movies
  VOLUME_ENVIRONMENT,
  VOLUME_ANNOUNCER,
  VOLUME_EFFECTS,
  VOLUME_SPEECH,
  VOLUME_SIXTH,  // a category no option changes
  VOLUME_COUNT
};
enum gsettings_loading_picture : s32 {
  LOADING_PICTURE_GENERAL,
  LOADING_PICTURE_ADVENTURE,
  LOADING_PICTURE_BOARD_GAME,
  LOADING_PICTURE_PUZZLE,
  LOADING_PICTURE_COUNT
};
struct gsettings {
  f32 volume[VOLUME_COUNT];  // 0..1, stored with half a percent added
  s32 fight_difficulty;      // 0..4 each
  s32 boardgame_difficulty;
  s32 puzzle_difficulty;
  s32 rounds_to_win;                           // 1..3
  s32 puzzle_rounds_to_win;                    // 1..2
  s32 round_time;                              // 20..95 seconds in steps of 5; 95: no time limit
  s32 reserved_48;                             // 5; nothing reads it
  s32 blood_level;                             // 0..3
  s32 death_traps;                             // 0 or 1
  s32 loading_picture[LOADING_PICTURE_COUNT];  // the loading screen's next picture per kind
  s32 reserved_76, reserved_80;                // cleared at start-up; nothing else uses them
  s32 color_red, color_blue, color_green, brightness, gamma, contrast;  // 0..100 each
};
static_assert(sizeof(gsettings) == 108);
static_assert(offsetof(gsettings, fight_difficulty) == 24 && offsetof(gsettings, round_time) == 44);
static_assert(offsetof(gsettings, loading_picture) == 60 && offsetof(gsettings, color_red) == 84);
static_assert(offsetof(gsettings, contrast) == 104);

// Option ids of the settings (the screens' game variables).
enum game_option_id : s32 {
  GAME_OPTION_FIGHT_DIFFICULTY = 13100,
  GAME_OPTION_BOARDGAME_DIFFICULTY = 13101,
  GAME_OPTION_PUZZLE_DIFFICULTY = 13102,
  GAME_OPTION_ROUNDS_TO_WIN = 13103,
  GAME_OPTION_PUZZLE_ROUNDS_TO_WIN = 13104,
  GAME_OPTION_ROUND_TIME = 13105,
  GAME_OPTION_DEATH_TRAPS = 13106,
  GAME_OPTION_BLOOD_LEVEL = 13107,
};
constexpr s32 ROUND_TIME_NO_LIMIT = 95;

extern gsettings game_settings;                // the live settings the whole game reads
extern const gsettings default_game_settings;  // the factory values

// The start-up's entry: the live settings take the defaults. The boot card screen then loads the
// first ready card's (load_game_settings).
void init_gsettings();
void set_gsettings_to_default(gsettings* record);
void memory_move_game_setting(gsettings* destination, const gsettings* source);

// An option's field; 0 for an id outside 13100..13107.
s32 get_game_option(s32 id);
// Stores a value within the option's range (other values and ids are ignored); the round time
// steps instead: down 5 (not below 20) for a value below it, else up 5 (not above 95).
void set_game_option(s32 id, s32 value);
// A volume in percent (truncated); 0 for an index outside 0..5.
s32 get_volume(s32 index);
// Stores percent (clamped to 0..100) / 100 + 0.005; an index outside 0..5 is ignored.
void set_volume(s32 index, s32 percent);

s32 get_fraxa_difficulty();
s32 get_blood_level();
s32 get_puzzle_rounds_to_win();
s32 are_death_traps_on();  // 1 when both the blood level and the death traps are on
// The loading screen's picture counter for a mode of play: puzzle, the adventure and its fights,
// the board game, or the general one for every other mode.
s32* loading_picture_counter(s32 mode_of_play);

// Gameplay fields (offsets 24..56) and the six volumes back to their defaults.
void reset_default_gameplay_settings();
void reset_default_audio_settings();

// 1 when the settings were taken from the first ready card (slot 0, then 1), else 0.
s32 load_game_settings();
// 1 when the settings were written to a card (slot 0, then 1), else 0 after the no-storage
// message (with no card in either slot the player is first offered a retry).
s32 save_game_settings();
// Client action 12000: starts the save as process 0x300D unless one runs; at its end the screens
// hear event 8171.
void save_game_settings_in_action_handler();
constexpr s32 SAVE_SETTINGS_PID = 0x300D;
constexpr s32 SAVE_SETTINGS_DONE_EVENT = 8171;
// Copies game_settings into the card image of device 0 or 1 when that slot is ready; 1 if so.
s32 save_gsettings(s32 device);

// ---- Texts the program carries ----------------------------------------------------------------
enum hux_text_table : s32 { HUX_TEXT_CARD = 0, HUX_TEXT_GENERAL = 1 };
constexpr s32 HUX_CARD_TEXT_ROWS = 145;
constexpr s32 HUX_GENERAL_TEXT_ROWS = 78;
constexpr s32 HUX_LANGUAGES = 5;  // English, Spanish, German, French, Italian

// The row's text of the table in the current language (5 reads as English); " " for a table, row
// or language out of range. Latin-1, constant.
const char* hux_find_text(s32 row, s32 table);
s32 hux_get_language();  // the language, 5 read as 0

// Bit n of a byte buffer of `bits` bits lies in byte n / 8, bit n % 8 from the least significant.
// Bits outside 0..bits-1 read 0 and are not set.
void set_u8_bit(u8* buffer, s32 bits, s32 n, s32 on);
s32 get_u8_bit(const u8* buffer, s32 bits, s32 n);

// Menu actions a card dialog reads from a pad: 0 confirm (A or START), 1 back, 2 A alone, 3 the
// third choice. Port -1 and other actions answer 0 and consume nothing.
enum menu_action : s32 {
  MENU_ACTION_CONFIRM,
  MENU_ACTION_BACK,
  MENU_ACTION_A,
  MENU_ACTION_THIRD,
};
s32 check_switch_action(s32 port, s32 action);  // 1 when newly pressed
void eat_switch_action(s32 port, s32 action);   // consumes that new press (both rows of 0)

// ---- The game's bank of screen variables -------------------------------------------------------
// A texture collection: `count` entries in one block, the textures then a second texture each.
struct GMTextureInfo_t {
  s32 count;
  RwTexture** textures;  // null when empty
  s32 new_data;          // 1 when the owner has put fresh textures in; cleared by the taker
  s32 refetch;           // 1 asks the taker to fetch the collection again
};
inline RwTexture** gm_second_textures(const GMTextureInfo_t* info) {
  return info->textures + info->count;
}

constexpr s32 POPUP_TITLE_BYTES = 256;
constexpr s32 POPUP_MESSAGE_BYTES = 512;
constexpr s32 POPUP_OPTIONS_BYTES = 256;
constexpr s32 POPUP_TYPES = 13;

// The one bank: options and collections 0..0x7FFFFFFF, so it answers every id; ids no table
// names give the neutral answer (0, "UNFORMED", no list).
class rvGameVariables : public GameVariables {
 public:
  rvGameVariables();
  int GetInt(int id) override;
  void SetInt(int id, int value) override;
  f32 GetFloat(int id) override { return 0.0f; }
  void SetFloat(int id, f32 value) override {}
  const char* GetString(int id) override;
  void SetString(int id, const char* text) override {}
  void GetIntArray(int id, int* values, int count) override;
  void SetIntArray(int id, int* values, int count) override;
  int GetStringCollection(int id, char*** out) override;
  int GetStringMatrixCollection(int id, char*** out, int& columns) override;
  void FreeStringCollection(int id, char** list, unsigned count) override {}
  int GetNumStrings(int id) override { return 0; }
  int GetTextureCollection(int id, GMTextureInfo_t* out, unsigned& per_row) override;
  void FreeTextureCollection(int id, GMTextureInfo_t* list) override;
};
extern rvGameVariables game_variables;

// The bank's own state.
extern char popup_title_text[POPUP_TITLE_BYTES];
extern char popup_message_text[POPUP_MESSAGE_BYTES];
extern char popup_options_text[POPUP_OPTIONS_BYTES];
extern s32 popup_type;
extern s32 pause_player;  // written by the pause menu
extern s32 gameoption_exitwithsave;
extern s32 multi_profile_cursor_p1, multi_profile_cursor_p2;
extern s32 menu_mode_var, menu_mode_sub_var, arena_focus_var, arena_sub_menu_var;
extern s32 pprofile_stage_var;
// 1 once the menu's language has changed: the mode switch reloads the system art in it.
extern s32 need_to_reload_systemart;
extern const char* const number_strings[100];  // "0".."99", entry 95 "OFF"

// Copy a text that fits (fewer characters than the buffer's bytes) or "uninitalized".
void set_popup_title_text(const char* text);
void set_popup_message_text(const char* text);
void set_popup_options_text(const char* text);
void set_popup_type(s32 type);  // 0..12, else 0
s32 get_gameoption_exitwithsave();
s32 get_multi_profile_cursor_p1();
s32 get_multi_profile_cursor_p2();

// ---- Render elements ----------------------------------------------------------------------------
// The client's four element kinds, made from the set's element records. Each draws inside the one
// shared batch state: an element that needs another batch closes the open one and opens its own;
// the engine's render hook closes what is left (screen_render_close_batch).
struct rvpdata_screen_obj;
struct rvpdata_string_obj;
struct pfx;
struct rvobj;

enum screen_render_state : s32 {
  SCREEN_RENDER_NONE,
  SCREEN_RENDER_SPRITES,
  SCREEN_RENDER_FONTS,
  SCREEN_RENDER_PARTICLES,
};
extern s32 current_render_state;
// Opens the batch of that state, closing the open one of another state; NONE just closes.
void screen_render_set_state(s32 state);
void screen_render_close_batch();

constexpr s32 SCREEN_POLY_SPRITE_PID = 0x900B;
constexpr s32 SCREEN_TEXT_STRING_PID = 0x900C;
constexpr s32 SCREEN_MODEL_PID = 0x9011;
constexpr s32 SCREEN_FX_OWNER = 8;       // owner bits of the screen effect bank
constexpr s32 SCREEN_FX_POSITION = 514;  // the effect field that places it
constexpr const char* SCREEN_FX_BANK = "screen_fx.rvb";
constexpr const char* SCREEN_DEFAULT_TEXTURE = "8X8";
constexpr f32 SCREEN_LINES = 480.0f;  // records measure y from the top of a 480-line screen

// Animated components of the quads and texts.
enum screen_element_component : u32 {
  SCREEN_COMPONENT_TEXT_POSITION = 0,
  SCREEN_COMPONENT_TEXT_COLOR = 2,
  SCREEN_COMPONENT_TEXT_HALIGN = 3,
  SCREEN_COMPONENT_TEXT_VALIGN = 4,
  SCREEN_COMPONENT_CORNER_POSITION = 8,  // 8..11
  SCREEN_COMPONENT_CORNER_UV = 12,       // 12, 14, 16, 18
  SCREEN_COMPONENT_CORNER_COLOR = 13,    // 13, 15, 17, 19
  SCREEN_COMPONENT_HIDDEN = 20,          // hidden when the value is 0
};

// A textured quad: four corners in screen pixels, y up from the bottom; corner i is the record's
// corner vert_map[i].
class ScreenPoly : public ScreenNode {
 public:
  static constexpr u32 HIDDEN = 0x80;
  static constexpr u32 REPEAT = 0x40;
  static constexpr int vert_map[4] = {1, 0, 2, 3};
  struct Vertex {
    f32 x, y, u, v;
    u8 rgba[4];
  };

  ScreenPoly(const SEPoly_t* record, s32 art_slot);  // CreatePoly
  ~ScreenPoly() override { Close(); }
  void SetVisible(unsigned visible) override;
  unsigned IsVisible() override { return !(m_flags & HIDDEN); }
  void SetComponent(ScreenAnimControl* channel, f32* value, int bytes) override;
  void Render(ScreenRenderInfo* info) override;
  void Close() override;

  RwTexture* GetTexture() const { return m_texture; }
  // Replaces the texture (nearest, repeating or clamped by the flags) and rebinds the sprite.
  void SetTexture(RwTexture* texture);
  // The colour of file corner n (0..3) from four bytes, red in the most significant.
  void SetCornerColor(int corner, u32 color);

  Vertex m_vertices[4] = {};
  f32 m_offset[2] = {0, 0};
  RwTexture* m_texture = nullptr;
  RwTexture* m_alpha = nullptr;
  u32 m_flags = 0;
  item m_sprite = {};  // the picture whose sprite draws it
};

// A font of the client: a font-table font or one of its cached fonts, with the metrics' size in
// bytes so that a short block is never read past its end.
struct screen_font {
  const pfxfont_font* font;
  u32 metrics_bytes;
};

// A text of the set's library, drawn through a wrapped string made when the screen is inserted.
class ScreenText : public ScreenNode {
 public:
  ScreenText(SEText_t* record, screen_font font, const char* text);
  ~ScreenText() override { Close(); }
  void SetVisible(unsigned visible) override { m_hidden = !visible; }
  unsigned IsVisible() override { return !m_hidden; }
  void SetComponent(ScreenAnimControl* channel, f32* value, int bytes) override;
  void Render(ScreenRenderInfo* info) override;
  void ProcessEngineEvent(ScreenMgr* manager, int event) override;  // 1031, 1033: the string
  void Close() override;                                            // destroys the string

  rvpdata_string_obj* GetString() const;  // null when none or dead
  // Start offsets of the lines the string's width wraps the text into (in a block of the
  // client's memory, the caller's to free); a text without font or string: count 1, null.
  int* GetStartArray(const char* text, int& count) const;
  void ChangeCase(int upper);
  int GetStringLen() const;
  void SetText(const char* text);  // the string's new text; the colour stays
  void SetColor(u32 color);        // red in the most significant byte

  SEText_t* m_record;
  screen_font m_font;
  const char* m_text;
  u8 m_color[4];
  bool m_hidden = false;
  s32 m_animX, m_animY;
  item m_string = {};
};

// A particle effect of the screen effect bank, placed at its frame's translation.
class ScreenParticle : public ScreenNode {
 public:
  explicit ScreenParticle(const SEParticle_t* record);  // the bank loaded
  void SetVisible(unsigned visible) override;
  unsigned IsVisible() override { return !m_hidden; }
  void Render(ScreenRenderInfo* info) override;
  pfx* GetEffect() const;  // null when the effect is gone

  s32 m_effectId;
  u32 m_handle = 0;
  bool m_hidden = false;
};

// A 3D model drawn in the foreground pass of the screen.
class ScreenModel : public ScreenNode {
 public:
  explicit ScreenModel(rvobj* object);
  ~ScreenModel() override { Dispose(); }
  void SetVisible(unsigned visible) override { m_visible = visible; }
  unsigned IsVisible() override { return m_visible; }
  void Render(ScreenRenderInfo* info) override;
  void Dispose() override;
  rvobj* GetObject() const;  // null when dead

  item m_object = {};
  unsigned m_visible = 1;
};

// ---- The screen client ------------------------------------------------------------------------
constexpr s32 SCREEN_FONT_CACHE = 7;
constexpr s32 SCREEN_FONT_NAME = 60;
constexpr s32 UI_SOUND_COUNT = 61;
extern const s32 ui_sound_table[UI_SOUND_COUNT];
extern s32 menu_player;  // the player whose choice the menus take

// The game's client: memory from the wave heap, renderer frames as transform stacks, the sets'
// text libraries, sets loaded from its art slot, the render elements, the game's widgets and
// actions, and the game's answers to the screens' actions and events.
class rvScreenEngineClient : public ScreenClient {
 public:
  struct CachedFont {
    char name[SCREEN_FONT_NAME + 1];
    s32 file_id;
    RwTexture* texture;
    pfxfont_font font;  // the texture and the prepared metrics
    u32 metrics_bytes;
  };

  void* Malloc(unsigned long size, int tag, const char* label) override;
  void Free(void* block) override;
  ScreenResourceLibrary* CreateResourceLibrary(ScreenResourceLibrary* parent) override;
  void DestroyResourceLibrary(ScreenResourceLibrary* library) override { delete library; }
  ScreenMatrixStack* CreateMatrixStack() override;
  void DestroyMatrixStack(ScreenMatrixStack* stack) override { delete stack; }
  ScreenNode* CreateElement(ScreenMgr* manager, Screen* screen, ScreenObject* parent,
                            void* record) override;
  ScreenControl* CreateInstance(ScreenMgr* manager, int code, ScreenParams* params) override;
  int LoadScreenSet(ScreenSet* set) override;
  int LoadScreen(ScreenSet*, Screen*, unsigned) override { return 1; }
  void UnloadScreen(Screen* screen) override { ScreenInstancer::DestroyScreen(screen); }
  void UnloadScreenSet(int file_id) override;
  void PreRender() override {}
  void PostRender() override {}
  void SetCurrent(ScreenSet*) override {}
  void Reset() override {}
  void SetRootTransformation(ScreenMatrixStack*) override {}
  void HandleEvent(ScreenObject* object, int event, int param) override;
  void HandleAction(ScreenMgr* manager, const ScreenAction* action, int handled) override;
  ScreenAction* CreateAction(int id) override;
  void ReportError(const char*, const char*, int) override {}

  s32 GetArtSlot() const { return m_artSlot; }
  void SetArtSlot(s32 slot) { m_artSlot = slot; }
  // The bundle that holds the sets ("screen_engine.ssf"); without one no set loads.
  void SetBundle(rv_file_table* bundle) { m_bundle = bundle; }
  // The font of a text record: the font table's of that name, else the cache's (loaded into the
  // first free entry from the art slot for the set's file id); none when the cache is full or the
  // font's texture or metrics cannot be had.
  screen_font FindFont(const char* name, s32 file_id);
  void ForgetFonts(s32 from_file_id = 0);  // the cached fonts loaded at or above a file id
  const CachedFont& GetCachedFont(int i) const { return m_fonts[i]; }

 private:
  s32 m_artSlot = -1;
  rv_file_table* m_bundle = nullptr;
  CachedFont m_fonts[SCREEN_FONT_CACHE] = {};
};
extern rvScreenEngineClient screen_engine_client;

// UI sound n: nothing but a debug message for n outside 0..60; the music volume re-applied before
// sound 6990; then the sound.
void play_ui_sound(s32 n);
// The mode process's music voice (the first word of its data after the header) given the
// volume of sound 7178 again.
void reapply_menu_music_volume();
// target_game_mode := mode; for the modes of one player's screens that player (0 or 1) joins and
// the other is the computer, for mode 7 both join; other modes and players change no states.
void set_target_game_mode(s32 player, s32 mode);
void ppc_set_stage_value(s32 value);
// A text's line starts over a font's metrics: what ScreenText::GetStartArray counts.
int screen_text_line_starts(const screen_font& font, const char* text, s32 wrap_width, int* out);

// ---- The screen engine in the game -----------------------------------------------------------
// The glue runs the engine inside the game on screen_engine_client: it starts and shuts it down,
// loads screens into the client's art slot, ticks it in a process, turns the pads' presses into
// engine events, holds events while the engine is paused or a controller is missing, draws it
// from the 2D list and shares one process-data block between the code that opened a screen and
// the code its actions call.
extern ScreenMgr screen_manager;

constexpr s32 SCREEN_TICK_PID = 0x9011;
constexpr s32 SCREEN_TICK_PRIORITY = 36;
constexpr s32 SCREEN_CONTROLLER_PID = 0x901F;
constexpr s32 SCREEN_REPEAT_PID = 0x9021;  // + the pad port
constexpr s32 SCREEN_INPUT_PRIORITY = 31;
constexpr s32 SCREEN_CONTROLLER_PORTS = 3;
constexpr s32 SCREEN_REPEAT_DELAY = 30;         // extra ticks before a held button repeats
constexpr s32 DEFAULT_BUTTON_REPEAT_TIME = 15;  // ticks between repeats
// What the menus choose: 24 while nothing has been chosen; every front-end process waits then.
constexpr s32 TARGET_GAME_MODE_NONE = 24;
extern s32 target_game_mode;

// Events fired while the engine is held wait here, one entry per event id: a parameter of 0 or
// more is a controller index (low byte) and a second value (next byte); -1 a broadcast to the
// top screen, -2 to every open screen.
constexpr s32 PAUSED_EVENT_QUEUE_SIZE = 12;
struct paused_event {
  s32 event;  // 0: empty
  s32 param;
};
extern paused_event paused_event_queue[PAUSED_EVENT_QUEUE_SIZE];
extern s32 pause_screen_engine_proc;
extern s32 button_repeat_time;
extern u32 stick_bits[SCREEN_CONTROLLER_PORTS];  // the direction bits of each port's last scan
extern u32 s_nRepeatedStickBits;                 // direction bits repeating, for every port

// The manager on the game's client, with the game's variables as bank 0.
void init_screen_engine();
// Loads the screen of a path ("set/.../screen") from the art slot (emptied first with
// unload_first) and shares pdata; the first screen starts the tick process and the three
// controller processes. Non-zero when the manager took the path.
s32 load_screen(const char* path, s32 art_slot, rvhdr* pdata, s32 unload_first);
// The screens load_screen was asked for since start and the wall time it spent on them (the sets
// read from their loaded sections, the elements, fonts and textures made), for the speed reports.
struct screen_load_stats {
  u64 loads;
  f64 seconds;
};
screen_load_stats get_screen_load_stats();
// The pause menu's art slot in the current section memory scheme: 0x50014 in schemes 0, 5 and 8,
// 0x60026 in 1, 0x70039 in 2, 0x11005C in 3, 0x90046 in 4 and 9, 0x150068 in 7, 0x17006A in 10;
// 0 in any other (with a debug message). The card's pop-ups load there too.
s32 get_pause_menu_ssh();
// Queues every set section of the path for loading into the slot in the current language.
void preload_screen_data(const char* path, s32 slot);
// Fires an event at the screens (param: a controller index, low byte), or queues it while held;
// pad events 1006 to 1029 are dropped then.
void fire_screen_forge_event(s32 event, s32 param);
// Broadcasts to the top screen or all open screens: 1, or 0 when it was queued or dropped.
s32 broadcast_screen_forge_event(s32 event, s32 top_only);
// The queued events, then one idle step of the manager.
void screen_engine_process_events();
void pause_screen_engine(s32 paused);
// Sleeps the running process a tick at a time while the tick process lives.
void wait_for_screen_close();
void refresh_active_screen();
void refresh_screen_by_name(const char* path);
const char* get_current_screen_name();  // the top screen's name, or null
// The shared process data while the block it was shared from lives, else null.
rvhdr* get_screen_pdata();
// Shares pdata unless a live block is shared already; returns pdata.
rvhdr* screen_share_pdata(rvhdr* pdata);
// The 2D list's hook: draws the screens with the wide-screen offset at (0, 0).
void screen_engine_render();
bool is_screen_engine_entry(const rvhdr* entry);  // the engine's entry on the 2D list
// Disposes the manager, forgets fonts and shared data, ends the processes, empties the queue.
void screen_engine_cleanup();
void set_button_repeat_time(s32 ticks);
void set_default_button_repeat_time();
s32 get_menu_mode_sub_var();
// The art slot the screen sets, their textures and fonts load from: the client's, which
// load_screen sets.
s32 screen_engine_art_slot();
// The memory card's icon file (the name entry art's member "title.sec") read into the buffer: its
// length, or 0 when it cannot be read or is longer than capacity. The current bundle is the same
// afterwards.
u32 read_card_icon_file(u8* buffer, u32 capacity);

// ---- Services ---------------------------------------------------------------------------------
// What the settings, the texts and the pad actions ask of the fight runtime, the card flow and
// the front end's later modules. X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define CLIENT_SERVICES(X)                                                                         \
  X(check_switch_edge, s32(s32 port, s32 row), fight, DEFAULT(0),                                  \
    "whether that switch-map row's button was newly pressed on the port this frame")               \
  X(eat_switch_edge, void(s32 port, s32 row), fight, SKIP, "consumes that new press")              \
  X(is_memcard_scanner_running, s32(), saves, DEFAULT(0), "whether the card scanner process runs") \
  X(update_storage_status, void(), saves, SKIP, "polls both card slots")                           \
  X(storage_state, s32(s32 slot), saves, DEFAULT(1), "a slot's storage state: 0 ready, 1 no card") \
  X(is_device_present, s32(s32 slot), saves, DEFAULT(0), "whether the slot's device is present")   \
  X(card_image_settings, gsettings*(s32 slot), saves, DEFAULT(nullptr),                            \
    "the settings record at the start of the slot's card image")                                   \
  X(save_settings_to_memcard_w_error, s32(s32 slot, s32 kind, const char* text), saves,            \
    DEFAULT(0), "writes the slot's profile block with its card image and free space; 1 if saved")  \
  X(mcard_msg_no_cards_at_settings, s32(), saves, DEFAULT(1),                                      \
    "shows the no-cards message for a settings save; the answer, 2 to retry")                      \
  X(mcard_msg_no_storage, void(const char* text), saves, SKIP,                                     \
    "shows the could-not-save message naming what was saved")                                      \
  X(mcard_msg_end, void(), saves, SKIP, "ends the card message on screen")                         \
  X(push_video_settings, void(), frontend, SKIP, "applies the settings' video fields")             \
  X(fire_screen_forge_event, void(s32 event, s32 param), frontend, SKIP,                           \
    "fires an event into the screen engine's open screens")
// clang-format on
SERVICE_TABLE(client_services, CLIENT_SERVICES);

// The callees of the bank's rows that belong to the select, card, wager, move-list, gallery,
// option and adventure screens and to the fight runtime; null, a row answers the neutral value.
// clang-format off
#define GAMEVAR_SERVICES(X)                                                                        \
  /* ---- Integers ---- */                                                                         \
  X(bg_pselect_get_stage, s32(s32 player), frontend, DEFAULT(0), "board-game select stage")        \
  X(bg_pselect_set_stage, void(s32 player, s32 stage), frontend, SKIP, "sets it")                  \
  X(get_player_state, s32(s32 player), fight, DEFAULT(-1), "a player-info record's control state") \
  X(pselect_get_selbox_pos, s32(s32 player), frontend, DEFAULT(0), "select-box position")          \
  X(bg_pselect_get_offender_class, s32(s32 player), frontend, DEFAULT(0), "offender class")        \
  X(pselect_get_arena_index, s32(), frontend, DEFAULT(0), "the chosen arena")                      \
  X(pselect_set_arena, void(s32 arena), frontend, SKIP, "chooses it")                              \
  X(bet_word, s32(s32 index), fight, DEFAULT(0), "a bet word of g_game_info (0 first)")            \
  X(game_info_word_532, s32(), fight, DEFAULT(0), "the g_game_info word that 8156 shows")          \
  X(profile_code_state, s32(s32 entry), frontend, DEFAULT(0), "profile-code entry state 0 or 1")   \
  X(get_left_storage_device_status, s32(), saves, DEFAULT(0), "left card slot's status")           \
  X(get_right_storage_device_display_status, s32(), saves, DEFAULT(0), "right slot's, shown")      \
  X(controller_get_texture_index_for_button, s32(s32 player, s32 button), frontend, DEFAULT(0),    \
    "controller set-up: a button's picture")                                                       \
  X(controller_get_player_last_button, s32(s32 player), frontend, DEFAULT(0), "its last button")   \
  X(cconfig_set_current_cell, void(s32 player, s32 cell), frontend, SKIP, "its cursor")            \
  X(controller_setup_save_to_profile, void(s32 player, s32 value), frontend, SKIP, "keeps a map")  \
  X(controller_setup_p1_state, void(s32 state), frontend, SKIP, "player 1's set-up state")         \
  X(controller_setup_p2_state, void(s32 state), frontend, SKIP, "player 2's set-up state")         \
  X(pselect_get_handicap, s32(s32 player), frontend, DEFAULT(0), "psel_p1_handicap or p2's, %")    \
  X(pselect_set_handicap, void(s32 player, s32 value), frontend, SKIP,                             \
    "stores the handicap, then pselect_handicap_update")                                           \
  X(pne_is_name_already_used, s32(), saves, DEFAULT(0), "the entered profile name is taken")       \
  X(get_mu_access_progress, s32(), saves, DEFAULT(0), "card access progress")                      \
  X(ok_to_bring_out_wager_screen, s32(), frontend, DEFAULT(0), "the wager screen may open")        \
  X(pselect_bgnd_has_deathtrap, s32(), frontend, DEFAULT(0), "the chosen arena has a death trap")  \
  X(pselect_bgnd_has_level_transition, s32(), frontend, DEFAULT(0), "it has a level transition")   \
  X(pselect_bgnd_has_weapon, s32(), frontend, DEFAULT(0), "it has a weapon")                       \
  X(winner, s32, fight, DEFAULT(0), "the fight's winner")                                          \
  X(get_save_progress_flag, s32(), saves, DEFAULT(0), "the save-progress flag")                    \
  X(set_save_progress_flag, void(s32 flag), saves, SKIP, "sets it")                                \
  X(get_num_controllers, s32(), fight, DEFAULT(0), "connected pad ports")                          \
  X(tarvel_is_save_allowed, s32(), adventure, DEFAULT(0), "the adventure may save here")           \
  X(trial_never_passed_this_mission, s32(), adventure, DEFAULT(0), "the mission was never passed") \
  X(pselect_get_body_texture_index, s32(s32 player), frontend, DEFAULT(0), "body picture")         \
  X(get_num_modeselect_portraits, s32(), frontend, DEFAULT(0), "mode-select portraits")            \
  X(ppc_get_code_state, s32(), saves, DEFAULT(0), "profile creation's code state")                 \
  X(get_contrast_value, s32(), frontend, DEFAULT(0), "video contrast")                             \
  X(get_brightness_value, s32(), frontend, DEFAULT(0), "video brightness")                         \
  X(get_widescreen_state, s32(), frontend, DEFAULT(0), "wide screen")                              \
  X(get_progressive_scan_state, s32(), frontend, DEFAULT(0), "progressive scan")                   \
  X(get_gamma_value, s32(), frontend, DEFAULT(0), "video gamma")                                   \
  X(get_color_red_value, s32(), frontend, DEFAULT(0), "video red")                                 \
  X(get_color_green_value, s32(), frontend, DEFAULT(0), "video green")                             \
  X(get_color_blue_value, s32(), frontend, DEFAULT(0), "video blue")                               \
  X(adjust_brightness, void(s32 value), frontend, SKIP, "sets the brightness")                     \
  X(add_to_wls_left_cursor, void(s32 step), frontend, SKIP, "moves the wager cursor")              \
  X(ppc_set_current_icon_selection, void(s32 icon), saves, SKIP, "profile creation's icon")        \
  X(set_memcard_cursor_for, void(s32 value), saves, SKIP, "the card screens' cursor")              \
  X(ppc_set_button_answer, void(s32 answer), saves, SKIP, "profile creation's answer, 1 or 2")     \
  X(ppv_update_profile_cursor, void(s32 value), saves, SKIP, "profile view's cursor")              \
  X(ppc_transition_pause, void(s32 value), saves, SKIP, "profile creation's pause")                \
  /* ---- Texts ---- */                                                                            \
  X(get_heros_name, const char*(s32 index), adventure, DEFAULT(nullptr), "the hero's name")        \
  X(adventure_value_text, const char*(s32 kind, s32 index), adventure, DEFAULT(nullptr),           \
    "an adventure profile value formatted for display (get_tarv_profile_value)")                   \
  X(locate_inventory_text, const char*(s32 index), adventure, DEFAULT(nullptr), "inventory text")  \
  X(movelist_get_character_name, const char*(), frontend, DEFAULT(nullptr), "move list's fighter") \
  X(movelist_get_counter, const char*(), frontend, DEFAULT(nullptr), "move list's page counter")   \
  X(pselect_get_player_name, const char*(s32 player), frontend, DEFAULT(nullptr), "fighter name")  \
  X(pselect_get_arena_name, const char*(), frontend, DEFAULT(nullptr), "arena name")               \
  X(pselect_get_difficulty_level, const char*(s32 player), frontend, DEFAULT(nullptr),             \
    "difficulty text")                                                                             \
  X(pselect_get_style_name, const char*(s32 player, s32 style), frontend, DEFAULT(nullptr),        \
    "fighting style name")                                                                         \
  X(get_player_name, const char*(s32 player), saves, DEFAULT(nullptr), "profile name of a player") \
  X(get_storage_device_name, const char*(s32 side), saves, DEFAULT(nullptr),                       \
    "left or right card slot's name")                                                              \
  X(get_controller_vibration_string, const char*(s32 player), fight, DEFAULT(nullptr),             \
    "whether the player's rumble is on")                                                           \
  X(get_coffin_blurb, const char*(), saves, DEFAULT(nullptr), "the vault's blurb")                 \
  X(get_gallery_page_number_string, const char*(), saves, DEFAULT(nullptr), "gallery page")        \
  X(get_current_create_a_profile_name, const char*(), saves, DEFAULT(nullptr), "name entered")     \
  X(get_long_coffin_description, const char*(), saves, DEFAULT(nullptr), "the vault's text")       \
  X(get_soundtrack_text, const char*(s32 which), saves, DEFAULT(nullptr),                          \
    "the current soundtrack's title (0), composer (1) or description (2)")                         \
  X(get_continue_timer, s32(), fight, DEFAULT(0), "the continue countdown")                        \
  X(get_storage_device_space_needed, const char*(s32 side), saves, DEFAULT(nullptr),               \
    "space needed on the left or right slot")                                                      \
  X(get_screens_online_options_text, const char*(s32 which), frontend, DEFAULT(nullptr),           \
    "online options: new account name (0) or password (1)")                                        \
  X(ppv_get_current_profile_arcade_finishes, const char*(), saves, DEFAULT(nullptr), "finishes")   \
  X(ppv_get_current_profile_name, const char*(), saves, DEFAULT(nullptr), "profile view's name")   \
  X(ppv_get_current_profile_zells, const char*(s32 kind), saves, DEFAULT(nullptr), "its wallet")   \
  /* ---- Matrices, texture collections, arrays ---- */                                            \
  X(fill_string_matrix, s32(s32 id, char*** matrix, s32& columns), frontend, DEFAULT(0),           \
    "matrices 1, 4, 60, 80, 101, 8164, 8165, 8171, 8172, 8178, 12300, 12301 from their owners")    \
  X(profile_is_loaded, s32(s32 player), saves, DEFAULT(0), "the player's profile is loaded")       \
  X(profile_zell_count, s32(s32 player, s32 kind), saves, DEFAULT(0), "a wallet's count, 0..5")    \
  X(texture_collection_count, s32(s32 id), frontend, DEFAULT(0),                                   \
    "the entries of texture collection id (the gallery's: get_number_vistry_items)")               \
  X(fill_texture_collection, void(s32 id, GMTextureInfo_t* info), frontend, SKIP,                  \
    "fills the collection's textures (create_gallery_image_list and the like)")                    \
  X(get_modeselect_portrait_list, void(GMTextureInfo_t* info), frontend, SKIP,                     \
    "fills collection 9300 with the main menu's portrait (plain and alpha textures)")              \
  X(inventory_count, s32(), adventure, DEFAULT(0), "the adventure inventory's items")              \
  X(create_inventory_image_list, void(GMTextureInfo_t* info), adventure, SKIP,                     \
    "fills collection 72 with the owned items' pictures (plain and alpha textures)")               \
  X(tarvel_set_current_inventory_item, void(s32 item), adventure, SKIP, "chooses an item")         \
  X(vistry_set_current_selection, void(s32 item), saves, SKIP, "the gallery's selection")          \
  X(get_current_soundtrack, s32(), saves, DEFAULT(0), "the soundtrack playing")                    \
  X(set_current_soundtrack, void(s32 track), saves, SKIP, "plays a soundtrack")
// clang-format on
SERVICE_TABLE(gamevar_services, GAMEVAR_SERVICES);

// The callees of the client's action and event rows that belong to later screens; null, a row
// does nothing (or answers the neutral value).
// clang-format off
#define SCREEN_CLIENT_SERVICES(X)                                                                  \
  /* ---- Widgets ---- */                                                                          \
  X(create_image_list, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),           \
    "the 'IMLI' widget")                                                                           \
  X(create_key_entry, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),            \
    "the 'KENT' widget")                                                                           \
  X(create_key_pad, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),              \
    "the 'KPAD' widget")                                                                           \
  X(create_text_list, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),            \
    "the 'LIST' widget")                                                                           \
  X(create_spreadsheet_text, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),     \
    "the 'SPSH' widget")                                                                           \
  X(create_spreadsheet_image, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),    \
    "the 'SPSI' widget")                                                                           \
  X(create_text_item, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),            \
    "the 'TEXT' widget")                                                                           \
  X(create_wif_image, ScreenControl*(ScreenParams* params), frontend, DEFAULT(nullptr),            \
    "the 'WIFI' widget")                                                                           \
  X(spreadsheet_selected_item, s32(ScreenObject* sheet), frontend, DEFAULT(0),                     \
    "a spreadsheet's selected item")                                                               \
  /* ---- Select screens, wager, move list ---- */                                                 \
  X(movelist_change_style, void(s32 style), frontend, SKIP, "the move list's style")               \
  X(start_movelist, void(), frontend, SKIP, "opens the move list")                                 \
  X(movelist_change_move, void(s32 item), frontend, SKIP, "the move list's move")                  \
  X(pselect_update_selbox_pos, void(s32 player, s32 position), frontend, SKIP, "select box")       \
  X(send_player_status_msg, void(plyr_info_struct* player), frontend, SKIP, "player's status")     \
  X(bg_pselect_set_character, void(s32 character), frontend, SKIP, "board-game pick")              \
  X(pselect_start_code_entry, void(s32 player, s32 port), frontend, SKIP, "profile code entry")    \
  X(pselect_background_select_available, s32(), frontend, DEFAULT(0), "arena choice open")         \
  X(pselect_handicap_show, void(s32 player, s32 show), frontend, SKIP, "handicap display")         \
  X(bg_pselect_save_team, void(s32 player), frontend, SKIP, "keeps a team")                        \
  X(bg_pselect_load_team, void(s32 player), frontend, SKIP, "loads a team")                        \
  X(pselect_random_select, void(s32 player), frontend, SKIP, "a random fighter")                   \
  X(pselect_player_canceled, void(s32 player), frontend, SKIP, "a player backs out")               \
  X(pselect_is_random, s32(s32 player), frontend, DEFAULT(0), "picked at random")                  \
  X(pselect_bgnd_select_done, void(), frontend, SKIP, "the arena is chosen")                       \
  X(pselect_player_selected, void(plyr_info_struct* player), frontend, SKIP, "fighter chosen")     \
  X(bg_pselect_player_canceled, void(s32 player), frontend, SKIP, "board-game back out")           \
  X(pselect_init_arena_select, void(), frontend, SKIP, "opens the arena choice")                   \
  X(pselect_player_moved, void(s32 player), frontend, SKIP, "a select cursor moved")               \
  X(set_profile_code_state, void(s32 entry, s32 state), frontend, SKIP, "code entry state")        \
  X(set_ppwls_input_done, void(), frontend, SKIP, "the wager's input is done")                     \
  X(reset_ppwls_timeout, void(), frontend, SKIP, "the wager's time-out again")                     \
  X(wager_completed, void(), frontend, SKIP, "the wager is placed")                                \
  X(wager_cancelled, void(), frontend, SKIP, "the wager is dropped")                               \
  X(ck_increment_bet, void(), frontend, SKIP, "bet up")                                            \
  X(ck_decrement_bet, void(), frontend, SKIP, "bet down")                                          \
  X(ck_decrement_wager_zell_type, void(), frontend, SKIP, "previous currency")                     \
  X(ck_increment_wager_zell_type, void(), frontend, SKIP, "next currency")                         \
  /* ---- Options, movies ---- */                                                                  \
  X(play_current_soundtrack, void(), frontend, SKIP, "plays the chosen soundtrack")                \
  X(reset_video_defaults, void(), frontend, SKIP, "brightness back to 50")                         \
  X(adjust_screen_reset, void(), frontend, SKIP, "the picture back to the centre")                 \
  X(adjust_screen_position, void(s32 direction), frontend, SKIP, "moves the picture a step")       \
  X(screen_engine_play_movie, void(s32 movie), frontend, SKIP, "plays a full-screen movie")        \
  /* ---- Profiles, card, gallery ---- */                                                          \
  X(profile_word, s32(s32 player, s32 offset), saves, DEFAULT(0), "a word of a live profile")      \
  X(count_all_profiles, s32(), saves, DEFAULT(0), "the profiles on both cards")                    \
  X(unload_player_profile, void(s32 player), saves, SKIP, "unloads a live profile")                \
  X(format_or_recreate_left_device, void(), saves, SKIP, "left card's format")                     \
  X(format_or_recreate_right_device, void(), saves, SKIP, "right card's format")                   \
  X(start_loading_vistry_image, void(), saves, SKIP, "the gallery's picture")                      \
  X(kill_vistry_bio_text, void(), saves, SKIP, "the gallery's text goes")                          \
  X(unhide_vistry_bio_text, void(), saves, SKIP, "shown")                                          \
  X(hide_vistry_bio_text, void(), saves, SKIP, "hidden")                                           \
  X(pp_name_entry_proces_char_entry, void(const char* key), saves, SKIP, "a name-entry key")
// clang-format on
SERVICE_TABLE(screen_client_services, SCREEN_CLIENT_SERVICES);

// Fills what this module provides: the sound categories' volumes, the start-up's clearing of the
// settings' reserved words, the screen engine's start, shut-down, events and 2D entry, and the
// screen client's art slot and quad textures for the movies.
void client_install();
