// padtext.cpp -- recorded-input files from their text form and back.

#include "tools/padtext.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tools/quoted.h"

namespace {

// The buttons by name, in the order the text form writes them.
struct ButtonName {
  const char* name;
  u16 bit;
};
// parse_port and port_words both use this table, so a name added here can be read and written
// alike.
constexpr ButtonName kButtons[] = {
    {"a", PAD_BUTTON_A},
    {"b", PAD_BUTTON_B},
    {"x", PAD_BUTTON_X},
    {"y", PAD_BUTTON_Y},
    {"z", PAD_TRIGGER_Z},
    {"l", PAD_TRIGGER_L},
    {"r", PAD_TRIGGER_R},
    {"start", PAD_BUTTON_START},
    {"dpad_up", PAD_BUTTON_UP},
    {"dpad_down", PAD_BUTTON_DOWN},
    {"dpad_left", PAD_BUTTON_LEFT},
    {"dpad_right", PAD_BUTTON_RIGHT},
};

// The error codes a status may carry besides PAD_ERR_NONE.
struct ErrName {
  const char* name;
  s8 err;
};
constexpr ErrName kErrs[] = {
    {"no_controller", PAD_ERR_NO_CONTROLLER},
    {"not_ready", PAD_ERR_NOT_READY},
    {"transfer", PAD_ERR_TRANSFER},
};

// A stick's two axes, as the words name them: "stick" the main stick, "cstick" the C-stick.
struct Stick {
  const char* name;
  // Pointers to members let one piece of code in parse_port and put_stick serve both sticks.
  s8 PADStatus::*x;
  s8 PADStatus::*y;
};
constexpr Stick kSticks[] = {
    {"stick", &PADStatus::stickX, &PADStatus::stickY},
    {"cstick", &PADStatus::substickX, &PADStatus::substickY},
};

// The analogue values by name.
struct Analogue {
  const char* name;
  u8 PADStatus::*field;
};
// parse_port's loop and its analogue_set array repeat this table's length of 4, so a new entry
// needs both enlarged.
constexpr Analogue kAnalogues[] = {
    {"trigger_l", &PADStatus::triggerLeft},
    {"trigger_r", &PADStatus::triggerRight},
    {"analog_a", &PADStatus::analogA},
    {"analog_b", &PADStatus::analogB},
};

// The state that parse_port adds a port's words to: no button, every axis and analogue value 0,
// and no error.
PADStatus connected_idle() { return PADStatus{0, 0, 0, 0, 0, 0, 0, 0, 0, PAD_ERR_NONE}; }

// A whole decimal number from lo to hi with an optional sign, or false.
bool parse_int(const std::string& s, long lo, long hi, long* v) {
  // A number too long for long is clamped by strtol, and the range test then refuses it.
  if (s.empty() || s.size() > 12) return false;
  char* end = nullptr;
  *v = std::strtol(s.c_str(), &end, 10);
  // strtol skips leading spaces, so the first character is checked here. A lone "-" converts
  // nothing and leaves end at the sign, which fails the end test.
  const char first = s[0];
  return *end == '\0' && (first == '-' || first == '+' || (first >= '0' && first <= '9')) &&
         *v >= lo && *v <= hi;
}

// Reads one port's words into *s; the fault's words in *fault otherwise.
bool parse_port(const std::vector<std::string>& words, PADStatus* s, std::string* fault) {
  // This happens when nothing stands between two bars, or when a line has only its number of
  // reads.
  if (words.empty()) {
    *fault = "holds no word (\"-\" is a connected port holding nothing, \"none\" no controller)";
    return false;
  }
  if (words.size() == 1 && words[0] == "none") {
    *s = pad::no_controller();
    return true;
  }
  *s = connected_idle();
  if (words.size() == 1 && words[0] == "-") return true;
  // Which fields a word has set, so that a field given twice is refused.
  bool x_set[2] = {}, y_set[2] = {}, analogue_set[4] = {}, err_set = false;
  // Each word is tried as a button, a stick, an analogue value and then an error code. The first
  // fault ends the port.
  for (const std::string& w : words) {
    if (w == "-" || w == "none") {
      *fault = tool_quoted(w) + " stands alone for its port";
      return false;
    }
    bool known = false;
    for (const ButtonName& b : kButtons) {
      if (w != b.name) continue;
      // The bit itself shows that the button was named before, so buttons need no flag of their
      // own.
      if (s->button & b.bit) {
        *fault = tool_quoted(w) + " is named twice";
        return false;
      }
      s->button |= b.bit;
      known = true;
    }
    if (known) continue;
    for (size_t k = 0; k < 2; ++k) {
      const Stick& st = kSticks[k];
      const std::string name = st.name;
      bool set_x = false, set_y = false;
      s8 x = 0, y = 0;
      // rfind with position 0 matches only at the start of the word, so "cstick=1,2" is not taken
      // for "stick=".
      if (w.rfind(name + "=", 0) == 0) {
        const std::string value = w.substr(name.size() + 1);
        // With "1,2,3" the second part is "2,3", which parse_int refuses.
        const size_t comma = value.find(',');
        long vx = 0, vy = 0;
        if (comma == std::string::npos || !parse_int(value.substr(0, comma), -128, 127, &vx) ||
            !parse_int(value.substr(comma + 1), -128, 127, &vy)) {
          *fault = tool_quoted(w) + ": the " + name + " takes x,y, each from -128 to 127";
          return false;
        }
        set_x = set_y = true;
        x = s8(vx);
        y = s8(vy);
      } else if (w == name + "_left" || w == name + "_right") {
        // A direction word sets one axis and leaves the other free, so stick_up and stick_right
        // can be combined while stick_up and stick_down clash on y.
        set_x = true;
        x = s8(w == name + "_left" ? -PAD_STICK_RAW : PAD_STICK_RAW);
      } else if (w == name + "_up" || w == name + "_down") {
        set_y = true;
        y = s8(w == name + "_down" ? -PAD_STICK_RAW : PAD_STICK_RAW);
      } else {
        continue;
      }
      // The flags are tested, not the values: after "stick=0,0" a stick_up is still refused,
      // though y is 0.
      if ((set_x && x_set[k]) || (set_y && y_set[k])) {
        *fault = tool_quoted(w) + ": the " + name + "'s " + (set_x && x_set[k] ? "x" : "y") +
                 " is given twice";
        return false;
      }
      if (set_x) s->*st.x = x, x_set[k] = true;
      if (set_y) s->*st.y = y, y_set[k] = true;
      known = true;
    }
    if (known) continue;
    for (size_t k = 0; k < 4; ++k) {
      const std::string name = kAnalogues[k].name;
      if (w.rfind(name + "=", 0) != 0) continue;
      long v = 0;
      if (!parse_int(w.substr(name.size() + 1), 0, 255, &v)) {
        *fault = tool_quoted(w) + ": " + name + " takes 0 to 255";
        return false;
      }
      if (analogue_set[k]) {
        *fault = tool_quoted(w) + ": " + name + " is given twice";
        return false;
      }
      s->*kAnalogues[k].field = u8(v);
      analogue_set[k] = known = true;
    }
    if (known) continue;
    if (w.rfind("err=", 0) == 0) {
      // substr(4) is what follows "err=". A code that matches no entry leaves known false and is
      // reported just below.
      for (const ErrName& e : kErrs)
        if (w.substr(4) == e.name) s->err = e.err, known = true;
      if (!known) {
        *fault = tool_quoted(w) + ": err takes no_controller, not_ready or transfer";
        return false;
      }
      if (err_set) {
        *fault = tool_quoted(w) + ": err is given twice";
        return false;
      }
      err_set = true;
      continue;
    }
    *fault = "unknown word " + tool_quoted(w);
    return false;
  }
  return true;
}

// One axis pair in words: the direction words when both axes are 0 or full, else name=x,y.
void put_stick(const Stick& st, const PADStatus& s, std::string* out) {
  const s32 x = s.*st.x, y = s.*st.y;
  const std::string name = st.name;
  // Only 0 and plus or minus PAD_STICK_RAW have direction words. Any other value on either axis
  // puts both axes into the name=x,y form, so nothing is lost when the text is read back.
  const bool whole = (x == 0 || x == PAD_STICK_RAW || x == -PAD_STICK_RAW) &&
                     (y == 0 || y == PAD_STICK_RAW || y == -PAD_STICK_RAW);
  if (!whole) {
    *out += " " + name + "=" + std::to_string(x) + "," + std::to_string(y);
    return;
  }
  // An axis at 0 needs no word because parse_port starts from 0, so a centred stick prints
  // nothing.
  if (y) *out += " " + name + (y > 0 ? "_up" : "_down");
  if (x) *out += " " + name + (x > 0 ? "_right" : "_left");
}

std::string port_words(const PADStatus& s) {
  // This comes first so that an absent controller is not spelled out as err=no_controller. That
  // word is left for a status that has the code but differs from pad::no_controller().
  if (pad::same_status(s, pad::no_controller())) return "none";
  std::string out;
  for (const ButtonName& b : kButtons)
    if (s.button & b.bit) out += std::string(" ") + b.name;
  for (const Stick& st : kSticks) put_stick(st, s, &out);
  for (const Analogue& a : kAnalogues)
    if (s.*a.field) out += std::string(" ") + a.name + "=" + std::to_string(s.*a.field);
  for (const ErrName& e : kErrs)
    if (s.err == e.err) out += std::string(" err=") + e.name;
  // Each word was added with a space before it, and substr(1) drops the first one. No words at all
  // means a connected port at rest, which parse_port reads from "-".
  return out.empty() ? "-" : out.substr(1);
}

bool same_reads(const PadTextRun& a, const PADStatus* status) {
  for (s32 p = 0; p < PAD_MAX_CONTROLLERS; ++p)
    if (!pad::same_status(a.port[p], status[p])) return false;
  return true;
}

}  // namespace

