// Many images in one run. `print IMAGE... -o DIR` writes the report of each
// image into DIR; `delta DIR_A DIR_B -o DIR` pairs the images of two folders
// by name and writes the difference report of each pair that differs. The
// reports are made by a pool of worker threads through the report library,
// each written as a single report is (complete or not at all), and a summary
// follows at the end.
#ifndef KDSREPORT_FLEET_H
#define KDSREPORT_FLEET_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "command_io.h"
#include "words.h"

namespace kdsreport {

class NoiseRules;

// Options of a run of many reports: --jobs, --summary, --progress,
// --include, --remove-stale.
struct FleetOptions {
  unsigned jobs = 0; // 0: one per core
  std::string summary = "text";
  bool summary_given = false; // --summary was on the command line
  std::string progress = "auto";
  std::vector<std::string> include; // which files of a folder are images ("": all)
  bool remove_stale = false;
};
void add_fleet_options(CLI::App *command, FleetOptions &options);

// What --help of print and delta says about folders: how they are walked,
// how images are paired and how a report folder is kept.
extern const char *const FOLDER_HELP;

// How each report is made: everything print and delta take besides paths.
struct ReportRecipe {
  int32_t mode = 0;
  const WordsOptions *words = nullptr;
  std::string catalog;               // --texts, an input no report may replace
  bool current = false;              // delta --current
  bool unified = false;              // delta --unified
  bool colour = false;               // delta --color always
  bool exit_code = false;            // delta --exit-code
  const NoiseRules *noise = nullptr; // delta --ignore, --ignore-file: the summary counts them
};

// The name of an image's report in a folder: the image's file name without
// ".json" and then without ".kds", plus ".txt" (site.kds.json -> site.txt).
std::string report_name(const std::string &image);

// Whether print's arguments ask for a folder of reports: more than one image,
// a folder of images, or -o naming a folder (or ending in '/').
bool wants_report_folder(const std::vector<std::string> &images, const std::string &output);

// Whether delta's arguments are two folders of images.
bool wants_pairs(const std::string &a, const std::string &b);

// The runs; each returns the exit status: ok, differ (--exit-code: a pair
// differs), bad_input (an image or a report failed, or the arguments cannot
// be used).
// An interrupted run prints its summary and ends by its signal.
Exit run_report_folder(const std::vector<std::string> &images, const std::string &folder,
                       const ReportRecipe &recipe, const FleetOptions &options);
Exit run_pairs(const std::string &folder_a, const std::string &folder_b, const std::string &folder,
               const ReportRecipe &recipe, const FleetOptions &options);

// One image (print) or one pair (delta) with --summary: the report is made
// and written as a single report is (also when the pair does not differ),
// followed by the summary of a run of one.
Exit run_single_with_summary(const std::string &image_a, const std::string &image_b,
                             const std::string &report, const ReportRecipe &recipe,
                             const FleetOptions &options);

// Tells a refusal of the command line (unless it was told already); under
// --summary json standard output gets a summary saying so (command "print"
// or "delta").
Exit refuse_run(const std::string &command, const std::string &message, const FleetOptions &options,
                bool told = false);

// The summary of a command line that could not be read (the message was
// told already): written when the command line asks for --summary json.
void summary_of_bad_command_line(int argc, char **argv, const std::string &message);

// Catches SIGINT, SIGTERM and SIGHUP in a flag (the run looks at it) from
// the start of the process, when a summary is wanted whatever happens.
void catch_stop_signals_early();

} // namespace kdsreport

#endif
