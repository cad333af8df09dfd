/*
** The report file on the disk: a temporary file renamed over the target when
** the report is complete, a file written in place, or a device or open
** descriptor written directly (report_file.h).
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
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

/* The descriptor named by `path` (report_file.h), or -1. Repeated slashes
** and "." components are taken as the kernel takes them. */
static int descriptor_of_path(const char *path) {
  char name[64];
  size_t n = 0;
  if (path[0] != '/') return -1;
  for (const char *p = path; *p != '\0';) {
    while (*p == '/') p++;
    const char *part = p;
    while (*p != '\0' && *p != '/') p++;
    size_t length = (size_t)(p - part);
    if (length == 0 || (length == 1 && part[0] == '.')) continue;
    if (n + length + 2 > sizeof name) return -1;
    name[n++] = '/';
    std::memcpy(name + n, part, length);
    n += length;
  }
  name[n] = '\0';
  static const char *const standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (int k = 0; k < 3; k++)
    if (std::strcmp(name, standard[k]) == 0) return k;
  const char *number = nullptr;
  char own[40];
  std::snprintf(own, sizeof own, "/proc/%ld/fd/", (long)getpid());
  for (const char *prefix :
       {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/", (const char *)own})
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) number = name + std::strlen(prefix);
  if (number == nullptr || *number == '\0') return -1;
  long fd = 0;
  for (const char *d = number; *d != '\0'; d++) {
    if (*d < '0' || *d > '9' || fd > 100000000) return -1;
    fd = fd * 10 + (*d - '0');
  }
  return (int)fd;
}

int descriptor_named(const char *file_name) { return descriptor_of_path(file_name); }

/* The file a report named `file_name` lands in: symbolic links followed to
** the file they name, which need not exist, unless one of them names an open
** descriptor (*fd is then set, and the path is of no use). Sets *exists and
** *st. Returns a fresh string, or null with errno set. */
static char *resolve_target(const char *file_name, bool *exists, struct stat *st, int *fd) {
  char *path = strdup(file_name);
  if (path == nullptr) return nullptr;
  for (int hops = 0;; hops++) {
    /* Before lstat, which would follow /dev/fd/N to the file behind it. */
    if ((*fd = descriptor_of_path(path)) >= 0) return path;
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

/* The mark of a temporary file while it is written: an extended attribute
** naming the writing process, by which a later run knows a leftover of a
** killed writer for its own (remove_stale_report_temporaries). */
static const char TEMP_MARK[] = "user.kdsreport";
static const char TEMP_MARK_VALUE[] = "temporary report of process ";

static void mark_temporary(int fd) {
  char value[64];
  int n = std::snprintf(value, sizeof value, "%s%ld", TEMP_MARK_VALUE, (long)getpid());
  /* A file system without user attributes: the file goes unmarked. */
  (void)fsetxattr(fd, TEMP_MARK, value, (size_t)n, 0);
}

static ReportFile closed_file() {
  ReportFile file{};
  file.fd = -1;
  file.slot = -1;
  return file;
}

/* An unnamed temporary file in `dir`, created with `mode`: the descriptor, or
** -1 when the file system or the system cannot give one that can be named
** later. */
static int open_unnamed(const char *dir, mode_t mode, int *err) {
#if defined(O_TMPFILE)
  int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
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
  (void)mode;
  (void)err;
  return -1;
#endif
}

/* Finds a free temporary name beside the target and makes a file of it with
** `create` (0 or an errno value; EEXIST tries another name), the name
** registered for removal before the file exists and the stop signals held
** meanwhile. Returns 0 or an errno value. */
static int claim_temp_name(ReportFile *file, mode_t mode,
                           int (*create)(ReportFile *file, const char *name, mode_t mode)) {
  char *name = temp_name_beside(file->final_name);
  if (name == nullptr) return ENOMEM;
  char *suffix = name + std::strlen(name) - TEMP_SUFFIX_LENGTH;
  int err = EEXIST;
  SignalsHeld held;
  hold_signals(&held);
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; attempt++) {
    random_suffix(suffix);
    int slot = take_slot(name);
    err = create(file, name, mode);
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
static int link_unnamed(ReportFile *file, const char *name, mode_t) {
  char proc[40];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file->fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

/* Creates the named file `name`, which must not exist. */
static int create_named(ReportFile *file, const char *name, mode_t mode) {
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  file->fd = fd;
  return 0;
}

/* Gives the new file the old one's owner and group (as far as the process
** may: a user who is not root keeps the file, and the group when a member of
** it) and mode. The mode must take: a private report never becomes more open
** than it was. Returns 0 or an errno value. */
static int keep_owner_and_mode(int fd, const struct stat *old) {
  if (fchown(fd, old->st_uid, old->st_gid) != 0) (void)fchown(fd, (uid_t)-1, old->st_gid);
  if (fchmod(fd, old->st_mode & 07777) == 0) return 0;
  int err = errno;
  struct stat now;
  if (fstat(fd, &now) != 0) return errno;
  return (now.st_mode & 0777 & ~old->st_mode) == 0 ? 0 : err;
}

/* Whether renaming over `target` (owned by st_uid) in the directory `dir`
** would be refused: a sticky directory lets only the owner of the file or of
** the directory (or root) remove or replace it. */
static bool replace_refused(const char *dir, uid_t file_owner) {
  struct stat st;
  if (stat(dir, &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  uid_t me = geteuid();
  return me != 0 && me != file_owner && me != st.st_uid;
}

/* Opens the existing report to be written in place (report_file.h): for
** reading too, since its bytes are kept until the new ones are all written. */
static int open_in_place(ReportFile *file) {
  file->fd = open(file->final_name, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (file->fd < 0) return errno;
  file->in_place = true;
  file->replace = false;
  return 0;
}

int open_report_file(ReportFile *file, const char *file_name) {
  *file = closed_file();
  if (file_name[0] == '\0') return ENOENT;
  bool exists = false;
  int named_fd = -1;
  struct stat st;
  char *target = resolve_target(file_name, &exists, &st, &named_fd);
  if (target == nullptr) return errno;
  if (named_fd >= 0) {
    /* An open descriptor, whatever is behind it (a file opened for
    ** appending, a deleted file, a pipe, a socket): written through it. */
    std::free(target);
    file->fd = fcntl(named_fd, F_DUPFD_CLOEXEC, 0);
    return file->fd < 0 ? errno : 0;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    std::free(target);
    return EISDIR;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    /* A device, FIFO or terminal: written directly, never replaced. */
    std::free(target);
    file->fd = open(file_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return file->fd < 0 ? errno : 0;
  }
  file->replace = true;
  file->final_name = target;
  char *dir = directory_of(target);
  if (dir == nullptr) {
    close_report_file(file, false);
    return ENOMEM;
  }
  int err = 0;
  if (exists && replace_refused(dir, st.st_uid)) {
    std::free(dir);
    err = open_in_place(file);
    if (err != 0) close_report_file(file, false);
    return err;
  }
  /* A replacement is private until it has the old file's mode. */
  mode_t mode = exists ? 0600 : 0666;
  file->fd = open_unnamed(dir, mode, &err);
  std::free(dir);
  if (file->fd >= 0)
    file->unnamed = true;
  else if (err == 0)
    err = claim_temp_name(file, mode, create_named);
  if ((err == EACCES || err == EPERM) && exists) {
    /* The directory refuses a new file: the file itself may be writable. */
    int in_place = open_in_place(file);
    if (in_place == 0) return 0;
  }
  if (err == 0 && exists) err = keep_owner_and_mode(file->fd, &st);
  if (err != 0) {
    close_report_file(file, false);
    return err;
  }
  mark_temporary(file->fd);
  return 0;
}

/* Appends to the report gathered for writing in place. */
static int gather(ReportFile *file, const uint8_t *bytes, size_t n) {
  if (n > file->capacity - file->length) {
    size_t capacity = file->capacity < 65536 ? 65536 : file->capacity;
    while (capacity - file->length < n) {
      if (capacity > SIZE_MAX / 2) return ENOMEM;
      capacity *= 2;
    }
    uint8_t *grown = (uint8_t *)std::realloc(file->bytes, capacity);
    if (grown == nullptr) return ENOMEM;
    file->bytes = grown;
    file->capacity = capacity;
  }
  std::memcpy(file->bytes + file->length, bytes, n);
  file->length += n;
  return 0;
}

/* Writes all n bytes at offset `at`, or at the descriptor's own offset when
** `at` is negative. */
static int write_at(int fd, const uint8_t *bytes, size_t n, off_t at) {
  while (n > 0) {
    ssize_t w = at < 0 ? write(fd, bytes, n) : pwrite(fd, bytes, n, at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    bytes += w;
    n -= (size_t)w;
    if (at >= 0) at += w;
  }
  return 0;
}

int write_report_file(ReportFile *file, const uint8_t *bytes, size_t n) {
  return file->in_place ? gather(file, bytes, n) : write_at(file->fd, bytes, n, -1);
}

/* Reads the whole file into a fresh block (*bytes, *n). */
static int read_whole(int fd, uint8_t **bytes, size_t *n) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  size_t capacity = (size_t)st.st_size + 1, length = 0;
  uint8_t *block = (uint8_t *)std::malloc(capacity);
  if (block == nullptr) return ENOMEM;
  for (;;) {
    if (length == capacity) {
      uint8_t *grown =
          capacity > SIZE_MAX / 2 ? nullptr : (uint8_t *)std::realloc(block, capacity * 2);
      if (grown == nullptr) {
        std::free(block);
        return ENOMEM;
      }
      block = grown;
      capacity *= 2;
    }
    ssize_t r = pread(fd, block + length, capacity - length, (off_t)length);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int err = errno;
      std::free(block);
      return err;
    }
    if (r == 0) break;
    length += (size_t)r;
  }
  *bytes = block;
  *n = length;
  return 0;
}

/* Writes `bytes` as the whole content of fd and flushes it to the disk. */
static int put_content(int fd, const uint8_t *bytes, size_t n) {
  int err = write_at(fd, bytes, n, 0);
  if (err == 0 && ftruncate(fd, (off_t)n) != 0) err = errno;
  if (err == 0 && fsync(fd) != 0) err = errno;
  return err;
}

/* The file written in place gets the gathered report. The old bytes are read
** first and put back when the writing fails; the stop signals wait until it
** is one or the other. */
static int write_in_place(ReportFile *file) {
  uint8_t *old = nullptr;
  size_t old_length = 0;
  int err = read_whole(file->fd, &old, &old_length);
  if (err != 0) return err;
  SignalsHeld held;
  hold_signals(&held);
  err = put_content(file->fd, file->bytes, file->length);
  if (err != 0) (void)put_content(file->fd, old, old_length);
  release_signals(&held);
  std::free(old);
  return err;
}

/* Flushes the directory of `path` to the disk, so that a rename in it lasts.
** Its failure cannot undo the rename, and is not told. The name is cut at
** its directory for the open, and mended: nothing is allocated. */
static void sync_directory_of(char *path) {
  size_t dir = directory_length(path);
  char kept = path[dir];
  path[dir] = '\0';
  int fd = open(dir == 0 ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  path[dir] = kept;
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

/* Puts a complete temporary file, flushed to the disk, in place: its mark
** taken off, named when unnamed, closed, renamed over the target. On failure
** the temporary file goes. Returns 0 or an errno value; the file's names stay
** for the caller to free. */
static int rename_into_place(ReportFile *file, int err) {
  if (err == 0 && file->fd >= 0) (void)fremovexattr(file->fd, TEMP_MARK);
  if (err == 0 && file->unnamed) err = claim_temp_name(file, 0, link_unnamed);
  if (file->fd >= 0 && close(file->fd) != 0 && err == 0) err = errno;
  file->fd = -1;
  if (err == 0 && rename(file->temp_name, file->final_name) != 0) err = errno;
  if (err != 0 && file->temp_name != nullptr) unlink(file->temp_name);
  give_back_slot(file->slot);
  file->slot = -1;
  return err;
}

static void free_file(ReportFile *file) {
  std::free(file->temp_name);
  std::free(file->final_name);
  std::free(file->bytes);
  *file = closed_file();
}

int close_report_file(ReportFile *file, bool keep) {
  int err = 0;
  if (file->replace) {
    if (keep && file->fd >= 0 && fsync(file->fd) != 0) err = errno;
    err = rename_into_place(file, keep ? err : ECANCELED);
    if (keep && err == 0) sync_directory_of(file->final_name);
  } else {
    if (keep && file->in_place) err = write_in_place(file);
    if (file->fd >= 0 && close(file->fd) != 0 && err == 0) err = errno;
  }
  free_file(file);
  return keep ? err : 0;
}

int hold_report_file(ReportFile *file) {
  if (!file->replace || file->fd < 0) return close_report_file(file, true);
#if defined(__linux__)
  /* The disk starts on it while the other reports are made. */
  (void)sync_file_range(file->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return 0;
}

void commit_report_files(ReportFile *files, size_t n, int *errors) {
  for (size_t k = 0; k < n; k++) errors[k] = 0;
  /* The first fsync commits the journal for all of them; the others find
  ** their data written (hold_report_file started it) and little to do. Not
  ** syncfs: it would wait for every other writer of the file system too. */
  for (size_t k = 0; k < n; k++)
    if (files[k].replace && files[k].fd >= 0 && fsync(files[k].fd) != 0) errors[k] = errno;
  for (size_t k = 0; k < n; k++) {
    if (!files[k].replace) continue;
    errors[k] = rename_into_place(&files[k], errors[k]);
  }
  /* Each directory once, after all its renames. */
  for (size_t k = 0; k < n; k++) {
    if (!files[k].replace || errors[k] != 0) continue;
    size_t dir = directory_length(files[k].final_name);
    bool done = false;
    for (size_t j = 0; j < k && !done; j++)
      done = files[j].replace && errors[j] == 0 && directory_length(files[j].final_name) == dir &&
             std::strncmp(files[j].final_name, files[k].final_name, dir) == 0;
    if (!done) sync_directory_of(files[k].final_name);
  }
  for (size_t k = 0; k < n; k++) free_file(&files[k]);
}

/* Whether `name` is of the temporaries' pattern. */
static bool temporary_name(const char *name) {
  if (std::strncmp(name, TEMP_PREFIX, TEMP_PREFIX_LENGTH) != 0) return false;
  const char *suffix = name + TEMP_PREFIX_LENGTH;
  for (size_t k = 0; k < TEMP_SUFFIX_LENGTH; k++) {
    char c = suffix[k];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return suffix[TEMP_SUFFIX_LENGTH] == '\0';
}

/* Whether the file open as fd carries the mark of a writer that no longer
** runs. */
static bool left_by_dead_writer(int fd) {
  char value[64];
  ssize_t n = fgetxattr(fd, TEMP_MARK, value, sizeof value - 1);
  if (n <= 0) return false;
  value[n] = '\0';
  size_t prefix = sizeof TEMP_MARK_VALUE - 1;
  if (std::strncmp(value, TEMP_MARK_VALUE, prefix) != 0) return false;
  char *end = nullptr;
  long pid = std::strtol(value + prefix, &end, 10);
  if (end == value + prefix || *end != '\0' || pid <= 0 || pid == (long)getpid()) return false;
  return kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

int remove_stale_report_temporaries(const char *folder, time_t started) {
  int dir_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return 0;
  DIR *dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return 0;
  }
  int removed = 0;
  uid_t me = geteuid();
  while (struct dirent *entry = readdir(dir)) {
    if (!temporary_name(entry->d_name)) continue;
    int fd = openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                 st.st_uid == me && st.st_mtime < started && left_by_dead_writer(fd);
    close(fd);
    if (stale && unlinkat(dir_fd, entry->d_name, 0) == 0) removed++;
  }
  closedir(dir);
  return removed;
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

/* Each report is flushed and put in place on its own. */
int hold_report_file(ReportFile *file) { return close_report_file(file, true); }

void commit_report_files(ReportFile *, size_t n, int *errors) {
  for (size_t k = 0; k < n; k++) errors[k] = 0;
}

int descriptor_named(const char *) { return -1; }

int remove_stale_report_temporaries(const char *, time_t) { return 0; }

#endif

} // namespace kds
