/*
** The two print lists and the walk over them: the ListCursor, the instance
** limits and start values of every ItemCode, and the feature flags of table
** 577 that some items depend on.
*/
#include <cassert>

#include "items/items.h"
#include "jobs/jobs.h"
#include "jobs/print_lists.h"
#include "platform/db.h"
#include "platform/table_reads.h"

namespace kds {

/* Build-time checks: every ItemCode of either list has a value step, and
** each listed ItemCode stands in the main list - one of them twice. */
static constexpr bool list_is_covered(const uint16_t *list, int count) {
  for (int i = 0; i < count; i++)
    if (!is_listed(list[i])) return false;
  return true;
}
static_assert(list_is_covered(main_list, MAIN_LIST_COUNT),
              "every ItemCode of the main list has a row");
static_assert(list_is_covered(short_list, SHORT_LIST_COUNT),
              "every ItemCode of the short list has a row");

static constexpr bool every_listed_code_in_main_list() {
  for (const ItemRow &row : item_table) {
    if (!is_listed(row.code)) continue;
    bool found = false;
    for (uint16_t code : main_list) found = found || code == row.code;
    if (!found) return false;
  }
  return true;
}
static_assert(every_listed_code_in_main_list(), "a listed ItemCode is missing in the main list");
/* With the checks above: ItemCode 234 stands twice in the main list. */
static_assert(MAIN_LIST_COUNT == LISTED_ITEM_CODES + 1,
              "one ItemCode stands twice in the main list");

thread_local const uint16_t *print_list = main_list;
thread_local uint16_t print_list_count = MAIN_LIST_COUNT;
thread_local ListCursor list_cursor = {0, 0xFFFF, 0xFFFF};
thread_local uint16_t listed_entry_number;

uint16_t current_item_code() { return print_list[list_cursor.entry]; }

uint16_t get_feature_flag(uint16_t index) {
  Record rec;
  if (read_record(FEATURE_FLAGS_TABLE, index, NO_INDEX, rec) == 0) return 0;
  return rec.word(0);
}

void reset_cursor() {
  list_cursor.entry = 0;
  list_cursor.limit = 0xFFFF;
  list_cursor.current = 0xFFFF;
}

void set_instances() {
  uint16_t code = current_item_code();
  const ItemRow &row = item_table[code];
  assert(row.step != ValueStep::NOT_LISTED);
  if (row.limit == FEAT)
    list_cursor.limit = get_feature_flag(FEAT_FLAG) != 0 ? FEAT_ROWS : 1;
  else
    list_cursor.limit = row.limit;
  if (row.start == COUNTRY)
    list_cursor.current = (uint16_t)(db_rddtb_country_code() & 0xFF);
  else
    list_cursor.current = row.start;
  if (code == 19) listed_entry_number = 0;
}

int next_item() {
  if (list_cursor.current < (uint16_t)(list_cursor.limit - 1)) {
    list_cursor.current++;
    return 1;
  }
  if (list_cursor.entry + 1 >= print_list_count) return 0;
  list_cursor.entry++;
  set_instances();
  return 1;
}

bool select_item(uint16_t item_code) {
  for (uint16_t i = 0; i < print_list_count; i++) {
    if (print_list[i] == item_code) {
      list_cursor.entry = i;
      set_instances();
      return true;
    }
  }
  return false;
}

bool is_heading(uint16_t item_code) {
  return item_code <= MAX_ITEM_CODE && item_table[item_code].heading != 0;
}

} // namespace kds