// Reads on after a faulty line so that one pass reports as many faults as it can. When it returns
// false, *runs may still hold the lines that were good.
bool padtext_parse(const std::string& text, const std::string& filename,
                   std::vector<PadTextRun>* runs, std::string* errors) {
  runs->clear();
  errors->clear();
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  u64 total = 0;
  auto fault = [&](const std::string& what) {
    *errors += filename + ":" + std::to_string(line) + ": " + what + "\n";
  };
  while (std::getline(in, raw)) {
    ++line;
    // The ports' fields, split at '|'; the first begins with the number of reads.
    std::vector<std::vector<std::string>> fields(1);
    std::istringstream words(raw.substr(0, raw.find('#')));
    // Bars need no spaces around them. "5 a|b |" becomes the fields {5, a}, {b} and an empty third
    // one, which parse_port later refuses.
    for (std::string w; words >> w;) {
      for (size_t start = 0;;) {
        const size_t bar = w.find('|', start);
        // Without a further bar the count is huge, and substr cuts it to the end of the word.
        // start may equal the word's length, which gives an empty part.
        const std::string part = w.substr(start, bar - start);
        if (!part.empty()) fields.back().push_back(part);
        if (bar == std::string::npos) break;
        fields.emplace_back();
        start = bar + 1;
      }
    }
    if (fields.size() == 1 && fields[0].empty()) continue;
    std::vector<std::string>& first = fields[0];
    long reads = 0;
    // parse_int allows a sign, but '+' and '-' sort below '0', so the last test refuses a count
    // such as "+5".
    if (first.empty() || !parse_int(first[0], 1, PADTEXT_MAX_READS, &reads) || first[0][0] < '0') {
      fault("a line starts with its number of reads, 1 to " + std::to_string(PADTEXT_MAX_READS) +
            (first.empty() ? std::string() : ", not " + tool_quoted(first[0])));
      continue;
    }
    // With the count removed, fields[0] holds just port 0's words, like the other fields.
    first.erase(first.begin());
    if (fields.size() > size_t(PAD_MAX_CONTROLLERS)) {
      fault("a line holds at most " + std::to_string(PAD_MAX_CONTROLLERS) + " ports, not " +
            std::to_string(fields.size()));
      continue;
    }
    PadTextRun run;
    run.reads = u32(reads);
    bool ok = true;
    // The loop goes on after a fault so that every bad port of the line is reported. Ports beyond
    // the last field count as having no controller.
    for (s32 p = 0; p < PAD_MAX_CONTROLLERS; ++p) {
      if (size_t(p) >= fields.size()) {
        run.port[p] = pad::no_controller();
        continue;
      }
      std::string what;
      if (!parse_port(fields[size_t(p)], &run.port[p], &what)) {
        fault("port " + std::to_string(p) + ": " + what);
        ok = false;
      }
    }
    if (!ok) continue;
    total += run.reads;
    // total is 64 bits wide and checked after each line, so it cannot wrap. Reading stops here,
    // since each later valid line would only exceed the limit again.
    if (total > PADTEXT_MAX_READS) {
      fault("the text holds more than " + std::to_string(PADTEXT_MAX_READS) + " reads");
      break;
    }
    runs->push_back(run);
  }
  if (runs->empty() && errors->empty()) *errors = filename + ": no reads\n";
  return errors->empty();
}

