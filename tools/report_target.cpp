// Report targets of kdsreport: same-file check, temporary file and rename,
// direct writes to devices, and the pass-through to standard output.
// Platform-specific pieces are the small functions in the first namespace.
#include "report_target.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace kdsreport {

namespace {

std::string reason(int err) {
  return err != 0 ? std::strerror(err) : "write failed";
}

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

std::string from_path(const fs::path &path) {
  const std::wstring &wide = path.native();
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string name(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), name.data(), n, nullptr,
                      nullptr);
  return name;
}
#else
fs::path to_path(const std::string &name) { return fs::path(name); }
std::string from_path(const fs::path &path) { return path.string(); }
#endif

// ---- platform part --------------------------------------------------------

// The temporary file being written, for the signal handler (a fixed buffer:
// the handler may only call async-signal-safe functions).
char g_temp_path[4096];

#if !defined(_WIN32)

void remove_temp_and_die(int sig) {
  if (g_temp_path[0] != '\0') ::unlink(g_temp_path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_signals() {
  // A file size limit makes a write fail (EFBIG) instead of killing the
  // process, so that the temporary file is removed and the error told.
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = remove_temp_and_die;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// Creates an empty file of a new name in `dir` with the permissions a newly
// created file gets (0666 less the umask). Returns 0 or an errno value.
int create_temp_file(const std::string &dir, std::string &path) {
  std::string name = dir + "/.kdsreport-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd < 0) return errno;
  mode_t mask = ::umask(0);
  ::umask(mask);
  int err = 0;
  if (::fchmod(fd, 0666 & ~mask) != 0) err = errno;
  ::close(fd);
  if (err != 0) {
    ::unlink(name.c_str());
    return err;
  }
  path = name;
  return 0;
}

bool stdout_same_file(const std::string &path) {
  struct stat out {}, in {};
  if (::fstat(1, &out) != 0 || !S_ISREG(out.st_mode)) return false;
  if (::stat(path.c_str(), &in) != 0) return false;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// Whether standard input is the regular file at path.
bool stdin_same_file(const std::string &path) {
  struct stat in {}, out {};
  if (::fstat(0, &in) != 0 || !S_ISREG(in.st_mode)) return false;
  if (::stat(path.c_str(), &out) != 0) return false;
  return out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

#else // Windows

void install_signals() {}

int create_temp_file(const std::string &dir, std::string &path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/.kdsreport-" + std::to_string(_getpid()) + "-" +
                       std::to_string(counter++);
    int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      _close(fd);
      path = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool stdout_same_file(const std::string &) { return false; }

bool stdin_same_file(const std::string &) { return false; }

#endif

void remember_temp(const std::string &path) {
  if (path.size() < sizeof g_temp_path) {
    std::memcpy(g_temp_path, path.c_str(), path.size() + 1);
  }
}

void forget_temp() { g_temp_path[0] = '\0'; }

} // namespace

// ---- standard output ------------------------------------------------------

// The report reaches standard output through a pipe: the library writes to
// /dev/fd/N of the pipe's write end and a thread copies what it reads to
// standard output. Where that is not available, the report is written to a
// temporary file first and then copied.
struct ReportTarget::Pass {
  int read_fd = -1, write_fd = -1;
  std::thread copier;
  int out_error = 0; // first failure of standard output (errno)
  std::string temp;  // the temporary file, when there is no pipe

  bool start(std::string &library_path, std::string &error) {
#if !defined(_WIN32)
    int fds[2];
    if (::pipe(fds) == 0) {
      ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
      ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
      std::string name = "/dev/fd/" + std::to_string(fds[1]);
      struct stat st {};
      if (::stat(name.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
        read_fd = fds[0];
        write_fd = fds[1];
        library_path = name;
        copier = std::thread([this] { copy(); });
        return true;
      }
      ::close(fds[0]);
      ::close(fds[1]);
    }
#endif
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec) {
      error = "no directory for a temporary file: " + ec.message();
      return false;
    }
    if (int err = create_temp_file(from_path(dir), temp)) {
      error = "cannot make a temporary file in " + printable(from_path(dir)) + ": " + reason(err);
      return false;
    }
    remember_temp(temp);
    library_path = temp;
    return true;
  }

#if !defined(_WIN32)
  void copy() {
    static char buf[65536];
    for (;;) {
      ssize_t n = ::read(read_fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // After a failure of standard output keep reading, so that the
      // library's writes never block.
      if (out_error == 0) out_error = write_stdout(buf, static_cast<size_t>(n));
    }
  }
#endif

  // Ends the pass after the library returned; returns 0 or an errno value.
  int finish(bool written) {
#if !defined(_WIN32)
    if (copier.joinable()) {
      ::close(write_fd);
      write_fd = -1;
      copier.join();
      ::close(read_fd);
      read_fd = -1;
      return out_error;
    }
#endif
    int err = 0;
    if (written) {
      std::FILE *in = std::fopen(temp.c_str(), "rb");
      if (in == nullptr) {
        err = errno;
      } else {
        char buf[65536];
        size_t n;
        while (err == 0 && (n = std::fread(buf, 1, sizeof buf, in)) > 0) err = write_stdout(buf, n);
        std::fclose(in);
      }
    }
    std::remove(temp.c_str());
    forget_temp();
    temp.clear();
    return err;
  }

  ~Pass() {
    if (copier.joinable()) finish(false);
    if (!temp.empty()) {
      std::remove(temp.c_str());
      forget_temp();
    }
  }
};

// ---- the target -----------------------------------------------------------

std::string same_file_as_input(const std::string &report, const std::vector<Input> &inputs) {
  for (const Input &input : inputs) {
    if (input.path.empty()) continue;
    if (input.path == "-") {
      // Standard input, when it is a file.
      if (report == "-" ? stdin_same_file("/dev/stdout") : stdin_same_file(report))
        return (report == "-" ? std::string("standard output") : "the report " + printable(report)) +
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

std::string ReportTarget::describe() const {
  return to_stdout_ ? std::string("standard output") : printable(requested_);
}

void ReportTarget::discard() {
  if (temporary_) {
    std::remove(library_path_.c_str());
    forget_temp();
    temporary_ = false;
  }
}

ReportTarget::~ReportTarget() {
  discard();
  delete pass_;
}

bool ReportTarget::open(const std::string &requested, std::string &error) {
  requested_ = requested;
  auto fail = [&](const std::string &why) {
    error = "cannot write the report to " + describe() + ": " + why;
    return false;
  };
  if (requested == "-") {
    to_stdout_ = true;
    pass_ = new Pass;
    std::string why;
    if (!pass_->start(library_path_, why)) return fail(why);
    return true;
  }
  if (requested.empty()) return fail(reason(ENOENT));

  // Follow symbolic links to the file they name: the report replaces that
  // file and the link stays.
  fs::path path = to_path(requested);
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  for (int hops = 0; !ec && fs::is_symlink(st); ++hops) {
    if (hops == 40) return fail(reason(ELOOP));
    fs::path to = fs::read_symlink(path, ec);
    if (ec) break;
    path = to.is_absolute() ? to : path.parent_path() / to;
    st = fs::symlink_status(path, ec);
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return fail(ec.message());
  if (fs::is_directory(st)) return fail(reason(EISDIR));
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    // A device, FIFO or terminal: written directly, never replaced.
    library_path_ = requested;
    return true;
  }
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (int err = create_temp_file(from_path(dir), library_path_)) return fail(reason(err));
  remember_temp(library_path_);
  temporary_ = true;
  final_path_ = from_path(path);
  return true;
}

bool ReportTarget::finish(bool written, int library_errno, std::string &error) {
  auto fail = [&](const std::string &why) {
    discard();
    error = "cannot write the report to " + describe() + ": " + why;
    return false;
  };
  if (to_stdout_) {
    int err = pass_->finish(written);
    if (!written) return fail(reason(library_errno));
    if (err != 0) return fail(reason(err));
    return true;
  }
  if (!written) return fail(reason(library_errno));
  if (temporary_) {
    std::error_code ec;
    fs::rename(to_path(library_path_), to_path(final_path_), ec);
    if (ec) return fail(ec.message());
    temporary_ = false;
    forget_temp();
  }
  return true;
}

} // namespace kdsreport
