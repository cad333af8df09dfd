// The subcommands of kdsreport, in one list: the command line is set up and
// run from it, and --help, the listing of `kdsreport texts` and `kdsreport
// tables`, the check for an unknown subcommand and the synopsis of
// docs/command-line.md (a test compares them) all come from it. A
// subcommand's options are rows of options.def; the synopsis shows them after
// its arguments.
#ifndef KDSREPORT_SUBCOMMANDS_H
#define KDSREPORT_SUBCOMMANDS_H

#include <string>
#include <string_view>

#include "command_io.h"

namespace CLI {
class App;
}

namespace kdsreport {

// Everything the command line sets (command_line.h).
struct CommandLine;

// Binds a subcommand's variables in `line` to its options (`command` is the
// parser of the subcommand).
using AddOptions = void (*)(CLI::App *command, CommandLine &line);
// Runs a parsed subcommand.
using RunCommand = Exit (*)(CommandLine &line);

// The functions of the rows below: print and delta in kdsreport.cpp, texts
// in texts_cmd.cpp, tables and check in reference_cmds.cpp.
void add_print(CLI::App *, CommandLine &);
Exit run_print(CommandLine &);
void add_delta(CLI::App *, CommandLine &);
Exit run_delta(CommandLine &);
void add_texts_list(CLI::App *, CommandLine &);
Exit run_texts_list(CommandLine &);
void add_texts_check(CLI::App *, CommandLine &);
Exit run_texts_check(CommandLine &);
void add_tables_list(CLI::App *, CommandLine &);
Exit run_tables_list(CommandLine &);
void add_check(CLI::App *, CommandLine &);
Exit run_check(CommandLine &);

struct Subcommand {
  std::string_view group;     // "texts" for `texts list`; "" for a subcommand of its own
  std::string_view name;      // "list"
  std::string_view arguments; // what the synopsis writes before the options: "IMAGE"
  std::string_view many;      // the same for a run of many images ("" for none)
  std::string_view summary;   // one line for --help
  AddOptions add;
  RunCommand run;
};

// In the order of the synopsis of docs/command-line.md.
inline constexpr Subcommand SUBCOMMANDS[] = {
    {"", "print", "IMAGE", "IMAGE|FOLDER... -o FOLDER",
     "Write the report of one image, or of each of many into a folder.", add_print, run_print},
    {"", "delta", "IMAGE_A IMAGE_B", "FOLDER_A FOLDER_B -o FOLDER",
     "Write the lines of IMAGE_B that differ from IMAGE_A, or of each pair of two folders that "
     "differs.",
     add_delta, run_delta},
    {"texts", "list", "", "",
     "List every text the report can print: family, TextId, each place with its width, the code "
     "path.",
     add_texts_list, run_texts_list},
    {"texts", "check", "CATALOG... | --builtin", "",
     "Check a kds-texts catalog against the places where its texts are printed.", add_texts_check,
     run_texts_check},
    {"tables", "list", "", "",
     "List every table the report reads: indices, how its entries print, which lines print them.",
     add_tables_list, run_tables_list},
    {"", "check", "IMAGE", "",
     "List the entries of IMAGE that no report reads, and where the report will cut or misread a "
     "value.",
     add_check, run_check},
};

// The groups of subcommands, and what each is for.
struct SubcommandGroup {
  std::string_view name;
  std::string_view summary;
};
inline constexpr SubcommandGroup SUBCOMMAND_GROUPS[] = {
    {"texts", "List the texts the report prints, or check a text catalog."},
    {"tables", "Describe the database tables the report reads."},
};

// "texts list", "print": the name the options table and --help use.
std::string full_name(const Subcommand &s);

// The summary of a group of subcommands.
std::string_view group_summary(std::string_view group);

// Whether a word is a subcommand or a group ("print", "texts"), or a
// subcommand of the group ("list" in "texts").
bool is_subcommand(std::string_view word);
bool is_subcommand_of(std::string_view group, std::string_view word);

// The synopsis of a subcommand: its arguments and options, wrapped as in
// docs/command-line.md ("kdsreport print IMAGE [-o REPORT] ...").
std::string synopsis(const Subcommand &s);

// `kdsreport --help`: the synopsis, every subcommand with its summary, the
// conventions of the command line and the exit statuses.
std::string help_text();

// `kdsreport texts` without a subcommand: the synopsis and summary of each
// subcommand of the group.
std::string group_listing(std::string_view group);

} // namespace kdsreport

#endif
