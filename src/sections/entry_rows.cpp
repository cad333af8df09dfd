/*
** Entry tables: one row per entry (instances 0..39, or the upper entries
** 56..75), opening with the entry's call number and going on with a few of
** the entry's settings. Which columns a row has is chosen per ItemCode from
** a fixed set of column kinds (entry_rows.def, entry_columns.def).
*/
#include <array>

#include "items/items.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "sections/section_texts.h"
#include "sections/sections.h"
#include "texts/texts.h"

namespace kds {

namespace {

constexpr int KIND_LIMIT = 36;

/* Column kind -> position in entry_columns, or NO_KIND. */
constexpr std::array<uint8_t, KIND_LIMIT> column_of = [] {
  std::array<uint8_t, KIND_LIMIT> slots{};
  for (uint8_t &slot : slots) slot = NO_KIND;
  int k = 0;
  for (const EntryColumn &column : entry_columns) {
    if (column.kind < KIND_LIMIT) slots[column.kind] = (uint8_t)k;
    k++;
  }
  return slots;
}();

constexpr bool columns_are_unique() {
  int k = 0;
  for (const EntryColumn &column : entry_columns) {
    if (column.kind >= KIND_LIMIT || column_of[column.kind] != k) return false;
    k++;
  }
  return true;
}
static_assert(columns_are_unique(), "a column kind is out of range or given twice");

/* Every row opens with the call number and uses only known kinds. */
constexpr bool rows_use_known_kinds() {
  for (const EntryRow &row : entry_rows) {
    if (row.kinds[0] != 0) return false;
    for (int k = 0; k < MAX_ROW_KINDS && row.kinds[k] != NO_KIND; k++)
      if (row.kinds[k] >= KIND_LIMIT || column_of[row.kinds[k]] == NO_KIND) return false;
  }
  return true;
}
static_assert(rows_use_known_kinds(), "an entry row uses a column kind that has no column");

/* Entry rows and the items of print_entry_row match one to one. */
constexpr int entry_row_of(uint16_t code) {
  int k = 0;
  for (const EntryRow &row : entry_rows) {
    if (row.code == code) return k;
    k++;
  }
  return -1;
}

constexpr bool rows_match_items() {
  for (const EntryRow &row : entry_rows)
    if (row.code > MAX_ITEM_CODE || item_table[row.code].step != ValueStep::ENTRY_ROW ||
        &entry_rows[entry_row_of(row.code)] != &row)
      return false;
  for (const ItemRow &item : item_table)
    if (item.step == ValueStep::ENTRY_ROW && entry_row_of(item.code) < 0) return false;
  return true;
}
static_assert(rows_match_items(), "every item of print_entry_row needs exactly one entry row");

/* The entry index of the current row. */
uint16_t current_entry() {
  int k = entry_row_of(current_item_code());
  uint16_t first = k < 0 ? 0 : entry_rows[k].first_entry;
  return (uint16_t)(list_cursor.current + first);
}

RowVars entry_vars() {
  RowVars vars;
  vars.i = list_cursor.current;
  vars.e = current_entry();
  return vars;
}

} // namespace

void print_entry_column(uint8_t kind) {
  if (kind >= KIND_LIMIT || column_of[kind] == NO_KIND) return;
  perform_layout(entry_columns[column_of[kind]].layout, entry_vars());
}

void print_entry_row() {
  int k = entry_row_of(current_item_code());
  if (k < 0) return;
  const EntryRow &row = entry_rows[k];
  perform_layout(row.prefix, entry_vars());
  for (int c = 0; c < MAX_ROW_KINDS && row.kinds[c] != NO_KIND; c++)
    print_entry_column(row.kinds[c]);
}

void print_upper_entry_row() {
  RowVars vars;
  vars.i = list_cursor.current;
  perform_item_layout(ValueStep::UPPER_ENTRY_ROW, vars);
}

void print_next_assigned_entry() {
  ListCursor &cur = list_cursor;
  for (; cur.current < cur.limit; cur.current++) {
    Record rec;
    if (read_record(ASSIGNED_ENTRIES_TABLE, cur.current, NO_INDEX, rec) == 0) continue;
    const uint16_t assigned = rec.word(0);
    if (assigned == 0xFFFF) continue;
    print_entry_column(0); /* the call number of this entry */
    print_text(ASSIGNED_ENTRY_TEXT);
    put_char(' ');
    put_two_digits((uint8_t)((assigned & 0xFF) + 1), NO_SEPARATOR, 1);
    return;
  }
}

} // namespace kds
