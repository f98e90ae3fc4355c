// hsl_file.h -- the sound bank's two disc files: the bank file (".mbg": sounds as command lists
// and the waves they use) and the wave file (".msg": wave entries, sound tables, sample data).
// Both are big-endian on the disc; these records are their native form once loaded, with the
// offsets the loader turns into addresses. The sound library reads them and the bank builder
// writes them, so every layout fact lives here once.
#pragma once

#include <cstddef>

#include "platform/console_memory.h"
#include "platform/sp.h"
#include "platform/types.h"

struct _hslSystem;
struct _hslSound;
struct _hslWave;
class HSLGCN_ARamBlock;
class hvFile;
struct hsl_wave_file;

// ---- Bank file (".mbg") --------------------------------------------------------------------
constexpr s32 HSL_BANK_VERSION = 11;

// Format flags (header word 0x04).
constexpr u32 HSL_BANK_FORMAT_NO_NAMES = 0x01;       // must be set
constexpr u32 HSL_BANK_FORMAT_CALLBACK_DATA = 0x02;  // must be clear
constexpr u32 HSL_BANK_FORMAT_LOOP_MARKERS = 0x08;   // must be clear
constexpr u32 HSL_BANK_FORMAT_WAVE_IDS = 0x10;       // wave references are ids, not names

// A reference whose top four bits are 2 is an id and is never relocated.
constexpr bool hsl_reference_is_id(u32 ref) { return (ref >> 28) == 2; }
constexpr u32 HSL_REFERENCE_NONE = 0xFFFFFFFFu;  // as stored; 0 once loaded

// Item delays of this value in the file mean "wait until stopped" (-1.0 once loaded).
constexpr f32 HSL_DELAY_FOREVER = 32767000.0f;

// Command items, 48 bytes each; the sounds' items follow one another.
enum : s8 {
  HSL_ITEM_NOP = 0,
  HSL_ITEM_PLAY = 1,      // start a wave
  HSL_ITEM_ADJUST = 2,    // ramp volume, pan and pitch
  HSL_ITEM_CALLBACK = 3,  // call a registered callback by name
  HSL_ITEM_NOP4 = 4,
  HSL_ITEM_LOOP_START = 5,
  HSL_ITEM_LOOP_BACK = 6,
  HSL_ITEM_END = 7,
  HSL_ITEM_STOP_WAVE = 8,  // stop the wave of another item
};
constexpr u8 HSL_ITEM_DISABLED = 0x80;  // bit 7 of the type byte

// Item flags: play items
constexpr u8 HSL_ITEM_FLAG_DUCK = 0x01;  // the wave follows the duck settings
// and adjust items (neither bit: the sound, or one of its waves).
constexpr u8 HSL_ITEM_FLAG_SYSTEM_DUCK = 0x01;
constexpr u8 HSL_ITEM_FLAG_SYSTEM_MASTER = 0x02;

struct _hslCmdItem {
  u32 reference;   // wave name or id (play), callback name (callback); 0 = none once loaded
  u32 reference2;  // callback argument (callback); 0 = none once loaded
  s8 type;         // HSL_ITEM_*, bit 7 HSL_ITEM_DISABLED
  u8 flags;
  s16 count;              // play: 1 plays once, else loops; loop back: repeats, 0 forever
  s32 arg;                // play: the wave's start argument; adjust, stop wave: target item index
  s32 arg2;               // play: passed to the wave; loop back: repeats so far (run time)
  addr32<_hslWave> wave;  // play: the item's wave copy (run time)
  f32 delay;              // seconds after the item before; -1 waits until stopped
  f32 duration;           // adjust: ramp length in seconds
  f32 volume, pan, pitch;
  u32 unused;
};
static_assert(sizeof(_hslCmdItem) == 48 && offsetof(_hslCmdItem, wave) == 0x14 &&
              offsetof(_hslCmdItem, delay) == 0x18 && offsetof(_hslCmdItem, pitch) == 0x28);

// One per sound, in bank-sound order; a played sound's private command list has this form too.
struct _hslSoundRecord {
  u32 word0, word1;
  s32 itemCount;
  addr32<_hslCmdItem> items;
};
static_assert(sizeof(_hslSoundRecord) == 16);

// Sound flags (bank sounds and sounds).
constexpr u32 HSL_SOUND_AUTO_RELEASE = 0x0001;
constexpr u32 HSL_SOUND_LOAD_ON_DEMAND = 0x0002;
constexpr u32 HSL_SOUND_PLAY_FIRST = 0x0008;  // play the first wave at once
constexpr u32 HSL_SOUND_MARK_WAVES = 0x0010;
constexpr u32 HSL_SOUND_ACTIVE = 0x8000;

