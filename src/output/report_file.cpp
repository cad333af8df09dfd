/*
** The report file on the disk: a temporary file renamed over the target when
** the report is complete, or a device written directly (report_file.h).
*/
#include "output/report_file.h"

#include "output/output.h" /* TemporaryNames */

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kds {

/* A temporary file is named TEMP_PREFIX and six characters, in the directory
** of the report it replaces. */
static const char TEMP_PREFIX[] = ".kdsreport-";
constexpr size_t TEMP_PREFIX_LENGTH = sizeof TEMP_PREFIX - 1;
constexpr size_t TEMP_SUFFIX_LENGTH = 6;

/* Six characters of a new temporary name. */
static void random_suffix(char *out) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static thread_local uint64_t counter;
  uint8_t bytes[TEMP_SUFFIX_LENGTH];
  uint64_t mix = (uint64_t)std::time(nullptr) * 0x9E3779B97F4A7C15u ^
                 (uint64_t)(uintptr_t)&counter ^ (++counter << 32);
#if !defined(_WIN32)
  mix ^= (uint64_t)getpid() << 16;
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes)
#else
  mix ^= (uint64_t)GetCurrentProcessId() << 16 ^ (uint64_t)GetTickCount();
#endif
  {
    for (size_t k = 0; k < sizeof bytes; k++) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      bytes[k] = (uint8_t)(mix >> 56);
    }
  }
  for (size_t k = 0; k < TEMP_SUFFIX_LENGTH; k++) out[k] = letters[bytes[k] % 62];
}

constexpr int NAME_ATTEMPTS = 100;

#if !defined(_WIN32)

/*
** The names of the temporary files being written, for a caller's signal
** handler (TemporaryNames, output.h): each named temporary file is told to
** the registry before it exists and taken back after the rename or removal.
*/
static std::atomic<const TemporaryNames *> temporary_names{nullptr};

void set_temporary_names(const TemporaryNames *names) { temporary_names.store(names); }

/* -1 when no registry is set or it has no room. */
static int take_slot(const char *name) {
  const TemporaryNames *names = temporary_names.load();
  return names != nullptr ? names->take(name) : -1;
}

static void give_back_slot(int slot) {
  const TemporaryNames *names = temporary_names.load();
  if (slot >= 0 && names != nullptr) names->give_back(slot);
}

/* A name is registered before the file is created under it, so that a signal
** at any moment finds the file registered. While the name is registered and
** tried, no signal handler of this thread runs: a handler never removes a name
** that turns out to be another file's (EEXIST). */
struct SignalsHeld {
  sigset_t old;
};
static void hold_signals(SignalsHeld *held) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &held->old);
}
static void release_signals(const SignalsHeld *held) {
  pthread_sigmask(SIG_SETMASK, &held->old, nullptr);
}

/* The length of the directory part of a path, its last separator included
** (0 for a bare name). */
static size_t directory_length(const char *path) {
  size_t length = 0;
  for (size_t k = 0; path[k] != '\0'; k++) {
#if defined(_WIN32)
    if (path[k] == '/' || path[k] == '\\' || path[k] == ':') length = k + 1;
#else
    if (path[k] == '/') length = k + 1;
#endif
  }
  return length;
}

/* A fresh string: the directory part of `path`, then TEMP_PREFIX and six
** placeholder characters (filled by random_suffix before each attempt). */
static char *temp_name_beside(const char *path) {
  size_t dir = directory_length(path);
  char *name = (char *)std::malloc(dir + TEMP_PREFIX_LENGTH + TEMP_SUFFIX_LENGTH + 1);
  if (name == nullptr) return nullptr;
  std::memcpy(name, path, dir);
  std::memcpy(name + dir, TEMP_PREFIX, TEMP_PREFIX_LENGTH);
  std::memset(name + dir + TEMP_PREFIX_LENGTH, 'X', TEMP_SUFFIX_LENGTH);
  name[dir + TEMP_PREFIX_LENGTH + TEMP_SUFFIX_LENGTH] = '\0';
  return name;
}

/* Writes the directory part of `path` ("." for a bare name) into a fresh
** string. */
static char *directory_of(const char *path) {
  size_t dir = directory_length(path);
  if (dir == 0) return strdup(".");
  char *out = (char *)std::malloc(dir + 1);
  if (out == nullptr) return nullptr;
  std::memcpy(out, path, dir);
  out[dir] = '\0';
  return out;
}

