// The options of kdsreport's subcommands as one table (options.def), and
// the calls that set up the parser from its rows: a subcommand binds its
// variable to a row with add_option(command, Opt::ID, variable), and the
// name, the value name, the choices and the help come from the row.
#ifndef KDSREPORT_OPTIONS_H
#define KDSREPORT_OPTIONS_H

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kdsreport {

// Where the synopsis shows an option (options.def, PLACE).
enum class Place { ONE, MANY, OWN };

struct OptionRow {
  std::string_view names;    // "-o,--output", or "IMAGE" for an argument
  std::string_view value;    // "REPORT", "auto|always|never"; "" for a flag
  bool choices;              // value lists every value it takes
  std::string_view commands; // "print,delta"
  Place place;
  std::string_view help;
};

enum class Opt {
#define KDS_OPTION(ID, ...) ID,
#include "options.def"
};

inline constexpr OptionRow OPTIONS[] = {
#define KDS_OPTION(ID, NAMES, VALUE, CHOICES, COMMANDS, PLACE, HELP)                               \
  {NAMES, VALUE, CHOICES, COMMANDS, Place::PLACE, HELP},
#include "options.def"
};

inline const OptionRow &option(Opt id) { return OPTIONS[static_cast<int>(id)]; }

// Whether the row is one of the options of the subcommand ("texts list").
bool option_of(const OptionRow &row, std::string_view command);

// Whether a word of the command line is an option that takes a value (so
// that its value is not read as a subcommand).
bool takes_value(std::string_view arg);

// The options of a subcommand shown at `place` in its synopsis:
// "[-o REPORT] [--short] ...".
std::string synopsis_options(std::string_view command, Place place);

// Gives an option made from a row its value name and choices.
CLI::Option *finish_option(CLI::Option *made, const OptionRow &row);

// Adds the row's option to the subcommand, bound to `value`: a flag when
// the row takes no value.
template <class T> CLI::Option *add_option(CLI::App *command, Opt id, T &value) {
  const OptionRow &row = option(id);
  if constexpr (std::is_same_v<T, bool>) {
    if (row.value.empty() && row.names[0] == '-')
      return command->add_flag(std::string(row.names), value, std::string(row.help));
  }
  return finish_option(command->add_option(std::string(row.names), value, std::string(row.help)),
                       row);
}

// Adds the row's option to the subcommand, handing each value to `take`.
CLI::Option *add_option_function(CLI::App *command, Opt id,
                                 const std::function<void(const std::string &)> &take);

} // namespace kdsreport

#endif
