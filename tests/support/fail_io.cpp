// Linked into a test, or loaded with LD_PRELOAD into kdsreport: makes the
// file system fail in the ways a report must survive, as the environment
// asks. Only regular files on descriptors above 2 are touched.
//
//   KDS_FULL_AFTER=N        the disk is full after N bytes (write: ENOSPC),
//                           counted from the start or from kds_fail_io_reset()
//   KDS_FAIL_FSYNC=E        fsync fails with E (EIO, ENOSPC)
//   KDS_FAIL_CLOSE=E        close of a file open for writing closes it, then
//                           fails with E (as a network file system may)
//   KDS_NO_TMPFILE=1        the file system has no unnamed files (O_TMPFILE)
//   KDS_STALL_WRITE=PATH    the first write creates PATH and then waits to be
//                           killed
//   KDS_STALL_WRITE_WHILE=PATH  the first write creates PATH and waits until
//                           it is removed, then goes on
//   KDS_SIGNAL_AT_CREATE=S  raises signal S just after a file whose name holds
//                           ".kdsreport-" is created
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F> F next(const char *name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int errno_named(const char *name) {
  static const struct {
    const char *name;
    int value;
  } names[] = {{"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}};
  for (const auto &n : names)
    if (std::strcmp(n.name, name) == 0) return n.value;
  return EIO;
}

bool regular(int fd) {
  struct stat st;
  return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool open_for_writing(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

long long g_written = 0; // bytes written to regular files since the start

int after_open(int fd, const char *path, int flags) {
  const char *sig = std::getenv("KDS_SIGNAL_AT_CREATE");
  if (fd >= 0 && sig != nullptr && (flags & O_CREAT) != 0 &&
      std::strstr(path, ".kdsreport-") != nullptr)
    std::raise(std::atoi(sig));
  return fd;
}

bool refuse_tmpfile(int flags) {
#if defined(O_TMPFILE)
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("KDS_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return true;
  }
#endif
  (void)flags;
  return false;
}

// Whether open's flags create a file, and so bring a mode.
bool creates(int flags) {
#if defined(O_TMPFILE)
  if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
  return (flags & O_CREAT) != 0;
}

// The stand-in for open and open64 around the C library's `real` one.
int open_as(int (*real)(const char *, int, ...), const char *path, int flags, mode_t mode) {
  if (refuse_tmpfile(flags)) return -1;
  return after_open(real(path, flags, mode), path, flags);
}

} // namespace

extern "C" {

// Counts the bytes of KDS_FULL_AFTER afresh.
__attribute__((visibility("default"))) void kds_fail_io_reset() { g_written = 0; }

__attribute__((visibility("default"))) ssize_t write(int fd, const void *buf, size_t n) {
  static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  if (n > 0 && regular(fd)) {
    if (const char *marker = std::getenv("KDS_STALL_WRITE")) {
      int m = open(marker, O_WRONLY | O_CREAT, 0666);
      if (m >= 0) close(m);
      for (;;) pause();
    }
    static bool stalled = false;
    if (const char *marker = std::getenv("KDS_STALL_WRITE_WHILE"); marker != nullptr && !stalled) {
      stalled = true;
      int m = open(marker, O_WRONLY | O_CREAT, 0666);
      if (m >= 0) close(m);
      while (access(marker, F_OK) == 0) usleep(10000);
    }
    if (const char *full = std::getenv("KDS_FULL_AFTER")) {
      long long room = std::atoll(full) - g_written;
      if (room <= 0) {
        errno = ENOSPC;
        return -1;
      }
      if ((long long)n > room) n = (size_t)room;
    }
  }
  ssize_t w = real(fd, buf, n);
  if (w > 0 && regular(fd)) g_written += w;
  return w;
}

__attribute__((visibility("default"))) int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  if (const char *e = std::getenv("KDS_FAIL_FSYNC"); e != nullptr && regular(fd)) {
    errno = errno_named(e);
    return -1;
  }
  return real(fd);
}

__attribute__((visibility("default"))) int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  const char *e = std::getenv("KDS_FAIL_CLOSE");
  bool fail = e != nullptr && regular(fd) && open_for_writing(fd);
  int r = real(fd);
  if (fail && r == 0) {
    errno = errno_named(e);
    return -1;
  }
  return r;
}

// open and open64 alike, around the C library's own.
#define KDS_OPEN_SHIM(NAME)                                                                        \
  __attribute__((visibility("default"))) int NAME(const char *path, int flags, ...) {              \
    static const auto real = next<int (*)(const char *, int, ...)>(#NAME);                         \
    mode_t mode = 0;                                                                               \
    if (creates(flags)) {                                                                          \
      va_list ap;                                                                                  \
      va_start(ap, flags);                                                                         \
      mode = va_arg(ap, mode_t);                                                                   \
      va_end(ap);                                                                                  \
    }                                                                                              \
    return open_as(real, path, flags, mode);                                                       \
  }
KDS_OPEN_SHIM(open)
KDS_OPEN_SHIM(open64)

} // extern "C"
