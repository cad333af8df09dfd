// Where kdsreport writes a report, and how it keeps the user's files safe.
//
// The report library writes to a file it opens by name. ReportTarget gives it
// that name and commits the result:
// - a regular file (or a name that does not exist yet) is written to a
//   temporary file in the same directory and renamed over the target only
//   when the report is complete; on failure the temporary file is removed and
//   the old file stays as it was;
// - anything else that exists (a device such as /dev/null, a FIFO, a
//   terminal) is written directly;
// - "-" is standard output: the report is passed through to it as the
//   library writes it, so nothing is left behind whatever happens; a reader
//   that goes away ends the process with SIGPIPE, like any other filter.
#ifndef KDSREPORT_REPORT_TARGET_H
#define KDSREPORT_REPORT_TARGET_H

#include <string>
#include <string_view>
#include <vector>

#include "command_io.h"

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

class ReportTarget {
public:
  ReportTarget() = default;
  ReportTarget(const ReportTarget &) = delete;
  ReportTarget &operator=(const ReportTarget &) = delete;
  // Removes an uncommitted temporary file; stops the standard output pass.
  ~ReportTarget();

  // Prepares the target `requested` ("-" for standard output). Returns false
  // with the message in `error` when it cannot be written to.
  bool open(const std::string &requested, std::string &error);
  // The file name to pass to the report library.
  const std::string &library_path() const { return library_path_; }
  // Completes the report after the library returned `written` (its result
  // was 1) with `library_errno` as errno. Returns false with the message in
  // `error` when the report was not written; the target is then as it was.
  bool finish(bool written, int library_errno, std::string &error);

private:
  std::string describe() const;
  void discard();

  std::string requested_;
  std::string library_path_;
  std::string final_path_; // the file a temporary file is renamed to
  bool temporary_ = false; // library_path_ is our temporary file
  bool to_stdout_ = false;
  struct Pass;             // standard output pass-through (platform part)
  Pass *pass_ = nullptr;
};

} // namespace kdsreport

#endif
