// The table of kdsreport's options and what is made from it (options.h).
#include "options.h"

#include <vector>

namespace kdsreport {

namespace {

// The parts of text between the separators: "a|b" gives a, b.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool is_argument(const OptionRow &row) { return row.names[0] != '-'; }

} // namespace

bool option_of(const OptionRow &row, std::string_view command) {
  for (const std::string &name : split(row.commands, ','))
    if (name == command) return true;
  return false;
}

bool takes_value(std::string_view arg) {
  for (const OptionRow &row : OPTIONS) {
    if (row.value.empty() || is_argument(row)) continue;
    for (const std::string &name : split(row.names, ','))
      if (arg == name) return true;
  }
  return false;
}

std::string synopsis_options(std::string_view command, Place place) {
  std::string text;
  for (const OptionRow &row : OPTIONS) {
    if (row.place != place || !option_of(row, command)) continue;
    // The synopsis names an option by its first name (-o).
    text += (text.empty() ? "[" : " [") + split(row.names, ',').front();
    if (!row.value.empty()) text += " " + std::string(row.value);
    text += "]";
  }
  return text;
}

CLI::Option *finish_option(CLI::Option *made, const OptionRow &row) {
  if (row.value.empty() || is_argument(row)) return made;
  if (row.choices) return made->check(CLI::IsMember(split(row.value, '|')));
  return made->type_name(std::string(row.value));
}

CLI::Option *add_option_function(CLI::App *command, Opt id,
                                 const std::function<void(const std::string &)> &take) {
  const OptionRow &row = option(id);
  return finish_option(command->add_option_function<std::string>(std::string(row.names), take,
                                                                 std::string(row.help)),
                       row);
}

} // namespace kdsreport
