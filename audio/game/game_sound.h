// game_sound.h -- the game's side of sound: the sound table and its volume rule, sound requests
// by game sound id, fighter voices and footsteps, random groups, the sound banks by mode and
// fighter, music, master volume, ducking and tracked sounds that follow the camera.
#pragma once

#include <array>
#include <cstddef>

#include "audio/hsl/hsl.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"

// ---- The sound table ---------------------------------------------------------------------------
// Game code names a sound by its game sound id, a row of rv_sound_table.
constexpr s32 SND_TABLE_ROWS = 7180;
constexpr s32 SND_SUBGROUPS = 12;
constexpr s32 SND_VOLUME_CATEGORIES = 6;

struct rv_sound_entry {
  u32 bank_row;     // the sbank_data record whose loaded bank holds the sound
  u32 sound_index;  // index into that bank's sound-id table
  s32 track;        // -1 any free track; 0 the one-at-a-time track (music)
  u32 priority;
  f32 volume;    // the row's own volume, 0..1
  u32 subgroup;  // top byte: volume subgroup 0..11
  u32 flags;     // OR-ed into the played sound's flags (1: released when it ends)
};
static_assert(sizeof(rv_sound_entry) == 28);

using snd_table = std::array<rv_sound_entry, SND_TABLE_ROWS>;
extern const snd_table rv_sound_table;

// Per subgroup: a scale and (top byte) the volume category 0..5 of game_settings.
struct subgroup_volume_entry {
  f32 scale;
  u32 category;
};
static_assert(sizeof(subgroup_volume_entry) == 8);
extern const subgroup_volume_entry subgroup_volume[SND_SUBGROUPS];

// Filled by every request for snd_calculate_volume.
struct snd_volume_request {
  s32 id;
  s32 mode_attenuation;  // 1 for new sounds; 0 when a playing sound's volume is changed
  f32 volume;            // in: the caller's volume; out: the final volume
  _hslBank* bank;        // out: the loaded bank of the row
};

// 1 when the row may play: its bank is loaded and the volume is computed (request volume x row
// volume x subgroup scale x the category's settings volume, x 0.55 for a new sound of the
// puzzle mode outside the puzzle banks, clamped to 0..1). In puzzle mode the fight-effects
// bank's rows play from the puzzle fight-effects bank. 0 otherwise; nothing is an error.
s32 snd_calculate_volume(snd_volume_request* request);

// ---- Requests ----------------------------------------------------------------------------------
// Every request returns the handle of the new sound, or 0 when nothing started (an id outside
// 0..7179, an unloaded bank, a failed play). Volumes 0..1; pan -2 (left) .. 2 (right); pitch is
// a frequency ratio, clamped to 0.5..1.5.
hsl_sound_handle snd_req(s32 id);
hsl_sound_handle snd_req_vol(s32 id, f32 volume);
hsl_sound_handle pan_snd_req(s32 id, f32 pan);
hsl_sound_handle pan_vol_snd_req(s32 id, f32 pan, f32 volume);
hsl_sound_handle pan_vol_pitch_snd_req(s32 id, f32 pan, f32 volume, f32 pitch);
// Sets a playing sound's volume to row id's volume at `volume`, never with the puzzle
// attenuation. Nothing for handle 0, a sound that ended or a row that cannot play.
void set_snd_vol(hsl_sound_handle handle, s32 id, f32 volume);
void snd_stop(hsl_sound_handle handle);  // nothing for 0 or a sound that ended
void snd_stop_all();

// Plays the id (or one entry of random group `group`) `ticks` ticks from now, from a process of
// its own (pid SND_DELAY_PID or SND_RANDOM_DELAY_PID): destroying those processes cancels it.
constexpr s32 SND_DELAY_PID = 0x3006;
constexpr s32 SND_RANDOM_DELAY_PID = 0x3010;
constexpr s32 SND_DELAY_PRIORITY = 39;
void snd_req_delay(s32 id, s32 ticks);
void random_snd_req_delay(s32 group, s32 ticks);
f32 p_snd_req_delay();
f32 p_random_snd_req_delay();

// ---- Random groups -----------------------------------------------------------------------------
// A group plays one of its ids, never the same twice in a row (two entries alternate, starting
// with the second).
constexpr s32 SND_RANDOM_GROUPS = 181;
struct random_sound_group {
  addr32<const s32> list;  // game sound ids
  s32 count;
  u8 last;  // index of the entry played last
};
static_assert(sizeof(random_sound_group) == 12);
extern std::array<random_sound_group, SND_RANDOM_GROUPS> random_sound_request;

