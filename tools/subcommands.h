// The subcommands of kdsreport, in one list: the command line is built from
// it, and --help, the listing of `kdsreport texts` and `kdsreport tables`, the
// check for an unknown subcommand and the synopsis of docs/command-line.md (a test compares
// them) all come from it. A new subcommand is a row here, its options where
// the command line is built, and its run function.
#ifndef KDSREPORT_SUBCOMMANDS_H
#define KDSREPORT_SUBCOMMANDS_H

#include <string>
#include <string_view>

namespace kdsreport {

struct Subcommand {
  std::string_view group;    // "texts" for `texts list`; "" for a subcommand of its own
  std::string_view name;     // "list"
  std::string_view synopsis; // the arguments, as docs/command-line.md's synopsis writes them
  std::string_view summary;  // one line for --help
};

// In the order of the synopsis of docs/command-line.md.
inline constexpr Subcommand SUBCOMMANDS[] = {
    {"", "print",
     "IMAGE [-o REPORT] [--short] [--texts CATALOG|ids] [--encoding native|utf-8]\n"
     "                | IMAGE|FOLDER... -o FOLDER [--jobs N] [--summary text|json] [--progress "
     "auto|always|never]\n"
     "                [--include GLOB] [--remove-stale]",
     "Write the report of one image, or of each of many into a folder."},
    {"", "delta",
     "IMAGE_A IMAGE_B [-o REPORT] [--short] [--texts CATALOG|ids] [--current]\n"
     "                [--unified] [--color auto|always|never] [--encoding native|utf-8] "
     "[--exit-code]\n"
     "                | FOLDER_A FOLDER_B -o FOLDER [--jobs N] [--summary text|json] [--progress "
     "auto|always|never]\n"
     "                [--include GLOB] [--remove-stale]",
     "Write the lines of IMAGE_B that differ from IMAGE_A, or of each pair of two folders that "
     "differs."},
    {"texts", "list", "[--format tsv|json]",
     "List every text the report can print: family, TextId, each place with its width, the code "
     "path."},
    {"texts", "check", "CATALOG... | --builtin [--missing] [--language LANG]",
     "Check a kds-texts catalog against the places where its texts are printed."},
    {"tables", "list", "[--format md|tsv|json]",
     "List every table the report reads: indices, how its entries print, which lines print them."},
    {"", "check", "IMAGE",
     "List the entries of IMAGE that no report reads, and where the report will cut or misread a "
     "value."},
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

// The row of `group name` ("" for no group); a name not in the list is a
// fault of the program, found by the tests that run each subcommand.
const Subcommand &subcommand(std::string_view group, std::string_view name);

// The summary of a group of subcommands.
std::string_view group_summary(std::string_view group);

// Whether a word is a subcommand or a group ("print", "texts"), or a
// subcommand of the group ("list" in "texts").
bool is_subcommand(std::string_view word);
bool is_subcommand_of(std::string_view group, std::string_view word);

// `kdsreport --help`: the synopsis, every subcommand with its summary, the
// conventions of the command line and the exit statuses.
std::string help_text();

// `kdsreport texts` without a subcommand: the synopsis and summary of each
// subcommand of the group.
std::string group_listing(std::string_view group);

} // namespace kdsreport

#endif