/* The file a report named `file_name` lands in: symbolic links followed to
** the file they name, which need not exist. Sets *exists and *st. Returns a
** fresh string, or null with errno set. */
static char *resolve_target(const char *file_name, bool *exists, struct stat *st) {
  char *path = strdup(file_name);
  if (path == nullptr) return nullptr;
  for (int hops = 0;; hops++) {
    if (lstat(path, st) != 0) {
      if (errno != ENOENT) break;
      *exists = false;
      return path;
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      return path;
    }
    if (hops == 40) {
      errno = ELOOP;
      break;
    }
    size_t room = (size_t)st->st_size + 1;
    if (room < 256) room = 256;
    char *to = (char *)std::malloc(room);
    if (to == nullptr) break;
    ssize_t n = readlink(path, to, room);
    if (n < 0 || (size_t)n >= room) {
      if (n >= 0) errno = ENAMETOOLONG;
      std::free(to);
      break;
    }
    to[n] = '\0';
    size_t dir = to[0] == '/' ? 0 : directory_length(path);
    char *next = (char *)std::malloc(dir + (size_t)n + 1);
    if (next == nullptr) {
      std::free(to);
      break;
    }
    std::memcpy(next, path, dir);
    std::memcpy(next + dir, to, (size_t)n + 1);
    std::free(to);
    std::free(path);
    path = next;
  }
  int err = errno;
  std::free(path);
  errno = err;
  return nullptr;
}

/* An unnamed temporary file in `dir`: the descriptor, or -1 when the file
** system or the system cannot give one that can be named later. */
static int open_unnamed(const char *dir, int *err) {
#if defined(O_TMPFILE)
  int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    /* EOPNOTSUPP: the file system has no unnamed files; EISDIR and EINVAL:
    ** a kernel without O_TMPFILE. Anything else fails the report. */
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) *err = errno;
    return -1;
  }
  /* It is named through /proc: without /proc, use a named file. */
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  struct stat st;
  if (stat(proc, &st) != 0) {
    close(fd);
    return -1;
  }
  return fd;
#else
  (void)dir;
  (void)err;
  return -1;
#endif
}

/* Finds a free temporary name beside the target and makes a file of it with
** `create` (0 or an errno value; EEXIST tries another name), the name
** registered for removal before the file exists and the stop signals held
** meanwhile. Returns 0 or an errno value. */
static int claim_temp_name(ReportFile *file, int (*create)(ReportFile *file, const char *name)) {
  char *name = temp_name_beside(file->final_name);
  if (name == nullptr) return ENOMEM;
  char *suffix = name + std::strlen(name) - TEMP_SUFFIX_LENGTH;
  int err = EEXIST;
  SignalsHeld held;
  hold_signals(&held);
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; attempt++) {
    random_suffix(suffix);
    int slot = take_slot(name);
    err = create(file, name);
    if (err == 0)
      file->slot = slot;
    else
      give_back_slot(slot);
  }
  release_signals(&held);
  if (err != 0) {
    std::free(name);
    return err;
  }
  file->temp_name = name;
  return 0;
}

/* Links the unnamed file under `name`. */
static int link_unnamed(ReportFile *file, const char *name) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file->fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

/* Creates the named file `name`, which must not exist. */
static int create_named(ReportFile *file, const char *name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file->fd = fd;
  return 0;
}

/* Gives the unnamed file its temporary name beside the target. Returns 0 or
** an errno value. */
static int name_unnamed(ReportFile *file) { return claim_temp_name(file, link_unnamed); }

/* A new named temporary file beside the target. Returns 0 or an errno
** value. */
static int open_named(ReportFile *file) { return claim_temp_name(file, create_named); }

