/*
** The list cursor: where the print job stands in its print list, and the few
** facts about the lists that every printer asks for. The job (jobs/) owns
** the cursor and moves it from entry to entry and instance to instance; the
** section printers' searches move the current instance on to the next row
** that exists (or to the end of the series); labels and values only read it.
*/
#ifndef KDS_ITEMS_CURSOR_H
#define KDS_ITEMS_CURSOR_H

#include <cstdint>

namespace kds {

/* The job's position in its print list. */
struct ListCursor {
  uint16_t entry;   /* position of the current entry in the list */
  uint16_t limit;   /* one more than the last instance number */
  uint16_t current; /* the current instance number */
};

/* Per thread, as all job state (jobs/jobs.h). */
extern thread_local ListCursor list_cursor;
extern thread_local uint16_t listed_entry_number; /* key of ItemCode 19's keyed reads */

/* The ItemCode of the cursor's entry. */
uint16_t current_item_code();
/* Entry `index` of table 577 (the feature flags), 0 when it cannot be read. */
uint16_t get_feature_flag(uint16_t index);

} // namespace kds

#endif
