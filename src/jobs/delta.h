/*
** The difference print's own state: one JobSnapshot per image and the
** heading lines of image B kept pending until a line of their group differs.
*/
#ifndef KDS_JOBS_DELTA_H
#define KDS_JOBS_DELTA_H

#include <cstdint>

#include "jobs/observer.h"
#include "jobs/jobs.h"
#include "output/output.h"

namespace kds {

struct JobSnapshot {
  uint8_t line[LINE_CAPACITY];
  uint8_t length;
  ListCursor cursor;
  uint16_t scan; /* listed_entry_number */
};

constexpr int MAX_PENDING_HEADINGS = 10;
constexpr uint16_t NO_HEADING_CODE = 0xFFFF;

struct PendingHeadings {
  uint8_t line[MAX_PENDING_HEADINGS][LINE_CAPACITY];
  uint8_t length[MAX_PENDING_HEADINGS];
  int count;
  uint16_t next_code; /* the ItemCode after the last saved heading */
};

void save_snapshot(JobSnapshot *snapshot);
void restore_snapshot(const JobSnapshot *snapshot);

/* Keeps B's line when its ItemCode is a heading: a heading at instance 0
** whose ItemCode - 1 is no heading starts a new group; at most 10 are kept. */
void note_heading(PendingHeadings *pending, uint16_t code, uint16_t instance, const uint8_t *line,
                  uint8_t length);

} // namespace kds

#endif
