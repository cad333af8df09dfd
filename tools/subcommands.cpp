// The list of kdsreport's subcommands and the texts made from it
// (subcommands.h).
#include "subcommands.h"

#include <algorithm>
#include <cstdlib>

#include "options.h"

namespace kdsreport {

namespace {

// A synopsis line is wrapped before it grows wider than this; its next lines
// start below the first argument of `kdsreport print`.
constexpr std::size_t SYNOPSIS_WIDTH = 92;
constexpr std::size_t SYNOPSIS_INDENT = 16;

// Appends the parts of a synopsis, wrapping between them.
class SynopsisLines {
public:
  explicit SynopsisLines(std::string first) : text_(std::move(first)) {}
  // A part on the line, or on a new one when it does not fit (or must start one).
  void put(std::string_view part, bool new_line = false) {
    if (part.empty()) return;
    if (new_line || text_.size() - line_start_ + 1 + part.size() > SYNOPSIS_WIDTH) {
      text_ += "\n" + std::string(SYNOPSIS_INDENT, ' ');
      line_start_ = text_.size() - SYNOPSIS_INDENT;
    } else {
      text_ += " ";
    }
    text_ += part;
  }
  // The options of a synopsis_options() text, each a part.
  void put_options(const std::string &options) {
    for (std::size_t k = 0; k < options.size();) {
      std::size_t end = options.find("] [", k);
      end = end == std::string::npos ? options.size() : end + 1;
      put(std::string_view(options).substr(k, end - k));
      k = end + 1;
    }
  }
  const std::string &text() const { return text_; }

private:
  std::string text_;
  std::size_t line_start_ = 0;
};

std::string usage_line(const Subcommand &s) { return synopsis(s) + "\n"; }

} // namespace

std::string full_name(const Subcommand &s) {
  return s.group.empty() ? std::string(s.name) : std::string(s.group) + " " + std::string(s.name);
}

std::string synopsis(const Subcommand &s) {
  const std::string name = full_name(s);
  SynopsisLines lines("kdsreport " + name);
  lines.put(s.arguments);
  lines.put_options(synopsis_options(name, Place::ONE));
  if (!s.many.empty()) {
    lines.put("| " + std::string(s.many), true);
    lines.put_options(synopsis_options(name, Place::MANY));
  }
  return lines.text();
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
  return text +
         "\n"
         "IMAGE may be - to read the image from standard input (one image at most). Without -o,\n"
         "or with -o -, the report goes to standard output.\n"
         "kdsreport SUBCOMMAND --help tells the options of a subcommand.\n"
         "\n" +
         exit_status_text();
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
