// Where kdsreport writes a report, and how it keeps the user's files safe.
//
// The report library does the writing (kdsprint.h, output/report_file.h): a
// regular file (or a name that does not exist yet) is replaced only by a
// complete report, keeping its mode and owner, and on failure stays as it
// was; a file whose folder takes no new file is written in place; a device,
// FIFO or terminal is written directly; a name of an open descriptor
// (/dev/stderr, /dev/fd/N) is written through that descriptor.
// ReportTarget adds what belongs to the command:
// - "-" is standard output, and so are the names of descriptor 1
//   (/dev/stdout, /dev/fd/1, /proc/self/fd/1): each block of the report is
//   written to it as the library makes it, so nothing is left behind
//   whatever happens; a reader that goes away ends the process with SIGPIPE,
//   like any other filter;
// - in a folder run, a ReportBatch that makes many reports durable with one
//   flush of the disk;
// - the message that names the target and the reason when it fails.
// prepare_process() makes SIGINT, SIGTERM and SIGHUP remove a temporary file
// that has a name before the process dies of them.
#ifndef KDSREPORT_REPORT_TARGET_H
#define KDSREPORT_REPORT_TARGET_H

#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// The reports of a folder run, made durable together (report_file.h): each
// complete report waits, open and not yet in place, until a commit flushes
// the disk once for all of them and renames them into place. A batch that
// holds as many files as the process may keep open commits on its own.
// Thread-safe.
class ReportBatch {
public:
  // `started`: when the run started; leftovers of killed runs older than it
  // are removed from the report folders by finish().
  explicit ReportBatch(std::time_t started);
  ReportBatch(const ReportBatch &) = delete;
  ReportBatch &operator=(const ReportBatch &) = delete;
  ~ReportBatch();

  // Puts every held report in place, then removes the temporary files that
  // killed runs left in the folders of the reports.
  void finish();
  // The reports that could not be put in place (their targets stayed as
  // they were), with the message, once finish() is done.
  const std::vector<std::pair<std::string, std::string>> &failures() const { return failures_; }

private:
  friend class ReportTarget;
  void hold(kds::ReportFile file, const std::string &name);
  void commit();
  void commit(std::vector<kds::ReportFile> &files, const std::vector<std::string> &names) noexcept;

  std::time_t started_;
  std::size_t limit_;
  std::mutex mutex_;
  std::vector<kds::ReportFile> files_;
  std::vector<std::string> names_;
  std::set<std::string> folders_;
  std::vector<std::pair<std::string, std::string>> failures_;
};

class ReportTarget {
public:
  // The target `requested`: a file name, or "-" for standard output. With a
  // batch, a report that replaces its target waits in the batch when it is
  // complete.
  explicit ReportTarget(std::string requested, ReportBatch *batch = nullptr)
      : requested_(std::move(requested)), batch_(batch) {}
  ReportTarget(const ReportTarget &) = delete;
  ReportTarget &operator=(const ReportTarget &) = delete;
  ~ReportTarget();

  // The destination to give the report library.
  kds::ReportOutput output();
  // After the library returned `written` (its result was 1): false with the
  // message in `error` when the report was not written (the target is then as
  // it was).
  bool finish(bool written, std::string &error);

private:
  static int write_to_stdout(void *context, const uint8_t *bytes, size_t n);
  static int write_to_file(void *context, const uint8_t *bytes, size_t n);
  bool to_stdout() const;
  int open_file();

  std::string requested_;
  ReportBatch *batch_;
  kds::ReportFile file_{};
  bool file_open_ = false;
  int file_error_ = 0;   // the first failure of the file (errno)
  int stdout_error_ = 0; // the first failure of standard output (errno)
};

} // namespace kdsreport

#endif
