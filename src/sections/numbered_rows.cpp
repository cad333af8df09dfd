/*
** Numbered tables, and the table of row layouts (row_layouts.def) that they
** share with the port, upper-entry and small sections. Each instance of a
** numbered table is one row: its number, then a few columns of values.
*/
#include <array>

#include "items/items.h"
#include "sections/layout.h"
#include "sections/layout_tables.h"
#include "sections/sections.h"

namespace kds {

namespace {

constexpr int LAYOUT_COUNT = sizeof row_layouts / sizeof row_layouts[0];
static_assert(LAYOUT_COUNT < 0xFF, "layout numbers are 8-bit");

constexpr uint8_t NO_LAYOUT = 0xFF;

/* ItemCode -> position in row_layouts, or NO_LAYOUT. */
constexpr std::array<uint8_t, MAX_ITEM_CODE + 1> layout_of = [] {
  std::array<uint8_t, MAX_ITEM_CODE + 1> slots{};
  for (uint8_t &slot : slots) slot = NO_LAYOUT;
  for (int k = 0; k < LAYOUT_COUNT; k++)
    if (row_layouts[k].code <= MAX_ITEM_CODE) slots[row_layouts[k].code] = (uint8_t)k;
  return slots;
}();

/* The value steps whose rows are written by one layout. */
constexpr bool takes_layout(ValueStep step) {
  return step == ValueStep::NUMBERED_ROW || step == ValueStep::PORT_ROW ||
         step == ValueStep::LINE_PORT_ROW || step == ValueStep::PHYSICAL_PORT_ROW ||
         step == ValueStep::UPPER_ENTRY_ROW || step == ValueStep::NAMED_NUMBER_ROW ||
         step == ValueStep::COUNTED_ROW;
}

/* Every layout belongs to an item of the same value step, once. */
constexpr bool layouts_match_items() {
  for (int k = 0; k < LAYOUT_COUNT; k++) {
    const LayoutRow &row = row_layouts[k];
    if (row.code > MAX_ITEM_CODE || !takes_layout(item_table[row.code].step)) return false;
    if (layout_of[row.code] != k) return false; /* the same ItemCode twice */
  }
  return true;
}
static_assert(layouts_match_items(), "a row layout names an ItemCode that prints no layout");

/* Every item that the dispatcher sends to a layout printer has its layout. */
constexpr bool items_have_layouts() {
  for (const ItemRow &item : item_table)
    if (takes_layout(item.step) && layout_of[item.code] == NO_LAYOUT) return false;
  return true;
}
static_assert(items_have_layouts(), "an item of a layout printer has no row layout");

/* The row number forms hold the item's last row number (its limit). */
constexpr bool row_numbers_fit() {
  for (const LayoutRow &row : row_layouts) {
    const uint16_t last = item_table[row.code].limit;
    for (int k = 0; k < row.layout.count; k++) {
      switch (row.layout.steps[k].op) {
      case Op::ROW_ZERO2:
      case Op::ROW_BLANK2:
        if (last > 99) return false;
        break;
      case Op::ROW_UNITS:
        if (last > 9) return false;
        break;
      case Op::ROW_LEFT8:
        if (last > 255) return false;
        break;
      case Op::ROW_RIGHT3:
        if (last > 999) return false;
        break;
      default: break;
      }
    }
  }
  return true;
}
static_assert(row_numbers_fit(), "a row number form is too narrow for its table");

constexpr int step_width(const Step &step) {
  switch (step.op) {
  case Op::ROW_ZERO2:
  case Op::ROW_BLANK2: return 2;
  case Op::ROW_UNITS:
  case Op::CHAR: return 1;
  case Op::ROW_LEFT6:
  case Op::SLOT_PORT: return 6;
  case Op::ROW_LEFT8: return 8;
  case Op::ROW_RIGHT3: return 3;
  case Op::PORT_NUMBER: return 4;
  case Op::SPACES:
  case Op::STARS: return step.n;
  case Op::CALL_NUMBER: return 7;
  case Op::TEXT: return step.pad_to;
  case Op::FIELD: {
    int w = step.dash_to;
    if (step.mark > w) w = step.mark;
    if (step.bare_mark > w) w = step.bare_mark;
    if (step.pad_to > w) w = step.pad_to;
    return w;
  }
  }
  return 0;
}

/* The fixed columns of a row leave room for its values in the line. */
constexpr bool fixed_columns_fit() {
  for (const LayoutRow &row : row_layouts) {
    const Layout &l = row.layout;
    int width = 0;
    for (int k = 0; k < l.count; k++) {
      int times = l.repeats && k >= l.repeat_from ? l.repeat_last + 1 : 1;
      width += times * step_width(l.steps[k]);
    }
    if (width > 75) return false;
  }
  return true;
}
static_assert(fixed_columns_fit(), "the fixed columns of a row take more than 75 characters");

} // namespace

void perform_item_layout(ValueStep step, const RowVars &vars) {
  const uint16_t item_code = current_item_code();
  if (item_code > MAX_ITEM_CODE || layout_of[item_code] == NO_LAYOUT) return;
  if (item_table[item_code].step == step)
    perform_layout(row_layouts[layout_of[item_code]].layout, vars);
}

void print_numbered_row() {
  RowVars vars;
  vars.i = list_cursor.current;
  vars.e = list_cursor.current;
  perform_item_layout(ValueStep::NUMBERED_ROW, vars);
}

} // namespace kds
