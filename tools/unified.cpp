// The unified view of the difference report (see unified.h). It is the
// difference print's own walk with a hook: the walk hands over every place
// where the images differ, with both lines and the headings due before them,
// and this file only lays them out.
#include "unified.h"

#include <cstring>
#include <string>
#include <vector>

#include "noise.h"

namespace kdsreport {
namespace {

// What the view holds back: a run of rows that only one image prints (the
// catch-up of a longer series), which may hold a line of A and an equal one
// of B - no change, left out - and the headings due before them.
struct View {
  bool colour;
  std::vector<std::string> headings; // each line with its line end
  bool headings_due = false;
  std::vector<std::string> minus, plus;
  NoiseFilter noise;
  long *places = nullptr; // counts the places shown, when not null
};

void put(const char *text) { kds::put_report_bytes((const uint8_t *)text, std::strlen(text)); }

// The lines of a composed item (which may hold several lines, each ending
// with CR LF), each with its line end.
void split_lines(const uint8_t *bytes, size_t n, std::vector<std::string> &lines) {
  size_t k = 0;
  while (k < n) {
    size_t end = k;
    while (end < n && !(bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')) end++;
    if (end < n) end += 2;
    lines.emplace_back((const char *)bytes + k, end - k);
    k = end;
  }
}

// Writes a line behind the prefix; a colour, when given, covers the prefix
// and the text but not the line end.
void put_marked(const std::string &line, const char *prefix, const char *colour) {
  size_t text = line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? line.size() - 2
                                                                                  : line.size();
  if (colour != nullptr) put(colour);
  put(prefix);
  kds::put_report_bytes((const uint8_t *)line.data(), text);
  if (colour != nullptr) put("\x1b[0m");
  if (text < line.size()) put("\r\n");
}

void put_headings_if_due(View &view) {
  if (!view.headings_due) return;
  put("\r\n");
  for (const std::string &line : view.headings) put_marked(line, "  ", nullptr);
  view.headings_due = false;
}

// Writes the lines of A ("-") and then those of B ("+"), once the pairs of
// equal lines at the start and at the end are left out.
void put_change(View &view, std::vector<std::string> &minus, std::vector<std::string> &plus) {
  size_t first = 0;
  while (first < minus.size() && first < plus.size() && minus[first] == plus[first]) first++;
  size_t last_minus = minus.size(), last_plus = plus.size();
  while (last_minus > first && last_plus > first && minus[last_minus - 1] == plus[last_plus - 1]) {
    last_minus--;
    last_plus--;
  }
  if (last_minus > first || last_plus > first) put_headings_if_due(view);
  for (size_t k = first; k < last_minus; k++)
    put_marked(minus[k], "- ", view.colour ? "\x1b[31m" : nullptr);
  for (size_t k = first; k < last_plus; k++)
    put_marked(plus[k], "+ ", view.colour ? "\x1b[32m" : nullptr);
  minus.clear();
  plus.clear();
}

void put_held_rows(View &view) { put_change(view, view.minus, view.plus); }

// A change of one line for one line (or n for n: a label over two lines) is
// shown whole, A's lines directly followed by B's. Where a series is longer in one image, its rows
// and the edge of the series (a place where the images print a different
// number of lines) are gathered until the next such change, so that equal
// lines on both sides can be left out.
void show_place(void *context, const kds::DeltaPlace *place) {
  View &view = *(View *)context;
  std::vector<std::string> due;
  if (!view.noise.pass(place, due)) return;
  if (view.places != nullptr) ++*view.places;
  if (!due.empty()) {
    put_held_rows(view);
    view.headings.clear();
    for (const std::string &heading : due)
      split_lines((const uint8_t *)heading.data(), heading.size(), view.headings);
    view.headings_due = true;
  }
  std::vector<std::string> minus, plus;
  if (place->a_line != nullptr) split_lines(place->a_line, place->a_length, minus);
  if (place->b_line != nullptr) split_lines(place->b_line, place->b_length, plus);
  if (place->change == kds::DeltaChange::CHANGED && minus.size() == plus.size()) {
    // Whole, a label over two lines with both of them.
    put_held_rows(view);
    put_headings_if_due(view);
    for (const std::string &line : minus)
      put_marked(line, "- ", view.colour ? "\x1b[31m" : nullptr);
    for (const std::string &line : plus) put_marked(line, "+ ", view.colour ? "\x1b[32m" : nullptr);
    return;
  }
  view.minus.insert(view.minus.end(), minus.begin(), minus.end());
  view.plus.insert(view.plus.end(), plus.begin(), plus.end());
}

void walk_ended(void *context) { put_held_rows(*(View *)context); }

// --exit-code: the places where the images differ, counted while the report
// is written.
void count_place(void *context, const kds::DeltaPlace *) { ++*static_cast<long *>(context); }

// The plain report with noise rules: B's line of every place the rules let
// through, below the headings due before it, as the library writes it.
struct Plain {
  NoiseFilter noise;
  long *places;
};

void write_place(void *context, const kds::DeltaPlace *place) {
  Plain &plain = *(Plain *)context;
  std::vector<std::string> due;
  if (!plain.noise.pass(place, due)) return;
  if (plain.places != nullptr) ++*plain.places;
  if (place->change == kds::DeltaChange::ONLY_A) {
    plain.noise.hold(place->a_item, std::move(due));
    return;
  }
  if (!due.empty()) put("\r\n");
  for (const std::string &heading : due)
    kds::put_report_bytes((const uint8_t *)heading.data(), heading.size());
  kds::put_report_bytes(place->b_line, place->b_length);
}

} // namespace

int32_t print_unified_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                            const char *file_name_b, const kds::ReportOutput &report, bool colour,
                            const char *title_name_a, const char *title_name_b, long *places,
                            const NoiseRules *noise, long *ignored) {
  View view{colour, {}, false, {}, {}, NoiseFilter(noise, ignored), places};
  kds::Observer observer = {};
  observer.context = &view;
  observer.place = show_place;
  observer.walk_ended = walk_ended;
  observer.writes_places = true;
  return kds::print_delta(mode, image_a, image_b, file_name_a, file_name_b, report, &observer,
                          title_name_a, title_name_b);
}

int32_t print_difference_report(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                                const char *file_name_b, const kds::ReportOutput &report,
                                const char *title_name_a, const char *title_name_b, long *places,
                                const NoiseRules *noise, long *ignored) {
  kds::Observer observer = {};
  Plain plain{NoiseFilter(noise, ignored), places};
  if (noise != nullptr && !noise->empty()) {
    observer.context = &plain;
    observer.place = write_place;
    observer.writes_places = true;
  } else {
    observer.context = places;
    if (places != nullptr) observer.place = count_place;
  }
  return kds::print_delta(mode, image_a, image_b, file_name_a, file_name_b, report, &observer,
                          title_name_a, title_name_b);
}

void colour_difference_report(std::string &report) {
  // The title is the second line.
  std::size_t start = 0;
  for (int line = 0; line < 2 && start != std::string::npos; line++) {
    start = report.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  if (start == std::string::npos) return;
  std::string out = report.substr(0, start);
  out.reserve(report.size() + report.size() / 4);
  while (start < report.size()) {
    std::size_t end = report.find("\r\n", start);
    std::size_t next = end == std::string::npos ? report.size() : end + 2;
    if (end == std::string::npos) end = report.size();
    if (end > start) out.append("\x1b[32m").append(report, start, end - start).append("\x1b[0m");
    out.append(report, end, next - end);
    start = next;
  }
  report.swap(out);
}

bool colour_wanted(const std::string &choice, bool to_terminal, bool no_color_set) {
  if (choice == "always") return true;
  if (choice == "never") return false;
  return to_terminal && !no_color_set;
}

} // namespace kdsreport
