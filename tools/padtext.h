// padtext.h -- recorded-input files from a plain text and back (the text form is described in
// docs/controllers.md): each line holds a number of reads and what every port holds during them,
// so that a replay of the game can be written by hand and read without a window.
#pragma once

#include <string>
#include <vector>

#include "platform/padfile/pad_file.h"

// A run of reads that all return the same four statuses.
struct PadTextRun {
  u32 reads = 0;
  PADStatus port[PAD_MAX_CONTROLLERS];
};

// The most reads a text may hold: an hour at 60 reads a second.
constexpr u32 PADTEXT_MAX_READS = 216000;

// Parses the text form (named `filename` in messages); false with one "file:line: message" line
// per fault in *errors.
bool padtext_parse(const std::string& text, const std::string& filename,
                   std::vector<PadTextRun>* runs, std::string* errors);

// The recorded-input file of the runs, read by read.
std::vector<u8> padtext_encode(const std::vector<PadTextRun>& runs);

// Decodes a recorded-input file (named `filename` in messages) into runs of equal reads; false
// with the reason in *error when its header or a record is damaged.
bool padtext_decode(const std::vector<u8>& bytes, const std::string& filename,
                    std::vector<PadTextRun>* runs, std::string* error);

// The text form of the runs, which padtext_parse reads back into the same runs.
std::string padtext_format(const std::vector<PadTextRun>& runs);