// The file has one record per read, so a run of 60 reads calls encode_record 60 times with the
// same ports.
std::vector<u8> padtext_encode(const std::vector<PadTextRun>& runs) {
  std::vector<u8> out;
  pad::encode_header(&out);
  // last and first live outside both loops because they carry over from one run to the next; first
  // is true for the very first record only.
  PADStatus last[PAD_MAX_CONTROLLERS];
  bool first = true;
  for (const PadTextRun& run : runs)
    for (u32 i = 0; i < run.reads; ++i) {
      pad::encode_record(run.port, last, first, &out);
      first = false;
    }
  return out;
}

bool padtext_decode(const std::vector<u8>& bytes, const std::string& filename,
                    std::vector<PadTextRun>* runs, std::string* error) {
  runs->clear();
  pad::Replay replay;
  if (!replay.open(filename.c_str(), bytes, error)) return false;
  PADStatus status[PAD_MAX_CONTROLLERS];
  while (replay.next(status)) {
    // Equal reads in a row are gathered into one run: three equal reads and then two different but
    // equal ones give runs of 3 and 2.
    if (runs->empty() || !same_reads(runs->back(), status)) {
      PadTextRun& run = runs->emplace_back();
      std::copy(status, status + PAD_MAX_CONTROLLERS, run.port);
    }
    // A new run is counted here as well, so its first read is included.
    runs->back().reads++;
  }
  *error = replay.error();
  // next returns false both at the end and on a fault, and only the replay's error tells them
  // apart. After a fault *runs keeps the reads decoded before it.
  return error->empty();
}

std::string padtext_format(const std::vector<PadTextRun>& runs) {
  u64 total = 0;
  for (const PadTextRun& run : runs) total += run.reads;
  // The heading starts with '#', so padtext_parse skips it when the text is read back.
  std::string out = "# " + std::to_string(total) +
                    " reads. Each line: its number of reads, then port 0 | port 1 | port 2 | "
                    "port 3 (ports left out have no controller)\n";
  for (const PadTextRun& run : runs) {
    // Trailing ports without a controller are left out, but port 0 is always shown because a line
    // needs at least one port. With only port 1 holding a, a run of 5 prints "5 none | a".
    s32 shown = PAD_MAX_CONTROLLERS;
    while (shown > 1 && pad::same_status(run.port[shown - 1], pad::no_controller())) --shown;
    out += std::to_string(run.reads);
    for (s32 p = 0; p < shown; ++p) out += (p ? " | " : " ") + port_words(run.port[p]);
    out += "\n";
  }
  return out;
}
