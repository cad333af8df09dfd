// The unified view of the difference report (see unified.h). It is the
// difference print's own walk with a hook: the walk hands over every place
// where the images differ, with both lines and the headings due before them,
// and this file only lays them out.
#include "unified.h"

#include <cstring>
#include <string>

#include "jobs/delta.h"
#include "output/output.h"

namespace kdsreport {
namespace {

struct Style {
  bool colour;
};

void put(const char *text) { kds::put_long_bytes_out((const uint8_t *)text, std::strlen(text)); }

// Writes each line of a composed item (which may hold several lines, each
// ending with CR LF) behind the prefix; a colour, when given, covers the
// prefix and the text but not the line end.
void put_prefixed(const uint8_t *bytes, size_t n, const char *prefix, const char *colour) {
  size_t k = 0;
  while (k < n) {
    size_t end = k;
    while (end < n && !(bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')) end++;
    if (colour != nullptr) put(colour);
    put(prefix);
    kds::put_long_bytes_out(bytes + k, end - k);
    if (colour != nullptr) put("\x1b[0m");
    if (end < n) {
      put("\r\n");
      end += 2;
    }
    k = end;
  }
}

void show_place(void *context, const kds::DeltaPlace *place) {
  const Style *style = (const Style *)context;
  if (place->heading_count > 0) {
    put("\r\n");
    for (int k = 0; k < place->heading_count; k++)
      put_prefixed(place->heading_line[k], place->heading_length[k], "  ", nullptr);
  }
  if (place->a_line != nullptr)
    put_prefixed(place->a_line, place->a_length, "- ", style->colour ? "\x1b[31m" : nullptr);
  if (place->b_line != nullptr)
    put_prefixed(place->b_line, place->b_length, "+ ", style->colour ? "\x1b[32m" : nullptr);
}

} // namespace

int32_t print_unified_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                            const char *file_name_b, const char *report_file_name, bool colour) {
  Style style = {colour};
  kds::DeltaOptions options = {};
  options.hook = show_place;
  options.context = &style;
  return kds::print_delta(mode, image_a, image_b, file_name_a, file_name_b, report_file_name,
                          &options);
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
