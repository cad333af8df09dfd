// Report targets of kdsreport: the same-file check, standard output, the
// signals that end it, and the messages.
#include "report_target.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kdsreport {

namespace {

std::string reason(int err) { return err != 0 ? std::strerror(err) : "write failed"; }

// File names as the process has them (on Windows in its ANSI code page, as
// the C runtime and the report library take them) and as std::filesystem
// paths. On Windows a path holds UTF-16 and std::filesystem would take a
// narrow string as UTF-8, so the conversions name the code page.
#if defined(_WIN32)
fs::path to_path(const std::string &name) {
  if (name.empty()) return fs::path();
  int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return fs::path(wide);
}

#else
fs::path to_path(const std::string &name) { return fs::path(name); }
#endif

#if !defined(_WIN32)

/*
** The names of the temporary files being written, for the signal handler
** (the report library tells them, kds::TemporaryNames). The
** one table that the threads share: each thread that names a temporary file
** takes a slot of its own (FREE -> FILLING -> NAMED) and gives it back after
** the rename; the handler claims a NAMED slot (-> CLAIMED) before it removes
** the file, so that no thread reuses the slot while the handler reads it.
*/
enum : int { SLOT_FREE, SLOT_FILLING, SLOT_NAMED, SLOT_CLAIMED };
constexpr int TEMP_SLOTS = 32;
constexpr size_t TEMP_NAME_MAX = 4096;
struct TempSlot {
  std::atomic<int> state;
  char name[TEMP_NAME_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");
TempSlot temp_slots[TEMP_SLOTS];

/* Takes a slot for `name`; -1 when the name is too long or every slot is in
** use (the file is then not removed by a signal). */
int take_slot(const char *name) {
  size_t n = std::strlen(name);
  if (n >= TEMP_NAME_MAX) return -1;
  for (int k = 0; k < TEMP_SLOTS; k++) {
    int expected = SLOT_FREE;
    if (temp_slots[k].state.compare_exchange_strong(expected, SLOT_FILLING)) {
      std::memcpy(temp_slots[k].name, name, n + 1);
      temp_slots[k].state.store(SLOT_NAMED, std::memory_order_release);
      return k;
    }
  }
  return -1;
}

void give_back_slot(int slot) {
  if (slot < 0) return;
  int expected = SLOT_NAMED;
  temp_slots[slot].state.compare_exchange_strong(expected, SLOT_FREE);
}

const kds::TemporaryNames TEMPORARY_NAMES = {take_slot, give_back_slot};

void remove_temporaries_and_die(int sig) {
  remove_report_temporaries();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_signals() {
  watch_temporaries();
  // A file size limit makes a write fail (EFBIG) instead of killing the
  // process, so that the temporary file is removed and the error told.
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the parent left ignored stays ignored, and one the command
    // already catches (a folder run that owes a summary) stays caught.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = remove_temporaries_and_die;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

bool stdout_same_file(const std::string &path) {
  struct stat out {
  }, in{};
  if (::fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  if (::stat(path.c_str(), &in) != 0) return false;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// Whether standard input is the regular file at path.
bool stdin_same_file(const std::string &path) {
  struct stat in {
  }, out{};
  if (::fstat(0, &in) != 0 || !S_ISREG(in.st_mode)) return false;
  if (::stat(path.c_str(), &out) != 0) return false;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

#else // Windows

void install_signals() {}

bool stdout_same_file(const std::string &) { return false; }

bool stdin_same_file(const std::string &) { return false; }

#endif

} // namespace

std::string same_file_as_input(const std::string &report, const std::vector<Input> &inputs) {
  for (const Input &input : inputs) {
    if (input.path.empty()) continue;
    if (input.path == "-") {
      // Standard input, when it is a file.
      if (report == "-" ? stdin_same_file("/dev/stdout") : stdin_same_file(report))
        return (report == "-" ? std::string("standard output")
                              : "the report " + printable(report)) +
               " is the same file as " + input.what + " on standard input; it would be overwritten";
      continue;
    }
    if (report == "-") {
      if (stdout_same_file(input.path))
        return "standard output is the same file as " + std::string(input.what) + " " +
               printable(input.path) + "; it would be overwritten";
      continue;
    }
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(to_path(report), ec))) return "";
    if (fs::equivalent(to_path(report), to_path(input.path), ec))
      return "the report " + printable(report) + " is the same file as " + input.what + " " +
             printable(input.path) + "; it would be overwritten";
  }
  return "";
}

void prepare_process() { install_signals(); }

#if !defined(_WIN32)
void watch_temporaries() { kds::set_temporary_names(&TEMPORARY_NAMES); }

void remove_report_temporaries() {
  int saved = errno;
  for (TempSlot &slot : temp_slots) {
    int state;
    /* A slot being filled is filled in a few instructions. */
    while ((state = slot.state.load(std::memory_order_acquire)) == SLOT_FILLING) {}
    if (state == SLOT_NAMED && slot.state.compare_exchange_strong(state, SLOT_CLAIMED))
      unlink(slot.name);
  }
  errno = saved;
}

#else
void watch_temporaries() {}
void remove_report_temporaries() {}
#endif

bool ReportTarget::to_stdout() const {
  return requested_ == "-" || kds::descriptor_named(requested_.c_str()) == 1;
}

int ReportTarget::write_to_stdout(void *context, const uint8_t *bytes, size_t n) {
  auto *target = static_cast<ReportTarget *>(context);
  // A closed pipe ends the process here; any other failure ends the report.
  int err = write_stdout(reinterpret_cast<const char *>(bytes), n);
  if (err != 0 && target->stdout_error_ == 0) target->stdout_error_ = err;
  return err;
}

int ReportTarget::open_file() {
  if (file_open_ || file_error_ != 0) return file_error_;
  file_error_ = kds::open_report_file(&file_, requested_.c_str());
  file_open_ = file_error_ == 0;
  return file_error_;
}

// A batch's file is made at the first block of the report (or at its end
// for an empty one), so that a report that fails before it makes nothing.
int ReportTarget::write_to_file(void *context, const uint8_t *bytes, size_t n) {
  auto *target = static_cast<ReportTarget *>(context);
  if (int err = target->open_file()) return err;
  int err = kds::write_report_file(&target->file_, bytes, n);
  if (err != 0 && target->file_error_ == 0) target->file_error_ = err;
  return err;
}

ReportTarget::~ReportTarget() {
  if (file_open_) kds::close_report_file(&file_, false);
}

kds::ReportOutput ReportTarget::output() {
  if (to_stdout()) return kds::ReportOutput{nullptr, write_to_stdout, this};
  if (batch_ != nullptr) return kds::ReportOutput{nullptr, write_to_file, this};
  return kds::ReportOutput{requested_.c_str(), nullptr, nullptr};
}

bool ReportTarget::finish(bool written, std::string &error) {
  if (batch_ != nullptr && !to_stdout()) {
    if (written && open_file() == 0) {
      file_open_ = false;
      file_error_ = kds::hold_report_file(&file_);
      if (file_error_ == 0) {
        try {
          batch_->hold(file_, requested_);
        } catch (...) {
          kds::close_report_file(&file_, false);
          throw;
        }
      }
    }
    if (file_open_) kds::close_report_file(&file_, false);
    file_open_ = false;
    if (written && file_error_ == 0) return true;
  } else if (written) {
    return true;
  }
  int err = to_stdout() && stdout_error_ != 0 ? stdout_error_
            : file_error_ != 0                ? file_error_
                                              : kds::report_error();
  error = "cannot write the report to " +
          (requested_ == "-" ? std::string("standard output") : printable(requested_)) + ": " +
          reason(err);
  return false;
}

// ---- the batch of a folder run -----------------------------------------------

namespace {

// How many files a batch keeps open: half of what the process may open, less
// what the run itself needs (images, catalogs, standard streams).
std::size_t batch_limit() {
#if !defined(_WIN32)
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const long room = (static_cast<long>(limit.rlim_cur) - 64) / 2;
    return static_cast<std::size_t>(std::clamp(room, 1L, 1024L));
  }
  return 1024;
#else
  return 1;
#endif
}

} // namespace

ReportBatch::ReportBatch(std::time_t started) : started_(started), limit_(batch_limit()) {}

ReportBatch::~ReportBatch() { commit(); }

void ReportBatch::hold(kds::ReportFile file, const std::string &name) {
  std::vector<kds::ReportFile> files;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Room first: a batch that cannot take the file leaves it to the caller.
    files_.reserve(files_.size() + 1);
    names_.reserve(names_.size() + 1);
    names_.push_back(name);
    files_.push_back(file);
    try {
      folders_.insert(to_path(name).parent_path().string());
    } catch (const std::bad_alloc &) {} // its leftovers are then not looked for
    if (files_.size() < limit_) return;
    files.swap(files_);
    names.swap(names_);
  }
  commit(files, names);
}

void ReportBatch::commit() {
  std::vector<kds::ReportFile> files;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    files.swap(files_);
    names.swap(names_);
  }
  commit(files, names);
}

// Allocates nothing before every file is ended, so that a batch is always
// committed whole, also when memory runs out.
void ReportBatch::commit(std::vector<kds::ReportFile> &files,
                         const std::vector<std::string> &names) noexcept {
  const std::size_t n = files.size();
  if (n == 0) return;
  auto tell = [&](std::size_t k, int err) {
    if (err == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      failures_.emplace_back(names[k], "cannot write the report to " + printable(names[k]) + ": " +
                                           reason(err));
    } catch (const std::bad_alloc &) {} // the report still failed: its old file stays
  };
  std::unique_ptr<int[]> errors(new (std::nothrow) int[n]);
  if (errors != nullptr) {
    kds::commit_report_files(files.data(), n, errors.get());
    for (std::size_t k = 0; k < n; ++k) tell(k, errors[k]);
    return;
  }
  for (std::size_t k = 0; k < n; ++k) {
    int err = 0;
    kds::commit_report_files(&files[k], 1, &err);
    tell(k, err);
  }
}

void ReportBatch::finish() {
  commit();
  for (const std::string &folder : folders_)
    kds::remove_stale_report_temporaries(folder.empty() ? "." : folder.c_str(), started_);
}

} // namespace kdsreport
