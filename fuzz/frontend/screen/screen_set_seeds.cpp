// screen_set_seeds.cpp -- seed inputs for the screen-set target, written by the set writer into
// the folder named by the first argument: the sample disc's common set, and sets with every
// element, every engine action, controls, groups, focus and shared animation.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/screenwriter.h"

namespace {

// Turns one set's text into a file in the screen-set target's input layout. A false return leaves
// the remaining seeds unwritten, since main stops at the first failure.
bool write(const std::string& path, const std::string& text) {
  ScreenSetDesc desc;
  std::string errors;
  std::vector<u8> screen, strings;
  // The short circuit matters: screen_write runs only on a desc that parsed, and whichever step
  // fails leaves its reason in errors for the one message below.
  if (!screen_parse(text, path, &desc, &errors) ||
      !screen_write(desc, &screen, &strings, &errors)) {
    std::fprintf(stderr, "screen_set_seeds: %s\n", errors.c_str());
    return false;
  }
  // The target splits its input by this big-endian length, so the byte order and the order of the
  // blocks must match its reader. A STRINGS block of 300 bytes (0x12C) gives 00 00 01 2C, and the
  // SCREEN block then starts at offset 304.
  std::vector<u8> input = {u8(strings.size() >> 24), u8(strings.size() >> 16),
                           u8(strings.size() >> 8), u8(strings.size())};
  input.insert(input.end(), strings.begin(), strings.end());
  input.insert(input.end(), screen.begin(), screen.end());
  // The folder must already exist, because ofstream creates no directories. If the open fails, the
  // write does nothing and the stream stays failed, so the return below covers both steps.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
  return bool(out);
}

// Screen references use the prefix "fuzz/" because the target's client loads only the set named
// "fuzz". The target fires events 1006, 1010, 1012, 1016 and 8000 and broadcasts 1002, which is
// how the action lists under those numbers are reached. It picks the language from the input size
// modulo 6, so an edit here that changes the size can also change the language read.
const char* const kEveryKind = R"(
string English-US K "text"
string German K "Text"
screen x
  object root
    transform rotation 10 20 30 scale 2 2 2 pivot 1 1 1 position 5 5 5
    control WIDG int 1 float 2.5 string "a" node t object o screen "fuzz/y" color 1 2 3 4
    event 1002
      action 1016 int 0
      action 1024 int 0 do
        action 1008 node t bool 1
      end
      action 1000 object o
    end
    event 1006
      action 1050 node t int 0 int 1 do
        action 1004 object o resource 8000
      end
      action 1065 do
        action 1032 resource 8001
      end
    end
    event 1010
      action 1014 int 1 object o
      action 1018 int 2 int 1 bool 1
      action 1029 int 1 int 3
      action 1053 int 1 int 0 int 3 do
        action 1060 int 0
        action 1027 object o bool 0
      end
    end
    event 1016
      action 1023 int 40
      action 1026 object o do
        action 1009 node q bool 0
      end
      action 1021 int 0 int 100 bool 1
    end
    event 8000
      action 1010 screen "fuzz/y"
      action 1025 screen "fuzz/x" screen "fuzz/y" int 1
      action 1012 screen "fuzz/y" screen "fuzz/x"
    end
    object o
      event 1004
        action 2011 node o int 0
      end
      event 8000
        action 1000 object g2
      end
    end
    group g
      object g2 disabled
        event 8000
          action 1000 object o
        end
      end
      text t key K font F at 1 2 box 3 4 color 1 2 3 4 align 1 1
    end
    poly q texture T repeat
      corner 0 0 0 0 0
      corner 1 0 0 1 0
      corner 1 1 0 1 1
      corner 0 1 0 0 1
    end
    particle p effect 3 at 1 2 3
    model m CLOUDS
    element e ABCD
  end
  scene a
    track 0
      effect o
        channel position
          key 0 linear values 0 0 0
          key 100 hermite ease 0.3 0.3 values 1 2 3 in 1 1 1 out 2 2 2
        end
        channel event
          key 0 step values 8000
          key 50 step values -1
          key 60 step values 8000
        end
      end
      effect t
        channel 13 after cycle
          key 0 linear values 0.5 0.5 0.5 0.5
          key 30 linear values 1 1 1 1
        end
      end
    end
  end
  scene b share a
  end
end
screen y
  object ry
    event 1003
      action 1003 screen "fuzz/x"
    end
    event 1012
      action 1013 screen "fuzz/x" screen "fuzz/y" bool 1 int -1
    end
  end
  scene c share a from x elements ry ry
  end
end
screen z empty
)";

// A file that cannot be opened yields an empty string, so the outcome then rests on what
// screen_parse makes of empty text.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow (one loader here)
  const std::string dir = argv[1];
  // SAMPLE_SCREENS must be a string literal, as it is joined to the file name at compile time.
  const bool ok = write(dir + "/common", read(SAMPLE_SCREENS "/scr_common.screens")) &&
                  write(dir + "/every_kind", kEveryKind) &&
                  write(dir + "/empty", "screen none empty\n");
  return ok ? 0 : 1;
}
