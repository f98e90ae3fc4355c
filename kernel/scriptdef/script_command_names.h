// script_command_names.h -- the names of the script commands in the numbering that compiled
// scripts use, and how a command word selects a command or a built-in operation. Shared by the
// engine and the script assembler.
#pragma once

#include "kernel/scriptdef/script_builtins.h"
#include "platform/types.h"

// Number of entries of the script command table; command numbers run from 1 to this.
constexpr u32 SCRIPT_COMMAND_COUNT = 1713;
// A command word whose value minus 1 has a bit of this mask set names a built-in operation
// (its low 24 bits are the operation's index).
constexpr u32 SCRIPT_BUILTIN_MASK = 0xFF000000u;
// The command word that compiled scripts use for built-in operation i.
constexpr u32 script_builtin_word(u32 i) { return (0x01000000u | i) + 1; }

// Name of command n at index n - 1 ("_script_sleep" is command 1).
extern const char* const script_command_names[SCRIPT_COMMAND_COUNT];

// The command number of a command name, or 0 when no command has that name.
u32 script_command_number(const char* name);
// The index of a built-in operation's name, or -1.
int script_builtin_index(const char* name);

// What a command word of a compiled script selects.
enum script_word_kind { SCRIPT_WORD_COMMAND, SCRIPT_WORD_BUILTIN, SCRIPT_WORD_INVALID };
// Classifies a non-zero command word: a command number 1..1713, a built-in operation (its index
// stored in *index), or invalid (a number past the table, or a built-in index of 22 or more).
script_word_kind script_classify_word(u32 word, u32* index);
