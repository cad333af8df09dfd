// kdsreport's subcommands that describe what the report reads:
//
//   kdsreport tables list [--format md|tsv|json]
//   kdsreport check IMAGE
//
// kdsreport.cpp adds them to its command line and runs the one parsed.
#ifndef KDSREPORT_REFERENCE_CMDS_H
#define KDSREPORT_REFERENCE_CMDS_H

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

#include "command_io.h"

struct ReferenceCommands {
  CLI::App *tables = nullptr;
  CLI::App *tables_list = nullptr;
  CLI::App *check = nullptr;
  std::string format = "md";
  std::string image;
};

void add_reference_commands(CLI::App &app, ReferenceCommands &commands);

// True when one of them was given; run_reference_command then returns the
// exit status.
bool reference_command_parsed(const ReferenceCommands &commands);
kdsreport::Exit run_reference_command(const ReferenceCommands &commands);

#endif
