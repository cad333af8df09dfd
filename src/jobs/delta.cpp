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
#ifdef KDS_DELTA_TEST_SEAM
#include "jobs/delta_seam.h"
#endif
#include "items/items.h"
#include "items/notices.h"
#include "jobs/jobs.h"
#include "jobs/observer.h"
#include "kds_texts.h"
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

/* Times are 64-bit seconds everywhere: 32-bit Windows has a 32-bit time_t,
** but its C runtime converts 64-bit times (dates after 2038) too. */
static bool local_time(int64_t when, struct tm *out) {
#if defined(_WIN32)
  const __time64_t when64 = when;
  return _localtime64_s(out, &when64) == 0;
#else
  const time_t when_t = (time_t)when;
  return localtime_r(&when_t, out) != nullptr;
#endif
}

/* The date and time texts of `when` in local time, or "--.--.----" and
** "--:--" when the time is not known or cannot be converted. */
static void format_time(bool known, int64_t when, char *date, size_t date_size, char *time_text,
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
#if defined(_WIN32)
  /* The C runtime's 64-bit file time: dates after 2038 too. */
  struct _stat64 st;
  bool known = file_name != nullptr && _stat64(file_name, &st) == 0;
#else
  struct stat st;
  bool known = file_name != nullptr && stat(file_name, &st) == 0;
#endif
  format_time(known, known ? st.st_mtime : 0, date, date_size, time_text, time_size);
}

