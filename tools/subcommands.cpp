// The list of kdsreport's subcommands and the texts made from it
// (subcommands.h).
#include "subcommands.h"

#include <algorithm>
#include <cstdlib>

namespace kdsreport {

namespace {

// "texts list", "print".
std::string full_name(const Subcommand &s) {
  return s.group.empty() ? std::string(s.name) : std::string(s.group) + " " + std::string(s.name);
}

std::string usage_line(const Subcommand &s) {
  return "kdsreport " + full_name(s) + " " + std::string(s.synopsis) + "\n";
}

} // namespace

const Subcommand &subcommand(std::string_view group, std::string_view name) {
  for (const Subcommand &s : SUBCOMMANDS)
    if (s.group == group && s.name == name) return s;
  std::abort();
}

std::string_view group_summary(std::string_view group) {
  for (const SubcommandGroup &g : SUBCOMMAND_GROUPS)
    if (g.name == group) return g.summary;
  std::abort();
}

bool is_subcommand(std::string_view word) {
  for (const Subcommand &s : SUBCOMMANDS)
    if ((s.group.empty() && s.name == word) || (!s.group.empty() && s.group == word)) return true;
  return false;
}

bool is_subcommand_of(std::string_view group, std::string_view word) {
  for (const Subcommand &s : SUBCOMMANDS)
    if (s.group == group && s.name == word) return true;
  return false;
}

std::string help_text() {
  std::string text =
      "Writes the configuration report of an exchange's database image, or the differences\n"
      "between two images.\n\nUsage:\n";
  std::size_t width = 0;
  for (const Subcommand &s : SUBCOMMANDS) {
    // Continuation lines of a long synopsis keep their place below the first.
    std::string line = usage_line(s);
    for (std::size_t k = line.find('\n'); k + 1 < line.size(); k = line.find('\n', k + 3))
      line.insert(k + 1, "  ");
    text += "  " + line;
    width = std::max(width, full_name(s).size());
  }
  text += "  kdsreport --help | --version\n\nSubcommands:\n";
  for (const Subcommand &s : SUBCOMMANDS) {
    std::string name = full_name(s);
    text += "  " + name + std::string(width + 2 - name.size(), ' ') + std::string(s.summary) + "\n";
  }
  text += "\n"
          "IMAGE may be - to read the image from standard input (one image at most). Without -o,\n"
          "or with -o -, the report goes to standard output.\n"
          "kdsreport SUBCOMMAND --help tells the options of a subcommand.\n"
          "\n"
          "Exit status:\n"
          "  0  done; check and texts check found nothing\n"
          "  1  the report, text or summary could not be written; check and texts check found\n"
          "     something; delta --exit-code: the images (or a pair of two folders) differ\n"
          "  2  bad arguments, an image or catalog that cannot be used (one image of a folder\n"
          "     run is enough), or too little memory\n";
  return text;
}

std::string group_listing(std::string_view group) {
  std::string text = std::string(group_summary(group)) + "\n\n";
  for (const Subcommand &s : SUBCOMMANDS) {
    if (s.group != group) continue;
    text += usage_line(s) + "    " + std::string(s.summary) + "\n";
  }
  return text + "\nkdsreport " + std::string(group) +
         " SUBCOMMAND --help tells the options of a subcommand.\n";
}

} // namespace kdsreport
