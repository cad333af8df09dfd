// Where kdsreport writes a report, and how it keeps the user's files safe.
//
// The report library does the writing (kdsprint.h): a regular file (or a
// name that does not exist yet) is replaced only by a complete report, and
// on failure stays as it was; a device, FIFO or terminal is written directly.
// ReportTarget adds what belongs to the command:
// - "-" is standard output: each block of the report is written to it as the
//   library makes it, so nothing is left behind whatever happens; a reader
//   that goes away ends the process with SIGPIPE, like any other filter;
// - the message that names the target and the reason when it fails.
// prepare_process() makes SIGINT, SIGTERM and SIGHUP remove a temporary file
// that has a name before the process dies of them.
#ifndef KDSREPORT_REPORT_TARGET_H
#define KDSREPORT_REPORT_TARGET_H

#include <string>
#include <string_view>
#include <vector>

#include "command_io.h"
#include "jobs/observer.h"

namespace kdsreport {

// An input of the command and what it is ("the image", "the catalog").
struct Input {
  std::string path;
  const char *what;
};

// Names the first input that `report` ("-" for standard output) is the same
// file as (same device and inode, whatever path reaches it), as a message
// without the program's name; "" when there is none.
std::string same_file_as_input(const std::string &report, const std::vector<Input> &inputs);

// Sets up the process for writing reports (signals); call once at start.
void prepare_process();

// The table of the temporary files' names that the signal handler removes:
// watch_temporaries() has the report library tell it every named temporary
// file (prepare_process does so); remove_report_temporaries() removes the
// files it holds now, async-signal-safe. Both do nothing on Windows.
void watch_temporaries();
void remove_report_temporaries();

class ReportTarget {
public:
  // The target `requested`: a file name, or "-" for standard output.
  explicit ReportTarget(std::string requested) : requested_(std::move(requested)) {}
  ReportTarget(const ReportTarget &) = delete;
  ReportTarget &operator=(const ReportTarget &) = delete;

  // The destination to give the report library.
  kds::ReportOutput output();
  // After the library returned `written` (its result was 1): false with the
  // message in `error` when the report was not written (the target is then as
  // it was).
  bool finish(bool written, std::string &error) const;

private:
  static int write_to_stdout(void *context, const uint8_t *bytes, size_t n);

  std::string requested_;
  int stdout_error_ = 0; // the first failure of standard output (errno)
};

} // namespace kdsreport

#endif
