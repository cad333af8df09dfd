/*
** Port and board sections: one row per port (or board) that the searches of
** ports.cpp stop on. A row starts with the port's number, the slot and the
** port index + 1 in two digits each (slot 3, port index 0: 0301); the rest
** of the row is its layout in row_layouts.def. When the search finds
** nothing the row stays empty and the series ends.
*/
#include "items/items.h"
#include "output/output.h"
#include "platform/db.h"
#include "sections/layout.h"
#include "sections/sections.h"
#include "texts/texts.h"
#include "values/values.h"

namespace kds {

/* The row's variables for the instance the search stopped on. */
static RowVars port_vars(uint8_t logical_port) {
  RowVars vars;
  vars.i = list_cursor.current;
  vars.s = list_cursor.current / 100;
  vars.p = list_cursor.current % 100;
  vars.L = logical_port;
  return vars;
}

void print_port_row() {
  uint8_t r = find_next_port();
  if (r == 255) return;
  perform_item_layout(ValueStep::PORT_ROW, port_vars(r));
}

void print_line_port_row() {
  if (find_next_line_port() == 255) return;
  const uint16_t current = list_cursor.current;
  perform_item_layout(ValueStep::LINE_PORT_ROW,
                      port_vars(get_logical_port(current / 100, current % 100)));
}

void print_physical_port_row() {
  /* The physical port number only tells that there is a port. */
  if (find_next_physical_port() == 0xFFFF) return;
  perform_item_layout(ValueStep::PHYSICAL_PORT_ROW, port_vars(0));
}

void print_physical_port_number_row() {
  if (find_next_physical_port() == 0xFFFF) return;
  const uint8_t slot = (uint8_t)(list_cursor.current / 100);
  const uint8_t port_index = (uint8_t)(list_cursor.current % 100);
  Record rec;
  rec.fill(0xFF);
  uint32_t result = db_calc_phy_to_log_port(slot, port_index, 0, rec.bytes);
  /* Only the entries 0..39 have a call number of their own. */
  bool has_entry = read_result(result) == 1 && rec.word(0) != 0 && rec.word(1) <= 39;
  put_two_digits(slot, NO_SEPARATOR, 1);
  put_two_digits((uint8_t)(port_index + 1), NO_SEPARATOR, 1);
  put_spaces(2);
  if (has_entry) {
    print_entry_number(rec.word(1), 6, 1);
  } else {
    put_repeated('-', 7);
  }
}

void print_board_row() {
  uint16_t text_id = find_next_board();
  if (text_id == 0xFFFF) return;
  put_two_digits((uint8_t)list_cursor.current, NO_SEPARATOR, 0); /* the slot */
  put_spaces(8);
  print_text(text_id);
}

} // namespace kds
