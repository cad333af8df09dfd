/*
** The LineBuffer, the OutputBuffer and the report file.
**
** Lines are gathered in a 32768-byte block that is written whenever the next
** piece would bring it to 32768 bytes, and once more when the report closes:
** the block never holds more than 32767 bytes and a line is never split
** between two writes. Write and close errors are remembered so that the job
** can report them.
*/
#include "output/output.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kds {

/* Every report runs on the thread that called it: its line, its file and its
** staging block belong to that thread. */
thread_local LineBuffer line_buffer;

static thread_local FILE *report_file;
static thread_local uint8_t *out_block;
static thread_local uint32_t out_count;
static thread_local bool out_failed;

void end_line() {
  if (line_buffer.length > LINE_TEXT_LIMIT) line_buffer.length = LINE_TEXT_LIMIT;
  line_buffer.bytes[line_buffer.length++] = '\r';
  line_buffer.bytes[line_buffer.length++] = '\n';
}

void truncate_line(uint8_t length) {
  if (length < line_buffer.length) line_buffer.length = length;
}

bool open_report(const char *file_name) {
  report_file = nullptr;
  out_block = nullptr;
  out_count = 0;
  out_failed = false;
  if (file_name == nullptr) return false;
  FILE *f = std::fopen(file_name, "wb");
  if (f == nullptr) return false;
  out_block = (uint8_t *)std::malloc(OUTPUT_BLOCK);
  if (out_block == nullptr) {
    std::fclose(f);
    return false;
  }
  /* The block is the only buffer: each flush is one write to the file. */
  std::setvbuf(f, nullptr, _IONBF, 0);
  report_file = f;
  return true;
}

void flush_output() {
  if (out_count == 0) return;
  if (report_file != nullptr && std::fwrite(out_block, 1, out_count, report_file) != out_count)
    out_failed = true;
  out_count = 0;
}

/* Appends n bytes (n below the block size) to the block, writing the block
** first when they would bring it to 32768 bytes or more. */
static void append_out(const uint8_t *bytes, size_t n) {
  assert(n < OUTPUT_BLOCK);
  if (out_block == nullptr || n == 0) return;
  if (out_count + n >= OUTPUT_BLOCK) flush_output();
  std::memcpy(out_block + out_count, bytes, n);
  out_count += (uint32_t)n;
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
  bool ok = !out_failed;
  if (report_file != nullptr) {
    if (std::fflush(report_file) != 0 || std::ferror(report_file)) ok = false;
    if (std::fclose(report_file) != 0) ok = false;
  }
  std::free(out_block);
  report_file = nullptr;
  out_block = nullptr;
  out_count = 0;
  out_failed = false;
  return ok;
}

} // namespace kds
