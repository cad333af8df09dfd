/*
** The print jobs as the tool reaches them: the full print into any
** destination, and the difference print with a hook, the narrow interface through which a
** tool (kdsreport's unified view, tools/unified.cpp) lays out the places where
** two images differ. It is internal to this project and not part of the
** shipped library's interface (include/kdsprint.h); the rest of the
** difference print's state stays in jobs/delta.h.
*/
#ifndef KDS_JOBS_DELTA_HOOK_H
#define KDS_JOBS_DELTA_HOOK_H

#include <cstddef>
#include <cstdint>

#include "output/output.h" /* LINE_CAPACITY */

namespace kds {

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
  /* The heading lines of the group, due before this place's lines (count 0
  ** when they have been shown already or the line is a heading itself). */
  int heading_count;
  const uint8_t (*heading_line)[LINE_CAPACITY];
  const uint8_t *heading_length;
};

/* Called at every place where the images differ, in report order, instead of
** writing B's line; it may write into the report with put_report_bytes. */
using DeltaHook = void (*)(void *context, const DeltaPlace *place);

struct DeltaOptions {
  DeltaHook hook; /* null: the difference report itself */
  void *context;
  /* With a hook: called once the walks have ended, before the report is
  ** closed, so that the hook can write what it held back. */
  void (*walk_ended)(void *context);
  /* When not null, set to the number of passes in which the walks stood on
  ** different entries of the list when the catch-up began. */
  int *passes_apart;
  /* When not null, incremented at every place where the images differ (a
  ** changed line, a row only A or only B prints), with or without a hook:
  ** the number of the report's changes, counted while it is written. */
  long *places;
  /* The names as the title shows them (a tool's names in the report's code
  ** page); null: the file names as they are. */
  const char *title_name_a;
  const char *title_name_b;
};

/* The full print (PrintKDS) into any destination of the report. */
int32_t print_report(int32_t mode, void *image, const ReportOutput &to);

/* The difference print, as PrintDeltaKDS (options null) or with a hook that
** receives every difference in its place. Returns 1 when the report was
** written, 0 when it was not. */
int32_t print_delta(int32_t mode, void *image_a, void *image_b, const char *file_name_a,
                    const char *file_name_b, const ReportOutput &report,
                    const DeltaOptions *options);

/* Writes bytes into the report that the hook is called for, at any length. */
inline void put_report_bytes(const uint8_t *bytes, size_t n) { put_long_bytes_out(bytes, n); }

} // namespace kds

#endif
