/*
** The per-ItemCode table of the print jobs (rows in items.def).
*/
#ifndef KDS_ITEMS_ITEMS_H
#define KDS_ITEMS_ITEMS_H

#include <cstdint>
#include <iterator>

#include "items/cursor.h"

namespace kds {

/* What follows an ItemCode's label on its line (value_steps.def). */
enum class ValueStep : uint8_t {
#define VALUE_STEP(name) name,
#include "items/value_steps.def"
};

/* The steps' names, by ValueStep, for the describing code. */
inline constexpr const char *value_step_names[] = {
#define VALUE_STEP(name) #name,
#include "items/value_steps.def"
};

enum class ExtraEnd : uint8_t { NONE, ALWAYS, LAST };

constexpr uint16_t FEAT = 0xFFFF; /* limit FEAT_ROWS with feature flag FEAT_FLAG, else 1 */
constexpr uint16_t FEAT_FLAG = 3;
constexpr uint16_t FEAT_ROWS = 16;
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

/* One row per ItemCode from 0 on, in order (checked below). */
constexpr ItemRow item_table[] = {
#define ITEM(code, limit, start, step, table, index, text, flag, end, heading)                     \
  {code, limit, start, ValueStep::step, table, index, text, flag, ExtraEnd::end, heading},
#include "items/items.def"
#undef ITEM
};

constexpr uint16_t MAX_ITEM_CODE = std::size(item_table) - 1;

static_assert(
    [] {
      for (int c = 0; c <= MAX_ITEM_CODE; c++)
        if (item_table[c].code != c) return false;
      return true;
    }(),
    "item table rows out of order");

/* The ItemCodes that stand in the print lists: those with a value step. */
constexpr bool is_listed(uint16_t code) {
  return code <= MAX_ITEM_CODE && item_table[code].step != ValueStep::NOT_LISTED;
}

constexpr int LISTED_ITEM_CODES = [] {
  int n = 0;
  for (const ItemRow &row : item_table)
    if (row.step != ValueStep::NOT_LISTED) n++;
  return n;
}();

} // namespace kds

#endif
