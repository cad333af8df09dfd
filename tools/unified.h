// The unified view of the difference report: below the same title, every
// place where two images differ with the old line beside the new one, the way
// `diff -u` shows text.
#ifndef KDSREPORT_UNIFIED_H
#define KDSREPORT_UNIFIED_H

#include <cstdint>
#include <string>

#include "jobs/observer.h"

namespace kdsreport {

class NoiseRules;

// Writes the unified view of images A and B into `report`: for each
// group its heading lines once ("  "), then A's line ("- ") directly followed
// by B's ("+ "). Rows that only one image prints (where a series is longer in
// one of them) are gathered: A's lines ("- ") before B's ("+ "), and a line
// of A equal to one of B at the start or the end of them is no change and is
// left out. With colour, "-" lines are red and "+" lines green (ANSI escapes).
// The arguments and the result are those of PrintDeltaKDS (1 when the report
// was written, 0 when it was not); the title names, when given, stand in the
// title in place of the file names. `places`, when given, counts the places
// where the images differ (changed lines, rows only A or only B prints).
// With noise rules (noise.h), the places they ignore are left out and
// counted into `ignored` (when given) instead of `places`.
int32_t print_unified_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                            const char *file_name_b, const kds::ReportOutput &report, bool colour,
                            const char *title_name_a = nullptr, const char *title_name_b = nullptr,
                            long *places = nullptr, const NoiseRules *noise = nullptr,
                            long *ignored = nullptr);

// PrintDeltaKDS with the names that the title shows in place of the file
// names (null: the file name), counting the places into `places` when given:
// a report with none holds its title alone. Noise rules leave out and count
// apart the places they ignore, as in the unified view.
int32_t print_difference_report(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                                const char *file_name_b, const kds::ReportOutput &report,
                                const char *title_name_a, const char *title_name_b,
                                long *places = nullptr, const NoiseRules *noise = nullptr,
                                long *ignored = nullptr);

// Colours the difference report (as PrintDeltaKDS writes it) for --color
// without --unified: every line below its title is a line of image B and gets
// the colour of the unified view's "+" lines; empty lines stay as they are.
void colour_difference_report(std::string &report);

// Whether `--color CHOICE` colours the view: "always", "never", or "auto":
// only a report written to a terminal, and never when NO_COLOR is set.
bool colour_wanted(const std::string &choice, bool to_terminal, bool no_color_set);

} // namespace kdsreport

#endif
