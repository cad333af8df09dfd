/*
** The per-ItemCode table of the print jobs (rows in items.def).
*/
#ifndef KDS_ITEMS_ITEMS_H
#define KDS_ITEMS_ITEMS_H

#include <cstdint>

#include "items/cursor.h"

namespace kds {

enum class ValueStep : uint8_t {
  NOT_LISTED,     /* in neither list */
  NONE,           /* the label alone */
  END_LINE,       /* a line end at once */
  FIELD,          /* print_field(table, -, -) */
  FIELD_CURRENT,  /* print_field(table, current, -) */
  FIELD_FIXED,    /* print_field(table, index, -) */
  TEXT_FIELD,     /* print_text(text), a blank, print_field(table, -, -) */
  DATE_TIME,      /* ItemCode 0: fields 11 and 15 */
  FIELD_END_LINE, /* print_field(table, -, -), a line end */
  DEVICE_COUNT,   /* count_used_devices() in decimal */
  NUMBERED_ROW,
  PORT_ROW,
  LINE_PORT_ROW,
  PHYSICAL_PORT_ROW,
  PHYSICAL_PORT_NUMBER_ROW,
  BOARD_ROW,
  ENTRY_ROW,
  UPPER_ENTRY_ROW,
  NEXT_ASSIGNED_ENTRY,
  NEXT_LISTED_ENTRY,
  NEXT_NUMBERED_ENTRY,
  PAIRED_ROW,
  CHOICE_ROW,
  NAMED_NUMBER_ROW,
  COUNTED_ROW,
};

enum class ExtraEnd : uint8_t { NONE, ALWAYS, LAST };

constexpr uint16_t FEAT = 0xFFFF;    /* limit 16 with feature flag 3, else 1 */
constexpr uint16_t COUNTRY = 0xFFFF; /* start at the country code */

struct ItemRow {
  uint16_t code;
  uint16_t limit;
  uint16_t start;
  ValueStep step;
  uint16_t table;
  uint16_t index;
  uint16_t text;
  uint8_t flag;
  ExtraEnd end;
  uint8_t heading;
};

constexpr ItemRow item_table[MAX_ITEM_CODE + 1] = {
#define ITEM(code, limit, start, step, table, index, text, flag, end, heading)                     \
  {code, limit, start, ValueStep::step, table, index, text, flag, ExtraEnd::end, heading},
#include "items/items.def"
#undef ITEM
};

} // namespace kds

#endif
