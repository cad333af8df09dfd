// Noise rules of the difference report (see noise.h).
#include "noise.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kdsreport {

namespace {

// Turns the --ignore values and the lines of each ignore file into a set of ignored ItemCodes, and
// filters the places of a difference against that set. load_noise_rules reads the --ignore values
// first, then each file in order, and stops at the first bad rule. NoiseFilter::pass drops and
// counts the places of ignored codes. For a place it lets through, it hands over the headings due
// before it, which are either the place's own or those that hold kept for the same code.
constexpr uint16_t LAST_ITEM_CODE = 374;

// The lines a nightly job commonly ignores, by name.
struct NamedItem {
  const char *name;
  uint16_t item;
};
constexpr NamedItem NAMED_ITEMS[] = {
    {"date-time", 0}, // the first line: the exchange's clock when the image was saved
};

// Strips spaces, tabs and CRs at both ends, so a file with CRLF line ends reads like one with LF;
// " 12\r" gives "12", and an all-blank text gives "".
std::string trimmed(const std::string &text) {
  const char *blank = " \t\r";
  const std::size_t first = text.find_first_not_of(blank);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blank) + 1 - first);
}

std::string bad_rule(const std::string &rule) {
  return "'" + rule + "' is neither an ItemCode (0 to " + std::to_string(LAST_ITEM_CODE) +
         ") nor a name of --ignore (" + names_text() + ")";
}

bool load_file(const std::string &path, NoiseRules &rules, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the ignore file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  // Lines are counted from 1, so that a message names the line as an editor shows it; text after
  // '#' is a comment.
  for (long number = 1; std::getline(in, line); number++) {
    const std::string rule = trimmed(line.substr(0, line.find('#')));
    if (rule.empty()) continue;
    if (!add_rule(rule, rules)) {
      error = path + ":" + std::to_string(number) + ": " + bad_rule(rule);
      return false;
    }
  }
  // getline ends at end of file, which is normal; only bad() marks a failed read.
  if (in.bad()) {
    error = "cannot read the ignore file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

} // namespace

void NoiseRules::add(uint16_t item) {
  // A repeated code is counted once, so count_ is the number of distinct codes.
  if (item < ignored_.size() && !ignored_[item]) {
    ignored_[item] = true;
    count_++;
  }
}

bool add_rule(const std::string &rule, NoiseRules &rules) {
  for (const NamedItem &named : NAMED_ITEMS)
    if (rule == named.name) {
      rules.add(named.item);
      return true;
    }
  // At most three digits, so stoul cannot overflow; "007" is 7, "0374" is refused, and "375"
  // passes here but fails below.
  if (rule.empty() || rule.size() > 3 || rule.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long item = std::stoul(rule);
  if (item > LAST_ITEM_CODE) return false;
  rules.add(static_cast<uint16_t>(item));
  return true;
}

bool load_noise_rules(const NoiseOptions &options, NoiseRules &rules, std::string &error) {
  for (const std::string &rule : options.ignore)
    if (!add_rule(trimmed(rule), rules)) {
      error = "--ignore: " + bad_rule(rule);
      return false;
    }
  for (const std::string &file : options.files)
    if (!load_file(file, rules, error)) return false;
  return true;
}

std::string names_text() {
  std::string text;
  for (const NamedItem &named : NAMED_ITEMS)
    text +=
        (text.empty() ? "" : ", ") + std::string(named.name) + " = " + std::to_string(named.item);
  return text;
}

bool NoiseFilter::pass(const kds::DeltaPlace *place, std::vector<std::string> &headings) {
  headings.clear();
  // Only A has an ItemCode for an ONLY_A place; every other place uses B's.
  const uint16_t item = place->change == kds::DeltaChange::ONLY_A ? place->a_item : place->b_item;
  if (rules_ != nullptr && rules_->ignores(item)) {
    if (ignored_ != nullptr) ++*ignored_;
    return false;
  }
  if (place->heading_count > 0) {
    for (int k = 0; k < place->heading_count; k++)
      headings.emplace_back(reinterpret_cast<const char *>(place->heading_line[k]),
                            place->heading_length[k]);
  } else if (held_item_ == item) {
    headings.swap(held_);
  }
  held_.clear();
  // 0xFFFF is above every ItemCode, so nothing stays held after a place passes.
  held_item_ = 0xFFFF;
  return true;
}

void NoiseFilter::hold(uint16_t item, std::vector<std::string> &&headings) {
  // Empty headings leave any headings already held in place.
  if (headings.empty()) return;
  held_ = std::move(headings);
  held_item_ = item;
}

} // namespace kdsreport
