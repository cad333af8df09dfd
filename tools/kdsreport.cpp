// kdsreport - command-line front end of the report library. Its subcommands
// and their synopsis are listed in subcommands.h (and shown by --help); the
// exit statuses are those of command_io.h.

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "kds_db.h"
#include "kds_texts.h"
#include "image_file.h"
#include "command_line.h"
#include "fleet.h"
#include "options.h"
#include "kdsprint.h"
#include "noise.h"
#include "reference_cmds.h"
#include "report_target.h"
#include "subcommands.h"
#include "unified.h"
#include "words.h"

#ifndef KDSREPORT_VERSION
#define KDSREPORT_VERSION "0"
#endif

namespace {

using kdsreport::Exit;
using kdsreport::tell;

struct ImageDeleter {
  void operator()(kds_image *image) const { kds_image_free(image); }
};
using ImagePtr = std::unique_ptr<kds_image, ImageDeleter>;

// The image in the file at path, or null after telling why.
ImagePtr load_image(const std::string &path) {
  char error[1024] = "";
  ImagePtr image(kdsreport::load_image_file(path, error, sizeof error));
  if (!image) tell(error);
  return image;
}

// Loads the catalog of --texts ("" for none); false after telling why.
bool load_catalog(const std::string &path) {
  if (path.empty()) return true;
  if (path == kdsreport::IDS_CATALOG) {
    std::string message;
    if (kdsreport::load_identification_catalog(message)) return true;
    tell(message);
    return false;
  }
  char error[1024] = "";
  if (kds_texts_load(path.c_str(), error, sizeof error)) return true;
  tell(error);
  return false;
}

// Writes --help or --version text; output that cannot be written is an error.
Exit write_info(const std::string &text) {
  return kdsreport::write_out(text, "") ? Exit::ok : Exit::not_written;
}

// The subcommand words of the command line (the group and its subcommand):
// an unknown one is named; "" when they are known or missing.
std::string unknown_subcommand(int argc, char **argv) {
  std::string_view group;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (!arg.empty() && arg[0] == '-' && arg != "-") {
      if (kdsreport::takes_value(arg)) i++;
      continue;
    }
    if (group.empty()) {
      if (!kdsreport::is_subcommand(arg)) return std::string(arg);
      if (kdsreport::is_subcommand_of("", arg)) return "";
      group = arg;
      continue;
    }
    return kdsreport::is_subcommand_of(group, arg) ? ""
                                                   : std::string(group) + " " + std::string(arg);
  }
  return "";
}

// Whether NO_COLOR asks for no colour: only a value that is not empty does.
bool no_color_set() {
  const char *value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// Whether the command line asks for a summary (which is then written
// whatever happens, also when a signal comes early).
bool asks_for_summary(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    const std::string_view arg = argv[i];
    if (arg == "--summary" || arg.rfind("--summary=", 0) == 0) return true;
  }
  return false;
}

// Whether the report goes to standard output on a terminal.
bool stdout_is_terminal(const std::string &output) {
#if defined(_WIN32)
  (void)output;
  return false;
#else
  return output == "-" && isatty(STDOUT_FILENO);
#endif
}

} // namespace

