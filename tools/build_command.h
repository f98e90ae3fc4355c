// build_command.h -- the command line the text-description writers share:
//   TOOL build INPUT ... -o OUTPUT   and   TOOL --help
// Exit statuses: 0 written, 1 the input was refused (the writer said why), 2 a misused command
// line (the usage follows on standard error).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/quoted.h"

// Answers --help and -h (usage on standard output, 0) and a command other than "build" (2);
// -1 when the command line asks for a build, for the caller to read its arguments.
inline int build_command_prelude(int argc, char** argv, const char* tool, void (*usage)(FILE*)) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    usage(stdout);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "build")) {
    std::fprintf(stderr, "%s: unknown command %s\n", tool, tool_quoted(argv[1]).c_str());
    usage(stderr);
    return 2;
  }
  return -1;
}

// TOOL build INPUT -o OUTPUT: `build` writes OUTPUT from the text INPUT.
inline int run_build_command(int argc, char** argv, const char* tool, void (*usage)(FILE*),
                             bool (*build)(const std::string& input, const std::string& output)) {
  if (const int status = build_command_prelude(argc, argv, tool, usage); status >= 0) return status;
  if (argc != 5 || std::strcmp(argv[3], "-o")) {
    usage(stderr);
    return 2;
  }
  return build(argv[2], argv[4]) ? 0 : 1;
}
