/*
** The difference print (PrintDeltaKDS): walks two images side by side
** through the same print list in one job state, and writes only the lines of
** image B that differ from those of image A, each group of them below the
** heading lines that introduce it, under a title naming both images.
**
** Each walk keeps its own JobSnapshot (line, cursor, listed_entry_number);
** every step on an image restores its snapshot and selects its image first.
*/
#include "kdsprint.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "jobs/delta.h"
#include "jobs/jobs.h"
#include "output/output.h"
#include "platform/db.h"
#include "texts/texts.h"

namespace kds {

void save_snapshot(JobSnapshot *s) {
  std::memcpy(s->line, line_buffer.bytes, LINE_CAPACITY);
  s->length = line_buffer.length;
  s->cursor = list_cursor;
  s->scan = listed_entry_number;
}

void restore_snapshot(const JobSnapshot *s) {
  std::memcpy(line_buffer.bytes, s->line, LINE_CAPACITY);
  line_buffer.length = s->length;
  list_cursor = s->cursor;
  listed_entry_number = s->scan;
}

static bool local_time(time_t when, struct tm *out) {
#if defined(_WIN32)
  return localtime_s(out, &when) == 0;
#else
  return localtime_r(&when, out) != nullptr;
#endif
}

/* The date and time texts of `when` in local time, or "--.--.----" and
** "--:--" when the time is not known or cannot be converted. */
static void format_time(bool known, time_t when, char *date, size_t date_size, char *time_text,
                        size_t time_size) {
  struct tm t;
  if (known && local_time(when, &t)) {
    std::snprintf(date, date_size, "%d.%02d.%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    std::snprintf(time_text, time_size, "%d:%02d", t.tm_hour, t.tm_min);
  } else {
    std::snprintf(date, date_size, "--.--.----");
    std::snprintf(time_text, time_size, "--:--");
  }
}

void format_file_time(const char *file_name, char *date, size_t date_size, char *time_text,
                      size_t time_size) {
  struct stat st;
  bool known = file_name != nullptr && stat(file_name, &st) == 0;
  format_time(known, known ? st.st_mtime : 0, date, date_size, time_text, time_size);
}

void format_current_time(char *date, size_t date_size, char *time_text, size_t time_size) {
  format_time(true, std::time(nullptr), date, date_size, time_text, time_size);
}

/* Writes the title template straight to the report with its "%s" replaced,
** in order, by the six strings (a seventh and later "%s" by nothing) and "%%"
** by "%". Any other '%' stands as it is with the byte after it. The template
** is text from outside: it never reaches a printf-family function. */
void write_delta_title(const uint8_t *title, const char *const strings[6]) {
  int next = 0;
  size_t k = 0;
  while (!is_text_end(title[k])) {
    size_t run = k;
    while (!is_text_end(title[run]) && title[run] != '%') run++;
    put_long_bytes_out(title + k, run - k);
    k = run;
    if (is_text_end(title[k])) break;
    uint8_t after = title[k + 1];
    if (after == 's') {
      if (next < 6) {
        put_long_bytes_out((const uint8_t *)strings[next], std::strlen(strings[next]));
      }
      next++;
      k += 2;
    } else if (after == '%') {
      put_byte_out('%');
      k += 2;
    } else if (is_text_end(after)) {
      put_byte_out('%');
      k += 1;
    } else {
      put_byte_out('%');
      put_byte_out(after);
      k += 2;
    }
  }
}

void note_heading(PendingHeadings *pending, uint16_t code, uint16_t instance, const uint8_t *line,
                  uint8_t length) {
  if (!is_heading(code)) return;
  if (instance == 0 && code > 0 && !is_heading((uint16_t)(code - 1)))
    pending->count = 0; /* a new group of headings starts */
  if (pending->count < MAX_PENDING_HEADINGS) {
    std::memcpy(pending->line[pending->count], line, LINE_CAPACITY);
    pending->length[pending->count] = length;
    pending->next_code = (uint16_t)(code + 1);
    pending->count++;
  }
}

static bool lines_differ(const JobSnapshot *a, const JobSnapshot *b) {
  return a->length != b->length || std::memcmp(a->line, b->line, a->length) != 0;
}

static uint16_t item_code_of(const JobSnapshot *s) { return print_list[s->cursor.entry]; }

/* Emits B's line, preceded once by the pending headings of its group when it
** is the ItemCode that directly follows them. */
static void emit_line(const JobSnapshot *b, PendingHeadings *pending) {
  if (pending->next_code != NO_HEADING_CODE && pending->next_code == item_code_of(b)) {
    put_byte_out('\r');
    put_byte_out('\n');
    for (int k = 0; k < pending->count; k++) put_bytes_out(pending->line[k], pending->length[k]);
    pending->next_code = NO_HEADING_CODE;
    pending->count = 0;
  }
  put_bytes_out(b->line, b->length);
}

struct Walk {
  void *image;
  JobSnapshot *snap;
  bool more;
};

static void step_print(Walk *w) {
  restore_snapshot(w->snap);
  set_db_ptr(w->image);
  print_item();
  save_snapshot(w->snap);
}

static void step_next_print(Walk *w) {
  restore_snapshot(w->snap);
  set_db_ptr(w->image);
  w->more = next_item() != 0;
  print_item();
  save_snapshot(w->snap);
}

static void step_next(Walk *w) {
  restore_snapshot(w->snap);
  set_db_ptr(w->image);
  w->more = next_item() != 0;
  save_snapshot(w->snap);
}

static void start_walk(Walk *w, int32_t mode) {
  set_up_job(mode);
  set_db_ptr(w->image);
  print_first_item();
  save_snapshot(w->snap);
}

} // namespace kds

extern "C" KDSPRINT_API int32_t PrintDeltaKDS(int32_t mode, void *image_a, void *image_b,
                                              const char *file_name_a, const char *file_name_b,
                                              const char *report_file_name) {
  using namespace kds;
  if (report_file_name == nullptr || file_name_a == nullptr) return 0;

  JobSnapshot *snap_a = (JobSnapshot *)std::malloc(sizeof(JobSnapshot));
  JobSnapshot *snap_b = (JobSnapshot *)std::malloc(sizeof(JobSnapshot));
  PendingHeadings *pending = (PendingHeadings *)std::malloc(sizeof(PendingHeadings));
  if (snap_a == nullptr || snap_b == nullptr || pending == nullptr) {
    std::free(snap_a);
    std::free(snap_b);
    std::free(pending);
    return 0;
  }

  char date_a[32], time_a[16], date_b[32], time_b[16];
  format_file_time(file_name_a, date_a, sizeof date_a, time_a, sizeof time_a);
  if (file_name_b != nullptr)
    format_file_time(file_name_b, date_b, sizeof date_b, time_b, sizeof time_b);
  else
    format_current_time(date_b, sizeof date_b, time_b, sizeof time_b);

  if (!open_report(report_file_name)) {
    std::free(snap_a);
    std::free(snap_b);
    std::free(pending);
    return 0;
  }

  Walk a = {image_a, snap_a, true};
  Walk b = {image_b, snap_b, true};
  start_walk(&a, mode);
  start_walk(&b, mode); /* image B stays selected for the title */

  put_byte_out('\r');
  put_byte_out('\n');
  const char *strings[6] = {file_name_a, date_a, time_a,
                            file_name_b != nullptr ? file_name_b : file_name_a, date_b, time_b};
  write_delta_title(get_delta_title(), strings);
  static const uint8_t blank_lines[4] = {'\r', '\n', '\r', '\n'};
  put_bytes_out(blank_lines, 4);

  if (lines_differ(snap_a, snap_b)) put_bytes_out(snap_b->line, snap_b->length);

  pending->count = 0;
  pending->next_code = NO_HEADING_CODE;
  while (a.more || b.more) {
    step_print(&a);
    step_print(&b);

    note_heading(pending, item_code_of(snap_b), snap_b->cursor.current, snap_b->line,
                 snap_b->length);

    /* Catch-up by instance number: lines only A prints are passed over,
    ** lines only B prints are emitted. */
    while (snap_a->cursor.current != snap_b->cursor.current && a.more && b.more) {
      while (snap_a->cursor.current < snap_b->cursor.current && a.more) step_next_print(&a);
      while (snap_a->cursor.current > snap_b->cursor.current && b.more) {
        emit_line(snap_b, pending);
        step_next_print(&b);
      }
    }

    if (lines_differ(snap_a, snap_b)) emit_line(snap_b, pending);

    step_next(&a);
    step_next(&b);
  }

  bool written = close_report();
  std::free(snap_a);
  std::free(snap_b);
  std::free(pending);
  return written ? 1 : 0;
}
