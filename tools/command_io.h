// kdsreport's side of the process: its exit statuses, its messages on
// standard error and its writes to standard output. Every subcommand returns
// an Exit up to main, tells its errors with tell() and writes its text through
// Output, so each failure is named the same way.
#ifndef KDSREPORT_COMMAND_IO_H
#define KDSREPORT_COMMAND_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kdsreport {

// The exit status of kdsreport; what each means is told by
// exit_status_text() (docs/command-line.md "Exit status").
enum class Exit : int {
  ok = 0,          // done; check and texts check found nothing
  findings = 1,    // check and texts check found something
  not_written = 1, // the report or the text could not be written
  differ = 1,      // delta --exit-code: the images (a pair of them) differ
  bad_input = 2,   // bad arguments, or an image or catalog that cannot be used
};

// The meaning of each exit status, as `kdsreport --help` and `kdsreport
// check --help` tell it: "Exit status:\n  0  done; ...\n".
std::string exit_status_text();

// The more serious of two statuses, for a command that does several things.
inline Exit worse(Exit a, Exit b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

// A path or text for a message: control characters (below 0x20, and 0x7F)
// read as '?', so that one message stays one line (message_char of the text
// library, the rule of every message of the project).
std::string printable(std::string_view text);

// Writes "kdsreport: MESSAGE" as one line on standard error, the message made
// printable.
void tell(std::string_view message);

// Writes all of buf to standard output. Returns 0 or an errno value; a reader
// that went away (a closed pipe) ends the process by SIGPIPE, as any filter.
int write_stdout(const char *buf, std::size_t n);

// Ends the process as a filter whose reader went away: by SIGPIPE (status
// 141 in a shell), also when the parent left SIGPIPE ignored.
[[noreturn]] void die_of_closed_pipe();

// Text of a command for standard output, written in blocks as it grows. After
// a failure the rest is dropped and the first error kept; finish() tells it.
class Output {
public:
  // `what` names the text in the message: "the list" gives "cannot write the
  // list to standard output: REASON"; "" gives "cannot write to standard
  // output: REASON".
  explicit Output(std::string what) : what_(std::move(what)) {}
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  Output &operator<<(std::string_view text);
  Output &operator<<(char c) { return *this << std::string_view(&c, 1); }
  Output &operator<<(const char *text) { return *this << std::string_view(text); }
  Output &operator<<(const std::string &text) { return *this << std::string_view(text); }
  Output &operator<<(std::int64_t number) { return *this << std::to_string(number); }
  Output &operator<<(std::uint64_t number) { return *this << std::to_string(number); }
  Output &operator<<(int number) { return *this << std::to_string(number); }
  Output &operator<<(unsigned number) { return *this << std::to_string(number); }

  // Writes what is held. True when all of the text reached standard output;
  // otherwise tells why (once) and returns false.
  bool finish();
  // Writes what is held now (before a message that must follow it).
  void flush();

private:
  std::string what_;
  std::string held_;
  int error_ = 0; // the first failure (errno)
  bool told_ = false;
};

// Writes all of text to standard output as an Output named `what` would.
bool write_out(std::string_view text, std::string what);

} // namespace kdsreport

#endif
