/*
** Report output: the line under composition (LineBuffer), the 32 KiB staging
** block in front of the report file (OutputBuffer), and the two-digit, date
** and time writers that every printer shares.
**
** A line holds at most 135 bytes with its line end: put_char keeps a byte only
** while the line holds fewer than 133 bytes (later bytes are dropped), and
** end_line cuts the line to 133 bytes before it appends CR LF.
*/
#ifndef KDS_OUTPUT_H
#define KDS_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kds {

constexpr int LINE_CAPACITY = 135;   /* bytes of a line, line end included */
constexpr int LINE_TEXT_LIMIT = 133; /* bytes before the final CR LF */
constexpr uint32_t OUTPUT_BLOCK = 0x8000;

struct LineBuffer {
  uint8_t bytes[LINE_CAPACITY];
  uint8_t length;
};

extern thread_local LineBuffer line_buffer; /* one per thread */

/* Composing a line. These run for every character of the report, so they
** are inline. */
inline void clear_line() { line_buffer.length = 0; }

inline void put_char(uint8_t byte) {
  if (line_buffer.length < LINE_TEXT_LIMIT) line_buffer.bytes[line_buffer.length++] = byte;
}

/* A byte that a value copies from the image into the line: a control byte
** (below 0x20, and 0x7F) shows as a blank, so that a line stays one line and
** keeps its columns, and no escape sequence reaches a terminal. Every other
** byte, 0x80 and above included, stays as it is. Texts of the catalog and
** the label recipes' own bytes do not come through here. */
inline void put_image_char(uint8_t byte) { put_char(byte < 0x20 || byte == 0x7F ? ' ' : byte); }

/* n copies of a byte, as far as the line has room for them. */
inline void put_repeated(uint8_t byte, unsigned n) {
  unsigned room = line_buffer.length < LINE_TEXT_LIMIT ? LINE_TEXT_LIMIT - line_buffer.length : 0;
  if (n > room) n = room;
  std::memset(line_buffer.bytes + line_buffer.length, byte, n);
  line_buffer.length = (uint8_t)(line_buffer.length + n);
}

inline void put_spaces(uint8_t n) { put_repeated(' ', n); }

void end_line();
/* Takes back everything appended after the line held `length` bytes. */
void truncate_line(uint8_t length);

/* Where a report goes: the file named file_name (report_file.h), or, when
** writer is set, each block in turn to writer, which returns 0 or an errno
** value (the report then fails, and later blocks are dropped). */
typedef int (*ReportWriter)(void *context, const uint8_t *bytes, size_t n);
struct ReportOutput {
  const char *file_name;
  ReportWriter writer;
  void *context;
};

/* A registry of the temporary files' names, process-wide, for a signal
** handler that removes them before the process dies (a tool's; the library
** has none of its own). take registers a name before a file is created
** under it (signals held meanwhile) and returns a slot, or -1 for none;
** give_back (slot) follows once the file is renamed or removed. Both are
** called from any thread that writes a report. Set it before any report is
** written; null (the start) registers nothing. (Not used on
** Windows.) */
struct TemporaryNames {
  int (*take)(const char *name);
  void (*give_back)(int slot);
};
void set_temporary_names(const TemporaryNames *names);

/* The report's destination and its staging block. open_report returns false
** when the file cannot be created or the block not allocated (nothing is left
** open, nothing created; errno and report_error tell why). */
bool open_report(const ReportOutput &to);
inline bool open_report(const char *file_name) {
  return open_report(ReportOutput{file_name, nullptr, nullptr});
}
void flush_line();
void put_byte_out(uint8_t byte);
void put_bytes_out(const uint8_t *bytes, size_t n);      /* n at most one line */
void put_long_bytes_out(const uint8_t *bytes, size_t n); /* any n, in pieces */
void flush_output();
/* Writes what is staged, completes the file (a replaced file only now takes
** its place), frees the block. Returns false when a write, the flush to the
** disk, the close or the rename failed at any time since open_report; a file
** being replaced then stays as it was. */
bool close_report();
/* Ends the report without writing what is staged: a file being replaced
** stays as it was, a new one is not created. */
void abandon_report();
/* The errno value of the last open_report or close_report of this thread
** that failed, 0 after one that succeeded. */
int report_error();

/* Two-digit numbers, dates and times. */
constexpr uint8_t NO_SEPARATOR = 0xFF;

inline uint8_t digit_char(uint8_t value) { return (uint8_t)('0' + value % 10); }

/* A value above 99 shows its last two digits; a leading zero shows as a
** blank unless leading_zero is set. */
inline void put_two_digits(uint8_t value, uint8_t separator, uint8_t leading_zero) {
  value = (uint8_t)(value % 100);
  uint8_t tens = (uint8_t)('0' + value / 10);
  put_char(tens == '0' && leading_zero == 0 ? ' ' : tens);
  put_char(digit_char(value));
  if (separator != NO_SEPARATOR) put_char(separator);
}

void put_date(uint8_t day, uint8_t month, uint8_t year);
void put_time(uint8_t hours, uint8_t minutes, uint8_t seconds);

} // namespace kds

#endif
