// rvbasm.h -- the script assembler: turns the text form of a compiled script (docs/scripts.md)
// into a ".rvb" file image.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

// Assembles source (named filename in messages) into the big-endian ".rvb" image in *out.
// Returns true on success; otherwise *errors holds one "file:line: message" line per fault and
// *out is left empty.
bool rvbasm_assemble(const std::string& source, const std::string& filename, std::vector<u8>* out,
                     std::string* errors);

// Reads, assembles and writes a file; prints the faults to standard error. Returns true on
// success.
bool rvbasm_assemble_file(const std::string& in_path, const std::string& out_path);
