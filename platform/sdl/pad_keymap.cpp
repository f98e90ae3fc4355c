// pad_keymap.cpp -- the keyboard mapping: its defaults, the user's mapping file in the save
// directory and the pad status that the held keys give.

#include "platform/sdl/pad_local.h"

#include "platform/host.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace pad {

namespace {

// Holds a key mapping for each keyboard block and turns held keys into a pad status. Mapping text
// is parsed line by line onto a fresh copy of the defaults, and the finished set replaces the
// shared g_keymaps at the end. The lookup functions read that shared set, while keyboard_status
// works only from the mapping and key array passed to it. These names are indexed by Input and
// serve both the parser and the default file's text, so their order must follow the enum.
constexpr const char* kInputNames[IN_COUNT] = {
    "a",           "b",          "x",           "y",           "z",
    "l",           "r",          "start",       "dpad_up",     "dpad_down",
    "dpad_left",   "dpad_right", "stick_up",    "stick_down",  "stick_left",
    "stick_right", "cstick_up",  "cstick_down", "cstick_left", "cstick_right"};

// The second block's heading in the mapping file.
constexpr const char* kSecondBlock = "[second keyboard]";

// The block number doubles as its default port. The two blocks share no key, so by default one
// press never reaches both players.
Keymap default_keymap(s32 block) {
  Keymap m{};
  m.port = block;
  // Fills the first two slots; the others stay 0 from the initialisation above, which means no
  // key.
  auto set = [&](Input in, SDL_Scancode a, SDL_Scancode b = SDL_SCANCODE_UNKNOWN) {
    m.keys[in][0] = a;
    m.keys[in][1] = b;
  };
  if (block == 1) {
    set(IN_A, SDL_SCANCODE_V);
    set(IN_B, SDL_SCANCODE_B);
    set(IN_X, SDL_SCANCODE_N);
    set(IN_Y, SDL_SCANCODE_Y);
    set(IN_Z, SDL_SCANCODE_U);
    set(IN_L, SDL_SCANCODE_R);
    set(IN_R, SDL_SCANCODE_C);
    set(IN_START, SDL_SCANCODE_SPACE);
    set(IN_DPAD_UP, SDL_SCANCODE_7);
    set(IN_DPAD_DOWN, SDL_SCANCODE_8);
    set(IN_DPAD_LEFT, SDL_SCANCODE_9);
    set(IN_DPAD_RIGHT, SDL_SCANCODE_0);
    set(IN_STICK_UP, SDL_SCANCODE_T);
    set(IN_STICK_DOWN, SDL_SCANCODE_G);
    set(IN_STICK_LEFT, SDL_SCANCODE_F);
    set(IN_STICK_RIGHT, SDL_SCANCODE_H);
    set(IN_CSTICK_UP, SDL_SCANCODE_1);
    set(IN_CSTICK_DOWN, SDL_SCANCODE_2);
    set(IN_CSTICK_LEFT, SDL_SCANCODE_3);
    set(IN_CSTICK_RIGHT, SDL_SCANCODE_4);
    return m;
  }
  set(IN_A, SDL_SCANCODE_J);
  set(IN_B, SDL_SCANCODE_K);
  set(IN_X, SDL_SCANCODE_L);
  set(IN_Y, SDL_SCANCODE_I);
  set(IN_Z, SDL_SCANCODE_O);
  set(IN_L, SDL_SCANCODE_Q);
  set(IN_R, SDL_SCANCODE_E);
  set(IN_START, SDL_SCANCODE_RETURN);
  set(IN_DPAD_UP, SDL_SCANCODE_UP);
  set(IN_DPAD_DOWN, SDL_SCANCODE_DOWN);
  set(IN_DPAD_LEFT, SDL_SCANCODE_LEFT);
  set(IN_DPAD_RIGHT, SDL_SCANCODE_RIGHT);
  set(IN_STICK_UP, SDL_SCANCODE_W);
  set(IN_STICK_DOWN, SDL_SCANCODE_S);
  set(IN_STICK_LEFT, SDL_SCANCODE_A);
  set(IN_STICK_RIGHT, SDL_SCANCODE_D);
  set(IN_CSTICK_UP, SDL_SCANCODE_KP_8);
  set(IN_CSTICK_DOWN, SDL_SCANCODE_KP_2);
  set(IN_CSTICK_LEFT, SDL_SCANCODE_KP_4);
  set(IN_CSTICK_RIGHT, SDL_SCANCODE_KP_6);
  return m;
}

struct Keymaps {
  Keymap block[kKeyboardBlocks];
};
Keymaps default_keymaps() { return {{default_keymap(0), default_keymap(1)}}; }
// Starts with the defaults, so lookups work before any file is loaded.
Keymaps g_keymaps = default_keymaps();

std::string_view trim(std::string_view s) {
  // Stripping the carriage return lets files with Windows line endings parse like the rest.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Both strings must end together, so "port" does not match "ports". Only b is zero-terminated; a
// is bounded by its size.
bool equal_nocase(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && !b[i];
}

// The scancode whose SDL name is name (any case), or SDL_SCANCODE_UNKNOWN. Looked up here rather
// than through SDL, which keeps an error text per thread for every name it does not know.
s32 scancode_named(const std::string& name) {
  // Starts at 1 because 0 is the unknown key, which is also the failure result.
  for (s32 code = 1; code < SDL_NUM_SCANCODES; code++) {
    const char* known = SDL_GetScancodeName(SDL_Scancode(code));
    // Scancodes without a name give an empty string and are passed over.
    if (*known && equal_nocase(name, known)) return code;
  }
  return SDL_SCANCODE_UNKNOWN;
}

// Parses one line into map; returns an empty string or what is wrong with it.
std::string parse_line(std::string_view line, Keymap* map) {
  // Splits at the first equals sign, so "a = =" still reads the second one as a key name.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "expected \"input = key[, key...]\"";
  const std::string_view lhs = trim(line.substr(0, eq));
  const std::string_view rhs = trim(line.substr(eq + 1));
  if (equal_nocase(lhs, "port")) {
    // Port -1 detaches the block: keyboard_drives ignores it and no pad port matches it.
    if (equal_nocase(rhs, "none")) {
      map->port = -1;
      return {};
    }
    // Exactly one digit is accepted, so "01" is refused.
    if (rhs.size() == 1 && rhs[0] >= '0' && rhs[0] <= '3') {
      map->port = rhs[0] - '0';
      return {};
    }
    return "port must be 0, 1, 2, 3 or none, not \"" + std::string(rhs) + "\"";
  }
  s32 input = -1;
  for (s32 i = 0; i < IN_COUNT; i++)
    if (equal_nocase(lhs, kInputNames[i])) input = i;
  if (input < 0) return "unknown pad input \"" + std::string(lhs) + "\" (see the list at the top)";
  // Keys are gathered here and copied only when the whole line is good: "a = J, Foo" leaves the
  // input as it was. Unused slots stay 0, so "a = J" also drops any second key the input had.
  s32 keys[kKeysPerInput] = {};
  u32 n = 0;
  std::string_view rest = rhs;
  while (true) {
    const size_t comma = rest.find(',');
    // Without a comma, substr takes everything that is left.
    const std::string name(trim(rest.substr(0, comma)));
    // Catches both "a =" and a trailing comma, as in "a = J,".
    if (name.empty()) return "a key name is missing";
    const s32 code = scancode_named(name);
    if (code == SDL_SCANCODE_UNKNOWN)
      return "unknown key \"" + name +
             "\" (key names are SDL's, for example J, Space, Return, Left, Keypad 8)";
    // Tested before storing, so one key too many cannot run past the array.
    if (n == kKeysPerInput) return "at most " + std::to_string(kKeysPerInput) + " keys per input";
    keys[n++] = code;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  std::copy(keys, keys + kKeysPerInput, map->keys[input]);
  return {};
}

// Stick axis from two opposing keys: full deflection, nothing when both or neither are held.
s8 axis(bool negative, bool positive) {
  return s8(negative == positive ? 0 : positive ? PAD_STICK_RAW : -PAD_STICK_RAW);
}

}  // namespace

// Any number other than 1 selects block 0, so the index is always in range.
const Keymap& keymap(s32 block) { return g_keymaps.block[block == 1 ? 1 : 0]; }

bool keyboard_drives(s32 port) {
  // The sign test keeps a detached block from matching a port argument of -1.
  for (const Keymap& m : g_keymaps.block)
    if (m.port >= 0 && m.port == port) return true;
  return false;
}

PADStatus keyboard_status(const Keymap& map, const bool* down, size_t ndown) {
  bool held[IN_COUNT] = {};
  // An input is held if any of its keys is. Empty slots and codes beyond the caller's array are
  // ignored.
  for (s32 i = 0; i < IN_COUNT; i++)
    for (s32 code : map.keys[i])
      if (code > 0 && size_t(code) < ndown && down[code]) held[i] = true;
  // Indexed by Input from IN_A to IN_DPAD_RIGHT, so the order must match the enum.
  static constexpr u16 kButtons[] = {PAD_BUTTON_A,    PAD_BUTTON_B,     PAD_BUTTON_X,
                                     PAD_BUTTON_Y,    PAD_TRIGGER_Z,    PAD_TRIGGER_L,
                                     PAD_TRIGGER_R,   PAD_BUTTON_START, PAD_BUTTON_UP,
                                     PAD_BUTTON_DOWN, PAD_BUTTON_LEFT,  PAD_BUTTON_RIGHT};
  PADStatus s{};
  for (s32 i = IN_A; i <= IN_DPAD_RIGHT; i++)
    if (held[i]) s.button |= kButtons[i];
  s.stickX = axis(held[IN_STICK_LEFT], held[IN_STICK_RIGHT]);
  // Up is the positive direction, as in the controller path.
  s.stickY = axis(held[IN_STICK_DOWN], held[IN_STICK_UP]);
  s.substickX = axis(held[IN_CSTICK_LEFT], held[IN_CSTICK_RIGHT]);
  s.substickY = axis(held[IN_CSTICK_DOWN], held[IN_CSTICK_UP]);
  // A key has no travel, so L and R report a full pull along with their button bit set above.
  s.triggerLeft = held[IN_L] ? 255 : 0;
  s.triggerRight = held[IN_R] ? 255 : 0;
  s.analogA = held[IN_A] ? 255 : 0;
  s.analogB = held[IN_B] ? 255 : 0;
  return s;
}

}  // namespace pad

using namespace pad;

PadKeymapResult pad_host_parse_keymap(const char* name, const char* text, size_t size) {
  PadKeymapResult r{true, 0, {}};
  // Starts from the defaults rather than the current mapping, so inputs the text does not mention
  // return to their defaults.
  Keymaps maps = default_keymaps();
  Keymap* map = &maps.block[0];
  std::string_view rest(text, size);
  u32 line_no = 0;
  while (!rest.empty()) {
    // Blank and comment lines count too, so reported numbers match what an editor shows.
    line_no++;
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without a newline uses up the rest, which ends the loop.
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    // The comment is cut before trimming, so "a = J # jump" becomes "a = J".
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (equal_nocase(line, kSecondBlock)) {
      // All later lines go to the second block; no heading switches back to the first.
      map = &maps.block[1];
      continue;
    }
    const std::string problem = parse_line(line, map);
    if (problem.empty()) continue;
    r.bad_lines++;
    r.messages += std::string(name) + ":" + std::to_string(line_no) + ": " + problem +
                  "; the default stays in force\n";
  }
  // Installed even when some lines were bad, since the good ones still count.
  g_keymaps = maps;
  return r;
}

std::string pad_host_default_keymap_text() {
  std::string t =
      "# Keyboard mapping: which keys press which pad input.\n"
      "# Lines are \"input = key[, key...]\" (at most 4 keys); '#' starts a comment.\n"
      "# Inputs: a b x y z l r start dpad_up dpad_down dpad_left dpad_right stick_up\n"
      "#   stick_down stick_left stick_right cstick_up cstick_down cstick_left cstick_right\n"
      "# Key names are SDL's (for example J, Space, Return, Left Shift, Keypad 8).\n"
      "# \"port = N\" puts the keyboard on pad port N (0 to 3, or none); game controllers take\n"
      "# the ports in the order they are plugged in and add to the keyboard on its port.\n"
      "# The lines after \"[second keyboard]\" map a second block of keys, for a second player\n"
      "# on the same keyboard (port 1 unless its own \"port\" line says otherwise).\n"
      "# Ctrl+R is the console's reset button. A line that cannot be read is reported and its\n"
      "# input keeps the default below.\n\n";
  // Generated from default_keymap, so the text follows any change to the built-in keys.
  for (s32 block = 0; block < kKeyboardBlocks; block++) {
    const Keymap d = default_keymap(block);
    if (block == 1) t += std::string("\n") + kSecondBlock + "\n";
    t += "port = " + std::to_string(d.port) + "\n";
    for (s32 i = 0; i < IN_COUNT; i++) {
      t += std::string(kInputNames[i]) + " =";
      // The separator is a space before the first key and a comma afterwards, giving "name = key,
      // key".
      const char* sep = " ";
      for (s32 code : d.keys[i]) {
        if (!code) continue;
        t += sep;
        t += SDL_GetScancodeName(SDL_Scancode(code));
        sep = ", ";
      }
      t += "\n";
    }
  }
  return t;
}

PadKeymapResult pad_host_load_keymap(const char* path) {
  namespace fs = std::filesystem;
  const char* save_dir = host_options().save_dir;
  // An explicit path is honoured even without a save directory.
  if (!path && !save_dir) {  // no save directory (tests): the defaults
    g_keymaps = default_keymaps();
    return {false, 0, {}};
  }
  const fs::path file = path ? fs::path(path) : fs::path(save_dir) / "keyboard.cfg";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    g_keymaps = default_keymaps();
    // Leave the defaults where the player can find and edit them.
    std::error_code ec;
    // Errors go to ec instead of being thrown; if the file cannot be created, the defaults are in
    // use all the same.
    fs::create_directories(file.parent_path(), ec);
    // Written under a temporary name and renamed once complete, so keyboard.cfg never holds a
    // partial text.
    const fs::path tmp = file.string() + ".new";
    std::ofstream out(tmp, std::ios::binary);
    out << pad_host_default_keymap_text();
    // Closing flushes the buffer, so the test that follows also catches a write that fails only
    // now.
    out.close();
    if (out)
      fs::rename(tmp, file, ec);
    else
      fs::remove(tmp, ec);
    // Reports no file found even when the default one was just written, because nothing was read
    // from it.
    return {false, 0, {}};
  }
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // Parsing also installs the mapping; an empty file therefore gives the defaults.
  PadKeymapResult r = pad_host_parse_keymap(file.string().c_str(), text.data(), text.size());
  if (!r.messages.empty()) std::fputs(r.messages.c_str(), stderr);
  return r;
}

s32 pad_host_keyboard_port(s32 block) { return keymap(block).port; }
