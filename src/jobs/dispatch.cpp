/*
** The item dispatcher: composes in the LineBuffer everything that the
** current instance of the current list entry adds to the report - its label,
** its value step and its line ends. What differs by ItemCode is in items.def.
*/
#include "items/items.h"
#include "jobs/jobs.h"
#include "items/notices.h"
#include "labels/labels.h"
#include "output/output.h"
#include "platform/db.h"
#include "platform/table_reads.h"
#include "sections/sections.h"
#include "texts/texts.h"
#include "values/values.h"

namespace kds {

static void perform_value_step(const ItemRow &row) {
  switch (row.step) {
  case ValueStep::NOT_LISTED:
  case ValueStep::NONE: break;
  case ValueStep::END_LINE: end_line(); break;
  case ValueStep::FIELD: print_field(row.table, NO_INDEX, NO_INDEX); break;
  case ValueStep::FIELD_CURRENT: print_field(row.table, list_cursor.current, NO_INDEX); break;
  case ValueStep::FIELD_FIXED: print_field(row.table, row.index, NO_INDEX); break;
  case ValueStep::TEXT_FIELD:
    print_text(row.text);
    put_char(' ');
    print_field(row.table, NO_INDEX, NO_INDEX);
    break;
  case ValueStep::DATE_TIME:
    put_spaces(3);
    print_field(REPORT_DATE_TABLE, NO_INDEX, NO_INDEX);
    put_spaces(3);
    print_field(REPORT_TIME_TABLE, NO_INDEX, NO_INDEX);
    end_line();
    break;
  case ValueStep::FIELD_END_LINE:
    print_field(row.table, NO_INDEX, NO_INDEX);
    end_line();
    break;
  case ValueStep::DEVICE_COUNT: put_decimal(count_used_devices()); break;
  case ValueStep::NUMBERED_ROW: print_numbered_row(); break;
  case ValueStep::PORT_ROW: print_port_row(); break;
  case ValueStep::LINE_PORT_ROW: print_line_port_row(); break;
  case ValueStep::PHYSICAL_PORT_ROW: print_physical_port_row(); break;
  case ValueStep::PHYSICAL_PORT_NUMBER_ROW: print_physical_port_number_row(); break;
  case ValueStep::BOARD_ROW: print_board_row(); break;
  case ValueStep::ENTRY_ROW: print_entry_row(); break;
  case ValueStep::UPPER_ENTRY_ROW: print_upper_entry_row(); break;
  case ValueStep::NEXT_ASSIGNED_ENTRY: print_next_assigned_entry(); break;
  case ValueStep::NEXT_LISTED_ENTRY: print_next_listed_entry(); break;
  case ValueStep::NEXT_NUMBERED_ENTRY: print_next_numbered_entry(); break;
  case ValueStep::PAIRED_ROW: print_paired_row(); break;
  case ValueStep::CHOICE_ROW: print_choice_row(); break;
  case ValueStep::NAMED_NUMBER_ROW: print_named_number_row(); break;
  case ValueStep::COUNTED_ROW: print_counted_row(); break;
  }
}

void print_item() {
  uint16_t code = current_item_code();
  const ItemRow &row = item_table[code];
  if (code != 0) clear_line();
  print_label();
  /* A flagged item does its value step and extra line end only when its
  ** feature flag is set. */
  bool enabled = row.flag == 0 || get_feature_flag(row.flag) != 0;
  if (enabled) {
    perform_value_step(row);
    /* Decided after the value step: a section printer may have moved the
    ** current instance to limit - 1. */
    if (row.end == ExtraEnd::ALWAYS ||
        (row.end == ExtraEnd::LAST && list_cursor.current == (uint16_t)(list_cursor.limit - 1)))
      end_line();
  }
  end_line();
  if (notice_hook != nullptr) end_item_notices();
}

} // namespace kds
