// kdsreport's subcommands that describe what the report reads:
//
//   kdsreport tables list [--format md|tsv|json]
//   kdsreport check IMAGE
#ifndef KDSREPORT_REFERENCE_CMDS_H
#define KDSREPORT_REFERENCE_CMDS_H

#include <string>

// The options of tables list and check (their add and run functions are in
// subcommands.h).
struct ReferenceCommands {
  std::string format = "md";
  std::string image;
};

#endif
