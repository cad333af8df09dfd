/*
** The LineBuffer, the OutputBuffer and the report's destination.
**
** Lines are gathered in a 32768-byte block that is written whenever the next
** piece would bring it to 32768 bytes, and once more when the report closes:
** the block never holds more than 32767 bytes and a line is never split
** between two writes. The block goes to a report file (report_file.h: a
** regular file is replaced only by a complete report) or to a writer of the
** caller's. The first write or close error is remembered, later blocks are
** dropped, and the job reports the failure.
*/
#include "output/output.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output/report_file.h"

namespace kds {

/* Every report runs on the thread that called it: its line, its file and its
** staging block belong to that thread. */
thread_local LineBuffer line_buffer;

/* The report being written by this thread. */
struct ReportOut {
  ReportFile file;
  ReportWriter writer; /* when not null, the blocks go here and not to file */
  void *context;
  bool open;
  uint8_t *block;
  uint32_t count;
  int error; /* errno value of the first failure, 0 while there is none */
};
static thread_local ReportOut out;
static thread_local int last_error;

void end_line() {
  if (line_buffer.length > LINE_TEXT_LIMIT) line_buffer.length = LINE_TEXT_LIMIT;
  line_buffer.bytes[line_buffer.length++] = '\r';
  line_buffer.bytes[line_buffer.length++] = '\n';
}

void truncate_line(uint8_t length) {
  if (length < line_buffer.length) line_buffer.length = length;
}

static bool open_failed(int error) {
  last_error = error;
  errno = error;
  return false;
}

bool open_report(const ReportOutput &to) {
  out = ReportOut{};
  last_error = 0;
  if (to.file_name == nullptr && to.writer == nullptr) return open_failed(EINVAL);
  out.block = (uint8_t *)std::malloc(OUTPUT_BLOCK);
  if (out.block == nullptr) return open_failed(ENOMEM);
  if (to.writer != nullptr) {
    out.writer = to.writer;
    out.context = to.context;
  } else if (int error = open_report_file(&out.file, to.file_name)) {
    std::free(out.block);
    out.block = nullptr;
    return open_failed(error);
  }
  out.open = true;
  return true;
}

void flush_output() {
  if (out.count == 0) return;
  if (out.open && out.error == 0) {
    out.error = out.writer != nullptr ? out.writer(out.context, out.block, out.count)
                                      : write_report_file(&out.file, out.block, out.count);
  }
  out.count = 0;
}

/* Appends n bytes (n below the block size) to the block, writing the block
** first when they would bring it to 32768 bytes or more. */
static void append_out(const uint8_t *bytes, size_t n) {
  assert(n < OUTPUT_BLOCK);
  if (out.block == nullptr || n == 0) return;
  if (out.count + n >= OUTPUT_BLOCK) flush_output();
  std::memcpy(out.block + out.count, bytes, n);
  out.count += (uint32_t)n;
}

void flush_line() { append_out(line_buffer.bytes, line_buffer.length); }
void put_byte_out(uint8_t byte) { append_out(&byte, 1); }
void put_bytes_out(const uint8_t *bytes, size_t n) { append_out(bytes, n); }

void put_long_bytes_out(const uint8_t *bytes, size_t n) {
  while (n > 0) {
    size_t piece = n < LINE_CAPACITY ? n : LINE_CAPACITY;
    append_out(bytes, piece);
    bytes += piece;
    n -= piece;
  }
}

bool close_report() {
  flush_output();
  int error = out.error;
  if (out.open && out.writer == nullptr) {
    /* Kept only when every write succeeded; the close itself may still fail
    ** (the flush to the disk, the rename). */
    int closing = close_report_file(&out.file, error == 0);
    if (error == 0) error = closing;
  }
  std::free(out.block);
  out = ReportOut{};
  last_error = error;
  if (error != 0) errno = error;
  return error == 0;
}

void abandon_report() {
  if (out.open && out.writer == nullptr) close_report_file(&out.file, false);
  std::free(out.block);
  out = ReportOut{};
}

int report_error() { return last_error; }

} // namespace kds
