// Loading an image file for kdsreport.
//
// Reading a file into a buffer of its own gives the process as many fresh
// pages as the file has, and on a virtual machine a fresh page can cost more
// than reading its 4 KiB. A regular file is therefore mapped and read where
// it lies, in the pages the system already holds for it; the report library
// reads the text once, up to the 0 byte that follows it, and keeps nothing of
// it. The byte after the text is the zero fill of the file's last page, or a
// page of zeros mapped behind it when the file ends on a page boundary.
//
// A mapped file that becomes shorter while it is read (another program
// rewriting it in place) raises SIGBUS where a read would have returned
// less; kdsreport then ends with status 2 and says so. Streams, devices,
// empty files and anything that cannot be mapped go through kds_image_load,
// which gives the messages for files that cannot be opened or read.
#include "image_file.h"

#include "report_target.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kdsreport {

namespace {

#if !defined(_WIN32)

// The message of a file cut short, made before the file is read: the signal
// handler may only write it.
char cut_short_message[1024];
std::size_t cut_short_length;

extern "C" void file_cut_short(int) {
  ssize_t ignored = write(STDERR_FILENO, cut_short_message, cut_short_length);
  (void)ignored;
  _exit(static_cast<int>(Exit::bad_input));
}

struct Mapping {
  void *base = MAP_FAILED;
  std::size_t size = 0;
  ~Mapping() {
    if (base != MAP_FAILED) munmap(base, size);
  }
};

// Maps the file with a 0 byte behind its text; false when it cannot be.
bool map_file(int fd, std::size_t length, Mapping &mapping) {
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  const auto page = static_cast<std::size_t>(page_size);
  if (length == 0 || length > SIZE_MAX - 2 * page) return false;
  const std::size_t file_pages = (length + page - 1) / page * page;
  const std::size_t total = length % page == 0 ? file_pages + page : file_pages;
  mapping.base = mmap(nullptr, total, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping.base == MAP_FAILED) return false;
  mapping.size = total;
  return mmap(mapping.base, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) !=
         MAP_FAILED;
}

#endif

#if !defined(_WIN32)

// Refuses a regular file that cannot be an image before it is read whole:
// one larger than IMAGE_FILE_LIMIT, and one larger than its first block
// whose first byte that is not blank cannot begin a JSON object. A smaller
// file is left to the loader, whose messages say more. True when refused
// (with the message in error).
bool refused_early(int fd, unsigned long long size, const std::string &path, char *error,
                   std::size_t error_size) {
  if (size > IMAGE_FILE_LIMIT) {
    std::snprintf(error, error_size,
                  "%s: cannot read: the file has %llu bytes; an image file has at most %llu (256 "
                  "MiB)",
                  printable(path).c_str(), size, IMAGE_FILE_LIMIT);
    return true;
  }
  char block[65536];
  if (size <= sizeof block) return false;
  ssize_t n;
  do n = pread(fd, block, sizeof block, 0);
  while (n < 0 && errno == EINTR);
  for (ssize_t k = 0; k < n; ++k) {
    const char c = block[k];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '{') return false;
    std::snprintf(error, error_size,
                  "%s: not an image: its first byte that is not blank is 0x%02X (at byte %zd), "
                  "where an image begins with '{'",
                  printable(path).c_str(), static_cast<unsigned char>(c), k);
    return true;
  }
  return false;
}

// What a file that is not a regular one is, for a message.
const char *file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "not a regular file";
}

#endif

// The image that standard input holds, read to its end.
kds_image *load_standard_input(char *error, std::size_t error_size) {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
  if (std::ferror(stdin)) {
    std::snprintf(error, error_size, "standard input: cannot read: %s", std::strerror(errno));
    return nullptr;
  }
  // A string's text is followed by a 0 byte.
  return kds_image_parse_terminated(text.data(), text.size(), "standard input", error, error_size);
}

} // namespace

kds_image *load_image_file(const std::string &path, char *error, std::size_t error_size,
                           const std::function<void()> &after_mapping) {
  if (path == "-") return load_standard_input(error, error_size);
#if !defined(_WIN32)
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (refused_early(fd, static_cast<unsigned long long>(st.st_size), path, error, error_size)) {
      close(fd);
      return nullptr;
    }
    Mapping mapping;
    const bool mapped = map_file(fd, static_cast<std::size_t>(st.st_size), mapping);
    close(fd);
    if (mapped) {
      const std::string message = "kdsreport: " + printable(path) +
                                  ": cannot read: the file was cut short while it was read\n";
      // A path too long for the buffer is cut; the line still ends.
      cut_short_length = std::min(message.size(), sizeof cut_short_message);
      std::memcpy(cut_short_message, message.data(), cut_short_length);
      cut_short_message[cut_short_length - 1] = '\n';
      struct sigaction on_bus {
      }, before{};
      on_bus.sa_handler = file_cut_short;
      sigemptyset(&on_bus.sa_mask);
      sigaction(SIGBUS, &on_bus, &before);
      if (after_mapping) after_mapping();
      kds_image *image = kds_image_parse_terminated(static_cast<const char *>(mapping.base),
                                                    static_cast<std::size_t>(st.st_size),
                                                    path.c_str(), error, error_size);
      sigaction(SIGBUS, &before, nullptr);
      return image;
    }
  } else if (fd >= 0) {
    close(fd);
  }
#else
  (void)after_mapping;
#endif
  return kds_image_load(path.c_str(), error, error_size);
}

kds_image *load_image_buffered(const std::string &path, std::string &buffer, char *error,
                               std::size_t error_size) {
#if !defined(_WIN32)
  // Without blocking: opening a FIFO would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  const bool known = fd >= 0 && fstat(fd, &st) == 0;
  if (known && !S_ISREG(st.st_mode)) {
    std::snprintf(error, error_size,
                  "%s: cannot read: %s, not a regular file (a run of many images reads files "
                  "only)",
                  printable(path).c_str(), file_kind(st.st_mode));
    close(fd);
    return nullptr;
  }
  if (known &&
      refused_early(fd, static_cast<unsigned long long>(st.st_size), path, error, error_size)) {
    close(fd);
    return nullptr;
  }
  if (known && st.st_size > 0) {
    // Closed also when memory runs out below.
    struct Closer {
      int fd;
      ~Closer() { close(fd); }
    } closer{fd};
    // One byte more than the file, so that the read that finds its end needs
    // no new room; a file that grows meanwhile is read to its new end, up to
    // the limit.
    if (buffer.size() < static_cast<std::size_t>(st.st_size) + 2)
      buffer.resize(static_cast<std::size_t>(st.st_size) + 2);
    std::size_t length = 0;
    bool read_all = false;
    for (;;) {
      if (length > IMAGE_FILE_LIMIT) {
        std::snprintf(error, error_size,
                      "%s: cannot read: the file grew past %llu bytes (256 MiB), the most an "
                      "image file has",
                      printable(path).c_str(), IMAGE_FILE_LIMIT);
        return nullptr;
      }
      if (length + 1 == buffer.size()) buffer.resize(buffer.size() * 2);
      const ssize_t n = read(fd, buffer.data() + length, buffer.size() - 1 - length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        read_all = n == 0;
        break;
      }
      length += static_cast<std::size_t>(n);
    }
    // A read that fails is told by the ordinary load.
    if (read_all && length > 0) {
      buffer[length] = '\0';
      return kds_image_parse_terminated(buffer.data(), length, path.c_str(), error, error_size);
    }
  } else if (fd >= 0) {
    close(fd);
  }
#else
  (void)buffer;
#endif
  return kds_image_load(path.c_str(), error, error_size);
}

} // namespace kdsreport
