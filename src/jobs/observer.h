/*
** The observer of the walk: the one interface through which the tool
** (kdsreport) runs the report library. It is internal to this project and not
** part of the shipped library's interface (include/kdsprint.h); the layering
** test lets tools/ include no other header of src/.
**
** A job runs as PrintKDS or PrintDeltaKDS does, into any destination of the
** report (a file name, or a writer of the caller's), and tells an Observer
** what it does while it does it:
** - item: every instance of every list entry as the dispatcher composed it
**   (its ItemCode, instance, place in the list and lines), in report order;
** - place: every place where the two images of a difference print differ
**   (a changed line, a row only A prints, a row only B prints), with the
**   heading lines of its group that are due before it;
** - notice: every place where the report prints something that can mislead
**   a reader (items/notices.h: a column that slides, a call number cut);
** - walk_ended: the walks have ended, the report is not yet closed.
** An observer sees the job on the job's own thread, between the call and its
** return. It may write into the report with put_report_bytes; it must not
** start another job on the same thread.
*/
#ifndef KDS_JOBS_OBSERVER_H
#define KDS_JOBS_OBSERVER_H

#include <cstddef>
#include <cstdint>

#include "items/notices.h"      /* Notice, NoticeKind */
#include "output/output.h"      /* ReportOutput, LINE_CAPACITY, the report stream */
#include "output/report_file.h" /* a report file of its own: a folder run's batch, descriptor names */

namespace kds {

/* One instance of one list entry as the dispatcher composed it. */
struct ComposedItem {
  uint16_t item;     /* ItemCode */
  uint16_t instance; /* the list cursor's current instance after composing */
  uint16_t entry;    /* the entry's place in the print list */
  /* Its lines, each with its CR LF (ItemCode 0: after the report's opening
  ** line end, which is part of the same bytes). */
  const uint8_t *bytes;
  uint8_t length;
};

/* What the walk of the difference print found at one place where the two
** images differ. */
enum class DeltaChange : uint8_t {
  CHANGED, /* both print a line there and the lines differ */
  ONLY_A,  /* a line only A prints (a row B does not have) */
  ONLY_B,  /* a line only B prints (a row A does not have) */
};

struct DeltaPlace {
  DeltaChange change;
  const uint8_t *a_line; /* null for ONLY_B */
  uint8_t a_length;
  const uint8_t *b_line; /* null for ONLY_A */
  uint8_t b_length;
  uint16_t a_entry, a_current; /* each walk's position after composing its line */
  uint16_t b_entry, b_current;
  uint16_t a_item, b_item; /* each walk's ItemCode there */
  /* The heading lines of the group, due before this place's lines (count 0
  ** when they have been shown already or the line is a heading itself). */
  int heading_count;
  const uint8_t (*heading_line)[LINE_CAPACITY];
  const uint8_t *heading_length;
};

struct Observer {
  void *context;
  void (*item)(void *context, const ComposedItem *item); /* print_report */
  void (*place)(void *context, const DeltaPlace *place); /* print_delta */
  void (*notice)(void *context, const Notice *notice);   /* either */
  void (*walk_ended)(void *context);                     /* either */
  /* print_delta: when set, the library writes no line of a place (the
  ** observer lays them out); else B's lines are written as PrintDeltaKDS
  ** writes them, and the observer only hears of the places. */
  bool writes_places;
};

/* Report modes, as the first argument of PrintKDS and PrintDeltaKDS. */
constexpr int32_t FULL_REPORT = 0;
constexpr int32_t SHORT_REPORT = 1;

/* The full print (PrintKDS) into any destination, observed when observer is
** not null. Returns 1 when the report was written, 0 when it was not
** (report_error tells why). */
int32_t print_report(int32_t mode, void *image, const ReportOutput &to,
                     const Observer *observer = nullptr);

/* The difference print (PrintDeltaKDS) into any destination, observed when
** observer is not null. The title names, when not null, stand in the title
** in place of the file names (a tool's names in the report's code page). */
int32_t print_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                    const char *file_name_b, const ReportOutput &to,
                    const Observer *observer = nullptr, const char *title_name_a = nullptr,
                    const char *title_name_b = nullptr);

/* Writes bytes into the report being written, at any length. */
inline void put_report_bytes(const uint8_t *bytes, size_t n) { put_long_bytes_out(bytes, n); }

/* The report stream itself (output/output.h), for bytes made elsewhere:
** open_report (to), put_report_bytes, close_report () write them as a report
** is written (a file is replaced only by the complete report), and
** report_error () tells the errno value of the last failure. */

} // namespace kds

#endif