namespace kdsreport {

void add_print(CLI::App *command, CommandLine &line) {
  add_option(command, Opt::images, line.images)->required();
  add_option(command, Opt::output, line.output);
  add_option(command, Opt::short_report, line.short_report);
  add_option(command, Opt::texts, line.catalog);
  add_words_options(command, line.words);
  add_fleet_options(command, line.fleet);
}

void add_delta(CLI::App *command, CommandLine &line) {
  add_option(command, Opt::image_a, line.image)->required();
  add_option(command, Opt::image_b, line.image_b)->required();
  add_option(command, Opt::output, line.output);
  add_option(command, Opt::exit_code, line.exit_code);
  add_option(command, Opt::short_report, line.short_report);
  add_option(command, Opt::texts, line.catalog);
  add_option(command, Opt::current, line.current);
  add_option(command, Opt::unified, line.unified);
  add_option(command, Opt::color, line.colour);
  // One value per --ignore and --ignore-file, taken as it is (not as a list
  // in brackets).
  add_option(command, Opt::ignore, line.noise.ignore)->allow_extra_args(false);
  add_option(command, Opt::ignore_file, line.noise.files)->allow_extra_args(false);
  add_words_options(command, line.words);
  add_fleet_options(command, line.fleet);
}

namespace {

// print (delta false) and delta: one report, or a folder of them.
Exit run_report(CommandLine &line, bool delta) {
  const bool print = !delta;
  std::string &image = line.image;
  const std::string &image_b = line.image_b, &output = line.output, &catalog = line.catalog;
  const bool short_report = line.short_report, current = line.current, unified = line.unified,
             exit_code = line.exit_code;
  const std::string &colour = line.colour;
  const WordsOptions &words = line.words;
  const FleetOptions &fleet = line.fleet;

  // Noise rules (delta --ignore, --ignore-file).
  NoiseRules noise;
  if (std::string error; !load_noise_rules(line.noise, noise, error))
    return refuse_run("delta", error, fleet);

  const std::string command = print ? "print" : "delta";
  // A run that writes its reports to files, with a summary: the catalog is
  // loaded first (a refusal when it cannot be), then the run is made.
  auto run_of_reports = [&](const std::function<Exit(const ReportRecipe &)> &run) {
    prepare_process();
    if (!load_catalog(catalog))
      return refuse_run(command, "the catalog " + catalog + " cannot be used", fleet, true);
    ReportRecipe recipe{short_report ? 1 : 0,
                        &words,
                        catalog,
                        current,
                        unified,
                        colour_wanted(colour, false, no_color_set()),
                        exit_code};
    recipe.noise = &noise;
    return run(recipe);
  };

  // Many images: a folder of reports.
  if (print ? wants_report_folder(line.images, output) : wants_pairs(image, image_b))
    return run_of_reports([&](const ReportRecipe &recipe) {
      return print ? run_report_folder(line.images, output, recipe, fleet)
                   : run_pairs(image, image_b, output, recipe, fleet);
    });
  if (print) image = line.images.front();

  if (image == "-" && image_b == "-")
    return refuse_run(command, "only one image can be read from standard input (-)", fleet);

  // The report never replaces one of the command's inputs.
  std::vector<Input> inputs = {{image, "the image"}};
  if (delta) inputs.push_back({image_b, "the image"});
  inputs.push_back({catalog, "the catalog"});
  for (const std::string &file : line.noise.files) inputs.push_back({file, "the ignore file"});
  std::string clash = same_file_as_input(output, inputs);
  if (!clash.empty()) return refuse_run(command, clash, fleet);

  // One image or pair with its summary: made as a run of one.
  if (fleet.summary_given)
    return run_of_reports([&](const ReportRecipe &recipe) {
      return run_single_with_summary(image, delta ? image_b : "", output, recipe, fleet);
    });

  // With --exit-code, 1 says the images differ: a report that cannot be
  // written is trouble (2).
  const Exit write_failed = exit_code ? Exit::bad_input : Exit::not_written;
  try {
    prepare_process();
    if (!load_catalog(catalog)) return Exit::bad_input;
    int32_t mode = short_report ? 1 : 0;
    ImagePtr a = load_image(image);
    if (!a) return Exit::bad_input;
    ImagePtr b = delta ? load_image(image_b) : nullptr;
    if (delta && !b) return Exit::bad_input;
    // A catalog that has no text for the report's language changes nothing.
    if (!catalog.empty() && catalog != IDS_CATALOG && catalog != "-") {
      std::string warning =
          catalog_language_warning(catalog, delta ? b.get() : a.get(), delta ? image_b : image);
      if (!warning.empty()) tell(warning);
    }
    // Only now, with every input read, is anything created.
    ReportTarget target(output);
    const char *name_b = current ? nullptr : image_b.c_str();
    const bool coloured =
        delta && colour_wanted(colour, stdout_is_terminal(output), no_color_set());
    // The title shows the file names in the code page of the report.
    std::string title_a, title_b;
    if (delta) {
      title_a = title_name(image, b.get());
      title_b = current ? title_a : title_name(image_b, b.get());
    }
    // The difference report counts the places where the images differ as
    // it is written (for --exit-code).
    long changes = 0;
    auto print_to = [&](const kds::ReportOutput &to) {
      changes = 0;
      return print ? kds::print_report(mode, a.get(), to)
             : unified
                 ? print_unified_delta(mode, a.get(), b.get(), image.c_str(), name_b, to, coloured,
                                       title_a.c_str(), title_b.c_str(), &changes, &noise)
                 : print_difference_report(mode, a.get(), b.get(), image.c_str(), name_b, to,
                                           title_a.c_str(), title_b.c_str(), &changes, &noise);
    };
    // The plain difference report is coloured once it is complete.
    std::function<void(std::string &)> finish;
    if (coloured && !unified) finish = colour_difference_report;
    // The report's language is the one of the image whose lines it shows.
    void *shown = print ? a.get() : b.get();
    std::string error;
    int32_t result = print_with_words(words, target.output(), shown, print_to, error, finish);
    if (!error.empty()) {
      tell(error);
      return write_failed;
    }
    if (!target.finish(result == 1, error)) {
      tell(error);
      return write_failed;
    }
    if (exit_code) return changes > 0 ? Exit::differ : Exit::ok;
    return Exit::ok;
  } catch (const std::bad_alloc &) {
    tell("out of memory");
    return Exit::bad_input;
  } catch (const std::exception &e) {
    tell(e.what());
    return write_failed;
  }
}

} // namespace

Exit run_print(CommandLine &line) { return run_report(line, false); }

Exit run_delta(CommandLine &line) { return run_report(line, true); }

} // namespace kdsreport