struct _hslBankSound {
  addr32<_hslSoundRecord> record;
  addr32<_hslSound> loaded;  // the template (run time)
  addr32<struct _hslBank> bank;
  u32 flags;  // HSL_SOUND_*
};
static_assert(sizeof(_hslBankSound) == 16);

constexpr u32 HSL_WAVE_STREAMED = 0x01;  // wave record flag: set at load for streamed waves

struct _hslWaveRecord {
  addr32<_hslWave> wave;  // the loaded wave (run time)
  addr32<struct _hslBank> bank;
  u32 reference;  // name (offset, then address) or id
  u32 unread0[5];
  u32 flags;  // HSL_WAVE_*
  u32 unread1[9];
};
static_assert(sizeof(_hslWaveRecord) == 72 && offsetof(_hslWaveRecord, flags) == 0x20);

// The header. The loaded bank is the whole file, read into one block and used in place.
struct _hslBank {
  s32 version;
  u32 formatFlags;
  s16 waveCount;
  s16 soundCount;
  s16 idCount;
  s16 unread;
  addr32<_hslWaveRecord> waves;
  addr32<_hslBankSound> sounds;
  addr32<_hslSoundRecord> soundRecords;
  addr32<_hslCmdItem> items;
  addr32<s16> ids;    // per sound id: 1-based bank sound, 0 none
  u32 otherTable;     // not read
  addr32<char> data;  // names and other referenced data, to the end of the file
  u32 fileSize;       // run time: the file's size
  addr32<_hslSystem> system;
  u32 runtime34, runtime38;
  addr32<hvFile> waveFile;
  addr32<hsl_wave_file> waveHeader;
  addr32<HSLGCN_ARamBlock> aram;
};
static_assert(sizeof(_hslBank) == 0x48 && offsetof(_hslBank, waves) == 0x10 &&
              offsetof(_hslBank, data) == 0x28 && offsetof(_hslBank, system) == 0x30 &&
              offsetof(_hslBank, aram) == 0x44);
typedef _hslBank hsl_bank_file;

// ---- Wave file (".msg") --------------------------------------------------------------------
constexpr s32 HSL_WAVE_FILE_VERSION = 2;

// Stereo streamed data alternates blocks of this many bytes per channel.
constexpr u32 HSL_STREAM_INTERLEAVE = 0x2000;
// Streamed mono data is padded to this many bytes in the file.
constexpr u32 HSL_STREAM_MONO_ALIGN = 0x800;

// Wave entry names: the key followed by one of these.
constexpr const char* HSL_ENTRY_SUFFIX_STEREO = "_left.spt";
constexpr const char* HSL_ENTRY_SUFFIX_MONO = "_mono.spt";
constexpr const char* HSL_ENTRY_SUFFIX_RIGHT = "_right.spt";  // a stereo wave's second channel

struct _ConsoleFileEntry {
  u32 name;     // name (offset into the name table, then address) or id
  u32 offset1;  // resident: channel 1's offset in the bank's ARAM block; streamed: its
                // offset in the wave file
  u32 size;     // bytes of one channel's sample data
  addr32<SPSoundTable> table1;  // channel 1's sound table (file offset, then address)
  u32 unread0;
  u32 resident;  // non-zero: in the bank's ARAM block; zero: streamed from the wave file
  u32 stereo;    // non-zero: a second channel follows
  u32 name2;     // second channel's name
  u32 offset2;   // second channel's data, as offset1
  u32 unread1;
  addr32<SPSoundTable> table2;
  u32 unread2;
};
static_assert(sizeof(_ConsoleFileEntry) == 48 && offsetof(_ConsoleFileEntry, stereo) == 0x18 &&
              offsetof(_ConsoleFileEntry, table2) == 0x28);

struct hsl_wave_file {
  s32 version;
  s32 count;       // entries, entry 0 (not a wave) included
  u32 headerSize;  // this header, the entries, the sound tables and the names
  u32 namesOffset;
  u32 residentOffset;  // file offset of the resident sample data
  u32 residentSize;    // 0: none
  u32 runtimeBuffer;
  _ConsoleFileEntry entries[1];  // count of them
};
constexpr u32 HSL_WAVE_FILE_HEADER_BYTES = 0x1c;
static_assert(offsetof(hsl_wave_file, entries) == HSL_WAVE_FILE_HEADER_BYTES);
