// hslbank.cpp -- the bank description's parser and the writer of the bank and wave files.

#include "tools/hslbank.h"

#include "audio/hslfile/hsl_file.h"
#include "tools/adpcm.h"
#include "tools/bundle.h"
#include "tools/quoted.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

// ---- Parsing -----------------------------------------------------------------------------------

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 may have, hence the
  // unsigned cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One line of the description split into words, with a cursor. Word 0 is the keyword, so at starts
// at 1. origin is a reference, and the string it names must outlive the Line.
struct Line {
  const std::string& origin;
  int number;
  std::vector<std::string> words;
  size_t at = 1;  // the next word to take

  std::string where() const { return origin + ":" + std::to_string(number) + ": "; }
  bool more() const { return at < words.size(); }
  // Does no bounds check; callers test more() first.
  const std::string& take() { return words[at++]; }
};

// The whole word must be a finite number: "-3.5" passes, while "3dB" and "1e99", which overflows
// to infinity, do not. out is overwritten even on failure.
bool parse_number(const std::string& s, f32& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && *end == '\0' && std::isfinite(out);
}

// Base 0 lets "0x10" read as 16. Both limits are inclusive, and out changes only on success, which
// the target lookup in hslbank_build relies on.
bool parse_int(const std::string& s, long lo, long hi, s32& out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<s32>(v);
  return true;
}

// Takes the value after an option word into out; false with a message.
bool take_float(Line& l, const std::string& option, f32& out, std::string& error) {
  // more() is tested first because take() would otherwise read past the last word.
  if (!l.more() || !parse_number(l.take(), out)) {
    error = l.where() + option + " takes a number";
    return false;
  }
  return true;
}

bool take_int(Line& l, const std::string& option, long lo, long hi, s32& out, std::string& error) {
  if (!l.more() || !parse_int(l.take(), lo, hi, out)) {
    error = l.where() + option + " takes a whole number from " + std::to_string(lo) + " to " +
            std::to_string(hi);
    return false;
  }
  return true;
}

// Keys are in lower case because parse_item lowers the word before looking it up.
const std::map<std::string, s8> kItemTypes = {{"nop", HSL_ITEM_NOP},
                                              {"play", HSL_ITEM_PLAY},
                                              {"adjust", HSL_ITEM_ADJUST},
                                              {"callback", HSL_ITEM_CALLBACK},
                                              {"loopstart", HSL_ITEM_LOOP_START},
                                              {"loopback", HSL_ITEM_LOOP_BACK},
                                              {"end", HSL_ITEM_END},
                                              {"stop", HSL_ITEM_STOP_WAVE}};