hsl_sound_handle random_snd_req(s32 group);
hsl_sound_handle pan_vol_pitch_random_snd_req(s32 group, f32 pan, f32 volume, f32 pitch);

// ---- Call tables -------------------------------------------------------------------------------
// Rows of choices; a request plays one entry at random.
struct snd_call_row {
  addr32<const s32> list;
  s32 count;
};
static_assert(sizeof(snd_call_row) == 8);

constexpr s32 SND_VOICE_CALLS = 23;  // entries are fighter sound numbers
constexpr s32 SND_HIT_CALLS = 19;    // entries are game sound ids
constexpr s32 SND_FOOT_CALLS = 3;    // entries are footstep kinds
extern const snd_call_row voice_call_table[SND_VOICE_CALLS];
extern const snd_call_row hit_call_table[SND_HIT_CALLS];
extern const snd_call_row pf_hit_call_table[SND_HIT_CALLS];  // the puzzle mode's hit sounds
extern const snd_call_row foot_call_table[SND_FOOT_CALLS];

// Hit rows played from the fight's (in puzzle mode the puzzle's) table.
hsl_sound_handle random_hit(s32 row);
hsl_sound_handle pan_vol_pitch_random_hit(s32 row, f32 pan, f32 volume, f32 pitch);

// ---- Fighter sounds ----------------------------------------------------------------------------
// A fighter sound n (0..91) of the speaking fighter's voice set: rv_plyr_sound_table[group] + n,
// the group being the voice bank his player's slot holds. The bank of group 19 holds two voice
// sets: a player whose selector is 0 speaks with the second (ids + 92).
constexpr s32 SND_VOICE_GROUPS = 25;
constexpr s32 SND_FIGHTER_SOUNDS = 92;
constexpr s32 SND_TWO_VOICE_GROUP = 19;
extern const s32 rv_plyr_sound_table[SND_VOICE_GROUPS];
extern s32 p1_char_fvoice;
extern s32 p2_char_fvoice;

// Footsteps: 7 kinds by the 4 surfaces concrete, marble, dirt and wood (row-major by kind).
constexpr s32 SND_FOOT_KINDS = 7;
constexpr s32 SND_FOOT_SURFACES = 4;
extern const s32 rv_foot_sound_table[SND_FOOT_KINDS * SND_FOOT_SURFACES];

// Of the current fighter (0 when there is none), or of a given fighter record (0 unless it is
// player 1's or player 2's).
hsl_sound_handle plyr_snd_req(s32 n);
hsl_sound_handle plyr_snd_req_no_plyr_proc(rvhdr* fighter, s32 n);
// Player 0 sets p1_char_fvoice, any other player p2_char_fvoice.
void select_fighter_voice_in_bank(s32 player, s32 value);
hsl_sound_handle random_voice(s32 row);
hsl_sound_handle snd_major_hit_voice();
hsl_sound_handle snd_death_voice();
// The footstep of `kind` on the current arena's surface; nothing in puzzle mode.
hsl_sound_handle foot_snd_req(s32 kind);
hsl_sound_handle random_foot(s32 row);
// The boss's special voice call of kind 0..2, when the boss may make it.
hsl_sound_handle wz_voice_call(s32 kind, s32 player);

// ---- Sound banks -------------------------------------------------------------------------------
constexpr s32 SND_BANKS = 136;
constexpr s32 SND_SLOTS = 29;
constexpr s32 SND_BANK_LISTS = 15;
constexpr s32 SND_WAIT_TICKS = 1800;  // the longest wait for loads, in ticks

// Bank rows the code names.
constexpr s32 SB_PERMANENT = 0;
constexpr s32 SB_SOUNDTRACK = 4;
constexpr s32 SB_ANNOUNCER = 6;
constexpr s32 SB_FIGHT_FX = 7;
constexpr s32 SB_FIRST_FOOTSTEPS = 61;
constexpr s32 SB_FIRST_VOICES = 65;
constexpr s32 SB_PUZZLE = 113;
constexpr s32 SB_PUZZLE_FIGHT_FX = 114;
constexpr s32 SB_FIRST_PUZZLE_FINISHER = 129;

// Slots the code reads.
constexpr s32 SLOT_FOOTSTEPS = 8;  // the arena's footstep bank: its group is the surface
constexpr s32 SLOT_P1_VOICE = 9;   // the voice banks: their groups are the voice groups
constexpr s32 SLOT_P2_VOICE = 10;
constexpr s32 SLOT_PZ_FINISHER = 21;

