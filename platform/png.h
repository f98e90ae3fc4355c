// png.h -- a small PNG writer (image data in stored, uncompressed deflate blocks) and a reader
// for such files: the program's picture of its last frame, the tools' pictures and the tests'
// reference pictures.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// Writes an 8-bit RGBA PNG (rows from the top). False, with a message, when the file cannot
// be written.
bool png_write(const char* path, const u8* rgba, u32 w, u32 h, std::string* err);

// Reads an 8-bit RGBA or RGB PNG whose image data is stored uncompressed (as png_write makes
// them) into RGBA rows. False, with a message naming the file, for anything else.
bool png_read(const char* path, std::vector<u8>& rgba, u32* w, u32* h, std::string* err);
