// Noise rules of the difference report (delta --ignore, --ignore-file): the
// ItemCodes whose lines change without meaning (the exchange's clock in the
// first line, saved anew with every image). A difference in an ignored line
// is left out of the report and is no change: it is counted apart.
#ifndef KDSREPORT_NOISE_H
#define KDSREPORT_NOISE_H

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/observer.h"

namespace kdsreport {

// The options as given.
struct NoiseOptions {
  std::vector<std::string> ignore; // --ignore ITEM, each an ItemCode or a name
  std::vector<std::string> files;  // --ignore-file FILE
};

// The ItemCodes to ignore.
class NoiseRules {
public:
  bool empty() const { return count_ == 0; }
  bool ignores(uint16_t item) const { return item < ignored_.size() && ignored_[item]; }
  void add(uint16_t item);

private:
  std::vector<bool> ignored_ = std::vector<bool>(375, false);
  int count_ = 0;
};

// Reads one rule (an ItemCode 0 to 374, or a name of names_text()) into
// `rules`; false when it is neither.
bool add_rule(const std::string &rule, NoiseRules &rules);

// The rules of the options; false with `error` telling what is wrong (a bad
// rule, a file that cannot be read, a bad line of a file with its name and
// number).
bool load_noise_rules(const NoiseOptions &options, NoiseRules &rules, std::string &error);

// The names --ignore knows, with their ItemCodes, for messages and --help.
std::string names_text();

// Lets the places of a difference print through that no rule ignores,
// counting the others, with the heading lines due before each. (The headings
// of an ignored place are due for its ItemCode, whose every place is
// ignored.)
class NoiseFilter {
public:
  NoiseFilter(const NoiseRules *rules, long *ignored) : rules_(rules), ignored_(ignored) {}

  // False for a place that a rule ignores. Otherwise `headings` holds the
  // heading lines due before it (each as the walk composed it: one or more
  // lines, each with its line end): its own, or those held for its ItemCode.
  bool pass(const kds::DeltaPlace *place, std::vector<std::string> &headings);
  // Holds headings again that a place let through did not show (a row only
  // A prints, in the plain report): the next place of `item` gets them.
  void hold(uint16_t item, std::vector<std::string> &&headings);

private:
  const NoiseRules *rules_;
  long *ignored_;
  std::vector<std::string> held_;
  uint16_t held_item_ = 0xFFFF;
};

} // namespace kdsreport

#endif