// One record per bank row.
struct sound_bank_record {
  addr32<_hslBank> bank;    // null while not loaded
  s32 load_state;           // 1 while a load is pending
  u32 group;                // top byte: index within the bank's family
  addr32<const char> name;  // base name; loaded as name + ".msb"
  _hslAsyncResponse response;
  s32 own_index;  // the bank row, read back by the load's callback
};
extern std::array<sound_bank_record, SND_BANKS> sbank_data;
// The banks whose failed load the player has been told of: once a run for each bank.
extern std::array<bool, SND_BANKS> sbank_failure_told;

// Which bank each slot holds (bank row -1: empty) and that bank's group byte.
struct sound_bank_slot {
  s32 bank_row;
  u8 group;
};
static_assert(sizeof(sound_bank_slot) == 8);
extern std::array<sound_bank_slot, SND_SLOTS> loaded_sbank_data;

// A list entry: a bank row, or SND_INDIRECT + n for indirect entry n (get_indirect_bank).
constexpr u32 SND_INDIRECT = 0x01000000u;
struct sound_bank_entry {
  u32 bank;
  s32 slot;
};
struct sound_bank_list {
  addr32<const sound_bank_entry> list;
  s32 count;
  s32 kind;    // 0 a mode's whole set; 2 a part of the parent's set loaded early
  s32 parent;  // -1, or the row whose list a kind-2 list belongs to
  addr32<const char> name;
};
static_assert(sizeof(sound_bank_list) == 20);
extern const sound_bank_list bank_load_table[SND_BANK_LISTS];

// Applies list `row` (0..14) with its kind: unneeded banks are dropped and missing ones start
// loading; slots are set. Other rows do nothing.
void setup_sound_banks(s32 row);
// The same with a given kind (0..2); other rows and kinds do nothing.
void setup_sound_bank_list_by_mode(s32 row, s32 kind);
// From a process with a stack: sleeps a tick at a time while any bank (or the given bank) is
// loading, at most SND_WAIT_TICKS ticks. A bank outside 0..135 (or -1) is not loading.
void wait_for_sound_banks_to_load();
void wait_for_a_sound_bank_to_load(s32 bank);
// Puts bank into slot (dropping the slot's bank if no other slot holds it) and loads it if it
// is neither loaded nor loading.
void check_and_load_sound_bank_async(s32 bank, s32 slot);
// The puzzle finishing-move bank in its slot: load and wait; drop.
void load_pz_fighter_endstrike_bank(s32 bank);
void unload_pz_fighter_endstrike_banks();
// Completion of every bank load (on the main thread, inside the sound library's tick).
void lsba_callbank(_hslAsyncResponse* response);
// The bank row of indirect entry id (SND_INDIRECT + 0..13), or -1.
s32 get_indirect_bank(u32 id);

// ---- Sound system, music and volumes -----------------------------------------------------------
extern _hslSystem* msi;  // null until init_sounds succeeded
extern f32 game_volume;  // master volume re-applied at every mode switch
extern s32 sounds_muted;
extern hsl_sound_handle bgnd_music_ptr1;  // the arena tune or its finish or end sting
extern hsl_sound_handle bgnd_music_ptr2;  // the arena's second music

constexpr const char* SND_WAVE_PATH = "/cdrom/sndsgc/";

// Starts the sound library on the auxiliary memory set aside for it; 1, or 0 without sound.
s32 init_sounds();
void snd_set_game_vol(f32 volume);  // values outside 0..1 are ignored
f32 snd_get_game_vol();
void duck_sounds(f32 volume);  // clamped to 0..1
void mute_all_game_sounds();
void unmute_all_game_sounds();
void pause_all_game_sounds();
void unpause_all_game_sounds();
// The current arena's music (arenas 0..34): its tune for the round, its second music; the finish
// sting; the end sting (or the arena's end routine); stop both.
void start_tunes();
void finish_music();
void end_music();
void stop_tunes();

// ---- Tracked sounds ----------------------------------------------------------------------------
// A looping sound at a world position whose volume and pan follow the camera.
struct tracked_sound {
  rvhdr hdr;
  hsl_sound_handle handle;  // 0 when not playing
  s32 id;
  RVVECTOR position;
  f32 far_distance;   // silent from here on
  f32 near_distance;  // full volume up to here
  s32 stopped;
  s32 pan;      // 1: pan from the position; 0: centred
  s32 enabled;  // the sound may play
  u32 owner;    // the owner's word (the adventure keeps its object's uid here); cleared
};
static_assert(sizeof(tracked_sound) == 52 && offsetof(tracked_sound, position) == 16 &&
              offsetof(tracked_sound, enabled) == 44);