// Reads an optional label, the type word, whatever the type requires, then options until the words
// run out. A false return can leave the item partly filled, and hslbank_parse then drops it.
bool parse_item(Line& l, HslBankItemDef& item, std::string& error) {
  std::string word = l.words[0];
  // "hit:" gives the label "hit" in the case it was typed; targets are later compared with that
  // exact spelling. A lone ":" is not taken as a label and fails as an unknown line.
  if (word.size() > 1 && word.back() == ':') {
    item.label = word.substr(0, word.size() - 1);
    if (!l.more()) {
      error = l.where() + "label " + tool_quoted(item.label) + " names no item";
      return false;
    }
    word = l.take();
  }
  const auto type = kItemTypes.find(lower(word));
  if (type == kItemTypes.end()) {
    error = l.where() + "unknown line " + tool_quoted(word);
    return false;
  }
  item.type = type->second;
  // Words an item takes before its options.
  switch (item.type) {
    // The word is stored as text and not looked up yet. hslbank_build resolves it once the whole
    // description is known, so an item may name a wave or an item that appears further down.
    case HSL_ITEM_PLAY:
    case HSL_ITEM_CALLBACK:
    case HSL_ITEM_STOP_WAVE:
      if (!l.more()) {
        error =
            l.where() + word + " needs " + (item.type == HSL_ITEM_STOP_WAVE ? "an item" : "a name");
        return false;
      }
      (item.type == HSL_ITEM_STOP_WAVE ? item.target : item.ref) = l.take();
      break;
    // The count is required here, and its upper limit is the largest value that the s16 field
    // holds.
    case HSL_ITEM_LOOP_BACK: {
      s32 count;
      if (!take_int(l, "loopback", 0, 32767, count, error)) return false;
      item.count = static_cast<s16>(count);
      break;
    }
    default: break;
  }
  while (l.more()) {
    const std::string option = lower(l.take());
    bool ok = true;
    if (option == "delay") {
      // Peeks without taking, so that a number stays in place for take_float.
      if (l.more() && lower(l.words[l.at]) == "forever") {
        l.take();
        item.delay = HSL_DELAY_FOREVER;
      } else {
        ok = take_float(l, option, item.delay, error);
      }
    } else if (option == "disabled") {
      item.disabled = true;
    } else if (item.type == HSL_ITEM_PLAY || item.type == HSL_ITEM_ADJUST) {
      // Starts at 0 so that the narrowing below is defined even when take_int fails and leaves it
      // alone.
      s32 v = 0;
      if (option == "vol")
        ok = take_float(l, option, item.volume, error);
      else if (option == "pan")
        ok = take_float(l, option, item.pan, error);
      else if (option == "pitch")
        ok = take_float(l, option, item.pitch, error);
      else if (item.type == HSL_ITEM_PLAY && option == "duck")
        item.flags |= HSL_ITEM_FLAG_DUCK;
      else if (item.type == HSL_ITEM_PLAY && option == "loop")
        item.count = 0;
      else if (item.type == HSL_ITEM_PLAY && option == "count") {
        ok = take_int(l, option, -32768, 32767, v, error);
        item.count = static_cast<s16>(v);
      } else if (item.type == HSL_ITEM_PLAY && option == "arg") {
        ok = take_int(l, option, -0x7FFFFFFFL, 0x7FFFFFFFL, item.arg, error);
      } else if (item.type == HSL_ITEM_ADJUST && option == "time") {
        ok = take_float(l, option, item.duration, error);
      } else if (item.type == HSL_ITEM_ADJUST && option == "target" && l.more()) {
        item.target = l.take();
      } else if (item.type == HSL_ITEM_ADJUST && option == "duck") {
        item.flags |= HSL_ITEM_FLAG_SYSTEM_DUCK;
      } else if (item.type == HSL_ITEM_ADJUST && option == "master") {
        item.flags |= HSL_ITEM_FLAG_SYSTEM_MASTER;
      } else {
        error = l.where() + "unknown option " + tool_quoted(option) + " of " + word;
        ok = false;
      }
    } else if (item.type == HSL_ITEM_CALLBACK && option == "arg" && l.more()) {
      item.ref2 = l.take();
    } else {
      error = l.where() + "unknown option " + tool_quoted(option) + " of " + word;
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

// ---- Writing -------------------------------------------------------------------------------

struct Out {
  // The output buffer. The writers below store big-endian values at an offset that must already
  // lie inside it, so grow comes first.
  std::vector<u8> bytes;
  void be32(size_t at, u32 v) {
    // Shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04 whatever the host's byte
    // order.
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<u8>(v >> (24 - 8 * i));
  }
  void be16(size_t at, u32 v) {
    bytes[at] = static_cast<u8>(v >> 8);
    bytes[at + 1] = static_cast<u8>(v);
  }
  // Stores the float's bit pattern: 1.0 becomes 3F 80 00 00.
  void bef(size_t at, f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    be32(at, w);
  }
  // Never shrinks the buffer. New bytes are zero, and the file code depends on that for padding
  // and for fields it does not set.
  void grow(size_t size) { bytes.resize(std::max(bytes.size(), size), 0); }
};

// Rounds up to a multiple: 33 to 32 gives 64, and 32 stays 32.
size_t align(size_t v, size_t to) { return (v + to - 1) / to * to; }

// A sound table of one entry for an encoded channel, with addresses relative to its data.
void write_sound_table(Out& o, size_t at, const AdpcmChannel& c, u32 rate) {
  // The entry count comes first and the single entry 4 bytes on; hslbank_build reserves 4 +
  // sizeof(SPSoundEntry) for each table to match.
  o.be32(at, 1);
  const size_t e = at + 4;
  // The end address is that of the last sample itself, so there must be at least one: with none,
  // samples - 1 would wrap. hslbank_build refuses empty waves before it gets here.
  const u32 end = adpcm_nibble_of_sample(c.samples - 1);
  o.be32(e + offsetof(SPSoundEntry, type), SP_TYPE_ADPCM_ONESHOT);
  o.be32(e + offsetof(SPSoundEntry, sampleRate), rate);
  o.be32(e + offsetof(SPSoundEntry, loopAddr), 0);
  o.be32(e + offsetof(SPSoundEntry, loopEndAddr), end);
  o.be32(e + offsetof(SPSoundEntry, endAddr), end);
  o.be32(e + offsetof(SPSoundEntry, currentAddr), 0);
  const size_t a = e + offsetof(SPSoundEntry, adpcm);
  // Eight predictor pairs lie one after another as 16-bit words: the second value of pair 3 is at
  // byte 2 * (2 * 3 + 1) = 14.
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 2; k++)
      o.be16(a + offsetof(AXPBADPCM, a) + 2 * (2 * i + k), static_cast<u16>(c.coefs[i][k]));
  o.be16(a + offsetof(AXPBADPCM, pred_scale), c.firstHeader);
  const size_t lp = e + offsetof(SPSoundEntry, adpcmloop);
  // The loop address is 0, so the loop state takes the header of the first frame as well.
  o.be16(lp + offsetof(AXPBADPCMLOOP, loop_pred_scale), c.firstHeader);
}

}  // namespace

// Reads line by line and stops at the first error. Results are added to desc, which is not cleared
// and may be partly filled on failure. Wave names and item targets are not checked here; that
// waits for hslbank_build.
bool hslbank_parse(const std::string& text, const std::string& origin, HslBankDesc& desc,
                   std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  // Points at the latest sound, the one that item lines belong to. Growing desc.sounds may move
  // its elements, so the pointer is taken afresh after each emplace_back.
  HslBankSoundDef* sound = nullptr;
  while (std::getline(in, raw)) {
    number++;
    raw = raw.substr(0, raw.find('#'));
    Line l{origin, number, {}};
    std::istringstream words(raw);
    for (std::string w; words >> w;) l.words.push_back(w);
    if (l.words.empty()) continue;
    const std::string head = lower(l.words[0]);
    if (head == "bank") {
      if (l.words.size() != 2) {
        error = l.where() + "bank takes one name";
        return false;
      }
      desc.name = l.words[1];
    } else if (head == "wave") {
      if (l.words.size() < 3 || l.words.size() > 4 ||
          (l.words.size() == 4 && lower(l.words[3]) != "stream")) {
        error = l.where() + "wave takes a name, a WAV file and optionally \"stream\"";
        return false;
      }
      // The empty last member is the audio, which hslbank_read_waves fills in later.
      desc.waves.push_back({l.words[1], l.words[2], l.words.size() == 4, {}});
    } else if (head == "sound") {
      desc.sounds.emplace_back();
      sound = &desc.sounds.back();
      // The upper limit keeps the id table, whose length is the highest id plus one, at 32767
      // entries or fewer.
      if (!take_int(l, "sound", 0, 32766, sound->id, error)) return false;
      while (l.more()) {
        const std::string option = lower(l.take());
        if (option == "lod")
          sound->flags |= HSL_SOUND_LOAD_ON_DEMAND;
        else if (option == "playfirst")
          sound->flags |= HSL_SOUND_PLAY_FIRST;
        else if (option == "mark")
          sound->flags |= HSL_SOUND_MARK_WAVES;
        else if (option == "autorelease")
          sound->flags |= HSL_SOUND_AUTO_RELEASE;
        else {
          error = l.where() + "unknown sound option " + tool_quoted(option);
          return false;
        }
      }
    } else {
      HslBankItemDef item;
      if (!parse_item(l, item, error)) return false;
      // Tested after parsing, so a misspelt keyword ahead of the first sound is reported as an
      // unknown line and not as a misplaced item.
      if (!sound) {
        error = l.where() + "an item before the first sound line";
        return false;
      }
      sound->items.push_back(std::move(item));
    }
  }
  return true;
}

// Has to run after hslbank_parse and before hslbank_build, which refuses waves without samples.
bool hslbank_read_waves(HslBankDesc& desc, const std::string& dir, std::string& error) {
  for (HslBankWaveDef& w : desc.waves) {
    // An absolute file name replaces dir altogether, as the path operator defines it.
    const std::string path = (std::filesystem::path(dir) / w.file).string();
    std::vector<u8> bytes;
    if (!bundle_read_file(path, bytes, error)) return false;
    if (!wav_read(bytes, w.wav, error)) {
      error = tool_quoted(path) + ": " + error;
      return false;
    }
  }
  return true;
}

// Works in memory in three stages: it checks the description, lays out and fills the bank file,
// then encodes the audio and lays out the wave file. mbg is already set when the wave stage can
// still fail, so the outputs count only when the result is true.
bool hslbank_build(const HslBankDesc& desc, std::vector<u8>& mbg, std::vector<u8>& msg,
                   std::string& error) {
  const size_t nw = desc.waves.size(), ns = desc.sounds.size();
  // The wave file has one entry more than there are waves, so 32766 waves make 32767 entries.
  if (nw > 32766 || ns > 32767) {
    error = "a bank holds at most 32766 waves and 32767 sounds";
    return false;
  }
  std::map<std::string, size_t> waveIndex;
  for (size_t i = 0; i < nw; i++) {
    const HslBankWaveDef& w = desc.waves[i];
    // Names are compared in lower case, so "Hit" and "hit" clash.
    if (w.key.empty() || !waveIndex.emplace(lower(w.key), i).second) {
      error = "wave " + tool_quoted(w.key) + " is named twice or has no name";
      return false;
    }
    // Besides the need for a last sample, the two-element position arrays further down allow no
    // more than two channels.
    if (w.wav.frames() == 0 || w.wav.channels < 1 || w.wav.channels > 2) {
      error = "wave " + tool_quoted(w.key) + " has no samples";
      return false;
    }
  }
  // With no sounds this stays -1 and the id table has length 0.
  s32 maxId = -1;
  std::map<s32, size_t> ids;
  size_t totalItems = 0;
  for (size_t i = 0; i < ns; i++) {
    const HslBankSoundDef& s = desc.sounds[i];
    if (!ids.emplace(s.id, i).second) {
      error = "sound id " + std::to_string(s.id) + " is given twice";
      return false;
    }
    maxId = std::max(maxId, s.id);
    totalItems += s.items.size();
    const bool lod = s.flags & HSL_SOUND_LOAD_ON_DEMAND;
    for (const HslBankItemDef& it : s.items) {
      if (it.type != HSL_ITEM_PLAY) continue;
      const auto w = waveIndex.find(lower(it.ref));
      if (w == waveIndex.end()) {
        error = "sound " + std::to_string(s.id) + " plays wave " + tool_quoted(it.ref) +
                ", which the bank does not have";
        return false;
      }
      // Both flags must agree: a streamed wave in an ordinary sound is refused, and so is a
      // resident wave in a load-on-demand sound.
      if (desc.waves[w->second].stream != lod) {
        error = "sound " + std::to_string(s.id) + ": " +
                (lod ? "a load-on-demand sound plays only streamed waves"
                     : "only load-on-demand sounds play streamed waves") +
                " (" + tool_quoted(it.ref) + ")";
        return false;
      }
    }
  }
  const u32 idCount = static_cast<u32>(maxId + 1);

  // ---- Bank file: header, wave records, bank sounds, sound records, items, ids, data --------
  const size_t wavesOff = sizeof(_hslBank);
  const size_t soundsOff = wavesOff + nw * sizeof(_hslWaveRecord);
  const size_t recordsOff = soundsOff + ns * sizeof(_hslBankSound);
  const size_t itemsOff = recordsOff + ns * sizeof(_hslSoundRecord);
  const size_t idsOff = itemsOff + totalItems * sizeof(_hslCmdItem);
  // Ids take 2 bytes each, so an odd number of them can end off a 4-byte boundary: from offset
  // 200, three ids end at 206 and the data starts at 208.
  const size_t dataOff = align(idsOff + idCount * 2, 4);
  Out b;
  b.grow(dataOff);
  std::map<std::string, u32> strings;
  std::vector<u8> data;
  // Gives a string's offset from the start of the data section and appends it, with its
  // terminator, on first use. If "hit" is first, at 0, the next new string gets 4. Repeats with
  // the same spelling share one copy.
  auto string_ref = [&](const std::string& s) -> u32 {
    // For a known string emplace keeps the stored offset and ignores the new one.
    const auto [at, fresh] = strings.emplace(s, static_cast<u32>(data.size()));
    if (fresh) {
      data.insert(data.end(), s.begin(), s.end());
      data.push_back(0);
    }
    return at->second;
  };
  b.be32(offsetof(_hslBank, version), HSL_BANK_VERSION);
  b.be32(offsetof(_hslBank, formatFlags), HSL_BANK_FORMAT_NO_NAMES);
  b.be16(offsetof(_hslBank, waveCount), static_cast<u32>(nw));
  b.be16(offsetof(_hslBank, soundCount), static_cast<u32>(ns));
  b.be16(offsetof(_hslBank, idCount), idCount);
  b.be32(offsetof(_hslBank, waves), static_cast<u32>(wavesOff));
  b.be32(offsetof(_hslBank, sounds), static_cast<u32>(soundsOff));
  b.be32(offsetof(_hslBank, soundRecords), static_cast<u32>(recordsOff));
  b.be32(offsetof(_hslBank, items), static_cast<u32>(itemsOff));
  b.be32(offsetof(_hslBank, ids), static_cast<u32>(idsOff));
  b.be32(offsetof(_hslBank, data), static_cast<u32>(dataOff));
  for (size_t i = 0; i < nw; i++)
    b.be32(wavesOff + i * sizeof(_hslWaveRecord) + offsetof(_hslWaveRecord, reference),
           string_ref(desc.waves[i].key));
  // Runs on across sounds without a reset, because the items of all sounds lie in one array in
  // sound order.
  size_t item = 0;
  for (size_t i = 0; i < ns; i++) {
    const HslBankSoundDef& s = desc.sounds[i];
    b.be32(soundsOff + i * sizeof(_hslBankSound) + offsetof(_hslBankSound, flags), s.flags);
    b.be32(recordsOff + i * sizeof(_hslSoundRecord) + offsetof(_hslSoundRecord, itemCount),
           static_cast<u32>(s.items.size()));
    for (size_t k = 0; k < s.items.size(); k++, item++) {
      const HslBankItemDef& it = s.items[k];
      s32 arg = it.arg;
      if (!it.target.empty()) {
        // A label, or an item's index.
        s32 index = -1;
        // The first matching label wins, and the text is tried as an index only when no label
        // matches. The search covers the whole sound, so a target may come later than the item
        // naming it.
        for (size_t j = 0; j < s.items.size() && index < 0; j++)
          if (s.items[j].label == it.target) index = static_cast<s32>(j);
        if (index < 0 && !parse_int(it.target, 0, static_cast<long>(s.items.size()) - 1, index))
          index = -1;
        if (index < 0) {
          error = "sound " + std::to_string(s.id) + " item " + std::to_string(k) + " names item " +
                  tool_quoted(it.target) + ", which the sound does not have";
          return false;
        }
        // A resolved target takes the place of any arg the item was given.
        arg = index;
      } else if (it.type == HSL_ITEM_ADJUST) {
        // -1 marks an adjust item that names no target.
        arg = -1;
      }
      const size_t at = itemsOff + item * sizeof(_hslCmdItem);
      const bool named = it.type == HSL_ITEM_PLAY || it.type == HSL_ITEM_CALLBACK;
      // Types that carry no name get HSL_REFERENCE_NONE, since offset 0 is a valid string
      // position.
      b.be32(at + offsetof(_hslCmdItem, reference),
             named ? string_ref(it.ref) : HSL_REFERENCE_NONE);
      b.be32(at + offsetof(_hslCmdItem, reference2),
             it.type == HSL_ITEM_CALLBACK && !it.ref2.empty() ? string_ref(it.ref2)
                                                              : HSL_REFERENCE_NONE);
      // The disabled mark shares the byte with the type.
      b.bytes[at + offsetof(_hslCmdItem, type)] =
          static_cast<u8>(it.type) | (it.disabled ? HSL_ITEM_DISABLED : 0);
      b.bytes[at + offsetof(_hslCmdItem, flags)] = it.flags;
      b.be16(at + offsetof(_hslCmdItem, count), static_cast<u16>(it.count));
      b.be32(at + offsetof(_hslCmdItem, arg), static_cast<u32>(arg));
      b.bef(at + offsetof(_hslCmdItem, delay), it.delay);
      b.bef(at + offsetof(_hslCmdItem, duration), it.duration);
      b.bef(at + offsetof(_hslCmdItem, volume), it.volume);
      b.bef(at + offsetof(_hslCmdItem, pan), it.pan);
      b.bef(at + offsetof(_hslCmdItem, pitch), it.pitch);
    }
  }
  // Entries hold the sound's index plus one, leaving 0 for ids without a sound. If sounds 0 and 1
  // have ids 2 and 5, the table reads 0 0 1 0 0 2.
  for (const auto& [id, index] : ids) b.be16(idsOff + 2 * id, static_cast<u32>(index + 1));
  // The strings go in last, as their total size is known only after the final string_ref call; b
  // still ends exactly at dataOff.
  b.bytes.insert(b.bytes.end(), data.begin(), data.end());
  mbg = std::move(b.bytes);

  // ---- Wave file: header, entries, sound tables, names; resident data; streamed data -------
  const u32 count = static_cast<u32>(nw + 1);
  std::vector<std::vector<AdpcmChannel>> encoded(nw);
  for (size_t i = 0; i < nw; i++) {
    const WavData& wav = desc.waves[i].wav;
    encoded[i].resize(wav.channels);
    for (u32 c = 0; c < wav.channels; c++) {
      std::vector<s16> mono(wav.frames());
      // Picks one channel out of interleaved samples: in stereo, the right sample of frame 3 is at
      // 3 * 2 + 1 = 7.
      for (u32 f = 0; f < wav.frames(); f++) mono[f] = wav.samples[f * wav.channels + c];
      adpcm_encode(mono.data(), static_cast<u32>(mono.size()), encoded[i][c]);
    }
  }
  const size_t entriesOff = HSL_WAVE_FILE_HEADER_BYTES;
  size_t tablesOff = entriesOff + count * sizeof(_ConsoleFileEntry);
  // Table positions are fixed now, because the names and the audio come after the tables; the
  // contents are written near the end.
  std::vector<std::array<size_t, 2>> tableAt(nw);
  for (size_t i = 0; i < nw; i++)
    for (u32 c = 0; c < desc.waves[i].wav.channels; c++) {
      tableAt[i][c] = tablesOff;
      tablesOff += 4 + sizeof(SPSoundEntry);
    }
  // The bank's name comes first and one name per wave follows, so the names run parallel to the
  // entries. Right-channel names go after them all, where they do not shift that order. The '\0'
  // is added as a char, which keeps the terminator in the string.
  std::string names = (desc.name.empty() ? "bank" : desc.name) + '\0';
  for (const HslBankWaveDef& w : desc.waves)
    names += w.key + (w.wav.channels == 2 ? HSL_ENTRY_SUFFIX_STEREO : HSL_ENTRY_SUFFIX_MONO) + '\0';
  for (const HslBankWaveDef& w : desc.waves)
    if (w.wav.channels == 2) names += w.key + HSL_ENTRY_SUFFIX_RIGHT + '\0';
  const size_t namesOff = tablesOff;
  const size_t headerSize = align(namesOff + names.size(), 32);

  Out m;
  m.grow(headerSize);
  std::memcpy(m.bytes.data() + namesOff, names.data(), names.size());
  // Resident channels one after another, streamed waves after them.
  size_t residentSize = 0;
  // The two kinds of wave use different bases: a resident channel's offset counts from the start
  // of the resident block, a streamed one's from the start of the file. Both end up in offset1 and
  // offset2.
  std::vector<std::array<size_t, 2>> dataAt(nw);
  for (size_t i = 0; i < nw; i++)
    if (!desc.waves[i].stream)
      for (u32 c = 0; c < encoded[i].size(); c++) {
        dataAt[i][c] = residentSize;
        // Every channel starts on a 32-byte boundary; the gaps stay zero.
        residentSize = align(residentSize + encoded[i][c].data.size(), 32);
      }
  const size_t residentOff = headerSize;
  m.grow(residentOff + residentSize);
  size_t end = align(residentOff + residentSize, HSL_STREAM_MONO_ALIGN);
  for (size_t i = 0; i < nw; i++) {
    const auto& ch = encoded[i];
    if (!desc.waves[i].stream) {
      for (u32 c = 0; c < ch.size(); c++)
        std::copy(ch[c].data.begin(), ch[c].data.end(),
                  m.bytes.begin() + static_cast<long>(residentOff + dataAt[i][c]));
      continue;
    }
    dataAt[i][0] = end;
    if (ch.size() == 1) {
      // Growing to the aligned size pads the stream's tail with zeros.
      m.grow(end + align(ch[0].data.size(), HSL_STREAM_MONO_ALIGN));
      std::copy(ch[0].data.begin(), ch[0].data.end(), m.bytes.begin() + static_cast<long>(end));
      end = m.bytes.size();
    } else {
      // Blocks of HSL_STREAM_INTERLEAVE bytes, left then right.
      const size_t blocks = (ch[0].data.size() + HSL_STREAM_INTERLEAVE - 1) / HSL_STREAM_INTERLEAVE;
      dataAt[i][1] = end + HSL_STREAM_INTERLEAVE;
      m.grow(end + 2 * blocks * HSL_STREAM_INTERLEAVE);
      for (size_t k = 0; k < blocks; k++)
        for (u32 c = 0; c < 2; c++) {
          // Block k of channel c lands in slot 2 * k + c: the right channel's block 1 goes to slot
          // 3. The last copy may be shorter than a block, and the rest of its slot stays zero.
          const size_t from = k * HSL_STREAM_INTERLEAVE;
          const size_t n = std::min<size_t>(HSL_STREAM_INTERLEAVE, ch[c].data.size() - from);
          std::copy_n(
              ch[c].data.begin() + static_cast<long>(from), n,
              m.bytes.begin() + static_cast<long>(end + (2 * k + c) * HSL_STREAM_INTERLEAVE));
        }
      end = m.bytes.size();
    }
    end = align(end, HSL_STREAM_MONO_ALIGN);
  }
  // Offsets and sizes in both files are 32-bit, so larger files could not be addressed.
  if (m.bytes.size() > 0xFFFFFFF0u || mbg.size() > 0xFFFFFFF0u) {
    error = "the bank's files would exceed 4 GB";
    return false;
  }
  m.be32(offsetof(hsl_wave_file, version), HSL_WAVE_FILE_VERSION);
  m.be32(offsetof(hsl_wave_file, count), count);
  m.be32(offsetof(hsl_wave_file, headerSize), static_cast<u32>(headerSize));
  m.be32(offsetof(hsl_wave_file, namesOffset), static_cast<u32>(namesOff));
  m.be32(offsetof(hsl_wave_file, residentOffset), static_cast<u32>(residentOff));
  m.be32(offsetof(hsl_wave_file, residentSize), static_cast<u32>(residentSize));
  for (size_t i = 0; i < nw; i++) {
    const HslBankWaveDef& w = desc.waves[i];
    const bool stereo = w.wav.channels == 2;
    const size_t at = entriesOff + (i + 1) * sizeof(_ConsoleFileEntry);
    m.be32(at + offsetof(_ConsoleFileEntry, offset1), static_cast<u32>(dataAt[i][0]));
    // The size is that of one channel, not the sum of both.
    m.be32(at + offsetof(_ConsoleFileEntry, size), static_cast<u32>(encoded[i][0].data.size()));
    m.be32(at + offsetof(_ConsoleFileEntry, table1), static_cast<u32>(tableAt[i][0]));
    m.be32(at + offsetof(_ConsoleFileEntry, resident), w.stream ? 0 : 1);
    m.be32(at + offsetof(_ConsoleFileEntry, stereo), stereo ? 1 : 0);
    for (u32 c = 0; c < encoded[i].size(); c++)
      write_sound_table(m, tableAt[i][c], encoded[i][c], w.wav.rate);
    // A mono wave leaves the second offset and table at zero.
    if (stereo) {
      m.be32(at + offsetof(_ConsoleFileEntry, offset2), static_cast<u32>(dataAt[i][1]));
      m.be32(at + offsetof(_ConsoleFileEntry, table2), static_cast<u32>(tableAt[i][1]));
    }
  }
  msg = std::move(m.bytes);
  return true;
}
