// What kdsreport's command line sets: one variable (or one module's options)
// for each row of options.def. The add function of a subcommand
// (subcommands.h) binds its variables here to their rows; its run function
// reads them.
#ifndef KDSREPORT_COMMAND_LINE_H
#define KDSREPORT_COMMAND_LINE_H

#include <string>
#include <vector>

#include "fleet.h"
#include "noise.h"
#include "reference_cmds.h"
#include "words.h"

namespace kdsreport {

struct CommandLine {
  // print and delta
  std::vector<std::string> images; // print's images
  std::string image, image_b;      // delta's images (and print's one image)
  std::string output = "-";
  std::string catalog;
  bool short_report = false;
  bool current = false;
  bool unified = false;
  std::string colour = "auto";
  bool exit_code = false;
  NoiseOptions noise;
  WordsOptions words;
  FleetOptions fleet;
  // the other subcommands
  TextsCommand texts;
  ReferenceCommands reference;
};

} // namespace kdsreport

#endif