constexpr s32 SND_TRACKING_PID = 0x8227;
constexpr s32 SND_TRACKING_PRIORITY = 31;

// A new tracked sound, cleared (not playing, not enabled), or null. The owner fills it in.
tracked_sound* get_sound_tracker_data();
void make_new_tracked_sound(rvlist* list, tracked_sound* tracked);
// Stops its sound and takes it out of the list. The list's node goes; the record itself is
// the owner's to keep or destroy (the mode switch frees what is left).
void stop_tracked_sound(rvlist* list, tracked_sound* tracked);
// The process that updates every tracked sound of the list each tick, while the camera lives.
void start_sound_tracking_process(rvlist* list);
void stop_sound_tracking_process(rvlist* list);
f32 p_track_sound();

// The volume of a source at distance d: 1 up to `near`, falling linearly to 0 at `far`, 0 from
// `far` on; when far equals near, a step at that distance. Above 1 closer than near.
f32 snd_distance_volume(f32 d, f32 far_distance, f32 near_distance);

// ---- Services of neighbouring modules ----------------------------------------------------------
// What the sound code reads of the game record, the fighters, the arena, the adventure region,
// the settings and the camera. Each module fills in its entries when it starts; a null entry
// reads as its comment says.

// The sound fields of the current arena's data-table row.
struct bgnd_sound_row {
  s32 banks[4];    // three arena banks and the footstep-surface bank: bank rows, or -1
  s32 first_tune;  // game sound ids; -1 or less: none
  s32 later_tune;  // from round 2 on
  s32 second_music;
  s32 finish_music;
  s32 end_music;
  void (*music_start)(const bgnd_sound_row* row);  // optional; replaces the tune
  void (*music_end)(const bgnd_sound_row* row);    // called by end_music when music_start is set
};

// The bank columns of a fighter's character record: bank rows, or -1.
struct char_sound_banks {
  s32 fight;
  s32 voice;
  s32 puzzle;
  s32 puzzle2;
};

constexpr s32 SND_ARENAS = 35;
constexpr s32 SND_OWN_MUSIC_ARENA = 21;  // has its own music routines, unless it stands in

// What the game's sounds read of the game. X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h. The mode of play is the kernel's (rv_mode_of_play).
// clang-format off
#define SND_SERVICES(X)                                                                            \
  X(volume_category, f32(s32 category), frontend, DEFAULT(1.0f),                                   \
    "the volume of category 0 to 5, the six volumes at the start of game_settings")                \
  X(plyr_pdata, rvhdr*, fight, DEFAULT(nullptr), "the current fighter record")                     \
  X(arena_index, s32, fight, DEFAULT(-1), "the arena of g_game_info; -1: no arena")                \
  X(round_number, s32, fight, DEFAULT(1), "the round of g_game_info")                              \
  X(player_fighter, rvhdr*(s32 player), fight, DEFAULT(nullptr),                                   \
    "the fighter record of player 0 or 1 in g_game_info")                                          \
  X(character_banks, const char_sound_banks*(s32 player), fight, DEFAULT(nullptr),                 \
    "the bank columns of that player's character record; null without fighter or character")       \
  X(arena_row, const bgnd_sound_row*(), arenas, DEFAULT(nullptr), "the current arena's row")       \
  X(arena_stands_in, s32(s32 arena), arenas, DEFAULT(0),                                           \
    "1 when the arena row loads another arena in place of its own, which the disc lacks")           \
  X(region_banks, const s32*(), adventure, DEFAULT(nullptr),                                       \
    "the two bank ids of the adventure region's data table")                                       \
  X(camera_position, bool(RVVECTOR* position), fight, DEFAULT(false),                              \
    "the camera's position; false when the camera object is gone")                                 \
  X(get_pan_value, f32(const RVVECTOR* position), fight, DEFAULT(0.0f),                            \
    "the pan of a world position seen from the camera, -2 to 2")                                   \
  X(can_big_boss_make_special_vo_call, s32(s32 player), fight, DEFAULT(0),                         \
    "whether the boss may make his special voice call now")                                        \
  X(duskmere_start_music, void(), arenas, SKIP, "the own-music arena's start of its music")        \
  X(duskmere_finish_music, void(), arenas, SKIP, "its finish")                                     \
  X(duskmere_stop_music, void(), arenas, SKIP, "its stop")
// clang-format on
SERVICE_TABLE(snd_services, SND_SERVICES);

// Fills the disc-error screen's pause and resume of every sound.
void snd_install();