static Exit run(int argc, char **argv) {
#if defined(_WIN32)
  // The same bytes as on Linux: reports, listings and messages get no CR
  // before their line ends.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  CLI::App app{"Writes the configuration report of an exchange's database image, or the "
               "differences between two images."};
  app.set_version_flag("--version", std::string("kdsreport ") + KDSREPORT_VERSION);
  app.require_subcommand(1);
  // A path such as /data/a.kds.json is a file name, on Windows too (where
  // CLI11 would otherwise read "/x" as an option).
  app.allow_windows_style_options(false);
  // Bad arguments give one line on standard error.
  if (asks_for_summary(argc, argv)) kdsreport::catch_stop_signals_early();
  app.failure_message([](const CLI::App *, const CLI::Error &e) {
    return std::string("kdsreport: ") + e.what() + " (kdsreport --help tells more)\n";
  });

  // Each subcommand of the list, in its group, with its options.
  kdsreport::CommandLine line;
  std::vector<CLI::App *> commands;
  for (const kdsreport::SubcommandGroup &g : kdsreport::SUBCOMMAND_GROUPS)
    app.add_subcommand(std::string(g.name), std::string(g.summary));
  for (const kdsreport::Subcommand &s : kdsreport::SUBCOMMANDS) {
    CLI::App *parent = s.group.empty() ? &app : app.get_subcommand(std::string(s.group));
    commands.push_back(parent->add_subcommand(std::string(s.name), std::string(s.summary)));
    s.add(commands.back(), line);
  }

  if (std::string name = unknown_subcommand(argc, argv); !name.empty()) {
    tell("unknown subcommand " + name + " (kdsreport --help tells more)");
    return Exit::bad_input;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &) {
    return write_info(app.get_subcommands().empty() ? kdsreport::help_text() : app.help());
  } catch (const CLI::CallForVersion &e) {
    return write_info(std::string(e.what()) + "\n");
  } catch (const CLI::ParseError &e) {
    std::ostringstream out, err;
    int code = app.exit(e, out, err);
    if (code == 0) return write_info(out.str());
    std::string message = err.str();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (message.rfind("kdsreport: ", 0) == 0) message = message.substr(11);
    tell(message);
    kdsreport::summary_of_bad_command_line(argc, argv, message);
    return Exit::bad_input;
  }

  // A group without its subcommand lists them.
  for (const kdsreport::SubcommandGroup &g : kdsreport::SUBCOMMAND_GROUPS) {
    const CLI::App *group = app.get_subcommand(std::string(g.name));
    if (group->parsed() && group->get_subcommands().empty())
      return write_info(kdsreport::group_listing(g.name));
  }
  for (std::size_t k = 0; k < commands.size(); k++)
    if (commands[k]->parsed()) return kdsreport::SUBCOMMANDS[k].run(line);
  return Exit::bad_input; // require_subcommand(1) leaves no other way
}

int main(int argc, char **argv) {
  // Running out of memory anywhere else (reading the command line, before
  // the report) is told in one line, without allocating.
  try {
    return static_cast<int>(run(argc, argv));
  } catch (const std::bad_alloc &) {
    tell("out of memory");
    return static_cast<int>(Exit::bad_input);
  }
}