int open_report_file(ReportFile *file, const char *file_name) {
  *file = ReportFile{-1, nullptr, nullptr, -1, false, false};
  if (file_name[0] == '\0') return ENOENT;
  struct stat st;
  if (stat(file_name, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
      /* A device, FIFO or terminal (also one reached through a link such as
      ** /dev/stdout or /dev/fd/N): written directly, never replaced. */
      file->fd = open(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      return file->fd < 0 ? errno : 0;
    }
  } else if (errno != ENOENT) {
    return errno;
  }
  bool exists = false;
  char *target = resolve_target(file_name, &exists, &st);
  if (target == nullptr) return errno;
  if (exists && !S_ISREG(st.st_mode)) {
    /* Changed under our feet: refuse rather than replace it. */
    std::free(target);
    return S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
  }
  file->replace = true;
  file->final_name = target;
  char *dir = directory_of(target);
  if (dir == nullptr) {
    close_report_file(file, false);
    return ENOMEM;
  }
  int err = 0;
  file->fd = open_unnamed(dir, &err);
  std::free(dir);
  if (file->fd >= 0) {
    file->unnamed = true;
    return 0;
  }
  if (err == 0) err = open_named(file);
  if (err != 0) close_report_file(file, false);
  return err;
}

int write_report_file(ReportFile *file, const uint8_t *bytes, size_t n) {
  while (n > 0) {
    ssize_t w = write(file->fd, bytes, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    bytes += w;
    n -= (size_t)w;
  }
  return 0;
}

int close_report_file(ReportFile *file, bool keep) {
  int err = 0;
  if (file->replace) {
    if (keep && file->fd >= 0 && fsync(file->fd) != 0) err = errno;
    if (keep && err == 0 && file->unnamed) err = name_unnamed(file);
  }
  if (file->fd >= 0 && close(file->fd) != 0 && err == 0) err = errno;
  file->fd = -1;
  if (file->replace) {
    if (keep && err == 0 && rename(file->temp_name, file->final_name) != 0) err = errno;
    if ((!keep || err != 0) && file->temp_name != nullptr) unlink(file->temp_name);
    give_back_slot(file->slot);
  }
  std::free(file->temp_name);
  std::free(file->final_name);
  *file = ReportFile{-1, nullptr, nullptr, -1, false, false};
  return keep ? err : 0;
}

#else /* Windows */

/* The errno value of a Windows error. */
static int errno_of(DWORD error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME: return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_WRITE_PROTECT: return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS: return EEXIST;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL: return ENOSPC;
  case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
  case ERROR_DIRECTORY: return EINVAL;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY: return ENOMEM;
  case ERROR_NOT_SAME_DEVICE: return EXDEV;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA: return EPIPE;
  default: return EIO;
  }
}

/* The file name as the C runtime names files: in the code page of the file
** functions (the ANSI code page, unless the process chose the OEM one). A
** fresh string, or null. */
static wchar_t *wide_name(const char *name) {
  UINT cp = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  int n = MultiByteToWideChar(cp, 0, name, -1, nullptr, 0);
  if (n <= 0) return nullptr;
  wchar_t *out = (wchar_t *)std::malloc((size_t)n * sizeof(wchar_t));
  if (out == nullptr) return nullptr;
  if (MultiByteToWideChar(cp, 0, name, -1, out, n) != n) {
    std::free(out);
    return nullptr;
  }
  return out;
}

static size_t wide_directory_length(const wchar_t *path) {
  size_t length = 0;
  for (size_t k = 0; path[k] != 0; k++)
    if (path[k] == L'/' || path[k] == L'\\' || path[k] == L':') length = k + 1;
  return length;
}

void set_temporary_names(const TemporaryNames *) {}

int open_report_file(ReportFile *file, const char *file_name) {
  *file = ReportFile{INVALID_HANDLE_VALUE, nullptr, nullptr, false};
  if (file_name[0] == '\0') return ENOENT;
  wchar_t *name = wide_name(file_name);
  if (name == nullptr) return EINVAL;
  /* What exists under the name: a device or pipe is written directly. */
  HANDLE h = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) {
      std::free(name);
      file->handle = h;
      return 0;
    }
    CloseHandle(h);
  } else {
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      DWORD attributes = GetFileAttributesW(name);
      std::free(name);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return EISDIR;
      return errno_of(error);
    }
  }
  file->replace = true;
  file->final_name = name;
  size_t dir = wide_directory_length(name);
  wchar_t *temp =
      (wchar_t *)std::malloc((dir + TEMP_PREFIX_LENGTH + TEMP_SUFFIX_LENGTH + 1) * sizeof(wchar_t));
  if (temp == nullptr) {
    close_report_file(file, false);
    return ENOMEM;
  }
  std::memcpy(temp, name, dir * sizeof(wchar_t));
  for (size_t k = 0; k < TEMP_PREFIX_LENGTH; k++) temp[dir + k] = (wchar_t)TEMP_PREFIX[k];
  wchar_t *suffix = temp + dir + TEMP_PREFIX_LENGTH;
  suffix[TEMP_SUFFIX_LENGTH] = 0;
  int err = EEXIST;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; attempt++) {
    char letters[TEMP_SUFFIX_LENGTH];
    random_suffix(letters);
    for (size_t k = 0; k < TEMP_SUFFIX_LENGTH; k++) suffix[k] = (wchar_t)letters[k];
    h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    err = h != INVALID_HANDLE_VALUE ? 0 : errno_of(GetLastError());
  }
  if (err != 0) {
    std::free(temp);
    close_report_file(file, false);
    return err;
  }
  file->handle = h;
  file->temp_name = temp;
  return 0;
}

int write_report_file(ReportFile *file, const uint8_t *bytes, size_t n) {
  while (n > 0) {
    DWORD piece = n > 0x10000000 ? 0x10000000u : (DWORD)n;
    DWORD written = 0;
    if (!WriteFile((HANDLE)file->handle, bytes, piece, &written, nullptr))
      return errno_of(GetLastError());
    if (written == 0) return EIO;
    bytes += written;
    n -= written;
  }
  return 0;
}

int close_report_file(ReportFile *file, bool keep) {
  int err = 0;
  HANDLE h = (HANDLE)file->handle;
  if (file->replace && keep && h != INVALID_HANDLE_VALUE && !FlushFileBuffers(h))
    err = errno_of(GetLastError());
  if (h != INVALID_HANDLE_VALUE && !CloseHandle(h) && err == 0) err = errno_of(GetLastError());
  if (file->replace && file->temp_name != nullptr) {
    if (keep && err == 0 &&
        !MoveFileExW(file->temp_name, file->final_name,
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      err = errno_of(GetLastError());
    if (!keep || err != 0) DeleteFileW(file->temp_name);
  }
  std::free(file->temp_name);
  std::free(file->final_name);
  *file = ReportFile{INVALID_HANDLE_VALUE, nullptr, nullptr, false};
  return keep ? err : 0;
}

#endif

} // namespace kds