void format_current_time(char *date, size_t date_size, char *time_text, size_t time_size) {
#if defined(_WIN32)
  format_time(true, _time64(nullptr), date, date_size, time_text, time_size);
#else
  format_time(true, std::time(nullptr), date, date_size, time_text, time_size);
#endif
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

static void clear_headings(PendingHeadings *pending) {
  pending->count = 0;
  pending->next_code = NO_HEADING_CODE;
}

/* Emits B's line, preceded once by the pending headings of its group when it
** is the ItemCode that directly follows them. */
static void emit_line(const JobSnapshot *b, PendingHeadings *pending) {
  if (pending->next_code != NO_HEADING_CODE && pending->next_code == item_code_of(b)) {
    put_byte_out('\r');
    put_byte_out('\n');
    for (int k = 0; k < pending->count; k++) put_bytes_out(pending->line[k], pending->length[k]);
    clear_headings(pending);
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

#ifdef KDS_DELTA_TEST_SEAM
thread_local const uint16_t *delta_list_override = nullptr;
thread_local uint16_t delta_list_override_count = 0;
#endif

static void start_walk(Walk *w, int32_t mode) {
  set_up_job(mode);
#ifdef KDS_DELTA_TEST_SEAM
  if (delta_list_override != nullptr) {
    print_list = delta_list_override;
    print_list_count = delta_list_override_count;
  }
#endif
  set_db_ptr(w->image);
  print_first_item();
  save_snapshot(w->snap);
}

/* Both walks of one difference print and what it keeps between passes. */
struct DeltaWalk {
  Walk a, b;
  PendingHeadings *pending;   /* B's heading lines, as the report shows them */
  PendingHeadings *pending_a; /* A's heading lines, kept for the observer alone */
  const Observer *observer;   /* null: PrintDeltaKDS */
  bool opening;               /* comparing the lines of ItemCode 0, before the first pass */
};

/* Where a walk stands within its entry, as the walks are matched. Mostly the
** current instance; but ItemCode 19's instance counts the rows printed, not
** the entries, so its rows are matched by the key its list has reached (the
** call that finds no more entries stands behind every row), and an item of
** one instance numbered by the country code is one place whatever the
** number. */
constexpr uint32_t LISTED_END = 0x10000;

static bool holds_only_line_ends(const JobSnapshot *s) {
  for (int k = 0; k < s->length; k++)
    if (s->line[k] != '\r' && s->line[k] != '\n') return false;
  return true;
}

static uint32_t place_in_entry(const JobSnapshot *s) {
  const ItemRow &row = item_table[item_code_of(s)];
  if (row.step == ValueStep::NEXT_LISTED_ENTRY)
    return holds_only_line_ends(s) ? LISTED_END : s->scan; /* rows have a name */
  if (row.start == COUNTRY && row.limit == 1) return 0;
  return s->cursor.current;
}

/* The walks' order: a walk stands behind the other when its entry comes
** earlier in the list or, on the same entry, its place within the entry is
** lower. Sections that skip entries that print nothing can leave one walk a
** series ahead of the other; ordering by entry first lets the other one
** catch up instead of comparing instances of different ItemCodes. */
static bool stands_behind(const JobSnapshot *x, const JobSnapshot *y) {
  if (x->cursor.entry != y->cursor.entry) return x->cursor.entry < y->cursor.entry;
  return place_in_entry(x) < place_in_entry(y);
}

static bool same_place(const DeltaWalk *w) {
  const JobSnapshot *a = w->a.snap, *b = w->b.snap;
  return a->cursor.entry == b->cursor.entry && place_in_entry(a) == place_in_entry(b);
}

static void note_line(PendingHeadings *pending, const JobSnapshot *s) {
  note_heading(pending, item_code_of(s), s->cursor.current, s->line, s->length);
}

/* One place where the images differ: B's line goes into the report, unless
** the observer writes the places; the observer hears of both lines with the
** headings due before them. A line only A prints reaches the observer alone. */
static void report_place(DeltaWalk *w, DeltaChange change) {
  const JobSnapshot *a = w->a.snap, *b = w->b.snap;
  const Observer *o = w->observer;
  const bool written = o == nullptr || !o->writes_places;
  if (o == nullptr || o->place == nullptr) {
    if (change != DeltaChange::ONLY_A) emit_line(b, w->pending);
    return;
  }
  uint16_t code = item_code_of(change == DeltaChange::ONLY_A ? a : b);
  const PendingHeadings *shown = nullptr;
  if (w->pending->next_code == code)
    shown = w->pending;
  else if (change == DeltaChange::ONLY_A && w->pending_a->next_code == code)
    shown = w->pending_a;
  DeltaPlace place = {};
  place.change = change;
  if (change != DeltaChange::ONLY_B) {
    place.a_line = a->line;
    place.a_length = a->length;
  }
  if (change != DeltaChange::ONLY_A) {
    place.b_line = b->line;
    place.b_length = b->length;
  }
  place.a_entry = a->cursor.entry;
  place.a_current = a->cursor.current;
  place.b_entry = b->cursor.entry;
  place.b_current = b->cursor.current;
  /* The opening lines are the first entry's: the walks have moved on. */
  place.a_item = w->opening ? print_list[0] : item_code_of(a);
  place.b_item = w->opening ? print_list[0] : item_code_of(b);
  if (shown != nullptr) {
    place.heading_count = shown->count;
    place.heading_line = shown->line;
    place.heading_length = shown->length;
  }
  if (written) {
    /* The report's own line first, with its headings (which only B's lines
    ** show); the observer then hears of the place. */
    if (change != DeltaChange::ONLY_A) emit_line(b, w->pending);
    o->place(o->context, &place);
    return;
  }
  o->place(o->context, &place);
  /* A group's headings are shown once, whichever walk's line came first. */
  if (w->pending->next_code == code) clear_headings(w->pending);
  if (w->pending_a->next_code == code) clear_headings(w->pending_a);
}

/* Brings the walks onto the same place: lines of the walk that stands behind
** are a row the other image does not print; B's are reported, A's passed
** over (or given to the observer). A walk moved onto a new entry has its heading
** line noted as in a normal pass. */
static void catch_up(DeltaWalk *w) {
  JobSnapshot *a = w->a.snap, *b = w->b.snap;
  while (!same_place(w) && w->a.more && w->b.more) {
    while (stands_behind(a, b) && w->a.more) {
      if (w->observer != nullptr) report_place(w, DeltaChange::ONLY_A);
      uint16_t entry = a->cursor.entry;
      step_next_print(&w->a);
      if (a->cursor.entry != entry) note_line(w->pending_a, a);
    }
    while (stands_behind(b, a) && w->b.more) {
      report_place(w, DeltaChange::ONLY_B);
      uint16_t entry = b->cursor.entry;
      step_next_print(&w->b);
      if (b->cursor.entry != entry) note_line(w->pending, b);
    }
  }
}

int32_t print_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                    const char *file_name_b, const ReportOutput &report, const Observer *observer,
                    const char *title_name_a, const char *title_name_b) {
  if (file_name_a == nullptr) {
    set_job_error(KDS_ERROR_ARGUMENT, 0);
    return 0;
  }

  JobSnapshot *snap_a = (JobSnapshot *)std::malloc(sizeof(JobSnapshot));
  JobSnapshot *snap_b = (JobSnapshot *)std::malloc(sizeof(JobSnapshot));
  PendingHeadings *pending = (PendingHeadings *)std::malloc(sizeof(PendingHeadings));
  PendingHeadings *pending_a = (PendingHeadings *)std::malloc(sizeof(PendingHeadings));
  auto free_all = [&]() {
    std::free(snap_a);
    std::free(snap_b);
    std::free(pending);
    std::free(pending_a);
  };
  if (snap_a == nullptr || snap_b == nullptr || pending == nullptr || pending_a == nullptr) {
    free_all();
    set_job_error(KDS_ERROR_MEMORY, 0);
    return 0;
  }

  char date_a[32], time_a[16], date_b[32], time_b[16];
  format_file_time(file_name_a, date_a, sizeof date_a, time_a, sizeof time_a);
  if (file_name_b != nullptr)
    format_file_time(file_name_b, date_b, sizeof date_b, time_b, sizeof time_b);
  else
    format_current_time(date_b, sizeof date_b, time_b, sizeof time_b);

  if (!open_report(report)) {
    free_all();
    set_report_error();
    return 0;
  }
  /* Both images are selected before anything is written. */
  if (set_db_ptr(image_a) == 0 || set_db_ptr(image_b) == 0) {
    abandon_report();
    free_all();
    set_job_error(KDS_ERROR_IMAGE, 0);
    return 0;
  }

  const bool held = kds_texts_hold() != 0; /* no catalog load while the texts are read */
  DeltaWalk w = {};
  w.a = {image_a, snap_a, true};
  w.b = {image_b, snap_b, true};
  w.pending = pending;
  w.pending_a = pending_a;
  clear_headings(pending);
  clear_headings(pending_a);
  w.observer = observer;
  const bool observes_places = observer != nullptr && observer->place != nullptr;
  if (observer != nullptr && observer->notice != nullptr)
    set_notice_hook(observer->notice, observer->context);

  start_walk(&w.a, mode);
  start_walk(&w.b, mode); /* image B stays selected for the title */

  put_byte_out('\r');
  put_byte_out('\n');
  const char *shown_a = file_name_a, *shown_b = file_name_b != nullptr ? file_name_b : file_name_a;
  if (title_name_a != nullptr) shown_a = title_name_a;
  if (title_name_b != nullptr) shown_b = title_name_b;
  const char *strings[6] = {shown_a, date_a, time_a, shown_b, date_b, time_b};
  write_delta_title(get_delta_title(), strings);
  static const uint8_t blank_lines[4] = {'\r', '\n', '\r', '\n'};
  put_bytes_out(blank_lines, 4);

  w.opening = true;
  if (lines_differ(snap_a, snap_b)) report_place(&w, DeltaChange::CHANGED);
  w.opening = false;

  while (w.a.more || w.b.more) {
    step_print(&w.a);
    step_print(&w.b);
    note_line(pending, snap_b);
    if (observes_places) note_line(pending_a, snap_a);

    catch_up(&w);

    if (lines_differ(snap_a, snap_b)) report_place(&w, DeltaChange::CHANGED);

    step_next(&w.a);
    step_next(&w.b);
  }

  if (observer != nullptr && observer->walk_ended != nullptr)
    observer->walk_ended(observer->context);
  if (observer != nullptr && observer->notice != nullptr) set_notice_hook(nullptr, nullptr);
  if (held) kds_texts_release();
  bool written = close_report();
  free_all();
  if (written)
    set_job_error(KDS_OK, 0);
  else
    set_report_error();
  return written ? 1 : 0;
}

} // namespace kds

extern "C" KDSPRINT_API int32_t PrintDeltaKDS(int32_t mode, void *image_a, void *image_b,
                                              const char *file_name_a, const char *file_name_b,
                                              const char *report_file_name) {
  if (report_file_name == nullptr) {
    kds::set_job_error(KDS_ERROR_ARGUMENT, 0);
    return 0;
  }
  return kds::print_delta(mode, image_a, image_b, file_name_a, file_name_b,
                          kds::ReportOutput{report_file_name, nullptr, nullptr});
}
