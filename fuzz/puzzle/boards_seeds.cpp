// boards_seeds.cpp -- writes a few inputs for the boards target: a fixed pseudo-random stream of
// bytes per file, long enough for several turns, counter drops and super moves.
#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER TARGET\n", argv[0]);
    return 1;
  }
  uint32_t state = 12345;
  for (int file = 0; file < 8; ++file) {
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(file);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 1;
    for (int i = 0; i < 4096; ++i) {
      state = state * 1664525u + 1013904223u;
      std::fputc(static_cast<int>(state >> 24), out);
    }
    std::fclose(out);
  }
  return 0;
}
