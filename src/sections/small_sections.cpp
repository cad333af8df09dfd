/*
** Sparse lists, paired rows and small sections: the lists of the entries
** present in two large tables (ItemCodes 19 and 22), the tables printed two
** entries to a row (54 to 76), the short sections that open each row with a
** fixed text (326, 332, 336), and the count of devices in use (77).
*/
#include "items/items.h"
#include "items/notices.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "sections/section_tables.h"
#include "sections/section_texts.h"
#include "sections/sections.h"
#include "texts/texts.h"
#include "values/values.h"

namespace kds {

namespace {

/* ---- ItemCode 19: the keyed list of table 83 ---------------------------- */

constexpr uint16_t LISTED_ENTRIES = 300;
constexpr uint8_t LISTED_NAME_WIDTH = 17;

/* The keyed read of table 83: word 0 the key, word 1 the keyed mark. An
** entry is present when the read succeeds and its byte 6 is not 0xFF. */
bool listed_entry_present(uint16_t key) {
  Record rec;
  rec.fill(0xFF);
  return read_ok(kds_read_keyed(LISTED_NUMBERS_TABLE, key, rec.bytes)) && rec.byte(6) != 0xFF;
}

/* ---- ItemCode 22: the entries of table 373 ------------------------------ */

constexpr uint8_t NUMBERED_ENTRY_WORDS = 11; /* up to 22 digits */

/* ---- Paired rows -------------------------------------------------------- */

constexpr const PairedTable *paired_table_of(uint16_t code) {
  for (const PairedTable &row : paired_tables)
    if (row.code == code) return &row;
  return nullptr;
}

/* Every paired item has its table, and its instances hold all its entries
** two to a row. (By position, not by pointer: the sanitizer builds do not
** take the address of the header's table as a constant.) */
constexpr int paired_position_of(uint16_t code) {
  for (size_t k = 0; k < sizeof paired_tables / sizeof paired_tables[0]; k++)
    if (paired_tables[k].code == code) return (int)k;
  return -1;
}

constexpr bool paired_tables_match_items() {
  for (const ItemRow &item : item_table) {
    const int k = paired_position_of(item.code);
    if ((item.step == ValueStep::PAIRED_ROW) != (k >= 0)) return false;
    if (k >= 0 && item.limit * 2 != paired_tables[k].entries) return false;
  }
  return true;
}
static_assert(paired_tables_match_items(), "a paired item has no table, or a table no item");

constexpr uint8_t PAIRED_VALUE_WIDTH = 25;

/* ---- ItemCode 326: one row per instance --------------------------------- */

static_assert(sizeof choice_rows / sizeof choice_rows[0] == item_table[326].limit);

/* ---- ItemCode 77 -------------------------------------------------------- */

constexpr uint16_t COUNTED_DEVICES = 39; /* devices 0..38; 39 is not looked at */
constexpr int EXCLUSIONS = 4;
constexpr int DEVICE_SUBENTRIES = 8;

/* A read that fails counts as an unassigned record. */
bool device_record_used(uint16_t table, uint16_t device, uint16_t j) {
  Record rec;
  return read_record(table, device, j, rec) != 0 && rec.word(0) != 0;
}

/* A row whose layout takes the instance alone. */
void perform_instance_layout(ValueStep step) {
  RowVars vars;
  vars.i = list_cursor.current;
  perform_item_layout(step, vars);
}

} // namespace

void print_next_listed_entry() {
  while (listed_entry_number < LISTED_ENTRIES) {
    if (listed_entry_present(listed_entry_number)) {
      const uint8_t start = line_buffer.length;
      uint8_t n = print_field(LISTED_NAMES_TABLE, NO_INDEX, NO_INDEX);
      if (n > 0) {
        if (n > LISTED_NAME_WIDTH)
          note_column(NoticeKind::WIDE_VALUE, LISTED_NAMES_TABLE, listed_entry_number, NO_INDEX,
                      true, n, LISTED_NAME_WIDTH);
        pad_column(LISTED_NAME_WIDTH, n);
        print_field(LISTED_NUMBERS_TABLE, NO_INDEX, NO_INDEX);
        listed_entry_number++;
        return;
      }
      /* No name: the number and blank it wrote are taken back, so that the
      ** next entry's row starts clean. */
      truncate_line(start);
    }
    listed_entry_number++;
  }
  list_cursor.current = (uint16_t)(list_cursor.limit - 1);
}

void print_next_numbered_entry() {
  ListCursor &cur = list_cursor;
  for (; cur.current < cur.limit; cur.current++) {
    Record rec;
    if (read_record(NUMBERED_ENTRIES_TABLE, cur.current, NO_INDEX, rec) == 0 || rec.byte(0) == 0xFF)
      continue;
    put_decimal_right(cur.current, 3); /* the entry number itself, from 0 */
    put_spaces(18);
    /* At most 11 words, whatever length the read reported. */
    uint8_t digits[2 * NUMBERED_ENTRY_WORDS];
    uint8_t n = decode_digit_words(rec.bytes, NUMBERED_ENTRY_WORDS, digits);
    if (n > sizeof digits) n = sizeof digits;
    for (uint8_t k = 0; k < n; k++) put_char(digits[k]);
    return;
  }
}

void print_paired_row() {
  const PairedTable *paired = paired_table_of(current_item_code());
  if (paired == nullptr) return;
  for (uint16_t n = (uint16_t)(2 * list_cursor.current); n <= 2 * list_cursor.current + 1; n++) {
    if (n == paired->entries) return;
    put_number3((uint8_t)(n + 1), 3, 1);
    put_spaces(3);
    uint8_t written = paired->column == BY_ENTRY ? print_field(paired->table, n, NO_INDEX)
                                                 : print_field(paired->table, paired->column, n);
    if (written > PAIRED_VALUE_WIDTH)
      note_column(NoticeKind::WIDE_VALUE, paired->table,
                  paired->column == BY_ENTRY ? n : paired->column,
                  paired->column == BY_ENTRY ? NO_INDEX : n, false, written, PAIRED_VALUE_WIDTH);
    dash_fill(PAIRED_VALUE_WIDTH, written);
    put_spaces(5);
  }
}

void print_choice_row() {
  if (list_cursor.current >= sizeof choice_rows / sizeof choice_rows[0]) return;
  RowVars vars;
  vars.i = list_cursor.current;
  perform_layout(choice_rows[list_cursor.current], vars);
}

void print_named_number_row() { perform_instance_layout(ValueStep::NAMED_NUMBER_ROW); }

void print_counted_row() { perform_instance_layout(ValueStep::COUNTED_ROW); }

uint8_t count_used_devices() {
  uint16_t excluded[EXCLUSIONS];
  int exclusions = 0;
  for (uint16_t k = 0; k < EXCLUSIONS; k++) {
    Record rec;
    if (read_record(DEVICE_EXCLUSIONS_TABLE, k, NO_INDEX, rec) != 0 && rec.word(0) != 0xFFFF)
      excluded[exclusions++] = rec.word(0);
  }
  uint8_t count = 0;
  for (uint16_t d = 0; d < COUNTED_DEVICES; d++) {
    bool skip = (db_rddtb_device_typ(d) & 0xFF) == 0xFF;
    for (int k = 0; k < exclusions; k++)
      if (excluded[k] == d) skip = true;
    if (skip) continue;
    for (uint16_t j = 0; j < DEVICE_SUBENTRIES; j++) {
      if (device_record_used(DEVICE_USE_TABLE, d, j) ||
          device_record_used(DEVICE_USE_MORE_TABLE, d, j)) {
        count++;
        break;
      }
    }
  }
  return count;
}

} // namespace kds
