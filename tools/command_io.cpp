// kdsreport's exit statuses, messages and standard output (command_io.h).
#include "command_io.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "utf8.h"

namespace kdsreport {

namespace {

// Text is held until a block of this size is due.
constexpr std::size_t BLOCK = 64 * 1024;

// An errno of 0 means the write failed without saying why, which is told as "write failed".
std::string reason(int err) { return err != 0 ? std::strerror(err) : "write failed"; }

} // namespace

// What each status means; a line break in a meaning continues it below.
constexpr struct {
  // findings, not_written and differ all equal 1, so one row with status 1 holds all three
  // meanings.
  Exit status;
  std::string_view meaning;
} EXIT_STATUSES[] = {
    {Exit::ok, "done; check and texts check found nothing"},
    {Exit::not_written, "the report, text or summary could not be written; check and texts "
                        "check found\nsomething; delta --exit-code: the images (or a pair of two "
                        "folders) differ"},
    {Exit::bad_input, "bad arguments, an image or catalog that cannot be used (one image of a "
                      "folder\nrun is enough), or too little memory"},
};

std::string exit_status_text() {
  std::string text = "Exit status:\n";
  for (const auto &row : EXIT_STATUSES) {
    text += "  " + std::to_string(static_cast<int>(row.status)) + "  ";
    // Each '\n' in a meaning is followed by five blanks, the width of "  1  ", so the continued
    // text lines up under the first line of the meaning.
    for (char c : row.meaning) text += c == '\n' ? std::string("\n     ") : std::string(1, c);
    text += "\n";
  }
  return text;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += kds::texts::message_char(c);
  return out;
}

// Allocates nothing, so that "out of memory" gets out too.
void tell(std::string_view message) {
  // A fixed 512-byte line is used instead of a std::string, so a long message goes out in several
  // fwrite calls with no heap use.
  char line[512];
  std::size_t n = 0;
  auto put = [&](char c) {
    // The buffer is checked before each byte is stored, so n never goes past sizeof line.
    if (n == sizeof line) {
      std::fwrite(line, 1, n, stderr);
      n = 0;
    }
    line[n++] = c;
  };
  for (char c : std::string_view("kdsreport: ")) put(c);
  for (char c : message) put(kds::texts::message_char(c));
  put('\n');
  // This writes what is left after the last full block, including the newline.
  std::fwrite(line, 1, n, stderr);
  std::fflush(stderr);
}

#if !defined(_WIN32)

void die_of_closed_pipe() {
  // The default action is restored before raising SIGPIPE, so the process dies by the signal even
  // when the parent left SIGPIPE ignored; _exit gives the shell status 128 plus the signal number
  // if raise returns.
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);
}

int write_stdout(const char *buf, std::size_t n) {
  while (n > 0) {
    // write may take fewer bytes than asked; the loop moves past what was written and retries
    // after EINTR.
    ssize_t w = ::write(1, buf, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) die_of_closed_pipe();
      return errno;
    }
    buf += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

#else // Windows

// 141 is the status a shell shows for a death by SIGPIPE (128 + 13).
void die_of_closed_pipe() { std::_Exit(141); }

int write_stdout(const char *buf, std::size_t n) {
  // Binary mode keeps _write from turning "\n" into "\r\n".
  _setmode(1, _O_BINARY);
  while (n > 0) {
    // _write takes an unsigned count, so each call is capped at 0x10000000 bytes.
    int w = _write(1, buf, n > 0x10000000 ? 0x10000000u : static_cast<unsigned>(n));
    if (w < 0) {
      if (errno == EPIPE) die_of_closed_pipe();
      return errno;
    }
    buf += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

#endif

Output &Output::operator<<(std::string_view text) {
  // After the first failure, text is dropped rather than held, so memory does not grow.
  if (error_ != 0) return *this;
  held_.append(text.data(), text.size());
  if (held_.size() >= BLOCK) flush();
  return *this;
}

void Output::flush() {
  // error_ keeps only the first failure. The held text is cleared even when the write fails.
  if (error_ == 0 && !held_.empty()) { error_ = write_stdout(held_.data(), held_.size()); }
  held_.clear();
}

bool Output::finish() {
  flush();
  if (error_ == 0) return true;
  // told_ makes sure a second finish() after a failure returns false without repeating the
  // message.
  if (!told_) {
    told_ = true;
    tell("cannot write " + (what_.empty() ? std::string() : what_ + " ") +
         "to standard output: " + reason(error_));
  }
  return false;
}

bool write_out(std::string_view text, std::string what) {
  Output out(std::move(what));
  out << text;
  return out.finish();
}

} // namespace kdsreport
